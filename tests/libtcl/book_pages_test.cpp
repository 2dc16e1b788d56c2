// BOOKKEEPING, BACKUP CLEAR and the GAME TEST MENU over the board layer; one walk through the tree.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/board/sim_baseboard.h"
#include "platform/board/sim_os.h"
#include "platform/board/sim_storage.h"
#include "testsupport/backup_record_reader.h"
#include "tests/libtcl/tcl_host_fixture.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Counter rows of page 1 are 20 characters (label, blanks, a five-character number).
std::string CounterRow(const char* label, const char* blanks, const char* number) {
  return std::string(label) + blanks + number;
}

TEST_F(TclHostTest, BookkeepingShowsTheCoinsDroppedBeforeTheTestModeAndPagesThrough) {
  StartWithCoins(3);
  const AM_CREDIT_BOOKKEEPING& bk = ArcadeContext.m_Backup.m_Bookkeeping;
  ASSERT_EQ(bk.CoinChute[0], 3u);

  TCL_GAME_TEST_MENU menu;
  d_.test.AddMenu(&menu);
  Frame();
  while (d_.grid.Find("->BOOKKEEPING") == nullptr) Press(tcltest::kService);
  // The title of each frame from a TEST press on ("" for a frame without rows), `n` frames.
  auto titlesFromTest = [&](int n) {
    std::vector<std::string> titles;
    for (int i = 0; i < n; ++i) {
      Frame(i == 0 ? tcltest::kTest : 0);
      titles.push_back(Trimmed(d_.grid.Row(0)));
    }
    return titles;
  };
  EXPECT_EQ(titlesFromTest(4), (std::vector<std::string>{"", "BOOKKEEPING 1/2", "BOOKKEEPING 1/2",
                                               "BOOKKEEPING 1/2"}));
  EXPECT_EQ(Trimmed(d_.grid.Row(2)), CounterRow("COIN1", "          ", "    3")) << d_.grid.Screen();
  EXPECT_EQ(Trimmed(d_.grid.Row(3)), CounterRow("COIN2", "          ", "    0"));
  EXPECT_EQ(Trimmed(d_.grid.Row(6)), CounterRow("TOTAL COINS", "    ", "    3"));
  EXPECT_EQ(Trimmed(d_.grid.Row(7)), "");  // the blank row takes one row
  char credits[32];
  std::snprintf(credits, sizeof credits, "%5u", bk.CoinCredit);
  EXPECT_EQ(Trimmed(d_.grid.Row(8)), CounterRow("COIN CREDITS", "   ", credits));
  EXPECT_EQ(Trimmed(d_.grid.Row(9)).size(), 20u);
  EXPECT_EQ(Trimmed(d_.grid.Row(10)).size(), 20u);
  EXPECT_GT(bk.CoinCredit, 0u);
  EXPECT_EQ(Trimmed(d_.grid.Row(12)), "PRESS TEST TO NEXT");
  // Counter rows end in one column.
  for (int row : {2, 3, 4, 5, 6, 8, 9, 10}) {
    EXPECT_EQ(d_.grid.Row(row).size(), d_.grid.Row(2).size()) << d_.grid.Row(row);
  }

  EXPECT_EQ(titlesFromTest(4), (std::vector<std::string>{"BOOKKEEPING 1/2", "", "BOOKKEEPING 2/2",
                                               "BOOKKEEPING 2/2"}));
  EXPECT_NE(d_.grid.Find("PRESS TEST TO EXIT"), nullptr);
  EXPECT_EQ(titlesFromTest(5), (std::vector<std::string>{"BOOKKEEPING 2/2", "", "", "GAME TEST MENU",
                                               "GAME TEST MENU"}));
  EXPECT_NE(d_.grid.Find("->BOOKKEEPING"), nullptr);
}

