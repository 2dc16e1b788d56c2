// The transmission step (automatic or manual), the course-set vote of a linked race, the shortcut
// step that starts a game again with the last game's settings, the hidden command that opens it,
// and the route step that no list reaches.
//
// Sections:
//   1. shared helpers
//   2. transmission
//   3. course-set vote
//   4. shortcut and its hidden command
//   5. route and goal
#include "select/sel_mission.h"

#include <cstdio>

#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/credit.h"
#include "cabinet/io.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "render/scnenv.h"
#include "render/xmtset.h"
#include "select/sel_car.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"

// ---------------------------------------------------------------------------------------------
// 1. Shared helpers
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t Ani(uint32_t set, uint32_t n) { return set * 65536u + n; }

constexpr uint32_t kSoundMove = 0x10004;
constexpr uint32_t kSoundDecide = 0x10034;

evwork_sel_t* Work(void* w) { return static_cast<evwork_sel_t*>(w); }
bool Versus() { return GetGameMode() == 3; }
bool Twin() { return CabinetCtrl_IsTwinSteer() != 0; }

// This cabinet's node id, 0 to 3 (0 when the link gives another).
int32_t OwnNode() {
  const int32_t node = CommRace_GetNodeID(CommRace_GetPlayerCarID());
  return node >= 0 && node < 4 ? node : 0;
}

