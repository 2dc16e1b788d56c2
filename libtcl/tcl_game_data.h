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

// Copies at 0x1000 and 0x1080 of the main-board EEPROM, CRC on, no id.
// The game's own settings record occupies 0x1000-0x104B and 0x1050-0x109B of the same EEPROM, so
// TCL_USER_DATA::Save() refuses to write while either of the game's copies is intact. The other
// direction is not guarded: `racer` writes its settings over a stored game data record when it
// finds none of its own, and the game's settings win (only these service pages read this record).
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
  // Duplicated write of both copies (stamps the CRC), unless the game's settings record holds the
  // area: then nothing is written and AM_BACKUP_STATUS_ERR_ID is returned; when the game's places
  // cannot be read, nothing is written either and the device's code is returned.
  int Save();

  static uint8_t DecodeTimeToHour(uint8_t Data);
  static uint8_t DecodeTimeToMinute(uint8_t Data);
  static uint8_t EncodeTime(uint8_t Hour, uint8_t Minute);

  TCL_GAME_DATA m_GameData;
};

// One trace line for a save the operator asked for and that did not reach the EEPROM.
void tclReportSaveFailure(const char* strMenu, int Result);
