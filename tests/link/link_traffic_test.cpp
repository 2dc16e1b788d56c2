// Traffic records between cabinets over the in-memory network: who drives a car, the hand-over
// from one cabinet to another, the race owner's merged table, a car set up anew from another
// identity, the x 4096 packing, and records that fail the range checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/event.h"
#include "core/mode.h"
#include "link/link.h"
#include "link/link_exchange.h"
#include "testsupport/link_memory.h"
#include "traffic/traffic.h"

namespace {

using testsupport::LinkMemoryLab;

constexpr int32_t kTraffic = 13;

uint16_t Identity(int node, int kind, int colour, int lane, int count) {
  return uint16_t(node << 14 | kind << 9 | colour << 7 | lane << 3 | count);
}

// A traffic car in slot `slot` that `node` drives, running there.
tagEVWORK_CAR& Drive(LinkMemoryLab& lab, int node, int slot, uint16_t identity) {
  tagEVWORK_CAR& car = lab.Car(node, kTraffic + slot);
  car.link_bytes[0] = car.link_bytes[1] = uint8_t(node);
  car.link_half = identity;
  car.kind = 12;
  car.colour = 1;
  car.place = OnRoadPlace{0, 0, 120, 2, 0, 3};
  car.total_cslen = 900;
  car.pos[0] = 5.0f;
  car.pos[1] = 1.0f;
  car.pos[2] = -40.0f;
  car.move[2] = -0.5f;
  car.speed = 0.5f;
  car.yaw = 16384;
  lab[node].event_state[kTraffic + slot - EV_CAR01] = 2;
  return car;
}

// One frame as the game runs it: receive, the traffic manager's control choice, send.
void Frame(LinkMemoryLab& lab, int frames = 1) {
  for (int f = 0; f < frames; ++f) {
    lab.ReceiveAll();
    for (int i = 0; i < lab.size(); ++i) CheckRemoteOrLocalEvent(lab[i]);
    lab.TransAll();
  }
}

LinkMemoryLab& RaceOf(LinkMemoryLab& lab) {
  std::vector<uint8_t> order;
  for (int i = 0; i < lab.size(); ++i) order.push_back(uint8_t(i));
  lab.SetRace(order);
  lab.SetMode(MODE_GAME);
  return lab;
}

TEST(LinkTraffic, ACarHandedFromNode1ToNode2IsDrivenByNode2AndFollowedByNode1DuringTheHandOver) {
  LinkMemoryLab lab(3);
  RaceOf(lab);
  tagEVWORK_CAR& car1 = Drive(lab, 1, 0, Identity(1, 12, 1, 2, 0));
  for (int n : {0, 2}) lab[n].event_state[kTraffic - EV_CAR01] = 2;  // set up from the link
  Frame(lab, 4);
  EXPECT_EQ(lab[1].traffic_local[0], 1);
  EXPECT_EQ(lab[0].traffic_local[0], 0);
  EXPECT_EQ(lab[2].traffic_local[0], 0);
  ASSERT_EQ(CheckReceiveOthDataOpen(lab[2], 0), 1);
  EXPECT_EQ(CheckReceiveOthDataIdentify(lab[2], 0, Identity(1, 12, 1, 2, 0)), 1);

  car1.link_bytes[1] = 2;  // the manager hands it to node 2
  Frame(lab);              // node 1 sends: driven by 1, handed to 2
  Frame(lab);              // the owner merges it
  Frame(lab);              // the others take the owner's table
  EXPECT_EQ(CheckReceiveOthDataDevolution(lab[2], 0), 1);
  EXPECT_EQ(lab[2].traffic_local[0], 1) << "the target drives it while the hand-over runs";
  EXPECT_EQ(lab[1].traffic_local[0], 0) << "the old driver follows the link";
  EXPECT_EQ(car1.link_bytes[0], 2);
  EXPECT_EQ(car1.link_bytes[1], 2);
  EXPECT_EQ(lab.Car(2, kTraffic).link_bytes[0], 2);

  Frame(lab, 3);  // node 2's own records reach the owner and come back
  EXPECT_EQ(CheckReceiveOthDataDevolution(lab[2], 0), 0);
  EXPECT_EQ(lab[2].traffic_local[0], 1);
  EXPECT_EQ(lab[1].traffic_local[0], 0);
  EXPECT_EQ(lab[0].traffic_local[0], 0);
  const LinkDatagram& from1 = *reinterpret_cast<const LinkDatagram*>(nlCbpTx(lab[1].nl));
  EXPECT_EQ(from1.oth[0].identity, 255) << "node 1 now sends a filler for it";
}

// The owner's table against one entrant's record for slot 0, case by case.
TEST(LinkTraffic, TheOwnerKeepsTheNewerRecordUnlessTheCarBelongsToAnotherNode) {
  struct Case {
    const char* what;
    bool table_valid;
    uint32_t table_drive, table_target, table_stamp;
    uint32_t rec_stamp;
    bool taken;
  };
  const Case cases[] = {
      {"empty table", false, 7, 7, 0, 5, true},
      {"newer record of its own car", true, 1, 1, 4, 5, true},
      {"older record of its own car", true, 1, 1, 6, 5, false},
      {"same stamp", true, 1, 1, 5, 5, false},
      {"a car node 2 drives", true, 2, 2, 1, 9, false},
      {"a car node 2 hands to node 1", true, 2, 1, 1, 9, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    LinkMemoryLab lab(3);
    RaceOf(lab);
    LinkContext& owner = lab[0];
    LinkOthCarRecord& t = owner.link.table[0];
    t = LinkOthCarRecord{};
    t.bits = uint16_t((k.table_valid ? kOthRecValid : 0) | k.table_drive << kOthRecDriveShift |
                      k.table_target << kOthRecTargetShift | 12u << kOthRecKindShift);
    t.stamp = k.table_stamp;
    t.identity = 77;
    t.lane = 1;
    auto* d = reinterpret_cast<LinkDatagram*>(nlCbpRx(owner.nl, 1));
    std::memset(d->oth, 0, sizeof d->oth);
    LinkOthCarRecord& r = d->oth[0];
    r.bits = uint16_t(kOthRecValid | kOthRecByDriver | 1u << kOthRecDriveShift | 1u << kOthRecTargetShift |
                      12u << kOthRecKindShift);
    r.stamp = k.rec_stamp;
    r.identity = 88;
    r.lane = 1;
    ReceiveOthCarDataArray(owner);
    EXPECT_EQ(owner.link.table[0].identity, k.taken ? 88 : 77);
  }
}

TEST(LinkTraffic, ARecordWithAnotherIdentitySetsTheCarUpAnew) {
  LinkMemoryLab lab(2);
  RaceOf(lab);
  Drive(lab, 0, 3, Identity(0, 12, 1, 2, 5));
  Frame(lab, 3);
  // Cabinet 1's car of that slot is the game's own work for the slot, holding an older car.
  lab[1].cars = evwork_car;
  tagEVWORK_CAR& car = evwork_car[kTraffic + 3 - EV_CAR01];
  car.event_id = kTraffic + 3;
  car.link_half = Identity(0, 13, 0, 1, 1);
  car.kind = 13;
  car.pos[0] = 999.0f;
  EXPECT_EQ(ReceiveOthCarData(lab[1], &car), 1);
  EXPECT_EQ(car.link_half, Identity(0, 12, 1, 2, 5));
  EXPECT_EQ(car.kind, 12);
  EXPECT_EQ(car.colour, 1);
  EXPECT_EQ(car.place.lane, 2);
  EXPECT_FLOAT_EQ(car.pos[0], 5.0f);
  EXPECT_FALSE(car.othcar_ctrl.ai_flags & kOthAiVanish);
  // The same identity with an older stamp is not applied; a newer one is.
  car.link_word += 1000;
  car.pos[0] = 1.0f;
  EXPECT_EQ(ReceiveOthCarData(lab[1], &car), 0);
  EXPECT_FLOAT_EQ(car.pos[0], 1.0f);
  car.link_word = 0;
  EXPECT_EQ(ReceiveOthCarData(lab[1], &car), 1);
  EXPECT_FLOAT_EQ(car.pos[0], 5.0f);
  lab[1].cars = nullptr;
}

TEST(LinkTraffic, MovementAndDriveSpeedSurviveThePackingWithinItsStep) {
  const float moves[] = {0.0f, 1.0f / 4096.0f, -0.3f, 1.23456f, -7.5f};
  const float speeds[] = {0.0f, 0.7f, 1.5f, 12.3456f, 34.9f};
  LinkMemoryLab lab(2);
  RaceOf(lab);
  for (int i = 0; i < 5; ++i) {
    tagEVWORK_CAR& car = Drive(lab, 0, i, Identity(0, 12, 1, 2, i));
    car.move[0] = moves[i];
    car.move[1] = -moves[i];
    car.speed = speeds[i];
  }
  Frame(lab, 3);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    tagEVWORK_CAR& got = lab.Car(1, kTraffic + i);
    got.event_id = kTraffic + i;
    got.kind = 12;
    ReceiveOthCarDataSub2(lab[1], &got);
    EXPECT_NEAR(got.move[0], moves[i], 0.5f / 4096.0f);
    EXPECT_NEAR(got.move[1], -moves[i], 0.5f / 4096.0f);
    EXPECT_NEAR(got.speed, speeds[i], 2.5f / 4096.0f);
  }
  // Beyond the packing's range the speed is held at its end: 7 / 0.2.
  Drive(lab, 0, 6, Identity(0, 12, 1, 2, 6)).speed = 80.0f;
  Frame(lab, 3);
  tagEVWORK_CAR& fast = lab.Car(1, kTraffic + 6);
  fast.event_id = kTraffic + 6;
  ReceiveOthCarDataSub2(lab[1], &fast);
  EXPECT_NEAR(fast.speed, 35.0f, 5.0f / 4096.0f);
}

TEST(LinkTraffic, OutOfRangeRecordsChangeNothingAndAreCounted) {
  struct Case {
    const char* what;
    void (*spoil)(LinkOthCarRecord&);
  };
  const Case cases[] = {
      {"kind 30", [](LinkOthCarRecord& r) { r.bits = uint16_t((r.bits & 0x07FF) | 30u << kOthRecKindShift); }},
      {"colour 3 of a three-colour kind", [](LinkOthCarRecord& r) { r.bits |= 3u << kOthRecColourShift; }},
      {"driving node 5", [](LinkOthCarRecord& r) { r.bits = uint16_t((r.bits & ~0x38u) | 5u << kOthRecDriveShift); }},
      {"target node 4", [](LinkOthCarRecord& r) { r.bits = uint16_t((r.bits & ~0x1C0u) | 4u << kOthRecTargetShift); }},
      {"lane 9 of the course", [](LinkOthCarRecord& r) { r.lane = 9; }},
      {"road 3", [](LinkOthCarRecord& r) { r.road = 3; }},
      {"stage 15", [](LinkOthCarRecord& r) { r.stage = 15; }},
      {"path 7", [](LinkOthCarRecord& r) { r.path_id = 7; }},
      {"crash code 25", [](LinkOthCarRecord& r) { r.flags = uint8_t(25 << 1); }},
      {"identity 255", [](LinkOthCarRecord& r) { r.identity = 255; }},
  };
  LinkMemoryLab lab(2);
  RaceOf(lab);
  Drive(lab, 0, 0, Identity(0, 12, 1, 2, 0));
  Frame(lab, 3);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // What the owner's datagram carries, as cabinet 1 takes its table.
    LinkContext& c = lab[1];
    c.link.checksum_error = 0;
    auto* d = reinterpret_cast<LinkDatagram*>(nlCbpRx(c.nl, 0));
    ASSERT_TRUE(LinkOthCarRecordSound(d->oth[0]));
    const LinkOthCarRecord good = d->oth[0];
    k.spoil(d->oth[0]);
    uint32_t refused = c.link.refused;
    ReceiveOthCarDataArray(c);
    EXPECT_EQ(c.link.refused, refused + 1);
    EXPECT_EQ(CheckReceiveOthDataOpen(c, 0), 0);
    tagEVWORK_CAR& car = lab.Car(1, kTraffic);
    car.event_id = kTraffic;
    car.pos[0] = 42.0f;
    EXPECT_EQ(ReceiveOthCarData(c, &car), 0);
    EXPECT_FLOAT_EQ(car.pos[0], 42.0f);
    // The same record straight into the unpacking: the car gets its vanish request instead.
    c.link.table[0] = d->oth[0];
    car.othcar_ctrl.ai_flags = 0;
    refused = c.link.refused;
    ReceiveOthCarDataSub2(c, &car);
    EXPECT_EQ(c.link.refused, refused + 1);
    EXPECT_TRUE(car.othcar_ctrl.ai_flags & kOthAiVanish);
    EXPECT_FLOAT_EQ(car.pos[0], 42.0f);
    // The owner does not merge such a record from an entrant either.
    auto* from1 = reinterpret_cast<LinkDatagram*>(nlCbpRx(lab[0].nl, 1));
    from1->oth[1] = d->oth[0];
    from1->oth[1].bits |= kOthRecByDriver;
    from1->oth[1].stamp = 100000;
    lab[0].link.table[1] = LinkOthCarRecord{};
    lab[0].link.checksum_error = 0;
    refused = lab[0].link.refused;
    ReceiveOthCarDataArray(lab[0]);
    EXPECT_EQ(lab[0].link.refused, refused + 1);
    EXPECT_EQ(lab[0].link.table[1].stamp, 0u);
    d->oth[0] = good;
  }
}

