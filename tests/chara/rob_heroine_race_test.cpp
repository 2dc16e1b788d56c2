// The heroine in the headless race over the sample tree's character files, with the player's car
// held in scripted states: her rules from goal and time up to idling, the attract loop, the heart
// system's requests and multi-motions, her cries and comment lines as the effect queue records
// them, and bad values from the heart system and the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_coli.h"
#include "chara/chara.h"
#include "chara/rob_motion.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "sound/sound.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/oso_writer.h"
#include "testsupport/race_harness.h"

using namespace testsupport;

namespace {

// Game modes as SetGameMode takes them. The cases pick one because the same car state can call for
// another motion or cry in another mode.
constexpr int32_t kTimeAttack = 0, kMainMode = 1, kHeartMode = 2, kVersus = 3;
// The event slot whose control function the attract case swaps; Fresh does not touch this slot.
constexpr EventID kHeroineSlot = 363;
// Angles are 16 bits with 65536 to a full turn, so 60 degrees is 65536 / 6 = 10922.67, rounded up
// to 10923.
constexpr int16_t kDeg60 = 10923;
// A marker for the voice column of the rules table, not a sound code: it stands for either of
// 0x50005 and 0x50006.
constexpr uint32_t kPassVoice = 1;

// One piece of road 2000 long with three lanes. The cases move the car by writing its state, so
// the course needs no more shape than this.
ColiSetDesc Straight() {
  RoadDesc r;
  r.lanes = 3;
  r.wall_kind = 5;
  r.pieces.push_back(RoadPiece{2000.0f, 0.0f, 0.0f});
  return BuildRoad(r);
}

// The scripted car: the fields a case holds, put back every frame in place of the car's step.
struct CarState {
  int8_t model = 0;
  // ScriptedCar writes this whole word each frame, so a case adds its bits with |= to keep the
  // player and body bits.
  uint32_t flags = kCarPlayer | (1u << kCarBodyModeShift);  // the exterior body shown
  float pos_z = 0.0f;  // where along the road (0: where the race left it)
  // Neither time runs down by itself, since ScriptedCar writes the same value again each frame. A
  // case ends a hit or crash by setting the time to 0.
  float crash_left = 0.0f, stiff_left = 0.0f;
  int32_t crash_kind = kCrushNone;
  uint32_t ground = 0;
  int32_t kmh = 0;
  int16_t drift = 0;
  // Equal values mean the car stays on its road; old_road 0 with road 1 is a crossing onto the
  // branch, seen anew in each frame that holds them.
  uint32_t road = 0, old_road = 0;
  uint32_t stage = 0;
  // Ten units into the stage, short of the forty that the time extend lines wait for.
  uint16_t total_cslen = 10;
  int16_t cslen_offset = 0;
  uint8_t pass_state = 0;
};
// Read at the car's next step, so a change made between two frames takes effect in the following
// one.
CarState s_car;
// What the referee is to report after its own frame (a time extend is one frame's).
std::function<void()> s_after_referee;
// Frames still to report a time extend; RefereeThenTest counts it down.
int s_extend_frames = 0;

// Stands in for the car's control function. As the car's own step does not run, what is written
// here is not worked out afresh by the driving code.
void ScriptedCar(void* work) {
  auto* car = static_cast<tagEVWORK_CAR*>(work);
  car->kind = s_car.model;
  SetCarCondFlag(car, s_car.flags);
  car->crash_left = s_car.crash_left;
  car->stiff_left = s_car.stiff_left;
  // The kind goes in whether or not a crash is running, but the active bit needs crash_left above
  // 0. A hit with stiff_left 0.5 and kind 1 therefore carries its kind with the active bit clear.
  car->crash_flags = uint16_t((s_car.crash_kind << kCrushKindShift) | (s_car.crash_left > 0.0f ? kCrushFlagActive : 0));
  car->body_kind = s_car.ground;
  car->kmh = s_car.kmh;
  car->slip_yaw = s_car.drift;
  // The copy takes over the whole place before the road and stage are overwritten on both sides.
  // Writing car->place first would carry the new values into the old place. Both sides get the
  // same stage, so no case shows a stage change between the two places.
  car->old_place = car->place;
  car->old_place.road = s_car.old_road;
  car->place.road = s_car.road;
  car->place.stage = s_car.stage;
  car->old_place.stage = s_car.stage;
  car->total_cslen = s_car.total_cslen;
  car->cslen_offset = s_car.cslen_offset;
  car->pass_state = s_car.pass_state;
  // Zero means "leave the position alone", so a case that wants the car moved has to name a z
  // other than 0.
  if (s_car.pos_z != 0.0f) car->pos[2] = s_car.pos_z;
}

// The referee's own rank changes give way to the scripted ones.
void RefereeThenTest(void* work) {
  // The referee runs first because the lines below replace part of what it leaves behind; in the
  // other order its own ranking would win.
  Observer_Ctrl(work);
  tagEVWORK_CAR* car = &evwork_car[0];
  const uint32_t ranks = kCarRankUp | kCarRankDown;
  // Just the two rank bits are exchanged. The other condition bits keep the value they have after
  // the referee's frame.
  SetCarCondFlag(car, (GetCarCondFlag(car) & ~ranks) | (s_car.flags & ranks));
  if (s_extend_frames > 0) {
    --s_extend_frames;
    SetTimeExtendFlag(1);
  }
  if (s_after_referee) s_after_referee();
}

// The heroine's race: one for the suite (the cases set her up afresh), or a test's own.
class HeroineRace : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The harness outlives the single tests: each fixture object takes this pointer into race_,
    // and Fresh does the work of separating the cases.
    shared_ = new RaceHarness;
    StartRace(shared_, kMainMode, RaceSetup{});
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
    // Deleting the race does not clear the referee's flags, so they are put back for the suites
    // that follow.
    ClearReferee();
  }
  // Runs after each test and is also called by hand between the cases of a shared test. It must
  // therefore leave the race running and reset just the scripted state and the game's globals.
  void TearDown() override {
    s_after_referee = nullptr;
    s_extend_frames = 0;
    s_car = CarState{};
    SetAreaBranchRenditionForTest(-1);
    // A countdown left running would hold back the comment lines of the next case.
    SetStartUpTimer(0);
    testsupport::ResetGameForTest();
  }
  // The referee's goal, time up and game-over state are kept from race to race.
  static void ClearReferee() {
    SetGoalFlag(0);
    SetTimeUpFlag(0);
    SetGameOverState(0);
  }
  // The race with the heroine opened; the car held in s_car from the next frame on.
  static void StartRace(RaceHarness* race, int32_t mode, RaceSetup s) {
    // The referee's state has to be clear before the race starts, or a goal from an earlier race
    // would still stand. Course, kind, script, characters and mode are overwritten here; the
    // caller's other settings, such as branch_objects, pass through.
    ClearReferee();
    s.course = Straight();
    s.kind = 0;
    s.script = "0- 0\n";
    s.characters = true;
    s.game_mode = mode;
    // ASSERT_TRUE returns from the function it stands in, so this one has to return void. The
    // control functions below are exchanged only after a successful start.
    ASSERT_TRUE(race->Start(s)) << race->why();
    ChangeCtrlFunc(EV_CAR01, ScriptedCar);
    ChangeCtrlFunc(EV_OBSERVER, RefereeThenTest);
    // One frame with the scripted functions, so that the car already holds s_car when the caller
    // goes on.
    race->Frame();
  }
  // The shared race is running already.
  void Start() { ASSERT_TRUE(race_ != nullptr); }
  // A fresh heroine in `mode` with the car in `car`, after her first control step (set-up to
  // idle); the referee's goal and time up cleared, the voice record emptied.
  void Fresh(int32_t mode, const CarState& car) {
    // The order matters. Mode and car are set and run for one frame before the heroine is
    // initialised, so her set-up meets the state the case asks for. A referee flag or hook set
    // before this call is lost, so cases set theirs afterwards.
    SetGameMode(mode);
    ClearReferee();
    s_car = car;
    s_after_referee = nullptr;
    // Put back each time because a case may have left its own function here, as the brushing case
    // does.
    ChangeCtrlFunc(EV_CAR01, ScriptedCar);
    race_->Frame();
    // Index 1 is the heroine in evwork_rob as well as in rob_motion, and the motion requests take
    // the same 1.
    RobHeroine_Init(&evwork_rob[1]);
    race_->Frame();
    // Emptied last, so codes queued during the two frames above do not count for the case.
    sound::ClearRecords();
  }
  static uint32_t State() { return heroine_work.state; }
  static uint32_t Motion() { return rob_motion[1].GetMotNum(); }
  static std::vector<uint32_t> Voices() { return sound::QueuedCodes(); }
  // True when the code is anywhere in the queue; other codes beside it do not matter.
  static bool Voiced(uint32_t code) {
    const std::vector<uint32_t>& v = sound::QueuedCodes();
    return std::find(v.begin(), v.end(), code) != v.end();
  }
  // Frames until the heroine's motion is `id`; false after `limit`.
  bool UntilMotion(uint32_t id, int limit) {
    // The motion is looked at before each frame, so one that already plays costs no frame, and at
    // most `limit` frames are run.
    for (int i = 0; i < limit; ++i) {
      if (Motion() == id) return true;
      race_->Frame();
    }
    // A last look after the final frame: without it a motion starting in exactly that frame would
    // be missed.
    return Motion() == id;
  }
  // A time extend reported for the next frame only.
  void ExtendNextFrame() { s_extend_frames = 1; }

  // The cases, run by the tests at the end (one race for them all).
  void RulesFromScriptedCarStates();
  void KindSevenTurnsIntoTheCollisionMotionWhenItsTimeRunsOut();
  void SpinsWalkTheSpinRowAndWrapAfterTwo();
  void OffRoadMotionRepeatsUntilTheBitsClear();
  void TimeExtendOnLevelOnePlaysTheCheckpointTripleThenIdles();
  void AttractLoopAlternatesItsTwoMotions();
  void MultiMotionRunsUntilTheEndCall();
  void SingleRequestBlendsAndStartsAgainAfterAnotherRule();
  void BadValuesFromTheHeartSystemAndTheData();
  void OffRoadEpisodesCountTheirLines();
  void ALongOffRoadEpisodeAddsItsTimeLines();
  void TheRingHoldsALineAndDropsWhatDoesNotFit();
  void NoLinesDuringTheCountdown();
  void TimeExtendLinesWaitForFortyUnitsOfTheNewStage();
  void PassVoicesAlternateWithTheirWaits();
  void BrushingACarInTheMainModeCries();

  static RaceHarness* shared_;
  // Taken when the fixture object is built, which gtest does after SetUpTestSuite, so the shared
  // race already exists by then.
  RaceHarness* race_ = shared_;
};
RaceHarness* HeroineRace::shared_ = nullptr;

