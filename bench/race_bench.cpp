// A whole race frame, measured, in two scenes, each a process of its own (--benchmark_filter):
//   BM_RaceDemo    the attract loop's play demo (the player's recorded run on the sample course,
//                  with that stage's traffic, the head-up display, sky, glow and effects as the
//                  demo shows them) on the sample data tree;
//   BM_RaceStress  the same demo on the stress stage (testsupport/stress_stage.h: every object
//                  table full) with every traffic slot, the smoke, spark and spray buffers and
//                  the tyre-mark queues kept full and every scene effect on (bench/race_stress.h).
// Driven through `game_main` unpaced in a window of the build's screen size, for kFrames frames
// from the demo's first running frame (--frames=N). The attract timer is topped up so that one demo covers
// the whole run. After the run, a full-screen quad loop measures the rasteriser's fill rate in
// the same process (bench/fill_meter.h).
//
// Counters, per run:
//   p50_ms, p99_ms, p999_ms, max_ms  frame wall time (input to the buffer swap) at those percentiles
//   over_pct                         share of frames over the 60 Hz budget of 16.7 ms, in percent
//   logic_ms                         game logic's CPU time a frame: the frame's CPU time on the
//                                    game's thread outside the renderer's share below
//   render_ms                        the renderer's own CPU time a frame: the scene passes up to
//                                    the buffer swap on the game's thread (the software
//                                    rasteriser's own threads are not counted; with
//                                    LP_NUM_THREADS=0 it would be)
//   layer_calls, program_binds, texture_binds, draws   a frame: calls through the program layer,
//                                    program binds reaching the driver, texture binds, draw calls
//   cars, objects                    traffic cars and course objects running, on average a frame
//   same_program_binds, same_texture_binds   a frame: binds of the name already bound there
//   uploads, upload_kb               a frame: buffer and texture image uploads and their size
//   prims, pixels                    a frame: primitives submitted and fragments shaded (the
//                                    driver's pipeline statistics; -1 without them)
//   fill_mpx_s                       the rasteriser's fill rate, megapixels a second
//   fill_pct                         the frame's pixels as a share of what that fill rate fills in
//                                    16.7 ms, in percent: how close the frame is to the machine's
//                                    limit on fill alone
//   load_start, load_end, cores      the one-minute load average around the run and the cores;
//                                    a run whose load was above one per core is refused unless
//                                    the program was given --allow-load (allowed_load is then 1)
//   threads                          the rasteriser's threads (LP_NUM_THREADS, as set)
// Targets with 8 threads at 800x480 and 1280x768: p99_ms at or under 16.7, logic_ms at or under 2;
// with 2 threads at 800x480 p99_ms at or under 33. scripts/race_bench.sh builds the release
// configuration and runs both scenes at every screen size with 8 and 2 threads. Needs a display
// (DISPLAY); run from anywhere: the tree is written to a temporary folder, which becomes the
// working directory.
#include <benchmark/benchmark.h>

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <utility>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "core/build_settings.h"
#include "core/event.h"
#include "core/game_main.h"
#include "core/mode.h"
// The layer's call count only: this file defines the GL library's own names, not the layer's.
#define NVGL_NO_REDIRECT
#include "platform/gl/nvgl.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/scene.h"
#include "bench/fill_meter.h"
#include "bench/game_bench.h"
#include "bench/load_guard.h"
#include "bench/race_stress.h"
#include "testsupport/stress_stage.h"
#include "testsupport/temp_dir.h"

// ---------------------------------------------------------------------------------------------
// The driver calls counted: this program's own definitions stand in front of the GL library's
// (the game's libraries are linked into it) and pass every call on.
// ---------------------------------------------------------------------------------------------

