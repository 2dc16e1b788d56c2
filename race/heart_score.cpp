// Quest scoring: how a finishing quest turns its temporary heart points into a rank and hearts,
// and the penalty amounts each kind's control hands to the crash counting.
#include "race/race.h"

namespace {
constexpr int32_t kOneHeart = 10000;
}  // namespace

// Amounts in the order crash, car_crash, wall, touch, wheel_out, contact.
const tagFailPointInfo quest_fail_points[kQuestFailTables] = {
    {250000, 250000, 833, 150000, 83, 0},    // drift
    {150000, 150000, 333, 0, 333, 0},        // line
    {150000, 150000, 333, 0, 333, 0},        // cut line
    {150000, 150000, 333, 0, 333, 0},        // car heart
    {250000, 250000, 333, 150000, 83, 0},    // pass cars
    {250000, 250000, 666, 150000, 0, 666},   // pass cars, convoy
    {250000, 250000, 83, 150000, 0, 333},    // no hit
    {150000, 150000, 83, 0, 0, 0},           // rival car
    {150000, 150000, 333, 0, 333, 0},        // coins
    {150000, 150000, 333, 0, 333, 0},        // rings
    {150000, 0, 333, 0, 333, 0},             // stars
    {250000, 0, 833, 0, 333, 0},             // bump
};

int32_t GetHeartNumByRankCVT(long r) {
  static const int32_t hearts[8] = {0, 0, 12, 20, 30, 45, 60, 80};
  return r < 0 ? 0 : r > 7 ? hearts[7] : hearts[r];
}

int32_t HeartValueQuest(HeartCalcMode kind, const QuestValuationRule& rule) {
  const int32_t p = disp_temp_heart_point > 0 ? disp_temp_heart_point : 0;
  int32_t h = p / kOneHeart;
  const int32_t r = GetRankByHeartNumCVT(h);
  int64_t v = rule.whole_hearts ? int64_t(h) * kOneHeart : p;
  if (r == 7) {
    v += rule.rank7_bonus;
    if (rule.rank7_counts_80) h = 80;
  }
  v = CalcHeartSpecialRateCVT(short(r), long(v));
  const int32_t a = int32_t(v / kOneHeart);
  heart_se_count = rule.sound_rule_b ? (h + h / 2) * 10 / 7 : h * 20 / 7;
  const int32_t rc = r < 0 ? 0 : r > 7 ? 7 : r;
  rank_disp_count = 120;
  HeartFinishCommon(kind, rc, a);
  return a;
}