// Kept to 0 to 4, so the loops over entrants stay within four cabinets: a report of -1 gives no
// passes and 7 gives four.
int32_t Entrants() {
  const int32_t e = CommRace_GetEntryNodes();
  return e < 0 ? 0 : e > 4 ? 4 : e;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Transmission
// ---------------------------------------------------------------------------------------------

namespace {

// The intro, idle and decide values are the first of a pair, with the choice added: intro 112 or
// 113, idle 114 or 115, decide 117 or 118. Here 0 is automatic and 1 is manual.
constexpr int kMissionTitle = 111, kMissionIntro = 112, kMissionIdle = 114, kMissionDecide = 117;
constexpr int kMissionMoveFirst = 90, kMissionMoveLast = 119;
// Entries of the voice table: automatic and manual.
constexpr int kVoiceAutomatic = 12, kVoiceManual = 13;

// The move between the two choices runs on the title's handle; input waits for it.
int32_t mission_moving = 0;

int32_t MissionIntroRow(int32_t choice) { return kMissionIntro + choice; }
int32_t MissionIdleRow(int32_t choice) { return kMissionIdle + choice; }

// Stores the new choice at once and then shows the move. The same 30 frames serve both ways: 90 to
// 119 at rate 3 towards manual, and the swapped range at rate -3 towards automatic.
void MissionMove(evwork_sel_t* work, int32_t to) {
  work->prev_cursor = work->cursor;
  work->cursor = int8_t(to);
  sel_TwoChoice(work) = uint8_t(to);
  work->cursor_moved = 1;
  sel_DeleteHandle(SEL_ANI_MISSION_CHOICE);
  sel_DeleteHandle(SEL_ANI_MISSION_TITLE);
  const long h = to == 1 ? sprani_add_list_section(Ani(46, 79), 8, SPRANI_ONCE, kMissionMoveFirst, kMissionMoveLast)
                         : sprani_add_list_section(Ani(46, 79), 8, SPRANI_ONCE, kMissionMoveLast, kMissionMoveFirst);
  sprani_idx_list[SEL_ANI_MISSION_TITLE] = int32_t(h);
  sprani_set_play_rate(h, to == 1 ? 3.0f : -3.0f);
  // Set after the new animation is in the title's slot; the shared two-choice code gets this flag
  // by pointer through kStep.
  mission_moving = 1;
  SetSndQueue(kSoundMove);
}

void MissionDecide(evwork_sel_t* work) {
  const int32_t choice = sel_TwoChoice(work) ? 1 : 0;
  work->mission = int8_t(choice);
  sel_QueueVoice(choice ? kVoiceManual : kVoiceAutomatic);
  sel_DeleteHandle(SEL_ANI_MISSION_CHOICE);
  sel_PlaySection(SEL_ANI_MISSION_TITLE, kMissionDecide + choice, 8, SPRANI_ONCE);
  work->timer = 0;
  work->flags |= kSelDecided;
  SetSndQueue(kSoundDecide);
  sel_EndGuide();
  // The car list's frame shows the chosen car once more, unless link play fixed the car.
  if (Versus() && asgGetVsCarSelect() == 0) return;
  // work->car indexes car_info below, so a value outside the menu must leave before that. The
  // decision itself is already recorded by then; only the picture is dropped.
  if (work->car < 0 || work->car >= kSelCars) {
    std::printf("Sel_Mission: car %d is no menu entry; its picture is not shown\n", work->car);
    return;
  }
  sel_DeleteHandle(SEL_ANI_CAR_MARK0);
  // In a versus race the animation depends on the cabinet's node. OwnNode keeps the index within 0
  // to 3.
  const uint32_t id = Versus() ? vs_auth_decide_table[OwnNode()] : Ani(46, 26);
  sel_PlaySectionAs(SEL_ANI_LIST, id, sel::car_info[work->car][5], 4, SPRANI_ONCE_FREE);
}

}  // namespace

// Agrees with sel_ContinentalStageTable for sets 0 to 4, for example set 0 gives table 3 and set 1
// gives table 4. It differs for other values: this one answers -1, which makes Sel_Mission_Init
// leave the tables alone, while the other falls back to 3.
int32_t sel_VersusStageTable(int32_t course_ver) {
  static const int32_t kTable[5] = {3, 4, 2, 5, 6};
  return course_ver >= 0 && course_ver < 5 ? kTable[course_ver] : -1;
}

void Sel_Mission_Init(void* w) {
  evwork_sel_t* work = Work(w);
  sel_TwoChoiceInit(work, &mission_moving);
  // A single game builds no stage table in this step, so its tables pass through unchanged.
  if (!Versus()) return;
  const int32_t table = sel_VersusStageTable(work->course_ver);
  if (table < 0) {
    std::printf("Sel_Mission: course set %d has no stage table; the tables stay as they are\n", work->course_ver);
    return;
  }
  // The start-up table is set up after the stage table, the same order as in Sel_ShortCut_Init.
  MakeStageTable(table);
  InitNormalStartUpTable();
}

void Sel_Mission_Ctrl(void* w) {
  static const sel_two_choice_t kStep = {SEL_ANI_MISSION_TITLE, 8, MissionIntroRow, MissionIdleRow,
                                         MissionMove, MissionDecide, &mission_moving};
  evwork_sel_t* work = Work(w);
  // The route onward depends on the mode: a versus race goes straight to the music step, a single
  // game to the mode step.
  if (sel_TwoChoiceCtrl(work, kStep)) sel_HandOverSearch(work, Versus() ? SEL_BGM : SEL_MODESEL);
}

void Sel_Mission_Disp(void* w) { draw_selector_world(Work(w)); }
void Sel_Mission_Dest(void*) {}

// ---------------------------------------------------------------------------------------------
// 3. Course-set vote
// ---------------------------------------------------------------------------------------------

int32_t continuous_mode = 0;
// A value of 1 picks the second row of stage_sel_type and the last five icon places; another value
// picks the first row and the first five.
int32_t continental_auth_type = 0;
// Each row is indexed by use, with p the position 0 to 4: 2p is the move between p - 1 and p, 1 +
// 2p the idle loop, 10 + p the decision, 15 + p the loop after voting and 20 + p the exit. In the
// first row positions 3 and 4 share the sections of 1 and 2.
const int32_t stage_sel_type[2][25] = {
    {249, 250, 251, 252, 253, 254, 251, 252, 253, 254, 255, 256, 257, 256, 257, 258, 259, 260, 259, 260, 261, 262,
     263, 262, 263},
    {264, 265, 266, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 285,
     286, 287, 288},
};
// Gates the entrants' icons, the credit mask and the caution together. It goes on when the first
// idle loop starts and off when the result starts to leave.
int32_t disp_support_2d_switch = 0;
// Maps the place on screen to the course set: position 0 is set 2, position 1 is set 0, position 2
// is set 1. The cursor works in positions while link play, the stage tables and work->course_ver
// use sets, so values must be converted between them.
const int32_t sel_course_of_position[5] = {2, 0, 1, 3, 4};
// Indexed by vote + 5 * type, where the vote is a course set and not a position. Set 2 in the
// first group is entry 2, at x 41, y 363.
const int32_t other_icon_location[10][2] = {
    {331, 290}, {491, 290}, {41, 363}, {331, 290}, {491, 290},
    {321, 265}, {401, 265}, {41, 363}, {481, 265}, {561, 265},
};

namespace {

constexpr int kResultFirst = 291;  // result sections by position: 291 + 2p, then 292 + 2p
constexpr uint32_t kWaitMark = Ani(46, 75);

enum : int32_t { kPhaseChoose, kPhaseVoted, kPhaseWaiting, kPhaseDecided, kPhaseResult, kPhaseLeave, kPhaseDone };

// The decided set, taken at phase 3 and used until the hand-over.
int32_t continental_decided = 2;

// The phase is split over two bytes, low byte first, and sel_ContinentalPhase joins them in the
// same order.
void SetPhase(evwork_sel_t* w, int32_t phase) {
  w->step_area[0] = uint8_t(phase & 0xFF);
  w->step_area[1] = uint8_t(phase >> 8 & 0xFF);
}
// The byte is read back as signed and clamped to 0 to 4, so it can index sel_course_of_position
// without a further check.
int32_t Position(const evwork_sel_t* w) {
  const int32_t p = int8_t(w->step_area[2]);
  return p < 0 ? 0 : p > 4 ? 4 : p;
}
void SetPosition(evwork_sel_t* w, int32_t p) { w->step_area[2] = uint8_t(int8_t(p)); }
int32_t Row(int32_t i) {
  const int32_t type = continental_auth_type == 1 ? 1 : 0;
  return i >= 0 && i < 25 ? stage_sel_type[type][i] : -1;
}
bool ExtraCreditIn() { return getCreditStatus(CREDIT_SEQ_BUY1) == 2; }

// The decided set as link play gives it, kept to the five sets: another value takes this
// cabinet's own vote.
int32_t DecidedCourse(const evwork_sel_t* work) {
  const int32_t d = GetContinentalCourse();
  if (d >= 0 && d < 5) return d;
  const int32_t own = sel_course_of_position[Position(work)];
  std::printf("Sel_Continental: link play decided course set %d, which is none; this cabinet's vote %d "
              "is taken\n",
              d, own);
  return own;
}

// Entrant i's vote and node id when both can place a mark; false otherwise.
bool OtherVote(int32_t i, int32_t* vote, int32_t* node) {
  // The outputs are written only after this check passes, so a caller may read them only when the
  // function returns true.
  if (!CheckContinentalCourseOfOthers(i)) return false;
  *vote = GetContinentalCourseOfOthers(i);
  *node = CommRace_GetNodeID(i);
  return *vote >= 0 && *vote < 5 && *node >= 0 && *node < 4;
}

}  // namespace

// The inverse of sel_course_of_position: set 0 is at position 1 and set 2 at position 0. Anything
// outside the five sets gives -1.
int32_t sel_PositionOfCourse(int32_t course_ver) {
  for (int32_t p = 0; p < 5; ++p)
    if (sel_course_of_position[p] == course_ver) return p;
  return -1;
}

int32_t sel_ContinentalStageTable(int32_t course_ver) {
  switch (course_ver) {
    case 1: return 4;
    case 2: return 2;
    case 3: return 5;
    case 4: return 6;
    default: return 3;
  }
}

int32_t sel_ContinentalPhase(const evwork_sel_t* w) { return w->step_area[0] | w->step_area[1] << 8; }
int32_t sel_ContinentalPosition(const evwork_sel_t* w) { return Position(w); }

// Gives the last position the cursor may reach. Mode 2 opens all five, mode 1 does so only with
// the extra credit in, and otherwise the limit is 2, which leaves sets 2, 0 and 1. Ctrl asks again
// on each pass, so a credit put in during the vote widens the choice at once.
int32_t sel_ContinentalHighest() {
  if (continuous_mode == 2 || (continuous_mode == 1 && ExtraCreditIn())) return 4;
  return 2;
}

void Sel_Continental_Init(void* w) {
  evwork_sel_t* work = Work(w);
  SetPhase(work, kPhaseChoose);
  SetPosition(work, 0);
  work->course_ver = -1;
  work->timer = kSelLimitShort;
  work->post_wait = 60;
  // Link play is told the starting choice too, so the set it holds matches position 0 before the
  // player has moved.
  SetContinentalCourse(sel_course_of_position[0]);
  work->flags &= uint8_t(~kSelFlagsStep);
  sel_RestartGuide(0);
  menu_flg = 1;
  ani_timer = 0;
  continental_decided = sel_course_of_position[0];
}

void Sel_Continental_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  const int32_t highest = sel_ContinentalHighest();
  const int32_t phase = sel_ContinentalPhase(work);
  int32_t p = Position(work);

  // Runs after the opening and after each move: when the title's animation ends, the idle loop of
  // the current position takes over. At position 3 that is entry 7, section 252 in the first row
  // or 271 in the second.
  if (!(work->flags & kSelDecided) && phase == kPhaseChoose && sel_Ended(SEL_ANI_COURSE_TITLE)) {
    sel_PlaySection(SEL_ANI_COURSE_TITLE, Row(1 + 2 * p), 5, SPRANI_LOOP);
    first_sel = 0;
    disp_support_2d_switch = 1;
  }
  col_chk_bk = p <= 2 ? 12 : 11;
  sel_CalcGuide();
  calc_anim_background();
  if (first_sel) return;

  switch (phase) {
    case kPhaseChoose: {
      sel_TimeLimit(work);
      // The decision is tested before the lever, so a move made in the same pass is ignored and
      // the vote is for the position already shown.
      if (sel_DecisionAsked(work)) {
        sel_PlaySection(SEL_ANI_COURSE_TITLE, Row(10 + p), 5, SPRANI_ONCE);
        SetSndQueue(kSoundDecide);
        VoteContinentalCourse(sel_course_of_position[p]);
        SetPhase(work, kPhaseVoted);
        work->timer = 0;
        work->flags |= kSelDecided;
        break;
      }
      int32_t r = handleInputScan(8, 1);
      if (r == 0) r = sel_LeverEdge();
      // The cursor stops at both ends: at position 2 with a limit of 2, a further step right
      // changes nothing.
      if (r == 1 && p < highest) {
        ++p;
        SetPosition(work, p);
        sel_PlaySection(SEL_ANI_COURSE_TITLE, Row(2 * p), 5, SPRANI_ONCE);
        sel_SetRate(SEL_ANI_COURSE_TITLE, 1.5f);
        SetContinentalCourse(sel_course_of_position[p]);
        SetSndQueue(kSoundMove);
      } else if (r == -1 && p > 0) {
        --p;
        SetPosition(work, p);
        // Going back replays the section that led forward, in reverse. From 3 to 2, p is already 2
        // here, so entry 2 * 3 = 6 is used, the one the move from 2 to 3 played.
        sel_PlaySectionBackwards(SEL_ANI_COURSE_TITLE, Row(2 * (p + 1)), 5, -1.5f);
        SetContinentalCourse(sel_course_of_position[p]);
        SetSndQueue(kSoundMove);
      }
      break;
    }
    case kPhaseVoted: {
      if (!sel_Ended(SEL_ANI_COURSE_TITLE)) break;
      sel_PlaySection(SEL_ANI_COURSE_TITLE, Row(15 + p), 5, SPRANI_LOOP);
      bool waiting = false;
      const int32_t own = CommRace_GetPlayerCarID();
      // The wait mark starts only if another entrant has yet to vote. This cabinet is skipped, as
      // its own vote went out in the phase before.
      for (int32_t i = 0; i < Entrants(); ++i)
        if (i != own && !CheckContinentalCourseOfOthers(i)) waiting = true;
      sel_DeleteHandle(SEL_ANI_COURSE_WAIT);
      if (waiting) sprani_idx_list[SEL_ANI_COURSE_WAIT] = int32_t(sprani_add_list_section(kWaitMark, 11, SPRANI_ONCE, 0, 79));
      SetPhase(work, kPhaseWaiting);
      break;
    }
    case kPhaseWaiting:
      if (!DecideContinentalCourse() || !sel_Ended(SEL_ANI_COURSE_WAIT)) break;
      // A mark that was put up is closed with its frames 80 to 89. A handle of -1 means none was
      // shown, and the phase simply moves on.
      if (sprani_idx_list[SEL_ANI_COURSE_WAIT] != -1) {
        sel_DeleteHandle(SEL_ANI_COURSE_WAIT);
        sprani_idx_list[SEL_ANI_COURSE_WAIT] = int32_t(sprani_add_list_section(kWaitMark, 11, SPRANI_ONCE, 80, 89));
      }
      SetPhase(work, kPhaseDecided);
      break;
    case kPhaseDecided: {
      if (!sel_Ended(SEL_ANI_COURSE_WAIT)) break;
      // Taken once and kept, so the result, the credit, the stage table and the hand-over all rest
      // on one value even if link play's answer changed between phases.
      continental_decided = DecidedCourse(work);
      // DecidedCourse returns 0 to 4, so a position is always found here and the -1 answer cannot
      // reach the section numbers.
      const int32_t at = sel_PositionOfCourse(continental_decided);
      sel_PlaySection(SEL_ANI_COURSE_TITLE, Row(10 + at), 5, SPRANI_ONCE);
      // Each position owns two neighbouring result sections. Set 0 is at position 1, so 291 + 2 =
      // 293 plays here and 294 in the next phase.
      sel_PlaySection(SEL_ANI_COURSE_WAIT, kResultFirst + 2 * at, 11, SPRANI_ONCE);
      SetSndQueue(kSoundDecide);
      SetPhase(work, kPhaseResult);
      break;
    }
    case kPhaseResult: {
      if (!sel_Ended(SEL_ANI_COURSE_TITLE) || !sel_Ended(SEL_ANI_COURSE_WAIT)) break;
      const int32_t at = sel_PositionOfCourse(continental_decided);
      sel_EndGuide();
      sel_SetRate(SEL_ANI_GUIDE_EDGE, 3.0f);
      sel_PlaySection(SEL_ANI_COURSE_TITLE, Row(20 + at), 5, SPRANI_ONCE);
      sel_PlaySection(SEL_ANI_COURSE_WAIT, kResultFirst + 2 * at + 1, 11, SPRANI_ONCE);
      // The credit depends on the set that won the vote, not on this cabinet's own vote: sets 3
      // and 4 use it, sets 0 to 2 do not.
      if (continental_decided == 3 || continental_decided == 4) CheckSpendCredit(CREDIT_SEQ_BUY1);
      disp_support_2d_switch = 0;
      SetPhase(work, kPhaseLeave);
      break;
    }
    case kPhaseLeave:
      if (!sel_Ended(SEL_ANI_COURSE_TITLE) || !sel_Ended(SEL_ANI_COURSE_WAIT)) break;
      sel_DeleteHandle(SEL_ANI_COURSE_TITLE);
      sel_DeleteHandle(SEL_ANI_COURSE_WAIT);
      work->cursor_moved = 0;
      // The course set first: the transmission step's set-up and Init read it.
      work->course_ver = int8_t(continental_decided);
      SetGameVer(game_ver_t(continental_decided));
      MakeStageTable(sel_ContinentalStageTable(continental_decided));
      // When SetFixedCar reports a fixed car there is nothing to choose, so the car step is passed
      // over.
      sel_HandOverSearch(work, SetFixedCar(work) ? SEL_MISSION : SEL_CAR);
      // The last phase matches no case, which keeps the hand-over and the stage table from being
      // made a second time.
      SetPhase(work, kPhaseDone);
      break;
    default:
      break;
  }
}