// Races of their own: the goal and time up end theirs, the doves need the branch's objects.
class HeroineOwnRace : public HeroineRace {
 protected:
  // These two hide the base's versions, so no shared race is started or deleted for this suite,
  // and race_ has to be pointed at own_ in SetUp.
  static void SetUpTestSuite() {}
  static void TearDownTestSuite() {}
  void SetUp() override { race_ = &own_; }
  void TearDown() override {
    // The race stops before the globals are reset. The base's TearDown is called by name because
    // the override replaces it.
    own_.Stop();
    ClearReferee();
    HeroineRace::TearDown();
  }
  void Start(int32_t mode, RaceSetup s = RaceSetup{}) { StartRace(&own_, mode, s); }
  RaceHarness own_;
};

// ---------------------------------------------------------------------------------------------
// Rules a to l
// ---------------------------------------------------------------------------------------------

void HeroineRace::RulesFromScriptedCarStates() {
  Start();
  // One row is one rule: the car fields and referee state that trigger it, then the state, motion
  // and voice expected after `frames` frames.
  struct Case {
    const char* what;
    int32_t mode;
    std::function<void(CarState&)> car;
    std::function<void()> referee;  // before the frame
    // Counted after Fresh, which has already run her first control step. The two idle rows fix the
    // edge: after 180 frames she still idles, after 181 she fidgets.
    int frames;
    uint32_t state;
    uint32_t motion;  // 0: not checked
    uint32_t voice;   // 0: none queued; kPassVoice: one of the two pass voices
  };
  const Case cases[] = {
      {"hit of kind 1 in versus (set 5)", kVersus,
       [](CarState& c) { c.stiff_left = 0.5f, c.crash_kind = 1; }, nullptr, 1, kHeroineHit, 0x6005F, 0x30011},
      {"hit of kind 1 in the main mode (set 9)", kMainMode,
       [](CarState& c) { c.stiff_left = 0.5f, c.crash_kind = 1; }, nullptr, 1, kHeroineHit, 0x6005F, 0x30014},
      {"hit of kind 5 in heart mode: no cry", kHeartMode,
       [](CarState& c) { c.stiff_left = 0.5f, c.crash_kind = 5; }, nullptr, 1, kHeroineHit, 0x6005F, 0},
      {"hit of kind 7: no motion yet", kMainMode,
       [](CarState& c) { c.stiff_left = 0.5f, c.crash_kind = 7; }, nullptr, 1, kHeroineHit, 0x25000C, 0},
      {"crash of kind 4", kMainMode, [](CarState& c) { c.crash_left = 1.0f, c.crash_kind = 4; }, nullptr, 1,
       kHeroineCrash, 0x230000, 0x30005},
      {"crash of kind 4 in heart mode", kHeartMode, [](CarState& c) { c.crash_left = 1.0f, c.crash_kind = 4; },
       nullptr, 1, kHeroineCrash, 0x230001, 0x30006},
      {"contact with bit 16 during a quest", kHeartMode,
       [](CarState& c) { c.flags |= kCarColiCarPushed; }, [] { SetNowHeartCalcModeForTest(0); }, 1,
       kHeroineContact, 0x60024, 0},
      {"contact with bit 17 during a quest", kHeartMode, [](CarState& c) { c.flags |= kCarColiWall; },
       [] { SetNowHeartCalcModeForTest(0); }, 1, kHeroineContact, 0x60026, 0},
      {"contact outside a quest", kMainMode, [](CarState& c) { c.flags |= kCarColiWall; }, nullptr, 1,
       kHeroineContact, 0x250003, 0},
      {"off the road with bit 0x4", kMainMode, [](CarState& c) { c.ground = 0x4; }, nullptr, 1, kHeroineOffRoad,
       0x230003, 0},
      {"off the road without bit 0x4", kMainMode, [](CarState& c) { c.ground = 1u << 24; }, nullptr, 1,
       kHeroineOffRoad, 0x220007, 0},
      {"off the road with bit 0x4 in heart mode", kHeartMode, [](CarState& c) { c.ground = 0x4; }, nullptr, 1,
       kHeroineOffRoad, 0x22000D, 0},
      {"onto the branch in versus after fork 1", kVersus, [](CarState& c) { c.old_road = 0, c.road = 1; },
       [] { SetBranchRecordForTest(1); }, 1, kHeroineFork, 0x60030, 0},
      {"onto the branch in versus after fork 0", kVersus, [](CarState& c) { c.old_road = 0, c.road = 1; },
       [] { SetBranchRecordForTest(0); }, 1, kHeroineFork, 0x60075, 0},
      {"onto the branch in the main mode", kMainMode, [](CarState& c) { c.old_road = 0, c.road = 1; },
       [] { SetBranchRecordForTest(1); }, 1, kHeroineIdle, 0x25000C, 0},
      {"a pass, model 9", kMainMode, [](CarState& c) { c.model = 9, c.flags |= kCarRankUp; }, nullptr, 1,
       kHeroinePass, 0x6003D, kPassVoice},
      {"a pass, model 0", kMainMode, [](CarState& c) { c.flags |= kCarRankUp; }, nullptr, 1, kHeroinePass,
       0x6003E, kPassVoice},
      {"a pass, model 2 (roof)", kMainMode, [](CarState& c) { c.model = 2, c.flags |= kCarRankUp; }, nullptr, 1,
       kHeroinePass, 0x6004B, kPassVoice},
      {"being passed", kMainMode, [](CarState& c) { c.flags |= kCarRankDown; }, nullptr, 1, kHeroinePassed,
       0x60024, 0},
      {"a drift at 100 km/h and 60 degrees, model 0", kMainMode,
       [](CarState& c) { c.kmh = 100, c.drift = kDeg60; }, nullptr, 1, kHeroineDrift, 0x60070, 0},
      {"the same drift, model 2 (roof)", kMainMode,
       [](CarState& c) { c.model = 2, c.kmh = 100, c.drift = kDeg60; }, nullptr, 1, kHeroineIdle, 0x25000C, 0},
      {"a drift at 99 km/h", kMainMode, [](CarState& c) { c.kmh = 99, c.drift = -kDeg60; }, nullptr, 1,
       kHeroineIdle, 0x25000C, 0},
      {"181 idle frames", kMainMode, nullptr, nullptr, 181, kHeroineFidget, 0x60037, 0},
      {"180 idle frames", kMainMode, nullptr, nullptr, 180, kHeroineIdle, 0x25000C, 0},
  };
  // All rows share one race, so each pass first brings globals, branch record and heroine back to
  // the same start; the order of the rows then does not decide their results.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ResetGameForTest();
    // Neither of the fork values 0 and 1 that the rows set, so a row that depends on the fork has
    // to name it.
    SetBranchRecordForTest(2);
    common_work = COMMON_WORK{};
    // She settles with a plain car first. The row's car comes in afterwards, so its condition is
    // new to her in the first counted frame.
    Fresh(c.mode, CarState{});
    CarState car;
    if (c.car) c.car(car);
    s_car = car;
    // Has to follow Fresh, which clears the referee's state.
    if (c.referee) c.referee();
    race_->Frames(c.frames);
    EXPECT_EQ(State(), c.state);
    if (c.motion) {
      EXPECT_EQ(Motion(), c.motion);
    }
    if (c.voice == kPassVoice) {
      // Exactly one code is wanted here. The assertion also guards the [0] below, as it leaves the
      // function when the queue is empty.
      ASSERT_EQ(Voices().size(), 1u);
      EXPECT_TRUE(Voices()[0] == 0x50005 || Voices()[0] == 0x50006) << std::hex << Voices()[0];
    } else if (c.voice) {
      EXPECT_TRUE(Voiced(c.voice));
    } else {
      // The message is put together only when the expectation fails, that is with at least one
      // code queued, so [0] is not read from an empty list.
      EXPECT_TRUE(Voices().empty()) << Voices().size() << " codes, first 0x" << std::hex << Voices()[0];
    }
  }
}

