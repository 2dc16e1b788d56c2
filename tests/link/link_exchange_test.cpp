// The per-frame exchange between two to four cabinets over the in-memory network: node blocks and
// their repair, the drop of a silent cabinet, driver-change requests, the player-car and traffic
// records and the range checks on everything a datagram carries.
#include "link/link_exchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "testsupport/link_memory.h"
#include "traffic/traffic.h"

namespace {

using testsupport::LinkMemoryLab;

uint32_t WordSum(const void* block) {
  uint32_t w[44];
  std::memcpy(w, block, sizeof w);
  uint32_t sum = 0;
  for (int i = 0; i < 43; ++i) sum += w[i];
  return sum;
}

const LinkDatagram& Sent(LinkContext& c) { return *reinterpret_cast<const LinkDatagram*>(nlCbpTx(c.nl)); }
const LinkNodeBlock& SlotBlock(LinkContext& c, int n) {
  return *reinterpret_cast<const LinkNodeBlock*>(nlCbpRx(c.nl, n));
}

// ---- node blocks ------------------------------------------------------------------------------

TEST(LinkBlocks, WordFortyThreeIsTheWrappingSumOfWordsZeroToFortyTwo) {
  LinkMemoryLab lab(2);
  LinkNodeBlock& b = *reinterpret_cast<LinkNodeBlock*>(nlCbpTx(lab[0].nl));
  std::memset(&b, 0xFF, sizeof b);  // every word 0xFFFFFFFF: the sum wraps
  WriteSysBuffer(lab[0]);
  EXPECT_EQ(b.checksum, WordSum(&b));
  EXPECT_EQ(b.checksum, LinkBlockSum(b));
  lab.Frame(3);
  EXPECT_EQ(SlotBlock(lab[1], 0).checksum, WordSum(&SlotBlock(lab[1], 0)));
  EXPECT_EQ(SlotBlock(lab[1], 0).frame, lab[0].frame_count - 1) << "the block of the frame before";
}

TEST(LinkBlocks, AFillerRecordIsStampZeroIdentity255AndBytes39F81E1E) {
  const LinkOthCarRecord r = LinkFillerRecord();
  uint8_t bytes[44];
  std::memcpy(bytes, &r, sizeof bytes);
  EXPECT_EQ(r.stamp, 0u);
  EXPECT_EQ(r.identity, 255);
  EXPECT_EQ(bytes[4], 0x39);
  EXPECT_EQ(bytes[5], 0xF8);
  EXPECT_EQ(bytes[6], 0x1E);
  EXPECT_EQ(bytes[7], 0x1E);
  for (int i = 8; i < 44; ++i) {
    if (i == 32 || i == 33) continue;  // the identity
    EXPECT_EQ(bytes[i], 0) << "byte " << i;
  }
}

TEST(LinkBlocks, ABlockFailingTwoFramesRunningIsReplacedByTheLastGoodOne) {
  LinkMemoryLab lab(2);
  lab.Frame(5);
  const uint32_t good = SlotBlock(lab[0], 1).frame;
  lab.net().fault[1].corrupt = 2;
  lab.Frame(2);      // the last good block arrives, then cabinet 1 sends two damaged ones
  lab.ReceiveAll();  // both repaired on cabinet 0
  EXPECT_EQ(lab[0].link.checksum_error, 1);
  EXPECT_EQ(lab[0].link.checksum_errors, 2u);
  EXPECT_EQ(SlotBlock(lab[0], 1).frame, good + 1) << "the last block that arrived whole";
  EXPECT_EQ(LinkBlockSum(SlotBlock(lab[0], 1)), SlotBlock(lab[0], 1).checksum);
  EXPECT_EQ(lab[1].link.checksum_errors, 0u);
  lab.TransAll();
  lab.Frame();
  EXPECT_EQ(lab[0].link.checksum_error, 0);
  EXPECT_EQ(SlotBlock(lab[0], 1).frame, good + 4);
  EXPECT_EQ(lab[0].link.checksum_errors, 2u);
}

TEST(LinkBlocks, WithoutALinkTheCommonClockIsTheLocalFrameCount) {
  LinkContext c;
  InitNetwork(c);
  for (int i = 0; i < 7; ++i) LinkControlReceive(c);
  EXPECT_EQ(c.link.clock, 7u);
  LinkMemoryLab lab(3);
  lab[0].frame_count = 1000;
  lab.Frame(3);
  EXPECT_EQ(lab[2].link.clock, lab[0].frame_count - 1) << "the master's counter of the frame before";
  EXPECT_EQ(lab[1].link.clock, lab[0].frame_count - 1);
}

TEST(LinkMemoryNet, DelayedDatagramsArriveLaterAndLostOnesLeaveTheWaitsIncomplete) {
  LinkMemoryLab lab(2);
  lab.Frame(3);
  EXPECT_EQ(SlotBlock(lab[0], 1).frame, lab[1].frame_count - 1);
  lab.net().fault[1].delay = 2;
  lab.Frame(4);
  EXPECT_EQ(SlotBlock(lab[0], 1).frame, lab[1].frame_count - 3);
  const uint32_t timeouts0 = lab[0].link.wait_timeouts, timeouts1 = lab[1].link.wait_timeouts;
  lab.net().fault[0].loss_percent = 100;
  lab.Frame(4);  // the datagram sent before the switch still arrives in the first of them
  EXPECT_EQ(lab[1].link.wait_timeouts, timeouts1 + 3) << "nothing more of cabinet 0 arrives";
  EXPECT_EQ(lab[0].link.wait_timeouts, timeouts0) << "its own datagrams still come back";
  EXPECT_EQ(lab[1].link.waits, lab[1].link.frames);
}

// A cabinet set to wait longer holds its frame for the others' blocks up to that limit; one whose
// block never comes still ends the wait there and counts it timed out.
TEST(LinkMemoryNet, TheWaitLastsTheCabinetsOwnLimitWhenABlockIsLost) {
  LinkMemoryLab lab(2);
  lab.Frame(3);
  lab.net().fault[0].loss_percent = 100;
  lab[1].wait_ms = 80;
  lab.ReceiveAll();  // the blocks sent before the loss
  const uint32_t timeouts = lab[1].link.wait_timeouts;
  lab.TransAll();
  const auto t0 = std::chrono::steady_clock::now();
  LinkControlReceive(lab[1]);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ms, 79.0);
  EXPECT_EQ(lab[1].link.wait_timeouts, timeouts + 1);
  EXPECT_EQ(lab[1].link.dropped, 0);
}

