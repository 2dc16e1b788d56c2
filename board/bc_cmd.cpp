// Baseboard commands.
//  1. sending helpers and firmware-paced sleeps
//  2. request/answer pairs by family
//  3. memory reads and the system sector
//  4. firmware information and SDRAM test
#include "board/bc_cmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "board/am_internal.h"
#include "board/bc_lib.h"
#include "board/bc_shm.h"

// Turns baseboard operations into numbered commands and collects their answers. A Req function
// sends a command and returns its id, the matching Ret function polls that id once, and the
// plain-named variants send and wait in one call. Bulk data travels through a block of shared
// memory that is allocated, filled by one side, copied by the other and freed before returning.
// Changes to the system sector go through one read-edit-write helper, so that fields not being
// changed survive. The sleep time and the boot login are file-wide state without locking.
const char* bcCmdVersion = AM_VERSION_TEXT("bcCmd", "0.23");

namespace {

// -------------------------------------------------------------------------------------------------
// 1. sending helpers and firmware-paced sleeps

int s_sleepMs = 300;

// Paces the EEPROM and memory-read commands. The cast comes before the multiplication, so
// milliseconds become microseconds in unsigned arithmetic; a setting of 0 skips the pause.
void FirmwareSleep() {
  if (s_sleepMs > 0) usleep(static_cast<useconds_t>(s_sleepMs) * 1000);
}

// Parameters left out go to the baseboard as zero. Seven is the limit, and bcCmdLogGetLogReq uses
// all of them.
int Send(uint32_t code, uint32_t p0 = 0, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0,
         uint32_t p4 = 0, uint32_t p5 = 0, uint32_t p6 = 0) {
  basecmd c{code, {p0, p1, p2, p3, p4, p5, p6}};
  return bcSendBaseCommand(&c);
}

// Lets the log requests accept a null pair, which is sent as two zero words.
uint32_t Pair(const uint32_t* p, int i) { return p ? p[i] : 0; }

// The word count shares one argument with the poll flag. A positive result means answered, 0 means
// still pending and a negative value is an error, so callers repeat the call while it returns 0.
int PollOnce(int id, uint32_t* ack, uint32_t words) {
  return bcWaitAck(id, ack, BC_WAIT_POLL_ONCE | words);
}

// Answers land in a local array first, so the caller's variables stay untouched while the command
// is pending or has failed. Either pointer may be null.
int Ret2(int id, uint32_t* a, uint32_t* b) {
  uint32_t r[2] = {};
  int st = PollOnce(id, r, 2);
  if (st > 0) {
    if (a) *a = r[0];
    if (b) *b = r[1];
  }
  return st;
}

// Reduces the outcome to 1 or 0: a failed send, an error and a time-out all give 0, so the caller
// cannot tell them apart.
int Blocking(int id) {
  if (id < 0) return 0;
  return bcWaitAck(id, nullptr, 0) > 0 ? 1 : 0;
}

// Boot line login.
char s_bootUser[64];
char s_bootPassword[64];
bool s_bootLoginSet = false;

// Fills the login once, from the environment if set and otherwise from the built-in default. Text
// is cut to 63 characters to fit the buffers. Later changes to the environment have no effect.
void LoadBootLogin() {
  if (s_bootLoginSet) return;
  const char* u = std::getenv("RACER_BB_BOOT_USER");
  const char* p = std::getenv("RACER_BB_BOOT_PASSWORD");
  std::snprintf(s_bootUser, sizeof s_bootUser, "%s", u ? u : "tamblen");
  std::snprintf(s_bootPassword, sizeof s_bootPassword, "%s", p ? p : "tamblen");
  s_bootLoginSet = true;
}

}  // namespace

// A negative value restores the default of 300 ms; 0 turns the pauses off.
void bcSetCommandSleepMs(int ms) { s_sleepMs = ms < 0 ? 300 : ms; }

void bcSetBootLogin(const char* user, const char* password) {
  // Loading first marks the login as set, so a later load cannot overwrite the values given here.
  // It also means a null argument keeps the environment or default value.
  LoadBootLogin();
  if (user) std::snprintf(s_bootUser, sizeof s_bootUser, "%s", user);
  if (password) std::snprintf(s_bootPassword, sizeof s_bootPassword, "%s", password);
}

// -------------------------------------------------------------------------------------------------
// 2. request/answer pairs by family

