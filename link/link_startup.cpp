// Link start-up: the link state, settings and eth0 record read, the transport start-up with its
// progress and error screens, ten rounds of settings agreement, the region check, and the drop check.
//
// Sections:
//   1. node block, port and the default cabinet
//   2. screen texts
//   3. settings in and out
//   4. drop check and the agreement rounds
//   5. CheckNetwork and its neighbours
//   6. the game's plain functions on the default cabinet
#include "link/link_startup.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cabinet/arcade.h"
#include "cabinet/bookkeeping.h"
#include "core/build_settings.h"
#include "link/link.h"
#include "link/link_exchange.h"
#include "platform/board/jvs_input.h"
#include "select/select.h"
#include "sprite/sprite.h"

// ---- 1. node block, port and the default cabinet ----------------------------------------------

const uint8_t type_tbl_a[4] = {1, 2, 1, 2};
const uint8_t type_tbl_b[4] = {2, 1, 2, 1};

uint32_t LinkBlockSum(const LinkNodeBlock& b) {
  uint32_t words[44];
  std::memcpy(words, &b, sizeof words);
  uint32_t sum = 0;
  for (int i = 0; i < 43; ++i) sum += words[i];
  return sum;
}

uint16_t LinkPortFromEnvironment() {
  const char* text = std::getenv(kLinkPortEnv);
  if (!text || !*text) return 10600;
  char* end = nullptr;
  const long port = std::strtol(text, &end, 10);
  if (*end || port < 1 || port > 65535) return 10600;
  return static_cast<uint16_t>(port);
}

int32_t LinkWaitFromEnvironment() {
  const char* text = std::getenv(kLinkWaitEnv);
  if (!text || !*text) return kLinkFrameWaitMs;
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  if (*end || ms < 1 || ms > 10000) return kLinkFrameWaitMs;
  return static_cast<int32_t>(ms);
}

LinkContext& LinkDefault() {
  static LinkContext* c = [] {
    auto* d = new LinkContext;  // lives to program end; the receive thread may still run at exit
    d->board = true;
    d->draw = true;
    return d;
  }();
  return *c;
}

namespace {

// ---- 2. screen texts --------------------------------------------------------------------------

constexpr int kScreenColumns = 54;

int Centred(const char* text) { return (kScreenColumns - static_cast<int>(std::strlen(text))) / 2; }

void Print(LinkContext& c, int column, int row, const char* text) {
  c.screen.push_back({column, row, text});
  if (!c.draw) return;
  sprSetPrintFont(0);
  sprSetFontPriority(5);
  sprLocateC(column, row);
  sprPrintf("%s", text);
}

void ProgressScreen(LinkContext& c) {
  static const char kChecking[] = "CHECKING NETWORK NOW";
  const int column = Centred(kChecking);
  if (c.netchk.frame & 0x20) Print(c, column, 11, kChecking);
  char line[64];
  std::snprintf(line, sizeof line, "TOTAL NODES : %d", c.link.total_nodes);
  Print(c, column + 2, 15, line);
  std::snprintf(line, sizeof line, "NODE ID     : %d", c.link.node_id + 1);
  Print(c, column + 2, 16, line);
  std::snprintf(line, sizeof line, "GROUP       : %d", c.link.group + 1);
  Print(c, column + 2, 17, line);
}

// ---- 3. settings in and out -------------------------------------------------------------------

void ReadBoardSettings(LinkSettings& s) {
  s.total_machines = asgGetTotalMachine();
  s.link_id = asgGetLinkId();
  s.group = asgGetLinkGroup();
  s.difficulty = asgGetDifficulty();
  s.speedometer = asgGetSpeedoMeter();
  s.attract_sound = asgGetAtractSound();
  s.quick_start = asgGetQuickStart();
  s.continuous = asgGetContinuousMode();
  s.vs_car_select = asgGetVsCarSelect();
  s.operation_type = asgGetOperationType();
  s.cabinet_type = asgGetCabinetType();
  s.country = asgGetCountryCode();
  s.cabinet_car_type = asgGetCabinetCarType();
  s.ip = ArcadeContext.m_Eth0.m_IpAddress;
  s.mask = ArcadeContext.m_Eth0.m_SubnetMask;
}

uint8_t SettingBits(const LinkSettings& s) {
  uint8_t bits = 0;
  if (s.speedometer) bits |= kLinkBitSpeedoMeter;
  if (s.attract_sound) bits |= kLinkBitAtractSound;
  if (s.quick_start) bits |= kLinkBitQuickStart;
  bits |= static_cast<uint8_t>((s.continuous & 3) << kLinkContinuousShift);
  if (s.vs_car_select) bits |= kLinkBitVsCarSelect;
  bits |= static_cast<uint8_t>((s.operation_type & 3) << kLinkOperationShift);
  return bits;
}

// The master's game settings become the slave's running settings; the stored record keeps its own.
void TakeMasterSettings(LinkContext& c, const LinkNodeBlock& m) {
  LinkSettings& s = c.settings;
  s.difficulty = m.difficulty;
  s.speedometer = (m.setting_bits & kLinkBitSpeedoMeter) ? 1 : 0;
  s.attract_sound = (m.setting_bits & kLinkBitAtractSound) ? 1 : 0;
  s.quick_start = (m.setting_bits & kLinkBitQuickStart) ? 1 : 0;
  s.continuous = (m.setting_bits >> kLinkContinuousShift) & 3;
  s.vs_car_select = (m.setting_bits & kLinkBitVsCarSelect) ? 1 : 0;
  if (!c.board) return;
  asgSetDifficulty(s.difficulty);
  asgSetSpeedoMeter(s.speedometer);
  asgSetAtractSound(s.attract_sound);
  asgSetQuickStart(s.quick_start);
  asgSetContinuousMode(s.continuous);
  asgSetVsCarSelect(s.vs_car_select);
}

void WriteOwnBlock(LinkContext& c, bool with_settings) {
  LinkNodeBlock* b = c.link.tx_block;
  b->frame = c.frame_count;
  b->country = static_cast<uint8_t>(c.settings.country);
  if (with_settings) {
    b->car_kind = static_cast<uint8_t>(c.settings.cabinet_car_type);
    b->cabinet_type = static_cast<uint8_t>(c.settings.cabinet_type);
    b->difficulty = static_cast<uint8_t>(c.settings.difficulty);
    b->setting_bits = SettingBits(c.settings);
  }
  b->checksum = LinkBlockSum(*b);
}

const LinkNodeBlock* NodeBlock(LinkContext& c, int node) {
  return reinterpret_cast<const LinkNodeBlock*>(nlCbpRx(c.nl, node));
}

// A node block (not a handshake record, nor one damaged on the way) is in the slot.
bool BlockIn(const LinkNodeBlock& b) { return LinkBlockSum(b) == b.checksum; }

void MarkDropped(LinkContext& c) {
  c.link.dropped = 255;
  c.link.total_nodes = 1;
}

}  // namespace

