// Baseboard command library: the driver node, command sending and answer waiting over both driver
// interfaces, version texts and the channel's log.
#pragma once

#include <cstdint>
#include <sys/time.h>

// Answer states of the baseboard.
enum BC_ACK {
  BC_ACK_READY = 1,
  BC_ACK_BUSY = 0,
  BC_ACK_ERR_FIRM = -1,
  BC_ACK_ERR_FIRM_ARG = -2,
  BC_ACK_ERR_IMPREMENT = -3,
  BC_ACK_ERR_DRIVER = -11,
  BC_ACK_ERR_DRIVER_TIMEOUT = -12,
  BC_ACK_ERR_DRIVER_REQ = -13,
  BC_ACK_ERR_ILLIGAL_ID = -14,
  BC_ACK_ERR_LIB = -21,
  BC_ACK_ERR_LIB_ARG = -22,
  BC_ACK_UNKNOWN_ERROR = -99,
  BC_ACK_UNDEF = -100,
};

enum { BC_OK = 0, BC_NG = -1 };
enum { BC_TRUE = 1, BC_FALSE = 0 };

// bcWaitAck flags: the low three bits count the result words to copy; this one polls only once.
constexpr uint32_t BC_WAIT_POLL_ONCE = 0x100;

// The interface switch: drivers from this version on take the two-request interface.
constexpr uint32_t BC_DRIVER_VERSION_015 = 0x00150000;

// One command: a code and seven parameter words, little-endian, 32 bytes.
struct basecmd {
  uint32_t cmd;
  uint32_t prm[7];
};
static_assert(sizeof(basecmd) == 32, "basecmd is the driver's 32-byte record");

struct BC_LIB_CONTEXT {
  uint32_t m_DrvVer;
};

extern int g_fdBb;
extern BC_LIB_CONTEXT bcLibContext;
extern int bcLibDebugLevel;
extern const char* bcLibVersion;
extern const char* bcCmdVersion;
extern const char* bcShmVersion;
extern const char* bcCmdOldVersion;

// --- library ---
int bcLibInit();
int bcLibExit();
uint32_t bcGetDriverVersion();
int bcCheckDriverVersion(uint32_t a, uint32_t b);
void bcChangeDriverInterface(uint32_t version);

// --- commands ---
int bcSendBaseCommand(const basecmd* cmd);
int bcWaitAck(int id, uint32_t* ack, uint32_t flags);

// --- version texts from four version bytes ---
void bcGetVersionString(const uint8_t* bytes, char* dst);
void bcGetRevisionString(const uint8_t* bytes, char* dst);
void bcGetBasefirmDateString(const uint8_t* bytes, char* dst);

// --- old interface (drivers below 0x0015) ---
int bcWriteHostCommand(const basecmd* cmd);
int bcWaitAckOld(int tag, uint32_t* ack, uint32_t flags);
int bcReadTargetCommand();
int bcFdRead(int fd, void* buf, int len);
void bcCmdUnlock(int tag);
int bcLibInitOld();
void bcCleanUpTargetCommandArea();

// --- diagnostics ---
void bcLog(uint32_t mask, const char* format, ...) __attribute__((format(printf, 2, 3)));
uint32_t bcSetLogMask(uint32_t mask);
void bcStartTime(int slot);
int bcSnapTime(int slot);
int bcSnapTimeP(int slot);
int bcSubTv(const timeval* a, const timeval* b);
int bcCmdTimeout(const timeval* now, const timeval* then);

// Blocking waits give up after this long (10000 ms on the cabinet). Tests shorten it.
void bcSetCommandTimeoutMs(int ms);
// The firmware-paced sleeps of the memory and EEPROM commands (300 ms on the cabinet). Tests
// shorten them.
void bcSetCommandSleepMs(int ms);
