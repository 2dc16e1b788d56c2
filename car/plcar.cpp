// The player-type cars: the init table, the set-up of a car and of its physics work, and the
// per-frame checks that are not physics (controls, time-up braking, slip stream, course progress,
// road offsets, histories, a linked car's prediction).
//
//  1. geometry helpers
//  2. the init table and the set-up
//  3. the per-frame checks
//  4. the race behaviour
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_body.h"
#include "car/car_coli.h"
#include "car/car_drive.h"
#include "car/coli.h"
#include "car/drive_util.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "link/link.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "select/select.h"

// ---------------------------------------------------------------------------------------------
// 1. Geometry helpers
// ---------------------------------------------------------------------------------------------

namespace {

constexpr float kMiss = 1.1920929e-7f;

// The car's lateral position to the right of the line through x running along heading b.
float RightOf(const float* x, const float* pos, float b) {
  // Heading 0 points along -z and right is +x, so the result is then the car's x minus the line's
  // x: a car at 5 beside a line at 3 is 2 to the right.
  return (x[2] - pos[2]) * std::sin(b) - (x[0] - pos[0]) * std::cos(b);
}
// Distance ahead along heading a from pos to the point x.
float Ahead(const float* x, const float* pos, float a) {
  return -((x[0] - pos[0]) * std::sin(a) + (x[2] - pos[2]) * std::cos(a));
}
// The heading of the line from `from` to `to`.
float Line(const float* from, const float* to) { return drive::Rad(Cop2dGetDir(from[0], from[2], to[0], to[2])); }

// The road's heading through a cross-section, the way the road is driven: from its back edge's
// middle toward its front edge's. The sides likewise, so a positive offset is to the right.
float RoadHeading(const CS_ROAD_INFO& info) {
  float front[3], back[3];
  for (int k = 0; k < 3; ++k) {
    front[k] = (info.front_left[k] + info.front_right[k]) * 0.5f;
    back[k] = (info.back_left[k] + info.back_right[k]) * 0.5f;
  }
  return Line(back, front);
}

template <size_t N>
void Shift(int16_t (&h)[N], int16_t now) {
  std::memmove(h + 1, h, sizeof(int16_t) * (N - 1));
  h[0] = now;
}

}  // namespace

void GetRoadOfs(tagEVWORK_CAR* car) {
  CS_ROAD_INFO info;
  // Without road data the car keeps last time's offsets and out_side.
  if (!GetCsRoadInfoByCsLen(&info, &car->place, car->road_pnum)) return;
  const float a = RoadHeading(info);
  car->ofs_center = RightOf(info.centre, car->pos, a);
  car->ofs_left = RightOf(info.front_left, car->pos, Line(info.back_left, info.front_left));
  car->ofs_right = RightOf(info.front_right, car->pos, Line(info.back_right, info.front_right));
  car->row_front = Ahead(info.front_right, car->pos, a);
  car->row_back = Ahead(info.back_right, car->pos, a);
  car->row_mid = (car->row_front + car->row_back) * 0.5f;
  // Past the right edge ofs_right turns positive and gives 2; left of the left edge ofs_left is
  // negative and gives 1. On a straight road 8 wide, a car 5 right of the centre has ofs_right 1
  // and ofs_left 9.
  if (car->ofs_right > kMiss) {
    car->out_side = 2;
  } else if (car->ofs_left < kMiss) {
    car->out_side = 1;
  } else {
    car->out_side = 0;
  }
}

void GetRoadOfs2(long pnum, OnRoadPlace* place, _D3DVECTOR3* pos, float* front, float* back) {
  CS_ROAD_INFO info;
  if (!GetCsRoadInfoByCsLen(&info, place, int32_t(pnum))) {
    *front = 4.0f;
    *back = -4.0f;
    return;
  }
  const float p[3] = {pos->x, pos->y, pos->z};
  const float a = RoadHeading(info);
  *front = Ahead(info.front_right, p, a);
  *back = Ahead(info.back_right, p, a);
}

