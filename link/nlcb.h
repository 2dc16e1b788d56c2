// Link transport: the link settings check, two broadcast UDP sockets with a receive thread, the
// start-up handshake between the master (node 0) and its slaves, and the per-frame send and wait.
//
// Sections:
//   1. wire records and status bits
//   2. the transport context (one per cabinet; the plain functions work on a default one)
//   3. functions on the default context
//   4. the same functions on a given context
//
// Threads: the receive thread alone fills the receive slots' back buffers and sets the arrival bits;
// the main thread publishes the back buffers into the slots it reads (when its wait ends, and at each
// handshake round), so a slot never changes while the main thread reads it.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

// ---------------------------------------------------------------------------------------------
// 1. Wire records and status bits
// ---------------------------------------------------------------------------------------------

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "link records are little-endian in memory");

// The caller's link status record; copied into the set-up record by nlCbPrepare.
struct __nlcbstat__ {
  uint32_t transmode;    // 0 master (node 0), 1 slave
  int32_t totalnode;     // 2 to 4
  int32_t nodeID;        // 0 to totalnode - 1
  uint32_t transcnt;     // datagrams sent
  uint32_t err_recicnt;  // consecutive receive time-outs
  uint32_t cts;          // status bits (kNlCbCts...)
  uint32_t nodesize;     // datagram size, 1196 to 1536
  uint32_t port;         // UDP port with its two low bytes swapped
  uint32_t gameID;       // product code's four characters
  uint32_t version;      // link protocol version
  char IP[16];           // own address, dotted
  char SubnetMask[16];   // dotted mask
  int32_t ID[256];
  uint32_t group;  // 0 or 1
  uint32_t stat;
  uint32_t timer;
};
static_assert(sizeof(__nlcbstat__) == 1108, "link status record");
static_assert(offsetof(__nlcbstat__, gameID) == 32 && offsetof(__nlcbstat__, IP) == 40 &&
                  offsetof(__nlcbstat__, ID) == 72 && offsetof(__nlcbstat__, group) == 1096,
              "link status record layout");

// The set-up record; also the content of every handshake datagram.
struct nlcb_setup_t {
  __nlcbstat__ stat;
  uint32_t own_ip;         // host order
  uint32_t mask;           // host order
  uint32_t broadcast;      // host order
  uint32_t stride;         // nodesize rounded up to 512
  uint32_t rx_size;        // totalnode x stride
  uint32_t reserved0;
  uint32_t own_offset;     // stride x nodeID
  uint8_t reserved1[12];
  uint32_t hs_timer;       // the sender's frame count since its start-up began
  uint32_t sync_time[3];   // of nodes 1 to 3, written by the master
  uint32_t ip_tbl[4];      // network order: the address holding each node id (0 none)
  uint16_t ack[4];         // acknowledgement words of nodes 0 to 3, written by the master
  uint16_t phase;          // the slave's handshake phase, 0 to 3
  uint16_t flags;          // kNlCbFlagRxTimeout
  uint16_t checksum;       // of the whole record with this field 0
  uint8_t pad[2];
};
static_assert(sizeof(nlcb_setup_t) == 1196, "link set-up record");
static_assert(offsetof(nlcb_setup_t, own_ip) == 1108 && offsetof(nlcb_setup_t, stride) == 1120 &&
                  offsetof(nlcb_setup_t, own_offset) == 1132 &&
                  offsetof(nlcb_setup_t, hs_timer) == 1148 &&
                  offsetof(nlcb_setup_t, sync_time) == 1152 &&
                  offsetof(nlcb_setup_t, ip_tbl) == 1164 && offsetof(nlcb_setup_t, ack) == 1180 &&
                  offsetof(nlcb_setup_t, phase) == 1188 && offsetof(nlcb_setup_t, flags) == 1190 &&
                  offsetof(nlcb_setup_t, checksum) == 1192,
              "link set-up record layout");

constexpr uint32_t kNlCbCtsMask = 0x80010000;      // subnet mask not /0, /8, /16, /24 or /32
constexpr uint32_t kNlCbCtsGroup = 0x80080000;     // group not 0 or 1
constexpr uint32_t kNlCbCtsNodes = 0x80100000;     // totalnode not 2 to 4
constexpr uint32_t kNlCbCtsNodeId = 0x80200000;    // nodeID not below totalnode
constexpr uint32_t kNlCbCtsNodeSize = 0xC0000000;  // nodesize outside 1196 to 1536
constexpr uint32_t kNlCbCtsTimeout = 0x82000000;   // start-up time limit reached
constexpr uint32_t kNlCbCtsGameId = 0x20000000;    // a peer runs another game code
constexpr uint32_t kNlCbCtsVersion = 0x10000000;   // a peer runs another protocol version

