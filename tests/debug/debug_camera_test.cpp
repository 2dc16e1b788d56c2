// The debug camera and the texture test window on the headless server: the camera placed behind
// the player's car and the view it sets, the sight's lines and cube, the texture lists over loaded
// model and sprite sets, the clamping and layout of the selected texture and what the window shows.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "core/build_settings.h"
#include "core/clock.h"
#include "core/file_load.h"
#include "core/event.h"
#include "core/memory.h"
#include "debug/debug_camera.h"
#include "render/dx_matrix.h"
#include "render/vs_const.h"
#include "render/xmtset.h"
#include "render/xstBrg.h"
#include "platform/kit/adxf.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/gl_env.h"
#include "testsupport/model_test_tree.h"
#include "testsupport/scene_host.h"
#include "testsupport/sound_boot.h"
#include "testsupport/sprset_writer.h"
#include "testsupport/temp_dir.h"
#include "tests/debug/overlay_fixture.h"

namespace {

using overlayfx::Frame;
using overlayfx::ReadFrame;

_D3DVECTOR3 Through(const _D3DMATRIX& m, const _D3DVECTOR3& p) {
  return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
          p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

void ExpectNear(const _D3DVECTOR3& a, const _D3DVECTOR3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

bool Colour(const uint8_t* p, uint32_t rgb, int tolerance = 2) {
  return std::abs(p[0] - int((rgb >> 16) & 0xFF)) <= tolerance &&
         std::abs(p[1] - int((rgb >> 8) & 0xFF)) <= tolerance &&
         std::abs(p[2] - int(rgb & 0xFF)) <= tolerance;
}

int Count(const Frame& f, uint32_t rgb, int tolerance = 2) {
  int n = 0;
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) n += Colour(f.At(x, y), rgb, tolerance) ? 1 : 0;
  return n;
}

// ---- debug camera --------------------------------------------------------------------------------

class DebugCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    hmmInit();
    mxInitMatrix();
    InitEventControl();
    car_ = static_cast<tagEVWORK_CAR*>(GetEventWork(9));
    ASSERT_NE(car_, nullptr);
    // The car turned a quarter about y, standing at (10, 0, 20).
    mxPushUnitMatrix();
    mxRotateY(float(M_PI) / 2);
    mxGetMatrix(&car_->disp_matrix);
    mxPopMatrix();
    car_->disp_matrix._41 = 10;
    car_->disp_matrix._42 = 0;
    car_->disp_matrix._43 = 20;
    mxGetUnitMatrix(&car_->vibrate_matrix);
    d_cam_mode = 1;
  }
  tagEVWORK_CAR* car_ = nullptr;
};

TEST_F(DebugCamera, StartsBehindThePlayersCarAndHandsTheViewOnFromBothPoints) {
  calc_test_camera_init();
  ExpectNear(camera.eye, {15, 1, 20}, "eye");
  ExpectNear(camera.look, {10, 1, 20}, "look");

  struct Case {
    _D3DVECTOR3 look;
    float pitch;
    _D3DVECTOR3 look_in_view;
  };
  const Case cases[] = {
      {{10, 1, 20}, 0.0f, {0, 0, -5}},
      {{10, 6, 20}, float(M_PI) / 4, {0, 0, -7.0710678f}},
  };
  for (const Case& c : cases) {
    camera.look = c.look;
    calc_test_camera_ctrl();
    EXPECT_NEAR(camera.yaw, float(M_PI) / 2, 1e-5f);
    EXPECT_NEAR(camera.pitch, c.pitch, 1e-5f);
    _D3DMATRIX gl_view;
    mxGetD3DTransform(D3DTS_VIEW, &gl_view);
    _D3DMATRIX vs_view = *vsGetTransform(0);
    for (const _D3DMATRIX* v : {&gl_view, &vs_view}) {
      ExpectNear(Through(*v, camera.eye), {0, 0, 0}, "eye in view");
      ExpectNear(Through(*v, camera.look), c.look_in_view, "look in view");
    }
  }
  // The car's shake is part of its frame: a lift of 2 raises both points.
  car_->vibrate_matrix._42 = 2;
  calc_test_camera_init();
  ExpectNear(camera.eye, {15, 3, 20}, "eye with shake");
  ExpectNear(camera.look, {10, 3, 20}, "look with shake");
}