TEST(TclBookkeeping, CountersAreUnsignedFiveWideAndMissingDataLeavesTheTextsEmpty) {
  AM_SYSDATAwH_BACKUP backup{};
  TCL_BOOKKEEPING_CREDIT_MENU page;
  page.OnEnter();  // no aggregate
  EXPECT_STREQ(page.m_strCoin1, "");
  {
    TCL_DATA data;  // an aggregate without a backup image
    page.OnEnter();
    EXPECT_STREQ(page.m_strTotalCredits, "");
  }
  TCL_DATA data(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &backup);
  backup.m_Bookkeeping.CoinChute[0] = 0;
  backup.m_Bookkeeping.CoinChute[1] = 123456;
  backup.m_Bookkeeping.CoinChute[2] = 3000000000u;
  backup.m_Bookkeeping.CoinChute[3] = 4294967295u;
  backup.m_Bookkeeping.ServiceCredit = 7;
  page.OnEnter();
  EXPECT_STREQ(page.m_strCoin1, "              0");  // the format's ten blanks, four more, 0
  EXPECT_EQ(std::string(page.tcli_Coin1.GetCaption()).size(), 20u);
  EXPECT_STREQ(page.m_strCoin2, "          123456");
  EXPECT_EQ(std::string(page.tcli_Coin2.GetCaption()).size(), 21u);
  EXPECT_STREQ(page.m_strCoin3, "          3000000000");
  EXPECT_STREQ(page.m_strCoin4, "          4294967295");
  EXPECT_STREQ(page.m_strServiceCredits, "    7");
  EXPECT_STREQ(page.tcli_ServiceCredits.GetCaption(), "SERVICE CREDITS    7");
  EXPECT_STREQ(page.m_strBlank, "");
}

// BACKUP CLEAR rows: 0 title, 2 YES, 3 NO, 5 guide.
TEST_F(TclHostTest, BackupClearClearsCreditsAndCountersOnceAndReportsIt) {
  StartWithCoins(2);
  ASSERT_EQ(ArcadeContext.m_Backup.m_Bookkeeping.CoinChute[0], 2u);

  TCL_BACKUP_CLEAR_MENU page;
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit == 0 ? "first visit" : "second visit");
    d_.test.AddMenu(&page);
    Frame();
    Frame();
    EXPECT_EQ(Trimmed(d_.grid.Row(2)), "YES (CLEAR)") << d_.grid.Screen();
    EXPECT_EQ(Trimmed(d_.grid.Row(3)), "->NO (CANCEL)");
    Press(tcltest::kService);
    EXPECT_EQ(Trimmed(d_.grid.Row(2)), "->YES (CLEAR)");
    CaptureStdout();
    Frame(tcltest::kTest);
    EXPECT_EQ(GetCapturedStdout().find("TCL_BACKUP_CLEAR_ITEM - ClearConfig()\n") != std::string::npos, true);
    EXPECT_EQ(Trimmed(d_.grid.Row(5)), "SELECT WITH SERVICE AND PRESS TEST");
    Frame();  // the guide changes on the tick after the clear
    EXPECT_EQ(Trimmed(d_.grid.Row(5)), "PRESS TEST TO EXIT");
    // 180 frames of blinking from the clear: TEST on any of the 179 after it is ignored and the
    // cursor stays on YES; on the 180th the caption is steady and TEST is taken.
    for (int f = 2; f < 180; ++f) {
      Frame(f % 2 == 0 ? tcltest::kTest : (f % 3 == 0 ? tcltest::kService : 0));
      ASSERT_EQ(d_.test.GetMenuCount(), 1) << "frame " << f;
      ASSERT_NE(d_.grid.Row(2).find("->"), std::string::npos) << "frame " << f;
    }
    Frame(tcltest::kTest);
    EXPECT_EQ(Trimmed(d_.grid.Row(2)), "->CLEARED");
    EXPECT_EQ(Frame(), 0);

    const testsupport::BackupRecord rec = testsupport::ReadBackupRecord(root_.path());
    EXPECT_TRUE(rec.copyValid[0]);
    EXPECT_TRUE(rec.copyValid[1]);
    EXPECT_EQ(rec.copies[0], rec.copies[1]);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(rec.Credit(p), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rec.Counter(i), 0u) << i;
  }

  // The board layer started again from the files finds nothing to give back.
  data_.reset();
  ArcadeExit();
  PowerOff();
  ASSERT_EQ(Start(1), 0);
  EXPECT_EQ(ArcadeContext.m_Backup.m_CreditData.Player[0].Credit, 0);
  EXPECT_EQ(ArcadeContext.m_Backup.m_Bookkeeping.TotalCoin, 0u);
}

