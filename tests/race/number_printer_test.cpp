// The digit printers of the head-up display's module and the display clamp of times, read back
// through the frame recorder (no sprite set needs to be loaded: draws are recorded as asked).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "race/race.h"
#include "sprite/sprite.h"
#include "testsupport/frame_2d.h"

using testsupport::Drawn2D;
using testsupport::Frame2D;
using testsupport::SpraniId;

namespace {

// One expected draw. With animation false the draw is a cell: id then names the cell itself, and
// the cases expect frame to be 0.
struct Want {
  bool animation;
  uint32_t id;
  int32_t frame;
  float x, y;
};

class NumberPrinter : public testing::Test {
 protected:
  // Recording starts only after the print state is set up, so each test begins with no draws of
  // its own.
  void SetUp() override {
    sprInitPrint();
    out_.Begin();
  }
  void TearDown() override { reset_sprite_buffer(); }
  // Returns a reference into out_, not a copy, so read it before the next Begin or Capture.
  const std::vector<Drawn2D>& Captured() {
    out_.Capture();
    return out_.draws();
  }
  Frame2D out_;
};

TEST_F(NumberPrinter, DigitsOfEachSetKindAdvanceOnEveryCharacter) {
  // A cell id holds the set in its upper 16 bits and the cell in its lower 16. Set 7's digits
  // start at cell 14, so its "5" is cell 19.
  constexpr uint32_t kCell20 = 20u << 16, kCell21 = 21u << 16;
  struct Case {
    int32_t set;
    const char* text;
    std::vector<Want> want;
  };
  // Characters that are not digits draw nothing but still take up a place: in set 0, "4a5" puts
  // the 5 at 100 + 2 * 44 = 188. Set 3 also shifts y by 10.
  const Case cases[] = {
      // Animation sets: frame = digit, at x + offset + the set's x offset, y + its y offset.
      {1, "1 3", {{true, SpraniId(44, 193), 1, 100, 200}, {true, SpraniId(44, 193), 3, 132, 200}}},
      {3, "12", {{true, SpraniId(44, 195), 1, 100, 210}, {true, SpraniId(44, 195), 2, 155, 210}}},
      {0, "4a5", {{true, SpraniId(44, 192), 4, 100, 200}, {true, SpraniId(44, 192), 5, 188, 200}}},
      {4, "0", {{true, SpraniId(46, 13), 0, 100, 200}}},
      {17, "98", {{true, SpraniId(44, 204), 9, 100, 200}, {true, SpraniId(44, 204), 8, 116, 200}}},
      {18, "7", {{true, SpraniId(46, 12), 7, 100, 200}}},
      // Cell sets: the digit's cell at (x + offset, y).
      {6, "09", {{false, kCell20 | 0, 0, 100, 200}, {false, kCell20 | 9, 0, 155, 200}}},
      {7, "5", {{false, kCell20 | 19, 0, 100, 200}}},
      {8, " 2", {{false, kCell20 | 26, 0, 116, 200}}},
      {5, "3", {{false, kCell21 | 26, 0, 100, 200}}},
      // Nothing for a set outside 0 to 18.
      {-1, "12", {}},
      {19, "12", {}},
  };
  for (const Case& c : cases) {
    // Starts a new recording for each case, so the count below covers this text alone.
    out_.Begin();
    PutNumScr(c.set, 100, 200, c.text);
    const std::vector<Drawn2D>& got = Captured();
    // Must be an ASSERT: the loop indexes c.want by the number of draws captured.
    ASSERT_EQ(got.size(), c.want.size()) << c.set << " '" << c.text << "'";
    for (size_t i = 0; i < got.size(); ++i) {
      const Want& w = c.want[i];
      EXPECT_EQ(got[i].animation, w.animation) << c.set << " " << i;
      EXPECT_EQ(got[i].id, w.id) << c.set << " " << i;
      EXPECT_EQ(got[i].frame, w.frame) << c.set << " " << i;
      EXPECT_FLOAT_EQ(got[i].x, w.x) << c.set << " " << i;
      EXPECT_FLOAT_EQ(got[i].y, w.y) << c.set << " " << i;
      EXPECT_EQ(got[i].prio, 9);
      if (!w.animation) {
        EXPECT_EQ(got[i].color, 0xFFFFFFFFu);
      }
    }
  }
  out_.Begin();
  PutNumScr(1, 0, 0, nullptr);
  EXPECT_TRUE(Captured().empty());
}

TEST_F(NumberPrinter, ANonDigitMovesTheTextCursorBelow) {
  // Starts the cursor away from the expected result, so the test can tell that the printer moved
  // it.
  sprLocateP(5, 5);
  PutNumScr(0, 100, 200, "1:2");
  long x = 0, y = 0;
  sprGetLocate(&x, &y);
  // The colon is the second character, yet x is the start of the text, not 144; y is 200 + 44.
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 244);
}

