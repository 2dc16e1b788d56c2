// Menus and the menu stack driven frame by frame: edges, repeats, cursor moves, entering and
// leaving menus, continuous menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/libtcl/tcl_driver.h"

namespace {

using tcltest::Driver;
using tcltest::kDown;
using tcltest::kService;
using tcltest::kTest;
using tcltest::kUp;
using tcltest::LogMenu;

// A menu whose only row records every word it is ticked with.
struct WordMenu : TCL_MENU {
  struct Row : TCL_ITEM {
    std::vector<TCL_EVENT> words;
    Row() : TCL_ITEM("ROW") {}
    void OnTick(TCL_EVENT Event) override { words.push_back(Event); }
  } row;
  WordMenu() { AddItem(&row); }
};

// Ticks on which the repeat bit of `bit` was set, 1-based, over `words`.
std::vector<int> RepeatTicks(const std::vector<TCL_EVENT>& words, int bit, int from) {
  std::vector<int> ticks;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] & (1u << (TCL_EVENT_REPEAT_SHIFT + bit))) ticks.push_back(int(i) + 1 - from);
  }
  return ticks;
}

TEST(TclTest, EdgesAndRepeatPulsesKeepTheirRhythm) {
  // Pressed after a released first frame: a pulse on the press, on the 60th tick held, then every
  // 6 ticks, also across the wrap of the 8-bit hold count after tick 255.
  {
    TCL_TEST test;
    WordMenu menu;
    test.AddMenu(&menu);
    test.OnTick(0);
    for (int i = 0; i < 300; ++i) test.OnTick(kDown);
    std::vector<TCL_EVENT> held(menu.row.words.begin() + 1, menu.row.words.end());
    std::vector<int> want = {1};
    for (int t = 60; t <= 300; t += 6) want.push_back(t);
    EXPECT_EQ(RepeatTicks(held, 2, 0), want);
    EXPECT_TRUE(held[0] & (kDown << TCL_EVENT_EDGE_SHIFT));
    EXPECT_TRUE(held[0] & TCL_EVENT_NEXT);
    for (size_t i = 1; i < held.size(); ++i) {
      ASSERT_FALSE(held[i] & (TCL_EVENT_EDGE_MASK | TCL_EVENT_NEXT)) << "tick " << i + 1;
    }
  }
  // Held from the very first tick: no edge, no decide, pulses from the 60th tick only.
  {
    TCL_TEST test;
    WordMenu menu;
    test.AddMenu(&menu);
    for (int i = 0; i < 70; ++i) test.OnTick(kTest);
    for (TCL_EVENT w : menu.row.words) ASSERT_FALSE(w & (TCL_EVENT_EDGE_MASK | TCL_EVENT_DECIDE));
    EXPECT_EQ(RepeatTicks(menu.row.words, 5, 0), (std::vector<int>{60, 66}));
    // Released and pressed again: now it decides.
    test.OnTick(0);
    test.OnTick(kTest);
    EXPECT_TRUE(menu.row.words.back() & TCL_EVENT_DECIDE);
  }
}

TEST(TclTest, CursorSwitchesMapToNextAndPrevious) {
  struct Case {
    uint32_t sw;
    TCL_EVENT want;
  } cases[] = {
      {kDown, TCL_EVENT_NEXT},
      {kService, TCL_EVENT_NEXT},
      {kUp, TCL_EVENT_PREVIOUS},
      {1u << 0, 0},
      {1u << 1, 0},
      {kTest, 0},
  };
  for (const Case& c : cases) {
    TCL_TEST test;
    WordMenu menu;
    test.AddMenu(&menu);
    test.OnTick(0);
    test.OnTick(c.sw);
    test.OnTick(c.sw);  // still held: no second move
    ASSERT_EQ(menu.row.words.size(), 3u);
    EXPECT_EQ(menu.row.words[1] & (TCL_EVENT_NEXT | TCL_EVENT_PREVIOUS), c.want) << c.sw;
    EXPECT_EQ(menu.row.words[2] & (TCL_EVENT_NEXT | TCL_EVENT_PREVIOUS), 0u) << c.sw;
    // Bits the library never sets stay clear; bit 31 goes only to the row under the cursor.
    for (TCL_EVENT w : menu.row.words) {
      EXPECT_EQ(w & 0x03C0C0C0u, 0u);
      EXPECT_EQ(w & TCL_EVENT_CURSOR, 0u);
    }
  }
}

