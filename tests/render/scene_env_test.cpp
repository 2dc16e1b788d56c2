// Scene-environment tables: loading and checking the three files, the blend of a record's start
// and end settings by the car's position, the first-record rule after loading, the cross-fade to a
// new stage's tables over time, the nearest stage point lights, and the task's per-mode control.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "platform/kit/adxf.h"
#include "render/dx_fog.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/scnenv.h"
#include "testsupport/gl_env.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/scnenv_writer.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

using namespace testsupport;

namespace {

constexpr float kDeg = 0.017453292f;

// A straight road along -z, ten units a course length.
int32_t StraightRoad(CS_ROAD_INFO* info, OnRoadPlace* place, int32_t) {
  std::memset(info, 0, sizeof(*info));
  info->centre[2] = -10.0f * place->cslen;
  return 1;
}

SunSettingDesc Sun(float r, float b, float pitch, float distance) {
  SunSettingDesc s;
  s.diffuse[0] = r;
  s.diffuse[1] = 0;
  s.diffuse[2] = b;
  s.ambient_up[1] = r;
  s.pitch = pitch;
  s.yaw = 0;
  s.distance = distance;
  s.intensity = distance / 100.0f;
  return s;
}

FogSettingDesc Fog(float start, float end, uint8_t red, uint8_t blue) {
  FogSettingDesc f;
  f.mode = 3;
  f.start = start;
  f.end = end;
  f.density = start / 1000.0f;
  f.red = red;
  f.green = 0;
  f.blue = blue;
  return f;
}

class SceneEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();  // the light start-up switches OpenGL lighting off
    testsupport::StartLoader(dir_.path());
    FileLoadSetNoTimeLimitBgFlag(1);
    FileLoadRequestCancelAll();
    mxInitMatrix();
    InitModeControl();
    SetMode(MODE_START);
    // The stage lies 100 units along +x.
    saved_stage_ = *GetStageDispMatrix();
    _D3DMATRIX* m = GetStageDispMatrix();
    m->_41 = 100.0f;
    SetScnEnvRoadQuery(StraightRoad);
    std::memset(&evwork_car[0].place, 0, sizeof(evwork_car[0].place));
    std::memset(evwork_car[0].pos, 0, sizeof(evwork_car[0].pos));
    std::memset(&evwork_camera, 0, sizeof(evwork_camera));
    ScnEnv_Init(nullptr);
    InitLoadScnEnvTable();
    ready_ = true;
  }
  void TearDown() override {
    if (!ready_) return;
    FreeScnEnvTable();
    SetScnEnvRoadQuery(nullptr);
    *GetStageDispMatrix() = saved_stage_;
    FileLoadRequestCancelAll();
    FileLoadSetNoTimeLimitBgFlag(0);
    testsupport::StopLoader();
  }
  static void SetMode(MainMode mode) {
    RequestMode(mode);
    ModeControl();
    ASSERT_EQ(GetCurrentMode(), mode);
  }
  void WriteTable(const std::string& name, const std::vector<uint8_t>& bytes) {
    dir_.Write("data/" + name, SizedGzip(bytes));
  }
  // Polls the load as its callers do; returns the frames it took.
  int Load(const char* fog, const char* sun, const char* light) {
    for (int frame = 0; frame < 500; ++frame) {
      SetFrameStartCpuTime();
      if (!LoadScnEnvTable(fog, sun, light)) return frame;
      FileLoad_Ctrl(nullptr);
    }
    ADD_FAILURE() << "the tables never finished loading";
    return -1;
  }
  static void PlaceCar(int cslen, float x, float z) {
    evwork_car[0].place.cslen = int16_t(cslen);
    evwork_car[0].pos[0] = x;
    evwork_car[0].pos[1] = 0;
    evwork_car[0].pos[2] = z;
  }
  static void Control() {
    CtrlFogInGame();
    CtrlLightInGame();
  }

  // Environment 1: a skipped record, then 10..20 blending red to blue, then 30..30; environment 2:
  // one record 0..100; environment 0: empty.
  void WriteFirstStage() {
    std::vector<SunRecordDesc> sun[3];
    std::vector<FogRecordDesc> fog[3];
    SunRecordDesc skip;
    skip.skip = true;
    skip.start = skip.end = Sun(0.5f, 0.5f, 80, 999);
    SunRecordDesc blend{10, 20, false, Sun(1, 0, 10, 100), Sun(0, 1, 30, 300)};
    SunRecordDesc flat{30, 30, false, Sun(0.2f, 0.2f, 50, 200), Sun(0.9f, 0.9f, 70, 900)};
    sun[1] = {skip, blend, flat};
    sun[2] = {SunRecordDesc{0, 100, false, Sun(0.4f, 0.6f, 20, 400), Sun(0.4f, 0.6f, 20, 400)}};
    FogRecordDesc fskip;
    fskip.skip = true;
    FogRecordDesc fblend{10, 20, false, Fog(10, 100, 200, 0), Fog(30, 300, 0, 100)};
    FogRecordDesc fflat{30, 30, false, Fog(5, 50, 10, 20), Fog(500, 5000, 250, 250)};
    fog[1] = {fskip, fblend, fflat};
    fog[2] = {FogRecordDesc{0, 100, false, Fog(40, 400, 40, 40), Fog(40, 400, 40, 40)}};
    WriteTable("a_fog.bin.gz", BuildFogTable(fog));
    WriteTable("a_sun.bin.gz", BuildSunTable(sun));
  }

  TempDir dir_;
  _D3DMATRIX saved_stage_;
  bool ready_ = false;
};

