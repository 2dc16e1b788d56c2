// The quests played with course objects the player picks up, drives through or sets off: coins
// (kind 15), rings (16, and 28 counting only rings passed while drifting), stars (20), bombs (21)
// and nitro items (18).
//
// Each kind scans the course objects every frame for the model-info index it counts and for the
// state the pickup reports (taken, driven through, set off); a pickup reports a take in one frame
// only, so each is counted once.
//
// Sections:
//   1. works and tables
//   2. start set-ups
//   3. coins and rings
//   4. stars
//   5. bombs
//   6. nitro
//   7. finishes
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "chara/chara.h"
#include "core/event.h"
#include "course/course.h"
#include "course/oso.h"
#include "race/quest_work.h"
#include "race/race.h"

// ---------------------------------------------------------------------------------------------
// 1. Works and tables
// ---------------------------------------------------------------------------------------------

CoinQuestWork coin_work;
// Rings and bombs share this work. Each set-up replaces it whole, so only one of the two quests
// can use it at a time.
GetQuestWork get_work;
StarQuestWork star_work;
NosQuestWork nos_work;

// Scatter reads each row as an offset in x, y and z, then three angles, then the scale. The five
// places lie about 2.0 from the landed star, on the side where x is zero or more.
const float ham_ss_tbl_01[kSmallStars][7] = {
    {0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.3f},  {1.4f, 0.0f, 1.4f, 0.0f, 0.0f, 0.0f, 0.3f},
    {0.0f, 0.0f, -2.0f, 0.0f, 0.0f, 0.0f, 0.3f}, {1.4f, 0.0f, -1.4f, 0.0f, 0.0f, 0.0f, 0.3f},
    {2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.3f},
};
// Each pattern points at the same table for now, so the pattern number changes nothing until an
// entry is given rows of its own. The number of entries must match kStarPatterns, which PatternOf
// uses as its limit.
const float (*const ham_ss_tbl[kStarPatterns])[7] = {
    ham_ss_tbl_01, ham_ss_tbl_01, ham_ss_tbl_01, ham_ss_tbl_01, ham_ss_tbl_01, ham_ss_tbl_01,
    ham_ss_tbl_01, ham_ss_tbl_01, ham_ss_tbl_01, ham_ss_tbl_01, ham_ss_tbl_01, ham_ss_tbl_01,
};

// Hearts by the number of bombs left alone, from 0 to 15. HeartFinish_bomb clamps its index to
// this range.
const int32_t score_ABCDE1333222[16] = {0, 8, 16, 20, 24, 28, 32, 34, 37, 40, 42, 45, 48, 50, 53, 56};

namespace {

constexpr int32_t kCourseFirst = 33;
constexpr int32_t kCourseLast = 308;
constexpr int32_t kStageLast = 282;  // the stage's own objects
constexpr CharType kHeroine = 1;
constexpr int32_t kCatchMotion = 4;
// Full points equal 80 hearts at 10000 points a heart.
constexpr int32_t kFullPoints = 800000;
constexpr int32_t kOneHeart = 10000;
constexpr float kFrameTime = 1.0f / 60.0f;

enum : uint32_t { kInfoCoin = 10, kInfoBigCoin = 57, kInfoNitro = 16, kInfoStar = 18 };

tagEVWORK_CAR& Player() { return evwork_car[0]; }

using quest::Count;
using quest::Running;

// Testing the car as well as the hit keeps another car's take from counting for the player.
bool TakenByPlayer(const tagOsoPickupWork& p) { return p.hit == 1 && p.hit_car == EV_CAR01; }

void CatchMotion() {
  SetRobMotionMulti(kHeroine, QuestMultiMotID(kCatchMotion));
  SetRobMotionMultiEnd(kHeroine);
}

// n pickups worth `full` points at `target` of them; 0 for a target of 0.
float Share(int32_t n, int32_t target) {
  // 20 of 40 is worth 400000. Going past the target gives more than 800000, so a caller that needs
  // a ceiling must set it itself.
  return target > 0 ? float(n) * (float(kFullPoints) / float(target)) : 0.0f;
}

// The stored length is read as unsigned, so lengths above 32767 stay positive when compared with
// object lengths.
int32_t Cslen() { return uint16_t(Player().place.cslen); }

}  // namespace