namespace {

// What the frame asked of the driver, counted as it passes.
struct DriverCounts {
  uint64_t layer_calls = 0, texture_binds = 0, program_binds = 0, draws = 0;
  uint64_t same_texture_binds = 0, same_program_binds = 0;  // binds of what was bound already
  uint64_t uploads = 0, upload_bytes = 0;                    // buffer and texture image uploads
  DriverCounts operator-(const DriverCounts& o) const {
    DriverCounts d;
    d.layer_calls = layer_calls - o.layer_calls;
    d.texture_binds = texture_binds - o.texture_binds;
    d.program_binds = program_binds - o.program_binds;
    d.draws = draws - o.draws;
    d.same_texture_binds = same_texture_binds - o.same_texture_binds;
    d.same_program_binds = same_program_binds - o.same_program_binds;
    d.uploads = uploads - o.uploads;
    d.upload_bytes = upload_bytes - o.upload_bytes;
    return d;
  }
  DriverCounts& operator+=(const DriverCounts& o) {
    layer_calls += o.layer_calls;
    texture_binds += o.texture_binds;
    program_binds += o.program_binds;
    draws += o.draws;
    same_texture_binds += o.same_texture_binds;
    same_program_binds += o.same_program_binds;
    uploads += o.uploads;
    upload_bytes += o.upload_bytes;
    return *this;
  }
};
DriverCounts g_counts;
DriverCounts Counts() {
  DriverCounts c = g_counts;
  c.layer_calls = nvglCallCount();
  return c;
}

// The bound names the driver holds: 2D and cube textures of units 0 to 7, the two program targets.
GLenum g_unit = 0;
GLuint g_bound_2d[8], g_bound_cube[8], g_bound_program[2];

GLuint* BoundTexture(GLenum target) {
  const GLenum unit = g_unit < 8 ? g_unit : 7;
  return target == GL_TEXTURE_CUBE_MAP ? &g_bound_cube[unit] : target == GL_TEXTURE_2D ? &g_bound_2d[unit] : nullptr;
}

// Pixels by target (--pixels-by-target): while on, every change of frame buffer, viewport or scene
// pass ends one fragment count and begins the next, keyed by the frame buffer, the pass and the
// viewport's size (the sprites count with the pass before them, the glow's composite with pass 4).
struct TargetSpan {
  GLuint framebuffer;
  GLsizei w, h;
  int pass;
  GLuint query;
};
bool g_by_target = false;
GLuint g_framebuffer = 0;
GLsizei g_viewport[2] = {0, 0};
std::vector<TargetSpan> g_spans;

void TargetChanged(GLuint framebuffer, GLsizei w, GLsizei h) {
  const int pass = GetNowSceneId();
  const bool same = framebuffer == g_framebuffer && w == g_viewport[0] && h == g_viewport[1] &&
                    (g_spans.empty() || g_spans.back().pass == pass);
  g_framebuffer = framebuffer;
  g_viewport[0] = w;
  g_viewport[1] = h;
  if (!g_by_target || (same && !g_spans.empty())) return;
  if (!g_spans.empty()) glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
  TargetSpan span{framebuffer, w, h, pass, 0};
  glGenQueries(1, &span.query);
  glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, span.query);
  g_spans.push_back(span);
}

uint64_t PixelBytes(GLsizei w, GLsizei h) { return uint64_t(w > 0 ? w : 0) * uint64_t(h > 0 ? h : 0) * 4; }

template <typename F>
F Next(const char* name) {
  static_assert(sizeof(F) == sizeof(void*), "function pointer");
  void* sym = dlsym(RTLD_NEXT, name);
  if (!sym) {
    std::fprintf(stderr, "race_bench: the GL library has no %s\n", name);
    std::abort();
  }
  F f;
  __builtin_memcpy(&f, &sym, sizeof f);
  return f;
}

}  // namespace

extern "C" {

void glActiveTexture(GLenum unit) {
  static const auto next = Next<void (*)(GLenum)>("glActiveTexture");
  g_unit = unit - GL_TEXTURE0;
  next(unit);
}

void glBindTexture(GLenum target, GLuint texture) {
  static const auto next = Next<void (*)(GLenum, GLuint)>("glBindTexture");
  ++g_counts.texture_binds;
  if (GLuint* bound = BoundTexture(target)) {
    g_counts.same_texture_binds += *bound == texture;
    *bound = texture;
  }
  next(target, texture);
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
  static const auto next = Next<void (*)(GLsizei, const GLuint*)>("glDeleteTextures");
  // A deleted texture that was bound leaves name 0 bound.
  for (GLsizei i = 0; i < n; ++i)
    for (int u = 0; u < 8; ++u) {
      if (g_bound_2d[u] == textures[i]) g_bound_2d[u] = 0;
      if (g_bound_cube[u] == textures[i]) g_bound_cube[u] = 0;
    }
  next(n, textures);
}

void glBindProgramARB(GLenum target, GLuint program) {
  static const auto next = Next<void (*)(GLenum, GLuint)>("glBindProgramARB");
  ++g_counts.program_binds;
  GLuint& bound = g_bound_program[target == GL_FRAGMENT_PROGRAM_ARB ? 1 : 0];
  g_counts.same_program_binds += bound == program;
  bound = program;
  next(target, program);
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  static const auto next = Next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
  if (g_by_target) TargetChanged(g_framebuffer, g_viewport[0], g_viewport[1]);
  ++g_counts.draws;
  next(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  static const auto next = Next<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
  if (g_by_target) TargetChanged(g_framebuffer, g_viewport[0], g_viewport[1]);
  ++g_counts.draws;
  next(mode, count, type, indices);
}

void glBegin(GLenum mode) {
  static const auto next = Next<void (*)(GLenum)>("glBegin");
  if (g_by_target) TargetChanged(g_framebuffer, g_viewport[0], g_viewport[1]);
  ++g_counts.draws;
  next(mode);
}

void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  static const auto next = Next<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
  ++g_counts.uploads;
  g_counts.upload_bytes += data ? uint64_t(size) : 0;
  next(target, size, data, usage);
}

void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
  static const auto next = Next<void (*)(GLenum, GLintptr, GLsizeiptr, const void*)>("glBufferSubData");
  ++g_counts.uploads;
  g_counts.upload_bytes += uint64_t(size);
  next(target, offset, size, data);
}

void glTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                  GLenum type, const void* pixels) {
  static const auto next =
      Next<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>("glTexImage2D");
  ++g_counts.uploads;
  g_counts.upload_bytes += pixels ? PixelBytes(w, h) : 0;
  next(target, level, internal, w, h, border, format, type, pixels);
}

void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                     const void* pixels) {
  static const auto next =
      Next<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)>("glTexSubImage2D");
  ++g_counts.uploads;
  g_counts.upload_bytes += PixelBytes(w, h);
  next(target, level, x, y, w, h, format, type, pixels);
}

void glCopyTexSubImage2D(GLenum target, GLint level, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h) {
  static const auto next =
      Next<void (*)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei)>("glCopyTexSubImage2D");
  ++g_counts.uploads;
  g_counts.upload_bytes += PixelBytes(w, h);
  next(target, level, xo, yo, x, y, w, h);
}

void glBindFramebufferEXT(GLenum target, GLuint framebuffer) {
  static const auto next = Next<void (*)(GLenum, GLuint)>("glBindFramebufferEXT");
  next(target, framebuffer);
  TargetChanged(framebuffer, g_viewport[0], g_viewport[1]);
}

void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  static const auto next = Next<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
  next(x, y, w, h);
  TargetChanged(g_framebuffer, w, h);
}

}  // extern "C"

namespace {

int kFrames = 3600;  // --frames=N for a shorter look
constexpr double kBudgetMs = 1000.0 / 60.0;
constexpr int32_t kTimerFloor = 600;  // the attract timer is set back to its start below this

int64_t ClockUs(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool g_allow_load = false;
bool g_pixels_by_target = false;
constexpr int kFillQuads = 200;

bool Boot(benchmark::State& state, bool stress) {
  if (gamebench::Started()) {
    state.SkipWithError("one scene a process: choose it with --benchmark_filter");
    return false;
  }
  static testsupport::TempDir tree;
  if (!gamebench::StartOnSampleTree(state, "race_bench", tree,
                                    stress ? testsupport::BuildStressTree : testsupport::BuildSampleTree))
    return false;
  // The game's frame takes the window's events; the window itself shows only what it draws.
  glutDisplayFunc([] {});
  return true;
}

bool DemoOpen() { return GetCurrentMode() == MODE_ADVERTISE && GetAdvMode() == 2 && CheckEventOpen(EV_ADV) == 2; }
bool Running() { return GetAdvDemoViewForTest().progress == 22; }

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const size_t i = std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1) + 0.5));
  return sorted[i];
}

struct FrameSample {
  double wall_ms, logic_ms, render_ms;
};

// One frame as the game's loop runs it; the renderer's share is the scene passes and the swap.
int64_t g_drawn_cpu_us = 0;
void DrawnMark() { g_drawn_cpu_us = ClockUs(CLOCK_THREAD_CPUTIME_ID); }

FrameSample MeasuredFrame() {
  platform::NoteFrame(long(GetVsyncTimer()));  // numbered as RacerFrame numbers the others
  const int64_t wall0 = ClockUs(CLOCK_MONOTONIC), cpu0 = ClockUs(CLOCK_THREAD_CPUTIME_ID);
  RacerFrameOf(game_main, DrawnMark);
  const int64_t wall1 = ClockUs(CLOCK_MONOTONIC), cpu1 = ClockUs(CLOCK_THREAD_CPUTIME_ID);
  const ScenePassTimes& s = GetScenePassTimes();
  const int64_t render = (s.cpu_end_us - s.cpu_begin_us) + (cpu1 - g_drawn_cpu_us);
  return {(wall1 - wall0) / 1000.0, (cpu1 - cpu0 - render) / 1000.0, render / 1000.0};
}

