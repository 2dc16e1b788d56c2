// The ranking list display: the five plates of a ranking list with their heading, shared by the
// result ranking screen and the attract mode's ranking pages; the plate slide, the route map and
// the ranking numerals.
//
// Sections:
//   1. plates and the screen state
//   2. plate machinery (fill, slide, numerals)
//   3. the list display and the attract pages
//   4. tables (animation ids and row layouts)
//
// Coordinates are on the 640 x 480 design screen. A plate's position is an offset in a y-up frame
// (rank_basic_pos); a row is drawn at its layout moved by how far its plate is from its base
// position, so plates that slide in from 480 above come down from beyond the top of the screen.
#pragma once

#include <cstdint>

#include "select/select.h"

// ---------------------------------------------------------------------------------------------
// 1. Plates and the screen state
// ---------------------------------------------------------------------------------------------

struct RankingPlate {
  uint32_t active;     // 1 when filled
  uint32_t place;      // place 0-4 of the entry (row)
  uint32_t score;
  uint32_t time;       // goal time, milliseconds
  int32_t hearts;
  char name[6];        // up to four characters and a zero
  uint8_t car_kind;
  uint8_t transmission;
  uint8_t assist;
  uint32_t route;
  float pos[2];        // current offset of the plate
  float start[2];      // slide start
  float target[2];     // slide target
  int32_t anim;        // animation of the plate, -1 none
  int32_t anim2;       // second animation, -1 none
  uint32_t game_mode;  // 0 time attack, 1 main mode, 2 heart mode: how the plate is drawn
};

constexpr int kRankPlates = 6;      // plates 0-4 the list's rows, plate 5 an unranked result
constexpr int kRankRows = 5;
constexpr int kRankSlideSteps = 15;
constexpr float kRankSlideHeight = 480.0f;
constexpr int kRankStageLevels = 15;

// The consecutive-set overview (page 6): -1 not started, 0 to 4 its sections, 5 finished.
constexpr int32_t kOverviewDone = 5;

// Idle when constructed: no animation handles, no slide, no page.
struct RankCtrl {
  RankingPlate plate[kRankPlates];
  RankingPlate out_plate[kRankRows];  // the previous page's plates while they slide out
  int32_t new_place = -1;  // the new entry's place 0-4, or -1
  int32_t route;
  int32_t last_stage;    // last stage's unique number
  int32_t frame_timer;
  int32_t game_mode;
  int32_t first;         // first place of the page shown
  int32_t slide_step = -1;  // -1 idle, 0-15
  int32_t slide_out = -1;   // -1 none, 0 the previous page's plates are sliding out
  int32_t plate_anim;
  int32_t plate_kind;
  int32_t version;
  int32_t disp_type;     // 0-5 (rank_disp_type_tbl)
  int32_t head_anim = -1;       // heading
  int32_t sub_head_anim = -1;   // sub-heading
  int32_t page_anim = -1;
  int32_t title_anim = -1;      // page title
  int32_t highlight_anim = -1;
  int32_t head_started;  // the heading was started (its animations may be missing)
  int32_t highlight_started;
  int32_t goal;
  int32_t page = -1;     // -1 none, 0-4 goals, 5 best of goals, 6 the consecutive-set overview
  int32_t overview = -1;  // -1, 0-5
  int8_t ghost_result[kRankStageLevels];
  int32_t renewed_stage[kRankStageLevels];
  int32_t renewed_mark[kRankStageLevels];
  int32_t renewed_count;
  int32_t transmission;
  int32_t assist;
  int32_t attract;       // 1 while the attract mode drives the display
  int32_t pause;
};
extern RankCtrl rank_ctrl;

// ---------------------------------------------------------------------------------------------
// 2. Plate machinery
// ---------------------------------------------------------------------------------------------

// Base offsets of plates 0-4, 64 pixels apart.
extern const float rank_basic_pos[kRankRows][2];

// Copy the five entries of a list into plates 0-4 (active, place = row, name cut to four
// characters, no animations, the game mode of the list). An index outside the tables leaves the
// plates empty (inactive).
void ranking_get_pralixmode_database(RankingPlate* plates, int32_t version, int32_t goal);
void ranking_get_questmode_database(RankingPlate* plates, int32_t version, int32_t goal);
void ranking_get_timeattackmode_database(RankingPlate* plates, int32_t version, int32_t transmission,
                                         int32_t assist, int32_t goal);

// Plates 0-4 start 480 above their base positions and slide onto them.
void ranking_start_slide_in();
// One step of the plate slide.
void ranking_anim_Ctrl();

// The digits of `text` as frames of numeral animation `font` (0 to 4), one advance a character;
// other characters leave a gap.
void PutNumScrRanking(int32_t font, int32_t x, int32_t y, const char* text, int32_t priority);