// ---- 4. drop check and the agreement rounds ---------------------------------------------------

int32_t CheckNetFrame(LinkContext& c) {
  LinkState& l = c.link;
  int32_t ok = 1;
  for (int n = 0; n < l.total_nodes && n < 4; ++n) {
    // The own block is written here every frame; only the others can stall.
    if (n == l.node_id) continue;
    const LinkNodeBlock* b = NodeBlock(c, n);
    const uint32_t frame = b->frame;
    // A block that fails its check is no sign of life: over a bad cable a cabinet's counter keeps
    // moving in blocks of which nothing can be used, and the others would wait on it for ever.
    const bool whole = BlockIn(*b);
    if (whole) {
      l.heard[n] = true;
    } else if (frame != l.seen_frame[n]) {
      ++l.damaged[n];
    }
    l.seen_frame[n] = frame;
    const uint32_t patience = l.heard[n] ? kLinkStallChecks : kLinkFirstBlockChecks;
    if (whole && frame != l.last_frame[n]) {
      l.last_frame[n] = frame;
      l.stalls[n] = 0;
      l.damaged[n] = 0;
      std::memcpy(&l.last[n], b, sizeof l.last[n]);
    } else if (l.stalls[n] >= patience) {
      if (ok) {
        l.drop_node = n;
        l.drop_damaged = l.damaged[n] > 0 ? 1 : 0;
      }
      ok = 0;
    } else {
      ++l.stalls[n];
    }
  }
  if (!ok) MarkDropped(c);
  return ok;
}

int32_t SendGameAssignment(LinkContext& c) {
  WriteOwnBlock(c, true);
  nlCbSyncTx(c.nl);
  if (!CheckNetFrame(c)) return 1;
  nlCbSyncRx(c.nl, c.wait_ms);
  // Until a cabinet's first block is in, its slot still holds its last handshake record, whose
  // bytes say nothing about its settings.
  const LinkNodeBlock* master = NodeBlock(c, 0);
  if (c.link_id == 2 && BlockIn(*master)) TakeMasterSettings(c, *master);

  const uint8_t own_bits = SettingBits(c.settings);
  int matching = 0;
  for (int n = 0; n < c.link.total_nodes; ++n) {
    const LinkNodeBlock* b = NodeBlock(c, n);
    if (!BlockIn(*b)) continue;  // neither agreeing nor differing yet
    if (b->difficulty == static_cast<uint8_t>(c.settings.difficulty) && b->setting_bits == own_bits &&
        b->cabinet_type == static_cast<uint8_t>(c.settings.cabinet_type)) {
      ++matching;
    } else {
      ++c.netchk.mismatches;
    }
  }
  if (matching == c.link.total_nodes) return 1;
  if (c.netchk.mismatches > 10) NetErrorInfo(c, 2);
  return 0;
}