// Title, four links, EXIT and a guide line, as a service menu lays out its rows.
struct ServiceMenu : TCL_MENU {
  TCL_TITLE_ITEM title{"MENU"};
  TCL_LINK_ITEM links[4] = {{"ONE", nullptr}, {"TWO", nullptr}, {"THREE", nullptr},
                            {"FOUR", nullptr}};
  TCL_LINK_ITEM exitRow{"EXIT", nullptr};
  TCL_GUIDE_ITEM guide{"SELECT WITH SERVICE", 0};
  ServiceMenu() {
    AddItem(&title);
    for (auto& l : links) AddItem(&l);
    AddItem(&exitRow);
    AddItem(&guide);
    SetCursor(-1);
  }
};

TEST(TclMenu, CursorStartsOnExitAndWrapsBothWays) {
  ServiceMenu menu;
  EXPECT_EQ(menu.GetCursor(), 5);
  EXPECT_EQ(menu.GetCursorAvailableItemCount(), 5);
  EXPECT_EQ(menu.MoveCursor(1), 1);
  EXPECT_EQ(menu.MoveCursor(-1), 5);
  EXPECT_EQ(menu.MoveCursor(-2), 3);
  EXPECT_EQ(menu.MoveCursor(7), 5);  // 7 mod 5 = 2 rows on
  EXPECT_EQ(menu.MoveCursor(3), 3);  // wraps past the guide and the title
  EXPECT_EQ(menu.SetCursor(0), 1);
  EXPECT_EQ(menu.SetCursor(-12), 4);
  menu.links[2].SetVisible(0);
  EXPECT_EQ(menu.MoveCursor(1), 5);  // the hidden row is skipped
  // A cursor left on a row that lost its cursor counts as standing on the next selectable row.
  EXPECT_EQ(menu.SetCursor(0), 1);
  menu.links[0].SetDisabled(1);
  EXPECT_EQ(menu.MoveCursor(1), 4);

  // Drive it: SERVICE and DOWN move on, UP back; the arrow follows on the next frame.
  Driver d;
  ServiceMenu live;
  d.test.AddMenu(&live);
  d.Frame(0);
  EXPECT_EQ(d.grid.Row(6), "->EXIT") << d.grid.Screen();
  d.Press(kService);
  EXPECT_EQ(d.grid.Row(2), "->ONE") << d.grid.Screen();
  EXPECT_EQ(d.grid.Row(6), "  EXIT");
  d.Press(kDown);
  EXPECT_EQ(d.grid.Row(3), "->TWO");
  d.Press(kUp);
  d.Press(kUp);
  EXPECT_EQ(d.grid.Row(6), "->EXIT") << d.grid.Screen();
  // Holding DOWN for 100 frames moves only once.
  for (int i = 0; i < 100; ++i) d.Frame(kDown);
  d.Frame(0);
  EXPECT_EQ(d.grid.Row(2), "->ONE") << d.grid.Screen();
}

TEST(TclMenu, MenuWithoutSelectableRowsKeepsNoCursor) {
  TCL_MENU menu;
  TCL_TITLE_ITEM title("ONLY A TITLE");
  TCL_CURSOR_ITEM off("OFF");
  off.SetDisabled(1);
  menu.AddItem(&title);
  menu.AddItem(&off);
  EXPECT_EQ(menu.SetCursor(-1), -1);
  EXPECT_EQ(menu.MoveCursor(1), -1);
  Driver d;
  d.test.AddMenu(&menu);
  d.Frame(0);
  d.Press(kDown);
  EXPECT_EQ(d.grid.Find("OFF")->text, "  OFF");
  EXPECT_EQ(menu.GetCursor(), -1);
}