// The goal and the time up end the race: one race each.
TEST_F(HeroineOwnRace, GoalAndTimeUp) {
  struct Case {
    const char* what;
    int32_t mode;
    void (*referee)();
    uint32_t state, motion;
  } cases[] = {
      {"goal", kMainMode, [] { SetGoalFlag(1); }, kHeroineGoal, 0x60049},
      {"time up in the main mode", kMainMode, [] { SetTimeUpFlag(1); }, kHeroineTimeUp, 0x60036},
      // No heart-mode rank at the goal: the triple of ranks 0 to 2.
      {"heart goal without a rank", kHeartMode, [] { SetGoalFlag(1); }, kHeroineGoal, 0x260002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A heart rank left from another test would choose another goal triple than the one for no
    // rank.
    ResetHeartSystemForTest();
    Start(c.mode);
    Fresh(c.mode, CarState{});
    // Called after Fresh, which would clear the flag again; three frames then let the referee and
    // the heroine act on it.
    c.referee();
    race_->Frames(3);
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(Motion(), c.motion);
    // The same harness is started again in the next pass, so its race is stopped first, and the
    // goal or time-up flag is cleared along with it.
    own_.Stop();
    ClearReferee();
  }
}

void HeroineRace::KindSevenTurnsIntoTheCollisionMotionWhenItsTimeRunsOut() {
  Start();
  Fresh(kMainMode, CarState{});
  CarState c;
  // Kind 7 with a stiff time and no crash time: she enters the hit state but keeps the idle motion
  // and stays silent while the time lasts.
  c.stiff_left = 0.3f;
  c.crash_kind = 7;
  s_car = c;
  race_->Frames(5);
  EXPECT_EQ(State(), kHeroineHit);
  EXPECT_EQ(Motion(), 0x25000Cu) << "no motion of her own yet";
  EXPECT_TRUE(Voices().empty());
  // The kind stays 7 and crash_left stays 0, so the crash state in the next frame comes from the
  // stiff time ending and not from a crash of the car.
  s_car.stiff_left = 0.0f;
  race_->Frame();
  EXPECT_EQ(State(), kHeroineCrash);
  EXPECT_EQ(Motion(), 0x230004u) << "the collision row's second entry";
  EXPECT_EQ(Voices(), std::vector<uint32_t>{0x30005});
}

void HeroineRace::SpinsWalkTheSpinRowAndWrapAfterTwo() {
  Start();
  // The third entry repeats the first: the row has two entries and the third spin wraps round to
  // the start.
  const uint32_t motions[] = {0x60048, 0x6006C, 0x60048};
  const uint32_t voices[] = {0x30003, 0x3000B, 0x30003};
  // Cleared once, outside the loop. The place in the row has to survive Fresh, which sets her up
  // again for each spin.
  common_work = COMMON_WORK{};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Fresh(kMainMode, CarState{});
    CarState c;
    c.crash_left = 1.0f;
    c.crash_kind = 12;
    s_car = c;
    race_->Frame();
    EXPECT_EQ(State(), kHeroineSpin);
    EXPECT_EQ(Motion(), motions[i]);
    EXPECT_EQ(Voices(), std::vector<uint32_t>{voices[i]});
  }
}

