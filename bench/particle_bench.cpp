// Particles: a frame of 2,000 live particles over the four draw kinds (500 each: squares, sorted
// quads, point sprites, point sprites from a texture table), updated by their callbacks and drawn
// by a task in scene pass 6 into the off-screen target of the build's screen size (800 x 480 by
// default); the update alone; and the far-first sort of 512 quads. A frame includes the fixed
// cost of the scene passes (bench/scene_bench.cpp measures that alone). Needs the headless X
// server (DISPLAY) for the frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "render/particle.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/scene_host.h"

namespace {

using namespace testsupport;

constexpr int kPerKind = 500;

// Drifts and stays alive: the callbacks' cost without deaths changing the count.
void Drift(_NLpart_base* p, _NLpartsrc*) {
  for (int k = 0; k < 3; ++k) p->pos[k] += p->vero[k];
  if (p->pos[1] > 3.0f) p->pos[1] -= 6.0f;
}

void Born(_NLpart_base* p, _NLpartsrc*) {
  p->flag = kNLPartOn;
  p->func = Drift;
}

std::vector<_NLpart_rect> g_rects(kPerKind), g_sprites(kPerKind);
std::vector<_NLpart_quad> g_quads(kPerKind);
std::vector<_NLpart_texchg> g_table_sprites(kPerKind);
D3DTexture* g_table[2];

void Fill(int n) {
  nlParticleSetPos(n, 0, 0, 0, 1.5f, 1.0f, 1.5f);
  nlParticleSetVero(n, 0, 0.01f, 0, 0.002f, 0.002f, 0.002f);
  nlParticleSetFreq(n, 1.0f);
  nlParticleSetFunc(n, Born);
  nlParticleSwitch(n, 1);
  for (int i = 0; i < kPerKind; ++i) nlParticleBorn(nlParticleGetWork(n));
}

// Textures only with a renderer started (they are set up through OpenGL).
void SetUpSources(bool textures) {
  nlParticleInit();
  nlParticleSetBuff(1, kPerKind, NL_PART_DRAW_RECT, g_rects.data(), sizeof(_NLpart_rect));
  if (textures) nlParticleSetTex(1, 0, 0, 0, get_model_texture(0x57005E));
  for (auto& r : g_rects) r.size = 1.0f;
  nlParticleSetSize(1, 0.05f, 0.05f);
  nlParticleSetBuff(4, kPerKind, NL_PART_DRAW_QUAD, g_quads.data(), sizeof(_NLpart_quad));
  if (textures) nlParticleSetTex(4, 0, 0, 0, get_model_texture(0x570062));
  for (auto& q : g_quads) q.size = 0.3f;
  nlParticleSetBuff(3, kPerKind, NL_PART_DRAW_SPRITE, g_sprites.data(), sizeof(_NLpart_rect));
  if (textures) nlParticleSetTex(3, 0, 0, 0, get_model_texture(0x57005D));
  nlParticleSetSize(3, 8, 8);
  nlParticleSetBuff(9, kPerKind, NL_PART_DRAW_SPRITE2, g_table_sprites.data(), sizeof(_NLpart_texchg));
  if (textures) {
    g_table[0] = get_model_texture(0x57005C);
    g_table[1] = get_model_texture(0x570060);
    nlParticleSetTexTable(9, g_table, 2);
  }
  nlParticleSetSize(9, 24, 24);
  for (int n : {1, 3, 4, 9}) Fill(n);
  for (int i = 0; i < kPerKind; ++i) g_table_sprites[size_t(i)].tex_idx = int16_t(i & 1);
}

void ParticleDisp(void*) { nlParticleDraw(); }
void ParticleCtrl(void*) { nlParticleCtrl(); }

void BM_ParticleFrame2000(benchmark::State& state) {
  SceneHost host;
  if (!host.Start()) {
    state.SkipWithError(host.why().c_str());
    return;
  }
  host.PlaceCamera({0, 2, 8}, {0, 0, 0}, 50);
  SetUpSources(true);
  host.RunTask(398, {nullptr, ParticleCtrl, ParticleDisp, nullptr, nullptr}, 1u << 6);
  for (auto _ : state) host.RunFrames(1);  // ends with glFinish: the GPU's part counts
  int drawn = 0;
  for (int n : {1, 3, 4, 9}) drawn += nb_disp_particle[n];
  state.counters["drawn"] = drawn;
  nlParticleInit();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParticleFrame2000)->Unit(benchmark::kMicrosecond);

void BM_ParticleUpdate2000(benchmark::State& state) {
  SetUpSources(false);
  for (auto _ : state) nlParticleCtrl();
  nlParticleInit();
  state.SetItemsProcessed(state.iterations() * 4 * kPerKind);
}
BENCHMARK(BM_ParticleUpdate2000)->Unit(benchmark::kMicrosecond);

void BM_QuadSort512(benchmark::State& state) {
  std::vector<QuadSort> entries(512);
  std::srand(7);
  for (QuadSort& e : entries) e.w = float(std::rand() % 10000) / 100.0f;
  for (auto _ : state) {
    std::copy(entries.begin(), entries.end(), quadsort_buf);
    std::sort(quadsort_buf, quadsort_buf + 512);
    benchmark::DoNotOptimize(quadsort_buf[0].w);
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_QuadSort512)->Unit(benchmark::kMicrosecond);

}  // namespace
