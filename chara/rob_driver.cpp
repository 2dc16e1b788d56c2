// The driver in the player's seat: in a race (behaviour 53) his motions follow the steering, the
// crashes, the branch renditions, the time extends, the goal and the time up; in the attract demos
// (behaviour 54) only the steering.
//
// Sections:
//   1. lists
//   2. motion changes
//   3. race driver: set-up and the state machine
//   4. goal sequence
//   5. attract driver, draw and end
#include <cstdio>
#include <cstdlib>
#include <set>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "chara/chara.h"
#include "chara/rob_motion.h"
#include "core/event.h"
#include "core/game_main.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. Lists
// ---------------------------------------------------------------------------------------------

DRIVER_WORK driver_work;
// RobDriver_Init clears this. Only the lowest bit of its crush and spin values is read here, to
// alternate between two motions for the same kind of event.
COMMON_WORK common_work;

// Indexed by the result of RobCarModel. These motions are not played through: while the hands are
// on the wheel, RobDriver_Ctrl sets their frame from the steering each time it runs.
const int32_t driver_handle_mot_list[kDriverCarModels] = {0x60046, 0x60043, 0x60066, 0x200015, 0x60041,
                                                          0x6006A, 0x6003B, 0x6001D, 0x6002D, 0x200002};
const int32_t driver_handle_mot_list_ADV[kDriverCarModels] = {0x40014, 0x40001, 0x40008, 0x200015, 0x4000E,
                                                              0x40008, 0x40018, 0x40007, 0x40014, 0x200002};
// Arm to the door, not used, door-rest steering, arm back.
const int32_t driver_hijikake_mot_list[kDriverCarModels][4] = {
    {0x6000D, 0x6001E, 0x60007, 0x60072}, {0x60005, 0x60014, 0x60053, 0x60018}, {-1, -1, -1, -1},
    {-1, -1, -1, -1},                     {0x60017, 0x60023, 0x6000B, 0x6002A}, {-1, -1, -1, -1},
    {0x60003, 0x6000E, 0x60074, 0x60016}, {0x6001B, 0x60028, 0x60068, 0x60032}, {-1, -1, -1, -1},
    {-1, -1, -1, -1}};
// The four crash and spin lists share one layout: entries 0 and 1 serve models outside
// DriverRoofModel, 2 and 3 those inside it, and the low bit of the common_work value picks within
// the pair. The G lists are for kHeartMode, the L lists for the remaining modes except time
// attack, which uses one fixed motion.
const int32_t driver_crush_mot_listG[4] = {0x230002, 0x60011, 0x60011, 0x60011};
const int32_t driver_crush_mot_listL[4] = {0x60013, 0x60013, 0x60013, 0x60013};
const int32_t driver_spin_mot_listG[4] = {0x60035, 0x60011, 0x60035, 0x60011};
const int32_t driver_spin_mot_listL[4] = {0x6005A, 0x60013, 0x6005A, 0x6005A};
const int32_t driver_sct_new_rec_mot_list[3] = {0x20000A, 0x20000D, 0x20000F};
// The models with -1 here and in list B are exactly those DriverRoofModel accepts. For them a
// branch rendition leaves the current motion alone.
const int32_t driver_bra_rend_mot_listA[kDriverCarModels] = {0x200019, 0x200017, -1, -1, 0x200005,
                                                             -1,       0x200008, 0x200003, -1, -1};
const int32_t driver_bra_rend_mot_listB[kDriverCarModels] = {0x200004, 0x20000E, -1, -1, 0x200006,
                                                             -1,       0x200011, 0x20000B, -1, -1};
// Entries 0 to 3 are ranks for link ids 1 and 4, entries 4 to 7 the same ranks for other ids. Rank
// 0 is answered from driver_goal_mot_list before either half is read.
const int32_t driver_timeup_mot_list[8] = {0x6004F, 0x60044, 0x60044, 0x60000,
                                           0x6004F, 0x60050, 0x6001F, 0x6003C};
