// The result ranking screen (behaviour 28), the ghost-car name entry (behaviour 36) and the name
// entry they both run on the player's plate: a wheel of 50 characters turned with the steering
// wheel or the shift lever, the accelerator selects, the brake deletes, the start button or a
// 30-second time-out ends it.
//
// Sections:
//   1. the screens' state and tables
//   2. the name entry
//   3. plate panels and the plate's animation sections
//
// Coordinates are on the 640 x 480 design screen.
#pragma once

#include <cstdint>

#include "select/ranking_disp.h"

// ---------------------------------------------------------------------------------------------
// 1. The screens
// ---------------------------------------------------------------------------------------------

// Progress of the screen (0 to 9) and of its name entry (0 idle, 1 to 6).
extern int32_t rank_progress;
extern int32_t name_progress;

constexpr int kPlateKinds = 6;
constexpr int kRankStageRows = 30;  // stage unique numbers 0 to 29
// Per plate kind: the intro, loop and exit frame sections.
extern const int32_t plate_loop[kPlateKinds][3][2];
// Per plate kind: the intro frame at which the name entry is set up.
extern const int32_t plate_progress[kPlateKinds];
// Plate animation by the last stage's unique number and the plate kind; background by the stage.
extern const uint32_t plate_list[kRankStageRows][kPlateKinds];
extern const uint32_t bg_list[kRankStageRows];
// The ghost-car name entry's own plate and background (the plate set the mode loads, 55).
constexpr uint32_t kGhostEntryPlate = RankAni(55, 8);
constexpr uint32_t kGhostEntryBack = RankAni(55, 9);

// Sound-effect codes of the screens, played at once.
constexpr uint32_t kSeRankingStart = 0x30016;
constexpr uint32_t kSeEntryStart = 0x30019;
constexpr uint32_t kSePlateTop = 0x10079;     // kind 0, intro frame 25
constexpr uint32_t kSePlateHigh1 = 0x1007C;   // kinds 1 and 2, intro frame 60
constexpr uint32_t kSePlateHigh2 = 0x1007D;   // kinds 1 and 2, intro frame 149
constexpr uint32_t kSePlateLoop = 0x101007A;  // kinds 0-2 from the intro's end, looping
constexpr uint32_t kSePlateLoopStop = 0x201007B;

// ---------------------------------------------------------------------------------------------
// 2. The name entry
// ---------------------------------------------------------------------------------------------

constexpr int kEntryChars = 50;
constexpr int32_t kEntryBlank = 47, kEntryBackSpace = 48, kEntryEnd = 49, kEntryDash = 40;
constexpr int kNameLength = 4;

struct NameEntryWork {
  int32_t chars[kNameLength];  // chosen character indices
  int32_t count;               // characters entered, 0-4
  int32_t cur, prev;           // current character, the one before it (scroll)
  int32_t scroll;              // scroll frames left, 0-4
  int32_t scroll_dir;
  int32_t cursor_anim, marker_anim, guide_anim;
  int32_t guide_phase;         // 0 start part, 1 looping, 2 last frames
  int32_t timer;               // time-out, frames
  int32_t dir, prev_dir;
  int32_t repeat;              // shift-lever repeat counter
  int32_t held;
  int32_t active;              // drawn while set
  int32_t loop_stopped;        // the plate's looping effect was stopped
};
extern NameEntryWork name_entry;
extern int32_t name_entry_mode;  // 1 after the fourth character
extern char save_name_data[5];   // the last entered name, for the password

extern const uint16_t entry_char_list[kEntryChars];
extern const char* const not_use_name[11];
extern const int32_t scr_char_frame_num[kEntryChars];
extern const int32_t input_char_pos[kNameLength][2];
extern const int32_t name_basic_pos[11][2];

void init_name_entry();
// The set-up at the plate kind's set-up frame: wheel, cursor, marker, guide, time-out 1800.
void setup_name_entry();
// 1 when the name is complete.
int32_t ctrl_name_entry();
void dest_name_entry();
// The steering wheel as a stepping input: -1, 0 or +1.
int32_t handle_input();
// The wheel, the entered characters and the seconds left.
void disp_name_entry();

// Character i (taken modulo 4) of save_name_data.
char Get_EntryName(int32_t i);
// The index of c on the wheel; a character not on it gives the dash (40).
int32_t ConvertNameData(int32_t c);
int32_t IsValidCharacter(int32_t c);
// In place on a zero-terminated string; each returns s.
char* delete_char(char* s, const char* set);
char* front_delete_char(char* s, const char* set);
char* behind_delete_char(char* s, const char* set);

// handle_input's dead band, step counter and neutral count as at program start (tests).
void ResetNameEntryInput();

// ---------------------------------------------------------------------------------------------
// 3. Plate panels and sections
// ---------------------------------------------------------------------------------------------

void draw_nameentry_pralixmode(const RankingPlate* plate);
void draw_nameentry_questmode(const RankingPlate* plate);
void draw_nameentry_timemode(const RankingPlate* plate);

// The player's plate: the plate of the new place, or plate 5 when unranked.
RankingPlate& ranking_player_plate();
// Starts section 0 intro, 1 loop, 2 exit of the plate animation (looping or once).
void ranking_plate_section(int32_t section, bool loop);

// Animation ids of the name entry and the panels (set 61, after the list display's).
constexpr uint32_t kNameWheel = RankAni(61, 15);     // character i at frame 5 i, 250 frames
constexpr uint32_t kNameLetter = RankAni(61, 16);    // scr_name_char: frame = character index
constexpr uint32_t kNameCursor = RankAni(61, 17);
constexpr uint32_t kNameMarker = RankAni(61, 18);
constexpr uint32_t kNameGuide = RankAni(61, 19);     // atanim_sousa, 180 frames
constexpr uint32_t kPanelModeLabel = RankAni(61, 20);  // frame = game mode
constexpr uint32_t kPanelStageIcon = RankAni(61, 21);  // frame = stage unique number
constexpr uint32_t kPanelBranchMark = RankAni(61, 22); // frame = mark 0-2
constexpr uint32_t kPanelPlaceNumber = RankAni(61, 23);  // frame = place, with its suffix
constexpr float kNameWheelX = 256.0f, kNameWheelY = 372.0f;
constexpr int32_t kNameSecondsX = 560, kNameSecondsY = 36;
// PutNumScrTopPrio's small race numerals (16 pixels a digit), loaded with the race that reached
// the goal.
constexpr int32_t kNameSecondsSet = 1;