int bcCmdSysInitReq() { return Send(BC_CMD_SYS_INIT); }
int bcCmdSysInitRet(int id, uint32_t* ack) { return PollOnce(id, ack, 1); }
int bcCmdSysInfoGetReq(uint32_t shmAdr, uint32_t size) { return Send(BC_CMD_SYS_INFO_GET, shmAdr, size); }

int bcCmdSysFlashWrite(uint32_t flashAdr, uint32_t shmAdr, uint32_t size, uint32_t p4) {
  int id = Send(BC_CMD_SYS_FLASH_WRITE, flashAdr, shmAdr, size, p4);
  int st = bcWaitAck(id, nullptr, 0);
  // Both "no answer" and an error become -1, leaving a value of 1 or more as the only success.
  return st >= 1 ? st : -1;
}

int bcCmdJvsSenseReq() { return Send(BC_CMD_JVS_SENSE); }
int bcCmdJvsSenseRet(int id, uint32_t* sense) { return PollOnce(id, sense, 1); }
int bcCmdJvsSense(uint32_t* sense) { return bcWaitAck(bcCmdJvsSenseReq(), sense, 1); }

int bcCmdJvsUpdateReq(uint32_t sendAdr, uint32_t sendLen, uint32_t recvAdr, uint32_t recvSize) {
  return Send(BC_CMD_JVS_UPDATE, sendAdr, sendLen, recvAdr, recvSize);
}
int bcCmdJvsUpdateRet(int id, uint32_t* adr, uint32_t* len) { return Ret2(id, adr, len); }

int bcCmdMemEepromWriteReq(uint32_t p0, uint32_t p1, uint32_t p2) {
  return Send(BC_CMD_MEM_EEPROM_WRITE, p0, p1, p2);
}
int bcCmdMemEepromWriteRet(int id) {
  int st = PollOnce(id, nullptr, 0);
  // The pause comes only once the answer has arrived, so polling a pending write costs no extra
  // delay.
  if (st > 0) FirmwareSleep();
  return st;
}
int bcCmdMemEepromWrite(uint32_t p0, uint32_t p1, uint32_t p2) {
  int st = bcWaitAck(bcCmdMemEepromWriteReq(p0, p1, p2), nullptr, 0);
  if (st > 0) FirmwareSleep();
  return st;
}
int bcCmdMemEepromReadReq(uint32_t p0, uint32_t p1, uint32_t p2) {
  int id = Send(BC_CMD_MEM_EEPROM_READ, p0, p1, p2);
  // Reads pause after the request as well as after the answer. With the default setting the
  // blocking read therefore spends at least 600 ms sleeping.
  FirmwareSleep();
  return id;
}
int bcCmdMemEepromReadRet(int id) { return bcCmdMemEepromWriteRet(id); }
int bcCmdMemEepromRead(uint32_t p0, uint32_t p1, uint32_t p2) {
  int st = bcWaitAck(bcCmdMemEepromReadReq(p0, p1, p2), nullptr, 0);
  if (st > 0) FirmwareSleep();
  return st;
}

// Throughout the log family the two words of p3 are spread into separate parameters, so p4 goes
// out as the sixth parameter and p5, where present, as the seventh.
int bcCmdLogRestoreSectorReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2], uint32_t p4) {
  return Send(BC_CMD_LOG_RESTORE_SECTOR, p0, p1, p2, Pair(p3, 0), Pair(p3, 1), p4);
}
int bcCmdLogRestoreSectorRet(int id, uint32_t* ack) { return PollOnce(id, ack, 1); }
int bcCmdLogEraseUsedSectorReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2], uint32_t p4) {
  return Send(BC_CMD_LOG_ERASE_USED_SECTOR, p0, p1, p2, Pair(p3, 0), Pair(p3, 1), p4);
}
int bcCmdLogEraseUsedSectorRet(int id, uint32_t* ack) { return PollOnce(id, ack, 1); }
int bcCmdLogPutLogReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2], uint32_t p4) {
  return Send(BC_CMD_LOG_PUT_LOG, p0, p1, p2, Pair(p3, 0), Pair(p3, 1), p4);
}
int bcCmdLogPutLogRet(int id, uint32_t* ack) { return PollOnce(id, ack, 1); }
int bcCmdLogGetLogReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2], uint32_t p4, uint32_t p5) {
  return Send(BC_CMD_LOG_GET_LOG, p0, p1, p2, Pair(p3, 0), Pair(p3, 1), p4, p5);
}
int bcCmdLogGetLogRet(int id, uint32_t* a, uint32_t* b) { return Ret2(id, a, b); }
int bcCmdLogGetLogNumReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2]) {
  return Send(BC_CMD_LOG_GET_LOG_NUM, p0, p1, p2, Pair(p3, 0), Pair(p3, 1));
}
int bcCmdLogGetLogNumRet(int id, uint32_t* a, uint32_t* b) { return Ret2(id, a, b); }
int bcCmdLogGetFreeLogNumReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2]) {
  return Send(BC_CMD_LOG_GET_FREE_LOG_NUM, p0, p1, p2, Pair(p3, 0), Pair(p3, 1));
}
int bcCmdLogGetFreeLogNumRet(int id, uint32_t* a, uint32_t* b) { return Ret2(id, a, b); }
int bcCmdLogGetTotalLogNumReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2]) {
  return Send(BC_CMD_LOG_GET_TOTAL_LOG_NUM, p0, p1, p2, Pair(p3, 0), Pair(p3, 1));
}
int bcCmdLogGetTotalLogNumRet(int id, uint32_t* a, uint32_t* b) { return Ret2(id, a, b); }

