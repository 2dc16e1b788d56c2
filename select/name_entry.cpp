// The name entry of the result screens: the character wheel, its controls, the refused words and
// the stored name.
//
// Sections:
//   1. tables
//   2. string helpers and character lookups
//   3. steering as a stepping input
//   4. set-up and control
//   5. the finished name
//   6. display
#include <cstdio>
#include <cstring>

#include "cabinet/io.h"
#include "race/race.h"
#include "select/ranking_screen.h"
#include "sound/sound.h"
#include "sprite/sprani.h"

// Lets a player pick a name of up to four characters from a wheel turned by the steering or the
// shift paddles, then files it. One shared work record holds the picks as indices into the
// character list, with the wheel position, the countdown and the animation handles.
// init_name_entry clears it, setup_name_entry starts the animations and the countdown, and
// ctrl_name_entry then steps it until it returns 1, while disp_name_entry draws the same record.
// dest_name_entry comes last: it turns the indices into text, swaps a refused word for dashes and
// stores the result.
NameEntryWork name_entry;
// 1 while all four places are filled, which holds the wheel to its end and back-space marks; an
// erase puts it back to 0.
int32_t name_entry_mode = 0;
// Last finished name as text, kept after the entry is over because the password is built from it
// through Get_EntryName.
char save_name_data[5] = "0000";

// ---- 1. tables -----------------------------------------------------------------------------------

const uint16_t entry_char_list[kEntryChars] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q',
    'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7',
    '8', '9', '!', '%', '&', '+', '-', '.', '/', '=', '?', '@', '\\', ' ', '}', '~',
};

// Compared as whole words in capitals, after dest_name_entry has stripped the padding, so a longer
// word that merely contains one of these passes.
const char* const not_use_name[11] = {"SEX", "XX", "XXX", "XXXX", "FUCK", "SHIT",
                                      "COCK", "TITS", "CUNT", "PISS", "KKK"};

namespace {
// Fifty characters at five frames each; the wheel animation wraps at this length.
constexpr int32_t kWheelFrames = 250;
// Counted in calls of ctrl_name_entry; the display divides by 60, so the entry opens at 30
// seconds.
constexpr int32_t kTimeOut = 1800;
// A value of the falling countdown, not an elapsed time: it is reached 300 calls after the start.
constexpr int32_t kLoopStopTimer = 1500;
constexpr int32_t kShiftRepeatFirst = 20, kShiftRepeat = 3;
constexpr int32_t kPrioWheel = 9, kPrioLetter = 10, kPrioGuide = 9;
constexpr uint32_t kSeSecond = 0x10009, kSeMove = 0x10004, kSeSelect = 0x10008, kSeDelete = 0x10013;
constexpr tagADChannel kSteering = 8, kAccelerator = 9, kBrake = 10;
// Leading and trailing characters a refused word may hide behind.
constexpr const char* kStripSet = "0123456789!%&+-./=?@\\";

bool InRange(int32_t v, int32_t n) { return v >= 0 && v < n; }

// Character i rests on frame 5 * i, which leaves four frames between neighbours for the scroll in
// disp_name_entry.
constexpr int32_t FrameOf(int i) { return 5 * i; }
}  // namespace

const int32_t scr_char_frame_num[kEntryChars] = {
    FrameOf(0),  FrameOf(1),  FrameOf(2),  FrameOf(3),  FrameOf(4),  FrameOf(5),  FrameOf(6),  FrameOf(7),
    FrameOf(8),  FrameOf(9),  FrameOf(10), FrameOf(11), FrameOf(12), FrameOf(13), FrameOf(14), FrameOf(15),
    FrameOf(16), FrameOf(17), FrameOf(18), FrameOf(19), FrameOf(20), FrameOf(21), FrameOf(22), FrameOf(23),
    FrameOf(24), FrameOf(25), FrameOf(26), FrameOf(27), FrameOf(28), FrameOf(29), FrameOf(30), FrameOf(31),
    FrameOf(32), FrameOf(33), FrameOf(34), FrameOf(35), FrameOf(36), FrameOf(37), FrameOf(38), FrameOf(39),
    FrameOf(40), FrameOf(41), FrameOf(42), FrameOf(43), FrameOf(44), FrameOf(45), FrameOf(46), FrameOf(47),
    FrameOf(48), FrameOf(49),
};

