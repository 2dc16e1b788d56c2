// Whole frames of the 2D screens after a game, in one process on the sample data tree, booted to
// INFO as a returning cabinet is, frames run unpaced through `game_main` and the buffer swap:
//   BM_RankingFrame   the result ranking (T_RANKING) of a time-attack goal that ranks first, reached
//                     as after a race: the ending, the route map, then the ranking; timed once its
//                     name entry is on screen (the wheel, the plate and its panel over the
//                     five-plate list), for kFrames frames while the entry waits for input;
//   BM_PasswordFrame  the end-of-game password (PASSWORD) that follows it, once its code shows,
//                     for kFrames frames;
//   BM_RaceDemoFrame  a race frame for comparison: the attract loop's play demo once it runs (the
//                     player's recorded run on the sample course, traffic, head-up display, sky
//                     and glow), for kFrames frames. The game goes there through GAMEOVER and
//                     GAMEEXIT as after any game.
// Run in the order above (the later ones go on from where the earlier left the game).
// Counters, per screen: mean_ms, p50_ms and p99_ms of the frame's wall time (its logic, its drawing
// and the swap that makes the rasteriser finish it), fps = 1000 / mean_ms, and texture_changes, the
// sprite pass's changes of texture a frame (each costs the software rasteriser a copy of its
// fragment state, some 33 KB, allocated for the frame) and draw_calls, its draw calls a frame
// (quads of one texture and state that follow each other share one). BM_PasswordFrame
// adds ranking_over_password, the ranking's mean frame over the password's (target: at most 1.5).
// The ranking here starts without a race before it: a whole game's ranking (after the race) has
// been slower still than this one. Needs a display (DISPLAY); run from anywhere: the tree is
// written to a temporary folder, which becomes the working directory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/game_bench.h"
#include "core/event.h"
#include "core/mode.h"
#include "race/race.h"
#include "race/testing.h"
#include "select/ranking_screen.h"
#include "select/select.h"
#include "sprite/testing.h"
#include "testsupport/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using gamebench::GameFrame;

constexpr int kFrames = 600;

// The game booted to INFO; false (the benchmark skipped, or marked stopped after a stop signal,
// as is every one after it) when it is not there.
bool Boot(benchmark::State& state) {
  if (benchstop::Stopped(state)) return false;
  if (gamebench::Started()) return true;
  static testsupport::TempDir tree;
  if (!gamebench::StartOnSampleTree(state, "ranking_bench", tree)) return false;
  for (int f = 0; f < 5000 && GetCurrentMode() != MODE_INFO; ++f) {
    GameFrame();
    if (benchstop::Stopped(state)) return false;
  }
  if (GetCurrentMode() != MODE_INFO) {
    state.SkipWithError("the game did not reach INFO");
    return false;
  }
  return true;
}

// Frames run until `done`, at most `limit`; true when it came. False at once on a stop signal
// (the benchmark then marked stopped).
template <typename Pred>
bool FramesUntil(benchmark::State& state, Pred done, int limit) {
  for (int f = 0; f < limit && !done(); ++f) {
    GameFrame();
    if (benchstop::Stopped(state)) return false;
  }
  return done();
}

// Skips the benchmark for `why`, unless a stop signal has marked it stopped already.
void Skip(benchmark::State& state, const char* why) {
  if (!state.error_occurred()) state.SkipWithError(why);
}

struct FrameTimes {
  double mean_ms = 0, p50_ms = 0, p99_ms = 0;
};

void NothingBefore() {}

