// JVS bus: request slots in shared memory, sending, collecting answers, start-up with reset and
// address assignment.
//  1. module state
//  2. slots
//  3. sending and receiving
//  4. sense line
//  5. start-up and shutdown
#include "board/am_jvs.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "board/am_internal.h"
#include "board/am_lib.h"
#include "board/bc.h"

// --- 1. module state --------------------------------------------------------------------------

AM_JVS_CONTEXT amJvsContext;
int amJvsDebugLevel = 0;
const char* amJvsVersion = AM_VERSION_TEXT("amJvs", "0.45");

namespace {

BC_BUF_INFO bc_buf[AM_JVS_SLOTS];
bool s_mutexCreated = false;

constexpr uint32_t kSlotBytes = 256;
// Start-up waits for answers this long before it gives the bus up: the cabinet's boards answer
// within milliseconds, and an unbounded wait would hang the program on a silent baseboard.
constexpr int kStartupWaitUsec = 1000000;
constexpr int kResetGapUsec = 1000000;
constexpr int kResetPollUsec = 1000;

struct Lock {
  Lock() { pthread_mutex_lock(&amJvsContext.m_Mutex); }
  ~Lock() { pthread_mutex_unlock(&amJvsContext.m_Mutex); }
};

// --- 2. slots ---------------------------------------------------------------------------------

void FreeSlot(BC_BUF_INFO& s) {
  s.flag = 0;
  s.id = -1;
  s.node = 0;
}

// Frees every slot's shared memory; run under the mutex.
void ReleaseSlots() {
  for (BC_BUF_INFO& s : bc_buf) {
    if (s.send_add) bcShmFree(s.send_add);
    if (s.receive_add) bcShmFree(s.receive_add);
    s.send_add = 0;
    s.receive_add = 0;
    FreeSlot(s);
  }
}

bool AllocateSlots() {
  bool ok = true;
  for (BC_BUF_INFO& s : bc_buf) {
    s.send_add = bcShmAlloc(kSlotBytes);
    s.receive_add = bcShmAlloc(kSlotBytes);
    FreeSlot(s);
    if (!s.send_add || !s.receive_add) ok = false;
  }
  return ok;
}

int MapBaseboardStatus(int status) {
  if (status >= -9) return AM_JVS_STATUS_ERR_FIRM;
  if (status >= -19) return AM_JVS_STATUS_ERR_DRIVER;
  if (status >= -29) return AM_JVS_STATUS_ERR_PARAM;
  return AM_JVS_STATUS_ERR_SYS;
}

bool StartupCommandsOnly(const AM_JVS_REQ* req) {
  for (int i = 0; i < 256 && req->CommandIndex[i] != 0; ++i) {
    const uint8_t code = req->Packet[req->CommandIndex[i]];
    if (code != 0xF0 && code != 0xF1) return false;
  }
  return true;
}

// Gives up the outstanding request of `node` (its answer never came during start-up), so the
// next request to the same node is not matched with it.
void Abandon(uint8_t node) {
  Lock lock;
  for (BC_BUF_INFO& s : bc_buf)
    if (s.flag == 1 && s.node == node) {
      FreeSlot(s);
      return;
    }
}

int ElapsedUsec(const timeval& from) {
  timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<int>((now.tv_sec - from.tv_sec) * 1000000 + (now.tv_usec - from.tv_usec));
}

// Sends `req` and polls its answer until it is no longer pending; 1 when it never came. `sent`
// tells a request that could not be sent from an answer that went wrong.
int Exchange(const char* fn, const AM_JVS_REQ* req, AM_JVS_ACK* ack, bool* sent) {
  int r = amJvsSendRequest(req);
  *sent = r == AM_JVS_STATUS_OK;
  if (r != AM_JVS_STATUS_OK) {
    AM_DEBUG(amJvsDebugLevel, "%s: amJvsSendRequest() : NG\n", fn);
    return r;
  }
  timeval start;
  gettimeofday(&start, nullptr);
  for (;;) {
    r = amJvsRecvAcknowledge(req, ack);
    if (r != AM_JVS_STATUS_NOT_YET) return r;
    if (ElapsedUsec(start) > kStartupWaitUsec) {
      Abandon(req->Node);
      AM_DEBUG(amJvsDebugLevel, "%s: amJvsRecvAcknowledge() : time out\n", fn);
      return AM_JVS_STATUS_NOT_YET;
    }
    usleep(100);
  }
}

}  // namespace

// --- 3. sending and receiving -----------------------------------------------------------------

