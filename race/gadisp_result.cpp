// The result screens of a linked race: the five-level result, clocked by the mode's control timer
// (the rank animation, the wait for every cabinet, the route picture with the player's car and
// every cabinet's icon stepping through the five levels), and the fifteen-level result with its own
// counter (the rank animation, the wait, then every cabinet's icon driving a track of fifteen
// columns in three rows).
//
// Ranks, car kinds and colours come from the other cabinets: each is checked before it picks an
// animation, a table row or a sound; a cabinet with a rank out of range draws and plays nothing at
// that step.
//
//   1. shared state and tables
//   2. car icons
//   3. the five-level result
//   4. the fifteen-level result
#include <cstring>

#include "car/car.h"
#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "sound/car_sound.h"
#include "sound/sound.h"
#include "sprite/sprani.h"

// ---------------------------------------------------------------------------------------------
// 1. Shared state and tables
// ---------------------------------------------------------------------------------------------

uint32_t result_sync_flag = 0;
uint32_t result_se_end_flag = 0;
// Frame counter of the fifteen-level result. It goes back to 0 when the wait ends and again when
// the track begins, so the same number means a different moment in each of the three phases.
uint32_t vs_result_15_disp_timer = 0;
uint32_t vs_result_15_route_flag = 0;
long sprani_you_id = -1;
// Indexed by cabinet. FillTrackRecords writes the ranks; StartTrack, TrackColumn and the per-frame
// move in DispVSResult15 write position and velocity.
CarStatus15 car_status_15[4];

CarStatus15::CarStatus15() { x = y = dx = dy = 0.0f; }

// Each row holds an animation and three frame marks: it plays once from the first mark, loops
// between the second and third, then ends with the 100 frames from the third. First place plays 0
// to 239, loops 240 to 299 and ends on 300 to 399; the five-level result reaches the same frames
// through RankSeconds.
const RankType rank_type[4] = {
    {0x2D002D, 0, 240, 300}, {0x2D002E, 0, 180, 240}, {0x2D002F, 0, 120, 180}, {0x2D0030, 0, 60, 120}};
const uint32_t rank_table[4] = {0x2D003C, 0x2D003D, 0x2D003E, 0x2D003F};
const uint32_t rank_disp_se_list_check[4] = {0x10058, 0x1005F, 0x1005F, 0x1005F};
const uint32_t rank_disp_se_list_result[4] = {0x100A2, 0x1005A, 0x1005A, 0x1005A};

