// Operator settings and bookkeeping: the game's two records on the board's storage (settings in
// the EEPROM, play statistics in the backup SRAM, each kept twice with a CRC and the product code
// as id), the running settings `px2_config` read through one accessor a setting, and the counters.
//
// Sections: records, running settings, storage, accessors, counting.
#pragma once

#include <cstdint>

#include "board/am_backup.h"
#include "select/select.h"

// --- records ----------------------------------------------------------------------------------
constexpr uint16_t CONFIG_DATA_VER = 16;
// Each record numbers its layout on its own: 16 for settings, 23 for bookkeeping. Both values fit
// the 16-bit Ver field that sits at offset 12 of either record.
constexpr uint16_t PRALIX_DATA_VER = 23;

// The copies lie 0x50 = 80 bytes apart and the record takes 76, so 4 bytes stay free between them.
// A settings record grown past 80 bytes would run into its own second copy.
constexpr uint32_t kSettingsAdr1 = 0x1000;
constexpr uint32_t kSettingsAdr2 = 0x1050;
// Here the distance is 0x54D0 = 21712 bytes against a record of 21700, which leaves 12 bytes.
// Growing the record beyond that means moving the second address too.
constexpr uint32_t kBookkeepingAdr1 = 0x10000;
constexpr uint32_t kBookkeepingAdr2 = 0x154D0;

#pragma pack(push, 1)
// Six single bytes, stored twice in a row in the settings record, at offsets 37-42 and 43-48.
struct GameAssignSide {
  uint8_t CenterOfSteer;
  uint8_t MototrPower;
  uint8_t GasMax;
  uint8_t GasMin;
  uint8_t BrakeMax;
  uint8_t BrakeMin;
};

// The settings record (76 bytes).
struct GameAssignData {
  // Crc, Id and Ver fill the first 14 bytes in the same order as in BookkeepingData, so both
  // records open with the same header layout.
  uint32_t Crc;
  uint8_t Id[8];
  uint16_t Ver;
  // The number in a reserved field's name is its byte offset: 4 + 8 + 2 puts this one at 14, and
  // Rsv16, Rsv17 and Rsv36 follow the same rule. Removing one would shift every later setting in
  // records already stored.
  uint8_t Rsv14;
  uint8_t Difficulty;
  uint8_t Rsv16;
  uint8_t Rsv17;
  uint8_t TotalMachine;
  uint8_t LinkId;
  uint8_t Group;
  uint8_t CabinetType;
  uint8_t ViewType;
  uint8_t GameContinue;
  uint8_t AtractSound;
  uint8_t Country;
  uint8_t Language;
  uint8_t QuickStart;
  uint8_t Speedometer;
  uint8_t ContinuousMode;
  uint8_t DriverChangeMode;
  uint8_t TitleType;
  uint8_t PlCarKind;
  uint8_t VsCarSelect;
  uint8_t VsCarCollide;
  uint8_t OperationType;
  uint8_t Rsv36;
  GameAssignSide Side[2];
  uint8_t TimeDifficulty[4];
  // The record's one signed array, so an adjustment can go down as well as up, from -128 to 127.
  // It fills offsets 53-75, the end of the record.
  int8_t TimeAdjust[23];
};
// The sum is 14 header bytes, 23 single bytes, 12 for the two sides, 4 time difficulties and 23
// adjustments.
static_assert(sizeof(GameAssignData) == 76, "settings record is 76 bytes");

// One table takes 3 * 4 * 2 words = 96 bytes; the five in the bookkeeping record take 480.
struct BookVersionTable {
  uint32_t Play[4][2];        // [game mode][player-count index]
  uint32_t GoalPlayer[4][2];
  // A mean cannot be extended by plain adding: 6000 frames over 3 samples and a new 7000 make 6250
  // over 4, so the sample count matters as much as the value.
  uint32_t GoalTime[4][2];    // average, frames
};