TEST_F(SceneEnv, RecordSettingsBlendByTheCarsPositionAlongTheRecord) {
  WriteFirstStage();
  Load("a_fog.bin.gz", "a_sun.bin.gz", nullptr);
  ASSERT_NE(*GetScnSunTblAdr(1), nullptr);
  ASSERT_EQ(GetNowSecMode(), 3);
  // Road points: course length 10 at (100, 0, -100), 20 at (100, 0, -200).
  struct Case {
    const char* what;
    int cslen;
    float x, z;
    float w;
  } cases[] = {
      {"a quarter along", 15, 100, -125, 0.25f},
      {"at the start point", 10, 100, -100, 0.0f},
      {"before the start point", 12, 100, -90, 0.0f},
      {"beyond the end point", 20, 100, -250, 1.0f},
      {"beside the road, half way", 18, 110, -150, 0.5f},
  };
  for (const Case& c : cases) {
    PlaceCar(c.cslen, c.x, c.z);
    Control();
    const float w = c.w;
    const Light* sun = GetLightWorkAddress(1, LIGHT_SUN, 0);
    EXPECT_NEAR(sun->diffuse[0], 1 - w, 1e-5f) << c.what;
    EXPECT_NEAR(sun->diffuse[2], w, 1e-5f) << c.what;
    EXPECT_NEAR(sun->ambient_up[1], 1 - w, 1e-5f) << c.what;
    EXPECT_NEAR(sun->distance, 100 + 200 * w, 1e-3f) << c.what;
    EXPECT_NEAR(sun->intensity, 1 + 2 * w, 1e-5f) << c.what;
    EXPECT_NEAR(sun->pitch, (10 + 20 * w) * kDeg, 1e-5f) << c.what;
    const FogWork* fog = GetFogWorkAddress(1);
    EXPECT_EQ(fog->mode, 3);
    EXPECT_NEAR(fog->start, 10 + 20 * w, 1e-3f) << c.what;
    EXPECT_NEAR(fog->end, 100 + 200 * w, 1e-3f) << c.what;
    EXPECT_EQ(fog->red, uint8_t(200 * (1 - w))) << c.what;
    EXPECT_EQ(fog->blue, uint8_t(100 * w)) << c.what;
    EXPECT_EQ(fog->colour, uint32_t(fog->red) << 16 | fog->blue) << c.what;
  }
  // The road points were found once and kept in the record.
  const ScnEnvTbl* r = *GetScnSunTblAdr(1) + 1;
  EXPECT_FLOAT_EQ(r->start_point[0], 100.0f);
  EXPECT_FLOAT_EQ(r->end_point[2], -200.0f);
  EXPECT_FLOAT_EQ(r->inv_distance, 0.01f);
  EXPECT_FLOAT_EQ(r->direction[2], 1.0f);

  // Equal course lengths: the start settings wherever the car is.
  for (float z : {-300.0f, 0.0f, 500.0f}) {
    PlaceCar(30, 100, z);
    Control();
    EXPECT_NEAR(GetLightWorkAddress(1, 0, 0)->distance, 200, 1e-3f);
    EXPECT_NEAR(GetFogWorkAddress(1)->end, 50, 1e-4f);
    EXPECT_EQ(GetFogWorkAddress(1)->blue, 20);
  }
  // In no record: the settings stay as they were.
  PlaceCar(25, 100, -250);
  Control();
  EXPECT_NEAR(GetLightWorkAddress(1, 0, 0)->distance, 200, 1e-3f);
  // Environment 0's list is empty: its defaults stand.
  EXPECT_FLOAT_EQ(GetLightWorkAddress(0, 0, 0)->distance, 300.0f);
  EXPECT_FLOAT_EQ(GetFogWorkAddress(0)->end, 1500.0f);
}

