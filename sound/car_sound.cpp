// Car, crowd and ambient sound control (see sound/car_sound.h).
//
// Sections:
//   1. tables and state
//   2. the player's parameters
//   3. engine, skid, road surface and wall
//   4. other cars and pass-by effects
//   5. the car-sound frame and the ambience
//   6. the crowd
//   7. PC build
#include "sound/car_sound.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "car/car.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/race.h"
#include "render/dx_math.h"
#include "render/particle.h"
#include "sound/sound.h"
#include "traffic/traffic.h"

// ---- 1. tables and state ------------------------------------------------------------------------

namespace {

// Closing step of the table: any revs from 9800 up to just below this fall into the last interval,
// so RevStep answers 127 for them and 128 only at or beyond it.
constexpr float kRevTop = 100000.0f;

// Built at compile time from runs of even spacing, so the steps are 20 to 50 apart at low and
// middle revs and 100 to 200 apart higher up. The float loop counters are exact because every
// value is a small whole number; a fractional spacing could gain or lose an entry and shift all
// later indices.
struct RevTable {
  float v[kRevSoundSteps];
  constexpr RevTable() : v() {
    int i = 0;
    v[i++] = 0.0f;
    v[i++] = 1100.0f;
    for (float r = 1125.0f; r <= 1500.0f; r += 25.0f) v[i++] = r;   // to index 17
    for (float r = 1520.0f; r <= 1640.0f; r += 20.0f) v[i++] = r;   // to index 24
    v[i++] = 1680.0f;
    v[i++] = 1700.0f;
    v[i++] = 1750.0f;
    for (float r = 1775.0f; r <= 2000.0f; r += 25.0f) v[i++] = r;   // to index 37
    for (float r = 2050.0f; r <= 4000.0f; r += 50.0f) v[i++] = r;   // to index 77
    for (float r = 4100.0f; r <= 8000.0f; r += 100.0f) v[i++] = r;  // to index 117
    for (float r = 8200.0f; r <= 9800.0f; r += 200.0f) v[i++] = r;  // to index 126
    v[i++] = kRevTop;
  }
};
constexpr RevTable kRevTable;
// Pins the last index of each run. Changing a run's bounds without keeping its length moves the
// later steps, and with them the control values PlayEngine derives from the index.
static_assert(kRevTable.v[17] == 1500.0f && kRevTable.v[24] == 1640.0f && kRevTable.v[37] == 2000.0f &&
                  kRevTable.v[77] == 4000.0f && kRevTable.v[117] == 8000.0f && kRevTable.v[126] == 9800.0f &&
                  kRevTable.v[127] == kRevTop,
              "engine speed steps");

}  // namespace

const float rev_sound_tbl[kRevSoundSteps] = {
#define R(i) kRevTable.v[i]
#define R8(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7)
    R8(0),  R8(8),  R8(16), R8(24), R8(32), R8(40), R8(48), R8(56),
    R8(64), R8(72), R8(80), R8(88), R8(96), R8(104), R8(112), R8(120),
#undef R8
#undef R
};

// Each row is a mask of surface bits, a cue and a volume factor. PlayRoadCondition takes the first
// row that shares a bit with the tyre's attribute, so order is priority: 0x204 matches both 0x8004
// and 0x200, and the earlier row gives cue 0x2 with factor 1.7.
const IcsSurfaceRow ics_road_table[kIcsRoadRows] = {
    {0x2800, 0x100A5, 1.3f},   {0x101000, 0x100A6, 1.3f}, {0x8004, 0x2, 1.7f},       {0x200010, 0x1, 1.5f},
    {0x8008, 0x100A8, 2.0f},   {0x200, 0x100A9, 1.3f},    {0x800000, 0x100AA, 0.5f}, {0x2000000, 0x100AA, 1.1f},
    {0x80, 0x100A7, 1.6f},     {0x400000, 0x100A7, 0.7f},
};

// Same layout and first-match rule as the road table. The factor scales a full volume of 127, so
// 0.56 gives 71 and 0.448 gives 56.
const IcsSurfaceRow ics_wall_table[kIcsWallRows] = {
    {0x20, 0x3, 0.56f},        {0x1000000, 0x100AB, 0.448f}, {0x80000, 0x100AB, 0.56f},
    {0x20000, 0x100AE, 0.56f}, {0x10000, 0x100AF, 0.56f},    {0x40000, 0x100B0, 0.56f},
};

// Indexed by CarSound::one_shot; 0 means no sound, and PlayCarSound does not look that entry up.
const uint32_t one_shot_se_tbl[7] = {0, 0x10051, 0x1003E, 0x1001C, 0x10052, 0x10051, 0x10051};
// Two entries per car kind, read at kind * 2 plus the side: kind 3 on side 1 is entry 7, 0x10095.
const uint32_t one_shot_pass_se_tbl[kCarSoundKinds * 2] = {0x10090, 0x10091, 0x10096, 0x10097,
                                                           0x10096, 0x10097, 0x10094, 0x10095};

