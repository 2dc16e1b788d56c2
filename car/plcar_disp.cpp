// The display values of a player-type car that its physics step computes each frame: lights, the
// road's light on the body, the body's shake and lean, the steering wheel's shown angle.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/coli.h"
#include "car/drive_util.h"
#include "core/mode.h"
#include "course/course.h"
#include "render/dx_matrix.h"
#include "render/scene_effect.h"

// Turns a car's physics state into values for drawing: lamp flags, a brightness rate, a body
// matrix and a smoothed wheel angle. Results go into the car record, where light_rate and
// vib_phase carry over between calls. The steering history here is one buffer for whichever car is
// passed, so it suits a single car stepped once per frame, and InitSteeringAngleBuffer clears it.
int16_t steering_ang_buf[30];

namespace {

constexpr int32_t kWheelLock = 5461;  // 30 degrees of road-wheel angle
constexpr float kLightEaseBelowKmh = 201.0f;

}  // namespace

void CheckNightAndTunnel(tagEVWORK_CAR* car) {
  // Only the low three bits are rebuilt; the upper ones hold other state, such as the body mode in
  // bits 6 and 7.
  uint8_t f = uint8_t(car->light_flags & ~7u);
  if (GetHeadLightFlag()) f |= 1u;
  if (GetTailLightFlag()) f |= 2u;
  if (GetScnEfcSwitch() & 8u) f |= 4u;
  car->light_flags = f;
}

void CalcLightRate(tagEVWORK_CAR* car) {
  const uint32_t slot = car->place.road;
  // With no usable ground polygon the rate jumps to 1.0 without easing.
  if (car->ground_poly == -1 || slot > 3 || !GetPolfm(LoadColiType(slot), car->ground_poly)) {
    car->light_rate = 1.0f;
    return;
  }
  float rate[4];
  _D3DVECTOR3 corner[4];
  get_light_rate(car->ground_poly, LoadColiType(slot), &rate[0], &rate[1], &rate[2], &rate[3]);
  CopColiPoint(car->ground_poly, LoadColiType(slot), &corner[0], &corner[1], &corner[2], &corner[3]);
  float best = 100000.0f, target = car->light_rate;
  for (int i = 0; i < 4; ++i) {
    const _D3DVECTOR3 d{corner[i].x - car->pos[0], corner[i].y - car->pos[1], corner[i].z - car->pos[2]};
    const float dist = drive::Length(d);
    if (dist < best) best = dist, target = rate[i];
  }
  // Below 201 km/h each call closes 40% of the gap to the nearest corner's rate, so 1.0 heading
  // for 0.5 goes to 0.8, then 0.68.
  if (float(car->kmh) < kLightEaseBelowKmh) {
    car->light_rate += (target - car->light_rate) * 0.4f;
  } else {
    car->light_rate = target;
  }
}

void CalcVibrateMatrix(tagEVWORK_CAR* car) {
  const tagOthcarInfo* info = GetOthcarInfoTable(car->kind);
  float lift = 0.0f, pitch = 0.0f, roll = 0.0f;
  if (car->kmh > 100) {
    // c is 0 at 100 km/h, 1 at 200 and 4 from 500 up; it sets both the speed and the size of the
    // shake.
    const float c = std::fmin(float(car->kmh) / 100.0f - 1.0f, 4.0f);
    car->vib_phase += c;
    if (car->vib_phase > 255.0f) car->vib_phase = 0.0f;
    const float jitter = (float(std::rand() & 0x7FFF) / 32768.0f + 0.5f) / 1.5f;
    lift = std::sin(car->vib_phase * drive::Rad(4096)) * jitter * c / 2.0f * car->vib_amp + car->vib_amp;
  }
  if (info != nullptr) {
    if (car->flags & kCarPlayer) {
      const float b = drive::Clamp(car->accel_avg, -drive::kPi / 2.0f, drive::kPi / 2.0f);
      const float k = float(car->kmh) / 480.0f;
      // 0.4052847 is 4 / pi^2, so b * b times it reaches 1 at the clamp limit. At 240 km/h k is
      // 0.5, and b = pi/4 gives 0.5 * 0.25 = 0.125 of pitch_max.
      pitch = (b < 0.0f ? k : 1.0f - k) * b * b * (b < 0.0f ? info->pitch_min : info->pitch_max) * 0.4052847f;
      pitch = drive::Clamp(pitch, std::fmin(info->pitch_min, info->pitch_max), std::fmax(info->pitch_min, info->pitch_max));
    }
    if ((GetCurrentMode() == MODE_ADVERTISE || !(car->flags & kCarPlayer)) && info->roll_limit > 0.0f) {
      const float slide = drive::Clamp(drive::Rad(car->slip_yaw_avg), -info->roll_limit, info->roll_limit);
      roll = info->roll_scale / info->roll_limit * slide;
    }
  }
  mxPushUnitMatrix();
  mxTranslate(0.0f, lift, 0.0f);
  mxRotateX(pitch);
  mxRotateZ(roll);
  mxGetMatrix(&car->vibrate_matrix);
  mxPopMatrix();
}

void InitSteeringAngleBuffer() { std::memset(steering_ang_buf, 0, sizeof steering_ang_buf); }

void CalcDispSteeringAngle(tagEVWORK_CAR* car) {
  std::memmove(steering_ang_buf + 1, steering_ang_buf, sizeof(int16_t) * 29);
  int32_t sample;
  if (GetPettyAutoSceneCalcFcurv() != 0) {
    sample = drive::ClampI(-GetPettyAutosceneTireAngle(), -kWheelLock, kWheelLock) * 6;
  } else if (GetCurrentMode() == MODE_GAME) {
    sample = car->steer_input;
  } else {
    sample = drive::ClampI(-int32_t(car->steer_angle), -kWheelLock, kWheelLock) * 6;
  }
  // At full lock the sample is 5461 * 6 = 32766, which still fits int16_t; a larger lock or factor
  // would wrap.
  steering_ang_buf[0] = int16_t(sample);
  int32_t sum = 0;
  for (int16_t s : steering_ang_buf) sum += s;
  car->steer_disp = int16_t(sum / 30);
}
