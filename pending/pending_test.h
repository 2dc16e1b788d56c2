// Test settings and call log of the placeholders in pending/: a test steers what a subsystem that
// is not built yet answers, and watches what was asked of it. Nothing in the game reads either;
// each placeholder's default is its single-cabinet, no-hardware answer.
//
// Example: a linked cabinet's player car kind, and what the race flow was asked:
//   pending::Settings().link_entry[1].kind = 3;
//   ... run frames ...
//   EXPECT_TRUE(pending::Logged("SetAdvRankingGameMode 1"));
#pragma once

#include <cstdint>
#include <string>

struct tagEVWORK_CAR;
struct HeartLineStruct;
#include <vector>

namespace pending {

struct TestSettings {
  int32_t entry_call = 0;         // EntryCallSearch
  int32_t loop_restart = 0;       // CommAdvLoopRestart
  int16_t entry_timer = 0;        // CommRace_GetEntryTimer
  int32_t stop_entry_timer = 0;   // CommRace_IsStopEntryTimer
  int32_t total_nodes = 1;        // CommRace_GetTotalNodes
  int32_t node_id[8] = {};        // CommRace_GetNodeID by entrant (0 beyond)
  int32_t entry_cancel = 0;       // CommMatching_WaitEntry 0 and IsEntryCancelEnd 1: link entry cancelled
  int32_t link_entry_open = 0;    // CommMatching_GetEntryStatus 0: a link entry is still open
  int32_t link_entrant = 0;       // CommRace_IsEntry
  int32_t acu_race_stat = 0;      // CommRace_GetAcuRaceStat
  int32_t adv_load_done = 1;      // LoadADVRequestIsDone
  int32_t ending_type = -1;       // ChkEndingType: the ending's end-stage index
  int32_t ending_heroine = 0;     // GetEndingHeroineChoice
  // What the link reports of race entries 0 to 3 (CommRace_GetCarKind and so on; the node id is
  // node_id above); any other entry answers these defaults.
  struct LinkEntry {
    int32_t kind = 0, colour = 1, mission = 0, rank = 0;
  };
  LinkEntry link_entry[4];
  // The race's end.
  int32_t game_over_sync = 1;         // CommRace_SyncGameOver
  int32_t heart_calc_mode = 3;        // GetNowHeartCalcMode (3: no quest)
  int32_t heart_total_rank = -1;      // getHeartTotalRank (-1: none)
  int32_t ham_drift = 0;              // HamIsDrift
  int32_t bra_rend_type = 0;          // CommRace_GetBraRendType
  int32_t bra_rend_rank = 0;          // CommRace_GetBraRendRank
  int32_t player_rank = 0;            // CommRace_GetPlayerRank
  int32_t ham_rival_active = 0;       // HAM_IsRivalcarActive
  int32_t ham_othcar_active = 0;      // IsActivateOthcarHAM
  int32_t ham_rival_max_spd_type = 0; // HAM_GetRivalCarMaxSpdType
  HeartLineStruct* heart_start_line = nullptr;  // getCurrentHeartStartLineStruct (none: no quest)
  int32_t player_only = 0;            // GetPlayerOnlyMode
  // The race owner's block in a linked race (CommRace_GetEntryNodes above 1): whether this
  // cabinet is the owner (IsRaceOwner), the owner's game timer, loss-time byte, extension count,
  // stage place and packed forks; this cabinet's loss-time request and the other cabinets'.
  int32_t link_owner = 1;
  int32_t owner_game_timer = 0;
  int32_t owner_loss_time = 0;
  int32_t loss_time_requested = 0;
  int32_t others_request_loss_time = 0;
  int32_t owner_extend_count = 0;
  int32_t owner_stage = 0;
  uint32_t owner_packed_forks = 0x0AAAAAAAu;
  int32_t heart_start_len = 0;        // GetNowHeartCalcModeStartLen
  int32_t heart_end_len = 0;          // GetNowHeartCalcModeEndLen
};

TestSettings& Settings();

// One line per logged call ("QuitMovie", "EventOpen 3 72", "SetAdvRankingGameMode 1"). The log
// keeps its first kCallLogMax lines; past that it says so once and drops the rest.
constexpr size_t kCallLogMax = 4096;
void LogCall(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const std::vector<std::string>& CallLog();
bool Logged(const std::string& line);

// Levels EventOpenDriverChange was asked for, oldest first (whether or not a change opened).
// ResetForTest starts the record.
const std::vector<int32_t>& DriverChangeLevels();


// Default settings, an empty log, no recorded sounds or driver changes and no recorded application
// error.
void ResetForTest();

// pending/race.cpp: forgets the recorded application error.
void ResetRaceForTest();
// pending/course.cpp: frees every quest- and rendition-object entry and puts the load type back to 0
// (InitOsoManage), and stops any petty autoscene.
void ResetCourseForTest();

}  // namespace pending
