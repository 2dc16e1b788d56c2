// The result ranking screen and the ghost-car name entry: the result inserted into its list, the
// plates, the player's plate with its intro, loop and exit, the name entry on it, the files and
// the ghost records saved.
//
// Sections:
//   1. tables and state
//   2. the result and the plate
//   3. the name entry's run on the plate
//   4. the ranking screen (behaviour 28)
//   5. the ghost-car name entry (behaviour 36)
//   6. plate panels
#include <cstdio>
#include <cstring>

#include "cabinet/io.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/race.h"
#include "select/ranking_screen.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "traffic/traffic.h"

// Inserts a finished game's result into its ranking list and lets the player type a name on an
// animated plate, either over the list or alone for renewed ghost records. The Init functions
// gather the result into rank_ctrl, which the list display reads too, and keep their own handles
// and flags in scr. The Ctrl functions then advance one step a frame: rank_progress runs the
// screen, and while name_progress is not 0 it takes over the frame. The Disp functions only draw
// what those steps have set up. Init has to come first and Dest last, as both reset the shared
// state.
int32_t rank_progress = 0;
// 0 means no name entry is running; 1 to 6 are the steps of NameEntryStep. While it is not 0, both
// Ctrl functions hold back their own steps.
int32_t name_progress = 0;

// ---- 1. tables and state ----------------------------------------------------------------------------

const int32_t plate_loop[kPlateKinds][3][2] = {
    {{0, 269}, {270, 349}, {350, 390}}, {{0, 269}, {270, 349}, {350, 390}}, {{0, 269}, {270, 349}, {350, 390}},
    {{0, 119}, {120, 179}, {330, 359}}, {{0, 105}, {120, 179}, {330, 359}}, {{0, 105}, {120, 179}, {330, 359}},
};

// Intro frame at which setup_name_entry runs, by plate kind. The entry takes input more than 30
// frames later: kind 0 sets up at 150 and is open from 181, while kind 4 (75) would need 106, past
// its intro's last frame 105, so it opens when the loop starts.
const int32_t plate_progress[kPlateKinds] = {150, 150, 150, 88, 75, 75};

namespace {

// The plate set of a stage: the four closing stages of each forked set have sets of their own.
constexpr uint32_t PlateSetOf(int32_t stage) {
  // The pairs are not in step: 11 and 25 share set 56, but 12 goes with 27 (set 57) and 13 with 26
  // (set 58). Every other stage takes set 55.
  return stage == 11 || stage == 25 ? 56 : stage == 12 || stage == 27 ? 57 : stage == 13 || stage == 26 ? 58
         : stage == 14 || stage == 28 ? 59 : 55;
}

// Set animations 1 to 6 are the plates of kinds 0 to 5, animation 7 the background.
#define PLATE_ROW(s)                                                                                  \
  {                                                                                                   \
    RankAni(PlateSetOf(s), 1), RankAni(PlateSetOf(s), 2), RankAni(PlateSetOf(s), 3),                  \
        RankAni(PlateSetOf(s), 4), RankAni(PlateSetOf(s), 5), RankAni(PlateSetOf(s), 6)               \
  }

}  // namespace

// Indexed by the last stage's unique number, then by plate kind. Row 12, kind 2 gives set 57,
// animation 3, which is 57 << 16 | 3 = 3735555.
const uint32_t plate_list[kRankStageRows][kPlateKinds] = {
    PLATE_ROW(0),  PLATE_ROW(1),  PLATE_ROW(2),  PLATE_ROW(3),  PLATE_ROW(4),  PLATE_ROW(5),
    PLATE_ROW(6),  PLATE_ROW(7),  PLATE_ROW(8),  PLATE_ROW(9),  PLATE_ROW(10), PLATE_ROW(11),
    PLATE_ROW(12), PLATE_ROW(13), PLATE_ROW(14), PLATE_ROW(15), PLATE_ROW(16), PLATE_ROW(17),
    PLATE_ROW(18), PLATE_ROW(19), PLATE_ROW(20), PLATE_ROW(21), PLATE_ROW(22), PLATE_ROW(23),
    PLATE_ROW(24), PLATE_ROW(25), PLATE_ROW(26), PLATE_ROW(27), PLATE_ROW(28), PLATE_ROW(29),
};
#undef PLATE_ROW

