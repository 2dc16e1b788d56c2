// The race referee (event slot 360, "OBSERVER"): the game timer and time up, race, lap and sector
// times, average speeds, the stage of each level and the fork taken after it, stage clears and
// time extensions, the goal, how the race ended, and the one-frame permissions that let the course
// streamer load the next stage and branch. It runs after every car task and before the head-up
// display, and drives the traffic, course-object, bonus and lane-path managers once a frame.
//
//  1. race state
//  2. task
//  3. setters
//  4. queries
//  5. test support
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/oso.h"
#include "link/link.h"
#include "race/race.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. Race state
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kLevels = 15;
constexpr int32_t kForkLevels = 14;
constexpr int32_t kSectors = 4;
// Ceiling for the frame counters. At 3600 frames a minute, as CalcFrame2Time divides, 359999 reads
// as 99 minutes, 59 seconds and 59 frames.
constexpr int32_t kTimeCap = 359999;
constexpr int32_t kLossTimeFrames = 600;
// 216.72 is 60.2 frames a second times 3.6, the factor that turns metres per frame into km/h.
constexpr float kKmhPerUnit = 216.72f;
constexpr float kFramesPerSecond = 60.2f;

// observer_flag bits
constexpr uint32_t kTimeUp = 1u << 0;
// Stage clear, time extend and the two load permissions last one frame, because Observer_Ctrl
// drops them at its start. Time up, goal and loss time stay set once raised.
constexpr uint32_t kStageClear = 1u << 1;
constexpr uint32_t kGoal = 1u << 2;
constexpr uint32_t kTimeExtend = 1u << 3;
constexpr uint32_t kLossTime = 1u << 4;
constexpr uint32_t kLoadStageOk = 1u << 5;
constexpr uint32_t kLoadBranchOk = 1u << 6;
// A mask of the low byte: 0x95 has bits 0, 2, 4 and 7, so bits 1, 3, 5 and 6 are cleared each
// frame. A new flag in this byte must be added here if it has to outlive a frame.
constexpr uint32_t kKeepEachFrame = 0x95u;

// clr_condition bits: the stage-and-branch cycle 2, 3, 0, 1 and the two forced loads.
constexpr uint32_t kForkPassed = 1u << 0;
// Set at the moment the stage permission is given, so it means the car is now awaited at the stage
// line. kBranchMayLoad works the same way for the fork.
constexpr uint32_t kStageMayLoad = 1u << 1;
constexpr uint32_t kStageEntered = 1u << 2;
constexpr uint32_t kBranchMayLoad = 1u << 3;
constexpr uint32_t kForceStage = 1u << 4;
constexpr uint32_t kForceBranch = 1u << 5;

// Road flags of the polygon under the car.
constexpr uint16_t kRoadLoadPoint = 1u << 7;
// Either of the two bits is enough to count as the line.
constexpr uint16_t kRoadStageLine = (1u << 4) | (1u << 8);
constexpr uint16_t kRoadFork0 = 1u << 10;
constexpr uint16_t kRoadFork1 = 1u << 11;

// Fifteen places form a pyramid of 1, 2, 3, 4 and 5 stages, so places 3 to 5 are all level 2. The
// second table gives each place a level of its own.
const int32_t stage_to_stglv_tbl[kLevels] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4};
const int32_t stage_to_stglv_tbl_ren[kLevels] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

// Where sectors 1 and 2 of each unique stage's course road begin.
const uint16_t sector_length_tbl[30][2] = {
    {215, 468}, {230, 434}, {230, 410}, {273, 453}, {253, 508}, {225, 455}, {220, 455}, {278, 445},
    {270, 435}, {261, 482}, {263, 495}, {284, 457}, {299, 508}, {221, 416}, {184, 445}, {182, 378},
    {220, 434}, {228, 400}, {225, 529}, {272, 515}, {225, 453}, {200, 490}, {220, 424}, {275, 445},
    {300, 500}, {242, 538}, {280, 457}, {228, 467}, {253, 432}, {163, 363},
};

