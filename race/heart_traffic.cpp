// The quests played against the quest traffic: pass as many cars as possible (kinds 2 and 25, the
// convoy), cut the links strung between pairs of cars (kind 9) and take the hearts the cars carry
// (kind 11). The cars, their links and their hearts come from the quest traffic and the traffic
// manager; these quests count, score and value them.
//
// Sections:
//   1. shared
//   2. pass cars
//   3. cut line
//   4. car hearts
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "chara/chara.h"
#include "core/event.h"
#include "core/mode.h"
#include "race/quest_traffic.h"
#include "race/testing.h"
#include "render/draw_queue.h"
#include "render/dx_draw.h"
#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "traffic/traffic.h"
#include "car/coli_car.h"

// ---------------------------------------------------------------------------------------------
// 1. Shared
// ---------------------------------------------------------------------------------------------

OthcarPassWork othcar_pass_work;
CutLineWork cut_line_work;
CarHeartWork car_heart_work;
int32_t old_pass_othcar = 0;

// The range starts one past EV_CAR01, which is the player's own car. The cut-line and car-heart
// loops use this test to skip table records that belong to no quest car.
bool QuestOtherCarEvent(int32_t ev) { return ev >= EV_CAR01 + 1 && ev <= EV_CAR24; }

// HeartCtrl_car_heart leaves the heroine's motion out for these car kinds; the heart itself counts
// the same.
bool HeroineUnderRoof() {
  const int32_t k = GetSelCarKind();
  return k == 2 || k == 3 || k == 5 || k == 8 || k == 9;
}

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kOneHeart = 10000;
constexpr int32_t kFullPoints = 800000;
constexpr int32_t kHeroine = 1;
constexpr uint32_t kSndCompleted = 0x10048;

// Record 0 of the car table is the player's car.
tagEVWORK_CAR& Player() { return evwork_car[0]; }

bool EvenChance() { return std::rand() % 2 == 0; }

// The whole hearts of the temporary points, and the points a rank-7 valuation must add to them to
// reach `value`.
int32_t WholeHearts() { return (disp_temp_heart_point > 0 ? disp_temp_heart_point : 0) / kOneHeart; }
// Works in points, with the hearts cut down to whole ones first. Temporary points of 456789 make
// 45 hearts, so a value of 1200000 needs 1200000 - 450000 = 750000. The result is negative where
// the hearts already exceed the value.
int32_t Rank7BonusFor(int64_t value) { return int32_t(value - int64_t(WholeHearts()) * kOneHeart); }

// The share of the way from target to full of a count (0 where the two are equal).
int64_t Share(int32_t n, int32_t target, int32_t full, int64_t of) {
  // Equal counts would divide by zero below. Otherwise n 15 between target 10 and full 20 is half
  // the way, so of 300000 it gives 150000; an n below the target gives a negative share.
  if (full == target) return 0;
  return int64_t(double(n - target) / double(full - target) * double(of));
}

// A count's points against its target: its share of the full score, the full score beyond it.
int32_t CountPoints(int32_t n, int32_t target) {
  // A target of zero or less counts as met, which also keeps it out of the division. With a target
  // of 4, a count of 3 gives 0.75 * 800000 = 600000.
  if (n >= target || target <= 0) return kFullPoints;
  return int32_t(double(n) / double(target) * kFullPoints);
}

// The cut-line and car-heart valuation at rank 7: the full score, 400000 without contact or
// failure, and for a count beyond the target its share of 300000 up to `full`, 50000 a piece
// after.
int64_t CountRank7Value(int32_t n, int32_t target, int32_t full) {
  // Example with target 10, full 20 and a count of 22, without contact or failure: 800000 + 400000
  // + (2 * 50000 + 300000) = 1600000. At exactly 20 both formulas would agree on 300000, so the
  // value has no jump there.
  const QuestInfoWork& q = quest_work;
  int64_t v = kFullPoints;
  if (q.contact_count == 0 && q.fail_count == 0) v += 400000;
  if (n > target) v += n >= full ? int64_t(n - full) * 50000 + 300000 : Share(n, target, full, 300000);
  return v;
}

