// Selection and records: the selection steps (event slot 4 "SEL"), the ranking screens, the ghost
// name entry and the end-of-game password.
//
// Sections:
//   1. the selection work
//   2. step behaviours (behaviours 1 to 18), ranking and ghost name entry (28, 36)
//   3. password and ranking hooks of the race-end modes
//   4. ranking tables and files, the result entry and the route functions
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// 1. The selection work: the static work area of slot 4, kept across steps.
// ---------------------------------------------------------------------------------------------

struct evwork_sel_t {
  const int32_t* step_list;
  int32_t step_id;
  uint8_t flags;  // bit 0 time out, 1 decided, 2 hand over, 3 selection finished
  uint32_t start_frame;
  int16_t timer;
  int16_t post_wait;
  int8_t index;
  uint8_t no_handi_asked;
  uint8_t player_only_asked;
  uint8_t cursor_moved;
  int8_t cursor;
  int8_t prev_cursor;
  uint8_t entry_nodes;
  int8_t car_rank;
  int8_t car;
  int8_t colour;
  int8_t game_mode;
  int8_t bgm;
  int8_t sound_balance;
  int8_t mission;  // transmission: 0 automatic, 1 manual
  int8_t ability;
  int8_t route_num;
  int8_t route, goal;
  int8_t course_ver;
  uint8_t vs_perf;
  int8_t shortcut_choice;
  int8_t main_driver;
  int8_t driver_count;
  char name[5];
  uint8_t step_area[20];
  int32_t shortcut_allowed;
  int32_t bgm_visited;
  int32_t decide_anim[3];
};
// Everything after the list pointer keeps the record's own layout.
static_assert(offsetof(evwork_sel_t, flags) - offsetof(evwork_sel_t, step_id) == 4, "sel layout");
static_assert(offsetof(evwork_sel_t, decide_anim) - offsetof(evwork_sel_t, step_id) == 72,
              "sel layout");
static_assert(sizeof(evwork_sel_t) - offsetof(evwork_sel_t, step_id) >= 84, "sel layout");

extern evwork_sel_t evwork_sel;

// ---------------------------------------------------------------------------------------------
// 2. Behaviours
// ---------------------------------------------------------------------------------------------

void Sel_Start_Init(void* work);
void Sel_Start_Ctrl(void* work);
void Sel_Start_Disp(void* work);
void Sel_Start_Dest(void* work);
void Sel_RouteSel_Init(void* work);
void Sel_RouteSel_Ctrl(void* work);
void Sel_RouteSel_Disp(void* work);
void Sel_RouteSel_Dest(void* work);
void Sel_AbilitySel_Init(void* work);
void Sel_AbilitySel_Ctrl(void* work);
void Sel_AbilitySel_Disp(void* work);
void Sel_AbilitySel_Dest(void* work);
void Sel_NameEntry_Init(void* work);
void Sel_NameEntry_Ctrl(void* work);
void Sel_NameEntry_Disp(void* work);
void Sel_NameEntry_Dest(void* work);
void Sel_ModeSel_Init(void* work);
void Sel_ModeSel_Ctrl(void* work);
void Sel_ModeSel_Disp(void* work);
void Sel_ModeSel_Dest(void* work);
void Sel_Car_Init(void* work);
void Sel_Car_Ctrl(void* work);
void Sel_Car_Disp(void* work);
void Sel_Car_Dest(void* work);
void Sel_Mission_Init(void* work);
void Sel_Mission_Ctrl(void* work);
void Sel_Mission_Disp(void* work);
void Sel_Mission_Dest(void* work);
void Sel_CarRank_Init(void* work);
void Sel_CarRank_Ctrl(void* work);
void Sel_CarRank_Disp(void* work);
void Sel_CarRank_Dest(void* work);
void Sel_Bgm_Init(void* work);
void Sel_Bgm_Ctrl(void* work);
void Sel_Bgm_Disp(void* work);
void Sel_Bgm_Dest(void* work);
void Sel_Vol_Init(void* work);
void Sel_Vol_Ctrl(void* work);
void Sel_Vol_Disp(void* work);
void Sel_Vol_Dest(void* work);
void Sel_Finish_Init(void* work);
void Sel_Finish_Ctrl(void* work);
void Sel_Finish_Disp(void* work);
void Sel_Finish_Dest(void* work);
void Sel_Entry_Init(void* work);
void Sel_Entry_Ctrl(void* work);
void Sel_Entry_Disp(void* work);
void Sel_Entry_Dest(void* work);
void Sel_VsGameMode_Init(void* work);
void Sel_VsGameMode_Ctrl(void* work);
void Sel_VsGameMode_Disp(void* work);
void Sel_VsGameMode_Dest(void* work);
void Sel_Continental_Init(void* work);
void Sel_Continental_Ctrl(void* work);
void Sel_Continental_Disp(void* work);
void Sel_Continental_Dest(void* work);
void Sel_ShortCut_Init(void* work);
void Sel_ShortCut_Ctrl(void* work);
void Sel_ShortCut_Disp(void* work);
void Sel_ShortCut_Dest(void* work);
void Sel_MainDriver_Init(void* work);
void Sel_MainDriver_Ctrl(void* work);
void Sel_MainDriver_Disp(void* work);
void Sel_MainDriver_Dest(void* work);
void Sel_DriverNum_Init(void* work);
void Sel_DriverNum_Ctrl(void* work);
void Sel_DriverNum_Disp(void* work);
void Sel_DriverNum_Dest(void* work);
void Sel_DriverNumConfirm_Init(void* work);
void Sel_DriverNumConfirm_Ctrl(void* work);
void Sel_DriverNumConfirm_Disp(void* work);
void Sel_DriverNumConfirm_Dest(void* work);
void Ranking_Init(void* work);
void Ranking_Ctrl(void* work);
void Ranking_Disp(void* work);
void Ranking_Dest(void* work);
void GhostCarNameEntry_Init(void* work);
void GhostCarNameEntry_Ctrl(void* work);
void GhostCarNameEntry_Disp(void* work);
void GhostCarNameEntry_Dest(void* work);
// Link play fixes the versus cars with this when versus car select is off: up to four car kinds in
// entrant order, ended by -1.
void Sel_SetFixedCarTbl(const int32_t* kinds);

