// The IPv4 address row: digit arithmetic, the edit cursor, the two lines on the character grid.
#include <gtest/gtest.h>

#include <string>

#include "debug/tcl_ipadr_item.h"
#include "tests/libtcl/tcl_driver.h"

namespace {

using tcltest::Driver;

constexpr uint32_t kRight = 1u << 0;  // switch 0
constexpr uint32_t kLeft = 1u << 1;   // switch 1

uint32_t Word(int a, int b, int c, int d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}

TEST(IpAdrDigits, StepTable) {
  TCL_IPADR_ITEM item("X", nullptr, nullptr, nullptr);
  const struct {
    int value, digit, dir, want;
  } cases[] = {
      {250, 2, +1, 251}, {255, 2, +1, 250}, {199, 0, +1, 99},  {9, 2, +1, 0},    {249, 1, +1, 209},
      {55, 0, -1, 255},  {99, 0, -1, 199},  {205, 1, -1, 255}, {0, 2, -1, 9},    {200, 0, -1, 100},
  };
  for (const auto& c : cases) {
    const uint8_t got = c.dir > 0 ? item.IncrementIpAdr(static_cast<uint8_t>(c.value), c.digit)
                                  : item.DecrementIpAdr(static_cast<uint8_t>(c.value), c.digit);
    EXPECT_EQ(got, c.want) << c.value << " digit " << c.digit << " dir " << c.dir;
  }
}

// No step wraps through 256: every result is another number 0 to 255 that differs from the value
// in the chosen decimal digit alone.
TEST(IpAdrDigits, EveryStepChangesTheChosenDigitOnly) {
  TCL_IPADR_ITEM item("X", nullptr, nullptr, nullptr);
  int bad = 0;
  for (int v = 0; v <= 255; ++v)
    for (int digit = 0; digit < 3; ++digit)
      for (int dir : {-1, +1}) {
        const int got = dir > 0 ? item.IncrementIpAdr(static_cast<uint8_t>(v), digit)
                                : item.DecrementIpAdr(static_cast<uint8_t>(v), digit);
        const int dv[3] = {v / 100, v / 10 % 10, v % 10};
        const int dg[3] = {got / 100, got / 10 % 10, got % 10};
        bool ok = got != v;
        for (int k = 0; k < 3; ++k)
          if (k != digit && dv[k] != dg[k]) ok = false;
        if (!ok && ++bad < 10) ADD_FAILURE() << v << " digit " << digit << " dir " << dir << " -> " << got;
      }
  EXPECT_EQ(bad, 0);
}

// A page with a heading, the address row under test and a second row below it.
struct Page {
  uint8_t dhcp = 0;
  int32_t status = 0;
  uint32_t word = Word(192, 168, 0, 1);
  TCL_MENU menu;
  TCL_TITLE_ITEM title{"PAGE"};
  TCL_IPADR_ITEM row;
  TCL_LINK_ITEM exit{"EXIT", nullptr};
  Driver d;

  explicit Page(bool bound = true) : row("IP ADDRESS", &dhcp, &status, bound ? &word : nullptr) {
    menu.AddItem(&title);
    menu.AddItem(&row);
    menu.AddItem(&exit);
    menu.SetCursor(0);
    d.test.AddMenu(&menu);
    d.Frame(0);
  }
  // Rows on the grid: 0 title, 2 the row's caption, 3 its address line (the mark line, drawn
  // over it at the same row, is read apart).
  std::string Address() const {
    for (const auto& l : d.grid.Lines())
      if (l.at.m_PosY == 3 && l.option == 0) return l.text.substr(0, l.text.find_last_not_of(' ') + 1);
    return "";
  }
  const testsupport::TclGrid::Line* Mark() const {
    for (const auto& l : d.grid.Lines())
      if (l.option == 1) return &l;
    return nullptr;
  }
};

TEST(IpAdrItem, AddressLineInThreeColumnOctets) {
  Page p;
  EXPECT_EQ(p.Address(), "    192.168.  0.  1") << p.d.grid.Screen();
  EXPECT_EQ(p.d.grid.Row(2), "->IP ADDRESS");
  EXPECT_EQ(p.Mark(), nullptr);
  const auto* line = p.d.grid.Find("192.168");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->color, TCL_COLOR_WHITE);
  EXPECT_EQ(line->option, 0u);
}