namespace {

constexpr int32_t kCabinets = 4;
constexpr int32_t kRouteLevels = 5;

constexpr uint32_t kGoalBanner = 0x2C0010, kTimeUpBanner = 0x2D0057;
constexpr uint32_t kSndGoal = 0x10056, kSndTimeUp = 0x3001B;
constexpr uint32_t kSndRankFirst = 0x1010071, kSndRank = 0x10075;
constexpr uint32_t kSndRankStopFirst = 0x2010072, kSndRankEndFirst = 0x10074, kSndRankEnd = 0x10076;
constexpr uint32_t kPlayerMark = 0x2D0040, kStopMark = 0x2D0041, kRankNumber = 0x2D0031;
constexpr uint32_t kTrackBackground = 0x2D0056;
constexpr int32_t kResultMusic = 14;

const uint32_t car_icon_table[10] = {0x2D003A, 0x2D0037, 0x2D0033, 0x2D0035, 0x2D0036,
                                     0x2D0038, 0x2D003B, 0x2D0034, 0x2D0039, 0x2D0032};
// The route pictures by the forks of levels 0 to 3 (b0 x 8 + b1 x 4 + b2 x 2 + b3).
constexpr uint32_t kRouteTypeFirst = 0x2D0046;
// The player's rank plate on the route, and the final rank beside a finished cabinet's icon.
const uint32_t route_rank[4] = {0x2D0042, 0x2D0043, 0x2D0044, 0x2D0045};
const uint32_t record_rank_table[4] = {0x2D003C, 0x2D003D, 0x2D003E, 0x2D003F};

// Gate for each table indexed by rank. The records use -1 for "no rank", so a negative value is
// normal here and not an error.
bool RankOk(int32_t r) { return r >= 0 && r < 4; }

// Moves a sprite list without scaling or turning it. The braces zero the matrix, so the diagonal
// has to be set to 1 before the offset goes into the fourth row.
void PlaceAt(long list_id, float x, float y) {
  D3DXMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = x;
  m._42 = y;
  sprani_set_matrix(list_id, &m);
}

long StartAt(long list_id, float x, float y) {
  PlaceAt(list_id, x, y);
  return list_id;
}

// Setting the id back to -1 matters as much as the deletion: the drawing code takes a negative id
// to mean there is nothing to move.
void Delete(long* list_id) {
  sprani_delete_list(*list_id);
  *list_id = -1;
}

// Capped at four because the result indexes its per-cabinet arrays of four with this count.
int32_t Entrants() {
  const int32_t n = CommRace_GetEntryNodes();
  return n > kCabinets ? kCabinets : n;
}

// Gives -1 when the id would not fit the per-cabinet arrays, so callers test the sign before
// indexing.
int32_t PlayerIndex() {
  const int32_t i = CommRace_GetPlayerCarID();
  return i >= 0 && i < kCabinets ? i : -1;
}

// With no entrants this is true; both result screens return before calling it when there are fewer
// than two.
bool AllRanksDecided() {
  const int32_t n = Entrants();
  for (int32_t i = 0; i < n; ++i) {
    if (!CommRace_CheckRankDecided(i)) return false;
  }
  return true;
}

// The rank animation's volumes and sound as it starts.
void RankAnimationSound(int32_t r) {
  setCheerVolume(0);
  SetSoftwareVolumeSE(1.0f);
  adxSetVolume(0, 0.5f, 0);
  // The volumes above change whatever the rank is; only the sound depends on a valid one.
  if (RankOk(r)) SetSndQueue(r == 0 ? kSndRankFirst : kSndRank);
}

// First place queues two sounds, the stop before the end sound; the other places queue one.
void RankEndSound(int32_t r) {
  if (!RankOk(r)) return;
  if (r == 0) SetSndQueue(kSndRankStopFirst);
  SetSndQueue(r == 0 ? kSndRankEndFirst : kSndRankEnd);
}

void StartBanner(long prio, TAG_sprani_type type) {
  if (GetCurrentMode() == MODE_GOAL) {
    sprani_add_list(kGoalBanner, prio, type);
    SetSndQueue(kSndGoal);
  } else if (GetCurrentMode() == MODE_LINK_TIMEUP) {
    sprani_add_list(kTimeUpBanner, prio, type);
    PrjSndRequest(kSndTimeUp);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Car icons
// ---------------------------------------------------------------------------------------------

int32_t getCarIconColor(int32_t cabinet, uint32_t* icon, int32_t* color) {
  return CarIconOf(CommRace_GetCarKind(cabinet), CommRace_GetCarColor(cabinet), icon, color);
}

// Returns 1 for the two special paint combinations, 0 for an ordinary car and -1 for none. Both
// outputs are written in each case, as 0 when there is no icon, and either pointer may be null.
int32_t CarIconOf(int32_t kind, int32_t paint, uint32_t* icon, int32_t* color) {
  uint32_t i = 0;
  int32_t c = 0;
  int32_t result = 0;
  // The special pairs are tested first because they also pass the general range check further down
  // and would otherwise get an ordinary icon.
  if (kind == 7 && paint == 8) {
    i = 0x4A0002;
    result = 1;
  } else if (kind == 0 && paint == 8) {
    i = 0x4A0003;
    result = 1;
  } else if (kind >= 0 && kind < 10 && paint >= 1 && paint <= 8) {
    i = car_icon_table[kind];
    // The result is a column of 30 frames in the icon's animation. Paint 5 shares column 3 with
    // paint 4; paint 3 gives column 2, so its loop starts at frame 60.
    c = (paint == 5 ? 4 : paint) - 1;
  } else {
    result = -1;  // a kind or colour no car has: no icon
  }
  if (icon) *icon = i;
  if (color) *color = c;
  return result;
}

uint32_t PlayerCarIcon(int32_t kind, int32_t paint) {
  if (kind == 7 && paint == 8) return 0x4A0000;
  if (kind == 0 && paint == 8) return 0x4A0001;
  if (kind < 0 || kind >= 10 || paint < 1 || paint > 8) return 0;
  // Four columns: colour 5 takes colour 4's, and so do 6 to 8.
  const int32_t column = (paint > 4 ? 4 : paint) - 1;
  // Four pictures per kind: kind 2 with paint 3 gives offset 2 x 4 + 2 = 10.
  return kPlayerCarIconFirst + uint32_t(kind * 4 + column);
}

// ---------------------------------------------------------------------------------------------
// 3. The five-level result
// ---------------------------------------------------------------------------------------------

namespace {

// State of the five-level result. Sprite ids are -1 while nothing is shown, and InitLinkedResults
// resets the whole struct by assigning a fresh one.
struct LinkedResult {
  long rank_anim = -1, rank_loop = -1, route = -1, plate = -1, you = -1;
  long car[3] = {-1, -1, -1};  // straight, turning up (fork 0), turning down (fork 1)
  long icon[kCabinets] = {-1, -1, -1, -1};
  // Columns 0 to 3 hold the passage ranks and column 4 the goal rank; -1 marks a level the cabinet
  // has no rank for.
  int32_t ranks[kCabinets][kRouteLevels] = {};
  int32_t total[kCabinets] = {};
  // How many frames the player's car drives on the route picture before it stands still.
  int32_t progress = 0;
  int32_t fork[4] = {};
  float plate_x = 0.0f, plate_y = 0.0f;
};
LinkedResult lr;

// The first-half timing by the player's rank: 4 - R seconds of rank animation (last place's when
// the rank is out of range).
int32_t RankSeconds(int32_t r) { return RankOk(r) ? 4 - r : 1; }

// Where a cabinet's icon starts: its level-0 rank's row, or its total rank's; -1 none.
int32_t StartRow(int32_t level0, int32_t total) {
  // A level-0 rank that is present but out of range gives no row at all; the total rank is used
  // only when the level-0 rank is negative.
  if (level0 >= 0) return RankOk(level0) ? level0 : -1;
  return RankOk(total) ? total : -1;
}

// The player's car on the route after `frames` frames of driving.
void RouteCarPlace(int32_t frames, float* x, float* y, int32_t* shown) {
  // The drive is replayed from its start on each call, so the position depends only on the frame
  // count and the forks, with no running state to keep in step.
  float px = -184.0f, py = -77.0f;
  int32_t s = 0;
  for (int32_t f = 0; f < frames; ++f) {
    // A level lasts 60 frames: 40 straight, then 20 turning. From level 4 on the car only goes
    // straight, and that test also keeps the fork lookup inside its four entries.
    const int32_t level = f / 60, part = f % 60;
    s = 0;
    if (part < 40 || level >= 4) {
      px += f < 40 ? 1.95f : 1.75f;
    } else if (lr.fork[level] == 0) {
      px += 0.35f;
      py -= 1.0f;
      s = 1;
    } else {
      px -= 0.35f;
      py += 1.0f;
      s = 2;
    }
  }
  *x = px;
  *y = py;
  *shown = s;
}

// A cabinet's icon at control timer t (at most 539): from x 10 on its start row, during the 50
// frames after each level step it ranked at it moves right 2.2 a frame (1.1 without a rank at
// the next level) and down towards its next rank's row.
bool CabinetIconPlace(int32_t i, int32_t t, float* x, float* y) {
  const int32_t row = StartRow(lr.ranks[i][0], lr.total[i]);
  if (row < 0) return false;
  // Rows are 26 apart, so rank 2 starts at y 349 + 52 = 401.
  float px = 10.0f, py = 349.0f + 26.0f * float(row);
  for (int32_t level = 0; level < 4; ++level) {
    const int32_t step = 479 - 60 * level;
    // Steps come at 479, 419, 359 and 299 as the timer falls, so once one is still ahead the later
    // ones are too.
    if (t >= step) break;
    const int32_t rank = lr.ranks[i][level];
    if (!RankOk(rank)) continue;
    const int32_t next = lr.ranks[i][level + 1];
    const bool has_next = RankOk(next);
    // Without a next rank the icon heads for its total rank's row, and without that it keeps its
    // row.
    const int32_t target = has_next ? next : RankOk(lr.total[i]) ? lr.total[i] : rank;
    // Capped at 50, which leaves the icon resting for the last 10 frames of each 60. With rank 1,
    // next rank 0 and t 454, 25 frames have passed: x is 10 + 55 = 65 and y is 375 - 13 = 362.
    const int32_t frames = step - t < 50 ? step - t : 50;
    px += float(frames) * (has_next ? 2.2f : 1.1f);
    py += float(frames) * 26.0f * float(target - rank) / 50.0f;
  }
  *x = px;
  *y = py;
  return true;
}

void FillRouteRecords() {
  const int32_t n = Entrants();
  for (int32_t i = 0; i < kCabinets; ++i) {
    // Cleared before the entrant test, so slots without a cabinet hold -1 and are passed over by
    // the icon code.
    for (int32_t level = 0; level < kRouteLevels; ++level) lr.ranks[i][level] = -1;
    lr.total[i] = -1;
    if (i >= n) continue;
    for (int32_t level = 0; level < 4; ++level) lr.ranks[i][level] = CommRace_GetPassageRank(i, level);
    // The last level has no passage rank; the race rank stands in for it, but only once the goal
    // flag is set.
    lr.ranks[i][4] = CommRace_GetGoalFlag(i) ? CommRace_GetRank(i) : -1;
    lr.total[i] = CommRace_GetRank(i);
  }
  for (int32_t level = 0; level < 4; ++level) {
    const int32_t b = GetBranchRecord(level);
    lr.fork[level] = b == 1 ? 1 : 0;  // 2 (none taken) reads as 0
  }
  const int32_t pl = PlayerIndex();
  int32_t ranks[kRouteLevels] = {-1, -1, -1, -1, -1};
  // Needs the ranks filled in above. With no valid player index the copy stays all -1 and the
  // progress comes from the distance share alone.
  if (pl >= 0) std::memcpy(ranks, lr.ranks[pl], sizeof ranks);
  const tagEVWORK_CAR& car = evwork_car[0];
  lr.progress = LinkedResultProgress(ranks, float(car.total_cslen), GetTotalCourseLength(TAG_stage_name(car.place.stage)));
}

void StartRouteIcons() {
  const int32_t n = Entrants();
  for (int32_t i = 0; i < n; ++i) {
    uint32_t icon = 0;
    int32_t c = 0;
    float x = 0.0f, y = 0.0f;
    // Timer 539 is ahead of the first step at 479, so this gives the start position. A cabinet
    // without an icon or a row keeps id -1, and PlaceRouteIcons skips it.
    if (getCarIconColor(i, &icon, &c) < 0 || !CabinetIconPlace(i, 539, &x, &y)) continue;
    lr.icon[i] = StartAt(sprani_add_list_LOOP(icon, 4, 30 * c, 30 * c + 19), x, y);
  }
  const int32_t pl = PlayerIndex();
  if (pl >= 0 && lr.icon[pl] >= 0) lr.you = sprani_add_list_LOOP(kPlayerMark, 5, 0, 19);
}

void PlaceRouteIcons(int32_t t) {
  for (int32_t i = 0; i < kCabinets; ++i) {
    float x = 0.0f, y = 0.0f;
    if (lr.icon[i] < 0 || !CabinetIconPlace(i, t, &x, &y)) continue;
    PlaceAt(lr.icon[i], x, y);
    if (i == PlayerIndex() && lr.you >= 0) PlaceAt(lr.you, x - 15.0f, y + 5.0f);
  }
}

void PlayResultSoundOnce(int32_t total) {
  if (result_se_end_flag) return;
  // Set before the rank is checked, so an invalid rank uses up the single play as well.
  result_se_end_flag = 1;
  if (RankOk(total)) SetSndQueue(rank_disp_se_list_result[total]);
}

void RouteLevelStep(int32_t level) {
  const int32_t pl = PlayerIndex();
  const int32_t n = Entrants();
  // The player's plate moves along its route and shows its rank at the level.
  if (pl >= 0 && RankOk(lr.ranks[pl][level])) {
    // The moves match the route car's pace: 40 frames at 1.75 plus 20 at 0.35 either way give 77
    // or 63 across, and 20 up or down. Level 4 has no fork, hence its fixed step.
    if (level == 4) {
      lr.plate_x += 81.0f;
    } else if (lr.fork[level] == 0) {
      lr.plate_x += 77.0f;
      lr.plate_y -= 20.0f;
    } else {
      lr.plate_x += 63.0f;
      lr.plate_y += 20.0f;
    }
    // Each rank is a separate picture, so the old plate is removed and a new one started. A player
    // without a rank at this level keeps the last plate where it stood.
    Delete(&lr.plate);
    lr.plate = StartAt(sprani_add_list_LOOP(route_rank[lr.ranks[pl][level]], 6, 0, -1), lr.plate_x, lr.plate_y);
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t rank = lr.ranks[i][level];
    float x = 0.0f, y = 0.0f;
    const bool icon = CabinetIconPlace(i, 479 - 60 * level, &x, &y);
    if (RankOk(rank)) {
      // Ten frames per rank: rank 2 loops 20 to 29. The numbers stand 110 apart, the distance an
      // icon covers in 50 frames at 2.2.
      const long num = sprani_add_list_LOOP(kRankNumber, 3, 10 * rank, 10 * rank + 9);
      PlaceAt(num, 120.0f + 110.0f * float(level), 349.0f + 26.0f * float(rank));
      if (level == 4 && icon && RankOk(lr.total[i]))
        StartAt(sprani_add_list_LOOP(record_rank_table[lr.total[i]], 5, 0, -1), x - 40.0f, y);
    } else if (rank < 0 && icon && (level == 0 || lr.ranks[i][level - 1] >= 0)) {
      StartAt(sprani_add_list_LOOP(kStopMark, 5, 0, -1), x, y);  // it stopped at this level
    }
  }
  if (pl < 0) return;
  // A valid rank below level 4 plays the checkpoint sound. The goal, or the first level without a
  // rank, plays the result sound; later levels without a rank stay silent because the level before
  // them has none either.
  const int32_t rank = lr.ranks[pl][level];
  if (level < 4 && RankOk(rank)) {
    SetSndQueue(rank_disp_se_list_check[rank]);
  } else if ((level == 4 && rank >= 0) || (rank < 0 && (level == 0 || lr.ranks[pl][level - 1] >= 0))) {
    PlayResultSoundOnce(lr.total[pl]);
  }
}

}  // namespace

// Turns ranks and distance into driving frames, 60 per level. Only the unbroken run of ranks from
// level 0 counts: two ranks and half the course covered give (2 + 0.5) x 60 = 150.
int32_t LinkedResultProgress(const int32_t ranks[5], float covered, int32_t total_length) {
  int32_t k = 0;
  while (k < kRouteLevels && ranks[k] >= 0) ++k;
  if (k == kRouteLevels) return 294;
  float share = total_length > 0 ? covered / float(total_length) : 0.0f;
  // Written as a negated comparison so that a NaN share becomes 0 too, not just a negative one.
  if (!(share >= 0.0f)) share = 0.0f;
  if (share > 1.0f) share = 1.0f;
  const int32_t p = int32_t((float(k) + share) * 60.0f);
  // Four ranks and a full share would come to 300, beyond the 294 of a car with all five; the cap
  // keeps an unfinished car short of that.
  return p > 279 ? 279 : p;
}

// Runs against a falling timer, in two halves split by result_sync_flag. Steps such as 1019 and
// 599 fire on one exact value, so a timer value that is skipped loses its step.
void DispResult() {
  if (CommRace_GetEntryNodes() < 2) return;
  const int32_t t = GetCtrlTimer();
  const int32_t r = CommRace_GetPlayerRank();
  const int32_t sec = RankSeconds(r);
  const uint32_t anim = RankOk(r) ? rank_type[r].anim : 0;
  if (!result_sync_flag) {
    if (t == 1199) {
      StartBanner(5, SPRANI_ONCE);
      DispLoss_Switch(1);
    }
    if (AllRanksDecided()) {
      DispLoss_Switch(0);
      DispNode_Switch(0, 0);
    }
    if (t == 1019) {
      if (anim) lr.rank_anim = sprani_add_list_section(anim, 5, SPRANI_ONCE, 0, sec * 60 - 1);
      RankAnimationSound(r);
    }
    // The moment the opening section ends: first place gets 13 x 60 - 1 = 779, which is 240 frames
    // after 1019, and last place 959.
    const int32_t loop_at = (17 - sec) * 60 - 1;
    if (t == loop_at) {
      Delete(&lr.rank_anim);
      if (anim) lr.rank_loop = sprani_add_list_LOOP(anim, 5, sec * 60, sec * 60 + 59);
    }
    if (t >= loop_at) return;
    if (!CommRace_SyncGameOver()) {
      SetCtrlTimer(loop_at);  // held until every cabinet is here
      return;
    }
    // Jumps to 700 however long the wait took, so the second half meets its exact-value steps from
    // 699 down. The flag closes the first half for good until InitLinkedResults.
    SetCtrlTimer(700);
    result_sync_flag = 1;
    return;
  }
  if (t == 699) {
    Delete(&lr.rank_loop);
    if (anim) lr.rank_anim = sprani_add_list_section(anim, 5, SPRANI_ONCE, sec * 60 + 60, sec * 60 + 159);
    RankEndSound(r);
  }
  if (t == 599) {
    adxPlay(0, kResultMusic, 1);
    DispRank_Switch(0);
    FillRouteRecords();
    // The forks are only 0 or 1, so this stays within 0 to 15; forks 1, 0, 1, 0 give picture 10.
    const int32_t route = lr.fork[0] * 8 + lr.fork[1] * 4 + lr.fork[2] * 2 + lr.fork[3];
    lr.route = sprani_add_list_LOOP(kRouteTypeFirst + uint32_t(route), 1, 0, -1);
  }
  if (t == 545) {
    const int32_t pl = PlayerIndex();
    const uint32_t car = pl >= 0 ? PlayerCarIcon(CommRace_GetCarKind(pl), CommRace_GetCarColor(pl)) : 0;
    if (car) {
      // Three sections of one picture run side by side, and the code below shows just one of them
      // at a time.
      lr.car[0] = sprani_add_list_LOOP(car, 4, 90, 149);
      lr.car[1] = sprani_add_list_LOOP(car, 4, 0, 59);
      lr.car[2] = sprani_add_list_LOOP(car, 4, 180, 239);
    }
  }
  if (t <= 545 && t > 0) {
    int32_t frames = 544 - t + 1;
    if (t == 545) frames = 0;
    // Holding the count at the progress is what stops the car; it then shows the straight view
    // even if it stopped in a turn.
    if (frames > lr.progress) frames = lr.progress;
    float x = 0.0f, y = 0.0f;
    int32_t shown = 0;
    RouteCarPlace(frames, &x, &y, &shown);
    if (frames >= lr.progress || frames == 0) shown = 0;
    for (int32_t k = 0; k < 3; ++k) {
      if (lr.car[k] < 0) continue;
      PlaceAt(lr.car[k], x, y);
      sprani_set_visible_flag(lr.car[k], k == shown ? 1 : 0);
    }
  }
  if (t == 539) {
    // The plate must be set up before the first level step at 479, which moves it on from here.
    lr.plate_x = 140.0f;
    lr.plate_y = 154.0f;
    const int32_t pl = PlayerIndex();
    if (pl >= 0 && RankOk(lr.ranks[pl][0]))
      lr.plate = StartAt(sprani_add_list_LOOP(route_rank[lr.ranks[pl][0]], 6, 0, -1), lr.plate_x, lr.plate_y);
    StartRouteIcons();
  }
  for (int32_t level = 0; level < kRouteLevels; ++level) {
    if (t == 479 - 60 * level) RouteLevelStep(level);
  }
  // Runs last so that icons created in this same call at 539 are placed at once.
  if (t <= 539) PlaceRouteIcons(t);
}

// ---------------------------------------------------------------------------------------------
// 4. The fifteen-level result
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kColumns = 15;

long vs_rank_anim = -1, vs_rank_loop = -1;
// Latches the end: later calls return 1 without drawing until InitLinkedResults clears it.
bool vs_done = false;
// Per record: its car has one of the two special paint combinations (other left-facing frames).
bool vs_icon_special[kCabinets] = {};

// Takes columns outside the track, such as the -1 that ColumnMarks asks for at T 0, and answers
// "no rank".
int32_t RankAt(const CarStatus15& s, int32_t column) { return column >= 0 && column < kColumns ? s.rank[column] : -1; }

// The row a rank puts an icon on, by the column's next rank or else the total rank; -1 none.
int32_t NextRow(const CarStatus15& s, int32_t column) {
  const int32_t next = RankAt(s, column);
  if (next >= 0) return RankOk(next) ? next : -1;
  return RankOk(s.total_rank) ? s.total_rank : -1;
}

// Zero dx is also what DispVSResult15 reads as standing still, so stopping the last moving icon
// ends the result.
void StopIcon(CarStatus15& s) { s.dx = s.dy = 0.0f; }

// Velocity at a column: towards the next column's rank, or slower towards the total rank.
void HeadOn(CarStatus15& s, int32_t column, float sign, float frames, float fast, float slow) {
  const int32_t rank = RankAt(s, column);
  if (!RankOk(rank)) {
    StopIcon(s);
    return;
  }
  const int32_t next = RankAt(s, column + 1);
  const bool has_next = RankOk(next);
  const int32_t target = has_next ? next : RankOk(s.total_rank) ? s.total_rank : rank;
  s.dx = sign * (has_next ? fast : slow);
  // Spread over the frames the icon really moves, so it lands on the row: from rank 2 to rank 0 in
  // 50 frames is -52 / 50 = -1.04 a frame.
  s.dy = 26.0f * float(target - rank) / frames;
}

void IconSection(int32_t i, int32_t first, float rate) {
  CarStatus15& s = car_status_15[i];
  if (s.icon_id < 0) return;
  uint32_t icon = 0;
  int32_t c = 0;
  if (getCarIconColor(i, &icon, &c) < 0) return;
  // Changing the frame range means replacing the list, so the id in the record must be updated
  // with it. This follows the icon check, so a failed lookup leaves the old list running.
  sprani_delete_list(s.icon_id);
  s.icon_id = int32_t(sprani_add_list_LOOP(icon, 4, first + 30 * c, first + 30 * c + 19));
  sprani_set_play_rate(s.icon_id, rate);
}

void ColumnMarks(int32_t T, int32_t entrants) {
  // Sideways offsets from the icon: b for the stop mark, a for the total rank. They change sign on
  // the middle row, which runs leftwards; at 360 and 660, just after a turn, both go on the same
  // side.
  int32_t b = 55, a = -40;
  if (T == 360) b = -55, a = -95;
  else if (T >= 420 && T <= 600) b = -55, a = 40;
  else if (T == 660) b = 55, a = 95;
  // The column being driven to, against the one just reached: at T 120 these are 2 and 1. At 900
  // the first is held at 14.
  const int32_t heading = T / 60 < kColumns ? T / 60 : kColumns - 1;
  const int32_t reached = T / 60 - 1;
  const int32_t pl = PlayerIndex();
  for (int32_t i = 0; i < entrants; ++i) {
    CarStatus15& s = car_status_15[i];
    const int32_t rank = RankAt(s, reached);
    if (T >= 60 && T < 900 && rank >= 0) {
      if (!RankOk(rank)) continue;  // a rank no place has: nothing for this cabinet here
      // The player's number holds a single frame while the others loop through ten.
      long num = i == pl ? sprani_add_list_LOOP(kRankNumber, 2, 10 * rank, 10 * rank)
                         : sprani_add_list_LOOP(kRankNumber, 2, 10 * rank, 10 * rank + 9);
      PlaceAt(num, s.x, s.y);
      uint32_t icon = 0;
      int32_t c = 0;
      const int32_t special = getCarIconColor(i, &icon, &c);
      if (special >= 0) {
        const bool left = T >= 330 && T < 630;
        const int32_t first = (left ? (special == 1 ? 30 : 120) : 0) + 30 * c;
        // This copy's id is not kept, so it stays at the column as a trail while the icon itself
        // drives on.
        PlaceAt(sprani_add_list_LOOP(icon, 3, first, first + 19), s.x, s.y);
      }
      if (i == pl) SetSndQueue(rank_disp_se_list_check[rank]);
    } else if (T >= 60 && T < 900 && i == pl) {
      PlayResultSoundOnce(s.total_rank);
    }
    // Marks go up once per cabinet, when the next column has no rank. T 900 is left to the loop
    // below, which gives a finisher its total rank without a stop mark.
    if (s.shown || RankAt(s, heading) >= 0 || T == 900) continue;
    s.shown = 1;
    if (RankOk(s.total_rank))
      PlaceAt(sprani_add_list_LOOP(rank_table[s.total_rank], 5, 0, -1), s.x + float(a), s.y);
    PlaceAt(sprani_add_list_LOOP(kStopMark, 5, 0, -1), s.x + float(b), s.y);
  }
  if (T != 900) return;
  for (int32_t i = 0; i < entrants; ++i) {
    CarStatus15& s = car_status_15[i];
    if (RankAt(s, kColumns - 1) < 0 || s.shown) continue;
    s.shown = 1;
    if (RankOk(s.total_rank))
      PlaceAt(sprani_add_list_LOOP(rank_table[s.total_rank], 5, 0, -1), s.x + float(a), s.y);
  }
  if (pl >= 0 && pl < entrants) PlayResultSoundOnce(car_status_15[pl].total_rank);
}

void TrackColumn(int32_t T, int32_t entrants) {
  for (int32_t i = 0; i < entrants; ++i) {
    CarStatus15& s = car_status_15[i];
    const int32_t reached = T / 60 - 1;
    switch (T) {
      case 60: case 120: case 180: case 240: case 660: case 720: case 780: case 840:
        // Fifty moving frames at 2.2 cover the 110 between columns; an icon with no next rank goes
        // half as far.
        HeadOn(s, reached, 1.0f, 50.0f, 2.2f, 1.1f);
        break;
      case 360: case 420: case 480: case 540:
        HeadOn(s, reached, -1.0f, 50.0f, 2.2f, 1.1f);
        break;
      case 300:
      case 600:
        // The turn down to the next row.
        if (!RankOk(RankAt(s, reached))) {
          StopIcon(s);
          break;
        }
        // Both speeds are 3, so 20 frames carry the icon 60 sideways whether or not it has a next
        // rank.
        HeadOn(s, reached, T == 300 ? 1.0f : -1.0f, 20.0f, 3.0f, 3.0f);
        if (s.icon_id >= 0) {
          sprani_set_play_rate(s.icon_id, -1.0f);
          // Playing backwards has to begin at the end frame.
          sprani_set_frame(s.icon_id, long(sprani_get_end_frame(s.icon_id)));
        }
        break;
      case 330:
      case 630: {
        const int32_t column = T == 330 ? 4 : 9;
        // A cabinet that stopped before the turn stays where it is on the old row.
        if (!RankOk(RankAt(s, column))) break;
        const int32_t row = NextRow(s, column + 1);
        // Sets the position afresh at the start of the next row, so nothing left over from the
        // turn carries on. Without a rank in the next column the icon stands here with dx 0.
        s.x = T == 330 ? 600.0f : 40.0f;
        s.y = (T == 330 ? 211.0f : 362.0f) + 26.0f * float(row < 0 ? 0 : row);
        const bool go = RankOk(RankAt(s, column + 1));
        s.dx = go ? (T == 330 ? -2.0f : 2.0f) : 0.0f;
        s.dy = 0.0f;
        IconSection(i, T == 330 ? (vs_icon_special[i] ? 30 : 120) : 0, 1.0f);
        break;
      }
      case 900:
        StopIcon(s);
        break;
      default:
        break;
    }
  }
  if (T == 300 || T == 600) {
    // The player's mark plays backwards from its last frame during a turn, like the icon, and
    // forwards again at 330 and 630.
    sprani_set_play_rate(sprani_you_id, -1.0f);
    sprani_set_frame(sprani_you_id, 19);
  }
  if (T == 330 || T == 630) sprani_set_play_rate(sprani_you_id, 1.0f);
}

void StartTrack(int32_t entrants) {
  sprani_you_id = sprani_add_list_LOOP(kPlayerMark, 5, 0, 19);
  for (int32_t i = 0; i < kCabinets; ++i) {
    CarStatus15& s = car_status_15[i];
    s.icon_id = -1;
    StopIcon(s);
    if (i >= entrants) continue;
    const int32_t row = StartRow(s.rank[0], s.total_rank);
    if (row < 0) continue;
    s.x = 0.0f;
    s.y = 60.0f + 26.0f * float(row);
    // The first stretch is 100 for a cabinet with a rank in column 0 and 50 for one without.
    s.dx = RankOk(s.rank[0]) ? 2.0f : 1.0f;
    uint32_t icon = 0;
    int32_t c = 0;
    const int32_t special = getCarIconColor(i, &icon, &c);
    // Remembered because the left-facing frames start at 30 for a special car and at 120 for an
    // ordinary one when TrackColumn swaps the section.
    vs_icon_special[i] = special == 1;
    if (special >= 0) s.icon_id = int32_t(sprani_add_list_LOOP(icon, 4, 30 * c, 30 * c + 19));
  }
}

void PlaceTrackIcons(int32_t T) {
  for (int32_t i = 0; i < kCabinets; ++i) {
    const CarStatus15& s = car_status_15[i];
    if (s.icon_id >= 0) PlaceAt(s.icon_id, s.x, s.y);
  }
  const int32_t pl = PlayerIndex();
  if (pl < 0 || sprani_you_id < 0) return;
  const CarStatus15& s = car_status_15[pl];
  // The same window in which the icons face left, so the mark changes sides along with them.
  const bool right = T >= 330 && T < 630;
  PlaceAt(sprani_you_id, s.x + (right ? 15.0f : -15.0f), s.y + 5.0f);
}

void FillTrackRecords(int32_t entrants) {
  const int32_t last = GetLastStageLevel();
  for (int32_t i = 0; i < kCabinets; ++i) {
    CarStatus15& s = car_status_15[i];
    for (int32_t& r : s.rank) r = -1;
    s.total_rank = -1;
    s.shown = 0;
    s.icon_id = -1;
    StopIcon(s);
    if (i >= entrants) continue;
    for (int32_t level = 0; level < kColumns; ++level) {
      // The last stage level takes the goal rank, the ones before it passage ranks, and columns
      // past it stay -1. With last at 9, columns 10 to 14 are empty.
      if (level < last) s.rank[level] = CommRace_GetPassageRank(i, level);
      else if (level == last) s.rank[level] = CommRace_GetGoalFlag(i) ? CommRace_GetRank(i) : -1;
    }
    s.total_rank = CommRace_GetRank(i);
  }
}

}  // namespace

// Returns 0 while running and 1 when finished or when there are fewer than two entrants. The
// counter goes up by at most one per call, so it expects one call a frame.
int32_t DispVSResult15() {
  const int32_t entrants = Entrants();
  if (entrants < 2) return 1;
  if (vs_done) return 1;
  const int32_t T = int32_t(vs_result_15_disp_timer);
  const int32_t r = CommRace_GetPlayerRank();
  // An invalid rank borrows last place's row for the timing only; the animations themselves are
  // still held back by RankOk.
  const RankType& row = rank_type[RankOk(r) ? r : 3];
  if (!result_sync_flag) {
    if (T == 0) {
      StartBanner(0, SPRANI_ONCE_FREE);
      DispLoss_Switch(1);
    }
    if (AllRanksDecided()) {
      DispLoss_Switch(0);
      DispNode_Switch(0, 0);
    }
    if (T == 180) {
      if (RankOk(r)) vs_rank_anim = sprani_add_list_section(row.anim, 0, SPRANI_ONCE_FREE, row.first, row.middle - 1);
      RankAnimationSound(r);
    }
    if (T == row.middle + 180) {
      Delete(&vs_rank_anim);
      if (RankOk(r)) vs_rank_loop = sprani_add_list_LOOP(row.anim, 0, row.middle, row.last - 1);
    }
    // Strictly later than the loop's start, so the waiting loop has begun before the phase can end
    // and its id is there to delete.
    if (T > row.middle + 180 && CommRace_SyncGameOver()) {
      result_sync_flag = 1;
      vs_result_15_disp_timer = 0;
      return 0;
    }
    ++vs_result_15_disp_timer;
    return 0;
  }
  if (!vs_result_15_route_flag) {
    if (T == 0) {
      Delete(&vs_rank_loop);
      if (RankOk(r)) {
        if (r == 0) SetSndQueue(kSndRankStopFirst);
        vs_rank_anim = sprani_add_list_section(row.anim, 0, SPRANI_ONCE, row.last, row.last + 99);
        SetSndQueue(r == 0 ? kSndRankEndFirst : kSndRankEnd);
      }
      // The ranks are taken once here, and the track is drawn from this copy, so later changes in
      // the race data do not show.
      FillTrackRecords(entrants);
    }
    if (T == 100) {
      adxPlay(0, kResultMusic, 1);
      DispRank_Switch(0);
      sprani_add_list_LOOP(kTrackBackground, 1, 0, -1);
    }
    if (T == 160) {
      vs_result_15_route_flag = 1;
      vs_result_15_disp_timer = 0;
      return 0;
    }
    ++vs_result_15_disp_timer;
    return 0;
  }
  if (T == 0) StartTrack(entrants);
  // The icons move in frames 10 to 59 of each 60; then a column's velocity update.
  if (T % 60 >= 10) {
    for (CarStatus15& s : car_status_15) {
      s.x += s.dx;
      s.y += s.dy;
    }
  }
  // Runs after the move, so a column sees the icon's arrival position, and before ColumnMarks,
  // which places its marks at the coordinates left here.
  if ((T % 60 == 0 && T <= 900) || T == 330 || T == 630) TrackColumn(T, entrants);
  if (T % 60 == 0 && T <= 900) ColumnMarks(T, entrants);
  PlaceTrackIcons(T);
  bool moving = false;
  // Testing dx alone is enough, since HeadOn gives an icon a sideways speed whenever it gives it a
  // vertical one. If StartTrack set nobody moving, the result ends on its first frame.
  for (const CarStatus15& s : car_status_15) moving = moving || s.dx != 0.0f;
  ++vs_result_15_disp_timer;
  if (moving) return 0;
  vs_done = true;
  return 1;
}

// Has to run before each linked result: the flags and vs_done otherwise keep their finished values
// and the screens would not start again. It only forgets the sprite ids and deletes no list.
void InitLinkedResults() {
  result_sync_flag = 0;
  result_se_end_flag = 0;
  vs_result_15_disp_timer = 0;
  vs_result_15_route_flag = 0;
  sprani_you_id = -1;
  lr = LinkedResult{};
  vs_rank_anim = vs_rank_loop = -1;
  vs_done = false;
  for (CarStatus15& s : car_status_15) {
    for (int32_t& r : s.rank) r = -1;
    s.total_rank = -1;
    s.icon_id = -1;
    s.x = s.y = s.dx = s.dy = 0.0f;
    s.shown = 0;
  }
}