uint32_t observer_flag = 0;
// The cycle starts as if a stage had just been entered, so the first thing that can be granted is
// the branch load, not a stage load.
uint32_t clr_condition = kStageEntered;
int32_t game_timer = 0;
int32_t total_timer = 0;
// now_lap_time, prev_lap_time and total_timer count frames, while recent_lap_time, keep_lap_time
// and the sector tables hold milliseconds from ObserverFrameToMs. Do not mix them in one sum.
int32_t now_lap_time = 0;
int32_t prev_lap_time = 0;
int32_t recent_lap_time = 0;
int32_t keep_lap_time[kLevels] = {};
int32_t record_lap_time_flag = 0;
int32_t record_sector_time_flag = 0;
int32_t record_goal_time_flag = 0;
float ave_speed_buff = 0.0f;
float now_ave_speed = 0.0f;
float recent_ave_speed = 0.0f;
float keep_ave_speed[kLevels] = {};
// A fork is 0 or 1, and 2 means not decided. branch_record is the decision the race goes by;
// mysel_branch is this car's own choice, which GetPackedBranchRecord packs.
int32_t branch_record[kForkLevels] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
int32_t mysel_branch[kForkLevels] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
int32_t stage_record[kLevels] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Before any race the leader is this cabinet's player, as a single cabinet's first frame finds.
EventID player_rank[4] = {EV_CAR01, kEventNone, kEventNone, kEventNone};
// Counts the stage lines this car has crossed, while time_extend_count counts the extensions added
// to the timer. In a linked race the second can run ahead of the first, and CheckTimeExtend
// compares them.
int32_t check_point_count = 0;
int32_t time_extend_count = 0;
OverState over_state = 0;
int32_t restart_addition_game_timer = 0;
int8_t now_sector = 0;
int8_t old_sector = 0;
int32_t recent_sector_time = 0;
int32_t sector_time_tbl[kLevels * kSectors];
int32_t ghost_sector_time_tbl[kLevels * kSectors];
int32_t sector_idx_stg = 0;
int32_t sector_idx_sct = 0;
int32_t set_sector_timer = 0;
int32_t non_stop_timer = 0;
uint8_t stage_rank[kLevels];
int32_t stage_clear_flag[kLevels] = {};
// Where the car stood at the first time up of the race: stage place, 1 when on the course road,
// and the fraction of that road covered.
uint16_t save_stage = 0;
int32_t save_stage_cs = 0;
float save_stage_per = 0.0f;
game_mode_t observer_game_mode = 1;
bool unknown_unique_said = false;
// A test's held load permissions (SetLoadStgOkForTest, SetLoadBraOkForTest).
bool test_stage_ok = false;
bool test_branch_ok = false;

// Unset tables before the first race read as a race that has recorded nothing.
const bool s_tables_cleared = [] {
  // -1 marks a sector without a time. CheckSectorTime writes only over -1, so a table left at zero
  // would look fully recorded.
  for (int32_t& t : sector_time_tbl) t = -1;
  for (int32_t& t : ghost_sector_time_tbl) t = -1;
  std::memset(stage_rank, 255, sizeof stage_rank);
  return true;
}();

bool LevelOk(int32_t level) { return level >= 0 && level < kLevels; }
bool ForkLevelOk(int32_t level) { return level >= 0 && level < kForkLevels; }
bool SectorOk(int32_t sector) { return sector >= 0 && sector < kSectors; }
bool PlaceOk(int32_t place) { return place >= 0 && place < kLevels; }
bool Linked() { return CommRace_GetEntryNodes() > 1; }

tagEVWORK_CAR* PlayerCar() { return &evwork_car[0]; }

int32_t LastLevel() { return CheckRenVer() ? 14 : 4; }
int32_t CarLevel(const tagEVWORK_CAR* car) { return GetNowStageLevel(int32_t(car->place.stage)); }

void Init_timeover_place() {
  save_stage = 0;
  save_stage_cs = 0;
  save_stage_per = 0.0f;
}

// Rebuilds the order of the four player slots. Without a link the player always leads. With one, a
// rank that no open slot reports this frame keeps its earlier entry.
void CalcRank() {
  if (!Linked()) {
    player_rank[0] = EV_CAR01;
    return;
  }
  for (EventID ev = EV_CAR01; ev <= EV_CAR01 + 3; ++ev) {
    if (CheckEventOpen(ev) != 2) continue;
    const int32_t rank = CommRace_GetRank(evwork_car[ev - EV_CAR01].node);
    // A rank from the race owner's block indexes the table only when it names one of its places.
    if (rank >= 0 && rank < 4) player_rank[rank] = ev;
  }
}

// The goal is the moment the car leaves the course road (road 0) on the last level. It runs before
// CheckGameTimer, so in a single race the frame of the goal no longer takes time off or raises
// time up.
void CheckGoal(tagEVWORK_CAR* car) {
  if (observer_flag & kGoal) return;
  const int32_t level = CarLevel(car);
  if (level != LastLevel()) return;
  if (car->place.road == 0) return;
  // When the request is refused the goal stays unset, and the test is tried again next frame.
  if (!CommRace_RequestLossTime()) return;
  observer_flag |= kGoal;
  recent_ave_speed = now_ave_speed;
  if (LevelOk(level)) keep_ave_speed[level] = recent_ave_speed;
}

void CheckStageClear(tagEVWORK_CAR* car) {
  // A line counts only after the stage load was granted and before the next stage is entered.
  // Without this test a car standing on the line would clear a stage on every frame.
  if ((clr_condition & (kStageMayLoad | kStageEntered)) != kStageMayLoad) return;
  if (car->place.road == 1 || !(car->road_attr & kRoadStageLine)) return;
  observer_flag |= kTimeExtend;
  ++check_point_count;
  // A stage place the streamer cannot have loaded leaves the car on the one it knows.
  const TAG_stage_name loaded = GetLoadedStageNum();
  // The car moves to the loaded stage here, before CheckTimeExtend and CarLevel read its place, so
  // the extension and the level below are those of the stage being entered.
  if (PlaceOk(loaded)) car->place.stage = uint32_t(loaded);
  car->trip = 0.0f;
  observer_flag |= kStageClear;
  // now_ave_speed still holds last frame's value for the finished stage, since CheckGameTimer has
  // not run yet. It has to be saved before the sum and the lap timer restart.
  recent_ave_speed = now_ave_speed;
  ave_speed_buff = 0.0f;
  clr_condition = (clr_condition & ~kStageMayLoad) | kStageEntered;
  prev_lap_time = now_lap_time;
  now_lap_time = 0;
  const int32_t level = CarLevel(car);
  if (LevelOk(level) && PlaceOk(int32_t(car->place.stage)) && PlaceOk(loaded))
    stage_record[level] = int32_t(car->place.stage);
  // The level is already the new one, so the finished stage is level - 1. Entering level 2 stores
  // speed, rank and clear flag for level 1. The last level has no successor, so CheckGameOver sets
  // its flag at the goal.
  if (level >= 1 && LevelOk(level)) {
    keep_ave_speed[level - 1] = recent_ave_speed;
    stage_rank[level - 1] = uint8_t(CommRace_GetRank(car->node));
    stage_clear_flag[level - 1] = 1;
  }
}