void Sel_Continental_Disp(void* w) {
  evwork_sel_t* work = Work(w);
  disp_other_select_stage();
  disp_vs_stage_sel_mask();
  disp_vs_stage_sel_caution(work);
  draw_selector_world(work);
}

void Sel_Continental_Dest(void*) {}

void disp_other_select_stage() {
  if (!disp_support_2d_switch) return;
  const int32_t n = Entrants();
  const int32_t own = CommRace_GetPlayerCarID();
  const int32_t type = continental_auth_type == 1 ? 1 : 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i == own) continue;
    int32_t vote, node;
    // A vote or node id no link play has places nothing.
    if (!OtherVote(i, &vote, &node)) continue;
    // Counts the other entrants with a lower node id, whatever they voted, so each gets its own
    // column. With others at nodes 0, 1 and 3 the shifts are 0, 19 and 38 pixels, and icons on the
    // same set stand side by side without changing places as votes come in.
    int32_t before = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (j == own || j == i) continue;
      const int32_t other = CommRace_GetNodeID(j);
      if (other >= 0 && other < node) ++before;
    }
    const int32_t* at = other_icon_location[vote + 5 * type];
    sprani_play_ae_auth(Ani(46, 86), float(at[0] + 19 * before), float(at[1]), 8, node);
  }
}

