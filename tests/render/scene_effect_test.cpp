// Scene effects: what Set_SceneEffect puts on texture stages 2 and 3 for each effect and pass,
// that Clr_SceneEffect gives every stage back, the switches and the task's Dest, and the lens
// flare's fade and offset file.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "course/course.h"
#include "course/testing.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_material.h"
#include "render/dx_matrix.h"
#include "render/ps_combiner.h"
#include "render/ps_compile.h"
#include "render/scene_effect.h"
#include "render/scnenv.h"
#include "render/shadow.h"
#include "render/vs_const.h"
#include "render/vs_select.h"
#include "render/xmt_format.h"
#include "sprite/sprite.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/lens_flare_offset_writer.h"
#include "testsupport/scene_effect_textures.h"
#include "testsupport/scene_host.h"
#include "testsupport/temp_dir.h"

using namespace testsupport;

namespace {

// Gives the course code a table of unique numbers indexed by stage: {0, 0, 0, 17, 18} makes stage
// 3 unique 17 and stage 4 unique 18. The lens flare offsets are looked up by these numbers, not by
// the stage index.
void StageUnique(const std::vector<int32_t>& unique) { SetStageUniqueForTest(unique.data(), int32_t(unique.size())); }

constexpr EventID kScnEfcSlot = 388;
constexpr EvFuncID kScnEfcBehaviour = 50;
constexpr uint32_t kHeadLightColourWord = 0x0C200B01u;  // ((3 + 8) << 8) | 0x0C200001
constexpr uint32_t kShadowColourWord = 0x01200B20u;

// Runs the effects against a real GL context. The helpers read a stage back from two sides, the GL
// binding and enable state and the emulated combiner and vertex constant work, because an effect
// has to change both and Clr_SceneEffect has to restore both.
class SceneEffect : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(host_.Start()) << host_.why();
    // The slot has to be open: with it closed, Set_SceneEffect leaves stage 3 alone and
    // Set_CloudCoverTexture is ignored, as NothingHappensWhileTheTaskIsClosed checks.
    EventOpen(kScnEfcSlot, kScnEfcBehaviour);
    ScnEfc_Init(&evwork_scnefc);
    // Cleared after ScnEfc_Init, so that a test sees only the effects it switches on itself.
    evwork_scnefc.flags = 0;
    // Time left from a crash would put the head lights out and change which effect gets stage 3.
    evwork_car[0].crash_left = 0.0f;
  }
  void TearDown() override {
    evwork_scnefc.flags = 0;
    host_.Stop();
  }

  // GL answers this query for the active unit only, so the unit is selected first and unit 0 is
  // made active again for the code that follows. The name starts at -1, so a query that writes
  // nothing cannot pass for "no texture bound", which is 0.
  static GLint Bound(int unit) {
    GLint name = -1;
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    glActiveTexture(GL_TEXTURE0);
    return name;
  }
  static bool Enabled(int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    const bool on = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    glActiveTexture(GL_TEXTURE0);
    return on;
  }
  static uint32_t Mode(int stage) { return psGetTextureState(stage)->mode; }
  static uint32_t ColourWord(int unit) { return psGetCombinerUnit(unit)->slot[0].color_inputs; }

  // A stage as every other draw leaves it; colour_op: the operation it must hold (3 after an
  // effect used it, else what it held before).
  static void ExpectDefault(int stage, int colour_op) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    EXPECT_EQ(Mode(stage), 0u);
    EXPECT_EQ(psGetTextureColorOp(stage), colour_op);
    EXPECT_EQ(vsGetConstRegWork()->texgen[stage], 0u);
    EXPECT_EQ(vsGetConstRegWork()->texflags[stage], 0u);
    EXPECT_EQ(Bound(stage), 0);
    EXPECT_FALSE(Enabled(stage));
  }

  SceneHost host_;
};

