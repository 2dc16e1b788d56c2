// The game-mode, driving-assist and music steps, and the three steps no list reaches (sound
// balance, name entry, car rank).
//
// Sections:
//   1. shared helpers
//   2. game mode
//   3. driving assist
//   4. music and sound balance
//   5. sound balance as a step
//   6. name entry and car rank
#include "select/sel_mode.h"

#include <cstdio>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "cabinet/credit.h"
#include "cabinet/io.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "render/dx_material.h"
#include "sound/sound.h"
#include "sprite/sprani.h"

// ---------------------------------------------------------------------------------------------
// 1. Shared helpers
// ---------------------------------------------------------------------------------------------

namespace {

// The set goes in the upper 16 bits and the entry in the lower 16, so Ani(46, 28) is 46 * 65536 +
// 28 = 3014684. An entry of 65536 or more would run into the set number.
constexpr uint32_t Ani(uint32_t set, uint32_t n) { return set * 65536u + n; }

constexpr uint32_t kSoundMove = 0x10004;
constexpr uint32_t kSoundDecide = 0x10034;
constexpr uint32_t kSoundListMove = 0x10031;
constexpr uint32_t kSoundBgmMove = 0x10032;
constexpr uint32_t kSoundModeEnter = 0x10024;

evwork_sel_t* Work(void* w) { return static_cast<evwork_sel_t*>(w); }
bool Versus() { return GetGameMode() == 3; }
// Set by a step's own decision and cleared by the next set-up through kSelFlagsStep; the control
// functions use it to switch from reading input to playing the way out.
bool Decided(const evwork_sel_t* w) { return (w->flags & kSelDecided) != 0; }

// Plays frames first to last of `id` on the handle of `role`.
int32_t PlayFrames(int32_t role, uint32_t id, int32_t prio, TAG_sprani_type type, long first, long last) {
  // The old part goes first: the next line overwrites the role's only record of its handle, and
  // without it the old part could no longer be reached.
  sel_DeleteHandle(role);
  sprani_idx_list[role] = int32_t(sprani_add_list_section(id, prio, type, first, last));
  return sprani_idx_list[role];
}

// The frames of section `row` played with the animation `id`, forwards or backwards.
int32_t PlayRowAs(int32_t role, uint32_t id, int32_t row, int32_t prio, TAG_sprani_type type, float rate = 1.0f) {
  // A row without a section leaves nothing new on the role and returns -1, so callers need not
  // check the row themselves.
  const sel_section_t* s = sel_Section(row);
  if (!s) {
    sel_DeleteHandle(role);
    return -1;
  }
  // Only a negative rate is applied; anything from 0 up plays at the normal speed. For a negative
  // rate the two ends change places, so that the part starts on its last frame and runs down to
  // its first.
  if (rate >= 0.0f) return PlayFrames(role, id, prio, type, s->first, s->last);
  const int32_t h = PlayFrames(role, id, prio, type, s->last, s->first);
  sprani_set_play_rate(h, rate);
  return h;
}

// The list animation from its base to its end frame, driven by the cursor's position.
void StartListFrameDriven(float offset) {
  // The part is held and its frame is set by hand: base + displayed position + offset. The offset
  // is 0 for the first page and selcur.page for the second. In the mode list the second page
  // therefore begins at 60 + 1080 = 1140, the frame right after the flip's last one, 1139.
  sel_DeleteHandle(SEL_ANI_LIST);
  sprani_idx_list[SEL_ANI_LIST] =
      int32_t(sprani_add_list_section(selcur.id, selcur.prio, SPRANI_HOLD, long(selcur.base), long(selcur.end)));
  // Notes which animation the handle now shows. The page flips overwrite this with 0xFFFFFFFF,
  // because during a flip the handle no longer follows the cursor.
  selcur.id_shown = selcur.id;
  sprani_set_frame(sprani_idx_list[SEL_ANI_LIST], long(selcur.base + selcur.disp_pos + offset));
}

// Changes the cursor's item count (the list keeps its position, within the new count).
void SetListCount(evwork_sel_t* work, int32_t n, uint32_t id) {
  // A count below 1 becomes 1, so that the last item n - 1 used below is never negative.
  if (n < 1) n = 1;
  // Called each frame by the mode step, so an unchanged list must leave at once. The id is
  // compared as well, because a list can change its animation without changing its count.
  if (selcur.count == n && selcur.id == id) return;
  selcur.count = int8_t(n);
  selcur.length = float(n) * selcur.span;
  selcur.end = selcur.base + selcur.length;
  selcur.id = id;
  // A cursor beyond the new end moves to the last item and comes to rest there: with the cursor on
  // 4 and the count falling from 5 to 3 it lands on 2. Position, motion and the settled mark
  // change together, or the list would go on gliding towards an item that is gone.
  if (work->cursor > n - 1) {
    work->cursor = work->prev_cursor = int8_t(n - 1);
    selcur.pos = selcur.disp_pos = sel_CurRest(n - 1);
    selcur.move = 0.0f;
    selcur.settled = 1;
  }
}

bool ViewEdge() { return SwitchOn(SW_VIEW_CHANGE) != 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Game mode
// ---------------------------------------------------------------------------------------------

int32_t mode_auth_type = 0;
// Indexed by mode_auth_type: 0 and 1 for one driver, 2 and 3 for two, the odd ones when the
// continuous setting is not 0.
const uint32_t mode_plate_type[4] = {Ani(46, 28), Ani(46, 31), Ani(69, 0), Ani(69, 3)};
const uint32_t mode_decide_type_japan[4][2] = {
    {Ani(46, 29), Ani(46, 30)}, {Ani(46, 32), Ani(46, 33)}, {Ani(69, 1), Ani(69, 2)}, {Ani(69, 4), Ani(69, 5)}};
// All zero until pre_ModeSel_Init copies the table above into it; the decision code reads this
// copy, by mode_auth_type and page.
uint32_t mode_decide_type[4][2] = {};
const uint32_t mode_text_type[2] = {Ani(46, 37), Ani(46, 38)};
const uint32_t mode_sel_auth_back = Ani(46, 34);
// Section rows by page and use. For case k, 3k is the idle loop, 3k + 1 the part for a move marked
// 1, 3k + 2 the one played backwards for a move marked 2, and 15 + k the decision; 20 is the way
// out. Case 2 on the first page thus idles on entry 6, row 320, and decides on entry 17, row 347.
const int32_t mode_sel_type[2][21] = {
    {314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326, 327, 328, 345, 346, 347, 348, 349, 350},
    {330, 331, 332, 333, 334, 335, 336, 337, 338, 339, 340, 341, 342, 343, 344, 351, 352, 353, 354, 355, 356},
};

namespace {

constexpr uint32_t kModeOverlay = Ani(46, 36);
constexpr uint32_t kModeListThree = Ani(46, 35);
constexpr float kModeListBase = 60.0f, kModeListIdle = 90.0f, kModeListPage = 1080.0f;
constexpr long kModeFlipFirst = 1110, kModeFlipLast = 1139;
constexpr int kVoiceMain = 15, kVoiceHeart = 16, kVoiceTimeAttack = 17;

// The way out of the mode step: choosing also covers the decision part still playing, leaving
// waits for the hand-over, and done keeps the hand-over from running twice.
enum : uint8_t { kModeChoose = 0, kModeLeave = 1, kModeDone = 2 };

// The continuous setting taken at the set-up.
int32_t mode_continuous = 0;
// The list animation has been started frame-driven.
int32_t mode_list_started = 0;

uint8_t& ModePhase(evwork_sel_t* w) { return w->step_area[0]; }
uint8_t& ModePage(evwork_sel_t* w) { return w->step_area[1]; }
// The page asked for, which the view button toggles and the cursor code is given; ModeFlip then
// copies it to the page shown in step_area[1], from which the rows are taken.
uint8_t& ModePageRequest(evwork_sel_t* w) { return w->step_area[2]; }
int32_t Page(const evwork_sel_t* w) { return w->step_area[1] ? 1 : 0; }
int32_t AuthType() { return mode_auth_type >= 0 && mode_auth_type < 4 ? mode_auth_type : 0; }
// A driver_count of 1 is what the code treats as the two-driver case, not as a single driver.
bool TwoDrivers(const evwork_sel_t* w) { return w->driver_count == 1; }
bool ExtraCreditIn() { return getCreditStatus(CREDIT_SEQ_BUY1) == 2; }

// The page is brought to 0 or 1, but i is not checked: it must stay within 0 to 20.
int32_t ModeRow(const evwork_sel_t* w, int32_t i) { return mode_sel_type[Page(w)][i]; }

int32_t CurrentEntries(const evwork_sel_t* w) {
  return sel_ModeEntries(TwoDrivers(w) ? 1 : 0, mode_continuous, ExtraCreditIn());
}

// The list animation for a count: under setting 1 a one-driver list of three has its own.
uint32_t ModeListId(const evwork_sel_t* w, int32_t entries) {
  if (mode_continuous == 1 && !TwoDrivers(w) && entries == 3) return kModeListThree;
  return mode_plate_type[AuthType()];
}

// Plays the decision and takes the list away, but stores no result yet: game mode and course set
// are written only in ModeHandOver. With case 3 on the second page it plays row 354 and queues
// voice 15.
void ModeDecide(evwork_sel_t* work) {
  const int32_t k = sel_ModeCase(work);
  const int32_t page = Page(work);
  sel_QueueVoice(sel_ModeCaseResult(k, page).voice);
  SetSndQueue(kSoundDecide);
  const int32_t row = ModeRow(work, 15 + k);
  PlayRowAs(SEL_ANI_FRAME, mode_decide_type[AuthType()][page], row, 4, SPRANI_ONCE);
  PlayRowAs(SEL_ANI_MODE2, mode_text_type[page], row, 9, SPRANI_ONCE);
  sel_DeleteHandle(SEL_ANI_LIST);
  work->timer = 0;
  work->flags |= kSelDecided;
}

// Once the decision has played: the time-attack cases leave their animations to the assist step.
void ModeAfterDecision(evwork_sel_t* work) {
  const int32_t k = sel_ModeCase(work);
  const int32_t page = Page(work);
  if (k == 2 || k == 4) {
    // The way-out row and its two animations are parked here; AbilityDecide plays them when the
    // assist step is decided, so the mode picture stays up through that step.
    work->decide_anim[0] = ModeRow(work, 20);
    work->decide_anim[1] = int32_t(mode_decide_type[AuthType()][page]);
    work->decide_anim[2] = int32_t(mode_text_type[page]);
    // 7 and 13 are 3k + 1 for cases 2 and 4, here looped to fill the screen while the assist step
    // runs over it.
    sel_PlaySection(SEL_ANI_FRAME, ModeRow(work, k == 2 ? 7 : 13), 4, SPRANI_LOOP);
  } else {
    sel_EndGuide();
    PlayRowAs(SEL_ANI_FRAME, mode_decide_type[AuthType()][page], ModeRow(work, 20), 4, SPRANI_ONCE);
    PlayRowAs(SEL_ANI_MODE2, mode_text_type[page], ModeRow(work, 20), 9, SPRANI_ONCE);
  }
  disp_mode_sel_credit_switch = 0;
  ModePhase(work) = kModeLeave;
}

void ModeHandOver(evwork_sel_t* work) {
  const int32_t k = sel_ModeCase(work);
  const sel_mode_case_t result = sel_ModeCaseResult(k, Page(work));
  work->game_mode = int8_t(result.game_mode);
  work->course_ver = int8_t(result.course_ver);
  // Under setting 1 the cases 3 and 4 are what the extra credit opened, so it is spent here, once
  // the choice is final. Under setting 2 these cases are open without it and nothing is spent.
  if (mode_continuous == 1 && (k == 3 || k == 4)) CheckSpendCredit(CREDIT_SEQ_BUY1);
  ModePhase(work) = kModeDone;
  // The assist step's set-up goes on to the music for the other game modes.
  sel_HandOverSearch(work, SEL_ABILITYSEL);
  SetGameMode(result.game_mode);
  SetGameVer(game_ver_t(result.course_ver));
  // The results hold only the course sets 0, 1, 3 and 4, all of which have a single-race table, so
  // the -1 of sel_SingleStageTable cannot arise here.
  MakeStageTable(sel_SingleStageTable(result.course_ver));
  InitNormalStartUpTable();
}

// The list, the backdrop and its overlay flip to the other page.
void ModeFlip(evwork_sel_t* work, int32_t to_page) {
  // The page is switched before the parts start, so rows looked up from now on, such as the
  // backdrop after the flip, already belong to the new page.
  ModePage(work) = uint8_t(to_page);
  const bool forward = to_page == 1;
  // Both directions share one stretch of frames: to the second page 1110 to 1139 forwards, back to
  // the first 1139 to 1110 at rate -1.
  const long a = forward ? kModeFlipFirst : kModeFlipLast, b = forward ? kModeFlipLast : kModeFlipFirst;
  const float rate = forward ? 1.0f : -1.0f;
  sprani_set_play_rate(PlayFrames(SEL_ANI_FRAME, mode_sel_auth_back, 4, SPRANI_ONCE, a, b), rate);
  sprani_set_play_rate(PlayFrames(SEL_ANI_MODE2, kModeOverlay, 9, SPRANI_ONCE, a, b), rate);
  sprani_set_play_rate(PlayFrames(SEL_ANI_LIST, selcur.id, selcur.prio, SPRANI_ONCE, a, b), rate);
  selcur.id_shown = 0xFFFFFFFFu;
  disp_mode_sel_credit_switch = 0;
  // Holds back cursor, view button and backdrop in Sel_ModeSel_Ctrl until the list's flip has
  // ended; the time limit and a decision still count meanwhile.
  selcur.page_change = 1;
}

}  // namespace

// How many entries the list offers. For one driver under setting 1 it is 3 without the extra
// credit and 5 with it; for two drivers 1 and 2. Setting 2 gives the longer list at once, setting
// 0 the shorter one.
int32_t sel_ModeEntries(int32_t driver_count, int32_t continuous, bool extra_credit_in) {
  const bool more = continuous == 2 || (continuous == 1 && extra_credit_in);
  if (driver_count == 1) return more ? 2 : 1;
  return more ? 5 : 3;
}

// Turns the cursor into a case number 0 to 4, which picks rows, voice and result. The two-driver
// list has only cases 0 and 3, so its second entry jumps to 3; a cursor out of range goes to the
// nearest end.
int32_t sel_ModeCase(const evwork_sel_t* work) {
  const int32_t c = work->cursor < 0 ? 0 : work->cursor;
  if (TwoDrivers(work)) return c == 1 ? 3 : 0;
  return c > 4 ? 4 : c;
}

// Game mode, course set and voice of a case. The page adds 1 to the course set, and cases 3 and 4
// start from set 3 instead of 0: case 4 on the second page gives game mode 0, course set 4 and
// voice 17. An unknown case counts as case 0.
sel_mode_case_t sel_ModeCaseResult(int32_t k, int32_t page) {
  const int32_t p = page ? 1 : 0;
  switch (k) {
    case 1: return {2, p, kVoiceHeart};
    case 2: return {0, p, kVoiceTimeAttack};
    case 3: return {1, 3 + p, kVoiceMain};
    case 4: return {0, 3 + p, kVoiceTimeAttack};
    default: return {1, p, kVoiceMain};
  }
}

// Course set 2 has no table for a single race and gives -1 like any set out of range; a caller
// that can meet it must check before building the tables.
int32_t sel_SingleStageTable(int32_t course_ver) {
  switch (course_ver) {
    case 0: return 0;
    case 1: return 1;
    case 3: return 5;
    case 4: return 6;
    default: return -1;
  }
}

void pre_ModeSel_Init(evwork_sel_t* work) {
  // Must run before Sel_ModeSel_Init, which relies on the setting and the plate type read here and
  // does not fetch them again.
  mode_continuous = asgGetContinuousMode();
  if (mode_continuous >= 0 && mode_continuous <= 2)
    mode_auth_type = (TwoDrivers(work) ? 2 : 0) + (mode_continuous == 0 ? 0 : 1);
  std::memcpy(mode_decide_type, mode_decide_type_japan, sizeof mode_decide_type);
  // The transmission step may leave the list's handle to a part that freed itself once played:
  // it goes before any new part can take that slot.
  sel_DeleteHandle(SEL_ANI_LIST);
  // The intro takes frames 0 to 59 on all three parts; the list's own positions begin at 60, so
  // the frame-driven list carries on where the intro stops.
  PlayFrames(SEL_ANI_FRAME, mode_sel_auth_back, 4, SPRANI_ONCE, 0, 59);
  PlayFrames(SEL_ANI_MODE2, kModeOverlay, 9, SPRANI_ONCE, 0, 59);
  PlayFrames(SEL_ANI_LIST, ModeListId(work, CurrentEntries(work)), 7, SPRANI_ONCE, 0, 59);
  disp_mode_sel_credit_switch = 0;
  sel_RestartGuide(2);
  // Stays set until the intro has played; meanwhile Sel_ModeSel_Ctrl runs neither the time limit
  // nor the input.
  first_sel = 1;
}

void sel_SetModeBG(evwork_sel_t* work) {
  // Entry 3k of the page is the idle loop of the highlighted case.
  const int32_t row = ModeRow(work, 3 * sel_ModeCase(work));
  PlayRowAs(SEL_ANI_FRAME, mode_sel_auth_back, row, 4, SPRANI_LOOP);
  PlayRowAs(SEL_ANI_MODE2, kModeOverlay, row, 9, SPRANI_ONCE);
  disp_mode_sel_credit_switch = 1;
}

void Sel_ModeSel_Init(void* w) {
  evwork_sel_t* work = Work(w);
  work->flags &= uint8_t(~kSelFlagsStep);
  sel_input_count = 0;
  work->timer = kSelLimitMode;
  work->post_wait = 60;
  // Clears phase, page and requested page together, so the step starts on the first page with both
  // page bytes agreeing.
  std::memset(work->step_area, 0, 4);
  mode_list_started = 0;
  if (mode_continuous >= 0 && mode_continuous <= 2) {
    const int32_t n = CurrentEntries(work);
    // Starts with the ordinary plate. Where setting 1 calls for the list of three, the first pass
    // of Sel_ModeSel_Ctrl puts in that animation through SetListCount.
    sel_CurInit(work, n, kModeListBase, kModeListIdle, kModeListPage, mode_plate_type[AuthType()], 7);
  }
  work->cursor = work->prev_cursor = 0;
  work->course_ver = 0;
  SetSndQueue(kSoundModeEnter);
}

void Sel_ModeSel_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  // 1. Under setting 1 the list grows as soon as the extra credit is in.
  if (mode_continuous == 1 && !Decided(work)) {
    const int32_t n = CurrentEntries(work);
    // Stops at the decision, so that a credit arriving later cannot change the list under a choice
    // already made.
    SetListCount(work, n, ModeListId(work, n));
  }
  // 2. The backdrop follows the highlighted case once its part has played.
  if (!Decided(work) && !selcur.page_change && sel_Ended(SEL_ANI_FRAME)) {
    sel_SetModeBG(work);
    if (!mode_list_started) {
      // The list is handed to the cursor once only; later passes through here, after each move's
      // part, just bring the backdrop back to its idle loop.
      mode_list_started = 1;
      StartListFrameDriven(0.0f);
      SetSelMission(work->mission);
    }
    first_sel = 0;
  }
  // 3. Background, guide.
  const int32_t c = work->cursor;
  // The two-driver list's second entry is case 3, so both branches agree: 12 for cases 0 to 2, 11
  // for cases 3 and 4.
  if (TwoDrivers(work)) col_chk_bk = c == 1 ? 11 : 12;
  else col_chk_bk = c <= 2 ? 12 : 11;
  calc_anim_background();
  sel_CalcGuide();
  if (first_sel) return;

  if (Decided(work)) {
    if (ModePhase(work) == kModeChoose) {
      if (sel_Ended(SEL_ANI_FRAME)) ModeAfterDecision(work);
      return;
    }
    // After the hand-over the phase is done, and the step stays idle here instead of handing over
    // and spending again.
    if (ModePhase(work) != kModeLeave) return;
    const int32_t k = sel_ModeCase(work);
    // The time-attack cases go on at once: their backdrop is now a loop meant to run on under the
    // assist step, so there is no end to wait for.
    if (k != 2 && k != 4 && !sel_Ended(SEL_ANI_FRAME)) return;
    ModeHandOver(work);
    return;
  }

  // 4. Time limit and decision.
  sel_TimeLimit(work);
  // Asked before the cursor is read, so the entry decided is the one shown since the last frame
  // and a move made in this frame is dropped.
  if (sel_DecisionAsked(work)) {
    ModeDecide(work);
    return;
  }

  // 5. The list, or the page change.
  work->cursor_moved = 0;
  if (selcur.page_change) {
    if (!sel_Ended(SEL_ANI_LIST)) return;
    // The flip has ended on the frame next to this page's list, so the list can return to
    // following the cursor without a jump.
    StartListFrameDriven(Page(work) ? selcur.page : 0.0f);
    sel_SetModeBG(work);
    selcur.page_change = 0;
    return;
  }
  sel_CurMove(work, ModePageRequest(work), 0);
  if (selcur.input_wait == 0 && ViewEdge()) {
    selcur.input_wait = 9;
    ModePageRequest(work) = ModePageRequest(work) ? 0 : 1;
    // Continues the move codes: 1 and 2 are cursor moves, 3 is a flip to the second page and 4 one
    // back to the first.
    work->cursor_moved = ModePageRequest(work) ? 3 : 4;
  }

  // 6. What a move plays.
  const int32_t k = sel_ModeCase(work);
  // The case is taken after the move, so it is the entry arrived at that picks the part. Arriving
  // at case 2 with code 1 plays entry 7 forwards; arriving at case 1 with code 2 plays entry 5
  // backwards.
  switch (work->cursor_moved) {
    case 1:
      sel_PlaySection(SEL_ANI_FRAME, ModeRow(work, 3 * k + 1), 4, SPRANI_ONCE);
      break;
    case 2:
      sel_PlaySectionBackwards(SEL_ANI_FRAME, ModeRow(work, 3 * k + 2), 4, -1.0f);
      break;
    case 3:
    case 4:
      ModeFlip(work, work->cursor_moved == 3 ? 1 : 0);
      break;
    default:
      return;
  }
  SetSndQueue(kSoundListMove);
}

void Sel_ModeSel_Disp(void* w) {
  SetDefaultRenderState();
  draw_selector_world(Work(w));
  disp_mode_sel_credit();
}

void Sel_ModeSel_Dest(void*) {}

// ---------------------------------------------------------------------------------------------
// 3. Driving assist
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kVoiceAssistOff = 18, kVoiceAssistOn = 19;

// The move between the two choices runs on the title's handle; input waits for it.
int32_t ability_moving = 0;

int32_t AbilityIntroRow(int32_t choice) { return sel_AbilityRow(1 + choice); }
int32_t AbilityIdleRow(int32_t choice) { return sel_AbilityRow(3 + choice); }

// One section serves both directions: forwards at three times the speed to choice 1, backwards to
// choice 0. The idle part is removed, as the title's handle shows the change, and ability_moving
// holds further input until it is over.
void AbilityMove(evwork_sel_t* work, int32_t to) {
  work->prev_cursor = work->cursor;
  work->cursor = int8_t(to);
  sel_TwoChoice(work) = uint8_t(to);
  work->cursor_moved = 1;
  sel_DeleteHandle(SEL_ANI_ABILITY_CHOICE);
  if (to == 1) {
    sel_PlaySection(SEL_ANI_ABILITY_TITLE, sel_AbilityRow(5), 12, SPRANI_ONCE);
    sel_SetRate(SEL_ANI_ABILITY_TITLE, 3.0f);
  } else {
    sel_PlaySectionBackwards(SEL_ANI_ABILITY_TITLE, sel_AbilityRow(5), 12, -3.0f);
  }
  ability_moving = 1;
  SetSndQueue(kSoundMove);
}

void AbilityDecide(evwork_sel_t* work) {
  const int32_t choice = sel_TwoChoice(work) ? 1 : 0;
  work->ability = int8_t(choice);
  sel_QueueVoice(choice ? kVoiceAssistOn : kVoiceAssistOff);
  sel_PlaySection(SEL_ANI_ABILITY_TITLE, sel_AbilityRow(6 + choice), 12, SPRANI_ONCE);
  SetSndQueue(kSoundDecide);
  sel_EndGuide();
  work->timer = 0;
  work->flags |= kSelDecided;
  // The mode step's time-attack decision ends here.
  const sel_section_t* s = sel_Section(work->decide_anim[0]);
  // A negative row means that the mode step parked nothing, and then there is no picture to close.
  if (!s || work->decide_anim[0] < 0) return;
  // They free themselves once played: no handle is kept to a slot another part may take.
  PlayFrames(SEL_ANI_FRAME, uint32_t(work->decide_anim[1]), 4, SPRANI_ONCE_FREE, s->first, s->last);
  PlayFrames(SEL_ANI_MODE2, uint32_t(work->decide_anim[2]), 9, SPRANI_ONCE_FREE, s->first, s->last);
  // Only the records are dropped; the two parts play on and free themselves. Keeping the numbers
  // would let a later delete hit whatever part has taken the slot by then.
  sprani_idx_list[SEL_ANI_FRAME] = sprani_idx_list[SEL_ANI_MODE2] = -1;
}

}  // namespace

