// Link start-up and settings agreement: two to four cabinet records in one process on 127.0.0.N
// with a free UDP port each (or over the in-memory network, whose faults damage blocks), stepped a
// frame per millisecond; screen texts read from what each cabinet drew.
#include "link/link_startup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/link.h"
#include "link/link_exchange.h"
#include "select/sel_car.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_lab.h"
#include "testsupport/link_memory.h"
#include "testsupport/link_setup_writer.h"

namespace {

bool Shows(const LinkContext& c, const std::string& text, int column = -1, int row = -1) {
  for (const LinkTextLine& l : c.screen) {
    if (l.text == text && (column < 0 || l.column == column) && (row < 0 || l.row == row)) return true;
  }
  return false;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

uint32_t Host(const char* dotted) { return ntohl(inet_addr(dotted)); }

LinkSettings Cabinet(int node, int total) {
  LinkSettings s;
  s.total_machines = total;
  s.link_id = node + 1;
  s.group = 1;
  s.difficulty = 2;
  s.cabinet_car_type = node;
  s.ip = htonl(0x7F000001u + static_cast<uint32_t>(node));
  s.mask = htonl(0xFF000000u);
  return s;
}

class LinkAgreement : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ResetGameForTest(); }
  void TearDown() override {
    for (auto& c : cabs_) nlCbStop(c->nl);
  }

  // A fresh network with the cabinets of `settings`, for a case of a table.
  void Afresh(const std::vector<LinkSettings>& settings) {
    for (auto& c : cabs_) nlCbStop(c->nl);
    cabs_.clear();
    memory_ = std::make_unique<NlCbMemoryNet>();
    for (const LinkSettings& s : settings) Add(s);
  }
  // Cabinets A (.11) and B (.12) of a pair.
  static std::vector<LinkSettings> PairOfCabinets() {
    std::vector<LinkSettings> pair;
    for (int n = 0; n < 2; ++n) {
      pair.push_back(Cabinet(n, 2));
      pair.back().ip = htonl(Host("127.0.0.11") + static_cast<uint32_t>(n));
    }
    return pair;
  }
  LinkContext& Add(const LinkSettings& s) {
    cabs_.push_back(std::make_unique<LinkContext>());
    LinkContext& c = *cabs_.back();
    c.settings = s;
    InitNetwork(c);
    c.port = port_;
    return c;
  }

