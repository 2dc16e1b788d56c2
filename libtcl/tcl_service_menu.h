// The standard service pages.
//  1. GAME ASSIGNMENTS   difficulty and advertise sound of the game data record
//  2. CLOSE SETTING      the closing schedule of the game data record
//  3. INPUT TEST, OUTPUT TEST   the cabinet's switches and the main board's LEDs
//  4. BOOKKEEPING        the coin and credit counters, two pages
//  5. BACKUP CLEAR       clears the credits and counters
//  6. GAME TEST MENU     the top menu, owning every page above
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
  int32_t m_bSaveFailed;  // this visit's save failed and the page says so; leaving saves nothing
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
  int32_t m_bSaveFailed;  // this visit's save failed and the page says so; leaving saves nothing

 private:
  // The eight times and their rows, every-day first, then Sunday to Saturday (the record's order).
  TCL_CLOSE_TIME* Time(int32_t i);
  TCL_CLOSE_TIME_SETTING_ITEM* TimeRow(int32_t i);
};

// ---------------------------------------------------------------------------------------------
// 3. INPUT TEST and OUTPUT TEST

class TCL_INPUT_SWITCH_ITEM : public TCL_ITEM {
 public:
  TCL_INPUT_SWITCH_ITEM(const char* strCaption, int32_t TotalPlayer);
  // Binds player 1 or 2 and returns 1; any other number binds nothing and returns 0.
  int32_t SetSwitchStatusPointer(int32_t PlayerNumber, int32_t* bPlayer);
  const char* GetCaption() override;

 protected:
  int32_t m_TotalPlayer;
  int32_t* m_bPlayer1;  // not owned
  int32_t* m_bPlayer2;  // not owned
  char m_strCaption[kCaptionSize];
};

class TCL_INPUT_TEST_MENU : public TCL_MENU {
 public:
  TCL_INPUT_TEST_MENU();
  void OnTick(TCL_EVENT Event) override;
  void OnEnter() override;
  TCL_LOCATOR OnRender(TCL_LOCATOR Locator) override;
  void ClearSwitchStatus();
  // Reads the first JVS node's switch report and the board's push switches into the states.
  void GetInput();

  int32_t m_bUp[2];
  int32_t m_bDown[2];
  int32_t m_bRight[2];
  int32_t m_bLeft[2];
  int32_t m_bAttack[2];
  int32_t m_bJump[2];
  int32_t m_bStart[2];
  int32_t m_bService;
  int32_t m_bTest;
  int32_t m_bTestMode;  // the switch table is shown and polled
  TCL_TITLE_ITEM tcli_MenuTitle;
  TCL_ITEM tcli_Message;
  TCL_ITEM tcli_Title;
  TCL_INPUT_SWITCH_ITEM tcli_Up;
  TCL_INPUT_SWITCH_ITEM tcli_Down;
  TCL_INPUT_SWITCH_ITEM tcli_Right;
  TCL_INPUT_SWITCH_ITEM tcli_Left;
  TCL_INPUT_SWITCH_ITEM tcli_Attack;
  TCL_INPUT_SWITCH_ITEM tcli_Jump;
  TCL_INPUT_SWITCH_ITEM tcli_Start;
  TCL_INPUT_SWITCH_ITEM tcli_Service;
  TCL_INPUT_SWITCH_ITEM tcli_Test;
  TCL_GUIDE_ITEM tcli_MenuGuide;
};

class TCL_OUTPUT_LED_ITEM : public TCL_CURSOR_ITEM {
 public:
  TCL_OUTPUT_LED_ITEM(const char* strCaption, uint8_t LedNo);
  void SetLedOutPointer(uint8_t* pLedOut) { m_pLedOut = pLedOut; }
  void OnDecide() override;
  const char* GetCaption() override;

 protected:
  uint8_t* m_pLedOut;  // not owned: the page's LED byte
  uint8_t m_LedNo;     // 1 or 2
  char m_strLedStatus[kCaptionSize];
  char m_strCaption[kCaptionSize];
};

class TCL_OUTPUT_TEST_MENU : public TCL_MENU {
 public:
  TCL_OUTPUT_TEST_MENU();
  void OnEnter() override;
  void OnExit() override;

  uint8_t m_LedOut;  // bit 0 LED 1, bit 1 LED 2
  TCL_TITLE_ITEM tcli_MenuTitle;
  TCL_OUTPUT_LED_ITEM tcli_Led1;
  TCL_OUTPUT_LED_ITEM tcli_Led2;
  TCL_LINK_ITEM tcli_MenuExit;
  TCL_GUIDE_ITEM tcli_MenuGuide;
};

