// Sprite sets loaded through the file loader, a step a frame, from the country's folder; broken
// packs fail with a line and leave nothing to draw.
#include <gtest/gtest.h>

#include "testsupport/sprset_writer.h"
#include "tests/sprite/sprite_fixture.h"

namespace {

using spritetest::SpriteFiles;
using testsupport::BuildXstFile;
using testsupport::SolidTexture;
using testsupport::SprsetDesc;

SprsetDesc TwoColours() {
  SprsetDesc d;
  d.textures.push_back(SolidTexture(4, 4, 0xFFFF0000));
  d.textures.push_back(SolidTexture(5, 3, 0xFF00FF00));
  // A cell is a texture index and then left, top, right and bottom, so cell 0 shows texture 1 and
  // cell 1 texture 0. The crossed order lets a test tell a cell number from a texture number.
  d.cells = {{1, 2, 3, 30, 8}, {0, 0, 0, 16, 16}};
  // One display table of two pieces, each a cell, an x and y offset and flip bits: 1 flips
  // sideways, 2 upside down, 3 both.
  d.displays = {{{0, 10, 20, 0}, {1, 40, 0, 3}}};
  return d;
}

TEST_F(SpriteFiles, FontSetLoadsOverSeveralFramesAndOnlyOnce) {
  RACER_REQUIRE_GL();
  dir_.Write("data/spr_font_xst.gz", BuildXstFile(testsupport::FontSetDesc()));
  // Done means that no load is under way, not that the set is there, so a test has to look at
  // state as well.
  EXPECT_TRUE(LoadXstsetSpriteRequestIsDone(0));  // never requested
  LoadXstsetSpriteRequestOpen(0, HMM_CS);
  EXPECT_FALSE(LoadXstsetSpriteRequestIsDone(0));
  Frame();
  LoadXstsetSpriteRequestOpen(0, HMM_CS);  // ignored while loading
  ASSERT_TRUE(RunUntilIdle());
  // Counts the single Frame above too. A loader that did all its work in one call would end below
  // seven.
  EXPECT_GE(frames_, 7);
  tagXSTSET* s = GetXstset(0);
  ASSERT_EQ(s->state, 2);
  // Step 3 is the end of a load whether it worked or not; a broken pack ends there too, with state
  // 0 instead of 2.
  EXPECT_EQ(s->step, 3);
  for (int i = 0; i < 14; ++i) {
    D3DTexture* t = get_texture(i);
    ASSERT_NE(t, nullptr) << i;
    EXPECT_NE(t->Lock, 0u) << i;
  }
  EXPECT_EQ(get_texture(14), nullptr);
  // The pixels were dropped from the pack once uploaded.
  EXPECT_LT(hmmGetSize(s->file_handle), 64u * 1024);
  int before = frames_;
  LoadXstsetSpriteRequestOpen(0, HMM_CS);  // loaded: ignored
  EXPECT_TRUE(LoadXstsetSpriteRequestIsDone(0));
  EXPECT_EQ(before, frames_);
}

TEST_F(SpriteFiles, AnimationSpriteSetsComeFromTheCountryFolder) {
  RACER_REQUIRE_GL();
  // Only countries 1 and 2 have folders of their own; 0, 3 and numbers outside the range, such as
  // 9 and -1, use data/.
  struct {
    int country;
    const char* dir;
  } cases[] = {{0, "data/"}, {1, "data_us/"}, {2, "data_ex/"}, {3, "data/"}, {9, "data/"}, {-1, "data/"}};
  for (const auto& c : cases) {
    InitXstsetCountry(c.country);
    // Sets from 32 on take their file from a table of their own, at row set - 32: set 72 is row 40
    // and set 32 is row 0.
    EXPECT_EQ(std::string(GetXstsetPath(72)), std::string(c.dir) + "spr_sprani_title_vkx_xst.gz");
    EXPECT_EQ(std::string(GetXstsetPath(32)), std::string(c.dir) + "spr_sprani_logo_xst.gz");
    EXPECT_STREQ(GetXstsetPath(4), "data/spr_effect_xst.gz");  // sets below 32: always data/
  }
  EXPECT_STREQ(GetXstsetPath(77), "");  // row 45: no file
  // The country has to be chosen before the requests, as it decides the folder. Set 72's file is
  // written to data_us/ only, so a load from data/ would not find it.
  InitXstsetCountry(1);
  dir_.Write("data_us/spr_sprani_title_vkx_xst.gz", BuildXstFile(TwoColours()));
  dir_.Write("data/spr_title_xst.gz", BuildXstFile(TwoColours()));
  // The higher set is requested first, to show that sets are served by number and not by the order
  // of the requests.
  LoadXstsetSpriteRequestOpen(72, HMM_CS);
  LoadXstsetSpriteRequestOpen(1, HMM_CS);
  // The lower set is served first and completely.
  while (GetXstset(1)->state != 2) {
    // Ends the loop if set 1 fails to load, since its state would then never become 2.
    ASSERT_LT(frames_, 200);
    EXPECT_EQ(GetXstset(72)->step, 0);
    Frame();
  }
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(GetXstset(72)->state, 2);
  // 0x48 is 72, so this is texture 1 of the set from the country's folder.
  EXPECT_NE(get_texture(0x480001), nullptr);
}

TEST_F(SpriteFiles, BrokenPacksFailWithALineAndDrawNothing) {
  RACER_REQUIRE_GL();
  SprsetDesc magic = TwoColours();
  magic.break_magic = true;
  SprsetDesc tables = TwoColours();
  // Far past the end of the file, and so near the top of the signed 32-bit range that adding 16
  // already leaves it: a bounds check must not be fooled by a sum that wraps.
  tables.scrtbl_ofs_override = 0x7FFFFFF0;
  SprsetDesc huge = TwoColours();
  huge.nb_tex_override = 5000;
  SprsetDesc odd = TwoColours();
  // 34 = 8 * 4 + 2, so this offset passes a check of the file's bounds and only one for alignment
  // can refuse it.
  odd.scrtbl_ofs_override = 34;  // inside the tables, off the word grid the cells are read on
  struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"bad magic", BuildXstFile(magic)},
      {"clip table outside", BuildXstFile(tables)},
      {"texture count", BuildXstFile(huge)},
      {"clip table misaligned", BuildXstFile(odd)},
      {"not gzip", std::vector<uint8_t>(100, 0x41)},
  };
  for (const auto& c : cases) {
    // Each round overwrites the same file and asks for the same set. That works only because a
    // failed load returns the set to state 0; a request for a loaded or loading set is ignored.
    dir_.Write("data/spr_effect_xst.gz", c.file);
    // Capturing starts before the request, so that a line printed at any step of the load is
    // caught.
    testing::internal::CaptureStdout();
    LoadXstsetSpriteRequestOpen(4, HMM_CS);
    ASSERT_TRUE(RunUntilIdle()) << c.what;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("spr_effect_xst.gz"), std::string::npos) << c.what << ": " << out;
    tagXSTSET* s = GetXstset(4);
    EXPECT_EQ(s->state, 0) << c.what;
    EXPECT_EQ(s->step, 3) << c.what;
    EXPECT_EQ(s->head, nullptr) << c.what;
    EXPECT_EQ(get_texture(0x40000), nullptr) << c.what;
    // The request itself may be queued; what counts is that drawing it leaves the target as
    // cleared. Only red, green and blue are summed, because ClearTarget sets alpha to 1.
    put_sprite(0x40000, 100, 100, 3.0f);
    spritetest::DrawFrame();
    auto px = spritetest::PixelAt(108, 108);
    EXPECT_EQ(px[0] + px[1] + px[2], 0) << c.what;
  }
}