  // Steps every cabinet not in `stopped` once a frame until all of those are up (CheckNetwork
  // answered 1) or max_frames passed; `each` sees every frame.
  template <typename F>
  bool Run(int max_frames, F each) {
    std::vector<bool> up(cabs_.size(), false);
    for (int f = 0; f < max_frames; ++f) {
      bool all = true;
      for (size_t i = 0; i < cabs_.size(); ++i) {
        if (stopped_ == static_cast<int>(i)) continue;
        // A slow cabinet: its frames stop for a while as the connection is announced.
        if (held_ == static_cast<int>(i) && hold_frames_ > 0 && cabs_[i]->netchk.state == 3) {
          --hold_frames_;
          all = false;
          continue;
        }
        if (!up[i]) up[i] = Step(i);
        all = all && up[i];
      }
      each(f);
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  bool Run(int max_frames) {
    return Run(max_frames, [](int) {});
  }
  // One frame of cabinet i; true when CheckNetwork answered 1 (it is up).
  bool Step(size_t i) {
    const bool up = CheckNetwork(*cabs_[i]) == 1;
    // The first call prepared the transport; a later one opens it for the handshake.
    if (memory_ && !cabs_[i]->nl.memory && cabs_[i]->netchk.state == 1) {
      nlCbJoinMemory(cabs_[i]->nl, *memory_);
    }
    return up;
  }

  LinkContext& operator[](size_t i) { return *cabs_[i]; }

  // Set: the cabinets' datagrams go through this network instead of UDP, cabinet i its member i.
  std::unique_ptr<NlCbMemoryNet> memory_;
  std::vector<std::unique_ptr<LinkContext>> cabs_;
  uint16_t port_ = testsupport::FreeUdpPort();
  int stopped_ = -1;
  int held_ = -1;
  int hold_frames_ = 0;
};

TEST(LinkPort, DefaultIsTheFixedPortAndTheSettingPicksAnother) {
  EXPECT_EQ(nlCbPortField(10600), 26665u);
  EXPECT_EQ(nlCbPortOf(nlCbPortField(41234)), 41234);
  const char* old = std::getenv(kLinkPortEnv);
  const std::string saved = old ? old : "";
  struct Case {
    const char* text;
    uint16_t port;
  } cases[] = {{nullptr, 10600}, {"", 10600}, {"41234", 41234}, {"0", 10600},
               {"65536", 10600}, {"12ab", 10600}, {"-5", 10600}};
  for (const Case& c : cases) {
    if (c.text) setenv(kLinkPortEnv, c.text, 1);
    else unsetenv(kLinkPortEnv);
    EXPECT_EQ(LinkPortFromEnvironment(), c.port) << (c.text ? c.text : "(unset)");
  }
  if (old) setenv(kLinkPortEnv, saved.c_str(), 1);
  else unsetenv(kLinkPortEnv);
}

TEST(LinkWait, TwoMillisecondsUnlessTheSettingGivesAnotherInRange) {
  const char* old = std::getenv(kLinkWaitEnv);
  const std::string saved = old ? old : "";
  struct Case {
    const char* text;
    int32_t ms;
  } cases[] = {{nullptr, 2}, {"", 2},     {"250", 250}, {"1", 1},  {"10000", 10000},
               {"0", 2},     {"10001", 2}, {"-5", 2},    {"9x", 2}, {"99999999999999999999", 2}};
  for (const Case& c : cases) {
    if (c.text) setenv(kLinkWaitEnv, c.text, 1);
    else unsetenv(kLinkWaitEnv);
    EXPECT_EQ(LinkWaitFromEnvironment(), c.ms) << (c.text ? c.text : "(unset)");
    // The start-up takes it into the cabinet's record, where every wait of the link reads it.
    LinkContext cabinet;
    cabinet.settings.total_machines = 2;
    cabinet.settings.link_id = 1;
    InitNetwork(cabinet);
    EXPECT_EQ(cabinet.wait_ms, c.ms) << (c.text ? c.text : "(unset)");
  }
  if (old) setenv(kLinkWaitEnv, saved.c_str(), 1);
  else unsetenv(kLinkWaitEnv);
}

TEST(LinkNodeBlockSum, SumsWordsZeroToFortyTwoWrapping) {
  LinkNodeBlock b{};
  b.frame = 0xFFFFFFFFu;
  b.game_timer = 2;
  b.unused171 = 0;
  b.setting_bits = 0x01;  // byte 170: 0x00010000 of word 42
  b.checksum = 12345;     // not part of the sum
  EXPECT_EQ(LinkBlockSum(b), 1u + 0x00010000u);
}

TEST_F(LinkAgreement, OneMachineOrNonePassesOnTheFirstCall) {
  for (int total : {0, 1}) {
    LinkContext& c = Add(Cabinet(0, total));
    EXPECT_EQ(c.link_id, 0);
    EXPECT_EQ(CheckNetwork(c), 1);
    EXPECT_TRUE(c.screen.empty());
    EXPECT_EQ(CommVblankFunction(c), 0);
  }
}

TEST_F(LinkAgreement, InitNetworkStartsAfreshWithTheFirstBranchSceneTable) {
  LinkContext& c = Add(Cabinet(1, 3));
  c.link.up = 1;
  c.link.dropped = 255;
  c.link.branch_table = type_tbl_b;
  c.link.branch_flags[14] = 1;
  c.netchk.state = 6;
  InitNetwork(c);
  EXPECT_EQ(c.link.up, 0);
  EXPECT_EQ(c.link.dropped, 0);
  EXPECT_EQ(c.link.node_id, 1);
  EXPECT_EQ(c.link.total_nodes, 3);
  EXPECT_EQ(c.link.time_stamp, 1u);
  EXPECT_EQ(c.link_id, 2);
  EXPECT_EQ(c.netchk.state, 0);
  ASSERT_EQ(c.link.branch_table, type_tbl_a);
  EXPECT_EQ(std::vector<uint8_t>(type_tbl_a, type_tbl_a + 4), (std::vector<uint8_t>{1, 2, 1, 2}));
  EXPECT_EQ(std::vector<uint8_t>(type_tbl_b, type_tbl_b + 4), (std::vector<uint8_t>{2, 1, 2, 1}));
  for (int l = 0; l < kLinkBranchLevels; ++l) EXPECT_EQ(c.link.branch_flags[l], 0) << l;
}

TEST_F(LinkAgreement, ErrorScreenLinesFollowTheStatusAndFlags) {
  struct Case {
    uint32_t status;
    uint32_t flags;
    std::vector<LinkTextLine> lines;  // after "ERROR OCCURRED" at (20, 11)
  } cases[] = {
      {0x80200000, 0, {{20, 14, "LINK ID ERROR"}}},
      {0x20000000, 2, {{15, 14, "GAME ID IS NOT COHERENT"}, {11, 15, "CABINET SETTING IS NOT COHERENT"}}},
      {0x80100000, 0, {{21, 14, "OVER 4 NODES"}}},
      {0x80100000 | 0x200000, 1, {{21, 14, "OVER 4 NODES"}, {20, 15, "LINK ID ERROR"},
                                  {13, 16, "REGION CODE IS NOT COHERENT"}}},
      {0x82000000, 0, {{18, 14, "CONNECTION TIMEOUT"}}},
      {0x10000000 | 0x40000000, 0, {{14, 14, "VERSION ID IS NOT COHERENT"}, {18, 15, "PACKET SIZE ERROR"}}},
      {0x80080000 | 0x80010000, 0, {{18, 14, "GROUP NUMBER ERROR"}, {18, 15, "SUBNET MASK ERROR"}}},
  };
  LinkContext& c = Add(Cabinet(0, 2));
  for (const Case& k : cases) {
    c.screen.clear();
    c.nl.rec.stat.cts = k.status;
    NetErrorInfo(c, k.flags);
    ASSERT_EQ(c.screen.size(), k.lines.size() + 1) << std::hex << k.status;
    EXPECT_TRUE(Shows(c, "ERROR OCCURRED", 20, 11));
    for (size_t i = 0; i < k.lines.size(); ++i) {
      EXPECT_EQ(c.screen[i + 1].text, k.lines[i].text);
      EXPECT_EQ(c.screen[i + 1].column, k.lines[i].column) << k.lines[i].text;
      EXPECT_EQ(c.screen[i + 1].row, k.lines[i].row) << k.lines[i].text;
    }
  }
  // More than four machines set shows the line whatever the transport said.
  LinkContext& five = Add(Cabinet(0, 5));
  five.nl.rec.stat.cts = 0;
  NetErrorInfo(five, 0);
  EXPECT_TRUE(Shows(five, "OVER 4 NODES", 21, 14));
}

TEST_F(LinkAgreement, LinkIdOutsideTheMachinesShowsTheErrorFor600FramesThenTriesAgain) {
  LinkContext& c = Add(Cabinet(2, 2));  // link id 3 of 2
  EXPECT_EQ(CheckNetwork(c), 0);        // the settings check fails
  EXPECT_TRUE(c.screen.empty());
  for (int f = 0; f < 600; ++f) {
    ASSERT_EQ(CheckNetwork(c), 0);
    ASSERT_TRUE(Shows(c, "LINK ID ERROR", 20, 14)) << f;
  }
  EXPECT_EQ(CheckNetwork(c), 0);  // a new attempt
  EXPECT_FALSE(Shows(c, "LINK ID ERROR"));
  EXPECT_EQ(CheckNetwork(c), 0);
  EXPECT_TRUE(Shows(c, "LINK ID ERROR", 20, 14));
}

TEST_F(LinkAgreement, ProgressTextBlinksWithAPeriodOf64Frames) {
  LinkContext& c = Add(Cabinet(0, 2));  // its slave never comes
  std::string seen;
  for (int f = 0; f < 200; ++f) {
    ASSERT_EQ(CheckNetwork(c), 0);
    if (f == 0) continue;  // the settings check
    seen += Shows(c, "CHECKING NETWORK NOW", 17, 11) ? '1' : '0';
    ASSERT_TRUE(Shows(c, "TOTAL NODES : 2", 19, 15));
    ASSERT_TRUE(Shows(c, "NODE ID     : 1", 19, 16));
    ASSERT_TRUE(Shows(c, "GROUP       : 1", 19, 17));
  }
  // Counter 1 .. 199: off below 32, on for 32..63, off for 64..95, on for 96..127.
  EXPECT_EQ(seen.substr(0, 31), std::string(31, '0'));
  EXPECT_EQ(seen.substr(31, 32), std::string(32, '1'));
  EXPECT_EQ(seen.substr(63, 32), std::string(32, '0'));
  EXPECT_EQ(seen.substr(95, 32), std::string(32, '1'));
}

TEST_F(LinkAgreement, ThreeCabinetsAgreeUnderTheMasterAndFixTheVersusCars) {
  LinkSettings m = Cabinet(0, 3);
  m.difficulty = 2;
  m.speedometer = 1;
  m.continuous = 2;
  Add(m);
  LinkSettings s1 = Cabinet(1, 3);
  s1.difficulty = 4;
  s1.quick_start = 1;
  Add(s1);
  Add(Cabinet(2, 3));
  bool established[3] = {};
  bool odd_difficulty = false;
  ASSERT_TRUE(Run(4000, [&](int) {
    for (int i = 0; i < 3; ++i) {
      if (Shows((*this)[i], "CONNECTION WAS ESTABLISHED", 14, 11)) established[i] = true;
    }
    // Once the slave's agreement rounds began, it runs with its own 4 only until the master's
    // first block is in, and never with anything but 4 or 2.
    const int d = (*this)[1].settings.difficulty;
    if (d != 4 && d != 2) odd_difficulty = true;
  }));
  EXPECT_FALSE(odd_difficulty);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(established[i]) << i;
    EXPECT_EQ((*this)[i].link.up, 1);
    EXPECT_EQ((*this)[i].link.dropped, 0);
    EXPECT_EQ((*this)[i].settings.difficulty, 2);
    EXPECT_EQ((*this)[i].settings.speedometer, 1);
    EXPECT_EQ((*this)[i].settings.quick_start, 0);
    EXPECT_EQ((*this)[i].settings.continuous, 2);
    EXPECT_EQ((*this)[i].fixed_cars, (std::vector<int32_t>{0, 1, 2, -1}));
  }
  // The selection took the reported kinds 0, 1 and 2 as menu ids 0, 7 and 5.
  EXPECT_EQ(fixedCarInfo[0].menu_id, 0);
  EXPECT_EQ(fixedCarInfo[1].menu_id, 7);
  EXPECT_EQ(fixedCarInfo[2].menu_id, 5);
  EXPECT_EQ(CommVblankFunction((*this)[1]), 1);
  for (int i = 0; i < 3; ++i) {
    CommDisconnection((*this)[i]);
    EXPECT_EQ((*this)[i].link.up, 0);
    EXPECT_EQ((*this)[i].nl.rx_sock, -1);
  }
}

TEST_F(LinkAgreement, VersusCarSelectOnLeavesTheCarsFree) {
  LinkSettings m = Cabinet(0, 2);
  m.vs_car_select = 1;
  Add(m);
  Add(Cabinet(1, 2));  // takes versus car select from the master
  for (sel_fixed_car_t& f : fixedCarInfo) f = {-7, -7};
  ASSERT_TRUE(Run(4000));
  EXPECT_EQ((*this)[1].settings.vs_car_select, 1);
  EXPECT_TRUE((*this)[0].fixed_cars.empty());
  EXPECT_TRUE((*this)[1].fixed_cars.empty());
  for (const sel_fixed_car_t& f : fixedCarInfo) {
    EXPECT_EQ(f.menu_id, -7);
    EXPECT_EQ(f.colour_row, -7);
  }
}

TEST_F(LinkAgreement, AnotherCabinetTypeHoldsTheOthersUntilItStopsAndTheLinkDrops) {
  Add(Cabinet(0, 3));
  Add(Cabinet(1, 3));
  LinkSettings odd = Cabinet(2, 3);
  odd.cabinet_type = 1;
  Add(odd);
  bool cabinet_error = false;
  EXPECT_FALSE(Run(1200, [&](int) {
    if (Shows((*this)[0], "CABINET SETTING IS NOT COHERENT", 11, 14)) cabinet_error = true;
  }));
  EXPECT_TRUE(cabinet_error);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ((*this)[i].netchk.state, 5) << i;
    EXPECT_EQ((*this)[i].link.dropped, 0) << i;
  }
  // The odd cabinet is switched off: its frame counter stops, and the other two go on alone.
  stopped_ = 2;
  nlCbStop((*this)[2].nl);
  ASSERT_TRUE(Run(400));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ((*this)[i].link.up, 1);
    EXPECT_EQ((*this)[i].link.dropped, 255);
    EXPECT_EQ((*this)[i].link.total_nodes, 1);
  }
}