void disp_vs_stage_sel_mask() {
  // The mask belongs to mode 1 alone, where the extra credit opens more positions, and it goes as
  // soon as that credit is in.
  if (continuous_mode != 1 || ExtraCreditIn() || !disp_support_2d_switch) return;
  sprani_play_ae_auth(Ani(46, 90), 0.0f, 0.0f, 9, 0);
  const int32_t cost = GetCreditCost(CREDIT_SEQ_BUY1);
  // Two digits need more room: from a cost of 10 the number and its left part move left and the
  // right part moves right, while the format widens to match.
  const bool wide = cost > 9;
  char text[16];
  std::snprintf(text, sizeof text, wide ? "%2d" : "%1d", cost);
  sprani_play_ae_auth(Ani(46, 12), wide ? 495.0f : 500.0f, 200.0f, 10, 10);
  PutNumScr_prio(18, wide ? 508 : 514, 200, text, 10, 1.0f);
  sprani_play_ae_auth(Ani(46, 12), wide ? 561.0f : 554.0f, 200.0f, 10, 11);
  sprSetPrintFont(6);
  sprSetFontScale(1.0f, 1.0f);
  sprSetFontColor(0xFFFFFFFFu);
  sprSetFontPriority(10);
  sprSetMoveCursorSize(11);
  sprLocateP(480, 230);
  sprPrintf("%s", GetCreditString());
  // These print settings outlast the call, so the raised priority and the cursor size of 11 are
  // not left in force for text printed later.
  sprSetFontPriority(4);
  sprSetMoveCursorSize(0);
}

