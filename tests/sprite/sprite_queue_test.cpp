// Request pool, priority lists, request helpers and the font printer, checked on the queued records
// (no drawing).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"

namespace {

// Set 0 made "loaded" with texture headers of the given log2 sizes and no GL texture behind them.
struct FakeSet {
  XSTHEAD head{};
  // The set's slot is given the address of head and of table's storage, and table points into tex.
  // So tex has its full size from the start, table.data() is taken only once the loop has filled
  // it, and the object must outlive every lookup of its set.
  std::vector<D3DTexture> tex;
  std::vector<D3DTexture*> table;
  explicit FakeSet(int set, int n, uint32_t log2w = 8, uint32_t log2h = 8) : tex(size_t(n)) {
    head.nb_tex = uint32_t(n);
    for (D3DTexture& t : tex) {
      std::memset(&t, 0, sizeof t);
      t.Common = 0x40001;
      // The sizes go in as powers of two, the width's from bit 20 and the height's from bit 24: 9
      // and 8 make a 512 x 256 texture.
      t.Format = 6u << 8 | 1u << 16 | log2w << 20 | log2h << 24 | 2u << 4;
      table.push_back(&t);
    }
    tagXSTSET* s = GetXstset(set);
    // get_texture answers only for a set in state 2; with state 1 the same textures are not found.
    s->state = 2;
    s->step = 3;
    s->head = &head;
    s->textures = table.data();
  }
};

// The requests of one priority in queue order. The root node is a list head and carries no
// request, so the walk starts at its next; a priority without a root has had nothing queued since
// the last reset. prio is used as an index unchecked and has to be 0 to 15.
std::vector<const tLsNode*> ListOf(int prio) {
  std::vector<const tLsNode*> out;
  if (!sprite_prio_root[prio]) return out;
  for (const tLsNode* e = sprite_prio_root[prio]->next; e; e = e->next) out.push_back(e);
  return out;
}

class SpriteQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    hmmInit();
    init_sprite();
  }
  void TearDown() override {
    InitXstsetCountry(0);  // forget the fake sets
    finish_sprite();
  }
};

TEST_F(SpriteQueue, PrioritiesAreTruncatedAndClamped) {
  // 3.99 goes down to list 3, while 14.5 is expected in list 15, not in the 14 that truncation
  // alone would give. Negative values end in list 0, and 1e30, which no int can hold, in list 15.
  struct {
    float prio;
    int list;
  } cases[] = {{15.9f, 15}, {-0.5f, 0}, {40.0f, 15}, {14.5f, 15}, {3.99f, 3}, {-7.0f, 0},
               {0.0f, 0},   {1e30f, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(sprPriorityIndex(c.prio), c.list) << c.prio;
    // Several cases share list 15 or list 0, so without a reset before each one the size of 1
    // below would not hold.
    reset_sprite_buffer();
    ASSERT_TRUE(put_sprite(1, 0, 0, c.prio));
    EXPECT_EQ(ListOf(c.list).size(), 1u) << c.prio;
  }
}

TEST_F(SpriteQueue, PoolHolds543RequestsOverSixteenPriorities) {
  int ok = 0;
  // i % 16 spreads the requests over all sixteen lists, so list 3 already has its head when the
  // two further requests are refused.
  for (int i = 0; i < 543; ++i) ok += put_sprite(i, 0, 0, float(i % 16)) != nullptr;
  EXPECT_EQ(ok, 543);
  EXPECT_EQ(put_sprite(1, 0, 0, 3.0f), nullptr);
  EXPECT_EQ(put_sprite(1, 0, 0, 3.0f), nullptr);
  reset_sprite_buffer();
  // 543 accepted and 2 refused requests make 545; the other 16 match the sixteen list heads in
  // use. The count is read after the reset, so it is that of the frame just ended.
  EXPECT_EQ(spriteGetEntry(), 561);  // refused requests still counted
  EXPECT_EQ(spriteGetMaxEntry(), 561);
  // The pool is empty again and every list head gone.
  for (tLsRoot* r : sprite_prio_root) EXPECT_EQ(r, nullptr);
  EXPECT_TRUE(put_sprite(1, 0, 0, 3.0f));
}

TEST_F(SpriteQueue, SamePriorityKeepsQueueOrderAndCopiesTheRecord) {
  tagSPRARGS a;
  init_sprargs(&a);
  // The two priorities are queued in turns, so a list that mixed them or reversed its order would
  // show. One record serves all three requests of list 4; had the queue kept its address, all
  // three would read 99 below.
  for (int i = 0; i < 3; ++i) {
    a.sprite = uint32_t(10 + i);
    put_sprite_ex(&a, 4.0f);
    put_sprite(20 + i, 0, 0, 3.0f);
  }
  a.sprite = 99;  // the caller's record may change at once
  auto l3 = ListOf(3), l4 = ListOf(4);
  ASSERT_EQ(l3.size(), 3u);
  ASSERT_EQ(l4.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l3[size_t(i)]->args.sprite, uint32_t(20 + i));
    EXPECT_EQ(l4[size_t(i)]->args.sprite, uint32_t(10 + i));
    EXPECT_EQ(l4[size_t(i)]->kind, 0u);
  }
  tagSPRARGS2 m;
  init_sprargs2(&m);
  m.attr = 0x45;
  const tLsNode* e = put_sprite_ex2(&m, 4.0f);
  ASSERT_TRUE(e);
  // Both record types share one list: kind tells them apart, 0 for args and 1 for args2, and has
  // to be checked before either is read.
  EXPECT_EQ(e->kind, 1u);
  EXPECT_EQ(ListOf(4).back(), e);
  EXPECT_EQ(e->args2.wrap_u, 3u);
  EXPECT_EQ(e->args2.matrix._11, 1.0f);
}