// Decides the fork once per level, at the first fork polygon after the branch load was granted.
// When linked, branch_record is refreshed from the shared record first, so a decision already made
// there is seen before this car's road is looked at.
void CheckBranchOff(tagEVWORK_CAR* car) {
  if (Linked()) SetPackedBranchRecord(uint32_t(CommRace_GetPackedBranchRecord()));
  if ((clr_condition & (kForkPassed | kBranchMayLoad)) != kBranchMayLoad) return;
  const int32_t level = CarLevel(car);
  if (level == LastLevel() || !ForkLevelOk(level)) return;
  if (!(car->road_attr & (kRoadFork0 | kRoadFork1))) return;
  clr_condition = (clr_condition & ~kBranchMayLoad) | kForkPassed;
  // The fork is already decided, so this car's own choice follows it whatever road flag it is on.
  if (branch_record[level] != 2) {
    mysel_branch[level] = branch_record[level];
    return;
  }
  const int32_t fork = (car->road_attr & kRoadFork1) ? 1 : 0;
  // A linked car only states its choice; the decision reaches branch_record through the shared
  // record. A single car decides directly. If both fork bits are set, fork 1 wins.
  if (Linked()) {
    mysel_branch[level] = fork;
  } else {
    branch_record[level] = fork;
  }
}

// Adds at most one extension a frame. In a linked race the shared count can pay for a line before
// this car reaches it. If that count becomes 1 first, time is added and time_extend_count is 1;
// when this car then crosses, check_point_count is also 1, so its own flag is dropped and the line
// is not paid twice.
void CheckTimeExtend(tagEVWORK_CAR* car) {
  TAG_stage_name stage = TAG_stage_name(car->place.stage);
  if (Linked()) {
    if ((observer_flag & kTimeExtend) && time_extend_count >= check_point_count) observer_flag &= ~kTimeExtend;
    if (time_extend_count < CommRace_GetTimeExtendCount()) {
      observer_flag |= kTimeExtend;
      // The owner's stage place counts only when it is one of the pyramid's places.
      const TAG_stage_name top = CommRace_GetTopStageNum();
      if (PlaceOk(top)) stage = top;
    }
  }
  if (!(observer_flag & kTimeExtend)) return;
  ++time_extend_count;
  // The restart amount is taken off the extension and then zeroed, so it applies once. An
  // extension of 1800 frames with 300 pending adds 1500.
  game_timer = game_timer + GetExtendedTime(observer_game_mode, stage, asgGetDifficulty()) - restart_addition_game_timer;
  restart_addition_game_timer = 0;
  // The finished stage's time goes in as whole seconds, rounded down: 300 frames is 4.98 seconds
  // and counts as 4.
  add_extend_time_point(int32_t(float(prev_lap_time) / kFramesPerSecond));
}

// Runs after CheckTimeExtend, so a car that crosses the line with one frame left gets its time
// before the countdown and does not time out. Nothing here advances while the start-up timer is
// above 60 or outside the game and goal modes.
void CheckGameTimer(tagEVWORK_CAR* car) {
  if (GetStartUpTimer() > 60) return;
  const MainMode mode = GetCurrentMode();
  if (mode != MODE_GAME && mode != MODE_GOAL) return;
  bool time_up = false;
  if (!Linked()) {
    if (!(observer_flag & kGoal)) {
      --game_timer;
      time_up = game_timer <= 0;
    }
  } else {
    // The linked timer offers its own countdown and takes back the value to use. Loss time then
    // replaces it with 600 frames, about ten seconds, and repeats that on each frame with a
    // request until kLossTime is set.
    game_timer = CommRace_GetGameTimer(game_timer - 1);
    if (!(observer_flag & kLossTime)) {
      if (CommRace_SearchLossTimeRequest() && game_timer >= 0) {
        game_timer = kLossTimeFrames;
        CommRace_RequestLossTime();
      }
      if (CommRace_CheckLossTime()) observer_flag |= kLossTime;
    }
    if (!(observer_flag & kGoal)) time_up = CommRace_CheckGameTimer() != 0;
  }
  total_timer = total_timer > kTimeCap - 1 ? kTimeCap : total_timer + 1;
  if (now_lap_time > kTimeCap - 1) {
    now_lap_time = kTimeCap;
  } else {
    // The increment comes before the division, so the frame after CheckStageClear has zeroed the
    // lap timer divides by 1 and not 0. At the cap both the sum and the average stand still.
    ++now_lap_time;
    ave_speed_buff += car->speed;
    now_ave_speed = ave_speed_buff / float(now_lap_time) * kKmhPerUnit;
  }
  if (!time_up) return;
  const LoadColiType road = LoadColiType(car->place.road);
  const int32_t level = CarLevel(car);
  // With no road loaded there is nothing to have covered.
  const int32_t max_len = GetMaxCsLen(road);
  const float f = max_len != 0 ? float(car->place.cslen) / float(max_len) : 0.0f;
  set_route_data(int32_t(road), level, f);
  // time_up can hold for many frames, but the bookkeeping count and the saved place must be taken
  // once. kTimeUp survives from frame to frame and serves as the latch. A fraction of 0.456 is
  // booked as 45 percent.
  if (!(observer_flag & kTimeUp)) {
    const int32_t on_course = car->place.road == 0 ? 1 : 0;
    Book_inc_timeover_place(observer_game_mode, int32_t(GetGameVer()), int32_t(car->place.stage), on_course,
                            GetLossTimeFlag(), int32_t(f * 100.0f));
    save_stage = uint16_t(car->place.stage);
    save_stage_cs = on_course;
    save_stage_per = f;
  }
  SetTimeExtendFlag(0);
  observer_flag |= kTimeUp;
}