// Shared ending of the cut-line and car-heart quests. Rank7BonusFor reads disp_temp_heart_point,
// so the quest's Ctrl must have stored its last points before this runs.
int32_t FinishCounted(HeartCalcMode kind, int32_t n, int32_t target, int32_t full) {
  QuestValuationRule rule;
  rule.whole_hearts = true;
  rule.rank7_counts_80 = true;
  rule.sound_rule_b = true;
  rule.rank7_bonus = Rank7BonusFor(CountRank7Value(n, target, full));
  return HeartValueQuest(kind, rule);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Pass cars
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kSndPassed = 0x10005;
constexpr uint32_t kSndConvoyPassed = 0x10066;
// Written over each cruise speed of the convoy's velocity table in HeartInit_othcar.
constexpr int16_t kConvoySpeed = 300;
const uint32_t kPassVoices[5] = {0x4002B, 0x4002C, 0x4002D, 0x4002E, 0x4002F};

// While this is null, Passed reads the traffic's own counters; a test can put its own count in
// their place.
int32_t (*s_pass_source)() = nullptr;

// A running total that does not start at zero with the quest, which is why
// othcar_pass_othcar_start is subtracted wherever the quest's own count is needed.
int32_t Passed() { return s_pass_source ? s_pass_source() : GetPlayerPassOthcar() + GetPlayerPassRival(); }
bool Convoy() { return quest_work.calc_mode == 25; }

}  // namespace

void SetPassCountSourceForTest(int32_t (*source)()) { s_pass_source = source; }

// Clears the points and takes the baseline of the pass count. For the convoy it also installs a
// velocity table of its own.
void HeartInit_othcar(short start, short end, short target, short full) {
  RecordQuestTrafficCall("HeartInit_othcar %d %d %d %d", start, end, target, full);
  OthcarPassWork& w = othcar_pass_work;
  disp_temp_heart_point = now_disp_heart_drift_point = 0;
  w.points = 0;
  w.start_len = start;
  w.end_len = end;
  w.target = target;
  w.full = full;
  // Both start at the present total, so cars passed before the quest neither score nor set off the
  // pass sound on the first HeartCtrl_othcar.
  othcar_pass_othcar_start = old_pass_othcar = Passed();
  if (!Convoy()) return;
  tagRelativeVelocityTable& v = quest_work.velocity_tbl;
  // Cleared first so that the table is defined even when the player's place has no row. The cruise
  // speeds are overwritten after the copy, since the copy would replace them.
  std::memset(&v, 0, sizeof v);
  if (const tagRelativeVelocityTable* row = GetVelocityTbl(&Player().place)) v = *row;
  for (int16_t& s : v.cruise_speed) s = kConvoySpeed;
  SetVelocityTbl(&v);
}

// Called once a frame of the quest: scores the total passed so far, then answers a change of it
// with sound, voice and motion.
void HeartCtrl_othcar() {
  OthcarPassWork& w = othcar_pass_work;
  const int32_t passed = Passed();
  const bool convoy = Convoy();
  Heart_calc_crush_cvt(&quest_fail_points[convoy ? kFailConvoy : kFailOthcar]);
  // Worked out afresh from the total and not capped, unlike CountPoints: 15 passed against a
  // target of 10 gives 1200000. A target of zero or less gives no points and avoids the division.
  w.points = w.target > 0 ? int32_t(double(passed - othcar_pass_othcar_start) / double(w.target) * kFullPoints) : 0;
  disp_temp_heart_point = w.points - quest_work.lost_heart;
  // The test is on change, not on amount, so two cars passed between two calls give one set of
  // sounds but still score as two.
  if (passed != old_pass_othcar) {
    old_pass_othcar = passed;
    if (convoy) SetSndQueue(kSndConvoyPassed);
    SetSndQueue(kSndPassed);
    heart_se_count = 10;
    // The second modulo keeps the index within 0 to 4 for a negative counter as well: -3 % 5 is
    // -3, plus 5 is 2.
    callHeartVoice(kPassVoices[(heart_mode_count % 5 + 5) % 5], 60, 0);
    uint32_t motion = 0x6003D;
    // Kind 9 keeps the one motion set above. For the others, half the time it is 0x6003E, and the
    // other half depends on whether this is the convoy.
    if (GetSelCarKind() != 9) motion = EvenChance() ? 0x6003E : convoy ? 0x6003D : 0x6003F;
    SetRobMotion(kHeroine, long(motion));
  }
  heart_mode_count += 1;
}