int bcCmdTestEtherReq() { return Send(BC_CMD_TEST_ETHER); }
int bcCmdTestEtherRet(int id) { return PollOnce(id, nullptr, 0); }
int bcCmdTestEther() { return Blocking(bcCmdTestEtherReq()); }
int bcCmdTestUsbReq() { return Send(BC_CMD_TEST_USB); }
int bcCmdTestUsbRet(int id) { return PollOnce(id, nullptr, 0); }
int bcCmdTestUsb() { return Blocking(bcCmdTestUsbReq()); }
int bcCmdTestUart1Req() { return Send(BC_CMD_TEST_UART1); }
int bcCmdTestUart1Ret(int id) { return PollOnce(id, nullptr, 0); }
int bcCmdTestUart1() { return Blocking(bcCmdTestUart1Req()); }
int bcCmdTestUart2Req() { return Send(BC_CMD_TEST_UART2); }
int bcCmdTestUart2Ret(int id) { return PollOnce(id, nullptr, 0); }
int bcCmdTestUart2() { return Blocking(bcCmdTestUart2Req()); }

// The arguments are sent in reverse: b is the first parameter and a the second.
int bcCmdDebugCommandReq(uint32_t a, uint32_t b) { return Send(BC_CMD_DEBUG_COMMAND, b, a); }

int bcCmdDbgMemCopyReq(uint32_t dst, uint32_t src, uint32_t size) {
  return Send(BC_CMD_DBG_MEM_COPY, dst, src, size);
}

// Follows the same rule as Ret2 for three words: outputs are written only after a positive answer,
// and null pointers are skipped.
int bcCmdDbgMemCopyRet(int id, uint32_t* x, uint32_t* y, uint32_t* z) {
  uint32_t r[3] = {};
  int st = PollOnce(id, r, 3);
  if (st > 0) {
    if (x) *x = r[0];
    if (y) *y = r[1];
    if (z) *z = r[2];
  }
  return st;
}

// -------------------------------------------------------------------------------------------------
// 3. memory reads and the system sector

int bcCmdMemReadReq(uint32_t shmAdr, uint32_t bbAdr, uint32_t size) {
  // OR-ing the three values tests them together for 4-byte alignment. A size of 6 leaves bit 1
  // set, so the request is refused with -1 before anything is sent.
  if ((shmAdr | bbAdr | size) & 3) return -1;
  // Callers pass shared-memory offsets as bcShmAlloc returns them; the copy command needs the
  // baseboard's own view of that memory, hence the added base.
  int id = Send(BC_CMD_DBG_MEM_COPY, shmAdr + BC_SHM_BASEBOARD_BASE, bbAdr, size);
  FirmwareSleep();
  return id;
}

int bcCmdMemReadRet(int id) {
  int st = PollOnce(id, nullptr, 0);
  if (st > 0) FirmwareSleep();
  return st;
}