void HeroineRace::OffRoadMotionRepeatsUntilTheBitsClear() {
  Start();
  Fresh(kMainMode, CarState{});
  s_car.ground = 0x4;
  // The ground bit is held for 150 frames and the same motion is still expected at the end, with
  // the state unchanged.
  race_->Frames(150);
  EXPECT_EQ(State(), kHeroineOffRoad);
  EXPECT_EQ(Motion(), 0x230003u);
  s_car.ground = 0;
  // She may finish what she is playing, so idling is checked 90 frames after the bits clear and
  // not in the next frame.
  race_->Frames(90);
  EXPECT_EQ(State(), kHeroineIdle);
}

void HeroineRace::TimeExtendOnLevelOnePlaysTheCheckpointTripleThenIdles() {
  Start();
  CarState c;
  c.stage = 1;  // level 1
  Fresh(kMainMode, c);
  ExtendNextFrame();
  race_->Frame();
  EXPECT_EQ(State(), kHeroineCheckpoint);
  EXPECT_EQ(Motion(), 0x26000Au);
  // The first motion was checked above, so the waits follow the rest in order: 0x260013, 0x260006,
  // then the idle motion. The idle here is 0x6004B, not the 0x25000C seen straight after her
  // set-up.
  EXPECT_TRUE(UntilMotion(0x260013, 80));
  EXPECT_TRUE(UntilMotion(0x260006, 80));
  EXPECT_TRUE(UntilMotion(0x6004B, 80));
  EXPECT_EQ(State(), kHeroineIdle);
}