int amJvsSendRequest(const AM_JVS_REQ* req) {
  if (!req) return AM_JVS_STATUS_ERR_PARAM;
  if (!s_mutexCreated) return AM_JVS_STATUS_ERR_NO_INIT;
  if (!amJvsContext.m_bAvailable && !StartupCommandsOnly(req)) return AM_JVS_STATUS_ERR_NO_INIT;
  if (req->PacketLen < 4) return AM_JVS_STATUS_ERR_PARAM;

  uint8_t wire[kSlotBytes];
  const int n = amJvsEscape(req->Packet, req->PacketLen, wire, static_cast<int>(sizeof wire));
  if (n < 0) return AM_JVS_STATUS_ERR_OVERFLOW;

  Lock lock;
  for (BC_BUF_INFO& s : bc_buf) {
    if (s.flag != 0) continue;
    s.flag = 1;
    s.node = req->Node;
    if (bcShmCopyTo(s.send_add, wire, static_cast<uint32_t>(n)) != n) {
      FreeSlot(s);
      return AM_JVS_STATUS_ERR_DRIVER;
    }
    s.id = bcCmdJvsUpdateReq(s.send_add, static_cast<uint32_t>(n), s.receive_add, kSlotBytes);
    return AM_JVS_STATUS_OK;
  }
  return AM_JVS_STATUS_ERR_SYS;
}

int amJvsRecvAcknowledge(const AM_JVS_REQ* req, AM_JVS_ACK* ack) {
  if (!req || !ack) return AM_JVS_STATUS_ERR_PARAM;
  if (!s_mutexCreated) return AM_JVS_STATUS_ERR_NO_INIT;

  uint8_t wire[kSlotBytes];
  uint32_t len = 0;
  {
    Lock lock;
    BC_BUF_INFO* slot = nullptr;
    for (BC_BUF_INFO& s : bc_buf)
      if (s.flag == 1 && s.node == req->Node) {
        slot = &s;
        break;
      }
    if (!slot) return AM_JVS_STATUS_ERR_NO_REQUEST;
    uint32_t adr = 0;
    const int st = bcCmdJvsUpdateRet(slot->id, &adr, &len);
    if (st == BC_ACK_BUSY) return AM_JVS_STATUS_NOT_YET;
    if (st < 0) {
      FreeSlot(*slot);
      return MapBaseboardStatus(st);
    }
    // The answer lies in the slot's own buffer; a length beyond it cannot be a whole answer.
    if (len > kSlotBytes) len = kSlotBytes + 1;
    const uint32_t take = len > kSlotBytes ? kSlotBytes : len;
    if (take > 0 && bcShmCopyFrom(wire, slot->receive_add, take) != static_cast<int>(take)) len = 0;
    FreeSlot(*slot);
  }

  return amJvsTakeAcknowledge(req, wire, len, ack);
}

int amJvsTakeAcknowledge(const AM_JVS_REQ* req, const uint8_t* wire, uint32_t len, AM_JVS_ACK* ack) {
  if (!req || !ack || (len > 0 && !wire)) return AM_JVS_STATUS_ERR_PARAM;
  std::memset(ack->ReportIndex, 0, sizeof ack->ReportIndex);
  ack->PacketLen = 0;
  if (len < 1 || wire[0] != AM_JVS_SYNC) {
    AM_DEBUG(amJvsDebugLevel, "amJvsRecvAcknowledge: Ack SYNC Code Error\n");
    return AM_JVS_STATUS_ERR_ACK;
  }
  if (len > kSlotBytes) return AM_JVS_STATUS_ERR_ACK;
  uint8_t plain[kSlotBytes];
  const int n = amJvsUnescape(wire, static_cast<int>(len), plain, static_cast<int>(sizeof plain));
  // A packet longer than 255 bytes cannot be held, nor can one cut inside an escape be read.
  if (n < 0 || n > 255) return AM_JVS_STATUS_ERR_ACK;
  std::memcpy(ack->Packet, plain, n);
  ack->PacketLen = static_cast<uint8_t>(n);

  // The packet must be whole: its length byte agrees with what arrived, so a short answer whose
  // last byte happens to match the sum is not read past its end.
  if (n < 5 || ack->Packet[2] + 3 != n) return AM_JVS_STATUS_ERR_ACK;
  uint8_t sum = 0;
  for (int i = 1; i <= n - 2; ++i) sum = static_cast<uint8_t>(sum + ack->Packet[i]);
  if (sum != ack->Packet[n - 1] || ack->Packet[3] != 1) return AM_JVS_STATUS_ERR_ACK;
  return amJvspMakeReportIndex(req, ack);
}

int amJvspAckSetMakerUnique(AM_JVSP_MAKER_UNIQUE_CALLBACK callback) {
  if (!callback) return AM_JVS_STATUS_ERR_PARAM;
  amJvsContext.m_pfJvspMakerUniqueCallback = callback;
  return AM_JVS_STATUS_OK;
}

// --- 4. sense line ----------------------------------------------------------------------------

int amJvsGetSense(uint32_t* sense) {
  if (!sense) return AM_JVS_STATUS_ERR_PARAM;
  uint32_t v = 0;
  // A baseboard error is no sense value: reading it as one would start the bus on garbage.
  if (bcCmdJvsSense(&v) <= 0) return AM_JVS_STATUS_NG;
  *sense = v;
  return AM_JVS_STATUS_OK;
}

// --- 5. start-up and shutdown -----------------------------------------------------------------

int amJvsCheckInit() { return amJvsContext.m_bAvailable ? 1 : 0; }