// Time up is tested before the goal, so it wins if both flags are set. With neither set,
// over_state keeps what it had, including a value from SetGameOverState.
void CheckGameOver() {
  if (observer_game_mode == 3) {
    if (observer_flag & kTimeUp) {
      over_state = 5;
    } else if (observer_flag & kGoal) {
      over_state = 3;
    }
  } else {
    if (observer_flag & kTimeUp) {
      over_state = 2;
    } else if (observer_flag & kGoal) {
      over_state = 1;
    }
  }
  if (observer_flag & kGoal) {
    Set_GoalFlag_for_Bookkeep(1);
    const int32_t last = GetLastStageLevel();
    if (LevelOk(last)) stage_clear_flag[last] = 1;
  }
}

// Moves the load cycle on. Stage entered plus a load point grants the branch; CheckBranchOff then
// marks the fork passed; the next load point grants the stage; CheckStageClear closes the circle.
// Each grant changes the state it needs, so it is given once per round even when the car stays on
// the load point.
void LoadPermissions(tagEVWORK_CAR* car) {
  const auto grant_stage = [] {
    observer_flag |= kLoadStageOk;
    clr_condition = (clr_condition & ~kForkPassed) | kStageMayLoad;
  };
  const auto grant_branch = [] {
    observer_flag |= kLoadBranchOk;
    clr_condition = (clr_condition & ~kStageEntered) | kBranchMayLoad;
  };
  const bool load_point = (car->road_attr & kRoadLoadPoint) != 0;
  if ((clr_condition & (kForkPassed | kStageMayLoad)) == kForkPassed && load_point) grant_stage();
  if ((clr_condition & (kStageEntered | kBranchMayLoad)) == kStageEntered && car->place.road != 1 && load_point)
    grant_branch();
  // A forced load skips the load point but not the order of the cycle.
  if ((clr_condition & (kForkPassed | kStageMayLoad | kForceStage)) == (kForkPassed | kForceStage)) grant_stage();
  if ((clr_condition & (kStageEntered | kBranchMayLoad | kForceBranch)) == (kStageEntered | kForceBranch))
    grant_branch();
  // Requests are dropped whether or not they were used. One made at the wrong point of the cycle
  // is lost, not queued.
  clr_condition &= ~(kForceStage | kForceBranch);
}

// The car's sector on its stage's course road; the branch road is sector 3.
int8_t SectorOf(const tagEVWORK_CAR* car) {
  if (car->place.road != 0) return 3;
  const TAG_stage_unique_name unique = GetStageUniqueNum(TAG_stage_name(car->place.stage));
  if (unique < 0 || unique >= 30) {
    if (!unknown_unique_said) printf("Observer: unique stage %d has no sector lengths; its road is sector 0\n", unique);
    unknown_unique_said = true;
    return 0;
  }
  const int32_t c = car->place.cslen;
  // Each bound belongs to the sector it begins. For unique stage 0, a course length of 214 is
  // sector 0, 215 is sector 1 and 468 is sector 2.
  if (c < sector_length_tbl[unique][0]) return 0;
  if (c < sector_length_tbl[unique][1]) return 1;
  return 2;
}