TEST_F(TclHostTest, BackupClearThatCannotBeStoredSaysSo) {
  StartHost(1);
  TCL_BACKUP_CLEAR_MENU page;
  d_.test.AddMenu(&page);
  Frame();
  Press(tcltest::kService);
  simBbFaults().failSram = 1;
  CaptureStdout();
  Frame(tcltest::kTest);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("TCL_BACKUP_CLEAR_ITEM - ClearConfig() failed (-12)"), std::string::npos) << out;
  Frames(180);
  EXPECT_EQ(Trimmed(d_.grid.Row(2)), "->CLEAR FAILED");
  simBbFaults().failSram = 0;

  // Without an aggregate the clear cannot be stored either.
  data_.reset();
  TCL_BACKUP_CLEAR_MENU other;
  tcltest::Driver d;
  d.test.AddMenu(&other);
  d.Frame(0);
  d.Press(tcltest::kService);
  CaptureStdout();
  d.Frame(tcltest::kTest);
  EXPECT_NE(GetCapturedStdout().find("ClearConfig() failed (-11)"), std::string::npos);
}

// A clear that the disk did not take leaves the credit engine's change marked: the page says the
// clear failed, the board layer's backup of every frame keeps trying, and once the disk works again
// the cleared credits and counters are stored, as the next start finds them.
TEST_F(TclHostTest, BackupClearThatFailedIsStoredOnceTheDiskWorksAgain) {
  StartWithCoins(2);
  ASSERT_EQ(testsupport::ReadBackupRecord(root_.path()).Counter(0), 2u);
  TCL_BACKUP_CLEAR_MENU page;
  d_.test.AddMenu(&page);
  Frame();
  Press(tcltest::kService);
  simStorageSetFailure(EIO);
  CaptureStdout();
  Frame(tcltest::kTest);
  Frames(180);
  const std::string out = GetCapturedStdout();
  simStorageSetFailure(0);
  EXPECT_NE(out.find("TCL_BACKUP_CLEAR_ITEM - ClearConfig() failed ("), std::string::npos) << out;
  EXPECT_EQ(Trimmed(d_.grid.Row(2)), "->CLEAR FAILED");
  EXPECT_EQ(out.find("backup updated"), std::string::npos) << "nothing reached the disk";

  CaptureStdout();
  Frame();
  EXPECT_NE(GetCapturedStdout().find("backup updated"), std::string::npos);
  const testsupport::BackupRecord rec = testsupport::ReadBackupRecord(root_.path());
  EXPECT_TRUE(rec.copyValid[0]);
  EXPECT_TRUE(rec.copyValid[1]);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(rec.Credit(p), 0) << p;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rec.Counter(i), 0u) << i;

  data_.reset();
  ArcadeExit();
  PowerOff();
  ASSERT_EQ(Start(1), 0);
  EXPECT_EQ(ArcadeContext.m_Backup.m_Bookkeeping.CoinChute[0], 0u);
  EXPECT_EQ(ArcadeContext.m_Backup.m_Bookkeeping.TotalCoin, 0u);
}

// The rows of the game test menu that the cursor can stand on, top to bottom.
std::vector<std::string> Selectable(TCL_GAME_TEST_MENU& menu) {
  std::vector<std::string> rows;
  TCL_LINK_ITEM* links[] = {&menu.tcli_GameAssignments, &menu.tcli_InputTest, &menu.tcli_OutputTest,
                            &menu.tcli_CloseSetting,    &menu.tcli_Bookkeeping, &menu.tcli_BackupClear,
                            &menu.tcli_MenuExit};
  for (TCL_LINK_ITEM* l : links) {
    if (l->GetParentMenu() == &menu) rows.push_back(std::string(l->GetCaption()).substr(2));
  }
  return rows;
}

