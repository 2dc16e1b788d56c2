// Crash motions: canned offset and rotation curves played on a car's display after a hard hit.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "car/car_coli.h"
#include "course/course.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTurn = 2.0f * kPi;

// ---------------------------------------------------------------------------------------------
// The curve sets. Key times are seconds and slopes units a second; each curve's last key sits at
// its set's duration. A curve is written as its points; the slopes follow the neighbours
// (Catmull-Rom) and are 0 at both ends unless a slope is given.
// ---------------------------------------------------------------------------------------------

struct Pt {
  float t, v;
};

struct CurveDesc {
  std::vector<Pt> pts;
  bool linear = false;  // slopes of the straight line through the ends (a steady turn)
};

struct SetDesc {
  float duration;
  std::vector<CurveDesc> curves;  // x, y, z offset, x, y, z rotation, then any extra curves
};

CurveDesc Flat(float d, float v = 0.0f) { return CurveDesc{{{0.0f, v}, {d, v}}}; }

std::vector<SetDesc> Sets() {
  std::vector<SetDesc> s;
  // 0 Crash00: still.
  s.push_back({1.0f, {Flat(1), Flat(1), Flat(1), Flat(1), Flat(1), Flat(1)}});
  // 1 Crash01: thrown up and rolled over once.
  s.push_back({2.5f,
               {Flat(2.5f),
                {{{0, 0}, {0.6f, 1.4f}, {1.3f, 1.0f}, {2.0f, 0}, {2.5f, 0}}},
                Flat(2.5f),
                {{{0, 0}, {1.0f, 0.3f}, {2.5f, 0}}},
                {{{0, 0}, {2.5f, 0.6f}}},
                {{{0, 0}, {0.5f, 1.5f}, {1.2f, 3.6f}, {2.0f, kTurn}, {2.5f, kTurn}}}}});
  // 2 Crash02: three quarters of a spin with a small hop.
  s.push_back({2.0f,
               {Flat(2), {{{0, 0}, {0.3f, 0.25f}, {0.7f, 0}, {2.0f, 0}}}, Flat(2),
                Flat(2), {{{0, 0}, {0.8f, 3.2f}, {1.5f, 4.5f}, {2.0f, 4.712f}}},
                {{{0, 0}, {0.4f, 0.12f}, {1.0f, -0.05f}, {2.0f, 0}}}}});
  // 3 Crash07: a short wobble.
  s.push_back({1.0f,
               {Flat(1), Flat(1), Flat(1), Flat(1), Flat(1),
                {{{0, 0}, {0.3f, 0.15f}, {0.6f, -0.08f}, {1.0f, 0}}}}});
  // 4 Crash04: the nose lifts and drops.
  s.push_back({1.5f,
               {Flat(1.5f), {{{0, 0}, {0.4f, 0.3f}, {1.5f, 0}}}, Flat(1.5f),
                {{{0, 0}, {0.4f, -0.35f}, {0.9f, 0.1f}, {1.5f, 0}}}, Flat(1.5f), Flat(1.5f)}});
  // 5 Crash05: half a spin, the milder crash.
  s.push_back({2.0f,
               {Flat(2), {{{0, 0}, {0.4f, 0.2f}, {0.9f, 0}, {2.0f, 0}}}, Flat(2), Flat(2),
                {{{0, 0}, {0.9f, 2.4f}, {2.0f, kPi}}},
                {{{0, 0}, {0.5f, -0.1f}, {1.2f, 0.05f}, {2.0f, 0}}}}});
  // 6 Crash06: rolled over the other way.
  s.push_back({2.5f,
               {Flat(2.5f),
                {{{0, 0}, {0.6f, 1.3f}, {1.4f, 0.9f}, {2.1f, 0}, {2.5f, 0}}},
                Flat(2.5f), Flat(2.5f),
                {{{0, 0}, {2.5f, -0.5f}}},
                {{{0, 0}, {0.5f, -1.4f}, {1.3f, -3.8f}, {2.1f, -kTurn}, {2.5f, -kTurn}}}}});
  // 7 Crash08: a quarter turn to the left, leaning.
  s.push_back({2.0f,
               {Flat(2), Flat(2), Flat(2), Flat(2), {{{0, 0}, {1.0f, 1.3f}, {2.0f, 1.5708f}}},
                {{{0, 0}, {0.6f, 0.2f}, {2.0f, 0}}}}});
  // 8 Crash09: a quarter turn to the right, leaning.
  s.push_back({2.0f,
               {Flat(2), Flat(2), Flat(2), Flat(2), {{{0, 0}, {1.0f, -1.3f}, {2.0f, -1.5708f}}},
                {{{0, 0}, {0.6f, -0.2f}, {2.0f, 0}}}}});
  // 9 Crash10: a somersault forward.
  s.push_back({2.5f,
               {Flat(2.5f), {{{0, 0}, {0.7f, 1.8f}, {1.5f, 1.2f}, {2.2f, 0}, {2.5f, 0}}}, Flat(2.5f),
                {{{0, 0}, {0.6f, -1.8f}, {1.4f, -4.5f}, {2.2f, -kTurn}, {2.5f, -kTurn}}},
                Flat(2.5f), Flat(2.5f)}});
  // 10 Crash11: a barrel roll while turning.
  s.push_back({3.0f,
               {Flat(3), {{{0, 0}, {0.8f, 1.6f}, {1.8f, 1.1f}, {2.6f, 0}, {3.0f, 0}}}, Flat(3),
                Flat(3), {{{0, 0}, {1.5f, 1.2f}, {3.0f, 1.8f}}},
                {{{0, 0}, {0.8f, 2.0f}, {1.8f, 4.8f}, {2.6f, kTurn}, {3.0f, kTurn}}}}});
  // 11 Spin01: one steady full turn about y.
  s.push_back({1.5f,
               {Flat(1.5f), Flat(1.5f), Flat(1.5f), Flat(1.5f),
                {{{0, 0}, {0.75f, kPi}, {1.5f, kTurn}}, true}, Flat(1.5f)}});
  // 12 Spin02: one and a half turns, slowing.
  s.push_back({2.0f,
               {Flat(2), Flat(2), Flat(2), Flat(2), {{{0, 0}, {0.8f, 6.0f}, {1.5f, 8.8f}, {2.0f, 3 * kPi}}},
                Flat(2)}});
  // 13 OthcarBump: a traffic car knocked aside, drifting round and tilting.
  s.push_back({3.0f,
               {{{{0, 0}, {1.0f, 0.8f}, {3.0f, 1.2f}}}, Flat(3), Flat(3), Flat(3),
                {{{0, 0}, {1.2f, 0.6f}, {3.0f, 0.8f}}},
                {{{0, 0}, {0.4f, 0.25f}, {1.2f, -0.1f}, {3.0f, 0}}}}});
  // 14 sports-car spin: twelve keys of sway across the road while spinning twice.
  {
    CurveDesc sway;
    for (int i = 0; i < 12; ++i) {
      const float t = 3.0f * float(i) / 11.0f;
      sway.pts.push_back({t, i == 0 || i == 11 ? 0.0f : 0.6f * std::sin(float(i) * 1.7f) * (1.0f - t / 3.0f)});
    }
    s.push_back({3.0f,
                 {sway, Flat(3), Flat(3), Flat(3), {{{0, 0}, {1.2f, 7.5f}, {2.4f, 11.5f}, {3.0f, 2 * kTurn}}},
                  Flat(3)}});
  }
  // 15 trailer hit: the truck sways; scale and visibility curves ride along unevaluated.
  s.push_back({3.0f,
               {{{{0, 0}, {1.0f, 0.5f}, {3.0f, 0.7f}}}, Flat(3), Flat(3), Flat(3),
                {{{0, 0}, {0.8f, 0.35f}, {1.8f, -0.15f}, {3.0f, 0}}},
                {{{0, 0}, {0.5f, 0.1f}, {1.5f, -0.05f}, {3.0f, 0}}}, Flat(3, 1), Flat(3, 1), Flat(3, 1),
                Flat(3, 1)}});
  // 16 trailer overturned: the truck falls on its side and stays there.
  s.push_back({3.0f,
               {{{{0, 0}, {1.5f, 0.9f}, {3.0f, 1.1f}}}, {{{0, 0}, {0.6f, 0.4f}, {1.4f, -0.3f}, {3.0f, -0.4f}}},
                Flat(3), Flat(3), {{{0, 0}, {1.5f, 0.3f}, {3.0f, 0.4f}}},
                {{{0, 0}, {0.8f, 0.5f}, {1.5f, 1.5708f}, {3.0f, 1.5708f}}}, Flat(3, 1), Flat(3, 1), Flat(3, 1),
                Flat(3, 1)}});
  return s;
}