// In lockstep a cabinet that lost a peer's block takes the peer's next one, a frame ahead; its
// next wait then does not hold for that peer, which sends its next block only after this
// cabinet's own. The wait after that holds for it again.
TEST(LinkMemoryNet, InLockstepABlockAFrameAheadStandsForOneWait) {
  LinkMemoryLab lab(2);
  lab[0].wait_ms = lab[1].wait_ms = 60;
  lab.Frame(3);
  lab.net().fault[1].loss_percent = 100;
  lab.TransAll();  // cabinet 1's block lost on the way to cabinet 0
  lab.net().fault[1].loss_percent = 0;
  LinkControlReceive(lab[1]);
  LinkControlTrans(lab[1]);
  LinkControlReceive(lab[0]);  // cabinet 1's next block: a frame ahead
  const uint32_t timeouts = lab[0].link.wait_timeouts;
  LinkControlTrans(lab[0]);
  LinkControlReceive(lab[0]);  // nothing new from cabinet 1, none needed
  EXPECT_EQ(lab[0].link.wait_timeouts, timeouts);
  LinkControlTrans(lab[0]);
  LinkControlReceive(lab[0]);  // cabinet 1 has sent nothing since: this wait runs out
  EXPECT_EQ(lab[0].link.wait_timeouts, timeouts + 1);
  // With the arcade's wait nothing is skipped.
  LinkMemoryLab arcade(2);
  arcade.Frame(3);
  arcade.net().fault[1].loss_percent = 100;
  arcade.TransAll();
  arcade.net().fault[1].loss_percent = 0;
  LinkControlReceive(arcade[1]);
  LinkControlTrans(arcade[1]);
  LinkControlReceive(arcade[0]);
  const uint32_t arcade_timeouts = arcade[0].link.wait_timeouts;
  LinkControlTrans(arcade[0]);
  LinkControlReceive(arcade[0]);
  EXPECT_EQ(arcade[0].link.wait_timeouts, arcade_timeouts + 1);
}