TEST_F(HeroineOwnRace, FiveDovesTakingOffOnTheBranchPlayTheirMotionOnce) {
  RaceSetup s;
  // Five doves on the branch, all within reach of the car's start place.
  std::vector<OsoRecordDesc> doves;
  // The x values run from -2 to 2 and all five stand at z -300, so one move of the car reaches
  // them together.
  for (int i = 0; i < 5; ++i) doves.push_back(DoveRecord(float(i) - 2.0f, 0.0f, -300.0f));
  s.branch_objects = OsoTableBytes(doves);
  Start(kMainMode, s);
  CarState c;
  // Both roads are 1, so she sees no crossing onto the branch; the fork state below can then come
  // only from the doves.
  c.road = c.old_road = 1;
  // The car's start place is out of the doves' reach.
  Fresh(kMainMode, c);
  EXPECT_EQ(CountHitBranchObjects(), 0);
  // A position other than 0 makes ScriptedCar place the car among the doves in the next frame.
  s_car.pos_z = -300.0f;
  race_->Frame();
  EXPECT_EQ(CountHitBranchObjects(), 5);
  EXPECT_EQ(State(), kHeroineFork);
  EXPECT_EQ(Motion(), 0x60070u);
  EXPECT_TRUE(UntilMotion(0x6004B, 80));
  // The five doves still count as hit, yet the motion must not start a second time.
  race_->Frames(5);
  EXPECT_EQ(Motion(), 0x6004Bu) << "once a branch";
}

// The attract demos' heroine: her calm loop, its two motions in turn.
void HeroineRace::AttractLoopAlternatesItsTwoMotions() {
  Start();
  Fresh(kMainMode, CarState{});
  // Set up again after Fresh, so that the attract function makes her first control step in place
  // of RobHeroine_Ctrl.
  RobHeroine_Init(&evwork_rob[1]);
  ChangeCtrlFunc(kHeroineSlot, RobPasHeroine_Ctrl);
  race_->Frame();
  EXPECT_EQ(Motion(), 0x6004Bu);
  EXPECT_TRUE(UntilMotion(0x6002B, 90));
  EXPECT_TRUE(UntilMotion(0x6004B, 90));
  EXPECT_TRUE(UntilMotion(0x6002B, 90));
  // Fresh restores the car's function but not hers. Without this line the next cases of the shared
  // race would run the attract loop.
  ChangeCtrlFunc(kHeroineSlot, RobHeroine_Ctrl);
}

// ---------------------------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------------------------

void HeroineRace::MultiMotionRunsUntilTheEndCall() {
  Start();
  struct Case {
    int8_t model;
    uint32_t start, middle, end;
  } cases[] = {{0, 0x270003, 0x270002, 0x270001}, {2, 0x25000B, 0x250006, 0x250005}};
  // Request 2 is the same in both passes; the car model picks the triple. Model 0 goes 0x270003,
  // 0x270002, 0x270001, and model 2 has a set of its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.model));
    CarState car;
    car.model = c.model;
    Fresh(kHeartMode, car);
    SetRobMotionMulti(1, 2);
    race_->Frame();
    EXPECT_EQ(State(), kHeroineRequest);
    EXPECT_EQ(Motion(), c.start);
    ASSERT_TRUE(UntilMotion(c.middle, 100));
    // Three passes of the middle part: it repeats while the quest holds it.
    for (int pass = 0; pass < 3; ++pass) {
      race_->Frames(30);
      EXPECT_EQ(Motion(), c.middle);
    }
    SetRobMotionMultiEnd(1);
    ASSERT_TRUE(UntilMotion(c.end, 100));
    // Leaves the loop as soon as she idles; the bound of 100 keeps a motion that does not end from
    // hanging the test.
    for (int i = 0; i < 100 && State() != kHeroineIdle; ++i) race_->Frame();
    EXPECT_EQ(State(), kHeroineIdle);
  }
}

