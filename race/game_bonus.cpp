// Score bonuses of the main game, run in the referee's frame after the traffic manager.
//
//   1. state and the car-work bits
//   2. rank changes of a versus race
//   3. passing other cars
//   4. the stage counters, the goal and the distance points
//   5. the time bonus of a stage
//   6. the referee's hooks and the counts
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "link/link.h"
#include "race/race.h"
#include "race/testing.h"

namespace {

// ---------------------------------------------------------------------------------------------
// 1. State
// ---------------------------------------------------------------------------------------------

enum { kCntCarCrash1, kCntCrash, kCntWall, kCntOffCourse, kCntCar, kCntHardImpact, kCntSlip };

// Counts the passes CheckOpenGB_othcar accepts, including those that score nothing because the
// player crashed into the car.
int32_t gb_pass_other = 0;
int32_t gb_pass_rival = 0;  // nothing raises it
// Raised once at the goal or at game over and cleared by InitGameBonus. While it is up, the time
// bonus cannot be paid again and distance points stop.
int32_t gb_gameover_flag = 0;
uint8_t pl_rank = 0, pl_rank_old = 0;
// These count frames, not events: a wall contact that lasts 30 frames adds 30. The time bonus
// mostly asks whether a counter is still zero; the slipstream counter is used by its size.
int32_t gb_pl_car_status[kGameBonusCounters] = {};

// The kCarColi masks are laid out for a 32-bit word, while coli_flags holds bits 16 to 23 of it as
// a byte, hence the shift before each test.
constexpr uint8_t kContactCar = uint8_t(kCarColiCarPushed >> 16);
constexpr uint8_t kContactWall = uint8_t(kCarColiWall >> 16);
constexpr uint8_t kContactImpact = uint8_t(kCarColiCrashed >> 16);
constexpr uint8_t kContactKept = uint8_t(kCarColiPushedOther >> 16);
constexpr uint8_t kContactHard = uint8_t(kCarColiHitExamined >> 16);

constexpr int32_t kRivalSpeedClass = 5;
constexpr int32_t kFirstTraffic = 13;
constexpr float kFramesPerSecond = 60.2f;

// Gives null unless the event's open state is 2, so callers must test the result before using it.
tagEVWORK_CAR* RunningCar(int32_t ev) {
  if (CheckEventOpen(ev) != 2) return nullptr;
  return static_cast<tagEVWORK_CAR*>(GetEventWork(ev));
}

bool IsCrash(int32_t kind) { return kind == 2 || kind == 5 || kind == 6 || kind == 12 || kind == 13; }

// ---------------------------------------------------------------------------------------------
// 2. Versus rank changes
// ---------------------------------------------------------------------------------------------

void CheckRankChange(tagEVWORK_CAR* pl) {
  // Both bits are cleared on each call, so a rank change stays flagged for one frame. light_flags
  // is the byte at bits 8 to 15 of the mask word, hence the shift by 8.
  pl->light_flags &= uint8_t(~((kCarRankUp | kCarRankDown) >> 8));
  const uint8_t rank = uint8_t(CommRace_GetRank(pl->node));
  // While the timer is above 60 both ranks follow the current one, so no change is flagged and the
  // first real comparison doesn't start from the 0 set by InitGameBonus.
  if (GetStartUpTimer() > 60) {
    pl_rank = pl_rank_old = rank;
    return;
  }
  pl_rank_old = pl_rank;
  pl_rank = rank;
  // A smaller number is a better place: going from 3 to 2 sets kCarRankUp, from 2 to 3
  // kCarRankDown.
  if (pl_rank < pl_rank_old) pl->light_flags |= uint8_t(kCarRankUp >> 8);
  if (pl_rank > pl_rank_old) pl->light_flags |= uint8_t(kCarRankDown >> 8);
}

// ---------------------------------------------------------------------------------------------
// 3. Passing
// ---------------------------------------------------------------------------------------------

// Points and type of a pass by the car's kind and how the player passed it.
void PassPoints(const tagEVWORK_CAR* car, int32_t* points, int32_t* type) {
  const int32_t cls = int32_t(car->info_c);
  int32_t base = 1500;
  *type = GB_TYPE_OTHCAR;
  if (cls == kRivalSpeedClass) {
    base = 25000;
    *type = GB_TYPE_RIVAL;
  } else if (cls >= 0 && cls <= 2) {
    base = 7500;
    *type = GB_TYPE_HEAVY;
  }
  // The touch is tested first, so a touched car pays half even with a slipstream mark. A rival
  // pays 12500 touched, 50000 with the mark and 25000 otherwise.
  if (car->traffic_bytes[kTrafficByteScore] & kScoreTouched) *points = base / 2;
  else if (car->slipstream_mark > 0) *points = base * 2;
  else *points = base;
}

// Whether the car lies behind the player along the player's move this frame. A player that has
// not moved has no direction of travel and passes nothing.
bool Behind(const tagEVWORK_CAR* pl, const tagEVWORK_CAR* car) {
  const float mx = pl->move[0], my = pl->move[1], mz = pl->move[2];
  const float ml = std::sqrt(mx * mx + my * my + mz * mz);
  // Written as a negated comparison so that a NaN length is turned away along with zero, before
  // the division below.
  if (!(ml > 0.0f)) return false;
  const float dx = car->pos[0] - pl->pos[0], dy = car->pos[1] - pl->pos[1], dz = car->pos[2] - pl->pos[2];
  const float dl = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Two cars at the same point have no direction between them; this counts as behind and avoids
  // dividing by zero.
  if (!(dl > 0.0f)) return true;
  // This is the cosine of the angle between the travel direction and the line to the car. Zero or
  // less means 90 degrees or more, so a car exactly alongside already counts as behind.
  return (dx * mx + dy * my + dz * mz) / (dl * ml) <= 0.0f;
}

void CheckOpenGB_othcar(tagEVWORK_CAR* pl) {
  uint8_t& pass = pl->traffic_bytes[kTrafficByteScore];
  // The player's byte describes this frame's pass alone. If several cars are passed in one frame,
  // the one with the highest event number remains in it.
  pass = 0;
  for (int32_t ev = kFirstTraffic; ev <= EV_CAR24; ++ev) {
    tagEVWORK_CAR* car = RunningCar(ev);
    if (!car) continue;
    uint8_t& bits = car->traffic_bytes[kTrafficByteScore];
    if (bits & kScorePassed) continue;
    // Contact is noted before the distance tests, so a touch made while the car is still ahead is
    // remembered in its own bits and lowers the points when the pass comes later.
    if ((pl->coli_flags & kContactCar) && pl->car_id4 == ev)
      bits |= (pl->coli_flags & kContactKept) ? kScoreCrashedInto : kScoreTouched;
    // A car more than 2 course lengths ahead in total distance is not passed, whatever the
    // direction test would say: 105 against 102 is skipped, 104 against 102 goes on.
    if (int32_t(car->total_cslen) - int32_t(pl->total_cslen) > 2) continue;
    if (!Behind(pl, car)) continue;
    if (int32_t(car->info_c) == kRivalSpeedClass) {
      const bool near_fine = int32_t(pl->place.cslen) - int32_t(car->place.cslen) < 2;
      const bool ahead_total = int32_t(pl->total_cslen) - int32_t(car->total_cslen) >= 2;
      if (!near_fine || !ahead_total) continue;
    }
    pass = uint8_t(kScorePassed | ((car->info_c & 15u) << kScorePassKindShift));
    ++gb_pass_other;
    // Marking the car keeps it from being counted again on later frames. This comes before the
    // crash test, so a car the player crashed into is also finished with, but without points.
    bits |= kScorePassed;
    if (bits & kScoreCrashedInto) continue;
    int32_t points = 0, type = 0;
    PassPoints(car, &points, &type);
    AddScore(pl, car, points, type);
  }
}

// ---------------------------------------------------------------------------------------------
// 4. Stage counters, goal, distance
// ---------------------------------------------------------------------------------------------

void CheckPlayerCarStatus(tagEVWORK_CAR* pl) {
  // Clearing comes before counting, so contacts in the frame of the stage clear belong to the new
  // stage.
  if (GetStageClearFlag()) std::memset(gb_pl_car_status, 0, sizeof gb_pl_car_status);
  if (!(GetCarStatusByte(pl) & kCarStatusOnCourse)) ++gb_pl_car_status[kCntOffCourse];
  if ((pl->coli_flags & kContactImpact) || (pl->crash_flags & kCrushFlagStart)) {
    const int32_t kind = CrushKindOf(pl);
    // Kind 1 has its own counter and is not in IsCrash, so one crash frame never raises both.
    if (kind == 1) ++gb_pl_car_status[kCntCarCrash1];
    if (IsCrash(kind)) ++gb_pl_car_status[kCntCrash];
  }
  if (pl->coli_flags & kContactCar) ++gb_pl_car_status[kCntCar];
  if (pl->coli_flags & kContactWall) ++gb_pl_car_status[kCntWall];
  if (pl->coli_flags & kContactHard) ++gb_pl_car_status[kCntHardImpact];
  if (CarInSlipstream(pl)) ++gb_pl_car_status[kCntSlip];
}

void AddDistancePoints(tagEVWORK_CAR* pl) {
  if (gb_gameover_flag || GetGoalFlag() || GetCurrentMode() != MODE_GAME) return;
  if (GetCarStatusByte(pl) & kCarStatusStopMask) return;
  // The difference is taken without its sign. Three lengths give 30 points, or 330 in the
  // slipstream above top speed.
  const int32_t d = std::abs(int32_t(pl->place.cslen) - int32_t(pl->old_place.cslen));
  const bool fast_slip = CarInSlipstream(pl) && pl->speed > pl->top_speed;
  AddScore(pl, nullptr, d * (fast_slip ? 110 : 10), GB_TYPE_DISTANCE);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Car-work readings shared with the score display
// ---------------------------------------------------------------------------------------------

uint8_t GetCarStatusByte(const tagEVWORK_CAR* car) {
  // A null car gives 0, which also reads as not being on the course.
  if (!car) return 0;
  uint8_t s = 0;
  if (car->out_side == 0 && car->ground_poly >= 0) s |= kCarStatusOnCourse;
  if (car->flags & kCarHeld) s |= kCarStatusHeld;
  if (car->crash_flags & kCrushFlagActive) s |= kCarStatusCrash;
  if (car->coli_flags & uint8_t(kCarColiScripted >> 16)) s |= kCarStatusScripted;
  if (car->wreck_frames > 0) s |= kCarStatusWreck;
  return s;
}

bool CarInSlipstream(const tagEVWORK_CAR* car) {
  return car && car->slipstream_max > 0.18f && car->slip_yaw >= -1499 && car->slip_yaw <= 1499;
}

// ---------------------------------------------------------------------------------------------
// 5. Time bonus
// ---------------------------------------------------------------------------------------------

void add_extend_time_point(int32_t seconds) {
  const int32_t* c = gb_pl_car_status;
  // Example: 50 seconds give 10000, six untouched counters add 32500 and 90 slipstream frames add
  // 1500. The sum of 44000 is paid as 44010. From 60 seconds up the time part is 0.
  int32_t sum = seconds < 60 ? (60 - seconds) * 1000 : 0;
  if (c[kCntCarCrash1] == 0) sum += 2500;
  if (c[kCntCrash] == 0) sum += 2500;
  if (c[kCntWall] == 0) sum += 5000;
  if (c[kCntOffCourse] == 0) sum += 10000;
  if (c[kCntCar] == 0) sum += 2500;
  if (c[kCntHardImpact] == 0) sum += 10000;
  // Multiplying first keeps part seconds: 59 frames give 983, where dividing first would give 0.
  sum += c[kCntSlip] * 1000 / 60;
  tagEVWORK_CAR* pl = &evwork_car[0];  // the player's car: slot 9's static work
  // The last digit is dropped and 10 added, so 983 becomes 990 and a sum of 0 still pays 10.
  AddScore(pl, nullptr, sum / 10 * 10 + 10, GB_TYPE_TIME);
  SetStageScore(pl);
}

// ---------------------------------------------------------------------------------------------
// 6. Hooks and counts
// ---------------------------------------------------------------------------------------------

void InitGameBonus() {
  gb_pass_other = gb_pass_rival = gb_gameover_flag = 0;
  pl_rank = pl_rank_old = 0;
  std::memset(gb_pl_car_status, 0, sizeof gb_pl_car_status);
}

// The goal is handled before the distance points, which then see the raised flag. The stage
// counters grow in MODE_GAME alone, so the time bonus reads them as the last such frame left them.
void GameBonusManage() {
  tagEVWORK_CAR* pl = RunningCar(EV_CAR01);
  if (pl && GetGameMode() == 3) CheckRankChange(pl);
  if (pl) CheckOpenGB_othcar(pl);
  const MainMode mode = GetCurrentMode();
  if (mode == MODE_GOAL && !gb_gameover_flag) {
    gb_gameover_flag = 1;
    // Lap time is in frames and the seconds are cut to a whole number: 3000 frames are 49.8
    // seconds, counted as 49. This runs even if the player's event is not running, which is why
    // the bonus uses the static work.
    add_extend_time_point(int32_t(float(GetNowLapTime()) / kFramesPerSecond));
  }
  if (mode == MODE_GAMEOVER) gb_gameover_flag = 1;
  if (pl && mode == MODE_GAME) CheckPlayerCarStatus(pl);
  if (pl) AddDistancePoints(pl);
}

void CtrlGameBonus() {}
void DispGameBonus() {}
void CloseGameBonus() {}

int32_t GetPlayerPassOthcar() { return gb_pass_other; }
int32_t GetPlayerPassRival() { return gb_pass_rival; }
int32_t GetPlayerRank() { return 4 - gb_pass_rival < 1 ? 1 : 4 - gb_pass_rival; }
int32_t GetLowestRank() { return 4; }

// The pointer leads to the live array, so its values change as frames are counted and cleared.
const int32_t* GetPlayerCarStatusCounters() { return gb_pl_car_status; }
void SetPlayerCarStatusCountersForTest(const int32_t* counters) {
  std::memcpy(gb_pl_car_status, counters, sizeof gb_pl_car_status);
}
