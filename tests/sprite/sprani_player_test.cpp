// Animation sets loaded through the file loader and played in slots: frame advance, play types,
// slot bookkeeping, the task's drawing, and a screenshot of an animation at two frames.
#include <gtest/gtest.h>

#include <cstring>

#include "testsupport/gzip_writer.h"
#include "testsupport/sprani_writer.h"
#include "testsupport/sprset_writer.h"
#include "tests/sprite/sprite_fixture.h"

namespace {

using spritetest::SpriteFiles;
using testsupport::AetCompW;
using testsupport::AetFootageW;
using testsupport::AetLayerW;
using testsupport::AetSceneW;

// Animation 0: a 16 x 16 red footage layer, four times its size, moving from x 100 to x 300 over
// frames 0 to 10 at y 200, in a 640 x 480 root composition of frames 0 to 60 at 30 frames a
// second. Animation 1: the same scene, fewer frames.
std::vector<AetSceneW> Scenes() {
  AetSceneW s;
  AetFootageW f;
  f.w = 16, f.h = 16, f.rate = 1;
  f.entries = {{0, 0, 0, 16, 16}, {0, 0, 0, 16, 16}};
  s.footages = {f};
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = 60, root.fps = 30;
  AetLayerW l;
  l.source = 0;
  l.curves[2] = {{0, 100}, {10, 300}};
  l.curves[3] = {{0, 200}};
  l.curves[4] = {{0, 400}};
  l.curves[5] = {{0, 400}};
  root.layers = {l};
  s.comps = {root};
  AetSceneW shortScene = s;
  shortScene.comps[0].end = 20;
  return {s, shortScene};
}

class SpraniPlayer : public SpriteFiles {
 protected:
  void LoadSet(long set, const char* name) {
    testsupport::SprsetDesc d;
    d.textures.push_back(testsupport::SolidTexture(4, 4, 0xFFFF0000));
    dir_.Write(std::string("data/spr_sprani_") + name + "_xst.gz", testsupport::BuildXstFile(d));
    dir_.Write(std::string("data/ani_sprani_") + name + ".gz", testsupport::BuildAetFile(Scenes()));
    LoadXstsetSpriteRequestOpen(int32_t(set), HMM_CS);
    LoadSpraniRequestOpen(set, HMM_CS);
    ASSERT_TRUE(RunUntilIdle());
  }
  void SetUp() override {
    SpriteFiles::SetUp();
    Sprani_Init(nullptr);
  }
};

TEST_F(SpraniPlayer, LoadedSetCarriesItsIndexInEveryFootageId) {
  LoadSet(33, "logo_e");
  ASSERT_EQ(SPRANISET_IsAeauth(33), 2);
  EXPECT_EQ(SPRANISET_IsAeauth(31), 0);
  EXPECT_EQ(SPRANISET_IsAeauth(82), 0);
  ASSERT_NE(GetSprAnimData(33), nullptr);
  ASSERT_EQ(GetSprAnimCount(33), 2u);
  for (uint32_t n = 0; n < 2; ++n) {
    AET_Scene* s = GetSprAnimScene(33, n);
    ASSERT_NE(s, nullptr);
    for (int32_t f = 0; f < s->footage_count; ++f)
      for (int32_t e = 0; e < s->footages[size_t(f)].n; ++e)
        EXPECT_EQ(s->footages[size_t(f)].entries[size_t(e)].sprite >> 16, 33u);
  }
  EXPECT_EQ(GetSprAnimScene(33, 2), nullptr);
  EXPECT_EQ(GetSprAnimData(20), nullptr);
  EXPECT_EQ(GetSprAnimData(90), nullptr);
  FreeSpraniData(33);
  EXPECT_EQ(GetSprAnimData(33), nullptr);
  EXPECT_TRUE(LoadSpraniRequestIsDone(33));
}

TEST_F(SpraniPlayer, RequestsAreServedLowestFirstAndBadOnesFailCleanly) {
  EXPECT_TRUE(LoadSpraniRequestIsDone(40));  // never requested
  LoadSpraniRequestOpen(20, HMM_CS);         // not an animation set
  LoadSpraniRequestOpen(90, HMM_CS);
  EXPECT_TRUE(LoadSpraniRequestIsDoneAll());
  dir_.Write("data/ani_sprani_title_vkx.gz", testsupport::BuildAetFile(Scenes()));
  dir_.Write("data/ani_sprani_ranking_cvt.gz", testsupport::BuildAetFile(Scenes()));
  LoadSpraniRequestOpen(72, HMM_CS);
  LoadSpraniRequestOpen(61, HMM_CS);
  while (GetSprAnimData(61) == nullptr) {
    ASSERT_LT(frames_, 200);
    EXPECT_TRUE(GetSprAnimData(72) == nullptr);
    Frame();
  }
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_NE(GetSprAnimData(72), nullptr);

  // Row 45 has no file; a missing file; an offset table pointing past the end.
  std::vector<uint8_t> bad = testsupport::BuildAetContent(Scenes());
  uint32_t past = uint32_t(bad.size() + 64);
  std::memcpy(&bad[4], &past, 4);
  dir_.Write("data/ani_sprani_test0.gz", testsupport::SizedGzip(bad));
  for (long set : {77L, 78L, 79L}) {
    testing::internal::CaptureStdout();
    LoadSpraniRequestOpen(set, HMM_CS);
    ASSERT_TRUE(RunUntilIdle());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("LoadSpranisetSprite"), std::string::npos) << set << out;
    EXPECT_EQ(GetSprAnimData(set), nullptr) << set;
    EXPECT_TRUE(LoadSpraniRequestIsDone(set)) << set;
  }
  FreeSpraniDataAll();
  EXPECT_EQ(GetSprAnimData(72), nullptr);
}

