// The head-up display's time-attack panel: the player against the stored ghosts of the stage at
// each sector line, the splits of the stage's sectors, the lap list of the levels driven, and the
// fastest ghost's banner and marker at the last level.
//
//   1. records and tables
//   2. the comparison at a sector line
//   3. printers: sector times, differences, the gap panel
//   4. the panel, the goal screen's part, the fastest-ghost banner
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/mode.h"
#include "race/race.h"
#include "race/testing.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "traffic/traffic.h"

namespace {

// Compares the player's time with the stage's two stored ghosts at a sector line and draws the
// result with the splits and the lap list. CalcDifferenceTime does the work and leaves times,
// differences, splits and beaten flags in ta; the printers read them from there on later calls.
// The lap list takes its times from the race clock and only its colours from ta.
// setGoalFastGhostInfo latches one flag, which opens the second gap panel of the last level and
// the ghost's marker. That flag and the beaten marks last until InitTimeAttackDisp clears ta.
constexpr uint32_t Anim(uint32_t set, uint32_t n) { return (set << 16) | n; }

// ---------------------------------------------------------------------------------------------
// 1. Records and tables
// ---------------------------------------------------------------------------------------------

constexpr int32_t kLevels = 15;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGreen = 0xFF00FF00u, kRed = 0xFFFF0000u;
constexpr uint32_t kSndFastestGhost = 0x1005b;

TimeAttackState ta = {};

// LapRow takes y_ofs off the 21 units per row. Level 3 in row 3 is thus drawn at 63 - 63 = 0, and
// in row 1 at 21 - 63 = -42.
struct LevelRow {
  uint32_t label;
  float y_ofs;
};
const LevelRow level_row[kLevels] = {
    {Anim(44, 62), 0.0f},  {Anim(44, 63), 21.0f}, {Anim(44, 64), 42.0f}, {Anim(44, 65), 63.0f},
    {Anim(44, 66), 84.0f}, {Anim(44, 67), 0.0f},  {Anim(44, 68), 0.0f},  {Anim(44, 69), 0.0f},
    {Anim(44, 70), 0.0f},  {Anim(44, 56), 0.0f},  {Anim(44, 57), 0.0f},  {Anim(44, 58), 0.0f},
    {Anim(44, 59), 0.0f},  {Anim(44, 60), 0.0f},  {Anim(44, 61), 0.0f},
};
// Indexed by sector 0 to 3; the animation numbers do not run in that order.
const uint32_t sector_label[4] = {Anim(44, 75), Anim(44, 72), Anim(44, 73), Anim(44, 74)};
// By the goal place 10 to 14, then the consecutive sets' one.
const uint32_t fast_ghost_banner[6] = {Anim(44, 38), Anim(44, 39), Anim(44, 40),
                                       Anim(44, 41), Anim(44, 42), Anim(44, 37)};
constexpr uint32_t kRowFrame = Anim(44, 71), kSectorPlate = Anim(44, 76), kRowPlate = Anim(44, 52);
constexpr uint32_t kSignGlyph = Anim(44, 195);
constexpr uint32_t kGapLabelLast = Anim(44, 51), kGapLabelFastest = Anim(44, 55);
constexpr uint32_t kGapLabel0 = Anim(44, 53), kGapLabel1 = Anim(44, 54);

// The split fields treat a negative time as 0, while time keeps the value as given. The sign is
// left alone, so a caller that needs it sets it afterwards.
void SetTime(SectorTimeData* r, int32_t ms) {
  r->time = ms;
  ChangeTime(&r->hours, &r->minutes, &r->seconds, &r->milliseconds, uint32_t(ms < 0 ? 0 : ms));
}

int32_t PlayerPlace() { return GetNowStageNum(EV_CAR01); }

// A place outside the table counts as level 0, so GetNowStageLevel is asked only about places 0 to
// 14.
int32_t PlayerLevel() {
  const int32_t place = PlayerPlace();
  return place >= 0 && place < kLevels ? GetNowStageLevel(place) : 0;
}

bool LevelOk(int32_t level) { return level >= 0 && level < kLevels; }

}  // namespace

// Kind 0 is a real car with an icon, so a cleared ghost needs -1 to mean no car.
void InitTimeAttackDisp() { std::memset(&ta, 0, sizeof ta); for (auto& g : ta.ghost) g.kind = -1; }
const TimeAttackState& GetTimeAttackStateForTest() { return ta; }
int32_t GetTaLastBeaten() { return ta.info.last_beaten; }
void SetTaLastBeatenForTest(int32_t beaten) { ta.info.last_beaten = uint8_t(beaten ? 1 : 0); }

// ---------------------------------------------------------------------------------------------
// 2. The comparison at a sector line
// ---------------------------------------------------------------------------------------------

