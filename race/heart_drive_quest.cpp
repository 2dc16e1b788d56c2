// The quests that judge how the player drives a stretch of road: drift as far as possible (kind
// 0), drive it without crashing (6), keep to one side of the middle line (8; 26 also drifting),
// knock over the right cones (7; 27 only while drifting) and pass cones untouched (24). Also the
// drift quest's heat rate and the quest lines painted on the road of some stages.
//
// Sections:
//   1. work records and shared helpers
//   2. drift
//   3. no hit
//   4. line
//   5. cones and avoid cones
//   6. painted quest lines
#include <algorithm>
#include <cstdint>

#include "car/car_work.h"
#include "car/coli.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/oso.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"

// ---------------------------------------------------------------------------------------------
// 1. Work records and shared helpers
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kOneHeart = 10000;
constexpr int32_t kFullScore = 800000;
constexpr CharType kHeroine = 1;
constexpr int32_t kFirstObject = 33;
constexpr int32_t kLastObject = 308;      // the course and branch objects
constexpr int32_t kLastCourseObject = 282;
constexpr uint32_t kWrongCone = 6;        // model-info index of the cone that counts against
constexpr uint32_t kAvoidCone = 5;
constexpr int32_t kCounterMax = 127;      // the cone counters are bytes

struct DriftQuestWork {
  int32_t state;  // 1 waiting for a drift, 2 drifting
  int32_t count;  // drifting frames since the quest began
  int32_t grace;  // +2 a frame off the drift, -1 on it; the drift ends at 120
  int32_t best;
  int16_t last_len;
  int32_t distance;
  int16_t start_len, end_len;
};

struct NoHitWork {
  int16_t start_len, end_len;
  int32_t best;
};

struct LineWork {
  int16_t start_len, end_len;
  int32_t best;
  int32_t side;      // +1 right of the middle line, -1 left
  int16_t last_len;  // -1 while off the line
  int32_t distance;
};

struct HitConeWork {
  int16_t start_len, end_len;
  int16_t target;
  int8_t hits;
  int8_t wrong_hits;
  int32_t cone_kind;  // model-info index of the cones that count
};

struct AvoidConeWork {
  int16_t start_len, end_len;
  int8_t cone_total;
  int8_t passed;
  int8_t touched;
};

DriftQuestWork drift_quest_work;
NoHitWork no_hit_work;
LineWork line_work;
HitConeWork hit_cone_work;
AvoidConeWork avoid_cone_work;

const tagEVWORK_CAR& Player() { return evwork_car[0]; }

int8_t CountUp(int8_t n) { return n < kCounterMax ? int8_t(n + 1) : n; }

// The heroine's short reaction: a multi-motion set and let go at once.
void HeroineReacts(QuestMultiMotID id) {
  SetRobMotionMulti(kHeroine, id);
  SetRobMotionMultiEnd(kHeroine);
}

// The points of `done` course lengths out of `of` (800000 for all of them); 0 for a stretch too
// short to divide by.
int32_t ShareOfFull(float done, float of) {
  if (!(of > 0.0f)) return 0;
  return int32_t(done / of * float(kFullScore));
}

int32_t SpeedBonus(float rate, int32_t amount) { return int32_t(rate * float(amount)); }

// The work of event `ev` when it runs a physics prop, else null.
const tagOsoPhysicsWork* Prop(int32_t ev) {
  if (CheckEventOpen(ev) != 2 || GetEventWorkSize(ev) < sizeof(tagOsoPhysicsWork)) return nullptr;
  return static_cast<const tagOsoPhysicsWork*>(GetEventWork(ev));
}

// Its first push, the frame its hit word is set.
bool PushedNow(const tagOsoPhysicsWork& o) { return o.hit != 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Drift
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kDriftBegins = 0x4002B;
constexpr uint32_t kDriftCheers[5] = {0x40030, 0x4002C, 0x4002D, 0x4002E, 0x4002F};
constexpr int32_t kDriftEnds = 120;

// The heroine's motion as a drift begins, by the points so far.
QuestMultiMotID DriftMotion(int32_t points) {
  const int32_t g = points / 80000;
  if (g >= 0 && g <= 2) return 0;
  if (g == 3 || g == 4) return 5;
  if (g == 5) return 3;
  return 4;
}

}  // namespace