CarSound::CarSound() { Clear(); }

// Zero bytes stand for 0.0f and empty car slots here. The type must stay plain data: a virtual
// function or an owning member would be overwritten by this.
void CarSound::Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

namespace {

constexpr int32_t kOtherCars = EV_CAR24 - EV_CAR01;  // events 10 to 32
// The master level starts at 0.09 and gains 0.004 on each of 70 frames, ending at 0.37. The volume
// examples below use that final level.
constexpr float kMasterStart = 0.09f;
constexpr float kMasterStep = 0.004f;
constexpr int32_t kMasterRamp = 70;
// Two degrees in radians, so a full swing of the crowd takes 180 steps.
constexpr float kCheerStep = 0.03490656f;
constexpr float kPi = 3.14159265358979f;
constexpr float kSoundSpeed = 340.0f;
constexpr int32_t kPitchLimit = 12000;
constexpr float kPassMinSpeed = 1.0f;  // units a second

// Channels.
enum : int32_t {
  kChEngineLoad = 0, kChEngineOff = 1, kChCheer = 2, kChSkid = 3, kChRoadRight = 4, kChRoadLeft = 5,
  kChWall = 6, kChEnCar0 = 8, kChEnCar1 = 9, kChAmbience = 10,
};

CarSound plcar_sound;
WallSound wall_sound{-1, 0.0f, 0.0f, 0.0f};
// Set once a pass-by sound has been queued for a car, so the same pass is not sounded again on the
// next frame. Indexed by event - EV_CAR01 - 1, since the player's own event has no entry.
uint8_t pass_flag[kOtherCars];
int32_t road_cue[2] = {-1, -1};  // last cue per side: 0 left, 1 right
// Scales the engine, skid and road volumes; the wall, the other cars and the crowd do not use it.
float engine_master = 0.0f;
int32_t engine_ramp = 0;
int32_t car_frame = 0;
// One flag each for the start, goal and ending modes, so that their crowd values are set on the
// first call in the mode and a later setter call is not overwritten.
int32_t cheer_flags[3];
int32_t cheer_param = 0;
int32_t cheer_volume = 0;
int32_t cheer_frame = 0;
float cheer_phase = 0.0f;

// A float as an integer within [lo, hi], truncated toward zero; NaN gives lo.
int32_t Bound(float v, int32_t lo, int32_t hi) {
  // Both tests are negated so that NaN fails the first one. They come before the cast because
  // converting a float outside the integer's range is undefined.
  if (!(v >= float(lo))) return lo;
  if (!(v <= float(hi))) return hi;
  return int32_t(v);
}
int32_t Volume(float v) { return Bound(v, 0, 127); }
int32_t Control(float v) { return Bound(v, 0, 1000); }
int32_t Pan(float v) { return Bound(v, -64, 63); }

// NaN fails both comparisons and comes back unchanged, so a caller that may hold one must deal
// with it first, as PlayEngine does.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
using vec::Dot;
bool Finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool Running(int32_t event) { return CheckEventOpen(event) == 2; }
// No range check: the event must lie within EV_CAR01 to EV_CAR24. The pointer is returned whether
// or not the event runs, so callers test Running before reading through it.
tagEVWORK_CAR* Car(int32_t event) { return &evwork_car[event - EV_CAR01]; }

void Silence(int32_t channel) {
  SetIcsQueue(channel, ICS_VOLUME, 0);
  SetIcsQueue(channel, ICS_CONTROL, 0);
}

// The first step of the engine table above r (1 to 127), or 128 when none is.
int32_t RevStep(float r) {
  // Starts at 1 so that k - 1 is a valid index for PlayEngine's interpolation. The test is strict:
  // 1125 itself gives 3, the step of 1150. NaN is below no step and gives 128.
  for (int32_t k = 1; k < kRevSoundSteps; ++k)
    if (rev_sound_tbl[k] > r) return k;
  return kRevSoundSteps;
}

// A specification pointer is one of the variants' P0 entries (the car's set-up chose it).
bool SpecOk(const CarSpecValue* spec) {
  return spec >= car_spec_source && spec < car_spec_source + kCarSpecVariants;
}

// The distance along the road from b to a (positive: a ahead), read across the 16-bit wrap.
int32_t Ahead(uint16_t a, uint16_t b) { return int32_t(int16_t(uint16_t(a - b))); }

}  // namespace

// ---- 2. the player's parameters -----------------------------------------------------------------

