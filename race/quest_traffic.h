// The quest traffic and the quests played against it: the quest traffic tables and their
// spawner, the pass-cars (kinds 2 and 25), cut-line (9) and car-heart (11) quests, and the
// rival-car quest (14). The runner's entry points of these kinds are declared in race/race.h.
#pragma once

#include <cstdint>

#include "race/race.h"

// ---- Quest traffic (race/quest_traffic.cpp) ----

// One car of a quest traffic table: its class (0 or 1 the long truck, 2 the bus, 3 or 4 a saloon
// from a list, any other the model 24), the course length of its place and its lane (0 to 5).
// A row whose length or lane is negative ends the table.
struct HamOthcarTable {
  int32_t car_class;
  int16_t len;
  int8_t lane;
};
static_assert(sizeof(HamOthcarTable) == 8, "a quest traffic row is two words");
constexpr int kOthcarTables = 30;
constexpr int kOthcarTableRows = 100;
// The tables of course set 0 and those of the older course sets (game version 1).
extern HamOthcarTable ham_othcar_table[kOthcarTables][kOthcarTableRows];
extern HamOthcarTable ham_othcar_table_old[kOthcarTables][kOthcarTableRows];
// The saloon models, picked by the new car's event id modulo the list's length (the first six only
// in the older course sets); the second list on unique stage 26.
extern const int32_t sedan_mdl_tbl[7];
extern const int32_t sedan_mdl_tbl_newy[7];
// Bits of SetOthcarHAM's argument beside the table number (bits 0 to 5).
constexpr long kOthcarTableMask = 63;
constexpr long kOthcarSecondFlag = 1 << 6;  // the cars are also drawn as the floating quest figure
constexpr long kOthcarAtOnce = 1 << 7;      // the whole table is placed at once
// The car-AI bit a car placed with kOthcarSecondFlag carries (the bump quest's targets).
constexpr uint8_t kAi3QuestFigure = 1u << 3;
// The quest car's two AI countdowns (18 when it is placed; the quest's start zeroes the first)
// and its number (event id x 37), by car event 9 to 32. No traffic rule of this build reads them:
// they are kept beside the car work.
struct QuestCarCounters {
  int16_t wait[2];
  int32_t number;
};
QuestCarCounters& GetQuestCarCounters(int32_t event);
// Command -14: sets table n AND 63 of the course set's array (only a table that exists), placing it
// all at once when bit 7 is set. The cars already placed stay.
void SetOthcarHAM(long n);
// Places the rows the player has come within 30 to 50 course lengths of, once a frame.
void ExecOthcarHAM();
// Places one row's car standing on its lane: 0 when no car event is free (the row waits), else 1
// (also when its place has no lane-path sample: the row is given up).
int32_t GenerateOthcarHAM(HamOthcarTable* row);
// Command -17: the quest cars take their lane's speed and set off.
void ActivateOthcarHAM();
// Every quest end: the quest cars are handed to the traffic manager for removal, the table unset.
void FinishOthcarHAM();
// The table currently set (null when none).
const HamOthcarTable* GetQuestTrafficTable();
// An event id read from the link, heart and rival tables names a car only within the car events
// 10 to 32.
bool QuestOtherCarEvent(int32_t ev);
// The selected car kinds whose heroine rides under a roof: she does not react to the quests then.
bool HeroineUnderRoof();
// Hands a line to the recorder (the traffic quests' own files).
void RecordQuestTrafficCall(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- Pass-cars, cut-line and car-heart quests (race/heart_traffic.cpp) ----

struct OthcarPassWork {
  int16_t start_len, end_len;
  int32_t points;
  int16_t target, full;
};
struct CutLineWork {
  int16_t start_len, end_len;
  int16_t target;
  int16_t cut;
  int16_t full;
  int32_t points;
};
struct CarHeartWork {
  int16_t start_len, end_len;
  int16_t target;
  int16_t taken;
  int16_t full;
  int32_t points;
};
extern OthcarPassWork othcar_pass_work;
extern CutLineWork cut_line_work;
extern CarHeartWork car_heart_work;
extern int32_t old_pass_othcar;
// The car-heart quest's model of a heart, and how near (squared, across the ground) takes it.
constexpr uint32_t kCarHeartModel = 0x570027;
constexpr float kCarHeartReach2 = 16.0f;

// ---- Rival-car quest (race/heart_rival.cpp) ----

constexpr int kRivalEvents = 16;
constexpr int kRivalOrder = 11;
struct RivalcarQuestWork {
  int32_t rival_event[kRivalEvents];
  int32_t order[kRivalOrder];
  int32_t marker[3];
  int32_t gone;
  int32_t points;
  int32_t active;
  int16_t rival_count;
  int16_t place;
  int16_t prev_place;
  int16_t marker_wait;
  int16_t hold;
  int8_t max_speed_type;
};
extern RivalcarQuestWork rivalcar_quest_work;
extern const int32_t rvlcar_rank_hearts[8];
// Command -12: places the rivals of table `table` (0 or 1) from course length base_len, standing.
void SetRivalcarHAM(short table, short base_len);
// Command -19's speed type (the low byte of the row's kind).
void HAM_SetRivalCarMaxSpdType(int8_t type);
// Command -18 and the rival quest's start: the rivals set off at the player's speed, 300 km/h at
// least.
void ActivateRivalcar();
// The rival panels: the place in the pack on screen.
constexpr uint32_t kRivalPanel = 0x2B0005;
constexpr uint32_t kRivalPlace = 0x2B0006;