void disp_vs_stage_sel_caution(evwork_sel_t* work) {
  if (!work || continuous_mode == 0 || !ExtraCreditIn() || !disp_support_2d_switch) return;
  bool ordinary = false;
  for (int32_t i = 0; i < Entrants(); ++i) {
    const int32_t vote = GetContinentalCourseOfOthers(i);
    // One vote for sets 0 to 2 is enough to bring up the caution; -1 and sets 3 and 4 do not
    // count.
    if (vote >= 0 && vote <= 2) ordinary = true;
  }
  if (!ordinary) return;
  const int32_t t = work->timer < 0 ? 0 : work->timer;
  // Turns the timer into a frame from 0 to 19: 59 gives 0, 41 gives 18 and 40 gives 19. As the
  // timer falls, the animation runs forward and starts again every 20 counts.
  sprani_play_ae_auth(Ani(46, 89), 0.0f, 0.0f, 9, 19 - t % 20);
}

// ---------------------------------------------------------------------------------------------
// 4. Shortcut and its hidden command
// ---------------------------------------------------------------------------------------------

const int32_t sel_short_anim_no[2][6] = {{301, 302, 303, 304, 305, 306}, {307, 308, 309, 310, 311, 312}};
// Icon spacing in pixels: entry 0 without twin steering, entry 1 with it, and entry 2 with it when
// the stored game mode is 0.
const int32_t icon_gap[3] = {80, 62, 64};
// The cursor and its previous value are kept here while the step uses those same fields for its
// own two choices.
int32_t pre_short_select = 0;
int32_t pre_short_select_old = 0;

namespace {

constexpr long kCarSlots = 24;
constexpr int32_t kShortcutIconsY = 229;

// The move between the two choices; input waits for it.
int32_t shortcut_moving = 0;

uint8_t& ShortChoice(evwork_sel_t* w) { return w->step_area[0]; }
uint8_t& Variant(evwork_sel_t* w) { return w->step_area[1]; }
// The variant picks the row, with the second for a stored ability. Entries 1 and 2 are the loops
// of the two choices, 3 is the move between them, and 4 and 5 are the decisions.
int32_t Anim(evwork_sel_t* w, int32_t i) { return sel_short_anim_no[Variant(w) ? 1 : 0][i]; }

// Both bounds are included, which is why callers pass the table size less one.
bool Stored(int32_t value, int32_t lo, int32_t hi) { return value >= lo && value <= hi; }

// A stored car outside the menu gives -1, the same value ShortcutDecide passes on to clear the car
// kind.
int32_t StoredKind() {
  return Stored(shortcutInfo.car, 0, kSelCars - 1) ? sel::car_info[shortcutInfo.car][0] : -1;
}

void TakeStoredStageTable() {
  const int32_t table = sel_ShortcutStageTable(shortcutInfo.course_ver);
  if (table >= 0) MakeStageTable(table);
}

// Removes the car on show and everything the car step loaded for it.
void RemoveCarStepData() {
  // The order matters: the events that use the car data are closed first, then the pending loads
  // are cancelled so nothing arrives late, and only then is the memory freed.
  EventClose(EV_CAMERA);
  EventCloseSerialEv(EV_CAR01, kCarSlots);
  sel_car_evt_init = 0;
  FileLoadRequestCancelAll();
  ReadXmtsetCancelAll();
  FreeObjectDataAll();
  FreeAreaTable();
  FreeScnEnvTable();
  FreeMotionDataAll();
}

void ShortcutIcons() {
  const bool twin = Twin();
  const int32_t variant = shortcutInfo.ability != -1 ? 1 : 0;
  const int32_t gap = twin ? (shortcutInfo.game_mode == 0 ? icon_gap[2] : icon_gap[1]) : icon_gap[0];
  // A stored ability adds one more icon, so that row starts further left, at 197. Without it the
  // row starts at 230 on a twin cabinet and at 240 on others.
  float x = variant ? 197.0f : twin ? 230.0f : 240.0f;
  const float y = float(kShortcutIconsY);
  // Draws at x and then moves x on by the gap, so the order of the calls below is the order on
  // screen, and an icon left out leaves no hole.
  auto icon = [&](uint32_t id, int32_t frame) {
    sprani_play_ae_auth(id, x, y, 11, frame);
    x += float(gap);
  };
  if (twin) icon(Ani(69, 7 + (shortcutInfo.driver_count == 1 ? 1u : 0u)), 0);
  icon(Ani(46, 17), shortcutInfo.car);
  icon(Ani(46, 22), shortcutInfo.mission);
  // Mode 0 gives frame 2, mode 2 gives frame 1 and other modes give 0, with 3 added for a course
  // set other than 0. Mode 0 on set 1 is therefore frame 5.
  const int32_t mode_frame =
      (shortcutInfo.game_mode == 0 ? 2 : shortcutInfo.game_mode == 2 ? 1 : 0) + (shortcutInfo.course_ver != 0 ? 3 : 0);
  icon(Ani(46, 18), mode_frame);
  if (shortcutInfo.ability != -1) icon(Ani(46, 21), shortcutInfo.ability);
  icon(Ani(46, 19), shortcutInfo.bgm);
}

void ShortcutMove(evwork_sel_t* work, int32_t to) {
  work->prev_cursor = work->cursor;
  work->cursor = int8_t(to);
  ShortChoice(work) = uint8_t(to);
  work->cursor_moved = 1;
  if (to == 1) {
    sel_PlaySection(SEL_ANI_SHORTCUT_CHOICE, Anim(work, 3), 10, SPRANI_ONCE);
    sel_SetRate(SEL_ANI_SHORTCUT_CHOICE, 3.0f);
  } else {
    // The move back to choice 0 is the same section played in reverse, so no second picture is
    // needed.
    sel_PlaySectionBackwards(SEL_ANI_SHORTCUT_CHOICE, Anim(work, 3), 10, -3.0f);
  }
  shortcut_moving = 1;
  SetSndQueue(kSoundMove);
}

void ShortcutDecide(evwork_sel_t* work) {
  const int32_t choice = ShortChoice(work) ? 1 : 0;
  work->shortcut_choice = int8_t(choice);
  sel_PlaySection(SEL_ANI_SHORTCUT_CHOICE, Anim(work, 4 + choice), 10, SPRANI_ONCE);
  work->timer = 0;
  work->flags |= kSelDecided;
  SetSndQueue(kSoundDecide);
  // Choice 0 keeps the stored game, and with it the data already being loaded for it. Ctrl copies
  // the settings once the decision's animation has ended.
  if (choice != 1) return;
  // Choosing anew: what the race's pre-loading brought in for the stored game goes again.
  StopPreLoadSelector();
  FreeMemShortCut();
  InitGameFileLoad();
  // Init had set mode, version and car kind from the record; all three go back to -1 so the new
  // selection does not start from the old game.
  SetGameMode(-1);
  SetGameVer(game_ver_t(-1));
  SetSelCarKind(-1);
}

void TakeStoredSettings(evwork_sel_t* work) {
  const sel_shortcut_info_t& s = shortcutInfo;
  work->car = s.car;
  work->mission = s.mission;
  work->bgm = s.bgm;
  work->route_num = s.route_num;
  work->game_mode = s.game_mode;
  work->route = s.route;
  work->goal = s.goal;
  work->colour = s.colour;
  work->ability = s.ability;
  work->course_ver = s.course_ver;
  work->main_driver = s.main_driver;
  work->driver_count = s.driver_count;
  car_color_num = s.color_index;
  car_sel_color_flg = s.color_chosen;
  // Only 0 and 1 are driver ids; another stored value leaves the hardware's setting as it is.
  if (s.main_driver == 0 || s.main_driver == 1) hardioSetDriverId(s.main_driver);
  SetGameVer(game_ver_t(s.course_ver));
  TakeStoredStageTable();
  // The stored game uses the extra credit under the same rule as the vote, for sets 3 and 4, but
  // only when the continuous mode is 1.
  if (asgGetContinuousMode() == 1 && (s.course_ver == 3 || s.course_ver == 4)) CheckSpendCredit(CREDIT_SEQ_BUY1);
  sel_HandOverSearch(work, SEL_FINISH);
  const sel_section_t* bg = sel_Section(back_disp[12]);
  sel_DeleteHandle(SEL_ANI_BG_LOOP);
  sel_DeleteHandle(SEL_ANI_BG_TRANS);
  // The background transition is put in afresh after the old handles are gone. If back_disp[12]
  // has no section, neither background handle is filled.
  if (bg) sprani_idx_list[SEL_ANI_BG_TRANS] = int32_t(sprani_add_list_section(bg->id, 2, SPRANI_ONCE, bg->first, bg->last));
}

}  // namespace