// A cabinet that reaches the agreement late still holds the handshake record in the others'
// slots; its bytes must not pass for settings. The settings here are all zero, as those bytes are.
// A slower machine comes later than the drop check's 180 frames of a cabinet that stopped: it is
// waited for, as it has sent no block yet.
TEST_F(LinkAgreement, ACabinetThatComesLateIsHeardBeforeTheOthersAgree) {
  struct Case {
    const char* what;
    int late;                // the late cabinet
    int late_frames;         // how late
    int late_cabinet_type;   // its cabinet type (the others 0)
    bool agree;
  } cases[] = {
      {"a slave 150 frames late with the same settings", 2, 150, 0, true},
      {"the master 150 frames late", 0, 150, 0, true},
      {"a slave 150 frames late with another cabinet type", 2, 150, 1, false},
      {"a slave 500 frames late", 2, 500, 0, true},
      {"the master 500 frames late", 0, 500, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (auto& c : cabs_) nlCbStop(c->nl);
    cabs_.clear();
    port_ = testsupport::FreeUdpPort();
    for (int n = 0; n < 3; ++n) {
      LinkSettings s = Cabinet(n, 3);
      s.difficulty = 0;
      s.cabinet_type = n == k.late ? k.late_cabinet_type : 0;
      Add(s);
    }
    held_ = k.late;
    hold_frames_ = k.late_frames;
    bool waiting_error = false;
    const bool all_up = Run(1500 + k.late_frames, [&](int) {
      for (int i = 0; i < 3; ++i) {
        // While the late one is silent nothing differs: no error line yet.
        if (hold_frames_ > 0 && Shows((*this)[i], "CABINET SETTING IS NOT COHERENT")) waiting_error = true;
      }
    });
    EXPECT_FALSE(waiting_error);
    EXPECT_EQ(all_up, k.agree);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ((*this)[i].link.dropped, 0) << i;
      if (k.agree) {
        EXPECT_EQ((*this)[i].link.up, 1) << i;
      } else {
        EXPECT_EQ((*this)[i].link.up, 0) << i;
        EXPECT_EQ((*this)[i].netchk.state, 5) << i;
      }
    }
  }
}