namespace {

// Reads baseboard memory into shared memory and waits for it, within the command time-out.
int ReadMemory(uint32_t shmAdr, uint32_t bbAdr, uint32_t size) {
  int id = bcCmdMemReadReq(shmAdr, bbAdr, size);
  if (id < 0) return BC_ACK_ERR_DRIVER;
  // The clock starts after the request's own pause, so that pause does not count against the
  // time-out.
  timeval start;
  gettimeofday(&start, nullptr);
  for (;;) {
    int st = bcCmdMemReadRet(id);
    // Leaves on success and on error alike; only 0 keeps the loop going.
    if (st != 0) return st;
    timeval now;
    gettimeofday(&now, nullptr);
    if (bcCmdTimeout(&now, &start)) return BC_ACK_ERR_DRIVER_TIMEOUT;
    usleep(200);
  }
}

// Reads the system sector, lets `change` edit it and writes it back to flash.
template <typename F>
int EditSystemSector(F change) {
  // The flash write covers the whole sector, so the current contents are fetched first and
  // `change` touches just its own bytes. If the read or the copy falls short, `change` is not run
  // and nothing is written, which keeps a partial image from replacing good data.
  uint32_t adr = bcShmAlloc(BC_SYS_SECTOR_SIZE);
  if (!adr) return BC_FALSE;
  int ok = BC_FALSE;
  std::vector<uint8_t> sector(BC_SYS_SECTOR_SIZE);
  if (ReadMemory(adr, BC_SYS_SECTOR_ADR, BC_SYS_SECTOR_SIZE) > 0 &&
      bcShmCopyFrom(sector.data(), adr, BC_SYS_SECTOR_SIZE) == static_cast<int>(BC_SYS_SECTOR_SIZE)) {
    change(sector.data());
    // Only a sector that reached the flash is a success.
    if (bcShmCopyTo(adr, sector.data(), BC_SYS_SECTOR_SIZE) == static_cast<int>(BC_SYS_SECTOR_SIZE) &&
        bcCmdSysFlashWrite(BC_SYS_SECTOR_FLASH, adr, BC_SYS_SECTOR_SIZE, 0) >= 1)
      ok = BC_TRUE;
  }
  // Reached on success and on failure after the allocation, so the block is not leaked.
  bcShmFree(adr);
  return ok;
}

}  // namespace

int bcCmdSysNetworkPropertyWrite(const network_property* prop) {
  if (!prop) return BC_FALSE;
  // The login must be in place before the edit runs, because the lambda prints it into the boot
  // line.
  LoadBootLogin();
  return EditSystemSector([prop](uint8_t* sec) {
    char line[256] = {};
    std::snprintf(line, 256,
                  "motfcc(0,0)host:target/config/ads827x/%s h=%s e=%d.%d.%d.%d:%02x%02x%02x%02x"
                  " u=%s pw=%s tn=ads827x",
                  "bbimage", "192.168.0.254", prop->pIp[0], prop->pIp[1], prop->pIp[2], prop->pIp[3],
                  prop->pSubnetMask[0], prop->pSubnetMask[1], prop->pSubnetMask[2], prop->pSubnetMask[3],
                  s_bootUser, s_bootPassword);
    // Copying all 256 bytes, zero-filled past the text, removes the tail of a longer earlier line.
    // It ends just below the MAC at 0x100.
    std::memcpy(sec, line, 256);
    uint32_t dhcp = static_cast<uint32_t>(prop->dhcp);
    // The settings are stored a second time in binary from 0x130 on; bcCmdSysNetworkPropertyRead
    // uses these fields and does not parse the boot line, so both forms must be written together.
    std::memcpy(sec + 0x130, &dhcp, 4);
    std::memcpy(sec + 0x140, prop->pIp, 4);
    std::memcpy(sec + 0x144, prop->pSubnetMask, 4);
    std::memcpy(sec + 0x148, prop->pGateway, 4);
    std::memcpy(sec + 0x14C, prop->pDns1, 4);
    std::memcpy(sec + 0x150, prop->pDns2, 4);
  });
}

int bcCmdSysMacWrite(const uint8_t mac[6]) {
  if (!mac) return BC_FALSE;
  return EditSystemSector([mac](uint8_t* sec) { std::memcpy(sec + 0x100, mac, 6); });
}

int bcCmdSysProductSerialWrite(const char* serial) {
  if (!serial) return BC_FALSE;
  return EditSystemSector([serial](uint8_t* sec) {
    char text[32] = {};
    // Keeps at most 31 characters, so the 32-byte field ends in a zero, and the zero fill clears
    // what an older serial left behind.
    std::snprintf(text, sizeof text, "%s", serial);
    std::memcpy(sec + 0x110, text, 32);
  });
}