void HeroineRace::SingleRequestBlendsAndStartsAgainAfterAnotherRule() {
  Start();
  Fresh(kHeartMode, CarState{});
  SetRobMotion(1, 0x260008);
  race_->Frame();
  EXPECT_EQ(State(), kHeroineRequest);
  EXPECT_EQ(Motion(), 0x260008u);
  EXPECT_TRUE(rob_motion[1].flag & kRobMotBlending);
  EXPECT_FLOAT_EQ(rob_motion[1].connect_length, 20.0f);
  // The same request again while it plays: nothing new.
  race_->Frames(25);
  // After 25 frames the motion is well under way. A restart would set its frame back, so a frame
  // that has moved on shows that the repeated request was ignored.
  const float frame = rob_motion[1].frame;
  SetRobMotion(1, 0x260008);
  race_->Frame();
  EXPECT_GT(rob_motion[1].frame, frame);
  // After a contact has run, the same request starts again.
  s_car.flags |= kCarColiWall;
  race_->Frame();
  EXPECT_EQ(State(), kHeroineContact);
  // The wall bit goes first, so that the contact rule no longer competes with the request made in
  // the same frame.
  s_car.flags &= ~kCarColiWall;
  SetRobMotion(1, 0x260008);
  race_->Frame();
  EXPECT_EQ(Motion(), 0x260008u);
  EXPECT_TRUE(rob_motion[1].flag & kRobMotBlending) << "started again";
}

// ---------------------------------------------------------------------------------------------
// Bad data
// ---------------------------------------------------------------------------------------------

void HeroineRace::BadValuesFromTheHeartSystemAndTheData() {
  Start();
  // A multi-motion the table does not hold.
  Fresh(kHeartMode, CarState{});
  // No multi-motion has the number 9. She is expected to go on idling, with the heart mode's idle
  // motion, and to clear the request instead of trying it again.
  SetRobMotionMulti(1, 9);
  race_->Frames(3);
  EXPECT_EQ(State(), kHeroineIdle);
  EXPECT_EQ(Motion(), 0x260012u);
  EXPECT_EQ(evwork_rob[1].req_multi, -1) << "the request is dropped";
  // Ranks and levels outside the tables.
  struct Rank {
    int32_t rank;
    uint32_t first;
  } ranks[] = {{-1, 0x260002}, {8, 0x260002}, {2, 0x260002}, {3, 0x26000A}, {7, 0x25000E}};
  // Ranks below 0 and above 7 fall back to the triple of ranks 0 to 2. Rank 3 already belongs to
  // the next triple, and 7 is the last one with its own entry.
  for (const Rank& r : ranks) EXPECT_EQ(uint32_t(HeroineGoalTriple(r.rank, false)[0]), r.first) << r.rank;
  // A level outside 1 to 14 gives a null pointer, so a caller has to test the result before it
  // reads the triple; 14 is the last level that has one.
  for (int32_t level : {-1, 0, 15, 20}) EXPECT_EQ(HeroineCheckpointTriple(level), nullptr) << level;
  EXPECT_EQ(HeroineCheckpointTriple(14)[0], 0x22000B);
}

// ---------------------------------------------------------------------------------------------
// Voice lines
// ---------------------------------------------------------------------------------------------

// The codes the comment lines sent, in order (reaction cries left out).
std::vector<uint32_t> Lines() {
  std::vector<uint32_t> out;
  // The upper 16 bits are the group of a code: 0x50009 >> 16 is 5 and is kept, while the cry
  // 0x30005 gives 3 and is left out.
  for (uint32_t c : sound::QueuedCodes())
    if ((c >> 16) == 5) out.push_back(c);
  return out;
}

void HeroineRace::OffRoadEpisodesCountTheirLines() {
  Start();
  Fresh(kMainMode, CarState{});
  std::vector<uint32_t> firsts;
  // Fresh ran once, before the loop, because the heroine's count of episodes has to go on from one
  // pass to the next.
  for (int episode = 1; episode <= 14; ++episode) {
    sound::ClearRecords();
    s_car.ground = 0x4;
    // A line is due after about 120 frames off the road, so 122 bring the first one and stay far
    // from the later time lines.
    race_->Frames(122);
    s_car.ground = 0;
    race_->Frames(125);  // the line plays and its hold runs out
    const std::vector<uint32_t> lines = Lines();
    ASSERT_EQ(lines.size(), 1u) << "episode " << episode;
    firsts.push_back(lines[0]);
  }
  // The index is one less than the episode: [6] is the seventh and [9] the tenth, which both have
  // exact rows, while [7] is the eighth and falls in the range. [13] is the fourteenth, past the
  // range, where one of three lines may come.
  EXPECT_EQ(firsts[0], 0x50009u);
  EXPECT_EQ(firsts[1], 0x5000Au);
  EXPECT_EQ(firsts[6], 0x5000Fu) << "the exact row comes before the 6-to-13 range";
  EXPECT_EQ(firsts[7], 0x5000Bu);
  EXPECT_EQ(firsts[9], 0x5000Fu);
  EXPECT_TRUE(firsts[13] >= 0x50010u && firsts[13] <= 0x50012u) << std::hex << firsts[13];
}