// ---------------------------------------------------------------------------------------------
// 3. Password and ranking hooks
// ---------------------------------------------------------------------------------------------

void Password_Disp_Init();
void Password_Disp();
void Password_ChangeDispMode();
void Password_Disp_Dest();
int32_t is_end_ranking_event();  // 1 when the ranking or ghost name-entry task has finished

// ---------------------------------------------------------------------------------------------
// 4. Ranking tables and files (the bookkeeping load and clear of the cabinet call these)
// ---------------------------------------------------------------------------------------------

// One ranking entry, the same in memory, in the ranking files and in the bookkeeping record.
struct RankNode {
  uint32_t score;
  uint32_t time;      // goal time, milliseconds
  uint32_t car_kind;
  uint32_t route;
  int16_t hearts;
  char name[5];
  uint8_t reserved23;
  uint8_t transmission;
  uint8_t assist;
  uint8_t reserved26[2];
};
static_assert(sizeof(RankNode) == 28, "ranking entry is 28 bytes");

// The three tables: main mode by score, heart mode by hearts, time attack by goal time, each cut
// into top-five lists by course set (version), goal and, in time attack, transmission and assist.
// The ranking files hold a u32 version word, then the table exactly as it is held here.
constexpr int32_t ranking_data_version = 5;
constexpr int32_t kRankVersions = 5, kRankGoals = 5, kRankPlaces = 5;
extern RankNode rank_node[kRankVersions][kRankGoals][kRankPlaces];
extern RankNode rank_quest_node[kRankVersions][kRankGoals][kRankPlaces];
extern RankNode rank_time_node[kRankVersions][2][2][kRankGoals][kRankPlaces];  // [version][transmission][assist]
static_assert(sizeof rank_node == 3500 && sizeof rank_quest_node == 3500 && sizeof rank_time_node == 14000,
              "ranking tables keep the files' sizes");

// Loads the files (a table that does not load, or whose first entry has time 0, takes its
// defaults; the others are kept). 1 when all three were kept, 0 when any was defaulted. Writes
// nothing.
int32_t init_ranking_database();
void defaultrankingdata();  // all three tables
// Each file is taken only whole, at its exact size, with version 5 and every entry in range; a
// refused file is named with its reason and its table left as it was.
void load_ranking_data();
// Each table through a crash-safe replace of its file; a file that cannot be written is named
// and keeps its old content.
void save_ranking_data();

// Insertion of `count` (1 to 4) entries of one route into the list of `mode` (0 time attack, 1
// main, 2 heart), version and goal (transmission and assist for the time table only). places[i]
// gets the place (0 to 4, or -1 not ranked) of the i-th entry in the entries' own order, best
// first. -1 without any change for a bad count, mixed routes or an index outside the tables.
int32_t insert_ranking_new_data(int32_t count, const RankNode* nodes, int32_t* places, int32_t mode,
                                int32_t version, int32_t goal, int32_t transmission, int32_t assist);
// The same search against the list as it stands; changes nothing.
int32_t check_ranking_new_data2(int32_t count, const RankNode* nodes, int32_t* places, int32_t mode,
                                int32_t version, int32_t goal, int32_t transmission, int32_t assist);
// One entry against the first list of a table (version 0, goal 0); -1 for a bad mode or index.
int32_t check_ranking_new_data(const RankNode* node, int32_t* place, int32_t mode, int32_t transmission,
                               int32_t assist);

// Single entries. Outside the table shapes a getter gives a zeroed entry and a setter does nothing.
RankNode get_pralixmode_ranking_data(int32_t version, int32_t goal, int32_t place);
RankNode get_questmode_ranking_data(int32_t version, int32_t goal, int32_t place);
RankNode get_timeattackmode_ranking_data(int32_t version, int32_t transmission, int32_t assist, int32_t goal,
                                         int32_t place);
void set_pralixmode_ranking_data(int32_t version, int32_t goal, int32_t place, const RankNode& node);
void set_questmode_ranking_data(int32_t version, int32_t goal, int32_t place, const RankNode& node);
void set_timeattackmode_ranking_data(int32_t version, int32_t transmission, int32_t assist, int32_t goal,
                                     int32_t place, const RankNode& node);

// The forks taken as a route number (bit n: the fork after stage level n led to the higher
// place); 0 when the record gives 16 or more.
int32_t get_run_route();
// The stage place (0 to 14) a route passes at stage level 0 to 4; 15 for another level or, at
// levels 1 to 4, a route outside 0 to 15.
int32_t get_stage_num(int32_t route, int32_t level);

// A finished game's result as the ranking screen inserts it: the entry (empty name) and the list
// it belongs to. `goal` is -1 when the route gives no goal of the tables.
struct RankingResult {
  RankNode node;
  int32_t mode;
  int32_t version;
  int32_t goal;
  int32_t transmission;
  int32_t assist;
};
RankingResult ranking_make_result();
// 1 when the finished game is a time-attack game whose result would enter its list; 0 otherwise.
int32_t ranking_renewal_chk();