TEST_F(NumberPrinter, PriorityAndAlphaOfTheWrappers) {
  PutNumScr_prio(2, 10, 20, "5", 7, 0.5f);
  PutNumScrTopPrio(2, 10, 40, "5");
  PutNumScr(2, 10, 60, "5");
  const std::vector<Drawn2D>& got = Captured();
  // Draws come back in call order, not sorted by priority, so the indices follow the three calls
  // above.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].prio, 7);
  EXPECT_FLOAT_EQ(got[0].alpha, 0.5f);
  EXPECT_EQ(got[1].prio, 13);
  EXPECT_FLOAT_EQ(got[1].alpha, 1.0f);
  EXPECT_EQ(got[2].prio, 9);
}

TEST_F(NumberPrinter, CellOnlyPrinterTintsCellsWithItsOwnAdvance) {
  PutNumScr_prio2(7, 10, 20, "1 2", 6, 0xFF00FF00u);
  PutNumScr2(1, 10, 20, "12", 0xFF00FF00u);  // an animation set has no cells: nothing
  PutNumScr_prio2(20, 10, 20, "12", 6, 0xFFFFFFFFu);
  PutNumScr_prio2(7, 10, 20, nullptr, 6, 0xFFFFFFFFu);
  const std::vector<Drawn2D>& got = Captured();
  // Both draws come from the first call, so this count also proves that the other three drew
  // nothing.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, (20u << 16) | 15);
  EXPECT_FLOAT_EQ(got[0].x, 10.0f);
  EXPECT_EQ(got[1].id, (20u << 16) | 16);
  // The space takes up a place here too: 10 + 2 * 55 = 120.
  EXPECT_FLOAT_EQ(got[1].x, 10.0f + 2 * 55);
  EXPECT_EQ(got[1].color, 0xFF00FF00u);
  EXPECT_EQ(got[1].prio, 6);
}

TEST_F(NumberPrinter, FontTextOneCharacterAtATime) {
  sprSetPrintFont(3);
  sprSetFontColor(0xFF112233u);
  PutSpr_font("AB", 10, 20, 12);
  // A null text adds no entry, so the sprPrintf text below is the third.
  PutSpr_font(nullptr, 10, 20, 12);
  sprLocateP(1, 2);
  sprPrintf("%03d", 7);
  // Captures directly because Captured() hands back only the draws, not the texts.
  out_.Capture();
  const std::vector<testsupport::Text2D>& t = out_.texts();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "A");
  EXPECT_FLOAT_EQ(t[0].x, 10.0f);
  EXPECT_FLOAT_EQ(t[0].y, 20.0f);
  EXPECT_EQ(t[1].text, "B");
  // The last argument is the step between characters: 10 + 12 = 22.
  EXPECT_FLOAT_EQ(t[1].x, 22.0f);
  EXPECT_EQ(t[1].font, 3);
  EXPECT_EQ(t[1].color, 0xFF112233u);
  // sprPrintf records its whole string as one entry at the cursor, where PutSpr_font records one
  // per character.
  EXPECT_EQ(t[2].text, "007");
  EXPECT_FLOAT_EQ(t[2].x, 1.0f);
}

// Times are hours, minutes, seconds, milliseconds. Type 0 stops at 59.999 seconds and type 1 at
// 9:59.999. Type 2 keeps 1:59:59.999 but turns 2:00:00.000 into 0:59:59.999, and type 3 changes
// nothing.
TEST(CheckCounter, ClampsEachStopTypeAtItsBoundary) {
  struct Case {
    int32_t stop;
    uint16_t in[4], out[4];
  };
  const Case cases[] = {
      {0, {0, 0, 59, 999}, {0, 0, 59, 999}},   {0, {0, 1, 0, 0}, {0, 0, 59, 999}},
      {0, {1, 0, 0, 0}, {0, 0, 59, 999}},
      {1, {0, 9, 59, 999}, {0, 9, 59, 999}},   {1, {0, 10, 0, 0}, {0, 9, 59, 999}},
      {1, {1, 0, 0, 0}, {0, 9, 59, 999}},
      {2, {1, 5, 0, 0}, {1, 5, 0, 0}},         {2, {1, 59, 59, 999}, {1, 59, 59, 999}},
      {2, {2, 0, 0, 0}, {0, 59, 59, 999}},
      {3, {5, 5, 5, 5}, {5, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    // checkCounter writes through its pointers, so it gets copies and c.in stays intact for the
    // failure messages.
    uint16_t h = c.in[0], m = c.in[1], s = c.in[2], ms = c.in[3];
    checkCounter(c.stop, &h, &m, &s, &ms);
    EXPECT_EQ(h, c.out[0]) << c.stop << " " << c.in[0] << ":" << c.in[1];
    EXPECT_EQ(m, c.out[1]) << c.stop << " " << c.in[0] << ":" << c.in[1];
    EXPECT_EQ(s, c.out[2]) << c.stop;
    EXPECT_EQ(ms, c.out[3]) << c.stop;
  }
}

}  // namespace
