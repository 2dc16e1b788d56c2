// The standard service pages.
//  1. GAME ASSIGNMENTS   difficulty and advertise sound of the game data record
//  2. CLOSE SETTING      the closing schedule of the game data record
//
// Every page is a plain object whose rows are members; a page prints short trace lines on standard
// output as it is built, entered and left.
#pragma once

#include <cstdint>

#include "libtcl/tcl_game_data.h"
#include "libtcl/tcl_item.h"
#include "libtcl/tcl_menu.h"

// ---------------------------------------------------------------------------------------------
// 1. GAME ASSIGNMENTS

class TCL_GAME_ASSIGNMENTS_MENU : public TCL_MENU {
 public:
  TCL_GAME_ASSIGNMENTS_MENU();
  void OnEnter() override;
  void OnExit() override;

  uint8_t m_Difficulty;  // as on entry
  uint8_t m_AdSound;     // as on entry
  TCL_USER_DATA m_UserData;
  TCL_TITLE_ITEM tcli_MenuTitle;
  TCL_TOGGLE_ITEM tcli_GameDifficulty;
  int32_t tclc_GameDifficulty;
  TCL_TOGGLE_ITEM tcli_AdvertiseSound;
  int32_t tclc_AdvertiseSound;
  TCL_LINK_ITEM tcli_MenuExit;
  TCL_GUIDE_ITEM tcli_MenuGuide;
};

// ---------------------------------------------------------------------------------------------
// 2. CLOSE SETTING

extern const char* const tclTemplateTable_ScheduleType[];

class TCL_CLOSE_TIME {
 public:
  TCL_CLOSE_TIME() : m_Hour(0), m_Minute(0) {}
  TCL_CLOSE_TIME(int32_t Hour, int32_t Minute) : m_Hour(Hour), m_Minute(Minute) {}
  virtual ~TCL_CLOSE_TIME() {}

  void SetTime(int32_t Hour, int32_t Minute) {
    m_Hour = Hour;
    m_Minute = Minute;
  }
  // 1 when SrcTime is later than this time, -1 when earlier, 0 when equal.
  int32_t Compare(const TCL_CLOSE_TIME& SrcTime) const;

  int32_t m_Hour;
  int32_t m_Minute;
};

class TCL_CLOSE_TIME_SETTING_ITEM : public TCL_CURSOR_ITEM {
 public:
  TCL_CLOSE_TIME_SETTING_ITEM(const char* strCaption, int32_t DefautHour, int32_t DefaultMinute,
                              int32_t MinHour, int32_t MinMinute, int32_t MaxHour,
                              int32_t MaxMinute, int32_t Interval);

  void OnDecide() override;
  const char* GetCaption() override;

  // Binds the time the row edits and sets it to the default at once; null changes nothing.
  void SetCloseTimePointer(TCL_CLOSE_TIME* pCloseTime);
  void SetMinTime(int32_t Hour, int32_t Minute) { m_MinTime.SetTime(Hour, Minute); }
  void SetMaxTime(int32_t Hour, int32_t Minute) { m_MaxTime.SetTime(Hour, Minute); }
  void SetInterval(int32_t Interval) { m_Interval = Interval; }
  // Fifteen minutes later; past the latest time, the earliest.
  void IncrementValue();

 protected:
  char m_strCaption[kCaptionSize];
  TCL_CLOSE_TIME* m_pCloseTime;  // not owned
  TCL_CLOSE_TIME m_DefaultTime;
  TCL_CLOSE_TIME m_MinTime;
  TCL_CLOSE_TIME m_MaxTime;
  int32_t m_Interval;  // kept as given; the step is always 15 minutes
};

class TCL_CLOSE_SETTING_MENU : public TCL_MENU {
 public:
  TCL_CLOSE_SETTING_MENU();
  void OnTick(TCL_EVENT Event) override;
  void OnEnter() override;
  void OnExit() override;

  uint8_t m_Type;  // as on entry
  TCL_USER_DATA m_UserData;
  TCL_CLOSE_TIME m_EveryDay;
  TCL_CLOSE_TIME m_SunDay;
  TCL_CLOSE_TIME m_MonDay;
  TCL_CLOSE_TIME m_TuesDay;
  TCL_CLOSE_TIME m_WednesDay;
  TCL_CLOSE_TIME m_ThursDay;
  TCL_CLOSE_TIME m_FriDay;
  TCL_CLOSE_TIME m_SaturDay;
  TCL_TITLE_ITEM tcli_MenuTitle;
  TCL_TOGGLE_ITEM tcli_ScheduleType;
  int32_t tclc_ScheduleType;
  TCL_ITEM tcli_Blank1;
  TCL_ITEM tcli_Message;
  TCL_CLOSE_TIME_SETTING_ITEM tcli_EveryDay;
  TCL_CLOSE_TIME_SETTING_ITEM tcli_SunDay;
  TCL_CLOSE_TIME_SETTING_ITEM tcli_MonDay;
  TCL_CLOSE_TIME_SETTING_ITEM tcli_TuesDay;
  TCL_CLOSE_TIME_SETTING_ITEM tcli_WednesDay;
  TCL_CLOSE_TIME_SETTING_ITEM tcli_ThursDay;
  TCL_CLOSE_TIME_SETTING_ITEM tcli_FriDay;
  TCL_CLOSE_TIME_SETTING_ITEM tcli_SaturDay;
  TCL_ITEM tcli_Blank2;
  TCL_LINK_ITEM tcli_MenuExit;
  TCL_GUIDE_ITEM tcli_MenuGuide;

 private:
  // The eight times and their rows, every-day first, then Sunday to Saturday (the record's order).
  TCL_CLOSE_TIME* Time(int32_t i);
  TCL_CLOSE_TIME_SETTING_ITEM* TimeRow(int32_t i);
};
