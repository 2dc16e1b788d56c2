// The kinematic drift model: when a drift starts and how much rear grip is left, the body's slip
// angle with its own rate and the yaw correction, and the cornering geometry that turns velocity
// and heading along an arc (the body's constant accelerations).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cabinet/io.h"
#include "car/car_drive.h"
#include "car/drive_util.h"
#include "render/dx_matrix.h"

using namespace drive;

namespace {
constexpr int32_t kSlipLimit = 13312;

int32_t Sign(int32_t v) { return v < 0 ? -1 : 1; }
// v limited so that it does not pass `bound` (on bound's side of zero).
float NotBeyond(float v, float bound) { return bound >= 0.0f ? std::min(v, bound) : std::max(v, bound); }

// Extra lateral g of a drift: grows with the slip toward the drifting value and the over-rev.
float DriftG(const tagEVWORK_CAR* ev, float base, float drifting) {
  if (ev->drift_timer <= 0) return base;
  const float overrev = Clamp(float(ev->overrev_timer) * 20.0f / 180.6f, 0.0f, 20.0f);
  return base + std::fabs(std::sin(Rad(ev->slip_angle))) * (overrev + drifting - base);
}

// The angle of atan(num / den) in angle units; a quarter turn when den is 0.
int32_t AtanUnits(float num, float den) {
  if (den == 0.0f) return num < 0.0f ? -16384 : 16384;
  return Units(std::atan(num / den));
}
}  // namespace

void RearGripCtrl(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const int32_t a = GetVolume(9), b = GetVolume(10), a0 = GetVolumeOld(9), b0 = GetVolumeOld(10);
  if (ev->drift_timer > 0) ev->drift_timer -= 1;
  // A brake tap while not flat out, or lifting off while braking, starts a drift.
  if ((b >= 11 && b0 < 11 && a < 250) || (a < 250 && a0 >= 250 && b >= 11)) ev->drift_timer = 40;
  if (ev->transmission == 1) {
    for (int32_t* t : {&ev->overrev_timer, &ev->overrev_timer2, &ev->overrev_sound})
      if (*t > 0) *t -= 1;
  }
  const int32_t slip = ev->rear_slip;
  ev->rear_grip = 1.0f;
  if (ev->kmh != 0 && std::abs(slip) >= 768 && ev->drift_timer >= 1) {
    if (std::abs(slip) > 1536) ev->drift_timer = 12;
    const int32_t trend = slip * ev->rear_slip_rate;
    const float base = trend < 0 ? P(ev, 95) : (trend == 0 ? P(ev, 96) : P(ev, 97));
    const float s = slip < 1 ? Clamp((float(ev->steer_input) + 32512.0f) / 65024.0f, 0.0f, 1.0f)
                             : Clamp((float(ev->steer_input) - 32512.0f) / -65024.0f, 0.0f, 1.0f);
    const float k = (1.0f - float(a) / 255.0f) * s;
    ev->rear_grip = base - ((1.0f - k) * (P(ev, 99) - P(ev, 98)) + P(ev, 98));
  }
  if (cw->wheel_state & kWheelRearGrip)
    ev->rear_grip = std::max(ev->rear_grip, std::fabs(std::sin(Rad(slip))) * 0.25f + 0.75f);
  if (std::abs(slip) > 14336 && ((slip >= 1 && ev->ofs_center > 0.0f) || (slip < 0 && ev->ofs_center < 0.0f)))
    ev->rear_grip = 1.0f;
  ev->rear_grip = Clamp(ev->rear_grip, 0.0f, 1.0f);
}

