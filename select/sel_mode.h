// The game-mode step (mode and course set of a single game, two pages), the driving-assist step of
// time attack, the music step with its live preview, the sound balance and the linked wait, and
// three steps no list reaches but which behave as specified when opened: the sound balance as a
// step of its own, a fixed name entry and the car rank.
//
// Sections:
//   1. game mode
//   2. driving assist
//   3. music and sound balance
//   4. the steps no list reaches
#pragma once

#include <cstdint>

#include "select/sel_common.h"

// ---------------------------------------------------------------------------------------------
// 1. Game mode (step_area: [0] phase, [1] page, [2] page request)
// ---------------------------------------------------------------------------------------------

// By driver count and continuous setting: 0 one driver / setting 0, 1 one driver / 1 or 2, 2 and 3
// the same for two drivers.
extern int32_t mode_auth_type;
// The list animation, the decision backdrops by page (copied at the set-up from the table of the
// one country there is), the decision texts by page, and the mode backdrop.
extern const uint32_t mode_plate_type[4];
extern const uint32_t mode_decide_type_japan[4][2];
extern uint32_t mode_decide_type[4][2];
extern const uint32_t mode_text_type[2];
extern const uint32_t mode_sel_auth_back;
// Section rows by page: [3k] backdrop loop of case k, [3k + 1] and [3k + 2] moves arriving
// forward and back at k, [15 + k] decision of case k, [20] the rest of a time-attack decision.
extern const int32_t mode_sel_type[2][21];

// Entries of the mode list: one driver 3 (5 with the consecutive sets), two drivers 1 (2).
int32_t sel_ModeEntries(int32_t driver_count, int32_t continuous, bool extra_credit_in);
// The case (0 to 4) of the highlighted entry.
int32_t sel_ModeCase(const evwork_sel_t* work);
// What a case on a page chooses: game mode, course set and voice entry.
struct sel_mode_case_t {
  int32_t game_mode;
  int32_t course_ver;
  int32_t voice;
};
sel_mode_case_t sel_ModeCaseResult(int32_t k, int32_t page);
// The stage table of a single game's course set (0 -> 0, 1 -> 1, 3 -> 5, 4 -> 6; -1 otherwise).
int32_t sel_SingleStageTable(int32_t course_ver);
void sel_SetModeBG(evwork_sel_t* work);

// ---------------------------------------------------------------------------------------------
// 2. Driving assist (step_area: [0] intro played, [1] choice)
// ---------------------------------------------------------------------------------------------

// The section row i (0 to 7) of the chosen ability record; -1 without one.
int32_t sel_AbilityRow(int32_t i);

// ---------------------------------------------------------------------------------------------
// 3. Music (step_area: [0..3] linked-wait sub-phase, [4..7] handle, [8..11] frame counter,
//    [12] page flag, [14] page request, [15] leaving phase)
// ---------------------------------------------------------------------------------------------

// The record of music entry 0 to 15; null outside.
const int32_t* sel_BgmRecord(int32_t entry);
// The entry under the cursor (page 1 adds 8).
int32_t sel_BgmEntry(const evwork_sel_t* work);
int32_t sel_BgmLeavingPhase(const evwork_sel_t* work);
int32_t sel_BgmWaitPhase(const evwork_sel_t* work);
// The stage table the music step builds for a course set (versus 0 -> 3, 1 -> 4, 2 -> 2, 3 -> 8,
// 4 -> 9; a single game 0 -> 0, 1 -> 1, 3 -> 5, 4 -> 6); -1 for a set without one.
int32_t sel_BgmStageTable(int32_t course_ver, bool versus);

extern int32_t sound_balance_disp_switch;
extern int32_t sound_balance_flag;
extern int32_t sound_balance_type;
void sound_balance_disp(evwork_sel_t* work);

// ---------------------------------------------------------------------------------------------
// 4. Sound balance as a step (step_area: [0] choice, [1] decided, [2] leaving)
// ---------------------------------------------------------------------------------------------

extern const int32_t vol_info[3][7];