#define BG(s) RankAni(PlateSetOf(s), 7)
// Uses the same rows as plate_list, so one StageRow() result picks a plate and a background of the
// same set.
const uint32_t bg_list[kRankStageRows] = {
    BG(0),  BG(1),  BG(2),  BG(3),  BG(4),  BG(5),  BG(6),  BG(7),  BG(8),  BG(9),
    BG(10), BG(11), BG(12), BG(13), BG(14), BG(15), BG(16), BG(17), BG(18), BG(19),
    BG(20), BG(21), BG(22), BG(23), BG(24), BG(25), BG(26), BG(27), BG(28), BG(29),
};
#undef BG

namespace {

// These share one scale with the kRankPrio values: the background lies below kRankPrioBack (3),
// the plate between the page (4) and the rows (6), and the panels beyond the heading (8) and the
// name guide (9).
constexpr int32_t kPrioBg = 1, kPrioPlate = 5, kPrioPanel = 11;

// The upper bound is excluded, and -1, the "none" value of places and pages, fails the test.
bool InRange(int32_t v, int32_t n) { return v >= 0 && v < n; }

// Handle 0 counts as live, so "none" must be -1. The handle is reset here, which makes a second
// call do nothing.
void Delete(int32_t* handle) {
  if (*handle >= 0) sprani_delete_list(*handle);
  *handle = -1;
}

// The screen's own state beside rank_ctrl.
struct ScreenState {
  // Once set, the Ctrl functions return at once and is_end_ranking_event reports the end.
  int32_t finished;
  int32_t shown;        // something to draw
  // Keeps the intro from reading name input and makes step 5 of the name entry save the ghost data
  // from plate 5.
  int32_t ghost;        // the ghost-car name entry runs
  int32_t bg_anim = -1;
  int32_t plate_handle = -1;
  int32_t section;      // 0 intro, 1 loop, 2 exit of the plate
  int32_t frame;        // the plate animation's frame, counted with it
  int32_t looping;
  // Set only when a section that does not loop passes its last frame; a looping section never sets
  // it, so waiting on one would not end.
  int32_t section_done;
  // The name was completed before the intro ended, so step 4 still owes one pass of the loop
  // section.
  int32_t name_done_in_intro;
};
ScreenState scr;

// First and last frame of a section for the current plate kind. A kind outside the table is
// treated as 4, a section outside it as 0.
const int32_t* Section(int32_t s) {
  const int32_t kind = InRange(rank_ctrl.plate_kind, kPlateKinds) ? rank_ctrl.plate_kind : 4;
  return plate_loop[kind][InRange(s, 3) ? s : 0];
}

// One frame of the plate's section, as the animation plays it.
void StepPlate() {
  if (scr.section_done) return;
  const int32_t* s = Section(scr.section);
  // The last frame belongs to the section: after 270 to 349 the count of 350 either wraps to 270
  // or is held at 349 with section_done set.
  if (++scr.frame > s[1]) {
    if (scr.looping) {
      scr.frame = s[0];
    } else {
      scr.frame = s[1];
      scr.section_done = 1;
    }
  }
}

}  // namespace

// Returns a reference into rank_ctrl, so it follows new_place: set that first. Unranked results
// and the ghost entry, where new_place is -1, use plate 5.
RankingPlate& ranking_player_plate() {
  RankCtrl& c = rank_ctrl;
  return InRange(c.new_place, kRankRows) ? c.plate[c.new_place] : c.plate[5];
}

