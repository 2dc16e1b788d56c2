// The Entry step, its set-up (which runs on every selection) and the versus-mode vote.
//
// The set-up resets what the later steps keep across a selection and, on a machine set up alone,
// skips the Entry step for the first step a player sees. On a linked machine the Entry step waits
// for the link's entry to close, makes the game a versus race (two or more cabinets entered) or a
// single game, and greets the player. The versus-mode step, which no list holds, is a vote on the
// cars' performance among the entrants.
//
// Sections:
//   1. statics and the entrant count
//   2. set-up
//   3. Entry
//   4. versus mode
#include <cstdio>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/io.h"
#include "core/game_main.h"
#include "core/mode.h"
#include "link/link.h"
#include "race/race.h"
#include "render/sysD3DDevice8.h"
#include "select/sel_common.h"
#include "select/testing.h"
#include "sound/sound.h"
#include "sprite/sprani.h"

// ---------------------------------------------------------------------------------------------
// 1. Statics and the entrant count
// ---------------------------------------------------------------------------------------------

int32_t refuse_fight_flag_before = 0;
// Read afresh after the link's entry closes: once by the single-game path, then on each pass of
// the greeting phase, so a refusal that arrives late cuts the greeting short.
int32_t refuse_fight_flag_after = 0;
int32_t car_sel_color = 0;
int32_t ani_timer = 0;
int32_t menu_flg = 0;

namespace {

// Packs a set number into the upper 16 bits and an entry into the lower 16: Ani(46, 77) is 46 *
// 65536 + 77 = 3014733. An entry of 65536 or more would spill into the set.
constexpr uint32_t Ani(uint32_t set, uint32_t n) { return set * 65536u + n; }

constexpr uint32_t kSoundMove = 0x10004;
constexpr uint32_t kSoundDecide = 0x10034;

int32_t (*entry_nodes_source)() = nullptr;

evwork_sel_t* Work(void* w) { return static_cast<evwork_sel_t*>(w); }
bool Twin() { return CabinetCtrl_IsTwinSteer() != 0; }

}  // namespace

void sel_SetEntryNodesSourceForTest(int32_t (*source)()) { entry_nodes_source = source; }

