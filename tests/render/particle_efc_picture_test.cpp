// The particle-effect task on the screen of the scene test host: the player's car record driven
// along a scripted path across the view, sliding on the road, then running over grass, then
// through water, then scraping a wall. The pictures show smoke and tyre marks behind the road
// slide, grass, spray and sparks at the tyres; each source's live count is what it emitted less
// what died.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "core/build_settings.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "core/testing.h"
#include "course/course.h"
#include "course/testing.h"
#include "render/draw_queue.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/particle.h"
#include "render/sysD3DDevice8.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"
#include "testsupport/sprani_writer.h"
#include "testsupport/sprset_writer.h"

using testsupport::Rgb;

namespace {

// Birth and death counting of the sources whose birth callback the task sets once (gravel,
// grass, sparks, water): each birth callback and each particle's per-frame callback is wrapped.
struct Counting {
  NLpartfunc birth = nullptr;
  int born = 0, died = 0;
  std::map<_NLpart_base*, NLpartfunc> ctrl;
};
Counting counting[kNLPartSources];

template <int N>
void CountedCtrl(_NLpart_base* p, _NLpartsrc* src) {
  Counting& c = counting[N];
  const NLpartfunc real = c.ctrl[p];
  real(p, src);
  if (!p->func) {
    ++c.died;
    c.ctrl.erase(p);
  } else if (p->func != CountedCtrl<N>) {
    c.ctrl[p] = p->func;
    p->func = CountedCtrl<N>;
  }
}

template <int N>
void CountedBirth(_NLpart_base* p, _NLpartsrc* src) {
  Counting& c = counting[N];
  c.birth(p, src);
  ++c.born;
  c.ctrl[p] = p->func;
  p->func = CountedCtrl<N>;
}

template <int N>
void Count() {
  counting[N] = Counting();
  counting[N].birth = nl_part_src[N].func;
  nl_part_src[N].func = CountedBirth<N>;
}

// Where the car is and what lies under it: the script's state.
struct Script {
  float z = 6.0f;        // the car drives along -z
  float step = 0.2f;     // units a frame
  uint32_t ground = 2;   // road
  bool slide = false;
  bool scrape = false;
};
Script script;

void PlaceCar() {
  tagEVWORK_CAR& car = evwork_car[0];
  mxGetUnitMatrix(&car.disp_matrix);
  car.disp_matrix._43 = script.z;
  car.pos[2] = script.z;
  car.move[2] = -script.step;
  car.speed = script.step;
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& w = car_work.tyres[i];
    car_work.tyre[i] = &w;
    w.ground_y = 0.0f;
    w.normal = {0, 1, 0};
    w.fwd = {0, 0, -1};
    w.slip_ratio = script.slide ? 1.0f : 0.0f;
    w.circle_rate = script.slide ? 0.4f : 1.0f;
    car.wheel_kind[i] = script.ground;
  }
  car_work.coli_state = script.scrape ? 0xF0000000u : 0u;
  car.wall_contact = script.scrape ? 0x20u : 0u;
}

// Runs in a slot after the scene environment's and before the effects': the sun for the frame
// and the car where the script has it.
void ScriptCtrl(void*) {
  for (int env = 1; env <= 2; ++env) {
    SetLightDiffuseColor(env, 0, 0, 1, 1, 1);
    SetAmbientColorU(env, 0, 0, 0);
  }
  PlaceCar();
}