const int32_t input_char_pos[kNameLength][2] = {{93, 256}, {213, 256}, {333, 256}, {453, 256}};

const int32_t name_basic_pos[11][2] = {{132, 388}, {167, 388}, {202, 388}, {237, 388}, {272, 388}, {307, 388},
                                       {342, 388}, {377, 388}, {412, 388}, {447, 388}, {482, 388}};

// ---- 2. string helpers and character lookups ------------------------------------------------------

char* delete_char(char* s, const char* set) {
  // Compacts in place: the write pointer never passes the read pointer, so the text can only get
  // shorter and needs no second buffer.
  if (!s || !set) return s;
  char* out = s;
  for (const char* p = s; *p; ++p)
    if (!std::strchr(set, *p)) *out++ = *p;
  *out = '\0';
  return s;
}

char* front_delete_char(char* s, const char* set) {
  if (!s || !set) return s;
  // The length moved includes the terminator, and memmove is needed because source and target
  // overlap. A text made up wholly of set characters ends up empty.
  const size_t skip = std::strspn(s, set);
  std::memmove(s, s + skip, std::strlen(s + skip) + 1);
  return s;
}

char* behind_delete_char(char* s, const char* set) {
  if (!s || !set) return s;
  // The test on n comes first, so an empty text or one stripped to nothing never reads before its
  // start.
  size_t n = std::strlen(s);
  while (n > 0 && std::strchr(set, s[n - 1])) s[--n] = '\0';
  return s;
}

// Wraps any index into 0 to 3, negative ones included: -1 gives 3 and 5 gives 1.
char Get_EntryName(int32_t i) { return save_name_data[((i % 4) + 4) % 4]; }

// Turns a character into its wheel index, the form the password record packs: 'A' gives 0 and '0'
// gives 26.
int32_t ConvertNameData(int32_t c) {
  for (int32_t i = 0; i < kEntryChars; ++i)
    if (entry_char_list[i] == c) return i;
  return kEntryDash;  // never an index past the wheel
}

int32_t IsValidCharacter(int32_t c) {
  for (uint16_t e : entry_char_list)
    if (e == c) return 1;
  return 0;
}

// ---- 3. steering as a stepping input ------------------------------------------------------------------

namespace {
// Kept from one entry to the next.
int32_t band_lo = -15, band_hi = 15;
// Calls since the last step, held at 65535 at most. A reading inside the band sets it to that top
// value, so the next push outside the band steps without waiting.
int32_t step_count = 0;
// Calls with the wheel inside the band since the last step; they need not be consecutive.
int32_t neutral_count = 0;
}  // namespace

// Puts the steering state back to its start values; init_name_entry leaves this state alone, so a
// fresh start needs this call as well.
void ResetNameEntryInput() {
  band_lo = -15;
  band_hi = 15;
  step_count = 0;
  neutral_count = 0;
}

// Turns the steering position into single steps: -1, 0 or 1 for each call. The further the wheel
// is turned, the shorter the wait between steps. Held at 130 it steps on every 4th call, at 80 on
// every 11th and at 20 on every 46th.
int32_t handle_input() {
  const int32_t v = GetVolume(kSteering);
  if (v > band_lo && v < band_hi) {
    // After more than 50 neutral calls the wheel counts as at rest, and the narrow band of 15
    // either way returns for both directions.
    if (++neutral_count > 50) {
      band_lo = -15;
      band_hi = 15;
    }
    step_count = 65535;
  }
  if (step_count < 65535) ++step_count;
  // Zero falls on the negative side here, but it causes no step because the lower band end stays
  // below zero.
  const int32_t dir = v < 1 ? -1 : 1;
  const int32_t mag = v < 0 ? -v : v;
  const bool at_band_end = dir > 0 ? v >= band_hi : v <= band_lo;
  const bool step = (mag >= 120 && step_count > 3) || (mag > 59 && step_count > 10) ||
                    (at_band_end && step_count > 45);
  if (!step) return 0;
  step_count = 0;
  neutral_count = 0;
  // A spring-back past the centre does not step the other way.
  if (dir < 0) {
    // Widens the band on the side opposite to the step. After a step to the right at 20, a swing
    // back to -40 is still inside -65 to 15 and counts as neutral.
    band_lo = -15;
    band_hi = 65;
  } else {
    band_lo = -65;
    band_hi = 15;
  }
  return dir;
}

