// The game data record: storage places, names, load/save/defaults and closing-time codes.
//  1. places and names
//  2. the game's settings record guard
//  3. TCL_USER_DATA
#include "libtcl/tcl_game_data.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// 1. places and names

const AM_BACKUP_RECORD tclUserDataRecord_GameSetting[2] = {
    {&amBackupDevInfo_MbEeprom, 0x1000, sizeof(TCL_GAME_DATA), 1, 0, ""},
    {&amBackupDevInfo_MbEeprom, 0x1080, sizeof(TCL_GAME_DATA), 1, 0, ""},
};

const char* const tclTemplateTable_GameDifficulty[] = {"NORMAL", "HARD", "VERY HARD", "VERY EASY",
                                                       "EASY", nullptr};
const char* const tclTemplateTable_AdvertiseSound[] = {"ON", "OFF", nullptr};

// ---------------------------------------------------------------------------------------------
// 2. the game's settings record guard

namespace {

// The two copies of the game's own 76-byte settings record. Its CRC covers its id (the product
// code), so an intact copy is recognised without knowing the build's code. Described here from the
// board library alone, since the page-collection tools link this library without the game's layer.
constexpr uint32_t kGameSettingsSize = 76;
const AM_BACKUP_RECORD kGameSettingsPlaces[2] = {
    {&amBackupDevInfo_MbEeprom, 0x1000, kGameSettingsSize, 1, 0, ""},
    {&amBackupDevInfo_MbEeprom, 0x1050, kGameSettingsSize, 1, 0, ""},
};

// AM_BACKUP_STATUS_OK when neither copy of the game's settings is intact, AM_BACKUP_STATUS_ERR_ID
// when one is, or the code of a place that could not be read. Read-only: nothing is repaired.
int CheckGameSettingsAbsent() {
  uint8_t image[kGameSettingsSize];
  int unreadable = AM_BACKUP_STATUS_OK;
  for (const AM_BACKUP_RECORD& place : kGameSettingsPlaces) {
    const int r = amBackupRecordRead(&place, image);
    if (r == AM_BACKUP_STATUS_OK) return AM_BACKUP_STATUS_ERR_ID;
    if (r != AM_BACKUP_STATUS_ERR_CRC && unreadable == AM_BACKUP_STATUS_OK) unreadable = r;
  }
  return unreadable;
}

}  // namespace

void tclReportSaveFailure(const char* strMenu, int Result) {
  std::printf("%s::OnExit save failed (%d)\n", strMenu, Result);
}

// ---------------------------------------------------------------------------------------------
// 3. TCL_USER_DATA

TCL_USER_DATA::TCL_USER_DATA() { std::memset(&m_GameData, 0, sizeof m_GameData); }

TCL_USER_DATA::~TCL_USER_DATA() {}

void TCL_USER_DATA::Init() {
  const uint8_t closing = EncodeTime(23, 45);
  m_GameData.m_GameAssignments.m_Difficulty = 0;
  m_GameData.m_GameAssignments.m_AdSound = 0;
  m_GameData.m_CloseSetting.m_Type = 0;
  m_GameData.m_CloseSetting.m_EveryDay = closing;
  std::memset(m_GameData.m_CloseSetting.m_Week, closing, sizeof m_GameData.m_CloseSetting.m_Week);
}

int TCL_USER_DATA::Load() {
  return amBackupRecordReadDup(tclUserDataRecord_GameSetting, &m_GameData);
}

int TCL_USER_DATA::Save() {
  const int guard = CheckGameSettingsAbsent();
  if (guard != AM_BACKUP_STATUS_OK) return guard;
  return amBackupRecordWriteDup(&m_GameData, tclUserDataRecord_GameSetting);
}

uint8_t TCL_USER_DATA::DecodeTimeToHour(uint8_t Data) {
  return static_cast<uint8_t>((Data + 76) / 4);
}

uint8_t TCL_USER_DATA::DecodeTimeToMinute(uint8_t Data) {
  return static_cast<uint8_t>(((Data + 76) % 4) * 15);
}

uint8_t TCL_USER_DATA::EncodeTime(uint8_t Hour, uint8_t Minute) {
  return static_cast<uint8_t>(Hour * 4 + Minute / 15 - 76);
}
