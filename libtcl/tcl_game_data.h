// The game data record of the service menus: the operator's game assignments and the cabinet's
// closing schedule, kept twice with a CRC on the main-board EEPROM.
//  1. TCL_GAME_DATA          the stored 128-byte record
//  2. tclUserDataRecord_GameSetting, the name lists
//  3. TCL_USER_DATA          load, save and defaults of the record, closing-time codes
//
// A closing time code counts quarter hours from 19:00; hours past midnight are written as 24 and
// more: code 0 is 19:00, 19 is 23:45, 20 is 24:00 and 40 is 29:00 (5:00 the next morning).
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/am_backup.h"

// ---------------------------------------------------------------------------------------------
// 1. TCL_GAME_DATA

#pragma pack(push, 1)
struct TCL_GAME_ASSIGNMENTS {
  uint8_t m_Difficulty;  // index into tclTemplateTable_GameDifficulty
  uint8_t m_AdSound;     // index into tclTemplateTable_AdvertiseSound
};

struct TCL_CLOSE_SETTING {
  uint8_t m_Type;      // index into tclTemplateTable_ScheduleType: 0 off, 1 every day, 2 week
  uint8_t m_EveryDay;  // time code
  uint8_t m_Week[7];   // time codes, Sunday first
};

struct TCL_GAME_DATA {
  uint32_t m_Crc;
  TCL_GAME_ASSIGNMENTS m_GameAssignments;
  TCL_CLOSE_SETTING m_CloseSetting;
  uint8_t Reserve[113];  // carried over from the record read
};
#pragma pack(pop)

static_assert(sizeof(TCL_GAME_DATA) == 128, "game data record is 128 bytes");
static_assert(offsetof(TCL_GAME_DATA, m_GameAssignments.m_Difficulty) == 4, "difficulty at 4");
static_assert(offsetof(TCL_GAME_DATA, m_GameAssignments.m_AdSound) == 5, "advertise sound at 5");
static_assert(offsetof(TCL_GAME_DATA, m_CloseSetting.m_Type) == 6, "schedule type at 6");
static_assert(offsetof(TCL_GAME_DATA, m_CloseSetting.m_EveryDay) == 7, "every-day code at 7");
static_assert(offsetof(TCL_GAME_DATA, m_CloseSetting.m_Week) == 8, "week codes at 8");
static_assert(offsetof(TCL_GAME_DATA, Reserve) == 15, "reserve at 15");

// ---------------------------------------------------------------------------------------------
// 2. storage and names

// Copies at 0x1100 and 0x1180 of the main-board EEPROM, CRC on, no id. The main-board EEPROM
// holds, besides: the system data at 0x000-0x17F and 0x200-0x37F, and the game's own settings
// record at 0x1000-0x104B and 0x1050-0x109B. This record once lay at 0x1000/0x1080, over the
// game's settings, so that one save destroyed the other; a board written then holds nothing valid
// at 0x1100 (erased bytes fail the CRC) and shows the defaults until the operator saves.
constexpr uint32_t kTclGameDataAdr1 = 0x1100;
constexpr uint32_t kTclGameDataAdr2 = 0x1180;
extern const AM_BACKUP_RECORD tclUserDataRecord_GameSetting[2];

extern const char* const tclTemplateTable_GameDifficulty[];
extern const char* const tclTemplateTable_AdvertiseSound[];

// ---------------------------------------------------------------------------------------------
// 3. TCL_USER_DATA

class TCL_USER_DATA {
 public:
  TCL_USER_DATA();
  virtual ~TCL_USER_DATA();

  // Defaults: NORMAL, advertise sound ON, no closing, every time 23:45. CRC and Reserve are kept.
  void Init();
  // Duplicated read of both copies: 0 or more on success, negative on failure.
  int Load();
  // Duplicated write of both copies (stamps the CRC): 0, or the negative code of the failure.
  int Save();

  static uint8_t DecodeTimeToHour(uint8_t Data);
  static uint8_t DecodeTimeToMinute(uint8_t Data);
  static uint8_t EncodeTime(uint8_t Hour, uint8_t Minute);

  TCL_GAME_DATA m_GameData;
};

class TCL_MENU;
class TCL_GUIDE_ITEM;
// The guide line of a page whose save failed.
extern const char* const tclGuideSaveFailed;
// A save the operator asked for did not reach the EEPROM: a trace line, and the page stays on top
// with the failure on its guide line, which then leaves the page on the next TEST.
void tclReportSaveFailure(TCL_MENU* pPage, TCL_GUIDE_ITEM* pGuide, const char* strMenu, int Result);