// ---------------------------------------------------------------------------------------------
// 4. BOOKKEEPING

class TCL_BOOKKEEPING_CREDIT_MENU : public TCL_MENU {
 public:
  TCL_BOOKKEEPING_CREDIT_MENU();
  void OnEnter() override;

  char m_strCoin1[64];
  char m_strCoin2[64];
  char m_strCoin3[64];
  char m_strCoin4[64];
  char m_strTotalCoins[64];
  char m_strBlank[64];
  char m_strCoinCredits[64];
  char m_strServiceCredits[64];
  char m_strTotalCredits[64];
  TCL_TITLE_ITEM tcli_MenuTitle;
  TCL_STRING_ITEM tcli_Coin1;
  TCL_STRING_ITEM tcli_Coin2;
  TCL_STRING_ITEM tcli_Coin3;
  TCL_STRING_ITEM tcli_Coin4;
  TCL_STRING_ITEM tcli_TotalCoins;
  TCL_STRING_ITEM tcli_Blank;
  TCL_STRING_ITEM tcli_CoinCredits;
  TCL_STRING_ITEM tcli_ServiceCredits;
  TCL_STRING_ITEM tcli_TotalCredits;
  TCL_GUIDE_ITEM tcli_MenuGuide;
};

class TCL_BOOKKEEPING_DUMMY_MENU : public TCL_MENU {
 public:
  TCL_BOOKKEEPING_DUMMY_MENU();

  TCL_TITLE_ITEM tcli_MenuTitle;
  TCL_ITEM tcli_Message;
  TCL_GUIDE_ITEM tcli_MenuGuide;
};

class TCL_BOOKKEEPING_MENU : public TCL_CONTINUOUS_MENU {
 public:
  TCL_BOOKKEEPING_MENU();

  TCL_BOOKKEEPING_CREDIT_MENU tclm_BookkeepingCredit;
  TCL_BOOKKEEPING_DUMMY_MENU tclm_BookkeepingDummy;
};

// ---------------------------------------------------------------------------------------------
// 5. BACKUP CLEAR

class TCL_BACKUP_CLEAR_ITEM : public TCL_LINK_ITEM {
 public:
  explicit TCL_BACKUP_CLEAR_ITEM(const char* strCaption);
  void OnTick(TCL_EVENT Event) override;
  void OnDecide() override;
  void OnPrevious() override;
  void OnNext() override;

  int32_t m_BlinkCount;  // frames of blinking left
  int32_t m_bCleared;    // the clear has been done (or tried, see m_bFailed)
  int32_t m_bFailed;     // the clear could not be stored
};

class TCL_BACKUP_CLEAR_MENU : public TCL_MENU {
 public:
  TCL_BACKUP_CLEAR_MENU();
  void OnTick(TCL_EVENT Event) override;
  void OnEnter() override;

  int32_t m_bCleared;
  TCL_TITLE_ITEM tcli_MenuTitle;
  TCL_BACKUP_CLEAR_ITEM tcli_YesClear;
  TCL_LINK_ITEM tcli_NoCancel;
  TCL_GUIDE_ITEM tcli_MenuGuide;
};

// ---------------------------------------------------------------------------------------------
// 6. GAME TEST MENU

class TCL_GAME_TEST_MENU : public TCL_MENU {
 public:
  TCL_GAME_TEST_MENU();
  ~TCL_GAME_TEST_MENU() override;
  void OnCoExit() override;

  TCL_TITLE_ITEM tcli_MenuTitle;
  TCL_GAME_ASSIGNMENTS_MENU tclm_GameAssignments;
  TCL_LINK_ITEM tcli_GameAssignments;
  TCL_INPUT_TEST_MENU tclm_InputTest;
  TCL_LINK_ITEM tcli_InputTest;
  TCL_OUTPUT_TEST_MENU tclm_OutputTest;
  TCL_LINK_ITEM tcli_OutputTest;
  TCL_CLOSE_SETTING_MENU tclm_CloseSetting;
  TCL_LINK_ITEM tcli_CloseSetting;
  TCL_BOOKKEEPING_MENU tclm_Bookkeeping;
  TCL_LINK_ITEM tcli_Bookkeeping;
  TCL_BACKUP_CLEAR_MENU tclm_BackupClear;
  TCL_LINK_ITEM tcli_BackupClear;
  TCL_LINK_ITEM tcli_MenuExit;
  TCL_GUIDE_ITEM tcli_MenuGuide;
};

// 1 when the board's driver module is listed as loaded by `lsmod` (run through the board-tool
// seam, matched here); a tool that fails or lists no such module counts as not loaded.
int32_t tclIsBasebdLoaded();