void getGhostSectInfo(int32_t level, int32_t sector, int32_t fork, int32_t player_ms) {
  // The fork picks one of the two slots in ta.g and ta.dif; anything else would index past them.
  if (fork < 0 || fork > 1) return;
  const int32_t g = GetGhostCarSectorTime(level, sector, fork);
  SetTime(&ta.g[fork], g);
  SectorTimeData& dif = ta.dif[fork];
  // A ghost time of 0 means there is nothing to compare with. The difference becomes 0 and the
  // sign not beaten, and PutGhostGapInfo skips the slot.
  if (g == 0) {
    SetTime(&dif, 0);
    dif.sign = 0;
    return;
  }
  // Subtracting in 64 bits keeps the difference of two 32-bit times from overflowing before its
  // sign is removed.
  const int64_t diff = int64_t(player_ms) - int64_t(g);
  SetTime(&dif, int32_t(diff < 0 ? -diff : diff));
  // Sign 1 means the player was faster: 61500 against 62000 gives 500 with sign 1. A tie counts as
  // not beaten.
  dif.sign = player_ms < g ? 1 : 0;
}

namespace {

// CalcDifferenceTime calls this at sector 0, so kind, colour and name stay those of the stage for
// its later sector lines.
void ReadStageGhosts() {
  const int32_t place = PlayerPlace();
  for (int32_t fork = 0; fork < 2; ++fork) {
    GhostInfoTA& gi = ta.ghost[fork];
    gi.kind = int8_t(GetGhostCarType(place, fork));
    gi.color = int8_t(GetGhostCarColor(place, fork));
    GetGhostCarName(place, fork, gi.name, sizeof gi.name);
  }
}

}  // namespace

// Works from the latest sector line crossed. The steps depend on order: the ghost differences must
// be filled before the beaten flags are copied from them, and the previous sector's running time
// must still be in ta.blk when the split is taken.
void CalcDifferenceTime() {
  int32_t latest_level = -1, s = -1;
  GetLatestSectorIndex(&latest_level, &s);
  // Before the first sector line there is nothing to compare.
  if (latest_level < 0 || s < 0 || s > 3) return;
  const int32_t level = PlayerLevel();
  const bool last = IsLastLevel(level) != 0;
  const int32_t idx = last && s == 2 ? level : level - 1;
  const bool complete = s == 3 || (last && s == 2);
  const int32_t T = GetSectorTime(level, s);
  int32_t a = 0;
  // Tested before last, because the line that leads into the last level closes an ordinary stage
  // and has to be compared as one.
  if (s == 3) {
    a = GetKeepLapTime(idx);
    getGhostSectInfo(idx, 3, 0, a);
    getGhostSectInfo(idx, 3, 1, a);
    // Kinds 1 to 3 act as bits for DispGhostGap: 1 shows slot 0, 2 shows slot 1. After the stage
    // only the branch driven is shown; before that both are.
    ta.info.kind = GetBranchRecord(idx) == 1 ? 2 : 1;
  } else if (last) {
    a = complete ? GetKeepLapTime(level) : GetSectorTimeGC(level, s);
    getGhostSectInfo(level, s, 0, a);
    // In the last level slot 1 is compared with T instead of a; DispGhostGap pairs that slot with
    // ta.total for the same reason.
    getGhostSectInfo(level, s, 1, T);
    ta.info.kind = 4;
  } else {
    a = GetSectorTimeGC(level, s);
    getGhostSectInfo(level, s, 0, a);
    getGhostSectInfo(level, s, 1, a);
    ta.info.kind = 3;
  }
  SetTime(&ta.ply, a);
  SetTime(&ta.total, T);
  // idx can be -1 when the level is 0, so it is checked before it indexes beaten. A branch record
  // other than 0 or 1 leaves the flags as they were.
  if (complete && LevelOk(idx)) {
    const int32_t fork = s == 3 ? GetBranchRecord(idx) : 0;
    if (fork == 0 || fork == 1) {
      ta.info.beaten[idx] = ta.dif[fork].sign;
      ta.info.last_beaten = ta.dif[fork].sign;
    }
  }
  int32_t split = a;
  // The previous entry's time is the running time at its line, not its split, so the subtraction
  // gives this sector alone: lines at 20000 and 45000 give 25000.
  if (s > 0) split = a - ta.blk[s - 1].time;
  else ReadStageGhosts();
  SectorTimeData& blk = ta.blk[s];
  SetTime(&blk, split);
  // Must follow SetTime, which has just stored the split here. The printed fields keep the split,
  // while time goes back to the running total that the next sector subtracts.
  blk.time = a;
}

// ---------------------------------------------------------------------------------------------
// 3. Printers
// ---------------------------------------------------------------------------------------------

