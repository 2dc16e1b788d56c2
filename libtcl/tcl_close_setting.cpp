// CLOSE SETTING: the closing schedule of the game data record.
//  1. TCL_CLOSE_TIME and the time row
//  2. the page
#include <cstdio>

#include "libtcl/tcl_service_menu.h"

// Edits the closing schedule in the game data record: the type in the record image itself, the
// eight times in separate hour and minute copies. Entering the page loads the record, or its
// defaults if that fails, and decodes the time codes into those copies, which the rows then step.
// Each tick shows the rows that fit the type. Leaving encodes the times back and saves only if the
// type differs or a row was stepped; after a failed save, no further attempt is made until the
// page is entered again.
const char* const tclTemplateTable_ScheduleType[] = {"OFF       ", "EVERY DAY", "WEEK     ",
                                                     nullptr};

// ---------------------------------------------------------------------------------------------
// 1. TCL_CLOSE_TIME and the time row

int32_t TCL_CLOSE_TIME::Compare(const TCL_CLOSE_TIME& SrcTime) const {
  // The result describes SrcTime as seen from this time: 1 if SrcTime is later, -1 if it is
  // earlier. 23:45 compared with 24:00 gives 1 from the hours alone.
  if (SrcTime.m_Hour != m_Hour) return SrcTime.m_Hour > m_Hour ? 1 : -1;
  if (SrcTime.m_Minute != m_Minute) return SrcTime.m_Minute > m_Minute ? 1 : -1;
  return 0;
}

TCL_CLOSE_TIME_SETTING_ITEM::TCL_CLOSE_TIME_SETTING_ITEM(const char* strCaption,
                                                         int32_t DefautHour,
                                                         int32_t DefaultMinute, int32_t MinHour,
                                                         int32_t MinMinute, int32_t MaxHour,
                                                         int32_t MaxMinute, int32_t Interval)
    : TCL_CURSOR_ITEM(strCaption), m_strCaption{}, m_pCloseTime(nullptr),
      m_DefaultTime(DefautHour, DefaultMinute), m_MinTime(MinHour, MinMinute),
      m_MaxTime(MaxHour, MaxMinute), m_Interval(Interval) {}

void TCL_CLOSE_TIME_SETTING_ITEM::SetCloseTimePointer(TCL_CLOSE_TIME* pCloseTime) {
  if (pCloseTime == nullptr) return;
  m_pCloseTime = pCloseTime;
  // Binding overwrites the time with the row's default, so a stored time must be set after this
  // call, as OnEnter does.
  m_pCloseTime->SetTime(m_DefaultTime.m_Hour, m_DefaultTime.m_Minute);
}

// A stored time outside the range is shown as it is; its first step brings it back into it.
void TCL_CLOSE_TIME_SETTING_ITEM::IncrementValue() {
  if (m_pCloseTime == nullptr) return;
  TCL_CLOSE_TIME& t = *m_pCloseTime;
  t.m_Minute += 15;
  // Hours run on past 23 instead of returning to 0: 23:45 becomes 23:60, then 24:00. Times after
  // midnight therefore still compare as later than those before it.
  if (t.m_Minute > 59) {
    t.m_Hour += 1;
    t.m_Minute -= 60;
  }
  // The maximum itself stays selectable: with the page's limits, 28:45 steps to 29:00, which
  // compares equal, and the next step, 29:15, wraps to 19:00.
  if (m_MaxTime.Compare(t) == 1) t.SetTime(m_MinTime.m_Hour, m_MinTime.m_Minute);
}

void TCL_CLOSE_TIME_SETTING_ITEM::OnDecide() {
  IncrementValue();
  // Marks the row even when stepping has come round to the time it started from, so OnExit saves
  // in that case too.
  SetChanged(1);
}