namespace sound {

// Meant for one call per frame: the old throttle and old tyre attributes are taken from the
// previous call's values before these are replaced, and the crash sounds are matched to exact
// frame numbers. Movement per frame is multiplied by 60 to give units a second.
void MakePlcarParam(CarSound* cs, const tagEVWORK_CAR* car, const tagCAR_WORK* physics) {
  for (int i = 0; i < 3; ++i) {
    cs->pos[i] = car->pos[i];
    cs->vel[i] = car->move[i] * 60.0f;
  }
  cs->x_axis[0] = car->disp_matrix._11;
  cs->x_axis[1] = car->disp_matrix._12;
  cs->x_axis[2] = car->disp_matrix._13;
  cs->rpm = float(car->rpm);
  cs->throttle_old = cs->throttle;
  cs->throttle = float(car->accel) / 256.0f;
  cs->brake = float(car->brake) / 256.0f;
  cs->speed = car->speed * 60.0f;
  const bool crashing = (car->crash_flags & 2u) != 0;
  // Zero during a crash makes the acceleration boost in PlayEngine neutral.
  cs->accel_avg = crashing ? 0.0f : car->accel_avg;
  cs->wall_side = car->wall_hit;
  cs->wall_attr = car->wall_contact;
  cs->gear = car->gear;
  // An unknown specification gives a top gear of 0, so the tests for a gear below the top one fail
  // in PlayEngine.
  cs->top_gear = SpecOk(car->spec) ? CarSpecInt(car->spec, 56) : 0;
  cs->transmission = car->transmission == 1 ? 1 : 0;
  cs->engine_extra = car->slipstream_max;
  cs->special_surface = (physics->wheel_state >> 4) & 1u;
  for (int i = 0; i < 4; ++i) {
    CarSoundTyre& t = cs->tyre[i];
    const tagTIRE_WORK& w = physics->tyres[i];
    t.attr_old = t.attr;
    t.attr = car->wheel_kind[i];
    t.contact = uint8_t(w.flags & 1u);
    t.slip = w.slip_ratio;
    t.grip = w.circle_rate;
    t.mu = w.mu;
  }
  // After an over-revving down-shift the rear steps out for a while.
  if (car->overrev_sound > 0) {
    // Both rear tyres take their grip from tyre 2. With a grip of 1 and a counter of 30, g is
    // about 0.502 and the slip 0.498, which PlaySkid turns into a strength of about 0.8.
    const float g = Clamp01(cs->tyre[2].grip - float(car->overrev_sound) / 60.2f);
    for (int i = 2; i < 4; ++i) {
      cs->tyre[i].grip = g;
      cs->tyre[i].slip = 1.0f - g;
    }
  }
  cs->crash = crashing && !judge_kemu_motion(car) ? 1 : 0;
  cs->one_shot = 0;
  if (crashing) {
    // The kind is the five bits above the lowest two: flags of 0x0E have the crash bit set and
    // kind 3, which sounds at frame 41. Equality with one frame makes each effect fire once,
    // provided no frame is skipped.
    const uint32_t kind = (car->crash_flags >> 2) & 0x1Fu;
    const int32_t f = car->crash_frames;
    if (kind == 1 && f == 112) cs->one_shot = 1;
    else if (kind == 2 && f == 1) cs->one_shot = 3;
    else if (kind == 3 && f == 41) cs->one_shot = 6;
    else if (kind == 5 && f == 45) cs->one_shot = 4;
    else if (kind == 7 && f == 47) cs->one_shot = 5;
  }
}

}  // namespace sound

// ---- 3. engine, skid, road surface and wall -----------------------------------------------------

void PlayEngine(const CarSound* cs, int32_t load_channel, int32_t off_load_channel) {
  // The control is the fractional table position scaled to 0 to 1000. At 4050 revs, halfway
  // between steps 77 and 78, k is 78 and the control (78 + 0.5) * 1000 / 127, or 618. Revs past
  // the table, or NaN, leave c at 0 and end at the minimum of 2.
  const float r = cs->rpm;
  int32_t k = RevStep(r);
  float c = 0.0f;
  if (k < kRevSoundSteps) {
    const float lo = rev_sound_tbl[k - 1], hi = rev_sound_tbl[k];
    c = (float(k) + (r - lo) / (hi - lo)) * 1000.0f / 127.0f;
  }
  int32_t control = Control(c);
  if (control <= 1) control = 2;
  if (k < 2) k = 2;
  if (k > 127) k = 127;
  SetIcsQueue(load_channel, ICS_CONTROL, control);
  SetIcsQueue(off_load_channel, ICS_CONTROL, control);

  // Level rises with the step and reaches 1 at step 118. The off-load layer is held at 0.8 until
  // step 54, where the formula itself gives 101.6 / 127.
  const float a = std::fmin((float(k) * 0.4f + 80.0f) / 127.0f, 1.0f);
  float load = std::fmax(a, 0.4f), off = std::fmax(a, 0.8f);
  float t = Clamp01(std::isnan(cs->throttle) ? 0.0f : cs->throttle);
  const bool top = cs->gear == cs->top_gear;
  // Near the rev limit in top gear the throttle counts as fully open, which silences the off-load
  // layer.
  if (cs->speed > 10.0f && r > 8400.0f && top) t = 1.0f;
  // Crossfade of the two layers. The small exponents keep both strong in the middle: at half
  // throttle they are 0.81 and 0.84, so the sum does not dip.
  load *= std::pow(t, 0.3f);
  off *= std::pow(1.0f - t, 0.25f);

  const float avg = cs->accel_avg;
  // Boost from average acceleration: a value of 2 is squared to 4 and gives 1.24, while -4 becomes
  // its root 2 and gives 1.12. The first gears get 1.43 times the addition.
  float b = avg < 0.0f ? std::sqrt(-avg) : avg * avg;
  b *= 0.06f;
  if (cs->gear < 2) b *= 1.43f;
  b += 1.0f;
  // Doubling near the limit and the slipstream gain exclude each other; when both conditions hold,
  // the doubling wins.
  if (cs->transmission == 1 && r > 8500.0f && cs->gear < cs->top_gear) {
    b *= 2.0f;
  } else if (cs->engine_extra > 0.0f) {
    b *= cs->engine_extra + 1.0f;
  }
  // With a load layer of 1, a boost of 1 and the master at 0.37 this is 19.06, so volume 19.
  SetIcsQueue(load_channel, ICS_VOLUME, Volume(load * engine_master * b * 103.0f * 0.5f));
  SetIcsQueue(off_load_channel, ICS_VOLUME, Volume(off * engine_master * b * 103.0f * 0.5f));
}

