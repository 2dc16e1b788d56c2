// JVS: the bus of the cabinet's I/O boards behind the baseboard. `amJvs` starts the bus (reset and
// address assignment) and moves request and answer packets through the baseboard's update
// command; `amJvsp` builds request packets command by command and takes answers apart. A request
// is sent in one call and its answer collected by polling in a later one, so a frame never waits
// for the bus.
//
// Sections: result codes, packets, node information, bus, packet building and parsing.
#pragma once

#include <pthread.h>

#include <cstdint>

// --- result codes -----------------------------------------------------------------------------
enum {
  AM_JVS_STATUS_OK = 0,
  AM_JVS_STATUS_NOT_YET = 1,            // answer not there yet
  AM_JVS_STATUS_NG = -1,                // start-up failed; sense line not readable
  AM_JVS_STATUS_ERR_SYS = -2,           // slots busy; baseboard status <= -30; bad function report
  AM_JVS_STATUS_ERR_ACK = -3,           // answer malformed
  AM_JVS_STATUS_ERR_REPORT = -4,        // the command's report status is not 1
  AM_JVS_STATUS_ERR_NO_INIT = -5,       // JVS not started
  AM_JVS_STATUS_ERR_NO_REQUEST = -6,    // no request outstanding for the node
  AM_JVS_STATUS_ERR_PARAM = -7,         // null argument, index out of range; baseboard -20..-29
  AM_JVS_STATUS_ERR_FIRM = -8,          // baseboard status -1..-9
  AM_JVS_STATUS_ERR_DRIVER = -9,        // baseboard status -10..-19
  AM_JVS_STATUS_ERR_OVERFLOW = -10,     // the request would exceed 255 bytes once escaped
  AM_JVS_STATUS_ERR_NO_COMMAND = -11,   // the command is not in the request
  AM_JVS_STATUS_ERR_MAKER_UNIQUE = -13, // a maker-defined command and no parser registered
};

// --- packets ----------------------------------------------------------------------------------
constexpr uint8_t AM_JVS_SYNC = 0xE0;
constexpr uint8_t AM_JVS_MARK = 0xD0;          // escape: 0xD0, byte - 1
constexpr uint8_t AM_JVS_NODE_BROADCAST = 0xFF;
constexpr uint8_t AM_JVS_NODE_MASTER = 0x00;
constexpr int AM_JVS_SLOTS = 64;
constexpr uint8_t AM_JVS_REPORT_VARIABLE = 255;

// A request being built: the unescaped packet and, per command in the order added, where it
// starts and how long its report will be (report status included; 0 none, 255 variable).
struct AM_JVS_REQ {
  uint8_t Node;
  uint8_t PacketLen;
  uint8_t Packet[256];
  uint8_t CommandIndex[256];   // the first 0 ends the list
  uint8_t ReportLen[256];
};

// An answer: the unescaped packet and where each command's report starts.
struct AM_JVS_ACK {
  uint8_t Status;              // not used by the library
  uint8_t ReportIndex[256];
  uint8_t PacketLen;
  uint8_t Packet[256];
};

// Parser of maker-defined commands: the command's bytes in the request, the answer's length less
// the command's offset, the report in the answer and the answer bytes left from the report on.
// Returns the report's length, or a negative value.
typedef int (*AM_JVSP_MAKER_UNIQUE_CALLBACK)(const uint8_t* command, int commandRemain,
                                             const uint8_t* report, int reportRemain);

// One request slot: a request buffer and an answer buffer in the baseboard's shared memory.
struct BC_BUF_INFO {
  uint32_t send_add;
  uint32_t receive_add;
  int flag;   // 1 = a request is outstanding
  int id;     // baseboard command id, -1 when free
  int node;
};

struct AM_JVS_CONTEXT {
  int m_bAvailable;
  pthread_mutex_t m_Mutex;
  int m_NodeCount;
  AM_JVSP_MAKER_UNIQUE_CALLBACK m_pfJvspMakerUniqueCallback;
};

extern AM_JVS_CONTEXT amJvsContext;
extern int amJvsDebugLevel;
extern const char* amJvsVersion;