// ---- drop ----------------------------------------------------------------------------------------

// A cabinet whose every block arrives damaged is dropped as a silent one: each damaged block is
// replaced by the cabinet's last whole one, whose counter stands still. A few drop no one.
TEST(LinkDrop, ASilentOrDamagedCabinetIsDropped181FramesLaterAndAttractModesEndTheProgram) {
  struct Case {
    const char* what;
    bool stopped;
    uint32_t damaged;  // blocks reaching the others damaged, ~0u all
    const char* line;  // each of the others prints it as it drops the link; nullptr no drop
  } cases[] = {
      {"switched off", true, 0, "link dropped: a cabinet stopped sending for 181 frames\n"},
      {"every block damaged", false, ~0u,
       "link dropped: cabinet 3's blocks failed their check for 181 frames\n"},
      {"three blocks damaged", false, 3, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    LinkMemoryLab lab(3);
    lab.SetMode(MODE_INFO);
    lab.Frame(4);
    lab.net().fault[2].stopped = k.stopped;
    lab.net().fault[2].corrupt = k.damaged;
    // Its last block arrives in the next frame and the frame after that sees its counter move:
    // 181 frames of checks later the link drops.
    testing::internal::CaptureStdout();
    lab.Frame(182);
    EXPECT_EQ(lab[0].link.dropped, 0) << "180 unchanged checks are not yet a drop";
    lab.Frame();
    const std::string out = testing::internal::GetCapturedStdout();
    auto count = [&out](const std::string& part) {
      size_t n = 0;
      for (size_t at = out.find(part); at != std::string::npos; at = out.find(part, at + 1)) ++n;
      return n;
    };
    // The drop's line names its cause, once on each of the other two.
    const size_t causes = count("link dropped: a cabinet stopped sending") + count("failed their check");
    EXPECT_EQ(causes, k.line ? 2u : 0u) << out;
    if (k.line) EXPECT_EQ(count(k.line), 2u) << out;
    if (!k.line) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lab[i].link.dropped, 0) << i;
        EXPECT_EQ(lab[i].link.total_nodes, 3) << i;
      }
      EXPECT_EQ(lab[0].link.checksum_errors, 3u);
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(lab[i].link.dropped, 255) << i;
      EXPECT_EQ(lab[i].link.total_nodes, 1) << i;
      EXPECT_EQ(lab[i].link.launch_requests, 1u) << i;
    }

    const uint32_t sent = lab[0].nl.rec.stat.transcnt;
    lab.Frame(2);
    EXPECT_EQ(lab[0].nl.rec.stat.transcnt, sent) << "a dropped cabinet sends no more";
  }
}

TEST(LinkDrop, InARaceEachCabinetBecomesItsOwnOwnerAndOnlyEntrant) {
  LinkMemoryLab lab(3);
  lab.SetRace({0, 1, 2});
  lab.SetMode(MODE_GAME);
  lab.Frame(4);
  lab.net().fault[0].stopped = true;
  lab.Frame(183);
  for (int i = 1; i < 3; ++i) {
    LinkContext& c = lab[i];
    EXPECT_EQ(c.link.dropped, 255);
    EXPECT_EQ(c.link.launch_requests, 0u);
    EXPECT_EQ(c.link.owner_id, i);
    EXPECT_EQ(c.link.entrants, 1);
    EXPECT_EQ(Sent(c).block.root_owner_id, i);
    EXPECT_EQ(Sent(c).block.entrants, 1);
    EXPECT_EQ(Sent(c).block.entrant_node[0], i);
    EXPECT_EQ(Sent(c).block.group, 0);
    EXPECT_EQ(Sent(c).block.checksum, LinkBlockSum(Sent(c).block)) << "written, not sent";
  }
}

// ---- driver change -------------------------------------------------------------------------------