// Replaces the plate's animation and restarts scr.frame at the same first frame. Both must change
// together, because the name entry times its steps and sounds by scr.frame and not by the
// animation itself.
void ranking_plate_section(int32_t section, bool loop) {
  Delete(&scr.plate_handle);
  const int32_t* s = Section(section);
  scr.plate_handle = sprani_add_list_section(uint32_t(rank_ctrl.plate_anim), kPrioPlate,
                                             loop ? SPRANI_LOOP : SPRANI_ONCE, s[0], s[1]);
  scr.section = section;
  scr.frame = s[0];
  scr.looping = loop ? 1 : 0;
  scr.section_done = 0;
}

// ---- 2. the result and the plate -----------------------------------------------------------------

namespace {

// The result gathered into rank_ctrl; false when no list takes it (a versus game).
bool GatherResult(RankingResult* r) {
  RankCtrl& c = rank_ctrl;
  *r = ranking_make_result();
  c.route = int32_t(r->node.route);
  c.game_mode = r->mode;
  c.version = r->version;
  c.goal = r->goal;
  c.transmission = r->node.transmission;
  c.assist = r->node.assist;
  c.last_stage = GetStageUniqueNum(GetStageRecord(GetLastLevel()));
  c.new_place = -1;
  c.attract = 0;
  c.pause = 0;
  c.page = -1;
  c.overview = -1;
  c.first = 0;
  c.head_anim = c.sub_head_anim = c.page_anim = c.title_anim = c.highlight_anim = -1;
  c.head_started = c.highlight_started = 0;
  c.slide_step = c.slide_out = -1;
  // The handles need -1 after the clearing, since 0 would pass for a live animation.
  for (RankingPlate& p : c.plate) {
    std::memset(&p, 0, sizeof p);
    p.anim = p.anim2 = -1;
  }
  // Transmission 1 with assist 1 gives 1 + (1 + 0) * 2 = 3 in mode 0. Mode 1 covers 4 to 7 and
  // mode 2 covers 8 to 11, so the table's 12 entries are exactly used.
  const int32_t type = r->node.transmission + (r->node.assist + r->mode * 2) * 2;
  c.disp_type = InRange(type, 12) ? rank_disp_type_tbl[type] : 0;
  // rank_ctrl is filled in even when this is false. Ranking_Init relies on the test before it uses
  // mode, version and goal to pick a list.
  return InRange(r->mode, 3) && InRange(r->version, kRankVersions) && InRange(r->goal, kRankGoals);
}

// The row of plate_list and bg_list of the last stage: a stage number outside the tables takes row
// 0 (and says so).
int32_t StageRow() {
  const int32_t s = rank_ctrl.last_stage;
  if (InRange(s, kRankStageRows)) return s;
  std::printf("ranking screen: last stage %d outside 0-29, plate row 0 used\n", s);
  return 0;
}

// The ghost results of every level and the renewed stages with their branch marks.
void GhostResults() {
  RankCtrl& c = rank_ctrl;
  GhostCarResultWork res;
  std::memset(&res, 0, sizeof res);
  // 0 means renewed, so a cleared array would report every level as renewed; 2 is the neutral
  // value for levels the check does not write.
  for (int32_t& v : res.result) v = 2;
  const int32_t last = CheckGhostCarResult(&res);
  c.renewed_count = 0;
  for (int32_t l = 0; l < kRankStageLevels; ++l) {
    // Levels after the last one checked, or beyond the size of the result array, count as not
    // renewed.
    c.ghost_result[l] = int8_t(l <= last && l < kGhostStages ? res.result[l] : 2);
    c.renewed_stage[l] = -1;
    c.renewed_mark[l] = 2;
  }
  const bool consecutive = c.version >= 3;
  // The versions from 3 on are consecutive sets with up to 15 levels; the others are five-stage
  // routes.
  const int32_t levels = consecutive ? kRankStageLevels : 5;
  for (int32_t l = 0; l < levels; ++l) {
    if (c.ghost_result[l] != 0) continue;
    const int32_t place = GetStageRecord(l);
    const int32_t unique = GetStageUniqueNum(place);
    if (!InRange(unique, kRankStageRows)) continue;  // picks no stage icon
    int32_t mark = 2;
    // Mark 2 stays for consecutive sets and for the fifth level, which has no following stage to
    // branch to.
    if (!consecutive && l < 4) {
      const int32_t next = GetStageRecord(l + 1);
      if (InRange(next, 15)) {
        // Places are numbered level by level, level l starting at l * (l + 1) / 2. From place 4 on
        // level 2 (4 - 3 = 1), place 8 on level 3 (8 - 6 = 2) gives mark 0, and place 7 (7 - 6 =
        // 1) gives mark 1.
        const int32_t here = place - l * (l + 1) / 2, there = next - (l + 1) * (l + 2) / 2;
        mark = there > here ? 0 : 1;
      } else {
        // The next place is not on the 15-place map, so the recorded branch decides instead.
        mark = GetBranchRecord(l) == 1 ? 0 : 1;
      }
    }
    // Entries are packed from index 0, so an index here is a position in the icon row and not a
    // level.
    c.renewed_stage[c.renewed_count] = unique;
    c.renewed_mark[c.renewed_count] = mark;
    ++c.renewed_count;
  }
}

// Tests the results and not renewed_count, so a renewed level whose stage number has no icon still
// counts.
bool AnyGhostRenewed() {
  for (int8_t r : rank_ctrl.ghost_result)
    if (r == 0) return true;
  return false;
}

// The player's result on a plate, with a name of blanks.
void ResultPlate(RankingPlate* p, const RankNode& n, int32_t place) {
  std::memset(p, 0, sizeof *p);
  p->active = 1;
  p->place = uint32_t(place);
  p->score = n.score;
  p->time = n.time;
  p->hearts = n.hearts;
  // Five blanks; the terminating zero in name[5] comes from the clearing above.
  std::memcpy(p->name, "     ", 5);
  p->car_kind = uint8_t(n.car_kind);
  p->transmission = n.transmission;
  p->assist = n.assist;
  p->route = n.route;
  p->anim = p->anim2 = -1;
  p->game_mode = uint32_t(rank_ctrl.game_mode);
}

// The deletes come before the reset, which would otherwise lose the handles. The name entry's
// handles are only forgotten here, not deleted; in Ranking_Dest sprani_delete_all has already
// removed their animations.
void ClearScreenState() {
  Delete(&scr.bg_anim);
  Delete(&scr.plate_handle);
  scr = ScreenState();
  rank_progress = 0;
  name_progress = 0;
  name_entry.active = 0;
  name_entry.cursor_anim = name_entry.marker_anim = name_entry.guide_anim = -1;
}

// ---- 3. the name entry's run on the plate ----------------------------------------------------------------

void PlateSounds(int32_t frame) {
  // Exact frame matches work because the intro moves one frame a call, so each sound is requested
  // once. Kinds 3 to 5 have none.
  switch (rank_ctrl.plate_kind) {
    case 0:
      if (frame == 25) PrjSndRequest(kSePlateTop);
      break;
    case 1:
    case 2:
      if (frame == 60) PrjSndRequest(kSePlateHigh1);
      if (frame == 149) PrjSndRequest(kSePlateHigh2);
      break;
    default: break;
  }
}

// The wheel removed, the plate's loop once more, the guide's last frames.
void EntryFinished(bool replay_loop) {
  NameEntryWork& n = name_entry;
  if (n.guide_anim >= 0) sprani_delete_list(n.guide_anim);
  n.guide_anim = sprani_add_list_section(kNameGuide, 9, SPRANI_ONCE, 150, 179);
  n.guide_phase = 2;
  n.active = 0;
  // Starting the section without looping lets section_done be set. After step 3 the looping
  // section would otherwise keep step 4 waiting for good.
  if (replay_loop) ranking_plate_section(1, false);
}

// One frame of the name entry; true once it is back at 0.
bool NameEntryStep() {
  const int32_t kind = InRange(rank_ctrl.plate_kind, kPlateKinds) ? rank_ctrl.plate_kind : 4;
  const int32_t setup = plate_progress[kind];
  // Steps: 1 prepare, 2 intro, 3 loop until the name is complete, 4 play out the plate, 5 close
  // the entry and save, 6 wait for the last section, then 0.
  switch (name_progress) {
    case 1:
      init_name_entry();
      scr.name_done_in_intro = 0;
      name_progress = 2;
      break;
    case 2: {
      const int32_t f = scr.frame;
      // Tested for equality, so the plate must advance by just one frame a call; a skipped frame
      // would leave the entry without its setup.
      if (f == setup) setup_name_entry();
      PlateSounds(f);
      if (f > setup + 30) {
        name_entry.active = 1;
        if (!scr.ghost && ctrl_name_entry()) {
          // The intro plays out, then its loop once (without the looping effect, already
          // stopped), then the exit.
          EntryFinished(false);
          scr.name_done_in_intro = 1;
          name_progress = 4;
          StepPlate();
          break;
        }
      }
      // The loop starts from the intro's last frame without waiting for section_done. For kind 3
      // that is frame 119, also the first with input open (above 88 + 30).
      if (scr.section_done || f >= Section(0)[1]) {
        ranking_plate_section(1, true);
        if (InRange(kind, 3)) PrjSndRequest(kSePlateLoop);
        name_entry.active = 1;
        name_progress = 3;
      } else {
        StepPlate();
      }
      break;
    }
    case 3:
      StepPlate();
      if (ctrl_name_entry()) {
        EntryFinished(true);
        name_progress = 4;
      }
      break;
    case 4:
      StepPlate();
      if (!scr.section_done) break;
      // After an early finish the intro has just ended, so the loop section plays once more and
      // this step is passed a second time with the flag cleared.
      if (scr.name_done_in_intro) {
        scr.name_done_in_intro = 0;
        ranking_plate_section(1, false);
      } else {
        name_progress = 5;
      }
      break;
    case 5:
      dest_name_entry();
      // The ranking screen saves its ghost data in its own step 7, so only the ghost entry does it
      // here.
      if (scr.ghost && rank_ctrl.game_mode == 0) SaveGhostCarGoalData(rank_ctrl.plate[5].name);
      name_progress = 6;
      break;
    case 6:
      StepPlate();
      if (scr.section_done) name_progress = 0;
      break;
    default: name_progress = 0; break;
  }
  return name_progress == 0;
}

// The heading of the version and display type, started by the screen itself so that the wait for
// it does not hang on the display; the list display then keeps it.
void StartHeading(bool sub_heading) {
  RankCtrl& c = rank_ctrl;
  // Returns with head_started still 0, and HeadingEnded then stays false until a caller sets the
  // flag.
  if (!InRange(c.version, kRankVersions) || !InRange(c.disp_type, kRankDispTypes)) return;
  const RankDispData& d = rank_disp_data_tbl[c.version][c.disp_type];
  const bool ren = c.version >= 3;
  if (sub_heading) c.sub_head_anim = sprani_add_list_section(d.sub_heading, kRankPrioHead, SPRANI_ONCE, 0, kRankSubHeadingEnd);
  c.head_anim = ren ? sprani_add_list_section(d.heading, kRankPrioHead, SPRANI_ONCE, 0, kRankRenHeadingEnd)
                    : sprani_add_list(d.heading, kRankPrioHead, SPRANI_ONCE);
  c.head_started = 1;
  // Consecutive sets open on page 6, the overview, at its first section.
  if (ren) {
    c.page = 6;
    c.overview = 0;
  }
}

bool HeadingEnded() {
  const RankCtrl& c = rank_ctrl;
  // A heading with no animation (-1) counts as ended, so a missing picture cannot stall the
  // screen.
  return c.head_started && (c.head_anim < 0 || sprani_get_end_flag(c.head_anim) == 3);
}

}  // namespace

