// Board layer.
//  1. state and small helpers
//  2. start-up: library modules, JVS nodes, system-data records, credit engine
//  3. shutdown
//  4. per frame: push switches, sending, receiving and decoding, next requests
//  5. coins, credit events and the credit backup
#include "cabinet/arcade.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

ARCADE_CONTEXT ArcadeContext;

// -------------------------------------------------------------------------------------------------
// 1. state and small helpers

namespace {

constexpr int kReceiveTimeoutUsec = 15000;
// The start-up's identification answers come within a few frames; a node that never answers must
// not hold the program at start-up for ever.
constexpr int kStartupAnswerTimeoutUsec = 1000000;

// The credit engine's event waiting to be carried out (a coin decrement that found no request yet).
AM_CREDIT_EVENT s_event;
bool s_eventPending = false;

// Nodes whose analog inputs have been answered at least once since the start: before that their
// readings are the context's zeros, not positions.
bool s_analogAnswered[kArcadeJvsNodeMax];

void TakeByte(DIGITALSW* sw, uint8_t b) {
  sw->Old = sw->Now;
  sw->Now = b;
  sw->On = static_cast<uint8_t>(sw->Now & ~sw->Old);
  sw->Off = static_cast<uint8_t>(sw->Old & ~sw->Now);
}

void KeepByte(DIGITALSW* sw) {
  sw->Old = sw->Now;
  sw->On = 0;
  sw->Off = 0;
}

void TakeAnalog(ANALOGSW* a, uint16_t v) {
  a->Old = a->Now;
  a->Now = v;
  a->Delta = static_cast<int16_t>(a->Now - a->Old);
}

void KeepAnalog(ANALOGSW* a) { a->Delta = 0; }

// The answer functions hand two-byte reports over as they stand on the wire (big-endian).
uint16_t BigEndian(uint16_t asOnWire) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&asOnWire);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

bool JvsErrorLatched() {
  const ARCADE_CONTEXT& c = ArcadeContext;
  if (c.m_JvsErrorRun > 9) return true;
  int failed = 0;
  for (uint32_t e : c.m_JvsErrorHistory) failed += e ? 1 : 0;
  return failed >= 60;
}

void RecordAnswer(bool failed) {
  ARCADE_CONTEXT& c = ArcadeContext;
  if (JvsErrorLatched()) return;
  c.m_JvsErrorHistory[c.m_JvsErrorIndex] = failed ? 1 : 0;
  c.m_JvsErrorIndex = (c.m_JvsErrorIndex + 1) % kArcadeJvsHistory;
  c.m_JvsErrorRun = failed ? c.m_JvsErrorRun + 1 : 0;
}

// Sends a start-up request and waits for its answer, bounded.
int ExchangeAtStartup(JVS_NODE* node) {
  int r = amJvsSendRequest(&node->Req);
  if (r != AM_JVS_STATUS_OK) return r < 0 ? r : AM_JVS_STATUS_NG;
  timeval start, now;
  amTimerGet(&start);
  for (;;) {
    r = amJvsRecvAcknowledge(&node->Req, &node->Ack);
    if (r != AM_JVS_STATUS_NOT_YET) return r;
    amTimerGet(&now);
    if (amTimerDiffUsec(&start, &now) >= kStartupAnswerTimeoutUsec) return AM_JVS_STATUS_NG;
  }
}

int IdentifyNode(JVS_NODE* node) {
  amJvspClearPacket(&node->Req, node->Address);
  int r = amJvspReqIoId(&node->Req);
  if (r == AM_JVS_STATUS_OK) r = ExchangeAtStartup(node);
  if (r == AM_JVS_STATUS_OK) r = amJvspAckIoId(&node->Req, &node->Ack, node->NodeInfo.IoId);
  if (r != AM_JVS_STATUS_OK) return r;
  amJvspClearPacket(&node->Req, node->Address);
  r = amJvspReqNodeInfo(&node->Req);
  if (r == AM_JVS_STATUS_OK) r = ExchangeAtStartup(node);
  if (r == AM_JVS_STATUS_OK) r = amJvspAckNodeInfo(&node->Req, &node->Ack, &node->NodeInfo);
  // What was exchanged at start-up is no poll request; the first frame sends none until one is
  // prepared.
  amJvspClearPacket(&node->Req, node->Address);
  return r;
}