// The curve sets built once. The curve heads reach their keys by 32-bit self-relative offsets,
// so heads and keys live in one object that never moves.
constexpr size_t kMaxCurves = 160;
constexpr size_t kMaxKeys = 640;
struct Built {
  FCDATA curves[kMaxCurves];
  FCKEY keys[kMaxKeys];
  std::vector<int32_t> first;  // first curve of each set
  std::vector<int32_t> count;  // curves of each set
};

void Build(Built& b) {
  const std::vector<SetDesc> sets = Sets();
  size_t nkeys = 0, ncurves = 0;
  for (const SetDesc& s : sets) {
    b.first.push_back(int32_t(ncurves));
    b.count.push_back(int32_t(s.curves.size()));
    for (const CurveDesc& c : s.curves) {
      const size_t n = c.pts.size();
      if (ncurves >= kMaxCurves || nkeys + n > kMaxKeys) std::abort();  // the tables above outgrew the block
      const float line = (c.pts[n - 1].v - c.pts[0].v) / (c.pts[n - 1].t - c.pts[0].t);
      b.curves[ncurves].num = uint16_t(n);
      b.curves[ncurves].keys.Set(&b.keys[nkeys]);
      for (size_t i = 0; i < n; ++i) {
        float slope = 0.0f;
        if (c.linear) slope = line;
        else if (i > 0 && i + 1 < n) slope = (c.pts[i + 1].v - c.pts[i - 1].v) / (c.pts[i + 1].t - c.pts[i - 1].t);
        b.keys[nkeys++] = FCKEY{c.pts[i].t, c.pts[i].v, slope, slope};
      }
      ++ncurves;
    }
  }
}