// Answers 1 only if car, transmission, music and course set all lie within their ranges, ends
// included. One value out of range rejects the whole record.
int32_t sel_ShortcutRecordUsable(const sel_shortcut_info_t& s) {
  return Stored(s.car, 0, kSelCars - 1) && Stored(s.mission, 0, 1) && Stored(s.bgm, 0, kSelBgms - 1) &&
                 Stored(s.course_ver, 0, 4)
             ? 1
             : 0;
}

// The single-game counterpart of sel_VersusStageTable: sets 0 and 1 take tables 0 and 1 instead of
// 3 and 4, while sets 2 to 4 share 2, 5 and 6.
int32_t sel_ShortcutStageTable(int32_t course_ver) {
  static const int32_t kTable[5] = {0, 1, 2, 5, 6};
  return course_ver >= 0 && course_ver < 5 ? kTable[course_ver] : -1;
}

void Sel_ShortCut_Init(void* w) {
  evwork_sel_t* work = Work(w);
  work->flags &= uint8_t(~kSelFlagsStep);
  sel_input_count = 0;
  work->timer = kSelLimitShort;
  work->post_wait = 60;
  // The cursor must be saved before the lines below overwrite it with 1; Ctrl puts it back when
  // the step ends.
  pre_short_select = work->cursor;
  pre_short_select_old = work->prev_cursor;
  // The step opens on choice 1, choosing anew, so a player who does nothing until the time runs
  // out gets an ordinary selection and not the stored game.
  ShortChoice(work) = 1;
  work->cursor = work->prev_cursor = 1;
  Variant(work) = shortcutInfo.ability != -1 ? 1 : 0;
  sel_arrow_flag = 3;
  shortcut_moving = 0;
  // The race's pre-loading, which starts as this step opens, loads the stored game.
  SetSelCarKind(StoredKind());
  SetGameMode(game_mode_t(shortcutInfo.game_mode));
  SetGameVer(game_ver_t(shortcutInfo.course_ver));
  TakeStoredStageTable();
  InitNormalStartUpTable();
}