int16_t SetOldParamBuffer(tagEVWORK_CAR* car) {
  Shift(car->hist_pitch, car->pitch);
  Shift(car->hist_yaw, car->yaw);
  Shift(car->hist_roll, car->roll);
  Shift(car->hist_vel_yaw, car->vel_yaw);
  Shift(car->hist_vel_roll, car->vel_roll);
  Shift(car->hist_slip_yaw, car->slip_yaw);
  std::memmove(car->hist_crash_ang[1], car->hist_crash_ang[0], sizeof car->hist_crash_ang[0] * 20);
  std::memcpy(car->hist_crash_ang[0], car->crash_ang, sizeof car->crash_ang);
  float sum = 0.0f;
  for (int16_t s : car->hist_slip_yaw) sum += drive::Rad(s);
  // The divisor is fixed at 21 and has to match the length of hist_slip_yaw.
  car->slip_yaw_avg = int16_t(drive::Wrap16(drive::Units(UnityRadian(sum / 21.0f))));
  return car->slip_yaw_avg;
}

// ---------------------------------------------------------------------------------------------
// 2. The init table and the set-up
// ---------------------------------------------------------------------------------------------

TAG_Car_Initial_Value_TaBLe plcar_init_val_tbl[4];

// Indexed by rank. At yaw 0 the cars face -z, so rank 0 at z -20 stands in front and each later
// rank 5 behind the one before, on alternating sides.
const float starting_grid_for_commrace[4][3] = {{2.0f, 0.0f, -20.0f}, {-2.0f, 0.0f, -15.0f}, {2.0f, 0.0f, -10.0f},
                                                {-2.0f, 0.0f, -5.0f}};
const float starting_grid_single[3] = {0.0f, 0.0f, -16.0f};

namespace {

int32_t piv_tbl_ptr = 0;  // next row to fill
int32_t piv_set_ptr = 0;  // next row to use

constexpr float kRpm = 9.549296f;  // radians a second to revolutions a minute

float Spec(const tagEVWORK_CAR* car, int n, bool rear = false) { return drive::P(car, n, rear); }

}  // namespace

// Has to run before a race's rows are set: it rewinds both counters, though the old rows stay in
// the table.
int32_t InitPlCarInitValTblPtr() {
  piv_tbl_ptr = piv_set_ptr = 0;
  std::memset(d_spd_buffer, 0, sizeof d_spd_buffer);
  return 0;
}

// The table holds four rows; a fifth is refused rather than written past the table.
void SetEvPlCarInitValTbl(int32_t event, uint8_t node, int32_t kind, uint8_t colour, CarCondFlag flags) {
  if (piv_tbl_ptr >= 4) return;
  plcar_init_val_tbl[piv_tbl_ptr++] = TAG_Car_Initial_Value_TaBLe{event, flags, kind, node, colour};
}

int32_t TakePlCarInitValRow(TAG_Car_Initial_Value_TaBLe* out) {
  if (piv_set_ptr >= piv_tbl_ptr) {
    // A request that finds no row still uses up its place: with two rows filled and used, a third
    // request moves the counter to 3, and a row filled afterwards at index 2 is passed over.
    if (piv_set_ptr < 4) ++piv_set_ptr;
    return 0;
  }
  *out = plcar_init_val_tbl[piv_set_ptr++];
  return 1;
}

