// The game data record: storage places, names, load/save/defaults and closing-time codes.
//  1. places and names
//  2. TCL_USER_DATA
#include "libtcl/tcl_game_data.h"

#include <cstdio>
#include <cstring>

#include "libtcl/tcl_item.h"
#include "libtcl/tcl_menu.h"

// ---------------------------------------------------------------------------------------------
// 1. places and names

const AM_BACKUP_RECORD tclUserDataRecord_GameSetting[2] = {
    {&amBackupDevInfo_MbEeprom, kTclGameDataAdr1, sizeof(TCL_GAME_DATA), 1, 0, ""},
    {&amBackupDevInfo_MbEeprom, kTclGameDataAdr2, sizeof(TCL_GAME_DATA), 1, 0, ""},
};

// The record stores the index, so the order is part of the stored format and does not follow
// difficulty: 0 is NORMAL, 3 is VERY EASY. Append new names before the nullptr.
const char* const tclTemplateTable_GameDifficulty[] = {"NORMAL", "HARD", "VERY HARD", "VERY EASY",
                                                       "EASY", nullptr};
const char* const tclTemplateTable_AdvertiseSound[] = {"ON", "OFF", nullptr};

const char* const tclGuideSaveFailed = "SAVE FAILED - PRESS TEST TO EXIT";

void tclReportSaveFailure(TCL_MENU* pPage, TCL_GUIDE_ITEM* pGuide, const char* strMenu, int Result) {
  std::printf("%s::OnExit save failed (%d)\n", strMenu, Result);
  TCL_TEST* test = pPage->GetParentTest();
  // Without a parent test there is nothing to hold the page open, so only the trace line is left
  // and the guide keeps its text.
  if (test == nullptr) return;
  test->KeepMenu();
  pGuide->SetCaption(tclGuideSaveFailed);
  pGuide->SetExitOnDecide(1);
}

// ---------------------------------------------------------------------------------------------
// 2. TCL_USER_DATA

TCL_USER_DATA::TCL_USER_DATA() { std::memset(&m_GameData, 0, sizeof m_GameData); }

TCL_USER_DATA::~TCL_USER_DATA() {}

void TCL_USER_DATA::Init() {
  // 23 * 4 + 3 - 76 gives code 19.
  const uint8_t closing = EncodeTime(23, 45);
  m_GameData.m_GameAssignments.m_Difficulty = 0;
  m_GameData.m_GameAssignments.m_AdSound = 0;
  m_GameData.m_CloseSetting.m_Type = 0;
  m_GameData.m_CloseSetting.m_EveryDay = closing;
  // A byte fill works because each of the seven codes is a single byte.
  std::memset(m_GameData.m_CloseSetting.m_Week, closing, sizeof m_GameData.m_CloseSetting.m_Week);
}

int TCL_USER_DATA::Load() {
  return amBackupRecordReadDup(tclUserDataRecord_GameSetting, &m_GameData);
}

int TCL_USER_DATA::Save() {
  return amBackupRecordWriteDup(&m_GameData, tclUserDataRecord_GameSetting);
}

uint8_t TCL_USER_DATA::DecodeTimeToHour(uint8_t Data) {
  // 76 is 19 * 4, the quarter hours from 0:00 to 19:00. Code 19 gives 95 / 4 = 23.
  return static_cast<uint8_t>((Data + 76) / 4);
}

uint8_t TCL_USER_DATA::DecodeTimeToMinute(uint8_t Data) {
  // The remainder is the quarter within the hour: 95 % 4 = 3, so 45 minutes.
  return static_cast<uint8_t>(((Data + 76) % 4) * 15);
}

uint8_t TCL_USER_DATA::EncodeTime(uint8_t Hour, uint8_t Minute) {
  // Minutes are rounded down to the quarter, so 23:50 also gives 19. Hour must be 19 or more:
  // 18:00 would give -4, which the cast turns into 252.
  return static_cast<uint8_t>(Hour * 4 + Minute / 15 - 76);
}