TEST(LinkDriverChange, ARequestFromNode1ToNode2OpensTheChangeOnNode2Once) {
  LinkMemoryLab lab(3);
  lab.SetRace({0, 1, 2});
  lab.SetMode(MODE_GAME);
  lab.Frame(2);
  LinkState& from = lab[1].link;
  from.dc_target = 2;
  from.dc_hit = 3;
  from.dc_oth_hit = 1;
  from.dc_effect = 5;
  from.dc_blocks_left = 3;
  lab.Frame(8);
  EXPECT_EQ(lab[2].link.driver_changes, 1u);
  EXPECT_EQ(lab[2].link.dc_in_hit, 3);
  EXPECT_EQ(lab[2].link.dc_in_oth_hit, 1);
  EXPECT_EQ(lab[2].link.dc_in_effect, 5);
  EXPECT_EQ(lab[0].link.driver_changes, 0u);
  EXPECT_EQ(lab[1].link.driver_changes, 0u);
  EXPECT_EQ(Sent(lab[1]).block.flags18 & 7, 7) << "the target bits say none again";
  // A second request is a second change.
  from.dc_blocks_left = 3;
  lab.Frame(5);
  EXPECT_EQ(lab[2].link.driver_changes, 2u);
}

TEST(LinkDriverChange, ATargetOutsideTheNodesOpensNothing) {
  LinkMemoryLab lab(2);
  lab.SetRace({0, 1});
  lab.SetMode(MODE_GAME);
  LinkState& from = lab[0].link;
  from.dc_target = 5;
  from.dc_blocks_left = 3;
  lab.Frame(6);
  EXPECT_EQ(lab[1].link.driver_changes, 0u);
  lab[0].link.entrant_node[1] = 9;  // the owner publishes a bad entrant list: counted, not followed
  lab.Frame(2);
  EXPECT_GT(lab[1].link.refused, 0u);
  EXPECT_EQ(lab[1].link.entrant_node[1], 1) << "the last good list stays";
}

// ---- player cars -----------------------------------------------------------------------------------

void FillPlayer(tagEVWORK_CAR& car, int node) {
  car.flags = 0x01;
  car.light_flags = 0x03;
  car.coli_flags = 0x04;
  car.branch_flags = 0x02;
  car.pos[0] = 10.5f + node;
  car.pos[1] = -2.25f;
  car.pos[2] = 300.125f;
  car.move[0] = 0.5f;
  car.move[1] = 0.0f;
  car.move[2] = -1.25f;
  car.pitch = 100;
  car.yaw = -20000;
  car.roll = 7;
  car.steer_angle = -1234;
  car.accel = 200;
  car.brake = 17;
  for (int i = 0; i < 4; ++i) car.wheel_spin[i] = uint16_t(1000 * (i + 1));
  car.rpm = 6543;
  car.steer_input = -32000;
  car.slip_yaw = 321;
  car.speed = 1.375f;
  car.stiff_left = 0.5f;
  car.handi_speed = 1.125f;
  car.wall_contact = 0x12345678;
  car.total_cslen = 4321;
  car.gear = 4;
  car.transmission = 1;
  car.driver = 1;
  car.rank = 2;
  car.place = OnRoadPlace{1, 101, 77, 3, 0, 4};
  car.path_counters[0] = 0x35;
  car.target_car = 14;
  car.stage_progress = 0.75f;
}