void HeartFinish_othcar(long) {
  RecordQuestTrafficCall("HeartFinish_othcar");
  const OthcarPassWork& w = othcar_pass_work;
  const QuestInfoWork& q = quest_work;
  // The bonus is counted in hearts, not points: 25 for no wheel out and no wall, 25 for no contact
  // and no touch, and the passed cars on top.
  int32_t b = 0;
  if (q.wheel_out_count == 0 && q.wall_count == 0) b += 25;
  if (q.contact_count == 0 && q.touch_count == 0) b += 25;
  const int32_t p = Passed() - othcar_pass_othcar_start;
  // Reaching full earns 20 and each car beyond it 5 more. With full 20, 22 passed cars give 30;
  // with both clean bonuses b is 80, and the value below becomes 160 hearts or 1600000 points.
  b += p >= w.full ? (p - w.full) * 5 + 20 : int32_t(Share(p, w.target, w.full, 20));
  QuestValuationRule rule;
  rule.whole_hearts = true;
  rule.rank7_counts_80 = true;
  rule.sound_rule_b = true;
  rule.rank7_bonus = Rank7BonusFor(int64_t(80 + b) * kOneHeart);
  HeartValueQuest(q.calc_mode, rule);
}

// ---------------------------------------------------------------------------------------------
// 3. Cut line
// ---------------------------------------------------------------------------------------------

void HeartSetup_cut_line(const QuestCommand* row) {
  RecordQuestTrafficCall("HeartSetup_cut_line %d %d %d %d", row->start_len, row->end_len, row->param1, row->param2);
  // The initialiser is positional, so it has to follow the member order of CutLineWork. Replacing
  // the whole struct also drops the results of an earlier run.
  cut_line_work = CutLineWork{row->start_len, row->end_len, row->param1, 0, row->param2, 0};
}

// Moves both ends of each link into the player car's frame and tests the line between them against
// the car's collision box. There the box stays fixed, whatever the car's position and angles.
void HeartCtrl_cut_line() {
  CutLineWork& w = cut_line_work;
  Heart_calc_crush_cvt(&quest_fail_points[kFailCutLine]);
  const tagEVWORK_CAR& pl = Player();
  // The car's angles are 16-bit turns where 32768 is half a turn, so 16384 becomes pi / 2.
  // crash_ang is used without this factor.
  const float k = kPi / 32768.0f;
  // The links' end points in the player car's frame: its placement undone.
  mxPushUnitMatrix();
  // The call made last acts on a point first: the position is taken off, then yaw, pitch, roll and
  // the crash angle. Changing the order of these calls would no longer undo the car's placement.
  mxRotateY(-pl.crash_ang[1]);
  mxRotateZ(-float(pl.roll) * k);
  mxRotateX(-float(pl.pitch) * k);
  mxRotateY(-float(pl.yaw) * k);
  mxTranslate(-pl.pos[0], -pl.pos[1], -pl.pos[2]);
  tagConnectBetweenCars* links = GetCbcTableAdr();
  for (int n = 0; n < kConnectRecords; ++n) {
    const tagConnectBetweenCars& l = links[n];
    if (!QuestOtherCarEvent(l.car_a) || !QuestOtherCarEvent(l.car_b)) continue;
    _D3DVECTOR3 a{}, b{};
    mxCalcPoint(&a, &l.pos_a);
    mxCalcPoint(&b, &l.pos_b);
    if (!ColiLineToSquareSimple(&a, &b, &pl.coli_box.slot[0].shape.box)) continue;
    // The record number is also the link's number. The loop goes on afterwards, so several links
    // cut in one frame each count.
    DisonnectBetweenCars(uint8_t(n));
    uint32_t motion = 0x6003D;
    if (GetSelCarKind() != 9) motion = EvenChance() ? 0x6003E : 0x6003F;
    SetRobMotion(kHeroine, long(motion));
    w.cut += 1;
    // Meeting the target already gives the full score through CountPoints; the sound comes with
    // each cut beyond it.
    if (w.cut > w.target) {
      SetSndQueue(kSndCompleted);
      w.points = kFullPoints;
    } else {
      w.points = CountPoints(w.cut, w.target);
    }
  }
  mxPopMatrix();
  disp_temp_heart_point = w.points - quest_work.lost_heart;
}