void GroundDisp(void*) {
  mxPushUnitMatrix();
  DrawObject_Internal(xmtMakeId(testsupport::kShadowSceneSet, testsupport::kShadowGround), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

class ParticleEfcPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(host_.Start(testsupport::EffectsModelSet())) << host_.why();
    ASSERT_TRUE(host_.LoadModelSet(testsupport::kShadowSceneSet, testsupport::ShadowSceneModelSet())) << host_.why();
    testsupport::ResetGameForTest();
    // Unique stage 7 has no glow to wash the picture out (and no course for its roadside puffs).
    static const int32_t kUnique[1] = {7};
    SetStageUniqueForTest(kUnique, 1);
    before_ = GetCurrentMode();
    EnterMode(MODE_GAME);
    kept_car_ = evwork_car[0];
    kept_work_ = car_work;
    tagEVWORK_CAR& car = host_.Car();
    car.light_flags = 0x40;
    car.kind = 0;
    car.crash_flags = 0;
    car.branch_flags = 0;
    car.light_rate = 1.0f;
    car.slip_yaw = 0;
    car.overrev_sound = 0;
    car.shift_state = 0;
    car.accel = 0;
    std::memset(static_cast<void*>(&car.coli_box), 0, sizeof car.coli_box);
    for (int i = 0; i < 4; ++i) {
      car.wheel_pos[i][0] = i & 1 ? 0.8f : -0.8f;
      car.wheel_pos[i][1] = 0.3f;
      car.wheel_pos[i][2] = i < 2 ? -1.3f : 1.3f;
    }
    host_.SetTyreWidths(0.245f, 0.335f);
    script = Script();
    PlaceCar();
    std::memset(car_tire_info, 0, sizeof car_tire_info);
    // Seen from the car's right, the path running across the picture.
    host_.PlaceCamera({8, 5, 2}, {0, 0, 2}, 60);
    evwork_camera.view_no = 0;
    host_.RunTask(100, {nullptr, nullptr, GroundDisp, nullptr, nullptr}, 1u << 3);
    host_.RunTask(EV_CAR01, {nullptr, nullptr, nullptr, nullptr, nullptr}, 0);
    host_.RunTask(EV_GAD_PUB, {nullptr, ScriptCtrl, nullptr, nullptr, nullptr}, 0);
    host_.RunTask(EV_PART_EFC, {ParticleEfc_Init, ParticleEfc_Ctrl, ParticleEfc_Disp, nullptr, ParticleEfc_Dest},
                  1u << 6);
    // The first frame opens the tasks (the effects' Init sets the sources up).
    host_.RunFrames(1);
    ASSERT_EQ(CheckEventOpen(EV_PART_EFC), 2);
    Count<PTCL_SRC_GRAVEL>();
    Count<PTCL_SRC_GRASS>();
    Count<PTCL_SRC_SPARK>();
    Count<PTCL_SRC_WATER>();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    EventCloseImmediate(EV_PART_EFC);
    particle_efcSparkDest();
    nlParticleInit();
    evwork_car[0] = kept_car_;
    car_work = kept_work_;
    EnterMode(before_);
    SetStageUniqueForTest(nullptr, 0);
    testsupport::ResetGameForTest();
    host_.Stop();
  }
  static void EnterMode(MainMode mode) {
    if (GetCurrentMode() == mode) return;
    const MainMode from = GetCurrentMode();
    const MODE_TBL a = SetModeTableForTest(from, MODE_TBL{nullptr, nullptr, nullptr, "TEST"});
    const MODE_TBL b = SetModeTableForTest(mode, MODE_TBL{nullptr, nullptr, nullptr, "TEST"});
    RequestMode(mode);
    ModeControl();
    SetModeTableForTest(from, a);
    SetModeTableForTest(mode, b);
  }

  // Frames of the script: the car moves `step` a frame; after each frame every counted source's
  // live count is checked against its births and deaths.
  void Drive(int frames, uint32_t ground, bool slide, bool scrape, float step = 0.2f) {
    script.step = step;
    script.ground = ground;
    script.slide = slide;
    script.scrape = scrape;
    for (int f = 0; f < frames; ++f) {
      script.z -= script.step;
      WaitVSync();
      host_.RunFrames(1);
      for (int n : {PTCL_SRC_GRAVEL, PTCL_SRC_GRASS, PTCL_SRC_SPARK, PTCL_SRC_WATER})
        ASSERT_EQ(nl_part_src[n].live_num, counting[n].born - counting[n].died) << "source " << n << " frame " << f;
      int smoke = 0;
      const _NLpartsrc& s = nl_part_src[PTCL_SRC_SMOKE];
      for (int32_t i = 0; i < s.num; ++i) {
        const _NLpart_base* p =
            reinterpret_cast<const _NLpart_base*>(static_cast<const uint8_t*>(s.buff) + size_t(i) * size_t(s.stride));
        smoke += p->func && (p->flag & kNLPartOn);
      }
      ASSERT_EQ(s.live_num, smoke);
    }
  }

  // Pixels matching `want` in the window of `half` pixels round the world point p.
  int CountNear(const _D3DVECTOR3& p, int half, const std::function<bool(const Rgb&)>& want) const {
    int x = 0, y = 0;
    if (!host_.Project(p, &x, &y)) return 0;
    const std::vector<uint8_t> px = host_.Pixels();
    int n = 0;
    for (int j = std::max(0, y - half); j < std::min(kScreenHeight, y + half); ++j)
      for (int i = std::max(0, x - half); i < std::min(kScreenWidth, x + half); ++i) {
        const size_t k = (size_t(j) * size_t(kScreenWidth) + size_t(i)) * 4;
        n += want(Rgb{px[k], px[k + 1], px[k + 2]});
      }
    return n;
  }
  // The rear right tyre (the camera's side) on the ground.
  static _D3DVECTOR3 RearTyre() { return {0.8f, 0.0f, script.z + 1.3f}; }

  testsupport::SceneHost host_;
  MainMode before_ = MODE_ADVERTISE;
  tagEVWORK_CAR kept_car_;
  tagCAR_WORK kept_work_;
};