void HeartSetup_drift2(const QuestCommand* r) {
  DriftQuestWork& w = drift_quest_work;
  w = DriftQuestWork{};
  w.state = 1;
  w.start_len = r->start_len;
  w.end_len = r->end_len;
}

void HeartCtrl_drift2() {
  DriftQuestWork& w = drift_quest_work;
  const tagEVWORK_CAR& car = Player();
  const int32_t m = int32_t(216.72f * car.speed * 0.6129707f);
  const bool drifting = HamIsDrift(&car) != 0;
  if (w.state == 2) {
    if (drifting) {
      w.grace = std::max(w.grace - 1, 0);
    } else if (w.grace >= kDriftEnds) {
      w.state = 1;
      w.last_len = 0;
      SetRobMotionMultiEnd(kHeroine);
    } else {
      w.grace += 2;
    }
  } else if (drifting) {
    w.last_len = car.place.cslen;
    w.state = 2;
    w.grace = 0;
    callHeartVoice(kDriftBegins, 60, 0);
    SetRobMotionMulti(kHeroine, DriftMotion(w.best - quest_work.lost_heart));
  }
  Heart_calc_crush_cvt(&quest_fail_points[kFailDrift]);
  if (w.state == 2) {
    w.count += 1;
    const int16_t len = car.place.cslen;
    if (len > w.last_len) {
      w.distance += len - w.last_len;
      w.last_len = len;
    }
    const int32_t l = (w.end_len - w.start_len) * 90 / 100;
    w.best = std::max(w.best, ShareOfFull(float(w.distance), float(l)));
    if (m > 240 || (m > 200 && w.count % 61 == 0) || (m > 150 && w.count % 189 == 0))
      callHeartVoice(kDriftCheers[w.count % 5], 60, 0);
  }
  disp_temp_heart_point = w.best - quest_work.lost_heart;
}

void HeartFinish_drift2(long) {
  const DriftQuestWork& w = drift_quest_work;
  const int32_t stretch = w.end_len - w.start_len;
  const float ratio = stretch > 0 ? float(w.distance) / float(stretch) : 0.0f;
  QuestValuationRule rule;
  rule.rank7_from_full = true;
  rule.rank7_bonus = (ratio >= 0.9f ? int32_t((ratio - 0.9f) / 0.1f * 300000.0f) : 0) +
                     SpeedBonus(GetSpeedBonusRate(quest_work.start_speed, Player().meter_kmh), 400000);
  rule.sound_rule_b = true;
  HeartValueQuest(quest_work.calc_mode, rule);
}

float HeartGetHeatRate() {
  const int32_t hearts = drift_quest_work.best / kOneHeart;
  return hearts >= 8 ? 1.0f : float(hearts) * 0.125f;
}

// ---------------------------------------------------------------------------------------------
// 3. No hit
// ---------------------------------------------------------------------------------------------

void HeartSetup_no_hit(const QuestCommand* r) {
  no_hit_work = NoHitWork{r->start_len, r->end_len, 0};
}

void HeartCalc_no_hit_cvt() {
  NoHitWork& w = no_hit_work;
  const int32_t points = ShareOfFull(float(Player().place.cslen - w.start_len), float(w.end_len - w.start_len));
  if (Heart_calc_crush_cvt(&quest_fail_points[kFailNoHit]) == 0) {
    HeroineReacts(0);
  } else {
    callHeartVoice(0x30021, 60, 6);
  }
  w.best = std::max(w.best, points);
  disp_temp_heart_point = w.best - quest_work.lost_heart;
}

void HeartFinish_no_hit(long) {
  const QuestInfoWork& q = quest_work;
  const bool clean = q.contact_count <= 0 && q.wheel_out_count <= 0 && q.wall_count <= 0;
  QuestValuationRule rule;
  rule.cut_to_rank = true;
  rule.rank7_from_full = true;
  rule.rank7_bonus = (clean ? 400000 : 0) + SpeedBonus(GetSpeedBonusRate(q.start_speed, q.ave_speed), 300000);
  rule.sound_rule_b = true;
  HeartValueQuest(q.calc_mode, rule);
}