// The text returned is the item's own buffer, rewritten by each call, so a caller must not rely on
// it after the next one.
const char* TCL_CLOSE_TIME_SETTING_ITEM::GetCaption() {
  const char* cursorLine = TCL_CURSOR_ITEM::GetCaption();
  if (m_pCloseTime != nullptr) {
    std::snprintf(m_strCaption, sizeof m_strCaption, "%s %2d:%02d", cursorLine,
                  m_pCloseTime->m_Hour, m_pCloseTime->m_Minute);
  } else {
    // Six blanks take the place of the space and the five characters of a time, which keeps the
    // caption the same length.
    std::snprintf(m_strCaption, sizeof m_strCaption, "%s      ", cursorLine);
  }
  return m_strCaption;
}

// ---------------------------------------------------------------------------------------------
// 2. the page

namespace {

const char* const kGuide = "SELECT WITH SERVICE AND PRESS TEST";
constexpr int32_t kTimes = 8;  // every day, then Sunday to Saturday

}  // namespace

// After the label come the default 23:45, the earliest time 19:00 and the latest 29:00, which are
// codes 19, 0 and 40. The labels are all seven characters long so that the times line up.
#define TCL_CLOSE_TIME_ROW(label) label, 23, 45, 19, 0, 29, 0, 15

TCL_CLOSE_SETTING_MENU::TCL_CLOSE_SETTING_MENU()
    : m_Type(0), m_UserData(), tcli_MenuTitle("CLOSE SETTING"),
      tcli_ScheduleType("SCHEDULE TYPE        ", &m_UserData.m_GameData.m_CloseSetting.m_Type,
                        tclTemplateTable_ScheduleType),
      tclc_ScheduleType(-1), tcli_Blank1(" "), tcli_Message("          CLOSE"),
      tcli_EveryDay(TCL_CLOSE_TIME_ROW("       ")), tcli_SunDay(TCL_CLOSE_TIME_ROW("SUN    ")),
      tcli_MonDay(TCL_CLOSE_TIME_ROW("MON    ")), tcli_TuesDay(TCL_CLOSE_TIME_ROW("TUE    ")),
      tcli_WednesDay(TCL_CLOSE_TIME_ROW("WED    ")), tcli_ThursDay(TCL_CLOSE_TIME_ROW("THU    ")),
      tcli_FriDay(TCL_CLOSE_TIME_ROW("FRI    ")), tcli_SaturDay(TCL_CLOSE_TIME_ROW("SAT    ")),
      tcli_Blank2(" "), tcli_MenuExit("EXIT", nullptr), tcli_MenuGuide(kGuide, 0), m_bSaveFailed(0) {
  std::printf("TCL_CLOSE_SETTING_MENU - GetInfo()\n");
  for (int32_t i = 0; i < kTimes; ++i) {
    TimeRow(i)->SetCloseTimePointer(Time(i));
    // The rows stay hidden until OnTick has looked at the type.
    TimeRow(i)->SetVisible(0);
  }
  tcli_Message.SetVisible(0);
  AddItem(&tcli_MenuTitle);
  tclc_ScheduleType = AddItem(&tcli_ScheduleType);
  AddItem(&tcli_Blank1);
  AddItem(&tcli_Message);
  for (int32_t i = 0; i < kTimes; ++i) AddItem(TimeRow(i));
  AddItem(&tcli_Blank2);
  AddItem(&tcli_MenuExit);
  AddItem(&tcli_MenuGuide);
  SetCursor(-1);
}

#undef TCL_CLOSE_TIME_ROW

TCL_CLOSE_TIME* TCL_CLOSE_SETTING_MENU::Time(int32_t i) {
  // The order must match TimeRow and TimeCode, since the loops pair the three by index. i must be
  // 0 to 7.
  TCL_CLOSE_TIME* const times[kTimes] = {&m_EveryDay,  &m_SunDay,    &m_MonDay, &m_TuesDay,
                                         &m_WednesDay, &m_ThursDay, &m_FriDay, &m_SaturDay};
  return times[i];
}