bool Smoke(const Rgb& c) { return c.r > 175 && c.r < 240 && std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 12; }
bool Mark(const Rgb& c) { return c.r < 110 && std::abs(c.r - c.g) < 10 && std::abs(c.g - c.b) < 10; }
bool Grass(const Rgb& c) { return c.g > c.r + 60 && c.g > c.b + 60; }
bool Spray(const Rgb& c) { return c.b > 200 && c.r < 80; }
bool Spark(const Rgb& c) { return c.r > 240 && (c.g > 240 || c.b > 240) && !(c.g > 240 && c.b > 240); }

TEST_F(ParticleEfcPicture, RoadSlideThenGrassThenWaterThenAWall) {
  // Sliding on the road: white smoke rises at the tyres.
  Drive(16, 2, true, false);
  host_.SavePicture("particle_efc_road.ppm");
  EXPECT_GT(CountNear(RearTyre(), 40, Smoke), 20) << "no smoke at the tyres";
  EXPECT_GT(nl_part_src[PTCL_SRC_SMOKE].live_num, 0);
  // The car stands while the smoke clears: dark marks stay where it slid.
  const float slid_z = script.z + 2.0f;
  Drive(95, 2, false, false, 0.0f);
  host_.SavePicture("particle_efc_marks.ppm");
  EXPECT_EQ(nl_part_src[PTCL_SRC_SMOKE].live_num, 0);
  EXPECT_GT(CountNear({0.8f, 0.0f, slid_z}, 40, Mark), 20) << "no tyre marks where the car slid";
  EXPECT_EQ(counting[PTCL_SRC_GRASS].born, 0);

  // On grass (ground kind 2): blades thrown up behind every tyre, no smoke made there.
  Drive(12, 1u << 2, false, false);
  host_.SavePicture("particle_efc_grass.ppm");
  EXPECT_GT(counting[PTCL_SRC_GRASS].born, 0);
  EXPECT_EQ(nl_part_src[PTCL_SRC_SMOKE].live_num, 0);
  EXPECT_GT(CountNear(RearTyre(), 50, Grass), 3) << "no grass at the tyres";

  // Through water (ground kind 7): spray from the rear tyres on every fourth frame.
  Drive(12, 1u << 7, false, false);
  host_.SavePicture("particle_efc_water.ppm");
  EXPECT_EQ(counting[PTCL_SRC_WATER].born, 3 * 2 * 5);
  EXPECT_GT(CountNear(RearTyre(), 50, Spray), 3) << "no spray at the rear tyres";

  // Scraping a wall: sparks at every scraping corner, thirty a frame each.
  Drive(4, 2, false, true);
  host_.SavePicture("particle_efc_wall.ppm");
  EXPECT_EQ(counting[PTCL_SRC_SPARK].born, 4 * 4 * 30);
  EXPECT_GT(CountNear({0.8f, 0.7f, script.z}, 60, Spark), 3) << "no sparks at the car";
}

}  // namespace