// What a case expects to find on stage 3. The head lights and the shadow both use texture mode 19
// there, so the mode alone cannot tell them apart; the colour word and the texture flags (0x103
// against 0x104) do.
enum class Stage3 { kNone, kHeadLight, kShadow };

struct PassCase {
  uint32_t bits;
  int32_t pass;
  float crash_left;
  Stage3 stage3;
};

TEST_F(SceneEffect, PassesPutTheEffectsOnStageThree) {
  // The two effects compete for one stage. With both on, the head lights take passes 3 and 4 and
  // the shadow takes 5 and 6; once the head lights are out through a crash, the shadow gets pass 3
  // as well. Head lights alone leave pass 5 empty, and the shadow does not appear in passes 0 and
  // 2.
  const PassCase cases[] = {
      {SCNEFC_SHADOW | SCNEFC_HEAD_LIGHT, 3, 0.0f, Stage3::kHeadLight},
      {SCNEFC_SHADOW | SCNEFC_HEAD_LIGHT, 4, 0.0f, Stage3::kHeadLight},
      {SCNEFC_SHADOW | SCNEFC_HEAD_LIGHT, 5, 0.0f, Stage3::kShadow},
      {SCNEFC_SHADOW | SCNEFC_HEAD_LIGHT, 6, 0.0f, Stage3::kShadow},
      {SCNEFC_SHADOW | SCNEFC_HEAD_LIGHT, 3, 1.0f, Stage3::kShadow},  // a crash puts the lights out
      {SCNEFC_HEAD_LIGHT, 5, 0.0f, Stage3::kNone},
      {SCNEFC_HEAD_LIGHT, 4, 0.0f, Stage3::kHeadLight},
      {SCNEFC_SHADOW, 3, 0.0f, Stage3::kShadow},
      {SCNEFC_SHADOW, 2, 0.0f, Stage3::kNone},
      {SCNEFC_SHADOW, 0, 0.0f, Stage3::kNone},
      {SCNEFC_TAIL_LIGHT | SCNEFC_LENS_FLARE, 4, 0.0f, Stage3::kNone},
  };
  // The cases run on one another's leftovers without a restart in between, so state that
  // Clr_SceneEffect failed to give back would also show up in the next case.
  for (const PassCase& c : cases) {
    SCOPED_TRACE("bits " + std::to_string(c.bits) + " pass " + std::to_string(c.pass));
    evwork_scnefc.flags = c.bits;
    evwork_car[0].crash_left = c.crash_left;
    // Taken before Set_SceneEffect, because an untouched stage must keep the operation it had,
    // whatever that was. Only a used stage ends at 3.
    const int op2 = psGetTextureColorOp(2), op3 = psGetTextureColorOp(3);
    Set_SceneEffect(c.pass);
    switch (c.stage3) {
      case Stage3::kNone:
        EXPECT_EQ(Mode(3), 0u);
        EXPECT_EQ(vsGetConstRegWork()->texflags[3], 0u);
        break;
      case Stage3::kHeadLight:
        EXPECT_EQ(Mode(3), 19u);
        EXPECT_EQ(ColourWord(3), kHeadLightColourWord);
        EXPECT_EQ(vsGetConstRegWork()->texgen[3], 0x20000u);
        EXPECT_EQ(vsGetConstRegWork()->texflags[3], 0x103u);
        break;
      case Stage3::kShadow:
        EXPECT_EQ(Mode(3), 19u);
        EXPECT_EQ(ColourWord(3), kShadowColourWord);
        EXPECT_EQ(vsGetConstRegWork()->texflags[3], 0x104u);
        // The shadow stage samples the depth buffer of the shadow projection itself, so the
        // binding is compared with that texture's name.
        EXPECT_EQ(Bound(3), GLint(ShadowProjectionDepthBuffer()));
        EXPECT_TRUE(Enabled(3));
        break;
    }
    Clr_SceneEffect(c.pass);
    ExpectDefault(2, op2);
    // Stage 3 is expected at operation 3 only when the case put an effect there. For kNone the
    // value read before the call must still stand.
    ExpectDefault(3, c.stage3 == Stage3::kNone ? op3 : 3);
    EXPECT_EQ(vsGetDynamicSceneEffect()->active, 0);
  }
}