// CarInit comes first because the row and the later lines overwrite its defaults, and the row's
// kind has to be in place before GetOthcarInfoTable reads it. Without a specification the engine
// speed and wheel places stay as CarInit left them.
void CommonPlCarInit(tagEVWORK_CAR* car) {
  CarInit(car);
  // A row asked for before it was filled leaves the CarInit defaults.
  if (piv_set_ptr < piv_tbl_ptr) {
    const TAG_Car_Initial_Value_TaBLe& row = plcar_init_val_tbl[piv_set_ptr];
    car->event_id = row.event_id;
    SetCarCondFlag(car, row.flags);
    car->node = row.node;
    car->kind = int8_t(row.kind);
    car->colour = row.colour;
  }
  if (piv_set_ptr < 4) ++piv_set_ptr;
  SetCarSpecTbl(car);
  if (car->spec) SetCarShiftTbl(car);
  InitHandicap(car);
  InitSteeringAngleBuffer();
  car->gear = 1;
  if (car->spec) {
    car->engine_speed = Spec(car, 74);
    car->rpm_disp = car->rpm_old = car->rpm = int32_t(Spec(car, 74) * kRpm);
    for (int i = 0; i < 4; ++i) {
      const _D3DVECTOR3 w = GetTirePosition(car, i);
      car->wheel_pos[i][0] = w.x;
      car->wheel_pos[i][1] = w.y;
      car->wheel_pos[i][2] = w.z;
    }
  }
  car->crash_left = car->crash_time = 0.0f;
  car->crash_elapsed = FLT_MAX;
  car->crash_flags = uint16_t(1u << kCrushKindShift);
  std::memset(car->crash_ofs, 0, sizeof car->crash_ofs);
  std::memset(car->crash_ang, 0, sizeof car->crash_ang);
  car->stiff_left = 0.0f;
  car->part_angle = 0.0f;
  car->crash_frames = 0x7FFFFFFF;
  car->place.stage = 0;
  car->traffic_bytes[2] = car->traffic_bytes[3] = 0;
  if (const tagOthcarInfo* info = GetOthcarInfoTable(car->kind)) {
    car->vib_amp = info->vib_amp / 2.0f;
    car->info_a = info->body_type;
    car->info_b = info->body_layout;
    car->info_c = info->speed_class;
  }
  car->coli_word = 0;
  car->return_time = FLT_MAX;
  car->lead_car = car->follow_car = nullptr;
  car->target_car = car->car_id4 = kEventNone;
  car->light_rate = 1.0f;
  car->skid_timer = car->hit_timer = 0;
  car->disp_offset = 0.0f;
  car->recover_frames = 0;
  car->body_alpha = 1.0f;
  car->body_fade = 0;
  car->needs_help = car->slow_frames = car->bend_frames = 0;
  car->chicken_rate = car->chicken_boost = 0.0f;
  car->straightness = 1.0f;
  car->shift_warn_timer = car->shift_warn = car->auto_shift = 0;
  car->wander_timer = car->wander_len = car->wandering = 0;
  car->wander_ofs = 0.0f;
}

void PlCarPhWorkInit(tagEVWORK_CAR* car, tagCAR_WORK* cw) {
  // Clearing comes before InitRigidBody, which keeps restitution and friction and so finds them 0,
  // and before the tyre pointers, which it would wipe.
  std::memset(static_cast<void*>(cw), 0, sizeof *cw);
  InitRigidBody(&cw->body);
  for (int i = 0; i < 4; ++i) cw->tyre[i] = &cw->tyres[i];
  // Without a specification the body keeps unit mass, and the car is neither put on the ground nor
  // given its rotation here.
  if (!car->spec) return;
  // 2, 3. The wheels carry the static loads and roll at the car's speed.
  const float m = Spec(car, 0), p7 = Spec(car, 7);
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK* t = cw->tyre[i];
    const bool rear = drive::Rear(i);
    // P7 is the front to rear load ratio, and each axle's share is halved between its tyres. With
    // m 1200 and P7 1.5 a rear tyre carries 240 and a front one 360, together 1200.
    t->sus_force = t->load = t->static_load = rear ? m / (p7 + 1.0f) / 2.0f : m / (1.0f / p7 + 1.0f) / 2.0f;
    // The car's speed is per step, the tyre values per second: 0.5 a step is 30.1 a second, and a
    // radius of 0.3 turns that into about 100 radians a second. A zero radius gives a wheel at
    // rest.
    t->ground_speed = car->speed * drive::kFrameRate;
    const float radius = Spec(car, 38, rear);
    t->wheel_speed = radius > 0.0f ? t->ground_speed / radius : 0.0f;
    t->circle_rate = 1.0f;
    t->fwd = _D3DVECTOR3{0.0f, 0.0f, -1.0f};
  }
  // 4, 5.
  RIGID_BODY& b = cw->body;
  b.mass = m;
  b.inv_mass = 1.0f / m;
  // P1 to P3 are inertia per unit of mass. None of them, nor the mass, may be 0, since the
  // inverses are taken directly.
  b.inertia = _D3DVECTOR3{m * Spec(car, 1), m * Spec(car, 2), m * Spec(car, 3)};
  b.inv_inertia = _D3DVECTOR3{1.0f / b.inertia.x, 1.0f / b.inertia.y, 1.0f / b.inertia.z};
  // The z part moves forward, toward -z, as the front load grows: with P4 2.5 and P7 1.5 it is
  // 0.09 + 1.0 - 1.25 = -0.16, and with P7 1 it is 0.09.
  cw->cg = _D3DVECTOR3{0.0f, Spec(car, 8), 0.09f + Spec(car, 4) / (1.0f + p7) - Spec(car, 4) / 2.0f};
  CalcSusPosition(car, cw);
  // 6. Extents and the four lower corners as collision points.
  const float w = std::fabs(Spec(car, 90));
  cw->body_left = -w;
  cw->body_right = w;
  cw->body_y0 = Spec(car, 91);
  cw->body_y1 = Spec(car, 92);
  cw->body_front = Spec(car, 93);
  cw->body_rear = Spec(car, 94);
  cw->coli.count = 4;
  const float z[4] = {cw->body_front, cw->body_front, cw->body_rear, cw->body_rear};
  // Odd points are on the right and the first two at the front. They are taken relative to cg
  // because GamePlCar_Ctrl puts the body's origin there.
  for (int i = 0; i < 4; ++i)
    cw->coli.pos[i] = _D3DVECTOR3{((i & 1) ? w : -w) - cw->cg.x, cw->body_y0 - cw->cg.y, z[i] - cw->cg.z};
  // 7. On the ground.
  _D3DVECTOR3 pos{car->pos[0], 0.0f, car->pos[2]};
  GetYPositionProg(kYPosPlane, &pos, nullptr, nullptr, nullptr);
  car->pos[1] = pos.y;
  // 8.
  drive::AngleMatrix(car->yaw, car->pitch, car->roll, &car->rot);
  b.matrix = car->rot;
  b.matrix.m[3][0] = car->pos[0];
  b.matrix.m[3][1] = car->pos[1];
  b.matrix.m[3][2] = car->pos[2];
  mxGetUnitMatrix(&cw->contact);
}