// Built in place, once: the curve heads hold offsets to their keys, so neither may move.
const Built& Curves() {
  static Built built;
  static const bool done = (Build(built), true);
  (void)done;
  return built;
}

// The curve set (an index into Curves) and duration of each kind; -1 none.
struct FcrvRow {
  int8_t set;
  float duration;
};
const FcrvRow fcrv_tbl[kCrushKinds] = {
    {0, 1.0f},  {1, 2.5f},  {2, 2.0f},  {3, 1.0f},  {4, 1.5f},  {5, 2.0f},  {6, 2.5f},
    {4, 1.5f},  {7, 2.0f},  {8, 2.0f},  {9, 2.5f},  {10, 3.0f}, {11, 1.5f}, {12, 2.0f},
    {-1, 0.0f}, {1, 2.5f},  {13, 3.0f}, {14, 3.0f}, {15, 3.0f}, {16, 3.0f},
};

int Kind(char kind) { return kind >= 0 && kind < kCrushKinds ? int(kind) : kCrushNone; }

}  // namespace

const CrushMotionInfo crush_mot_info_tbl[kCrushKinds] = {
    {0.0f, 0.0046f, 1},   {0.1f, 0.1846f, 127}, {0.1f, 0.0046f, 3},   {0.0f, 0.0046f, 2},
    {0.0f, 0.0046f, 2},   {0.1f, 0.0046f, 3},   {0.1f, 0.1846f, 127}, {0.0f, 0.0046f, 1},
    {0.0f, 0.0046f, 1},   {0.0f, 0.0046f, 1},   {0.0f, 0.0046f, 1},   {0.0f, 0.0046f, 1},
    {0.5f, 0.0046f, 2},   {1.5f, 0.0046f, 3},   {0.0f, 0.0f, 0},      {0.1f, 0.1846f, 127},
    {0.0f, 0.0046f, 127}, {0.0f, 0.0046f, 127}, {0.0f, 0.0046f, 127}, {0.0f, 0.0046f, 127},
};