void PlaySkid(const CarSound* cs, int32_t channel) {
  // The negated comparison also silences the skid when the speed is NaN.
  if (!(cs->speed >= 0.2f) || cs->crash) {
    Silence(channel);
    return;
  }
  float s[4];
  float most = 0.0f, sum = 0.0f, surface = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const CarSoundTyre& t = cs->tyre[i];
    s[i] = t.slip < 0.0f ? std::sqrt(-t.slip) : t.slip * 0.6f;
    // A tyre with practically full grip makes no skid, whatever its slip. Otherwise lost grip adds
    // to the slip term: grip 0.5 and slip 0.5 give 0.3 + 0.5 = 0.8.
    s[i] = t.grip < 0.999f ? s[i] + (1.0f - t.grip) : 0.0f;
    most = std::fmax(most, s[i]);
    sum += s[i];
    // The tyres' surfaces decide whether the skid is heard at all and how loud it is; slip only
    // drives the control. One matching tyre gives volume 46, four give 55. With none the channel
    // is silenced.
    if (t.attr & 0xF00402u) surface += 0.1f;
  }
  const float m = std::fmin(most, 1.0f);
  // Share of the right-hand tyres mapped to -1 to 1: equal skids give 0, skids only on tyres 1 and
  // 3 give 1. The small-sum test avoids dividing zero by zero.
  const float p = sum < 0.001f ? 0.0f : 2.0f * (s[1] + s[3]) / sum - 1.0f;
  if (surface > 0.01f) {
    SetIcsQueue(channel, ICS_VOLUME, Volume(std::sqrt(surface + 0.6f) * engine_master * 126.0f * 1.2f));
    SetIcsQueue(channel, ICS_CONTROL, Control(m * 126.0f * 1000.0f / 127.0f));
    SetIcsQueue(channel, ICS_PAN, Pan(p * 62.0f));
  } else {
    Silence(channel);
  }
}

void PlayRoadCondition(const CarSound* cs, int32_t left_channel, int32_t right_channel) {
  float slips = 0.0f;
  for (const CarSoundTyre& t : cs->tyre) slips += std::fabs(t.slip);
  // Slip from all four tyres makes the surface sound faster. Without slip the control peaks at a
  // speed of 25; with slips summing to 0.5 the factor is 1.4 and it peaks near 18.
  const float f = std::fmin(std::fabs((slips * 0.8f + 1.0f) * cs->speed) * 0.04f, 1.0f);
  for (int side = 0; side < 2; ++side) {
    const int32_t ch = side == 0 ? left_channel : right_channel;
    // Only tyres 0 and 1, the front pair, choose the surface; each drives the channel of its own
    // side.
    const uint32_t attr = cs->tyre[side].attr;
    const IcsSurfaceRow* row = nullptr;
    for (const IcsSurfaceRow& r : ics_road_table)
      if (attr & r.mask) {
        row = &r;
        break;
      }
    if (!row) {
      Silence(ch);
      continue;
    }
    // A new surface restarts its cue from silence.
    if (int32_t(row->cue) != road_cue[side]) {
      Silence(ch);
      road_cue[side] = int32_t(row->cue);
    }
    SetIcsQueue(ch, ICS_CUE, int32_t(row->cue));
    // A factor of 1.7 at full master gives 61. Speed does not enter here, only in the control.
    SetIcsQueue(ch, ICS_VOLUME, Volume(std::sqrt(0.8f) * engine_master * 110.0f * row->factor));
    SetIcsQueue(ch, ICS_CONTROL, Control(f * 120.0f * 1000.0f / 127.0f));
    SetIcsQueue(ch, ICS_PAN, side == 0 ? -36 : 36);
  }
}