// A cabinet gone after the handshake, before its first block: the others wait for it as for a
// slower machine, then drop it and go on alone.
TEST_F(LinkAgreement, ACabinetGoneBeforeItsFirstBlockIsDroppedAfterTheLongerWait) {
  for (int n = 0; n < 3; ++n) Add(Cabinet(n, 3));
  int agreement_from = -1;  // the frame the others began the agreement
  int up_at = -1;
  testing::internal::CaptureStdout();
  const bool up = Run(3000, [&](int f) {
    if (stopped_ < 0 && (*this)[2].netchk.state == 3) {
      stopped_ = 2;
      nlCbStop((*this)[2].nl);
    }
    if (agreement_from < 0 && (*this)[0].netchk.state == 5) agreement_from = f;
    if (up_at < 0 && (*this)[0].link.up) up_at = f;
  });
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(up);
  // Its handshake record left in the others' slots is no damaged block.
  EXPECT_EQ(Count(out, "link up alone: a cabinet stopped during the agreement\n"), 2) << out;
  EXPECT_EQ(Count(out, "failed their check"), 0) << out;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ((*this)[i].link.up, 1) << i;
    EXPECT_EQ((*this)[i].link.dropped, 255) << i;
    EXPECT_EQ((*this)[i].link.total_nodes, 1) << i;
  }
  ASSERT_GE(agreement_from, 0);
  EXPECT_GT(up_at - agreement_from, static_cast<int>(kLinkFirstBlockChecks)) << "waited as for a slower machine";
  // After the drop, the ten rounds (each agreeing at once) and the region check.
  EXPECT_LE(up_at - agreement_from, static_cast<int>(kLinkFirstBlockChecks) + 1 + 10 + 1);
}

// A bad cable: every block one cabinet sends reaches the others damaged, its frame counter moving
// in them all the same. The cabinet itself hears the others whole, goes up and runs the exchange,
// sending on; the others drop it once it has been silent or damaged for the drop check's
// patience (the longer one while none of its blocks has come in whole) and go on alone. A few
// damaged blocks drop no one.
TEST_F(LinkAgreement, ACabinetWhoseBlocksAllArriveDamagedIsDroppedAndBriefDamageIsNot) {
  struct Case {
    const char* what;
    bool after_heard;   // from when the others heard it; else from its first block
    uint32_t blocks;    // damaged blocks; ~0u every one from then on
    uint32_t patience;  // checks the others wait before they drop it; 0 no drop
  } cases[] = {
      {"every block from its first", false, ~0u, kLinkFirstBlockChecks},
      {"every block once the others heard it", true, ~0u, kLinkStallChecks},
      {"three blocks once the others heard it", true, 3, 0},
      {"its first three blocks", false, 3, 0},
  };
  constexpr int kBad = 2;
  const std::string alone =
      "link up alone: cabinet 3's blocks failed their check during the agreement\n";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Afresh({Cabinet(0, 3), Cabinet(1, 3), Cabinet(2, 3)});
    int damage_from = -1;  // the frame from which the others see only damaged blocks of it
    int agreement_from[2] = {-1, -1};
    int up_at[2] = {-1, -1};
    bool up_before[3] = {};
    testing::internal::CaptureStdout();
    const bool all_up = Run(3000, [&](int f) {
      LinkContext& bad = (*this)[kBad];
      // Once up, a cabinet runs the exchange as the game does, sending a block every frame.
      for (int i = 0; i < 3; ++i) {
        if (up_before[i]) {
          LinkControlReceive((*this)[i]);
          LinkControlTrans((*this)[i]);
        }
        up_before[i] = (*this)[i].link.up == 1;
      }
      for (int i = 0; i < 2; ++i) {
        if (agreement_from[i] < 0 && (*this)[i].netchk.state == 5) agreement_from[i] = f;
        if (up_at[i] < 0 && (*this)[i].link.up) up_at[i] = f;
      }
      if (damage_from >= 0) return;
      // Its handshake is done (damaged records would not let it finish); it sends no block yet.
      const bool before_first = !k.after_heard && bad.netchk.state == 3;
      const bool heard = (*this)[0].link.heard[kBad] && (*this)[1].link.heard[kBad];
      if (before_first || (k.after_heard && heard)) {
        memory_->fault[kBad].corrupt = k.blocks;
        damage_from = f;
      }
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(all_up) << out;
    ASSERT_GE(damage_from, 0);
    if (!all_up) continue;
    if (!k.patience) {
      EXPECT_EQ(memory_->fault[kBad].corrupt, 0u) << "all its damaged blocks went out";
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((*this)[i].link.up, 1) << i;
        EXPECT_EQ((*this)[i].link.dropped, 0) << i;
        EXPECT_EQ((*this)[i].link.total_nodes, 3) << i;
      }
      EXPECT_EQ(Count(out, "link up: 3 cabinets agree\n"), 3) << out;
      EXPECT_EQ(Count(out, "link up alone"), 0) << out;
      continue;
    }
    // Damaged blocks kept coming all the while: it did not simply stop.
    EXPECT_GT(~0u - memory_->fault[kBad].corrupt, k.patience);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ((*this)[i].link.up, 1) << i;
      EXPECT_EQ((*this)[i].link.dropped, 255) << i;
      EXPECT_EQ((*this)[i].link.total_nodes, 1) << i;
      ASSERT_GE(agreement_from[i], 0) << i;
      const int waited = up_at[i] - std::max(damage_from, agreement_from[i]);
      EXPECT_GT(waited, static_cast<int>(k.patience)) << i;
      // Then the drop, the ten rounds (each agreeing at once) and the region check; when the
      // damage began with the cabinet heard, its whole blocks already on their way came first.
      EXPECT_LE(waited, static_cast<int>(k.patience) + 1 + 10 + 1 + (k.after_heard ? 2 : 0)) << i;
    }
    EXPECT_EQ(Count(out, alone), 2) << out;
    EXPECT_EQ(Count(out, "a cabinet stopped"), 0) << out;
  }
}