// --- node information -------------------------------------------------------------------------
// One member per function kind of a node's function report, with the parameters kept.
struct AM_JVS_SW_INPUT { int bAvailable; uint8_t Player; uint8_t Button; };
struct AM_JVS_COIN_INPUT { int bAvailable; uint8_t Slot; };
struct AM_JVS_ANALOG_INPUT { int bAvailable; uint8_t Channel; uint8_t Bit; };
struct AM_JVS_ROTARY_INPUT { int bAvailable; uint8_t Channel; };
struct AM_JVS_KEYCODE_INPUT { int bAvailable; };
struct AM_JVS_DISPLAY_POSITION_INPUT { int bAvailable; uint8_t Xbit; uint8_t Ybit; uint8_t Channel; };
struct AM_JVS_GENERAL_SW_INPUT { int bAvailable; uint8_t SWupper; uint8_t SWlower; };
struct AM_JVS_CARD_SYSTEM { int bAvailable; uint8_t Slot; };
struct AM_JVS_MEDAL_HOPPER { int bAvailable; uint8_t Channel; };
struct AM_JVS_GENERAL_DRIVER { int bAvailable; uint8_t Slot; };
struct AM_JVS_ANALOG_OUTPUT { int bAvailable; uint8_t Channel; };
struct AM_JVS_CHARACTER_OUTPUT { int bAvailable; uint8_t Character; uint8_t Line; uint8_t Code; };
struct AM_JVS_BACKUP { int bAvailable; };

struct AM_JVS_NODE_FUNCTION_INFO {
  AM_JVS_SW_INPUT sw_in;                       // code 1
  AM_JVS_COIN_INPUT coin_in;                   // 2
  AM_JVS_ANALOG_INPUT analog_in;               // 3
  AM_JVS_ROTARY_INPUT rotary_in;               // 4
  AM_JVS_KEYCODE_INPUT keycode_in;             // 5
  AM_JVS_DISPLAY_POSITION_INPUT disp_pos_in;   // 6
  AM_JVS_GENERAL_SW_INPUT general_sw_in;       // 7
  AM_JVS_CARD_SYSTEM card_sys;                 // 0x10
  AM_JVS_MEDAL_HOPPER medal_hop;               // 0x11
  AM_JVS_GENERAL_DRIVER general_driver;        // 0x12
  AM_JVS_ANALOG_OUTPUT analog_out;             // 0x13
  AM_JVS_CHARACTER_OUTPUT character_out;       // 0x14
  AM_JVS_BACKUP backup;                        // 0x15
};

struct AM_JVS_NODE_INFO {
  char IoId[256];
  uint8_t CommandRevision;
  uint8_t JvRevision;
  uint8_t TransVersion;
  AM_JVS_NODE_FUNCTION_INFO NodeFunctionInfo;
};

// Payout balance report: the remaining count as its two bytes stand, and the status byte.
struct AM_JVS_PAYOUT_BALANCE {
  uint16_t Remain;
  uint8_t Status;
};

// --- bus --------------------------------------------------------------------------------------
int amJvsInit();
int amJvsExit();
int amJvsCheckInit();
int amJvsGetNodes();
int amJvsSendRequest(const AM_JVS_REQ* req);
int amJvsRecvAcknowledge(const AM_JVS_REQ* req, AM_JVS_ACK* ack);
// Takes an answer as it came off the bus (`len` escaped bytes) apart for `req`: checks the sync,
// unescapes, checks length and sum, and indexes each command's report.
int amJvsTakeAcknowledge(const AM_JVS_REQ* req, const uint8_t* wire, uint32_t len, AM_JVS_ACK* ack);
int amJvsGetSense(uint32_t* sense);
int amJvspAckSetMakerUnique(AM_JVSP_MAKER_UNIQUE_CALLBACK callback);

// The escaped form of an unescaped packet (sync byte as is). Returns the escaped length, or -1
// when it would not fit `cap`.
int amJvsEscape(const uint8_t* packet, int len, uint8_t* out, int cap);
// Undoes the escaping of a received packet. Returns the unescaped length, or -1 when the packet
// ends inside an escape or does not fit `cap`.
int amJvsUnescape(const uint8_t* in, int len, uint8_t* out, int cap);

// --- packet building and parsing --------------------------------------------------------------
int amJvspClearPacket(AM_JVS_REQ* req, uint8_t node);
int amJvspAddCommand(AM_JVS_REQ* req, const uint8_t* cmd, uint8_t len);
int amJvspCheckCommand(const AM_JVS_REQ* req, uint8_t code);
int amJvspCheckAcknowledge(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t code,
                           uint32_t* slot, uint32_t* reportIndex);
int amJvspMakeReportLen(const uint8_t* cmd, int len, uint8_t* out);
int amJvspMakeReportIndex(const AM_JVS_REQ* req, AM_JVS_ACK* ack);