TEST_F(SpraniPlayer, PlayTypesEndAndLoopOnTheRightFrames) {
  LoadSet(33, "logo_e");
  const unsigned long id = 0x210000;
  long loop = sprani_add_list(id, 2, SPRANI_LOOP);
  ASSERT_GE(loop, 0);
  EXPECT_EQ(sprani_get_end_frame(loop), 59);
  Sprani_Ctrl(nullptr);
  EXPECT_FLOAT_EQ(sprani_get_frame(loop), 0.5f);
  EXPECT_EQ(sprani_get_end_flag(loop), 1);
  sprani_set_frame(loop, 59);
  Sprani_Ctrl(nullptr);
  EXPECT_FLOAT_EQ(sprani_get_frame(loop), 0.0f);
  EXPECT_EQ(sprani_get_end_flag(loop), 2);
  sprani_set_play_rate(loop, -1.0f);  // backwards: wraps to the upper bound
  Sprani_Ctrl(nullptr);
  EXPECT_FLOAT_EQ(sprani_get_frame(loop), 59.0f);

  long once = sprani_add_list_section(id, 2, SPRANI_ONCE, 19, 0);
  ASSERT_GE(once, 0);
  EXPECT_FLOAT_EQ(sprani_get_frame(once), 19.0f);
  Sprani_Ctrl(nullptr);
  EXPECT_FLOAT_EQ(sprani_get_frame(once), 19.0f);
  EXPECT_EQ(sprani_get_end_flag(once), 3);

  long held = sprani_add_list(id, 2, SPRANI_HOLD);
  sprani_set_frame(held, 7);
  Sprani_Ctrl(nullptr);
  EXPECT_FLOAT_EQ(sprani_get_frame(held), 7.0f);

  long gone = sprani_add_list_LOOP(id | 1, 3, 0, -1);
  EXPECT_FLOAT_EQ(sprani_get_play_rate(gone), 1.0f);
  sprani_set_play_type(gone, SPRANI_ONCE_FREE);
  sprani_set_frame(gone, 18);
  Sprani_Ctrl(nullptr);
  Sprani_Ctrl(nullptr);
  Sprani_Ctrl(nullptr);  // 19.5 passes the end bound 19
  EXPECT_EQ(sprani_list_prio_count[3], 0);

  long r = sprani_add_list(id, 4, SPRANI_LOOP);
  sprani_set_frame_rate(r, 0.0f);
  EXPECT_FLOAT_EQ(sprani_get_frame(r), 1.0f);
  sprani_set_frame_rate(r, 0.5f);
  EXPECT_FLOAT_EQ(sprani_get_frame(r), 29.5f);

  // Negative list ids answer the documented values.
  EXPECT_EQ(sprani_get_play_type(-1), -1);
  EXPECT_EQ(sprani_get_matrix(-1), nullptr);
  EXPECT_EQ(sprani_get_end_flag(-1), 0);
  EXPECT_FLOAT_EQ(sprani_get_frame_rate(-1), 0.0f);
}