TEST_F(TclHostTest, GameTestMenuListsTheBoardPagesOnlyWithTheDriverModule) {
  struct Case {
    const char* name;
    void (*prepare)();
    size_t rows;
  };
  const Case cases[] = {
      {"module listed", [] {}, 7},
      {"no baseboard", [] { simBbFaults().failOpen = 1; }, 5},
      {"lsmod fails", [] { simOsState().toolStatus["lsmod"] = 1; }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simOsReset();
    simBbReset();
    c.prepare();
    CaptureStdout();
    auto menu = std::make_unique<TCL_GAME_TEST_MENU>();
    GetCapturedStdout();
    EXPECT_EQ(Selectable(*menu).size(), c.rows);
    EXPECT_EQ(menu->GetCursorAvailableItemCount(), static_cast<int>(c.rows));
    EXPECT_EQ(simOsLog(), std::vector<std::string>{"lsmod"});
    EXPECT_EQ(menu->SetCursor(-1), menu->GetItemCount() - 2);  // EXIT, above the guide line
    menu->MoveCursor(1);
    EXPECT_EQ(menu->GetCursor(), 1);  // past EXIT: GAME ASSIGNMENTS
  }
}

TEST_F(TclHostTest, GameTestMenuComesBackToItsCursorAndExitEmptiesTheStack) {
  StartHost(1);
  CaptureStdout();
  auto menu = std::make_unique<TCL_GAME_TEST_MENU>();
  GetCapturedStdout();
  d_.test.AddMenu(menu.get());
  Frame();
  EXPECT_EQ(Trimmed(d_.grid.Row(0)), "GAME TEST MENU");
  EXPECT_EQ(d_.grid.Row(2), "  GAME ASSIGNMENTS") << d_.grid.Screen();
  EXPECT_EQ(d_.grid.Row(8), "->EXIT");
  Press(tcltest::kService);
  Press(tcltest::kService);
  Press(tcltest::kService);  // OUTPUT TEST
  EXPECT_EQ(d_.grid.Row(4), "->OUTPUT TEST");
  Press(tcltest::kTest);
  EXPECT_NE(d_.grid.Find("OUTPUT TEST"), nullptr);
  Frames(2);
  CaptureStdout();
  Press(tcltest::kTest);  // on EXIT of the page
  Frames(2);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(d_.grid.Row(4), "->OUTPUT TEST") << d_.grid.Screen();
  size_t count = 0;
  for (size_t at = out.find("TCL_GAME_TEST_MENU::OnCoExit"); at != std::string::npos;
       at = out.find("TCL_GAME_TEST_MENU::OnCoExit", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u) << out;

  while (d_.grid.Find("->EXIT") == nullptr) Press(tcltest::kUp);
  Frame(tcltest::kTest);
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(d_.test.OnTick(0), 0);
  simEepromClearLog();
  simBbClearCommandLog();
  CaptureStdout();
  menu.reset();
  EXPECT_EQ(GetCapturedStdout(), "TCL_GAME_TEST_MENU - SaveAll()\n");
  EXPECT_TRUE(simEepromLog().empty());
  EXPECT_TRUE(simBbCommandLog().empty());
}

// Every page of the tree opens from the game test menu, shows its title and leaves back to it,
// driven only by switch words.
TEST_F(TclHostTest, WalkThroughTheWholeTree) {
  StartHost(1);
  CaptureStdout();
  TCL_GAME_TEST_MENU menu;
  d_.test.AddMenu(&menu);
  Frame();
  struct Page {
    const char* row;
    const char* title;
    std::vector<uint32_t> leave;  // switch words (each pressed and released) that leave the page
  };
  const uint32_t S = tcltest::kService, T = tcltest::kTest;
  const std::vector<Page> pages = {
      {"GAME ASSIGNMENTS", "GAME ASSIGNMENTS", {T}},
      {"INPUT TEST", "INPUT TEST", {S | T}},
      {"OUTPUT TEST", "OUTPUT TEST", {T}},
      {"CLOSE SETTING", "CLOSE SETTING", {T}},
      {"BOOKKEEPING", "BOOKKEEPING 1/2", {T, T}},
      {"BACKUP CLEAR", "BACKUP CLEAR", {T}},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.row);
    int guard = 0;
    while (d_.grid.Find(std::string("->") + p.row) == nullptr && guard++ < 10) Press(S);
    ASSERT_LT(guard, 10) << d_.grid.Screen();
    Press(T);
    Frame();
    EXPECT_EQ(Trimmed(d_.grid.Row(0)), p.title) << d_.grid.Screen();
    for (uint32_t w : p.leave) {
      Press(w);
      Frames(3);
    }
    EXPECT_EQ(Trimmed(d_.grid.Row(0)), "GAME TEST MENU") << d_.grid.Screen();
    EXPECT_NE(d_.grid.Find(std::string("->") + p.row), nullptr);
  }
  GetCapturedStdout();
}

}  // namespace