// One stray set-up record during the handshake: cabinet A (the master, 127.0.0.11) takes a
// datagram claiming cabinet B's node id (B the slave on 127.0.0.12) once, at frame 19, when it
// already knows B: B's own last record, as it is or with 7 bytes changed, replayed from A's own
// address, from a lower address of the subnet, or coming from B itself; or a record written for
// B's id, from a lower address at frame 5, before B has sent any. No single record, from whatever
// address, takes B's id from B, which keeps sending (one that came first holds it only until B's
// records follow): both cabinets come up together, without waiting on each other. (A record from
// A's own address, or from 127.0.0.5, used to tie B's id to that address for the rest of the
// start-up: A then refused all that B sent, and either stayed in the handshake to its time limit,
// its address table never agreeing with B's record, or, with the record's checksum broken, went
// up on that table, heard nothing of B and went on alone while B said the two agreed.)
TEST_F(LinkAgreement, AStrayRecordClaimingAnotherCabinetsIdOnceLocksNoCabinetOut) {
  enum Change { kNone, kPadding, kAcks, kMended, kWritten };
  struct Case {
    const char* what;
    const char* from;
    Change change;
    int frame = 19;
  } cases[] = {
      {"from A's own address as it is", "127.0.0.11", kNone},
      {"from A's own address, 7 bytes of its padding changed", "127.0.0.11", kPadding},
      {"from A's own address, 7 bytes of its timers changed and its checksum mended", "127.0.0.11",
       kMended},
      {"from A's own address, 7 bytes of its acknowledgements changed", "127.0.0.11", kAcks},
      {"from a lower address as it is", "127.0.0.5", kNone},
      {"from a lower address, 7 bytes of its acknowledgements changed", "127.0.0.5", kAcks},
      {"written for B's id, from a lower address before B sent any", "127.0.0.5", kWritten, 5},
      {"from B's own address as it is", "127.0.0.12", kNone},
      {"from B's own address, 7 bytes of its acknowledgements changed", "127.0.0.12", kAcks},
  };
  constexpr int kA = 0, kB = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Afresh(PairOfCabinets());
    bool b_known = false;  // A had B's address for B's id when the stray came
    bool sent = false;     // the stray went out
    bool whole = false;    // the stray's record passed its checksum
    int agreement_from[2] = {-1, -1};
    int up_at[2] = {-1, -1};
    testing::internal::CaptureStdout();
    const bool up = Run(2000, [&](int f) {
      for (int i = 0; i < 2; ++i) {
        if (agreement_from[i] < 0 && (*this)[i].netchk.state == 5) agreement_from[i] = f;
        if (up_at[i] < 0 && (*this)[i].link.up) up_at[i] = f;
      }
      if (f != k.frame) return;
      NlCbContext& a = (*this)[kA].nl;
      const NlCbContext& b = (*this)[kB].nl;
      std::vector<uint8_t> d(b.tx, b.tx + kLinkNodeSize);  // B's last record as it went out
      if (k.change == kWritten) {
        testsupport::LinkSetupFields written;  // node id 1 of 2, group 0
        d = testsupport::LinkHandshakeDatagram(testsupport::WriteLinkSetupRecord(written),
                                               kLinkNodeSize);
      }
      // Where each change begins: the zeros after the record, which its checksum leaves out; the
      // acknowledgement words, phase and flags; the handshake timer and the first sync time.
      const size_t at[] = {0, sizeof(nlcb_setup_t) + 4, offsetof(nlcb_setup_t, ack),
                           offsetof(nlcb_setup_t, hs_timer)};
      for (size_t i = 0; k.change != kNone && k.change != kWritten && i < 7; ++i) {
        d[at[k.change] + i] ^= 0xA5;
      }
      const size_t sum_at = offsetof(nlcb_setup_t, checksum);
      std::vector<uint8_t> record(d.begin(), d.begin() + sizeof(nlcb_setup_t));
      record[sum_at] = record[sum_at + 1] = 0;
      const uint16_t sum = testsupport::LinkRecordChecksum(record);
      if (k.change == kMended) {
        d[sum_at] = static_cast<uint8_t>(sum);
        d[sum_at + 1] = static_cast<uint8_t>(sum >> 8);
      }
      whole = (d[sum_at] | d[sum_at + 1] << 8) == sum;
      {
        std::lock_guard<std::mutex> g(a.lock);
        b_known = a.recv_IP_tbl[kB] == htonl(Host("127.0.0.12"));
      }
      testsupport::DeliverDatagram(a, d, Host(k.from));
      sent = true;
    });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(sent);
    EXPECT_EQ(b_known, k.frame == 19) << "the stray came after A had heard B, or before";
    EXPECT_EQ(whole, k.change != kAcks);
    EXPECT_TRUE(up) << "A still in its handshake: " << ((*this)[kA].netchk.state == 1) << "\n" << out;
    if (!up) continue;
    EXPECT_EQ(Count(out, "link up: 2 cabinets agree\n"), 2) << out;
    EXPECT_EQ(Count(out, "link up alone"), 0) << out;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ((*this)[i].link.dropped, 0) << i;
      // Each comes up with the agreement's first rounds, not after waiting for the other's blocks.
      ASSERT_GE(agreement_from[i], 0) << i;
      EXPECT_LT(up_at[i] - agreement_from[i], static_cast<int>(kLinkFirstBlockChecks)) << i;
    }
    EXPECT_EQ((*this)[kA].nl.nlcb_IP_tbl[kB], htonl(Host("127.0.0.12")));
    EXPECT_EQ((*this)[kB].nl.nlcb_IP_tbl[kA], htonl(Host("127.0.0.11")));
  }
}