// The shadow normally takes pass 5, but not while the current mode is MODE_ENDING. The test
// switches modes for real, since the effect looks at the current mode.
TEST_F(SceneEffect, ShadowLeavesPassFiveInTheEnding) {
  evwork_scnefc.flags = SCNEFC_SHADOW;
  const MainMode before = GetCurrentMode();
  // Both modes get a table of null entries, because the test passes through both: into the ending
  // and back to the mode it started from. That way neither switch runs the real modes' functions.
  const MODE_TBL saved_ending = SetModeTableForTest(MODE_ENDING, MODE_TBL{nullptr, nullptr, nullptr, "TEST"});
  const MODE_TBL saved_before = SetModeTableForTest(before, MODE_TBL{nullptr, nullptr, nullptr, "TEST"});
  RequestMode(MODE_ENDING);
  ModeControl();
  ASSERT_EQ(GetCurrentMode(), MODE_ENDING);
  Set_SceneEffect(5);
  EXPECT_EQ(Mode(3), 0u);
  Clr_SceneEffect(5);
  // The way back has to be finished before the saved tables return, otherwise ModeControl would
  // make this switch with the real entries.
  RequestMode(before);
  ModeControl();
  SetModeTableForTest(MODE_ENDING, saved_ending);
  SetModeTableForTest(before, saved_before);
  // Outside the ending again and with the flag still set, the shadow is back on stage 3.
  Set_SceneEffect(6);
  EXPECT_EQ(Mode(3), 19u);
  Clr_SceneEffect(6);
  ExpectDefault(3, 3);
}

TEST_F(SceneEffect, CloudCoverWithoutItsTextureLeavesStageTwoAlone) {
  evwork_scnefc.flags = SCNEFC_CLOUD_COVER;
  ClrCloudCoverTexture();
  const int op2 = psGetTextureColorOp(2);
  for (int pass = 3; pass <= 6; ++pass) {
    // The stage is examined between Set and Clr, so this checks that the cover never touched it,
    // not merely that it was restored afterwards.
    Set_SceneEffect(pass);
    ExpectDefault(2, op2);
    Clr_SceneEffect(pass);
  }
  // The set number sits above the low 16 bits, so this is texture 0 of set 4. A valid id whose set
  // is not loaded must behave like no texture at all.
  SetCloudCoverTexture(0x40000);  // no sprite set 4 is loaded
  Set_SceneEffect(3);
  ExpectDefault(2, op2);
  Clr_SceneEffect(3);
}