// ---- 4. set-up and control --------------------------------------------------------------------------

namespace {

void Delete(int32_t* handle) {
  // Negative handles mean no animation. Storing -1 afterwards keeps a second call from deleting a
  // handle that may by then belong to another animation.
  if (*handle >= 0) sprani_delete_list(*handle);
  *handle = -1;
}

bool LoopKind() { return InRange(rank_ctrl.plate_kind, 3); }

void StopPlateLoop() {
  // The loop_stopped latch sends the stop request once per entry, although the countdown, the
  // start button and the end mark can each ask for it.
  if (!LoopKind() || name_entry.loop_stopped) return;
  name_entry.loop_stopped = 1;
  PrjSndRequest(kSePlateLoopStop);
}

// The unused positions: blanks; on a time-out or the start button with nothing entered, four
// dashes.
void CompleteName(bool dashes_when_empty) {
  // Must run before dest_name_entry reads the characters: unfilled places hold 0, which is the
  // index of 'A', so a name of two letters would otherwise end in "AA". The count is left as it
  // was.
  NameEntryWork& n = name_entry;
  if (n.count == 0 && dashes_when_empty) {
    for (int32_t& c : n.chars) c = kEntryDash;
  } else {
    for (int32_t i = n.count; i < kNameLength; ++i) n.chars[i] = kEntryBlank;
  }
}

void GuideStep() {
  NameEntryWork& n = name_entry;
  // The guide plays frames 1 to 30 once, then this replaces it with a loop over 31 to 150. The
  // phase makes the swap happen a single time.
  if (n.guide_phase == 0 && n.guide_anim >= 0 && sprani_get_end_flag(n.guide_anim) == 3) {
    Delete(&n.guide_anim);
    n.guide_anim = sprani_add_list_LOOP(kNameGuide, kPrioGuide, 31, 150);
    n.guide_phase = 1;
  }
}

}  // namespace

// Handles are overwritten with -1 without being deleted, so animations of an earlier entry have to
// be released first, as dest_name_entry does. The countdown stays at 0 until setup_name_entry;
// running ctrl_name_entry before that would end the entry at once with dashes.
void init_name_entry() {
  NameEntryWork& n = name_entry;
  for (int32_t& c : n.chars) c = 0;
  n.count = 0;
  n.cur = n.prev = 0;
  n.scroll = 0;
  n.scroll_dir = 0;
  n.active = 0;
  n.loop_stopped = 0;
  n.cursor_anim = n.marker_anim = n.guide_anim = -1;
  n.guide_phase = 0;
  n.timer = 0;  // set with the wheel
  n.dir = n.prev_dir = 0;
  n.repeat = 0;
  n.held = 0;
  name_entry_mode = 0;
  ranking_plate_section(0, false);
}

void setup_name_entry() {
  NameEntryWork& n = name_entry;
  // Releasing the old handles first lets the set-up run again without leaving animations behind.
  Delete(&n.cursor_anim);
  Delete(&n.marker_anim);
  Delete(&n.guide_anim);
  n.cursor_anim = sprani_add_list(kNameCursor, kPrioWheel + 1, SPRANI_LOOP);
  n.marker_anim = sprani_add_list(kNameMarker, kPrioWheel + 1, SPRANI_LOOP);
  n.guide_anim = sprani_add_list_section(kNameGuide, kPrioGuide, SPRANI_ONCE, 1, 30);
  n.guide_phase = 0;
  n.scroll = 0;
  n.timer = kTimeOut;
  name_entry_mode = 0;
}