TEST_F(DebugCamera, SightShowsItsThreeAxesAndTheCubeInTheModesColour) {
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  mxPushUnitMatrix();
  mxPerspective(float(M_PI) / 4, float(kScreenWidth) / kScreenHeight, 0.1f, 100.0f, 0, 0);
  mxSetD3DTransform(D3DTS_PROJECTION);
  mxPopMatrix();
  // Seen from above and to the side, so that no axis points at the eye.
  camera.eye = {0.6f, 0.5f, 0.8f};
  camera.look = {0, 0, 0};
  calc_test_camera_ctrl();
  struct Case {
    int16_t mode;
    uint32_t cube, other;
  };
  for (const Case& c : {Case{1, 0xE0E0E0, 0xE0E000}, Case{0, 0xE0E000, 0xE0E0E0}}) {
    d_cam_mode = c.mode;
    overlayfx::ClearBlack();
    calc_test_camera_disp(nullptr);
    const Frame f = ReadFrame();
    EXPECT_GT(Count(f, 0xFF0000), 20) << c.mode;
    EXPECT_GT(Count(f, 0x00FF00), 20) << c.mode;
    EXPECT_GT(Count(f, 0x0000FF), 20) << c.mode;
    EXPECT_GT(Count(f, c.cube), 100) << c.mode;
    EXPECT_EQ(Count(f, c.other), 0) << c.mode;
    // Centred on the look point: the middle of the screen is lit by the lines.
    int near_centre = 0;
    for (int y = f.h / 2 - 3; y <= f.h / 2 + 3; ++y)
      for (int x = f.w / 2 - 3; x <= f.w / 2 + 3; ++x) near_centre += f.Black(x, y) ? 0 : 1;
    EXPECT_GT(near_centre, 0) << c.mode;
  }
  mxPushUnitMatrix();
  mxSetD3DTransform(D3DTS_PROJECTION);
  mxSetD3DTransform(D3DTS_VIEW);
  mxPopMatrix();
}

// ---- texture test window -------------------------------------------------------------------------

TEST(TextestSetName, CopiesAtMostThirtyCharactersAndNothingOfAShortName) {
  struct Case {
    const char* name;
    size_t from;
    const char* want;
  };
  const Case cases[] = {
      {"data/obj_common_xmt.gz", 9, "common_xmt.gz"},
      {"data/obj_abcdefghijklmnopqrstuvwxyz0123456789_xmt.gz", 9, "abcdefghijklmnopqrstuvwxyz0123"},
      {"data/", 9, ""},
      {"data/obj_", 9, ""},
      {"", 4, ""},
      {nullptr, 4, ""},
      {"data/spr_font_xst.gz", 4, "/spr_font_xst.gz"},
  };
  for (const Case& c : cases) {
    char out[kTextestNameSize];
    std::memset(out, 'x', sizeof out);
    CopyTextestSetName(out, c.name, c.from);
    EXPECT_STREQ(out, c.want) << (c.name ? c.name : "(null)");
  }
}

// The model-set registry, the file loader and the sprite sets over a temporary data tree: what the
// window lists and draws needs nothing more of the renderer.
class TextureWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    testsupport::StartLoader(dir_.path());
    mxInitMatrix();
    FileLoadSetNoTimeLimitBgFlag(1);
    InitXmtset();
    init_sprite();
    textest_num = textest_scale = sprtest_num = sprtest_scale = 0;
    textest_cubenum = 0;
    dbg_texnum = dbg_xmtnum = dbg_sprnum = dbg_xstnum = -7;
    debug_xmtset_string = debug_sprset_string = nullptr;
    tex_param = spr_param = TextestParam{};
    cubemap_angle[0] = cubemap_angle[1] = cubemap_angle[2] = 0;
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    dbg_textest_exit();
    FileLoadRequestCancelAll();
    FreeObjectData(testsupport::kTextestCourseSet);
    for (int i = 0; i < kXstsetCount; ++i) FreeSpriteData(i);
    finish_sprite();
    FileLoadSetNoTimeLimitBgFlag(0);
    testsupport::StopLoader();
  }
  bool LoadCourse() {
    return testsupport::LoadModelSetNow(dir_, testsupport::kTextestCourseSet,
                                        testsupport::BuildXmtFile(testsupport::TextestCourseSet()), &why_);
  }
  bool LoadSpriteSet(int set, const std::vector<uint8_t>& file) {
    dir_.Write(GetXstsetPath(set), file);
    LoadXstsetSpriteRequestOpen(set, HMM_CS);
    for (int i = 0; i < 4000 && !LoadXstsetSpriteRequestIsDoneAll(); ++i) {
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
    return GetXstset(set)->state == 2;
  }
  static Frame Draw(TAGwins_wp wp) {
    overlayfx::ClearBlack();
    dbg_textest_disp(&wp);
    return ReadFrame();
  }

  testsupport::TempDir dir_;
  std::string why_;
  bool started_ = false;
};