TEST_F(SceneEnv, FirstControlAfterLoadingAppliesTheFirstUsableRecordAnywhere) {
  WriteFirstStage();
  Load("a_fog.bin.gz", "a_sun.bin.gz", nullptr);
  PlaceCar(500, 0, -5000);  // in no record
  Control();
  // The skipped record is passed over; 10..20 is taken with the car beyond its end.
  EXPECT_NEAR(GetLightWorkAddress(1, 0, 0)->distance, 300, 1e-3f);
  EXPECT_NEAR(GetFogWorkAddress(1)->start, 30, 1e-4f);
  EXPECT_NEAR(GetLightWorkAddress(2, 0, 0)->distance, 400, 1e-3f);
  // Once taken, a record must contain the car again.
  SetLightDistance(1, 0, 0, 1.0f);
  Control();
  EXPECT_FLOAT_EQ(GetLightWorkAddress(1, 0, 0)->distance, 1.0f);
}

TEST_F(SceneEnv, NewTablesDuringARaceCrossFadeOverTheSkyChangeTime) {
  WriteFirstStage();
  Load("a_fog.bin.gz", "a_sun.bin.gz", nullptr);
  PlaceCar(30, 100, -300);
  Control();  // the first usable record (the loading rule), then the one holding the car:
  Control();  // old settings from the 30..30 record, distance 200, fog 5..50
  SetMode(MODE_GAME);
  // The next stage: environment 1 starts with distance 600 and fog 300..900.
  std::vector<SunRecordDesc> sun[3];
  std::vector<FogRecordDesc> fog[3];
  sun[1] = {SunRecordDesc{0, 50, false, Sun(0, 1, 50, 600), Sun(0, 1, 50, 600)}};
  fog[1] = {FogRecordDesc{0, 50, false, Fog(300, 900, 0, 250), Fog(300, 900, 0, 250)}};
  WriteTable("b_fog.bin.gz", BuildFogTable(fog));
  WriteTable("b_sun.bin.gz", BuildSunTable(sun));
  FreeScnEnvTable();
  Load("b_fog.bin.gz", "b_sun.bin.gz", nullptr);
  EXPECT_EQ(GetNowSecMode(), 0);

  // Fade length: 2 seconds (no stage entry coming), starting at course length 100.
  PlaceCar(60, 100, -600);
  ScnEnv_Ctrl(nullptr);
  EXPECT_EQ(GetNowSecMode(), 1);
  EXPECT_EQ(GetNowSecTimer(), 120);
  for (int i = 0; i < 5; ++i) ScnEnv_Ctrl(nullptr);
  EXPECT_EQ(GetNowSecMode(), 1) << "waits for the course length";
  EXPECT_NEAR(GetLightWorkAddress(1, 0, 0)->distance, 200, 1e-3f) << "kept settings hold";
  PlaceCar(100, 100, -1000);
  ScnEnv_Ctrl(nullptr);
  EXPECT_EQ(GetNowSecMode(), 2);
  EXPECT_EQ(GetNowSecTimer(), 119);
  const float tf = 2 * 60.2f;
  for (int timer = 119; timer >= 0; --timer) {
    ScnEnv_Ctrl(nullptr);  // blends with the timer the frame started with
    const float a = timer / tf, b = 1 - a;
    const Light* s = GetLightWorkAddress(1, 0, 0);
    ASSERT_NEAR(s->distance, 200 * a + 600 * b, 1e-2f) << timer;
    ASSERT_NEAR(s->diffuse[2], 0.2f * a + 1 * b, 1e-5f) << timer;
    ASSERT_NEAR(s->pitch, 50 * kDeg, 1e-5f) << timer;
    const FogWork* f = GetFogWorkAddress(1);
    ASSERT_NEAR(f->start, 5 * a + 300 * b, 1e-3f) << timer;
    ASSERT_NEAR(f->end, 50 * a + 900 * b, 1e-2f) << timer;
    ASSERT_EQ(f->blue, uint8_t(20 * a + 250 * b)) << timer;
    ASSERT_EQ(GetNowSecMode(), timer == 0 ? 3 : 2) << timer;
  }
  // The fade has ended: environment 1 follows the new course table; environment 2 had no new
  // list and was left alone throughout.
  EXPECT_NEAR(GetLightWorkAddress(2, 0, 0)->distance, 400, 1e-3f);
}