TCL_CLOSE_TIME_SETTING_ITEM* TCL_CLOSE_SETTING_MENU::TimeRow(int32_t i) {
  TCL_CLOSE_TIME_SETTING_ITEM* const rows[kTimes] = {
      &tcli_EveryDay,  &tcli_SunDay,    &tcli_MonDay, &tcli_TuesDay,
      &tcli_WednesDay, &tcli_ThursDay, &tcli_FriDay, &tcli_SaturDay};
  return rows[i];
}

namespace {

// The record's eight time codes in the order of the page's times.
uint8_t* TimeCode(TCL_CLOSE_SETTING& s, int32_t i) {
  // Index 1 is m_Week[0], Sunday, and index 7 is m_Week[6], Saturday.
  return i == 0 ? &s.m_EveryDay : &s.m_Week[i - 1];
}

}  // namespace

void TCL_CLOSE_SETTING_MENU::OnTick(TCL_EVENT Event) {
  TCL_MENU::OnTick(Event);
  // Shown by the type as it stands after this tick, so a new type shows its rows in the same frame.
  const uint8_t type = m_UserData.m_GameData.m_CloseSetting.m_Type;
  // These tests depend on the order of tclTemplateTable_ScheduleType. For 0, or a value outside
  // the table, the heading and all the time rows are hidden.
  tcli_Message.SetVisible(type == 1 || type == 2);
  tcli_EveryDay.SetVisible(type == 1);
  for (int32_t i = 1; i < kTimes; ++i) TimeRow(i)->SetVisible(type == 2);
}

void TCL_CLOSE_SETTING_MENU::OnEnter() {
  // This and the next two lines undo what a failed save on an earlier visit left on the page.
  m_bSaveFailed = 0;
  tcli_MenuGuide.SetCaption(kGuide);
  tcli_MenuGuide.SetExitOnDecide(0);
  // The defaults exist only in memory here: if the operator changes nothing, leaving does not
  // write them.
  if (m_UserData.Load() < 0) m_UserData.Init();
  TCL_CLOSE_SETTING& s = m_UserData.m_GameData.m_CloseSetting;
  for (int32_t i = 0; i < kTimes; ++i) {
    const uint8_t code = *TimeCode(s, i);
    Time(i)->SetTime(TCL_USER_DATA::DecodeTimeToHour(code),
                     TCL_USER_DATA::DecodeTimeToMinute(code));
    TimeRow(i)->SetChanged(0);
  }
  // Taken after the load or the defaults, so OnExit compares with the type the page first showed.
  m_Type = s.m_Type;
}

void TCL_CLOSE_SETTING_MENU::OnExit() {
  // The failure has already been reported; this second pass lets the page go without another save.
  if (m_bSaveFailed) return;
  TCL_CLOSE_SETTING& s = m_UserData.m_GameData.m_CloseSetting;
  // The type is compared by value, so cycling back to the first type is no change, unlike a
  // stepped time.
  int32_t changed = s.m_Type != m_Type;
  // Untouched times are encoded too, which does no harm because a code survives the round trip,
  // even one past 40: 255 decodes to 82:45 and encodes to 255 again.
  for (int32_t i = 0; i < kTimes; ++i) {
    *TimeCode(s, i) = TCL_USER_DATA::EncodeTime(static_cast<uint8_t>(Time(i)->m_Hour),
                                                static_cast<uint8_t>(Time(i)->m_Minute));
    if (TimeRow(i)->GetChanged()) changed = 1;
  }
  if (!changed) return;
  std::printf("TCL_CLOSE_SETTING_MENU::OnExit save setting\n");
  const int r = m_UserData.Save();
  if (r < 0) {
    m_bSaveFailed = 1;
    tclReportSaveFailure(this, &tcli_MenuGuide, "TCL_CLOSE_SETTING_MENU", r);
  }
}
