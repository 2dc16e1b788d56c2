// The viewer loading one model set of 50,000 vertices (ten objects of 5,000, packed normals) and 20
// textures of 256x256: file read, both inflations, the checks, the texture uploads, the object
// table and the normal rewrite, then the free. Needs the headless X server (DISPLAY) for OpenGL.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/memory.h"
#include "testsupport/gl_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/plinth_xmt_writer.h"
#include "tools/plinth/xmt_loader.h"

namespace {

using namespace testsupport;

constexpr int kKind = 15;

void BM_ViewerLoadSet(benchmark::State& state) {
  if (!EnsureGL()) {
    state.SkipWithError("no OpenGL display");
    return;
  }
  hmmInit();
  TempDir dir;
  dir.Write(std::string("data/") + plinth::fileInfo[kKind].mdlFileName, BuildXmtFile(ViewerBigSet()));
  char old[4096];
  if (!getcwd(old, sizeof old) || chdir(dir.path().c_str()) != 0) {
    state.SkipWithError("no working folder");
    return;
  }
  // The loader's lines go to /dev/null while it runs; the report needs standard output back.
  std::fflush(stdout);
  int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  for (auto _ : state) {
    if (plinth::ReadXmtset(kKind, 0) != 1) state.SkipWithError("set not loaded");
    plinth::FreeObjectData(0);
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(null);
  if (chdir(old) != 0) state.SkipWithError("working folder lost");
}
BENCHMARK(BM_ViewerLoadSet)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
