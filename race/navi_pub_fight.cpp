// The versus fight display: each frame decides for every car of a linked race (and of the versus
// attract demo) which event of the fight has just happened to it, its fight state, which the rank
// panel and the heroine show (race/navi_pub_rank.cpp); and the race gauge with the four cars on
// it.
//
//   1. the records and who takes part
//   2. the checks, in the order a frame runs them (the last one that fires wins)
//   3. FightDisp2DInit, FightDisp2DCalc, the gauge and the demo hooks
#include <cstdint>
#include <cstring>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "sprite/sprani.h"

// Gives each present car one state per frame by running its record through a chain of checks that
// overwrite one another. FightDisp2DCalc first clears the states, then refreshes stage level, rank
// and gauge, which the checks read. The records also remember marks, earlier ranks and flags, so
// that most events fire only once. FightDisp2DInit has to run before a race, because the checks
// rely on its -1 values and on top_goal_car being reset. DispDistanceFight only draws the gauge
// values that the last calculation left.
FightParam fight_param[kFightCars];

namespace {

// The set fills the high 16 bits and the number the low 16: Anim(45, 91) is 0x002D005B.
constexpr uint32_t Anim(uint32_t set, uint32_t n) { return (set << 16) | n; }

// ---------------------------------------------------------------------------------------------
// 1. Records and presence
// ---------------------------------------------------------------------------------------------

int32_t top_goal_car = -1;
int32_t vs_demo_timer = 0;

constexpr int32_t kMissionFrame = 5940;  // 99 seconds of the game timer
constexpr uint8_t kMissByteDemoMiss = 0x80;  // fork-side byte bit 7
constexpr uint8_t kContactWall = uint8_t(kCarColiWall >> 16);
constexpr uint32_t kIconWall = Anim(45, 91), kIconStopA = Anim(45, 94), kIconStop2 = Anim(45, 92);
constexpr uint32_t kIconStop7 = Anim(45, 93), kIconStop25 = Anim(45, 95);
constexpr uint32_t kGaugeNear = Anim(45, 88), kGaugeFar = Anim(45, 89);

bool Demo() { return GetCurrentMode() == MODE_ADVERTISE; }

tagEVWORK_CAR* CarOf(int32_t i, tagEVWORK_CAR* player) {
  if (i == 0) return player;
  // The other cars count only while their event is in open state 2; callers must handle the null.
  if (CheckEventOpen(EV_CAR01 + i) != 2) return nullptr;
  return static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01 + i));
}

// Guards every index into fork_mark and check_rank, so it has to come before the array is read.
bool LevelOk(int32_t level) { return level >= 0 && level < kFightLevels; }
bool RankOk(int32_t rank) { return rank >= 0 && rank <= 3; }

// The % operator keeps the sign of its left side, so 20 is added: -3 gives 17, and the result
// stays within 0 to 19.
int32_t Mod20(int32_t t) { return ((t % 20) + 20) % 20; }

int32_t IconTimer() { return Demo() ? vs_demo_timer : GetGameTimer(); }

// ---------------------------------------------------------------------------------------------
// 2. The checks
// ---------------------------------------------------------------------------------------------

int32_t LastLevel() { return GetLastStageLevel(); }

}  // namespace

// The wall contact outranks the road bits, and the first matching bit decides, so at most one icon
// plays. Rows are 60 apart: rank 0 sits at -180 and rank 3 at 0. A rank outside the rows still
// gets the state, just no icon.
void CheckVsCourseoutSub(tagEVWORK_CAR* car, FightParam* rec, uint32_t road_status) {
  if (!car || !rec || (car->branch_flags & kMissByteDemoMiss)) return;
  uint32_t icon = 0;
  if (car->coli_flags & kContactWall) {
    rec->state = 32;
    icon = kIconWall;
  } else if (road_status & ((1u << 3) | (1u << 4))) {
    rec->state = 31;
    icon = kIconStopA;
  } else if (road_status & (1u << 2)) {
    rec->state = 31;
    icon = kIconStop2;
  } else if (road_status & (1u << 7)) {
    rec->state = 31;
    icon = kIconStop7;
  } else if (road_status & (1u << 25)) {
    rec->state = 31;
    icon = kIconStop25;
  }
  // The rank places the icon: one from another cabinet outside the four rows places none.
  if (icon && RankOk(rec->rank))
    sprani_play_ae_auth(icon, 245.0f, float(60 * rec->rank - 180), 6, 19 - Mod20(IconTimer()));
}