void InitHeartPickupWorks() {
  coin_work = CoinQuestWork{};
  get_work = GetQuestWork{};
  star_work = StarQuestWork{};
  nos_work = NosQuestWork{};
}

float HAM_NosGetLevel() { return nos_work.boost_level; }

// Only 1 starts the rise. Other values start the fall, which is harmless with no boost running:
// StepBoost takes the level below zero, sets it back to 0 and returns to state 0.
void HAM_NosEnable(long on) { nos_work.boost_state = on == 1 ? 1 : 3; }

// ---------------------------------------------------------------------------------------------
// 2. Start set-ups
// ---------------------------------------------------------------------------------------------

void HeartSetup_coin(const QuestCommand* r) {
  coin_work = CoinQuestWork{};
  coin_work.start_len = r->start_len;
  coin_work.end_len = r->end_len;
  // The target is the low byte read as a signed number, so it can be 127 at most. A larger byte
  // turns negative, and Share then gives 0 points.
  coin_work.target = int8_t(r->param2 & 0xFF);
  // This counts objects already running, so the course objects must be open before the set-up is
  // called. Big coins have another info value and are not part of this total.
  coin_work.coin_total = getObjNumByLength(r->start_len, r->end_len, kInfoCoin);
}

void HeartSetup_ring(const QuestCommand* r) {
  get_work = GetQuestWork{};
  get_work.start_len = r->start_len;
  get_work.end_len = r->end_len;
  get_work.target = int8_t(r->param2 & 0xFF);
  // The model to count comes from the quest's record, so the scan in HeartCtrl_ring works for
  // whatever object the record names.
  get_work.object_kind = r->param1;
}

void HeartSetup_bomb(const QuestCommand* r) {
  get_work = GetQuestWork{};
  get_work.start_len = r->start_len;
  get_work.end_len = r->end_len;
  get_work.object_kind = r->param1;
}

namespace {
void ArmStars(short start, short end, short target, short full) {
  StarQuestWork& s = star_work;
  s.start_len = start;
  s.end_len = end;
  s.target = target;
  s.full = full;
  s.stars = 0;
  s.released = 0;
  // The total is taken when the stars are armed and later limits how many HeartCtrl_star releases.
  // Stars that are not running yet would be left out of it.
  s.star_total = getObjNumByLength(start, end, kInfoStar);
}
}  // namespace

void HeartSetup_star(const QuestCommand* r) { ArmStars(r->start_len, r->end_len, r->param1, r->param2); }

// Arms the stars without a quest record, using a fixed target of 40 and a full count of 50.
void SetStarWorkBackground(short start, short end) { ArmStars(start, end, 40, 50); }

void HeartSetup_nos(const QuestCommand* r) {
  nos_work = NosQuestWork{};
  nos_work.start_len = r->start_len;
  nos_work.end_len = r->end_len;
}

// ---------------------------------------------------------------------------------------------
// 3. Coins and rings
// ---------------------------------------------------------------------------------------------

void HeartCtrl_coin() {
  Heart_calc_crush_cvt(&quest_fail_points[kFailCoin]);
  CoinQuestWork& c = coin_work;
  bool caught = false;
  for (int32_t ev = kCourseFirst; ev <= kCourseLast; ++ev) {
    const auto* p = Running<tagOsoPickupWork>(ev);
    if (!p || !TakenByPlayer(*p)) continue;
    if (p->head.info == kInfoCoin) Count(&c.coins);
    else if (p->head.info == kInfoBigCoin) Count(&c.big_coins);
    else continue;
    caught = true;
  }
  // The motion starts once a frame, however many coins were taken in it.
  if (caught) CatchMotion();
  // Coins and big coins are worth the same. With a target of 40, ten coins and two big ones give
  // 240000 before the lost points come off. The result may be negative; Points() raises it to 0 at
  // the finish.
  disp_temp_heart_point = int32_t(Share(c.coins + c.big_coins, c.target)) - quest_work.lost_heart;
}

