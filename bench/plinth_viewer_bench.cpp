// The model viewer's whole frame (clear, camera, light, the car of set 1 in both passes, the
// buffer swap) on the sample tree's files, as `plinth -a` draws it at 640x480: frames a second
// with shading off and on. The target is the game mode's 60. Needs the headless X server.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <GL/freeglut.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/memory.h"
#include "testsupport/gl_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/viewer_tree.h"
#include "tools/plinth/shader.h"
#include "tools/plinth/viewer.h"
#include "tools/plinth/xmt_draw.h"
#include "tools/plinth/xmt_loader.h"

namespace {

struct Viewer {
  bool ok = false;
  std::unique_ptr<ShaderBase> pair;
  Viewer() {
    if (!testsupport::EnsureGL()) return;
    testsupport::ResizeGLWindow(640, 480);
    hmmInit();
    testsupport::TempDir dir;
    if (!testsupport::WriteViewerSampleFiles(dir.path())) return;
    char old[4096];
    if (!getcwd(old, sizeof old) || chdir(dir.path().c_str()) != 0) return;
    std::fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    plinth::ResetViewerState();
    ok = plinth::ReadXmtset(1, 0) == 1;
    pair.reset(plinth::BuildShaderPair(plinth::ShaderKind::kAsm));
    ok = plinth::loadCubemapTexture("room.bin", 128, 128) == 0 && ok;
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    if (chdir(old) != 0) ok = false;
  }
};

Viewer& Get() {
  static Viewer v;
  return v;
}

// state.range(0): shading on.
void BM_ViewerFrame(benchmark::State& state) {
  Viewer& v = Get();
  if (!v.ok) {
    state.SkipWithError("no OpenGL display or the sample files did not load");
    return;
  }
  plinth::s_shader_context = v.pair.get();
  plinth::shadeFlag = int(state.range(0));
  glEnable(GL_DEPTH_TEST);
  auto frame = [] {
    plinth::DrawFrame();
    glutSwapBuffers();
    glFinish();
  };
  // Untimed frames first: the driver builds its programs for this state on the first ones.
  for (int i = 0; i < 30; ++i) frame();
  for (auto _ : state) frame();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  v.pair->end();
  plinth::s_shader_context = nullptr;
  plinth::shadeFlag = 0;
}
BENCHMARK(BM_ViewerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
