// Car works for the car-sound tests: the player's car (event 9 with its physics work) and other
// cars in events 10 to 32, each running in its slot with a behaviour that does nothing, holding
// what a test gives it (position, movement, revolutions, pedals, gear, tyre blocks, wall contact,
// crash flags, sound kind). The sound reads them as it reads a race's cars.
//
// Example: a linked cabinet's car 10 units ahead of a standing player, heard on channel 8:
//   SoundCars cars;
//   cars.Player(PlayerSound{});
//   OtherSound o;
//   o.pos[2] = -10.0f;
//   cars.Other(10, o);
//   cars.Distances();   // this frame's car distances, as the traffic manager measures them
#pragma once

#include <cstdint>
#include <vector>

#include "car/car_work.h"
#include "testsupport/car_doubles.h"

namespace testsupport {

struct PlayerSound {
  int32_t kind = 1;             // player-car kind: its specification gives the top gear
  float pos[3] = {0, 0, 0};
  float move[3] = {0, 0, 0};    // units a frame (speed is its length)
  float yaw_x[3] = {1, 0, 0};   // the display matrix's first row
  int32_t rpm = 1000;
  int32_t accel = 0, brake = 0;  // 0 to 255
  int32_t gear = 1;
  uint8_t transmission = 0;      // 1 manual
  float accel_avg = 0;
  float slipstream = 0;          // the drivetrain extra
  uint32_t tyre_attr[4] = {0, 0, 0, 0};   // ground-kind bits under each tyre
  float slip[4] = {0, 0, 0, 0};
  float grip[4] = {1, 1, 1, 1};
  uint8_t wall_side = 0;
  uint32_t wall_attr = 0;
  uint32_t wheel_state = 0;      // the physics work's (bit 4 the special surface)
  uint16_t crash_flags = 0;      // bit 1 running, bits 2-6 the kind
  int32_t crash_frames = 0x7FFFFFFF;
  int32_t overrev = 0;           // the rear-slide counter
  // Road place: stage place, road (0 course), course length; total course lengths (this frame's
  // and the last's).
  uint32_t stage = 0;
  uint32_t road = 0;
  int16_t cslen = 0;
  uint16_t total_cslen = 0, old_total_cslen = 0;
};

struct OtherSound {
  float pos[3] = {0, 0, 0};
  float move[3] = {0, 0, 0};  // units a frame
  int32_t rpm = 3000;
  int32_t accel = 255;
  uint32_t sound_kind = 0;
  bool player = true;         // flag bit 0: driven by a player (a linked cabinet's car)
  bool ghost = false;         // flag bit 6
  uint16_t crash_flags = 0;
  uint16_t total_cslen = 0, old_total_cslen = 0;
};

class SoundCars {
 public:
  SoundCars();
  ~SoundCars();
  SoundCars(const SoundCars&) = delete;
  SoundCars& operator=(const SoundCars&) = delete;

  // Event 9 and the physics work as `p` says (opened when not running).
  tagEVWORK_CAR& Player(const PlayerSound& p);
  // Event `event` (10 to 32) as `o` says (opened when not running).
  tagEVWORK_CAR& Other(int32_t event, const OtherSound& o);
  // Closes a car's event at once.
  void Close(int32_t event);
  // The car distances of this frame from the cars' positions.
  void Distances();

 private:
  CarDoubles doubles_;
};

}  // namespace testsupport