// The load around the run, said on standard error and kept in the counters; false (and the run
// refused) above one per core unless allowed.
bool LoadAllowed(benchmark::State& state, double start, double end) {
  const int cores = loadguard::Cores();
  std::fprintf(stderr, "race_bench: load average %.2f at start, %.2f at end, %d cores%s\n", start, end, cores,
               g_allow_load ? " (--allow-load)" : "");
  state.counters["load_start"] = start;
  state.counters["load_end"] = end;
  state.counters["cores"] = cores;
  state.counters["allowed_load"] = g_allow_load ? 1 : 0;
  const std::string why = loadguard::Refusal(start, end, cores);
  if (why.empty() || g_allow_load) return true;
  state.SkipWithError((why + "; not reported (--allow-load reports it anyway)").c_str());
  return false;
}

// `frames` more frames with the fragments counted by target, said on standard error: where the
// frame's pixels go.
void PixelsByTarget(bool stress, int frames) {
  if (!fillmeter::HasPipelineStatistics()) return;
  g_spans.clear();
  g_by_target = true;
  TargetChanged(g_framebuffer, g_viewport[0], g_viewport[1]);
  for (int f = 0; f < frames && Running() && !platform::StopSignal(); ++f) {
    if (stress) racestress::Apply();
    MeasuredFrame();
  }
  glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
  g_by_target = false;
  std::map<std::pair<std::pair<GLuint, int>, std::pair<GLsizei, GLsizei>>, double> sum;
  double total = 0;
  for (const TargetSpan& span : g_spans) {
    GLuint64 n = 0;
    glGetQueryObjectui64v(span.query, GL_QUERY_RESULT, &n);
    glDeleteQueries(1, &span.query);
    sum[{{span.framebuffer, span.pass}, {span.w, span.h}}] += double(n) / frames;
    total += double(n) / frames;
  }
  g_spans.clear();
  std::fprintf(stderr, "race_bench: pixels a frame by target over %d frames (%.0f in all)\n", frames, total);
  for (const auto& t : sum)
    if (t.second > 0)
      std::fprintf(stderr, "  frame buffer %u, pass %d, viewport %dx%d: %.0f (%.1f%%)\n", t.first.first.first,
                   t.first.first.second, t.first.second.first, t.first.second.second, t.second, 100.0 * t.second / total);
}

