// The ending as a player reaches it, on the screen of every build: the headless race in the main
// game over the ending tree, the car at place 13 of course set 0 (FLOR) when the referee raises
// the goal. GOAL asks for the ending's data and hands over to ENDING, whose scene shows in its
// reduced picture, the same part of it on every screen size, beside the staff roll; the start
// button of the input script ends it, the route map follows, no OpenGL error is reported and
// every block the ending took from the handle heap is given back.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/build_settings.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "race/race.h"
#include "render/xmtset.h"
#include "testsupport/ending_picture.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/object_db_writer.h"
#include "testsupport/race_harness.h"
#include "testsupport/sample_ending.h"
#include "testsupport/short_course.h"
#include "testsupport/temp_dir.h"

namespace {

using Block = std::tuple<int, void***, uint32_t>;

// The blocks in use in every heap with a pool of its own, by heap, owner and size.
std::set<Block> BlocksInUse() {
  std::set<Block> blocks;
  for (hmmHeapType t : {HMM_MAIN, HMM_CS, HMM_BR, HMM_TEMP, HMM_OBJ}) {
    uint32_t n = 0;
    const hmmMasterRecord* r = hmmGetMasterRecords(t, &n);
    for (uint32_t i = 0; r && i < n; ++i)
      if (r[i].end_flags & HMM_FLAG_USED) blocks.insert(Block{int(t), r[i].owner, r[i].size});
  }
  return blocks;
}

// Standard output kept from the start; shown when the test fails (its failure lines are in it).
class StdoutCapture {
 public:
  StdoutCapture() { testing::internal::CaptureStdout(); }
  ~StdoutCapture() {
    const std::string out = Take();
    if (testing::Test::HasFailure()) std::fputs(out.c_str(), stdout);
  }
  std::string Take() {
    if (on_) out_ = testing::internal::GetCapturedStdout();
    on_ = false;
    return out_;
  }

 private:
  bool on_ = true;
  std::string out_;
};

std::vector<uint8_t> Window() { return testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight); }

TEST(EndingRace, TheGoalAtFlorPlaysTheEndingInItsReducedPictureUntilTheStartButton) {
  RACER_REQUIRE_GL();
  testsupport::ResetGameForTest();
  SetGameVer(0);
  testsupport::RaceHarness race;
  testsupport::RaceSetup s;
  s.course = testsupport::ShortStageRoad(400.0f);
  s.traffic_appears = false;
  s.camera = true;
  s.pictures = true;
  s.kind = 2;
  s.colour = 3;
  s.stage = 13;
  s.script = "0- 0 9=255\n";
  StdoutCapture capture;
  ASSERT_TRUE(race.Start(s)) << race.why();
  // The ending's files and the object database naming its stage, as the boot loads it.
  for (const auto& f : testsupport::EndingFiles())
    ASSERT_TRUE(testsupport::WriteFileBytes(race.dir() + "/" + f.first, f.second));
  ASSERT_TRUE(testsupport::WriteFileBytes(race.dir() + "/data/object_db_bin.gz",
                                          testsupport::BuildObjectDbFile(testsupport::EndingObjectDb())));
  InitLoadObjectDataBase();
  for (int i = 0; i < 2000 && LoadObjectDataBase(); ++i) FileLoad_Ctrl(nullptr);
  race.Frames(5);
  const std::set<Block> before = BlocksInUse();

  SetGoalFlag(1);
  for (int i = 0; i < 5 && GetCurrentMode() != MODE_GOAL; ++i) race.Frame();
  ASSERT_EQ(GetCurrentMode(), MODE_GOAL);
  EXPECT_EQ(GetEndingSceneKind(), 18) << "GOAL asked for the ending at FLOR";
  for (int i = 0; i < 3000 && GetCurrentMode() != MODE_ENDING; ++i) race.Frame();
  ASSERT_EQ(GetCurrentMode(), MODE_ENDING);
  for (int i = 0; i < 600 && GetEndingProgress() < 5; ++i) race.Frame();
  ASSERT_EQ(GetEndingProgress(), 5);
  race.Frames(30);
  const std::vector<uint8_t> a = Window();
  race.Frames(60);
  const std::vector<uint8_t> b = Window();
  if (const char* keep = std::getenv("RACER_KEEP_PICTURES")) {
    const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);
    testsupport::WritePPM(std::string(keep) + "/ending_race_" + size + "_a.ppm", a, kScreenWidth, kScreenHeight);
    testsupport::WritePPM(std::string(keep) + "/ending_race_" + size + "_b.ppm", b, kScreenWidth, kScreenHeight);
  }
  EXPECT_EQ(testsupport::EndingPictureFaults(a, kScreenWidth, kScreenHeight), "");
  EXPECT_EQ(testsupport::EndingPictureFaults(b, kScreenWidth, kScreenHeight), "");
  EXPECT_GT(testsupport::EndingPictureChanges(a, b, kScreenWidth, kScreenHeight), 20);

  // The start button, pressed a few frames on.
  const uint32_t at = race.script_frame() + 3;
  ASSERT_TRUE(race.SetScript(std::to_string(at) + "-" + std::to_string(at + 5) + " 0x10\n")) << race.why();
  for (int i = 0; i < 20 && GetCurrentMode() == MODE_ENDING; ++i) race.Frame();
  EXPECT_EQ(GetCurrentMode(), MODE_ROUTEMAP);
  EXPECT_GE(race.script_frame(), at) << "not before the button";
  std::vector<std::string> left;
  for (const Block& blk : BlocksInUse())
    if (!before.count(blk)) left.push_back("heap " + std::to_string(std::get<0>(blk)) + " " + std::to_string(std::get<2>(blk)) + " bytes");
  EXPECT_EQ(left, std::vector<std::string>{});
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  race.Stop();
  const std::string out = capture.Take();
  EXPECT_EQ(out.find("OpenGL Error"), std::string::npos) << out;
  EXPECT_EQ(out.find("EndingAS_Init:"), std::string::npos) << out;
  SetGoalFlag(0);
  SetGameOverState(0);
  SetGameMode(1);
  testsupport::ResetGameForTest();
}

}  // namespace
