// The car records: CarInit's defaults over a dirty record, the constructors, and the flag word.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <new>

#include "car/car.h"

namespace {

// Checks what a car record holds after construction, after CarInit and after writes through its
// accessors. Filling the memory with 0xAA first shows which bytes each step writes: the
// constructor clears the flag word at bytes 4 to 7 and leaves bytes 0 and 8 alone, so a new record
// needs CarInit before use.
TEST(CarWork, ConstructorClearsOnlyTheFlagWord) {
  alignas(tagEVWORK_CAR) unsigned char raw[sizeof(tagEVWORK_CAR)];
  std::memset(raw, 0xAA, sizeof(raw));
  tagEVWORK_CAR* car = new (raw) tagEVWORK_CAR;
  EXPECT_EQ(GetCarCondFlag(car), 0u);
  EXPECT_EQ(raw[0], 0xAA);
  EXPECT_EQ(raw[8], 0xAA);
}

TEST(CarWork, CarInitClearsEverythingButItsDefaults) {
  tagEVWORK_CAR car;
  std::memset(static_cast<void*>(&car), 0xAA, sizeof(car));
  CarInit(&car);

  EXPECT_EQ(car.branch_flags & 3, 2);
  EXPECT_EQ(GetCarCondFlag(&car) & kCarForkMask, 2u << kCarForkShift);
  EXPECT_FLOAT_EQ(car.handi_speed, 1.0f);
  EXPECT_FLOAT_EQ(car.handi_drive, 1.0f);
  EXPECT_FLOAT_EQ(car.handi_turn, 1.0f);
  EXPECT_FLOAT_EQ(car.near_dist, 10000.0f);
  EXPECT_EQ(CarEntryCounter(&car), -1);
  EXPECT_EQ(car.car_id2, 401);
  EXPECT_EQ(car.target_car2, 401);

  // Everything else, padding included, is zero: compare with the defaults written over zeros.
  tagEVWORK_CAR want;
  // Zeroing comes first because the constructor leaves the other fields and padding unset, and
  // memcmp compares those bytes too.
  std::memset(static_cast<void*>(&want), 0, sizeof(want));
  want.branch_flags = 2;
  want.handi_speed = want.handi_drive = want.handi_turn = 1.0f;
  want.near_dist = 10000.0f;
  // Read as a signed byte, 0xFF is the -1 that CarEntryCounter returned above.
  want.traffic_bytes[kTrafficByteDrawOrder] = 0xFF;
  want.car_id2 = want.target_car2 = 401;
  EXPECT_EQ(std::memcmp(&car, &want, sizeof(car)), 0);
  EXPECT_EQ(car.spec, nullptr);
  EXPECT_EQ(car.lead_car, nullptr);
}

TEST(CarWork, FlagWordIsTheSecondWordInByteOrder) {
  tagEVWORK_CAR car;
  CarInit(&car);
  // The whole word is replaced, so the fork value 2 from CarInit goes too: branch_flags ends as
  // 0x80, not 0x82.
  SetCarCondFlag(&car, kCarPlayer | kCarHeadLights | kCarColiWall | kCarCrashRan);
  EXPECT_EQ(car.flags, 1);
  EXPECT_EQ(car.light_flags, 1);
  EXPECT_EQ(car.coli_flags, 2);
  EXPECT_EQ(car.branch_flags, 0x80);
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const char*>(&car) + 4, 4);
  EXPECT_EQ(word, GetCarCondFlag(&car));  // little-endian host
}

TEST(CarWork, TrafficRolesReadTheirFields) {
  tagEVWORK_CAR car;
  CarInit(&car);
  car.near_dist = -FLT_MAX;
  car.traffic_bytes[kTrafficByteDrawOrder] = 127;
  // These accessors return references, so assigning through them must change the othcar_ctrl
  // fields read below.
  CarHoldCounter(&car) = 60;
  CarTrafficState(&car) = 18;
  CarTrafficState2(&car) = 18;
  EXPECT_LT(CarFallValue(&car), -130.0f);
  EXPECT_EQ(CarEntryCounter(&car), 127);
  EXPECT_EQ(car.othcar_ctrl.vanish_timer, 60);
  EXPECT_EQ(car.othcar_ctrl.lane_change_reason, 18);
  EXPECT_EQ(car.othcar_ctrl.traffic_state2, 18);
}

TEST(CarWork, PhysicsWorkStartsWithItsTyresInPlace) {
  // car_work is global, so this holds only while nothing earlier in the process has changed it.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(car_work.tyre[i], &car_work.tyres[i]);
    EXPECT_EQ(car_work.tyres[i].fwd.x, 0.0f);
  }
  EXPECT_EQ(car_work.cg.y, 0.0f);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&car_work.body.matrix) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&car_work.predict.matrix) % 16, 0u);
}

}  // namespace