void Sel_ShortCut_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  // Taken once at the top, so the pass that makes the decision does not also act on it; the
  // hand-over comes on a later pass.
  const bool decided = (work->flags & kSelDecided) != 0;
  if (!decided && sel_Ended(SEL_ANI_SHORTCUT_TITLE) && sel_Ended(SEL_ANI_SHORTCUT_CHOICE)) {
    // A move counts as over once both animations have ended. Until then the lever is ignored
    // further down, though a decision is still taken.
    shortcut_moving = 0;
    sel_PlaySection(SEL_ANI_SHORTCUT_CHOICE, Anim(work, 1 + (ShortChoice(work) ? 1 : 0)), 10, SPRANI_LOOP);
    first_sel = 0;
  }
  ShortcutIcons();
  calc_anim_background();
  sel_CalcGuide();
  if (first_sel) return;

  if (decided) {
    // After the hand-over has been asked for, the step may still be called; leaving here keeps the
    // stored settings and the credit from being taken twice.
    if (work->flags & kSelHandOver) return;
    if (!sel_Ended(SEL_ANI_SHORTCUT_CHOICE)) return;
    if (work->shortcut_choice == 1) sel_HandOverSearch(work, Twin() ? SEL_MAINDRIVER : SEL_CAR);
    else TakeStoredSettings(work);
    work->cursor = int8_t(pre_short_select);
    work->prev_cursor = int8_t(pre_short_select_old);
    // sel_car_evt_init marks the car step's events as open. Clearing it along with closing them
    // keeps the two in agreement for the next step.
    if (sel_car_evt_init) {
      EventClose(EV_CAMERA);
      EventCloseSerialEv(EV_CAR01, kCarSlots);
      sel_car_evt_init = 0;
    }
    return;
  }

  sel_TimeLimit(work);
  if (SwitchOn(SW_START) || VolumeSwitch(1) || VolumeSwitch(5) || (work->flags & kSelTimeOut)) {
    ShortcutDecide(work);
    return;
  }
  work->cursor_moved = 0;
  if (shortcut_moving) return;
  // The sum of two scans can reach 2 or -2, or cancel out to 0, in which case the lever is tried.
  // The clamp below brings the result back to a single step.
  int32_t r = handleInputScan(8, 0) + handleInputScan(12, 0);
  if (r == 0) r = sel_LeverEdge();
  r = r < -1 ? -1 : r > 1 ? 1 : r;
  const int32_t choice = ShortChoice(work) ? 1 : 0;
  if (r == -1 && choice != 0) ShortcutMove(work, 0);
  else if (r == 1 && choice != 1) ShortcutMove(work, 1);
}

void Sel_ShortCut_Disp(void* w) { draw_selector_world(Work(w)); }
void Sel_ShortCut_Dest(void*) {}