// Returns 1 on the call that finishes the name and 0 before that. The order is countdown, then
// pedals, then wheel movement, so a pick uses the character that was current before this call's
// step.
int32_t ctrl_name_entry() {
  NameEntryWork& n = name_entry;
  GuideStep();
  --n.timer;
  const bool start = SwitchOn(SW_START) != 0;
  if (n.timer == kLoopStopTimer || n.timer <= 0 || start) StopPlateLoop();
  if (n.timer <= 0 || start) {
    CompleteName(true);
    return 1;
  }
  // Sounds at 600, 540 and so on down to 60, ten times in all; at 0 the function has already
  // returned.
  if (n.timer <= 600 && n.timer % 60 == 0) SetSndQueue(kSeSecond);

  bool erase = VolumeSwitch(kBrake) != 0;
  if (VolumeSwitch(kAccelerator)) {
    SetSndQueue(kSeSelect);
    if (n.cur == kEntryEnd) {
      CompleteName(false);
      // Below this count the loop was already stopped when the countdown passed 1500.
      if (n.timer >= kLoopStopTimer) StopPlateLoop();
      return 1;
    }
    if (n.cur == kEntryBackSpace) {
      // Shares the brake's erase path below, so the mark and the pedal behave alike.
      erase = true;
    } else if (n.count < kNameLength) {
      n.chars[n.count++] = n.cur;
      if (n.marker_anim >= 0) sprani_set_frame(n.marker_anim, 0);
      if (n.count == kNameLength) {
        // The fourth character sends the wheel straight to the end mark, without a scroll.
        // Returning here keeps this call's steering or brake from moving the wheel or erasing the
        // character just entered.
        name_entry_mode = 1;
        n.cur = n.prev = kEntryEnd;
        n.scroll = 0;
        return 0;
      }
    }
  }
  if (erase) {
    // Lifts the four-character limit even when nothing is left to erase; the wheel stays where it
    // is.
    name_entry_mode = 0;
    if (n.count > 0) {
      SetSndQueue(kSeDelete);
      n.chars[--n.count] = 0;
    }
  }

  int32_t d = handle_input();
  // The paddles count only on calls where the steering gave no step, so the two inputs never add
  // up to a double step.
  if (d == 0) {
    const bool up = SwitchNow(SW_SHIFT_UP) != 0, down = SwitchNow(SW_SHIFT_DOWN) != 0;
    if (SwitchOn(SW_SHIFT_UP) || SwitchOn(SW_SHIFT_DOWN)) {
      d = SwitchOn(SW_SHIFT_UP) ? 1 : -1;
      n.repeat = kShiftRepeatFirst;
      // Repeat needs a press seen during the entry; a paddle already held down when the entry
      // opens does nothing until it is pressed afresh.
      n.held = 1;
    } else if (n.held && (up || down)) {
      // The test reads the counter before lowering it, so the first repeat comes on the 21st held
      // call after the press and later ones on every 4th. With both paddles held, up wins.
      if (n.repeat-- <= 0) {
        d = up ? 1 : -1;
        n.repeat = kShiftRepeat;
      }
    } else {
      n.held = 0;
    }
  }
  // With four characters only the end and back-space marks can be chosen.
  if (name_entry_mode == 1 && ((d > 0 && n.cur == kEntryEnd) || (d < 0 && n.cur == kEntryBackSpace))) d = 0;
  if (d != 0) {
    n.prev = n.cur;
    // Adding the list length before the remainder keeps a step back from 0 from going negative: it
    // lands on 49.
    n.cur = (n.cur + d + kEntryChars) % kEntryChars;
    n.prev_dir = n.dir;
    n.dir = d;
    // The index changes at once; these four scroll steps only let the drawn wheel catch up.
    n.scroll = 4;
    n.scroll_dir = d;
    SetSndQueue(kSeMove);
    if (n.cursor_anim >= 0) sprani_set_frame(n.cursor_anim, 0);
  }
  return 0;
}

// ---- 5. the finished name ------------------------------------------------------------------------------

