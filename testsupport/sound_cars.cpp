// Car works for the car-sound tests (see testsupport/sound_cars.h).
#include "testsupport/sound_cars.h"

#include <cmath>

#include "car/car.h"
#include "core/event.h"
#include "traffic/traffic.h"

namespace testsupport {

namespace {

// Opening a slot runs one pass of the event system; the sound task sits it out, so that a test's
// frames are the only ones the sound sees.
template <typename F>
tagEVWORK_CAR& Quietly(int32_t event, F put) {
  // The hold is needed only when the slot is not yet open (2 is open) and the sound task is
  // running. A sound task the test has suspended itself is left alone, and so is not resumed by
  // accident below.
  const bool hold = CheckEventOpen(event) != 2 && CheckEventOpen(EV_SOUND) == 2 && !CheckEventSuspend(EV_SOUND);
  if (hold) EventSuspend(EV_SOUND, 1);
  tagEVWORK_CAR& c = put();
  if (hold) EventResume(EV_SOUND, 1);
  return c;
}

}  // namespace

SoundCars::SoundCars() { doubles_.Attach(false); }

SoundCars::~SoundCars() { doubles_.Detach(); }

tagEVWORK_CAR& SoundCars::Player(const PlayerSound& p) {
  tagEVWORK_CAR& c = Quietly(EV_CAR01, [&]() -> tagEVWORK_CAR& { return doubles_.Put(0, p.kind, 0, 0, 0, 0.0f); });
  SetCarSpecTbl(&c);
  for (int i = 0; i < 3; ++i) {
    c.pos[i] = p.pos[i];
    c.move[i] = p.move[i];
    // The last position is derived so that it agrees with the movement: at z -10 with a move of
    // -2, it was -8.
    c.old_pos[i] = p.pos[i] - p.move[i];
  }
  // A move of (3, 0, 4) gives a speed of 5.
  c.speed = std::sqrt(p.move[0] * p.move[0] + p.move[1] * p.move[1] + p.move[2] * p.move[2]);
  c.disp_matrix._11 = p.yaw_x[0];
  c.disp_matrix._12 = p.yaw_x[1];
  c.disp_matrix._13 = p.yaw_x[2];
  c.rpm = p.rpm;
  c.accel = p.accel;
  c.brake = p.brake;
  c.gear = p.gear;
  c.transmission = p.transmission;
  c.accel_avg = p.accel_avg;
  c.slipstream_max = p.slipstream;
  for (int i = 0; i < 4; ++i) c.wheel_kind[i] = p.tyre_attr[i];
  c.wall_hit = p.wall_side;
  c.wall_contact = p.wall_attr;
  c.crash_flags = p.crash_flags;
  c.crash_frames = p.crash_frames;
  c.overrev_sound = p.overrev;
  c.place.stage = p.stage;
  c.place.road = p.road;
  c.place.cslen = p.cslen;
  c.total_cslen = p.total_cslen;
  c.old_total_cslen = p.old_total_cslen;
  // The physics work is a single global, not part of the returned car, so each Player call
  // overwrites it.
  car_work.wheel_state = p.wheel_state;
  for (int i = 0; i < 4; ++i) {
    // PlayerSound has no say over flags and mu; they are put back to 0 and 1 on every call.
    car_work.tyres[i].flags = 0;
    car_work.tyres[i].slip_ratio = p.slip[i];
    car_work.tyres[i].circle_rate = p.grip[i];
    car_work.tyres[i].mu = 1.0f;
  }
  return c;
}

tagEVWORK_CAR& SoundCars::Other(int32_t event, const OtherSound& o) {
  // Slots count from EV_CAR01, the player's event 9, so event 10 takes slot 1. The car kind is
  // fixed at 13; the sound kind goes into info_a below.
  tagEVWORK_CAR& c =
      Quietly(event, [&]() -> tagEVWORK_CAR& { return doubles_.Put(event - EV_CAR01, 13, 0, 0, 0, 0.0f); });
  for (int i = 0; i < 3; ++i) {
    c.pos[i] = o.pos[i];
    c.move[i] = o.move[i];
    c.old_pos[i] = o.pos[i] - o.move[i];
  }
  c.speed = std::sqrt(o.move[0] * o.move[0] + o.move[1] * o.move[1] + o.move[2] * o.move[2]);
  c.rpm = o.rpm;
  c.accel = o.accel;
  c.info_a = o.sound_kind;
  // Assigned whole, so flags set earlier are dropped: player and ghost together give 0x41.
  c.flags = uint8_t((o.player ? kCarPlayer : 0u) | (o.ghost ? kCarGhost : 0u));
  c.crash_flags = o.crash_flags;
  c.total_cslen = o.total_cslen;
  c.old_total_cslen = o.old_total_cslen;
  return c;
}

void SoundCars::Close(int32_t event) { EventCloseImmediate(event); }

// Call it after the last Player or Other of a frame, since placing a car does not update the
// distances.
void SoundCars::Distances() { CalcCarDist(); }

}  // namespace testsupport