// Each call fades the level by 0.05 and a fresh contact restores it to 1, so the sound outlives
// the contact by about 20 calls. PlayCarSound calls this every fourth frame while a cue is set,
// which makes that about 80 frames.
void PlayWall(const CarSound* cs, int32_t channel, int32_t) {
  WallSound& w = wall_sound;
  w.level -= 0.05f;
  if (w.level < 0.0f) {
    w.level = 0.0f;
    w.cue = -1;
  }
  if (cs->wall_attr != 0 && cs->speed > 0.27f) {
    for (const IcsSurfaceRow& r : ics_wall_table) {
      if (!(cs->wall_attr & r.mask)) continue;
      w.level = 1.0f;
      w.cue = int32_t(r.cue);
      // On the special surface the table's reduction is dropped and the wall sounds at the full
      // 127.
      w.factor = cs->special_surface ? 1.0f : r.factor;
      // Sides 0 and 1 pan left, 2 and 3 right: 0.6 becomes 37 and 0.4 becomes 25.
      switch (cs->wall_side) {
        case 0: w.pan = -0.4f; break;
        case 1: w.pan = -0.6f; break;
        case 2: w.pan = 0.6f; break;
        case 3: w.pan = 0.4f; break;
        default: w.pan = 0.0f; break;
      }
      break;
    }
  }
  // Idle, including just after the fade has run out: the control goes to zero and the other
  // settings stay.
  if (w.cue < 0) {
    SetIcsQueue(channel, ICS_CONTROL, 0);
    return;
  }
  SetIcsQueue(channel, ICS_CUE, w.cue);
  SetIcsQueue(channel, ICS_VOLUME, Volume(127.0f * w.factor));
  SetIcsQueue(channel, ICS_CONTROL, Control(1000.0f * w.level));
  SetIcsQueue(channel, ICS_PAN, Pan(63.0f * w.pan));
}

// ---- 4. other cars and pass-by effects ----------------------------------------------------------

void MakeEncarParam(CarSound* cs, const tagEVWORK_CAR*, int32_t kind) {
  // The kind indexes cs->encar, so anything outside the table is turned away before use.
  if (kind < 0 || kind >= kCarSoundKinds) return;
  // The four nearest running cars of the kind that a player drives, nearest first.
  int32_t near[kOtherCars];
  float dist[kOtherCars];
  float order[kOtherCars];
  int32_t count = 0;
  for (int32_t ev = EV_CAR01 + 1; ev <= EV_CAR24; ++ev) {
    if (!Running(ev)) continue;
    const tagEVWORK_CAR* c = Car(ev);
    if (c->info_a != uint32_t(kind) || !(c->flags & kCarPlayer)) continue;
    const float d = GetCarDist(EV_CAR01, ev);
    // A car without a distance is heard last; its channel is then left as it is.
    const float key = std::isnan(d) ? std::numeric_limits<float>::max() : d;
    int32_t at = count++;
    // Insertion into a sorted list. The strict comparison keeps cars at equal distance in event
    // order.
    for (; at > 0 && order[at - 1] > key; --at) {
      near[at] = near[at - 1];
      dist[at] = dist[at - 1];
      order[at] = order[at - 1];
    }
    near[at] = ev;
    dist[at] = d;
    order[at] = key;
  }
  if (count > 4) count = 4;
  const int32_t heard = count < kEnCarSlots ? count : kEnCarSlots;
  EnCarSound* slots = cs->encar[kind];
  bool used[kEnCarSlots] = {};
  // First pass: a car still among those heard keeps its slot, even if the order by distance has
  // changed, so its sound stays on the same channel. Slots whose car dropped out are emptied. This
  // must finish before any slot is filled, or a car could end up in two.
  for (int32_t s = 0; s < kEnCarSlots; ++s) {
    EnCarSound& e = slots[s];
    int32_t found = -1;
    for (int32_t n = 0; n < heard; ++n)
      if (e.car && e.car == Car(near[n]) && !used[n]) found = n;
    if (found < 0) {
      e = EnCarSound{};
      continue;
    }
    used[found] = true;
    e.dist = dist[found];
  }
  // Second pass: empty slots take the nearest cars not yet placed, then every occupied slot is
  // refreshed.
  for (int32_t s = 0; s < kEnCarSlots; ++s) {
    EnCarSound& e = slots[s];
    if (!e.car) {
      for (int32_t n = 0; n < heard; ++n) {
        if (used[n]) continue;
        used[n] = true;
        e.car = Car(near[n]);
        e.dist = dist[n];
        break;
      }
    }
    if (!e.car) continue;
    // The copy is taken now, while the car's event runs.
    for (int i = 0; i < 3; ++i) {
      e.pos[i] = e.car->pos[i];
      e.vel[i] = e.car->move[i] * 60.2f;
    }
    e.throttle = float(e.car->accel) / 255.0f;
    e.rpm = float(e.car->rpm);
  }
}