int32_t CheckRegionCode(LinkContext& c) {
  if (c.link.dropped) return 1;
  WriteOwnBlock(c, false);
  nlCbSyncTx(c.nl);
  if (!CheckNetFrame(c)) return 1;
  nlCbSyncRx(c.nl, c.wait_ms);
  const uint8_t master = NodeBlock(c, 0)->country;
  for (int n = 0; n < c.link.total_nodes; ++n) {
    if (!BlockIn(*NodeBlock(c, n))) return 0;  // a handshake record carries no country code
  }
  for (int n = 0; n < c.link.total_nodes; ++n) {
    if (NodeBlock(c, n)->country != master) {
      NetErrorInfo(c, 1);
      return 0;
    }
  }
  return 1;
}

void InitSetVsFixedCar(LinkContext& c) {
  if (c.settings.vs_car_select) return;
  int32_t kinds[4];
  for (int n = 0; n < 4; ++n) {
    kinds[n] = n < c.link.total_nodes ? NodeBlock(c, n)->car_kind : -1;
  }
  c.fixed_cars.assign(kinds, kinds + 4);
  Sel_SetFixedCarTbl(kinds);
}

// ---- 5. CheckNetwork and its neighbours -------------------------------------------------------

void InitNetwork(LinkContext& c) {
  if (c.board) ReadBoardSettings(c.settings);
  c.link = LinkState{};  // with it the first branch-scene table and the 15 flags cleared
  c.netchk = NetChk{};
  c.link.group = c.settings.group - 1;
  c.link.node_id = c.settings.link_id - 1;
  c.link.total_nodes = c.settings.total_machines;
  c.link.clock = 0;
  c.link.time_stamp = 1;
  c.link_id = c.settings.total_machines < 2 ? 0 : (c.link.node_id == 0 ? 1 : 2);
  c.port = LinkPortFromEnvironment();
  c.wait_ms = LinkWaitFromEnvironment();
}

void NetErrorInfo(LinkContext& c, uint32_t flags) {
  const uint32_t status = c.nl.rec.stat.cts;
  Print(c, 20, 11, "ERROR OCCURRED");
  int row = 14;
  auto line = [&](int column, const char* text) { Print(c, column, row++, text); };
  if (c.link.total_nodes > 4 || (status & 0x100000)) {
    line(Centred("OVER 4 NODES"), "OVER 4 NODES");
  }
  if (status & 0x2000000) line(18, "CONNECTION TIMEOUT");
  if (status & 0x20000000) line(15, "GAME ID IS NOT COHERENT");
  if (status & 0x10000000) line(14, "VERSION ID IS NOT COHERENT");
  if (status & 0x40000000) line(18, "PACKET SIZE ERROR");
  if (status & 0x200000) line(20, "LINK ID ERROR");
  if (status & 0x80000) line(18, "GROUP NUMBER ERROR");
  if (status & 0x10000) line(18, "SUBNET MASK ERROR");
  if (flags & 1) line(13, "REGION CODE IS NOT COHERENT");
  if (flags & 2) line(11, "CABINET SETTING IS NOT COHERENT");
}

