// The ending as it runs: what it requests at the goal, its progress from the loads to the route
// map (the cut-scene player, the staff roll and the start button), the reduced picture and its
// textures, the clean-up, and the pictures it shows. A quiet host in SYSTEM (tests/race/
// screen_fixture.h) runs the loader and the tasks; the test calls the ENDING mode's functions.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "car/car.h"
#include "chara/chara.h"
#include "course/autoscene.h"
#include "race/testing.h"
#include "render/dx_fog.h"
#include "render/dx_light.h"
#include "render/dx_visibility.h"
#include "render/particle.h"
#include "render/ps_select.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/sysD3DDevice8.h"
#include "render/vs_select.h"
#include "render/xmtset.h"
#include "tests/race/screen_fixture.h"
#include "testsupport/ending_picture.h"
#include "testsupport/object_db_writer.h"
#include "testsupport/sample_ending.h"

namespace {

constexpr uint32_t kSceneEvents[8] = {9, 391, 392, 398, 386, 383, 388, 6};

class EndingFlow : public ScreenTest {
 protected:
  void TearDown() override {
    EndingAS_Dest();
    SetEndingTargetSizeForTest(0, 0);
    for (uint32_t ev : kSceneEvents) EventCloseImmediate(EventID(ev));
    EventCloseSerialEv(EV_ROB01, 21);
    vsSetStaticSceneEffect(0, 0);
    ScreenTest::TearDown();
  }
  // The quiet host over the boot tree, with the ending's files (or only its roll's) below it.
  void Boot(bool scene_files, bool roll_files = true) {
    StartRenderer(2);
    if (HasFatalFailure()) return;
    for (const auto& f : testsupport::EndingFiles()) {
      const bool roll = f.first.find("sprani") != std::string::npos;
      if (roll ? roll_files : scene_files) data_.Write(f.first, f.second);
    }
    if (scene_files) data_.Write("data/object_db_bin.gz", testsupport::BuildObjectDbFile(testsupport::EndingObjectDb()));
    ActuatorHeld();
    for (int i = 0; i < 300; ++i) Frame();
    ASSERT_EQ(GetCurrentMode(), MODE_SYSTEM);
    // The main race's goal at FLOR in car kind 2.
    SetGameMode(1);
    SetGameVer(0);
    evwork_car[0].place.stage = 13;
    evwork_car[0].kind = 2;
    evwork_car[0].colour = 3;
  }
  bool LoadsDone() {
    return LoadXmtsetObjectRequestIsDoneAll() && ReadMotionDataRequestIsDoneAll() && LoadXstsetSpriteRequestIsDoneAll() &&
           LoadSpraniRequestIsDoneAll();
  }
  // A frame of the ENDING mode: its Ctrl, then the frame's tasks, loader and drawing. Once it has
  // asked for the route map the mode would end: no further frame runs here.
  void EndingFrame() {
    EndingAS_Ctrl();
    if (GetEndingProgress() < 7) Frame();
  }
  bool RunEndingUntil(int progress, int limit) {
    for (int i = 0; i < limit && GetEndingProgress() < progress; ++i) EndingFrame();
    return GetEndingProgress() >= progress;
  }
  void Press() { board_->sw[0][0] = uint8_t(board_->sw[0][0] | 0x80); }
  void Release() { board_->sw[0][0] = uint8_t(board_->sw[0][0] & ~0x80); }
  static void Keep(const std::string& name) {
    const char* keep = std::getenv("RACER_KEEP_PICTURES");
    if (keep && *keep)
      testsupport::WritePPM(std::string(keep) + "/" + name,
                            testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight), kScreenWidth, kScreenHeight);
  }
  static size_t FreeTotal() { return hmmMaxFreeSize(HMM_MAIN) + size_t(hmmMaxFreeSize(HMM_CS)); }
};

