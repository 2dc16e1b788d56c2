// Heart ranks and records: the per-level quest records, the crash rules of a running quest, the
// rank by hearts, the special rate, the finish voices and motions, a level's special grade, the
// stage-clear and goal bookings, the special bonus and the total rank.
#include <cmath>
#include <cstdio>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/car_work.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/oso.h"
#include "race/race.h"
#include "traffic/traffic.h"

// Judges driving during a quest and keeps the results per level. Crashes add to counters in
// quest_work, which cap the rank, and each finished quest is booked into the record of its level.
// Those records then decide the special grade of later levels, which selects their quest table and
// raises their heart rate. At a stage clear or goal the hearts gained are settled against
// heart_base, together with a bonus gathered in special_bonus_work. That bonus must be read before
// it is reset, and the grades must be worked out in level order.
QuestSpecialRecord quest_special_record[kQuestRecords];
// Filled by HAM_CalcSpecialBonus during the drive, completed and read by HAM_GetSpecialBonus.
SpecialBonusWork special_bonus_work;

namespace {

constexpr int32_t kOneHeart = 10000;
constexpr int32_t kHeroine = 1;
constexpr uint32_t kWheelOnRoad = 0x2F03F82u;   // a wheel on none of these surfaces is off the road
constexpr uint32_t kWheelClean = 0x3B00u;       // surfaces of a clean line on the branch road
constexpr uint32_t kGroundOffRoadBits = 0x010F407Cu;
constexpr uint32_t kOsoInfoBonus = 4;           // model-info entry of the bonus objects
constexpr int32_t kFirstObject = 33, kLastObject = 308;

// Indexed by the special grade, 0 to 3.
constexpr int32_t cvt_sr_bonus[4] = {0, 20, 50, 100};

// The voice lists are indexed by rank, 0 to 7.
const uint32_t rank_voice_list_drift[8] = {0x3001D, 0x3001D, 0x3001F, 0x40017, 0x4001B, 0x40022, 0x40023, 0x40027};
const uint32_t rank_voice_list_othcar[8] = {0x3001E, 0x3001E, 0x3001F, 0x40014, 0x4001C, 0x40020, 0x40024, 0x40028};
const uint32_t rank_voice_list_cone[8] = {0x3001D, 0x3001D, 0x3001F, 0x4001A, 0x4001E, 0x40021, 0x40026, 0x4002C};
const uint32_t rank_voice_list_coin[8] = {0x3001D, 0x3001D, 0x3001F, 0x4001A, 0x4001E, 0x40021, 0x40026, 0x4002C};
const uint32_t rank_voice_list_no_hit[8] = {0x3001E, 0x3001E, 0x3001F, 0x40019, 0x4001D, 0x4001F, 0x40025, 0x40029};
// The open and roof tables differ at ranks 6 and 7 only.
const int32_t quest_rank_motion_table_open[8] = {0x60048, 0x60048, 0x60048, 0x260009,
                                                 0x260009, 0x6003F, 0x260003, 0x26000D};
const int32_t quest_rank_motion_table_roof[8] = {0x60048, 0x60048, 0x60048, 0x260009,
                                                 0x260009, 0x6003F, 0x260009, 0x260009};

tagEVWORK_CAR& Player() { return evwork_car[0]; }
int32_t PlayerPlace() { return int32_t(Player().place.stage); }
int32_t PlayerLevel() { return GetNowStageLevel(PlayerPlace()); }
// Null for a level without a record. This covers level -1, which the stage clear passes when the
// new level is 0.
QuestSpecialRecord* Record(int32_t level) {
  return level >= 0 && level < kQuestRecords ? &quest_special_record[level] : nullptr;
}
bool FiveLevels(int32_t level) { return level >= 0 && level < kHeartLevels; }

int32_t PlaceBonus(int32_t place) {
  switch (place) {
    case 2: case 4: case 7: case 11: return 10;
    case 5: case 8: case 12: return 20;
    case 9: case 13: return 30;
    case 14: return 50;
    default: return 0;
  }
}

// heart_value_disp keeps the total from before the deduction, while lost_heart adds up what the
// quest has cost so far.
void Penalise(int32_t x) {
  heart_value_disp = heart_value_calc;
  heart_value_calc -= x;
  quest_work.lost_heart += x;
}

// Drops the waiting voices, so the crash voice that follows does not queue behind them.
void EmptyVoices() { voice_use_index_start = voice_use_index_end; }

// Level n's quests all ranked k or better.
bool CleanBelow(int32_t level, int32_t k) {
  const QuestSpecialRecord* r = Record(level);
  if (!r) return false;
  // With k = 5 the counts of ranks 0 to 4 must all be zero. A level with no quest booked passes.
  for (int32_t i = 0; i < k && i < 8; ++i)
    if (r->rank_count[i] != 0) return false;
  return true;
}

int32_t BookedHearts(const QuestSpecialRecord& r) {
  int32_t sum = 0;
  // quest_num can grow past the number of slots, so both limits are needed.
  for (int32_t i = 0; i < r.quest_num && i < kQuestSlots; ++i) sum += r.heart[i];
  return sum;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Crash rules and ranks
// ---------------------------------------------------------------------------------------------

int32_t Heart_calc_crush_cvt(const tagFailPointInfo* t) {
  // Charges the player for this frame's contacts and books them in quest_work. The result is 1 for
  // a touch, contact or crash; leaving the road or hitting the wall does not affect it.
  if (!t) return 0;
  const tagEVWORK_CAR& car = Player();
  QuestInfoWork& q = quest_work;
  const bool exchanged = (car.branch_flags & 0x04u) != 0;
  int32_t result = 0;
  if (!(car.coli_flags & 0x08u) && !(car.crash_flags & 0x01u)) {
    // A touch in this state lowers the best possible rank, whereas the plain contact below costs
    // hearts but leaves the rank alone.
    if (exchanged) {
      Penalise(t->touch);
      q.fail_count += 1;
      q.touch_count += 1;
      result = 1;
    } else if (car.coli_flags & 0x50u) {
      Penalise(t->contact);
      q.contact_count += 1;
      result = 1;
    }
  } else {
    // The crash kind is in bits 2 to 6: flags of 0x15 give kind 5.
    const int32_t kind = (car.crash_flags >> 2) & 0x1F;
    switch (kind) {
      case 1: case 2: case 5: case 6: case 12: case 13: case 14:
        EmptyVoices();
        Penalise(t->crash);
        callHeartVoice(kind == 1 ? 0x30023 : 0x30022, 60, 5);
        q.crash_count += 1;
        q.fail_count += 1;
        result = 1;
        break;
      case 3: case 4: case 7: {
        const tagEVWORK_CAR* touched = HeartTouchedCar(car);
        // Charged if the player was the faster car, or the slower one when exchanged is set.
        // Otherwise, or if no touched car is found, nothing is deducted but the result is still 1.
        if (touched && (exchanged ? car.speed < touched->speed : car.speed > touched->speed)) {
          EmptyVoices();
          Penalise(t->car_crash);
          callHeartVoice(0x30028, 60, 5);
          q.fail_count += 1;
          q.car_hit_count += 1;
        }
        result = 1;
        break;
      }
      default:
        break;
    }
  }
  // Charged per wheel, so two wheels off the road cost twice wheel_out. Unlike Penalise, this and
  // the wall charge raise lost_heart without lowering heart_value_calc.
  for (uint32_t w : car.wheel_kind)
    if (!(w & kWheelOnRoad)) {
      q.lost_heart += t->wheel_out;
      q.wheel_out_count += 1;
    }
  if (car.coli_flags & 0x02u) {
    q.lost_heart += t->wall;
    q.wall_count += 1;
  }
  return result;
}

int32_t GetMaxRankByCrushRecordCVT(short r) {
  // The best rank still open. A touch and a crash leave 5 - 4 = 1; with a car hit as well it would
  // be -2, which becomes 0. Repeats of the same mistake lower it no further.
  int32_t c = 7;
  if (quest_work.touch_count > 0) c = 5;
  if (quest_work.car_hit_count > 0) c -= 3;
  if (quest_work.crash_count > 0) c -= 4;
  int32_t v = r < c ? r : c;
  return v < 0 ? 0 : v;
}

int32_t GetRankByHeartNumCVT(long h) {
  // 45 hearts give rank 5, but after one car hit the cap is 4 and the result is 4.
  short r = h <= 11 ? 1 : h <= 19 ? 2 : h <= 29 ? 3 : h <= 44 ? 4 : h <= 59 ? 5 : h <= 79 ? 6 : 7;
  return GetMaxRankByCrushRecordCVT(r);
}

// Scales v, in units of 1/10000 heart, so that a stage with fewer quests pays more for each.
// Example: rank 5, v = 500000, place 5 and grade 1 give b = (20 + 20) * 30000 = 1200000. With two
// quests the result is 750000 + 800000 = 1550000, or 155 hearts; with three it is 500000 + 400000
// = 900000.
int32_t CalcHeartSpecialRateCVT(short r, long v) {
  int64_t b = 0;
  if (r > 4) {
    const QuestSpecialRecord* rec = Record(PlayerLevel());
    const int32_t grade = rec ? rec->grade : -1;
    const int32_t g = grade >= 0 && grade <= 3 ? cvt_sr_bonus[grade] : 0;
    b = int64_t(PlaceBonus(PlayerPlace()) + g) * 30000;
  }
  const int64_t x = v;
  int64_t out;
  switch (quest_work.stage_quest_num) {
    case 1: out = x * 3 + b; break;
    case 2: out = x * 3 / 2 + (b / 3) * 2; break;
    case 3: out = x + b / 3; break;
    // With any other quest count the value passes unchanged and the bonus is not added.
    default: out = x; break;
  }
  return int32_t(out);
}

float GetSpeedBonusRate(float a, float b) {
  const float d = a - b;
  // Full rate below a gap of 10, also when a is less than b. It then falls in a straight line, 0.5
  // at a gap of 20, and reaches 0 at 30.
  if (d < 10.0f) return 1.0f;
  if (d < 30.0f) return (30.0f - d) / 20.0f;
  return 0.0f;
}

void ExecFinishVoiceSub(short kind, long r) {
  if (r < 0 || r > 7) return;
  // Kinds not named in the switch use this list.
  const uint32_t* table = rank_voice_list_no_hit;
  switch (kind) {
    case 0: table = rank_voice_list_drift; break;
    case 2: case 9: case 25: table = rank_voice_list_othcar; break;
    case 7: case 8: case 26: case 27: table = rank_voice_list_cone; break;
    case 15: case 16: case 20: case 23: case 28: table = rank_voice_list_coin; break;
    default: break;
  }
  callHeartVoice(table[r], 60, 9);
}

void ExecFinishMotionSub(short, long r) {
  if (r < 0 || r > 7) return;
  const int32_t car_kind = GetSelCarKind();
  // Returns before the running motion is ended, so in this case it carries on.
  if (car_kind == 9 && r == 5) return;
  SetRobMotionMultiEnd(kHeroine);
  // Rank 0 ends the old motion and starts no new one.
  if (r > 0) {
    const bool roof = car_kind == 2 || car_kind == 3 || car_kind == 5 || car_kind == 8 || car_kind == 9;
    SetRobMotion(kHeroine, (roof ? quest_rank_motion_table_roof : quest_rank_motion_table_open)[r]);
  }
}

// Sets the grade of the place's level from the records of the levels before it. Levels 0 and 1
// stay at grade 0.
QuestCtrlTableNum getSpecialQuestCVT(int32_t place) {
  const int32_t level = GetNowStageLevel(place);
  QuestSpecialRecord* r = Record(level);
  if (!r) return getQuestTableByLevel(0, place);
  int8_t grade = 0;
  if (level == 2) {
    if (CleanBelow(0, 5) && CleanBelow(1, 5)) grade = 1;
  } else if (level == 3) {
    // Tested from the highest grade down. Grade 2 needs a graded level 2 with every rank 5 or
    // better; failing that, ranks of 4 or better still earn grade 1.
    if (quest_special_record[2].grade > 0 && CleanBelow(2, 5)) {
      grade = 2;
    } else if (CleanBelow(2, 4)) {
      grade = 1;
    }
  } else if (level == 4) {
    // If level 3 had grade 2 but its worst rank was 5, the first test fails and the second gives
    // grade 2.
    const int8_t g3 = quest_special_record[3].grade;
    if (g3 == 2 && CleanBelow(3, 6)) {
      grade = 3;
    } else if (g3 > 0 && CleanBelow(3, 5)) {
      grade = 2;
    } else if (CleanBelow(3, 4)) {
      grade = 1;
    }
  }
  // Stored because the next level's grade and the heart rate of this level's quests both read it.
  r->grade = grade;
  r->table_num = getQuestTableByLevel(grade, place);
  return r->table_num;
}

void BookQuestSpecialRecord(int32_t level, int32_t r, int32_t h) {
  QuestSpecialRecord* rec = Record(level);
  if (!rec) return;
  const int32_t rc = Clamp(r, 0, 7);
  rec->rank_count[rc] = int8_t(rec->rank_count[rc] + 1);
  rec->rank_sum += rc;
  const int32_t slot = quest_work.quest_index;
  // The rank goes by the quest's index in the stage, the hearts by the number of quests booked in
  // this record. A full array drops the entry, but the counts and sum still include it.
  if (slot >= 0 && slot < kQuestSlots) rec->rank[slot] = rc;
  if (rec->quest_num >= 0 && rec->quest_num < kQuestSlots) rec->heart[rec->quest_num] = h;
  // Stops at 127, the largest value of an int8_t, so the count can't turn negative.
  if (rec->quest_num < 127) rec->quest_num = int8_t(rec->quest_num + 1);
}

// ---------------------------------------------------------------------------------------------
// Bookings
// ---------------------------------------------------------------------------------------------

void HeartStageClearBooking() {
  QuestInfoWork& q = quest_work;
  const int32_t place = PlayerPlace();
  const int32_t level = GetNowStageLevel(place);
  // The player's place is already the new stage here, so the hearts being settled belong to the
  // level before it.
  const int32_t prev = level - 1;
  q.quest_index = 0;
  if (FiveLevels(level)) q.level_stage[level] = place;
  q.start_line = q.end_line = nullptr;
  haert_result_disp_count = 0;
  q.command_index = 0;
  old_search_hukidasi_flip_table = 0;
  SetRobMotionMultiEnd(kHeroine);
  SetOthcarAppearFlag(1);
  CountStageQuestNum();
  // Hearts gained since the last settlement. With heart_value_calc 1850000 and heart_base 100 this
  // is 85; a bonus of 20 makes it 105 and the new base 205.
  int32_t h = heart_value_calc / kOneHeart - q.heart_base;
  if (FiveLevels(prev)) q.stage_heart_disp[prev] = h;
  // Call this once per settlement and before HAM_InitSpecialBonus: each call adds the drift and
  // speed parts to the stored bonus again.
  const int32_t b = HAM_GetSpecialBonus(prev);
  if (b > 0) {
    h += b;
    heart_value_calc += b * kOneHeart;
  }
  if (FiveLevels(prev)) q.stage_heart[prev] = h;
  heart_value_disp = heart_value_calc;
  // What is left after the quests' own hearts are taken out, the special bonus included.
  if (QuestSpecialRecord* r = Record(prev)) r->free_heart = h - BookedHearts(*r);
  q.now_heart_disp = 0;
  q.heart_base = heart_value_calc / kOneHeart;
  HAM_InitSpecialBonus();
}

void HeartGoalBooking() {
  QuestInfoWork& q = quest_work;
  const int32_t place = PlayerPlace();
  // At the goal there is no next stage, so the current level is the one settled.
  const int32_t level = GetNowStageLevel(place);
  int32_t h = heart_value_calc / kOneHeart - q.heart_base;
  const int32_t b = HAM_GetSpecialBonus(level);
  if (b > 0) {
    h += b;
    heart_value_calc += b * kOneHeart;
  }
  q.now_heart_disp = h;
  heart_value_disp = heart_value_calc;
  if (QuestSpecialRecord* r = Record(level)) r->free_heart = h - BookedHearts(*r);
  q.goal_done = 1;
  const QuestSpecialRecord& last = quest_special_record[4];
  // The average rank of the last level, rounded down: a sum of 17 over 3 quests gives 5. The
  // divisor is 1 when no quest was booked.
  const int32_t a = Clamp(last.rank_sum / (last.quest_num > 0 ? last.quest_num : 1), 0, 7);
  Book_inc_ham_result(uint16_t(GetGameVer()), uint16_t(place), uint16_t(isSpecialQuest(place)), int16_t(a));
}

// ---------------------------------------------------------------------------------------------
// Special bonus
// ---------------------------------------------------------------------------------------------

void HAM_InitSpecialBonus() {
  special_bonus_work = SpecialBonusWork{};
  // -1 means the branch road has not been entered. The drift and clean marks start at 0, which
  // their tests treat as no mark.
  special_bonus_work.branch_start = -1;
}

void HAM_CalcSpecialBonus() {
  const tagEVWORK_CAR& car = Player();
  if (GetCurrentMode() != MODE_GAME || (car.flags & 0x08u)) return;
  SpecialBonusWork& w = special_bonus_work;
  for (int32_t ev = kFirstObject; ev <= kLastObject; ++ev) {
    // The size is checked before the work is read as an object's physics work.
    if (CheckEventOpen(ev) != 2 || GetEventWorkSize(ev) < sizeof(tagOsoPhysicsWork)) continue;
    const auto* o = static_cast<const tagOsoPhysicsWork*>(GetEventWork(ev));
    if (!o || o->head.info != kOsoInfoBonus || o->hit == 0 || o->hit_car != 9) continue;
    w.hit_count = int16_t(w.hit_count + 1);
    const float m = car.meter_kmh;
    // The faster the hit, the more it pays: 260 km/h gives 8.
    w.bonus += m >= 290.0f ? 10 : m >= 250.0f ? 8 : m >= 200.0f ? 4 : 2;
  }
  if (car.place.road != 1) return;
  const int16_t c = int16_t(car.total_cslen);
  if (w.branch_start == -1) w.branch_start = c;
  if (HamIsDrift(&car)) {
    // Adds the way driven since the mark. Drifting at lengths 100, 103 and 107 sets the mark and
    // then adds 3 and 4. The mark moves forward only, so ground covered again after rolling back
    // is not counted twice.
    if (w.drift_mark > 0 && c > w.drift_mark) w.drift_len = int16_t(w.drift_len + (c - w.drift_mark));
    if (w.drift_mark <= 0 || c > w.drift_mark) w.drift_mark = c;
  } else {
    // Forgetting the mark keeps the stretch without drift out of the sum when the next drift
    // begins.
    w.drift_mark = -1;
  }
  if (!(car.coli_flags & 0x08u) && (car.wheel_kinds & kWheelClean) && !(car.body_kind & kGroundOffRoadBits)) {
    if (w.clean_mark > 0) {
      // No progress since the mark, so the mark stays where it is.
      if (c <= w.clean_mark) return;
      w.clean_len = int16_t(w.clean_len + (c - w.clean_mark));
    }
    w.clean_mark = c;
  } else {
    w.clean_mark = -1;
  }
}

int32_t HAM_GetSpecialBonus(int32_t level) {
  const QuestSpecialRecord* r = Record(level);
  if (!r) return 0;
  // One quest ranked 5 or lower loses the whole bonus; only ranks 6 and 7 are accepted.
  for (int32_t i = 0; i <= 5; ++i)
    if (r->rank_count[i] != 0) return 0;
  SpecialBonusWork& w = special_bonus_work;
  const tagEVWORK_CAR& car = Player();
  const int32_t d = int32_t(int16_t(car.total_cslen)) - w.branch_start;
  if (w.branch_start != -1 && d > 0) {
    // Each step is a fifth of 70 percent of the branch for drift, or of 80 percent for clean
    // driving. With d = 1000, drift_len 430 and clean_len 660 the steps are 3 and 4, and the
    // better one pays 40.
    const float drift = std::trunc(float(w.drift_len) / (float(d) * 0.7f / 5.0f));
    const float clean = std::trunc(float(w.clean_len) / (float(d) * 0.8f / 5.0f));
    const int32_t a = drift < 5.0f ? int32_t(drift) : 5;
    const int32_t b = clean < 5.0f ? int32_t(clean) : 5;
    w.bonus += 10 * (a > b ? a : b);
  }
  // Without a spec the factor is 0, so there is no speed bonus.
  const float factor = car.spec ? CarSpec(car.spec, 122) : 0.0f;
  const float s = GetKeepAveSpeed(level) * factor;
  // Two hearts for each full km/h above 250: 256.7 gives 12.
  if (s > 250.0f) w.bonus += int32_t(std::trunc(s - 250.0f)) * 2;
  return w.bonus;
}

// The mean of the levels' average ranks up to level. It is divided by the full number of levels,
// so levels not yet reached count as 0 and pull it down. Both divisions round down.
int32_t getHeartTotalRank(int32_t level) {
  int32_t sum = 0;
  for (int32_t n = 0; n < kHeartLevels; ++n) {
    if (n > level) continue;
    const QuestSpecialRecord& r = quest_special_record[n];
    const int32_t a = r.rank_sum / (r.quest_num > 0 ? r.quest_num : 1);
    sum += a > 0 ? a : 0;
  }
  return sum / kHeartLevels;
}