// Offsets within the car's block of eight rows: 1 and 2 intro, 3 and 4 idle, 5 the move, 6 and 7
// the decision, each pair for choice 0 and 1. Without a block, or with an offset outside 0 to 7,
// it gives -1.
int32_t sel_AbilityRow(int32_t i) {
  if (car_ability < 0 || i < 0 || i > 7) return -1;
  return car_ability + i;
}

void Sel_AbilitySel_Init(void* w) { sel_TwoChoiceInit(Work(w), &ability_moving); }

void Sel_AbilitySel_Ctrl(void* w) {
  static const sel_two_choice_t kStep = {SEL_ANI_ABILITY_TITLE, 12, AbilityIntroRow, AbilityIdleRow,
                                         AbilityMove, AbilityDecide, &ability_moving};
  evwork_sel_t* work = Work(w);
  // The shared two-choice control does the work through the callbacks in kStep; once it reports
  // the step over, the search for the next step starts at the music.
  if (sel_TwoChoiceCtrl(work, kStep)) sel_HandOverSearch(work, SEL_BGM);
}

void Sel_AbilitySel_Disp(void* w) { draw_selector_world(Work(w)); }
void Sel_AbilitySel_Dest(void*) {}

// ---------------------------------------------------------------------------------------------
// 4. Music and sound balance
// ---------------------------------------------------------------------------------------------