TEST(IpAdrItem, EditingShowsSetCancelAndAMarkUnderEachElement) {
  Page p;
  p.d.Press(tcltest::kTest);
  ASSERT_TRUE(p.row.IsEditing());
  EXPECT_EQ(p.row.GetEditCursor(), TCL_IPADR_ITEM::kEditCancel);
  const std::string address = p.Address();
  EXPECT_EQ(address, "    192.168.  0.  1 SET CANCEL");
  // The mark's raw text: a tab, 30 blanks, a tab; underscores under the element once tabs drop.
  const struct {
    int cursor;
    size_t col, width;
  } marks[] = {{13, 24, 6}, {0, 4, 1}, {1, 5, 1}, {2, 6, 1}, {3, 8, 1}, {5, 10, 1},
               {6, 12, 1},  {9, 16, 1}, {11, 18, 1}, {12, 20, 3}};
  for (const auto& m : marks) {
    while (p.row.GetEditCursor() != m.cursor) p.d.Press(kRight);
    const auto* mark = p.Mark();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->at.m_PosY, 3);
    EXPECT_EQ(std::string(p.row.GetMarkLine()).size(), 32u);
    const std::string text = mark->text;
    EXPECT_EQ(text.find('_'), m.col) << "cursor " << m.cursor << " [" << text << "]";
    EXPECT_EQ(text.find_last_of('_') - text.find('_') + 1, m.width) << "cursor " << m.cursor;
  }
}

TEST(IpAdrItem, EditCursorWrapsAndTheMenuCursorStays) {
  Page p;
  p.d.Press(tcltest::kTest);  // edit, on CANCEL (13)
  p.d.Press(kRight);
  EXPECT_EQ(p.row.GetEditCursor(), 0);
  p.d.Press(kLeft);
  EXPECT_EQ(p.row.GetEditCursor(), 13);
  p.d.Press(tcltest::kService);  // service steps right too, and does not move the menu cursor
  EXPECT_EQ(p.row.GetEditCursor(), 0);
  p.d.Press(tcltest::kDown);  // down counts the digit down instead of moving the cursor
  EXPECT_EQ(p.menu.GetCursor(), 1);
  EXPECT_EQ(p.Address().substr(4, 3), " 92");
  p.d.Press(tcltest::kUp);
  EXPECT_EQ(p.menu.GetCursor(), 1);
  EXPECT_EQ(p.Address().substr(4, 3), "192");
}

TEST(IpAdrItem, SetStoresAndMarksChangedCancelDropsTheEdits) {
  Page p;
  p.d.Press(tcltest::kTest);
  p.d.Press(kRight);  // digit 0
  p.d.Press(tcltest::kTest);  // TEST on a digit counts it up: 292 is too big, so 092
  EXPECT_EQ(p.Address().substr(4, 3), " 92");
  while (p.row.GetEditCursor() != 13) p.d.Press(kRight);
  p.d.Press(tcltest::kTest);  // CANCEL
  EXPECT_FALSE(p.row.IsEditing());
  EXPECT_EQ(p.word, Word(192, 168, 0, 1));
  EXPECT_FALSE(p.row.GetChanged());
  EXPECT_EQ(p.Address(), "    192.168.  0.  1");

  p.d.Press(tcltest::kTest);
  p.d.Press(kLeft);  // SET, nothing changed
  p.d.Press(tcltest::kTest);
  EXPECT_FALSE(p.row.IsEditing());
  EXPECT_TRUE(p.row.GetChanged());
  EXPECT_EQ(p.word, Word(192, 168, 0, 1));

  p.row.SetChanged(0);
  p.d.Press(tcltest::kTest);
  for (int i = 0; i < 12; ++i) p.d.Press(kLeft);  // 13 -> 1, the tens of the first octet
  p.d.Press(tcltest::kDown);
  while (p.row.GetEditCursor() != 12) p.d.Press(kRight);
  p.d.Press(tcltest::kTest);
  EXPECT_EQ(p.word, Word(182, 168, 0, 1));
  EXPECT_TRUE(p.row.GetChanged());
}

TEST(IpAdrItem, BoundWordChangesShowWhileNotEditing) {
  Page p;
  p.word = Word(10, 0, 0, 7);
  p.d.Frame(0);
  EXPECT_EQ(p.Address(), "     10.  0.  0.  7");
}

TEST(IpAdrItem, DhcpFlagShowsGreyDashesAndTheCursorSkipsTheRow) {
  Page p;
  p.dhcp = 1;
  p.d.Frame(0);
  EXPECT_EQ(p.Address(), "    ---.---.---.---");
  const auto* line = p.d.grid.Find("---.---");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->color, TCL_COLOR_GREY);
  EXPECT_TRUE(p.row.GetDisabled());
  EXPECT_FALSE(p.row.IsCursorAvailable());
  p.menu.SetCursor(0);
  EXPECT_EQ(p.menu.GetCursor(), 2) << "the only selectable row is EXIT";
}

TEST(IpAdrItem, WithoutABoundWordTestDoesNothing) {
  Page p(false);
  EXPECT_EQ(p.Address(), "      0.  0.  0.  0");
  p.d.Press(tcltest::kTest);
  EXPECT_FALSE(p.row.IsEditing());
  EXPECT_EQ(p.Address(), "      0.  0.  0.  0");
  EXPECT_FALSE(p.row.GetChanged());
}

}  // namespace