TEST(TclMenu, ListsRefuseNullAndOverflow) {
  TCL_MENU menu;
  TCL_ITEM item("X");
  EXPECT_EQ(menu.AddItem(nullptr), -1);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(menu.AddItem(&item), i);
  EXPECT_EQ(menu.AddItem(&item), -1);
  EXPECT_EQ(menu.GetItemCount(), 32);

  menu.SetCursor(0);
  EXPECT_EQ(menu.DeleteItem(), 31);
  TCL_MENU empty;
  EXPECT_EQ(empty.DeleteItem(), 0);

  // A full stack refuses a ninth menu and does not announce an entry.
  std::vector<std::string> log;
  TCL_TEST test;
  TCL_MENU menus[7];
  WordMenu eighth;
  LogMenu ninth(&log, "ninth");
  EXPECT_EQ(test.AddMenu(nullptr), -1);
  for (int i = 0; i < 7; ++i) ASSERT_EQ(test.AddMenu(&menus[i]), i);
  ASSERT_EQ(test.AddMenu(&eighth), 7);
  test.OnTick(0);
  EXPECT_TRUE(eighth.row.words.back() & TCL_EVENT_ENTER);
  EXPECT_EQ(test.AddMenu(&ninth), -1);
  EXPECT_EQ(test.GetTopMenu(), &eighth);
  EXPECT_EQ(ninth.GetParentTest(), nullptr);
  test.OnTick(0);
  EXPECT_FALSE(eighth.row.words.back() & TCL_EVENT_ENTER);

  TCL_CONTINUOUS_MENU cont;
  for (int i = 0; i < 16; ++i) ASSERT_EQ(cont.AddPageMenu(&menus[0]), 1);
  EXPECT_EQ(cont.AddPageMenu(&menus[0]), 0);
  EXPECT_TRUE(log.empty());
}

// Main menu with a link to a sub-menu and an EXIT row; the sub-menu has its own EXIT row.
struct Tree {
  std::vector<std::string> log;
  LogMenu main{&log, "main"};
  LogMenu sub{&log, "sub"};
  TCL_TITLE_ITEM mainTitle{"MAIN"};
  TCL_LINK_ITEM toSub{"SUB", &sub};
  TCL_LINK_ITEM mainExit{"EXIT", nullptr};
  TCL_TITLE_ITEM subTitle{"SUBMENU"};
  TCL_LINK_ITEM subExit{"EXIT", nullptr};
  Tree() {
    main.AddItem(&mainTitle);
    main.AddItem(&toSub);
    main.AddItem(&mainExit);
    main.SetCursor(0);
    sub.AddItem(&subTitle);
    sub.AddItem(&subExit);
    sub.SetCursor(-1);
  }
};

TEST(TclTest, EnteringAndLeavingMenusTakeTheirTicks) {
  Tree t;
  Driver d;
  d.test.AddMenu(&t.main);
  d.Frame(0);
  EXPECT_EQ(t.log, (std::vector<std::string>{"main:enter"}));
  t.log.clear();

  // Tick t: the link pushes the sub-menu, which is drawn at once but entered on the next tick.
  EXPECT_EQ(d.Frame(kTest), 2);
  EXPECT_NE(d.grid.Screen().find("SUBMENU"), std::string::npos) << d.grid.Screen();
  EXPECT_TRUE(t.log.empty());
  EXPECT_EQ(d.Frame(0), 2);
  EXPECT_EQ(t.log, (std::vector<std::string>{"sub:enter"}));
  EXPECT_EQ(d.grid.Row(2), "->EXIT");

  // Leaving: the request tick still shows the sub-menu; the next tick runs its exit and pops it;
  // the tick after that tells the main menu.
  t.log.clear();
  EXPECT_EQ(d.Frame(kTest), 2);
  EXPECT_NE(d.grid.Screen().find("SUBMENU"), std::string::npos);
  EXPECT_EQ(d.Frame(0), 1);
  EXPECT_EQ(t.log, (std::vector<std::string>{"sub:exit"}));
  EXPECT_NE(d.grid.Screen().find("MAIN"), std::string::npos) << d.grid.Screen();
  EXPECT_EQ(d.Frame(0), 1);
  EXPECT_EQ(t.log, (std::vector<std::string>{"sub:exit", "main:coexit"}));

  // The last menu left: OnTick answers 0 on the tick after the request.
  d.Press(kService);  // cursor to EXIT
  EXPECT_EQ(d.Frame(kTest), 1);
  EXPECT_EQ(d.Frame(0), 0);
  EXPECT_TRUE(d.grid.Empty());
  EXPECT_EQ(d.Frame(0), 0);
}