// ---------------------------------------------------------------------------------------------
// 3. The per-frame checks
// ---------------------------------------------------------------------------------------------

void OperationInput(tagEVWORK_CAR* car) {
  if (GetCurrentMode() == MODE_START) {
    car->accel = car->brake = 0;
    car->flash_button = 0;
    car->flash_timer = 0;
    car->steer_input = 0;
    return;
  }
  // After more than 120 reverse frames, about two seconds, the car is braked fully and the
  // steering keeps its last value.
  if (car->reverse_frames < 121) {
    car->accel = GetVolume(9);
    car->brake = car->stiff_left > 0.0f ? 255 : GetVolume(10);
    // The control's value becomes the high byte of the steering input: 64 gives 16384. It must lie
    // in -128 to 127 to fit.
    car->steer_input = int16_t(GetVolume(8) * 256);
    const bool held = SwitchNow(16) != 0;
    car->flash_button = held ? 1 : 0;
    if (held && car->flash_timer == 0) car->flash_timer = 30;
  } else {
    car->accel = 0;
    car->brake = 255;
  }
}

// Slows the car toward rest as the timer runs out. Above 60 it does nothing; from 60 down the
// throttle is shut, and below 11 the steering is centred too.
void ControlTimeUpBraking(tagEVWORK_CAR* car, tagCAR_WORK* cw) {
  const int32_t t = GetGameTimer();
  if (t >= 61) return;
  if (t < 11) car->steer_input = 0;
  car->accel = 0;
  if (t <= 0) {
    car->brake = 255;
    return;
  }
  // Compares the deceleration needed to stop in t steps with gravity times P80; 3624.04 is 60.2
  // squared and turns per-step values into per-second ones. Speed 0.5 with 30 steps left needs
  // about 60.4. A lower need still brakes with at least 10.
  car->brake = car->speed / float(t) * 3624.04f > drive::kGravity * Spec(car, 80) ? 255 : std::max(car->brake, 10);
  RIGID_BODY& b = cw->body;
  // Taking 1/t of the speed each step leads in a straight line to rest: with speed_delta 0, a
  // speed of 30 with 3 steps left goes to 20, 10 and 0. A negative speed_delta makes the cut
  // smaller.
  const float len = drive::Length(b.vel);
  // Never more than the whole speed: the car comes to rest, it does not roll back.
  const float loss = std::fmin(len / float(t) + drive::kFrameRate * car->speed_delta, len);
  if (loss > 0.0f) b.vel = drive::Sub(b.vel, drive::Scale(drive::Unit(b.vel), loss));
  if (t > 1) {
    const float a = drive::Rad(car->road_dir);
    // The road direction is laid into the ground plane, so a slope does not count as sideways
    // motion; then 1/t of the sideways part is removed, a quarter with 4 steps left.
    const _D3DVECTOR3 d = drive::Unit(drive::OnPlane(_D3DVECTOR3{-std::sin(a), 0.0f, -std::cos(a)}, cw->ground.normal));
    const _D3DVECTOR3 across = drive::Sub(b.vel, drive::Scale(d, drive::Dot(b.vel, d)));
    b.vel = drive::Sub(b.vel, drive::Scale(across, 1.0f / float(t)));
  }
  // The velocity was changed directly, so mom has to follow before a contact force is worked out
  // from it.
  b.mom = drive::Scale(b.vel, b.mass);
}

