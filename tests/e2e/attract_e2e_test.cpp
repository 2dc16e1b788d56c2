// The racer program on the sample data tree, as a new user gets it from scripts/run.sh: the
// builder program writes the tree, the build's program folder is linked in, and on the headless
// display the first boot shows the notice and plays two attract loops with their demos, no loader
// complaining, the simulated motion unit sent the game code of each mode. Its own frames are
// pictured as its attract trace names them (core/attract_trace.h): the title's movie filling the
// screen, the loading picture of the replay demo, the replay car on the road, and the
// replay-selection caption that two presses of shift up bring; the handle heap is left as the first loop left it. The second boot, on the same
// board, goes straight to INFO, where a coin and the start button leave for a game. TEST ends both
// runs. (The picture on INFO and each country's directory are checked frame by frame in
// tests/core/mode_attract_test.cpp; the demos in tests/race/adv_*_test.cpp and
// tests/race/attract_picture_test.cpp; every file of the tree loads in tests/tools/sample_data/.)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/board/sim_actuator.h"
#include "tests/e2e/racer_run.h"
#include "testsupport/boot_tree.h"
#include "testsupport/colour_near.h"
#include "testsupport/frame_shot_client.h"
#include "testsupport/movie_writer.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/run_program.h"
#include "testsupport/sample_attract.h"
#include "testsupport/sample_cars.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

using e2e::InOrder;
using e2e::LoaderComplaint;
using e2e::ModeInits;

// Frames of the first boot's input script (the run is unpaced: the attract loop takes the same
// frames on any machine). The two presses of shift up fall into the first loop's replay demo
// (attract step 2), TEST into the third INFO, after the second loop.
constexpr int kFirstPress = 4000, kSecondPress = 4800, kTestAt = 18700;

// A trace line's frame number ("attract trace: frame N ...").
long TraceFrame(const std::string& out, size_t at) {
  const size_t f = out.find("frame ", at);
  return f == std::string::npos ? -1 : std::strtol(out.c_str() + f + 6, nullptr, 10);
}