TEST_F(SpriteQueue, LetterboxAndScreenFilter) {
  put_vista_frame(1.0f, 0xFF000000);
  put_screen_filter(0, 0x80FF0000, 0);
  auto l = ListOf(14);
  // The two bars come first and the filter last, in call order. The numbers fit a sprite 8 units
  // square: 80 * 8 = 640 and 60 * 8 = 480 for the filter, and 412.973 + 8.378 * 8 = 480, so the
  // lower bar ends at the bottom edge.
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0]->args.sprite, 0x30007u);
  EXPECT_FLOAT_EQ(l[0]->args.scale_y, 8.3783775f);
  EXPECT_FLOAT_EQ(l[0]->args.y, 0.0f);
  EXPECT_NEAR(l[1]->args.y, 412.97298f, 1e-3);
  EXPECT_FLOAT_EQ(l[1]->args.scale_x, 80.0f);
  EXPECT_FLOAT_EQ(l[2]->args.scale_x, 80.0f);
  EXPECT_FLOAT_EQ(l[2]->args.scale_y, 60.0f);
  EXPECT_EQ(l[2]->args.color, 0x80FF0000u);
}

TEST_F(SpriteQueue, TextureLookupIsBoundedBySetAndIndex) {
  FakeSet set0(0, 3);
  // The upper 16 bits of a sprite number are the set and the lower 16 the texture's index in it:
  // 0x00520000 is set 0x52 = 82, index 0.
  EXPECT_EQ(get_texture(0x00000002), set0.table[2]);
  EXPECT_EQ(get_texture(0x00000003), nullptr);  // beyond the set's textures
  EXPECT_EQ(get_texture(0x0000FFFF), nullptr);
  EXPECT_EQ(get_texture(0x00520000), nullptr);  // set 82
  EXPECT_EQ(get_texture(0x00010000), nullptr);  // set 1 not loaded
  GetXstset(0)->state = 1;
  EXPECT_EQ(get_texture(0), nullptr);  // still loading
  _D3DSURFACE_DESC d{};
  // The 7 is a marker: a failed lookup must leave the caller's description as it was.
  d.Width = 7;
  get_texture_desc(0x00000003, &d);
  EXPECT_EQ(d.Width, 7u);  // untouched
}

TEST_F(SpriteQueue, PolygonRecordCoversTheTexture) {
  FakeSet set0(0, 1, 9, 8);
  tagSPRARGS a;
  init_sprargs(&a);
  poly_sprargs(&a, set0.table[0]);
  EXPECT_EQ(a.texture, set0.table[0]);
  EXPECT_EQ(a.right, 512);
  EXPECT_EQ(a.bottom, 256);
  EXPECT_EQ(a.attr & SPR_ATTR_POLYGON, uint32_t(SPR_ATTR_POLYGON));
}

// ---------------------------------------------------------------------------------------------
// Font printer
// ---------------------------------------------------------------------------------------------

class FontPrinter : public SpriteQueue {
 protected:
  void SetUp() override {
    SpriteQueue::SetUp();
    // Fourteen textures, one for each font number 0 to 13. They have to be there before a font is
    // selected, as the selection looks up its texture.
    fonts_ = new FakeSet(0, 14);
  }
  void TearDown() override {
    delete fonts_;
    SpriteQueue::TearDown();
  }
  FakeSet* fonts_ = nullptr;
};