void RaceRun(benchmark::State& state, bool stress) {
  if (benchstop::Stopped(state)) return;
  const double load_start = loadguard::LoadAverage();
  if (!LoadAllowed(state, load_start, load_start) || !Boot(state, stress)) return;
  // The next replay kind of attract step 2 is the player's run (kind 0).
  SetAdvSousaType(3);
  for (int f = 0; f < 20000 && !DemoOpen() && !benchstop::Stopped(state); ++f) RacerFrame();
  // The traffic cars' models load with the demo's own, so the run starts on the course road,
  // whose lanes take the cars (the demo loads no lanes for the branch).
  if (stress) racestress::LoadTrafficModels();
  for (int f = 0; f < 5000 && DemoOpen() && !Running() && !benchstop::Stopped(state); ++f) RacerFrame();
  if (state.error_occurred()) return;
  if (!Running() || GetAdvDemoViewForTest().sousa_type != 0) {
    state.SkipWithError("the play demo did not reach its running step");
    return;
  }
  if (stress) {
    racestress::LoadTrafficModels();  // again, should the demo have freed it: a set in hand is left alone
    int f = 0;
    for (; f < 3000 && Running() && !racestress::TrafficModelsReady() && !benchstop::Stopped(state); ++f) {
      if (GetCtrlTimer() < kTimerFloor) SetCtrlTimer(2700);
      RacerFrame();
    }
    if (state.error_occurred()) return;
    std::fprintf(stderr, "race_bench: the traffic model set loaded in %d frames\n", f);
    if (!racestress::TrafficModelsReady()) {
      state.SkipWithError("the traffic model set did not load");
      return;
    }
    racestress::OpenCourseObjects();
  }
  std::vector<FrameSample> frames;
  frames.reserve(kFrames);
  DriverCounts run;
  double prims = -1, pixels = -1, car_frames = 0, object_frames = 0;
  for (auto _ : state) {
    const DriverCounts start = Counts();
    DriverCounts bench_own;
    double total_ms = 0;
    fillmeter::PipelineCount count;
    count.Begin();
    while (int(frames.size()) < kFrames && Running() && !benchstop::Stopped(state)) {
      if (GetCtrlTimer() < kTimerFloor) SetCtrlTimer(2700);
      if (stress) {
        // The top-ups are the bench's own work: their calls are not the frame's.
        const DriverCounts before = Counts();
        racestress::Apply();
        bench_own += Counts() - before;
      }
      int cars = 0, objects = 0;
      racestress::Census(&cars, &objects);
      car_frames += cars;
      object_frames += objects;
      frames.push_back(MeasuredFrame());
      total_ms += frames.back().wall_ms;
    }
    count.End(&prims, &pixels);
    run = Counts() - start - bench_own;
    state.SetIterationTime(total_ms / 1000.0);
    if (state.error_occurred()) break;
  }
  if (state.error_occurred()) return;
  if (int(frames.size()) < kFrames) {
    state.SkipWithError("the demo ended before the run did");
    return;
  }
  if (g_pixels_by_target) PixelsByTarget(stress, 30);
  if (benchstop::Stopped(state)) return;
  const double fill_rate = fillmeter::MeasureFillRate(kScreenWidth, kScreenHeight, kFillQuads);
  if (!LoadAllowed(state, load_start, loadguard::LoadAverage())) return;
  std::vector<double> wall;
  double logic = 0, render = 0;
  int over = 0;
  for (const FrameSample& f : frames) {
    wall.push_back(f.wall_ms);
    logic += f.logic_ms;
    render += f.render_ms;
    over += f.wall_ms > kBudgetMs;
  }
  std::sort(wall.begin(), wall.end());
  const double n = double(frames.size());
  state.counters["frames"] = n;
  state.counters["p50_ms"] = Percentile(wall, 0.50);
  state.counters["p99_ms"] = Percentile(wall, 0.99);
  state.counters["p999_ms"] = Percentile(wall, 0.999);
  state.counters["max_ms"] = wall.back();
  state.counters["over_pct"] = 100.0 * over / n;
  state.counters["logic_ms"] = logic / n;
  state.counters["render_ms"] = render / n;
  state.counters["layer_calls"] = double(run.layer_calls) / n;
  state.counters["program_binds"] = double(run.program_binds) / n;
  state.counters["texture_binds"] = double(run.texture_binds) / n;
  state.counters["draws"] = double(run.draws) / n;
  state.counters["same_program_binds"] = double(run.same_program_binds) / n;
  state.counters["same_texture_binds"] = double(run.same_texture_binds) / n;
  state.counters["uploads"] = double(run.uploads) / n;
  state.counters["upload_kb"] = double(run.upload_bytes) / 1024.0 / n;
  state.counters["cars"] = car_frames / n;
  state.counters["objects"] = object_frames / n;
  state.counters["prims"] = prims < 0 ? -1 : prims / n;
  state.counters["pixels"] = pixels < 0 ? -1 : pixels / n;
  state.counters["fill_mpx_s"] = fill_rate / 1e6;
  state.counters["fill_pct"] = pixels < 0 || fill_rate <= 0 ? -1 : 100.0 * (pixels / n) / (fill_rate * kBudgetMs / 1000.0);
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.counters["threads"] = threads ? std::atof(threads) : -1;
  state.SetLabel(std::string(stress ? "stress " : "demo ") + std::to_string(kScreenWidth) + "x" +
                 std::to_string(kScreenHeight));
}

void BM_RaceDemo(benchmark::State& state) { RaceRun(state, false); }
void BM_RaceStress(benchmark::State& state) { RaceRun(state, true); }
// One scene a process: start-up happens once (--benchmark_filter picks the scene).
BENCHMARK(BM_RaceDemo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RaceStress)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// --allow-load: report a run even when the machine's load was above one per core (the figures are
// then not comparable with a quiet machine's, and the counters say so). --frames=N: measure N
// frames instead of 3,600. --pixels-by-target: after the run, 30 more frames with the pixels
// counted by frame buffer and viewport, said on standard error.
int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--allow-load")
      g_allow_load = true;
    else if (arg == "--pixels-by-target")
      g_pixels_by_target = true;
    else if (arg.rfind("--frames=", 0) == 0 && std::atoi(arg.c_str() + 9) > 0)
      kFrames = std::atoi(arg.c_str() + 9);
    else
      argv[kept++] = argv[i];
  }
  argv[kept] = nullptr;
  return gamebench::Main(kept, argv);
}
