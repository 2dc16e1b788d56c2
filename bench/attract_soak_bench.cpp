// The attract loop left to run, as a cabinet runs it all day: the sample data tree on a new board
// root, no input, frames unpaced. One cycle runs from one INFO to the next: INFO, the title, the
// versus demo and the two play demos (each a demo race on its stage), six mode changes. After each
// cycle a line on standard error gives the process's resident memory and the C heap's figures
// (glibc's mallinfo2 over every arena):
//   rss_mb      resident memory (VmRSS)
//   heap_mb     bytes the heap holds from the system: its arenas plus its mmapped blocks
//   in_use_mb   bytes of that handed out and not yet freed
//   free_mb     bytes the arenas hold free (the allocator's fragmentation shows here)
// Counters, over the cycles after the second (the first two settle the driver's program cache, the
// loaders' and the sound layer's first-use buffers):
//   cycles, frames                      cycles and frames run
//   rss_mb, in_use_mb, heap_mb          the figures after the last cycle
//   rss_growth_mb, in_use_growth_mb     growth from the end of the second cycle to the last
//   rss_mb_per_cycle, in_use_mb_per_cycle   least-squares slope over those cycles
// Target over 50 cycles: rss_growth_mb under 1. --cycles=N runs N cycles instead (at least three).
// Needs a display (DISPLAY); run from anywhere: the tree is written to a temporary folder, which
// becomes the working directory.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/game_bench.h"
#include "core/game_main.h"
#include "core/mode.h"
#include "testsupport/temp_dir.h"

namespace {

int g_cycles = 50;
constexpr int kCycleFrameLimit = 40000;  // a cycle takes about 10,500 frames
constexpr double kMb = 1024.0 * 1024.0;

struct MemorySample {
  double rss_mb, heap_mb, in_use_mb, free_mb;
};

double ResidentMb() {
  double kb = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
  }
  return kb / 1024.0;
}

MemorySample Sample() {
  const struct mallinfo2 m = mallinfo2();
  return {ResidentMb(), double(m.arena + m.hblkhd) / kMb, double(m.uordblks + m.hblkhd) / kMb,
          double(m.fordblks) / kMb};
}

// Runs the game's own frames until INFO begins again after having been left; the frames run, or -1
// past the limit, when the game asked to end or on a stop signal (the benchmark then marked
// stopped).
int RunCycle(benchmark::State& state) {
  bool left = GetCurrentMode() != MODE_INFO;
  for (int frames = 1; frames <= kCycleFrameLimit; ++frames) {
    if (RacerFrame() || benchstop::Stopped(state)) return -1;
    const bool info = GetCurrentMode() == MODE_INFO;
    if (left && info) return frames;
    left = left || !info;
  }
  return -1;
}

// The least-squares slope of `y` over its indices from `first` on.
double Slope(const std::vector<double>& y, size_t first) {
  const double n = double(y.size() - first);
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = first; i < y.size(); ++i) {
    sx += double(i);
    sy += y[i];
    sxx += double(i) * double(i);
    sxy += double(i) * y[i];
  }
  const double d = n * sxx - sx * sx;
  return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

void BM_AttractSoak(benchmark::State& state) {
  testsupport::TempDir tree;
  if (!gamebench::StartOnSampleTree(state, "attract_soak_bench", tree)) return;
  glutDisplayFunc([] {});
  // The boot itself: up to the first INFO.
  if (RunCycle(state) < 0 && (state.error_occurred() || GetCurrentMode() != MODE_INFO)) {
    if (!state.error_occurred()) state.SkipWithError("INFO was not reached");
    return;
  }
  std::vector<double> rss, in_use;
  long total_frames = 0;
  for (auto _ : state) {
    for (int cycle = 1; cycle <= g_cycles; ++cycle) {
      const int frames = RunCycle(state);
      if (frames < 0) {
        if (!state.error_occurred()) state.SkipWithError("a cycle did not come back to INFO");
        return;
      }
      total_frames += frames;
      const MemorySample m = Sample();
      rss.push_back(m.rss_mb);
      in_use.push_back(m.in_use_mb);
      std::fprintf(stderr, "cycle %d frames %d rss_mb %.2f heap_mb %.2f in_use_mb %.2f free_mb %.2f\n", cycle,
                   frames, m.rss_mb, m.heap_mb, m.in_use_mb, m.free_mb);
    }
  }
  const MemorySample last = Sample();
  state.counters["cycles"] = double(rss.size());
  state.counters["frames"] = double(total_frames);
  state.counters["rss_mb"] = last.rss_mb;
  state.counters["in_use_mb"] = last.in_use_mb;
  state.counters["heap_mb"] = last.heap_mb;
  state.counters["rss_growth_mb"] = rss.back() - rss[1];
  state.counters["in_use_growth_mb"] = in_use.back() - in_use[1];
  state.counters["rss_mb_per_cycle"] = Slope(rss, 1);
  state.counters["in_use_mb_per_cycle"] = Slope(in_use, 1);
}
// One soak a process: start-up happens once.
BENCHMARK(BM_AttractSoak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// --cycles=N: run N attract cycles instead of 50 (at least three: the first two only settle).
int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--cycles=", 0) == 0 && std::atoi(arg.c_str() + 9) >= 3)
      g_cycles = std::atoi(arg.c_str() + 9);
    else
      argv[kept++] = argv[i];
  }
  argv[kept] = nullptr;
  return gamebench::Main(kept, argv);
}