// ---- 4. the ranking screen ---------------------------------------------------------------------------------

void Ranking_Init(void*) {
  ClearScreenState();
  RankingResult r;
  RankCtrl& c = rank_ctrl;
  if (!GatherResult(&r)) {
    // No list for this game (a versus race): nothing inserted, nothing shown.
    scr.finished = 1;
    return;
  }
  scr.shown = 1;
  const int32_t row = StageRow();
  scr.bg_anim = sprani_add_list(bg_list[row], kPrioBg, SPRANI_LOOP);
  c.frame_timer = 120;
  int32_t place = -1;
  // Must come before the plates are loaded below, so that the list they copy already holds the new
  // entry. A failed insert is handled like an unranked result.
  if (insert_ranking_new_data(1, &r.node, &place, r.mode, r.version, r.goal, r.transmission, r.assist) != 0)
    place = -1;
  c.new_place = InRange(place, kRankRows) ? place : -1;
  GhostResults();
  // The first three places have a kind each, places 3 and 4 share kind 3. Unranked results get
  // kind 4, or 5 in time attack when a ghost record was renewed.
  if (InRange(c.new_place, 3)) {
    c.plate_kind = c.new_place;
  } else if (c.new_place >= 3) {
    c.plate_kind = 3;
  } else {
    c.plate_kind = c.game_mode == 0 && AnyGhostRenewed() ? 5 : 4;
  }
  c.plate_anim = int32_t(plate_list[row][c.plate_kind]);
  switch (c.game_mode) {
    case 0: ranking_get_timeattackmode_database(c.plate, c.version, c.transmission, c.assist, c.goal); break;
    case 1: ranking_get_pralixmode_database(c.plate, c.version, c.goal); break;
    default: ranking_get_questmode_database(c.plate, c.version, c.goal); break;
  }
  // Replaces the player's row with the result and a blank name. The base position loaded with the
  // list is kept across the clearing.
  RankingPlate& mine = ranking_player_plate();
  const float pos[2] = {mine.pos[0], mine.pos[1]};
  ResultPlate(&mine, r.node, InRange(c.new_place, kRankRows) ? c.new_place : 5);
  mine.pos[0] = pos[0];
  mine.pos[1] = pos[1];
  ranking_start_slide_in();
  std::memcpy(save_name_data, "0000", 5);
  StartHeading(true);
  PrjSndRequest(kSeRankingStart);
}