// Stretches where a car thrown over could land in the scenery: the roll-over becomes the milder
// crash there. Kept as the data it is: a range whose start lies past its end never matches.
const CrushRange prohibited_crush_tbl[kUniqueStages][kCrushRanges] = {
    {{207, 217}, {505, 512}, {557, 559}, {574, 576}, {589, 590}, {-1, 0}},
    {{360, 374}, {440, 453}, {575, 587}, {644, 646}, {659, 661}, {675, 676}, {-1, 0}},
    {{93, 103}, {248, 258}, {407, 417}, {449, 460}, {512, 523}, {602, 604}, {619, 620}, {633, 634}, {-1, 0}},
    {{278, 289}, {376, 388}, {484, 499}, {552, 566}, {622, 624}, {639, 640}, {654, 655}, {-1, 0}},
    {{254, 265}, {422, 432}, {521, 532}, {603, 613}, {650, 652}, {665, 667}, {679, 680}, {-1, 0}},
    {{217, 228}, {451, 462}, {643, 645}, {657, 659}, {672, 673}, {-1, 0}},
    {{225, 236}, {350, 361}, {450, 464}, {553, 567}, {611, 613}, {624, 626}, {639, 640}, {-1, 0}},
    {{310, 321}, {354, 369}, {481, 494}, {536, 547}, {684, 686}, {618, 620}, {633, 634}, {-1, 0}},
    {{0, 95}, {153, 165}, {172, 201}, {210, 221}, {231, 270}, {283, 299}, {362, 375}, {443, 453}, {510, 522},
     {526, 561}, {571, 572}, {592, 593}, {609, 610}, {-1, 0}},
    {{148, 168}, {262, 273}, {313, 323}, {420, 430}, {470, 482}, {611, 513}, {627, 629}, {642, 643}, {-1, 0}},
    {{180, 191}, {355, 365}, {540, 551}, {620, 641}, {-1, 0}},
    {{75, 87}, {126, 137}, {185, 196}, {318, 328}, {464, 472}, {520, 530}, {630, 659}, {-1, 0}},
    {{52, 64}, {146, 158}, {493, 505}, {539, 550}, {580, 590}, {510, 639}, {-1, 0}},
    {{74, 84}, {290, 300}, {350, 363}, {428, 438}, {570, 580}, {-1, 0}},
    {{59, 69}, {169, 180}, {362, 374}, {475, 483}, {618, 653}, {-1, 0}},
    {{515, 525}, {569, 570}, {584, 586}, {601, 602}, {-1, 0}},
    {{46, 51}, {77, 185}, {241, 258}, {299, 370}, {400, 409}, {468, 478}, {511, 614}, {511, 614}, {529, 630},
     {545, 646}, {-1, 0}},
    {{255, 265}, {425, 435}, {484, 494}, {632, 633}, {648, 649}, {664, 665}, {-1, 0}},
    {{300, 310}, {405, 415}, {548, 558}, {629, 630}, {645, 646}, {660, 661}, {-1, 0}},
    {{61, 71}, {142, 152}, {201, 211}, {387, 397}, {531, 541}, {577, 587}, {591, 592}, {604, 605}, {619, 620},
     {-1, 0}},
    {{236, 246}, {280, 290}, {368, 378}, {449, 459}, {560, 570}, {616, 617}, {632, 633}, {648, 649}, {-1, 0}},
    {{242, 254}, {533, 545}, {649, 650}, {664, 665}, {680, 681}, {-1, 0}},
    {{102, 114}, {246, 256}, {291, 301}, {356, 366}, {447, 457}, {590, 510}, {606, 607}, {622, 623}, {-1, 0}},
    {{319, 329}, {480, 490}, {560, 570}, {635, 636}, {611, 613}, {651, 652}, {666, 667}, {-1, 0}},
    {{423, 433}, {534, 544}, {630, 631}, {646, 647}, {662, 663}, {-1, 0}},
    {{121, 131}, {351, 361}, {555, 565}, {591, 601}, {-1, 0}},
    {{128, 138}, {186, 196}, {326, 339}, {383, 393}, {475, 485}, {-1, 0}},
    {{154, 164}, {336, 346}, {415, 428}, {474, 484}, {522, 532}, {552, 562}, {-1, 0}},
    {{114, 124}, {279, 289}, {384, 394}, {484, 494}, {-1, 0}},
    {{63, 73}, {119, 129}, {186, 196}, {266, 276}, {410, 420}, {578, 592}, {-1, 0}},
};

int32_t InCrushRangeList(const CrushRange* list, int32_t cslen) {
  for (int i = 0; i < kCrushRanges && list[i].from >= 0; ++i)
    if (list[i].from <= cslen && cslen <= list[i].to) return 1;
  return 0;
}