void HeartCtrl_ring() {
  GetQuestWork& g = get_work;
  const bool drift_only = quest_work.calc_mode == 28;
  bool caught = false;
  for (int32_t ev = kCourseFirst; ev <= kCourseLast; ++ev) {
    const auto* r = Running<tagOsoRingWork>(ev);
    if (!r || int64_t(r->head.info) != g.object_kind || r->hit != 3) continue;
    // A ring passed without drifting is skipped in the one frame it reports, so it cannot be made
    // up for later.
    if (drift_only && !HamIsDrift(&Player())) continue;
    Count(&g.got);
    caught = true;
  }
  if (caught) CatchMotion();
  Heart_calc_crush_cvt(&quest_fail_points[kFailRing]);
  // At exactly the target the full value is used directly, because dividing 800000 by the target
  // and multiplying back can round to slightly less and lose a point in the int conversion.
  const float p = g.got == g.target ? float(kFullPoints) : Share(g.got, g.target);
  disp_temp_heart_point = int32_t(p - float(quest_work.lost_heart));
}

// ---------------------------------------------------------------------------------------------
// 4. Stars
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kFirstReleaseMotion = 0x220011;
constexpr uint32_t kStarTakenMotion = 0x260009;
constexpr float kReleaseReach = 40.0f;
// A star must start a little above its ground point, because Fall takes a star at or below that
// point as already landed.
constexpr float kFallStart = 0.05f;

// One frame of a fall from the ground point; true on landing (the star then stands on the ground).
bool Fall(tagOsoStarWork* s) {
  tagOsoWork& h = s->p.head;
  if (h.pos.y <= s->ground.y) return false;
  s->p.time += kFrameTime;
  const float t = s->p.time;
  // The height comes from the time alone, not from the last height. Starting at time 0, the star
  // rises to about 2.6 above the ground and lands in the 31st frame: at 30/60 s it is still 0.25
  // up, at 31/60 s the formula falls below the ground.
  h.pos.y = s->ground.y + kFallStart + 20.0f * t - 39.2f * t * t;
  if (h.pos.y > s->ground.y) return false;
  h.pos.y = s->ground.y;
  s->p.time = 0.0f;
  return true;
}

// The small-star pattern of a star place (its record's parameter); pattern 0 when out of range.
int32_t PatternOf(int32_t event) {
  // The star's record is found by its distance from the first event of its slot. A missing table
  // or an index outside it also gives pattern 0.
  int32_t first = 0;
  const int32_t slot = GetLoadOsoType(event);
  GetOsoEventInfo(slot, &first, nullptr);
  const tgaOsoTable* t = GetOsoTableTopAddress(slot);
  const int32_t i = event - first;
  if (!t || i < 0 || i >= GetOsoTableRecordCount(slot)) return 0;
  return t[i].param < uint32_t(kStarPatterns) ? int32_t(t[i].param) : 0;
}

// Five small stars thrown from a landed star into the quest objects.
void Scatter(const tagOsoStarWork& big, int32_t pattern) {
  StarQuestWork& w = star_work;
  // next_slot may run past the end while five stars are thrown, so it is brought back only at the
  // next call. The modulo below wraps the slots in the meantime.
  if (w.next_slot > kOsoHamCount - 1) w.next_slot = 0;
  const int32_t base = w.next_slot;
  const float (*place)[7] = ham_ss_tbl[pattern];
  for (int32_t k = 0; k < kSmallStars; ++k) {
    // Slots are reused in a circle, so after enough throws a new small star takes the place of an
    // older one, taken or not.
    const int32_t ev = kOsoHamFirst + (base + k) % kOsoHamCount;
    auto* s = Running<tagOsoStarWork>(ev);
    if (!s) continue;
    tagOsoWork& h = s->p.head;
    const float* q = place[k];
    _D3DVECTOR3 g{big.p.head.pos.x + q[0], big.p.head.pos.y + q[1], big.p.head.pos.z + q[2]};
    h.ang = {q[3], q[4], q[5]};
    h.scale = q[6];
    GetYPositionProg(kYPosPlane, &g, nullptr, nullptr, nullptr);
    // The height is looked up at the scattered place and not copied from the big star, so each
    // small star lands on the road under itself.
    s->ground = g;
    h.pos = {g.x, g.y + kFallStart, g.z};
    s->p.time = 0.0f;
    // The slot may still hold the hit of its previous star. Unless hit and hit_car are cleared,
    // that take could be counted a second time.
    s->p.hit = 0;
    s->p.hit_car = -1;
    s->p.available = 1;
    s->draw_own = 0;
    s->falling = 1;
    ChangeCtrlFunc(ev, OsoWaitStarHit);
    ++w.next_slot;
  }
}

}  // namespace