// Finds the car ahead with the strongest tow and builds this car's slip stream from it. Each
// candidate's strength is a product of four factors, so a single 0 rules it out.
void CheckSlipStream(tagEVWORK_CAR* car) {
  const float cos20 = std::cos(drive::kPi / 9.0f), cos5 = std::cos(drive::kPi / 36.0f);
  const _D3DVECTOR3 pos{car->pos[0], car->pos[1], car->pos[2]};
  const _D3DVECTOR3 um = drive::Unit(_D3DVECTOR3{car->move[0], car->move[1], car->move[2]});
  float best = 0.0f;
  int32_t best_car = -1;
  for (EventID id = EV_CAR01 + 1; id <= EV_CAR24; ++id) {
    if (CheckEventOpen(id) != 2) continue;
    auto* o = static_cast<tagEVWORK_CAR*>(GetEventWork(id));
    if (o == nullptr || o == car || (o->flags & kCarGhost)) continue;
    const _D3DVECTOR3 to = drive::Sub(_D3DVECTOR3{o->pos[0], o->pos[1], o->pos[2]}, pos);
    const float d = drive::Clamp(drive::Length(to), 10.0f, 50.0f);
    const _D3DVECTOR3 uo = drive::Unit(_D3DVECTOR3{o->move[0], o->move[1], o->move[2]});
    // Full strength up to 10 away and none from 50; 30 away gives 0.5.
    const float f_dist = 1.0f - (d - 10.0f) / 40.0f;
    const float f_speed = std::fmin(float(o->kmh) / 300.0f, 1.0f);
    const float f_dir = drive::Clamp(drive::Dot(um, uo), 0.0f, 1.0f);
    // Compares the other car's heading with the direction to it: 1 within 5 degrees, 0 beyond 20.
    // A car behind gives a negative cosine and so 0.
    const float f_ahead = drive::Clamp((drive::Dot(uo, drive::Unit(to)) - cos20) / (cos5 - cos20), 0.0f, 1.0f);
    const float s = f_dist * f_speed * f_dir * f_ahead;
    // The mark counts down on each pass and is renewed to 180 for the strongest car so far in the
    // loop, so more than one can be marked. The slip limit of 1500 is about 8.2 degrees.
    if (o->slipstream_mark > 0) o->slipstream_mark = int16_t(o->slipstream_mark - 1);
    if (s > best) {
      if (s > 0.18f && std::abs(int32_t(car->slip_yaw)) < 1500) o->slipstream_mark = 180;
      best = s;
      best_car = id;
    }
  }
  car->slipstream_max = best;
  car->slipstream_car = best_car;
  const float s = best * (1.0f - float(car->brake) / 255.0f) * float(car->accel) / 255.0f *
                  std::cos(drive::Rad(car->slip_angle));
  int32_t n = car->slipstream_count;
  float& e = car->slipstream;
  // The value climbs as n * s / 180, so a steady s of 0.36 is reached after 180 steps, at 0.002 a
  // step. When s drops to 0, taking away e / n with a falling n brings the value down in a
  // straight line. n stays within 180 and fits the byte.
  if (float(n + 1) * s / 180.0f > e) {
    n = std::min(n + 1, 180);
    e = float(n) * s / 180.0f;
  } else if (n > 0) {
    e -= e / float(n);
    --n;
  } else {
    e = 0.0f;
  }
  car->slipstream_count = uint8_t(n);
}