void HeroineRace::ALongOffRoadEpisodeAddsItsTimeLines() {
  Start();
  Fresh(kMainMode, CarState{});
  s_car.ground = 1u << 16;
  race_->Frames(121);
  EXPECT_EQ(Lines(), std::vector<uint32_t>{0x50009});
  // 239 more frames make 360 in all, the last count before the second line; the two frames after
  // that reach 362 and bring it.
  race_->Frames(360 - 121);
  EXPECT_EQ(Lines().size(), 1u);
  race_->Frames(2);
  EXPECT_EQ(Lines(), (std::vector<uint32_t>{0x50009, 0x5000D}));
  // 240 frames on from 362 make 602, just past the 600 at which the third line is due.
  race_->Frames(600 - 362 + 2);
  EXPECT_EQ(Lines(), (std::vector<uint32_t>{0x50009, 0x5000D, 0x5000E}));
  race_->Frames(400);
  EXPECT_EQ(Lines().size(), 3u) << "each once an episode";
}

void HeroineRace::TheRingHoldsALineAndDropsWhatDoesNotFit() {
  Start();
  Fresh(kMainMode, CarState{});
  // The values are the code, the frames it holds the voice, and its priority. Both lines have
  // priority 0, and an equal priority does not get past a line that still holds.
  const SpVoEntryBuf a{0x50100, 120, 0, 0}, b{0x50101, 120, 0, 0};
  sp_entry_voice(&a);
  sp_entry_voice(&b);  // the previous line (priority 0) still holds
  // More than twice the hold of 120, so the second line would have been heard by now had it been
  // queued.
  race_->Frames(300);
  EXPECT_EQ(Lines(), std::vector<uint32_t>{0x50100});
  // Rising priorities: seven wait, the eighth finds the ring full.
  sound::ClearRecords();
  std::vector<SpVoEntryBuf> lines;
  // Priorities 1 to 8, each above the one before, so none is refused for its priority and the room
  // in the ring alone decides.
  for (int i = 0; i < 8; ++i) lines.push_back(SpVoEntryBuf{uint32_t(0x50200 + i), 120, int16_t(i + 1), 0});
  for (const SpVoEntryBuf& e : lines) sp_entry_voice(&e);
  race_->Frame();
  EXPECT_EQ(Lines(), std::vector<uint32_t>{0x50200});
  race_->Frames(121);
  EXPECT_EQ(Lines(), (std::vector<uint32_t>{0x50200, 0x50201})) << "held 120 frames before the next";
  // 726 frames: the five lines still waiting take 5 * 121 = 605, and the remaining 121 would bring
  // out the eighth if it had been kept.
  race_->Frames(6 * 121);
  std::vector<uint32_t> want;
  for (int i = 0; i < 7; ++i) want.push_back(uint32_t(0x50200 + i));
  EXPECT_EQ(Lines(), want);
}

void HeroineRace::NoLinesDuringTheCountdown() {
  Start();
  Fresh(kMainMode, CarState{});
  const SpVoEntryBuf a{0x50100, 120, 0, 0};
  sp_entry_voice(&a);
  // Set after the line is queued. About 100 of the 200 frames are left when the check comes, so
  // the line is still held back.
  SetStartUpTimer(200);
  race_->Frames(100);
  EXPECT_TRUE(Lines().empty()) << "61 or more countdown frames left";
  // With the countdown over, the line comes in the next frame: it was kept waiting, not dropped.
  SetStartUpTimer(0);
  race_->Frame();
  EXPECT_EQ(Lines(), std::vector<uint32_t>{0x50100});
}

TEST_F(HeroineOwnRace, NoLinesAfterTheGoalOfTheLastLevel) {
  Start(kMainMode);
  // The goal of level 4 (stage place 10).
  CarState c;
  c.stage = 10;
  Fresh(kMainMode, c);
  // After Fresh, which clears the goal flag, and before the line is offered.
  SetGoalFlag(1);
  const SpVoEntryBuf b{0x50101, 120, 5, 0};
  sp_entry_voice(&b);
  // Longer than the 120 frames of one line, so a line that was merely delayed would show up.
  race_->Frames(200);
  EXPECT_TRUE(Lines().empty());
}

void HeroineRace::TimeExtendLinesWaitForFortyUnitsOfTheNewStage() {
  Start();
  // Stages 3 and 1 have a line of their own; stage 0 has none and has to stay silent after the
  // forty units too.
  struct Case {
    uint32_t stage;
    uint32_t line;  // 0 none
  } cases[] = {{3, 0x50015}, {1, 0x50014}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    CarState car;
    car.stage = c.stage;
    car.model = 2;  // no checkpoint motions in the way
    car.total_cslen = 30;
    car.cslen_offset = 0;
    Fresh(kMainMode, car);
    ExtendNextFrame();
    // The extend is reported in the first of these frames alone, so the heroine has to remember it
    // until the distance is reached.
    race_->Frames(10);
    EXPECT_TRUE(Lines().empty()) << "30 units in";
    // One above forty, with the offset still 0. The stage does not change, so the distance is what
    // releases the line.
    s_car.total_cslen = 41;
    race_->Frames(2);
    if (c.line) {
      EXPECT_EQ(Lines(), std::vector<uint32_t>{c.line});
    } else {
      EXPECT_TRUE(Lines().empty());
    }
  }
}