TEST_F(SceneEnv, NearestTwoStagePointLightsWithinReach) {
  std::vector<PointLightDesc> lights(7);
  auto at = [&](int i, float x, float z, float range) {
    lights[i].position[0] = x;
    lights[i].position[2] = z;
    lights[i].range = range;
    lights[i].diffuse[0] = float(i) / 10.0f;
  };
  // Stage coordinates; the stage lies 100 along +x. The camera looks down -z from (100, 0, 0).
  at(0, 0, -300, 1);         // 300 ahead
  at(1, 0, -500, 1);         // exactly 500: not taken
  lights[2].intensity = -100.0f;  // skipped
  at(2, 0, -5, 1);
  at(3, 0, 20, 30);          // 20 behind, within its range
  at(4, 0, 10, 5);           // 10 behind, beyond its range
  at(5, 0, -300, 1);         // same distance as 0: goes after it
  at(6, 0, -400, 1);
  WriteTable("c_light.bin.gz", BuildPointLightTable(lights));
  Load(nullptr, nullptr, "c_light.bin.gz");
  ASSERT_NE(GetStagePointLightTbl(), nullptr);
  EXPECT_FLOAT_EQ(GetStagePointLightTbl()[0].position[0], 100.0f) << "turned into world coordinates";
  EXPECT_EQ(LoadScnEnvTable(nullptr, nullptr, "c_light.bin.gz"), 0);
  EXPECT_FLOAT_EQ(GetStagePointLightTbl()[0].position[0], 100.0f) << "polling again moves nothing";

  evwork_camera.eye[0] = 100;
  evwork_camera.look[0] = 100;
  evwork_camera.look[2] = -1;
  CtrlStagePointLight();
  for (int e = 1; e <= 2; ++e) {
    const Light* p0 = GetLightWorkAddress(e, LIGHT_POINT, 0);
    const Light* p1 = GetLightWorkAddress(e, LIGHT_POINT, 1);
    EXPECT_EQ(p0->enable, 1);
    EXPECT_FLOAT_EQ(p0->diffuse[0], 0.3f) << "the light behind within its range is nearest";
    EXPECT_FLOAT_EQ(p0->range, 30.0f);
    EXPECT_EQ(p1->enable, 1);
    EXPECT_FLOAT_EQ(p1->diffuse[0], 0.0f) << "of two at one distance the first";
    EXPECT_FLOAT_EQ(p1->position[2], -300.0f);
  }
  EXPECT_EQ(GetLightWorkAddress(0, LIGHT_POINT, 0)->enable, 0) << "environment 0 has none";

  // Only one light in reach: light 1 goes out.
  evwork_camera.eye[2] = -900;
  evwork_camera.look[2] = -899;  // looking back along +z: only the light 400 ahead is in reach
  CtrlStagePointLight();
  EXPECT_EQ(GetLightWorkAddress(1, LIGHT_POINT, 0)->enable, 1);
  EXPECT_FLOAT_EQ(GetLightWorkAddress(1, LIGHT_POINT, 0)->diffuse[0], 0.1f);
  EXPECT_EQ(GetLightWorkAddress(1, LIGHT_POINT, 1)->enable, 0);
  EXPECT_EQ(GetLightWorkAddress(2, LIGHT_POINT, 1)->enable, 0);
}

TEST_F(SceneEnv, BrokenOrMissingTablesLoadNothingAndSaySo) {
  // A list offset past the end, a list without its end record, a point-light table without its
  // end, and a file that does not exist.
  std::vector<SunRecordDesc> sun[3];
  sun[1] = {SunRecordDesc{0, 10, false, Sun(1, 1, 10, 10), Sun(1, 1, 10, 10)}};
  std::vector<uint8_t> bad_offset = BuildSunTable(sun);
  const uint32_t far = 1u << 20;
  std::memcpy(bad_offset.data() + 8, &far, 4);
  std::vector<uint8_t> unended = BuildSunTable(sun);
  unended.resize(unended.size() - 176);  // drops environment 2's end record
  std::vector<uint8_t> lights = BuildPointLightTable({PointLightDesc{}});
  lights.resize(44);
  WriteTable("bad_offset.gz", bad_offset);
  WriteTable("unended.gz", unended);
  WriteTable("lights.gz", lights);

  testing::internal::CaptureStdout();
  Load("missing.gz", "bad_offset.gz", "lights.gz");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\"data/missing.gz\" cannot be read"), std::string::npos) << out;
  EXPECT_NE(out.find("list 2 at a bad offset"), std::string::npos) << out;
  EXPECT_NE(out.find("has no end record"), std::string::npos) << out;
  EXPECT_EQ(*GetScnFogTblAdr(1), nullptr);
  EXPECT_NE(*GetScnSunTblAdr(1), nullptr);
  EXPECT_EQ(*GetScnSunTblAdr(2), nullptr);
  EXPECT_EQ(GetStagePointLightTbl(), nullptr);
  Control();  // runs over what is left without touching anything outside the files
  EXPECT_NEAR(GetLightWorkAddress(1, 0, 0)->distance, 10, 1e-4f);

  FreeScnEnvTable();
  testing::internal::CaptureStdout();
  Load(nullptr, "unended.gz", nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("list 2 runs past the end"), std::string::npos);
  EXPECT_NE(*GetScnSunTblAdr(1), nullptr);
  EXPECT_EQ(*GetScnSunTblAdr(2), nullptr);
}