// Opens the shortcut if the player holds both buttons with a pedal down and the last game can be
// repeated. The tests run before anything is changed, so an answer of 0 leaves the selection as it
// was.
int32_t _Sel_checkShortcut(evwork_sel_t* work) {
  if (!work) return 0;
  if (!SwitchNow(SW_VIEW_CHANGE) || !SwitchNow(SW_SHIFT_UP)) return 0;
  // One of the two volumes at 41 or more is enough; the command fails only when both are below.
  if (GetVolume(2) < 41 && GetVolume(6) < 41) return 0;
  if (!work->shortcut_allowed || CommRace_GetEntryNodes() >= 2) return 0;
  const sel_shortcut_info_t& s = shortcutInfo;
  if (s.game_mode == -1 || s.game_mode == 3) return 0;
  if (s.course_ver == 3 || s.course_ver == 4 || s.driver_count == 1) return 0;
  // A record whose values index no table is not offered.
  if (!sel_ShortcutRecordUsable(s)) return 0;

  // The set-up grants this once per selection, so a player who opens the shortcut and then chooses
  // anew cannot open it again.
  work->shortcut_allowed = 0;
  sel_HandOverSearch(work, SEL_SHORTCUT);
  if (!Twin()) {
    // The car list stands still where it was, showing the highlighted car's frame.
    const int32_t menu = work->cursor >= 0 && work->cursor < kSelCars ? work->cursor : 0;
    sel_DeleteHandle(SEL_ANI_LIST);
    sprani_idx_list[SEL_ANI_LIST] =
        int32_t(sprani_add_list_section(Ani(46, 25), 7, SPRANI_HOLD, long(selcur.base), long(selcur.end)));
    // The list is held at its base plus the current scroll position, so the new animation stands
    // exactly where the old one was.
    sprani_set_frame(sprani_idx_list[SEL_ANI_LIST], long(selcur.base + selcur.disp_pos));
    sel_PlaySection(SEL_ANI_FRAME, sel::car_info[menu][2], 3, SPRANI_HOLD);
    sel_DeleteHandle(SEL_ANI_CAR_MARK0);
    sel_DeleteHandle(SEL_ANI_CAR_MARK1);
    sel_DeleteHandle(SEL_ANI_CAR_MARK2);
    RemoveCarStepData();
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 5. Route and goal
// ---------------------------------------------------------------------------------------------

const int32_t route_num[5] = {1, 4, 6, 4, 1};
// The game's number for a goal is a four-bit pattern with as many bits set as the route's index:
// route 1 has 8, 4, 2 and 1, route 2 the six values with two bits. That is why the goal counts are
// 1, 4, 6, 4 and 1.
const int32_t route_num_sel_to_game[5][6] = {
    {0}, {8, 4, 2, 1}, {12, 10, 6, 9, 5, 3}, {14, 13, 11, 7}, {15},
};
// A running number from 1 to 16 over all goals. It is shown as the caption's number, added to the
// goal voice base, and used less one as an index into goal_dsp.
const int32_t route_num_table[5][6] = {
    {1}, {2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}, {12, 13, 14, 15}, {16},
};
const int32_t route_dsp[5] = {0, 1, 2, 3, 4};
const int32_t goal_dsp[16] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
const int32_t goal_text_scr = 21;

namespace {

constexpr int kRouteHighlight = 226;
constexpr float kRoutePrio = 9.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
int RouteSprite(int32_t entry) { return int(kRouteSprites << 16 | entry); }
constexpr int kVoiceRoute = 21, kVoiceGoal = 25;
constexpr int32_t kVoiceWait = 60;

uint8_t& RoutePhase(evwork_sel_t* w) { return w->step_area[0]; }
uint8_t& VoiceWait(evwork_sel_t* w) { return w->step_area[1]; }
int32_t RouteOf(const evwork_sel_t* w) { return w->route < 0 ? 0 : w->route > 4 ? 4 : w->route; }

int32_t RouteInput() {
  int32_t r = handleInputScan(8, 1);
  if (r == 0) r = sel_LeverEdge();
  return r;
}

void RouteFinish(evwork_sel_t* work) {
  const int32_t route = RouteOf(work);
  // A goal outside the route's count falls back to 0, since the unused ends of the table rows hold
  // zeros and not goals. Route 2 with goal 1 gives game number 10, running number 7 and voice 25 +
  // 7 = 32.
  const int32_t goal = work->goal < 0 || work->goal >= route_num[route] ? 0 : work->goal;
  work->route = int8_t(route);
  work->goal = int8_t(goal);
  work->route_num = int8_t(route_num_sel_to_game[route][goal]);
  // The goal's voice is left out while the route's voice still has its 60 passes to run. A route
  // with one goal finishes in the pass that starts that wait, so it is announced by the route
  // voice alone.
  if (VoiceWait(work) == 0) sel_QueueVoice(kVoiceGoal + route_num_table[route][goal]);
  work->flags |= kSelDecided;
  sel_HandOverNext(work);
}

}  // namespace

void Sel_RouteSel_Init(void* w) {
  evwork_sel_t* work = Work(w);
  work->flags &= uint8_t(~kSelFlagsStep);
  sel_input_count = 0;
  work->timer = kSelLimitShort;
  work->post_wait = 60;
  work->route = work->goal = 0;
  RoutePhase(work) = 0;
  VoiceWait(work) = 0;
}

void Sel_RouteSel_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (work->flags & (kSelDecided | kSelHandOver)) return;
  // The test for more than 0 matters because the byte is unsigned: stepping down from 0 would give
  // 255 and silence the goal voice for a long time.
  if (VoiceWait(work) > 0) --VoiceWait(work);
  sel_TimeLimit(work);
  const bool decide = sel_DecisionAsked(work);
  // A decision wins over a move in the same pass, so the player gets the entry that was lit.
  const int32_t r = decide ? 0 : RouteInput();
  if (RoutePhase(work) == 0) {
    int32_t route = RouteOf(work);
    if (decide) {
      SetSndQueue(kSoundDecide);
      sel_QueueVoice(kVoiceRoute + route);
      work->timer = kSelLimitShort;
      // The goal choice gets a full time limit of its own. If the time-out flag stayed set, the
      // next pass could take it as a decision and skip the goal choice.
      work->flags &= uint8_t(~kSelTimeOut);
      VoiceWait(work) = kVoiceWait;
      // Routes 0 and 4 have a single goal, so the second phase is passed over.
      if (route_num[route] == 1) {
        work->goal = 0;
        RouteFinish(work);
        return;
      }
      RoutePhase(work) = 1;
      return;
    }
    if ((r == 1 && route < 4) || (r == -1 && route > 0)) {
      route += r;
      work->route = int8_t(route);
      SetSndQueue(kSoundMove);
      sel_PlaySection(SEL_ANI_ROUTE0, kRouteHighlight + route, 10, SPRANI_ONCE);
    }
    return;
  }
  const int32_t goals = route_num[RouteOf(work)];
  if (decide) {
    SetSndQueue(kSoundDecide);
    RouteFinish(work);
    return;
  }
  const int32_t goal = work->goal;
  if ((r == 1 && goal < goals - 1) || (r == -1 && goal > 0)) {
    work->goal = int8_t(goal + r);
    SetSndQueue(kSoundMove);
  }
}

void Sel_RouteSel_Disp(void* w) {
  evwork_sel_t* work = Work(w);
  draw_selector_world(work);
  // The map with the highlighted route lit, that route's goals beside it (all dimmed while the
  // route is being chosen, the chosen one lit once the goal is), and over them the goal caption
  // with the chosen goal's number.
  const int32_t route = RouteOf(work);
  // The same fallback as in RouteFinish, so the goal drawn as chosen is the one that would be
  // taken.
  const int32_t goal = work->goal < 0 || work->goal >= route_num[route] ? 0 : work->goal;
  const bool choosing_goal = RoutePhase(work) == 1;
  put_scroll(RouteSprite(route_dsp[route]), kRouteMapX, kRouteMapY, kRoutePrio, kWhite);
  for (int32_t g = 0; g < route_num[route]; ++g) {
    const uint32_t colour = choosing_goal && g == goal ? kWhite : kRouteGoalDim;
    put_scroll(RouteSprite(goal_dsp[route_num_table[route][g] - 1]), kRouteGoalX, kRouteGoalY + g * kRouteGoalRow,
               kRoutePrio, colour);
  }
  if (!choosing_goal) return;
  put_scroll(RouteSprite(goal_text_scr), kRouteCaptionX, kRouteCaptionY, kRoutePrio, kWhite);
  char number[4];
  // The running number is at most 16, so two digits and the ending zero fit in the four bytes.
  std::snprintf(number, sizeof number, "%02d", int(route_num_table[route][goal]));
  PutNumScr_prio(18, kRouteNumberX, kRouteNumberY, number, int32_t(kRoutePrio), 1.0f);
}

void Sel_RouteSel_Dest(void*) {}