void HeroineRace::PassVoicesAlternateWithTheirWaits() {
  Start();
  Fresh(kVersus, CarState{});
  // A pass each 50 frames: every second one is voiced (90-frame wait).
  std::vector<uint32_t> got;
  for (int i = 0; i < 4; ++i) {
    sound::ClearRecords();
    s_car.flags |= kCarRankUp;
    race_->Frame();
    // The bit is up for one frame and down for 49, which makes one pass. With passes at frames 0,
    // 50, 100 and 150 and a wait of 90, those at 0 and 100 are voiced.
    s_car.flags &= ~kCarRankUp;
    race_->Frames(49);
    for (uint32_t v : Voices()) got.push_back(v);
  }
  EXPECT_EQ(got, (std::vector<uint32_t>{0x50005, 0x50006}));
  // Being passed: 150 frames between its voices.
  Fresh(kVersus, CarState{});
  got.clear();
  for (int i = 0; i < 4; ++i) {
    sound::ClearRecords();
    s_car.flags |= kCarRankDown;
    race_->Frame();
    s_car.flags &= ~kCarRankDown;
    // Rounds of 80 frames put the four events at 0, 80, 160 and 240. With a wait of 150, the ones
    // at 0 and 160 get a voice.
    race_->Frames(79);
    for (uint32_t v : Voices()) got.push_back(v);
  }
  EXPECT_EQ(got, (std::vector<uint32_t>{0x50007, 0x50008}));
}

void HeroineRace::BrushingACarInTheMainModeCries() {
  Start();
  Fresh(kMainMode, CarState{});
  s_car.flags |= kCarSpeedExchanged;
  s_car.crash_left = 0.0f;
  race_->Frame();
  EXPECT_TRUE(Voices().empty()) << "no crash motion running";
  // The crash motion's bit without a crash time: the brushing and nothing else.
  ChangeCtrlFunc(EV_CAR01, [](void* work) {
    ScriptedCar(work);
    static_cast<tagEVWORK_CAR*>(work)->crash_flags |= kCrushFlagActive;
  });
  race_->Frame();
  ASSERT_EQ(Voices().size(), 1u);
  // Which entry of collied_voice comes is left open; the code just has to be one of them.
  EXPECT_NE(std::find(std::begin(collied_voice), std::end(collied_voice), Voices()[0]), std::end(collied_voice));
  // The brushing flag stays set for these 60 frames, so the wait between cries is what keeps the
  // count at one.
  race_->Frames(60);
  EXPECT_EQ(Voices().size(), 1u) << "90 frames before the next";
}


// ---------------------------------------------------------------------------------------------
// The shared race's tests
// ---------------------------------------------------------------------------------------------

TEST_F(HeroineRace, RulesAndReactions) {
  {
    // The trace lives as long as the braces and names the case in a failure. A fatal assertion
    // leaves just the case's own function, so the cases after it still run.
    SCOPED_TRACE("RulesFromScriptedCarStates");
    RulesFromScriptedCarStates();
    // Called by hand because gtest does it just once, after the whole test; without it the
    // scripted car and timer would carry over into the next case.
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("KindSevenTurnsIntoTheCollisionMotionWhenItsTimeRunsOut");
    KindSevenTurnsIntoTheCollisionMotionWhenItsTimeRunsOut();
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("SpinsWalkTheSpinRowAndWrapAfterTwo");
    SpinsWalkTheSpinRowAndWrapAfterTwo();
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("OffRoadMotionRepeatsUntilTheBitsClear");
    OffRoadMotionRepeatsUntilTheBitsClear();
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("TimeExtendOnLevelOnePlaysTheCheckpointTripleThenIdles");
    TimeExtendOnLevelOnePlaysTheCheckpointTripleThenIdles();
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("AttractLoopAlternatesItsTwoMotions");
    AttractLoopAlternatesItsTwoMotions();
    HeroineRace::TearDown();
  }
}

TEST_F(HeroineRace, RequestsAndBadData) {
  {
    // These cases have the heart mode in common: the requests come through SetRobMotion and
    // SetRobMotionMulti, as the quests make them.
    SCOPED_TRACE("MultiMotionRunsUntilTheEndCall");
    MultiMotionRunsUntilTheEndCall();
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("SingleRequestBlendsAndStartsAgainAfterAnotherRule");
    SingleRequestBlendsAndStartsAgainAfterAnotherRule();
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("BadValuesFromTheHeartSystemAndTheData");
    BadValuesFromTheHeartSystemAndTheData();
    HeroineRace::TearDown();
  }
}

TEST_F(HeroineRace, VoiceLines) {
  {
    // The longest runs of the file. They count frames exactly, so a frame added to Fresh or
    // TearDown should be checked against the waits used here.
    SCOPED_TRACE("OffRoadEpisodesCountTheirLines");
    OffRoadEpisodesCountTheirLines();
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("ALongOffRoadEpisodeAddsItsTimeLines");
    ALongOffRoadEpisodeAddsItsTimeLines();
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("TheRingHoldsALineAndDropsWhatDoesNotFit");
    TheRingHoldsALineAndDropsWhatDoesNotFit();
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("NoLinesDuringTheCountdown");
    NoLinesDuringTheCountdown();
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("TimeExtendLinesWaitForFortyUnitsOfTheNewStage");
    TimeExtendLinesWaitForFortyUnitsOfTheNewStage();
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("PassVoicesAlternateWithTheirWaits");
    PassVoicesAlternateWithTheirWaits();
    HeroineRace::TearDown();
  }
  {
    SCOPED_TRACE("BrushingACarInTheMainModeCries");
    BrushingACarInTheMainModeCries();
    HeroineRace::TearDown();
  }
}

}  // namespace