void PlayEnCar(const CarSound* cs, const EnCarSound* slot, float range, float factor, int32_t channel) {
  if (!slot->car) {
    Silence(channel);
    return;
  }
  // With unusable numbers the channel is left as it was, unlike the empty and out-of-range cases,
  // which silence it.
  if (!Finite3(cs->pos) || !Finite3(cs->vel) || !Finite3(slot->pos) || !Finite3(slot->vel) ||
      std::isnan(slot->dist))
    return;
  if (slot->dist > range) {
    Silence(channel);
    return;
  }
  float d[3] = {slot->pos[0] - cs->pos[0], slot->pos[1] - cs->pos[1], slot->pos[2] - cs->pos[2]};
  const float len = std::sqrt(Dot(d, d));
  // No direction to the car: nothing to shift or pan by.
  if (!(len > 0.0f) || !std::isfinite(len)) return;
  for (float& v : d) v /= len;

  // Doppler: only a car and a player both slower than sound along the line give a ratio.
  const float num = Dot(d, cs->vel) + kSoundSpeed;
  const float den = Dot(d, slot->vel) + kSoundSpeed;
  if (den > 0.0f) {
    const float q = num / den;
    if (std::isfinite(q) && q >= 0.0f) {
      const int32_t pitch = std::fabs(q) < 1.1920929e-7f ? 0 : Bound(std::log2(q) * 3000.0f, -kPitchLimit, kPitchLimit);
      SetIcsQueue(channel, ICS_PITCH, pitch);
    }
  }
  int32_t control = RevStep(slot->rpm);
  // RevStep can answer 128; the cap keeps the revs term in the volume from exceeding 1.
  if (control > 127) control = 127;
  SetIcsQueue(channel, ICS_CONTROL, control);
  // The dot product with the player's x axis is the sideways part of the direction: 0 straight
  // ahead, and 64, bounded to 63, directly along that axis.
  SetIcsQueue(channel, ICS_PAN, Pan(Dot(cs->x_axis, d) * 64.0f));
  // Squared below for a steeper fall-off. The factor 1.1 keeps full level within the nearest
  // eleventh of the range. At half range w is 0.55, which at top step, full throttle and factor 1
  // gives volume 38.
  const float w = Clamp01((1.0f - slot->dist / range) * 1.1f);
  const float throttle = Clamp01(slot->throttle);
  float v = w * w * (float(control) / 127.0f * 0.4f + 0.6f) * std::sqrt(throttle * 0.5f + 0.5f) * factor;
  if (v < 0.01f) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  SetIcsQueue(channel, ICS_VOLUME, Volume(v * 127.0f));
}

// Queues an effect when the player passes a running car that is neither player-driven, a ghost nor
// crashing. Relies on the position and velocity MakePlcarParam stored in the same frame.
void PlayEnCar2(const tagEVWORK_CAR* player, const CarSound* cs) {
  // Passing is judged on the road's plane, and only while the player moves: a car standing at the
  // start (its body still settling on its springs) passes nobody.
  const float v[3] = {cs->vel[0], 0.0f, cs->vel[2]};
  const bool moving = Dot(v, v) >= kPassMinSpeed * kPassMinSpeed;
  for (int32_t ev = EV_CAR01 + 1; ev <= EV_CAR24; ++ev) {
    uint8_t& flag = pass_flag[ev - EV_CAR01 - 1];
    if (!Running(ev)) {
      flag = 0;
      continue;
    }
    const tagEVWORK_CAR* c = Car(ev);
    if ((c->flags & (kCarPlayer | kCarGhost)) || (c->crash_flags & 2u)) continue;
    // A car more than 2 ahead again can be passed anew, so its flag is cleared. The margin keeps
    // two cars running level from triggering repeatedly.
    if (Ahead(c->total_cslen, player->total_cslen) > 2) flag = 0;
    if (flag || !moving) continue;
    const float dir[3] = {c->pos[0] - cs->pos[0], 0.0f, c->pos[2] - cs->pos[2]};
    // Continues only for a car level with or behind the player's direction of travel.
    if (!(Dot(dir, v) <= 0.0f)) continue;
    const uint32_t kind = c->info_a;
    if (kind >= uint32_t(kCarSoundKinds)) continue;
    // True on the frame where the player's lead goes from under 2 to 2 or more. Kind 0 needs this
    // crossing; the other kinds sound as soon as the tests above let them through.
    const bool just_passed = Ahead(player->old_total_cslen, c->old_total_cslen) < 2 &&
                             Ahead(player->total_cslen, c->total_cslen) >= 2;
    if (kind == 0 && !just_passed) continue;
    // The side: the y of dir x velocity (its sign is that of the normalised vector).
    const float side_y = dir[2] * cs->vel[0] - dir[0] * cs->vel[2];
    SetSndQueue(one_shot_pass_se_tbl[kind * 2 + (side_y > 0.0f ? 1 : 0)]);
    flag = 1;
    // At most one pass-by sound per call; cars later in event order are not examined until the
    // next one.
    break;
  }
}

// ---- 5. the car-sound frame and the ambience ----------------------------------------------------