// Entries 7 and 15 stand for a random choice at Finish and preview the selection's own music.
const int32_t bgm_info[kSelBgms][7] = {
    {2, 21, 358, 359, 408, 360, 0},  {0, 19, 361, 362, 409, 363, 0},  {1, 20, 364, 365, 410, 366, 0},
    {3, 22, 367, 368, 411, 369, 0},  {4, 23, 370, 371, 412, 372, 0},  {5, 24, 373, 374, 413, 375, 0},
    {6, 25, 376, 377, 414, 378, 0},  {6, 16, 379, 380, 415, 381, 0},  {7, 26, 382, 383, 417, 384, 0},
    {8, 27, 385, 386, 418, 387, 0},  {9, 28, 388, 389, 419, 390, 0},  {10, 29, 391, 392, 420, 393, 0},
    {11, 30, 394, 395, 421, 396, 0}, {12, 31, 397, 398, 422, 399, 0}, {13, 32, 400, 401, 423, 402, 0},
    {13, 16, 403, 404, 424, 405, 0},
};
uint8_t store_bgm[20];
// Copied to and from the step area by two different sizes, its own and the step area's, so the two
// must stay equally long.
uint8_t store_vol[20];
int32_t last_player_chk = 0;
// The entries lie eight apart, which fits the eight offsets sel_AbilityRow accepts; those of the
// mph table are the same blocks moved up by 80, so 469 becomes 549.
const int32_t car_abili_disp[kSelCars] = {469, 501, 477, 509, 485, 493, 517, 453, 461, 525};
const int32_t car_abili_disp_mph[kSelCars] = {549, 581, 557, 589, 565, 573, 597, 533, 541, 605};
int32_t car_ability = -1;

