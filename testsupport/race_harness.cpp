// The headless race (see testsupport/race_harness.h).
#include "testsupport/race_harness.h"

#include <cstring>
#include <vector>

#include "cabinet/arcade.h"
#include "cabinet/credit.h"
#include "cabinet/io.h"
#include "car/car.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "platform/board/jvs_input.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "select/select.h"
#include "testsupport/car_rig.h"
#include "traffic/traffic.h"

namespace testsupport {

namespace {
constexpr EvFuncID kEvCameraBehaviour = 19;
}  // namespace

RaceHarness::~RaceHarness() { Stop(); }

bool RaceHarness::Start(const RaceSetup& s) {
  Stop();
  started_ = true;
  StartRoadServices(dir_);
  if (!io_.Start(1, false)) {
    why_ = "the board layer did not start";
    return false;
  }
  if (!SetScript(s.script)) return false;
  simJvsInputAttach(io_.board(), &script_);

  // The course, loaded as the area task loads a stage's collision set.
  if (!LoadRoadSlot0(dir_, s.course, "race_course.bin", &why_)) return false;

  // What the race start leaves behind: the selection, the game timer, the countdown over.
  SetSelCarKind(s.kind);
  SetSelCarColor(int8_t(s.colour));
  evwork_sel.mission = int8_t(s.mission);
  SetGameTimer(s.game_timer);
  pending::Settings().now_stage = s.stage;
  if (s.stage_unique >= 0) {
    const std::vector<int32_t> unique(15, s.stage_unique);
    SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
  }
  SetStartUpTimer(0);

  InitEventControl();
  InitModeControl();
  EventOpen(EV_SOUND, 29);
  InitPlCarInitValTblPtr();
  EventOpenPlCar();
  if (s.camera) EventOpen(EV_CAMERA, kEvCameraBehaviour);
  RequestMode(MODE_GAME);
  Frame();
  if (CheckEventOpen(EV_CAR01) != 2) {
    why_ = "the player's car did not open";
    return false;
  }
  return true;
}

bool RaceHarness::SetScript(const std::string& text) {
  std::string error;
  if (script_.Parse(text, &error)) return true;
  why_ = "input script: " + error;
  return false;
}

uint32_t RaceHarness::script_frame() const { return simJvsInputFrame(); }

void RaceHarness::Frame() {
  ReadIO();
  CheckCredit();
  ArcadeServer();
  ModeControl();
  EventControl();
  if (before_traffic_) before_traffic_();
  EnemyManage();
  FileLoad_Ctrl(nullptr);
  ArcadeIdle();
}

void RaceHarness::Frames(int n) {
  for (int i = 0; i < n; ++i) Frame();
}

tagEVWORK_CAR& RaceHarness::car() { return *static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01)); }

void RaceHarness::Stop() {
  if (!started_) return;
  EventCloseImmediate(EV_CAR01);
  EventCloseImmediate(EV_CAMERA);
  EventCloseImmediate(EV_SOUND);
  InitEventControl();
  InitModeControl();
  simJvsInputAttach(io_.board(), nullptr);
  io_.Stop();
  StopRoadServices();
  SetGameTimer(0);
  pending::Settings().now_stage = 0;
  SetStageUniqueForTest(nullptr, 0);
  before_traffic_ = nullptr;
  started_ = false;
}

}  // namespace testsupport