TEST_F(SpraniPlayer, SlotBookkeeping) {
  LoadSet(33, "logo_e");
  const unsigned long id = 0x210000;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(sprani_add_list(id, 5, SPRANI_LOOP), 5 * 64 + i);
  EXPECT_EQ(sprani_add_list(id, 5, SPRANI_LOOP), -1);  // full
  EXPECT_EQ(sprani_add_list(id, 6, SPRANI_LOOP), 6 * 64);
  for (long p : {-1L, 16L, 1000L}) EXPECT_EQ(sprani_add_list(id, p, SPRANI_LOOP), -1) << p;
  EXPECT_EQ(sprani_add_list(0x200000, 1, SPRANI_LOOP), -1);  // set 32 not loaded
  EXPECT_EQ(sprani_add_list(0x210009, 1, SPRANI_LOOP), -1);  // no such animation
  EXPECT_EQ(sprani_add_list(0x1F0000, 1, SPRANI_LOOP), -1);  // not an animation set

  sprani_delete_list(5 * 64 + 10);
  EXPECT_EQ(sprani_list_prio_count[5], 63);
  sprani_delete_list(5 * 64 + 10);  // already free: the count stays
  sprani_delete_list(-1);
  sprani_delete_list(5000);
  EXPECT_EQ(sprani_list_prio_count[5], 63);
  EXPECT_EQ(sprani_add_list(id, 5, SPRANI_LOOP), 5 * 64 + 10);  // the search starts there
  // Freeing a set deletes the slots that play it.
  FreeSpraniData(33);
  EXPECT_EQ(sprani_list_prio_count[5], 0);
  EXPECT_EQ(sprani_list_prio_count[6], 0);
}

TEST_F(SpraniPlayer, AnEmptySlotDoesNotHideLaterSlots) {
  LoadSet(33, "logo_e");
  long a = sprani_add_list(0x210000, 2, SPRANI_LOOP);
  long b = sprani_add_list(0x210000, 2, SPRANI_DRAW_FREE);
  ASSERT_GE(b, 0);
  sprani_list[2][a % 64].comp = nullptr;  // nothing to draw in the first slot
  Sprani_Disp(nullptr);
  ASSERT_NE(sprite_prio_root[2], nullptr);
  EXPECT_NE(sprite_prio_root[2]->next, nullptr);
  EXPECT_EQ(sprani_list[2][b % 64].in_use, 0u);  // drawn once, then freed
  reset_sprite_buffer();
  sprani_set_visible_flag(a, 0);
  EXPECT_EQ(sprani_get_visible_flag(a), 0);
  Sprani_Disp(nullptr);
  EXPECT_EQ(sprite_prio_root[2], nullptr);
}

TEST_F(SpraniPlayer, ScreenshotOfAnAnimationAtTwoFrames) {
  RACER_REQUIRE_GL();
  LoadSet(33, "logo_e");
  long l = sprani_add_list(0x210000, 3, SPRANI_HOLD);
  ASSERT_GE(l, 0);
  auto red = [](float x, float y) {
    auto p = spritetest::PixelAt(x, y);
    return p[0] > 200 && p[1] < 50 && p[2] < 50;
  };
  Sprani_Disp(nullptr);
  spritetest::DrawFrame();
  EXPECT_TRUE(red(104, 204));
  EXPECT_TRUE(red(160, 260));
  EXPECT_FALSE(red(304, 204));
  EXPECT_FALSE(red(96, 204));
  sprani_set_frame(l, 10);
  Sprani_Disp(nullptr);
  spritetest::DrawFrame();
  EXPECT_FALSE(red(104, 204));
  EXPECT_TRUE(red(304, 204));
  EXPECT_TRUE(red(360, 260));
  EXPECT_FALSE(red(368, 204));
  // The slot matrix acts about the composition's centre, the colour tints the sprites.
  D3DXMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._42 = 100.0f;
  sprani_set_matrix(l, &m);
  sprani_set_color(l, 0xFF00FF00);
  Sprani_Disp(nullptr);
  spritetest::DrawFrame();
  EXPECT_FALSE(red(304, 304));
  auto p = spritetest::PixelAt(304, 304);
  EXPECT_LT(p[0], 50);  // red texture times a green tint
  EXPECT_EQ(p[1] + p[2], 0);
  sprani_set_color(l, 0xFFFFFFFF);
  Sprani_Disp(nullptr);
  spritetest::DrawFrame();
  EXPECT_TRUE(red(304, 304));
  // A one-off draw at a frame, moved by a translation.
  sprani_delete_all();
  sprani_play_ae_auth(0x210000, 0, 50, 4, 0);
  spritetest::DrawFrame();
  EXPECT_TRUE(red(104, 254));
}

}  // namespace