int StartJvs() {
  ARCADE_CONTEXT& c = ArcadeContext;
  if (!c.m_bBasebdAvailable) {
    c.m_amJvsInit = -1;
    printf("ArcadeInit: amJvsInit skipped.\n");
    return 0;
  }
  c.m_amJvsInit = amJvsInit();
  if (c.m_amJvsInit < 0) return 0;
  int count = amJvsGetNodes();
  if (count < 0) count = 0;
  if (count > kArcadeJvsNodeMax) count = kArcadeJvsNodeMax;
  c.m_JvsNodeCount = count;
  printf("(I)ArcadeInit: %d JVS node(s) found.\n", count);
  for (int i = 0; i < count; ++i) {
    JVS_NODE* node = &c.m_JvsNode[i];
    node->Address = static_cast<uint8_t>(count - i);
    if (IdentifyNode(node) != AM_JVS_STATUS_OK) {
      // A node that could not be identified is not polled; the node check sees its address 0 as a
      // failed start-up of the bus.
      node->Address = 0;
      return -1;
    }
  }
  return 0;
}

// Writes a record the start-up changed; a failure is said with its code, as a broken record is.
// Nothing is lost by it: the game goes on with the record in hand, which the next start derives
// again (the same defaults, the same region limits), and the credit backup record is written by
// the per-frame backup as well, which the credit engine's start marks as changed and which retries
// every frame until it is stored.
void WriteRecord(const AM_BACKUP_RECORD pair[2], void* rec, const char* name) {
  const int r = amBackupRecordWriteDup(rec, pair);
  if (r != AM_BACKUP_STATUS_OK) printf("ArcadeInit: %s write failed.(code=%d)\n", name, r);
}

// One duplicated system-data record: read, or take the default and (when `writeBack`) store it.
template <typename T>
void LoadRecord(const AM_BACKUP_RECORD pair[2], T* rec, void (*init)(T*), const char* name,
                bool writeBack) {
  const int r = amBackupRecordReadDup(pair, rec);
  if (r == AM_BACKUP_STATUS_OK) return;
  printf("ArcadeInit: %s broken.(code=%d, use default)\n", name, r);
  init(rec);
  if (writeBack) WriteRecord(pair, rec, name);
}

void LoadSystemData() {
  ARCADE_CONTEXT& c = ArcadeContext;
  c.m_amBackupInit = amBackupInit();
  if (c.m_amBackupInit < 0) {
    c.m_amBackupInit = -1;
    amSysData_InitStatic(&c.m_Static);
    amSysData_InitNetwork(&c.m_Eth0);
    amSysData_InitNetwork(&c.m_Eth1);
    amSysData_InitNetworkType(&c.m_NetworkType);
    amSysData_InitBootIdCrc(&c.m_BootIdCrc);
    amSysData_InitCredit(&c.m_Credit);
    amSysData_InitBackup(&c.m_Backup);
    printf("ArcadeInit: amBackupInit skipped.\n");
    return;
  }
  const bool eeprom = c.m_amEepromInit >= 0;
  if (eeprom) {
    LoadRecord(amSysDataRecord_Static, &c.m_Static, amSysData_InitStatic, "AM_SYSDATA_STATIC", false);
    LoadRecord(amSysDataRecord_NetworkType, &c.m_NetworkType, amSysData_InitNetworkType,
               "AM_SYSDATA_NETWORK_TYPE", true);
    LoadRecord(amSysDataRecord_Eth0, &c.m_Eth0, amSysData_InitNetwork0, "AM_SYSDATA_NETWORK eth0", true);
    LoadRecord(amSysDataRecord_Eth1, &c.m_Eth1, amSysData_InitNetwork1, "AM_SYSDATA_NETWORK eth1", true);
    LoadRecord(amSysDataRecord_BootIdCrc, &c.m_BootIdCrc, amSysData_InitBootIdCrc,
               "AM_SYSDATA_NETWORK boot id crc", true);
    LoadRecord(amSysDataRecord_Credit, &c.m_Credit, amSysData_InitCredit, "AM_SYSDATA_CREDIT", true);
  } else {
    printf("ArcadeInit: amBackupRecordReadDup(AM_SYSDATA_STATIC) skipped.\n");
    amSysData_InitStatic(&c.m_Static);
    printf("ArcadeInit: amBackupRecordReadDup(AM_SYSDATA_NETWORK_TYPE) skipped.\n");
    amSysData_InitNetworkType(&c.m_NetworkType);
    printf("ArcadeInit: amBackupRecordReadDup(AM_SYSDATA_NETWORK eth0) skipped.\n");
    amSysData_InitNetwork0(&c.m_Eth0);
    printf("ArcadeInit: amBackupRecordReadDup(AM_SYSDATA_NETWORK eth1) skipped.\n");
    amSysData_InitNetwork1(&c.m_Eth1);
    printf("ArcadeInit: amBackupRecordReadDup(AM_SYSDATA_CREDIT) skipped.\n");
    amSysData_InitCredit(&c.m_Credit);
  }
  if (c.m_bBasebdAvailable) {
    LoadRecord(amSysDataRecord_Backup, &c.m_Backup, amSysData_InitBackup, "AM_SYSDATA_BACKUP", true);
  } else {
    printf("ArcadeInit: amBackupRecordReadDup(AM_SYSDATA_BACKUP) skipped.\n");
    amSysData_InitBackup(&c.m_Backup);
  }
}

