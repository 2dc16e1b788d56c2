// The driver and the flag man in the headless race, opened as the race start opens them over the
// sample tree's character files: the driver's wheel follows the cabinet's steering through the
// car, the flag man waits through the countdown, and a race without one of its motion files goes
// on with the driver at the wheel.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "car/car.h"
#include "chara/chara.h"
#include "core/event.h"
#include "course/course.h"
#include "course/testing.h"
#include "testsupport/coli_writer.h"
#include "testsupport/race_harness.h"

using namespace testsupport;

namespace {

ColiSetDesc Straight() {
  RoadDesc r;
  r.lanes = 3;
  r.wall_kind = 5;
  r.pieces.push_back(RoadPiece{2000.0f, 0.0f, 0.0f});
  return BuildRoad(r);
}

std::function<void(tagEVWORK_CAR*)> s_script;
void ScriptedCar(void* work) { s_script(static_cast<tagEVWORK_CAR*>(work)); }

class RaceCharaHarness : public testing::Test {
 protected:
  void TearDown() override {
    race_.Stop();
    SetAreaBranchRenditionForTest(-1);
    s_script = nullptr;
  }
  RaceSetup Setup(const std::string& script) {
    RaceSetup s;
    s.course = Straight();
    s.kind = 0;
    s.script = script;
    s.characters = true;
    return s;
  }
  // The traced frames of one character.
  std::vector<CharaTrace> Of(int32_t slot) const {
    std::vector<CharaTrace> out;
    for (const CharaTrace& t : race_.chara_traces())
      if (t.slot == slot) out.push_back(t);
    return out;
  }
  RaceHarness race_;
};

TEST_F(RaceCharaHarness, TheWheelFollowsTheCabinetsSteering) {
  // Full left for 60 frames, then full right.
  ASSERT_TRUE(race_.Start(Setup("0- 0 8=-128 9=60\n60- 0 8=127 9=60\n"))) << race_.why();
  race_.TraceCharacters(true);
  race_.Frames(120);
  const std::vector<CharaTrace> d = Of(EV_ROB01);
  ASSERT_EQ(d.size(), 120u);
  EXPECT_EQ(d[55].state, kDriverWheel);
  EXPECT_EQ(d[55].motion, 0x60046u);
  EXPECT_NEAR(d[55].motion_frame, 0.0f, 1.0f);
  EXPECT_NEAR(d[119].motion_frame, 168.0f, 1.0f);
  const std::vector<CharaTrace> f = Of(364);
  ASSERT_EQ(f.size(), 120u);
  EXPECT_EQ(f[0].motion, 0x210005u) << "his waiting pose";
}

TEST_F(RaceCharaHarness, FlagManHoldsHisPoseThroughTheCountdown) {
  RaceSetup s = Setup("0- 0\n");
  s.start_countdown = 400;
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  race_.TraceCharacters(true);
  race_.Frames(60);
  for (const CharaTrace& t : Of(364)) EXPECT_EQ(t.motion_frame, 0.0f) << "frame " << t.frame;
  for (const CharaTrace& t : Of(EV_ROB01)) EXPECT_EQ(t.state, kDriverWaitStart) << "frame " << t.frame;
}

TEST_F(RaceCharaHarness, WithoutMotionFile32ARenditionLeavesTheDriverAtTheWheel) {
  RaceSetup s = Setup("0- 0\n");
  s.missing_motions = {32};
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  // A car on the branch road with its rendition of type 4 chosen.
  s_script = [](tagEVWORK_CAR* car) {
    car->place.road = car->old_place.road = 1;
    car->steer_disp = 0;
  };
  ChangeCtrlFunc(EV_CAR01, ScriptedCar);
  SetAreaBranchRenditionForTest(4);
  race_.TraceCharacters(true);
  testing::internal::CaptureStdout();
  race_.Frames(120);
  const std::string out = testing::internal::GetCapturedStdout();
  size_t lines = 0;
  for (size_t at = out.find("0x200019"); at != std::string::npos; at = out.find("0x200019", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << out;
  const std::vector<CharaTrace> d = Of(EV_ROB01);
  ASSERT_EQ(d.size(), 120u);
  for (const CharaTrace& t : d) EXPECT_EQ(t.motion, 0x60046u) << "frame " << t.frame;
  EXPECT_EQ(d.back().state, kDriverWheel);
  EXPECT_NEAR(d.back().motion_frame, 84.0f, 0.01f);
}

}  // namespace