const int32_t driver_timeup_mot_list_roof[8] = {0x60021, 0x60044, 0x60044, 0x60000,
                                                0x60021, 0x60050, 0x6001F, 0x6003C};
const int32_t driver_goal_mot_list[kDriverCarModels] = {0x6004F, 0x6004F, 0x60021, 0x60021, 0x6004F,
                                                        0x60027, 0x6004F, 0x6004F, 0x60021, 0x60021};
// Row of the goal pair tables for each model. Type 0 covers the models outside DriverRoofModel;
// types 1 to 3 divide up the others.
const int32_t driver_goal_mot_car_type[kDriverCarModels] = {0, 0, 3, 1, 0, 2, 0, 0, 1, 1};

namespace {

// Each row is first, loop, last. With -1 as first the loop starts at once; with -1 as last the
// part ends when the loop's hold time is over. The pair tables below point at rows by position, so
// inserting or reordering rows changes which motions they play.
const DriverGoalTriple kGoalT[8] = {
    {-1, 0x60057, -1},
    {-1, 0x200016, -1},
    {0x200000, 0x200010, 0x20001B},
    {0x200009, 0x200018, 0x200007},
    {0x200012, 0x20001A, 0x20000C},
    {0x200014, 0x200001, 0x200013},
    {0x6001C, 0x60027, 0x60031},
    {0x60015, 0x60021, 0x6002E},
};

// Rendition types 0 to 13: 0 none, 1 list A, 2 list B.
const uint8_t kRenditionList[14] = {0, 0, 0, 2, 1, 1, 2, 0, 2, 0, 2, 2, 0, 1};

constexpr int32_t kNoMotion = -1;
constexpr int32_t kTimeAttack = 0, kMainMode = 1, kHeartMode = 2, kVersus = 3;
constexpr int kCentreCount = 120;

}  // namespace

// Each row holds the two parts of a goal, played in order, and a null part is skipped. Type 0 has
// both parts, type 1 only the second, types 2 and 3 only the first. The other two tables differ
// from this one only in the second part of types 0 and 1.
const DriverGoalPair driver_goal_mot_COMMON[4] = {
    {{&kGoalT[0], &kGoalT[2]}}, {{nullptr, &kGoalT[5]}}, {{&kGoalT[6], nullptr}}, {{&kGoalT[7], nullptr}}};
const DriverGoalPair driver_goal_mot_PRIN[4] = {
    {{&kGoalT[0], &kGoalT[1]}}, {{nullptr, &kGoalT[5]}}, {{&kGoalT[6], nullptr}}, {{&kGoalT[7], nullptr}}};
const DriverGoalPair driver_goal_mot_NEWY[4] = {
    {{&kGoalT[0], &kGoalT[4]}}, {{nullptr, &kGoalT[3]}}, {{&kGoalT[6], nullptr}}, {{&kGoalT[7], nullptr}}};

// Maps the steering range onto a wheel motion of about 168 frames. The clamp keeps the sum between
// 0 and 65534: -32767 gives frame 0, 0 gives about 84.0 and 32767 gives just under 168.
float DriverSteerFrame(int32_t steering) {
  if (steering < -32767) steering = -32767;
  if (steering > 32767) steering = 32767;
  return float(steering + 32767) / 65535.0f * 168.0f;
}

bool DriverRoofModel(int32_t model) {
  return model == 2 || model == 3 || model == 5 || model == 8 || model == 9;
}

// ---------------------------------------------------------------------------------------------
// 2. Motion changes
// ---------------------------------------------------------------------------------------------

namespace {
// Motion ids already reported as refused, so that a state retrying one every frame prints a single
// line.
std::set<uint32_t> s_refused;
}  // namespace