// ---------------------------------------------------------------------------------------------
// 4. Line
// ---------------------------------------------------------------------------------------------

void HeartSetup_line(const QuestCommand* r) {
  LineWork& w = line_work;
  w = LineWork{};
  w.start_len = r->start_len;
  w.end_len = r->end_len;
  w.side = r->param1;
  w.last_len = -1;
}

void HeartCtrl_line() {
  LineWork& w = line_work;
  const tagEVWORK_CAR& car = Player();
  Heart_calc_crush_cvt(&quest_fail_points[kFailLine]);
  // The middle-line offset is positive to the right; the edge offsets differ in sign on the road.
  bool on = float(w.side) * car.ofs_center > 0.0f && car.ofs_left * car.ofs_right < 0.0f;
  if (quest_work.calc_mode == 26 && !HamIsDrift(&car)) on = false;
  if (on) {
    const int16_t len = car.place.cslen;
    if (w.last_len < 0) w.last_len = int16_t(len - 1);
    if (len > w.last_len) {
      w.distance += len - w.last_len;
      w.last_len = len;
    }
    HeroineReacts(5);
  } else {
    w.last_len = -1;
  }
  w.best = std::max(w.best, ShareOfFull(float(w.distance), float(w.end_len - w.start_len) * 0.9f));
  disp_temp_heart_point = w.best - quest_work.lost_heart;
}

void HeartFinish_line(QuestInfoWork* q, int32_t, int32_t, int32_t) {
  if (!q) q = &quest_work;
  QuestValuationRule rule;
  rule.whole_hearts = true;
  rule.rank7_from_full = true;
  rule.rank7_counts_80 = true;
  rule.rank7_bonus = 300000 + SpeedBonus(GetSpeedBonusRate(q->start_speed, Player().meter_kmh), 400000);
  rule.sound_rule_b = true;
  HeartValueQuest(q->calc_mode, rule);
}

// ---------------------------------------------------------------------------------------------
// 5. Cones and avoid cones
// ---------------------------------------------------------------------------------------------

void HeartSetup_cone(const QuestCommand* r) {
  HitConeWork& w = hit_cone_work;
  w = HitConeWork{};
  w.start_len = r->start_len;
  w.end_len = r->end_len;
  w.target = r->param2;
  w.cone_kind = r->param1;
}

void HeartCtrl_cone() {
  HitConeWork& w = hit_cone_work;
  const bool counts = quest_work.calc_mode != 27 || HamIsDrift(&Player());
  for (int32_t ev = kFirstObject; ev <= kLastObject && counts; ++ev) {
    const tagOsoPhysicsWork* o = Prop(ev);
    // A cone counts once: on the frame of its first push by the player's car.
    if (!o || !PushedNow(*o) || o->hit_car != EV_CAR01) continue;
    if (o->head.info == uint32_t(w.cone_kind)) {
      w.hits = CountUp(w.hits);
      HeroineReacts(3);
    } else if (o->head.info == kWrongCone) {
      w.wrong_hits = CountUp(w.wrong_hits);
    }
  }
  const int32_t n = w.hits - 3 * w.wrong_hits;
  int32_t points = 0;
  if (w.target > 0) points = n >= w.target ? kFullScore : int32_t(float(n) * (float(kFullScore) / float(w.target)));
  disp_temp_heart_point = points - quest_work.lost_heart;
}

void HeartFinish_cone(long) {
  QuestValuationRule rule;
  rule.rank7_bonus = SpeedBonus(GetSpeedBonusRate(quest_work.start_speed, Player().meter_kmh), 700000);
  HeartValueQuest(quest_work.calc_mode, rule);
}

void HeartSetup_avoidcone(const QuestCommand* r) {
  AvoidConeWork& w = avoid_cone_work;
  w = AvoidConeWork{};
  w.start_len = r->start_len;
  w.end_len = r->end_len;
  w.cone_total = getObjNumByLength(r->start_len, r->end_len, int32_t(kAvoidCone));
}