void InitCarSoundWork() {
  // Clears what belongs to the cars, the wall and the road cues. The master level, the frame
  // counter and the crowd are reset separately by ResetCarSoundTask.
  plcar_sound.throttle = 0.0f;
  for (CarSoundTyre& t : plcar_sound.tyre) t.attr = t.attr_old = 0;
  for (auto& kind : plcar_sound.encar)
    for (EnCarSound& e : kind) e = EnCarSound{};
  for (uint8_t& f : pass_flag) f = 0;
  wall_sound = WallSound{-1, 0.0f, 0.0f, 0.0f};
  road_cue[0] = road_cue[1] = -1;
}

// Spreads the work over a cycle of four frames: road and skid on even ones, engine and one slot of
// kind 0 cars on odd ones, so each of those two slots is updated once a cycle. The player's
// parameters, pass-by test and one-shot effects run every frame because they depend on
// single-frame changes.
void PlayCarSound() {
  if (!Running(EV_CAR01)) return;
  const tagEVWORK_CAR* car = Car(EV_CAR01);
  if (engine_ramp > 0) {
    engine_master += kMasterStep;
    --engine_ramp;
  }
  CarSound* cs = &plcar_sound;
  sound::MakePlcarParam(cs, car, &car_work);
  // Sampled before the switch. An idle wall is checked on every frame, so a contact is heard at
  // once; a sounding one is updated only in phase 2, which sets the pace of its fade.
  const bool wall_idle = wall_sound.cue < 0;
  switch (car_frame & 3) {
    case 0:
      PlayRoadCondition(cs, kChRoadLeft, kChRoadRight);
      PlaySkid(cs, kChSkid);
      if (wall_idle) PlayWall(cs, kChWall, 0);
      break;
    case 1:
      PlayEngine(cs, kChEngineLoad, kChEngineOff);
      if (wall_idle) PlayWall(cs, kChWall, 0);
      MakeEncarParam(cs, car, 0);
      PlayEnCar(cs, &cs->encar[0][0], 20.0f, 1.0f, kChEnCar0);
      break;
    case 2:
      PlayRoadCondition(cs, kChRoadLeft, kChRoadRight);
      PlaySkid(cs, kChSkid);
      PlayWall(cs, kChWall, 0);
      break;
    default:
      PlayEngine(cs, kChEngineLoad, kChEngineOff);
      if (wall_idle) PlayWall(cs, kChWall, 0);
      MakeEncarParam(cs, car, 0);
      PlayEnCar(cs, &cs->encar[0][1], 20.0f, 1.0f, kChEnCar1);
      break;
  }
  car_frame = (car_frame + 1) & 0x7FFFFFFF;
  PlayEnCar2(car, cs);
  if (cs->one_shot >= 1 && cs->one_shot <= 6) SetSndQueue(one_shot_se_tbl[cs->one_shot]);
}

// Only road 0 of two stages has ambience. The early returns leave the channel with whatever was
// last queued.
void PlayEnvironmentSound() {
  if (!Running(EV_CAR01)) return;
  const tagEVWORK_CAR* car = Car(EV_CAR01);
  if (car->place.road != 0) return;
  const int32_t unique = GetStageUniqueNum(TAG_stage_name(car->place.stage));
  const float s = float(car->place.cslen);
  float control;
  uint32_t cue;
  if (unique == 17) {
    // Holds 30 up to 286, then climbs by 0.35 a unit, giving 65 at 387; from 487 it falls from 70
    // to reach 0 at 687.
    if (s <= 286.0f) control = 30.0f;
    else if (s <= 486.0f) control = 30.0f + (s - 287.0f) / 200.0f * 70.0f;
    else control = std::fmax(0.0f, (1.0f - (s - 487.0f) / 200.0f) * 70.0f);
    cue = 0x100B2;
  } else if (unique == 22) {
    control = 0.0f;
    // Rises from 150 and falls again from 190: 170 and 210 both give 63.5. Elsewhere the control
    // is 0, though cue and volume are still queued.
    if (s >= 150.0f && s <= 189.0f) control = (s - 150.0f) / 40.0f * 127.0f;
    else if (s >= 190.0f && s <= 229.0f) control = std::fmax(0.0f, (1.0f - (s - 190.0f) / 40.0f) * 127.0f);
    cue = 0x100B1;
  } else {
    return;
  }
  SetIcsQueue(kChAmbience, ICS_CONTROL, Control(control));
  SetIcsQueue(kChAmbience, ICS_CUE, int32_t(cue));
  SetIcsQueue(kChAmbience, ICS_VOLUME, 127);
}

// ---- 6. the crowd -------------------------------------------------------------------------------

void setCheerParam(int32_t value) { cheer_param = value; }
// The start, goal and ending modes also write this value; MODE_GAME changes only the parameter, so
// the volume set earlier carries on through the race.
void setCheerVolume(int32_t value) { cheer_volume = value; }
int32_t getCheerVolume() { return cheer_volume; }

