// The head-up display's module: the race score with its bonus popups, and the digit printers that
// the other race screens share.
//
//   1. score state and the passed-car pictures
//   2. score entries and stage scores
//   3. the score line and its popups
//   4. number sets and the digit printers
//   5. time clamping for display
//   6. the display's state, tables and switches
//   7. the task: Init, Ctrl, Disp, Dest
//   8. meters: speed, tachometer, gear, shift warning
//   9. stage mini map, next-stage name, course hint, driver badge
//  10. game timer and race time
//  11. stage messages and heart counts
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/sysD3DDevice8.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "traffic/traffic.h"

namespace {

// Packs an animation set and the number within it into one id, the set in the high 16 bits:
// Anim(43, 72) is 43 * 65536 + 72.
constexpr uint32_t Anim(uint32_t set, uint32_t n) { return (set << 16) | n; }

// ---------------------------------------------------------------------------------------------
// 1. State
// ---------------------------------------------------------------------------------------------

constexpr int kScoreCars = 4;  // events 9 to 12
// Counted in calls of DispPopup, which takes one off a popup's life each time it draws it.
constexpr int32_t kPopupLife = 140;
constexpr int32_t kRowHeight = 26;
constexpr int32_t kScoreX = 501, kScoreY = 53;
constexpr uint32_t kPopupPicture = Anim(43, 72);
constexpr uint32_t kCheer = Anim(43, 74);
constexpr uint32_t kSndRivalPass = 0x10048;

int32_t score[kScoreCars] = {};
// Points earned within each stage, by car and by stage level; SetStageScore fills it.
int32_t stage_score[kScoreCars][kScoreStageLevels] = {};
// The score at the last booking, from which the next stage's points are measured.
int32_t prev_score = 0;
// Grows with the player's speed to keep the last digit of the score rolling. It is for show and is
// not added to the score.
float dummy_score = 0.0f;
int32_t pre_total_length = 0;
tagAddScoreData asd_tbl[kScorePopups] = {};

// First frame of each car's 90-frame picture in 43:72, by kind (0-23) and colour (0-2).
const int32_t car_score_sprani_table[72] = {
    2430, 2430, 2520, 3060, 2970, 3060, 2250, 2250, 2340, 3870, 3870, 3960,  // 0-3
    4050, 4050, 4140, 2790, 2790, 2880, 450,  450,  540,  1530, 1530, 1620,  // 4-7
    2610, 2610, 2700, 4230, 4230, 4320, 3780, 3690, 3600, 3420, 3330, 3510,  // 8-11
    1980, 2070, 2160, 1890, 4680, 1710, 4590, 4500, 1800, 1350, 1260, 1440,  // 12-15
    1170, 990,  1080, 630,  630,  630,  3240, 3150, 3240, 180,  90,   0,     // 16-19
    4770, 4770, 4770, 900,  810,  720,  900,  810,  720,  360,  270,  360,   // 20-23
};

// Turns a car into its row of the score tables, or -1 for a null car and for events beyond the
// first four. The score functions below all rely on that -1 to ignore such cars.
int32_t ScoreIndex(const tagEVWORK_CAR* car) {
  if (!car) return -1;
  const int32_t i = car->event_id - EV_CAR01;
  return i >= 0 && i < kScoreCars ? i : -1;
}

bool Live(const tagAddScoreData& p) { return p.life > 0; }

}  // namespace

// Three colours to a kind: kind 8, colour 2 is entry 26, frame 2700. Anything outside the table
// gives -1, which DispPopup takes as no picture.
int32_t GetCarScoreSpraniFrame(int32_t kind, int32_t color) {
  if (kind < 0 || kind > 23 || color < 0 || color > 2) return -1;
  return car_score_sprani_table[kind * 3 + color];
}

void InitNaviPubScore() {
  std::memset(score, 0, sizeof score);
  std::memset(stage_score, 0, sizeof stage_score);
  prev_score = 0;
  dummy_score = 0.0f;
  pre_total_length = 0;
  std::memset(asd_tbl, 0, sizeof asd_tbl);
  // A life of zero or less marks a free record, so AddScore can use any of them from the start.
  for (tagAddScoreData& p : asd_tbl) p.life = -1;
}

// An index outside the table gets a fixed record with no life, so the reference returned is valid
// for any i.
const tagAddScoreData& GetScorePopup(int32_t i) {
  static const tagAddScoreData none = {0, 0, 0, -1, 0, 0.0f, 0, 0, 0};
  return i >= 0 && i < kScorePopups ? asd_tbl[i] : none;
}

// ---------------------------------------------------------------------------------------------
// 2. Score entries
// ---------------------------------------------------------------------------------------------

void AddScore(tagEVWORK_CAR* car, tagEVWORK_CAR* other, int32_t amount, int32_t bonus_type) {
  const int32_t idx = ScoreIndex(car);
  if (idx < 0) return;
  // The points count before the bonus type is looked at; a type outside the range scores without a
  // popup.
  score[idx] += amount;
  if (bonus_type < GB_TYPE_OTHCAR || bonus_type > GB_TYPE_TIME) return;
  // The loop finds the first free record but still runs to the end, because the number of live
  // popups and of fresh ones is needed for the new record.
  tagAddScoreData* rec = nullptr;
  int32_t live = 0, young = 0;
  for (tagAddScoreData& p : asd_tbl) {
    if (!Live(p)) {
      if (!rec) rec = &p;
      continue;
    }
    ++live;
    // A popup made while others are fresh gets a longer life by one for each of them. Two made in
    // one frame get 140 and 141; with equal lives, DispPopup would count each as older than the
    // other and put both in the same row.
    if (p.life >= kPopupLife) ++young;
  }
  if (!rec) return;  // ten popups showing: the points count all the same
  *rec = {live, bonus_type, amount, kPopupLife + young, kRowHeight * live + kRowHeight, 0.0f, 1, 0, 0};
  // A time bonus shows a clock picture instead of a car, and without another car there is none to
  // show, so the record's defaults stand.
  if (!other || bonus_type == GB_TYPE_TIME) return;
  rec->car_kind = other->kind;
  // A colour past 2 has no column in car_score_sprani_table and takes column 0.
  rec->car_color = other->colour < 3 ? other->colour : 0;
  const bool rival = bonus_type == GB_TYPE_RIVAL;
  // A touch outranks the slipstream, which outranks a plain pass. The digit set chosen here also
  // decides later how often PopupRings sounds for a rival.
  if (other->traffic_bytes[kTrafficByteScore] & kScoreTouched) rec->num_set = rival ? 15 : 13;
  else if (other->slipstream_mark > 0) rec->num_set = rival ? 14 : 12;
  else rec->num_set = rival ? 17 : 1;
}

int32_t get_score(tagEVWORK_CAR* car) {
  const int32_t idx = ScoreIndex(car);
  return idx < 0 ? 0 : score[idx];
}

// A level outside the table and a car without a row both read as 0.
int32_t GetStageScore(tagEVWORK_CAR* car, int32_t level) {
  const int32_t idx = ScoreIndex(car);
  if (idx < 0 || level < 0 || level >= kScoreStageLevels) return 0;
  return stage_score[idx][level];
}