void CheckVsMissSub(tagEVWORK_CAR* car, FightParam* rec) {
  if (!car || !rec) return;
  if (Demo()) {
    const int32_t miss = (car->branch_flags & kMissByteDemoMiss) ? 1 : 0;
    // Only the change from clear to set fires; a bit that stays set does not restart the state
    // each frame.
    if (miss && !rec->demo_miss) {
      rec->state = 30;
      rec->icon_angle = 0.0f;
    }
    // Stored on every demo frame, so a cleared bit arms the next miss.
    rec->demo_miss = miss;
    return;
  }
  // The crash motion's first frame: one state for each crash.
  if (!(car->crash_flags & kCrushFlagStart)) return;
  // States 29 and 30 restart the icon angle, while 28 restarts the vibration. A kind not listed
  // leaves the state of the earlier checks.
  switch (CrushKindOf(car)) {
    case 1: case 6: case 10: case 11:
      rec->state = 30;
      rec->icon_angle = 0.0f;
      break;
    case 2: case 5: case 12: case 13:
      rec->state = 29;
      rec->icon_angle = 0.0f;
      break;
    case 3: case 4: case 7: case 8: case 9:
      rec->state = 28;
      rec->vibration = 0.0f;
      break;
    default:
      break;
  }
}

void CheckVsBranch(tagEVWORK_CAR* car, FightParam* rec) {
  if (!car || !rec || car->place.road == 0) return;
  const int32_t level = rec->stage_level, last = LastLevel();
  // A nonzero mark means this fork is already settled for the car, so each fork fires once.
  if (level == last || !LevelOk(level) || rec->fork_mark[level] != 0) return;
  const int32_t leader = CommRace_GetBranchLeader(level);
  // Without a leader the mark stays 0, and the next frame tries again.
  if (leader < 0) return;
  const int32_t prev = level > 0 ? rec->fork_mark[level - 1] : 0;  // before the first fork: no mark
  // Mark 1 means this car led at the fork, 2 that another did. With last at 4, leading at level 1
  // gives state 4 after a mark of 1 at level 0, but 3 after a mark of 2; leading at level 3 gives
  // 5.
  if (leader == int32_t(car->node)) {
    rec->fork_mark[level] = 1;
    if (level == 0) rec->state = 3;
    else if (level == last - 1) rec->state = 5;
    else rec->state = prev == 1 ? 4 : 3;
  } else {
    rec->fork_mark[level] = 2;
    if (level == last - 1) rec->state = 8;
    else rec->state = prev == 1 ? 7 : 6;
  }
}

void DispVsCheckPoint(tagEVWORK_CAR* car, FightParam* rec) {
  if (!car || !rec) return;
  const int32_t level = rec->stage_level;
  if (level == rec->check_level) return;
  rec->check_level = level;
  // A rank of -1 means the level has not been reached yet, so coming back to a level cannot fire
  // it again.
  if (!LevelOk(level) || rec->check_rank[level] != -1) return;
  rec->check_rank[level] = rec->rank;
  const int32_t prev = level > 0 ? rec->check_rank[level - 1] : -1;
  const bool last = level == LastLevel();
  // Leading at a middle level gives 12 if the car also led at the level before, otherwise 11.
  // Behind the leader, 15 means the lead was lost since the last level and 14 that it was not held
  // there.
  if (rec->rank == 0) {
    if (level == 1) rec->state = 11;
    else if (last) rec->state = 13;
    else rec->state = prev == 0 ? 12 : 11;
  } else {
    if (level == 1) rec->state = 14;
    else if (last) rec->state = 16;
    else rec->state = prev == 0 ? 15 : 14;
  }
}

void CheckVsDeadheat(tagEVWORK_CAR*, FightParam* rec) {
  if (!rec) return;
  const int32_t p = rec->old_rank, r = rec->rank;
  // A rank from another cabinet outside the four rows moves nothing.
  if (!RankOk(r)) return;
  // A smaller number is a better place: 2 to 1 gives 25, and 1 to 0 gives 24, or 23 on the last
  // stage.
  if (p > r) {
    if (r == 0) rec->state = rec->stage_level == LastLevel() ? 23 : 24;
    else rec->state = 25;
  } else if (p < r) {
    rec->state = 26;
  }
  if (p != r) {
    rec->slide_x = 60.0f;
    rec->slide_angle = -45.0f;
  }
  // Written after the comparison, or no change would ever be seen. PlayerChecks runs earlier in
  // the frame and so still reads the previous rank.
  rec->old_rank = r;
}

void CheckVsGoaled(uint32_t mask, int32_t index, tagEVWORK_CAR* car) {
  // top_goal_car latches the first finisher until the next init. If two cars have the flag in the
  // same frame, the lower index takes it.
  if (!car || top_goal_car != -1 || !CommRace_GetGoalFlag(int32_t(car->node))) return;
  top_goal_car = index;
  for (int32_t j = 0; j < kFightCars; ++j)
    if (j != index && (mask & (1u << j))) fight_param[j].state = 22;
}

