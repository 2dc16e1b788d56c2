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
#include "render/scnenv.h"
#include "select/select.h"
#include "testsupport/boot_tree.h"
#include "testsupport/car_rig.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/short_course.h"
#include "testsupport/traffic_writer.h"
#include "traffic/traffic.h"

namespace testsupport {

namespace {
constexpr EvFuncID kEvCameraBehaviour = 19;
constexpr int32_t kAreaBehaviour = 66;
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
  if (s.short_course) {
    if (!LoadShortCourse(s.short_course_length)) return false;
  } else if (!LoadRoadSlot0(dir_, s.course, "race_course.bin", &why_)) {
    return false;
  }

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
  InitOsoManage();
  if (!s.objects.empty() && !LoadObjects(s.objects, s.object_dynamics)) return false;
  RequestMode(MODE_GAME);
  Frame();
  if (CheckEventOpen(EV_CAR01) != 2) {
    why_ = "the player's car did not open";
    return false;
  }
  if (s.short_course) EventOpen(EV_AREA, kAreaBehaviour);
  short_course_ = s.short_course;
  return true;
}

namespace {

// Steps a loader to its end with the file loader served; false when it does not end.
template <typename Step>
bool StepLoad(Step step) {
  for (int i = 0; i < 5000; ++i) {
    if (step() == 0) return true;
    FileLoad_Ctrl(nullptr);
  }
  return false;
}

}  // namespace

bool RaceHarness::LoadShortCourse(float length) {
  for (const std::string& name : SampleRaceFiles()) dir_.Write("data/" + name, SampleRaceFile(name, length));
  for (const auto& file : ShortCourseTrafficFiles(length)) dir_.Write(file.first, file.second);
  dir_.Write("media/csc_data_cvt.bin", CourseTableBytes(ShortCourseTable(length)));
  SetGameVer(0);
  MakeStageTable(0);
  InitNormalStartUpTable();
  InitStageStartUpDispMatrix();
  OthcarEditUtilInitInternal(0);
  OthcarEditUtilInitInternal(1);
  bool ok = true;
  for (LoadColiType slot : {0, 1}) {
    InitLoadCollision(slot);
    ok = StepLoad([slot] { return LoadCollision(GetStartUpStageFileName(slot), slot); }) && ok;
    InitLoadOthCar2Data(slot);
    InitLoadOthcarPercentTbl(slot);
  }
  InitLoadOthcarRelativeVelocityTbl();
  ok = StepLoad([] { return LoadOthCar2Data(0, GetStartUpStageXmtset(11)); }) && ok;
  ok = StepLoad([] { return LoadOthcarPercentTbl(GetStartUpStageFileName(13), 0); }) && ok;
  ok = StepLoad([] { return LoadOthcarRelativeVelocityTbl(GetStartUpStageFileName(15)); }) && ok;
  if (!ok || GetMaxCsLen(0) <= 0 || GetMaxCsLen(1) <= 0) {
    why_ = "the short course's start-up stage did not load";
    return false;
  }
  return true;
}

bool RaceHarness::LoadObjects(const std::vector<uint8_t>& table, const std::vector<uint8_t>& dynamics) {
  dir_.Write("data/race_objects.gz", SizedGzip(table));
  if (!dynamics.empty()) dir_.Write("data/race_objects_dyn.gz", SizedGzip(dynamics));
  const char* dyn = dynamics.empty() ? nullptr : "race_objects_dyn.gz";
  InitLoadOsoTable(0);
  InitLoadOsoDynamics(0);
  const bool ok = StepLoad([dyn] { return LoadOsoTable("race_objects.gz", 0) | LoadOsoDynamics(dyn, 0); });
  if (!ok || !GetOsoTableTopAddress(0)) {
    why_ = "the course objects did not load";
    return false;
  }
  EventOpenOso(0);
  objects_ = true;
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
  OsoManage();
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
  if (objects_) {
    for (int32_t type = 0; type < 3; ++type) {
      FreeOsoTable(type);
      FreeOsoDynamics(type);
    }
    objects_ = false;
  }
  if (short_course_) {
    EventCloseImmediate(EV_AREA);
    for (LoadColiType slot = 1; slot < 4; ++slot) FreeCollision(slot);
    for (int32_t slot : {0, 1}) InitLoadOthCar2Data(slot);
    FreeAreaTable();
    FreeScnEnvTable();
    for (int32_t type = 0; type < 3; ++type) {
      FreeOsoTable(type);
      FreeOsoDynamics(type);
    }
    FileLoadRequestCancelAll();
    short_course_ = false;
  }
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