void DispSectorTime(const SectorTimeData* rec, int32_t x, int32_t y, CStopType stop) {
  if (!rec) return;
  // checkCounter gets pointers, so it works on copies and the stored record stays as it is.
  uint16_t h = rec->hours, m = rec->minutes, s = rec->seconds, ms = rec->milliseconds;
  checkCounter(stop, &h, &m, &s, &ms);
  char text[24];
  // The stop type also picks the layout. One minute, 5 seconds and 42 milliseconds print as "05
  // 042" for 0, "1 05 042" for 1, and with a padded minute for the rest.
  if (stop == 0) std::snprintf(text, sizeof text, "%02d %03d", s, ms);
  else if (stop == 1) std::snprintf(text, sizeof text, "%d %02d %03d", m, s, ms);
  else std::snprintf(text, sizeof text, "%2d %02d %03d", m, s, ms);
  PutNumScr(9, x, y, text);
}

// Three rows from top to bottom: the ghost's time, the player's time, the difference with its sign
// glyph.
void DispDifferenceTime(int32_t x, float lx, const SectorTimeData* player, const SectorTimeData* ghost,
                        const SectorTimeData* dif) {
  if (!player || !ghost || !dif) return;
  for (float y : {0.0f, 20.0f, 40.0f}) sprani_play_ae_auth(kRowPlate, lx, y, 5, 1);
  DispSectorTime(ghost, x - 10, 188, 2);
  DispSectorTime(player, x - 10, 208, 2);
  uint32_t color = dif->sign == 1 ? kGreen : kRed;
  // A gap under one second is white whoever leads: 0.400 is white, while 1.200 is green or red by
  // the sign.
  if (dif->minutes == 0 && dif->seconds == 0) color = kWhite;
  const unsigned long old = sprani_set_current_color(color);
  sprani_play_ae_auth(kSignGlyph, float(x - 15), 228.0f, 9, 10 + dif->sign);
  DispSectorTime(dif, x, 228, 1);
  // Gives back the colour that was set before, so sprites drawn afterwards are not tinted.
  sprani_set_current_color(old);
}

// Slot 0 is the left panel, slot 1 the right one, 469 units further over. In slot 1 a variant
// other than 0 moves icon and name 21 units to the right.
void PutGhostGapInfo(uint32_t label, int32_t slot, int32_t variant, const SectorTimeData* player) {
  if (slot < 0 || slot > 1 || !player) return;
  if (ta.g[slot].time == 0) return;
  const int32_t x = slot == 0 ? 78 : 547;
  const float lx = slot == 0 ? 4.0f : 473.0f;
  DispDifferenceTime(x, lx, player, &ta.g[slot], &ta.dif[slot]);
  sprani_play_ae_auth(label, 0.0f, 0.0f, 4, 0);
  const GhostInfoTA& gi = ta.ghost[slot];
  const float icon_x = slot == 0 ? 70.0f : variant == 0 ? 506.0f : 527.0f;
  // The kind and colour come from a ghost file: an icon only for those that have one.
  if (gi.kind >= 0 && gi.kind <= 9 && gi.color >= 1)
    sprani_play_ae_auth(car_icon[gi.kind], icon_x, 166.0f, 5, gi.color - 1);
  const int32_t name_x = slot == 0 ? 102 : variant == 0 ? 541 : 562;
  // The copy gets a forced terminator, so a name that fills the whole field cannot run on past its
  // end when printed.
  char name[sizeof gi.name];
  std::memcpy(name, gi.name, sizeof name);
  name[sizeof name - 1] = 0;
  sprSetPrintFont(11);
  sprSetFontScale(1.0f, 1.0f);
  sprSetFontPriority(5);
  sprSetFontColor(kWhite);
  PutSpr_font(name, name_x, 159, 15);
}

void DispGhostGap() {
  if (GetSetSectorTimer() <= 0) return;
  // Kind 4 has to be handled before the bit tests, since it has neither bit 1 nor bit 2 set.
  if (ta.info.kind == 4) {
    PutGhostGapInfo(kGapLabelLast, 0, 0, &ta.ply);
    if (ta.info.fastest_ghost) PutGhostGapInfo(kGapLabelFastest, 1, 1, &ta.total);
    return;
  }
  if (ta.info.kind & 1) PutGhostGapInfo(kGapLabel0, 0, 0, &ta.ply);
  if (ta.info.kind & 2) PutGhostGapInfo(kGapLabel1, 1, 0, &ta.ply);
}