// Records the sector just left when the car is seen in the one after it, using total_timer as
// CheckGameTimer left it this frame. Only the sector directly behind is looked at, so one that the
// car skips within a single frame stays at -1.
void CheckSectorTime(tagEVWORK_CAR* car) {
  record_sector_time_flag = 0;
  record_lap_time_flag = 0;
  if (set_sector_timer > 0) --set_sector_timer;
  old_sector = now_sector;
  now_sector = SectorOf(car);
  int32_t level = CarLevel(car);
  int32_t sector = now_sector - 1;
  // Sector 0 follows the branch road of the level before. Level 2, sector 0 completes level 1,
  // sector 3, which is entry 7. At the start of the race this gives level -1, which
  // GetLatestSectorIndex can return.
  if (sector < 0) {
    level -= 1;
    sector = 3;
  }
  sector_idx_stg = level;
  sector_idx_sct = sector;
  if (!LevelOk(level)) return;
  const int32_t idx = level * kSectors + sector;
  // The first time stands, which also ends the work here on nearly all frames of a sector.
  if (sector_time_tbl[idx] != -1) return;

  float unused = 0.0f, d_now = 0.0f, d_before = 0.0f;
  _D3DVECTOR3 pos{car->pos[0], car->pos[1], car->pos[2]};
  // The road places are passed as copies, so anything the call writes through the pointer does not
  // reach the car.
  OnRoadPlace place = car->place;
  GetRoadOfs2(car->road_pnum, &place, &pos, &unused, &d_now);
  _D3DVECTOR3 old_pos{car->old_pos[0], car->old_pos[1], car->old_pos[2]};
  OnRoadPlace old_place = car->old_place;
  GetRoadOfs2(car->road_pnum, &old_place, &old_pos, &d_before, &unused);
  // A car that did not move across the section (or a distance that is not a number) has no
  // fraction of a frame to give.
  const float denom = d_before - d_now;
  // The fraction places the crossing between two frames. With d_before 3 and d_now -1, k is -1 / 4
  // = -0.25, a quarter of a frame before this one.
  float k = denom != 0.0f ? d_now / denom : 0.0f;
  // This must come before the clamps, because comparisons with a value that is not a number are
  // false and would let it through.
  if (!std::isfinite(k)) k = 0.0f;
  if (k < -2.0f) k = -2.0f;
  if (k > 2.0f) k = 2.0f;

  const int32_t t = ObserverFrameToMs(total_timer, k);
  sector_time_tbl[idx] = t;
  // Counts down in this function, one a frame, so it runs for about five seconds after a sector
  // time.
  set_sector_timer = 300;
  record_sector_time_flag = 1;
  ghost_sector_time_tbl[idx] = ObserverFrameToMs(now_lap_time, k);

  const bool last = level == LastLevel();
  // The last level ends at the goal, where the car leaves sector 2; the others end with the branch
  // road, sector 3. Sector times count from the start of the race, so the stage's time is the rest
  // after the earlier ones: 80000 ms with 50000 kept for level 0 gives level 1 30000.
  if ((last && sector == 2) || (!last && sector == 3)) {
    int32_t before = 0;
    for (int32_t i = 0; i < level; ++i) before += keep_lap_time[i];
    keep_lap_time[level] = t - before;
    record_lap_time_flag = 1;
    // Unlike the lap and sector flags, which last one frame, this one stays set until
    // Observer_Init.
    if (last) record_goal_time_flag = 1;
    recent_lap_time = keep_lap_time[level];
  }
  recent_sector_time = t;
}

}  // namespace

int32_t ObserverFrameToMs(int32_t frames, float k) {
  // Converts at 60.2 frames a second, with k shifting the time by part of a frame. 300 frames and
  // k 0 give 4.983 seconds, so w is 4, m is 983 and the result 4983.
  const float t = (float(frames) + k) / kFramesPerSecond;
  int32_t w = int32_t(t);
  int32_t m = int32_t((t - float(w)) * 1000.0f);
  // The conversion to int cuts toward zero, so a negative time gives a negative m. Zero frames
  // with k -1 has m -16, which becomes w -1 and m 984, and still adds up to -16.
  if (m < 0) {
    m += 1000;
    w -= 1;
  }
  if (m > 999) {
    m -= 1000;
    w += 1;
  }
  return w * 1000 + m;
}

// ---------------------------------------------------------------------------------------------
// 2. Task
// ---------------------------------------------------------------------------------------------

void Observer_Init(void*) {
  (void)s_tables_cleared;
  observer_game_mode = GetGameMode();
  clr_condition = kStageEntered;
  observer_flag = 0;
  ObserverRaceBranchClear();
  CommRaceBranchClear();
  // The table names no leader until CalcRank runs in the first Observer_Ctrl.
  for (EventID& ev : player_rank) ev = kEventNone;
  // Each byte of 255 reads back as -1 through GetStageRank.
  std::memset(stage_rank, 255, sizeof stage_rank);
  InitOthCar2();
  InitEnemyManage();
  const TAG_stage_name start = GetStartUpStagePlaceNum();
  // All car slots get the start stage, not only the player's, so level and stage queries for any
  // car agree from the first frame.
  for (tagEVWORK_CAR& car : evwork_car) car.place.stage = uint32_t(start);
  game_timer = GetExtendedTime(observer_game_mode, start, asgGetDifficulty());
  total_timer = now_lap_time = prev_lap_time = recent_lap_time = 0;
  record_lap_time_flag = record_sector_time_flag = 0;
  ave_speed_buff = now_ave_speed = recent_ave_speed = 0.0f;
  check_point_count = time_extend_count = 0;
  non_stop_timer = 0;
  over_state = 0;
  restart_addition_game_timer = 0;
  InitOsoManage();
  for (int32_t& s : stage_record) s = -1;
  for (int32_t& t : keep_lap_time) t = 0;
  for (float& s : keep_ave_speed) s = 0.0f;
  const int32_t start_level = GetNowStageLevel(start);
  if (PlaceOk(start) && LevelOk(start_level)) stage_record[start_level] = start;
  InitGameBonus();
  Init_timeover_place();
  now_sector = old_sector = 0;
  sector_idx_stg = sector_idx_sct = 0;
  set_sector_timer = 0;
  recent_sector_time = 0;
  for (int32_t& t : sector_time_tbl) t = -1;
  record_goal_time_flag = 0;
  for (int32_t& f : stage_clear_flag) f = 0;
}

