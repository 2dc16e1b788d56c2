// The race characters' control step, per frame, with the sample tree's skeletons, strands and
// motion files: the driver following a swinging wheel, the heroine reacting to passes and off-road
// episodes with her voice steps, and the flag man cycling his list with his flag stepped on his
// hand. Against the logic budget of 2 ms a frame (60 frames a second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "car/car.h"
#include "car/car_work.h"
#include "chara/chara.h"
#include "chara/cloth.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "platform/kit/adxf.h"
#include "render/dx_matrix.h"
#include "render/xmtset.h"
#include "testsupport/chara_figure_writer.h"
#include "testsupport/chara_writer.h"
#include "testsupport/object_db_writer.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace testsupport;

// The race loader's motion files: the driver's, the flag man's and the heroine's.
constexpr int32_t kFiles[] = {6, 32, 33, 34, 35, 36, 37, 38, 39};

// The character files below a fresh data root, loaded as the start-up and the race loader load them.
struct CharaData {
  TempDir dir;
  CharaData() {
    CharaFigures figures = MakeCharaFigures({3, 4, 5, 6, 9, 10, 11, 12});
    dir.Write("media/bone.bin", SampleBoneFile());
    dir.Write("media/chrset.bin", CharaFigureChrset());
    dir.Write("media/motdata_table.bin", SampleMotionTable());
    for (const auto& f : figures.files) dir.Write("media/" + CharaFigureFileName(f.first), CharaFile(f.second));
    dir.Write("data/object_db_bin.gz", BuildObjectDbFile(figures.names));
    for (int32_t f : kFiles) dir.Write(SampleMotionPath(f), SampleMotionFileBytes(f));
    testsupport::StartLoader(dir.path());
    FileLoadSetNoTimeLimitBgFlag(1);
    InitXmtset();
    mxInitMatrix();
    InitModeControl();
    InitEventControl();
    InitMotionSystem();
    MakeRobDataTable2();
    InitLoadObjectDataBase();
    for (int i = 0; i < 1000 && LoadObjectDataBase(); ++i) FileLoad_Ctrl(nullptr);
    for (int32_t f : kFiles) ReadMotionDataRequestOpen(f, HMM_MAIN);
    for (int i = 0; i < 5000 && !ReadMotionDataRequestIsDoneAll(); ++i) FileLoad_Ctrl(nullptr);
  }
};

CharaData& Data() {
  static CharaData data;
  return data;
}

// The player's car at rest at the origin, in the main game mode after the countdown.
tagEVWORK_CAR& RestingCar() {
  Data();
  SetGameMode(1);
  SetStartUpTimer(0);
  tagEVWORK_CAR& car = evwork_car[0];
  std::memset(static_cast<void*>(&car), 0, sizeof car);
  mxGetUnitMatrix(&car.disp_matrix);
  mxGetUnitMatrix(&car.vibrate_matrix);
  return car;
}

void BM_DriverCtrl(benchmark::State& state) {
  tagEVWORK_CAR& car = RestingCar();
  tagEvWorkRobot* driver = &evwork_rob[0];
  RobDriver_Init(driver);
  int frame = 0;
  for (auto _ : state) {
    car.steer_disp = int16_t(30000.0f * std::sin(0.02f * float(++frame)));
    RobDriver_Ctrl(driver);
    benchmark::DoNotOptimize(driver->base_mat);
  }
  RobDriver_Dest(driver);
  state.SetLabel("one frame; the logic budget is 2000 us");
}
BENCHMARK(BM_DriverCtrl)->Unit(benchmark::kMicrosecond);

void BM_HeroineCtrl(benchmark::State& state) {
  tagEVWORK_CAR& car = RestingCar();
  tagEvWorkRobot* heroine = &evwork_rob[1];
  RobHeroine_Init(heroine);
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    // Off the road for 400 frames of every 700 (her count and time lines), a pass every 250.
    car.body_kind = frame % 700 < 400 ? 0x4u : 0u;
    SetCarCondFlag(&car, frame % 250 == 0 ? kCarRankUp : 0u);
    RobHeroine_Ctrl(heroine);
    benchmark::DoNotOptimize(heroine->base_mat);
  }
  RobHeroine_Dest(heroine);
  state.SetLabel("one frame with the voice steps; the logic budget is 2000 us");
}
BENCHMARK(BM_HeroineCtrl)->Unit(benchmark::kMicrosecond);

void BM_FlagManCtrl(benchmark::State& state) {
  Data();
  SetGameVer(0);
  SetStartUpTimer(0);
  evwork_camera.eye[0] = 4.5f, evwork_camera.eye[1] = 1.5f, evwork_camera.eye[2] = -11.0f;
  evwork_camera.look[0] = 4.5f, evwork_camera.look[1] = 1.0f, evwork_camera.look[2] = -21.0f;
  tagEvWorkRobot* man = &evwork_rob[2];
  RobFlagMan_Init(man);
  for (auto _ : state) {
    RobFlagMan_Ctrl(man);
    benchmark::DoNotOptimize(flagman_cloth_vertex.data());
  }
  RobFlagMan_Dest(man);
  state.SetLabel("one frame with the flag; the logic budget is 2000 us");
}
BENCHMARK(BM_FlagManCtrl)->Unit(benchmark::kMicrosecond);

}  // namespace