void SlipAngleCtrl(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  // 1. Gains between 200 and 400 km/h.
  const float f = Clamp((ev->speed - 0.9228498f) / 0.9228498f, 0.0f, 1.0f);
  const bool deep = ev->drift_timer >= 12;
  const float a1 = P(ev, deep ? 100 : 104), a2 = P(ev, deep ? 102 : 106);
  const float b1 = P(ev, deep ? 101 : 105), b2 = P(ev, deep ? 103 : 107);
  const float ga = a1 + (a2 - a1) * f, gb = b1 + (b2 - b1) * f;
  // 2. Yaw damping from the body's turn about the ground normal.
  _D3DVECTOR3 n_body;
  mxPushLoadMatrix(&cw->body.matrix);
  mxCalcInvertVector(&n_body, &cw->ground.normal);
  mxPopMatrix();
  const float yaw_rate = Dot(cw->body.ang_vel, n_body) / kFrameRate * 32768.0f / kPi;
  const int32_t s = ev->slip_angle;
  const int32_t u = -int32_t(std::cos(Rad(s)) * yaw_rate * P(ev, 108));
  // 3. Rear lateral grip in g.
  const float gr = DriftG(ev, 2.0f + P(ev, 51), P(ev, 55));
  // 4. Grip share by where the slip lies against the road's bend.
  const int32_t c = ev->road_curve;
  float share;
  if ((c >= 0 && s > c) || (c < 0 && s < c)) {
    const float e = c >= 0 ? 16384.0f : -16384.0f;
    share = float(s - c) * P(ev, 118) / (e - float(c)) + P(ev, 117);
  } else if ((c >= 0 && s < 0) || (c < 0 && s >= 1)) {
    share = float(std::abs(s)) / 16384.0f * P(ev, 120) + P(ev, 119);
  } else {
    share = P(ev, 121);
  }
  const float g = Clamp(ev->rear_grip + share, 0.0f, 1.0f);
  // 5-7. The slip limit, the restoring step and the new rate.
  const float v = kFrameRate * ev->speed;
  const int32_t limit = AtanUnits(g * gr * kGravity * P(ev, 4), v * v);
  const int32_t bound = int32_t(float(limit) * gb);
  const int32_t r = ClampI(-s, -std::abs(bound), std::abs(bound));
  const int32_t q = u + int32_t(float(r) / gb) - ev->slip_rate;
  const int32_t most = int32_t(P(ev, 109));
  int32_t rate = ClampI(ev->slip_rate + q / 4, -most, most);
  rate = ClampI(rate, -kSlipLimit - s, kSlipLimit - s);
  ev->slip_rate = int16_t(rate);
  ev->slip_angle = int16_t(s + rate);
  // 8. The front angle this slip needs on the radius the front grip allows.
  const float gf = DriftG(ev, 2.0f + P(ev, 50), P(ev, 54));
  const float radius = v * v / (kGravity * gf);
  const float slip_rad = Rad(ev->slip_angle);
  const int32_t need = AtanUnits(std::cos(slip_rad), radius / P(ev, 4) - std::sin(slip_rad));
  // 9. Counter-steer share.
  const int32_t st = ev->steer_angle;
  const float k = st * (st - ev->slip_angle) < 0 ? Clamp(std::fabs(float(ev->steer_input)) / 32512.0f, 0.0f, 1.0f) : 0.0f;
  ev->counter_steer += (k - ev->counter_steer) * 0.1f;
  // 10. The yaw correction.
  const int32_t sn = ev->slip_angle;
  const int32_t d = st - sn;
  int32_t m = std::abs(int32_t(float(need) * (1.0f - ev->counter_steer)));
  const float a = NotBeyond(float(Sign(d) * m) * ga, float(d));
  const float a_share = a / ga;
  if (sn * st > 0 && std::abs(sn) > std::abs(st)) m = 0;
  const float b = NotBeyond(float(Sign(st) * m) * ga, float(st));
  const int32_t h = sn + (int32_t(b / ga) - st);
  const float w = sn * ev->slip_rate >= 0 ? Clamp(std::fabs(float(ev->slip_rate)) / 256.0f, 0.0f, 1.0f) : 0.0f;
  ev->yaw_correct = int16_t(int32_t(float(int32_t(a_share) - d) * (1.0f - w) + float(h) * w));
  // 11. A rebound takes over the body.
  if (ev->rebound_frames != 0) {
    ev->yaw_correct = 0;
    ev->slip_angle = 0;
  }
}

void CorneringCtrl(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  if (std::abs(int32_t(ev->rear_slip)) > 16384 || ev->kmh == 0) return;
  const RIGID_BODY& pre = cw->predict;
  const float speed = Length(pre.vel);
  const float c = Rad(ev->steer_angle + ev->yaw_correct);
  float d = Rad(ev->slip_angle);
  float sigma = c > d ? 1.0f : -1.0f;
  if (std::fabs(d) > kPi / 2) sigma = -sigma;
  const float f = sigma * kPi / 2;
  float g = f + c;
  d += f;
  float h = 0.0f;
  bool turning = false;
  if (g != d) {
    const float wheel_base = P(ev, 4), ratio = P(ev, 7);
    const float across = std::sin(g - d);
    if (across != 0.0f) {
      const float w = std::fabs(std::sin(d) * wheel_base / across);
      const float t = std::atan2(std::sin(g) * w, std::cos(g) * w + wheel_base / (1.0f + ratio));
      const float radius = std::sin(t) != 0.0f ? std::fabs(std::sin(g) * w / std::sin(t)) : 0.0f;
      // A straight line through the centre of gravity (sin t = 0) turns nothing: as g = d.
      if (radius > 0.0f) {
        h = speed / (radius * sigma);
        g = t - f;
        turning = true;
      }
    }
  }
  if (!turning) {
    h = 0.0f;
    g = c;
  }
  cw->body.ang_accel = _D3DVECTOR3{0.0f, (h - (g - ev->corner_angle) * kFrameRate - pre.ang_vel.y) * kFrameRate, 0.0f};
  ev->corner_angle = g;
  // The wanted velocity: ahead of the predicted body on the ground, turned by g about the normal.
  const _D3DVECTOR3 n = cw->ground.normal;
  _D3DVECTOR3 ahead{0.0f, 0.0f, -speed};
  mxPushLoadMatrix(&pre.matrix);
  mxMultiMatrix(&cw->contact);
  _D3DVECTOR3 world;
  mxCalcVector(&world, &ahead);
  mxPopMatrix();
  const _D3DVECTOR3 wanted = Turn(world, n, g);
  cw->body.accel = Scale(OnPlane(Sub(wanted, pre.vel), n), kFrameRate);
}