// The order matters. One-frame flags are dropped first, the goal and stage line are judged before
// time is added, and time is added before it is counted down. The managers come after
// LoadPermissions so that they see this frame's flags.
void Observer_Ctrl(void*) {
  tagEVWORK_CAR* car = PlayerCar();
  observer_flag &= ~0xFFu | kKeepEachFrame;
  CalcRank();
  CheckGoal(car);
  CheckStageClear(car);
  CheckBranchOff(car);
  CheckTimeExtend(car);
  CheckGameTimer(car);
  CheckGameOver();
  LoadPermissions(car);
  // The start of this function clears both permissions, so a held test permission has to be put
  // back each frame. Observer_Init does not release the hold.
  if (test_stage_ok) observer_flag |= kLoadStageOk;
  if (test_branch_ok) observer_flag |= kLoadBranchOk;
  EnemyManage();
  OsoManage();
  GameBonusManage();
  CtrlGameBonus();
  RecordOthCar2(car);
  OthCar2ExecServer();
  CheckSectorTime(car);
}

void Observer_Disp(void*) {
  // Counts display passes, so the start-up timer and the mode, which can stop the race timers, do
  // not affect it.
  ++non_stop_timer;
  DispGameBonus();
}

// Clears only the flags and the two counters that CheckTimeExtend compares. Times, speeds, records
// and over_state stay readable until the next Observer_Init.
void Observer_Dest(void*) {
  CloseEnemyManage();
  CloseGameBonus();
  time_extend_count = 0;
  observer_flag = 0;
  check_point_count = 0;
}

// ---------------------------------------------------------------------------------------------
// 3. Setters
// ---------------------------------------------------------------------------------------------

void SetGameTimer(int32_t frames) { game_timer = frames; }
void AddGameTimer(int32_t frames) { game_timer += frames; }
namespace {
// Only the lowest bit of the value counts, so 2 clears the flag.
void WriteFlag(uint32_t bit, int32_t value) { observer_flag = (value & 1) ? (observer_flag | bit) : (observer_flag & ~bit); }
}  // namespace
void SetTimeUpFlag(int32_t flag) { WriteFlag(kTimeUp, flag); }
// Raising the goal this way makes CheckGoal return at once, so the last level's average speed is
// not stored.
void SetGoalFlag(int32_t flag) { WriteFlag(kGoal, flag); }
void SetStageClearFlag(int32_t flag) { WriteFlag(kStageClear, flag); }
// A flag set between frames is dropped by the next Observer_Ctrl before CheckTimeExtend looks at
// it, so this cannot add time.
void SetTimeExtendFlag(int32_t flag) { WriteFlag(kTimeExtend, flag); }
void SetGameOverState(OverState state) { over_state = state; }
void SetReStartAdditionGameTime(int32_t frames) { restart_addition_game_timer = frames; }

void SetForceLoad(int32_t road) {
  // Road 0 asks for the stage and road 1 for the branch; other values do nothing. The request
  // lasts until the next LoadPermissions.
  if (road == 0) clr_condition |= kForceStage;
  if (road == 1) clr_condition |= kForceBranch;
}

void SetPackedBranchRecord(uint32_t packed) {
  for (int32_t i = 0; i < kForkLevels; ++i) {
    // Two bits per level, level 0 lowest. 0x9 is binary 1001, so level 0 takes fork 1 and level 1
    // reads 2, not decided. A zero word means fork 0 on every level, not an undecided race.
    const int32_t fork = int32_t((packed >> (2 * i)) & 3u);
    // Two bits carry a 3 that is no fork: the level reads as not decided.
    branch_record[i] = fork == 3 ? 2 : fork;
  }
}

void ObserverRaceBranchClear() {
  for (int32_t i = 0; i < kForkLevels; ++i) branch_record[i] = mysel_branch[i] = 2;
}

// ---------------------------------------------------------------------------------------------
// 4. Queries
// ---------------------------------------------------------------------------------------------

int32_t GetGameTimer() { return game_timer; }
int32_t GetTimeUpFlag() { return (observer_flag & kTimeUp) ? 1 : 0; }
int32_t GetStageClearFlag() { return (observer_flag & kStageClear) ? 1 : 0; }
int32_t GetGoalFlag() { return (observer_flag & kGoal) ? 1 : 0; }
int32_t GetTimeExtendFlag() { return (observer_flag & kTimeExtend) ? 1 : 0; }
int32_t GetLossTimeFlag() { return (observer_flag & kLossTime) ? 1 : 0; }
int32_t GetLoadStgOkFlag() { return (observer_flag & kLoadStageOk) ? 1 : 0; }
int32_t GetLoadBraOkFlag() { return (observer_flag & kLoadBranchOk) ? 1 : 0; }
int32_t GetTimeExtendCount() { return time_extend_count; }
OverState GetGameOverState() { return over_state; }

