// The selection's shared parts: step ids and lists, the hand-over between steps, the set-up of the
// next step, the time limit, and the state the steps share (animation sections and handles, the
// operation guide, the background, the music fade, the steering state). Also the tables and statics
// of single steps that other steps read (car menu, music menu, ability records and their kin).
//
// Sections:
//   1. step ids and lists, hand-over, set-up, time limit
//   2. animation sections and handles
//   3. shared screen state
//   4. the last game's record
//   5. tables and statics of single steps
#pragma once

#include <cstdint>

#include "select/select.h"

// ---------------------------------------------------------------------------------------------
// 1. Step ids and lists, hand-over, set-up, time limit
// ---------------------------------------------------------------------------------------------

enum sel_mode_t : int32_t {
  SEL_START = 0,
  SEL_ROUTESEL = 1,
  SEL_ABILITYSEL = 2,
  SEL_NAMEENTRY = 3,
  SEL_MODESEL = 4,
  SEL_CAR = 5,
  SEL_MISSION = 6,
  SEL_CARRANK = 7,
  SEL_BGM = 8,
  SEL_VOL = 9,
  SEL_FINISH = 10,
  SEL_ENTRY = 11,
  SEL_VSGAMEMODE = 12,
  SEL_CONTINENTAL = 13,
  SEL_SHORTCUT = 14,
  SEL_MAINDRIVER = 15,
  SEL_DRIVERNUM = 16,
  SEL_DRIVERNUMCONFIRM = 17,
};

// Work flags.
constexpr uint8_t kSelTimeOut = 0x01;
constexpr uint8_t kSelDecided = 0x02;
constexpr uint8_t kSelHandOver = 0x04;
constexpr uint8_t kSelFinished = 0x08;
constexpr uint8_t kSelFlagsStep = 0x0F;  // what every step's Init clears

// The step lists, each ended by Finish: one cabinet, and a linked race of two or more entrants.
extern const int32_t gm_ac_sel_tbl[12];
extern const int32_t gm_net_fight_tbl[10];

// Hand-over to the step `step` of the work's list: the first entry that holds it becomes the index
// and the hand-over bit is set; the walk stops at Finish, and a step the list lacks hands nothing
// over. Either way the step at the index is then set up (the running one again when not found).
void sel_HandOverSearch(evwork_sel_t* work, int32_t step);
// Hand-over to the list's next index, with its set-up.
void sel_HandOverNext(evwork_sel_t* work);
// Sets up the step at `index` of `step_list` before the selector opens it (the selection work is
// the one record of slot 4). An index outside the list sets nothing up.
void callModePreInit(const int32_t* step_list, int32_t index);
// Entries of a list up to and including its Finish (0 for a list without one within 32 entries).
int32_t sel_ListLength(const int32_t* step_list);

// One frame of a step's time limit: with neither time-out nor decision set, a timer at 0 or below
// sets the time-out bit, else it counts down.
void sel_TimeLimit(evwork_sel_t* work);
constexpr int16_t kSelLimitLong = 1200;   // Car, Bgm, DriverNum
constexpr int16_t kSelLimitMode = 900;    // ModeSel
constexpr int16_t kSelLimitShort = 600;   // most others
constexpr int16_t kSelLimitName = 1800;   // NameEntry

// The sound of a step's entry.
constexpr uint32_t kSelEntrySound = 0x10033;

// The set-up of the Entry step, on every selection: skips Entry on a machine set up alone.
void pre_Entry_Init(evwork_sel_t* work);
// The entrants of the closed entry as the Entry step takes them: link play's count when it is 1 to
// 4, else 1 (a single game), with one line.
int32_t sel_EntrantsOfEntry();
// The Entry step's phase (0 waiting for the entry, 1 greeting, 2 done) and the versus-mode step's
// (0 to 5), as their step areas keep them.
int32_t sel_EntryPhase(const evwork_sel_t* work);
int32_t sel_VsGameModePhase(const evwork_sel_t* work);

// ---------------------------------------------------------------------------------------------
// 2. Animation sections and handles
// ---------------------------------------------------------------------------------------------

// One section: the piece of an animation one screen event plays.
struct sel_section_t {
  uint32_t id;    // sprite set x 65536 + animation number
  int32_t first;  // first frame
  int32_t last;   // last frame
};
constexpr int kSelSections = 613;
extern const sel_section_t sprani_section[kSelSections];
// The section of a row, or null for a row outside the table.
const sel_section_t* sel_Section(int32_t row);