TEST_F(EndingFlow, TheGoalRequestsTheScenesSetsMotionAndRoll) {
  Boot(false);
  request_ending_data();
  EXPECT_EQ(GetEndingSceneKind(), 18);
  EXPECT_EQ(vsGetStaticSceneEffect()->active, 1);
  struct Want {
    int32_t set;
    hmmHeapType heap;
    int32_t held;
  };
  const Want wants[] = {{87, HMM_CS, 0},   {208, HMM_CS, 0},  {186, HMM_CS, 1},  {187, HMM_MAIN, 1},
                        {GetPlCarXmtset(2), HMM_MAIN, 1},     {282, HMM_CS, 0},  {325, HMM_CS, 0},
                        {204, HMM_MAIN, 1}, {205, HMM_MAIN, 1}, {206, HMM_MAIN, 1}, {207, HMM_MAIN, 1},
                        {163, HMM_CS, 0}};
  for (const Want& w : wants) {
    const XMTSET& x = XmtSetArray[w.set];
    EXPECT_EQ(x.state, 0) << "set " << w.set << " requested";
    EXPECT_EQ(x.heap_type, w.heap) << "set " << w.set;
    EXPECT_EQ(x.memory_type, w.held) << "set " << w.set;
  }
  int others = 0;
  for (int32_t set = 1; set < kXmtSetNum; ++set) {
    bool wanted = false;
    for (const Want& w : wants) wanted = wanted || w.set == set;
    if (!wanted && XmtSetArray[set].state != 7) ++others;
  }
  EXPECT_EQ(others, 0) << "no other set (the rows' 330 words name none)";
  EXPECT_EQ(ReadMotionDataRequestIsDone(44), 0);
  EXPECT_EQ(mot_data_info[44].heap, HMM_MAIN);
  EXPECT_EQ(xstset[67].state, 1);
  EXPECT_EQ(xstset[67].heap, HMM_CS);
  EXPECT_EQ(LoadSpraniRequestIsDone(67), 0);
  EXPECT_EQ(fileload_announce_mode_flag, 0) << "no loader caption";
  ASSERT_TRUE(RunUntil([this] { return LoadsDone(); }, 600));
}

TEST_F(EndingFlow, AMissingSceneEndsWithTheRollAndTheButtonWaitsForTheScene) {
  Boot(false, true);
  request_ending_data();
  // A press while the data loads is no press for the ending.
  Press();
  Frame();
  EndingAS_Init();
  ASSERT_TRUE(RunEndingUntil(4, 600));
  ASSERT_TRUE(RunEndingUntil(5, 120)) << "the scene that cannot load never plays: the ending goes on";
  EXPECT_EQ(GetAutosceneStatus(), 0);
  const long roll = GetEndingRollList();
  ASSERT_GE(roll, 0);
  EndingFrame();
  EXPECT_EQ(GetEndingProgress(), 5) << "the button held since before the scene does not end it";
  int frames = 0;
  while (GetEndingProgress() < 7 && frames < 2000) {
    EndingFrame();
    ++frames;
  }
  EXPECT_EQ(GetEndingProgress(), 7);
  EXPECT_EQ(sprani_get_end_flag(roll), 3) << "ended by the roll";
  EXPECT_GT(frames, 10);
  Release();
}

TEST_F(EndingFlow, TheCharacterBitFromFrame1120InKind6) {
  Boot(false, false);
  SetGameVer(1);  // 5-E: kind 6
  request_ending_data();
  ASSERT_EQ(GetEndingSceneKind(), 6);
  ASSERT_TRUE(RunUntil([this] { return LoadsDone(); }, 600));
  EndingAS_Init();
  ASSERT_TRUE(RunEndingUntil(4, 10));
  // The scene as the player would have it playing: state 3 at a frame the test sets.
  AUTOSCN* as = GetAutosceneWork();
  ASSERT_NE(as, nullptr);
  as->state = 3;
  EndingAS_Ctrl();
  ASSERT_EQ(GetEndingProgress(), 5);
  auto* d = static_cast<tagEvWorkRobot*>(GetEventWork(EV_ROB01));
  auto* h = static_cast<tagEvWorkRobot*>(GetEventWork(EventID(EV_ROB01 + 1)));
  ASSERT_NE(d, nullptr);
  ASSERT_NE(h, nullptr);
  d->flags = h->flags = 0;
  as->state = 3;
  as->frame = 1119;
  EndingAS_Ctrl();
  EXPECT_EQ(d->flags & kRobHeld, 0u);
  as->frame = 1120;
  EndingAS_Ctrl();
  EXPECT_NE(d->flags & kRobHeld, 0u);
  EXPECT_NE(h->flags & kRobHeld, 0u);
  d->flags = h->flags = 0;
  as->state = 0;
}