TEST(TclTest, ARequestDuringTheDeleteTickPostponesThePop) {
  std::vector<std::string> log;
  struct Stubborn : LogMenu {
    int again = 1;
    using LogMenu::LogMenu;
    void OnExit() override {
      LogMenu::OnExit();
      if (again-- > 0) GetParentTest()->DeleteMenu();
    }
  };
  TCL_TEST test;
  LogMenu base(&log, "base");
  Stubborn top(&log, "top");
  test.AddMenu(&base);
  test.AddMenu(&top);
  test.OnTick(0);
  test.DeleteMenu();
  EXPECT_EQ(test.OnTick(0), 2);  // exit asks again: stays
  EXPECT_EQ(test.OnTick(0), 1);  // exit again, popped
  EXPECT_EQ(test.OnTick(0), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"top:enter", "top:exit", "top:exit", "base:coexit"}));
}

TEST(TclTest, GuideLineLeavesItsPageWhateverRowHasTheCursor) {
  Driver d;
  TCL_MENU page;
  TCL_TITLE_ITEM title("PAGE");
  TCL_CURSOR_ITEM first("FIRST");
  TCL_CURSOR_ITEM second("SECOND");
  TCL_GUIDE_ITEM guide("PRESS TEST BUTTON TO EXIT", 1);
  for (TCL_ITEM* item : {static_cast<TCL_ITEM*>(&title), static_cast<TCL_ITEM*>(&first),
                         static_cast<TCL_ITEM*>(&second), static_cast<TCL_ITEM*>(&guide)}) {
    page.AddItem(item);
  }
  for (int cursor : {0, 1}) {
    page.SetCursor(cursor);
    d.test.AddMenu(&page);
    d.Frame(0);
    EXPECT_EQ(d.Frame(kTest), 1);
    EXPECT_EQ(d.Frame(0), 0) << "cursor " << cursor;
  }
}

TEST(TclContinuousMenu, ShowsItsPagesOneAfterAnother) {
  Driver d;
  TCL_MENU parent;
  testing::internal::CaptureStdout();
  TCL_CONTINUOUS_MENU cont;
  TCL_LINK_ITEM toCont("PAGES", &cont);
  parent.AddItem(&toCont);
  parent.SetCursor(0);
  TCL_MENU pages[2];
  TCL_TITLE_ITEM titles[2] = {TCL_TITLE_ITEM("PAGE 1"), TCL_TITLE_ITEM("PAGE 2")};
  TCL_GUIDE_ITEM guides[2] = {TCL_GUIDE_ITEM("NEXT", 1), TCL_GUIDE_ITEM("NEXT", 1)};
  for (int i = 0; i < 2; ++i) {
    pages[i].AddItem(&titles[i]);
    pages[i].AddItem(&guides[i]);
    cont.AddPageMenu(&pages[i]);
  }
  d.test.AddMenu(&parent);
  d.Frame(0);

  // What each frame shows: "" for an empty frame.
  auto shown = [&]() -> std::string {
    if (d.grid.Empty()) return "";
    if (d.grid.Find("PAGE 1")) return "PAGE 1";
    if (d.grid.Find("PAGE 2")) return "PAGE 2";
    if (d.grid.Find("PAGES")) return "PARENT";
    return "?";
  };
  std::vector<std::string> frames;
  const uint32_t script[] = {kTest, 0, 0, kTest, 0, 0, 0, kTest, 0, 0, 0, 0, 0};
  for (uint32_t sw : script) {
    d.Frame(sw);
    frames.push_back(shown());
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(frames, (std::vector<std::string>{"", "PAGE 1", "PAGE 1", "PAGE 1", "", "PAGE 2",
                                              "PAGE 2", "PAGE 2", "", "", "PARENT", "PARENT",
                                              "PARENT"}));
  EXPECT_EQ(out,
            "TCL_CONTINUOUS_MENU - GetInfo()\n"
            "TCL_CONTINUOUS_MENU::OnEnter\n"
            "TCL_CONTINUOUS_MENU::OnCoExit\n"
            "TCL_CONTINUOUS_MENU::OnCoExit\n");
}

TEST(TclContinuousMenu, WithoutPagesLeavesAtOnce) {
  testing::internal::CaptureStdout();
  TCL_TEST test;
  TCL_MENU parent;
  TCL_CONTINUOUS_MENU cont;
  test.AddMenu(&parent);
  test.AddMenu(&cont);
  EXPECT_EQ(test.OnTick(0), 2);  // enter: nothing to show, removal requested
  EXPECT_EQ(test.OnTick(0), 1);
  testing::internal::GetCapturedStdout();
}

}  // namespace