// Replaces the speed, gear, engine and wheel values that the driving step worked out, so it has to
// run after CommonPlCar. A level of 0 leaves the car alone, and the car is never set slower than
// old_speed.
void HAM_Nos_SetSpeed(tagEVWORK_CAR* car, tagCAR_WORK* cw) {
  const float level = HAM_NosGetLevel();
  if (level <= 0.0f || !car->spec) return;
  car->speed = std::fmax(level * 2.7685494f, car->old_speed);
  _D3DVECTOR3 dir = drive::Unit(_D3DVECTOR3{car->move[0], car->move[1], car->move[2]});
  if (drive::Length(dir) <= 0.0f) dir = _D3DVECTOR3{-std::sin(drive::Rad(car->yaw)), 0.0f, -std::cos(drive::Rad(car->yaw))};
  car->move[0] = dir.x * car->speed;
  car->move[1] = dir.y * car->speed;
  car->move[2] = dir.z * car->speed;
  car->gear = CarSpecInt(car->spec, 56);
  car->engine_speed = Spec(car, 75);
  car->rpm_disp = car->rpm_old = car->rpm = int32_t(Spec(car, 75) * kRpm);
  car->clutch = 255;
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK* t = cw->tyre[i];
    t->ground_speed = car->speed * drive::kFrameRate;
    const float r = Spec(car, 38, drive::Rear(i));
    t->wheel_speed = r > 0.0f ? t->ground_speed / r : 0.0f;
  }
}

// total_cslen is a running length, modulo 65536, that carries on across the joins of course and
// branch, where cslen starts over; cslen_offset holds the difference.
void CarCalcTotalCsLen(tagEVWORK_CAR* car) {
  const int32_t here = int32_t(uint16_t(car->place.cslen));
  // Course lengths are 16-bit: the step is read across the wrap.
  const int32_t d = drive::Wrap16(int32_t(car->cslen_offset) - int32_t(car->total_cslen) + here);
  const int32_t l0 = GetMaxCsLen(0), l1 = GetMaxCsLen(1);
  // Crossing the join one way wraps back by the length left behind, the other way forward.
  const bool branch = car->place.road != 0;
  const int32_t back_len = branch ? l0 : l1, fwd_len = branch ? l1 : l0;
  if (back_len != 0 && d < -back_len / 2) {
    // A step below minus half the length means cslen began again at 0. With l0 1000, going from
    // 998 on the course to 5 on the branch reads as -993, so the offset grows by 1001 and the
    // total goes from 998 to 1006. The 1 counts position 0.
    car->cslen_offset = int16_t(car->cslen_offset + back_len + 1);
  } else if (fwd_len != 0 && d > fwd_len / 2) {
    car->cslen_offset = int16_t(car->cslen_offset - (fwd_len + 1));
  }
  car->old_total_cslen = car->total_cslen;
  car->total_cslen = uint16_t(here + car->cslen_offset);
}

namespace {

// One set of values serves every call, so calls for two different cars would disturb each other.
int32_t stage_level = -1;
int32_t stage_start_length = 0;
int32_t stage_total_buffer = 0;   // the cslen_offset the start length was taken from
int32_t stage_total_length = 0;
int32_t stage_current_length = 0;  // the course length the total was taken from

}  // namespace

int32_t CarCalcCurrentStageProgress(tagEVWORK_CAR* car) {
  const int32_t level = GetNowStageLevel(int32_t(car->place.stage));
  const bool course = car->place.road == 0;
  const bool new_level = level != stage_level;
  const int32_t length = car->place.road < 4 ? GetMaxCsLen(LoadColiType(car->place.road)) : 0;
  // A changed offset restarts the stage on the course alone; on a branch of the same level the old
  // start is kept, so progress runs on across the fork.
  if (new_level || (course && car->cslen_offset != stage_total_buffer)) {
    stage_start_length = car->cslen_offset;
    stage_total_buffer = car->cslen_offset;
  }
  if (new_level || (course && length != stage_current_length)) {
    stage_current_length = length;
    // Short of the last stage the course's end is 243 before the stage's end.
    stage_total_length = level == GetLastStageLevel() ? length : length + 243;
  }
  stage_level = level;
  // A course length of 757 before the last stage counts as 1000, so 500 past the start is 0.5; a
  // length of 0 gives 0.
  car->stage_progress =
      stage_total_length > 0 ? float(int32_t(car->total_cslen) - stage_start_length) / float(stage_total_length) : 0.0f;
  return level;
}