// The cover on stage 2 blends by the alpha of the stage's constant, and the materials drawn in
// the pass (none of them with a third texture) leave it there until Clr_SceneEffect.
TEST_F(SceneEffect, CloudCoverHoldsStageTwoThroughThePassesDraws) {
  ASSERT_TRUE(host_.LoadSpriteSet(kCloudSet, CloudSetFile())) << host_.why();
  ASSERT_TRUE(host_.LoadModelSet(kShadowSceneSet, ShadowSceneModelSet())) << host_.why();
  evwork_scnefc.flags = SCNEFC_CLOUD_COVER;
  Set_CloudCoverTexture(0);
  // The GL name of the cloud texture, to compare with the binding on unit 2. It can be looked up
  // only after Set_CloudCoverTexture has stored the id.
  const GLint cloud = GLint(get_texture(evwork_scnefc.cloud.texture)->Lock);
  for (int pass = 3; pass <= 6; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    Set_SceneEffect(pass);
    // The checks come before the draw in each round, so they see the stage fresh from
    // Set_SceneEffect, then after one draw and after two. The third draw is followed directly by
    // Clr_SceneEffect.
    for (int draw = 0; draw < 3; ++draw) {
      SCOPED_TRACE(draw == 0 ? "before any draw" : "after draw " + std::to_string(draw));
      EXPECT_EQ(psGetTextureColorOp(2), 15);
      EXPECT_EQ(Mode(2), 1u);
      // The constant's alpha is its top byte; 0x80 of 0xFF blends the cover in at about half.
      EXPECT_EQ(psGetCombinerUnit(2)->slot[0].c0 >> 24, 0x80u);
      EXPECT_EQ(vsGetConstRegWork()->texgen[2], 0x20000u);
      EXPECT_EQ(vsGetConstRegWork()->texflags[2], 2u);
      EXPECT_EQ(Bound(2), cloud);
      mxPushUnitMatrix();
      DrawObject_Internal(xmtMakeId(kShadowSceneSet, kShadowGround), 1, nullptr, nullptr, 0, 0);
      mxPopMatrix();
    }
    Clr_SceneEffect(pass);
    ExpectDefault(2, 3);
    // The constant must go back to 0 too, which ExpectDefault does not look at.
    EXPECT_EQ(psGetCombinerUnit(2)->slot[0].c0, 0u);
  }
}

TEST_F(SceneEffect, NothingHappensWhileTheTaskIsClosed) {
  EventCloseImmediate(kScnEfcSlot);
  // Emptied first, so that finding no texture at the end shows that the call with 7 was ignored.
  ClrCloudCoverTexture();
  evwork_scnefc.flags = SCNEFC_SHADOW | SCNEFC_HEAD_LIGHT;
  const int op3 = psGetTextureColorOp(3);
  Set_SceneEffect(3);
  ExpectDefault(3, op3);
  Set_CloudCoverTexture(7);
  EXPECT_EQ(evwork_scnefc.cloud.texture, kScnEfcNoTexture);
}

// The flags are compared as a whole word, so a switch that touched another effect's bit would fail
// as well. This relies on the fixture starting with flags at 0.
TEST_F(SceneEffect, SwitchesFlagsAndDest) {
  struct Switch {
    void (*on)();
    void (*off)();
    int32_t (*get)();
    uint32_t bit;
  };
  const Switch switches[] = {
      {CloudCoverOn, CloudCoverOff, GetCloudCoverFlag, SCNEFC_CLOUD_COVER},
      {RenderShadowOn, RenderShadowOff, GetRenderShadowFlag, SCNEFC_SHADOW},
      {HeadLightOn, HeadLightOff, GetHeadLightFlag, SCNEFC_HEAD_LIGHT},
      {TailLightOn, TailLightOff, GetTailLightFlag, SCNEFC_TAIL_LIGHT},
      {LensFlareOn, LensFlareOff, GetLensFlareFlag, SCNEFC_LENS_FLARE},
  };
  for (const Switch& s : switches) {
    s.on();
    EXPECT_EQ(s.get(), 1);
    EXPECT_EQ(evwork_scnefc.flags, s.bit);
    s.off();
    EXPECT_EQ(s.get(), 0);
    EXPECT_EQ(evwork_scnefc.flags, 0u);
  }
  // All five effect bits plus 0x100, which belongs to none of them and must survive ScnEfc_Dest.
  evwork_scnefc.flags = 0x1Fu | 0x100u;
  ScnEfc_Dest(&evwork_scnefc);
  EXPECT_EQ(evwork_scnefc.flags, 0x100u);  // only the five effects
  // ScnEfc_Dest was called directly and the event slot is still open, so the setter works. It
  // turns index 0 into the id 0x40000, that is, texture 0 of set 4.
  Set_CloudCoverTexture(0);
  EXPECT_EQ(evwork_scnefc.cloud.texture, 0x40000);
}