namespace {

// The spark flash: animation 1 of set 44 (0x2C0001), a small white footage in a short scene.
class SparkFlash : public ParticleEfcPicture {
 protected:
  void SetUp() override {
    ParticleEfcPicture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    testsupport::AetSceneW scene;
    testsupport::AetFootageW f;
    f.w = 16, f.h = 16, f.rate = 1;
    f.entries = {{0x2C0000u, 0, 0, 16, 16}};
    scene.footages = {f};
    testsupport::AetCompW root;
    root.w = 640, root.h = 480, root.start = 0, root.end = 20, root.fps = 30;
    testsupport::AetLayerW l;
    l.source = 0;
    root.layers = {l};
    scene.comps = {root};
    const char* name = SpraniSetName(kFlashSet);
    ASSERT_NE(name, nullptr);
    testsupport::SprsetDesc d;
    d.textures.push_back(testsupport::SolidTexture(4, 4, 0xFFFFFFFFu));
    host_.dir().Write(std::string("data/spr_sprani_") + name + "_xst.gz", testsupport::BuildXstFile(d));
    host_.dir().Write(std::string("data/ani_sprani_") + name + ".gz", testsupport::BuildAetFile({scene, scene}));
    LoadXstsetSpriteRequestOpen(kFlashSet, HMM_CS);
    LoadSpraniRequestOpen(kFlashSet, HMM_CS);
    for (int i = 0; i < 4000 && !(LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll()); ++i) {
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
    ASSERT_TRUE(LoadSpraniRequestIsDone(kFlashSet));
    sprani_delete_all();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      particle_efcSparkDest();
      sprani_delete_all();
      FreeSpraniData(kFlashSet);
      FreeSpriteData(kFlashSet);
    }
    ParticleEfcPicture::TearDown();
  }
  static constexpr int kFlashSet = 44;
};

TEST_F(SparkFlash, AScrapeStartsTheFlashOnlyInTheDriversView) {
  for (int view : {0, 22}) {
    evwork_camera.view_no = int8_t(view);
    Drive(1, 2, false, true);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(spark_sprani[i], -1) << "view " << view << " tyre " << i;
  }
  const int sparks = counting[PTCL_SRC_SPARK].born;
  EXPECT_EQ(sparks, 2 * 4 * 30);
  evwork_camera.view_no = 2;
  Drive(1, 2, false, true);
  for (int i = 0; i < 4; ++i) {
    ASSERT_GE(spark_sprani[i], 0) << i;
    EXPECT_EQ(sprani_get_sprani(spark_sprani[i]), 0x2C0001u);
    // Placed at the raised tyre point as the camera projects it (y upwards negated).
    const tagCarTireInfo& t = car_tire_info[0][i];
    const _D3DVECTOR3 point = {t.pos[0], t.pos[1] + (i < 2 ? 0.5f : 0.75f), t.pos[2]};
    _D3DVECTOR3 view_point;
    D3DXVec3TransformCoord(&view_point, &point, &evwork_camera.view);
    const float s = evwork_camera.proj_scale / -view_point.z;
    const D3DXMATRIX* m = sprani_get_matrix(spark_sprani[i]);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->_41, view_point.x * s, 0.01f);
    EXPECT_NEAR(m->_42, -view_point.y * s, 0.01f);
  }
  // One flash a tyre while it runs; the sparks keep coming.
  const long first = spark_sprani[0];
  Drive(1, 2, false, true);
  EXPECT_EQ(spark_sprani[0], first);
  EXPECT_EQ(counting[PTCL_SRC_SPARK].born, sparks + 2 * 4 * 30);
  particle_efcSparkDest();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(spark_sprani[i], -1);
}

}  // namespace
