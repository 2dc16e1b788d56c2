// The head-up display's module: the race score with its bonus popups, and the digit printers that
// the other race screens share.
//
//   1. score state and the passed-car pictures
//   2. score entries and stage scores
//   3. the score line and its popups
//   4. number sets and the digit printers
//   5. time clamping for display
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/race.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"

namespace {

constexpr uint32_t Anim(uint32_t set, uint32_t n) { return (set << 16) | n; }

// ---------------------------------------------------------------------------------------------
// 1. State
// ---------------------------------------------------------------------------------------------

constexpr int kScoreCars = 4;  // events 9 to 12
constexpr int32_t kPopupLife = 140;
constexpr int32_t kRowHeight = 26;
constexpr int32_t kScoreX = 501, kScoreY = 53;
constexpr uint32_t kPopupPicture = Anim(43, 72);
constexpr uint32_t kCheer = Anim(43, 74);
constexpr uint32_t kSndRivalPass = 0x10048;

int32_t score[kScoreCars] = {};
int32_t stage_score[kScoreCars][kScoreStageLevels] = {};
int32_t prev_score = 0;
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

int32_t ScoreIndex(const tagEVWORK_CAR* car) {
  if (!car) return -1;
  const int32_t i = car->event_id - EV_CAR01;
  return i >= 0 && i < kScoreCars ? i : -1;
}

bool Live(const tagAddScoreData& p) { return p.life > 0; }

}  // namespace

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
  for (tagAddScoreData& p : asd_tbl) p.life = -1;
}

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
  score[idx] += amount;
  if (bonus_type < GB_TYPE_OTHCAR || bonus_type > GB_TYPE_TIME) return;
  tagAddScoreData* rec = nullptr;
  int32_t live = 0, young = 0;
  for (tagAddScoreData& p : asd_tbl) {
    if (!Live(p)) {
      if (!rec) rec = &p;
      continue;
    }
    ++live;
    if (p.life >= kPopupLife) ++young;
  }
  if (!rec) return;  // ten popups showing: the points count all the same
  *rec = {live, bonus_type, amount, kPopupLife + young, kRowHeight * live + kRowHeight, 0.0f, 1, 0, 0};
  if (!other || bonus_type == GB_TYPE_TIME) return;
  rec->car_kind = other->kind;
  rec->car_color = other->colour < 3 ? other->colour : 0;
  const bool rival = bonus_type == GB_TYPE_RIVAL;
  if (other->traffic_bytes[kTrafficByteScore] & kScoreTouched) rec->num_set = rival ? 15 : 13;
  else if (other->slipstream_mark > 0) rec->num_set = rival ? 14 : 12;
  else rec->num_set = rival ? 17 : 1;
}

int32_t get_score(tagEVWORK_CAR* car) {
  const int32_t idx = ScoreIndex(car);
  return idx < 0 ? 0 : score[idx];
}

int32_t GetStageScore(tagEVWORK_CAR* car, int32_t level) {
  const int32_t idx = ScoreIndex(car);
  if (idx < 0 || level < 0 || level >= kScoreStageLevels) return 0;
  return stage_score[idx][level];
}

// A linked cabinet still on level 0 books when the race owner extends: that level -1 is no
// level, and the points stay in the score only.
void SetStageScore(tagEVWORK_CAR* car) {
  const int32_t idx = ScoreIndex(car);
  if (idx < 0) return;
  int32_t level = GetNowStageLevel(int32_t(car->place.stage));
  if (GetCurrentMode() != MODE_GOAL) level -= 1;
  if (level >= 0 && level < kScoreStageLevels) stage_score[idx][level] = score[idx] - prev_score;
  prev_score = score[idx];
}

// ---------------------------------------------------------------------------------------------
// 3. The score line
// ---------------------------------------------------------------------------------------------