TEST_F(FontPrinter, DefaultsAndFontSelection) {
  EXPECT_EQ(fontctrl.prio, 4);
  EXPECT_EQ(fontctrl.color, 0xFFC0C0C0u);
  EXPECT_EQ(fontctrl.cell_w, 16);
  // Selecting a font puts the colour back to white but keeps the cursor, so a colour has to be set
  // after the font to have an effect.
  sprSetFontColor(0xFF00FF00);
  sprLocateP(5, 6);
  sprSetPrintFont(3);
  EXPECT_EQ(fontctrl.texture, fonts_->table[3]);
  EXPECT_EQ(fontctrl.cell_w, 30);
  EXPECT_EQ(fontctrl.first_code, 32u);
  EXPECT_EQ(fontctrl.color, 0xFFFFFFFFu);
  EXPECT_EQ(fontctrl.tex_w, 256);
  EXPECT_EQ(fontctrl.cur_x, 5);  // cursor kept
  // A font number outside the table changes nothing.
  for (int bad : {-1, 14, 1000}) {
    sprSetPrintFont(bad);
    EXPECT_EQ(fontctrl.cell_w, 30) << bad;
    EXPECT_EQ(fontctrl.sprite, 3u) << bad;
  }
}

TEST_F(FontPrinter, GlyphCellsAndCursor) {
  sprSetPrintFont(3);
  sprLocateP(0, 0);
  // 'A' is 65, which is 33 past the first code 32. The expected cell fits sixteen glyphs to a row:
  // 33 = 2 * 16 + 1, so column 1 and row 2, with left 1 * 30 and top 2 * 30.
  sprPutChar('A');
  auto l = ListOf(4);
  ASSERT_EQ(l.size(), 1u);
  const tagSPRARGS& a = l[0]->args;
  EXPECT_EQ(a.left, 30);
  EXPECT_EQ(a.top, 60);
  EXPECT_EQ(a.right, 60);
  EXPECT_EQ(a.bottom, 89);
  EXPECT_EQ(a.attr & SPR_ATTR_PIVOT_TL, 0u);
  EXPECT_EQ(a.pivot_x, 0.0f);

  reset_sprite_buffer();
  sprSetPrintFont(10);
  sprLocateP(100, 50);
  // The newline queues no record, hence four and not five. It returns to the x of sprLocateP, 100
  // and not 0, and goes down 12 to y 62; 'b' stands one 16-unit step after 'a'.
  sprPrintf("ab\ncd");
  l = ListOf(4);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[1]->args.x, 116.0f);
  EXPECT_EQ(l[2]->args.x, 100.0f);
  EXPECT_EQ(l[2]->args.y, 62.0f);

  long x, y;
  sprLocateP(0, 0);
  sprPrintf("\t");
  sprGetLocate(&x, &y);
  EXPECT_EQ(x, 64);
  reset_sprite_buffer();
  // The reset empties the lists but leaves the cursor at 64. A code without a glyph still moves it
  // by one cell, 64 + 16 = 80, and queues nothing.
  sprPrintf("%c", char(0xE9));
  sprGetLocate(&x, nullptr);
  EXPECT_EQ(x, 80);
  EXPECT_TRUE(ListOf(4).empty());

  // A scale of 0 is not taken over: y reads back as 1.
  sprSetFontScale(2.0f, 0.0f);
  float sx, sy;
  sprGetFontScale(&sx, &sy);
  EXPECT_EQ(sx, 2.0f);
  EXPECT_EQ(sy, 1.0f);
  sprSetFontScale(1.0f, 1.0f);
  // sprLocateC counts in cells of the current font: 3 * 16 = 48 and 35 * 12 = 420.
  sprLocateC(3, 35);
  sprGetLocate(&x, &y);
  EXPECT_EQ(x, 48);
  EXPECT_EQ(y, 420);
}

TEST_F(FontPrinter, LongTextIsCutAndNoFontPrintsNothing) {
  sprSetPrintFont(9);
  std::string s(400, 'x');
  sprPrintf("%s", s.c_str());
  // One sprPrintf call prints at most 255 characters; the rest of the 400 is dropped.
  EXPECT_EQ(ListOf(4).size(), 255u);
  reset_sprite_buffer();
  GetXstset(0)->state = 0;
  // Selected again because the selection stores the texture in fontctrl; the one stored before
  // would still be found there.
  sprSetPrintFont(9);
  sprLocateP(0, 0);
  sprPrintf("abc");
  EXPECT_TRUE(ListOf(4).empty());
  long x;
  sprGetLocate(&x, nullptr);
  // Three characters at font 9's step of 8.
  EXPECT_EQ(x, 24);  // the cursor still moves
}

}  // namespace