// A burst of eight copies of A's set-up record (A the master, 127.0.0.11) from a lower address,
// one a frame, reaching only B (the slave, 127.0.0.12) and ending in one of B's last 12 handshake
// frames: the record A sent last, replayed as it is, or A's record of each frame as it went out.
// The copies can take A's id on B (a lower address even while A sends), but B then goes on until
// its table and A's record agree again, however late in its handshake the burst ends: both
// cabinets come up together with the same table. (B used to end its handshake on the table it
// held whatever A's record said: it came up with A's id on the stray address, dropped every block
// A sent, and both went on alone, their tables differing.)
TEST_F(LinkAgreement, EightCopiesOfTheMastersRecordInTheSlavesLastHandshakeFramesSplitNoTables) {
  constexpr int kA = 0, kB = 1, kCopies = 8;
  // B's last handshake frame when nothing disturbs the two.
  Afresh(PairOfCabinets());
  int b_last = -1;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(Run(2000, [&](int f) {
    if (b_last < 0 && (*this)[kB].nl.ilm.load() == NLCB_ILM_END) b_last = f;
  }));
  testing::internal::GetCapturedStdout();
  ASSERT_GT(b_last, 2 * kCopies);
  for (bool each_frame : {false, true}) {
    for (int before = 0; before < 12; ++before) {
      SCOPED_TRACE(std::string(each_frame ? "A's record of each frame" : "one record of A's replayed") +
                   ", the last copy in B's round " + std::to_string(before) + " before its last");
      Afresh(PairOfCabinets());
      // A copy handed over after frame f is in by B's round of frame f + 1.
      const int first = b_last - before - kCopies;
      std::vector<uint8_t> record;
      int sent = 0;
      testing::internal::CaptureStdout();
      const bool up = Run(2000, [&](int f) {
        if (f < first || sent == kCopies) return;
        const NlCbContext& a = (*this)[kA].nl;
        if (each_frame || record.empty()) record.assign(a.tx, a.tx + kLinkNodeSize);
        testsupport::DeliverDatagram((*this)[kB].nl, record, Host("127.0.0.5"));
        ++sent;
      });
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(sent, kCopies);
      EXPECT_TRUE(up) << out;
      EXPECT_EQ(Count(out, "link up: 2 cabinets agree\n"), 2) << out;
      EXPECT_EQ(Count(out, "link up alone"), 0) << out;
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ((*this)[i].link.dropped, 0) << i;
        EXPECT_EQ((*this)[i].nl.nlcb_IP_tbl[kA], htonl(Host("127.0.0.11"))) << i;
        EXPECT_EQ((*this)[i].nl.nlcb_IP_tbl[kB], htonl(Host("127.0.0.12"))) << i;
      }
    }
  }
}

// Two cabinets, A (the master, 127.0.0.11) and B (127.0.0.12), and a third address that from
// frame 19 on keeps sending both B's last set-up record as its own. A's own address, a higher
// address, and a lower one that sends only every few frames take B's id from neither; a lower one
// sending every frame takes it on A, as a cabinet set to B's id would (of two cabinets on one id
// the lower wins): A then waits in its handshake to the time limit and shows the time-out, and B,
// whose table A's record no longer agrees with, waits in its handshake with it. Neither says the
// two agree.
TEST_F(LinkAgreement, AThirdAddressSendingAnotherCabinetsRecords) {
  struct Case {
    const char* what;
    const char* from;
    int every;  // frames from one of its records to the next
    bool agree;
  } cases[] = {
      {"from A's own address every frame", "127.0.0.11", 1, true},
      {"from a higher address every frame", "127.0.0.13", 1, true},
      {"from a lower address every 6th frame", "127.0.0.5", 6, true},
      {"from a lower address every frame", "127.0.0.5", 1, false},
  };
  constexpr int kA = 0, kB = 1;
  constexpr uint32_t kTimeLimit = 1500;  // A's handshake frames, so that its time-out comes soon
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Afresh(PairOfCabinets());
    std::vector<uint8_t> record;
    int b_state_at_a_failure = -1;  // B's start-up state when A's start-up failed
    testing::internal::CaptureStdout();
    const bool up = Run(2200, [&](int f) {
      if ((*this)[kA].netchk.state == 1) nlCbSetTimeOut((*this)[kA].nl, kTimeLimit);
      if (b_state_at_a_failure < 0 && (*this)[kA].netchk.state == 2) {
        b_state_at_a_failure = (*this)[kB].netchk.state;
      }
      const NlCbContext& b = (*this)[kB].nl;
      if (b.ilm.load() != NLCB_ILM_END) record.assign(b.tx, b.tx + kLinkNodeSize);
      if (f < 19 || (f - 19) % k.every != 0) return;
      for (int i = 0; i < 2; ++i) {
        if ((*this)[i].nl.open.load()) testsupport::DeliverDatagram((*this)[i].nl, record, Host(k.from));
      }
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(up, k.agree) << out;
    if (k.agree) {
      EXPECT_EQ(Count(out, "link up: 2 cabinets agree\n"), 2) << out;
      EXPECT_EQ(Count(out, "link up alone"), 0) << out;
      EXPECT_EQ((*this)[kA].nl.nlcb_IP_tbl[kB], htonl(Host("127.0.0.12")));
      continue;
    }
    EXPECT_EQ(Count(out, "cabinets agree"), 0) << out;
    EXPECT_EQ(Count(out, "link start-up failed: status 0x82000000\n"), 1) << out;
    EXPECT_EQ((*this)[kA].link.up, 0);
    // B did not end its handshake on a table A's record disagreed with.
    EXPECT_EQ(b_state_at_a_failure, 1) << out;
  }
}

// The transport of cabinet `node` of two on 127.0.0.address, prepared and on `net`.
bool PrepareOnMemory(NlCbContext& c, NlCbMemoryNet& net, int address, int32_t node) {
  testsupport::LinkCabinet cab;
  cab.address = address;
  cab.node_id = node;
  nlCbInit(c);
  __nlcbstat__ s = testsupport::LinkStatusFor(cab, 10600);
  if (nlCbPrepare(c, &s) != 1) return false;
  nlCbJoinMemory(c, net);
  return true;
}

// The slave B (127.0.0.2) is switched off during the handshake and comes back on 127.0.0.3, a
// higher address, which takes B's id from the silent 127.0.0.2 on the master A (127.0.0.1) only
// with eight records. It counts them at its own pace, whatever A's: its eighth record takes the id
// whether its frames come with A's, every fourth of A's, 3 and 5 of A's apart (a quarter of A's
// rate, as a slower machine's frames fall among a faster one's) or every sixth. Then both finish
// the handshake on one table. (The records used to count only within 4 of A's frames of one
// another: a machine at a quarter of A's rate or slower never got its id back, and A came up with
// the silent old address for it.)
TEST(LinkIdHandOver, ARestartedCabinetTakesItsIdBackAtItsOwnPace) {
  struct Case {
    const char* what;
    std::vector<int> apart;  // A's frames from one of its frames to its next, in turn
  } cases[] = {
      {"with A's frames", {1}},
      {"every fourth of A's frames", {4}},
      {"3 and 5 of A's frames apart", {3, 5}},
      {"every sixth of A's frames", {6}},
  };
  constexpr int kOff = 40;  // A's frame at which B goes off and comes back on its new address
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    NlCbMemoryNet net;
    NlCbContext cab[3];  // A, B, B back on its new address
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PrepareOnMemory(cab[i], net, i + 1, i == 0 ? 0 : 1));
    NlCbContext &a = cab[0], &back = cab[2];
    uint32_t state[3] = {NLCB_ILM_INITB, NLCB_ILM_INITB, NLCB_ILM_INITB};
    bool failed = false;
    auto step = [&](int i) {
      if (state[i] != NLCB_ILM_END && !nlCbInitLoop(cab[i], &state[i])) failed = true;
    };
    bool held = false;        // A held B's id for 127.0.0.2 when B went off
    uint32_t taken_with = 0;  // the records B had sent on its new address when A gave it the id
    int next = kOff;
    size_t turn = 0;
    for (int f = 0; f < 3000 && !failed && !(state[0] == NLCB_ILM_END && state[2] == NLCB_ILM_END); ++f) {
      step(0);
      if (f < kOff) step(1);
      if (f == next) {
        step(2);
        next += k.apart[turn++ % k.apart.size()];
      }
      std::lock_guard<std::mutex> g(a.lock);
      if (f == kOff - 1) held = a.recv_IP_tbl[1] == inet_addr("127.0.0.2");
      if (!taken_with && a.recv_IP_tbl[1] == inet_addr("127.0.0.3")) taken_with = back.rec.stat.transcnt;
    }
    EXPECT_FALSE(failed);
    EXPECT_TRUE(held);
    EXPECT_EQ(taken_with, kNlCbClaimRecords);
    EXPECT_EQ(state[0], uint32_t{NLCB_ILM_END});
    EXPECT_EQ(state[2], uint32_t{NLCB_ILM_END});
    for (NlCbContext* c : {&a, &back}) {
      EXPECT_EQ(c->nlcb_IP_tbl[0], inet_addr("127.0.0.1"));
      EXPECT_EQ(c->nlcb_IP_tbl[1], inet_addr("127.0.0.3"));
    }
    for (NlCbContext& c : cab) nlCbStop(c);
  }
}

