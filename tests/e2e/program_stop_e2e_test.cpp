// The programs besides racer that open the game's display end in order on SIGINT (Ctrl+C in their
// terminal), SIGTERM and SIGHUP (their terminal closed): the test-program runner with its line, the
// test's exit, the shutdown without the marker file and a status of 128 + the signal; the
// race-start and ranking benchmarks with their line, the benchmark marked stopped, the game shut
// down and the temporary trees removed, and the same status; the first-start benchmark, which runs
// racer as a program of its own, the same way once it has passed the signal on to racer and racer
// has ended.
// When is judged in frames, by the end line, which names the frame the signal came in (F) and the
// last frame the program ran (G). The runner reads the stop after every frame: G is F, or F + 1
// when the signal came between two frames; and once more when its loop has ended, so that a stop in
// its last frame (the one its test ends itself in) is honoured the same way, G being F. A benchmark
// reads it after every iteration of its frame loops, and each iteration runs one frame (counted by
// the game, GetVsyncTimer, where it runs racer's RacerFrame, else by the benchmark,
// bench/bench_stop.h); the first-start benchmark runs no frames of its own, and its iterations are
// the turns of its watch over racer: the same bound, G is F or F + 1. How long the line took after
// the signal goes into the test's report only: on an idle machine some tens of milliseconds, on a
// busy one as long as the frame under way takes, so it is no bound a test can hold a machine to.
// The runner's SIGINT case runs paced on slow frames (50 ms more each), as a user's run on a slow
// machine, four times: the signal comes once the runner has drawn its tenth frame (the first draws
// compile the renderer's programs), its eleventh, twelfth and thirteenth, so it came in that frame
// or later.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/processes.h"
#include "tests/e2e/racer_run.h"
#include "testsupport/frame_shot_client.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sends `sig` and waits for `line` from the program, for what is left of the whole-program bound;
// true when it came. The time it took is the report's figure.
bool LineAfterSignal(testsupport::RunningProgram& p, int sig, const std::string& line, double* ms) {
  const Clock::time_point sent = Clock::now();
  if (!p.Signal(sig)) return false;
  const bool seen = p.WaitForOutput(line, testsupport::WholeProgramTimeLeftMs());
  *ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  // In the test's XML report (to the 50 ms the wait looks at the output).
  std::string key = e2e::SignalName(sig);
  for (char& ch : key) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  testing::Test::RecordProperty(key + "_to_line_ms", int(*ms));
  return seen;
}

// The end line's frames: G is F, or F + 1 when the signal came between two frames.
void ExpectHonouredInTheFrameOrTheNext(long in, long after) {
  EXPECT_TRUE(after == in || after == in + 1) << "the signal came in frame " << in << ", the program ran on to frame "
                                              << after;
}

TEST(ProgramStopE2E, TheTestProgramRunnerEndsInOrderOnEachStopSignal) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  // The paced SIGINT comes after each of four frames in a row, so that a runner that looked for the
  // stop only every few frames would run on past the next frame in at least one of them.
  const struct Case {
    int sig;
    int after_frame;
    std::vector<std::string> env;
  } cases[] = {
      {SIGINT, 10, {"RACER_UNPACED=0", "RACER_FRAME_EXTRA_MS=50"}},
      {SIGINT, 11, {"RACER_UNPACED=0", "RACER_FRAME_EXTRA_MS=50"}},
      {SIGINT, 12, {"RACER_UNPACED=0", "RACER_FRAME_EXTRA_MS=50"}},
      {SIGINT, 13, {"RACER_UNPACED=0", "RACER_FRAME_EXTRA_MS=50"}},
      {SIGTERM, 10, {"RACER_UNPACED=1"}},
      {SIGHUP, 10, {"RACER_UNPACED=1"}},
  };
  for (const Case& c : cases) {
    const std::string name = e2e::SignalName(c.sig);
    SCOPED_TRACE(name + " after frame " + std::to_string(c.after_frame));
    const std::string shot = "frame" + std::to_string(c.after_frame) + ".ppm";
    testsupport::TempDir dir;
    const std::string root = dir.path() + "/root";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    std::vector<std::string> env = c.env;
    env.push_back("RACER_BOARD_ROOT=" + root);
    env.push_back("RACER_AUDIO=null");
    env.push_back("RACER_TEST_SHOT=" + std::to_string(c.after_frame) + ":" + dir.File(shot));
    testsupport::RunningProgram runner;
    ASSERT_TRUE(runner.Start(std::string(RACER_BIN_DIR) + "/racer_test", {"testTemplete"}, env,
                             dir.File("runner.log"), dir.path()));
    ASSERT_TRUE(runner.WaitForOutput("racer_test: testTemplete running\n", testsupport::WholeProgramTimeLeftMs())) << runner.Output();
    testsupport::PpmImage frame;
    ASSERT_TRUE(testsupport::AwaitFramePicture(dir.File(shot), &frame, testsupport::WholeProgramTimeLeftMs())) << runner.Output();
    double ms = 0;
    const std::string head = "racer_test: testTemplete: " + name;
    EXPECT_TRUE(LineAfterSignal(runner, c.sig, head + " in frame ", &ms)) << ms << " ms\n" << runner.Output();
    const testsupport::ProgramRun r = runner.Wait(testsupport::WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 128 + c.sig) << r.out;
    long in = -1, after = -1;
    ASSERT_TRUE(e2e::StopLine(r.out, head, "the test", 128 + c.sig, &in, &after)) << r.out;
    EXPECT_GE(in, c.after_frame) << "frame " << c.after_frame << " was drawn before the signal was sent";
    ExpectHonouredInTheFrameOrTheNext(in, after);
    EXPECT_EQ(r.out.find("racer_test: testTemplete stopped after"), std::string::npos) << r.out;
    EXPECT_FALSE(testsupport::FileExists(root + "/tmp/zevoboot/test"));
    EXPECT_EQ(r.out.find("AddressSanitizer"), std::string::npos) << r.out;
  }
}