int32_t GetNowStageLevel(int32_t place) {
  // A place outside the table reads as level 0, the same as the first stage, so callers that must
  // tell them apart check the place themselves.
  if (!PlaceOk(place)) return 0;
  return CheckRenVer() ? stage_to_stglv_tbl_ren[place] : stage_to_stglv_tbl[place];
}

// Each place leads to two neighbours on the next row of the pyramid: place 1 to 3 or 4, place 2 to
// 4 or 5. Any fork other than 1 counts as 0, an undecided 2 included. The last row has no next
// stage and gives -1.
int32_t GetNextStageNum(int32_t place, int32_t fork) {
  if (!PlaceOk(place)) return -1;
  if (CheckRenVer()) return place + 1;
  const int32_t add = fork == 1 ? 1 : 0;
  switch (stage_to_stglv_tbl[place]) {
    case 0:
      return 1 + add;
    case 1:
      return place + 2 + add;
    case 2:
      return place + 3 + add;
    case 3:
      return place + 4 + add;
    default:
      return -1;
  }
}

int32_t GetBranchRecord(int32_t level) { return ForkLevelOk(level) ? branch_record[level] : 2; }

// Packs this car's own choices, not branch_record, in the layout that SetPackedBranchRecord reads.
uint32_t GetPackedBranchRecord() {
  uint32_t packed = 0;
  for (int32_t i = 0; i < kForkLevels; ++i) packed |= (uint32_t(mysel_branch[i]) & 3u) << (2 * i);
  return packed;
}

int32_t ConvertBranchRecord2RouteNum() {
  const int32_t levels = CheckRenVer() ? kForkLevels : 4;
  int32_t route = 0;
  // One bit per level, level 0 lowest: forks 1, 0, 1, 1 give 1 + 4 + 8 = 13. This expects decided
  // forks, since a 2 lands on the next level's bit.
  for (int32_t i = 0; i < levels; ++i) route |= branch_record[i] << i;
  return route;
}

int32_t GetStageRecord(int32_t level) { return LevelOk(level) ? stage_record[level] : -1; }
// This one lasts the whole race for each level, while the version without an argument tells only
// of this frame.
int32_t GetStageClearFlag(int32_t level) { return LevelOk(level) ? stage_clear_flag[level] : 0; }
int32_t GetStageRank(int32_t level) { return LevelOk(level) ? int32_t(int8_t(stage_rank[level])) : -1; }
int32_t IsLastLevel(int32_t level) { return level == LastLevel() ? 1 : 0; }
int32_t GetLastLevel() { return LastLevel(); }

namespace {
const tagEVWORK_CAR* CarOf(int32_t event) {
  return event >= EV_CAR01 && event <= EV_CAR24 ? &evwork_car[event - EV_CAR01] : nullptr;
}
}  // namespace

int32_t GetNowStageNum(int32_t event) {
  const tagEVWORK_CAR* car = CarOf(event);
  // An event that is no car gives 0, which is also a real stage place.
  return car ? int32_t(car->place.stage) : 0;
}
uint16_t GetNowCourseLength(int32_t event) {
  const tagEVWORK_CAR* car = CarOf(event);
  return car ? uint16_t(car->place.cslen) : 0;
}
int32_t GetTopPlCarEventID() { return player_rank[0]; }
tagEVWORK_CAR* GetTopPlCarEventWork() {
  return CarOf(player_rank[0]) ? &evwork_car[player_rank[0] - EV_CAR01] : nullptr;
}
int32_t GetTopPlCarStageNum() { return GetNowStageNum(player_rank[0]); }
uint16_t GetTopPlCarCourseLength() { return GetNowCourseLength(player_rank[0]); }
int32_t GetNowLapTime() { return now_lap_time; }
int32_t GetTotalTime() { return total_timer; }
int32_t GetRecentLapTime() { return recent_lap_time; }
int32_t GetRecentSectorTime() { return recent_sector_time; }
int32_t GetKeepLapTime(int32_t level) { return LevelOk(level) ? keep_lap_time[level] : 0; }
int32_t GetRecordLapTimeFlag() { return record_lap_time_flag; }
int32_t GetRecordSectorTimeFlag() { return record_sector_time_flag; }
int32_t GetGoalTimeFlag() { return record_goal_time_flag; }
int32_t GetSectorTime(int32_t level, int32_t sector) {
  return LevelOk(level) && SectorOk(sector) ? sector_time_tbl[level * kSectors + sector] : -1;
}
int32_t GetSectorTimeGC(int32_t level, int32_t sector) {
  return LevelOk(level) && SectorOk(sector) ? ghost_sector_time_tbl[level * kSectors + sector] : -1;
}
void GetLatestSectorIndex(int32_t* level, int32_t* sector) {
  if (level) *level = sector_idx_stg;
  if (sector) *sector = sector_idx_sct;
}
int32_t GetSetSectorTimer() { return set_sector_timer; }
int32_t GetNonStopTimer() { return non_stop_timer; }
int32_t GetGoalTime() {
  // The goal is the end of sector 2 on the last level, entry 18 with five levels or 58 with
  // fifteen. An unset time reads as 0 instead of -1.
  const int32_t t = sector_time_tbl[LastLevel() * kSectors + 2];
  return t == -1 ? 0 : t;
}
float GetNowAveSpeed() { return now_ave_speed; }
float GetRecentAveSpeed() { return recent_ave_speed; }
float GetKeepAveSpeed(int32_t level) { return LevelOk(level) ? keep_ave_speed[level] : 0.0f; }
void Get_timeover_place(uint16_t* stage, int32_t* on_course, float* fraction) {
  if (stage) *stage = save_stage;
  if (on_course) *on_course = save_stage_cs;
  if (fraction) *fraction = save_stage_per;
}