// The master A (127.0.0.2) is restarted while the slave B (127.0.0.3) is in each phase of its
// handshake, having heard A, on A's own address or on a lower one (127.0.0.1), with one frame to
// every fourth of B's: B starts its phases again with the restarted A and takes its sync time, and
// both end their handshakes on one table, A within the frames of a start from nothing and a second
// more. (B used to go on from the phase it was in: the restarted A never got past its phase 0 and
// B, from phase 3 on, ended its handshake without it.) A link of cabinets this far apart in rate
// is dropped in the settings agreement that follows, restarted or not: a cabinet waits for the
// other's first node block for kLinkFirstBlockChecks of its own frames.
TEST(LinkIdHandOver, AMasterRestartedAtAQuarterOfTheSlavesRateEndsTheHandshakeWithIt) {
  constexpr int kA = 0, kB = 1, kBack = 2;  // A, B, A started again
  constexpr int kEvery = 4;                 // B's frames to one of the restarted A's
  constexpr int kSecond = 60;               // of A's frames
  int fresh = -1;                           // A's frames from nothing to the end of its handshake
  {
    NlCbMemoryNet net;
    NlCbContext cab[2];
    for (int i : {kA, kB}) ASSERT_TRUE(PrepareOnMemory(cab[i], net, i + 2, i));
    uint32_t state[2] = {NLCB_ILM_INITB, NLCB_ILM_INITB};
    for (int f = 0; f < 1000 && fresh < 0; ++f) {
      for (int i : {kA, kB}) ASSERT_TRUE(nlCbInitLoop(cab[i], &state[i]));
      if (state[kA] == NLCB_ILM_END) fresh = f;
    }
    ASSERT_GT(fresh, 0);
    for (NlCbContext& c : cab) nlCbStop(c);
  }
  for (int address : {2, 1}) {
    for (uint16_t phase = 0; phase < 4; ++phase) {
      SCOPED_TRACE("A back on 127.0.0." + std::to_string(address) + ", B in phase " + std::to_string(phase));
      NlCbMemoryNet net;
      NlCbContext cab[3];
      ASSERT_TRUE(PrepareOnMemory(cab[kA], net, 2, 0));
      ASSERT_TRUE(PrepareOnMemory(cab[kB], net, 3, 1));
      ASSERT_TRUE(PrepareOnMemory(cab[kBack], net, address, 0));
      NlCbContext &b = cab[kB], &back = cab[kBack];
      uint32_t state[3] = {NLCB_ILM_INITB, NLCB_ILM_INITB, NLCB_ILM_INITB};
      bool failed = false;
      auto step = [&](int i) {
        if (state[i] != NLCB_ILM_END && !nlCbInitLoop(cab[i], &state[i])) failed = true;
      };
      int restart = -1;  // B's frame after which A started again
      int back_end = -1;
      for (int f = 0; f < 200 + kEvery * (fresh + 2 * kSecond) && !failed && back_end < 0; ++f) {
        if (restart < 0) step(kA);
        step(kB);
        if (restart >= 0 && (f - restart - 1) % kEvery == 0) step(kBack);
        if (state[kBack] == NLCB_ILM_END) back_end = f;
        if (restart < 0 && b.ilm.load() == NLCB_ILM_LOOPBACK_SLAVE && b.rec.phase == phase &&
            b.master_ip_tbl[kA] != 0) {
          nlCbStop(cab[kA]);
          restart = f;
        }
      }
      ASSERT_GE(restart, 0);
      EXPECT_FALSE(failed);
      EXPECT_EQ(state[kB], uint32_t{NLCB_ILM_END});
      EXPECT_GE(back_end, 0);
      if (back_end >= 0) EXPECT_LE(back_end - restart, kEvery * (fresh + kSecond));
      EXPECT_EQ(b.sync_time, back.sync_time);
      for (NlCbContext* c : {&b, &back}) {
        EXPECT_EQ(c->nlcb_IP_tbl[0], htonl(0x7F000000u + uint32_t(address)));
        EXPECT_EQ(c->nlcb_IP_tbl[1], inet_addr("127.0.0.3"));
      }
      for (NlCbContext& c : cab) nlCbStop(c);
    }
  }
}