// A linked cabinet still on level 0 books when the race owner extends: that level -1 is no
// level, and the points stay in the score only.
void SetStageScore(tagEVWORK_CAR* car) {
  // Books the points earned since the last booking as the stage's score. A score of 200000 after
  // an earlier booking at 120000 stores 80000.
  const int32_t idx = ScoreIndex(car);
  if (idx < 0) return;
  int32_t level = GetNowStageLevel(int32_t(car->place.stage));
  // Except at the goal, the car's place is taken to be the next stage already, so the stage being
  // booked is one level back.
  if (GetCurrentMode() != MODE_GOAL) level -= 1;
  if (level >= 0 && level < kScoreStageLevels) stage_score[idx][level] = score[idx] - prev_score;
  // Moves on even when no level was booked above, so those points do not turn up in the next
  // stage's score.
  prev_score = score[idx];
}

// ---------------------------------------------------------------------------------------------
// 3. The score line
// ---------------------------------------------------------------------------------------------

namespace {

// The digit last worked out, kept for GetScoreRunningDigit.
int32_t running_digit = 0;

// Gives the extra 0 to 9 that DispScore adds to the shown score. Outside the game it is 0; while a
// stop bit is set in the car's status it stands still.
int32_t RunningDigit(const tagEVWORK_CAR* car) {
  running_digit = 0;
  if (GetCurrentMode() != MODE_GAME) return 0;
  if (!(GetCarStatusByte(car) & kCarStatusStopMask)) {
    // At 200 km/h this adds 1.83 a call, so the digit runs faster with speed.
    dummy_score += 0.00915f * car->meter_kmh;
    // The roll starts again from zero whenever total_cslen changes.
    if (int32_t(car->total_cslen) != pre_total_length) {
      pre_total_length = car->total_cslen;
      dummy_score = 0.0f;
    }
  }
  running_digit = int32_t(dummy_score) % 10;
  return running_digit;
}

// Sounds for the rival digit sets near the end of a popup: once for 15, twice for 17, three times
// for 14. The tests are for exact lives, which works because the life drops by exactly one between
// calls.
void PopupRings(const tagAddScoreData& p) {
  const int32_t life = p.life;
  bool ring = false;
  if (p.num_set == 15) ring = life == 5;
  if (p.num_set == 17) ring = life == 5 || life == 15;
  if (p.num_set == 14) ring = life == 5 || life == 15 || life == 25;
  if (!ring) return;
  PrjSndRequest(kSndRivalPass);
  // All three sets ring at life 5, so the cheer appears once with the last ring, and only in view
  // mode 2 during the game.
  if (life != 5 || GetEyePosMode() != 2 || GetCurrentMode() != MODE_GAME) return;
  const long l = sprani_add_list(kCheer, 0, SPRANI_ONCE_FREE);
  D3DXMATRIX m;
  std::memset(&m, 0, sizeof m);
  // An identity matrix with the picture's offset in the fourth row, where Direct3D keeps the
  // translation.
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = 60.0f;
  m._42 = 50.0f;
  sprani_set_matrix(l, &m);
}

// Draws one popup and ages it by a step, so it must run just once a frame for each. Over its life
// the car picture plays, the digits fade in, and at the end they slide up into the score line
// while fading out.
void DispPopup(tagAddScoreData& p) {
  // The row is the number of other live popups with no more life left than this one, so the oldest
  // stands nearest the score and the rest move up as it goes.
  int32_t order = 0;
  for (const tagAddScoreData& q : asd_tbl)
    if (&q != &p && Live(q) && q.life <= p.life) ++order;
  p.order = order;
  const int32_t t = kRowHeight * order + kRowHeight;
  // Each call leaves two thirds of the distance to the row: from y 78 to row 52 the next y is 69.
  // From life 9 on the target is 0, the score line itself.
  p.y = p.life > 9 ? t + (p.y - t) * 2 / 3 : p.y * 2 / 3;
  // Lives 59 to 50 add 0.1 each, ten steps from invisible to about full. Lives 9 to 1 keep four
  // fifths each time, which ends at about 0.13.
  if (p.life < 60) {
    if (p.life > 49) p.alpha += 0.1f;
    if (p.life <= 9) p.alpha = p.alpha * 4.0f / 5.0f;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%7d", p.points);
  PutNumScr_prio(p.num_set, kScoreX, kScoreY + p.y, text, 4, p.alpha);
  const int32_t age = kPopupLife - p.life;
  // The car pictures are 90 frames long, and age plus the first frame picks the one to show. Past
  // 89 it would run into the next car's frames.
  if (age < 90) {
    // A kind outside the picture table shows no picture; its points stand.
    const int32_t first = p.type == GB_TYPE_TIME ? kScoreTimeBonusFrame : GetCarScoreSpraniFrame(p.car_kind, p.car_color);
    if (first >= 0) sprani_play_ae_auth(kPopupPicture, 0.0f, float(p.y - 18), 5, age + first);
  }
  PopupRings(p);
  --p.life;
}

}  // namespace

int32_t GetScoreRunningDigit() { return running_digit; }

// Prints the score line and then draws the live popups. The total is taken before the popups age,
// so a popup's points join the total on the frame after its last drawing.
void DispScore(tagEVWORK_CAR* car) {
  const int32_t idx = ScoreIndex(car);
  if (idx < 0) return;
  const int32_t e = RunningDigit(car);
  // Points of live popups are held back until they have slid into the line. A score of 120000 with
  // a live popup of 5000 and digit 7 shows 0115007. The sum is 64-bit so that it cannot overflow.
  int64_t shown = int64_t(score[idx]) + e;
  for (const tagAddScoreData& p : asd_tbl)
    if (Live(p)) shown -= p.points;
  char text[24];
  // The line has room for seven digits.
  if (shown > 9999999) std::snprintf(text, sizeof text, "9999999");
  else std::snprintf(text, sizeof text, "%07lld", static_cast<long long>(shown));
  // The slipstream colour also needs the car to be above its top speed, and it wins over the
  // stopped colour.
  int32_t set = 1;
  if (CarInSlipstream(car) && car->speed > car->top_speed) set = 12;
  else if (GetCarStatusByte(car) & kCarStatusStopMask) set = 13;
  PutNumScr(set, kScoreX, kScoreY, text);
  for (tagAddScoreData& p : asd_tbl)
    if (Live(p)) DispPopup(p);
}

// ---------------------------------------------------------------------------------------------
// 4. Number sets and printers
// ---------------------------------------------------------------------------------------------

const NumSet num_set[kNumSets] = {
    {int32_t(Anim(44, 192)), 44, 0.0f, 0.0f},  {int32_t(Anim(44, 193)), 16, 0.0f, 0.0f},
    {int32_t(Anim(44, 197)), 25, 0.0f, 0.0f},  {int32_t(Anim(44, 195)), 55, 0.0f, 10.0f},
    {int32_t(Anim(46, 13)), 42, 0.0f, 0.0f},   {-1, 40, 0.0f, 0.0f},
    {-1, 55, 0.0f, 0.0f},                      {-1, 26, 0.0f, 0.0f},
    {-1, 16, 0.0f, 0.0f},                      {int32_t(Anim(44, 195)), 10, 0.0f, 0.0f},
    {int32_t(Anim(44, 193)), 16, 0.0f, 0.0f},  {int32_t(Anim(44, 198)), 25, 0.0f, 0.0f},
    {int32_t(Anim(44, 199)), 16, 0.0f, 0.0f},  {int32_t(Anim(44, 200)), 16, 0.0f, 0.0f},
    {int32_t(Anim(44, 201)), 16, 0.0f, 0.0f},  {int32_t(Anim(44, 202)), 16, 0.0f, 0.0f},
    {int32_t(Anim(44, 203)), 16, 0.0f, 0.0f},  {int32_t(Anim(44, 204)), 16, 0.0f, 0.0f},
    {int32_t(Anim(46, 12)), 12, 0.0f, 0.0f},
};

namespace {
constexpr int32_t Cell(int32_t set, int32_t cell) { return (set << 16) | cell; }
struct CellRow {
  int32_t c[10];
};
// The ten digits of a set are consecutive cells: for Cells(21, 23), digit 4 is cell 27 of set 21.
constexpr CellRow Cells(int32_t set, int32_t first) {
  CellRow r{};
  for (int i = 0; i < 10; ++i) r.c[i] = Cell(set, first + i);
  return r;
}
constexpr CellRow kNone = {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
// Sets 5 to 8 are the ones with cells, and the same four have -1 as their animation in num_set.
// The two tables must agree, because PutNumScr_prio turns to the cells when a set has no
// animation.
constexpr CellRow kGrp[kNumSets] = {kNone, kNone, kNone, kNone, kNone, Cells(21, 23), Cells(20, 0),
                                    Cells(20, 14), Cells(20, 24), kNone, kNone, kNone, kNone, kNone,
                                    kNone, kNone, kNone, kNone, kNone};
// The cell-only printer's advances.
const int32_t num_width2[kNumSets] = {44, 16, 25, 25, 55, 42, 40, 55, 26, 16, 10, 0, 0, 0, 0, 0, 0, 0, 0};
// Put on cell digits by PutNumScr_prio, whose alpha reaches animated digits but not cells.
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

bool SetOk(int32_t set) { return set >= 0 && set < kNumSets; }
}  // namespace

// The macro writes out each element because a built-in array cannot be initialised from another
// array.
const int32_t num_grp[kNumSets][10] = {
#define ROW(i) {kGrp[i].c[0], kGrp[i].c[1], kGrp[i].c[2], kGrp[i].c[3], kGrp[i].c[4], \
                kGrp[i].c[5], kGrp[i].c[6], kGrp[i].c[7], kGrp[i].c[8], kGrp[i].c[9]}
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8), ROW(9),
    ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18),