TEST_F(SpriteFiles, FewerTextureHeadersThanCountedLeaveThoseIndexesEmpty) {
  RACER_REQUIRE_GL();
  SprsetDesc d = TwoColours();
  // Unlike the count of 5000 above, a count a little too high does not fail the set: indexes 2 and
  // 3 are within the count but hold no texture, and a lookup there gives null.
  d.nb_tex_override = 4;  // two headers, then the end word
  dir_.Write("data/spr_effect_xst.gz", BuildXstFile(d));
  SprsetDesc one = TwoColours();
  one.nb_tex_override = 1;  // more headers than counted: only the first is entered
  dir_.Write("data/spr_filter_xst.gz", BuildXstFile(one));
  LoadXstsetSpriteRequestOpen(4, HMM_CS);
  LoadXstsetSpriteRequestOpen(2, HMM_CS);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(GetXstset(4)->state, 2);
  EXPECT_NE(get_texture(0x40001), nullptr);
  EXPECT_EQ(get_texture(0x40002), nullptr);
  EXPECT_EQ(get_texture(0x40003), nullptr);
  EXPECT_EQ(GetXstset(2)->state, 2);
  EXPECT_NE(get_texture(0x20000), nullptr);
  EXPECT_EQ(get_texture(0x20001), nullptr);
  put_sprite(0x40002, 0, 0, 1.0f);  // drawn as nothing
  spritetest::DrawFrame();
}