void HeartCtrl_star() {
  Heart_calc_crush_cvt(&quest_fail_points[kFailStar]);
  StarQuestWork& w = star_work;
  const int32_t len = Cslen();
  for (int32_t ev = kCourseFirst; ev <= kStageLast; ++ev) {
    auto* s = Running<tagOsoStarWork>(ev);
    if (!s || s->p.head.info != kInfoStar) continue;
    tagOsoWork& h = s->p.head;
    if (!s->falling) {
      // A star is released once the player is within 40 of its course length: one at 500 starts at
      // 460. There is no lower limit, so stars already passed are released too.
      if (w.released < w.star_total && float(len) + kReleaseReach >= float(s->cslen)) {
        s->falling = 1;
        if (++w.released == 1) SetRobMotion(kHeroine, long(kFirstReleaseMotion));
      }
    } else if (!s->draw_own) {
      // Fall returns true only in the landing frame, so each landing throws its small stars once.
      // The landed star stands exactly at ground height, where Fall does nothing more.
      if (s->p.hit != 2 && Fall(s)) Scatter(*s, PatternOf(ev));
    } else if (h.pos.y > s->ground.y) {
      // While the star draws itself it moves by its trail step each frame until it is down to
      // ground height.
      h.pos = {h.pos.x + s->trail.x, h.pos.y + s->trail.y, h.pos.z + s->trail.z};
    } else {
      // Back at its place the star is set just above the ground with its time at 0, so the next
      // frame starts a new fall, and its landing scatters small stars again.
      h.pos = {s->ground.x, s->ground.y + kFallStart, s->ground.z};
      s->draw_own = 0;
      s->p.time = 0.0f;
    }
    if (TakenByPlayer(s->p)) {
      if (w.stars < 0x7FFF) ++w.stars;
      SetRobMotion(kHeroine, long(kStarTakenMotion));
    }
  }
  for (int32_t ev = kOsoHamFirst; ev < kOsoHamFirst + kOsoHamCount; ++ev) {
    auto* s = Running<tagOsoStarWork>(ev);
    if (!s) continue;
    if (s->p.hit != 2) Fall(s);
    // Small stars do not enter the shown points; they count only in the bonus of HeartFinish_star.
    if (s->p.head.info == kInfoStar && TakenByPlayer(s->p)) Count(&w.small_stars);
  }
  disp_temp_heart_point = int32_t(Share(w.stars, w.target) - float(quest_work.lost_heart));
}

// ---------------------------------------------------------------------------------------------
// 5. Bombs
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kBombCost = 300000;
// Fifteen bombs passed give 560000 points, which is 56 hearts, the same as the top entry of
// score_ABCDE1333222.
constexpr float kBombPassPoints = 37333.332f;
constexpr tagCrushMotionKind kBombCrash = 15;
constexpr tagCrushReverseFlag kBombCrashMirror = 2;

void StopPlayer() {
  tagEVWORK_CAR& car = Player();
  SetCrushMotion(&car, kBombCrash, kBombCrashMirror, 0);
  RIGID_BODY& b = car_work.body;
  // Momentum and acceleration are cleared along with velocity, so the rigid body holds nothing
  // that would set it moving again. The car's own move and speed values are separate copies and
  // are cleared below.
  b.vel = b.ang_vel = b.accel = b.ang_accel = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  b.mom = b.ang_mom = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  car.move[0] = car.move[1] = car.move[2] = 0.0f;
  car.speed = 0.0f;
}

}  // namespace

void HeartCtrl_bomb() {
  GetQuestWork& g = get_work;
  const int32_t len = Cslen();
  int32_t passed = 0;
  bool went_off = false;
  for (int32_t ev = kCourseFirst; ev <= kCourseLast; ++ev) {
    auto* b = Running<tagOsoPickupWork>(ev);
    if (!b || int64_t(b->head.info) != g.object_kind) continue;
    // Unlike coins and stars, the car that set the bomb off is not checked, so each bomb reporting
    // a hit costs 300000 from heart_value_calc.
    if (b->hit == 1) {
      Count(&g.got);
      heart_value_calc -= kBombCost;
      went_off = true;
    } else if (b->hit == 0 && len > int32_t(uint16_t(GetCsLenByPos(&b->head.pos)))) {
      ++passed;
    }
  }
  // Several bombs in one frame each cost points but stop the car once.
  if (went_off) StopPlayer();
  disp_temp_heart_point = int32_t(float(passed) * kBombPassPoints);
}