void ExpectPlayer(const tagEVWORK_CAR& got, int node, bool game) {
  SCOPED_TRACE("from node " + std::to_string(node));
  EXPECT_EQ(got.steer_angle, -1234);
  EXPECT_EQ(got.transmission, 1);
  EXPECT_EQ(got.gear, 4);
  EXPECT_EQ(got.driver, 1);
  EXPECT_EQ(got.rank, 2);
  EXPECT_EQ(got.total_cslen, 4321);
  EXPECT_EQ(got.wall_contact, 0x12345678u);
  EXPECT_EQ(got.place.road, 1u);
  EXPECT_EQ(got.place.path_id, 101u);
  EXPECT_EQ(got.place.cslen, 77);
  EXPECT_EQ(got.place.lane, 3);
  EXPECT_EQ(got.place.stage, 4u);
  EXPECT_EQ(got.accel, 200);
  EXPECT_EQ(got.brake, 17);
  EXPECT_EQ(got.rpm, 6543);
  EXPECT_EQ(got.steer_input, -32000);
  EXPECT_EQ(got.slip_yaw, 321);
  EXPECT_EQ(got.target_car, 14);
  EXPECT_FLOAT_EQ(got.stage_progress, 0.75f);
  EXPECT_FLOAT_EQ(got.handi_speed, 1.125f);
  EXPECT_EQ(got.path_counters[0], 0x35);
  if (!game) {
    EXPECT_EQ(got.pos[0], 0.0f) << "START and GOAL carry no position";
    return;
  }
  EXPECT_FLOAT_EQ(got.pos[0], 10.5f + node);
  EXPECT_FLOAT_EQ(got.pos[1], -2.25f);
  EXPECT_FLOAT_EQ(got.pos[2], 300.125f);
  EXPECT_FLOAT_EQ(got.move[0], 0.5f);
  EXPECT_FLOAT_EQ(got.move[2], -1.25f);
  EXPECT_EQ(got.pitch, 100);
  EXPECT_EQ(got.yaw, -20000);
  EXPECT_EQ(got.roll, 7);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got.wheel_spin[i], 1000 * (i + 1));
  EXPECT_FLOAT_EQ(got.speed, 1.375f);
  EXPECT_FLOAT_EQ(got.stiff_left, 0.5f);
  EXPECT_EQ(got.light_flags, 0x03);
  EXPECT_EQ(got.coli_flags, 0x04);
  EXPECT_EQ(got.branch_flags, 0x02);
  EXPECT_EQ(got.flags, 0x23) << "the flags byte stays this cabinet's view of the car";
}

// Each cabinet's player car (event 9) on every other cabinet: entrant e's car is event 9 + e'
// where e' counts the other entrants.
void RunPlayers(int n, int32_t mode) {
  LinkMemoryLab lab(n);
  std::vector<uint8_t> order;
  for (int i = 0; i < n; ++i) order.push_back(uint8_t(i));
  lab.SetRace(order);
  lab.SetMode(mode);
  for (int i = 0; i < n; ++i) FillPlayer(lab.Car(i, EV_CAR01), i);
  lab.Frame(2);
  lab.ReceiveAll();
  for (int j = 0; j < n; ++j) {
    int ev = EV_CAR01 + 1;
    for (int i = 0; i < n; ++i) {
      if (i == j) continue;
      tagEVWORK_CAR& car = lab.Car(j, ev++);
      car.node = uint8_t(i);
      car.flags = 0x23;
      ReceiveEntryCarData(lab[j], &car);
      ExpectPlayer(car, i, mode == MODE_GAME);
    }
  }
}

TEST(LinkPlayerCars, InGameEveryFieldReachesTheEntrantsCarOnEveryOtherCabinet) {
  for (int n = 2; n <= 4; ++n) {
    SCOPED_TRACE(n);
    RunPlayers(n, MODE_GAME);
  }
}

TEST(LinkPlayerCars, InStartAndGoalOnlyTheSubsetArrives) {
  RunPlayers(2, MODE_START);
  RunPlayers(3, MODE_GOAL);
}

TEST(LinkPlayerCars, AReceivedCrashStartsWithItsCodeVariantAndMotionLength) {
  LinkMemoryLab lab(2);
  lab.SetRace({0, 1});
  lab.SetMode(MODE_GAME);
  tagEVWORK_CAR& sender = lab.Car(0, EV_CAR01);
  FillPlayer(sender, 0);
  sender.place = OnRoadPlace{1, 100, 5, 0, 0, 2};  // not a stage whose rules change the crash
  sender.crash_flags = uint16_t(kCrushFlagActive | (7u << kCrushKindShift) | (3u << kCrushMirrorShift));
  sender.branch_flags |= 0x80;  // a crash motion ran this frame
  lab.Frame(2);
  lab.ReceiveAll();
  tagEVWORK_CAR& car = lab.Car(1, EV_CAR01 + 1);
  car.node = 0;
  ReceiveEntryCarData(lab[1], &car);
  EXPECT_EQ(CrushKindOf(&car), 7);
  EXPECT_EQ((car.crash_flags & kCrushMirrorMask) >> kCrushMirrorShift, 3);
  EXPECT_TRUE(car.crash_flags & kCrushFlagActive);
  EXPECT_FLOAT_EQ(car.crash_time, GetCrushMotionTime(7));
  // Already crashing: the next record starts nothing new.
  car.crash_time = 0.25f;
  ReceiveEntryCarData(lab[1], &car);
  EXPECT_FLOAT_EQ(car.crash_time, 0.25f);
}

