// Checks shared by the player-car tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "car/car_work.h"
#include "sound/sound.h"

inline bool Finite(const float* f, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(f[i])) return false;
  return true;
}

// Every float of the car record and of the physics work that the car's frame writes is finite.
inline ::testing::AssertionResult AllFinite(const tagEVWORK_CAR& car, const tagCAR_WORK& cw) {
  const float fields[] = {car.pos[0], car.pos[1], car.pos[2], car.move[0], car.move[1], car.move[2], car.speed,
                          car.speed_delta, car.engine_speed, car.ofs_center, car.ofs_left, car.ofs_right,
                          car.spin_damp, car.slipstream, car.stage_progress, car.accel_avg, car.light_rate,
                          car.engine_torque, car.rear_grip, car.disp_pos[0], car.disp_pos[2]};
  if (!Finite(fields, int(sizeof fields / sizeof fields[0]))) return ::testing::AssertionFailure() << "car field";
  if (!Finite(&car.rot.m[0][0], 16) || !Finite(&car.disp_matrix.m[0][0], 16) || !Finite(&car.vibrate_matrix.m[0][0], 16))
    return ::testing::AssertionFailure() << "car matrix";
  for (const RIGID_BODY* b : {&cw.body, &cw.predict})
    if (!Finite(&b->matrix.m[0][0], 16) || !Finite(&b->vel.x, 3) || !Finite(&b->ang_vel.x, 3))
      return ::testing::AssertionFailure() << "body";
  for (const tagTIRE_WORK& t : cw.tyres) {
    const float tf[] = {t.sus_force, t.load, t.stroke, t.wheel_y, t.contact_y, t.wheel_speed, t.ground_speed};
    if (!Finite(tf, int(sizeof tf / sizeof tf[0]))) return ::testing::AssertionFailure() << "tyre";
  }
  return ::testing::AssertionSuccess();
}

// How often `code` was queued for the sound task since the records were cleared.
inline int QueuedCount(uint32_t code) {
  int n = 0;
  for (uint32_t c : sound::QueuedCodes()) n += c == code;
  return n;
}