TEST_F(SceneEffect, CloudMovesEachFrameWhileOn) {
  evwork_scnefc.flags = SCNEFC_CLOUD_COVER;
  ScnEfc_Ctrl(&evwork_scnefc);
  ScnEfc_Ctrl(&evwork_scnefc);
  EXPECT_FLOAT_EQ(evwork_scnefc.cloud.pos.x, 0.2f);
  EXPECT_FLOAT_EQ(evwork_scnefc.cloud.pos.y, -0.2f);
  // Scaled, then moved, then turned a quarter about x: the origin lands at the turned position.
  EXPECT_NEAR(evwork_scnefc.cloud.matrix._41, 0.2f, 1e-5f);
  // The quarter turn about x carries the y offset into z. Only its size is compared, so the
  // direction of the turn is left open.
  EXPECT_NEAR(std::fabs(evwork_scnefc.cloud.matrix._43), 0.2f, 1e-5f);
  evwork_scnefc.flags = 0;
  // With the effect off, a further frame must leave the position where the first two brought it.
  ScnEfc_Ctrl(&evwork_scnefc);
  EXPECT_FLOAT_EQ(evwork_scnefc.cloud.pos.x, 0.2f);
}

// ---------------------------------------------------------------------------------------------
// Lens flare
// ---------------------------------------------------------------------------------------------

class LensFlare : public ::testing::Test {
 protected:
  // No GL or host is needed, as these tests only step LensFlare_Ctrl. The road is set to 1 because
  // the fade stands still on road 0.
  void SetUp() override {
    ScnEfc_Init(&evwork_scnefc);
    evwork_scnefc.flags = 0;
    evwork_car[0].place.road = 1;
  }
  void TearDown() override {
    evwork_scnefc.flags = 0;
    evwork_car[0].place.road = 0;
  }
  tgaLensFlareWork& flare() { return evwork_scnefc.flare; }
};

// The counter runs from 120 down to -1, which makes 121 steps. The first alpha equals 1 / 120.4,
// so 120 equal steps come to about 0.997, just short of full; the last step sets exactly 1 and
// only then moves current to the target.
TEST_F(LensFlare, FadesInOverOneHundredTwentyOneFrames) {
  flare().current = 0;
  flare().target = 0;
  SetLensFlareSwitch(2);
  EXPECT_EQ(GetLensFlareFlag(), 1);
  LensFlare_Ctrl(&flare());
  EXPECT_NEAR(flare().alpha, 0.008305647f, 1e-7f);
  // Starts at 1 because one frame has already run, which makes 120 in all.
  for (int f = 1; f < 120; ++f) LensFlare_Ctrl(&flare());
  EXPECT_LT(flare().alpha, 1.0f);
  EXPECT_EQ(flare().current, 0);
  LensFlare_Ctrl(&flare());  // frame 121
  EXPECT_EQ(flare().alpha, 1.0f);
  EXPECT_EQ(flare().current, 1);
  EXPECT_EQ(flare().counter, -1);
  // A finished fade must hold its value when the task goes on calling.
  LensFlare_Ctrl(&flare());
  EXPECT_EQ(flare().alpha, 1.0f);
}

// The flag has to stay on through the whole fade, or the flare would vanish at once. It goes off
// in frame 121, together with alpha reaching 0.
TEST_F(LensFlare, FadesOutAndSwitchesItselfOff) {
  LensFlareOn();
  SetLensFlareSwitch(0);
  for (int f = 0; f < 120; ++f) LensFlare_Ctrl(&flare());
  EXPECT_GT(flare().alpha, 0.0f);
  EXPECT_EQ(GetLensFlareFlag(), 1);
  LensFlare_Ctrl(&flare());
  EXPECT_EQ(flare().alpha, 0.0f);
  EXPECT_EQ(flare().current, 0);
  EXPECT_EQ(GetLensFlareFlag(), 0);
}