void CheckVsGoalAndTimeUp(tagEVWORK_CAR* car, FightParam* rec) {
  if (!car || !rec) return;
  const int32_t node = int32_t(car->node);
  if (!CommRace_CheckRankDecided(node)) return;
  // final_rank lets one result through per race. The goal is tested first, so a car with both
  // flags gets the goal state.
  if (CommRace_GetGoalFlag(node) && rec->final_rank == -1) {
    rec->final_rank = rec->rank;
    rec->state = rec->rank == 0 ? 18 : 19;
  }
  if (CommRace_GetTimeUpFlag(node) && rec->final_rank == -1) {
    rec->final_rank = rec->rank;
    rec->state = rec->rank == 0 ? 20 : 21;
  }
}

// ---------------------------------------------------------------------------------------------
// 3. The frame
// ---------------------------------------------------------------------------------------------

uint32_t FightPresentMask(tagEVWORK_CAR* player) {
  if (Demo()) return 0xFu;
  uint32_t mask = player ? 1u : 0u;
  for (int32_t i = 1; i < kFightCars; ++i) {
    const tagEVWORK_CAR* car = CarOf(i, player);
    // With the player and car 2 present the mask is 1 | 4 = 5.
    if (car && car->colour != 0) mask |= 1u << i;
  }
  return mask;
}

tagEVWORK_CAR* FightCar(int32_t i, tagEVWORK_CAR* player) {
  if (i < 0 || i >= kFightCars) return nullptr;
  if (i == 0 || !Demo()) return CarOf(i, player);
  // The demo skips the open test, so the result can still be null even though the mask names all
  // four cars.
  return static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01 + i));
}

int32_t FightRankOf(const tagEVWORK_CAR* car) {
  // 4 is one past the last row, so RankOk rejects it.
  if (!car) return 4;
  return Demo() ? GetVsDemoRank(int32_t(car->node)) : CommRace_GetRank(int32_t(car->node));
}

bool FightRuns() { return Demo() || CommRace_GetEntryNodes() >= 2; }

int32_t GetTopGoalCar() { return top_goal_car; }
int32_t GetVsDemoTimer() { return vs_demo_timer; }

void FightDisp2DInit() {
  tagEVWORK_CAR* player = static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  const uint32_t mask = FightPresentMask(player);
  for (int32_t i = 0; i < kFightCars; ++i) {
    if (!(mask & (1u << i))) continue;
    FightParam& f = fight_param[i];
    // Clears first, since the fields below need starting values other than zero.
    std::memset(&f, 0, sizeof f);
    f.rank = f.old_rank = FightRankOf(FightCar(i, player));
    for (int32_t& c : f.check_rank) c = -1;
    f.final_rank = -1;
    f.rendition_len = -1;
    f.slide_angle = -45.0f;
  }
  top_goal_car = -1;
  ResetHeroineState();
}

namespace {

// The player's counters: seconds place and the leader's slipstream, and the fork rendition.
void PlayerChecks(tagEVWORK_CAR* car, FightParam* rec) {
  // Both ranks must be 1, so the count starts on the second frame in that place.
  if (rec->rank == 1 && rec->old_rank == 1) ++rec->second_frames;
  else rec->second_frames = 0;
  // Following a car other than the leader holds the count; only leaving the slipstream clears it.
  if (CarInSlipstream(car)) {
    const int32_t src = car->slipstream_car;
    if (src >= EV_CAR01 + 1 && src <= EV_CAR01 + 3 && CheckEventOpen(src) == 2) {
      const auto* lead = static_cast<const tagEVWORK_CAR*>(GetEventWork(src));
      if (FightRankOf(lead) == 0) ++rec->slip_frames;
    }
  } else {
    rec->slip_frames = 0;
  }
  if (rec->second_frames > 300 && rec->slip_frames > 300) rec->state = 27;
  const int32_t road = int32_t(car->place.road);
  if (road != rec->last_road) {
    // Entering a side road sets the target 100 further along: at 2000 it becomes 2100. Returning
    // to road 0 clears the flag, so the next fork can fire again.
    if (road != 0) rec->rendition_len = int32_t(car->total_cslen) + 100;
    else rec->rendition_flag = 0;
    rec->last_road = road;
  }
  if (rec->rendition_len >= 0 && int32_t(car->total_cslen) >= rec->rendition_len && !rec->rendition_flag &&
      AreaIsBranchRenditionPlaying()) {
    rec->rendition_flag = 1;
    rec->state = rec->rank != 0 ? 10 : 9;
  }
}

uint32_t DemoRoadStatus(tagEVWORK_CAR* car) {
  _D3DVECTOR3 p = {car->pos[0], car->pos[1], car->pos[2]};
  uint32_t mask = 0;
  // Only the status mask is wanted, so the other outputs are null.
  GetYPositionProg(kYPosPlane, &p, nullptr, nullptr, &mask);
  return mask;
}

}  // namespace