// A stop in the runner's last frame: here the frame the test ends itself in, which the loop leaves
// before it looks for a stop. The animation browser, paced, takes push 1 (the next entry, which
// puts a line on the output) and push 7 (its end) in frame 600, and prints nothing between its
// start and that line (600 paced frames, ten seconds and more): the test holds the runner's output
// once the browser runs, so that the runner waits at that line, sends the signal there, in frame
// 600, and lets the runner go on to the browser's end. The stop is honoured as one inside the loop.
TEST(ProgramStopE2E, TheTestProgramRunnerHonoursAStopInItsLastFrame) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string root = dir.path() + "/root";
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  testsupport::RunningProgram runner;
  runner.PipeOutput();
  ASSERT_TRUE(runner.Start(std::string(RACER_BIN_DIR) + "/racer_test", {"test2DAuth"},
                           {"RACER_BOARD_ROOT=" + root, "RACER_AUDIO=null", "RACER_UNPACED=0",
                            "RACER_INPUT_SCRIPT=" + dir.Write("input.txt", "600 0x4100\n")},
                           dir.File("runner.log"), data));
  ASSERT_TRUE(runner.WaitForOutput("racer_test: test2DAuth running\n", testsupport::WholeProgramTimeLeftMs()))
      << runner.Output();
  ASSERT_TRUE(runner.HoldOutput());
  const size_t before = runner.Output().size();
  const bool held = runner.WaitUntilWriteWaits(testsupport::WholeProgramTimeLeftMs());
  const bool sent = held && runner.Signal(SIGTERM);
  runner.ReleaseOutput();
  const testsupport::ProgramRun r = runner.Wait(testsupport::WholeProgramTimeLeftMs());
  ASSERT_TRUE(held) << r.out;
  ASSERT_TRUE(sent);
  // The runner waited at a line of the browser's, in frame 600: what the pipe still took before it
  // was full depends on the moment, so the frames below say where the signal came.
  EXPECT_NE(r.out.find("-------------------------------------\n", before > 4096 ? before - 4096 : 0), std::string::npos)
      << r.out.substr(before);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.out;
  long in = -1, after = -1;
  ASSERT_TRUE(e2e::StopLine(r.out, "racer_test: test2DAuth: SIGTERM", "the test", 128 + SIGTERM, &in, &after)) << r.out;
  EXPECT_EQ(in, 600);
  EXPECT_EQ(after, 600);
  EXPECT_EQ(r.out.find("racer_test: test2DAuth ended in frame"), std::string::npos) << r.out;
  EXPECT_FALSE(testsupport::FileExists(root + "/tmp/zevoboot/test"));
  EXPECT_EQ(r.out.find("AddressSanitizer"), std::string::npos) << r.out;
}

bool HasChild(int pid, const std::string& command) {
  for (const std::string& c : e2e::ChildrenOf(pid))
    if (c.substr(c.find(' ') + 1) == "(" + command + ")") return true;
  return false;
}