// The bookkeeping record (21700 bytes).
struct BookkeepingData {
  uint32_t Crc;
  uint8_t Id[8];
  uint16_t Ver;
  uint16_t Rsv14;
  uint32_t Coin;
  // Two counters, so the index given to asgGetPlayNum has to be 0 or 1.
  uint32_t Play[2];
  uint32_t PowerOnTime;
  uint32_t PlayTime;
  uint32_t Entry;
  BookVersionTable Version[5];
  uint32_t SelectTime[4][2];
  // The three ranking tables hold 125 + 125 + 500 = 750 nodes. At 28 bytes each they take 21000 of
  // the record's 21700 bytes, so a change to RankNode changes the stored layout and trips the size
  // check below.
  RankNode MainRank[5][5][5];
  RankNode QuestRank[5][5][5];
  RankNode TimeRank[5][2][2][5][5];
  uint32_t VsPlay[4];
  uint32_t VsPlayTime;
  // Spare room at the end: a new counter carved out of these bytes leaves the record size and all
  // earlier offsets as they are.
  uint8_t Reserved[128];
};
static_assert(sizeof(BookkeepingData) == 21700, "bookkeeping record is 21700 bytes");

// The image in memory puts the bookkeeping directly behind the settings, at offset 76. On the
// board the two have separate addresses, so this struct does not mirror the storage map.
struct PRALIX2_DATA {
  GameAssignData ga;
  BookkeepingData bk;
};
static_assert(sizeof(PRALIX2_DATA) == 21776, "settings and bookkeeping image");
#pragma pack(pop)

extern PRALIX2_DATA pralix2_data;

// --- running settings -------------------------------------------------------------------------
struct PX2_CONFIG {
  // Settings are widened to 32-bit words and stand in a different order from GameAssignData, so
  // the two can only be converted field by field, not by a block copy.
  int32_t Difficulty, CabinetType, AtractSound, QuickStart, ContinuousMode, DriverChangeMode, TitleType,
      CountryCode, Language, SpeedoMeter, TotalMachine, LinkId, Group, VsCarSelect, VsCarCollide,
      OperationType, CabinetCarType;
  // Grouped by quantity, then side, where the record groups by side first: GasMax[1] here
  // corresponds to Side[1].GasMax there.
  int32_t CenterOfSteer[2], MotorPower[2], GasMax[2], GasMin[2], BrakeMax[2], BrakeMin[2];
};
// 17 single settings plus 6 pairs make the 29 words.
static_assert(sizeof(PX2_CONFIG) == 29 * 4, "29 words");

extern PX2_CONFIG px2_config;

// --- storage ----------------------------------------------------------------------------------
enum ClearBookkeeping { CLEAR_ALL = 0, CLEAR_RANKING = 1, CLEAR_BOOKKEEPING = 2 };

// The two copies of each record on the board.
const AM_BACKUP_RECORD* SettingsRecordPair();
const AM_BACKUP_RECORD* BookkeepingRecordPair();

int load_bookkeeping();
void save_config();
void save_bookkeeping();
// `kind` is a plain int that takes the ClearBookkeeping values. Zero is CLEAR_ALL, so a zeroed
// argument asks for the widest clear rather than for nothing.
void CallClearData(int kind, int credit);
int check_assign_data(const GameAssignData* ga);
void init_game_assign_data();
void SetConfigWork();
int save_disk_bookkeep_data();
int load_disk_bookkeep_data();

// --- accessors: running settings -------------------------------------------------------------
int32_t asgGetDifficulty();
int32_t asgGetCabinetType();
int32_t asgGetCountryCode();
int32_t asgGetLanguageCode();
int32_t asgGetSpeedoMeter();
int32_t asgGetAtractSound();
int32_t asgGetQuickStart();
int32_t asgGetContinuousMode();
int32_t asgGetDriverChangeMode();
int32_t asgGetTitleType();
int32_t asgGetLinkId();
int32_t asgGetLinkGroup();
int32_t asgGetTotalMachine();
int32_t asgGetCabinetCarType();
int32_t asgGetVsCarSelect();
int32_t asgGetVsCarCollide();
int32_t asgGetOperationType();
// PX2_CONFIG has no field of this name. The credit code treats any nonzero result as entry by the
// tower switch, without a credit check or credit line, and 1 in addition switches the credit
// library to test mode.
int32_t asgGetOperationMode();
int32_t asgGetTicketType();
// `side` picks one of two array elements here and in the other per-side accessors, so it must be 0
// or 1.
int32_t asgGetCenterOfSteer(int32_t side);
int32_t asgGetMortorPower(int32_t side);
int32_t asgGetGasMax(int32_t side);
int32_t asgGetGasMin(int32_t side);
int32_t asgGetBrakeMax(int32_t side);
int32_t asgGetBrakeMin(int32_t side);
int32_t asgGetDriveBoardSteer(int32_t side);
int32_t asgGetDriveBoardPower(int32_t side);