int32_t sound_balance_disp_switch = 0;
int32_t sound_balance_flag = 0;
int32_t sound_balance_type = 2;

namespace {

constexpr uint32_t kBgmList = Ani(46, 40);
constexpr uint32_t kBgmFrame = Ani(46, 39);
constexpr uint32_t kBgmBalance = Ani(46, 80);
constexpr uint32_t kLinkWait = Ani(46, 75);
constexpr float kBgmListBase = 60.0f, kBgmListIdle = 30.0f, kBgmListPage = 740.0f;
// Each direction has its own stretch of 20 frames played forwards: 780 to 799 to the second page,
// 1520 to 1539 back. The second page's list then starts at 60 + 740 = 800, straight after its
// flip.
constexpr long kBgmFlipToSecond = 780, kBgmFlipToFirst = 1520, kBgmFlipFrames = 19;
constexpr int kBgmClosing = 416;
constexpr int kVoiceMusic = 43;
constexpr int32_t kWaitFrames = 30;
constexpr int32_t kBrakeHeld = 128;

enum : uint8_t { kBgmChoose = 0, kBgmClose = 1, kBgmWait = 2, kBgmDone = 3 };

// The list animation has been started frame-driven.
int32_t bgm_list_started = 0;

// Copied byte by byte because the step area is an array of bytes with no promise of alignment. The
// wait phase takes bytes 0 to 3 and the counter 8 to 11; page, request and leaving phase sit at
// 12, 14 and 15, which a new value must not overlap.
int32_t GetI32(const evwork_sel_t* w, int at) {
  int32_t v;
  std::memcpy(&v, w->step_area + at, 4);
  return v;
}
void SetI32(evwork_sel_t* w, int at, int32_t v) { std::memcpy(w->step_area + at, &v, 4); }
int32_t SubPhase(const evwork_sel_t* w) { return GetI32(w, 0); }
void SetSubPhase(evwork_sel_t* w, int32_t v) { SetI32(w, 0, v); }
int32_t Counter(const evwork_sel_t* w) { return GetI32(w, 8); }
void SetCounter(evwork_sel_t* w, int32_t v) { SetI32(w, 8, v); }
uint8_t& BgmPage(evwork_sel_t* w) { return w->step_area[12]; }
uint8_t& BgmPageRequest(evwork_sel_t* w) { return w->step_area[14]; }
uint8_t& Leaving(evwork_sel_t* w) { return w->step_area[15]; }

bool BrakeHeld() { return GetVolume(10) > kBrakeHeld; }

// Section word `i` of the entry under the cursor; -1 for an entry outside the menu.
int32_t BgmWord(const evwork_sel_t* w, int32_t i) {
  // The words used here are 1 the preview, 2 the move, 3 the idle loop and 4 the decision. i
  // itself is not checked and must be 0 to 6.
  const int32_t* rec = sel_BgmRecord(sel_BgmEntry(w));
  return rec ? rec[i] : -1;
}

int32_t Entrants() {
  const int32_t e = CommRace_GetEntryNodes();
  return e < 0 ? 0 : e > 4 ? 4 : e;
}

// Every other entrant has chosen its music (entrant indices stay within the link's four).
bool OthersHaveChosen() {
  // An entrant still at -1 has not chosen. The own place is skipped, so with nobody else in the
  // race the answer is true.
  const int32_t own = CommRace_GetPlayerCarID();
  for (int32_t i = 0; i < Entrants(); ++i) {
    if (i == own) continue;
    if (CommRace_GetSelBGM(i) == -1) return false;
  }
  return true;
}

void BgmDecide(evwork_sel_t* work) {
  const int32_t e = sel_BgmEntry(work);
  sel_DeleteHandle(SEL_ANI_LIST);
  sel_DeleteHandle(SEL_ANI_FRAME);
  work->bgm = int8_t(e);
  sel_PlaySection(SEL_ANI_FRAME, BgmWord(work, 4), 4, SPRANI_ONCE);
  sound_balance_disp_switch = 0;
  work->timer = 0;
  work->flags |= kSelDecided;
  sel_QueueVoice(kVoiceMusic + e);
  SetSndQueue(kSoundDecide);
  // The game version is set only for course sets 0 to 4; any other value leaves it as it was.
  if (work->course_ver >= 0 && work->course_ver <= 4) SetGameVer(game_ver_t(work->course_ver));
  const int32_t table = sel_BgmStageTable(work->course_ver, Versus());
  // Reached, for example, by course set 2 outside a versus race. The decision itself already
  // stands, so the step still goes on, with the tables it had.
  if (table < 0) {
    std::printf("Sel_Bgm: course set %d has no stage table; the tables stay as they are\n", work->course_ver);
    return;
  }
  MakeStageTable(table);
}

// After the decision: the closing part, then in a linked race the wait for the others.
void BgmLeave(evwork_sel_t* work) {
  // Runs once a frame after the decision. A return stays in the step, while a break falls out of
  // the switch to the hand-over at the end, so each new case must choose between them on purpose.
  switch (Leaving(work)) {
    case kBgmChoose:
      if (!sel_Ended(SEL_ANI_FRAME)) return;
      sel_EndGuide();
      sel_PlaySection(SEL_ANI_FRAME, kBgmClosing, 4, SPRANI_ONCE);
      Leaving(work) = kBgmClose;
      return;
    case kBgmClose:
      if (!sel_Ended(SEL_ANI_FRAME)) return;
      Leaving(work) = kBgmWait;
      // With fewer than two entrants there is nobody to wait for, and the hand-over follows in the
      // same frame.
      if (Entrants() < 2) break;
      SetSelBgmKind(work->bgm);
      // The last cabinet to choose has nobody to wait for but the link itself.
      if (last_player_chk && OthersHaveChosen()) SetSubPhase(work, 2);
      last_player_chk = 0;
      return;
    case kBgmWait:
      if (Entrants() < 2) break;
      switch (SubPhase(work)) {
        case 0:
          PlayFrames(SEL_ANI_COURSE_WAIT, kLinkWait, 12, SPRANI_ONCE, 0, 30);
          SetCounter(work, 0);
          SetSubPhase(work, 1);
          return;
        case 1:
          // Counts the 30 frames of the waiting picture's opening before its loop, frames 31 to
          // 60, takes over.
          SetCounter(work, Counter(work) + 1);
          if (Counter(work) < kWaitFrames) return;
          PlayFrames(SEL_ANI_COURSE_WAIT, kLinkWait, 12, SPRANI_LOOP, 31, 60);
          SetSubPhase(work, 2);
          return;
        case 2:
          // The one wait without a limit of its own: the step stays here until the link reports
          // completion.
          if (!CommMatching_Completion()) return;
          SetCounter(work, 0);
          SetSubPhase(work, 3);
          return;
        case 3:
          SetCounter(work, Counter(work) + 1);
          if (Counter(work) < kWaitFrames) return;
          SetSubPhase(work, 4);
          break;
        default:
          break;
      }
      break;
    default:
      return;
  }
  // No case handles this phase, so later calls return at once and the hand-over happens only once.
  Leaving(work) = kBgmDone;
  sel_HandOverSearch(work, SEL_FINISH);
  adxPlay(0, 16, 1);
}

// The page flips: the list and the frame play the flip once.
void BgmFlip(int32_t to_page) {
  const long first = to_page ? kBgmFlipToSecond : kBgmFlipToFirst;
  PlayFrames(SEL_ANI_LIST, selcur.id, selcur.prio, SPRANI_ONCE, first, first + kBgmFlipFrames);
  PlayFrames(SEL_ANI_FRAME, kBgmFrame, 4, SPRANI_ONCE, first, first + kBgmFlipFrames);
  selcur.id_shown = 0xFFFFFFFFu;
  sound_balance_disp_switch = 0;
  selcur.page_change = 1;
}

}  // namespace