// The benchmarks that run the game's frames or start racer. One signal a run, each run a test of
// its own: a run writes the sample tree and starts the game.
struct Benchmark {
  const char* name;
  // The benchmark is in its loop once it has printed this line, or once it runs this program.
  const char* ready_line;
  const char* ready_child;
};
constexpr Benchmark kRaceStart = {"race_start_bench", "##MODE INIT## SYSTEM\n", nullptr};
// Its first screen: from here it runs the game's frames towards INFO.
constexpr Benchmark kRanking = {"ranking_bench", "##MODE INIT## SYSTEM\n", nullptr};
// Its first start of racer: the signal is passed on to it, and it must be gone with the benchmark.
constexpr Benchmark kFirstStart = {"first_start_bench", nullptr, "racer"};

void BenchmarkEndsInOrderOn(const Benchmark& b, int sig) {
  const std::string name = e2e::SignalName(sig);
  testsupport::TempDir dir;
  // The benchmark's temporary trees (the sample tree, the board root) go here.
  const std::string tmp = dir.path() + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
  testsupport::RunningProgram bench;
  ASSERT_TRUE(bench.Start(std::string(RACER_BUILD_DIR "/bench/") + b.name, {}, {"TMPDIR=" + tmp, "RACER_AUDIO=null"},
                          dir.File("bench.log"), dir.path()));
  std::vector<std::string> children;
  if (b.ready_line) {
    ASSERT_TRUE(bench.WaitForOutput(b.ready_line, testsupport::WholeProgramTimeLeftMs())) << bench.Output();
  } else {
    // The program appears among the benchmark's children while the benchmark runs.
    bool running = false;
    while (!running && bench.Running() && testsupport::WholeProgramTimeLeftMs() > 0) {
      running = HasChild(bench.Pid(), b.ready_child);
      if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(running) << bench.Output();
    children = e2e::ChildrenOf(bench.Pid());
  }
  ASSERT_FALSE(testsupport::FolderEntries(tmp).empty());
  double ms = 0;
  const std::string head = std::string(b.name) + ": " + name;
  EXPECT_TRUE(LineAfterSignal(bench, sig, head + " in frame ", &ms)) << ms << " ms\n" << bench.Output();
  const testsupport::ProgramRun r = bench.Wait(testsupport::WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 128 + sig) << r.out;
  long in = -1, after = -1;
  EXPECT_TRUE(e2e::StopLine(r.out, head, "the benchmark", 128 + sig, &in, &after)) << r.out;
  ExpectHonouredInTheFrameOrTheNext(in, after);
  EXPECT_NE(r.out.find("ERROR OCCURRED: 'stopped by " + name + "'"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR OCCURRED: 'the "), std::string::npos) << r.out;
  EXPECT_TRUE(testsupport::FolderEntries(tmp).empty()) << testsupport::FolderEntries(tmp).front();
  EXPECT_EQ(r.out.find("AddressSanitizer"), std::string::npos) << r.out;
  // What it started has ended with it.
  for (const std::string& c : children) {
    const std::string proc = "/proc/" + c.substr(0, c.find(' '));
    const std::vector<uint8_t> stat = testsupport::ReadFileBytes(proc + "/stat");
    const std::string s(stat.begin(), stat.end());
    EXPECT_TRUE(s.empty() || s.find(") Z ") != std::string::npos) << c << " still runs";
  }
}

TEST(ProgramStopE2E, TheRaceStartBenchmarkEndsInOrderOnSigint) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  BenchmarkEndsInOrderOn(kRaceStart, SIGINT);
}

TEST(ProgramStopE2E, TheRaceStartBenchmarkEndsInOrderOnSigterm) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  BenchmarkEndsInOrderOn(kRaceStart, SIGTERM);
}

TEST(ProgramStopE2E, TheRankingBenchmarkEndsInOrderOnSigint) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  BenchmarkEndsInOrderOn(kRanking, SIGINT);
}

TEST(ProgramStopE2E, TheRankingBenchmarkEndsInOrderOnSigterm) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  BenchmarkEndsInOrderOn(kRanking, SIGTERM);
}

TEST(ProgramStopE2E, TheFirstStartBenchmarkEndsItsRacerAndItselfOnSigint) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  BenchmarkEndsInOrderOn(kFirstStart, SIGINT);
}

TEST(ProgramStopE2E, TheFirstStartBenchmarkEndsItsRacerAndItselfOnSigterm) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  BenchmarkEndsInOrderOn(kFirstStart, SIGTERM);
}

}  // namespace