// The setters cover neither the country code nor the view type; both can only be read through
// these accessors.
void asgSetLanguage(int32_t v);
void asgSetSpeedoMeter(int32_t v);
void asgSetDifficulty(int32_t v);
void asgSetAtractSound(int32_t v);
void asgSetQuickStart(int32_t v);
void asgSetContinuousMode(int32_t v);
void asgSetDriverChangeMode(int32_t v);
void asgSetTitleType(int32_t v);
void asgSetCabinet(int32_t v);
void asgSetLinkID(int32_t v);
void asgSetTotalMachine(int32_t v);
void asgSetGroup(int32_t v);
void asgSetCabinetCarType(int32_t v);
void asgSetVsCarSelect(int32_t v);
void asgSetVsCarCollide(int32_t v);
void asgSetOperationType(int32_t v);
void asgSetGasMax(int32_t side, int32_t v);
void asgSetGasMin(int32_t side, int32_t v);
void asgSetBrakeMax(int32_t side, int32_t v);
void asgSetBrakeMin(int32_t side, int32_t v);
// Steering centre and motor power have two getters a side but only this DriveBoard form of setter.
void asgSetDriveBoardSteer(int32_t side, int32_t v);
void asgSetDriveBoardPower(int32_t side, int32_t v);

uint32_t asgGetTotalTime();
uint32_t asgGetPlayTime();
uint32_t asgGetPlayNum(int32_t index);
uint32_t asgGetEntryNum();

// --- accessors: the stored settings record ----------------------------------------------------
int32_t book_get_difficulty();
int32_t book_get_link_id();
int32_t book_get_group();
int32_t book_get_total_machine();
int32_t book_get_cabinet_type();
// View type, like game continue, time difficulty and time adjust, has no counterpart in PX2_CONFIG
// and is read from the record alone.
int32_t book_get_view_type();
int32_t book_get_center_of_steer(int32_t side);
int32_t book_get_mortor_power(int32_t side);
int32_t book_get_gas_max(int32_t side);
int32_t book_get_gas_min(int32_t side);
int32_t book_get_brake_max(int32_t side);
int32_t book_get_brake_min(int32_t side);
int32_t book_get_game_contnue();
int32_t book_get_atract_sound();
int32_t book_get_country_code();
int32_t book_get_language_code();
int32_t book_get_speedo_meter();
int32_t book_get_quick_start();
int32_t book_get_continuous_mode();
int32_t book_get_driverchange_mode();
int32_t book_get_title_type();
// The record has four of these bytes, so `i` runs from 0 to 3.
int32_t book_get_time_difficulty(int32_t i);
// 0 for an index outside the record's 23 time-adjust bytes.
int32_t book_get_time_adjust(int32_t a, int32_t b);
int32_t book_get_cabinet_car_type();
int32_t book_get_vscar_select();
int32_t book_get_vscar_collide();
int32_t book_get_operation_type();

// The record keeps one byte for each of these settings although the argument is 32 bits wide; a
// value outside 0-255 has no exact form there.
void book_set_language(int32_t v);
void book_set_speedo_meter(int32_t v);
void book_set_difficulty(int32_t v);
void book_set_atract_sound(int32_t v);
void book_set_quick_start(int32_t v);
void book_set_continuous_mode(int32_t v);
void book_set_driverchange_mode(int32_t v);
void book_set_title_type(int32_t v);
void book_set_cabinet(int32_t v);
void book_set_link_ID(int32_t v);
void book_set_total_machine(int32_t v);
void book_set_group(int32_t v);
void book_set_cabinet_car_type(int32_t v);
void book_set_vs_car_select(int32_t v);
void book_set_vs_car_collide(int32_t v);
void book_set_operation_type(int32_t v);
void book_set_drive_board_steer(int32_t side, int32_t v);
void book_set_drive_board_power(int32_t side, int32_t v);
void book_set_gas_max(int32_t side, int32_t v);
void book_set_gas_min(int32_t side, int32_t v);
void book_set_brake_max(int32_t side, int32_t v);
void book_set_brake_min(int32_t side, int32_t v);