// The blend writes road points into the records it walks, so lists that overlap or share records
// would write into each other's records and end records. Such a table is refused as a whole.
TEST_F(SceneEnv, TablesWhoseListsShareRecordsAreRefused) {
  // Fog lists: 0 = {A at 12, B at 188} ended at 364; 1 = {C at 540} ended at 716; 2 empty at 892.
  std::vector<FogRecordDesc> fog[3];
  fog[0] = {FogRecordDesc{0, 10, false, Fog(1, 10, 1, 1), Fog(1, 10, 1, 1)},
            FogRecordDesc{20, 30, false, Fog(1, 10, 1, 1), Fog(1, 10, 1, 1)}};
  fog[1] = {FogRecordDesc{0, 100, false, Fog(2, 20, 2, 2), Fog(2, 20, 2, 2)}};
  const std::vector<uint8_t> good = BuildFogTable(fog);
  ASSERT_EQ(good.size(), 12u + 6 * 176);
  std::vector<SunRecordDesc> sun[3];
  sun[1] = {SunRecordDesc{0, 10, false, Sun(1, 1, 10, 10), Sun(1, 1, 10, 10)}};
  WriteTable("sun.gz", BuildSunTable(sun));

  auto with = [&](int list, uint32_t offset) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + 4 * list, &offset, 4);
    return b;
  };
  // List 1 inside record A, its walk ending in list 0's end record (an end mark planted where the
  // blend keeps a road point).
  std::vector<uint8_t> inside = with(1, 12 + 8);
  const uint16_t end = 0xFFFF;
  std::memcpy(inside.data() + 364 + 8, &end, 2);
  const struct {
    const char* what;
    std::vector<uint8_t> table;
    const char* message;
  } cases[] = {
      {"the same list twice", with(1, 12), "lists 0 and 1 share records"},
      {"a list inside another", with(1, 188), "lists 0 and 1 share records"},
      {"a shared end record", with(2, 716), "lists 1 and 2 share records"},
      {"a list starting inside a record", inside, "lists 0 and 1 share records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreeScnEnvTable();
    WriteTable("fog.gz", c.table);
    testing::internal::CaptureStdout();
    Load("fog.gz", "sun.gz", nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("fog table \"data/fog.gz\" " + std::string(c.message)), std::string::npos) << out;
    for (int e = 0; e < 3; ++e) EXPECT_EQ(*GetScnFogTblAdr(e), nullptr) << e;
    EXPECT_NE(*GetScnSunTblAdr(1), nullptr);
    Control();
  }
  // The sound table keeps its three lists.
  FreeScnEnvTable();
  WriteTable("fog.gz", good);
  Load("fog.gz", "sun.gz", nullptr);
  for (int e = 0; e < 3; ++e) EXPECT_NE(*GetScnFogTblAdr(e), nullptr) << e;
}

TEST_F(SceneEnv, TaskControlFollowsTheMainMode) {
  EnableAllFog();
  SetMode(MODE_TITLE);
  ScnEnv_Ctrl(nullptr);
  EXPECT_EQ(GetFogWorkAddress(1)->enable, 0) << "no race scene: fog off";
  // The suns are placed in every mode.
  SetLightDistance(2, 0, 0, 10.0f);
  ScnEnv_Ctrl(nullptr);
  EXPECT_FLOAT_EQ(GetLightWorkAddress(2, 0, 0)->position[1], -GetLightWorkAddress(2, 0, 0)->direction[1] * 10.0f);
  EnableAllFog();
  SetMode(MODE_GAME);
  ScnEnv_Ctrl(nullptr);
  EXPECT_EQ(GetFogWorkAddress(1)->enable, 1);
}

}  // namespace