// ---------------------------------------------------------------------------------------------
// 6. Nitro
// ---------------------------------------------------------------------------------------------

namespace {

// The level climbs from 0 to 1 in about ten frames and falls back in about fifty. The hold of 120
// frames between them is about two seconds.
constexpr float kNosRise = 0.1f;
constexpr float kNosFall = 0.02f;
constexpr int16_t kNosHold = 120;
constexpr float kNosReach = 2.0f;
constexpr tagADChannel kBrakeChannel = 10;
constexpr int32_t kNosPoints = 560000;

bool Crashing(const tagEVWORK_CAR& car) { return (car.crash_flags & 0x03u) != 0; }

void StepBoost(NosQuestWork& n) {
  switch (n.boost_state) {
    case 0: n.boost_level = 0.0f; break;
    case 1:
      n.boost_level += kNosRise;
      if (n.boost_level >= 1.0f) {
        n.boost_level = 1.0f;
        n.hold_timer = kNosHold;
        n.boost_state = 2;
      }
      break;
    case 2:
      // The timer is tested before it is lowered, so a hold of 120 passes to the fall on the 121st
      // frame in this state.
      if (n.hold_timer < 1) n.boost_state = 3;
      --n.hold_timer;
      break;
    case 3:
      n.boost_level -= kNosFall;
      if (n.boost_level <= 0.0f) {
        n.boost_level = 0.0f;
        n.boost_state = 0;
      }
      break;
    default: break;
  }
}

bool NearNitro(const tagEVWORK_CAR& car) {
  for (int32_t ev = kCourseFirst; ev <= kStageLast; ++ev) {
    const auto* w = Running<tagOsoWork>(ev);
    if (!w || w->info != kInfoNitro) continue;
    const float dx = w->pos.x - car.pos[0], dy = w->pos.y - car.pos[1], dz = w->pos.z - car.pos[2];
    // The distance is measured in all three axes, so an item on a road above or below does not set
    // off the boost.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= kNosReach) return true;
  }
  return false;
}

}  // namespace

void HeartCtrl_nos() {
  NosQuestWork& n = nos_work;
  tagEVWORK_CAR& car = Player();
  // The boost steps before the input is looked at, so a start or stop chosen below takes effect in
  // the next frame.
  StepBoost(n);
  // Nitro items are looked for only while the level is 0. Staying near an item therefore does not
  // restart a boost that is running, and the falling part must end before the next one.
  if (n.boost_level <= 0.0f) {
    if (NearNitro(car)) HAM_NosEnable(1);
  } else if (Crashing(car) || GetVolume(kBrakeChannel) != 0) {
    HAM_NosEnable(0);
  }
  const int32_t len = int16_t(car.place.cslen);
  if (n.boost_level > 0.5f) {
    // Driving 80 percent of the window under boost earns everything. In a window 1000 long, 400
    // gives 280000 and 800 gives the full 560000; more adds nothing. A window without length
    // counts as fully driven, which avoids dividing by zero.
    const float stretch = float(n.end_len - n.start_len) * 0.8f;
    const float r = stretch > 0.0f ? float(n.distance) / stretch : 1.0f;
    n.points = int32_t(std::min(r, 1.0f) * float(kNosPoints));
    // Only forward progress is added. It comes after the points are worked out, so it shows in
    // them one frame later.
    if (len > n.last_len) n.distance = int16_t(n.distance + (len - n.last_len));
  }
  // This is kept up to date without boost too; otherwise the stretch driven before the boost would
  // be added in one go once the level passes 0.5.
  n.last_len = int16_t(len);
  // One penalty at most applies in a frame, the first that matches, and it is charged again each
  // frame the condition lasts.
  if (car.coli_flags & 0x02u) {
    n.penalty += 2500;
  } else if (Crashing(car)) {
    n.penalty += 100000;
  } else if (car.coli_flags & 0x50u) {
    const tagEVWORK_CAR* other = HeartTouchedCar(car);
    const bool exchanged = (car.branch_flags & 0x04u) != 0;
    // The relative speed decides who pays. The player pays 3333 when running into a slower car;
    // with the branch flag set, it is being slower than the other car that costs 30000 and a
    // further 100000 from heart_value_calc.
    if (!exchanged && other && car.speed > other->speed) {
      n.penalty += 3333;
    } else if (exchanged && other && other->speed > car.speed) {
      n.penalty += 30000;
      heart_value_calc -= 100000;
      callHeartVoice(0x30027, 60, 5);
    }
  }
  disp_temp_heart_point = n.points - n.penalty;
}