void Ranking_Ctrl(void*) {
  if (scr.finished) return;
  // Runs before the name entry takes the frame, so the plate slide goes on during the entry too.
  ranking_anim_Ctrl();
  if (name_progress != 0) {
    NameEntryStep();
    return;
  }
  RankCtrl& c = rank_ctrl;
  // Runs 0, 1, 2, 5, 6, 7, 8 and ends through default at 9. Step 7 is reached only after
  // name_progress has returned to 0.
  switch (rank_progress) {
    case 0:
      if (HeadingEnded()) rank_progress = 1;
      break;
    case 1:
    case 8:
      // Step 1 waits up to 120 frames, set in Ranking_Init, and step 8 up to 240, set in step 7.
      // The start button cuts either short.
      if (--c.frame_timer < 1 || SwitchOn(SW_START)) ++rank_progress;
      break;
    case 2: rank_progress = 5; break;
    case 5: rank_progress = 6; break;
    case 6:
      PrjSndRequest(kSeEntryStart);
      name_progress = 1;
      rank_progress = 7;
      NameEntryStep();
      break;
    case 7:
      // Only now does the plate hold the finished name.
      if (c.game_mode == 0) SaveGhostCarGoalData(ranking_player_plate().name);
      c.frame_timer = 240;
      rank_progress = 8;
      break;
    default: scr.finished = 1; break;
  }
}

