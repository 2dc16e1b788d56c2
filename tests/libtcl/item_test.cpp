// Menu rows: layout, captions, cursor rows, toggles, and rows without a menu or drawing object.
#include <gtest/gtest.h>

#include <string>

#include "tests/libtcl/tcl_driver.h"

namespace {

using tcltest::Driver;
using tcltest::kDown;
using tcltest::kTest;
using tcltest::kUp;
using testsupport::TclGrid;

TEST(TclItem, RowsLayOutDownTheGridAndHiddenRowsTakeNoSpace) {
  Driver d;
  TCL_MENU menu;
  TCL_TITLE_ITEM title("TITLE", "SUB");
  TCL_TITLE_ITEM plainTitle("PLAIN");
  const char* value = "42";
  TCL_STRING_ITEM str("VALUE ", value);
  TCL_ITEM hidden("HIDDEN");
  hidden.SetVisible(0);
  TCL_CURSOR_ITEM grey("GREY");
  grey.SetDisabled(1);
  TCL_LINK_ITEM exitRow("EXIT", nullptr);
  TCL_GUIDE_ITEM guide("GUIDE", 0);
  for (TCL_ITEM* item : {static_cast<TCL_ITEM*>(&title), static_cast<TCL_ITEM*>(&plainTitle),
                         static_cast<TCL_ITEM*>(&str), &hidden, static_cast<TCL_ITEM*>(&grey),
                         static_cast<TCL_ITEM*>(&exitRow), static_cast<TCL_ITEM*>(&guide)}) {
    ASSERT_GE(menu.AddItem(item), 0);
  }
  // -1 picks the last selectable row. The guide line cannot take the cursor and neither can the
  // disabled GREY row, so EXIT gets it.
  menu.SetCursor(-1);
  d.test.AddMenu(&menu);
  d.Frame(0);
  d.Frame(0);  // the arrow follows the cursor from the tick after it was set

  // Title: row 0 text, row 1 sub-title, row 2 blank. Plain title: row 3 text, row 4 blank.
  EXPECT_EQ(d.grid.Row(0), std::string(24, ' ') + "TITLE") << d.grid.Screen();
  EXPECT_EQ(d.grid.Row(1), std::string(25, ' ') + "SUB");
  EXPECT_EQ(d.grid.Row(2), "");
  EXPECT_EQ(d.grid.Row(3), std::string(24, ' ') + "PLAIN");
  EXPECT_EQ(d.grid.Row(4), "");
  EXPECT_EQ(d.grid.Row(5), "VALUE 42");
  EXPECT_EQ(d.grid.Row(6), "  GREY");  // the hidden row took no space
  EXPECT_EQ(d.grid.Row(7), "->EXIT");
  EXPECT_EQ(d.grid.Row(8), "");        // blank row above a guide line
  EXPECT_EQ(d.grid.Row(9), std::string(24, ' ') + "GUIDE");
  EXPECT_EQ(d.grid.Find("HIDDEN"), nullptr);

  ASSERT_NE(d.grid.Find("GREY"), nullptr);
  EXPECT_EQ(d.grid.Find("GREY")->color, 0x808080FFu);
  EXPECT_EQ(d.grid.Find("EXIT")->color, 0xFFFFFFFFu);
  EXPECT_EQ(grey.IsCursorAvailable(), 0);
  EXPECT_EQ(exitRow.IsCursorAvailable(), 1);

  // The value text is read afresh each frame.
  value = "7";
  TCL_STRING_ITEM again("VALUE ", value);
  EXPECT_STREQ(again.GetCaption(), "VALUE 7");

  // A render returns the locator of the row after the last one drawn.
  const TCL_LOCATOR end = menu.OnRender(TCL_LOCATOR(2, 3));
  EXPECT_EQ(end.m_PosX, 2);
  // Ten rows: 3 for the title with its sub-title, 2 for the plain title, 1 each for VALUE, GREY
  // and EXIT, and 2 for the guide line with its blank row. HIDDEN adds none, so from row 3 the
  // next free row is 13.
  EXPECT_EQ(end.m_PosY, 3 + 10);
}

TEST(TclItem, CaptionsAreBoundedAndNullTextsReplaced) {
  const std::string longText(80, 'x');
  TCL_ITEM item(longText.c_str());
  EXPECT_EQ(std::string(item.GetCaption()), std::string(63, 'x'));
  TCL_TITLE_ITEM title("T", longText.c_str());
  EXPECT_EQ(std::string(title.GetSubTitle()), std::string(62, 'x'));

  TCL_ITEM nullItem(nullptr);
  EXPECT_STREQ(nullItem.GetCaption(), "(null)");
  TCL_TITLE_ITEM nullSub("T", static_cast<const char*>(nullptr));
  EXPECT_STREQ(nullSub.GetSubTitle(), "");
  TCL_STRING_ITEM nullValue("V=", nullptr);
  EXPECT_STREQ(nullValue.GetCaption(), "V=(null)");

  // Composed lines are cut to 63 characters too.
  TCL_STRING_ITEM longValue(longText.c_str(), longText.c_str());
  EXPECT_EQ(std::string(longValue.GetCaption()).size(), 63u);
  TCL_CURSOR_ITEM longCursor(longText.c_str());
  // The two-character arrow space counts towards the limit: 2 + 61 = 63, so a cursor row shows two
  // characters fewer of its label.
  EXPECT_EQ(std::string(longCursor.GetCaption()), "  " + std::string(61, 'x'));
}

TEST(TclItem, BottomGuideSitsOnTheRowBelowTheGridCentred) {
  // The guide ignores the locator it is given and goes by the grid size: x is half the width less
  // half of the six letters, 26 - 3 = 23, and y is 24, one past the last row 23. Vertical swaps
  // the two sizes, which gives 12 - 3 = 9 and 53.
  struct Case {
    int32_t vertical;
    int32_t wantX, wantY;
  } cases[] = {{0, 53 / 2 - 3, 24}, {1, 24 / 2 - 3, 53}};
  for (const Case& c : cases) {
    TclGrid grid(53, 24);
    grid.SetVertical(c.vertical);
    TCL_MENU menu;
    TCL_GUIDE_ITEM guide("PRESS!", 0, 0, 1);
    menu.AddItem(&guide);
    guide.SetCaptionAlign(TCL_TEXT_ALIGN_LEFT);  // show where the guide itself put the text
    const TCL_LOCATOR next = menu.OnRender(TCL_LOCATOR(5, 3));
    ASSERT_EQ(grid.Lines().size(), 1u);
    EXPECT_EQ(grid.Lines()[0].at.m_PosX, c.wantX) << "vertical " << c.vertical;
    EXPECT_EQ(grid.Lines()[0].at.m_PosY, c.wantY);
    EXPECT_EQ(next.m_PosY, c.wantY + 1);
  }
}

TEST(TclItem, CursorRowRunsOnlyOneActionDecideFirst) {
  struct Row : TCL_CURSOR_ITEM {
    std::string log;
    Row() : TCL_CURSOR_ITEM("ROW") {}
    void OnDecide() override { log += "D"; }
    void OnPrevious() override { log += "P"; }
    void OnNext() override { log += "N"; }
  };
  struct Case {
    TCL_EVENT word;
    const char* want;
  } cases[] = {
      {TCL_EVENT_CURSOR | TCL_EVENT_DECIDE | TCL_EVENT_PREVIOUS | TCL_EVENT_NEXT, "D"},
      {TCL_EVENT_CURSOR | TCL_EVENT_PREVIOUS | TCL_EVENT_NEXT, "P"},
      {TCL_EVENT_CURSOR | TCL_EVENT_NEXT, "N"},
      {TCL_EVENT_CURSOR, ""},
      {TCL_EVENT_DECIDE | TCL_EVENT_PREVIOUS | TCL_EVENT_NEXT, ""},  // not under the cursor
  };
  for (const Case& c : cases) {
    TCL_MENU menu;
    Row row;
    menu.AddItem(&row);
    // The row is ticked directly, so the cursor bit comes from the word alone. That bit decides
    // both whether an action runs and whether the caption gets the arrow, which is why a moved
    // cursor shows only after a tick.
    row.OnTick(c.word);
    EXPECT_EQ(row.log, c.want) << std::hex << c.word;
    EXPECT_STREQ(row.GetCaption(), (c.word & TCL_EVENT_CURSOR) ? "->ROW" : "  ROW");
  }
}

TEST(TclToggle, StepsThroughItsNamesAndStaysInsideTheList) {
  static const char* const kNames[] = {"VERY EASY", "EASY", "NORMAL", "HARD", "VERY HARD",
                                       nullptr};
  Driver d;
  TCL_MENU menu;
  uint8_t value = 0;
  TCL_TOGGLE_ITEM toggle("DIFFICULTY ", &value, kNames);
  menu.AddItem(&toggle);
  menu.SetCursor(0);
  d.test.AddMenu(&menu);
  d.Frame(0);

  const uint8_t steps[] = {1, 2, 3, 4, 0};
  for (uint8_t want : steps) {
    // Cleared before each press so that the 1 read afterwards belongs to this press. The byte
    // starts at 0, so five presses pass 1 to 4 and wrap to 0.
    toggle.SetChanged(0);
    d.Press(kTest);
    EXPECT_EQ(value, want);
    EXPECT_EQ(toggle.GetChanged(), 1);
    EXPECT_EQ(d.grid.Row(0), std::string("->DIFFICULTY ") + kNames[want]);
  }

  // SetValue keeps the byte on the last name: a saved setting never leaves the list.
  struct Case {
    uint32_t set;
    uint8_t want;
  } cases[] = {{7, 4}, {5, 4}, {4, 4}, {2, 2}, {0, 0}, {0xFFFFFFFFu, 4}};
  // Values from 5 up are clamped to 4, the last of five names. 0xFFFFFFFF has to count as a large
  // number; taken as -1 it would fall on the wrong end of the list.
  for (const Case& c : cases) {
    toggle.SetValue(c.set);
    EXPECT_EQ(value, c.want) << c.set;
  }

  // A byte already outside the list shows the last name; the next decide wraps it to 0.
  value = 9;
  EXPECT_STREQ(toggle.GetCaption(), "->DIFFICULTY VERY HARD");
  d.Press(kTest);
  EXPECT_EQ(value, 0);
}

TEST(TclToggle, MissingValueOrNamesNeverReadOutsideTheList) {
  static const char* const kNames[] = {"OFF", "ON", nullptr};
  static const char* const kEmpty[] = {nullptr};

  TCL_MENU menu;
  TCL_TOGGLE_ITEM noValue("SW ", nullptr, kNames);
  menu.AddItem(&noValue);
  // Without a byte the row counts as value 0, so it shows the first name, and a decide neither
  // moves it nor marks it changed.
  EXPECT_STREQ(noValue.GetCaption(), "  SW OFF");
  noValue.OnTick(TCL_EVENT_CURSOR | TCL_EVENT_DECIDE);
  EXPECT_STREQ(noValue.GetCaption(), "->SW OFF");
  EXPECT_EQ(noValue.GetChanged(), 0);
  noValue.SetValue(1);
  EXPECT_EQ(noValue.GetValue(), 0);

  uint8_t value = 3;
  TCL_TOGGLE_ITEM empty("EMPTY ", &value, kEmpty);
  EXPECT_STREQ(empty.GetCaption(), "  EMPTY ");
  empty.SetValue(3);
  // With no names there is no last index to clamp to, since count - 1 would be -1, and no count to
  // wrap by, so both SetValue and IncrementValue have to settle on 0.
  EXPECT_EQ(value, 0);
  empty.IncrementValue();
  EXPECT_EQ(value, 0);

  TCL_TOGGLE_ITEM nullList("NULL ", &value, nullptr);
  EXPECT_STREQ(nullList.GetCaption(), "  NULL (null)");

  // A new list resets the byte and is counted again.
  value = 1;
  empty.SetValueList(kNames);
  EXPECT_EQ(value, 0);
  empty.IncrementValue();
  EXPECT_EQ(value, 1);
  EXPECT_STREQ(empty.GetCaption(), "  EMPTY ON");
}

TEST(TclItem, RowsDrawNothingWithoutADrawingObjectAndKeepTheirLayout) {
  TCL_MENU menu;
  TCL_TITLE_ITEM title("TITLE", "SUB");
  TCL_GUIDE_ITEM bottom("BOTTOM", 1, 0, 1);
  TCL_LINK_ITEM exitRow("EXIT", nullptr);
  menu.AddItem(&title);
  menu.AddItem(&exitRow);
  menu.AddItem(&bottom);
  {
    TclGrid grid;
    TclGrid other;  // destroying either one leaves no current drawing object
  }
  ASSERT_EQ(TCL_DRAW::m_this, nullptr);
  const TCL_LOCATOR next = menu.OnRender(TCL_LOCATOR(0, 0));
  // 3 rows for the title with its sub-title, 1 for EXIT and 1 for the guide. With no grid to give
  // a size, the bottom guide stays in the flow of rows and adds no blank row above itself.
  EXPECT_EQ(next.m_PosY, 3 + 1 + 1);

  TCL_TEST test;
  test.AddMenu(&menu);
  // This released tick is needed first: a switch held from the very first tick has no edge, so
  // TEST would not decide. The request tick still answers 1, and the next one pops the menu and
  // answers 0.
  test.OnTick(0);
  EXPECT_EQ(test.OnTick(kTest), 1);  // the guide asks to leave
  EXPECT_EQ(test.OnTick(0), 0);
}

TEST(TclItem, RowsWithoutAMenuReportAndDoNothing) {
  TCL_MENU target;
  TCL_LINK_ITEM link("LINK", &target);
  TCL_GUIDE_ITEM guide("GUIDE", 1);
  TCL_CURSOR_ITEM cursor("CURSOR");

  testing::internal::CaptureStdout();
  link.OnTick(TCL_EVENT_CURSOR | TCL_EVENT_DECIDE);
  guide.OnTick(TCL_EVENT_DECIDE);
  cursor.OnNext();
  const std::string out = testing::internal::GetCapturedStdout();
  // Only the start of the report is compared, up to the opening bracket, so the test does not
  // depend on what follows.
  EXPECT_NE(out.find("tcl_item.cpp: TCL_ITEM::m_pMenu(at "), std::string::npos) << out;
  EXPECT_EQ(target.GetParentTest(), nullptr);

  tclItemSetDiagnostic(0);
  testing::internal::CaptureStdout();
  link.OnTick(TCL_EVENT_CURSOR | TCL_EVENT_DECIDE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The switch is not tied to one row, so it is put back for tests that run later in the same
  // process.
  tclItemSetDiagnostic(1);
}

}  // namespace