#undef ROW
};

void PutNumScr_prio(int32_t set, int32_t x, int32_t y, const char* text, int32_t prio, float alpha) {
  if (!SetOk(set) || !text) return;
  const NumSet& ns = num_set[set];
  int32_t offset = 0;
  // The offset grows for each character, drawn or not, so the blanks that pad a number such as
  // "%7d" keep its digits aligned to the right.
  for (const char* p = text; *p; ++p, offset += ns.advance) {
    const char c = *p;
    if (c < '0' || c > '9') {
      sprLocateP(x, y + ns.advance);
      continue;
    }
    // An animated set holds its digits as frames, so the digit's value is the frame number.
    const int32_t d = c - '0';
    if (ns.anim >= 0)
      sprani_play_ae_auth_alpha(uint32_t(ns.anim), float(x + offset) + ns.ofs_x, float(y) + ns.ofs_y, prio, d, alpha);
    else
      put_clip_sprite(num_grp[set][d], x + offset, y, 0, float(prio), kWhite);
  }
}

void PutNumScr(int32_t set, int32_t x, int32_t y, const char* text) { PutNumScr_prio(set, x, y, text, 9, 1.0f); }
// The same digits at priority 13 instead of the usual 9.
void PutNumScrTopPrio(int32_t set, int32_t x, int32_t y, const char* text) {
  PutNumScr_prio(set, x, y, text, 13, 1.0f);
}

// Draws from sprite cells alone and takes a colour where PutNumScr_prio takes an alpha. Sets
// without cells hold -1 and print nothing, and the advance comes from num_width2, not from
// num_set.
void PutNumScr_prio2(int32_t set, int32_t x, int32_t y, const char* text, int32_t prio, uint32_t color) {
  if (!SetOk(set) || !text) return;
  int32_t offset = 0;
  for (const char* p = text; *p; ++p, offset += num_width2[set]) {
    if (*p < '0' || *p > '9') continue;
    const int32_t cell = num_grp[set][*p - '0'];
    if (cell >= 0) put_clip_sprite(cell, x + offset, y, 0, float(prio), color);
  }
}

void PutNumScr2(int32_t set, int32_t x, int32_t y, const char* text, uint32_t color) {
  PutNumScr_prio2(set, x, y, text, 9, color);
}

// Prints with whatever font, scale and colour were set last, one character each step pixels, so
// the spacing does not depend on the character's width.
void PutSpr_font(const char* text, int32_t x, int32_t y, int32_t step) {
  if (!text) return;
  for (int32_t i = 0; text[i]; ++i) {
    sprLocateP(x + i * step, y);
    sprPutChar(text[i]);
  }
}

// ---------------------------------------------------------------------------------------------
// 5. Time clamping
// ---------------------------------------------------------------------------------------------

void checkCounter(CStopType stop, uint16_t* hours, uint16_t* minutes, uint16_t* seconds,
                  uint16_t* milliseconds) {
  // All four parts are needed because a clamp rewrites them together; with one of them null
  // nothing is changed.
  if (!hours || !minutes || !seconds || !milliseconds) return;
  bool clamp = false;
  uint16_t top_minutes = 0;
  if (stop == 0) {
    clamp = *hours != 0 || *minutes != 0;
    top_minutes = 0;
  } else if (stop == 1) {
    // The limit of a display with one minute digit: 12 minutes 5 seconds become 9 minutes 59
    // seconds 999, while 9 minutes 30 stay as they are.
    clamp = *hours != 0 || *minutes >= 10;
    top_minutes = 9;
  } else if (stop == 2) {
    clamp = *hours >= 2;
    top_minutes = 59;
  }
  // Times within the limit, and stop types other than 0 to 2, pass unchanged.
  if (!clamp) return;
  *hours = 0;
  *minutes = top_minutes;
  *seconds = 59;
  *milliseconds = 999;
}

// ---------------------------------------------------------------------------------------------
// 6. The display's state, tables and switches
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kLevels = 15;
// Places run from 0 to 14, as many as there are levels in player_pass_stage.
constexpr int32_t kMaxPlace = 14;
constexpr D3DCOLOR kHudWhite = 0xFFFFFFFFu;
constexpr D3DCOLOR kHudGreen = 0xFF00FF00u;
constexpr D3DCOLOR kHudRed = 0xFFFF0000u;

// Game modes.
constexpr game_mode_t kGmTimeAttack = 0, kGmMain = 1, kGmHeart = 2, kGmVersus = 3;