// The master A (127.0.0.11) is restarted while the slave B (127.0.0.12) is in each phase of its
// handshake, having heard A: on A's own address, or on a lower one (127.0.0.10) with B's frame rate
// or half of it. B starts its phases again once A's record no longer acknowledges its phase 0, and
// the restarted A acknowledges phase 2 only after its own acknowledgement: both come up together
// on one table, as soon as after a start of A's from nothing, give or take a second of A's frames.
// Undisturbed, the two end their handshakes in frames 308 and 309 and come up in frame 622. (B used
// to go on from the phase it was in. The restarted A acknowledges only once every slave's phase 0
// is in: in phase 1 A and B held each other to the time limit. In phase 2 A handed B the sync time
// 0 before its own acknowledgement, and in phase 3 B kept its sync time: B ended its handshake
// without A, came up alone, and A failed at the time limit five minutes on.)
TEST_F(LinkAgreement, AMasterRestartedDuringTheHandshakeLinksAgain) {
  constexpr size_t kA = 0, kB = 1, kBack = 2;  // A, B, A started again
  // Frames of an undisturbed pair: the end of each one's handshake and its link-up.
  int end_at[2] = {-1, -1}, up_at[2] = {-1, -1};
  Afresh(PairOfCabinets());
  testing::internal::CaptureStdout();
  for (int f = 0; f < 2000 && (up_at[kA] < 0 || up_at[kB] < 0); ++f) {
    for (size_t i : {kA, kB}) {
      if (up_at[i] < 0 && Step(i)) up_at[i] = f;
      if (end_at[i] < 0 && (*this)[i].nl.ilm.load() == NLCB_ILM_END) end_at[i] = f;
    }
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Count(out, "link up: 2 cabinets agree\n"), 2) << out;
  EXPECT_EQ(end_at[kB], 308);
  EXPECT_EQ(end_at[kA], 309);
  EXPECT_EQ(up_at[kA], 622);
  EXPECT_EQ(up_at[kB], 622);
  const int fresh = up_at[kA];
  constexpr int kSecond = 60;  // of A's frames

  struct Variant {
    const char* what;
    const char* address;  // the restarted A's
    int every;            // B's frames to one of the restarted A's
  } variants[] = {
      {"on its own address", "127.0.0.11", 1},
      {"on a lower address", "127.0.0.10", 1},
      {"on a lower address at half of B's rate", "127.0.0.10", 2},
  };
  for (const Variant& v : variants) {
    for (uint16_t phase = 0; phase < 4; ++phase) {
      SCOPED_TRACE(std::string(v.what) + ", B in phase " + std::to_string(phase));
      std::vector<LinkSettings> settings = PairOfCabinets();
      settings.push_back(settings[kA]);
      settings.back().ip = htonl(Host(v.address));
      Afresh(settings);
      int restart = -1;  // the frame after which A started again
      int up[3] = {-1, -1, -1};
      testing::internal::CaptureStdout();
      for (int f = 0; f < 200 + v.every * (fresh + 2 * kSecond) && (up[kB] < 0 || up[kBack] < 0); ++f) {
        if (restart < 0 && Step(kA)) up[kA] = f;
        if (up[kB] < 0 && Step(kB)) up[kB] = f;
        if (restart >= 0 && (f - restart - 1) % v.every == 0 && up[kBack] < 0 && Step(kBack)) {
          up[kBack] = f;
        }
        const NlCbContext& b = (*this)[kB].nl;
        if (restart < 0 && b.ilm.load() == NLCB_ILM_LOOPBACK_SLAVE && b.rec.phase == phase &&
            b.master_ip_tbl[kA] != 0) {
          nlCbStop((*this)[kA].nl);
          restart = f;
        }
      }
      out = testing::internal::GetCapturedStdout();
      ASSERT_GE(restart, 0) << out;
      EXPECT_EQ(up[kA], -1) << out;
      EXPECT_EQ(Count(out, "link up: 2 cabinets agree\n"), 2) << out;
      EXPECT_EQ(Count(out, "link up alone"), 0) << out;
      EXPECT_EQ(Count(out, "link start-up failed"), 0) << out;
      for (size_t i : {kB, kBack}) {
        EXPECT_GE(up[i], 0) << i << "\n" << out;
        if (up[i] < 0) continue;
        EXPECT_LE(up[i] - restart, v.every * (fresh + kSecond)) << i;
        EXPECT_EQ((*this)[i].link.dropped, 0) << i;
        EXPECT_EQ((*this)[i].nl.nlcb_IP_tbl[kA], htonl(Host(v.address))) << i;
        EXPECT_EQ((*this)[i].nl.nlcb_IP_tbl[kB], htonl(Host("127.0.0.12"))) << i;
      }
    }
  }
}

TEST_F(LinkAgreement, AnotherCountryCodeKeepsTheRegionErrorOnScreen) {
  Add(Cabinet(0, 2));
  LinkSettings s = Cabinet(1, 2);
  s.country = 2;
  Add(s);
  bool region_error = false;
  EXPECT_FALSE(Run(1500, [&](int) {
    if (Shows((*this)[1], "REGION CODE IS NOT COHERENT", 13, 14)) region_error = true;
  }));
  EXPECT_TRUE(region_error);
  EXPECT_EQ((*this)[0].netchk.state, 6);
  EXPECT_EQ((*this)[1].netchk.state, 6);
  EXPECT_EQ((*this)[0].link.up, 0);
}

}  // namespace
