// The viewer drawing the 50,000-vertex fixture set (ten triangle strips of 4,998 triangles,
// textured, lit) at 640x480: frames per second for all ten objects (about 50,000 triangles) and
// for four (about 20,000, the size the viewer must show at 60 frames a second), each with the
// fixed function and with the assembly shader pair. Needs the headless X server (DISPLAY).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "core/memory.h"
#include "testsupport/gl_env.h"
#include "testsupport/plinth_xmt_writer.h"
#include "testsupport/temp_dir.h"
#include "testsupport/viewer_pair.h"
#include "tools/plinth/shader.h"
#include "tools/plinth/xmt_draw.h"
#include "tools/plinth/xmt_loader.h"

namespace {

using namespace testsupport;

constexpr int kKind = 15;

struct Loaded {
  bool ok = false;
  ShaderAsmContext pair;
  Loaded() {
    if (!EnsureGL()) return;
    hmmInit();
    TempDir dir;
    dir.Write(std::string("data/") + plinth::fileInfo[kKind].mdlFileName, BuildXmtFile(ViewerBigSet()));
    char old[4096];
    if (!getcwd(old, sizeof old) || chdir(dir.path().c_str()) != 0) return;
    std::fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    ok = plinth::ReadXmtset(kKind, 0) == 1;
    LoadViewerPair(&pair);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    if (chdir(old) != 0) ok = false;
  }
};

Loaded& Set() {
  static Loaded l;
  return l;
}

// state.range(0): objects drawn; state.range(1): shading on.
void BM_ViewerDrawSet(benchmark::State& state) {
  Loaded& l = Set();
  if (!l.ok) {
    state.SkipWithError("no OpenGL display or set not loaded");
    return;
  }
  const uint32_t objects = uint32_t(state.range(0));
  plinth::s_shader_context = &l.pair;
  plinth::shadeFlag = int(state.range(1));
  glViewport(0, 0, 640, 480);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 100, -1, 50, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLfloat light[4] = {15, 20, 10, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);
  glEnable(GL_DEPTH_TEST);
  auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int pass = 0; pass < 2; ++pass) {
      plinth::SetAlphaRenderState(pass);
      for (uint32_t i = 0; i < objects; ++i) plinth::drawObject(i, pass);
    }
    glFinish();
  };
  // Untimed frames first: the driver builds its programs for this state on the first ones.
  for (int i = 0; i < 30; ++i) frame();
  for (auto _ : state) frame();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles"] = double(objects * 4998);
  l.pair.end();
  plinth::s_shader_context = nullptr;
  plinth::shadeFlag = 0;
  glDisable(GL_LIGHTING);
}
BENCHMARK(BM_ViewerDrawSet)
    ->Args({10, 0})
    ->Args({10, 1})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