TEST_F(TextureWindow, ListsFollowTheLoadedSetsAndTheSelectionIsClampedAndPublished) {
  {  // no set loaded: an empty list, nothing shown or published
    textest_num = 5;
    TAGwins_wp wp = {1, 1, 20, 12};
    const Frame f = Draw(wp);
    EXPECT_TRUE(dbg_textbl.empty());
    EXPECT_EQ(textest_num, 5);
    EXPECT_EQ(dbg_texnum, -7);
    EXPECT_EQ(dbg_xmtnum, -7);
    EXPECT_EQ(debug_xmtset_string, nullptr);
    EXPECT_EQ(overlayfx::LitOutside(f, 0, 0, 0, 0), 0);
  }
  {  // only the 20-texture set loaded
    ASSERT_TRUE(LoadCourse()) << why_;
    const int32_t set = testsupport::kTextestCourseSet;
    textest_num = 1000;
    Draw({1, 1, 20, 12});
    ASSERT_EQ(dbg_textbl.size(), size_t(testsupport::kTextestTextures));
    for (size_t i = 0; i < dbg_textbl.size(); ++i) {
      EXPECT_EQ(dbg_textbl[i].number, int32_t(i));
      EXPECT_EQ(dbg_textbl[i].set, set);
      EXPECT_NE(dbg_textbl[i].texture, nullptr);
    }
    EXPECT_EQ(textest_num, 19);
    EXPECT_EQ(dbg_texnum, 19);
    EXPECT_EQ(dbg_xmtnum, set);
    ASSERT_EQ(debug_xmtset_string, xmtset_string);
    EXPECT_EQ(std::string(xmtset_string), std::string(GetXmtFileName(set) + 9).substr(0, 30));

    // A negative selection and a scale outside 0 to 15 are taken as 0.
    for (int32_t scale : {-1, 16, 99}) {
      textest_num = -3;
      textest_scale = scale;
      Draw({1, 1, 20, 12});
      EXPECT_EQ(textest_num, 0) << scale;
      EXPECT_EQ(textest_scale, 0) << scale;
      EXPECT_EQ(dbg_texnum, 0) << scale;
    }
  }
  {  // sprite sets: only those in the loaded state are listed
    testsupport::SprsetDesc d;
    d.textures = {testsupport::SolidTexture(5, 5, 0xFF2080C0u), testsupport::SolidTexture(4, 4, 0xFFC08020u)};
    d.cells = {{0, 0, 0, 32, 32}};
    ASSERT_TRUE(LoadSpriteSet(3, testsupport::BuildXstFile(d)));
    // Another set asked for but not loaded yet.
    LoadXstsetSpriteRequestOpen(20, HMM_CS);
    ASSERT_EQ(GetXstset(20)->state, 1);
    sprtest_num = 1000;
    overlayfx::ClearBlack();
    TAGwins_wp wp = {2, 3, 10, 10};
    dbg_sprtest_disp(&wp);
    const Frame f = ReadFrame();
    FreeSpriteData(20);
    ASSERT_EQ(dbg_sprtbl.size(), 2u);
    EXPECT_EQ(dbg_sprtbl[1].set, 3);
    EXPECT_EQ(sprtest_num, 1);
    EXPECT_EQ(dbg_sprnum, 1);
    EXPECT_EQ(dbg_xstnum, 3);
    ASSERT_EQ(debug_sprset_string, sprset_string);
    EXPECT_EQ(std::string(sprset_string), std::string(GetXstsetPath(3) + 4).substr(0, 30));
    EXPECT_TRUE(Colour(f.At(36 + 8, 96 + 8), 0xC08020));
    EXPECT_EQ(overlayfx::LitOutside(f, 36, 96, 53, 113), 0);
  }
}