TEST_F(LensFlare, NothingMovesOnTheCourse) {
  evwork_car[0].place.road = 0;
  flare().current = 0;
  flare().target = 0;
  SetLensFlareSwitch(2);
  // 200 frames are more than the 121 a whole fade takes, yet the counter still stands at its
  // starting 120.
  for (int f = 0; f < 200; ++f) LensFlare_Ctrl(&flare());
  EXPECT_EQ(flare().counter, 120);
  EXPECT_EQ(flare().current, 0);
}

TEST(LensFlareScreen, EdgeFactorAndOcclusion) {
  struct EdgeCase {
    float x, y, e;
  };
  // The expected factor is a horizontal part times a vertical one. The horizontal is (550 - |x|) /
  // 450, held at 0.99 near the middle; the vertical is (440 - |y|) / 340, held at 1. So (400,
  // -300) gives 150/450 * 140/340, about 0.137, and beyond either edge the result is 0.
  const EdgeCase edges[] = {
      {0, 0, 0.99f},
      {100, -100, 0.99f},
      {400, 0, 150.0f / 450.0f},
      {-400, 0, 150.0f / 450.0f},
      {0, 300, 0.99f * 140.0f / 340.0f},
      {400, -300, 150.0f / 450.0f * 140.0f / 340.0f},
      {600, 0, 0.0f},  // not drawn at all
      {0, -440, 0.0f},
      {549, 0, 1.0f / 450.0f},
  };
  for (const EdgeCase& c : edges)
    EXPECT_NEAR(LensFlareEdgeFactor(c.x, c.y), c.e, 1e-6f) << c.x << ", " << c.y;
  // From 12000 upward the sun counts as fully visible; below that the factor falls in proportion,
  // so 6000 gives 0.5.
  EXPECT_EQ(LensFlareOcclusion(24000), 1.0f);
  EXPECT_EQ(LensFlareOcclusion(12000), 1.0f);
  EXPECT_EQ(LensFlareOcclusion(6000), 0.5f);
  EXPECT_EQ(LensFlareOcclusion(0), 0.0f);
}

// The offsets of the stage the car is on, blended toward the coming stage's through the scene
// environment's cross-fade and toward the other view's through a camera view switch.
class LensFlareOffsetBlend : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    StageUnique({0, 0, 0, 17, 18});
    evwork_car[0].place.stage = 3;     // unique 17
    SetWarpDestStage(4);  // the area task's entry: the coming stage, unique 18
    InitWarpStartUpTable();
    Area_Init(nullptr);
    std::memset(lens_flare_offset, 0, sizeof lens_flare_offset);
    // The indices are unique stage number, view and axis (x, then y). View index 1 serves view
    // numbers below 2 and index 0 the others. Entries not set here stay 0 from the memset, and the
    // view switch test counts on that for the y of [17][0].
    lens_flare_offset[17][1][0] = 0.4f;
    lens_flare_offset[17][1][1] = -0.2f;
    lens_flare_offset[17][0][0] = 0.8f;
    lens_flare_offset[18][1][0] = 0.0f;
    lens_flare_offset[18][1][1] = 0.6f;
    // The tests overwrite the view fields of this global, so the whole camera is kept and put back
    // in TearDown.
    saved_camera_ = evwork_camera;
    evwork_camera.view_no = 0;
    evwork_camera.view_no_prev = 0;
    evwork_camera.blend_ratio = 0.0f;
    evwork_car[0].place.road = 1;
    lens_flare_change = 0;
  }
  void TearDown() override {
    Area_Dest(nullptr);
    InitWarpDestStage();
    testsupport::ResetGameForTest();
    std::memset(lens_flare_offset, 0, sizeof lens_flare_offset);
    evwork_camera = saved_camera_;
    evwork_car[0].place.road = 0;
    // Mode 3 with both timers at 0 is the idle state of the cross-fade; these globals would
    // otherwise carry a half-finished fade into later tests.
    scn_env_cmp_mode = 3;
    scn_env_cmp_timer = 0;
    scn_env_cmp_timer_f = 0.0f;
    lens_flare_change = 0;
  }
  // Both parts start at -9, a value no test expects, so an output left unwritten is noticed. The
  // number passed lies outside the table's 30 rows, yet the offsets of the car's own stage are
  // expected: the result does not come from this argument.
  static _D3DVECTOR2 Offset() {
    _D3DVECTOR2 v{-9.0f, -9.0f};
    GetLensFlareOffset(12345, &v);
    return v;
  }
  tgaEvWorkCamera saved_camera_;
};