const int32_t* sel_BgmRecord(int32_t entry) {
  return entry >= 0 && entry < kSelBgms ? bgm_info[entry] : nullptr;
}

// Each page holds eight entries: cursor 2 on the second page is entry 10.
int32_t sel_BgmEntry(const evwork_sel_t* work) { return work->cursor + (work->step_area[12] ? 8 : 0); }
int32_t sel_BgmLeavingPhase(const evwork_sel_t* work) { return work->step_area[15]; }
int32_t sel_BgmWaitPhase(const evwork_sel_t* work) { return GetI32(work, 0); }

// A versus race has a table for every course set 0 to 4, a single race has none for 2: set 3 gives
// 8 in versus and 5 alone. Anything without a table gives -1.
int32_t sel_BgmStageTable(int32_t course_ver, bool versus) {
  if (versus) {
    static const int32_t kVersus[5] = {3, 4, 2, 8, 9};
    return course_ver >= 0 && course_ver < 5 ? kVersus[course_ver] : -1;
  }
  return sel_SingleStageTable(course_ver);
}

void Sel_Bgm_Init(void* w) {
  evwork_sel_t* work = Work(w);
  work->flags &= uint8_t(~kSelFlagsStep);
  sel_arrow_flag = 3;
  // The first visit sets everything up; a return restores the kept step area and leaves the
  // remaining time as it is, so going to another step and back does not win a new time limit here.
  if (!work->bgm_visited) {
    sel_input_count = 0;
    sel_CurInit(work, 8, kBgmListBase, kBgmListIdle, kBgmListPage, kBgmList, 7);
    work->cursor = work->prev_cursor = 0;
    std::memset(work->step_area, 0, 16);
    work->timer = kSelLimitLong;
    work->post_wait = 60;
    work->bgm_visited = 1;
    bgm_fade.req = bgm_info[0][1];
    bgm_list_started = 0;
  } else {
    std::memcpy(work->step_area, store_bgm, sizeof work->step_area);
    // The cursor is worked out from the list's position, which survived the absence, and held
    // within 0 to 7. The span is replaced by 1 when it is not positive, to avoid dividing by zero.
    int32_t c = int32_t(selcur.pos / (selcur.span > 0.0f ? selcur.span : 1.0f));
    c = c < 0 ? 0 : c > 7 ? 7 : c;
    work->cursor = work->prev_cursor = int8_t(c);
    sel_RestartGuide(1);
  }
  sound_balance_disp_switch = 0;
  sound_balance_flag = 0;
  sound_balance_type = 2;
}