// The whole line at `at`.
std::string LineAt(const std::string& out, size_t at) {
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

// The design screen's point (x, y) in the 800 x 480 picture.
const uint8_t* DesignPixel(const testsupport::PpmImage& pic, float x, float y) {
  const int px = int((x + 0.5f + 80.0f) * 800.0f / 799.0f), py = int((y + 0.5f) * 480.0f / 479.0f);
  return pic.At(px < 0 ? 0 : px > pic.w - 1 ? pic.w - 1 : px, py < 0 ? 0 : py > pic.h - 1 ? pic.h - 1 : py);
}

bool Near(const uint8_t* p, uint32_t rgb, int tolerance) {
  return testsupport::ColourNear(p, rgb, tolerance);
}

// Labels are stored with four bits a channel.
uint32_t Stored(uint32_t argb) { return (argb & 0xF0F0F0u) | (argb & 0xF0F0F0u) >> 4; }

// A label of `argb` placed at (x, y) at `percent` of its 128 x 32 size: its four inner corners.
bool LabelAt(const testsupport::PpmImage& pic, float x, float y, float percent, uint32_t argb) {
  const float hw = 64 * percent / 100 - 8, hh = 16 * percent / 100 - 6;
  for (float dx : {-hw, hw})
    for (float dy : {-hh, hh})
      if (!Near(DesignPixel(pic, x + dx, y + dy), Stored(argb), 24)) return false;
  return true;
}

// The loading screen of a replay demo: its base picture 51:1, and one of the loading-car sets'
// pictures between the logo and the base.
bool LoadingPicture(const testsupport::PpmImage& pic) {
  if (!LabelAt(pic, 320, 260, 400, testsupport::BootSetColour(51, 1))) return false;
  for (int32_t set = 62; set <= 66; ++set)
    for (int32_t n = 0; n < 2; ++n)
      if (LabelAt(pic, 320, 164, 150, testsupport::BootSetColour(set, n))) return true;
  return false;
}

// A replay demo's run: the replay car the camera follows stands in the lower middle of the
// screen in one of the sample cars' body colours, the road beside it and the sky above.
bool ReplayCarOnTheRoad(const testsupport::PpmImage& pic) {
  int car = 0;
  for (int kind = 0; kind < 10; ++kind) {
    const testsupport::PlCarRgb c = testsupport::SampleCarLabelColour(kind);
    car = std::max(car, testsupport::CountPixels(pic, 200, 240, 600, 480,
                                                 [c](const uint8_t* p) { return e2e::OfHue(p, c); }));
  }
  const int road = testsupport::CountPixels(pic, 0, 360, 200, 480, e2e::Asphalt) +
                   testsupport::CountPixels(pic, 600, 360, 800, 480, e2e::Asphalt);
  const int sky = testsupport::CountPixels(pic, 0, 0, 800, 120, e2e::Sky);
  return car > 3000 && road > 2 * 200 * 120 / 2 && sky > 800 * 120 * 3 / 4;
}

// The number part `part` of the replay-selection caption shows (its two digit tiles), or -1.
int CaptionNumber(const testsupport::PpmImage& pic, int part) {
  float x = 0, y = 0;
  testsupport::SampleCaptionPlace(part, &x, &y);
  int v = 0;
  for (int k = 0; k < 2; ++k) {
    const uint8_t* p = DesignPixel(pic, x + float(k) * testsupport::kSampleDigitSize + 4, y + 24);
    const int d = testsupport::SampleDigitOfColour(p[0], p[1], p[2]);
    if (d < 0) return -1;
    v = v * 10 + d;
  }
  return v;
}

// The title's movie over the whole screen: each corner shows the colour of one of its frames, the
// same in all four (the white background shows where the movie does not reach).
bool MovieFillsTheScreen(const testsupport::PpmImage& pic) {
  const testsupport::MovieSpec m = testsupport::SampleMovieSpec("data/auth_tit_sky01.sfd");
  const uint8_t* corners[4] = {pic.At(2, 2), pic.At(pic.w - 3, 2), pic.At(2, pic.h - 3), pic.At(pic.w - 3, pic.h - 3)};
  for (uint32_t colour : m.colours) {
    if (std::all_of(corners, corners + 4, [colour](const uint8_t* p) { return Near(p, colour, 24); })) return true;
  }
  return false;
}

// Pictures of racer's next frames until one passes `seen`, or `until` appears in its output after
// `from`; false then.
template <typename Seen>
bool ShootUntil(testsupport::RunningProgram& racer, const std::string& shot, const std::string& until, size_t from,
                Seen seen, testsupport::PpmImage* pic) {
  for (int shots = 0; shots < 2000; ++shots) {
    if (racer.Output().find(until, from) != std::string::npos) return false;
    if (!testsupport::ShootFrame(racer, shot, pic)) return false;
    if (seen(*pic)) return true;
  }
  return false;
}

TEST(AttractE2E, FirstBootPlaysTwoAttractLoopsOnTheSampleTreeTheSecondStartsAGameFromInfo) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string root = dir.path() + "/root";
  mkdir(root.c_str(), 0755);
  auto env = [&](const std::string& name, const std::string& script) {
    return std::vector<std::string>{"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + dir.Write(name + ".txt", script),
                                    "RACER_UNPACED=1",
                                    std::string(kSimAcuLogEnv) + "=/var/log/" + name + "_acu.log"};
  };

  // The first boot runs with the attract trace and the frame pictures.
  std::vector<std::string> first_env =
      env("first", std::to_string(kFirstPress) + "-" + std::to_string(kFirstPress + 4) + " 0x8000000\n" +
                       std::to_string(kSecondPress) + "-" + std::to_string(kSecondPress + 4) + " 0x8000000\n" +
                       std::to_string(kTestAt) + "- 0x44\n");
  const std::string shot = dir.File("frame.ppm");
  first_env.push_back("RACER_TRACE_ATTRACT=1");
  first_env.push_back("RACER_FRAME_SHOT=" + shot);
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {}, first_env, dir.File("first.log"), data));
  testsupport::PpmImage pic;
  std::string keep;  // where the pictures that failed are kept, when RACER_KEEP_PICTURES is set

  // The title's movie fills the screen.
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## TITLE\n", WholeProgramTimeLeftMs())) << racer.Output();
  const size_t title = racer.Output().find("##MODE INIT## TITLE\n");
  EXPECT_TRUE(ShootUntil(racer, shot, "##MODE INIT## ADVERTISE\n", title, MovieFillsTheScreen, &pic)) << pic.frame;

  // Step 2's loading shows the loading picture; its run the replay car on the road.
  ASSERT_TRUE(racer.WaitForOutput("demo loading (step 2,", WholeProgramTimeLeftMs())) << racer.Output();
  EXPECT_TRUE(ShootUntil(racer, shot, "demo running (step 2,", 0, LoadingPicture, &pic)) << pic.frame;
  ASSERT_TRUE(racer.WaitForOutput("demo running (step 2,", WholeProgramTimeLeftMs())) << racer.Output();
  const size_t running = racer.Output().find("demo running (step 2,");
  EXPECT_TRUE(ShootUntil(racer, shot, "demo loading (step 3,", running, ReplayCarOnTheRoad, &pic)) << pic.frame;

  // The presses of shift up during it: the caption with the attract stage, then the stage one higher.
  const std::string run_line = LineAt(racer.Output(), running);
  const int stage = std::atoi(run_line.c_str() + run_line.find("stage ") + 6);
  EXPECT_LT(TraceFrame(racer.Output(), running), kFirstPress) << run_line;
  auto caption = [](const testsupport::PpmImage& p) {
    return CaptionNumber(p, 0) == 0 && CaptionNumber(p, 2) == 25 && CaptionNumber(p, 1) >= 10;
  };
  ASSERT_TRUE(ShootUntil(racer, shot, "demo loading (step 3,", running, caption, &pic)) << pic.frame;
  EXPECT_EQ(CaptionNumber(pic, 1), stage + 10);
  EXPECT_EQ(CaptionNumber(pic, 3), 28);
  EXPECT_EQ(CaptionNumber(pic, 4), 30);
  const int shown = CaptionNumber(pic, 1);
  ASSERT_TRUE(ShootUntil(racer, shot, "demo loading (step 3,", running,
                         [&](const testsupport::PpmImage& p) { return caption(p) && CaptionNumber(p, 1) != shown; }, &pic))
      << pic.frame;
  EXPECT_EQ(CaptionNumber(pic, 1), shown + 1);

  testsupport::ProgramRun first = racer.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(first.status, 0) << first.out;
  // The default cabinet has the motion unit: the game codes it was sent follow the modes, the
  // start-up's 1, then 18 from the notice on and 17 for the title.
  std::vector<int> codes;
  {
    std::ifstream log(root + "/var/log/first_acu.log");
    std::string dir_mark, b0, code;
    while (log >> dir_mark >> b0 >> code) {
      std::string rest;
      std::getline(log, rest);
      const int c = std::stoi(code, nullptr, 16);
      if (dir_mark == ">" && (codes.empty() || codes.back() != c)) codes.push_back(c);
    }
  }
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 3), (std::vector<int>{1, 18, 17}));
  // Two whole loops, each with its three demos loaded and run, and nothing after the third INFO.
  const std::vector<std::string> loop = {"INFO", "ADVERTISE", "TITLE", "ADVERTISE", "ADVERTISE", "ADVERTISE"};
  std::vector<std::string> modes = {"SYSTEM", "WARNING"};
  for (int i = 0; i < 2; ++i) modes.insert(modes.end(), loop.begin(), loop.end());
  modes.push_back("INFO");
  std::vector<size_t> at = InOrder(first.out, ModeInits(modes));
  EXPECT_NE(at.back(), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("##MODE INIT## ", at.back() + 1), std::string::npos) << first.out;
  std::vector<std::string> demos;
  for (int i = 0; i < 2; ++i)
    for (const char* step : {"2", "3"})
      for (const char* what : {"loading", "running"})
        demos.push_back(std::string("demo ") + what + " (step " + step + ",");
  at = InOrder(first.out, demos);
  EXPECT_NE(at.back(), std::string::npos) << first.out;
  EXPECT_EQ(LoaderComplaint(first.out), "");
  EXPECT_TRUE(testsupport::FileExists(root + "/var/tmp/warning"));
  // The handle heap as each INFO begins: after the second loop as after the first.
  std::vector<size_t> heap;
  for (size_t p = first.out.find(" INFO heap "); p != std::string::npos; p = first.out.find(" INFO heap ", p + 1))
    heap.push_back(p);
  ASSERT_EQ(heap.size(), 3u) << first.out;
  EXPECT_EQ(LineAt(first.out, heap[1]), LineAt(first.out, heap[2]));
  EXPECT_LT(TraceFrame(first.out, first.out.rfind("attract trace: frame ", heap[2])), kTestAt);

  // The marker is there: no notice. One coin for one credit, the start button held during INFO.
  testsupport::ProgramRun second = testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/racer", {},
                                                           env("second", "200 0 coin1=1\n220-600 0x10\n700- 0x44\n"),
                                                           dir.File("second.log"), WholeProgramTimeLeftMs(), data);
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(second.out.find("##MODE INIT## WARNING\n"), std::string::npos) << second.out;
  at = InOrder(second.out, ModeInits({"SYSTEM", "INFO", "ADVEXIT", "MENU"}));
  EXPECT_NE(at.back(), std::string::npos) << second.out;
  EXPECT_EQ(LoaderComplaint(second.out), "");
  EXPECT_EQ(second.out.find("attract trace:"), std::string::npos) << "the trace is off unless asked for";
}

