// The screens after a race: the give-up question, the goal and time-up screens with the lap table
// and the goal score, the heart-mode rank screens, the continue count-down and the game-over
// banner. The task draws by the current main mode; the mode's control timer is the clock of every
// animation here, and the goal and time-up screens hold it while their lap table is being shown.
//
//   1. state and tables
//   2. the task
//   3. sliding values and printers
//   4. the give-up question
//   5. the lap table
//   6. the goal and time-up screens
#include <cstdio>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "cabinet/credit.h"
#include "car/car.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "race/testing.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "traffic/traffic.h"

namespace {

// ---------------------------------------------------------------------------------------------
// 1. State and tables
// ---------------------------------------------------------------------------------------------

constexpr int32_t kLevels = 15;
// Length of the rank tables below. Ranks run from 0 to 7, and RankOk has to pass before one is
// used as an index.
constexpr int32_t kRanks = 8;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGreen = 0xFF00FF00u, kYellow = 0xFFFFFF00u;

constexpr uint32_t kGiveUpQuestion = 0x2C00BF;
constexpr uint32_t kGoalBanner = 0x2C0010;
constexpr uint32_t kTimeUpBanner = 0x2C0013;
constexpr uint32_t kGameOverBanner = 0x2C0012;
constexpr uint32_t kGoalScorePanel = 0x2C00B5;
constexpr uint32_t kGoalTimePanel = 0x2C00B6;
constexpr uint32_t kQuestPanel = 0x2C006D;
constexpr uint32_t kLapHeader = 0x2C0014;
constexpr uint32_t kStagePlate = 0x2C004E;
constexpr uint32_t kRecordMark = 0x2C00BE;
constexpr int32_t kBarFrame = 0x3004A, kBarCells = 0x3004B;
constexpr int32_t kContinueScroll = 0x30013;

constexpr uint32_t kSndGoal = 0x10056, kSndTimeUp = 0x3001B, kSndGameOver = 0x3001C;
constexpr uint32_t kSndTableDone = 0x100A2, kSndRecord = 0x100A1, kSndRank = 0x1005C;
constexpr uint32_t kSndBarStart = 0x101009F, kSndBarStop = 0x20100A0;

// The lap table gives a level 30 frames, so level 3 begins its row at frame 90.
constexpr int32_t kFramesPerLevel = 30;  // max_disp_frame_per_stage
constexpr int32_t kRowsShown = 5;        // disp_volume
// While the lap table grows, the control timer is put back to this value. The goal panels then
// take their frame from how far the timer has fallen below it.
constexpr int32_t kHoldTimer = 180;

const uint32_t result_tf_rank_japan[kRanks] = {0x2B001D, 0x2B001D, 0x2B001C, 0x2B001B,
                                               0x2B001A, 0x2B0019, 0x2B0018, 0x2B0017};
const uint32_t result_voice_heart[kRanks] = {0x4000B, 0x4000B, 0x4000A, 0x40009,
                                             0x40008, 0x40007, 0x40006, 0x40005};
const uint32_t result_dsp_rank[kRanks] = {0x2C0096, 0x2C0096, 0x2C0095, 0x2C0094,
                                          0x2C0093, 0x2C0090, 0x2C0091, 0x2C0092};
// Screen y of the five quest rows. GoalHeart subtracts 240 because it passes the animation an
// offset from the middle of the screen rather than a position from the top.
const int32_t result_rank_y[5] = {220, 252, 284, 316, 348};
const uint32_t result_rank_se[kRanks] = {0x1005A, 0x1005A, 0x1005A, 0x10059,
                                         0x10059, 0x10058, 0x10058, 0x10058};
struct NumPos {
  int32_t x, y;
};
const NumPos num_pos[kRanks] = {{278, 201}, {278, 201}, {278, 201}, {284, 210},
                                {284, 210}, {284, 210}, {284, 210}, {284, 210}};
const uint32_t result_stage_number_auth[kLevels] = {
    0x2C0015, 0x2C0016, 0x2C0017, 0x2C0018, 0x2C0019, 0x2C001A, 0x2C001B, 0x2C001C,
    0x2C001D, 0x2C001E, 0x2C001F, 0x2C0020, 0x2C0021, 0x2C0022, 0x2C0023};

// ChangeFrequencyStatus changes position, velocity, range and phase in place, so a slide can run
// again only after one of these start values has been copied back.
const vibration_status kScoreStart = {520.0f, 3.0f, -20.0f, 0};
const vibration_status kTimeStart = {500.0f, 3.0f, -20.0f, 0};

// Fixed places in disp_sprani_index, so that a later step can find and delete the banner an
// earlier one started.
enum : int32_t { kEntryGameOver = 1, kEntryRank = 3, kEntryTimeUp = 4 };

const uint32_t* result_tf_rank = result_tf_rank_japan;
// Frame count of the goal or time-up screen. DispTimeUp takes 0 as its first frame. DispGoal
// advances it in heart mode and in game-over state 3, while its lap-table path runs on the control
// timer instead.
int16_t mode_disp_timer = 0;
// Step of the heart-mode screens: 0 waits (the goal screen shows its quest panel), 1 starts the
// rank banner, 2 waits for the voice, 3 prints the heart count.
int16_t exe_num = 0;
// A value of -1 marks a free entry. GADispPub_Init must write it, since static storage starts at 0
// and the code here takes 0 for a live list.
long disp_sprani_index[5];
long disp_sprani_newr_index[kLevels];
// Frames the lap table has been drawn for. Divided by kFramesPerLevel it gives the level whose row
// is being revealed.
int32_t lap_time_disp_timer = 0;
vibration_status score_position_status = kScoreStart;
vibration_status time_position_status = kTimeStart;
// Also the sign that the goal screen has begun: DispGoal does its one-time setup while this is
// negative.
long goal_txt_id = -1;
// The goal time split once when a screen begins, then printed from here frame after frame. The
// hours are never printed.
uint16_t tt_hour = 0, tt_min = 0, tt_sec = 0, tt_per = 0;
// The rank a heart-mode screen shows (-1 none), the mode drawn in the last frame (a screen
// starts afresh when the mode changes, as after a continue), the game-over banner shown.
int32_t heart_rank = -1;
MainMode drawn_mode = MODE_SYSTEM;
bool game_over_shown = false;

bool RankOk(int32_t r) { return r >= 0 && r < kRanks; }

// Places an animation of the list by a translation in design-screen pixels.
void PlaceAt(long list_id, float x, float y) {
  // An identity matrix with the offset in its fourth row, which is where Direct3D's row-vector
  // convention keeps a translation.
  D3DXMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = x;
  m._42 = y;
  sprani_set_matrix(list_id, &m);
}

// Resetting each id to -1 matters as much as the deletion: DispResultLapTime creates a mark only
// where the id is negative.
void DeleteRecordMarks() {
  for (long& id : disp_sprani_newr_index) {
    sprani_delete_list(id);
    id = -1;
  }
}

// The state a goal or time-up screen starts from.
void StartScreen() {
  mode_disp_timer = 0;
  exe_num = 0;
  lap_time_disp_timer = 0;
  score_position_status = kScoreStart;
  time_position_status = kTimeStart;
  heart_rank = -1;
  DeleteRecordMarks();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. The task
// ---------------------------------------------------------------------------------------------

void GADispPub_Init(void*) {
  result_tf_rank = result_tf_rank_japan;
  mode_disp_timer = 0;
  exe_num = 0;
  for (long& id : disp_sprani_index) id = -1;
  for (long& id : disp_sprani_newr_index) id = -1;
  lap_time_disp_timer = 0;
  score_position_status = kScoreStart;
  time_position_status = kTimeStart;
  goal_txt_id = -1;
  InitLinkedResults();
  tt_hour = tt_min = tt_sec = tt_per = 0;
  heart_rank = -1;
  // A mode that none of the screens here use, so the first goal or time-up frame after this counts
  // as a change of mode and gets its fresh start.
  drawn_mode = MODE_SYSTEM;
  game_over_shown = false;
}

// Frees the banner entries whose animation has reported end flag 3. The negative test comes first
// so that a free entry is never queried. Record marks are not swept here; DispResultLapTime and
// DeleteRecordMarks look after them.
void GADispPub_Ctrl(void*) {
  for (long& id : disp_sprani_index) {
    if (id < 0 || sprani_get_end_flag(id) != 3) continue;
    sprani_delete_list(id);
    id = -1;
  }
}

void GADispPub_Disp(void*) {
  const MainMode mode = GetCurrentMode();
  const bool fresh = mode != drawn_mode;
  drawn_mode = mode;
  // This has to come before the switch: DispTimeUp does its setup only when it finds
  // mode_disp_timer at 0, and the lap table must begin from frame 0.
  if (fresh && (mode == MODE_GOAL || mode == MODE_TIMEUP)) StartScreen();
  if (fresh && (mode == MODE_GOAL || mode == MODE_LINK_TIMEUP || mode == MODE_RESULT)) InitLinkedResults();
  const int32_t ver = int32_t(GetGameVer());
  switch (mode) {
    case MODE_GIVEUP:
      DispGiveUp();
      break;
    case MODE_GOAL:
      DispGoal();
      break;
    case MODE_TIMEUP:
      DispTimeUp();
      break;
    case MODE_LINK_TIMEUP:
      if (ver <= 2) {
        DispResult();
      } else if (!DispVSResult15()) {
        // Setting the timer again on each frame that DispVSResult15 returns false keeps the mode
        // from running out of time before the result is done.
        SetCtrlTimer(300);
      }
      break;
    case MODE_RESULT:
      DispResult();
      break;
    case MODE_CONTINUE: {
      tagSPRARGS a;
      init_sprargs(&a);
      a.sprite = uint32_t(kContinueScroll);
      a.scale_x = a.scale_y = 5.0f;
      put_scroll_ex(&a, 0.0f);
      char text[16];
      // Whole seconds, rounded down: a timer of 599 shows 9, and the last 59 frames show 0.
      std::snprintf(text, sizeof text, "%d", GetCtrlTimer() / 60);
      PutNumScr(3, 284, 270, text);
      DispCreditMess(CREDIT_SEQ_CONTINUE);
      break;
    }
    case MODE_GAMEOVER:
      // The mode is drawn on many frames but the banner and its sound must start once. Only
      // GADispPub_Init clears the flag.
      if (!game_over_shown) {
        game_over_shown = true;
        disp_sprani_index[kEntryGameOver] = sprani_add_list(kGameOverBanner, 0, SPRANI_ONCE);
        Off_NaviPub_Disp_Status();
        PrjSndRequest(kSndGameOver);
      }
      break;
    default:
      break;
  }
}

// The stored ids keep their old values after this, so GADispPub_Init must run before they are used
// again.
void GADispPub_Dest(void*) { sprani_delete_all(); }

void ClearDispContinue() {}

GADispPubView GetGADispPubViewForTest() {
  GADispPubView v = {};
  v.exe_num = exe_num;
  v.mode_disp_timer = mode_disp_timer;
  v.lap_time_disp_timer = lap_time_disp_timer;
  std::memcpy(v.disp_sprani_index, disp_sprani_index, sizeof v.disp_sprani_index);
  // The copy lengths come from the view's arrays, which therefore must not be longer than the
  // arrays here.
  std::memcpy(v.disp_sprani_newr_index, disp_sprani_newr_index, sizeof v.disp_sprani_newr_index);
  v.goal_txt_id = goal_txt_id;
  v.score_position = score_position_status;
  v.time_position = time_position_status;
  return v;
}

// ---------------------------------------------------------------------------------------------
// 3. Sliding values and printers
// ---------------------------------------------------------------------------------------------

void ChangeFrequencyStatus(vibration_status* st, float target, float outer, float inner, float far_factor,
                           float middle_factor, float near_factor, float bounce_factor, float range_factor) {
  if (!st) return;
  constexpr float kStop = 1.0f;
  // The value starts above its target and moves down. Phase 0 lasts until it is below outer, phase
  // 1 until it is below inner, and phase 2 stays. The phase moves at most one step per call and
  // never goes back.
  switch (st->phase) {
    case 0:
      if (outer > st->position) st->phase = 1;
      break;
    case 1:
      if (inner > st->position) st->phase = 2;
      break;
    default:
      break;
  }
  // The factor follows the phase just updated. With the goal screen's numbers the speed grows by
  // 1.02 a frame while far, is cut to 0.7 of itself a frame between outer and inner, and then
  // stays as it is apart from bounces.
  st->velocity *= st->phase == 0 ? far_factor : st->phase == 1 ? middle_factor : near_factor;
  // Below the target and still falling: turn round with less speed and narrow the band. With a
  // bounce factor of 0.7, a velocity of -10 becomes 7, and with a range factor of 0.7 a range of 3
  // becomes 2.1.
  if (target > st->position && st->velocity < 0.0f) {
    st->range *= range_factor;
    st->velocity = -st->velocity * bounce_factor;
  }
  // The upper edge of the band, target plus range, turns a rising value back in the same way. As
  // the range shrinks, the swings get smaller.
  if (st->position > target + st->range && st->velocity > 0.0f) {
    st->range *= range_factor;
    st->velocity = -st->velocity * bounce_factor;
  }
  st->position += st->velocity;
  // Slower than 1 and less than 1 away from the target counts as arrived. With the velocity at 0
  // neither bounce test can fire again, so further calls leave the value on the target.
  if (st->velocity > -kStop && st->velocity < kStop && st->position > target - kStop &&
      st->position < target + kStop) {
    st->position = target;
    st->velocity = 0.0f;
  }
}

namespace {

// Font, scale, colour and priority are set together before a print, so the text does not depend on
// what the previous printer left set.
void TextState(uint32_t color, int32_t prio) {
  sprSetPrintFont(3);
  sprSetFontScale(1.0f, 1.0f);
  sprSetFontColor(color);
  sprSetFontPriority(prio);
}

constexpr int32_t kFontStep = 20;

void PrintTime(uint16_t m, uint16_t s, uint16_t ms, int32_t x, int32_t y, uint32_t color) {
  char text[32];
  // For example 1 minute, 5 seconds and 42 thousandths print as 1'05"042 after a leading space.
  std::snprintf(text, sizeof text, "% 2d'%02d\"%03d", m, s, ms);
  TextState(color, 9);
  PutSpr_font(text, x, y, kFontStep);
}

void PrintHeartCount(int32_t rank) {
  if (!RankOk(rank)) return;
  const int32_t one = GetOneHeartPoint();
  char text[16];
  // Hearts are the point value divided by the points for one heart, rounded down: 250 points at
  // 100 each show 2. A heart worth 0 points shows 0 instead of dividing by zero.
  std::snprintf(text, sizeof text, "%-4d", one != 0 ? GetTrueHeartValue() / one : 0);
  TextState(kWhite, 9);
  PutSpr_font(text, num_pos[rank].x, num_pos[rank].y, kFontStep);
}

// Starts a heart-rank banner in entry 3 (none for a rank outside the table).
void StartRankBanner(int32_t rank) {
  // The old banner goes first, and the entry stays -1 if the rank is outside the table, in which
  // case no sound is queued either.
  sprani_delete_list(disp_sprani_index[kEntryRank]);
  disp_sprani_index[kEntryRank] = -1;
  if (!RankOk(rank)) return;
  disp_sprani_index[kEntryRank] = sprani_add_list(result_tf_rank[rank], 8, SPRANI_ONCE);
  SetSndQueue(kSndRank);
}

void QueueRankVoice(int32_t rank) {
  if (RankOk(rank)) SetSndQueue(result_voice_heart[rank]);
}

int32_t PlayerLevel() {
  // A place outside the 15 stages gives level 0 instead of being passed on to GetNowStageLevel.
  const int32_t place = GetNowStageNum(EV_CAR01);
  return place >= 0 && place < kLevels ? GetNowStageLevel(place) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 4. The give-up question
// ---------------------------------------------------------------------------------------------

void DispGiveUp() {
  const int32_t sub = GetGiveUpSubMode();
  const int32_t timer = GetGiveUpSubModeTimer();
  const bool yes = GetGiveUpFlag() == 1;
  // The question is one long animation, and each sub-mode picks a start frame b and a step m in
  // it. The frame drawn is m * timer + b; leaving b at 0 draws nothing.
  int32_t b = 0, m = 1;
  switch (sub) {
    case 0:
      b = 1;
      break;
    case 1:
      b = yes ? 31 : 121;
      break;
    case 2:
      b = yes ? 180 : 210;
      break;
    case 3:
      // The closing part moves two frames per tick, backwards for yes and forwards for no. At
      // timer 10, yes draws frame 100 and no draws frame 110.
      b = yes ? 120 : 90;
      m = yes ? -2 : 2;
      break;
    default:
      break;
  }
  if (b >= 1) sprani_play_ae_auth(kGiveUpQuestion, 0.0f, 0.0f, 12, m * timer + b);
  // The seconds left stay up during sub-mode 1 and for the first 30 ticks of sub-mode 2.
  if (sub == 1 || (sub == 2 && timer < 30)) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", GetCtrlTimer() / 60);
    PutNumScrTopPrio(0, 550, 68, text);
  }
}

// ---------------------------------------------------------------------------------------------
// 5. The lap table
// ---------------------------------------------------------------------------------------------

int32_t DispResultLapTime() {
  // Here n becomes the first level not cleared, or the last level if those before it are all
  // cleared. It is the table's final row, and the bound of kLevels - 1 keeps it a valid index.
  const int32_t last = GetLastStageLevel();
  int32_t n = 0;
  while (n < last && n < kLevels - 1 && GetStageClearFlag(n)) ++n;
  // The newest row v follows the clock up to n, and the window of five rows scrolls with it. At
  // frame 95 v is 3 and first is 0; at frame 190, if n allows it, v is 6 and first is 2.
  int32_t v = lap_time_disp_timer / kFramesPerLevel;
  if (v > n) v = n;
  const int32_t first = v - kRowsShown + 1 > 0 ? v - kRowsShown + 1 : 0;

  sprani_play_ae_auth(kLapHeader, 0.0f, 0.0f, 2, 0);
  for (int32_t i = 0; i < kRowsShown && first + i < kLevels; ++i)
    sprani_play_ae_auth(result_stage_number_auth[first + i], 0.0f, float(38 * i), 2, 0);

  const int32_t ver = int32_t(GetGameVer());
  const bool time_attack = GetGameMode() == 0;
  GhostCarResultWork ghost = {};
  if (time_attack) CheckGhostCarResult(&ghost);
  // The car's share of the stage where time ran out, kept to 0..1 before it sizes anything.
  float share = evwork_car[0].stage_progress;
  // Written as a negated test so that a NaN, which fails any comparison, also becomes 0.
  if (!(share >= 0.0f)) share = 0.0f;
  if (share > 1.0f) share = 1.0f;

  for (int32_t level = first; level <= v; ++level) {
    const int32_t i = level - first;
    const int32_t y = 195 + 38 * i;
    // The stage number is checked before it selects a plate. Game versions 0 and 3 use the plates
    // 15 frames further on, so stage 4 draws frame 19 there and frame 4 otherwise.
    const int32_t place = GetStageRecord(level);
    if (place >= 0 && place < kLevels)
      sprani_play_ae_auth(kStagePlate, 267.0f, float(206 + 38 * i), 2, place + (ver == 0 || ver == 3 ? 15 : 0));
    const bool cleared = GetStageClearFlag(level) != 0;
    // Frames the bar grows for: 30 for a cleared level, and a part of that for the level where
    // time ran out, such as 15 for a share of 0.5.
    const int32_t reveal = cleared ? kFramesPerLevel : int32_t(share * float(kFramesPerLevel));
    // Frames since this level's row began; at table frame 75, level 2 is at 15. It cannot be
    // negative, because v is never more than the clock divided by 30.
    const int32_t e = lap_time_disp_timer - level * kFramesPerLevel;
    // A cleared level leaves this branch once its bar is full and shows its lap time from then on.
    // An uncleared one stays here, with its bar resting at the share reached.
    if (e < reveal || !cleared) {
      // While growing, e = 14 gives 15 * 100 / 30 = 50 percent. Counting from e + 1 makes a
      // cleared level reach 100 on its last bar frame.
      int32_t pct = e < reveal ? (e + 1) * 100 / kFramesPerLevel : int32_t(share * 100.0f);
      if (!cleared && pct > int32_t(share * 100.0f)) pct = int32_t(share * 100.0f);
      if (pct > 100) pct = 100;
      put_clip_sprite(kBarFrame, 344, y, 0, 2.0f, kWhite);
      put_clip_sprite_xs(kBarCells, 346, y + 4, float(pct) / 100.0f, 0, 2.0f, kWhite);
      char text[16];
      if (pct >= 100) std::snprintf(text, sizeof text, "100%%");
      else std::snprintf(text, sizeof text, "%02d%%", pct);
      TextState(kWhite, 9);
      PutSpr_font(text, 466, y, kFontStep);
      // The looped pair of sounds is tied to exact frames: the start at e = 0 and the stop on the
      // last growing frame. With a reveal of 0 neither is queued, since e is never -1.
      if (e == 0 && reveal > 0) SetSndQueue(kSndBarStart);
      if (e == reveal - 1) SetSndQueue(kSndBarStop);
      continue;
    }
    uint16_t h = 0, m = 0, s = 0, ms = 0;
    const int32_t lap = GetKeepLapTime(level);
    // A negative lap is taken as 0, as the unsigned conversion would turn it into a huge time.
    ChangeTime(&h, &m, &s, &ms, uint32_t(lap < 0 ? 0 : lap));
    // The level is compared with kGhostStages before it indexes the ghost results, which are
    // filled in time attack only.
    const bool record = time_attack && level < kGhostStages && ghost.result[level] == 0;
    PrintTime(m, s, ms, 338, y, record ? kGreen : kWhite);
    if (!record) continue;
    // The mark and its sound start once, when the id is still -1. The placing below is repeated
    // each frame because the row moves up when the table scrolls.
    if (disp_sprani_newr_index[level] < 0) {
      disp_sprani_newr_index[level] = sprani_add_list(kRecordMark, 0, SPRANI_ONCE);
      SetSndQueue(kSndRecord);
    }
    PlaceAt(disp_sprani_newr_index[level], 556.0f, float(210 + 38 * i));
  }
  // Marks whose rows have scrolled out of the window are removed; otherwise they would stay on
  // screen at their last position.
  for (int32_t level = 0; level < kLevels; ++level) {
    if (level >= first && level <= v) continue;
    sprani_delete_list(disp_sprani_newr_index[level]);
    disp_sprani_newr_index[level] = -1;
  }
  ++lap_time_disp_timer;
  // The table is done once row n has had its own 30 frames. With n = 3 the limit is 120, so the
  // 121st call is the first to return 1. Later calls keep drawing the finished table and still
  // return 1.
  return lap_time_disp_timer > (n + 1) * kFramesPerLevel ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// 6. The goal and time-up screens
// ---------------------------------------------------------------------------------------------

namespace {

void SplitGoalTime() {
  const int32_t t = GetGoalTime();
  ChangeTime(&tt_hour, &tt_min, &tt_sec, &tt_per, uint32_t(t < 0 ? 0 : t));
}

// The lap table with the control timer held until it is complete; true once it is.
bool LapTableHeld() {
  // The table is drawn by this call whether or not it is complete, so a caller needs it on each
  // frame that the table should be visible.
  if (DispResultLapTime()) return true;
  SetCtrlTimer(kHoldTimer);
  return false;
}

// The steps are separate tests rather than a switch, so one call can pass through several: at t =
// 299 the panel is drawn for the last time and the banner starts in the same frame.
void GoalHeart() {
  const int32_t t = mode_disp_timer;
  if (exe_num == 0) {
    sprani_play_ae_auth(kQuestPanel, 0.0f, 0.0f, 9, t);
    for (int32_t row = 0; row < 5; ++row) {
      // Row 0 settles at frame 30 and row 4 at frame 150. Until then a row runs through the rank
      // pictures, a new one every two frames.
      const int32_t moment = (row + 1) * kFramesPerLevel;
      const QuestSpecialRecord& rec = quest_special_record[row];
      // The average rank rounded down: a sum of 11 over 3 quests gives 3. No quests gives rank 0
      // and avoids a division by zero.
      int32_t rank = rec.quest_num > 0 ? rec.rank_sum / rec.quest_num : 0;
      uint32_t anim = 0;
      if (t < moment) anim = result_dsp_rank[(t / 2) % kRanks];
      else if (RankOk(rank)) anim = result_dsp_rank[rank];
      else rank = -1;
      // The timer rises by one per call, so this equality holds on one frame and the sound is
      // queued once per row.
      if (t == moment && rank >= 0) SetSndQueue(result_rank_se[rank]);
      if (!anim) continue;
      float w = 0.0f, h = 0.0f;
      sprani_get_size(anim, &w, &h);
      sprani_play_ae_auth(anim, w + 80.0f, float(result_rank_y[row] - 240) + h, 9, 0);
    }
    if (t >= 299) exe_num = 1;
  }
  if (exe_num == 1) {
    // The id is not reset to -1: DispGoal would take a negative id as a new goal screen and start
    // the banner and exe_num over.
    sprani_delete_list(goal_txt_id);
    DeleteRecordMarks();
    heart_rank = getHeartTotalRank(4);
    // Counted once per screen, because exe_num moves on to 2 within this same call.
    Book_inc_ham_goal_result(int32_t(GetGameVer()), heart_rank, 0, 0);
    StartRankBanner(heart_rank);
    exe_num = 2;
  }
  if (exe_num == 2 && t > 343) {
    QueueRankVoice(heart_rank);
    exe_num = 3;
  }
  if (exe_num == 3) PrintHeartCount(heart_rank);
}

}  // namespace

void DispGoal() {
  const int32_t ver = int32_t(GetGameVer());
  // In this state the linked result takes the place of the goal screen, drawn as it is for the
  // link time-up mode.
  if (GetGameOverState() == 3) {
    if (ver <= 2) DispResult();
    else if (!DispVSResult15()) SetCtrlTimer(300);
    ++mode_disp_timer;
    return;
  }
  const int32_t game_mode = GetGameMode();
  // One-time setup. The goal time is split here and not read again while the screen is up.
  if (goal_txt_id < 0) {
    goal_txt_id = sprani_add_list_section(kGoalBanner, 2, SPRANI_ONCE, 0, 90);
    PlaceAt(goal_txt_id, 0.0f, -130.0f);
    if (game_mode == 0 || game_mode == 2) Off_NaviPub_Disp_Status();
    SplitGoalTime();
    exe_num = 0;
    SetSndQueue(kSndGoal);
  }
  if (game_mode == 2) {
    GoalHeart();
    ++mode_disp_timer;
    return;
  }
  if (game_mode != 0 && game_mode != 1) return;
  if (game_mode == 1) {
    // The lap table waits until the timer has come down to 1020. Returning before LapTableHeld
    // matters, since that call would set the timer to 180 at once.
    if (GetCtrlTimer() > 1020) return;
    DispScore_Switch(0);
  } else if (NaviPub_DispTimeAttackGoal()) {
    // While this reports true the table neither starts nor holds the control timer.
    return;
  }
  if (!LapTableHeld()) return;
  const int32_t timer = GetCtrlTimer();
  // The held timer is 180, so 179 is met once as it counts down after the release, and the sound
  // plays once.
  if (timer == 179) SetSndQueue(kSndTableDone);
  // Panel frame counted from the release: timer 179 gives frame 1 and timer 120 gives 60. A timer
  // above 180 is kept at frame 0.
  const int32_t frame = kHoldTimer - timer > 0 ? kHoldTimer - timer : 0;
  if (game_mode == 1) {
    sprani_play_ae_auth(kGoalScorePanel, 0.0f, 0.0f, 2, frame);
    PrintTime(tt_min, tt_sec, tt_per, 338, 385, kWhite);
    ChangeFrequencyStatus(&score_position_status, 358.0f, 408.0f, 358.0f, 1.02f, 0.7f, 1.0f, 0.7f, 0.7f);
    int32_t score = get_score(&evwork_car[0]);
    // Kept to what seven digits can show: 12000000 prints as 9999999, and a negative score prints
    // as 0000000.
    if (score > 9999999) score = 9999999;
    if (score < 0) score = 0;
    char text[16];
    std::snprintf(text, sizeof text, "%07d", score);
    TextState(kYellow, 9);
    PutSpr_font(text, int32_t(score_position_status.position), 428, kFontStep);
  } else {
    sprani_play_ae_auth(kGoalTimePanel, 0.0f, 0.0f, 2, frame);
    // The time slides in to x 338, the column where the lap times of the table stand.
    ChangeFrequencyStatus(&time_position_status, 338.0f, 388.0f, 338.0f, 1.02f, 0.7f, 1.0f, 0.7f, 0.7f);
    PrintTime(tt_min, tt_sec, tt_per, int32_t(time_position_status.position), 385, kYellow);
  }
}

void DispTimeUp() {
  const int32_t game_mode = GetGameMode();
  // The first frame, which relies on StartScreen having put the timer back to 0 when the mode
  // changed.
  if (mode_disp_timer == 0) {
    disp_sprani_index[kEntryTimeUp] = sprani_add_list(kTimeUpBanner, 0, SPRANI_ONCE);
    PrjSndRequest(kSndTimeUp);
    if (game_mode >= 0 && game_mode <= 2) Off_NaviPub_Disp_Status();
    SplitGoalTime();
    exe_num = 0;
  }
  if (game_mode == 0 || game_mode == 1) {
    // The result is not needed here: the call draws the table and holds the control timer until
    // the table is complete, after which the mode's time runs on.
    LapTableHeld();
  } else if (game_mode == 2) {
    const int32_t t = mode_disp_timer;
    // The same steps and frames as in GoalHeart, without the quest panel: the banner at 299, then
    // the voice and the heart count from 344.
    if (exe_num == 0 && t >= 299) exe_num = 1;
    if (exe_num == 1) {
      sprani_delete_list(disp_sprani_index[kEntryTimeUp]);
      disp_sprani_index[kEntryTimeUp] = -1;
      // The total is asked for up to the level before the one the player is on, where the goal
      // screen asks with a fixed 4.
      heart_rank = getHeartTotalRank(PlayerLevel() - 1);
      StartRankBanner(heart_rank);
      exe_num = 2;
    }
    if (exe_num == 2 && t >= 344) {
      QueueRankVoice(heart_rank);
      exe_num = 3;
    }
    if (exe_num == 3) PrintHeartCount(heart_rank);
  }
  // Advanced at the end in any game mode, so the setup for frame 0 runs once.
  ++mode_disp_timer;
}