void Ranking_Disp(void*) {
  if (!scr.shown) return;
  ranking_disp();
  // The panels go away with the entry: EntryFinished clears this flag while the plate is still
  // playing.
  if (!name_entry.active) return;
  disp_name_entry();
  const RankCtrl& c = rank_ctrl;
  // Places 3 and 4 share one plate picture, so the number is drawn on it separately, with the
  // place as frame.
  if (c.plate_kind == 3 && (c.new_place == 3 || c.new_place == 4))
    sprani_play_ae_auth(kPanelPlaceNumber, 244.0f, 92.0f, kPrioPanel, c.new_place);
  const RankingPlate& p = ranking_player_plate();
  switch (c.game_mode) {
    case 0: draw_nameentry_timemode(&p); break;
    case 1: draw_nameentry_pralixmode(&p); break;
    default: draw_nameentry_questmode(&p); break;
  }
}

void Ranking_Dest(void*) {
  sprani_delete_all();
  // sprani_delete_all has made these handles stale; without the reset ClearScreenState would
  // delete them again.
  scr.bg_anim = scr.plate_handle = -1;
  ClearScreenState();
  rank_ctrl.head_anim = rank_ctrl.sub_head_anim = rank_ctrl.page_anim = rank_ctrl.title_anim = -1;
  rank_ctrl.highlight_anim = -1;
}