// Callers get 1 to 4 whatever the link reports. A count such as 0 or 5 is logged and becomes 1,
// which EntryClosed treats as a single game.
int32_t sel_EntrantsOfEntry() {
  const int32_t e = entry_nodes_source ? entry_nodes_source() : CommRace_GetEntryNodes();
  if (e >= 1 && e <= 4) return e;
  std::printf("Sel_Entry: link play reports %d entrants; the game is a single game\n", e);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 2. Set-up
// ---------------------------------------------------------------------------------------------

void pre_Entry_Init(evwork_sel_t* work) {
  if (!work) return;
  refuse_fight_flag_before = 0;
  refuse_fight_flag_after = 0;
  col_chk_bk = 12;
  sel_DeleteHandle(SEL_ANI_BG_LOOP);
  sel_PlaySection(SEL_ANI_BG_TRANS, back_disp[12], 2, SPRANI_ONCE);
  col_chk_bk_old = 0;
  ani_timer = 0;
  menu_flg = 0;

  work->shortcut_allowed = 1;
  work->bgm_visited = 0;
  work->vs_perf = 1;
  // -1 stands for no course set chosen yet; the stage-table lookups that index by this value turn
  // it away.
  work->course_ver = -1;
  const bool twin = Twin();
  // Only a cabinet without twin steering has its driver values reset here; on a twin one they keep
  // what they held.
  if (!twin) {
    work->main_driver = 0;
    work->driver_count = 0;
  }

  // With fewer than two machines there is no link entry to wait for, so the step list is fixed
  // here and the hand-over is asked for at once. The early return leaves both refusal flags at the
  // 0 set above.
  if (asgGetTotalMachine() < 2) {
    work->step_list = gm_ac_sel_tbl;
    car_sel_color = 0;
    sel_HandOverSearch(work, twin ? SEL_MAINDRIVER : SEL_CAR);
    return;
  }
  work->no_handi_asked = 0;
  work->player_only_asked = 0;
  handle_param = 0;
  handle_asobi_now = 0.0f;
  old_mode_num = -1;
  // This sample decides how the whole Entry step behaves: when it is set, the step shows no wait
  // overlay and no single-game greeting, and does not count greeting frames.
  refuse_fight_flag_before = CommMatching_GetRefuseFightBefore();
}

// ---------------------------------------------------------------------------------------------
// 3. Entry (step_area: [0..1] phase, [2..3] greeting frames, [4..7] greeting handle,
//    [8] the entry-wait overlay is on)
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kVoiceVersus = 59, kVoiceSingle = 60;
constexpr uint16_t kGreetingFrames = 121;

// step_area is a plain byte array, so wider values go through memcpy, which avoids misaligned
// access and aliasing trouble. The greeting handle is handled the same way.
uint16_t Get16(const evwork_sel_t* w, int at) {
  uint16_t v;
  std::memcpy(&v, w->step_area + at, sizeof v);
  return v;
}
void Set16(evwork_sel_t* w, int at, uint16_t v) { std::memcpy(w->step_area + at, &v, sizeof v); }
int32_t Greeting(const evwork_sel_t* w) {
  int32_t h;
  std::memcpy(&h, w->step_area + 4, sizeof h);
  return h;
}
void SetGreeting(evwork_sel_t* w, int32_t h) { std::memcpy(w->step_area + 4, &h, sizeof h); }
uint8_t& OverlayOn(evwork_sel_t* w) { return w->step_area[8]; }

// The flag in step_area[8] makes this safe to repeat: the overlay's Dest runs once for each Init,
// even when the cancel branch calls this on several passes.
void RemoveOverlay(evwork_sel_t* w) {
  if (!OverlayOn(w)) return;
  Sel_EntryWait_Dest();
  OverlayOn(w) = 0;
}

// The handle is kept in step_area because the greeting phase deletes the animation by it when the
// step leaves.
void StartGreeting(evwork_sel_t* w, uint32_t id, int32_t voice) {
  SetGreeting(w, int32_t(sprani_add_list(id, 7, SPRANI_ONCE)));
  sel_QueueVoice(voice);
}

// The entry has closed: a versus race of `e` entrants, or a single game.
void EntryClosed(evwork_sel_t* work) {
  const int32_t e = sel_EntrantsOfEntry();
  if (e >= 2) {
    // The count passed on leaves this cabinet out: two entrants give 1, four give 3.
    Book_inc_vs_play(e - 1);
    // The link id is the colour row of the car step, 1 to 4; another takes the single game's.
    const int32_t link_id = asgGetLinkId();
    if (link_id >= 1 && link_id <= 4) {
      car_sel_color = link_id;
    } else {
      std::printf("Sel_Entry: link id %d picks no colour row; the first row is taken\n", link_id);
      car_sel_color = 0;
    }
    work->step_list = gm_net_fight_tbl;
    work->game_mode = 3;
    StartGreeting(work, Ani(46, 77), kVoiceVersus);
    work->vs_perf = 0;
    SetGameMode(3);
    CommMatching_InitRank();
    std::printf("Sel_Entry: %d cabinets entered, a versus race (frame %u)\n", e, GetVsyncTimer());
  } else {
    work->step_list = gm_ac_sel_tbl;
    car_sel_color = 0;
    refuse_fight_flag_after = CommMatching_GetRefuseFightAfter();
    // If either refusal flag is set, no greeting starts and the handle stays at the -1 given by
    // Init. The next pass then leaves phase 1 without counting frames.
    if (!refuse_fight_flag_before && !refuse_fight_flag_after) StartGreeting(work, Ani(46, 78), kVoiceSingle);
    std::printf("Sel_Entry: a single game (frame %u)\n", GetVsyncTimer());
  }
  // Both outcomes end here, so EntryClosed runs once: the next Ctrl pass takes the greeting phase
  // instead of testing the entry again.
  Set16(work, 0, 1);
}

}  // namespace

