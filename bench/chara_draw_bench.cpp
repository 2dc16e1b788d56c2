// Characters drawn per frame: three cut-scene figures (skinned legs and neck, rigid torso, head and
// arms, both hands, a morphing face with eyes) opened as the cut scenes open them, stepped and
// drawn in scene pass 5 into the off-screen target of the build's screen size (800 x 480 by
// default) on the software renderer; beside it the same frame without characters. The counter
// budget_pct is the characters' share of a 60 Hz frame. Needs the headless X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <chrono>

#include "chara/chara.h"
#include "chara/rob_disp.h"
#include "core/event.h"
#include "render/dx_matrix.h"
#include "render/xmtset.h"
#include "testsupport/scene_host.h"
#include "tests/chara/rob_fixture.h"

namespace {

using namespace testsupport;

constexpr double kFrameBudgetMs = 1000.0 / 60.0;

bool StartHost(SceneHost* host, benchmark::State& state) {
  if (!host->Start()) {
    state.SkipWithError(host->why().c_str());
    return false;
  }
  CharaFigures figures = charatest::WriteFigureFiles(host->dir(), {13, 14, 15});
  if (!charatest::LoadFigureTables() || !host->LoadModelSet(201, figures.model_sets[201])) {
    state.SkipWithError("the figures did not load");
    return false;
  }
  host->PlaceCamera({0.2f, 0.9f, 2.6f}, {0.2f, 0.9f, 0.0f}, 40);
  return true;
}

// Runs frames and gives the mean milliseconds a frame.
double TimeFrames(benchmark::State& state, SceneHost* host) {
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    host->RunFrames(1);  // ends with glFinish: the renderer's part counts
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  return state.iterations() ? total / double(state.iterations()) : 0.0;
}

void BM_EmptyFrame(benchmark::State& state) {
  SceneHost host;
  if (!StartHost(&host, state)) return;
  const double ms = TimeFrames(state, &host);
  state.counters["budget_pct"] = 100.0 * ms / kFrameBudgetMs;
  FreeObjectDataBase();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

void BM_ThreeCharactersFrame(benchmark::State& state) {
  SceneHost host;
  if (!StartHost(&host, state)) return;
  const float xs[3] = {-0.6f, 0.2f, 0.9f};
  tagEvWorkRobot* cast[3] = {};
  for (int k = 0; k < 3; ++k) {
    const EventID id = EventOpenRob();
    cast[k] = static_cast<tagEvWorkRobot*>(GetEventWork(id));
    robSetChara(cast[k], static_cast<signed char>(13 + k));
    robSetScreenClip(cast[k], 0);
    mxPushUnitMatrix();
    mxTranslate(xs[k], 0, 0);
    robSetBaseMatrix(cast[k], nullptr);
    mxPopMatrix();
  }
  set_rob_face(cast[0], uint32_t(GetObjId_map(FigureSecondFace(13).c_str())), 30);
  const double ms = TimeFrames(state, &host);
  state.counters["budget_pct"] = 100.0 * ms / kFrameBudgetMs;
  for (tagEvWorkRobot* r : cast) Rob_Dest(r);
  FreeObjectDataBase();
}
BENCHMARK(BM_ThreeCharactersFrame)->Unit(benchmark::kMillisecond);

}  // namespace