int32_t is_end_ranking_event() { return scr.finished; }

// ---- 5. the ghost-car name entry ---------------------------------------------------------------------------

void GhostCarNameEntry_Init(void*) {
  ClearScreenState();
  // Set after ClearScreenState, which resets the whole of scr.
  scr.ghost = 1;
  RankingResult r;
  RankCtrl& c = rank_ctrl;
  GatherResult(&r);
  GhostResults();
  if (!AnyGhostRenewed()) {
    scr.finished = 1;  // nothing to name
    return;
  }
  scr.shown = 1;
  scr.bg_anim = sprani_add_list(kGhostEntryBack, kPrioBg, SPRANI_LOOP);
  c.new_place = -1;
  c.plate_kind = 5;
  c.plate_anim = int32_t(kGhostEntryPlate);
  ResultPlate(&c.plate[5], r.node, 5);
  std::memcpy(save_name_data, "0000", 5);
  StartHeading(false);
  // StartHeading may return early for a version or type outside the tables. With the flag set and
  // no animation, HeadingEnded is true at once and the entry still starts.
  c.head_started = 1;
  PrjSndRequest(kSeRankingStart);
}

void GhostCarNameEntry_Ctrl(void*) {
  if (scr.finished) return;
  if (name_progress != 0) {
    // The ghost screen has nothing after the name entry, so its end is the screen's end.
    if (NameEntryStep()) scr.finished = 1;
    return;
  }
  if (HeadingEnded()) {
    name_progress = 1;
    NameEntryStep();
  }
}

void GhostCarNameEntry_Disp(void*) {
  if (!scr.shown || !name_entry.active) return;
  disp_name_entry();
  draw_nameentry_timemode(&rank_ctrl.plate[5]);
}

void GhostCarNameEntry_Dest(void*) { Ranking_Dest(nullptr); }

// ---- 6. plate panels ---------------------------------------------------------------------------------------