TEST_F(TextureWindow, TextureIsShownAtItsSizeInItsColourAndScrollIsClampedToWhatIsHidden) {
  {  // the layout
    ASSERT_TRUE(LoadCourse()) << why_;
    std::vector<TAGtextest_tbl> list;
    make_pTexture_tbl(list);
    ASSERT_EQ(list.size(), size_t(testsupport::kTextestTextures));
    TextestParam p{};
    TextestView v{};

    // A 64 x 64 texture in a window of 240 x 120 pixels: shown at 64 x 64, scroll 0.
    TAGwins_wp big = {1, 1, 20, 13};
    p.num = 3;
    p.scroll_u = p.scroll_v = 500;
    ASSERT_EQ(p.texture_disp(&big, list, &v), 1);
    EXPECT_FLOAT_EQ(v.width, 64);
    EXPECT_FLOAT_EQ(v.height, 64);
    EXPECT_FLOAT_EQ(v.left, 24);
    EXPECT_FLOAT_EQ(v.top, 72);
    EXPECT_EQ(p.scroll_u, 0);
    EXPECT_EQ(p.scroll_v, 0);
    EXPECT_FLOAT_EQ(v.u0, 0);
    EXPECT_FLOAT_EQ(v.u1, 1);

    // A window of 24 x 24 pixels over the texture at scale 0 (fraction 3/8) and 1 (3/16).
    TAGwins_wp small = {1, 1, 2, 5};
    struct Case {
      int32_t scale;
      float scroll, want;
    };
    const Case cases[] = {
        {0, -100, 0},    {0, 0, 0},       {0, 3000, 3000}, {0, 5120, 5120},
        {0, 9000, 5120}, {1, 9000, 6656}, {1, 6000, 6000},
    };
    for (const Case& c : cases) {
      p.scale = c.scale;
      p.scroll_u = p.scroll_v = c.scroll;
      ASSERT_EQ(p.texture_disp(&small, list, &v), 1);
      EXPECT_FLOAT_EQ(p.scroll_u, c.want) << c.scale << " " << c.scroll;
      EXPECT_FLOAT_EQ(p.scroll_v, c.want) << c.scale << " " << c.scroll;
      EXPECT_FLOAT_EQ(v.u0, c.want / 8192) << c.scale << " " << c.scroll;
      EXPECT_FLOAT_EQ(v.u1 - v.u0, 24.0f / float(64 << c.scale)) << c.scale << " " << c.scroll;
    }

    // Nothing to show: an empty list, a window of no width or no height, an entry without a
    // texture or with a header of no size.
    std::vector<TAGtextest_tbl> none;
    D3DTexture blank{};
    std::vector<TAGtextest_tbl> odd = {{nullptr, 0, 1}, {&blank, 1, 1}};
    TAGwins_wp narrow = {1, 1, 0, 10}, flat = {1, 1, 10, 3}, low = {1, 1, 10, 1};
    p = TextestParam{};
    EXPECT_EQ(p.texture_disp(&big, none), 0);
    EXPECT_EQ(p.texture_disp(&narrow, list), 0);
    EXPECT_EQ(p.texture_disp(&flat, list), 0);
    EXPECT_EQ(p.texture_disp(&low, list), 0);
    EXPECT_EQ(p.texture_disp(&big, odd), 0);
    p.num = 1;
    EXPECT_EQ(p.texture_disp(&big, odd), 0);
  }
  {  // what the window's area shows
    ASSERT_TRUE(LoadCourse()) << why_;
    // Column 2, row 3: the area starts at (36, 96) and is cut to the texture's 64 x 64.
    for (int32_t t : {0, 7, 18}) {
      textest_num = t;
      const Frame f = Draw({2, 3, 10, 10});
      const uint32_t want = testsupport::TextestColour(t);
      int inside = 0;
      for (int y = 96; y < 160; ++y)
        for (int x = 36; x < 100; ++x) inside += Colour(f.At(x, y), want) ? 1 : 0;
      EXPECT_EQ(inside, 64 * 64) << t;
      EXPECT_EQ(overlayfx::LitOutside(f, 36, 96, 101, 161), 0) << t;
    }
  }
}

TEST_F(TextureWindow, CubeTextureShowsEachFaceTurnedToTheEyeAndTheChosenFaceFlat) {
  ASSERT_TRUE(LoadCourse()) << why_;
  textest_num = testsupport::kTextestCubeTexture;
  // The cube's angles (about x, about y) and the face that then looks at the eye.
  struct Case {
    int16_t ax, ay;
    int face;
  };
  const Case cases[] = {{0, 0, 4}, {0, 16384, 1}, {0, -16384, 0}, {0, 32767, 5}, {16384, 0, 2}, {-16384, 0, 3}};
  for (const Case& c : cases) {
    cubemap_angle[0] = c.ax;
    cubemap_angle[1] = c.ay;
    textest_cubenum = c.face;
    const Frame f = Draw({1, 1, 10, 10});
    const uint32_t want = testsupport::TextestFaceColour(c.face);
    // The middle of the screen: the cube's face towards the eye.
    EXPECT_TRUE(Colour(f.At(f.w / 2, f.h / 2), want, 8)) << c.ax << " " << c.ay;
    // The window's area (24, 72), cut to the face's 16 x 16: the chosen face flat.
    EXPECT_TRUE(Colour(f.At(24 + 8, 72 + 8), want, 8)) << c.ax << " " << c.ay;
  }
  // Every face is outlined; a face not flagged is neither filled nor outlined.
  cubemap_angle[0] = cubemap_angle[1] = 0;
  cubemap_flag[4] = 0;
  textest_cubenum = 0;
  const Frame f = Draw({1, 1, 10, 10});
  cubemap_flag[4] = 1;
  EXPECT_EQ(Count(f, testsupport::TextestFaceColour(4), 8), 0);
}

}  // namespace