TEST(LinkTraffic, OutsideARaceTheRecordsAreEmptyAndTheTableForgetsEveryCar) {
  LinkMemoryLab lab(2);
  RaceOf(lab);
  Drive(lab, 0, 0, Identity(0, 12, 1, 2, 0));
  Frame(lab, 3);
  ASSERT_EQ(CheckReceiveOthDataOpen(lab[1], 0), 1);
  lab.SetMode(MODE_RESULT);
  Frame(lab, 2);
  EXPECT_EQ(CheckReceiveOthDataOpen(lab[1], 0), 0);
  EXPECT_EQ((lab[1].link.table[0].bits >> kOthRecDriveShift) & 7, 7);
  EXPECT_EQ((lab[1].link.table[0].bits >> kOthRecTargetShift) & 7, 7);
  const LinkDatagram& sent = *reinterpret_cast<const LinkDatagram*>(nlCbpTx(lab[0].nl));
  for (const LinkOthCarRecord& r : sent.oth) EXPECT_EQ(r.identity, 0);
}

TEST(LinkTraffic, AClosedCarsRecordGoesOutInvalidFromItsDriver) {
  LinkMemoryLab lab(2);
  RaceOf(lab);
  Drive(lab, 1, 2, Identity(1, 12, 1, 2, 0));
  Frame(lab, 4);
  ASSERT_EQ(CheckReceiveOthDataOpen(lab[1], 2), 1);
  lab[1].event_state[kTraffic + 2 - EV_CAR01] = 0;
  Frame(lab, 4);
  EXPECT_EQ(CheckReceiveOthDataOpen(lab[1], 2), 0);
  EXPECT_EQ(CheckReceiveOthDataOpen(lab[0], 2), 0);
  // A car waiting for the link to bring it to life keeps its record.
  lab.Car(1, kTraffic + 2).othcar_ctrl.ai_flags2 |= kOthAi2LinkPending;
  Frame(lab, 4);
  EXPECT_EQ(CheckReceiveOthDataOpen(lab[0], 2), 1);
}

}  // namespace
