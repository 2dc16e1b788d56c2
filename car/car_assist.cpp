// Driving assists: slope and press-down forces, tyre-load corrections, the forced spin, the road
// following of the drift kinematics, the turn-back after leaving the road, the counting of
// accidents and timid driving, and the speed help of a linked race.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_drive.h"
#include "car/coli.h"
#include "car/drive_util.h"
#include "car/physics.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "traffic/traffic.h"

using namespace drive;

// Accidents per stage level that lift unskill_level out of each level: at level 2, an average of 3
// makes it 3. The last entry is not read, as level 7 is final.
const int32_t unskill_level_tbl[8] = {1, 2, 3, 4, 5, 6, 7, 99};

namespace {

constexpr float kPressDown = 5.0f;
constexpr float kTiny = 1.1920929e-7f;

_D3DVECTOR3 BodyPos(const RIGID_BODY& b) { return _D3DVECTOR3{b.matrix._41, b.matrix._42, b.matrix._43}; }

// The road direction on the ground plane.
_D3DVECTOR3 RoadAxis(const tagEVWORK_CAR* ev, const tagCAR_WORK* cw) {
  // Direction 0 is -z. RoadAxis reads road_dir, so assCompulsiveMove must write that first.
  const float a = Rad(ev->road_dir);
  return Unit(OnPlane(_D3DVECTOR3{-std::sin(a), 0.0f, -std::cos(a)}, cw->ground.normal));
}

bool Busy(const tagEVWORK_CAR* ev) {
  return ev->rebound_frames != 0 || ev->crash_left > 0.0001f || ev->stiff_left > 0.0f;
}

bool Linked() { return CommRace_GetEntryNodes() > 1; }

// Keeps differences of directions short across the seam: -3.1 minus 3.1 gives about 0.08, not
// -6.2.
float WrapPi(float a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}

_D3DVECTOR3 V(const float* f) { return _D3DVECTOR3{f[0], f[1], f[2]}; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Forces and loads
// ---------------------------------------------------------------------------------------------

float assGetPressDown() { return kPressDown; }

// On a slope the normal leans downhill, so -mass * (normal - up) points uphill. Only its part
// along the velocity is applied, leaving the sideways pull; level ground gives zero.
void assCancelInclineResistance(tagCAR_WORK* cw) {
  RIGID_BODY* b = &cw->body;
  const _D3DVECTOR3 n = cw->ground.normal;
  const _D3DVECTOR3 pull = Scale(Sub(n, _D3DVECTOR3{0.0f, 1.0f, 0.0f}), -b->mass);
  const _D3DVECTOR3 dir = Unit(b->vel);
  const _D3DVECTOR3 along = Scale(dir, Dot(pull, dir));
  const _D3DVECTOR3 at = BodyPos(*b);
  SetForceSI(b, &along, &at);
}

void assPressDownAgainstRoad(tagCAR_WORK* cw) {
  RIGID_BODY* b = &cw->body;
  b->force = Add(b->force, Scale(cw->ground.normal, -b->mass * kPressDown));
}

// Shares the excess of the total load over the static total by static load: 1100 against 1000
// takes 30 from a tyre with static load 300. The clamp at 0 can leave the total higher.
void assSpecificAmountOfTireLoad(tagCAR_WORK* cw) {
  float loads = 0.0f, statics = 0.0f;
  for (const tagTIRE_WORK& t : cw->tyres) {
    loads += t.load;
    statics += t.static_load;
  }
  if (statics <= 0.0f) return;
  for (tagTIRE_WORK& t : cw->tyres) t.load = std::max(t.load - t.static_load / statics * (loads - statics), 0.0f);
}

// Evens out the two diagonals. With P0 at 1000, static loads of 250 and loads 300, 200, 200, 300,
// g is 200 and each tyre moves by 50 to 250.
void assDiagonalTireLoad(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  tagTIRE_WORK* t = cw->tyres;
  const float m = P(ev, 0);
  const float g = (t[0].load + t[3].load) - (t[1].load + t[2].load);
  const float sign[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
  for (int i = 0; i < 4; ++i) t[i].load = std::max(t[i].load + sign[i] * g * t[i].static_load / m, 0.0f);
}

// Takes away up to half of each tyre's departure from its static load: none with the wheel
// straight, a quarter at 16256, half from 32512.
void assSuppressLoadShift(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const float a = std::fabs(float(ev->steer_input)) / 32512.0f;
  const float k = 0.5f * std::min(a, 1.0f);
  for (tagTIRE_WORK& t : cw->tyres) t.load -= (t.load - t.static_load) * k;
}

// Fades the grip as spin_frames runs down: 30 left of 60 halves it. A rear tyre is spared once it
// slips beyond about 45 degrees. Each call uses up one frame.
void assInduceSpin(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  if (ev->spin_frames <= 0) return;
  const float d = ev->spin_total > 0 ? float(ev->spin_frames) / float(ev->spin_total) : 0.0f;
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = cw->tyres[i];
    if (i < 2 || (t.slip_angle >= -8191 && t.slip_angle <= 8191)) t.grip *= d;
  }
  ev->spin_frames -= 1;
}

// ---------------------------------------------------------------------------------------------
// Road following
// ---------------------------------------------------------------------------------------------

void assCompulsiveMove(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  // 1. Cross-sections at the car and 1, 2, 16 and 17 course lengths ahead; where the road cannot
  // be driven the previous one stands in.
  static const int kAhead[5] = {0, 1, 2, 16, 17};
  CS_ROAD_INFO cs[5];
  // A copy, because CheckNextPlace moves it along the road.
  OnRoadPlace place = ev->place;
  // Without a cross-section here, the road values of the last call stay as they are.
  if (!GetCsRoadInfoByCsLen(&cs[0], &place, ev->road_pnum)) return;
  bool open = true;
  for (int k = 1; k < 5; ++k) {
    CheckNextPlace(&place, kAhead[k] - kAhead[k - 1]);
    // Once one step fails, open stays false, so all further sections repeat the last good one.
    open = open && IsAreaInCanRunOthCar(int32_t(place.road)) && GetCsRoadInfoByCsLen(&cs[k], &place, -1);
    if (!open) cs[k] = cs[k - 1];
  }
  // 2. How far the car has passed through its row.
  const float span = ev->row_back - ev->row_front;
  // 0 at the back edge of the row, 1 at the front: row_front 3 and row_back -1 give 0.25.
  const float t = std::fabs(span) < 0.0001f ? 0.0f : ev->row_back / span;
  // 3. Road direction.
  const float e = WrapPi(cs[1].direction - cs[0].direction);
  const float g = WrapPi(cs[2].direction - cs[0].direction);
  const float h = WrapPi(cs[2].direction - cs[1].direction);
  float dir;
  // If the road keeps turning the same way, blend toward the next section, or take its direction
  // outright when its turn is over twice the following one. If the turn largely reverses (e 0.10,
  // g 0.02), blend toward the second section, which smooths out the kink.
  if (std::fabs(g) >= std::fabs(e)) {
    dir = std::fabs(e) <= 2.0f * std::fabs(h) ? e * t + cs[0].direction : cs[1].direction;
  } else {
    dir = g * t + cs[0].direction;
  }
  ev->road_dir = uint16_t(uint32_t(Units(dir)));
  // 4. Road centre and the direction sixteen ahead.
  const _D3DVECTOR3 c0 = V(cs[0].centre), c1 = V(cs[1].centre), c16 = V(cs[3].centre), c17 = V(cs[4].centre);
  const _D3DVECTOR3 centre = Add(Scale(c1, t), Scale(c0, 1.0f - t));
  ev->road_center[0] = centre.x;
  ev->road_center[1] = centre.y;
  ev->road_center[2] = centre.z;
  // The same t as for the centre, so the aim moves on smoothly instead of jumping at each row.
  const _D3DVECTOR3 ahead = Add(Scale(c16, 1.0f - t), Scale(c17, t));
  ev->road_dir_ahead = DirAngle(ahead.x - centre.x, ahead.z - centre.z);
  // 5. The pulls act on the drift kinematics' target velocity.
  const _D3DVECTOR3 n = cw->ground.normal;
  const _D3DVECTOR3 road = RoadAxis(ev, cw);
  const _D3DVECTOR3 pre_vel = cw->predict.vel;
  const float s = Length(pre_vel);
  const int32_t rq = Wrap16(int32_t(ev->road_dir_ahead) - int32_t(ev->road_dir));
  // No pull when travelling more than 90 degrees off the road direction, or when both edge offsets
  // are equal.
  if (std::abs(Wrap16(int32_t(ev->travel_yaw) - int32_t(ev->road_dir))) <= 16383 && ev->ofs_right != ev->ofs_left) {
    auto target = [&]() { return Unit(Add(Scale(cw->body.accel, 1.0f / kFrameRate), pre_vel)); };
    // Turns the target toward the road by k but keeps the speed s, then rewrites body.accel to
    // reach it in one frame. The accel is replaced even when k is 0, and the next target() starts
    // from this result.
    auto pull = [&](_D3DVECTOR3 m, float k) {
      m = Scale(Unit(Add(m, Scale(Sub(road, m), k))), s);
      cw->body.accel = Scale(OnPlane(Sub(m, pre_vel), n), kFrameRate);
    };
    // 6. In a drift.
    _D3DVECTOR3 m = target();
    float cy = Cross(road, m).y;
    const float slip = std::sin(Rad(ev->slip_angle));
    // Outside a drift the pull grows with the square of the slip, in a drift linearly: at 30
    // degrees, 0.25 * P111 against 0.5 * P112 or P113.
    const float k = ev->drift_timer < 1 ? slip * slip * P(ev, 111) : std::fabs(slip) * (slip * cy < 0.0f ? P(ev, 112) : P(ev, 113));
    pull(m, k);
    // 7. Toward the road.
    m = target();
    cy = Cross(road, m).y;
    const int32_t v = ev->rear_slip;
    // The car heads to one side while the bend and the rear slip have the opposite sign; in a bend
    // of 257 units or more the second pull is then left out.
    const bool disagree = (cy > 0.0f && rq < 0 && v < 0) || (cy < 0.0f && rq > 0 && v > 0);
    if (!(std::abs(rq) >= 257 && disagree)) {
      const float w = ev->ofs_center;
      float r = 0.0f;
      // Share of the way from centre to edge, only while heading outward: w -3 with ofs_left 1
      // gives 0.75. Past the edge it exceeds 1.
      if (w < 0.0f && cy > 0.0f && ev->ofs_left - w > 0.0001f) r = w / (w - ev->ofs_left);
      else if (w > 0.0f && cy < 0.0f && w - ev->ofs_right > 0.0001f) r = w / (w - ev->ofs_right);
      const int32_t x = v < 1 ? std::max(int32_t(ev->slip_angle), 2 * v) : std::min(int32_t(ev->slip_angle), 2 * v);
      const float sx = std::sin(Rad(x));
      // The drift_timer factor makes this pull zero outside a drift and brings it in over 12
      // frames.
      float p = Clamp(sx * sx * P(ev, 115) * (r * P(ev, 114)) * Clamp(float(ev->drift_timer) / 12.0f, 0.0f, 1.0f) *
                          P(ev, 116),
                      0.0f, 1.0f);
      // Near or past the edge the pull may rise freely but falls by at most 0.01 a frame: from
      // 0.50, a computed 0.20 becomes 0.49.
      if (r * P(ev, 114) > 1.0f && ev->drift_timer > 0) p = Clamp(p, ev->road_pull - 0.01f, ev->road_pull + 1.0f);
      ev->road_pull = p;
      pull(m, p);
    }
  }
  // 8. The bend ahead.
  const int32_t w = ClampI(rq * -5, -16383, 16383);
  // Closes a tenth of the gap per call, at most 256 units; integer division leaves a gap below 10
  // standing.
  ev->road_curve = int16_t(ev->road_curve + ClampI((w - ev->road_curve) / 10, -256, 256));
}

// ---------------------------------------------------------------------------------------------
// Off the road
// ---------------------------------------------------------------------------------------------

void CheckWanderer(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  if (GetGameMode() == 0) return;
  const uint32_t off_road = GetNowStageLevel(int32_t(ev->place.stage)) == 0 ? 0x809Cu : 0x801Cu;
  // One wheel on a kind outside the mask is enough to count as back on the road. With wheel_kinds
  // 0 the previous state holds.
  if (ev->wheel_kinds & ~off_road) {
    const bool was = ev->wandering != 0;
    ev->wandering = 0;
    if (was) {
      // How long the car will take to cross the road at its present sideways speed.
      const _D3DVECTOR3 road = RoadAxis(ev, cw);
      const _D3DVECTOR3 vel = cw->body.vel;
      const _D3DVECTOR3 across = Sub(vel, Scale(road, Dot(vel, road)));
      const float len = Length(across);
      if (len >= kTiny) {
        // Distance to the edge the car is moving toward, turned into frames: 10 at a sideways
        // speed of 5 is two seconds' worth.
        const float edge = Cross(across, road).y >= 0.0f ? -ev->ofs_right : ev->ofs_left;
        ev->return_time = edge / len * kFrameRate;
      } else {
        ev->return_time = FLT_MAX;
      }
    }
  } else if (ev->wheel_kinds != 0) {
    ev->wandering = 1;
    ev->wander_ofs = ev->ofs_center;
  }
  if (ev->wandering) {
    // Two up per frame off the road, one down per frame on it, so 30 frames off give 60 of help.
    // wander_len keeps the peak for AssistWanderer.
    ev->wander_timer = std::min(ev->wander_timer + 2, 120);
    ev->wander_len = ev->wander_timer;
  } else {
    ev->wander_timer = std::max(ev->wander_timer - 1, 0);
  }
  if (Busy(ev) || ev->drift_timer > 0) ev->wander_timer = 0;
}

void AssistWanderer(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  // A car that came back exactly at an edge has no time to cross the road: no help then.
  if (ev->wandering != 0 || ev->wander_timer <= 0 || ev->wander_len <= 29 || !(ev->return_time > 0.0f)) return;
  const float half = float(ev->wander_len / 2);
  const float timer = float(ev->wander_timer);
  // The help swells and fades: with wander_len 60 the factor is 0 at timer 60, 1 at 30 and 0 again
  // at 0. A long return_time weakens it.
  const float f = Clamp((timer < half ? timer / half : 2.0f - timer / half) * 7.5f / ev->return_time, 0.0f, 1.0f);
  int32_t heading = ev->road_dir;
  const int32_t ahead = Wrap16(int32_t(ev->road_dir_ahead) - int32_t(ev->road_dir));
  // In a marked bend, aims halfway into it if the car left on the side whose offset has the bend's
  // sign, or at the exact centre.
  if (std::abs(ahead) > 1024 && (ev->wander_ofs == 0.0f || (ahead > 0) == (ev->wander_ofs > 0.0f)))
    heading += ahead / 2;
  const _D3DVECTOR3 up{0.0f, 1.0f, 0.0f};
  RIGID_BODY& b = cw->body;
  const float turn_vel = f * Rad(Wrap16(heading - int32_t(ev->travel_yaw)));
  const float len = Length(b.vel);
  const _D3DVECTOR3 v = OnPlane(Turn(b.vel, up, turn_vel), cw->ground.normal);
  const float vlen = Length(v);
  // Projection onto the ground shortens the vector; this restores the speed and avoids dividing by
  // zero at rest.
  b.vel = vlen > 0.0f ? Scale(v, len / vlen) : v;
  const float turn_body = f * Rad(Wrap16(heading - int32_t(uint16_t(ev->yaw))));
  // Only the three axis rows turn; the position row stays, so the car rotates in place.
  float* rows[3] = {&b.matrix._11, &b.matrix._21, &b.matrix._31};
  for (float* row : rows) {
    const _D3DVECTOR3 r = Turn(_D3DVECTOR3{row[0], row[1], row[2]}, up, turn_body);
    row[0] = r.x;
    row[1] = r.y;
    row[2] = r.z;
  }
}

// ---------------------------------------------------------------------------------------------
// Accidents, timid driving and the link-play help
// ---------------------------------------------------------------------------------------------

void SetSkillCheckTimer(tagEVWORK_CAR* ev, tagAccidentReport report) {
  // Taking the maximum never shortens a running countdown, and reports during it merge into one
  // accident.
  if ((report == 0 || report == 1) && Linked()) ev->accident_timer = std::max(ev->accident_timer, 180);
  if (report == 2) ev->accident_timer = std::max(ev->accident_timer, 120);
}

void CheckDrivingSkill(tagEVWORK_CAR* ev) {
  if (ev->accident_timer > 0) {
    ev->accident_timer -= 1;
    if (ev->accident_timer == 0) ev->accidents += 1;
  }
  const float per_level = float(ev->accidents) / float(GetNowStageLevel(int32_t(ev->place.stage)) + 1);
  const int32_t level = ClampI(ev->unskill_level, 0, 7);
  // Rises by at most one level per call and never falls.
  if (level < 7 && float(unskill_level_tbl[level]) <= per_level) ev->unskill_level = level + 1;
  if (Linked()) {
    // chicken_rate weighs at most as much as one level: level 3 with a rate of 0.5 just reaches
    // the bound.
    ev->needs_help =
        ev->handi_rate >= 0.5f && float(ev->unskill_level) / 7.0f + ev->chicken_rate / 7.0f >= 0.5f ? 1 : 0;
  } else {
    ev->needs_help = 0;
    ev->handi_rate = 0.0f;
  }
}

namespace {
// The direction of the road polygon at a course length (the first of its row); false when none.
bool RowDir(const OnRoadPlace& at, int32_t cslen, int32_t* dir) {
  const LoadColiType road = LoadColiType(at.road);
  OnRoadPlace p = at;
  // Near the ends of the road the lookup uses the end row instead of failing.
  p.cslen = int16_t(ClampI(cslen, 0, std::max(GetMaxCsLen(road), 0)));
  int32_t first, last;
  if (!GetColiPnumByCsLen(&first, &last, &p, -1)) return false;
  *dir = CopGetOfsDir(first, road);
  return true;
}
}  // namespace

void CheckChickenDriver(tagEVWORK_CAR* ev) {
  const int32_t c = ev->place.cslen;
  int32_t d0, ahead, behind;
  float sample = 1.0f;
  if (RowDir(ev->place, c, &d0) && RowDir(ev->place, c + 8, &ahead) && RowDir(ev->place, c - 8, &behind)) {
    // On road 0 opposite bends add up; elsewhere only the net turn counts, so 1500 on both sides
    // gives 3000 or 0.
    int32_t a = ev->place.road == 0 ? std::abs(Wrap16(ahead - d0)) + std::abs(Wrap16(behind - d0))
                                    : std::abs(Wrap16(ahead - behind));
    a = ClampI(a, 2048, 7680);
    sample = 1.0f - float(a - 2048) / 5632.0f;
  }
  // Falls ten times faster than it recovers, so a bend registers quickly and lingers after its
  // exit.
  ev->straightness += Clamp(sample - ev->straightness, -0.1f, 0.01f);
  if (!Busy(ev) && ev->drift_timer <= 0 && ev->total_cslen > ev->old_total_cslen && ev->straightness <= 0.9f) {
    ev->bend_frames += 1;
    if (GetVolume(9) < 192) ev->slow_frames += 1;
  }
  const float ratio = ev->bend_frames > 9 ? float(ev->slow_frames) / float(ev->bend_frames) : 0.0f;
  // Lifting off in 10% of the bend frames rates 0, in 30% rates 1. The rate gains full weight only
  // after 1000 frames: 100 slow of 500 gives 0.25.
  float rate = Clamp((ratio - 0.1f) / 0.2f, 0.0f, 1.0f);
  if (ev->bend_frames < 1000) rate *= float(ev->bend_frames) / 1000.0f;
  ev->chicken_rate = rate;
}

void AssistChickenDriver(tagEVWORK_CAR* ev) {
  if (!Linked()) {
    ev->chicken_boost = 0.0f;
    return;
  }
  if (ev->speed > 0.0001f && !ev->wall_resist && !Busy(ev) && !(ev->coli_flags & 1)) {
    const float v = ev->speed;
    // Headroom to the handicapped top speed, capped so that handi_speed plus x stays within 2
    // while handi_speed is at most 2.
    const float x = Clamp((ev->top_speed * ev->handi_speed - v) / v + 1.0f - ev->handi_speed, 0.0f,
                          std::max(2.0f - ev->handi_speed, 0.0f));
    const float target = x * ev->handi_rate * ev->chicken_rate * float(GetVolume(9)) / 255.0f *
                         (1.0f - float(GetVolume(10)) / 255.0f);
    ev->chicken_boost += Clamp(target - ev->chicken_boost, -0.02f, 0.003f);
  } else {
    ev->chicken_boost = 0.0f;
  }
  // Adds to whatever handi_speed holds, so a second call in one frame would boost twice.
  ev->handi_speed += ev->chicken_boost;
}