int amJvsGetNodes() {
  if (!amJvsContext.m_bAvailable) return AM_JVS_STATUS_ERR_NO_INIT;
  return amJvsContext.m_NodeCount;
}

namespace {

int StartupFail() {
  {
    Lock lock;
    ReleaseSlots();
    amJvsContext.m_bAvailable = 0;
    amJvsContext.m_NodeCount = 0;
  }
  pthread_mutex_destroy(&amJvsContext.m_Mutex);
  s_mutexCreated = false;
  return AM_JVS_STATUS_NG;
}

// Reads the sense line after a reset or an address set: 0 with the value, -1 on failure.
int Sense(uint32_t* v) {
  if (amJvsGetSense(v) != AM_JVS_STATUS_OK) {
    AM_DEBUG(amJvsDebugLevel, "amJvsInit: amJvsGetSense() : NG\n");
    return -1;
  }
  return 0;
}

// The second between the two resets: it gives the nodes time to take the first. Once the sense
// line says that no node holds an address (2: no node on the bus, 3: a node without address)
// the reset has taken and the wait ends; a line that says anything else, or cannot be read,
// waits the whole second.
void ResetGap() {
  timeval start;
  gettimeofday(&start, nullptr);
  while (ElapsedUsec(start) < kResetGapUsec) {
    uint32_t sense = 0;
    if (amJvsGetSense(&sense) == AM_JVS_STATUS_OK && (sense == 2 || sense == 3)) return;
    usleep(kResetPollUsec);
  }
}

}  // namespace

int amJvsInit() {
  if (amJvsContext.m_bAvailable || s_mutexCreated) return AM_JVS_STATUS_NG;
  if (pthread_mutex_init(&amJvsContext.m_Mutex, nullptr) != 0) return AM_JVS_STATUS_NG;
  s_mutexCreated = true;
  bool allocated;
  {
    Lock lock;
    amJvsContext.m_bAvailable = 0;
    amJvsContext.m_NodeCount = 0;
    amJvsContext.m_pfJvspMakerUniqueCallback = nullptr;
    allocated = AllocateSlots();
  }
  if (!amLibIsBasebdAvailable() || !allocated) return StartupFail();

  AM_JVS_REQ req;
  AM_JVS_ACK ack;
  for (int i = 0; i < 2; ++i) {
    if (i > 0) ResetGap();
    amJvspClearPacket(&req, AM_JVS_NODE_BROADCAST);
    amJvspReqReset(&req);
    bool sent = false;
    Exchange("amJvsInit", &req, &ack, &sent);
    // Boards do not answer a reset, so its outcome says nothing; only a request that could not
    // be sent ends the start-up.
    if (!sent) return StartupFail();
  }

  uint32_t sense = 0;
  if (Sense(&sense) != 0) return StartupFail();
  if (sense == 2) {
    AM_DEBUG(amJvsDebugLevel, "amJvsInit: No JVS I/O Board\n");
    amJvsContext.m_NodeCount = 0;
    amJvsContext.m_bAvailable = 1;
    return AM_JVS_STATUS_OK;
  }
  if (sense == 1) {
    AM_DEBUG(amJvsDebugLevel, "amJvsInit: Reset Error1\n");
    return StartupFail();
  }
  if (sense != 3) {
    AM_DEBUG(amJvsDebugLevel, "amJvsInit: Reset Error2\n");
    return StartupFail();
  }
  // The board layer keeps at most 31 nodes, and a sense line stuck at "unaddressed" must not
  // keep the start-up going for ever.
  for (int addr = 1; addr <= 31; ++addr) {
    amJvspClearPacket(&req, AM_JVS_NODE_BROADCAST);
    amJvspReqAddressSet(&req, static_cast<uint8_t>(addr));
    bool sent = false;
    const int r = Exchange("amJvsInit", &req, &ack, &sent);
    if (r != AM_JVS_STATUS_OK) {
      if (sent && r != AM_JVS_STATUS_NOT_YET) AM_DEBUG(amJvsDebugLevel, "amJvsInit: amJvsRecvAcknowledge() : NG\n");
      return StartupFail();
    }
    if (Sense(&sense) != 0) return StartupFail();
    if (sense == 1) {
      amJvsContext.m_NodeCount = addr;
      amJvsContext.m_bAvailable = 1;
      return AM_JVS_STATUS_OK;
    }
    if (sense != 3) return StartupFail();
  }
  AM_DEBUG(amJvsDebugLevel, "amJvsInit: more than 31 nodes\n");
  return StartupFail();
}

int amJvsExit() {
  if (!amJvsContext.m_bAvailable) return AM_JVS_STATUS_ERR_NO_INIT;
  {
    Lock lock;
    ReleaseSlots();
    amJvsContext.m_bAvailable = 0;
    amJvsContext.m_NodeCount = 0;
    amJvsContext.m_pfJvspMakerUniqueCallback = nullptr;
  }
  pthread_mutex_destroy(&amJvsContext.m_Mutex);
  s_mutexCreated = false;
  return AM_JVS_STATUS_OK;
}