int amJvspReqReset(AM_JVS_REQ* req);
int amJvspReqAddressSet(AM_JVS_REQ* req, uint8_t addr);
int amJvspAckAddressSet(const AM_JVS_REQ* req, const AM_JVS_ACK* ack);
int amJvspReqIoId(AM_JVS_REQ* req);
int amJvspAckIoId(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, char* out);
int amJvspReqCommandRevision(AM_JVS_REQ* req);
int amJvspAckCommandRevision(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t* out);
int amJvspReqJvRevision(AM_JVS_REQ* req);
int amJvspAckJvRevision(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t* out);
int amJvspReqTransVersion(AM_JVS_REQ* req);
int amJvspAckTransVersion(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t* out);
int amJvspReqNodeFunctionInfo(AM_JVS_REQ* req);
int amJvspAckNodeFunctionInfo(const AM_JVS_REQ* req, const AM_JVS_ACK* ack,
                              AM_JVS_NODE_FUNCTION_INFO* out);
int amJvspReqMainId(AM_JVS_REQ* req, const uint8_t* id, uint8_t n);
int amJvspAckMainId(const AM_JVS_REQ* req, const AM_JVS_ACK* ack);
int amJvspReqSwInput(AM_JVS_REQ* req, uint8_t players, uint8_t bytes);
int amJvspAckSwInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t player, uint32_t size,
                     uint8_t* out);
int amJvspReqCoinInput(AM_JVS_REQ* req, uint8_t slots);
int amJvspAckCoinInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t slot, uint16_t* out);
int amJvspReqAnalogInput(AM_JVS_REQ* req, uint8_t channels);
int amJvspAckAnalogInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t channel,
                         uint16_t* out);
int amJvspReqRotaryInput(AM_JVS_REQ* req, uint8_t channels);
int amJvspAckRotaryInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t channel,
                         uint16_t* out);
int amJvspReqKeyCodeInput(AM_JVS_REQ* req);
int amJvspAckKeyCodeInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t* out);
int amJvspReqDispPosInput(AM_JVS_REQ* req, uint8_t channel);
int amJvspAckDispPosInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint32_t* out);
int amJvspReqGeneralSwInput(AM_JVS_REQ* req, uint8_t n);
int amJvspAckGeneralSwInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint32_t size,
                            uint8_t* out);
int amJvspReqPayoutBalance(AM_JVS_REQ* req, uint8_t slot);
int amJvspAckPayoutBalance(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t* a,
                           AM_JVS_PAYOUT_BALANCE* b);
int amJvspReqCoinDecrement(AM_JVS_REQ* req, uint8_t slot, uint16_t amount);
int amJvspAckCoinDecrement(const AM_JVS_REQ* req, const AM_JVS_ACK* ack);
int amJvspReqPayoutIncrement(AM_JVS_REQ* req, uint8_t slot, uint16_t amount);
int amJvspAckPayoutIncrement(const AM_JVS_REQ* req, const AM_JVS_ACK* ack);
int amJvspReqGeneralOutput1(AM_JVS_REQ* req, uint8_t n, const uint8_t* bytes);
int amJvspAckGeneralOutput1(const AM_JVS_REQ* req, const AM_JVS_ACK* ack);
int amJvspReqAnalogOutput(AM_JVS_REQ* req, uint8_t channels, const uint8_t* data);
int amJvspAckAnalogOutput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack);
int amJvspReqCharacterOutput(AM_JVS_REQ* req, uint8_t n, const uint8_t* data);
int amJvspAckCharacterOutput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack);
int amJvspReqCoinIncrement(AM_JVS_REQ* req, uint8_t slot, uint16_t amount);
int amJvspAckCoinIncrement(const AM_JVS_REQ* req, const AM_JVS_ACK* ack);
int amJvspReqPayoutDecrement(AM_JVS_REQ* req, uint8_t slot, uint16_t amount);
int amJvspAckPayoutDecrement(const AM_JVS_REQ* req, const AM_JVS_ACK* ack);
int amJvspReqGeneralOutput2(AM_JVS_REQ* req, uint8_t a, uint8_t b);
int amJvspAckGeneralOutput2(const AM_JVS_REQ* req, const AM_JVS_ACK* ack);
int amJvspReqGeneralOutput3(AM_JVS_REQ* req, uint8_t a, uint8_t b);
int amJvspAckGeneralOutput3(const AM_JVS_REQ* req, const AM_JVS_ACK* ack);
int amJvspReqMakerUnique(AM_JVS_REQ* req, const uint8_t* bytes, uint8_t n);

// Groups: the four node-information commands, and every input the node's functions offer.
int amJvspReqNodeInfo(AM_JVS_REQ* req);
int amJvspAckNodeInfo(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, AM_JVS_NODE_INFO* out);
int amJvspReqNodeInput(AM_JVS_REQ* req, const AM_JVS_NODE_FUNCTION_INFO* info);
