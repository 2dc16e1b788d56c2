// CLOSE SETTING: the time row's steps and captions, the page's layout by schedule type, and what
// leaving saves.
#include <gtest/gtest.h>

#include <string>

#include "tests/libtcl/game_data_fixture.h"

namespace {

using testsupport::GameDataFields;

TEST(TclCloseTime, CompareTellsWhetherTheOtherTimeIsLater) {
  const TCL_CLOSE_TIME t(23, 45);
  EXPECT_EQ(t.Compare(TCL_CLOSE_TIME(24, 0)), 1);
  EXPECT_EQ(t.Compare(TCL_CLOSE_TIME(23, 59)), 1);
  EXPECT_EQ(t.Compare(TCL_CLOSE_TIME(23, 45)), 0);
  EXPECT_EQ(t.Compare(TCL_CLOSE_TIME(23, 30)), -1);
  EXPECT_EQ(t.Compare(TCL_CLOSE_TIME(19, 59)), -1);
}

TEST(TclCloseTimeItem, StepsAQuarterHourAndWrapsPastTheLatestTime) {
  // The interval given is kept but not used: a step is always 15 minutes.
  TCL_CLOSE_TIME_SETTING_ITEM row("SUN    ", 23, 45, 19, 0, 29, 0, 30);
  TCL_MENU menu;
  menu.AddItem(&row);
  EXPECT_STREQ(row.GetCaption(), "  SUN          ");  // unbound: six blanks after the label
  row.IncrementValue();                             // nothing to step
  row.SetCloseTimePointer(nullptr);
  EXPECT_STREQ(row.GetCaption(), "  SUN          ");

  TCL_CLOSE_TIME t(1, 2);
  row.SetCloseTimePointer(&t);
  EXPECT_EQ(t.m_Hour, 23);  // binding sets the default
  EXPECT_EQ(t.m_Minute, 45);
  EXPECT_STREQ(row.GetCaption(), "  SUN     23:45");
  row.IncrementValue();
  EXPECT_STREQ(row.GetCaption(), "  SUN     24:00");

  t.SetTime(28, 45);
  row.IncrementValue();
  EXPECT_STREQ(row.GetCaption(), "  SUN     29:00");
  row.IncrementValue();
  EXPECT_STREQ(row.GetCaption(), "  SUN     19:00");

  // A full cycle: 41 values from 19:00 back to 19:00.
  for (int i = 0; i < 41; ++i) row.IncrementValue();
  EXPECT_EQ(t.m_Hour, 19);
  EXPECT_EQ(t.m_Minute, 0);

  // Times outside the range, as odd stored codes decode: shown as they are, one step brings
  // them back to the earliest time.
  t.SetTime(82, 45);
  EXPECT_STREQ(row.GetCaption(), "  SUN     82:45");
  row.IncrementValue();
  EXPECT_EQ(t.m_Hour, 19);
  EXPECT_EQ(t.m_Minute, 0);
  t.SetTime(7, 0);
  EXPECT_STREQ(row.GetCaption(), "  SUN      7:00");
  row.IncrementValue();
  EXPECT_STREQ(row.GetCaption(), "  SUN      7:15");

  row.SetMaxTime(20, 0);
  row.SetMinTime(20, 0);
  t.SetTime(20, 0);
  row.IncrementValue();
  EXPECT_STREQ(row.GetCaption(), "  SUN     20:00");
}

TEST_F(GameDataTest, WeekScheduleReadsAsTheOperatorExpects) {
  GameDataFields f;
  f.type = 2;
  for (int i = 0; i < 7; ++i) f.week[i] = static_cast<uint8_t>(i * 5);
  WriteRecord(f);
  TCL_CLOSE_SETTING_MENU page;
  Enter(&page);
  const char* days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  const char* times[] = {"19:00", "20:15", "21:30", "22:45", "24:00", "25:15", "26:30"};
  EXPECT_EQ(d_.grid.Row(0), std::string(20, ' ') + "CLOSE SETTING") << d_.grid.Screen();
  EXPECT_EQ(d_.grid.Row(1), "");
  EXPECT_EQ(d_.grid.Row(2), "  SCHEDULE TYPE        WEEK");
  EXPECT_EQ(d_.grid.Row(3), "");
  EXPECT_EQ(d_.grid.Row(4), "          CLOSE");
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(d_.grid.Row(5 + i), std::string("  ") + days[i] + "     " + times[i]);
    EXPECT_EQ(d_.grid.Row(5 + i).find(times[i]), d_.grid.Row(4).find("CLOSE"));
  }
  EXPECT_EQ(d_.grid.Row(12), "");
  EXPECT_EQ(d_.grid.Row(13), "->EXIT");
  EXPECT_EQ(d_.grid.Row(14), "");
  EXPECT_NE(d_.grid.Row(15).find("SELECT WITH SERVICE AND PRESS TEST"), std::string::npos);
  EXPECT_EQ(d_.grid.Row(16), "");