// The animation handles by role; -1 none.
enum sel_ani_role_t : int32_t {
  SEL_ANI_VS_BACKDROP = 0,
  SEL_ANI_BG_LOOP,
  SEL_ANI_BG_TRANS,
  SEL_ANI_VS_TITLE,
  SEL_ANI_COURSE_TITLE,
  SEL_ANI_COURSE_WAIT,
  SEL_ANI_CAR_MARK0,  // three car-class marks
  SEL_ANI_CAR_MARK1,
  SEL_ANI_CAR_MARK2,
  SEL_ANI_MISSION_TITLE,
  SEL_ANI_MISSION_CHOICE,
  SEL_ANI_SHORTCUT_TITLE,
  SEL_ANI_SHORTCUT_CHOICE,
  SEL_ANI_ABILITY_TITLE,
  SEL_ANI_ABILITY_CHOICE,
  SEL_ANI_VOL_TITLE,
  SEL_ANI_VOL_CHOICE,
  SEL_ANI_ARROW0,  // four arrows
  SEL_ANI_ARROW1,
  SEL_ANI_ARROW2,
  SEL_ANI_ARROW3,
  SEL_ANI_GUIDE_LOOP,
  SEL_ANI_GUIDE_EDGE,  // the guide's start or end part
  SEL_ANI_LIST,        // the step's list or title animation
  SEL_ANI_FRAME,       // its frame
  SEL_ANI_ROUTE0,
  SEL_ANI_ROUTE1,
  SEL_ANI_MODE2,
  SEL_ANI_MAINDRIVER_TITLE,
  SEL_ANI_DRIVERNUM0,
  SEL_ANI_DRIVERNUM1,
  SEL_ANI_CONFIRM_TITLE,
};
constexpr int kSelHandles = 35;
extern int32_t sprani_idx_list[kSelHandles];

// Replaces the handle of `role` by section `row` played at `prio` (-1 when the row is not in the
// table); the second form plays the row's frames with another animation id.
int32_t sel_PlaySection(int32_t role, int32_t row, int32_t prio, int32_t type);
int32_t sel_PlaySectionAs(int32_t role, uint32_t id, int32_t row, int32_t prio, int32_t type);
// Deletes the handle of `role` and sets it to -1.
void sel_DeleteHandle(int32_t role);
// True when the handle of `role` plays no more: none (the set is not loaded, or the part was
// removed once played) or one that has reached its end.
bool sel_Ended(int32_t role);
// Plays a row's frames backwards, from its last to its first, at `rate` (negative).
int32_t sel_PlaySectionBackwards(int32_t role, int32_t row, int32_t prio, float rate);
void sel_SetRate(int32_t role, float rate);

// ---------------------------------------------------------------------------------------------
// 3. Shared screen state
// ---------------------------------------------------------------------------------------------

// The operation guide: variant 0 most steps, 1 music, 2 game mode, 3 main driver; its start, loop
// and end sections by variant.
extern int32_t mode_value_sousa;
extern const int32_t sousa_start_idx_tbl[4];
extern const int32_t sousa_normal_idx_tbl[4];
extern const int32_t sousa_end_idx_tbl[4];
// Sets the variant and plays its start section again (a step's set-up does this).
void sel_RestartGuide(int32_t variant);

// The backgrounds (section rows), the requested one (an index into them; 0 none) and the last.
extern const int32_t back_disp[13];
extern int32_t col_chk_bk;
extern int32_t col_chk_bk_old;

// Set by a step's set-up: the step takes no input until its title has played.
extern int32_t first_sel;
// Presses counted by the steps' input.
extern int32_t sel_input_count;
// Which of the two list arrows show (bit 0 right, bit 1 left).
extern int32_t sel_arrow_flag;

// The music preview: the stream file playing, the one asked for (-1 silence), the fade counter.
struct sel_bgm_fade_t {
  int32_t now;
  int32_t req;
  int32_t count;
};
extern sel_bgm_fade_t bgm_fade;

// The steering input's play margin and its last result (-1, 0, 1).
extern float handle_asobi_now;
extern int32_t handle_param;

// The last step id the cursor animation saw (-1 none).
extern int16_t old_mode_num;

// The Entry step's statics: this cabinet refused a versus race when the matching began, and the
// lone entrant refused waiting; the car step's colour row (0 single game, the link id in versus).
extern int32_t refuse_fight_flag_before;
extern int32_t refuse_fight_flag_after;
extern int32_t car_sel_color;
// The course-set step's animation timer and menu flag (the link mark is hidden while set).
extern int32_t ani_timer;
extern int32_t menu_flg;

// ---------------------------------------------------------------------------------------------
// 4. The last game's record (for the shortcut), kept while the program runs
// ---------------------------------------------------------------------------------------------