// --- bookkeeping tables -----------------------------------------------------------------------
uint32_t book_get_play_mode(int32_t mode, int32_t ver, int32_t index);
// The arguments come mode first, while the record is laid out by version, then mode, then player
// count. It has room for modes 0-3, versions 0-4 and index 0-1.
uint32_t book_get_goal_player(int32_t mode, int32_t ver, int32_t index);
uint32_t book_get_goal_time(int32_t mode, int32_t ver, int32_t index);
uint32_t book_get_select_time(int32_t mode, int32_t index);
void Book_add_px2_rank(const RankNode* entry, int32_t a, int32_t b, int32_t c);
// The caller supplies the node that is filled in; the matching add call takes its node as const
// and only reads it.
void book_get_px2_rank(RankNode* entry, int32_t a, int32_t b, int32_t c);
void Book_add_q_rank(const RankNode* entry, int32_t a, int32_t b, int32_t c);
void book_get_q_rank(RankNode* entry, int32_t a, int32_t b, int32_t c);
// Five indices, one for each dimension of TimeRank, whose sizes are 5, 2, 2, 5 and 5. The other
// two rankings are 5 by 5 by 5.
void Book_add_t_rank(const RankNode* entry, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
void book_get_t_rank(RankNode* entry, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);

// --- counting ---------------------------------------------------------------------------------
void Tmp_inc_play_num(int32_t index);
int32_t Tmp_get_play_num();
void Tmp_save_play_mode(int32_t mode, int32_t ver);
int32_t Tmp_get_play_mode();
int32_t Tmp_get_play_ver();
void Tmp_inc_play_mode(int32_t mode, int32_t ver);
void Book_inc_play_mode(int32_t mode, int32_t ver);
void Tmp_add_select_time(int32_t mode, int32_t t);
void Book_add_select_time(int32_t mode, int32_t t);
void Tmp_init_goal_player(int32_t mode, int32_t ver);
void Tmp_inc_goal_player(int32_t mode, int32_t ver);
void Book_inc_goal_player(int32_t mode, int32_t ver);
void Tmp_init_goal_time(int32_t mode, int32_t ver);
void Tmp_add_goal_time(int32_t mode, int32_t ver, int32_t t);
// No time is passed here, unlike in Book_add_select_time; the value itself is handed over only in
// Tmp_add_goal_time.
void Book_add_goal_time(int32_t mode, int32_t ver);
void Book_inc_play(int32_t index);
void Book_inc_coin();
void Book_add_all_time(uint32_t timer);
void Book_add_play_time(int32_t frames);
// VsPlay has four counters, so `i` runs from 0 to 3.
void Book_inc_vs_play(int32_t i);
void Book_add_vs_play_time(int32_t frames);
void Set_GoalFlag_for_Bookkeep(int32_t flag);
int32_t Check_GoalFlag_for_Bookkeep();
void Bookkeeping_GameOverData();

// Counters this system does not record (the game calls several of them).
void Book_inc_goal_route(int32_t mode, int32_t version, int32_t route);
// BookkeepingData has no table by stage, so recording such times would need new space in the
// record.
void Book_add_stage_time(int32_t mode, int32_t version, int32_t stage, int32_t time);
void Book_set_stage_1st_time(int32_t mode, int32_t version, int32_t stage, int32_t time);
void Book_inc_stage_visit(int32_t mode, int32_t version, int32_t stage);
void Book_inc_timeover_place(int32_t game_mode, int32_t version, int32_t stage, int32_t on_course,
                             int32_t loss_time, int32_t progress);
void Book_inc_crush_place(int32_t game_mode, int32_t version, int32_t stage, int32_t on_course,
                          int32_t progress);
void Book_inc_spin_place(int32_t game_mode, int32_t version, int32_t stage, int32_t on_course,
                         int32_t progress);
void Book_inc_touch_wall(int32_t game_mode, int32_t version, int32_t stage, int32_t on_course,
                         int32_t progress);
void Book_inc_cource_out(int32_t game_mode, int32_t course_set, int32_t stage, int32_t on_course,
                         int32_t progress);
void Book_inc_quest_result(int16_t rank);
void Book_inc_ham_result(uint16_t course_set, uint16_t stage_place, uint16_t special_grade, int16_t rank);
void Book_inc_ham_goal_result(int32_t a, int32_t b, int32_t c, int32_t d);