TEST_F(LensFlareOffsetBlend, CrossFadeAndChangeFlag) {
  struct Case {
    const char* what;
    uint32_t road;
    int32_t mode;
    int16_t timer;
    int32_t change_before;
    float x, y;
    int32_t change_after;
  };
  // In mode 2 the own stage weighs timer / 60 and the coming one the rest. With 15 left that is a
  // quarter: x = 0.25 * 0.4 + 0.75 * 0 = 0.1, y = 0.25 * -0.2 + 0.75 * 0.6 = 0.4. Modes 0 and 1
  // keep the own offsets but set the change flag, and in mode 3 that flag decides which stage's
  // offsets hold. Road 0 ignores the fade and clears the flag.
  const Case cases[] = {
      {"on the course: own offsets, flag cleared", 0, 2, 30, 1, 0.4f, -0.2f, 0},
      {"fading, a quarter of the own left", 1, 2, 15, 0, 0.1f, 0.4f, 0},
      {"fading, all of the own left", 1, 2, 60, 0, 0.4f, -0.2f, 0},
      {"the fade about to begin: flag set", 1, 0, 0, 0, 0.4f, -0.2f, 1},
      {"waiting for the change point: flag set", 1, 1, 60, 0, 0.4f, -0.2f, 1},
      {"idle after a change: the coming stage's", 1, 3, 0, 1, 0.0f, 0.6f, 1},
      {"idle without a change: own", 1, 3, 0, 0, 0.4f, -0.2f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    evwork_car[0].place.road = c.road;
    scn_env_cmp_mode = c.mode;
    scn_env_cmp_timer = c.timer;
    scn_env_cmp_timer_f = 60.0f;
    lens_flare_change = c.change_before;
    const _D3DVECTOR2 v = Offset();
    EXPECT_NEAR(v.x, c.x, 1e-6f);
    EXPECT_NEAR(v.y, c.y, 1e-6f);
    EXPECT_EQ(lens_flare_change, c.change_after);
  }
}

// blend_ratio is the share of the previous view, so 0.25 gives x = 0.8 * 0.25 + 0.4 * 0.75 = 0.5.
// Road 0 keeps the stage cross-fade out of the result.
TEST_F(LensFlareOffsetBlend, ViewSwitchBlendsTowardTheOtherView) {
  evwork_car[0].place.road = 0;
  evwork_camera.view_no = 1;       // index 1
  evwork_camera.view_no_prev = 3;  // index 0
  evwork_camera.blend_ratio = 0.25f;
  _D3DVECTOR2 v = Offset();
  EXPECT_NEAR(v.x, 0.8f * 0.25f + 0.4f * 0.75f, 1e-6f);
  EXPECT_NEAR(v.y, -0.2f * 0.75f, 1e-6f);
  evwork_camera.view_no_prev = 0;  // the same index: no blend
  v = Offset();
  EXPECT_NEAR(v.x, 0.4f, 1e-6f);
  evwork_camera.view_no = 2;  // index 0
  // The previous view now has the other index, but at ratio 0 it has no share, leaving the pure
  // 0.8 of index 0.
  evwork_camera.blend_ratio = 0.0f;
  EXPECT_NEAR(Offset().x, 0.8f, 1e-6f);
}

TEST_F(LensFlareOffsetBlend, StageNumbersOutsideTheTableGiveNoOffsets) {
  // The table's last row is 29, so 30 is the first number past its end; the rest are negative or
  // far too large.
  for (int32_t unique : {30, -1, 255, 1 << 30}) {
    SCOPED_TRACE(unique);
    StageUnique({0, 0, 0, unique, unique});
    evwork_car[0].place.road = 1;
    // Halfway through a fade both the own and the coming stage are looked up, so the bounds are
    // tested for the two together.
    scn_env_cmp_mode = 2;
    scn_env_cmp_timer = 30;
    scn_env_cmp_timer_f = 60.0f;
    const _D3DVECTOR2 v = Offset();
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
  }
  // The view bytes take any value: only below 2 or not matters.
  StageUnique({0, 0, 0, 17, 18});
  evwork_car[0].place.road = 0;
  evwork_camera.view_no = -1;
  evwork_camera.view_no_prev = 1;
  evwork_camera.blend_ratio = 1.0f;
  EXPECT_NEAR(Offset().x, 0.4f, 1e-6f);
}

// Runs the loader on a file of these bytes (none: no file); answers what it printed.
std::string LoadOffsets(const TempDir& dir, const std::vector<uint8_t>* bytes) {
  const std::string path = dir.File("lens_flare_offset.bin");
  // A file from the previous call would otherwise be read in the case that is meant to have none.
  std::remove(path.c_str());
  if (bytes) dir.Write("lens_flare_offset.bin", *bytes);
  const char* old = lens_flare_offset_path;
  // The global points into the local string, so the old path must be restored before this function
  // returns.
  lens_flare_offset_path = path.c_str();
  // Filled with 9 so that zeros or file values found afterwards must have been written by the
  // loader.
  for (auto& s : lens_flare_offset)
    for (auto& v : s)
      for (float& f : v) f = 9.0f;
  ::testing::internal::CaptureStdout();
  LoadLensFlareOffset();
  lens_flare_offset_path = old;
  return ::testing::internal::GetCapturedStdout();
}

bool AllZero() {
  for (auto& s : lens_flare_offset)
    for (auto& v : s)
      for (float f : v)
        if (f != 0.0f) return false;
  return true;
}

TEST(LensFlareOffset, ReadsTheFileAndRefusesABrokenOne) {
  TempDir dir;
  LensFlareOffsets good;
  good.value[17][1][0] = 0.25f;
  good.value[29][0][1] = -0.5f;
  std::vector<uint8_t> bytes = LensFlareOffsetBytes(good);
  EXPECT_EQ(LoadOffsets(dir, &bytes), "");
  EXPECT_EQ(lens_flare_offset[17][1][0], 0.25f);
  EXPECT_EQ(lens_flare_offset[29][0][1], -0.5f);

  // A missing file is no error: nothing is printed, and the offsets are all zero.
  EXPECT_EQ(LoadOffsets(dir, nullptr), "");
  EXPECT_TRUE(AllZero());

  LensFlareOffsets nan = good;
  nan.value[3][0][0] = std::numeric_limits<float>::quiet_NaN();
  LensFlareOffsets inf = good;
  inf.value[0][1][1] = std::numeric_limits<float>::infinity();
  // One byte too few and one too many, since the loader must insist on the exact size.
  std::vector<uint8_t> short_file(bytes.begin(), bytes.end() - 1);
  std::vector<uint8_t> long_file = bytes;
  long_file.push_back(0);
  std::vector<uint8_t> empty;
  const std::vector<uint8_t> broken[] = {LensFlareOffsetBytes(nan), LensFlareOffsetBytes(inf), short_file, long_file,
                                         empty};
  // Each broken file costs exactly one printed line that names it. The whole table ends at zero
  // even where a single value is bad, so no part of a refused file is kept.
  for (const auto& b : broken) {
    const std::string said = LoadOffsets(dir, &b);
    EXPECT_NE(said.find("lens_flare_offset.bin"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(AllZero());
  }
}

}  // namespace