// Meter animation sets by player car kind; the tachometer is animation 0 of the set.
const int32_t plcar_meter_xst[10] = {40, 35, 36, 48, 38, 41, 42, 37, 39, 49};
const int32_t plcar_meter_ani[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The rpm at which the tachometer reaches the end of its scale, by car kind.
const float plcar_harfmax[10] = {10000.0f, 10000.0f, 10000.0f, 10000.0f, 10000.0f,
                                 10000.0f, 10000.0f, 10000.0f, 10000.0f, 10000.0f};
// Gear digits by gear 0 to 6 (neutral shows first gear's).
const uint32_t shift_dsp[7] = {Anim(44, 164), Anim(44, 164), Anim(44, 165), Anim(44, 166),
                               Anim(44, 167), Anim(44, 168), Anim(44, 169)};
// Heart mode's stage titles and count labels, by stage level 0 to 4.
const uint32_t ae_stg_name[5] = {Anim(44, 183), Anim(44, 184), Anim(44, 185), Anim(44, 186), Anim(44, 187)};
const uint32_t heart_row_label[5] = {Anim(44, 62), Anim(44, 63), Anim(44, 64), Anim(44, 65), Anim(44, 66)};
// Course set 2's next-stage names by place.
const uint32_t next_stage_name_set2[15] = {94, 95, 97, 100, 98, 86, 87, 105, 85, 91, 80, 96, 81, 82, 90};

constexpr uint32_t kPanelMainScore = Anim(44, 48), kPanelMain = Anim(44, 47), kPanelTimeAttack = Anim(44, 50);
constexpr uint32_t kPanelHeart = Anim(44, 49), kPanelVersus = Anim(44, 77);
constexpr uint32_t kFaceKmh = Anim(44, 176), kFaceKmhSlip = Anim(44, 175);
constexpr uint32_t kFaceMph = Anim(44, 178), kFaceMphSlip = Anim(44, 177);
constexpr uint32_t kSwirl = Anim(44, 206), kShiftWarning = Anim(44, 161);
constexpr uint32_t kGate5 = Anim(44, 162), kGate6 = Anim(44, 163);
constexpr int32_t kManualPlate = (3 << 16) | 49, kShiftLamp = (3 << 16) | 50;
constexpr uint32_t kCourseHint = Anim(43, 0), kBadgeSecond = Anim(68, 0), kBadgeFirst = Anim(68, 1);
constexpr uint32_t kLossBanner = Anim(45, 0);
constexpr uint32_t kClearFrame = Anim(44, 189), kClearFlash = Anim(44, 190), kExtendBanner = Anim(44, 179);
constexpr uint32_t kHeartGauge = Anim(44, 110), kHeartLoss = Anim(43, 14), kSpecialQuest = Anim(43, 22);

constexpr uint32_t kSndTimerBlink = 0x10009, kSndLossBlink = 0x10073, kSndSector = 0x10061;
constexpr uint32_t kSndExtend = 0x10002, kSndExtendBeaten = 0x100a1, kSndBeaten = 0x10003;
constexpr uint32_t kSndClear = 0x30000, kSndHeartLoss = 0x1004b;

// NaviPub_Disp draws while this is exactly 1.
int32_t navipub_disp_flg = 0;
int32_t score_disp_flag = 0;
int32_t rank_disp_flg = 0;
// Factor from km/h to the unit shown, set by NaviPub_Init together with the matching meter faces.
float change_mile = 1.0f;
uint32_t speed_meter_dsp = kFaceKmh;
uint32_t speed_meter_slip_dsp = kFaceKmhSlip;
// The place driven at each level, -1 where none has been reached. The mini map marks its passed
// stages from this.
int32_t player_pass_stage[kLevels];
int32_t player_current_stage = 0;
// Handles of running list animations, -1 when there is none. Slots are reused, so a handle alone
// does not prove that the animation is still ours; Runs and FreeOwn check the animation id too.
long warn_shiftup_sprani_idx = -1;
long sprani_index_slip = -1;
long spraniHandle_activedriver = -1;
long sprani_easy_info_id = -1;
long loss_sprani_id = -1;
long node_sprani_id = -1;
int32_t loss_disp_flg = 0;
int32_t node_disp_flg = 0;
// Timer and step of the next-stage name: 0 idle, 1 blinking, 2 steady.
int16_t stage_info_timer = 0;
int16_t stage_info_mode = 0;
// Counts down while the stage-clear message is up. DispShiftWarning reads it and the extend timer
// to stay out of their way.
int16_t stage_clear_mes_timer = 0;
int16_t time_extend_mes_timer = 0;
// Told to other code through NaviPubDispCourseMap: 0 during the start mode and 1 after it, as of
// the last NaviPub_Disp that drew.
int32_t disp_cs_map = 0;
long heart_down_idx = -1;
const int32_t* girl_auth_type = nullptr;
DispStageClearWork stage_clr_work = {};

// The list animation `l` started as `id` is freed, unless it has ended and its slot went to
// another animation meanwhile (a play-once-and-free animation frees itself).
void FreeOwn(long* l, uint32_t id) {
  if (*l >= 0 && sprani_get_sprani(*l) == id) sprani_delete_list(*l);
  *l = -1;
}
// The animations behind the handles whose animation is one of a few.
uint32_t node_banner_anim = 0;
// Which of the two badges was started, since FreeOwn and Runs need the id as well as the handle.
uint32_t badge_anim = 0;
// The play-once banners free themselves at their end, so a handle can outlive its animation;
// comparing the id catches that.
bool Runs(long l, uint32_t id) { return l >= 0 && sprani_get_sprani(l) == id; }

// Direct3D keeps the offset in the fourth row, _41 to _43, over an identity matrix.
D3DXMATRIX Translation(float x, float y, float z) {
  D3DXMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = x;
  m._42 = y;
  m._43 = z;
  return m;
}

tagEVWORK_CAR* PlayerCar() { return &evwork_car[0]; }

bool Paused() { return GetPauseFlag() != 0; }

}  // namespace

// A kind outside 0 to 9 is reported and drawn with kind 0's meter, so the table is not read out of
// range.
int32_t GetMeterXst(int32_t kind) {
  if (kind < 0 || kind > 9) {
    std::printf("GetMeterXst: car kind %d has no meter set, kind 0's is used\n", kind);
    kind = 0;
  }
  return plcar_meter_xst[kind];
}

int32_t NaviPubDispCourseMap() { return disp_cs_map; }

void On_NaviPub_Disp_Status() { navipub_disp_flg = 1; }
void Off_NaviPub_Disp_Status() { navipub_disp_flg = 0; }
void DispScore_Switch(int32_t on) { score_disp_flag = on; }
void DispRank_Switch(int32_t on) { rank_disp_flg = on; }

// Acts on changes only. The flag stays set after the banner has played out and freed itself, so
// repeated calls with 1 do not start it again until a call with 0. Other values of on do nothing.
void DispLoss_Switch(int32_t on) {
  if (on == 1 && !loss_disp_flg) {
    loss_sprani_id = sprani_add_list(kLossBanner, 9, SPRANI_ONCE_FREE);
    loss_disp_flg = 1;
  } else if (on == 0 && loss_disp_flg) {
    FreeOwn(&loss_sprani_id, kLossBanner);
    loss_disp_flg = 0;
  }
}

void DispNode_Switch(int32_t on, int32_t node) {
  if (on == 1 && !node_disp_flg) {
    // The node comes from another cabinet: only nodes 0 to 3 have a banner.
    if (node < 0 || node > 3) return;
    // Nodes 0 to 3 map to animations 1 to 4 of set 45; number 0 is the loss banner. The id is kept
    // so that switching off frees this very banner.
    node_banner_anim = Anim(45, uint32_t(1 + node));
    node_sprani_id = sprani_add_list(node_banner_anim, 9, SPRANI_ONCE_FREE);
    node_disp_flg = 1;
  } else if (on == 0 && node_disp_flg) {
    FreeOwn(&node_sprani_id, node_banner_anim);
    node_disp_flg = 0;
  }
}