int bcCmdSysNetworkPropertyRead(network_property* out) {
  if (!out) return BC_FALSE;
  // Clearing first means a failed read leaves zeros rather than old settings.
  std::memset(out, 0, sizeof *out);
  uint32_t adr = bcShmAlloc(BC_SYS_SECTOR_SIZE);
  if (!adr) return BC_FALSE;
  int st = ReadMemory(adr, BC_SYS_SECTOR_ADR, BC_SYS_SECTOR_SIZE);
  if (st > 0) {
    // The window runs from 0x130 to 0x153, so sector offsets drop by 0x130: the address at 0x140
    // is found at part + 0x10, and the last name server at 0x150 ends exactly at 0x24.
    uint8_t part[0x24];
    bcShmCopyFrom(part, adr + 0x130, sizeof part);
    uint32_t dhcp;
    std::memcpy(&dhcp, part, 4);
    out->dhcp = static_cast<int>(dhcp);
    std::memcpy(out->pIp, part + 0x10, 4);
    std::memcpy(out->pSubnetMask, part + 0x14, 4);
    std::memcpy(out->pGateway, part + 0x18, 4);
    std::memcpy(out->pDns1, part + 0x1C, 4);
    std::memcpy(out->pDns2, part + 0x20, 4);
  }
  bcShmFree(adr);
  return st > 0 ? BC_TRUE : BC_FALSE;
}

// -------------------------------------------------------------------------------------------------
// 4. firmware information and SDRAM test

int bcCmdSysInfoGet(baseboard_sysinfo* out) {
  if (!out) return BC_FALSE;
  uint32_t adr = bcShmAlloc(1024);
  if (!adr) return BC_FALSE;
  int st = bcWaitAck(bcCmdSysInfoGetReq(adr, 1024), nullptr, 0);
  if (st > 0) {
    bcShmCopyFrom(out, adr, sizeof *out);
    // The firmware keeps these words in its own byte order.
    uint8_t* b = reinterpret_cast<uint8_t*>(out);
    // Each listed offset is a 32-bit word whose bytes are reversed in place: 12 34 56 78 becomes
    // 78 56 34 12. A change to the struct layout must be matched in this list.
    for (int off : {32, 36, 40, 64, 68, 72}) {
      std::swap(b[off], b[off + 3]);
      std::swap(b[off + 1], b[off + 2]);
    }
  }
  bcShmFree(adr);
  return st > 0 ? BC_TRUE : BC_FALSE;
}

int bcCmdSysBaseboardPropertyRead(baseboard_property* out) {
  if (!out) return BC_FALSE;
  uint32_t adr = bcShmAlloc(512);
  if (!adr) return BC_FALSE;
  int ok = BC_FALSE;
  uint8_t buf[512];
  // One shared block and one buffer serve three reads in turn, so each result must be copied out
  // before the next read replaces it. Success needs all three; a later failure returns BC_FALSE
  // with the earlier fields already filled in.
  if (ReadMemory(adr, BC_SYS_SECTOR_ADR, 512) > 0 && bcShmCopyFrom(buf, adr, 512) == 512) {
    std::memcpy(out->strSerial, buf + 0x110, 32);
    for (char& c : out->strSerial) {
      // Bytes of 0x80 and above become terminators, so a field full of 0xFF reads as an empty
      // serial.
      if (static_cast<uint8_t>(c) & 0x80) c = 0;
    }
    out->strSerial[31] = 0;
    std::memcpy(out->pMac, buf + 0x100, 6);
    if (ReadMemory(adr, BC_FIRM_NEW_ADR, 256) > 0 && bcShmCopyFrom(buf, adr, 256) == 256) {
      std::memcpy(out->pVerNew, buf + 0xC0, 4);
      std::memcpy(out->pDateNew, buf + 0xC4, 4);
      if (ReadMemory(adr, BC_FIRM_OLD_ADR, 256) > 0 && bcShmCopyFrom(buf, adr, 256) == 256) {
        std::memcpy(out->pVerOld, buf + 0xC0, 4);
        std::memcpy(out->pDateOld, buf + 0xC4, 4);
        ok = BC_TRUE;
      }
    }
  }
  bcShmFree(adr);
  return ok;
}

int bcCmdTestSdramSetup() {
  // Written at SRAM offset 64, so the bytes 00 02 fall on offset 68, where the result is read.
  // Until they change, bcCmdTestSdramResult returns 2.
  const uint8_t pattern[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0, 0, 0, 0, 0, 0};
  return bcSramCopyTo(64, pattern, sizeof pattern);
}

int bcCmdTestSdramResult() {
  uint8_t b[4] = {};
  if (bcSramCopyFrom(b, 68, 4) < 0) return -1;
  // The result is a signed 16-bit value with the high byte first: FF FE becomes 0xFFFE, returned
  // as -2. Without the cast it would come back as 65534.
  return static_cast<int16_t>((b[0] << 8) | b[1]);
}