int32_t CheckNetwork(LinkContext& c) {
  c.screen.clear();
  if (c.link_id == 0) return 1;
  ++c.frame_count;
  NetChk& k = c.netchk;
  switch (k.state) {
    case 0: {
      k.err_flags = 0;
      k.frame = 0;
      k.transmode = c.link_id == 1 ? 0 : 1;
      nlCbInit(c.nl);
      __nlcbstat__ stat{};
      stat.transmode = k.transmode;
      stat.totalnode = c.link.total_nodes;
      stat.nodeID = c.link.node_id;
      stat.group = static_cast<uint32_t>(c.link.group);
      stat.nodesize = kLinkNodeSize;
      stat.port = nlCbPortField(c.port);
      std::memcpy(&stat.gameID, kProductCode, 4);
      stat.version = kLinkVersion;
      in_addr a{};
      a.s_addr = c.settings.ip;
      std::snprintf(stat.IP, sizeof stat.IP, "%s", inet_ntoa(a));
      a.s_addr = c.settings.mask;
      std::snprintf(stat.SubnetMask, sizeof stat.SubnetMask, "%s", inet_ntoa(a));
      if (nlCbPrepare(c.nl, &stat)) {
        std::printf("link start-up: node %d of %d, group %d\n", c.link.node_id + 1, c.link.total_nodes,
                    c.link.group + 1);
        k.state = 1;
      } else {
        k.countdown = 600;
        k.state = 2;
      }
      break;
    }
    case 1: {
      uint32_t ilm = 0;
      nlCbInitLoop(c.nl, &ilm);
      if (ilm == NLCB_ILM_ERR) {
        std::printf("link start-up failed: status 0x%08x\n", c.nl.rec.stat.cts);
        k.countdown = 600;
        k.state = 2;
      } else if (ilm == NLCB_ILM_END) {
        std::printf("link connection established: node %d of %d\n", c.link.node_id + 1,
                    c.link.total_nodes);
        k.countdown = kLinkAnnounceFrames;
        k.state = 3;
      } else {
        ++k.frame;
        ProgressScreen(c);
      }
      break;
    }
    case 2:
      NetErrorInfo(c, k.err_flags);
      if (--k.countdown <= 0) {
        nlCbStop(c.nl);
        k.state = 0;
      }
      break;
    case 3:
      Print(c, 14, 11, "CONNECTION WAS ESTABLISHED");
      if (--k.countdown <= 0) k.state = 4;
      break;
    case 4:
      LinkBindBuffers(c);
      k.rounds_left = 10;
      k.state = 5;
      k.mismatches = 0;
      break;
    case 5:
      if (SendGameAssignment(c)) {
        k.mismatches = 0;
        if (--k.rounds_left <= 0) {
          InitSetVsFixedCar(c);
          k.state = 6;
        }
      }
      break;
    case 6:
      if (CheckRegionCode(c)) {
        c.link.up = 1;
        simJvsInputLinkUp();
        if (c.link.dropped && c.link.drop_damaged) {
          std::printf("link up alone: cabinet %d's blocks failed their check during the agreement\n",
                      c.link.drop_node + 1);
        } else if (c.link.dropped) {
          std::printf("link up alone: a cabinet stopped during the agreement\n");
        } else {
          std::printf("link up: %d cabinets agree\n", c.link.total_nodes);
        }
        return 1;
      }
      break;
    default:
      break;
  }
  return 0;
}

void LinkBindBuffers(LinkContext& c) {
  LinkState& l = c.link;
  l.tx_block = reinterpret_cast<LinkNodeBlock*>(nlCbpTx(c.nl));
  l.rx_block = reinterpret_cast<LinkNodeBlock*>(nlCbpRx(c.nl, l.node_id));
  l.owner_block = l.rx_block;
  l.owner_id = l.node_id;
  l.master_block = reinterpret_cast<LinkNodeBlock*>(nlCbpRx(c.nl, 0));
  l.echo_block = reinterpret_cast<LinkNodeBlock*>(nlCbpRx(c.nl, -1));
  l.tx_block->flags18 |= kLinkDriverChgMask;  // no driver-change request
  for (int n = 0; n < 4; ++n) {
    l.heard[n] = false;
    // Whatever the slot holds now (a handshake record, or nothing yet) is no block of the node.
    l.seen_frame[n] = reinterpret_cast<const LinkNodeBlock*>(nlCbpRx(c.nl, n))->frame;
    l.damaged[n] = 0;
  }
  l.drop_node = -1;
  l.drop_damaged = 0;
  l.dropped = 0;
  l.checksum_error = 0;
  l.attract_loops = 0;
  l.history_pos = 0;
  l.checksum_errors = 0;
  // The handshake's arrival bits would end the first settings wait at once on the handshake's
  // records; the slots themselves keep whatever arrives.
  c.nl.arrival.store(0);
  CommRaceClear(c);
}

void CommDisconnection(LinkContext& c) {
  LinkPrintSummary(c);
  if (c.link_id == 0 || !c.link.up) return;
  nlCbStop(c.nl);
  c.link.up = 0;
}

int32_t CommVblankFunction(LinkContext& c) {
  if (c.link_id != 0 && c.link.up) return nlCbIntr();
  return c.link_id;
}

// ---- 6. the game's plain functions on the default cabinet -------------------------------------

void InitNetwork() { InitNetwork(LinkDefault()); }
int32_t CheckNetwork() { return CheckNetwork(LinkDefault()); }
void CommDisconnection() { CommDisconnection(LinkDefault()); }
void NetErrorInfo(uint32_t flags) { NetErrorInfo(LinkDefault(), flags); }
int32_t SendGameAssignment() { return SendGameAssignment(LinkDefault()); }
int32_t CheckRegionCode() { return CheckRegionCode(LinkDefault()); }
void InitSetVsFixedCar() { InitSetVsFixedCar(LinkDefault()); }
int32_t CheckNetFrame() { return CheckNetFrame(LinkDefault()); }
int32_t CommVblankFunction() { return CommVblankFunction(LinkDefault()); }