// ---------------------------------------------------------------------------------------------
// 7. Finishes
// ---------------------------------------------------------------------------------------------

namespace {

int32_t Points() { return disp_temp_heart_point > 0 ? disp_temp_heart_point : 0; }

// Values the quest on `points` in place of the shown points, which stay as they were.
int32_t ValueOn(int32_t points, const QuestValuationRule& rule) {
  const int32_t shown = disp_temp_heart_point;
  // HeartValueQuest takes no points argument, so they are passed through the shared variable,
  // which must be put back afterwards or the display would change.
  disp_temp_heart_point = points;
  const int32_t a = HeartValueQuest(quest_work.calc_mode, rule);
  disp_temp_heart_point = shown;
  return a;
}

}  // namespace

void HeartFinish_coin(QuestInfoWork*, int32_t, int32_t, int32_t) {
  const CoinQuestWork& c = coin_work;
  const int32_t p = std::min(Points(), 80 * kOneHeart);  // 80 hearts at most
  QuestValuationRule rule;
  rule.whole_hearts = true;
  const int32_t taken = c.coins + c.big_coins;
  // With 30 of 40 coins the bonus is 525000. All coins, or a window without coins, give the whole
  // 700000, and testing for zero first avoids the division.
  int64_t bonus = c.coin_total > 0 && c.coins != c.coin_total ? int64_t(700000) * c.coins / c.coin_total : 700000;
  // Every two pickups beyond the target add one heart, and a single one left over is dropped: 45
  // against 40 gives 2.5, cut to 2, so 20000.
  if (taken > c.target) bonus += int64_t(float(taken - c.target) * 0.5f) * kOneHeart;
  rule.rank7_bonus = int32_t(bonus);
  ValueOn(p, rule);
}

void HeartFinish_ring(QuestInfoWork*, int32_t, int32_t, int32_t) {
  QuestValuationRule rule;
  const float s = GetSpeedBonusRate(quest_work.start_speed, Player().meter_kmh);
  rule.rank7_bonus = s == 1.0f ? 700000 : int32_t(700000.0f * s);
  ValueOn(Points(), rule);
}

void HeartFinish_star(QuestInfoWork*, int32_t, int32_t, int32_t) {
  const StarQuestWork& w = star_work;
  int32_t p = Points();
  const int32_t r = GetRankByHeartNumCVT(p / kOneHeart);
  const int32_t most = GetHeartNumByRankCVT(r);
  // Hearts above the most that the reached rank allows are cut off before the quest is valued.
  if (p / kOneHeart > most) p = most * kOneHeart;
  int32_t b = 0;
  if (w.stars < w.full) {
    // With a target of 40 and a full count of 50, 45 stars give 35. Below the target the value is
    // negative. Equal target and full counts are kept out of the division and leave 0.
    if (w.full != w.target) b = int32_t(70.0f / float(w.full - w.target) * float(w.stars - w.target));
  } else {
    b = (w.stars - w.full) * kOneHeart + 70;
  }
  QuestValuationRule rule;
  rule.rank7_bonus = b + w.small_stars * 1000;
  rule.rank7_counts_80 = true;
  ValueOn(p, rule);
}

void HeartFinish_bomb(QuestInfoWork*, int32_t, int32_t, int32_t) {
  // Three bombs set off give index 12 and 48 hearts, so the sound count is 137 and the rank 6,
  // both by integer division. None gives 56 hearts, 160 and rank 7.
  const int32_t i = std::clamp(15 - int32_t(get_work.got), 0, 15);
  const int32_t hearts = score_ABCDE1333222[i];
  heart_se_count = hearts * 20 / 7;
  rank_disp_count = 120;
  HeartFinishCommon(quest_work.calc_mode, std::clamp(hearts / 8, 0, 7), 0);
}