void DispMultiSectorTime(tagEVWORK_CAR*) {
  int32_t level = -1, latest = -1;
  GetLatestSectorIndex(&level, &latest);
  if (latest > 3) latest = 3;
  // With no line crossed yet latest is -1 and the loop does not run; the cap at 3 keeps the index
  // inside sector_label.
  for (int32_t i = 0; i <= latest; ++i) {
    if (ta.blk[i].time == 0) continue;
    sprani_play_ae_auth(sector_label[i], 0.0f, 0.0f, 5, 1);
    sprani_play_ae_auth(kSectorPlate, 0.0f, float(17 * i), 5, 1);
    // Prints the split held in the fields, although the test above looks at the running time.
    DispSectorTime(&ta.blk[i], 564, 407 + 17 * i, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// 4. The panel
// ---------------------------------------------------------------------------------------------

namespace {

// The level must be within level_row; DispLapList caps it. Only the frame is tinted for a beaten
// ghost, and the old colour is back before the time is printed.
void LapRow(int32_t level, int32_t r, const char* text, bool beaten) {
  const LevelRow& row = level_row[level];
  sprani_play_ae_auth(row.label, 0.0f, float(21 * r) - row.y_ofs, 5, 0);
  const unsigned long old = sprani_set_current_color(beaten ? kGreen : kWhite);
  sprani_play_ae_auth(kRowFrame, 0.0f, float(21 * r), 5, 1);
  sprani_set_current_color(old);
  PutNumScr(10, 501, 53 + 21 * r, text);
}

void DispLapList() {
  int32_t level = PlayerLevel();
  if (level >= kLevels) level = kLevels - 1;
  // The list holds at most five rows, the current level last: level 7 shows 3 to 6 and then itself
  // in row 4, level 2 starts at 0 and ends in row 2.
  const int32_t first = level - 4 > 0 ? level - 4 : 0;
  char text[24];
  for (int32_t i = first; i < level; ++i) {
    uint16_t h = 0, m = 0, s = 0, ms = 0;
    const int32_t lap = GetKeepLapTime(i);
    ChangeTime(&h, &m, &s, &ms, uint32_t(lap < 0 ? 0 : lap));
    checkCounter(1, &h, &m, &s, &ms);
    std::snprintf(text, sizeof text, "%1d %02d %03d", m, s, ms);
    LapRow(i, i - first, text, ta.info.beaten[i] != 0);
  }
  uint16_t h = 0, m = 0, s = 0, ms = 0;
  const int32_t now = GetNowLapTime();
  ChangeFtimeAll2(&h, &m, &s, &ms, uint32_t(now < 0 ? 0 : now), 0.0f);
  checkCounter(1, &h, &m, &s, &ms);
  std::snprintf(text, sizeof text, "%1d %02d %03d", m, s, ms);
  // The current level shows the running lap time and stays white, as its comparison is not
  // finished.
  LapRow(level, level - first, text, false);
}

}  // namespace

void DispTimeAttack2D(tagEVWORK_CAR* car) {
  DispGhostGap();
  DispMultiSectorTime(car);
  // The marker's alpha is kept in ta because the marker moves it by at most 0.05 per call; a local
  // value would restart the fade each time.
  if (ta.info.fastest_ghost) DispMarker_GHOSTCAR(car, GetFastestGhostCarWork(), &ta.marker_alpha);
  const int32_t ability = GetSelAbility();
  sprani_play_ae_auth(ability == 0 ? Anim(44, 174) : ability == 1 ? Anim(44, 172) : Anim(44, 173), 0.0f, 0.0f, 5, 0);
  // Without a car the panel shows the plate for a transmission other than 1.
  const bool manual = car && car->transmission == 1;
  sprani_play_ae_auth(manual ? Anim(44, 171) : Anim(44, 170), 0.0f, 0.0f, 5, 0);
  DispLapList();
}

int32_t NaviPub_DispTimeAttackGoal() {
  // Returns 0 and draws nothing while the sector timer is below 120, and 1 once it has drawn. From
  // 120 up, DispGhostGap's own timer test passes as well.
  if (GetSetSectorTimer() < 120) return 0;
  DispGhostGap();
  DispMultiSectorTime(&evwork_car[0]);
  return 1;
}

// May be called repeatedly: until the ghost's start flag is set it changes nothing, and once
// fastest_ghost is set it returns at once, so banner and sound come a single time.
void setGoalFastGhostInfo() {
  if (ta.info.fastest_ghost) return;
  int32_t idx = 5;
  if (!CheckRenVer()) {
    // Places 10 to 14 map to banners 0 to 4; any other place has none and ends here. When
    // CheckRenVer holds, the place is not looked at and banner 5 is used.
    idx = PlayerPlace() - 10;
    if (idx < 0 || idx > 4) return;
  }
  if (!GetGhostCarFastestStartFlag()) return;
  sprani_add_list(fast_ghost_banner[idx], 4, SPRANI_ONCE_FREE);
  SetSndQueue(kSndFastestGhost);
  ta.info.fastest_ghost = 1;
}
