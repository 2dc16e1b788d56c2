// The first start of racer on a new installation, against a later one: the whole program, paced as
// a player sees it, on the sample data tree with the notice marker in place (SYSTEM leads straight
// to INFO). Case 0 starts with an empty program cache of the display driver (the driver compiles
// every program it draws); case 1 with the cache that case 0 left filled.
// Counters (milliseconds from the program's start): `window_ms` the game's window mapped on the
// display, `system_ms` the line of SYSTEM's start, `info_ms` the line of INFO's start;
// `system_after_window_ms` the wait on a window without a picture; `warm_ups_ms` the line of the
// last program warm-up drawn (on a first start in the screens after SYSTEM, the game going on
// meanwhile). Targets: SYSTEM within 1000 ms of the window in both cases, and case 0's `info_ms`
// at most twice case 1's.
// Needs a display and the programs racer and make_sample_data of this build; racer is ended
// (SIGTERM) once INFO has begun and the last warm-up is drawn.
// SIGINT, SIGTERM and SIGHUP end the benchmark in order (bench/bench_stop.h), with its line: the
// program it waits for is passed the same signal and waited for (racer ends in order; in the
// terminal it had the signal already and takes both as one stop), the benchmarks are marked stopped
// and the status is 128 + the signal. It runs no frames of its own: the frames its line counts are
// the turns of its waits (a look at racer's lines and the display's windows every 2 ms, at the
// sample tree's writer every 10 ms), each read for the signal, so the line comes after the turn
// the signal came in or the next.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_stop.h"
#include "platform/display.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Passes the stop signal that came on to `p` (the same signal) and waits for its end.
testsupport::ProgramRun PassStopOn(testsupport::RunningProgram& p) {
  p.Signal(platform::StopSignal());
  return p.Wait(30000);
}

// Runs `binary` to its end (at most 600 s), unless a stop signal comes: the signal is then passed
// on to it.
testsupport::ProgramRun RunUnlessStopped(const std::string& binary, const std::vector<std::string>& args,
                                         const std::string& log) {
  testsupport::RunningProgram p;
  if (!p.Start(binary, args, {}, log)) return testsupport::ProgramRun{};
  const Clock::time_point start = Clock::now();
  while (p.Running() && Ms(start, Clock::now()) < 600000) {
    benchstop::NextFrame();
    if (platform::StopSignal()) return PassStopOn(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return p.Wait(0);
}

struct Installation {
  testsupport::TempDir dir;
  std::string data, root, cache;
  bool ok = false;

  Installation() {
    data = dir.path() + "/sample-data";
    root = dir.path() + "/root";
    cache = dir.path() + "/mesa-shader-cache";
    const testsupport::ProgramRun made = RunUnlessStopped(RACER_BUILD_DIR "/bin/make_sample_data", {data}, dir.File("make.log"));
    ok = made.status == 0 && symlink(RACER_BUILD_DIR "/shader", (data + "/shader").c_str()) == 0 &&
         !dir.Write("root/var/tmp/warning", std::string()).empty();
  }
};

Installation& TheInstallation() {
  static Installation inst;
  return inst;
}

struct StartTimes {
  double window = -1, system = -1, info = -1, warm_ups = -1;
};

bool Seen(const testsupport::RunningProgram& p, const char* line) {
  return p.Output().find(line) != std::string::npos;
}

// One start of racer until INFO has begun and the last warm-up is drawn (or 180 s pass, or a stop
// signal comes: racer is passed it); the window is the first window mapped on the display after
// the start.
StartTimes StartOnce(benchmark::State& state, Installation& inst, const std::string& log) {
  StartTimes t;
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return t;
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, True);
  testsupport::RunningProgram racer;
  const Clock::time_point start = Clock::now();
  if (racer.Start(RACER_BUILD_DIR "/bin/racer", {},
                  {"RACER_BOARD_ROOT=" + inst.root, "MESA_SHADER_CACHE_DIR=" + inst.cache, "RACER_AUDIO=null"},
                  log, inst.data)) {
    while ((t.info < 0 || t.warm_ups < 0) && Ms(start, Clock::now()) < 180000) {
      benchstop::NextFrame();
      if (benchstop::Stopped(state)) break;
      while (XPending(dpy) > 0) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MapNotify && t.window < 0) t.window = Ms(start, Clock::now());
      }
      if (t.system < 0 && Seen(racer, "##MODE INIT## SYSTEM\n")) t.system = Ms(start, Clock::now());
      if (t.info < 0 && Seen(racer, "##MODE INIT## INFO\n")) t.info = Ms(start, Clock::now());
      if (t.warm_ups < 0 && Seen(racer, "\nwarm-ups: ")) t.warm_ups = Ms(start, Clock::now());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (platform::StopSignal()) {
      PassStopOn(racer);
    } else {
      racer.Signal(SIGTERM);
      racer.Wait(30000);
    }
  }
  XCloseDisplay(dpy);
  return t;
}

void BM_FirstStart(benchmark::State& state) {
  Installation& inst = TheInstallation();
  if (benchstop::Stopped(state)) return;
  if (!inst.ok) {
    state.SkipWithError("the sample tree could not be written");
    return;
  }
  const bool filled = state.range(0) == 1;
  testsupport::RunProgram("/bin/rm", {"-rf", inst.cache}, {}, inst.dir.File("rm.log"));
  if (filled) StartOnce(state, inst, inst.dir.File("fill.log"));  // fills the cache, not timed
  StartTimes t;
  for (auto _ : state) {
    if (benchstop::Stopped(state)) break;
    t = StartOnce(state, inst, inst.dir.File(filled ? "filled.log" : "empty.log"));
    state.SetIterationTime(t.info / 1000.0);
  }
  state.counters["window_ms"] = t.window;
  state.counters["system_ms"] = t.system;
  state.counters["info_ms"] = t.info;
  state.counters["warm_ups_ms"] = t.warm_ups;
  state.counters["system_after_window_ms"] = t.system - t.window;
  if ((t.window < 0 || t.system < 0 || t.info < 0 || t.warm_ups < 0) && !state.error_occurred())
    state.SkipWithError("the window, SYSTEM, INFO or the last warm-up was not seen");
}
// One start an iteration: a start is what is measured.
BENCHMARK(BM_FirstStart)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // From the start: the benchmark starts programs of its own, which a stop must end too.
  platform::InstallStopSignals();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return platform::StopSignal() ? 128 + platform::StopSignal() : 0;
}