void MakeCarmtx(tagEVWORK_CAR* car) { mxLoadMatrix33on44(&car->rot); }

// Shifts the car along its move by lead_time steps, which a whole-step error estimate and
// lead_target adjust on each call.
void ExpectFuturePos(tagEVWORK_CAR* car) {
  const _D3DVECTOR3 move{car->move[0], car->move[1], car->move[2]};
  const float s = drive::Length(move);
  if (s > 0.0001f) {
    const _D3DVECTOR3 e{car->pos[0] - (car->old_pos[0] - car->link_err[0]) - move.x,
                        car->pos[1] - (car->old_pos[1] - car->link_err[1]) - move.y,
                        car->pos[2] - (car->old_pos[2] - car->link_err[2]) - move.z};
    const float k = std::nearbyint(drive::Length(e) / s);
    // The drift toward the target is at most 0.02 a call, so a gap of 1 takes 50 calls to close.
    car->lead_time += drive::Clamp(car->lead_target - car->lead_time, -0.02f, 0.02f);
    // At low speed the ratio of error to move grows large, so k is used only above about 4.17
    // units a second.
    if (s > 0.06921373f) car->lead_time += drive::Length(e) > drive::Dot(move, e) ? k : -k;
    car->lead_time = drive::Clamp(car->lead_time, -8.0f, 8.0f);
    for (int i = 0; i < 3; ++i) car->pos[i] += car->move[i] * car->lead_time * car->handi_speed;
  }
  const auto* player = static_cast<const tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  if (player && player != car && player->place.road == car->place.road && player->place.stage == car->place.stage) {
    _D3DVECTOR3 p{car->pos[0], car->pos[1], car->pos[2]};
    uint32_t mask = 1;
    GetYPositionProg(kYPosSmooth2, &p, nullptr, nullptr, &mask);
    if (!(mask & 1u)) car->pos[1] = p.y;
  }
}

// Where the car starts: by its link rank in a linked race, else the single cabinet's place. A
// node or rank outside the grid (a peer's answer) takes the single cabinet's place.
const float* PlCarStartPosition(const tagEVWORK_CAR* car) {
  if (CommRace_GetEntryNodes() <= 1 || car->node > 3) return starting_grid_single;
  const int32_t rank = CommRace_GetRank(car->node);
  return rank >= 0 && rank < 4 ? starting_grid_for_commrace[rank] : starting_grid_single;
}

// ---------------------------------------------------------------------------------------------
// 4. The race behaviour
// ---------------------------------------------------------------------------------------------

namespace {

// The copied tyre pointers still lead to car_work's tyres, so the saved values must be read from
// tyres.
tagCAR_WORK scripted_copy;

}  // namespace

// The shared set-up comes first, and the grid place, zero angles and zero speed overwrite what it
// left. SetOldParamBuffer comes last so that the first history entry has the final angles.
void GamePlCar_Init(void* work) {
  auto* car = static_cast<tagEVWORK_CAR*>(work);
  CommonPlCarInit(car);
  PlCarPhWorkInit(car, &car_work);
  CalcGroundColiFaceInit(car, &car_work);
  car->transmission = evwork_sel.mission == 1 ? 1 : 0;
  car->driver = evwork_sel.main_driver;
  car->two_drivers = evwork_sel.driver_count == 1 ? 1 : 0;
  car->pitch = car->yaw = car->roll = 0;
  std::memcpy(car->pos, PlCarStartPosition(car), sizeof car->pos);
  std::memcpy(car->disp_pos, car->pos, sizeof car->disp_pos);
  car->old_speed = car->speed = 0.0f;
  InitCarCollision(car);
  InitPlCarShadow(car);
  InitPlCarEnvMap(car);
  SetOldParamBuffer(car);
}