namespace {

int32_t running_digit = 0;

int32_t RunningDigit(const tagEVWORK_CAR* car) {
  running_digit = 0;
  if (GetCurrentMode() != MODE_GAME) return 0;
  if (!(GetCarStatusByte(car) & kCarStatusStopMask)) {
    dummy_score += 0.00915f * car->meter_kmh;
    if (int32_t(car->total_cslen) != pre_total_length) {
      pre_total_length = car->total_cslen;
      dummy_score = 0.0f;
    }
  }
  running_digit = int32_t(dummy_score) % 10;
  return running_digit;
}

void PopupRings(const tagAddScoreData& p) {
  const int32_t life = p.life;
  bool ring = false;
  if (p.num_set == 15) ring = life == 5;
  if (p.num_set == 17) ring = life == 5 || life == 15;
  if (p.num_set == 14) ring = life == 5 || life == 15 || life == 25;
  if (!ring) return;
  PrjSndRequest(kSndRivalPass);
  if (life != 5 || GetEyePosMode() != 2 || GetCurrentMode() != MODE_GAME) return;
  const long l = sprani_add_list(kCheer, 0, SPRANI_ONCE_FREE);
  D3DXMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = 60.0f;
  m._42 = 50.0f;
  sprani_set_matrix(l, &m);
}

void DispPopup(tagAddScoreData& p) {
  int32_t order = 0;
  for (const tagAddScoreData& q : asd_tbl)
    if (&q != &p && Live(q) && q.life <= p.life) ++order;
  p.order = order;
  const int32_t t = kRowHeight * order + kRowHeight;
  p.y = p.life > 9 ? t + (p.y - t) * 2 / 3 : p.y * 2 / 3;
  if (p.life < 60) {
    if (p.life > 49) p.alpha += 0.1f;
    if (p.life <= 9) p.alpha = p.alpha * 4.0f / 5.0f;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%7d", p.points);
  PutNumScr_prio(p.num_set, kScoreX, kScoreY + p.y, text, 4, p.alpha);
  const int32_t age = kPopupLife - p.life;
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

void DispScore(tagEVWORK_CAR* car) {
  const int32_t idx = ScoreIndex(car);
  if (idx < 0) return;
  const int32_t e = RunningDigit(car);
  int64_t shown = int64_t(score[idx]) + e;
  for (const tagAddScoreData& p : asd_tbl)
    if (Live(p)) shown -= p.points;
  char text[24];
  if (shown > 9999999) std::snprintf(text, sizeof text, "9999999");
  else std::snprintf(text, sizeof text, "%07lld", static_cast<long long>(shown));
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
constexpr CellRow Cells(int32_t set, int32_t first) {
  CellRow r{};
  for (int i = 0; i < 10; ++i) r.c[i] = Cell(set, first + i);
  return r;
}
constexpr CellRow kNone = {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
constexpr CellRow kGrp[kNumSets] = {kNone, kNone, kNone, kNone, kNone, Cells(21, 23), Cells(20, 0),
                                    Cells(20, 14), Cells(20, 24), kNone, kNone, kNone, kNone, kNone,
                                    kNone, kNone, kNone, kNone, kNone};
// The cell-only printer's advances.
const int32_t num_width2[kNumSets] = {44, 16, 25, 25, 55, 42, 40, 55, 26, 16, 10, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

bool SetOk(int32_t set) { return set >= 0 && set < kNumSets; }
}  // namespace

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
  for (const char* p = text; *p; ++p, offset += ns.advance) {
    const char c = *p;
    if (c < '0' || c > '9') {
      sprLocateP(x, y + ns.advance);
      continue;
    }
    const int32_t d = c - '0';
    if (ns.anim >= 0)
      sprani_play_ae_auth_alpha(uint32_t(ns.anim), float(x + offset) + ns.ofs_x, float(y) + ns.ofs_y, prio, d, alpha);
    else
      put_clip_sprite(num_grp[set][d], x + offset, y, 0, float(prio), kWhite);
  }
}

void PutNumScr(int32_t set, int32_t x, int32_t y, const char* text) { PutNumScr_prio(set, x, y, text, 9, 1.0f); }
void PutNumScrTopPrio(int32_t set, int32_t x, int32_t y, const char* text) {
  PutNumScr_prio(set, x, y, text, 13, 1.0f);
}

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
  if (!hours || !minutes || !seconds || !milliseconds) return;
  bool clamp = false;
  uint16_t top_minutes = 0;
  if (stop == 0) {
    clamp = *hours != 0 || *minutes != 0;
    top_minutes = 0;
  } else if (stop == 1) {
    clamp = *hours != 0 || *minutes >= 10;
    top_minutes = 9;
  } else if (stop == 2) {
    clamp = *hours >= 2;
    top_minutes = 59;
  }
  if (!clamp) return;
  *hours = 0;
  *minutes = top_minutes;
  *seconds = 59;
  *milliseconds = 999;
}