constexpr uint16_t kNlCbFlagRxTimeout = 0x0002;  // set-up record flags: the last wait timed out

// Acknowledgement word bits (master's record, one word per node).
constexpr uint16_t kNlCbAckPhase0 = 0x01;
constexpr uint16_t kNlCbAckPhase1 = 0x02;
constexpr uint16_t kNlCbAckPhase2 = 0x04;
constexpr uint16_t kNlCbAckPhase3 = 0x08;
constexpr uint16_t kNlCbAckRefused = 0x10;

enum NLCB_ILM_STATUS_e : uint32_t {
  NLCB_ILM_END = 0,
  NLCB_ILM_INITB = 1,
  NLCB_ILM_INIT = 2,
  NLCB_ILM_SYNC_INIT = 3,
  NLCB_ILM_SYNC = 4,
  NLCB_ILM_LOOPBACK = 5,
  NLCB_ILM_LOOPBACK_MASTER = 6,
  NLCB_ILM_LOOPBACK_SLAVE = 7,
  NLCB_ILM_ERR = 128,
};

constexpr uint32_t kNlCbMinNodeSize = sizeof(nlcb_setup_t);
constexpr uint32_t kNlCbMaxNodeSize = 1536;
constexpr size_t kNlCbRxBytes = 8192;   // slots 0-3 and the fifth slot at 4 x stride
constexpr size_t kNlCbTxBytes = 2048;
constexpr size_t kNlCbMaxDatagram = 2048;
constexpr uint32_t kNlCbDefaultTimeLimit = 18000;  // start-up frames
constexpr uint32_t kNlCbSyncDelay = 300;           // frames from the master's ack to link-up
constexpr uint32_t kNlCbMaxErrors = 60;            // refusals the master takes before it gives up
// A node id another address holds changes hands during the start-up only to an address that sends
// this many records for it, each at most kNlCbClaimGap of the sender's own frames after its last
// (the handshake timer its records carry): a stray record, or copies of one, take no id from a
// cabinet that keeps sending, and a slow machine takes its id back as surely as a fast one.
constexpr uint32_t kNlCbClaimRecords = 8;
constexpr uint32_t kNlCbClaimGap = 4;
constexpr int kNlCbOwnEchoSlot = 4;                // the fifth slot, also reachable as -1

// Drops a share of the datagrams received from the other cabinets, for tests: "percent" or
// "percent:seed" (seed 1 by default).
constexpr const char* kNlCbLossEnv = "RACER_LINK_LOSS";

namespace nlcb {
// Ones-complement sum of little-endian 16-bit words over `length` bytes; never 0.
uint16_t CalcCheckSum(const void* words, int32_t length);
}  // namespace nlcb

// ---------------------------------------------------------------------------------------------
// 2. The transport context
// ---------------------------------------------------------------------------------------------

struct NlCbMemoryNet;

struct NlCbContext {
  NlCbContext() = default;
  NlCbContext(const NlCbContext&) = delete;
  NlCbContext& operator=(const NlCbContext&) = delete;
  ~NlCbContext();

  nlcb_setup_t rec{};  // its first 1108 bytes are the status record
  alignas(16) uint8_t tx[kNlCbTxBytes]{};
  alignas(16) uint8_t rx[kNlCbRxBytes]{};  // the slots the main thread reads

  // Derived by nlCbPrepare.
  uint32_t all_nodes = 0;
  uint32_t nlcb_IP_tbl[4]{};  // network order; the learned source addresses once the link is up
  char nlcb_IP_txt[4][16]{};

  // Start-up (main thread).
  std::atomic<uint32_t> ilm{NLCB_ILM_INITB};
  uint32_t frame = 0;  // frames since NLCB_ILM_INITB
  uint32_t sync_time = 0;
  uint32_t errors = 0;
  uint32_t master_ack = 0;
  uint32_t time_limit = kNlCbDefaultTimeLimit;
  uint32_t master_ip_tbl[4]{};  // a slave's copy of the address table of the master's last whole record

  // Sockets and the receive thread.
  int tx_sock = -1;
  int rx_sock = -1;
  sockaddr_in tx_to{};
  std::atomic<bool> open{false};
  std::thread thread;

  // Shared with the receive thread, under `lock` (the arrival word is atomic as well).
  std::mutex lock;
  std::condition_variable arrived;
  std::atomic<uint32_t> arrival{0};
  uint32_t fresh = 0;                   // back buffers not yet published
  uint32_t recv_IP_tbl[4]{};            // network order: during the start-up each id's holder
  // The start-up's claims on ids held by another address (SlotDuringStartUp in nlcb_socket.cpp):
  // per node id the address claiming it (host order, 0 none), its records counted and the
  // handshake timer of the last one.
  uint32_t claim_from[4]{};
  uint32_t claim_records[4]{};
  uint32_t claim_last[4]{};
  alignas(16) uint8_t rx_back[kNlCbRxBytes]{};