void HeartCtrl_avoidcone() {
  AvoidConeWork& w = avoid_cone_work;
  const int32_t len = Player().place.cslen;
  w.passed = 0;
  for (int32_t ev = kFirstObject; ev <= kLastCourseObject; ++ev) {
    const tagOsoPhysicsWork* o = Prop(ev);
    if (!o || o->head.info != kAvoidCone) continue;
    const int32_t at = GetCsLenByPos(&o->head.pos);
    if (at < w.start_len || at > w.end_len) continue;
    if (at < len) w.passed = CountUp(w.passed);
    if (PushedNow(*o)) w.touched = CountUp(w.touched);
  }
  disp_temp_heart_point = w.cone_total > 0 ? int32_t(float(w.passed - w.touched) / float(w.cone_total) * 560000.0f) : 0;
}

// ---------------------------------------------------------------------------------------------
// 6. Painted quest lines
// ---------------------------------------------------------------------------------------------

namespace {

struct PaintedLineRow {
  int32_t key;  // a script, or for a plain script on course set 0 the unique stage (negated - 1)
  uint32_t models[2];
};
constexpr int32_t Stage(int32_t unique) { return -1 - unique; }

const PaintedLineRow painted_lines_old[] = {
    {15, {0x5E0005, 0x5E0006}}, {17, {0x610005, 0x610006}}, {19, {0x5A0008, 0x5A0005}},
    {21, {0x5F0005, 0}},        {27, {0x630006, 0}},        {28, {0x640001, 0}},
    {38, {0x640001, 0}},        {29, {0x660005, 0x660006}}, {30, {0x650008, 0x650009}},
    {40, {0x650008, 0x650009}}, {31, {0x620002, 0}},        {34, {0x660006, 0}},
    {35, {0x650008, 0x65000A}}, {37, {0x630007, 0}},
};
const PaintedLineRow painted_lines_cvt[] = {
    {Stage(20), {0xF40004, 0}}, {Stage(25), {0xFA0003, 0}}, {Stage(29), {0x1020008, 0}},
    {15, {0xFB0003, 0}},        {16, {0xF50003, 0}},        {17, {0xF40005, 0}},
    {18, {0xF80003, 0}},        {20, {0xFC0003, 0}},        {26, {0x1020005, 0}},
    {28, {0x100000D, 0}},       {29, {0x1010006, 0x1010007}}, {31, {0x1020006, 0}},
    {32, {0xFA0006, 0}},
};

template <size_t N>
const uint32_t* Find(const PaintedLineRow (&rows)[N], int32_t key) {
  for (const PaintedLineRow& r : rows)
    if (r.key == key) return r.models;
  return nullptr;
}

void DrawPaintedLines(int32_t game_ver) {
  const int32_t place = int32_t(Player().place.stage);
  const PaintedLines lines = PaintedQuestLines(game_ver, GetLevelQuestTable(place), GetStageUniqueNum(place));
  if (lines.count == 0) return;
  _D3DMATRIX m = *GetStageDispMatrix();
  m._42 += 0.1f;
  Begin_DrawObject();
  mxPushMatrix();
  for (int i = 0; i < lines.count; ++i) {
    mxLoadMatrix(&m);
    DrawObject_Internal(lines.models[i], 0, nullptr, nullptr, -1, 0);
  }
  mxPopMatrix();
  End_DrawObject();
}

}  // namespace

PaintedLines PaintedQuestLines(int32_t game_ver, QuestCtrlTableNum table, int32_t unique_stage) {
  PaintedLines out;
  const uint32_t* models = nullptr;
  if (game_ver != 0) {
    models = Find(painted_lines_old, table);
  } else if (table >= 0 && table <= 14) {
    models = Find(painted_lines_cvt, Stage(unique_stage));
  } else {
    models = Find(painted_lines_cvt, table);
  }
  if (!models) return out;
  for (int i = 0; i < 2; ++i)
    if (models[i] != 0) out.models[out.count++] = models[i];
  return out;
}

void HeartDispLineSubOld() { DrawPaintedLines(1); }
void HeartDispLineSubCvt() { DrawPaintedLines(0); }