const FCDATA* GetCrushMotionTbl(char kind) {
  const int set = fcrv_tbl[Kind(kind)].set;
  return set < 0 ? nullptr : &Curves().curves[size_t(Curves().first[size_t(set)])];
}
int32_t GetCrushMotionCurves(char kind) {
  const int set = fcrv_tbl[Kind(kind)].set;
  return set < 0 ? 0 : Curves().count[size_t(set)];
}
float GetCrushMotionTime(char kind) { return fcrv_tbl[Kind(kind)].duration; }
float GetCrushStiffTime(char kind) { return crush_mot_info_tbl[Kind(kind)].stiff; }
float GetCrushSpeed(char kind) { return crush_mot_info_tbl[Kind(kind)].speed; }
int8_t GetCrushPriority(char kind) { return crush_mot_info_tbl[Kind(kind)].priority; }

void SetCrushMotion(tagEVWORK_CAR* ev, tagCrushMotionKind kind, tagCrushReverseFlag mirror, long wreck) {
  if (kind < 0 || kind >= kCrushKinds) kind = kCrushNone;
  if (kind == 1 && ev->place.road == 0) {
    const int32_t stage = GetStageUniqueNum(TAG_stage_name(ev->place.stage));
    if (stage >= 0 && stage < kUniqueStages && InCrushRangeList(prohibited_crush_tbl[stage], ev->place.cslen))
      kind = 5;
  }
  ev->crash_flags = uint16_t((ev->crash_flags & ~(kCrushFlagStart | kCrushFlagActive | kCrushKindMask |
                                                  kCrushMirrorMask)) |
                             kCrushFlagStart | kCrushFlagActive | (uint32_t(kind) << kCrushKindShift) |
                             ((uint32_t(mirror) & 7u) << kCrushMirrorShift));
  const float t = GetCrushMotionTime(char(kind));
  ev->crash_frames = 0;
  ev->crash_left = ev->crash_time = t;
  ev->crash_elapsed = 0.0f;
  ev->stiff_left = 0.0f;
  ev->crash_vel_yaw = ev->vel_yaw;
  if (wreck && (ev->flags & kCarPlayer)) PlWrecker(ev, &car_work, int32_t(t * 60.2f));
}

void CalcCrushMotion(tagEVWORK_CAR* ev) {
  ev->branch_flags &= uint8_t(~(kCarCrashRan >> 24));
  const int kind = CrushKindOf(ev);
  if (ev->crash_left > 0.0f) {
    ev->crash_left -= delta_time;
    if (ev->crash_elapsed > 0.0f) ev->crash_flags &= uint16_t(~kCrushFlagStart);
    ev->crash_elapsed += delta_time;
    if (ev->crash_frames < INT32_MAX) ev->crash_frames += 1;  // a replayed crash starts from idle
    if (ev->crash_left <= 0.0f) {
      ev->crash_flags &= uint16_t(~(kCrushMirrorMask | kCrushFlagActive));
      for (int i = 0; i < 3; ++i) ev->crash_ofs[i] = ev->crash_ang[i] = 0.0f;
      ev->crash_left = 0.0f;
      ev->stiff_left = GetCrushStiffTime(char(kind));
      ev->recover_frames = 60;
    }
    ev->branch_flags |= uint8_t(kCarCrashRan >> 24);
  } else if (ev->stiff_left > 0.0f) {
    ev->stiff_left -= delta_time;
  }
  if (ev->crash_left > 0.0f) {
    const FCDATA* set = GetCrushMotionTbl(char(kind));
    if (!set) return;
    _D3DVECTOR3 ofs, ang;
    CalcPositionAndAngleFromFcSpline(set, ev->crash_elapsed, &ofs, &ang);
    const int mirror = (ev->crash_flags & kCrushMirrorMask) >> kCrushMirrorShift;
    if (mirror == 1) {
      ang.y = -ang.y;
      ang.z = -ang.z;
    } else if (mirror == 2) {
      ang.x = -ang.x;
      ang.y = -ang.y;
    }
    ev->crash_ofs[0] = ofs.x;
    ev->crash_ofs[1] = ofs.y;
    ev->crash_ofs[2] = ofs.z;
    ev->crash_ang[0] = ang.x;
    ev->crash_ang[1] = ang.y;
    ev->crash_ang[2] = ang.z;
  }
}