struct sel_shortcut_info_t {
  int8_t car;
  int8_t mission;
  int8_t bgm;
  int8_t route_num;
  int8_t game_mode;
  int8_t route;
  int8_t goal;
  int8_t colour;
  int8_t ability;  // -1 when the game mode was not time attack
  int8_t course_ver;
  int32_t color_index;
  int32_t color_chosen;
  int8_t main_driver;
  int8_t driver_count;
};
extern sel_shortcut_info_t shortcutInfo;

// ---------------------------------------------------------------------------------------------
// 5. Tables and statics of single steps that the flow reads or sets up
// ---------------------------------------------------------------------------------------------

// Car menu: ten rows of nine words (word 0 the car kind, then section rows), by menu id. The
// renderer's tyre-effect records have the same name: the selection's lives in its own namespace.
constexpr int kSelCars = 10;
namespace sel {
extern const int32_t* const car_info[kSelCars];
}  // namespace sel
// A colour row: bar colour (0 ends a table), two-letter code, model colour 1 to 8.
struct sel_color_info_t {
  uint32_t bar;
  const char* code;
  uint8_t model_colour;
};
extern const sel_color_info_t* const car_color_info_tbl[kSelCars];
// Rows of a car's colour table before its end row.
int32_t sel_ColorRows(int32_t menu_id);
// The colour bar's row and whether a colour was chosen on it.
extern int32_t car_color_num;
extern int32_t car_sel_color_flg;
// The displayed car is open; colour changes go to it; frames before it is drawn.
extern int32_t sel_car_evt_init;
extern int32_t sel_car_col_chg;
extern int32_t dispSelCarDelay;
// The car list's animation by node id in a versus race.
extern const uint32_t vs_auth_table[4];

// Music menu: 16 rows of seven words (word 0 the music kind, word 1 the preview stream).
constexpr int kSelBgms = 16;
extern const int32_t bgm_info[kSelBgms][7];
// The music step's saved step areas and its last-player check.
extern uint8_t store_bgm[20];
extern uint8_t store_vol[20];
extern int32_t last_player_chk;

// Ability records by menu id (first of eight section rows), km/h and mph, and the one chosen.
extern const int32_t car_abili_disp[kSelCars];
extern const int32_t car_abili_disp_mph[kSelCars];
extern int32_t car_ability;

// The course-set step: the continuous setting taken at its set-up, the title type it gives, the
// sections by type, and whether the other cabinets' votes show.
extern int32_t continuous_mode;
extern int32_t continental_auth_type;
extern const int32_t stage_sel_type[2][25];
extern int32_t disp_support_2d_switch;

// The shortcut step's sections by variant (1 when the last game was time attack).
extern const int32_t sel_short_anim_no[2][6];

// Set-ups of steps that have their own.
void pre_ModeSel_Init(evwork_sel_t* work);
void pre_DriverNum_Init(evwork_sel_t* work);

// ---------------------------------------------------------------------------------------------
// 6. The screens' common parts: drawing, steering input, list cursor, music preview, credit lines,
//    voice lines and arrows
// ---------------------------------------------------------------------------------------------

// The common Disp of most steps: the cursor's step record, the countdown of the time limit, the
// column of icons of what has been chosen and, in versus, the entrants' extras marks.
void draw_selector_world(evwork_sel_t* work);
// Keeps the last step id seen in old_mode_num.
void Calc_anim_cursol(evwork_sel_t* work);
// The entrants' no-handicap and player-only marks while a versus race is being set up.
void DispPoNhIconInSelector();
// The countdown alone: "%02d" seconds of the timer at (560, 36), blinking in the last six
// seconds, with the tick sound.
void sel_DispCountdown(int32_t timer);
constexpr uint32_t kSelTickSound = 0x10009;
// The icon column's rows: one seat, and a twin cabinet (the driver-count icon comes first).
constexpr int kSelIconRows = 10;
extern const int32_t sel_icom_ypos_tbl[kSelIconRows];
extern const int32_t sel_icom_ypos_twin_tbl[kSelIconRows];
constexpr float kSelIconX = 580.0f;

// The background, every frame of a step: the loop after the transition, the standing request,
// and the link mark of a linked race.
void calc_anim_background();
// The link mark's frame by this cabinet's link id 0 to 4.
extern const int32_t entry_player_num_tbl[5];

// The operation guide, every frame of a step: the loop once the start or end part has ended. On a
// decision the step plays the end part instead.
void sel_CalcGuide();
void sel_EndGuide();

