// The transmission step, the course-set vote of a linked race, the shortcut step that offers the
// last game's settings again (reached by a hidden command during the car or main-driver step) and
// the route step, which no list reaches (its set-up always moves on).
//
// Sections:
//   1. transmission
//   2. course-set vote
//   3. shortcut
//   4. route and goal
#pragma once

#include <cstdint>

#include "select/sel_common.h"

// ---------------------------------------------------------------------------------------------
// 1. Transmission (step_area: [0] intro played, [1] choice 0 automatic / 1 manual)
// ---------------------------------------------------------------------------------------------

// The stage table a versus race takes by course set 0 to 4 (-1 outside).
int32_t sel_VersusStageTable(int32_t course_ver);

// ---------------------------------------------------------------------------------------------
// 2. Course-set vote (step_area: [0..1] phase 0 to 6, [2] position 0 to 4)
// ---------------------------------------------------------------------------------------------

// Position on the screen -> course set, and back (-1 for a set outside 0 to 4).
extern const int32_t sel_course_of_position[5];
int32_t sel_PositionOfCourse(int32_t course_ver);
// The stage table a decided course set takes (set 1 -> 4, 2 -> 2, 3 -> 5, 4 -> 6, else 3).
int32_t sel_ContinentalStageTable(int32_t course_ver);
// The other cabinets' marks by title type and voted set: 5 places of (x, y) per type.
extern const int32_t other_icon_location[10][2];
// The step's phase and position as its step area keeps them.
int32_t sel_ContinentalPhase(const evwork_sel_t* work);
int32_t sel_ContinentalPosition(const evwork_sel_t* work);
// The highest position the cursor may reach: 4 with the continuous setting 2, or 1 with the
// extra credit in; else 2.
int32_t sel_ContinentalHighest();

void disp_other_select_stage();
void disp_vs_stage_sel_mask();
void disp_vs_stage_sel_caution(evwork_sel_t* work);

// ---------------------------------------------------------------------------------------------
// 3. Shortcut (step_area: [0] choice 0 take the stored settings / 1 choose anew, [1] variant)
// ---------------------------------------------------------------------------------------------

// Icon spacing of the stored settings' row: one seat; twin cabinet with another stored game mode;
// twin cabinet with stored game mode 0.
extern const int32_t icon_gap[3];
// The car list's cursor and previous cursor as the shortcut step found them.
extern int32_t pre_short_select;
extern int32_t pre_short_select_old;
// 1 when the stored record holds values every table it indexes has (car menu 0 to 9,
// transmission 0 or 1, music entry 0 to 15, course set 0 to 4).
int32_t sel_ShortcutRecordUsable(const sel_shortcut_info_t& info);
// The stage table the stored course set takes (0 -> 0, 1 -> 1, 2 -> 2, 3 -> 5, 4 -> 6; -1 outside).
int32_t sel_ShortcutStageTable(int32_t course_ver);

// ---------------------------------------------------------------------------------------------
// 4. Route and goal (step_area: [0] phase 0 route / 1 goal, [1] voice wait)
// ---------------------------------------------------------------------------------------------

extern const int32_t route_num[5];
extern const int32_t route_num_sel_to_game[5][6];
extern const int32_t route_num_table[5][6];
// The route screen's display entries of sprite set 18: the route map with route r's road lit, a
// goal's name plate by its display number (route_num_table, 1 to 16, at [number - 1]) and the
// goal caption.
constexpr int32_t kRouteSprites = 18;
extern const int32_t route_dsp[5];
extern const int32_t goal_dsp[16];
extern const int32_t goal_text_scr;
// Where the route screen puts them on the design screen (top left corners): the map; the goal
// plates in a column, one row each; the caption, with the chosen goal's number in two digits of
// number set 18 after it. A plate not chosen is tinted kRouteGoalDim.
constexpr int32_t kRouteMapX = 48, kRouteMapY = 144;
constexpr int32_t kRouteGoalX = 368, kRouteGoalY = 144, kRouteGoalRow = 40;
constexpr int32_t kRouteCaptionX = 368, kRouteCaptionY = 96;
constexpr int32_t kRouteNumberX = 504, kRouteNumberY = 106;
constexpr uint32_t kRouteGoalDim = 0xFF606060u;