namespace {

constexpr int32_t kPanelSmallFont = 2, kPanelFont = 1, kPanelLargeFont = 3;

// Minutes, seconds and milliseconds go to their own x positions. Times above 99:59.999 are held
// there, so that minutes keep to two digits; 83456 ms gives " 1", "23" and "456".
void PutTime(uint32_t ms, int32_t font, const int32_t (&x)[3], int32_t y) {
  constexpr uint32_t kMax = 99u * 60000u + 59999u;
  if (ms > kMax) ms = kMax;
  char text[8];
  std::snprintf(text, sizeof text, "%2u", ms / 60000u);
  PutNumScrRanking(font, x[0], y, text, kPrioPanel);
  std::snprintf(text, sizeof text, "%02u", ms / 1000u % 60u);
  PutNumScrRanking(font, x[1], y, text, kPrioPanel);
  std::snprintf(text, sizeof text, "%03u", ms % 1000u);
  PutNumScrRanking(font, x[2], y, text, kPrioPanel);
}

// Versions 3 and 4 take entries 0 and 1 of the consecutive-set maps.
uint32_t RouteMap() {
  const int32_t v = rank_ctrl.version;
  return v >= 3 && v < kRankVersions ? kRankRouteMapRen[v - 3] : kRankRouteMap;
}

// Values outside a picture's frames fall back to frame 0, and a route of 16 or more is passed on
// as -1.
void CommonPanel(const RankingPlate& p, int32_t car_x, int32_t trans_x) {
  sprani_play_ae_auth(kRankCarIcon, float(car_x), 229.0f, kPrioPanel, p.car_kind < 10 ? p.car_kind : 0);
  sprani_play_ae_auth(kRankTransIcon, float(trans_x), 226.0f, kPrioPanel, p.transmission < 2 ? p.transmission : 0);
  disp_route_map(220, -2, kPrioPanel, p.route < 16 ? int32_t(p.route) : -1, RouteMap());
  sprani_play_ae_auth(kPanelModeLabel, 0.0f, 0.0f, kPrioPanel, p.game_mode < 3 ? p.game_mode : 0);
}

// The renewed stages in a row, centred, one icon and its branch mark a stage.
void RenewedStages(int32_t y) {
  const RankCtrl& c = rank_ctrl;
  const int32_t n = c.renewed_count;
  if (n <= 0 || n > kRankStageLevels) return;
  const int32_t step = n <= 5 ? 96 : 40;
  // Three stages with step 96 start at 320 - 96 = 224 and lie at 224, 320 and 416. Fifteen need
  // the step of 40, running from 40 to 600; 96 would exceed the 640 screen.
  const int32_t x0 = 320 - (n - 1) * step / 2;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t stage = c.renewed_stage[i], mark = c.renewed_mark[i];
    if (!InRange(stage, kRankStageRows)) continue;
    sprani_play_ae_auth(kPanelStageIcon, float(x0 + i * step), float(y), kPrioPanel, stage);
    sprani_play_ae_auth(kPanelBranchMark, float(x0 + i * step), float(y + 24), kPrioPanel, InRange(mark, 3) ? mark : 2);
  }
}

}  // namespace

void draw_nameentry_pralixmode(const RankingPlate* plate) {
  if (!plate) return;
  PutTime(plate->time, kPanelSmallFont, {157, 197, 237}, 231);
  char text[12];
  // Held at 9999999 to keep the score within the seven columns of the format.
  std::snprintf(text, sizeof text, "%7u", plate->score > 9999999u ? 9999999u : plate->score);
  PutNumScrRanking(kPanelFont, 220, 193, text, kPrioPanel);
  CommonPanel(*plate, 377, 332);
}

void draw_nameentry_questmode(const RankingPlate* plate) {
  if (!plate) return;
  PutTime(plate->time, kPanelSmallFont, {157, 197, 237}, 231);
  char text[12];
  std::snprintf(text, sizeof text, "%4d", plate->hearts);
  PutNumScrRanking(kPanelFont, 266, 193, text, kPrioPanel);
  CommonPanel(*plate, 377, 332);
}

void draw_nameentry_timemode(const RankingPlate* plate) {
  if (!plate) return;
  PutTime(plate->time, kPanelLargeFont, {191, 263, 343}, 193);
  CommonPanel(*plate, 366, 321);
  sprani_play_ae_auth(kRankAssistIcon, 176.0f, 228.0f, kPrioPanel, plate->assist < 2 ? plate->assist : 0);
  const RankCtrl& c = rank_ctrl;
  // The unranked plate of kind 5 has the renewed stages at height 110. On a ranked plate they move
  // down to 390, and kind 4 shows none.
  if (c.plate_kind == 5) {
    RenewedStages(110);
  } else if (InRange(c.new_place, kRankRows) && c.renewed_count > 0) {
    RenewedStages(390);
  }
}