void PlayCheerCtrl() {
  const MainMode mode = GetCurrentMode();
  const bool car_runs = Running(EV_CAR01);
  const tagEVWORK_CAR* car = Car(EV_CAR01);
  // Without a running car its work is not read; the -1 matches none of the stage numbers tested
  // below.
  const int32_t place = car_runs ? int32_t(car->place.stage) : 0;
  const int32_t unique = car_runs ? GetStageUniqueNum(TAG_stage_name(place)) : -1;
  switch (mode) {
    case MODE_GAME: {
      if (!car_runs) return;
      const int32_t level = GetNowStageLevel(place);
      const float s = float(car->place.cslen);
      if (level == 0) {
        if (s < 80.0f) {
          // The crowd at the start fades with distance and time. At 40 units the base is 63; at a
          // lap time of 1350 half of the 300-long fade remains, giving 31, and from 1500 on it is
          // 0.
          const int32_t base = int32_t((80.0f - s) * 127.0f / 80.0f);
          const int32_t t = GetNowLapTime();
          if (t < 1201) cheer_param = base;
          else if (t < 1500) cheer_param = int32_t(float(base) * float(1500 - t) / 300.0f);
          else cheer_param = 0;
        } else {
          cheer_param = 0;
        }
      } else if (level == GetLastLevel() && unique != 12 && unique != 25) {
        const uint32_t road = car->place.road;
        const float end = float(road < 4 ? GetMaxCsLen(LoadColiType(road)) : 0);
        // The crowd swells over the last 50 units of the road: 25 before the end gives 63. On
        // levels between first and last the parameter is not touched.
        cheer_param = s <= end - 50.0f ? 0 : Bound((s - (end - 50.0f)) / 50.0f * 127.0f, 0, 127);
      }
      break;
    }
    case MODE_START:
      if (!cheer_flags[0]) {
        cheer_flags[0] = 1;
        cheer_param = 127;
        cheer_volume = 80;
      }
      break;
    case MODE_GOAL:
      if (!cheer_flags[1]) {
        cheer_flags[1] = 1;
        const bool quiet = unique == 12 || unique == 25;
        cheer_param = quiet ? 0 : 127;
        cheer_volume = quiet ? 0 : 80;
      }
      break;
    case MODE_ENDING:
      if (!cheer_flags[2]) {
        cheer_flags[2] = 1;
        const bool quiet = unique == 12 || unique == 25 || unique == 28 || unique == 29;
        cheer_param = quiet ? 0 : 63;
        cheer_volume = quiet ? 0 : 80;
      }
      break;
    default:
      break;
  }
}

// The control logic runs on every call, but the channel is updated on every fourth, so a full
// swing of the phase takes 720 calls.
void PlayCheer() {
  PlayCheerCtrl();
  const bool due = (cheer_frame & 3) == 0;
  cheer_frame = (cheer_frame + 1) & 0x7FFFFFFF;
  if (!due) return;
  cheer_phase += kCheerStep;
  if (cheer_phase > 2.0f * kPi) cheer_phase -= 2.0f * kPi;
  // Parameter and volume sway in opposite directions: with 127 and 80, a quarter of the way
  // through the swing they are about 119 and 90. A base of zero stays zero, so the sway cannot
  // make a silent crowd audible.
  const int32_t param =
      cheer_param ? Bound(float(cheer_param) + std::sin(cheer_phase + kPi) * 8.0f, 0, 127) : 0;
  const int32_t volume = cheer_volume ? Bound(float(cheer_volume) + std::sin(cheer_phase) * 10.0f, 0, 127) : 0;
  // Multiplied before dividing, because the integer quotient param / 127 would be 0 for anything
  // below 127.
  SetIcsQueue(kChCheer, ICS_CONTROL, param * 1000 / 127);
  SetIcsQueue(kChCheer, ICS_VOLUME, volume);
}

// ---- 7. PC build --------------------------------------------------------------------------------

namespace sound {

// Restarts the fade-in of the master level and re-arms the once-only crowd settings. Car, wall and
// pass state are left to InitCarSoundWork.
void ResetCarSoundTask() {
  car_frame = 0;
  engine_master = kMasterStart;
  engine_ramp = kMasterRamp;
  cheer_param = 0;
  cheer_volume = 0;
  cheer_flags[0] = cheer_flags[1] = cheer_flags[2] = 0;
  cheer_frame = 0;
  cheer_phase = 0.0f;
}

// Returns the live state, not a copy: the contents change with the next PlayCarSound.
const CarSound& PlayerCarSound() { return plcar_sound; }
const WallSound& CurrentWallSound() { return wall_sound; }
float EngineMaster() { return engine_master; }
int32_t CheerParam() { return cheer_param; }
int32_t CheerVolume() { return cheer_volume; }
float CheerPhase() { return cheer_phase; }
// The range test comes first, so the player's own event and unrelated events answer false without
// reading outside the array.
bool PassFlag(int32_t event) {
  return event > EV_CAR01 && event <= EV_CAR24 && pass_flag[event - EV_CAR01 - 1] != 0;
}

}  // namespace sound