void dest_name_entry() {
  NameEntryWork& n = name_entry;
  Delete(&n.cursor_anim);
  Delete(&n.marker_anim);
  Delete(&n.guide_anim);
  n.active = 0;
  ranking_plate_section(2, false);

  RankCtrl& c = rank_ctrl;
  RankingPlate& p = ranking_player_plate();
  std::memset(p.name, 0, sizeof p.name);
  for (int32_t i = 0; i < kNameLength; ++i) {
    // An index outside the list becomes a blank rather than a read past the table.
    const int32_t k = InRange(n.chars[i], kEntryChars) ? n.chars[i] : kEntryBlank;
    p.name[i] = char(entry_char_list[k]);
  }
  // The checks work on a copy, so the name on the plate keeps its spaces and symbols when it
  // passes.
  char word[kNameLength + 1];
  std::memcpy(word, p.name, kNameLength);
  word[kNameLength] = '\0';
  // Spaces go first, from every position, then padding at both ends: " XX7" becomes "XX" and is
  // refused, while "AXX" stays whole and passes.
  delete_char(word, " ");
  front_delete_char(word, kStripSet);
  behind_delete_char(word, kStripSet);
  // A name of digits and symbols alone, such as "1234", is stripped to nothing and is kept as
  // entered.
  if (word[0]) {
    for (const char* refused : not_use_name)
      if (std::strcmp(word, refused) == 0) std::memcpy(p.name, "----", kNameLength);
  }
  std::memcpy(save_name_data, p.name, kNameLength);
  save_name_data[kNameLength] = '\0';

  if (!InRange(c.new_place, kRankPlaces)) return;  // an unranked entry saves nothing
  RankNode node{};
  // The stored entry is read, given the new name and written back, so its other fields keep their
  // values. A mode outside 0 to 2 leaves before anything is written.
  switch (c.game_mode) {
    case 0: node = get_timeattackmode_ranking_data(c.version, c.transmission, c.assist, c.goal, c.new_place); break;
    case 1: node = get_pralixmode_ranking_data(c.version, c.goal, c.new_place); break;
    case 2: node = get_questmode_ranking_data(c.version, c.goal, c.new_place); break;
    default: return;
  }
  std::memset(node.name, 0, sizeof node.name);
  std::memcpy(node.name, p.name, kNameLength);
  switch (c.game_mode) {
    case 0: set_timeattackmode_ranking_data(c.version, c.transmission, c.assist, c.goal, c.new_place, node); break;
    case 1: set_pralixmode_ranking_data(c.version, c.goal, c.new_place, node); break;
    // Only mode 2 can reach this branch, since the first switch has returned for other values.
    default: set_questmode_ranking_data(c.version, c.goal, c.new_place, node); break;
  }
  save_ranking_data();
}

// ---- 6. display ------------------------------------------------------------------------------------------

void disp_name_entry() {
  // Besides drawing, each call uses up one scroll step, so the wheel's speed follows the number of
  // calls.
  NameEntryWork& n = name_entry;
  if (!n.active) return;
  const int32_t cur = InRange(n.cur, kEntryChars) ? n.cur : 0;
  int32_t frame = scr_char_frame_num[cur];
  if (n.scroll > 0) {
    // Starts four frames short of the target and closes in by one per call. Going from index 49 to
    // 0 gives 246, 247, 248, 249 and then 0; the second addition and remainder bring negative
    // frames back into range.
    frame = ((frame - n.scroll * n.scroll_dir) % kWheelFrames + kWheelFrames) % kWheelFrames;
    --n.scroll;
  }
  sprani_play_ae_auth(kNameWheel, kNameWheelX, kNameWheelY, kPrioWheel, frame);
  for (int32_t i = 0; i < n.count && i < kNameLength; ++i) {
    if (n.chars[i] == kEntryBlank || !InRange(n.chars[i], kEntryChars)) continue;
    sprani_play_ae_auth(kNameLetter, float(input_char_pos[i][0]), float(input_char_pos[i][1]), kPrioLetter,
                        n.chars[i]);
  }
  // With all four places filled the marker stays on the last one, as there is no fifth position to
  // read.
  const int32_t slot = n.count < kNameLength ? n.count : kNameLength - 1;
  D3DXMATRIX m;
  // An identity matrix with the slot's position in its translation row moves the marker without
  // scaling or turning it.
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = float(input_char_pos[slot][0]);
  m._42 = float(input_char_pos[slot][1]);
  if (n.marker_anim >= 0) sprani_set_matrix(n.marker_anim, &m);
  char text[8];
  // Whole seconds, rounded down: 1799 shows 29 and the last 59 counts show 00.
  const int32_t seconds = n.timer > 0 ? n.timer / 60 : 0;
  std::snprintf(text, sizeof text, "%02d", seconds % 100);
  PutNumScrTopPrio(kNameSecondsSet, kNameSecondsX, kNameSecondsY, text);
}