int32_t sel_EntryPhase(const evwork_sel_t* work) { return Get16(work, 0); }

void Sel_Entry_Init(void* w) {
  evwork_sel_t* work = Work(w);
  work->flags &= uint8_t(~kSelFlagsStep);
  SetBackgroundColor(0);
  SetGreeting(work, -1);
  Set16(work, 0, 0);
  Set16(work, 2, 0);
  OverlayOn(work) = 0;
  if (!refuse_fight_flag_before) {
    Sel_EntryWait_Init();
    OverlayOn(work) = 1;
  }
  // Ctrl tests for a cancelled entry on every pass of phase 0, so the state is cleared before the
  // first of them.
  CommMatching_ClrEntryCancelEnd();
}

void Sel_Entry_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  // Phase 0 waits for the entry to close, phase 1 runs the greeting and hands over. Phase 2
  // matches no case, so later calls do nothing and the hand-over is not asked for twice.
  switch (Get16(work, 0)) {
    case 0:
      if (CommMatching_GetEntryStatus()) EntryClosed(work);
      // An entry ended by a cancel: the selector leaves for the attract screens.
      if (CommMatching_IsEntryCancelEnd() && !refuse_fight_flag_before) {
        RemoveOverlay(work);
        SetBackgroundColor(D3DCOLOR(-1));
      }
      break;
    case 1: {
      refuse_fight_flag_after = CommMatching_GetRefuseFightAfter();
      if (!refuse_fight_flag_before) {
        if (!refuse_fight_flag_after) {
          // The counter starts at 0 in Init, so passes 1 to 120 break out and pass 121 goes on to
          // the hand-over.
          const uint16_t frames = uint16_t(Get16(work, 2) + 1);
          Set16(work, 2, frames);
          if (frames != kGreetingFrames) break;
        }
        // Reached when the greeting has run its frames and also when a late refusal skips them, so
        // the overlay goes either way.
        RemoveOverlay(work);
      }
      sprani_delete_list(Greeting(work));
      SetGreeting(work, -1);
      Set16(work, 0, 2);
      work->cursor_moved = 0;
      // Twin steering comes first, whatever the game mode. Otherwise mode 3, set by EntryClosed
      // for a versus race, goes to the course-set vote and a single game to the car step. The
      // search relies on the step list chosen by EntryClosed.
      sel_HandOverSearch(work, Twin() ? SEL_MAINDRIVER : GetGameMode() == 3 ? SEL_CONTINENTAL : SEL_CAR);
      std::printf("Sel_Entry: on to step %d (frame %u)\n", work->step_list[work->index], GetVsyncTimer());
      break;
    }
    default:
      break;
  }
}

void Sel_Entry_Disp(void* w) {
  if (!refuse_fight_flag_before && OverlayOn(Work(w))) Sel_EntryWait_Disp();
}

void Sel_Entry_Dest(void*) {}

// ---------------------------------------------------------------------------------------------
// 4. Versus mode (step_area: [0..1] phase 0 to 5)
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kVsAnim = Ani(46, 26);
constexpr int kVsTitle = 240, kVsChoice0 = 241, kVsChoice1 = 242, kVsRace = 247, kVsActual = 248;

void VsChoiceLoop(int32_t choice) { sel_PlaySection(SEL_ANI_VS_TITLE, choice ? kVsChoice1 : kVsChoice0, 5, SPRANI_LOOP); }

// Plays frames first to last of the one versus animation under the given role. The old handle is
// deleted before its slot is overwritten, since its animation could not be reached afterwards.
void VsPlay(int32_t role, long first, long last, int32_t prio, int32_t type) {
  sel_DeleteHandle(role);
  sprani_idx_list[role] = int32_t(sprani_add_list_section(kVsAnim, prio, TAG_sprani_type(type), first, last));
}

}  // namespace