TEST_F(SpriteFiles, ClipCellsAndDisplayTables) {
  RACER_REQUIRE_GL();
  dir_.Write("data/spr_effect_xst.gz", BuildXstFile(TwoColours()));
  LoadXstsetSpriteRequestOpen(4, HMM_CS);
  ASSERT_TRUE(RunUntilIdle());
  // Here the lower 16 bits name a cell, and the queued record names that cell's texture: cell 0 of
  // set 4 becomes sprite 0x40001 with the cell's rectangle. Of the flags 2 | 4 only the 2 shows in
  // attr, as the vertical flip.
  put_clip_sprite(0x40000, 7, 8, 2 | 4, 5.0f, 0xFF123456);
  put_clip_sprite(0x40009, 7, 8, 0, 5.0f, 0xFFFFFFFF);  // no such cell: nothing, never set 0's font sheet
  put_clip_sprite(0x50000, 7, 8, 0, 5.0f, 0xFFFFFFFF);  // a set not loaded: nothing
  // Each piece is placed at the given point plus its own offset: the first at 100 + 10 and 200 +
  // 20.
  put_scroll(0x40000, 100, 200, 6.0f, 0xFFFFFFFF);
  put_scroll(0x40001, 100, 200, 6.0f, 0xFFFFFFFF);  // no such table: nothing
  const tLsNode* e = sprite_prio_root[5]->next;
  EXPECT_EQ(e->args.sprite, 0x40001u);
  EXPECT_EQ(e->args.left, 2);
  EXPECT_EQ(e->args.top, 3);
  EXPECT_EQ(e->args.right, 30);
  EXPECT_EQ(e->args.bottom, 8);
  EXPECT_EQ(e->args.attr, uint32_t(SPR_ATTR_FLIP_V));
  EXPECT_EQ(e->args.color, 0xFF123456u);
  // The message reads e->next, which is null when the check holds; gtest evaluates the streamed
  // part only on failure, when there is a node to read.
  EXPECT_EQ(e->next, nullptr) << "an undefined cell was queued as sprite " << e->next->args.sprite;
  const tLsNode* d0 = sprite_prio_root[6]->next;
  // An ASSERT, because the lines below read through d0->next.
  ASSERT_NE(d0->next, nullptr);
  EXPECT_EQ(d0->next->next, nullptr);
  EXPECT_EQ(d0->args.x, 110.0f);
  EXPECT_EQ(d0->args.y, 220.0f);
  EXPECT_EQ(d0->args.sprite, 0x40001u);
  EXPECT_EQ(d0->next->args.sprite, 0x40000u);
  // The second piece's flip bits 3 set both flips, and its cell 1 leads to texture 0, 16 wide.
  EXPECT_EQ(d0->next->args.attr, uint32_t(SPR_ATTR_FLIP_H | SPR_ATTR_FLIP_V));
  EXPECT_EQ(d0->next->args.right, 16);
}

TEST_F(SpriteFiles, ResidentSetsSurviveFreeAll) {
  RACER_REQUIRE_GL();
  for (const char* f : {"data/spr_font_xst.gz", "data/spr_title_xst.gz", "data/spr_etc_xst.gz"})
    dir_.Write(f, BuildXstFile(TwoColours()));
  for (int s : {0, 1, 3}) LoadXstsetSpriteRequestOpen(s, HMM_CS);
  ASSERT_TRUE(RunUntilIdle());
  // Sets 0 and 3 stay loaded through this call, while set 1 goes back to state 0 and its textures
  // are no longer found.
  FreeSpriteDataAll();
  EXPECT_EQ(GetXstset(0)->state, 2);
  EXPECT_EQ(GetXstset(3)->state, 2);
  EXPECT_EQ(GetXstset(1)->state, 0);
  EXPECT_EQ(get_texture(0x10000), nullptr);
  // A set number past the table is answered with 1.
  EXPECT_EQ(FreeSpriteData(200), 1);
}

}  // namespace
