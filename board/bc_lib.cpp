// Baseboard command library: node, interface choice, sending and waiting, version texts, log.
//  1. state
//  2. library start and end
//  3. current interface
//  4. old (tagged) interface
//  5. version texts
//  6. log and stopwatches
#include "board/bc_lib.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "board/am_internal.h"
#include "board/bc_shm.h"
#include "platform/board/board_os.h"
#include "platform/board/kbb_driver.h"

// -------------------------------------------------------------------------------------------------
// 1. state

int g_fdBb = -1;
// The version word is filled by bcLibInit; until then it is zero.
BC_LIB_CONTEXT bcLibContext;
int bcLibDebugLevel = 0;
const char* bcLibVersion = AM_VERSION_TEXT("bcLib", "0.20");
const char* bcCmdOldVersion = AM_VERSION_TEXT("bcCmdOld", "0.16");

namespace {

// The channel lock and the SRAM lock exist for the process's life: a caller that reaches them
// before start-up or after the end finds the node closed rather than a destroyed lock.
pthread_mutex_t s_sem = PTHREAD_MUTEX_INITIALIZER;
bool s_bUse015ioctl = true;

// Tags given out on the old interface, one bit per tag modulo 32: tags 5 and 69 share bit 5, so at
// most 32 commands are out at once.
uint32_t s_vecBcLock = 0;
// Tags whose answer has arrived but has not been taken, under the same bit rule; the record itself
// lies in s_aBcRecvBuf under the full tag, 0 to 127.
uint32_t s_vecBcRecv = 0;
uint32_t s_aBcRecvBuf[128][8];

uint32_t s_logMask = 0;
timeval s_tv[256];

int s_timeoutMs = 10000;

struct Lock {
  explicit Lock(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
  ~Lock() { pthread_mutex_unlock(m_); }
  pthread_mutex_t* m_;
};

// The low three bits of flags give the word count. 0 and 7 both mean one word, so at most six are
// copied, which is all a record holds after its first two. Flags 0x103 copy three words, 12 bytes.
void CopyResults(uint32_t* ack, const uint32_t* results, uint32_t flags) {
  if (!ack) return;
  uint32_t n = flags & 7;
  if (n == 0 || n == 7) n = 1;
  std::memcpy(ack, results, n * 4);
}

// Between polls of a blocking wait: the driver call itself does not sleep.
void PollPause() { usleep(50); }

}  // namespace


// -------------------------------------------------------------------------------------------------
// 2. library start and end

int bcLibInit() {
  // A second start-up reopens the node; the first descriptor is not left behind.
  if (g_fdBb >= 0) bosClose(g_fdBb);
  g_fdBb = bosOpen("/dev/kbb", O_RDWR);
  if (g_fdBb < 0) {
    g_fdBb = -1;
    return BC_FALSE;
  }
  uint8_t v[4] = {};
  if (bosIoctl(g_fdBb, KBB_IOCTL_GET_VERSION, v) == 0) {
    // Packed most significant byte first: 0, 0x15, 0, 0 becomes 0x00150000, the first version with
    // the current interface.
    bcLibContext.m_DrvVer = (uint32_t(v[0]) << 24) | (uint32_t(v[1]) << 16) | (uint32_t(v[2]) << 8) | v[3];
  } else {
    // A driver that does not report its version counts as version 0, which selects the old
    // interface below.
    bcLibContext.m_DrvVer = 0;
  }
  bcChangeDriverInterface(bcLibContext.m_DrvVer);
  if (bcShmInit() && bosIoctl(g_fdBb, KBB_IOCTL_START, nullptr) == 0) {
    // The drain in bcChangeDriverInterface ran before the start request, so whatever the driver
    // queued since then is thrown away here.
    if (!s_bUse015ioctl) bcCleanUpTargetCommandArea();
    return BC_TRUE;
  }
  bosClose(g_fdBb);
  g_fdBb = -1;
  return BC_FALSE;
}

// Takes the channel lock so that the node is not closed under a running send or wait; a blocking
// wait therefore holds the shutdown up until it ends.
int bcLibExit() {
  Lock lock(&s_sem);
  if (g_fdBb >= 0) bosClose(g_fdBb);
  g_fdBb = -1;
  return 1;
}

uint32_t bcGetDriverVersion() { return bcLibContext.m_DrvVer; }

// Only the upper 16 bits count: 0x00150001 satisfies 0x00150009, but 0x00140000 does not satisfy
// 0x00150000.
int bcCheckDriverVersion(uint32_t a, uint32_t b) {
  return (a & 0xFFFF0000u) >= (b & 0xFFFF0000u) ? BC_TRUE : BC_FALSE;
}

void bcChangeDriverInterface(uint32_t version) {
  if (!bcCheckDriverVersion(version, BC_DRIVER_VERSION_015)) {
    // Stale answers go before the tag tables are cleared, because they carry tags that are about
    // to be given out again.
    bcCleanUpTargetCommandArea();
    bcLibInitOld();
    s_bUse015ioctl = false;
  } else {
    s_bUse015ioctl = true;
  }
}

// -------------------------------------------------------------------------------------------------
// 3. current interface

int bcSendBaseCommand(const basecmd* cmd) {
  if (!cmd) return -1;
  Lock lock(&s_sem);
  if (!s_bUse015ioctl) return bcWriteHostCommand(cmd);
  uint32_t w[8];
  // The driver replies in the same record, so it gets a copy and the caller's command stays as it
  // was. A reply of 0x80000005 means accepted with id 5; without the top bit the command was
  // refused.
  std::memcpy(w, cmd, sizeof w);
  if (bosIoctl(g_fdBb, KBB_IOCTL_SEND, w) != 0) return -1;
  if (!(w[0] & 0x80000000u)) return -1;
  return static_cast<int>(w[0] & 0x7FFFFFFF);
}

// Keeps the channel lock for the whole wait, so sends and waits of other threads stand still until
// it returns. A status other than 0 ends the wait, errors included; with BC_WAIT_POLL_ONCE a 0
// comes back at once and the caller asks again with the same id.
int bcWaitAck(int id, uint32_t* ack, uint32_t flags) {
  Lock lock(&s_sem);
  if (!s_bUse015ioctl) return bcWaitAckOld(id, ack, flags);
  if (id < 0) {
    bcLog(1, "[%s] ID=%08X\n", "bcWaitAck", static_cast<uint32_t>(id));
    return BC_ACK_ERR_DRIVER;
  }
  timeval start;
  gettimeofday(&start, nullptr);
  for (;;) {
    uint32_t w[8] = {};
    // The record is set up afresh for each poll since the answer overwrites it: top bit of word 0
    // for an answer, status in word 1, results from word 2.
    w[0] = static_cast<uint32_t>(id);
    if (bosIoctl(g_fdBb, KBB_IOCTL_POLL, w) != 0) return BC_ACK_ERR_DRIVER;
    int status = 0;
    if (w[0] & 0x80000000u) {
      status = static_cast<int32_t>(w[1]);
      CopyResults(ack, &w[2], flags);
    }
    if (status != 0 || (flags & BC_WAIT_POLL_ONCE)) return status;
    // A silent firmware must not keep the channel (and every other baseboard user) for ever.
    timeval now;
    gettimeofday(&now, nullptr);
    if (bcCmdTimeout(&now, &start)) return BC_ACK_ERR_DRIVER_TIMEOUT;
    PollPause();
  }
}

// -------------------------------------------------------------------------------------------------
// 4. old (tagged) interface

int bcLibInitOld() {
  s_vecBcLock = 0;
  s_vecBcRecv = 0;
  std::memset(s_aBcRecvBuf, 0, sizeof s_aBcRecvBuf);
  return 1;
}

void bcCleanUpTargetCommandArea() {
  if (g_fdBb < 0) return;
  for (;;) {
    if (bosWaitReadable(g_fdBb, 200000) != 1) break;
    uint32_t w[8];
    if (bosIoctl(g_fdBb, KBB_IOCTL_OLD_RECV, w) != 0) break;
  }
}

int bcWriteHostCommand(const basecmd* cmd) {
  timeval first;
  gettimeofday(&first, nullptr);
  for (;;) {
    int state = -1;
    if (bosIoctl(g_fdBb, KBB_IOCTL_OLD_HOST_STATE, &state) == 0 && state >= 0) break;
    timeval now;
    gettimeofday(&now, nullptr);
    // bcSubTv counts microseconds, so the host side has about 5 ms to become free; the loop does
    // not sleep meanwhile.
    if (bcSubTv(&now, &first) > 4999) return BC_ACK_ERR_LIB;
  }
  // Codes below 0x1000 take tags from 0 upwards, the others from 64 upwards.
  int from = cmd->cmd < 0x1000 ? 0 : 64;
  int tag = -1;
  for (int t = from; t < from + 64; ++t) {
    if (!(s_vecBcLock & (1u << (t % 32)))) {
      tag = t;
      break;
    }
  }
  // Every tag is out: refuse rather than wait with the channel held.
  if (tag < 0) return BC_ACK_ERR_LIB;
  s_vecBcLock |= 1u << (tag % 32);
  uint32_t w[8];
  // Code in the low 24 bits, tag in bits 24-30, top bit set: command 0x120 with tag 3 goes out as
  // 0x83000120.
  w[0] = (cmd->cmd & 0xFFFFFF) | 0x80000000u | ((static_cast<uint32_t>(tag) << 24) & 0x7F000000u);
  std::memcpy(&w[1], cmd->prm, sizeof cmd->prm);
  if (bosIoctl(g_fdBb, KBB_IOCTL_OLD_SEND, w) != 0) {
    // Nothing was sent, so no answer will come to release the tag.
    s_vecBcLock &= ~(1u << (tag % 32));
    return -1;
  }
  return tag;
}

// Files one record under the tag in its own top byte, whichever command is being waited for;
// another command's answer stays in the table until its own wait takes it.
int bcReadTargetCommand() {
  uint32_t w[8];
  if (bosIoctl(g_fdBb, KBB_IOCTL_OLD_RECV, w) != 0) return 0;
  int tag = static_cast<int>((w[0] >> 24) & 0x7F);
  std::memcpy(s_aBcRecvBuf[tag], w, sizeof w);
  s_vecBcRecv |= 1u << (tag % 32);
  return 1;
}

// Reads whole 32-byte records and returns 1 only when they fill len exactly: with len 40 one
// record is read and the result is 0.
int bcFdRead(int fd, void* buf, int len) {
  uint8_t* out = static_cast<uint8_t*>(buf);
  int got = 0;
  while (got + 32 <= len && bosWaitReadable(fd, 10) == 1) {
    if (bosIoctl(fd, KBB_IOCTL_OLD_RECV, out + got) != 0) break;
    got += 32;
  }
  return got == len ? 1 : 0;
}

// Makes the tag free for the next command and drops its answer, so the results must be copied out
// first, as bcWaitAckOld does.
void bcCmdUnlock(int tag) {
  if (tag < 0 || tag > 127) return;
  s_vecBcLock &= ~(1u << (tag % 32));
  s_vecBcRecv &= ~(1u << (tag % 32));
  s_aBcRecvBuf[tag][0] = 0;
}

int bcWaitAckOld(int tag, uint32_t* ack, uint32_t flags) {
  if (tag < 0) return BC_ACK_ERR_DRIVER;
  if (tag > 127) return BC_ACK_ERR_LIB_ARG;
  timeval start;
  gettimeofday(&start, nullptr);
  for (;;) {
    if (bosWaitReadable(g_fdBb, 10) == 1) bcReadTargetCommand();
    int status = 0;
    if (s_vecBcRecv & (1u << (tag % 32))) {
      status = static_cast<int32_t>(s_aBcRecvBuf[tag][1]);
      CopyResults(ack, &s_aBcRecvBuf[tag][2], flags);
      bcCmdUnlock(tag);
    }
    // A single poll without an answer leaves the tag reserved, so the caller can ask for it again.
    if (status != 0 || (flags & BC_WAIT_POLL_ONCE)) return status;
    timeval now;
    gettimeofday(&now, nullptr);
    if (bcCmdTimeout(&now, &start)) return BC_ACK_ERR_DRIVER_TIMEOUT;
    PollPause();
  }
}

// -------------------------------------------------------------------------------------------------
// 5. version texts

void bcGetVersionString(const uint8_t* b, char* dst) {
  if (!b || !dst) return;
  // The longest text comes from this branch and needs 16 bytes in dst with its end: bytes 0, 9, 1,
  // 2 give "0.09 (00090102)".
  if (b[0] == 0 && b[1] < 16) {
    if (b[1] != 0) {
      std::sprintf(dst, "%x.%02x (%02x%02x%02x%02x)", 0u, b[1], 0u, b[1], b[2], b[3]);
    } else if (b[3] != 0) {
      // Bytes 0, 0, 0x12, 3 give "0.0.12-3".
      std::sprintf(dst, "%hhx.%hhx.%hhx-%hhx", static_cast<unsigned char>(0), static_cast<unsigned char>(0), b[2], b[3]);
    } else {
      std::sprintf(dst, "%hhx.%hhx.%hhx", static_cast<unsigned char>(0), static_cast<unsigned char>(0), b[2]);
    }
  } else if (b[2] >= 'a' && b[2] <= 'z') {
    // Bytes 1, 0x10, 'b' give "1.10b"; the third byte shows only when it is a lower-case letter.
    std::sprintf(dst, "%x.%02x%c", b[0], b[1], b[2]);
  } else {
    std::sprintf(dst, "%x.%02x", b[0], b[1]);
  }
}

// Decimal, unlike the hexadecimal version text: 0x10 prints as 16.
void bcGetRevisionString(const uint8_t* b, char* dst) {
  if (b && dst) std::sprintf(dst, "%u", b[3]);
}

// Each byte prints as its hex digits; 3 becomes "03" in the first two places but "3" after a
// slash.
void bcGetBasefirmDateString(const uint8_t* b, char* dst) {
  if (b && dst) std::sprintf(dst, "%02hhx%02hhx/%hhx/%hhx", b[0], b[1], b[2], b[3]);
}

// -------------------------------------------------------------------------------------------------
// 6. log and stopwatches

void bcLog(uint32_t mask, const char* format, ...) {
  // The mask starts at zero, so nothing is printed until bcSetLogMask opens a bit.
  if (!(mask & s_logMask) || !format) return;
  char line[256];
  va_list ap;
  va_start(ap, format);
  // Text beyond 255 characters is cut off.
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  std::printf("(BC):%s", line);
}

uint32_t bcSetLogMask(uint32_t mask) {
  uint32_t old = s_logMask;
  s_logMask = mask;
  return old;
}

// Slots wrap at 256, so slot 256 is slot 0 and no number reaches outside the table.
void bcStartTime(int slot) { gettimeofday(&s_tv[slot & 0xFF], nullptr); }

int bcSnapTime(int slot) {
  timeval now;
  gettimeofday(&now, nullptr);
  return bcSubTv(&now, &s_tv[slot & 0xFF]);
}

int bcSnapTimeP(int slot) { return bcSnapTime(slot); }

// Microseconds from b to a, negative when a is earlier. 2 s 100 us minus 1 s 999900 us is 1000000
// - 999800 = 200. An int holds about 2147 seconds of this.
int bcSubTv(const timeval* a, const timeval* b) {
  return static_cast<int>((a->tv_sec - b->tv_sec) * 1000000 + (a->tv_usec - b->tv_usec));
}

int bcCmdTimeout(const timeval* now, const timeval* then) {
  long long ms = (static_cast<long long>(now->tv_sec) - then->tv_sec) * 1000 +
                 (static_cast<long long>(now->tv_usec) - then->tv_usec) / 1000;
  // The times come from the wall clock, which can be set back; a jump larger than the limit then
  // ends the wait too.
  if (ms < 0) ms = -ms;
  return ms > s_timeoutMs ? 1 : 0;
}

// Zero or a negative value restores the 10 seconds rather than switching the limit off.
void bcSetCommandTimeoutMs(int ms) { s_timeoutMs = ms > 0 ? ms : 10000; }