int16_t CalcFrame2Time(int32_t frames, int16_t* minutes, int16_t* seconds, int16_t* hundredths) {
  int16_t m = 0, s = 0, h = 0;
  if (frames >= 0) {
    m = int16_t(frames / 3600);
    s = int16_t((frames % 3600) / 60);
    // Three digits: hundredths from the frame within the second, then the last digit of the frame
    // count. 3725 frames give 1 minute, 2 seconds and 5 frames, so 8 * 10 + 5 = 85. Negative input
    // leaves all parts at zero.
    h = int16_t(((frames % 60) * 100 / 60) * 10 + frames % 10);
  }
  if (minutes) *minutes = m;
  if (seconds) *seconds = s;
  if (hundredths) *hundredths = h;
  return m;
}

void InitFrameFault() {}
void CheckFrameFault() {}
void SaveFrameFault() {}

// ---------------------------------------------------------------------------------------------
// 5. Test support
// ---------------------------------------------------------------------------------------------

void SetGoalTimeForTest(int32_t ms, uint32_t packed_route) {
  // Writes the entry GetGoalTime reads. The last level depends on CheckRenVer at the time of the
  // call.
  sector_time_tbl[LastLevel() * kSectors + 2] = ms;
  SetPackedBranchRecord(packed_route);
}

void SetSectorTimeForTest(int32_t level, int32_t sector, int32_t ms) {
  if (LevelOk(level) && SectorOk(sector)) sector_time_tbl[level * kSectors + sector] = ms;
}
void SetSectorTimeGCForTest(int32_t level, int32_t sector, int32_t ms_in_stage) {
  if (LevelOk(level) && SectorOk(sector)) ghost_sector_time_tbl[level * kSectors + sector] = ms_in_stage;
}
void SetKeepLapTimeForTest(int32_t level, int32_t ms) {
  if (LevelOk(level)) keep_lap_time[level] = ms;
}
void SetKeepAveSpeedForTest(int32_t level, float speed) {
  if (LevelOk(level)) keep_ave_speed[level] = speed;
}
void SetRecentLapTimeForTest(int32_t ms) { recent_lap_time = ms; }
void SetLatestSectorForTest(int32_t level, int32_t sector, int32_t sector_timer) {
  sector_idx_stg = level;
  sector_idx_sct = sector;
  set_sector_timer = sector_timer;
}
void SetRaceTimesForTest(int32_t total_frames, int32_t recent_sector_ms, int32_t record_lap, int32_t record_sector,
                         int32_t goal_time) {
  total_timer = total_frames;
  recent_sector_time = recent_sector_ms;
  record_lap_time_flag = record_lap;
  record_sector_time_flag = record_sector;
  record_goal_time_flag = goal_time;
}
void SetNowLapTimeForTest(int32_t frames) { now_lap_time = frames; }

void SetLoadStgOkForTest(int32_t ok) {
  // Sets the flag for the current frame as well as the hold, so a query before the next
  // Observer_Ctrl already sees it.
  WriteFlag(kLoadStageOk, ok);
  test_stage_ok = (ok & 1) != 0;
}
void SetLoadBraOkForTest(int32_t ok) {
  WriteFlag(kLoadBranchOk, ok);
  test_branch_ok = (ok & 1) != 0;
}

void SetTopPlCarEventForTest(int32_t event) { player_rank[0] = event; }
void SetNonStopTimerForTest(int32_t frames) { non_stop_timer = frames; }
int32_t GetReStartAdditionGameTimeForTest() { return restart_addition_game_timer; }
void SetStageClearFlagsForTest(int32_t count) {
  // A count of 3 marks levels 0 to 2 as cleared and the rest as not.
  for (int32_t l = 0; l < kLevels; ++l) stage_clear_flag[l] = l < count ? 1 : 0;
}
void SetStageRecordForTest(int32_t level, int32_t place) {
  if (LevelOk(level)) stage_record[level] = place;
}

namespace {
int32_t s_test_fork = 2;
}  // namespace

void SetBranchRecordForTest(int32_t fork) {
  // The fork is remembered as the filler that SetBranchRecordsForTest uses for levels beyond its
  // list, or for all of them when the list is null.
  s_test_fork = fork;
  for (int32_t& f : branch_record) f = fork;
}

void SetBranchRecordsForTest(const int32_t* forks, int32_t count) {
  for (int32_t i = 0; i < kForkLevels; ++i) branch_record[i] = forks && i < count ? forks[i] : s_test_fork;
}