// A cabinet started without its I/O board: the JVS check reports it during start-up, the error
// screen opens at once and start-up ends in ERROR, which nothing leaves (TEST itself comes through
// the missing board, so the run is stopped from outside).
TEST(AttractE2E, WithoutAnIOBoardRacerEndsItsStartUpInErrorAndStaysThere) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string root = dir.path() + "/root";
  mkdir(root.c_str(), 0755);
  const std::string shot = dir.File("frame.ppm");
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"RACER_BOARD_ROOT=" + root, "RACER_UNPACED=1", "RACER_JVS_BOARDS=0",
                           "RACER_FRAME_SHOT=" + shot},
                          dir.File("racer.log"), data));
  const bool in_error = racer.WaitForOutput("##MODE INIT## ERROR\n", WholeProgramTimeLeftMs());
  // Some hundred frames more in ERROR, by the program's own frame count.
  testsupport::PpmImage pic;
  bool drawn = in_error && testsupport::ShootFrame(racer, shot, &pic);
  const long error_frame = pic.frame;
  while (drawn && pic.frame < error_frame + 300) drawn = testsupport::ShootFrame(racer, shot, &pic);
  const std::string out = racer.Output();
  racer.Signal(SIGKILL);
  racer.Wait(WholeProgramTimeLeftMs());
  ASSERT_TRUE(in_error) << out;
  EXPECT_TRUE(drawn) << "no frame pictures in ERROR\n" << out;
  EXPECT_GE(pic.frame, error_frame + 300);
  EXPECT_NE(out.find("ReadIO:"), std::string::npos) << out;
  EXPECT_NE(out.find(":SetErrorCode(2 : Error 11:\nJVS I/O board is not connected to main board.)\n"),
            std::string::npos)
      << out;
  std::vector<size_t> at = InOrder(out, ModeInits({"SYSTEM", "ERROR"}));
  EXPECT_NE(at.back(), std::string::npos) << out;
  const size_t error_at = out.find("##MODE INIT## ERROR\n");
  EXPECT_EQ(out.find("##MODE INIT## ", error_at + 1), std::string::npos) << out;
  EXPECT_EQ(out.find("##MODE INIT## WARNING\n"), std::string::npos) << out;
}

}  // namespace
