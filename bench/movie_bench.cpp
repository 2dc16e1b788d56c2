// One movie frame through the game's movie tasks on the headless display: decoded by the kit,
// converted into the shared buffer and uploaded into the movie's texture. A 30-frame-a-second movie
// shows a new frame every second service, so one iteration is two frames of the game: one decode,
// two conversions and uploads. Targets on this machine: under 4 ms for the attract movie at
// 640 x 448, under 1 ms for the effect movie at 320 x 176.
#include <benchmark/benchmark.h>

#include "core/event.h"
#include "core/memory.h"
#include "platform/kit/adxf.h"
#include "sound/sound.h"
#include "sprite/sprite.h"
#include "testsupport/gl_env.h"
#include "testsupport/movie_writer.h"
#include "testsupport/temp_dir.h"

namespace {

void Frame() {
  EventControl();
  SoundIdle();
  reset_sprite_buffer();
}

void Run(benchmark::State& state, EventID slot, EvFuncID behaviour, const char* file, int width, int height,
         void (*start)()) {
  if (!testsupport::EnsureGL()) {
    state.SkipWithError("no OpenGL display");
    return;
  }
  testsupport::TempDir dir;
  testsupport::MovieSpec m;
  m.width = width;
  m.height = height;
  m.seconds = 4;
  dir.Write(file, testsupport::WriteMovie(m));
  kitfs::SetRootDir(dir.path());
  kitfs::SetSyncMode(true);
  hmmInit();
  init_sprite();
  InitEventControl();
  InitSofdec();
  EventOpen(slot, behaviour);
  Frame();
  start();
  Frame();
  Frame();
  for (auto _ : state) {
    Frame();
    Frame();
  }
  EventCloseAll();
  Frame();
  QuitMovie();
  FinishSofdec();
  finish_sprite();
  kitfs::SetSyncMode(false);
  kitfs::SetRootDir(".");
}

void BM_AttractMovieFrame640x448(benchmark::State& state) {
  Run(state, EV_MOVIE, 30, movie_filename[0], 640, 448, [] { StartMovieLoop(0, 1); });
}
BENCHMARK(BM_AttractMovieFrame640x448)->Unit(benchmark::kMillisecond);

void BM_EffectMovieFrame320x176(benchmark::State& state) {
  Run(state, EV_EFCT_MOV, 35, movie_filename_fx[0], 320, 176, [] { EfctMovieStartMovie(0, 1); });
}
BENCHMARK(BM_EffectMovieFrame320x176)->Unit(benchmark::kMillisecond);

}  // namespace