TEST(LinkPlayerCars, AfterTheGoalTheScriptedSceneCarriesTheCrashMotionOffsetAndAngles) {
  LinkMemoryLab lab(2);
  lab.SetRace({0, 1});
  lab.SetMode(MODE_GAME);
  tagEVWORK_CAR& sender = lab.Car(0, EV_CAR01);
  FillPlayer(sender, 0);
  sender.coli_flags |= 0x80;  // flag bit 23: moved by the scripted goal run
  sender.crash_ofs[0] = 1.5f;
  sender.crash_ofs[2] = -4.0f;
  sender.crash_ang[1] = 1.0f;
  lab.Frame(2);
  lab.ReceiveAll();
  tagEVWORK_CAR& car = lab.Car(1, EV_CAR01 + 1);
  car.node = 0;
  ReceiveEntryCarData(lab[1], &car);
  EXPECT_FLOAT_EQ(car.crash_ofs[0], 1.5f);
  EXPECT_FLOAT_EQ(car.crash_ofs[2], -4.0f);
  EXPECT_NEAR(car.crash_ang[1], 1.0f, 1e-4f);
  EXPECT_EQ(car.pos[0], 0.0f) << "the position is the scene's";
}

TEST(LinkPlayerCars, OutOfRangeRecordsLeaveTheCarAsItWasAndAreCounted) {
  struct Case {
    const char* what;
    void (*spoil)(LinkPlCarRecord&);
  };
  const Case cases[] = {
      {"road 9", [](LinkPlCarRecord& r) { r.place.road = 9; }},
      {"stage 20", [](LinkPlCarRecord& r) { r.place.stage = 20; }},
      {"path 55", [](LinkPlCarRecord& r) { r.place.path_id = 55; }},
      {"crash code 30", [](LinkPlCarRecord& r) { r.crash_code = 30; }},
      {"variant 9", [](LinkPlCarRecord& r) { r.crash_variant = 9; }},
      {"transmission 3", [](LinkPlCarRecord& r) { r.transmission = 3; }},
      {"target 500", [](LinkPlCarRecord& r) { r.target_car = 500; }},
      {"position NaN", [](LinkPlCarRecord& r) { r.pos[1] = std::nanf(""); }},
  };
  LinkMemoryLab lab(2);
  lab.SetRace({0, 1});
  lab.SetMode(MODE_GAME);
  FillPlayer(lab.Car(0, EV_CAR01), 0);
  lab.Frame(2);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    lab.ReceiveAll();
    auto* rec = &reinterpret_cast<LinkDatagram*>(nlCbpRx(lab[1].nl, 0))->pl;
    k.spoil(*rec);
    tagEVWORK_CAR& car = lab.Car(1, EV_CAR01 + 1);
    car.node = 0;
    car.gear = 0;
    car.pos[0] = 0.0f;
    const uint32_t refused = lab[1].link.refused;
    ReceiveEntryCarData(lab[1], &car);
    EXPECT_EQ(lab[1].link.refused, refused + 1);
    EXPECT_EQ(car.pos[0], 0.0f);
    EXPECT_EQ(car.gear, 0);
    lab.TransAll();
  }
}

TEST(LinkPlayerCars, AFrameWithARepairedBlockSkipsTheCarRecords) {
  LinkMemoryLab lab(2);
  lab.SetRace({0, 1});
  lab.SetMode(MODE_GAME);
  FillPlayer(lab.Car(0, EV_CAR01), 0);
  lab.Frame(2);
  lab.net().fault[0].corrupt = 1;
  lab.Frame();
  lab.ReceiveAll();
  ASSERT_EQ(lab[1].link.checksum_error, 1);
  tagEVWORK_CAR& car = lab.Car(1, EV_CAR01 + 1);
  car.node = 0;
  ReceiveEntryCarData(lab[1], &car);
  EXPECT_EQ(car.gear, 0);
}

}  // namespace