// ---------------------------------------------------------------------------------------------
// 3. The list display and the attract pages
// ---------------------------------------------------------------------------------------------

// Attract start (the route is not used): main list of version 0, goal page 0, sliding in.
void ranking_disp_init(int32_t route);
// Selects another list; 0 when nothing changed (a negative first, page 5, an index outside the
// tables), else 1.
int32_t ranking_disp_change_init_param2(int32_t mode, int32_t version, int32_t transmission, int32_t assist,
                                        int32_t goal, int32_t first, int32_t pause);
// Fills plates 0-4 for a page of the list shown (version, transmission and assist of rank_ctrl).
void ranking_disp_get_5_ranking_data(int32_t mode, int32_t page, int32_t first);
int32_t ranking_disp_is_pause();
// One frame of the list display.
void ranking_disp();
// A main-mode score (print font 12) and, 28 lower, its time.
void disp_ranking_pralixmode_plate2(const RankingPlate* plate, int32_t x, int32_t y);
// The route map at (x, y) and, unless it is a consecutive-set map, one highlight a stage level of
// the route, one priority higher.
void disp_route_map(int32_t x, int32_t y, int32_t priority, int32_t route, uint32_t animation);

// ---------------------------------------------------------------------------------------------
// 4. Tables
// ---------------------------------------------------------------------------------------------

constexpr int kRankPages = 7;
constexpr int kRankDispTypes = 6;

// Display type by transmission + (assist + mode x 2) x 2: 0-3 time attack, 4 main, 5 heart.
extern const int32_t rank_disp_type_tbl[12];

struct RankDispData {
  uint32_t heading;
  uint32_t sub_heading;
  uint32_t page[kRankPages];   // page animations
  uint32_t title[kRankPages];  // page titles (pages 0-4 goals, 5 best of goals, 6 the set's own)
};
extern const RankDispData rank_disp_data_tbl[kRankVersions][kRankDispTypes];

struct RankRowLayout {
  int32_t appear;  // page-animation frame from which the row shows
  int32_t name_x, name_y;
  int32_t car_x, car_y;
  int32_t trans_x, trans_y;
  int32_t map_x, map_y;
  int32_t value_x, value_y;
  int32_t assist_x, assist_y;
};
extern const RankRowLayout rank_disp_frame_normal[kRankRows];
extern const RankRowLayout rank_disp_frame_top1[kRankRows];
extern const int32_t rank_disp_plate_ypos_normal[kRankRows];

// Animation ids of the display's pictures.
constexpr uint32_t RankAni(uint32_t set, uint32_t n) { return set << 16 | n; }
constexpr uint32_t kRankNumeralAnim[5] = {RankAni(61, 0), RankAni(61, 1), RankAni(61, 2), RankAni(61, 3),
                                          RankAni(61, 4)};
constexpr int32_t kRankNumeralAdvance[5] = {55, 26, 14, 22, 14};
constexpr int32_t kRankMinuteMark = 10, kRankSecondMark = 11;  // numeral frames of the separators
constexpr uint32_t kRankCarIcon = RankAni(61, 5);       // frame = car kind 0-9
constexpr uint32_t kRankTransIcon = RankAni(61, 6);     // frame = transmission 0-1
constexpr uint32_t kRankAssistIcon = RankAni(61, 7);    // frame = assist level 0-1
constexpr uint32_t kRankTimeBar = RankAni(61, 8);
constexpr uint32_t kRankRouteMap = RankAni(61, 9);      // five-stage map: frame 0, highlights 32-46
constexpr uint32_t kRankRouteMapRen[2] = {RankAni(61, 10), RankAni(61, 11)};  // versions 3 and 4
constexpr uint32_t kRankRowHighlight = RankAni(61, 12); // the new entry's row, result screen
constexpr uint32_t kRankUnrankedBar = RankAni(61, 13);
constexpr uint32_t kRankSubHeadingRen = RankAni(61, 14);  // attract sub-heading of the consecutive sets
constexpr uint32_t kRankPlateBack = 55;                   // set 55 + version: the plates' background
constexpr int32_t kRankHighlightFirst = 32;             // route-map frame of stage place 0
// Frames the page animations play: five-stage pages whole; the overview by section.
constexpr int32_t kRankRowsEnd = 780;
constexpr int32_t kRankOverviewSection[kOverviewDone][2] = {
    {0, 229}, {230, 779}, {230, 779}, {230, 779}, {780, 959}};
constexpr int32_t kRankPageFrames = 300;  // frames of a five-stage page animation
constexpr int32_t kRankOverviewFrames = 960;
constexpr int32_t kRankSubHeadingEnd = 30;
constexpr int32_t kRankRenHeadingEnd = 20;
// Drawing priorities.
constexpr int32_t kRankPrioBack = 3, kRankPrioPage = 4, kRankPrioRow = 6, kRankPrioHead = 8;