void Sel_Bgm_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  const bool decided = Decided(work);
  // The balance in force and its preview: the engine sounds while the brake is held. The preview
  // stream's level comes first, so that the silence between two previews holds.
  SetSelSoundBalance(work->sound_balance);
  TestSoftwareVolume(GetSelSoundBalance(), bgm_fade.now, BrakeHeld() && !decided ? 1 : 0);

  if (!decided && !selcur.page_change && sel_Ended(SEL_ANI_FRAME)) {
    sel_PlaySection(SEL_ANI_FRAME, BgmWord(work, 3), 4, SPRANI_LOOP);
    if (!bgm_list_started) {
      bgm_list_started = 1;
      StartListFrameDriven(BgmPage(work) ? selcur.page : 0.0f);
    }
    sound_balance_disp_switch = 1;
    first_sel = 0;
  }
  sel_CalcGuide();
  calc_bgm_ctrl();
  if (first_sel) return;

  if (decided) {
    // Once the hand-over is flagged nothing more may run here, or the search for the next step
    // would be made again.
    if (!(work->flags & kSelHandOver)) BgmLeave(work);
    return;
  }

  calc_anim_background();
  work->cursor_moved = 0;
  if (selcur.page_change) {
    if (sel_Ended(SEL_ANI_LIST)) {
      StartListFrameDriven(BgmPage(work) ? selcur.page : 0.0f);
      selcur.page_change = 0;
    }
  } else {
    sel_CurMove(work, BgmPageRequest(work), 1);
    if (selcur.input_wait == 0 && ViewEdge()) {
      selcur.input_wait = 9;
      BgmPageRequest(work) = BgmPageRequest(work) ? 0 : 1;
      // The page byte changes at once, so sel_BgmEntry and the preview below already mean the new
      // page while the flip is still to play.
      BgmPage(work) = BgmPageRequest(work);
      work->cursor_moved = BgmPageRequest(work) ? 3 : 4;
    }
  }
  switch (work->cursor_moved) {
    case 1:
    case 2:
      // Unlike the mode step, both directions play the same section, that of the entry arrived at.
      sel_PlaySection(SEL_ANI_FRAME, BgmWord(work, 2), 4, SPRANI_ONCE);
      break;
    case 3:
    case 4:
      BgmFlip(work->cursor_moved == 3 ? 1 : 0);
      break;
    default:
      break;
  }
  if (work->cursor_moved >= 1 && work->cursor_moved <= 4) {
    // Asks for the preview of the entry now under the cursor; a flip counts too, since it moves
    // the choice by eight entries. From entry 2 to entry 10 the request goes from 20 to 28.
    bgm_fade.req = BgmWord(work, 1);
    SetSndQueue(kSoundBgmMove);
  }

  sel_TimeLimit(work);
  // Comes after the move, the other way round from the mode step, so a decision takes the entry
  // reached in this very frame.
  if (sel_DecisionAsked(work)) BgmDecide(work);
}

