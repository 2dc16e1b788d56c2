// The head-up display in a main-game GAME frame with ten score popups showing: the CPU time of
// NaviPub_Disp (its requests queued; target under 0.1 ms), and of the 2D pass that draws those
// requests at the screen's size on the software renderer (target under 2 ms). The sample tree's
// display sets are loaded. Needs a display.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "car/car.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "core/testing.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/boot_tree.h"
#include "testsupport/gl_env.h"
#include "testsupport/temp_dir.h"

namespace {

CarSpecValue g_spec[100];

// The display's sets from the sample tree, the game in GAME of the main game, the player's car
// driving in fourth gear at 150 km/h.
bool SetUpHud(testsupport::TempDir* dir) {
  if (!testsupport::EnsureGL()) return false;
  const int32_t sets[] = {43, 44, 45, 68, GetMeterXst(1)};
  for (int32_t set : sets) {
    dir->Write(testsupport::BootSpriteSetPath(set, 0), testsupport::BootSpriteSetFile(set));
    dir->Write(testsupport::BootAnimationPath(set, 0), testsupport::BootAnimationFile(set));
  }
  dir->Write(testsupport::BootSpriteSetPath(0, 0), testsupport::BootSpriteSetFile(0));
  kitfs::SetRootDir(dir->path());
  kitfs::SetSyncMode(true);
  hmmInit();
  mxInitMatrix();
  init_sprite();
  FileLoad_Init(nullptr);
  InitXmtset();
  InitXstset();
  InitSpraniset();
  LoadXstsetSpriteRequestOpen(0, HMM_MAIN);
  for (int32_t set : sets) {
    LoadXstsetSpriteRequestOpen(set, HMM_CS);
    LoadSpraniRequestOpen(set, HMM_CS);
  }
  for (int i = 0; i < 2000 && !(LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll()); ++i) {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
  }
  if (!LoadXstsetSpriteRequestIsDoneAll() || !LoadSpraniRequestIsDoneAll()) return false;
  sprInitPrint();
  InitEventControl();
  InitModeControl();
  for (int m = 0; m < MODE_COUNT; ++m)
    SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))});
  RequestMode(MODE_GAME);
  ModeControl();
  SetGameMode(1);
  SetGameTimer(60 * 80);
  tagEVWORK_CAR& car = evwork_car[0];
  car.event_id = EV_CAR01;
  car.kind = 1;
  car.meter_kmh = 150.0f;
  car.gear = 4;
  car.rpm_disp = 6500;
  g_spec[56] = CarSpecValue::Int(6);
  car.spec = g_spec;
  NaviPub_Init(nullptr);
  return true;
}

// Ten live popups under the score line, topped up before they fade.
void KeepPopups() {
  if (GetScorePopup(0).life > 20) return;
  InitNaviPubScore();
  for (int i = 0; i < kScorePopups; ++i) AddScore(&evwork_car[0], nullptr, 1500 * (i + 1), GB_TYPE_OTHCAR);
}

void TearDownHud() {
  sprani_delete_all();
  FileLoadRequestCancelAll();
  kitfs::SetSyncMode(false);
  kitfs::SetRootDir(".");
  finish_sprite();
}

void BM_NaviPubDisp(benchmark::State& state) {
  testsupport::TempDir dir;
  if (!SetUpHud(&dir)) {
    state.SkipWithError("no display or no sets");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    KeepPopups();
    reset_sprite_buffer();
    state.ResumeTiming();
    NaviPub_Disp(nullptr);
  }
  reset_sprite_buffer();
  TearDownHud();
}
BENCHMARK(BM_NaviPubDisp)->Unit(benchmark::kMicrosecond);

void BM_NaviPubDraw2D(benchmark::State& state) {
  testsupport::TempDir dir;
  if (!SetUpHud(&dir)) {
    state.SkipWithError("no display or no sets");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    KeepPopups();
    reset_sprite_buffer();
    NaviPub_Disp(nullptr);
    glFinish();
    state.ResumeTiming();
    draw_entried_sprites();
    glFinish();
  }
  reset_sprite_buffer();
  TearDownHud();
}
BENCHMARK(BM_NaviPubDraw2D)->Unit(benchmark::kMillisecond);

}  // namespace