void FightDisp2DCalc(tagEVWORK_CAR* player) {
  if (!player || !FightRuns()) return;
  const bool demo = Demo();
  const MainMode main = GetCurrentMode();
  const uint32_t mask = FightPresentMask(player);
  const int32_t last = LastLevel();
  const float scale = GetGameVer() >= 3 ? 12.0f : 36.0f;
  // Every state starts the frame at 0, so that the first goal's 22 given to a car later in the
  // order stands.
  for (int32_t i = 0; i < kFightCars; ++i)
    if (mask & (1u << i)) fight_param[i].state = 0;
  for (int32_t i = 0; i < kFightCars; ++i) {
    if (!(mask & (1u << i))) continue;
    tagEVWORK_CAR* car = FightCar(i, player);
    if (!car) continue;
    FightParam* rec = &fight_param[i];
    rec->stage_level = GetNowStageLevel(int32_t(car->place.stage));
    rec->rank = FightRankOf(car);
    // At level 2 and progress 0.5 the gauge is 30 with scale 12 and 90 with scale 36.
    rec->gauge = (float(rec->stage_level) + car->stage_progress) * scale;
    if (main == MODE_GAME || main == MODE_ADVERTISE) {
      CheckVsCourseoutSub(car, rec, demo ? DemoRoadStatus(car) : car->body_kind);
      if (car->target_car >= EV_CAR01 && car->target_car <= EV_CAR01 + 3) rec->state = 33;
      if (i == 0) PlayerChecks(car, rec);
      CheckVsMissSub(car, rec);
      if (!demo) {
        // The flag keeps the state to one frame even if the timer stands at this value for
        // several.
        if (GetGameTimer() == kMissionFrame && !rec->flag_99s) {
          rec->flag_99s = 1;
          rec->state = CommRace_GetSelMission(int32_t(car->node)) > 0 ? 2 : 1;
        }
        CheckVsBranch(car, rec);
        DispVsCheckPoint(car, rec);
        if (rec->stage_level == last) {
          if (car->stage_progress > 0.67f && !rec->near_goal) {
            rec->near_goal = 1;
            rec->state = 17;
          }
        } else {
          // Compares bits 4 to 6 of two counters, each 0 to 7: 0x35 against 0x20 is 3 against 2
          // and gives 34.
          const int32_t now = (car->path_counters[0] >> 4) & 7, before = (car->path_counters[1] >> 4) & 7;
          if (now > before) rec->state = 34;
          else if (now < before) rec->state = 35;
        }
      }
      CheckVsDeadheat(car, rec);
      if (!demo) CheckVsGoaled(mask, i, car);
    }
    // Stands outside the mode test, so a result is still taken once the main mode has moved on.
    if (!demo) CheckVsGoalAndTimeUp(car, rec);
  }
}

void DispDistanceFight(tagEVWORK_CAR* player) {
  if (!player || !FightRuns()) return;
  const bool far = GetGameVer() >= 3;
  sprani_play_ae_auth(far ? kGaugeFar : kGaugeNear, 0.0f, 0.0f, 1, 0);
  const uint32_t mask = FightPresentMask(player);
  for (int32_t i = 0; i < kFightCars; ++i) {
    if (!(mask & (1u << i))) continue;
    const tagEVWORK_CAR* car = FightCar(i, player);
    if (!car) continue;
    int32_t node = Demo() ? int32_t(car->node) : CommRace_GetNodeID(int32_t(car->node));
    if (node < 0) continue;
    // Keeps the marker within animations 106 to 109.
    if (node > 3) node = 3;
    // The gauge is cut to a whole frame number, so 30.9 shows frame 30.
    sprani_play_ae_auth(Anim(45, uint32_t(106 + node)), 0.0f, 0.0f, 4, int32_t(fight_param[i].gauge));
  }
}

void NaviPubInitVsDemo() {
  (void)GetGirlAuthTable();
  FightDisp2DInit();
  vs_demo_timer = 0;
}

void NaviPubDispVsDemo() {
  tagEVWORK_CAR* player = static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  // Drawn before FightDisp2DCalc runs, so the gauge shows the previous frame's values, and zeros
  // on the first frame after init.
  DispDistanceFight(player);
  DispRank(player);
  DispGirl(player);
  FightDisp2DCalc(player);
  DispMarker_RIVALCAR(player);
  ++vs_demo_timer;
}

int aquad_qsort_cmp2(const void* a, const void* b) {
  // Puts larger values first: comparing 5 with 9 gives 1, which moves 5 behind 9.
  return *static_cast<const uint32_t*>(a) < *static_cast<const uint32_t*>(b) ? 1 : -1;
}