void sound_balance_disp(evwork_sel_t* work) {
  (void)work;
  // Off during a page flip, before the intro has ended and after the decision, so the balance
  // cannot be changed then either.
  if (!sound_balance_disp_switch) return;
  if (BrakeHeld()) {
    sound_balance_flag = 1;
    selcur.lever_latch = 1;
    // Shifting down goes round 1, 3, 2 and back to 1; shifting up goes 1, 2, 3 and back to 1.
    if (SwitchOn(SW_SHIFT_DOWN)) sound_balance_type = sound_balance_type == 1 ? 3 : sound_balance_type == 3 ? 2 : 1;
    else if (SwitchOn(SW_SHIFT_UP)) sound_balance_type = sound_balance_type == 1 ? 2 : sound_balance_type == 2 ? 3 : 1;
    // The display counts from 1 and the stored balance from 0, so type 2 is kept as 1.
    // Sel_Bgm_Ctrl puts the stored value in force on its next run.
    if (work) work->sound_balance = int8_t(sound_balance_type - 1);
  } else {
    sound_balance_flag = 0;
  }
  sprani_play_ae_auth(kBgmBalance, 0.0f, 0.0f, 10, sound_balance_flag ? sound_balance_type : 0);
}

void Sel_Bgm_Disp(void* w) {
  evwork_sel_t* work = Work(w);
  sound_balance_disp(work);
  // Past the decision's own part the selector world is no longer drawn, only the icon.
  if (Leaving(work) == kBgmChoose) draw_selector_world(work);
  else DispPoNhIconInSelector();
}

void Sel_Bgm_Dest(void*) {
  CabinetLampBlink(0x24, 2);
  // Ends the volume preview that Sel_Bgm_Ctrl renews each frame.
  TestSoftwareVolumeEnd();
}

// ---------------------------------------------------------------------------------------------
// 5. Sound balance as a step
// ---------------------------------------------------------------------------------------------

// Shaped like the music menu's records: the balance, no preview, move, idle loop, decision and a
// further section.
const int32_t vol_info[3][7] = {
    {0, -1, 442, 443, 450, 444, 0},
    {1, -1, 445, 446, 451, 447, 0},
    {2, -1, 448, 449, 452, 447, 0},
};

namespace {

uint8_t& VolChoice(evwork_sel_t* w) { return w->step_area[0]; }
uint8_t& VolDecided(evwork_sel_t* w) { return w->step_area[1]; }
uint8_t& VolLeaving(evwork_sel_t* w) { return w->step_area[2]; }
// Keeps the choice within the three records of vol_info whatever the cursor holds.
int32_t VolOf(const evwork_sel_t* w) { return w->cursor < 0 ? 0 : w->cursor > 2 ? 2 : w->cursor; }
int32_t vol_moving = 0;

}  // namespace