  // The cursor walks the type row, the seven days and EXIT.
  Service(2);
  EXPECT_EQ(d_.grid.Row(5).substr(0, 5), "->SUN");
  Service(7);
  EXPECT_EQ(d_.grid.Row(13), "->EXIT");
  testing::internal::CaptureStdout();
  Test();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(EepromWrites(), 0);
}

TEST_F(GameDataTest, TimeStepsWrapAtTheLatestTimeAndMidnightIsStoredAsCodeTwenty) {
  GameDataFields f;
  f.type = 2;
  f.week[0] = TCL_USER_DATA::EncodeTime(28, 45);
  WriteRecord(f);
  TCL_CLOSE_SETTING_MENU page;
  Enter(&page);
  Service(2);
  Test();
  EXPECT_EQ(d_.grid.Row(5), "->SUN     29:00");
  Test();
  EXPECT_EQ(d_.grid.Row(5), "->SUN     19:00");
  Service();
  Test();  // MON 23:45 -> 24:00
  EXPECT_EQ(d_.grid.Row(6), "->MON     24:00");
  Service(6);
  testing::internal::CaptureStdout();
  Test();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TCL_CLOSE_SETTING_MENU::OnExit save setting\n");
  const std::vector<uint8_t> rec = File(testsupport::kGameDataAdr1, testsupport::kGameDataSize);
  EXPECT_EQ(rec[8], 0);   // Sunday 19:00
  EXPECT_EQ(rec[9], 20);  // Monday 24:00
  EXPECT_EQ(rec[10], 19);
  EXPECT_EQ(File(testsupport::kGameDataAdr2, testsupport::kGameDataSize), rec);
}

TEST_F(GameDataTest, ScheduleTypeShowsItsRowsInTheFrameItChangesAndTheCursorSkipsHiddenRows) {
  TCL_CLOSE_SETTING_MENU page;
  Enter(&page);
  EXPECT_EQ(d_.grid.Row(2), "  SCHEDULE TYPE        OFF");
  EXPECT_EQ(d_.grid.Row(4), "");
  EXPECT_EQ(d_.grid.Row(5), "->EXIT");
  Service();  // EXIT round to the type row
  d_.Frame(tcltest::kTest);  // the type changes on this frame and its rows are drawn with it
  EXPECT_EQ(d_.grid.Row(2), "->SCHEDULE TYPE        EVERY DAY");
  EXPECT_EQ(d_.grid.Row(4), "          CLOSE");
  EXPECT_EQ(d_.grid.Row(5), "          23:45");
  EXPECT_EQ(d_.grid.Row(6), "");
  EXPECT_EQ(d_.grid.Row(7), "  EXIT");
  d_.Frame(0);
  Service();
  EXPECT_EQ(d_.grid.Row(5), "->        23:45");
  Service();
  EXPECT_EQ(d_.grid.Row(7), "->EXIT");
  Service();
  d_.Frame(tcltest::kTest);
  EXPECT_EQ(d_.grid.Row(2), "->SCHEDULE TYPE        WEEK");
  EXPECT_EQ(d_.grid.Row(5), "  SUN     23:45");
  EXPECT_EQ(d_.grid.Row(11), "  SAT     23:45");
  EXPECT_EQ(d_.grid.Row(13), "  EXIT");
  d_.Frame(0);
  Service(7);
  EXPECT_EQ(d_.grid.Row(11), "->SAT     23:45");
}