void HeartFinish_cut_line(long) {
  RecordQuestTrafficCall("HeartFinish_cut_line");
  const CutLineWork& w = cut_line_work;
  FinishCounted(quest_work.calc_mode, w.cut, w.target, w.full);
}

// ---------------------------------------------------------------------------------------------
// 4. Car hearts
// ---------------------------------------------------------------------------------------------

void HeartSetup_car_heart(const QuestCommand* row) {
  RecordQuestTrafficCall("HeartSetup_car_heart %d %d %d %d", row->start_len, row->end_len, row->param1, row->param2);
  car_heart_work = CarHeartWork{row->start_len, row->end_len, row->param1, 0, row->param2, 0};
}

// Takes each heart that lies within reach of the player and rescores the total on each call,
// whether or not one was taken.
void HeartCtrl_car_heart() {
  CarHeartWork& w = car_heart_work;
  Heart_calc_crush_cvt(&quest_fail_points[kFailCarHeart]);
  const tagEVWORK_CAR& pl = Player();
  tagAttachHeart* hearts = GetQuestAttachHeartTbl();
  for (int i = 0; i < kAttachHeartRecords; ++i) {
    tagAttachHeart& h = hearts[i];
    if (!QuestOtherCarEvent(h.event)) continue;
    for (int k = 0; k < 2; ++k) {
      if (!h.present[k]) continue;
      // Distance on the ground plane alone, so height makes no difference. It is compared squared,
      // which spares the square root.
      const float dx = h.world[k].x - pl.pos[0], dz = h.world[k].z - pl.pos[2];
      if (dx * dx + dz * dz > kCarHeartReach2) continue;
      // Cleared at once so that the heart counts a single time; HeartDisp_car_heart stops drawing
      // it by the same flag.
      h.present[k] = 0;
      if (!HeroineUnderRoof()) SetRobMotion(kHeroine, 0x260003);
      w.taken += 1;
      if (w.taken > w.target) SetSndQueue(kSndCompleted);
    }
  }
  w.points = CountPoints(w.taken, w.target);
  disp_temp_heart_point = w.points - quest_work.lost_heart;
}

// Draws the hearts still present, turning and bobbing by their record's frame count. The detail
// culling set here is pushed first and popped at the end so that later drawing keeps its own
// setting.
void HeartDisp_car_heart() {
  PushDetailCulling();
  SetDetailCulling(9);
  const tagAttachHeart* hearts = GetQuestAttachHeartTbl();
  for (int i = 0; i < kAttachHeartRecords; ++i) {
    const tagAttachHeart& h = hearts[i];
    if (!QuestOtherCarEvent(h.event)) continue;
    // Each frame adds 1092 of the 65536 units of a turn, so a turn takes about 60 frames. The cast
    // to 16 bits wraps the angle: frame 15 gives 16380, close to a quarter turn.
    const float a = float(int16_t(uint16_t(uint32_t(h.frames) * 1092u))) * kPi / 32768.0f;
    // Stays between 0.5 and 1.5, so the divisions by it below cannot meet zero. At 1.5 the heart
    // is highest and narrowed to two thirds; at 0.5 it is lowest and twice as wide.
    const float s = 1.0f + 0.5f * std::sin(a);
    for (int k = 0; k < 2; ++k) {
      if (!h.present[k]) continue;
      mxPushUnitMatrix();
      mxTranslate(h.world[k].x, h.world[k].y + s, h.world[k].z);
      mxRotateY(a);
      mxScale(1.0f / s, 1.0f, 1.0f / s);
      DrawObject_Internal(kCarHeartModel, 0, nullptr, nullptr, -1, 0);
      mxPopMatrix();
    }
  }
  PopDetailCulling();
}

void HeartFinish_car_heart(long) {
  RecordQuestTrafficCall("HeartFinish_car_heart");
  const CarHeartWork& w = car_heart_work;
  FinishCounted(quest_work.calc_mode, w.taken, w.target, w.full);
}

// Dropping the source as well makes the next count come from the traffic counters again.
void ResetTrafficQuestsForTest() {
  othcar_pass_work = OthcarPassWork{};
  cut_line_work = CutLineWork{};
  car_heart_work = CarHeartWork{};
  old_pass_othcar = 0;
  s_pass_source = nullptr;
}