void Sel_Vol_Init(void* w) {
  evwork_sel_t* work = Work(w);
  work->flags &= uint8_t(~kSelFlagsStep);
  std::memcpy(work->step_area, store_vol, sizeof work->step_area);
  const int32_t h = handle_volume();
  // The wheel's side at entry picks the start: negative 0, centred 1, positive 2. It replaces the
  // choice restored from store_vol.
  const int32_t choice = h > 0 ? 2 : h < 0 ? 0 : 1;
  work->cursor = work->prev_cursor = int8_t(choice);
  VolChoice(work) = uint8_t(choice);
  // The copy is stored after a decision, with both marks set; without clearing them a second visit
  // would leave at once.
  VolDecided(work) = 0;
  VolLeaving(work) = 0;
  vol_moving = 0;
  first_sel = 1;
}

void Sel_Vol_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (work->flags & kSelHandOver) return;
  if (VolLeaving(work)) {
    if (!sel_Ended(SEL_ANI_VOL_TITLE) || !sel_Ended(SEL_ANI_VOL_CHOICE)) return;
    // Leaving by the brake does not set the decided mark, so the stored copy keeps the last real
    // decision. Either way the step returns to the music.
    if (VolDecided(work)) std::memcpy(store_vol, work->step_area, sizeof store_vol);
    sel_HandOverSearch(work, SEL_BGM);
    return;
  }
  const int32_t c = VolOf(work);
  if (sel_Ended(SEL_ANI_VOL_TITLE) && sel_Ended(SEL_ANI_VOL_CHOICE)) {
    vol_moving = 0;
    sel_PlaySection(SEL_ANI_VOL_CHOICE, vol_info[c][3], 9, SPRANI_LOOP);
    // At either end only one arrow value remains: 1 at choice 0, 2 at choice 2, and 3 between
    // them.
    sel_arrow_flag = c == 0 ? 1 : c == 2 ? 2 : 3;
    first_sel = 0;
  }
  calc_anim_background();
  sel_CalcGuide();
  if (first_sel) return;

  sel_TimeLimit(work);
  if (sel_DecisionAsked(work)) {
    work->sound_balance = int8_t(c);
    VolChoice(work) = uint8_t(c);
    VolDecided(work) = 1;
    VolLeaving(work) = 1;
    sel_DeleteHandle(SEL_ANI_VOL_TITLE);
    sel_PlaySection(SEL_ANI_VOL_CHOICE, vol_info[c][4], 9, SPRANI_ONCE);
    work->timer = 0;
    work->flags |= kSelDecided;
    SetSndQueue(kSoundDecide);
    return;
  }
  if (VolumeSwitch(10)) {
    // The brake leaves without a decision: the title backwards.
    VolLeaving(work) = 1;
    sel_DeleteHandle(SEL_ANI_VOL_CHOICE);
    sel_PlaySectionBackwards(SEL_ANI_VOL_TITLE, 441, 9, -1.0f);
    return;
  }
  work->cursor_moved = 0;
  // Holds back only the next move; the time limit, the decision and the brake above still work
  // while a move is playing.
  if (vol_moving) return;
  int32_t r = handleInputScan(8, 1);
  // The lever is asked only when the wheel gave nothing, so one frame moves the choice by one
  // device at most.
  if (r == 0) r = sel_LeverEdge();
  const int32_t to = c + r;
  // The choice does not wrap: a step beyond 0 or 2 is ignored, without sound or animation.
  if (r == 0 || to < 0 || to > 2) return;
  work->prev_cursor = int8_t(c);
  work->cursor = int8_t(to);
  VolChoice(work) = uint8_t(to);
  work->cursor_moved = r > 0 ? 1 : 2;
  sel_DeleteHandle(SEL_ANI_VOL_TITLE);
  // The section belongs to the higher of the two choices: from 1 to 2 it plays row 448 forwards,
  // from 2 to 1 the same row backwards, at three times the speed both ways.
  if (r > 0) {
    sel_PlaySection(SEL_ANI_VOL_CHOICE, vol_info[to][2], 9, SPRANI_ONCE);
    sel_SetRate(SEL_ANI_VOL_CHOICE, 3.0f);
  } else {
    sel_PlaySectionBackwards(SEL_ANI_VOL_CHOICE, vol_info[c][2], 9, -3.0f);
  }
  vol_moving = 1;
  SetSndQueue(kSoundBgmMove);
}

void Sel_Vol_Disp(void* w) { draw_selector_world(Work(w)); }
void Sel_Vol_Dest(void*) {}

// ---------------------------------------------------------------------------------------------
// 6. Name entry and car rank
// ---------------------------------------------------------------------------------------------

namespace {

// After a decision or a time-out: the short wait, then the next index without a set-up.
void WaitThenNext(evwork_sel_t* work) {
  if (!(work->flags & (kSelDecided | kSelTimeOut)) || (work->flags & kSelHandOver)) return;
  // Counting starts in the frame of the decision itself, so a wait of 60 hands over on the 60th
  // call.
  if (work->post_wait > 0) --work->post_wait;
  if (work->post_wait > 0) return;
  // Takes the next index directly instead of searching by step as the other steps do; the
  // hand-over flag then stops this function from advancing again.
  work->index = int8_t(work->index + 1);
  work->flags |= kSelHandOver;
}

}  // namespace

void Sel_NameEntry_Init(void* w) {
  evwork_sel_t* work = Work(w);
  work->flags &= uint8_t(~kSelFlagsStep);
  work->timer = kSelLimitName;
  work->post_wait = 60;
}

void Sel_NameEntry_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  // Written each frame, so whatever the name held before is replaced; it needs room for five bytes
  // with the closing zero.
  std::memcpy(work->name, "ABCD", 5);
  if (!(work->flags & (kSelDecided | kSelTimeOut)) && (SwitchOn(SW_START) || VolumeSwitch(9))) {
    work->timer = 0;
    work->flags |= kSelDecided;
    SetSndQueue(kSoundDecide);
  }
  // Comes after the button check, so a press in the last frame is taken as a decision before the
  // limit is looked at.
  sel_TimeLimit(work);
  WaitThenNext(work);
}

void Sel_NameEntry_Disp(void*) {}
void Sel_NameEntry_Dest(void*) {}

void Sel_CarRank_Init(void* w) {
  evwork_sel_t* work = Work(w);
  work->flags &= uint8_t(~kSelFlagsStep);
  work->timer = kSelLimitShort;
  work->post_wait = 60;
}

void Sel_CarRank_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (!(work->flags & (kSelDecided | kSelTimeOut)) && SwitchOn(SW_START)) {
    work->timer = 0;
    work->flags |= kSelDecided;
  }
  sel_TimeLimit(work);
  work->car_rank = 0;
  WaitThenNext(work);
}

void Sel_CarRank_Disp(void*) {}
void Sel_CarRank_Dest(void*) {}