NaviPubState GetNaviPubStateForTest() {
  NaviPubState st{};
  st.disp_flg = navipub_disp_flg;
  st.score_disp_flag = score_disp_flag;
  st.rank_disp_flg = rank_disp_flg;
  st.change_mile = change_mile;
  std::memcpy(st.player_pass_stage, player_pass_stage, sizeof player_pass_stage);
  st.player_current_stage = player_current_stage;
  st.warn_shiftup = warn_shiftup_sprani_idx;
  st.slip = sprani_index_slip;
  st.active_driver = spraniHandle_activedriver;
  st.easy_info = sprani_easy_info_id;
  st.loss = loss_sprani_id;
  st.node = node_sprani_id;
  st.heart_down = heart_down_idx;
  st.loss_disp_flg = loss_disp_flg;
  st.node_disp_flg = node_disp_flg;
  st.stage_info_timer = stage_info_timer;
  st.stage_info_mode = stage_info_mode;
  st.stage_clear_mes_timer = stage_clear_mes_timer;
  st.time_extend_mes_timer = time_extend_mes_timer;
  return st;
}

// ---------------------------------------------------------------------------------------------
// 7. The task
// ---------------------------------------------------------------------------------------------

namespace {

void DispTachoMeter(const tagEVWORK_CAR* car) {
  const int32_t kind = car->kind >= 0 && car->kind <= 9 ? car->kind : 0;
  // The needle has 180 frames for the full scale: 7500 rpm of 10000 is frame 135. The scale's end
  // works out as 180, one past the last frame, so it is held at 179.
  int32_t frame = int32_t(std::floor(float(car->rpm_disp) / plcar_harfmax[kind] * 180.0f));
  if (frame > 179) frame = 179;
  if (frame < 0) frame = 0;
  const D3DXMATRIX m = Translation(-256.0f, 144.0f, 0.0f);
  put_sprani_frame(Anim(uint32_t(GetMeterXst(kind)), uint32_t(plcar_meter_ani[kind])), 2, &m, frame);
}

// Shows the running total, or the time just recorded while a record flag or the goal flag is up.
void DispRaceTimeOf(game_mode_t mode) {
  const int32_t record = mode == kGmTimeAttack ? GetRecordSectorTimeFlag() : GetRecordLapTimeFlag();
  uint16_t h = 0, m = 0, sec = 0, ms = 0;
  if (record || GetGoalTimeFlag()) {
    const int32_t t = GetRecentSectorTime();
    // The recorded time and the running total go through different converters, so the two branches
    // cannot share one. Both raise a negative time to zero before the cast, which would otherwise
    // make it huge.
    ChangeTime(&h, &m, &sec, &ms, uint32_t(t < 0 ? 0 : t));
  } else {
    const int32_t t = GetTotalTime();
    ChangeFtimeAll2(&h, &m, &sec, &ms, uint32_t(t < 0 ? 0 : t), 0.0f);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%2d %02d %03d", m, sec, ms);
  PutNumScr(10, 40, 53, text);
}

// The drawing functions that start and end these animations run in the game mode only. Once it is
// left, nothing else would stop them, so NaviPub_Disp calls this instead.
void FreeGameOnly() {
  FreeOwn(&warn_shiftup_sprani_idx, kShiftWarning);
  FreeOwn(&sprani_index_slip, kSwirl);
  FreeOwn(&spraniHandle_activedriver, badge_anim);
}

}  // namespace

// Brings the whole display back to its starting state, including the parts kept by other modules,
// and picks the speed unit from the cabinet's setting.
void NaviPub_Init(void*) {
  girl_auth_type = GetGirlAuthTable();
  if (asgGetSpeedoMeter()) {
    // In miles, 200 km/h shows as 124.
    change_mile = 0.6215f;
    speed_meter_dsp = kFaceMph;
    speed_meter_slip_dsp = kFaceMphSlip;
  } else {
    change_mile = 1.0f;
    speed_meter_dsp = kFaceKmh;
    speed_meter_slip_dsp = kFaceKmhSlip;
  }
  navipub_disp_flg = 1;
  score_disp_flag = 1;
  rank_disp_flg = 1;
  loss_disp_flg = 0;
  node_disp_flg = 0;
  loss_sprani_id = -1;
  node_sprani_id = -1;
  stage_clear_mes_timer = 0;
  time_extend_mes_timer = 0;
  warn_shiftup_sprani_idx = -1;
  // All levels count as unreached except the first, where the drive starts at place 0.
  for (int32_t& p : player_pass_stage) p = -1;
  player_pass_stage[0] = 0;
  player_current_stage = 0;
  stage_info_timer = 0;
  stage_info_mode = 0;
  disp_cs_map = 0;
  HeartInit();
  heart_down_idx = -1;
  FightDisp2DInit();
  InitNaviPubScore();
  InitTimeAttackDisp();
  InitCarMarkers();
  std::memset(&stage_clr_work, 0, sizeof stage_clr_work);
  spraniHandle_activedriver = -1;
  sprani_index_slip = -1;
  sprani_easy_info_id = -1;
}

// Keeps track of the place and runs the calculations of the modes; nothing is drawn here.
void NaviPub_Ctrl(void*) {
  const int32_t place = GetNowStageNum(EV_CAR01);
  if (place != player_current_stage) {
    // Only a place of the pyramid, at a level of it, is kept.
    const int32_t level = place >= 0 && place <= kMaxPlace ? GetNowStageLevel(place) : -1;
    // A place or level outside the tables leaves the last good one standing, so the map and the
    // name display keep a usable place.
    if (level >= 0 && level < kLevels) {
      player_pass_stage[level] = place;
      player_current_stage = place;
    }
  }
  const game_mode_t mode = GetGameMode();
  if (GetCurrentMode() == MODE_GAME) {
    if (mode == kGmHeart) HeartCtrl();
    // Tested for one exact value so that the difference is worked out and the sound queued a
    // single time as the timer passes it.
    if (mode == kGmTimeAttack && GetSetSectorTimer() == 300) {
      CalcDifferenceTime();
      SetSndQueue(kSndSector);
    }
  }
  // Runs in each main mode, not just in the game, because the rank and portrait are also drawn
  // outside it.
  if (mode == kGmVersus) FightDisp2DCalc(PlayerCar());
}

// Draws the screen for the main mode and the game mode. Several of the functions called here also
// advance timers and popups, so a second call in the same frame would make them run faster.
void NaviPub_Disp(void*) {
  if (navipub_disp_flg != 1) return;
  tagEVWORK_CAR* car = PlayerCar();
  const MainMode main = GetCurrentMode();
  const game_mode_t mode = GetGameMode();
  const bool game = main == MODE_GAME;
  // Before the race only a versus game shows anything here: the rival markers and the icon.
  if (main == MODE_START) {
    if (mode == kGmVersus) {
      DispMarker_RIVALCAR(car);
      DispPoNhIcon();
    }
    disp_cs_map = 0;
  } else {
    switch (mode) {
      case kGmMain:
        // Stands outside the game test, so the score line also stays up in the modes after the
        // race.
        if (score_disp_flag) {
          sprani_play_ae_auth(kPanelMainScore, 0.0f, 0.0f, 3, 0);
          DispScore(car);
        }
        if (game) {
          sprani_play_ae_auth(kPanelMain, 0.0f, 0.0f, 3, 0);
          DispRaceTimeOf(mode);
          DispRivalCarMarkerORM();
          DispEasyInformation(car);
        }
        break;
      case kGmTimeAttack:
        if (game) {
          sprani_play_ae_auth(kPanelTimeAttack, 0.0f, 0.0f, 3, 0);
          DispTimeAttack2D(car);
          DispRaceTimeOf(mode);
        }
        break;
      case kGmHeart:
        if (game) {
          sprani_play_ae_auth(kPanelHeart, 0.0f, 0.0f, 1, 0);
          HeartSystemDisp2D(car);
          HeartDisp();
          DispRaceTimeOf(mode);
        }
        break;
      case kGmVersus:
        if (rank_disp_flg) {
          DispRank(car);
          DispGirl(car);
        }
        if (game) {
          // During the loss time DispGameTimer goes to the loss banner instead of the normal
          // digits, and the panel goes with them.
          if (!CommRace_CheckLossTime()) sprani_play_ae_auth(kPanelVersus, 0.0f, 0.0f, 3, 0);
          DispMarker_RIVALCAR(car);
          DispDistanceFight(car);
          DispPoNhIcon();
        }
        break;
      default:
        break;
    }
    if (game) {
      DispSpeedMeter(car);
      DispTachoMeter(car);
      DispGearPosition(car);
      DispStageMiniMap(car);
      DispNextStageInfo();
      // Comes before the two message functions, so it sees their timers as the last frame left
      // them.
      DispShiftWarning(car);
      DispStageClear();
      DispTimeExtend();
      DispGameTimer();
      DispActiveDriver(car);
    } else {
      FreeGameOnly();
    }
    disp_cs_map = 1;
  }
  // Reached in each main mode, but not while the display is switched off.
  DispConnectBetweenCars();
}

void NaviPub_Dest(void*) { HeartDest(); }

// ---------------------------------------------------------------------------------------------
// 8. Meters
// ---------------------------------------------------------------------------------------------

void DispSpeedMeter(tagEVWORK_CAR* car) {
  char text[16];
  // The fraction is cut off, not rounded: 161.9 shows as 161.
  std::snprintf(text, sizeof text, "%03d", int32_t(change_mile * car->meter_kmh));
  if (CarInSlipstream(car)) {
    PutNumScr(11, 85, 423, text);
    sprani_play_ae_auth(speed_meter_slip_dsp, 0.0f, 0.0f, 5, 0);
    // Started only when it is not running already; a new start each frame would hold the swirl at
    // its beginning and use up list slots.
    if (!Runs(sprani_index_slip, kSwirl))
      sprani_index_slip = sprani_add_list(kSwirl, 5, SPRANI_LOOP);
    // In the main mode, a car above its top speed in the slipstream makes the swirl play six times
    // as fast.
    const bool fast = GetGameMode() == kGmMain && car->speed > car->top_speed;
    sprani_set_play_rate(sprani_index_slip, fast ? 6.0f : 1.0f);
  } else {
    PutNumScr(2, 85, 423, text);
    sprani_play_ae_auth(speed_meter_dsp, 0.0f, 0.0f, 5, 0);
    FreeOwn(&sprani_index_slip, kSwirl);
  }
}

namespace {
// The gear count comes from entry 56 of the car's spec; a car without a spec is taken to have six
// gears.
int32_t GearCount(const tagEVWORK_CAR* car) { return car->spec ? car->spec[56].i : 6; }
bool Manual(const tagEVWORK_CAR* car) { return car->transmission == 1; }
}  // namespace

void DispGearPosition(tagEVWORK_CAR* car) {
  const int32_t gears = GearCount(car);
  // Any count other than 5 gets the six-gear gate.
  sprani_play_ae_auth(gears == 5 ? kGate5 : kGate6, 0.0f, 0.0f, 8, 0);
  int32_t gear = car->gear;
  if (gear < 0) gear = 0;  // reverse or a bad value shows as neutral does
  // Keeps the index within the seven entries of shift_dsp.
  if (gear > 6) gear = 6;
  sprani_play_ae_auth(shift_dsp[gear], 0.0f, 0.0f, 9, 0);
  if (!Manual(car)) return;
  put_scroll(kManualPlate, 0, 32, 4, kHudWhite);
  // Bit 3 of the timer makes the lamp blink, eight counts off and eight on. In the top gear there
  // is nothing to shift up to, so it stays dark.
  if ((GetPowerOnTimer() & 8) && car->rpm_disp > 7900 && car->gear < gears)
    put_scroll_attribute(kShiftLamp, 0, 32, 5, kHudWhite, 0x8000);
}

void DispShiftWarning(tagEVWORK_CAR* car) {
  // The warning gives way to the stage-clear and extend messages and is not shown with an
  // automatic gearbox. Freeing it here ends a loop that would otherwise play on.
  if (stage_clear_mes_timer > 0 || time_extend_mes_timer > 0 || !Manual(car) || !car->shift_warn) {
    FreeOwn(&warn_shiftup_sprani_idx, kShiftWarning);
    return;
  }
  if (!Runs(warn_shiftup_sprani_idx, kShiftWarning))
    warn_shiftup_sprani_idx = sprani_add_list(kShiftWarning, 4, SPRANI_LOOP);
}

// ---------------------------------------------------------------------------------------------
// 9. Stage mini map, next-stage name, course hint, driver badge
// ---------------------------------------------------------------------------------------------

void DispStageMiniMap(tagEVWORK_CAR*) {
  // The version check picks one of two picture sets; the map, the present place and the passed
  // places must come from the same one.
  const bool ren = CheckRenVer() != 0;
  const uint32_t map = ren ? Anim(44, 117) : Anim(44, 121);
  const uint32_t here = ren ? Anim(44, 116) : Anim(44, 119);
  const uint32_t passed = ren ? Anim(44, 115) : Anim(44, 118);
  constexpr float kX = -265.0f, kY = -147.0f;
  sprani_play_ae_auth(map, kX, kY, 2, 0);
  // The frame number is the place itself, and likewise for the passed marks below.
  sprani_play_ae_auth(here, kX, kY, 3, player_current_stage);
  int32_t last = GetLastStageLevel();
  // player_pass_stage has fifteen entries, so the last index is held at 14.
  if (last > kMaxPlace) last = kMaxPlace;
  for (int32_t i = 0; i <= last; ++i) {
    const int32_t p = player_pass_stage[i];
    // Levels fill in order, so the first unreached one ends the list, and so does the present
    // place, which has its own mark. With 0, 1, 4 recorded and 4 current, places 0 and 1 are
    // marked.
    if (p == -1 || p == player_current_stage) break;
    sprani_play_ae_auth(passed, kX, kY, 3, p);
  }
}

namespace {
// The name animation of place p for the course set, 0 when none.
uint32_t NextStageName(game_ver_t set, int32_t p) {
  // A result of 0 can mean no name because each real id carries set 44 in its high bits.
  if (p < 0 || p > kMaxPlace) return 0;
  // Place 3 gives 44:97 here and 44:82 for sets 1 and 4; set 2 has no regular order and needs its
  // table.
  if (set == 0 || set == 3) return Anim(44, uint32_t(94 + p));
  if (set == 1 || set == 4) return Anim(44, uint32_t(79 + p));
  if (set == 2) return Anim(44, next_stage_name_set2[p]);
  return 0;
}
}  // namespace

// Shows the coming stage's name: blinking at first, then steady until the car is back on road 0.
void DispNextStageInfo() {
  const tagEVWORK_CAR* car = PlayerCar();
  // Going back to step 0 here is what makes the name blink afresh at the next branch.
  if (car->place.road == 0) {
    stage_info_mode = 0;
    return;
  }
  const int32_t coming = GetComingStageNum();
  // No next stage is known while the coming one is still the present one, so the blink has not
  // begun either.
  if (coming == player_current_stage) return;
  if (stage_info_mode == 0) {
    stage_info_timer = 0;
    stage_info_mode = 1;
  }
  bool show = false;
  if (stage_info_mode == 1) {
    // Hidden for 16 counts and shown for 16: counts 0 to 15 are blank, 16 to 31 show the name.
    // Count 120 falls in a shown phase, so the change to steady causes no flicker.
    show = (stage_info_timer & 16) != 0;
    if (stage_info_timer == 120) stage_info_mode = 2;
  } else if (stage_info_mode == 2) {
    show = true;
  }
  ++stage_info_timer;
  // The streamer answers 15 while it is closed: no name then.
  const uint32_t name = NextStageName(GetGameVer(), coming);
  if (!show || !name) return;
  float w = 0.0f, h = 0.0f;
  // If the size cannot be read, the name is still drawn, placed as if it had none.
  if (sprani_get_size(name, &w, &h) < 0) w = h = 0.0f;
  sprani_play_ae_auth(name, w - 690.0f, h - 260.0f, 5, 0);
}

// Shows the course hint within a short stretch of the first two places, in the main mode and for
// course sets up to 2.
void DispEasyInformation(tagEVWORK_CAR* car) {
  if (GetGameMode() != kGmMain || GetGameVer() > 2) return;
  const float progress = car->stage_progress;
  const int32_t place = player_current_stage;
  bool on = false;
  // The stretch runs from 65 to 72 percent of place 0 and from 70 to 75 percent of place 1; the
  // upper bound is not part of it.
  if (place == 0) on = progress >= 0.65f && progress < 0.72f;
  if (place == 1) on = progress >= 0.70f && progress < 0.75f;
  if (on) {
    if (!Runs(sprani_easy_info_id, kCourseHint))
      sprani_easy_info_id = sprani_add_list(kCourseHint, 0, SPRANI_LOOP);
  } else {
    FreeOwn(&sprani_easy_info_id, kCourseHint);
  }
}

void DispActiveDriver(tagEVWORK_CAR* car) {
  if (!car->two_drivers) return;
  // The badge goes away for the length of the driver change, so that afterwards a new one is
  // started.
  if (CheckEventOpen(EV_DRIVER_CHANGE)) {
    FreeOwn(&spraniHandle_activedriver, badge_anim);
    return;
  }
  // The driver is read only when a badge starts. A change of driver therefore shows once the old
  // badge has been freed above.
  if (Runs(spraniHandle_activedriver, badge_anim)) return;
  badge_anim = car->driver ? kBadgeSecond : kBadgeFirst;
  spraniHandle_activedriver = sprani_add_list_LOOP(badge_anim, 13, 0, 26);
}

// ---------------------------------------------------------------------------------------------
// 10. Game timer and race time
// ---------------------------------------------------------------------------------------------

namespace {
// The blink phase of timer t: whether the digits show, and whether the blink sound is due.
void BlinkPhase(int32_t t, bool* show, bool* sound) {
  *sound = false;
  // Above 600 counts, ten seconds at the 60 a second DispNormalTimer uses, the digits stand still
  // without sound; so they do once the game is over.
  if (GetGameOverState() || t > 600) {
    *show = true;
    return;
  }
  // The blink quickens in three steps: 12 of 16 counts shown, then 5 of 8 from 420 down, then 2 of
  // 4 from 240 down. The sound falls on the one count equal to the limit: 500 & 15 is 4 and shows,
  // 508 & 15 is 12, hidden with the sound.
  int32_t mask = 15, limit = 12;
  if (t <= 240) mask = 3, limit = 2;
  else if (t <= 420) mask = 7, limit = 5;
  *show = (t & mask) < limit;
  *sound = (t & mask) == limit;
}
}  // namespace

// Takes a timer below zero as zero, then hands it to the loss banner during a versus game's loss
// time or to the normal digits otherwise.
void DispGameTimer() {
  if (GetCurrentMode() != MODE_GAME) return;
  int32_t t = GetGameTimer();
  if (t < 0) t = 0;
  if (GetGameMode() == kGmVersus && CommRace_CheckLossTime()) DispLossTimer(t);
  else DispNormalTimer(t);
}

void DispNormalTimer(int32_t t) {
  bool show = false, sound = false;
  BlinkPhase(t, &show, &sound);
  if (sound) SetSndQueue(kSndTimerBlink);
  if (!show) return;
  char text[16];
  // Part seconds are dropped: 599 counts show as 09.
  const int32_t seconds = t / 60;
  if (seconds < 100) {
    std::snprintf(text, sizeof text, "%02d", seconds);
    PutNumScr(0, 301, 69, text);
  } else {
    // Three digits start 25 pixels further left, so the wider number stays roughly centred.
    std::snprintf(text, sizeof text, "%03d", seconds);
    PutNumScr(0, 276, 69, text);
  }
}

// Keeps the loss banner up and adds the banner of the node that finished first, unless that is
// this cabinet.
void DispLossTimer(int32_t t) {
  // DispLoss_Switch would ignore a repeated 1 anyway; the flag spares the call.
  if (!loss_disp_flg) DispLoss_Switch(1);
  const int32_t n = CommRace_GetEntryNodes();
  bool goaled = false;
  int32_t leader_node = -1;
  // Held to four nodes whatever the link reports, matching the four node banners.
  for (int32_t i = 0; i < n && i < 4; ++i) {
    if (!CommRace_GetGoalFlag(i)) continue;
    goaled = true;
    // Rank 0 is the leader, and it is taken only from cars that have reached the goal, so a car
    // that merely leads on the road brings up no banner.
    if (CommRace_GetRank(i) == 0) leader_node = CommRace_GetNodeID(i);
  }
  if (goaled && leader_node >= 0 && leader_node != CommRace_GetNodeID(CommRace_GetPlayerCarID()) &&
      !node_disp_flg)
    DispNode_Switch(1, leader_node);
  bool show = false, sound = false;
  BlinkPhase(t, &show, &sound);
  if (sound) SetSndQueue(kSndLossBlink);
}

// ---------------------------------------------------------------------------------------------
// 11. Stage messages and heart counts
// ---------------------------------------------------------------------------------------------

namespace {

// A place outside the pyramid gives level 0, so GetNowStageLevel is asked about valid places
// alone.
int32_t PlayerLevel() {
  const int32_t place = GetNowStageNum(EV_CAR01);
  return place >= 0 && place <= kMaxPlace ? GetNowStageLevel(place) : 0;
}

// |n|, the most negative value taken as the most positive.
int32_t Mag(int32_t n) { return n >= 0 ? n : n == INT32_MIN ? INT32_MAX : -n; }

// Expects a number that is not negative, which Mag provides; 0 counts as one digit.
int32_t DigitCount(int32_t n) {
  int32_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// These settings stay in force for later printing too, so a caller that picks a colour puts white
// back where it matters.
void FontFor(int32_t prio, D3DCOLOR color) {
  sprSetPrintFont(3);
  sprSetFontScale(1.0f, 1.0f);
  sprSetFontPriority(prio);
  sprSetFontColor(color);
}

void DispClearHearts() {
  // As in SetStageScore, the player is already one level on when the message shows, and the hearts
  // belong to the level just finished.
  const int32_t level = PlayerLevel() - 1;
  const int32_t hearts = GetStageHeartNum(level);
  // Titles exist for the five levels of a heart run; a longer set shows the numbers alone.
  if (level >= 0 && level < 5) sprani_play_ae_auth(ae_stg_name[level], 0.0f, 0.0f, 2, 1);
  const int32_t mag = Mag(hearts);
  const bool wide = mag > 999;
  // The minus sign is printed by the font because the digit printers draw nothing but 0 to 9.
  if (hearts < 0) {
    FontFor(1, kHudWhite);
    // Set 10 advances 16 pixels a digit, so the sign moves right by 16 for each digit short of
    // three: 45 hearts have two digits and put it at 356.
    sprLocateP(wide ? 340 : 340 + 16 * (3 - DigitCount(mag)), 171);
    sprPutChar('-');
  }
  char text[16];
  std::snprintf(text, sizeof text, "%4d", mag);
  PutNumScr(10, wide ? 371 : 355, 186, text);
  if (GetQuestSpecialRecordNum(level) > 0) sprani_play_ae_auth(kSpecialQuest, 40.0f, 5.0f, 2, 1);
}

}  // namespace

// Draws the running message first and looks for a new one after. A stage cleared in this frame
// therefore has its message drawn from the next frame on, and a message still up is not cut short.
void DispStageClear() {
  const game_mode_t mode = GetGameMode();
  if (stage_clear_mes_timer > 0) {
    if (mode == kGmMain) {
      DispClearLap(mode, &stage_clr_work);
    } else if (mode == kGmTimeAttack) {
      if (stage_clear_mes_timer == 210) setGoalFastGhostInfo();
      DispClearLap(mode, &stage_clr_work);
    } else if (mode == kGmHeart) {
      DispClearHearts();
    }
    // A pause holds the message where it is.
    if (!Paused()) --stage_clear_mes_timer;
  }
  if (stage_clear_mes_timer <= 0 && GetStageClearFlag()) {
    stage_clear_mes_timer = kStageClearMesFrames;
    // Without a time extension the message comes up silently. A beaten time in time attack
    // replaces the extend sound with a pair of its own.
    if (GetTimeExtendFlag()) {
      if (mode == kGmTimeAttack && GetTaLastBeaten()) {
        SetSndQueue(kSndExtendBeaten);
        SetSndQueue(kSndBeaten);
      } else {
        SetSndQueue(kSndExtend);
      }
      SetSndQueue(kSndClear);
    }
  }
}

// Shows the lap time of the stage just cleared, in green when time attack beat the time to beat.
// The values are worked out again from the recent lap on each call; work is where they are built.
void DispClearLap(int32_t mode, DispStageClearWork* work) {
  if (!work) return;
  const bool green = mode == kGmTimeAttack && GetTaLastBeaten();
  const D3DCOLOR color = green ? kHudGreen : kHudWhite;
  // The full timer marks the first drawn frame of the message, where the flash is started.
  if (stage_clear_mes_timer == kStageClearMesFrames && green) {
    const long l = sprani_add_list_section(kClearFlash, 2, SPRANI_ONCE_FREE, 0, 240);
    const D3DXMATRIX m = Translation(437.0f, 186.0f, 0.0f);
    sprani_set_matrix(l, &m);
  }
  const int32_t lap = GetRecentLapTime();
  ChangeTime(&work->hours, &work->minutes, &work->seconds, &work->milliseconds, uint32_t(lap < 0 ? 0 : lap));
  // Limits the time to 9 minutes 59 seconds 999 before printing, which drops the hours and has one
  // minute digit to fill.
  checkCounter(1, &work->hours, &work->minutes, &work->seconds, &work->milliseconds);
  std::snprintf(work->text, sizeof work->text, "% 2d %02d %03d", work->minutes, work->seconds, work->milliseconds);
  FontFor(2, color);
  PutSpr_font(work->text, 218, 173, 20);
  sprSetFontColor(kHudWhite);
  // The current colour tints all animations, so the old one is kept and put back right after the
  // frame is drawn.
  const unsigned long old = sprani_set_current_color(color);
  sprani_play_ae_auth(kClearFrame, 0.0f, 0.0f, 2, 1);
  sprani_set_current_color(old);
}

// Works like the stage-clear message: the banner starts on the timer's first frame, a pause holds
// the count, and a new one waits for the old to end.
void DispTimeExtend() {
  if (time_extend_mes_timer > 0) {
    if (time_extend_mes_timer == kTimeExtendMesFrames)
      sprani_add_list_section(kExtendBanner, 2, SPRANI_ONCE_FREE, 0, 240);
    if (!Paused()) --time_extend_mes_timer;
  }
  if (time_extend_mes_timer <= 0 && GetTimeExtendFlag()) time_extend_mes_timer = kTimeExtendMesFrames;
}

// Lists the hearts of each stage so far and, below, the gauge, the loss animation and the total.
void HeartSystemDisp2D(tagEVWORK_CAR*) {
  int32_t level = PlayerLevel();
  if (level > kMaxPlace) level = kMaxPlace;
  // Finished levels take their stored numbers; the present level is still changing and comes from
  // the running count.
  for (int32_t i = 0; i < level; ++i) DispTempHeartNum(i, GetStageHeartDispNum(i));
  DispTempHeartNum(level, GetNowStageHeartNum());
  const int32_t one = GetOneHeartPoint();
  // A heart worth zero or less would make the division fail or the sign turn, so the total is then
  // taken as 0.
  const int32_t hearts = one > 0 ? GetHeartValue() / one : 0;
  // One gauge frame stands for 37 hearts. The last frame, 99, is reached at 3663 hearts, and a
  // negative total shows the empty end.
  int32_t gauge = hearts / 37;
  if (gauge > 99) gauge = 99;
  if (gauge < 0) gauge = 0;
  sprani_play_ae_auth(kHeartGauge, 0.0f, 0.0f, 0, gauge);
  // Outside the game the trend is taken as rising, which ends a loss animation.
  const int32_t trend = GetCurrentMode() == MODE_GAME ? GetHeartUpDown() : 1;
  if (trend == -1) {
    const bool ours = Runs(heart_down_idx, kHeartLoss);
    // End flag 3 marks an animation that has played out. This one is started with SPRANI_ONCE and
    // keeps its slot after the end, so it has to be freed before another starts.
    if (ours && sprani_get_end_flag(heart_down_idx) != 3) return;  // the running one plays on
    FreeOwn(&heart_down_idx, kHeartLoss);
    heart_down_idx = sprani_add_list(kHeartLoss, 6, SPRANI_ONCE);
    const D3DXMATRIX m = Translation(166.0f, 182.0f, 0.0f);
    sprani_set_matrix(heart_down_idx, &m);
    SetSndQueue(kSndHeartLoss);
  } else {
    FreeOwn(&heart_down_idx, kHeartLoss);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%4d", hearts);
  PutNumScr(10, 548, 459, text);
}

// One row of the stage list, 21 pixels below the one before: level 3 prints its number at y 116.
void DispTempHeartNum(int32_t level, int32_t n) {
  if (level < 0 || level > kMaxPlace) return;
  // Labels exist for the five levels of a heart run.
  if (level < 5) sprani_play_ae_auth(heart_row_label[level], 60.0f, 0.0f, 1, 1);
  const int32_t mag = Mag(n);
  if (n < 0) {
    FontFor(1, kHudRed);
    // The sign sits just left of the first digit: 582 for one digit and 16 pixels less for each
    // further one.
    sprLocateP(mag >= 100 ? 550 : mag >= 10 ? 566 : 582, 38 + 21 * level);
    sprPutChar('-');
    // The font colour does not reach the digits, which are animations, so the red is set a second
    // time for them.
    sprani_set_current_color(kHudRed);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%3d", mag);
  PutNumScr_prio(10, 581, 53 + 21 * level, text, 1, 1.0f);
  // Both colours go back to white whether or not they were changed; otherwise the rows and
  // pictures drawn next would come out red.
  sprSetFontColor(kHudWhite);
  sprani_set_current_color(kHudWhite);
}