// Builds the seat's world matrix as car display matrix, then vibration, then the seat offset, so
// the offset is taken in the shaken car's own axes. The push and pop leave the caller's current
// matrix as it was. The control functions call it before Rob_Ctrl.
void RobSeatMatrix(tagEvWorkRobot* robot, const tagEVWORK_CAR& car, long seat) {
  const _D3DVECTOR3 p = GetCharPosition(&car, seat);
  mxPushLoadMatrix(&car.disp_matrix);
  mxMultiMatrix(&car.vibrate_matrix);
  mxTranslate(p.x, p.y, p.z);
  mxGetMatrix(&robot->base_mat);
  mxPopMatrix();
}

bool RobRefereeRuns() { return (GetEventState(EV_OBSERVER) & EVST_RUNNING) != 0; }

// The model tables have kDriverCarModels entries and are indexed without further checks, so a kind
// outside that range falls back to model 0.
int32_t RobCarModel(const tagEVWORK_CAR& car) {
  return car.kind >= 0 && car.kind < kDriverCarModels ? car.kind : 0;
}

void RobForgetRefusedMotions() { s_refused.clear(); }

// Returns 1 when the motion was taken, 0 when it was refused or the robot has no motion player. A
// blend below 1 switches at once through SetMotion, which needs the start frame set separately. On
// refusal neither frame nor loop is touched, so the running motion continues unchanged.
int32_t RobChangeMotion(tagEvWorkRobot* robot, uint32_t id, float start, float blend, uint32_t loops) {
  if (!robot || robot->index >= uint32_t(kRobMotionPlayers)) return 0;
  RobMotion& m = rob_motion[robot->index];
  int32_t ok;
  if (blend >= 1.0f) {
    ok = m.SetMotionConnect(id, start, blend);
  } else {
    ok = m.SetMotion(id);
    if (ok && start != 0.0f) m.SetFrame(start);
  }
  if (!ok) {
    if (s_refused.insert(id).second)
      std::printf("character %u: motion 0x%X is not loaded; the current motion goes on\n", robot->index, id);
    return 0;
  }
  m.SetLoop(loops);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 3. Race driver
// ---------------------------------------------------------------------------------------------

namespace {

tagEVWORK_CAR& PlayerCar() { return evwork_car[0]; }

int32_t Model(const tagEVWORK_CAR& car) { return RobCarModel(car); }

RobMotion& Player(const tagEvWorkRobot* robot) { return rob_motion[robot->index]; }

// Starts the motion a state waits for; a refused one counts as ended at once.
void Wait(tagEvWorkRobot* robot, int32_t id, float start, float blend, uint32_t loops) {
  // The result is kept because IsMotionEnd would otherwise describe the previous motion, and a
  // state could wait on something it never started.
  driver_work.wait_refused = RobChangeMotion(robot, uint32_t(id), start, blend, loops) ? 0 : 1;
}

bool WaitedEnded(const tagEvWorkRobot* robot) {
  return driver_work.wait_refused || Player(robot).IsMotionEnd();
}

bool RefereeRuns() { return RobRefereeRuns(); }

// The wheel motion of the model at steering frame f, blended over 10 frames.
void BackToWheel(tagEvWorkRobot* robot, const int32_t* wheel_list, int32_t model, float f) {
  Wait(robot, wheel_list[model], f, 10.0f, 0);
  driver_work.state = kDriverWheel;
}

// Example for versus: rank 2 with link id 3 on a model outside DriverRoofModel reads entry 2 + 4 =
// 6 of driver_timeup_mot_list, 0x6001F. With link id 1 it would read entry 2, 0x60044.
int32_t TimeUpMotion(int32_t model) {
  switch (GetGameMode()) {
    case kHeartMode: return 0x6003C;
    case kTimeAttack: return 0x60044;
    case kVersus: {
      // A rank from link play is bounded both ways before it picks an entry.
      int32_t r = CommRace_GetPlayerRank();
      if (r < 0) r = 0;
      if (r > 3) r = 3;
      if (r == 0) return driver_goal_mot_list[model];
      const int32_t link = asgGetLinkId();
      const int32_t* list = DriverRoofModel(model) ? driver_timeup_mot_list_roof : driver_timeup_mot_list;
      return list[r + (link == 1 || link == 4 ? 0 : 4)];
    }
    default: return 0x60000;
  }
}

// Step 3: goal and time up. True while one of them holds the driver.
bool RefereeStep(tagEvWorkRobot* robot, int32_t model) {
  DRIVER_WORK& w = driver_work;
  // Both states are final here: once entered, they bypass RaceChoices for good, so crashes,
  // renditions and requests can no longer change the driver.
  if (w.state == kDriverGoal || w.state == kDriverTimeUp) return true;
  if (!RefereeRuns()) return false;
  // The goal is tested before the time up, so it wins if both are raised in the same frame.
  if (GetGoalFlag()) {
    w.state = kDriverGoal;
    // Step 0 makes GoalSequence choose the motion pair. It must run before GoalPart, which reads
    // w.goal without a null check.
    w.goal_step = 0;
    return true;
  }
  if (GetTimeUpFlag() || GetGameOverState() == 4) {
    w.state = kDriverTimeUp;
    Wait(robot, TimeUpMotion(model), 0.0f, 10.0f, kRobLoopForever);
    return true;
  }
  return false;
}

// The stored ghost's lap (sector 3) of the stage level just left, on the fork taken after it.
bool BeatsGhostLap() {
  // The level is taken one back because the lap belongs to the stage just finished; the clamp
  // covers the first level.
  int32_t level = GetNowStageLevel(GetNowStageNum(EV_CAR01)) - 1;
  if (level < 0) level = 0;
  // A branch record other than 0 or 1 is read as fork 0, so the sector time is always asked for a
  // valid fork.
  int32_t fork = GetBranchRecord(level);
  if (fork != 0 && fork != 1) fork = 0;
  return GetRecentLapTime() < GetGhostCarSectorTime(level, 3, fork);
}

// Time attack uses list A for every type from 0 to 13; other modes go through kRenditionList. Type
// 3 with model 1 gives list B, 0x20000E, but 0x200017 in time attack. Either list may still yield
// kNoMotion for the model.
int32_t RenditionMotion(int32_t type, int32_t model) {
  if (type < 0 || type > 13) return kNoMotion;
  if (GetGameMode() == kTimeAttack) return driver_bra_rend_mot_listA[model];
  switch (kRenditionList[type]) {
    case 1: return driver_bra_rend_mot_listA[model];
    case 2: return driver_bra_rend_mot_listB[model];
    default: return kNoMotion;
  }
}

// Step 4's "by state" part, shared with the attract driver.
void SteerStates(tagEvWorkRobot* robot, const int32_t* wheel_list, int32_t model, float f) {
  DRIVER_WORK& w = driver_work;
  const int32_t* arm = driver_hijikake_mot_list[model];
  // Frames 83 to 87 correspond to steering values from about -389 to 1170, so the band reaches
  // further to the positive side of zero.
  const bool centred = f > 83.0f && f < 87.0f;
  switch (w.state) {
    case kDriverWheel:
      // The count adds up centred frames and is not reset when the wheel leaves the band, so 121
      // centred frames in total bring the arm to the door. Models without door motions have -1 in
      // arm[0] and stay at the wheel; this test is also what keeps the other entries of their row
      // from being used.
      if (w.center > kCentreCount && arm[0] != kNoMotion) {
        Wait(robot, arm[0], 0.0f, 10.0f, 0);
        w.state = kDriverToDoor;
        w.center = 0;
      } else if (centred) {
        ++w.center;
      }
      break;
    case kDriverToDoor:
      if (WaitedEnded(robot)) {
        // Door-rest steering starts at the present steering frame f, since from now on that motion
        // follows the wheel too.
        Wait(robot, arm[2], f, 10.0f, 0);
        w.state = kDriverDoorRest;
      }
      break;
    case kDriverDoorRest:
      if (w.center > kCentreCount) {
        Wait(robot, arm[3], 0.0f, 10.0f, 0);
        w.state = kDriverArmBack;
        w.center = 0;
      } else if (centred) {
        ++w.center;
      }
      break;
    case kDriverArmBack:
    case kDriverSpin:
    case kDriverCrash:
    case kDriverNewRecord:
      // Includes a refused motion: Wait marks it as ended, so the driver returns to the wheel in
      // the same frame instead of getting stuck.
      if (WaitedEnded(robot)) BackToWheel(robot, wheel_list, model, f);
      break;
    default:
      break;
  }
}

// Step 4. False when the rest of the frame's choices are skipped (a request plays).
bool RaceChoices(tagEvWorkRobot* robot, const tagEVWORK_CAR& car, int32_t model, float f) {
  DRIVER_WORK& w = driver_work;
  RobMotion& m = Player(robot);
  const bool roof = DriverRoofModel(model);
  const int32_t mode = GetGameMode();
  // req_mot above 0 is a motion to play, -2 means it is playing, -1 that there is none. Returning
  // false keeps RobDriver_Ctrl from overwriting the requested motion's frame with the steering
  // frame.
  if (robot->req_mot > 0) {
    robot->req_mot = RobChangeMotion(robot, uint32_t(robot->req_mot), 0.0f, 20.0f, 0) ? -2 : -1;
    return false;
  }
  if (robot->req_mot == -2) {
    if (!m.IsMotionEnd()) return false;
    // The request has played: back to what the state shows.
    robot->req_mot = -1;
    BackToWheel(robot, driver_handle_mot_list, model, f);
    return false;
  }
  // The state test stops a crash from restarting its motion every frame while crash_left is still
  // positive. Being first in this chain, a new crash or spin also interrupts a rendition or
  // new-record motion.
  if (car.crash_left > 0.0f && w.state != kDriverSpin && w.state != kDriverCrash) {
    const int32_t kind = CrushKindOf(&car);
    const bool crash = kind == 1 || kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 15;
    w.state = crash ? kDriverCrash : kDriverSpin;
    int32_t id;
    if (mode == kTimeAttack) {
      id = 0x6005A;
    } else {
      // In kHeartMode, a spin with common_work.spin at 3 on a roof model gives 1 + 2 = 3, so
      // 0x60011; with spin at 2 on another model it gives 0, so 0x60035.
      const int pos = ((crash ? common_work.crush : common_work.spin) & 1) + (roof ? 2 : 0);
      const bool heart = mode == kHeartMode;
      const int32_t* list = crash ? (heart ? driver_crush_mot_listG : driver_crush_mot_listL)
                                  : (heart ? driver_spin_mot_listG : driver_spin_mot_listL);
      id = list[pos];
    }
    Wait(robot, id, 0.0f, 10.0f, 0);
  } else if (AreaIsBranchRenditionPlaying() && w.state != kDriverRendition && !w.bra_shown) {
    const int32_t id = RenditionMotion(AreaGetBranchRenditionType(), model);
    if (id != kNoMotion) {
      Wait(robot, id, 0.0f, 10.0f, 0);
      w.state = kDriverRendition;
    }
    // Set even when the model or type has no motion, so one rendition is considered once.
    // RobDriver_Ctrl clears it when the car is on road 0.
    w.bra_shown = 1;
  } else if (w.state != kDriverNewRecord && mode == kTimeAttack && !roof && GetTimeExtendFlag()) {
    if (!BeatsGhostLap()) return true;
    std::srand(GetVsyncTimer());
    Wait(robot, driver_sct_new_rec_mot_list[std::rand() % 2], 0.0f, 10.0f, 0);
    w.state = kDriverNewRecord;
  }
  SteerStates(robot, driver_handle_mot_list, model, f);
  return true;
}

void GoalSequence(tagEvWorkRobot* robot, int32_t model);

}  // namespace

// Rob_Init runs before the index check, so a character without a motion player is still
// initialised but gets no driver set-up. The player car's kind must be set by now, since it
// selects the wheel motion.
void RobDriver_Init(void* work) {
  auto* robot = static_cast<tagEvWorkRobot*>(work);
  Rob_Init(work);
  if (robot->index >= uint32_t(kRobMotionPlayers)) return;
  RobForgetRefusedMotions();
  const bool attract = GetCurrentMode() == MODE_ADVERTISE;
  robSetChara(robot, attract ? 12 : 11);
  const int32_t model = Model(PlayerCar());
  RobMotion& m = Player(robot);
  const int32_t wheel = (attract ? driver_handle_mot_list_ADV : driver_handle_mot_list)[model];
  if (RobChangeMotion(robot, uint32_t(wheel), 0.0f, 0.0f, 0)) {
    m.Calc();
    // Frame 85 lies inside the centred band, so the hands start with the wheel near straight.
    m.SetFrame(85.0f);
    m.SetLoop(0);
  }
  driver_work = DRIVER_WORK{};
  driver_work.state = kDriverWaitStart;
  common_work = COMMON_WORK{};
  SetHandByMotion(robot);
}

void RobDriver_Ctrl(void* work) {
  auto* robot = static_cast<tagEvWorkRobot*>(work);
  if (robot->index >= uint32_t(kRobMotionPlayers)) return;
  DRIVER_WORK& w = driver_work;
  const tagEVWORK_CAR& car = PlayerCar();
  const int32_t model = Model(car);
  RobMotion& m = Player(robot);

  RobSeatMatrix(robot, car, 0);
  const float f = DriverSteerFrame(car.steer_disp);
  if (car.place.road == 0) w.bra_shown = 0;

  bool by_state = true;
  if (w.state == kDriverWaitStart) {
    // Until the start-up timer falls below 120 neither referee nor crash logic runs, but the wheel
    // motion below already follows the steering.
    if (GetStartUpTimer() < 120) w.state = kDriverWheel;
  } else if (!RefereeStep(robot, model)) {
    // RaceChoices may change w.state, and the switch below acts on the new state in the same
    // frame.
    by_state = RaceChoices(robot, car, model, f);
  }

  if (by_state) {
    switch (w.state) {
      case kDriverWheel:
      case kDriverDoorRest:
      case kDriverWaitStart:
        m.SetFrame(f);
        break;
      case kDriverGoal:
        GoalSequence(robot, model);
        break;
      case kDriverRendition:
        // The rendition is also cut short when the car is on road 0, even if its motion has not
        // finished.
        if (WaitedEnded(robot) || car.place.road == 0) BackToWheel(robot, driver_handle_mot_list, model, f);
        break;
      default:
        break;
    }
  }

  // The hands are chosen after the state machine, so they match any motion just started, and
  // before Rob_Ctrl processes the character.
  if (!(m.flag & kRobMotEvaluated)) SetHandByMotion(robot);
  Rob_Ctrl(work);
}

// ---------------------------------------------------------------------------------------------
// 4. Goal sequence
// ---------------------------------------------------------------------------------------------

namespace {

const DriverGoalPair* GoalPairOf(int32_t model) {
  const int32_t type = driver_goal_mot_car_type[model];
  const int32_t unique = GetStageUniqueNum(GetNowStageNum(EV_CAR01));
  const DriverGoalPair* table = driver_goal_mot_COMMON;
  if (unique == 27) table = driver_goal_mot_PRIN;
  if (unique == 26 || unique == 28) table = driver_goal_mot_NEWY;
  return &table[type];
}

// One part of the goal: steps base (start), base + 1 (first motion, then the loop), base + 2 (the
// last motion) and, for the first part, base + 3 (its end); `next` follows the part.
void GoalPart(tagEvWorkRobot* robot, int part, uint32_t base, uint32_t next, int32_t hold) {
  DRIVER_WORK& w = driver_work;
  const DriverGoalTriple* t = w.goal->part[part];
  const uint32_t step = w.goal_step - base;
  if (step == 0) {
    w.goal_timer = hold;
    w.goal_looping = 0;
    if (!t) {
      w.goal_step = part == 0 ? base + 3 : next;
      return;
    }
    if (t->first != kNoMotion) {
      Wait(robot, t->first, 0.0f, 10.0f, 0);
      // A timer of -1 marks that there is no first motion to wait for, so the code falls through
      // and starts the loop in this same frame.
      if (w.wait_refused) w.goal_timer = -1;
    } else {
      w.goal_timer = -1;
    }
    w.goal_step = base + 1;
    if (w.goal_timer >= 0) return;
  }
  if (w.goal_step == base + 1) {
    // If the first motion is still running when the timer reaches 0, the loop is skipped and the
    // part moves on to its last motion.
    if (!w.goal_looping && (w.goal_timer < 0 || WaitedEnded(robot))) {
      Wait(robot, t->loop, 0.0f, 10.0f, kRobLoopForever);
      w.goal_looping = 1;
      w.goal_timer = hold;
      return;
    }
    if (--w.goal_timer > 0) return;
    w.goal_step = t->last != kNoMotion ? base + 2 : (part == 0 ? base + 3 : next);
    if (w.goal_step != base + 2) return;
  }
  if (w.goal_step == base + 2) {
    Wait(robot, t->last, 0.0f, 10.0f, 0);
    w.goal_timer = 120;
    w.goal_step = part == 0 ? base + 3 : next;
    return;
  }
  // The first part's end: its last motion (or the loop) has had its time.
  if (--w.goal_timer < 0 || WaitedEnded(robot)) w.goal_step = next;
}

void GoalSequence(tagEvWorkRobot* robot, int32_t model) {
  DRIVER_WORK& w = driver_work;
  if (w.goal_step == 0) {
    w.goal = GoalPairOf(model);
    w.goal_step = 1;
  }
  // Two separate tests rather than an else: when part 0 finishes with step 5, part 1 starts in the
  // same frame. At step 8 neither applies and the last motion is left as it is.
  if (w.goal_step >= 1 && w.goal_step <= 4) GoalPart(robot, 0, 1, 5, 240);
  if (w.goal_step >= 5 && w.goal_step <= 7) GoalPart(robot, 1, 5, 8, 360);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 5. Attract driver, draw and end
// ---------------------------------------------------------------------------------------------

void RobPasDriver_Ctrl(void* work) {
  auto* robot = static_cast<tagEvWorkRobot*>(work);
  if (robot->index >= uint32_t(kRobMotionPlayers)) return;
  DRIVER_WORK& w = driver_work;
  const tagEVWORK_CAR& car = PlayerCar();
  const int32_t model = Model(car);
  RobSeatMatrix(robot, car, 0);
  const float f = DriverSteerFrame(car.steer_disp);
  if (w.state == kDriverWaitStart) w.state = kDriverWheel;
  SteerStates(robot, driver_handle_mot_list_ADV, model, f);
  // In the arm-moving states the frame is left alone, because those motions must play to their end
  // for SteerStates to go on.
  if (w.state == kDriverWheel || w.state == kDriverDoorRest) Player(robot).SetFrame(f);
  Rob_Ctrl(work);
}

void RobDriver_Disp(void* work) {
  // Drawn only while the car shows its exterior body (the driver is seen).
  const CarCondFlag flags = GetCarCondFlag(&PlayerCar());
  if (((flags & kCarBodyModeMask) >> kCarBodyModeShift) != 1) return;
  RobDispLit(static_cast<tagEvWorkRobot*>(work));
}

void RobDriver_Dest(void* work) { Rob_Dest(work); }