  // Loss switch (receive thread only).
  uint32_t loss_percent = 0;
  std::minstd_rand loss_rng;

  // Set: the datagrams go through this in-memory network instead of sockets (tests).
  NlCbMemoryNet* memory = nullptr;
};

NlCbContext& nlCbDefault();

// ---------------------------------------------------------------------------------------------
// 3. Functions on the default context
// ---------------------------------------------------------------------------------------------

int32_t nlCbInit();
int32_t nlCbPrepare(__nlcbstat__* stat);
int32_t nlCbInitLoop(uint32_t* state);
void nlCbSyncTx();
void nlCbSyncRx(int32_t ms);
void nlCbSync();
uint8_t* nlCbpTx();
void nlCbTx(const void* src);
void nlCbTx2(const void* src, int32_t len);
uint8_t* nlCbpRx(int32_t i);
uint8_t* nlCbpRxR(int32_t i);
void nlCbRxR(void* dst, int32_t len, int32_t i);
void nlCbStop();
void nlCbRestart();  // declared for the game core in link/link.h as well
void nlCbGetStat(__nlcbstat__* dst);
__nlcbstat__* nlCbpStat();
uint32_t nlCbGetCommErr();
void nlCbSetTimeOut(uint32_t frames);
int32_t nlCbIntr();
int32_t commLink(uint32_t port);

// ---------------------------------------------------------------------------------------------
// 4. The same functions on a given context
// ---------------------------------------------------------------------------------------------

int32_t nlCbInit(NlCbContext& c);
int32_t nlCbPrepare(NlCbContext& c, const __nlcbstat__* stat);
int32_t nlCbInitLoop(NlCbContext& c, uint32_t* state);
void nlCbSyncTx(NlCbContext& c);
void nlCbSyncRx(NlCbContext& c, int32_t ms);
// nlCbSyncRx waiting only for the nodes of a mask (bit n node n; the own node always): what the
// others sent is published and the arrival word cleared all the same.
void nlCbSyncRxNodes(NlCbContext& c, int32_t ms, uint32_t nodes);
void nlCbSync(NlCbContext& c);
uint8_t* nlCbpTx(NlCbContext& c);
void nlCbTx(NlCbContext& c, const void* src);
void nlCbTx2(NlCbContext& c, const void* src, int32_t len);
uint8_t* nlCbpRx(NlCbContext& c, int32_t i);
void nlCbRxR(NlCbContext& c, void* dst, int32_t len, int32_t i);
void nlCbStop(NlCbContext& c);
void nlCbGetStat(NlCbContext& c, __nlcbstat__* dst);
void nlCbSetTimeOut(NlCbContext& c, uint32_t frames);
int32_t commLink(NlCbContext& c, uint32_t port);

// ---------------------------------------------------------------------------------------------
// 5. The in-memory network (tests and benchmarks)
// ---------------------------------------------------------------------------------------------

// Cabinets in one process without sockets: a datagram sent by a member is copied into the receive
// slot of every member (its own included, as the broadcast comes back), chosen as the receive
// thread would choose it by the sender's address. Faults are set per sending member.
//
//   NlCbMemoryNet net;  nlCbJoinMemory(a, net);  nlCbJoinMemory(b, net);
//   net.fault[1].loss_percent = 5;   // 5 % of b's datagrams lost at each receiver
struct NlCbMemoryNet {
  struct Fault {
    uint32_t loss_percent = 0;  // dropped at each other receiver
    uint32_t delay = 0;         // delivered with the sender's datagram this many sends later
    uint32_t corrupt = 0;       // the next this many datagrams reach the others with a damaged node block
    bool stopped = false;       // sends nothing (a cabinet switched off)
  };
  struct Pending {
    uint32_t due;
    bool damaged;
    uint8_t data[kNlCbMaxNodeSize];
  };
  NlCbContext* members[4]{};
  int count = 0;
  Fault fault[4];
  uint32_t sends[4]{};
  std::vector<Pending> delayed[4];
  std::minstd_rand rng{1};
};

// Joins the context to the network (after nlCbPrepare: its address picks it out); commLink then
// opens no socket and starts no thread.
void nlCbJoinMemory(NlCbContext& c, NlCbMemoryNet& net);

// The UDP port a stored port field stands for (its two low bytes swapped).
uint16_t nlCbPortOf(uint32_t port_field);
// The port field that stands for a UDP port.
uint32_t nlCbPortField(uint16_t port);