void ApplyRegionLimits() {
  ARCADE_CONTEXT& c = ArcadeContext;
  AM_CREDIT_CONFIG& cfg = c.m_Credit.m_Config;
  const AM_CREDIT_CONFIG before = cfg;
  const uint8_t region = c.m_Static.m_Region;
  if (region == 0) cfg.MaxCredit = 9;
  if (region == 1 || region == 2) cfg.MaxCredit = 24;
  cfg.Players = 1;
  if ((cfg.MaxCredit != before.MaxCredit || cfg.Players != before.Players) && c.m_amBackupInit >= 0 &&
      c.m_amEepromInit >= 0)
    WriteRecord(amSysDataRecord_Credit, &c.m_Credit, "AM_SYSDATA_CREDIT");
}

void StartCredit() {
  ARCADE_CONTEXT& c = ArcadeContext;
  amCreditInit(&c.m_Credit.m_Config, &c.m_Backup.m_CreditData, &c.m_Backup.m_Bookkeeping);
  amCreditClearRemain(0);
  if (c.m_JvsNodeCount == 1) {
    amCreditSetDistribution(AM_CREDIT_DISTRIBUTIONTYPE_ALLP1, 0);
    c.m_JvsPrimary = 1;
  } else if (c.m_JvsNodeCount >= 2) {
    amCreditSetDistribution(AM_CREDIT_DISTRIBUTIONTYPE_ALLP1, AM_CREDIT_DISTRIBUTIONTYPE_ALLP2);
    c.m_JvsPrimary = static_cast<uint8_t>(c.m_JvsNodeCount);
    c.m_JvsSecondary = static_cast<uint8_t>(c.m_JvsNodeCount - 1);
  }
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// 2. start-up

int ArcadeInit() {
  ARCADE_CONTEXT& c = ArcadeContext;
  std::memset(&c, 0, sizeof c);
  s_eventPending = false;
  std::memset(s_analogAnswered, 0, sizeof s_analogAnswered);
  // Modules never reached must not be shut down later.
  c.m_amDipswInit = c.m_amHmInit = c.m_amEepromInit = c.m_amJvsInit = -1;
  c.m_amCreditInit = c.m_amBackupInit = -1;

  c.m_amLibInit = amLibInit(nullptr);
  if (c.m_amLibInit < 0) {
    printf("ArcadeInit: Fatal error.\n");
    return -1;
  }
  c.m_bBasebdAvailable = amLibIsBasebdAvailable() != 0;

  c.m_amDipswInit = amDipswInit();
  if (c.m_amDipswInit >= 0) amDipswGetData(&c.m_DipswData);
  c.m_amHmInit = amHmInit();
  c.m_amEepromInit = amEepromInit();
  amEepromSetWorkaround("i2csleep", 5000);

  // A node that failed its identification fails the start-up, but the records and the credit
  // engine start all the same: the game shows the I/O board's error over saved values, not zeros.
  const int jvs = StartJvs();

  LoadSystemData();
  ApplyRegionLimits();
  c.m_amCreditInit = 0;
  StartCredit();
  c.m_bTestMode = false;
  JvsSendPre(ArcadePolledNodes());
  return jvs < 0 ? -1 : 0;
}

// -------------------------------------------------------------------------------------------------
// 3. shutdown

int ArcadeExit() {
  ARCADE_CONTEXT& c = ArcadeContext;
  if (c.m_amBackupInit >= 0) amBackupExit();
  if (c.m_amCreditInit >= 0) amCreditExit();
  if (c.m_amJvsInit >= 0) amJvsExit();
  if (c.m_amEepromInit >= 0) amEepromExit();
  if (c.m_amHmInit >= 0) amHmExit();
  if (c.m_amDipswInit >= 0) amDipswExit();
  if (c.m_amLibInit >= 0) amLibExit();
  c.m_amBackupInit = c.m_amCreditInit = c.m_amJvsInit = c.m_amEepromInit = -1;
  c.m_amHmInit = c.m_amDipswInit = c.m_amLibInit = -1;
  c.m_JvsNodeCount = 0;
  return 0;
}

// -------------------------------------------------------------------------------------------------
// 4. per frame

bool ArcadeAnalogAnswered(int node) {
  return node >= 0 && node < kArcadeJvsNodeMax && s_analogAnswered[node];
}

int ArcadePolledNodes() {
  const ARCADE_CONTEXT& c = ArcadeContext;
  if (c.m_bTestMode) return c.m_JvsNodeCount;
  return c.m_JvsNodeCount < 2 ? c.m_JvsNodeCount : 2;
}

JVS_NODE* ArcadeFindNode(uint8_t address) {
  if (address == 0) return nullptr;
  for (int i = 0; i < ArcadeContext.m_JvsNodeCount && i < kArcadeJvsNodeMax; ++i)
    if (ArcadeContext.m_JvsNode[i].Address == address) return &ArcadeContext.m_JvsNode[i];
  return nullptr;
}

int ArcadeIsJvsError() { return JvsErrorLatched() ? 1 : 0; }

int PushswServer(DIGITALSW* sw) {
  if (!sw) return -1;
  uint8_t b = 0;
  const int r = amDipswGetData(&b);
  if (r != 0) {
    KeepByte(sw);
    return r;
  }
  TakeByte(sw, b);
  return sw->On;
}

void ArcadeServer() { JvsSend(ArcadePolledNodes()); }

int ArcadeIdle() {
  ARCADE_CONTEXT& c = ArcadeContext;
  PushswServer(&c.m_PushswData);
  const int nodes = ArcadePolledNodes();
  JvsReceive(nodes);
  JvsSendPre(nodes);
  amLibUpdateCreditEvent();
  return amLibUpdateBackup();
}

int JvsNodeSend(JVS_NODE* node) {
  if (!node || node->Address == 0) return AM_JVS_STATUS_ERR_PARAM;
  // A request whose answer is still outstanding stays as it was sent: its late answer is taken
  // apart against it, and what was appended to it must not be lost by a rebuild.
  if (node->bRequested) return AM_JVS_STATUS_OK;
  AM_JVS_REQ* req = &node->Req;
  amJvspClearPacket(req, node->Address);
  int r = amJvspReqSwInput(req, 2, 2);
  if (r == AM_JVS_STATUS_OK) r = amJvspReqAnalogInput(req, 8);
  const AM_JVS_COIN_INPUT& coin = node->NodeInfo.NodeFunctionInfo.coin_in;
  if (r == AM_JVS_STATUS_OK && coin.bAvailable && coin.Slot > 0) r = amJvspReqCoinInput(req, coin.Slot);
  return r;
}

int JvsSendPre(int nodes) {
  for (int i = 0; i < nodes && i < kArcadeJvsNodeMax; ++i) {
    JVS_NODE* node = &ArcadeContext.m_JvsNode[i];
    if (node->Address == 0) continue;
    JvsNodeSend(node);
  }
  return 0;
}

int JvsSend(int nodes) {
  for (int i = 0; i < nodes && i < kArcadeJvsNodeMax; ++i) {
    JVS_NODE* node = &ArcadeContext.m_JvsNode[i];
    if (node->Address == 0) continue;
    if (node->bRequested) {
      printf("JvsSend: already requested.(node%d skipped)\n", node->Address);
      continue;
    }
    if (node->Req.CommandIndex[0] == 0) continue;  // nothing prepared yet
    const int r = amJvsSendRequest(&node->Req);
    if (r == AM_JVS_STATUS_OK) {
      node->bRequested = true;
      amTimerGet(&node->ReqTime);
    } else {
      printf("JvsSend: err=%d\n", r);
    }
  }
  return 0;
}

int JvsReceive(int nodes) {
  for (int i = 0; i < nodes && i < kArcadeJvsNodeMax; ++i) {
    JVS_NODE* node = &ArcadeContext.m_JvsNode[i];
    if (node->Address == 0 || !node->bRequested) continue;
    int r;
    timeval now;
    for (;;) {
      r = amJvsRecvAcknowledge(&node->Req, &node->Ack);
      if (r != AM_JVS_STATUS_NOT_YET) break;
      amTimerGet(&now);
      if (amTimerDiffUsec(&node->ReqTime, &now) >= kReceiveTimeoutUsec) break;
    }
    if (r == AM_JVS_STATUS_OK) {
      RecordAnswer(false);
      node->bRequested = false;
      JvsNodeReceive(node);
    } else if (r == AM_JVS_STATUS_NOT_YET) {
      printf("JvsReceive: time out (%d.%06d)\n", static_cast<int>(node->ReqTime.tv_sec),
             static_cast<int>(node->ReqTime.tv_usec));
      JvsNodeReceiveSkip(node);
    } else {
      printf("JvsReceive: err=%d\n", r);
      node->bRequested = false;
      RecordAnswer(true);
      JvsNodeReceiveSkip(node);
    }
  }
  return 0;
}

int JvsNodeReceive(JVS_NODE* node) {
  if (!node) return -1;
  uint8_t b[2];
  if (amJvspAckSwInput(&node->Req, &node->Ack, 0xFF, 1, b) == AM_JVS_STATUS_OK)
    TakeByte(&node->System, b[0]);
  else
    KeepByte(&node->System);
  for (int p = 0; p < 2; ++p) {
    if (amJvspAckSwInput(&node->Req, &node->Ack, static_cast<uint8_t>(p), 2, b) == AM_JVS_STATUS_OK) {
      TakeByte(&node->Digital[p][0], b[0]);
      TakeByte(&node->Digital[p][1], b[1]);
    } else {
      KeepByte(&node->Digital[p][0]);
      KeepByte(&node->Digital[p][1]);
    }
  }
  for (int ch = 0; ch < 8; ++ch) {
    uint16_t v = 0;
    if (amJvspAckAnalogInput(&node->Req, &node->Ack, static_cast<uint8_t>(ch), &v) == AM_JVS_STATUS_OK) {
      TakeAnalog(&node->Analog[ch], BigEndian(v));
      const ptrdiff_t index = node - ArcadeContext.m_JvsNode;
      if (index >= 0 && index < kArcadeJvsNodeMax) s_analogAnswered[index] = true;
    } else
      KeepAnalog(&node->Analog[ch]);
  }
  if (node->Address == ArcadeContext.m_JvsPrimary) amLibUpdateCreditJvs(node, AM_CREDIT_NODE_PRIMARY);
  if (node->Address == ArcadeContext.m_JvsSecondary) amLibUpdateCreditJvs(node, AM_CREDIT_NODE_SECONDARY);
  return 0;
}

int JvsNodeReceiveSkip(JVS_NODE* node) {
  if (!node) return -1;
  KeepByte(&node->System);
  for (auto& player : node->Digital)
    for (DIGITALSW& sw : player) KeepByte(&sw);
  for (ANALOGSW& a : node->Analog) KeepAnalog(&a);
  return 0;
}

// -------------------------------------------------------------------------------------------------
// 5. coins, credit events, credit backup

int amLibUpdateCreditJvs(JVS_NODE* node, uint8_t input) {
  if (!node) return -1;
  int slots = node->NodeInfo.NodeFunctionInfo.coin_in.bAvailable ? node->NodeInfo.NodeFunctionInfo.coin_in.Slot : 0;
  if (slots > 2) slots = 2;
  uint16_t coins[2] = {0x8000, 0x8000};
  uint32_t service = 0;
  if (!ArcadeContext.m_bTestMode) {
    for (int s = 0; s < slots; ++s) {
      uint16_t v = 0;
      if (amJvspAckCoinInput(&node->Req, &node->Ack, static_cast<uint8_t>(s + 1), &v) != AM_JVS_STATUS_OK)
        return -1;
      coins[s] = BigEndian(v);
    }
    if (node->Digital[0][0].Now & 0x40) service |= 0x10;
    if (node->Digital[1][0].Now & 0x40) service |= 0x20;
  }
  amCreditUpdate(input, slots, coins, service);
  return 0;
}

int amLibUpdateCreditEvent() {
  if (!s_eventPending) {
    const AM_CREDIT_EVENT* e = amCreditGetEvent();
    if (!e) return 0;
    s_event = *e;
    s_eventPending = true;
  }
  switch (s_event.Command) {
    case AM_CREDIT_EVENT_COMMAND_JVS_COIN_DECREMENT: {
      printf("Credit Event - CoinDecrement [%X][%X][%X]\n", s_event.Data[0], s_event.Data[1], s_event.Data[2]);
      const uint8_t address = s_event.Data[0] == AM_CREDIT_NODE_PRIMARY     ? ArcadeContext.m_JvsPrimary
                              : s_event.Data[0] == AM_CREDIT_NODE_SECONDARY ? ArcadeContext.m_JvsSecondary
                                                                            : 0;
      JVS_NODE* node = ArcadeFindNode(address);
      if (!node) {
        printf("Err: JVS node was not found\n");
        return 0;
      }
      // An outstanding request is not touched (see JvsNodeSend); the decrement waits a frame.
      if (node->bRequested) return 0;
      if (amJvspReqCoinDecrement(&node->Req, static_cast<uint8_t>(s_event.Data[1] & 0xFF),
                                 static_cast<uint16_t>(s_event.Data[2] & 0xFFFF)) == AM_JVS_STATUS_OK)
        s_eventPending = false;
      return 0;
    }
    case AM_CREDIT_EVENT_COMMAND_JS_COIN_COUNTER: {
      const uint32_t m = s_event.Data[0];
      printf("Credit Event - CoinCounter [%d%d%d%d]\n", (m >> 0) & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
      s_eventPending = false;
      return 0;
    }
    default:
      printf("Credit Event - Unknown [%X]\n", s_event.Command);
      s_eventPending = false;
      return 0;
  }
}

int amLibUpdateBackup() {
  ARCADE_CONTEXT& c = ArcadeContext;
  if (c.m_amCreditInit < 0) return 0;
  amCreditLoadData(&c.m_Backup.m_CreditData);
  amCreditLoadBookkeeping(&c.m_Backup.m_Bookkeeping);
  const int data = amCreditIsModified(AM_CREDIT_BUKIND_DATA);
  const int book = amCreditIsModified(AM_CREDIT_BUKIND_BOOKKEEPING);
  if (data || book) c.m_bBackupModified = true;
  if (!c.m_bBackupModified) return 0;
  const int r = amBackupRecordWriteDup(&c.m_Backup, amSysDataRecord_Backup);
  if (r != AM_BACKUP_STATUS_OK) return r;
  c.m_bBackupModified = false;
  printf("backup updated\n");
  return 0;
}
