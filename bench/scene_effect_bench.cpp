// The scene effects' cost a frame at the build's screen size (800 x 480 by default): a lit road of
// 800 triangles drawn in pass 3 with no effect, with cloud cover, the projected shadow and the head
// lights together, and with the lens flare (its glow, sun disc, occlusion test and elements). Each
// frame includes the fixed cost of the scene passes (bench/scene_bench.cpp measures that alone);
// the effects' cost is the difference to the "none" row. Needs the headless X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/event.h"
#include "course/course.h"
#include "render/draw_queue.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/ps_combiner.h"
#include "render/scene_effect.h"
#include "render/xmt_format.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/scene_effect_textures.h"
#include "testsupport/scene_host.h"

namespace {

using namespace testsupport;

constexpr int kRoadSet = 185;

void RoadDisp(void*) {
  mxPushUnitMatrix();
  DrawObject_Internal(xmtMakeId(kRoadSet, 0), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

void BM_SceneEffectFrame(benchmark::State& state) {
  SceneHost host;
  if (!host.Start()) {
    state.SkipWithError(host.why().c_str());
    return;
  }
  XmtModelSet road;
  road.objects = {LitSquareObject(20, 20, LitColor(0.6f, 0.6f, 0.6f))};
  if (!host.LoadModelSet(kRoadSet, road) || !host.LoadSpriteSet(kCloudSet, CloudSetFile()) ||
      !host.LoadSpriteSet(kHeadLightPatternSet, HeadLightPatternSetFile())) {
    state.SkipWithError(host.why().c_str());
    return;
  }
  host.RunTask(100, {nullptr, nullptr, RoadDisp, nullptr, nullptr}, 1u << 3);
  host.PlaceCamera({0, 2, 10}, {0, 2, 0}, 50);
  // The sun a little right of and above the view's centre, for the flare.
  const _D3DVECTOR3 dir = {-0.24f, -0.14f, 0.96f};
  float pitch = 0, yaw = 0;
  Vec2Rad(&pitch, &yaw, &dir);
  host.PlaceSun(pitch, yaw);
  for (int env = 1; env <= 2; ++env) SetLightDistance(env, LIGHT_SUN, 0, 1000.0f);
  SetSunDirection();
  evwork_camera.flare_factor = evwork_camera.flare_factor_start = 1.0f;
  mxGetUnitMatrix(&evwork_car[0].disp_matrix);
  EventOpen(388, 50);
  SetCloudCoverTexture(kCloudSet << 16 | kCloudTexture);
  psSetLocalConstant(2, 0x80000000u, 0);
  host.RunFrames(1);
  evwork_scnefc.flags = uint32_t(state.range(0));
  host.RunFrames(2);
  for (auto _ : state) host.RunFrames(1);  // ends with glFinish: the GPU's part counts
  evwork_scnefc.flags = 0;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SceneEffectFrame)
    ->ArgName("bits")
    ->Arg(0)                                                 // none
    ->Arg(SCNEFC_CLOUD_COVER | SCNEFC_SHADOW | SCNEFC_HEAD_LIGHT)  // 13
    ->Arg(SCNEFC_LENS_FLARE)                                 // 2
    ->Unit(benchmark::kMillisecond);

}  // namespace