// kFrames frames, each timed from its start to the swap's return, while `still` holds; `before`
// runs ahead of each frame, untimed.
template <typename Pred>
FrameTimes TimeFrames(benchmark::State& state, Pred still, void (*before)() = NothingBefore) {
  std::vector<double> ms;
  ms.reserve(kFrames);
  long texture_changes = 0, draw_calls = 0;
  for (auto _ : state) {
    double total = 0;
    while (int(ms.size()) < kFrames && still() && !benchstop::Stopped(state)) {
      before();
      const Clock::time_point t0 = Clock::now();
      GameFrame();
      texture_changes += GetSpriteTextureChangesForTest();
      draw_calls += GetSpriteDrawCallsForTest();
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      total += ms.back();
    }
    state.SetIterationTime(total / 1000.0);
  }
  FrameTimes t;
  if (ms.empty()) return t;
  double sum = 0;
  for (double v : ms) sum += v;
  t.mean_ms = sum / double(ms.size());
  std::sort(ms.begin(), ms.end());
  t.p50_ms = ms[ms.size() / 2];
  t.p99_ms = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["frames"] = double(ms.size());
  state.counters["mean_ms"] = t.mean_ms;
  state.counters["p50_ms"] = t.p50_ms;
  state.counters["p99_ms"] = t.p99_ms;
  state.counters["fps"] = t.mean_ms > 0 ? 1000.0 / t.mean_ms : 0;
  state.counters["texture_changes"] = double(texture_changes) / double(ms.size());
  state.counters["draw_calls"] = double(draw_calls) / double(ms.size());
  if (int(ms.size()) < kFrames) Skip(state, "the screen ended before the run did");
  return t;
}

FrameTimes g_ranking;

void BM_RankingFrame(benchmark::State& state) {
  if (!Boot(state)) return;
  // A time-attack game on the first course set that reached the goal in 3 min 20 s: first place.
  SetGameMode(0);
  SetGameVer(0);
  SetGoalTimeForTest(200000, 0x11);
  evwork_sel.mission = 0;
  evwork_sel.ability = 0;
  // As after the race: the ending, then the route map, which hands over to the ranking.
  SetGameOverState(1);
  RequestMode(MODE_ENDING);
  if (!FramesUntil(state, [] { return GetCurrentMode() == MODE_ROUTEMAP; }, 5000)) {
    Skip(state, "the ending did not hand over to the route map");
    return;
  }
  const auto entry = [] { return GetCurrentMode() == MODE_T_RANKING && name_entry.active != 0; };
  if (!FramesUntil(state, entry, 3000)) {
    Skip(state, "the ranking's name entry did not come up");
    return;
  }
  g_ranking = TimeFrames(state, entry);
}
BENCHMARK(BM_RankingFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PasswordFrame(benchmark::State& state) {
  if (!Boot(state) || GetCurrentMode() != MODE_T_RANKING) {
    Skip(state, "no ranking screen to go on from (BM_RankingFrame runs first)");
    return;
  }
  // What the ranking mode's end does after a time-attack game, then the password as it follows.
  EventClose(EV_RANKING);
  RequestMode(MODE_PASSWORD);
  // The code shows once the password's sets are in: its 1800-frame timer then runs.
  const auto shown = [] { return GetCurrentMode() == MODE_PASSWORD && GetCtrlTimer() > 0 && GetCtrlTimer() < 1800; };
  if (!FramesUntil(state, shown, 3000)) {
    Skip(state, "the password did not come up");
    return;
  }
  const FrameTimes t = TimeFrames(state, shown);
  if (t.mean_ms > 0 && g_ranking.mean_ms > 0) state.counters["ranking_over_password"] = g_ranking.mean_ms / t.mean_ms;
}
BENCHMARK(BM_PasswordFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

bool DemoOpen() { return GetCurrentMode() == MODE_ADVERTISE && GetAdvMode() == 2 && CheckEventOpen(EV_ADV) == 2; }
bool DemoRunning() { return DemoOpen() && GetAdvDemoViewForTest().progress == 22; }

void BM_RaceDemoFrame(benchmark::State& state) {
  if (!Boot(state)) return;
  // The password ends as its timer runs out; the game over and the game exit lead back to the
  // attract loop, whose next replay is the player's run.
  if (GetCurrentMode() == MODE_PASSWORD) SetCtrlTimer(1);
  SetAdvSousaType(3);
  if (!FramesUntil(state, DemoRunning, 30000)) {
    Skip(state, "the play demo did not reach its running step");
    return;
  }
  // The attract timer is topped up so that one demo covers the run.
  TimeFrames(state, DemoRunning, [] {
    if (GetCtrlTimer() < 600) SetCtrlTimer(2700);
  });
}
BENCHMARK(BM_RaceDemoFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return gamebench::Main(argc, argv); }