int32_t sel_VsGameModePhase(const evwork_sel_t* work) { return Get16(work, 0); }

void Sel_VsGameMode_Init(void* w) {
  evwork_sel_t* work = Work(w);
  Set16(work, 0, 0);
  work->vs_perf = 0;
  work->timer = kSelLimitShort;
  work->post_wait = 60;
  work->flags &= uint8_t(~kSelFlagsStep);
}

void Sel_VsGameMode_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  const uint16_t phase = Get16(work, 0);
  // Once the title's opening has ended, the loop for the current choice starts and first_sel is
  // cleared. Until then the return below keeps the phases, and so all input, from running.
  if (!(work->flags & kSelDecided) && phase == 0 && first_sel && sel_Ended(SEL_ANI_VS_TITLE)) {
    VsChoiceLoop(work->vs_perf);
    first_sel = 0;
  }
  if (first_sel) return;

  switch (phase) {
    case 0: {
      sel_TimeLimit(work);
      int32_t r = handleInputScan(8, 1);
      if (r == 0) r = sel_LeverEdge();
      // The choice does not wrap: 1 moves only from 0 to 1, and -1 only back from 1 to 0.
      if ((r == 1 && work->vs_perf == 0) || (r == -1 && work->vs_perf == 1)) {
        work->vs_perf = uint8_t(work->vs_perf ? 0 : 1);
        VsChoiceLoop(work->vs_perf);
        SetSndQueue(kSoundMove);
      }
      if (!sel_DecisionAsked(work)) break;
      if (work->vs_perf) VsPlay(SEL_ANI_VS_TITLE, 180, 209, 5, SPRANI_ONCE);
      else VsPlay(SEL_ANI_VS_TITLE, 150, 179, 5, SPRANI_ONCE);
      // This hands in the cabinet's own vote. The outcome is read later through
      // GetActualPerformanceMode and may differ from it.
      SetActualPerformanceMode(work->vs_perf != 0);
      SetSndQueue(kSoundDecide);
      work->timer = 0;
      work->flags |= kSelDecided;
      Set16(work, 0, 1);
      break;
    }
    case 1:
      if (sel_Ended(SEL_ANI_VS_TITLE)) Set16(work, 0, 2);
      break;
    case 2:
      VsPlay(SEL_ANI_LIST, 0, 78, 9, SPRANI_ONCE);
      Set16(work, 0, 3);
      break;
    case 3:
      // Both conditions must hold: a result that comes early still waits for frames 0 to 78 to
      // finish, and a late one holds the step here.
      if (!DecideActualPerformanceMode() || !sel_Ended(SEL_ANI_LIST)) break;
      VsPlay(SEL_ANI_LIST, 79, 89, 9, SPRANI_ONCE);
      Set16(work, 0, 4);
      break;
    case 4:
      if (!sel_Ended(SEL_ANI_LIST)) break;
      sel_PlaySection(SEL_ANI_LIST, GetActualPerformanceMode() ? kVsActual : kVsRace, 9, SPRANI_ONCE);
      SetSndQueue(kSoundDecide);
      Set16(work, 0, 5);
      break;
    case 5: {
      if (!sel_Ended(SEL_ANI_LIST)) break;
      // The phase stays at 5 after the hand-over, so this flag is what stops a second one on the
      // next pass.
      if (work->flags & kSelHandOver) break;
      sel_DeleteHandle(SEL_ANI_VS_TITLE);
      sel_DeleteHandle(SEL_ANI_LIST);
      work->cursor_moved = 0;
      sel_HandOverSearch(work, SEL_CAR);
      // From here on vs_perf holds the outcome of the vote, no longer this cabinet's own choice.
      work->vs_perf = GetActualPerformanceMode() ? 1 : 0;
      break;
    }
    default:
      break;
  }
}

void Sel_VsGameMode_Disp(void* w) { draw_selector_world(Work(w)); }
void Sel_VsGameMode_Dest(void*) {}
