// racer on the sample data tree as a new user first starts it: a fresh board (no "/var/tmp/warning"
// below its root) boots into WARNING, and the program's own frame two seconds into it (120 frames,
// the run unpaced) shows the notice's colour over the whole screen of this build's size with its
// words in the middle (testsupport/notice_picture.h). With RACER_KEEP_PICTURES set, the picture is
// kept there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "core/build_settings.h"
#include "tests/e2e/racer_run.h"
#include "testsupport/notice_picture.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

TEST(NoticeE2E, TwoSecondsIntoAFreshBoardsNoticeItCoversTheScreenWithItsWordsInTheMiddle) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string root = dir.path() + "/root";
  mkdir(root.c_str(), 0755);
  const std::string shot = dir.File("notice.ppm");
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"RACER_BOARD_ROOT=" + root, "RACER_UNPACED=1", "RACER_AUDIO=null",
                           "RACER_FRAME_SHOT=WARNING+120:" + shot},
                          dir.File("racer.log"), data));
  // The program writes the picture once it has drawn that frame.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WholeProgramTimeLeftMs());
  while (access(shot.c_str(), F_OK) != 0 && racer.Running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  testsupport::PpmImage pic;
  const bool pictured = testsupport::ReadPpm(shot, &pic);
  racer.Signal(SIGTERM);
  const testsupport::ProgramRun run = racer.Wait(WholeProgramTimeLeftMs());
  ASSERT_TRUE(pictured) << run.out;
  if (const char* keep = std::getenv("RACER_KEEP_PICTURES"); keep && *keep) {
    std::ifstream from(shot, std::ios::binary);
    std::ofstream(std::string(keep) + "/notice_" + std::to_string(kScreenWidth) + "x" +
                      std::to_string(kScreenHeight) + ".ppm",
                  std::ios::binary)
        << from.rdbuf();
  }
  // A first boot: SYSTEM, then the notice, its pictures loaded without a complaint.
  EXPECT_NE(e2e::InOrder(run.out, e2e::ModeInits({"SYSTEM", "WARNING"})).back(), std::string::npos) << run.out;
  EXPECT_EQ(e2e::LoaderComplaint(run.out), "");
  ASSERT_EQ(pic.w, kScreenWidth);
  ASSERT_EQ(pic.h, kScreenHeight);
  EXPECT_EQ(testsupport::NoticePictureFault(pic), "") << "frame " << pic.frame;
}

}  // namespace