TEST_F(GameDataTest, LeavingSavesOnlyForANewTypeOrATimeRowThatWasStepped) {
  struct Case {
    const char* name;
    int typePresses;  // TEST presses on the type row (three go round to OFF)
    int timePresses;  // TEST presses on the every-day row, with the type at EVERY DAY
    bool saves;
  };
  const Case cases[] = {
      {"no change", 0, 0, false},
      {"type stepped round to its value on entry", 3, 0, false},
      {"type changed", 2, 0, true},
      {"time stepped through all 41 values", 0, 41, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDataFields f;
    f.type = 1;
    WriteRecord(f);
    const std::vector<uint8_t> before = File(testsupport::kGameDataAdr1, 0x100);
    TCL_CLOSE_SETTING_MENU page;
    tcltest::Driver d;
    d.test.AddMenu(&page);
    d.Frame(0);
    d.Press(tcltest::kService);  // type row
    for (int i = 0; i < c.typePresses; ++i) d.Press(tcltest::kTest);
    if (c.timePresses > 0) {
      d.Press(tcltest::kService);
      for (int i = 0; i < c.timePresses; ++i) d.Press(tcltest::kTest);
      ASSERT_EQ(d.grid.Row(5), "->        23:45");
    }
    while (d.grid.Find("->EXIT") == nullptr) d.Press(tcltest::kService);
    testing::internal::CaptureStdout();
    d.Press(tcltest::kTest);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(d.last, 0);
    EXPECT_EQ(out.find("TCL_CLOSE_SETTING_MENU::OnExit save setting") != std::string::npos, c.saves) << out;
    EXPECT_EQ(EepromWrites() > 0, c.saves);
    if (!c.saves) {
      EXPECT_EQ(File(testsupport::kGameDataAdr1, 0x100), before);
    } else {
      const std::vector<uint8_t> rec = File(testsupport::kGameDataAdr1, testsupport::kGameDataSize);
      EXPECT_EQ(rec[6], c.typePresses == 2 ? 0 : 1);
      EXPECT_EQ(rec[7], 19);
    }
  }
}

}  // namespace

namespace {

// A save that fails keeps the page with the failure on its guide line; TEST then leaves it
// without a second attempt, and the next visit shows the stored schedule and the usual guide.
TEST_F(GameDataTest, FailedScheduleSaveStaysOnThePageAndSaysSo) {
  WriteRecord(GameDataFields{});
  TCL_CLOSE_SETTING_MENU page;
  Enter(&page);
  Service();
  Test();  // EVERY DAY
  while (d_.grid.Find("->EXIT") == nullptr) Service();
  simEepromFaults().failAll = 1;
  testing::internal::CaptureStdout();
  Test();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("TCL_CLOSE_SETTING_MENU::OnExit save failed (-"), std::string::npos) << out;
  EXPECT_EQ(d_.last, 1);
  EXPECT_NE(d_.grid.Find("SAVE FAILED - PRESS TEST TO EXIT"), nullptr) << d_.grid.Screen();
  EXPECT_EQ(d_.grid.Find("SELECT WITH SERVICE AND PRESS TEST"), nullptr) << d_.grid.Screen();

  const size_t tries = simEepromLog().size();
  Test();
  EXPECT_EQ(d_.last, 0);
  EXPECT_EQ(simEepromLog().size(), tries);

  simEepromFaults().failAll = 0;
  Enter(&page);
  EXPECT_EQ(d_.grid.Row(2), "  SCHEDULE TYPE        OFF") << d_.grid.Screen();
  EXPECT_NE(d_.grid.Find("SELECT WITH SERVICE AND PRESS TEST"), nullptr) << d_.grid.Screen();
}

}  // namespace