void GamePlCar_Ctrl(void* work) {
  auto* car = static_cast<tagEVWORK_CAR*>(work);
  tagCAR_WORK* cw = &car_work;
  // 1. A scripted scene keeps the wheels as it set them.
  const bool scripted = (car->coli_flags & (kCarColiScripted >> 16)) != 0;
  if (scripted) scripted_copy = *cw;
  // 2, 3.
  if (car->hit_timer > 0) car->hit_timer = int8_t(car->hit_timer - 1);
  std::memcpy(car->old_pos, car->pos, sizeof car->old_pos);
  car->old_pitch = car->pitch;
  car->old_yaw = car->yaw;
  car->old_roll = car->roll;
  car->old_place = car->place;
  car->crash_flags = uint16_t(car->crash_flags & ~1u);
  // 4. The fork taken on this stage level, and the path of the branch road.
  const int32_t fork = GetBranchRecord(GetNowStageLevel(int32_t(car->place.stage)));
  car->branch_flags = uint8_t((car->branch_flags & ~3u) | (uint32_t(fork) & 3u));
  if (car->place.road == 0) {
    car->place.path_id = 0;
  } else {
    car->place.path_id = fork == 0 ? 100u : fork == 1 ? 101u : uint32_t(-1);
  }
  // 5. The body from the pose and the move (collisions since the last step change the move).
  RIGID_BODY& b = cw->body;
  b.matrix = car->rot;
  const _D3DVECTOR3 pos{car->pos[0], car->pos[1], car->pos[2]};
  // The centre of gravity's offset turned to the world by rot, whose rows are the body's axes. The
  // body's origin goes there, not to car->pos.
  const _D3DVECTOR3 cg{cw->cg.x * car->rot.m[0][0] + cw->cg.y * car->rot.m[1][0] + cw->cg.z * car->rot.m[2][0],
                       cw->cg.x * car->rot.m[0][1] + cw->cg.y * car->rot.m[1][1] + cw->cg.z * car->rot.m[2][1],
                       cw->cg.x * car->rot.m[0][2] + cw->cg.y * car->rot.m[1][2] + cw->cg.z * car->rot.m[2][2]};
  b.matrix.m[3][0] = pos.x + cg.x;
  b.matrix.m[3][1] = pos.y + cg.y;
  b.matrix.m[3][2] = pos.z + cg.z;
  b.matrix.m[3][3] = 1.0f;
  b.vel = _D3DVECTOR3{car->move[0] * drive::kFrameRate, car->move[1] * drive::kFrameRate,
                      car->move[2] * drive::kFrameRate};
  b.mom = drive::Scale(b.vel, b.mass);
  mxPushMatrix();
  // 6.
  OperationInput(car);
  // The order matters: the time-up braking overrides the controls just read, and the slip stream
  // uses the pedals that result, all before the driving step.
  ControlTimeUpBraking(car, cw);
  CheckSlipStream(car);
  CheckShiftWarning(car);
  CheckWanderer(car, cw);
  DrivingControl(car, cw);
  CommonPlCar(car, cw);
  mxPopMatrix();
  // 7-9.
  CarCalcTotalCsLen(car);
  // Needs the total_cslen that CarCalcTotalCsLen has just updated.
  CarCalcCurrentStageProgress(car);
  car->place.lane = 0;
  car->rank = uint8_t(CommRace_GetRank(car->node));
  if (GetGameMode() == 2 && GetNowHeartCalcMode() == 18) HAM_Nos_SetSpeed(car, cw);
  SetOldParamBuffer(car);
  // 10.
  if (scripted) {
    // The driving step works on the same wheels, so the saved spin goes back to all four and the
    // saved steering angle to the front two.
    for (int i = 0; i < 4; ++i) {
      cw->tyres[i].spin = scripted_copy.tyres[i].spin;
      if (i < 2) cw->tyres[i].steer = scripted_copy.tyres[i].steer;
    }
  }
}

void GamePlCar_Disp(void* work) {
  auto* car = static_cast<tagEVWORK_CAR*>(work);
  DispPlCar(car);
  DebugDisp(car, &car_work);
}

void GamePlCar_Dest(void* work) {
  auto* car = static_cast<tagEVWORK_CAR*>(work);
  ExitPlCarEnvMap(car);
  ExitPlCarShadow(car);
}
