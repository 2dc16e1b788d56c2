// racer on a slow machine: the whole game paced, every frame made some 25 ms longer (a test
// setting, RACER_FRAME_EXTRA_MS) so that frames take about 40 ms and the file loader's turn comes
// after the frame's time is up. A race on the sample tree with the accelerator held crosses two
// stage change-overs (the sample route's stages take about 1,700 frames each with the pedal
// down, the race's start 180 more) and the road is under the car in every picture taken about
// every half second along it: the stage and branch loads still go on (each late frame's slice still
// inflates its floor). This race holds the road without the area task's catch-up as well: the
// catch-up, which finishes a load the car has reached first, is tested on the area task
// (tests/course/area_test.cpp).
// With RACER_KEEP_PICTURES set, every picture is kept there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/frame_shot_client.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

constexpr int kW = 800, kH = 480;
// Race frames the pictures span: past the second change-over.
constexpr long kRaceFrames = 180 + 2 * 1700 + 300;

void Keep(const std::string& path, const std::string& name) {
  const char* keep = std::getenv("RACER_KEEP_PICTURES");
  if (!keep || !*keep) return;
  std::ifstream from(path, std::ios::binary);
  std::ofstream(std::string(keep) + "/" + name, std::ios::binary) << from.rdbuf();
}

// The road under and beside the car: the sample's asphalt over part of the bottom quarter of the
// screen (a glowing sign beside the road may whiten some of it). A car on bare ground has grass
// there and no asphalt at all.
int RoadPixels(const testsupport::PpmImage& pic) {
  return testsupport::CountPixels(pic, 0, kH * 3 / 4, kW, kH, e2e::Asphalt);
}
constexpr int kRoad = kW * kH / 4 / 20;

TEST(SlowRaceE2E, OnASlowMachineTheRoadIsThereAtEveryStageChangeOver) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  dir.Write("root/var/tmp/warning", std::string());  // straight to INFO
  // Counted from INFO: a coin, the start button, presses at the car list, then the pedal held.
  const std::string script =
      dir.Write("in.txt", "0 0 coin1=1\n20-240 0x10\n" + e2e::CarChoicePresses(241, 840) + "841- 0 9=255\n");
  const std::string shot = dir.File("frame.ppm");
  std::vector<std::string> env = testsupport::FrameShotEnv(dir.path() + "/root", shot);
  for (const char* e : {"RACER_AUDIO=null", "RACER_FRAME_EXTRA_MS=25", "RACER_INPUT_SCRIPT_FROM=info"}) env.push_back(e);
  env.push_back("RACER_INPUT_SCRIPT=" + script);
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {}, env, dir.File("racer.log"), data));
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## GAME\n", WholeProgramTimeLeftMs())) << racer.Output();

  testsupport::PpmImage pic;
  long start = -1, last = -1;
  int shots = 0;
  std::vector<long> bare;
  std::string counts;
  const auto t0 = std::chrono::steady_clock::now();
  while (last - start < kRaceFrames && racer.Output().find("##MODE DEST## GAME\n") == std::string::npos) {
    ASSERT_TRUE(testsupport::ShootFrame(racer, shot, &pic)) << racer.Output();
    if (start < 0) start = pic.frame;
    last = pic.frame;
    ++shots;
    const int road = RoadPixels(pic);
    // The race's start scene and its fade from white come first.
    if (pic.frame - start >= 300 && road < kRoad) {
      bare.push_back(pic.frame - start);
      counts += " " + std::to_string(road);
    }
    Keep(shot, "slow_" + std::to_string(pic.frame - start) + ".ppm");
    // The sampling interval: a picture costs the program a frame's read-back.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(last - start, kRaceFrames) << racer.Output();
  // Slow frames: the game ran at about 25 frames a second or fewer, not at its 60.
  EXPECT_GT(seconds, double(last - start) / 30.0) << last - start << " frames";
  std::string frames;
  for (long f : bare) frames += " " + std::to_string(f);
  EXPECT_TRUE(bare.empty()) << bare.size() << " of " << shots << " pictures without road, race frames" << frames
                            << "; road pixels" << counts;
  racer.Signal(SIGTERM);
  racer.Wait(WholeProgramTimeLeftMs());
}

}  // namespace
