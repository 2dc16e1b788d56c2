// Drawing 2,000 visible nodes of the drawing tests' fixture set (opaque, alpha-tested, blended and
// two-level objects) through the deferred queue at the build's screen size: frames per second and
// the program-layer calls (program binds, constants, attribute arrays) per frame. The same quads
// drawn by a plain fixed-function loop that sets every binding, pointer and matrix for every node
// give the rate to beat. Needs the headless X server (DISPLAY); run it from the build folder, whose
// "./shader/" holds the generated programs.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/gl/nvgl.h"
#include "tests/render/draw_fixture.h"

namespace {

using namespace drawfx;

constexpr int kCols = 50, kRows = 40;  // 2,000 nodes
constexpr float kDepth = -60;

struct Place {
  int obj;
  float x, y;
};

std::vector<Place> Grid() {
  std::vector<Place> p;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      p.push_back({(r * kCols + c) % 5, -30.0f + c * 60.0f / kCols, -20.0f + r * 40.0f / kRows});
  return p;
}

struct World {
  TempDir dir;
  bool ok = false;
  World() {
    if (!EnsureGL()) return;
    StartDrawLoaders(dir.path());
    InitDirectX();
    dir.Write(GetXmtFileName(kSet), BuildXmtFile(FixtureSet()));
    LoadXmtsetObjectRequestOpen(kSet, HMM_CS);
    for (int i = 0; i < 2000 && !LoadXmtsetObjectRequestIsDoneAll(); ++i) {
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
    ok = GetXmtLoadCondition(kSet) == 1;
    SetFixedCamera();
  }
};

World& TheWorld() {
  static World w;
  return w;
}

void QueueFrame(const std::vector<Place>& grid) {
  for (const Place& p : grid) {
    mxPushMatrix();
    mxUnitMatrix();
    mxTranslate(p.x, p.y, kDepth);
    DrawObject_Internal(Id(p.obj), 0, nullptr, nullptr, 0, 0);
    mxPopMatrix();
  }
  DrawStoredModel_Execute(nullptr);
}

void BM_DrawQueue(benchmark::State& state) {
  if (!TheWorld().ok) {
    state.SkipWithError("no OpenGL display or fixture set not loaded");
    return;
  }
  const std::vector<Place> grid = Grid();
  // One frame recorded, outside the timing: the calls the program layer saw.
  nvglClearCallLog();
  nvglRecord(true);
  QueueFrame(grid);
  nvglRecord(false);
  const double calls = double(nvglCallLog().size());
  nvglClearCallLog();
  for (auto _ : state) {
    ClearBuffer(1);
    QueueFrame(grid);
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["layer_calls_per_frame"] = calls;
  state.counters["nodes"] = double(grid.size());
}
BENCHMARK(BM_DrawQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every node sets its matrices, buffers, pointers, texture and colour again.
void BM_PlainGLLoop(benchmark::State& state) {
  if (!TheWorld().ok) {
    state.SkipWithError("no OpenGL display or fixture set not loaded");
    return;
  }
  const std::vector<Place> grid = Grid();
  const float t = std::tan(25.0f * 3.14159265f / 180.0f);
  const XMTOBJECT* objs[5];
  for (int o = 0; o < 5; ++o) objs[o] = GetXmtObject(Id(o));
  const D3DTexture* tex = get_model_texture(Id(0));
  for (auto _ : state) {
    ClearBuffer(1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.1 * t * 4 / 3, 0.1 * t * 4 / 3, -0.1 * t, 0.1 * t, 0.1, 4000);
    glMatrixMode(GL_MODELVIEW);
    for (const Place& p : grid) {
      const XMTOBJECT* o = objs[p.obj];
      const XMTVTXBUF& b = o->buffer_table[0];
      glLoadIdentity();
      glTranslatef(p.x, p.y, kDepth);
      glBindBuffer(GL_ARRAY_BUFFER, b.name[0]);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.name[4]);
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_COLOR_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glVertexPointer(3, GL_FLOAT, b.stride, nullptr);
      glColorPointer(4, GL_UNSIGNED_BYTE, b.stride, reinterpret_cast<const void*>(24));
      glTexCoordPointer(2, GL_FLOAT, b.stride, reinterpret_cast<const void*>(28));
      const bool textured = p.obj == kGreenTested;
      if (textured) glEnable(GL_TEXTURE_2D); else glDisable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, textured && tex ? tex->Lock : 0);
      const bool blended = p.obj == kBlue || p.obj == kYellow;
      if (blended) glEnable(GL_BLEND); else glDisable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(blended ? GL_FALSE : GL_TRUE);
      const MaterialColor& c = o->mat_colors[0];
      glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c.emissive);
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["nodes"] = double(grid.size());
}
BENCHMARK(BM_PlainGLLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