TEST_F(EndingFlow, TexturesThatCannotBeMadeLeaveTheDefaultTargetAndTheEndingRuns) {
  Boot(false, false);
  request_ending_data();
  ASSERT_TRUE(RunUntil([this] { return LoadsDone(); }, 600));
  SetEndingTargetSizeForTest(1 << 20, 4);  // beyond any texture size
  EndingAS_Init();
  EXPECT_EQ(GetEndingColourTexture(), 0u);
  EXPECT_EQ(GetEndingDepthTexture(), 0u);
  for (SceneID pass = 2; pass <= 6; ++pass) EXPECT_EQ(GetSceneManage(pass)->colour, 0u) << pass;
  EXPECT_EQ(GetSceneManage(6)->filter, nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  draw_ = true;
  ASSERT_TRUE(RunEndingUntil(7, 300)) << "no scene, no roll: the ending still hands over";
  draw_ = false;
  EXPECT_EQ(GetRequestMode(), MODE_ROUTEMAP);
  EndingAS_Dest();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(EndingFlow, TheFilterQueuesTheMiddleOfThePictureAtHalfSize) {
  Boot(false, false);
  EndingAS_Init();
  ASSERT_NE(GetEndingColourTexture(), 0u);
  reset_sprite_buffer();
  ExecEndingReduceFilter();
  const std::vector<const tLsNode*> q = Queued(6);
  ASSERT_EQ(q.size(), 1u);
  const tagSPRARGS& a = q[0]->args;
  const int src_w = kScreenHeight * 4 / 3 < kScreenWidth ? kScreenHeight * 4 / 3 : kScreenWidth;
  EXPECT_EQ(a.left, (kScreenWidth - src_w) / 2);
  EXPECT_EQ(a.right, a.left + src_w);
  EXPECT_EQ(a.top, 0);
  EXPECT_EQ(a.bottom, kScreenHeight);
  EXPECT_FLOAT_EQ(a.scale_x * float(src_w), 320.0f);
  EXPECT_FLOAT_EQ(a.scale_y * float(kScreenHeight), 240.0f);
  if (kScreenWidth == 800) {
    EXPECT_EQ(a.left, 80);
    EXPECT_EQ(a.right, 720);
    EXPECT_FLOAT_EQ(a.scale_x, 0.5f);
  }
  EXPECT_FLOAT_EQ(a.x, 0.0f);
  EXPECT_FLOAT_EQ(a.y, 120.0f);
  EXPECT_EQ(a.color, 0xFFFFFFFFu);
  EXPECT_EQ(a.attr, 0x500u);
  ASSERT_NE(a.texture, nullptr);
  EXPECT_EQ(a.texture->Lock, GetEndingColourTexture());
  reset_sprite_buffer();
}

}  // namespace

namespace {

// The ENDING mode itself over the ending's files, drawn as in the game: the reduced picture of the
// scene beside the roll, the button, the heaps, and the route map after it.
TEST_F(EndingFlow, TheEndingModeShowsTheReducedSceneAndHandsOverOnTheButton) {
  Boot(true);
  const size_t free_before = FreeTotal();
  request_ending_data();
  ASSERT_TRUE(RunUntil([this] { return LoadsDone(); }, 600));
  RequestMode(MODE_ENDING);
  draw_ = true;
  ASSERT_TRUE(RunUntil([] { return GetEndingProgress() >= 5; }, 600));
  for (int i = 0; i < 30; ++i) Frame();
  Keep("ending_a.ppm");
  const std::vector<uint8_t> a = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
  for (int i = 0; i < 60; ++i) Frame();
  Keep("ending_b.ppm");
  const std::vector<uint8_t> b = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
  // The reduced picture, black round it, the roll's cell over it; the camera track moves between
  // the two frames.
  EXPECT_EQ(testsupport::EndingPictureFaults(a, kScreenWidth, kScreenHeight), "");
  EXPECT_EQ(testsupport::EndingPictureFaults(b, kScreenWidth, kScreenHeight), "");
  EXPECT_GT(testsupport::EndingPictureChanges(a, b, kScreenWidth, kScreenHeight), 20);
  Press();
  ASSERT_TRUE(RunUntil([] { return GetEndingProgress() >= 7; }, 10));
  Release();
  draw_ = false;
  EndingAS_Dest();
  EventControl();  // the closed tasks let go of their work
  EXPECT_EQ(FreeTotal(), free_before);
  Frame();
  EXPECT_EQ(GetCurrentMode(), MODE_ROUTEMAP);
}

}  // namespace

namespace {

// One goal of each mode that ends in an ending, over the ending's files: the choice the goal makes,
// then the ENDING mode drawn as in the game. The reduced picture shows the chosen end stage's
// ground and, on the newer sets' stages, the sky above it, and the ending lasts until its scene has played all of its frames.
struct GoalCase {
  const char* name;
  EndingGoal goal;
};
class EndingOfEachMode : public EndingFlow, public testing::WithParamInterface<GoalCase> {};

TEST_P(EndingOfEachMode, PlaysItsOwnSceneForAllOfItsFrames) {
  Boot(true);
  const EndingChoice c = ChooseEnding(GetParam().goal);
  SetEndingForTest(c.kind, c.stage, c.heroine);
  RequestEndingLoads();
  ASSERT_TRUE(RunUntil([this] { return LoadsDone(); }, 600));
  RequestMode(MODE_ENDING);
  draw_ = true;
  ASSERT_TRUE(RunUntil([] { return GetEndingProgress() >= 5; }, 600));
  int frames = 0;
  std::string faults = "never pictured";
  while (GetEndingProgress() < 7 && frames < 2000) {
    Frame();
    if (++frames == 60) {
      Keep(std::string("ending_") + GetParam().name + ".ppm");
      faults = testsupport::EndingPictureFaults(testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight), kScreenWidth,
                                                kScreenHeight, c.stage, int(ending_roll_sprani[c.kind] & 0xFFFF));
    }
  }
  draw_ = false;
  // The end stage's ground across the picture's lower half, the sky above it on the newer sets'
  // stages, black round the picture.
  for (const char* fault : {"not the ground", "not the sky", "not black"})
    EXPECT_EQ(faults.find(fault), std::string::npos) << faults;
  EXPECT_EQ(GetEndingProgress(), 7);
  EXPECT_GE(frames, testsupport::kEndingSceneFrames - 2) << "the ending ended before its scene";
  EXPECT_LE(frames, testsupport::kEndingSceneFrames + 10);
}

EndingGoal Goal(int32_t mode, int32_t course_set, int32_t place, bool renewed = false, int32_t rank = 0) {
  EndingGoal g;
  g.mode = mode, g.course_set = course_set, g.place = place, g.renewed = renewed, g.heart_rank = rank;
  return g;
}

INSTANTIATE_TEST_SUITE_P(Goals, EndingOfEachMode,
                         testing::Values(GoalCase{"time_attack_renewed_maya", Goal(0, 0, 11, true)},
                                         GoalCase{"main_race_prin", Goal(1, 0, 12)},
                                         GoalCase{"main_race_flor", Goal(1, 0, 13)},
                                         GoalCase{"main_race_newy", Goal(1, 3, 14)},
                                         GoalCase{"heart_best_rank_east", Goal(2, 0, 10, false, 7)},
                                         GoalCase{"heart_rank_4_older_set", Goal(2, 1, 13, false, 4)}),
                         [](const testing::TestParamInfo<GoalCase>& i) { return std::string(i.param.name); });

}  // namespace