// One steering step, -1, 0 or 1, from logical channel `ch` (12: the other side's steering);
// `repeat` 1 repeats while the wheel is held.
int32_t handleInputScan(int32_t ch, int32_t repeat);
// The wheel's or a shift lever's direction: 1, -1 or 0.
int32_t handle_volume();
// A shift lever's new press: 1 shift up, -1 shift down, else 0.
int32_t sel_LeverEdge();
// A decision is asked for: the start button, the accelerator or a time-out.
bool sel_DecisionAsked(const evwork_sel_t* work);
// A step with two choices (transmission, driving assist): the choice is kept in step_area[1] and
// the intro's flag in step_area[0]; the move between the two runs on the title's handle and input
// waits for it.
struct sel_two_choice_t {
  int32_t title;                                 // the title's list slot
  int32_t prio;                                  // the title's priority
  int32_t (*intro_row)(int32_t choice);          // section the step opens with
  int32_t (*idle_row)(int32_t choice);           // section looped while the player chooses
  void (*move)(evwork_sel_t* work, int32_t to);  // starts the move to a choice
  void (*decide)(evwork_sel_t* work);            // takes the choice
  int32_t* moving;                               // set by `move`, cleared once the title has played
};
uint8_t& sel_TwoChoiceIntroDone(evwork_sel_t* work);
uint8_t& sel_TwoChoice(evwork_sel_t* work);
// The set-up both steps share: 60 frames after the decision, the short time limit, the wheel's or
// lever's side as the first choice.
void sel_TwoChoiceInit(evwork_sel_t* work, int32_t* moving);
// One frame of the step; true once the decision's part has ended and the step may hand over.
bool sel_TwoChoiceCtrl(evwork_sel_t* work, const sel_two_choice_t& step);
// The steering state of one input (index 0 every channel but 12, index 1 channel 12).
struct sel_handle_state_t {
  int32_t left;          // left threshold
  int32_t right;         // right threshold
  int32_t input_wait;    // frames since the last step; 65535 released
  int32_t neutral_wait;  // frames the wheel rested between the thresholds
};
extern sel_handle_state_t handle_state[2];
// Puts both inputs back to a wheel at rest that has never stepped.
void sel_ResetHandleState();

// The list cursor: a list animation whose items each have an arrival, an idle loop and a leaving
// part, scrolled by the wheel or the shift levers.
struct sel_cursor_t {
  int8_t frame_stat, old_frame_stat;
  float pos;       // frames from the list's start
  float move;      // remaining move, signed
  float speed;
  float disp_pos;  // the position shown
  float lp;        // idle frames (half the idle part)
  float span;      // frames of one item: 2 x (lp + 15)
  float length;
  float base;      // first frame of the list animation
  float end;
  float pause;     // frames an extended move holds at each item it passes
  uint8_t settled;
  uint8_t hold_fwd, hold_back;
  uint8_t at_first, at_last;
  int8_t count;
  uint8_t input_wait;
  uint8_t page_change;
  float page;      // frame offset of the second page
  uint32_t id;     // list animation
  uint32_t id_shown;
  int32_t prio;
  uint8_t lever_latch;
};
extern sel_cursor_t selcur;
constexpr float selcur_up_spd = 3.0f;
void sel_CurInit(evwork_sel_t* work, int32_t count, float base, float lp, float page, uint32_t id, int32_t prio);
void sel_CurMove(evwork_sel_t* work, int32_t page, int32_t filter);
// The part of an item at item-relative position x: 0 and 4 the edges, 1 and 3 the transitions,
// 2 the idle part.
int32_t sel_GetFrameStat(evwork_sel_t* work, float x);
// A list position's rest point (the end of item i's idle part).
float sel_CurRest(int32_t item);

// The music preview: every frame of the music step, 20 silent frames between two previews.
void calc_bgm_ctrl();
constexpr int32_t kSelBgmSilence = 20;

// The credit lines of the mode step (the extra credit of a consecutive course set) and of the
// driver-count step (the second driver's credit).
void disp_mode_sel_credit();
void disp_driver_num_credit();
// The mode step's switch for its credit line, and the driver-count step's mask (9 while a second
// driver is not allowed, else 0; -1 before its set-up).
extern int32_t disp_mode_sel_credit_switch;
extern int32_t maskIndex;

// Voice lines: the table in use (the woman's, the only one) and which it is.
constexpr int kSelVoices = 61;
extern const uint32_t sel_sound_pack_woman[kSelVoices];
extern const uint32_t* sel_sound_pack;
extern int32_t is_voice_woman;
void SetSelectorVoiceMan();
void SetSelectorVoiceWoman();
int32_t isSelectorVoiceWoman();
// Queues voice line `entry` of the table; an entry outside it queues nothing (one line says so).
void sel_QueueVoice(int32_t entry);

// (b - a) x t + a.
float sel_CalcDelayFloat(float a, float b, float t);

// The route step's arrows: by arrow mode, the left and the right arrow's place.
extern const float arrow_pos[8][4];
extern int32_t arrow_mode;
void calc_anim_arrow_left();
