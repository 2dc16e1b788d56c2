// The ranking list display: plates, their slide, the heading, the attract pages, the rows with
// their icons, numerals and route map.
//
// Sections:
//   1. tables
//   2. plates: fill and slide
//   3. numerals, times and the route map
//   4. pages and list changes
//   5. one frame of the display
#include "select/ranking_disp.h"

#include <cstdio>
#include <cstring>

#include "sprite/sprani.h"
#include "sprite/sprite.h"

// Draws the ranking screen from the shared state in rank_ctrl, both as self-running attract pages
// and as the result screen. Table entries are copied into plates and only the plates are drawn, so
// a change in the tables shows after the next refill. ranking_disp_init comes first; then
// ranking_disp draws a frame, while ranking_anim_Ctrl, a separate call, moves the plates one slide
// step. ranking_disp_change_init_param2 switches lists by copying the old plates to out_plate,
// which slide away before the new ones come in.
RankCtrl rank_ctrl;

// ---- 1. tables -----------------------------------------------------------------------------------

const float rank_basic_pos[kRankRows][2] = {{0, 105}, {0, 41}, {0, -23}, {0, -87}, {0, -151}};

// Indexed by transmission + (assist + mode x 2) x 2. Time attack has a type for each pair of
// transmission and assist, while main mode is type 4 and heart mode type 5 for all four pairs.
const int32_t rank_disp_type_tbl[12] = {0, 1, 2, 3, 4, 4, 4, 4, 5, 5, 5, 5};

namespace {

// Set 54: headings 0-29 (version x 6 + display type), the sub-heading 30, page animations 31-37
// (pages 0-6), page titles 38-42 (goals), 43 (best of goals), 44 and 45 (the consecutive sets).
constexpr RankDispData DispData(uint32_t version, uint32_t type) {
  RankDispData d{};
  // Six headings per version: version 2 with type 3 gives animation 15.
  d.heading = RankAni(54, version * kRankDispTypes + type);
  d.sub_heading = RankAni(54, 30);
  for (uint32_t p = 0; p < kRankPages; ++p) d.page[p] = RankAni(54, 31 + p);
  for (uint32_t p = 0; p < 6; ++p) d.title[p] = RankAni(54, 38 + p);
  // Title 6 depends on the course set: versions 3 and 4 take 44 and 45, the others repeat the
  // best-of-goals title.
  d.title[6] = version >= 3 ? RankAni(54, 44 + version - 3) : RankAni(54, 43);
  return d;
}

#define RANK_DISP_VERSION(v) \
  { DispData(v, 0), DispData(v, 1), DispData(v, 2), DispData(v, 3), DispData(v, 4), DispData(v, 5) }

}  // namespace

// The row is the version and the column the display type; ranking_disp checks both before it
// indexes.
const RankDispData rank_disp_data_tbl[kRankVersions][kRankDispTypes] = {
    RANK_DISP_VERSION(0), RANK_DISP_VERSION(1), RANK_DISP_VERSION(2), RANK_DISP_VERSION(3), RANK_DISP_VERSION(4),
};
#undef RANK_DISP_VERSION

const int32_t rank_disp_plate_ypos_normal[kRankRows] = {103, 167, 231, 295, 359};

namespace {

// A row's values (its time, score or hearts) start at x 430, right of the result panel that the
// result screen draws over the second and third rows (its values reach x 409, its car icon 425), so
// that every row's time stays in sight during the name entry; a time-attack time ends at 646.
constexpr RankRowLayout Row(int32_t appear, int32_t y, int32_t dx) {
  return RankRowLayout{appear,      40 + dx, y + 19,  150 + dx, y + 16, 206 + dx, y + 16,
                       248 + dx,    y + 2,   430 + dx, y + 6,   330 + dx, y + 24};
}

}  // namespace

// For the goal lists and the result screen: rows come in 8 frames apart, at the heights of
// rank_disp_plate_ypos_normal.
const RankRowLayout rank_disp_frame_normal[kRankRows] = {
    Row(10, 103, 0), Row(18, 167, 0), Row(26, 231, 0), Row(34, 295, 0), Row(42, 359, 0),
};
// For attract pages 5 and 6: rows come in 30 frames apart and stand 30 pixels further right.
const RankRowLayout rank_disp_frame_top1[kRankRows] = {
    Row(20, 103, 30), Row(50, 167, 30), Row(80, 231, 30), Row(110, 295, 30), Row(140, 359, 30),
};

namespace {

bool InRange(int32_t v, int32_t n) { return v >= 0 && v < n; }

// Direct3D matrices multiply row vectors, so the shift belongs in the fourth row, _41 and _42.
void Translation(D3DXMATRIX* m, float x, float y) {
  std::memset(m, 0, sizeof *m);
  m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
  m->_41 = x;
  m->_42 = y;
}

// Resetting the handle to -1 makes a second call harmless and lets the drawing code see that the
// animation must be started again.
void Delete(int32_t* handle) {
  if (*handle >= 0) sprani_delete_list(*handle);
  *handle = -1;
}

// ---- 2. plates: fill and slide ----------------------------------------------------------------------

// The plate's values cleared; its place on screen kept.
void ClearPlateData(RankingPlate* p) {
  const float pos[2] = {p->pos[0], p->pos[1]}, start[2] = {p->start[0], p->start[1]},
              target[2] = {p->target[0], p->target[1]};
  std::memset(p, 0, sizeof *p);
  std::memcpy(p->pos, pos, sizeof pos);
  std::memcpy(p->start, start, sizeof start);
  std::memcpy(p->target, target, sizeof target);
  p->anim = p->anim2 = -1;
}

void FillPlate(RankingPlate* p, const RankNode& n, int32_t row, uint32_t game_mode) {
  ClearPlateData(p);
  p->active = 1;
  p->place = uint32_t(row);
  p->score = n.score;
  p->time = n.time;
  p->hearts = n.hearts;
  // A name of four characters fills the field without a final zero, so readers must stop at four,
  // as PutName does.
  for (int i = 0; i < 4 && n.name[i]; ++i) p->name[i] = n.name[i];
  // Held at 255 before narrowing. A value of 260 would otherwise wrap to 4 and show a valid but
  // wrong icon; 255 makes DrawRow fall back to icon 0.
  p->car_kind = uint8_t(n.car_kind > 255 ? 255 : n.car_kind);
  p->transmission = n.transmission;
  p->assist = n.assist;
  p->route = n.route;
  p->game_mode = game_mode;
}

RankNode ListEntry(int32_t mode, int32_t version, int32_t transmission, int32_t assist, int32_t goal,
                   int32_t place) {
  switch (mode) {
    case 0: return get_timeattackmode_ranking_data(version, transmission, assist, goal, place);
    case 1: return get_pralixmode_ranking_data(version, goal, place);
    default: return get_questmode_ranking_data(version, goal, place);
  }
}

// Plates 0-4 from one list; empty plates when an index lies outside the tables.
void FillList(RankingPlate* plates, int32_t mode, int32_t version, int32_t transmission, int32_t assist,
              int32_t goal) {
  // Checked here although the getters check too: they would return zeroed entries, which FillPlate
  // would mark active and which would then show as rows of zeros.
  const bool ok = InRange(mode, 3) && InRange(version, kRankVersions) && InRange(goal, kRankGoals) &&
                  (mode != 0 || (InRange(transmission, 2) && InRange(assist, 2)));
  for (int32_t i = 0; i < kRankRows; ++i) {
    if (ok) {
      FillPlate(&plates[i], ListEntry(mode, version, transmission, assist, goal, i), i, uint32_t(mode));
    } else {
      ClearPlateData(&plates[i]);
    }
  }
}

}  // namespace

void ranking_get_pralixmode_database(RankingPlate* plates, int32_t version, int32_t goal) {
  if (plates) FillList(plates, 1, version, 0, 0, goal);
}

void ranking_get_questmode_database(RankingPlate* plates, int32_t version, int32_t goal) {
  if (plates) FillList(plates, 2, version, 0, 0, goal);
}

void ranking_get_timeattackmode_database(RankingPlate* plates, int32_t version, int32_t transmission,
                                         int32_t assist, int32_t goal) {
  if (plates) FillList(plates, 0, version, transmission, assist, goal);
}

void ranking_start_slide_in() {
  for (int32_t i = 0; i < kRankRows; ++i) {
    RankingPlate& p = rank_ctrl.plate[i];
    p.target[0] = rank_basic_pos[i][0];
    p.target[1] = rank_basic_pos[i][1];
    p.start[0] = p.target[0];
    // The plates wait at this offset until ranking_anim_Ctrl moves them. start and pos must both
    // be set, since the first frame may be drawn before the first step.
    p.start[1] = p.target[1] + kRankSlideHeight;
    p.pos[0] = p.start[0];
    p.pos[1] = p.start[1];
  }
  rank_ctrl.slide_out = -1;
  // Step 0 arms the slide; -1 means none is running.
  rank_ctrl.slide_step = 0;
}

void ranking_anim_Ctrl() {
  RankCtrl& c = rank_ctrl;
  // Steps 0 to kRankSlideSteps are valid, both ends included, so the last step puts the plates
  // exactly on their targets.
  if (!InRange(c.slide_step, kRankSlideSteps + 1)) {
    c.slide_step = -1;
    return;
  }
  // While slide_out is 0 or more the old page's plates move and the new ones wait at their start;
  // ranking_disp picks the group to draw by the same test.
  RankingPlate* group = c.slide_out >= 0 ? c.out_plate : c.plate;
  const float t = float(c.slide_step) / float(kRankSlideSteps);
  for (int32_t i = 0; i < kRankRows; ++i) {
    RankingPlate& p = group[i];
    for (int k = 0; k < 2; ++k) p.pos[k] = p.start[k] + (p.target[k] - p.start[k]) * t;
  }
  if (c.slide_step < kRankSlideSteps) {
    ++c.slide_step;
  } else if (c.slide_out >= 0) {
    c.slide_out = -1;  // the page's own plates follow from their first step
    c.slide_step = 1;
  } else {
    c.slide_step = -1;
  }
}

// ---- 3. numerals, times and the route map -------------------------------------------------------------

void PutNumScrRanking(int32_t font, int32_t x, int32_t y, const char* text, int32_t priority) {
  if (!InRange(font, 5) || !text) return;
  int32_t offset = 0;
  for (const char* p = text; *p; ++p, offset += kRankNumeralAdvance[font]) {
    if (*p < '0' || *p > '9') continue;
    sprani_play_ae_auth(kRankNumeralAnim[font], float(x + offset), float(y), priority, *p - '0');
  }
}

namespace {

struct Clock {
  uint32_t minutes, seconds, millis;
};

// A goal time as minutes, seconds and milliseconds; 99:59.999 at most.
Clock SplitTime(uint32_t ms) {
  // Keeps the minutes to two digits. For example 290000 splits into 4 minutes, 50 seconds and 0
  // milliseconds.
  constexpr uint32_t kMax = 99u * 60000u + 59999u;
  if (ms > kMax) ms = kMax;
  return Clock{ms / 60000u, ms / 1000u % 60u, ms % 1000u};
}

// The offsets of the seconds and milliseconds count from x, where the minutes start. Minutes are
// padded with a space, the other two with zeros. The marks between them are left to the caller.
void PutClock(const Clock& c, int32_t font, int32_t x, int32_t y, int32_t seconds_dx, int32_t millis_dx,
              int32_t priority) {
  char text[8];
  std::snprintf(text, sizeof text, "%2u", c.minutes);
  PutNumScrRanking(font, x, y, text, priority);
  std::snprintf(text, sizeof text, "%02u", c.seconds);
  PutNumScrRanking(font, x + seconds_dx, y, text, priority);
  std::snprintf(text, sizeof text, "%03u", c.millis);
  PutNumScrRanking(font, x + millis_dx, y, text, priority);
}

// Numeral font of the plates' small times, of the time-attack times and of the hearts.
constexpr int32_t kSmallTimeFont = 2, kWideTimeFont = 3, kHeartFont = 1;

// The time of a main-mode or heart plate below its score or hearts at (x, y).
void PutPlateTime(uint32_t time, int32_t x, int32_t y, int32_t priority) {
  const int32_t ty = y + 28;
  // Written as differences because the positions are measured from the plate's x: minutes at 51,
  // seconds at 85, milliseconds at 124, with the two marks in the gaps at 76 and 112.
  PutClock(SplitTime(time), kSmallTimeFont, x + 51, ty, 85 - 51, 124 - 51, priority);
  sprani_play_ae_auth(kRankNumeralAnim[kSmallTimeFont], float(x + 76), float(ty), priority, kRankMinuteMark);
  sprani_play_ae_auth(kRankNumeralAnim[kSmallTimeFont], float(x + 112), float(ty), priority, kRankSecondMark);
}

void PutHearts(int32_t hearts, int32_t x, int32_t y, int32_t priority) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", hearts);
  PutNumScrRanking(kHeartFont, x, y, text, priority);
}

}  // namespace

void disp_ranking_pralixmode_plate2(const RankingPlate* plate, int32_t x, int32_t y) {
  if (!plate) return;
  sprSetPrintFont(12);
  sprSetFontPriority(kRankPrioRow + 1);
  sprLocateP(x, y);
  // Seven columns, right-aligned; larger scores show as 9999999 so that the width stays fixed.
  sprPrintf("%7u", plate->score > 9999999u ? 9999999u : plate->score);
  PutPlateTime(plate->time, x, y, kRankPrioRow + 1);
}

void disp_route_map(int32_t x, int32_t y, int32_t priority, int32_t route, uint32_t animation) {
  if (!InRange(priority, 16)) priority = priority < 0 ? 0 : 15;
  sprani_play_ae_auth(animation, float(x), float(y), priority, 0);
  // The maps of the consecutive sets have no forks, so there is no route to highlight.
  if (animation == kRankRouteMapRen[0] || animation == kRankRouteMapRen[1]) return;
  if (!InRange(route, 16)) return;  // no route of the pyramid: the map alone
  // The highlights go one priority above the map, except at 15, the highest allowed.
  const int32_t high = priority < 15 ? priority + 1 : 15;
  for (int32_t level = 0; level < 5; ++level)
    sprani_play_ae_auth(animation, float(x), float(y), high, kRankHighlightFirst + get_stage_num(route, level));
}

// ---- 4. pages and list changes ------------------------------------------------------------------------

namespace {

void DropHeading() {
  Delete(&rank_ctrl.head_anim);
  Delete(&rank_ctrl.sub_head_anim);
  // Clearing this flag makes Heading start both heading animations again on the next frame.
  rank_ctrl.head_started = 0;
}

void DropPage() {
  Delete(&rank_ctrl.page_anim);
  Delete(&rank_ctrl.title_anim);
}

bool Consecutive(int32_t version) { return version >= 3; }

}  // namespace

// Fills the plates for a page: 0-4 the list of that goal, 5 the best entry of each goal, 6 the
// overview of a consecutive set. Version, transmission and assist come from rank_ctrl, so they
// must be set before the call.
void ranking_disp_get_5_ranking_data(int32_t mode, int32_t page, int32_t first) {
  RankCtrl& c = rank_ctrl;
  if (!InRange(mode, 3) || !InRange(c.version, kRankVersions)) return;
  // Rounded down to a multiple of five: 7 becomes 5, and anything but 0 leaves the plates empty.
  first = first < 0 ? 0 : first / kRankRows * kRankRows;
  RankingPlate* plates = c.plate;
  for (int32_t i = 0; i < kRankRows; ++i) ClearPlateData(&plates[i]);
  if (first != 0) return;  // a list has five places
  if (InRange(page, kRankGoals)) {
    FillList(plates, mode, c.version, c.transmission, c.assist, page);
  } else if (page == 5) {
    for (int32_t g = 0; g < kRankGoals; ++g)
      FillPlate(&plates[g], ListEntry(mode, c.version, c.transmission, c.assist, g, 0), g, uint32_t(mode));
  } else if (page == 6) {
    // The overview mixes modes: the best main-mode score on top, then the best time of each
    // transmission and assist pair. k = 2 is transmission 0 with assist 1. DrawRow goes by each
    // plate's own mode.
    FillPlate(&plates[0], get_pralixmode_ranking_data(c.version, 0, 0), 0, 1);
    for (int32_t k = 0; k < 4; ++k)
      FillPlate(&plates[k + 1], get_timeattackmode_ranking_data(c.version, k & 1, k >> 1, 0, 0), k + 1, 0);
  }
}

void ranking_disp_init(int32_t) {
  RankCtrl& c = rank_ctrl;
  c.attract = 1;
  c.game_mode = 1;
  c.version = 0;
  c.disp_type = 0;
  c.transmission = c.assist = 0;
  c.goal = 0;
  c.page = 0;
  c.first = 0;
  c.pause = 0;
  c.new_place = -1;
  c.overview = -1;
  c.head_anim = c.sub_head_anim = c.page_anim = c.title_anim = c.highlight_anim = -1;
  c.head_started = c.highlight_started = 0;
  // Also clears the sixth plate, so no unranked result shows until one is filled in.
  for (RankingPlate& p : c.plate) {
    std::memset(&p, 0, sizeof p);
    p.anim = p.anim2 = -1;
  }
  ranking_get_pralixmode_database(c.plate, 0, 0);
  ranking_start_slide_in();
}

int32_t ranking_disp_change_init_param2(int32_t mode, int32_t version, int32_t transmission, int32_t assist,
                                        int32_t goal, int32_t first, int32_t pause) {
  RankCtrl& c = rank_ctrl;
  // Refuses a change while the best-of-goals page is up. A return of 0 means nothing was touched.
  if (first < 0 || c.page == 5) return 0;
  // No versus list; indices outside the tables pick no row.
  if (!InRange(mode, 3) || !InRange(version, kRankVersions) || !InRange(goal, kRankGoals + 1) ||
      !InRange(transmission, 2) || !InRange(assist, 2))
    return 0;
  // The previous page's plates slide out from where they are.
  for (int32_t i = 0; i < kRankRows; ++i) {
    // The copy has to come before the refill further down, which overwrites c.plate with the new
    // list.
    RankingPlate& o = c.out_plate[i];
    o = c.plate[i];
    o.start[0] = o.pos[0];
    o.start[1] = o.pos[1];
    o.target[0] = rank_basic_pos[i][0];
    o.target[1] = rank_basic_pos[i][1] + kRankSlideHeight;
  }
  // Compared before the new values are stored below; afterwards the difference would be lost.
  if (mode != c.game_mode || version != c.version || transmission != c.transmission || assist != c.assist)
    DropHeading();  // the heading restarts; a consecutive set's restart goes to its overview page
  // Leaving an overview page always needs a restart, even for the same goal, because page 6 has no
  // place among the forked sets. Goal 5 is allowed and selects the best-of-goals page.
  if (!Consecutive(version) && (goal != c.goal || c.page == 6)) {
    DropPage();
    c.page = goal;
    c.overview = -1;
  }
  c.game_mode = mode;
  c.version = version;
  c.transmission = transmission;
  c.assist = assist;
  c.goal = goal;
  c.first = first / kRankRows * kRankRows;
  // Time attack with transmission 1 and assist 1 gives index 3, type 3; heart mode with 0 and 1
  // gives index 10, type 5.
  c.disp_type = rank_disp_type_tbl[transmission + (assist + mode * 2) * 2];
  ranking_disp_get_5_ranking_data(mode, Consecutive(version) ? 6 : goal, c.first);
  ranking_start_slide_in();
  // Must follow ranking_start_slide_in, which sets it to -1; the other way round the old plates
  // would vanish at once instead of sliding out.
  c.slide_out = 0;
  c.pause = pause;
  return 1;
}

int32_t ranking_disp_is_pause() { return rank_ctrl.pause; }

// ---- 5. one frame of the display ------------------------------------------------------------------------

namespace {

uint32_t RouteMapOf(int32_t version) {
  return Consecutive(version) ? kRankRouteMapRen[version - 3] : kRankRouteMap;
}

void PutName(const char* name, int32_t x, int32_t y) {
  // One byte more than the name, so that four characters still end in a zero.
  char text[5] = {};
  for (int i = 0; i < 4 && name[i]; ++i) text[i] = name[i];
  sprSetPrintFont(12);
  sprSetFontColor(0xFFFFFF00u);
  sprSetFontPriority(kRankPrioRow + 1);
  sprSetMoveCursorSize(26);
  sprLocateP(x, y);
  sprPrintf("%s", text);
  // The cursor step belongs to the shared print state; without the reset the wide spacing would
  // carry over to the next text.
  sprSetMoveCursorSize(0);
}

void DrawRow(const RankingPlate& p, const RankRowLayout& l, int32_t row, int32_t version) {
  const int32_t dx = int32_t(p.pos[0] - rank_basic_pos[row][0]);
  // Plate positions count upward, the screen downward, hence the minus. If row 1 (rest 41) stands
  // at 105, dy is -64 and it is drawn one row higher.
  const int32_t dy = -int32_t(p.pos[1] - rank_basic_pos[row][1]);
  // Frames of icons are bounded here whatever the tables hold.
  const int32_t car = p.car_kind < 10 ? p.car_kind : 0;
  const int32_t trans = p.transmission < 2 ? p.transmission : 0;
  PutName(p.name, l.name_x + dx, l.name_y + dy);
  sprani_play_ae_auth(kRankCarIcon, float(l.car_x + dx), float(l.car_y + dy), kRankPrioRow, car);
  sprani_play_ae_auth(kRankTransIcon, float(l.trans_x + dx), float(l.trans_y + dy), kRankPrioRow, trans);
  // An impossible route is passed as -1, for which the map is drawn without highlights.
  disp_route_map(l.map_x + dx, l.map_y + dy, kRankPrioRow, p.route < 16 ? int32_t(p.route) : -1,
                 RouteMapOf(version));
  const int32_t vx = l.value_x + dx, vy = l.value_y + dy;
  switch (p.game_mode) {
    case 1: disp_ranking_pralixmode_plate2(&p, vx, vy); break;
    case 2:
      PutHearts(p.hearts, vx, vy, kRankPrioRow + 1);
      PutPlateTime(p.time, vx, vy, kRankPrioRow + 1);
      break;
    case 0: {
      const int32_t assist = p.assist < 2 ? p.assist : 0;
      sprani_play_ae_auth(kRankAssistIcon, float(l.assist_x + dx), float(l.assist_y + dy), kRankPrioRow, assist);
      sprani_play_ae_auth(kRankTimeBar, float(vx + 44), float(vy + 16), kRankPrioRow, 0);
      PutClock(SplitTime(p.time), kWideTimeFont, vx + 44, vy + 16, 50, 106, kRankPrioRow + 1);
      break;
    }
    default: break;
  }
}

// Step 1: the heading; false while the sub-heading plays (nothing more is drawn).
bool Heading(const RankDispData& d) {
  RankCtrl& c = rank_ctrl;
  // Starts both animations once, then lets the caller wait until the sub-heading has ended. If it
  // got no valid handle there is nothing to wait for, and drawing goes on.
  if (!c.head_started) {
    const bool ren = Consecutive(c.version);
    const uint32_t sub = ren && c.attract ? kRankSubHeadingRen : d.sub_heading;
    c.sub_head_anim = sprani_add_list_section(sub, kRankPrioHead, SPRANI_ONCE, 0, kRankSubHeadingEnd);
    c.head_anim = ren ? sprani_add_list_section(d.heading, kRankPrioHead, SPRANI_ONCE, 0, kRankRenHeadingEnd)
                      : sprani_add_list(d.heading, kRankPrioHead, SPRANI_ONCE);
    c.head_started = 1;
    // A consecutive set has no pages per goal, so a new heading always leads to its overview, from
    // the first section.
    if (ren) {
      DropPage();
      c.page = 6;
      c.overview = 0;
    }
  }
  return c.sub_head_anim < 0 || sprani_get_end_flag(c.sub_head_anim) == 3;
}

// Step 3: the attract pages.
void AttractPages(const RankDispData& d) {
  RankCtrl& c = rank_ctrl;
  const bool ren = Consecutive(c.version);
  // The overview keeps stepping through its sections even while paused; a pause holds only the
  // other pages.
  const bool overview_runs = c.page == 6 && ren && InRange(c.overview, kOverviewDone);
  if ((!c.pause || overview_runs) && c.page_anim >= 0 && sprani_get_end_flag(c.page_anim) == 3) {
    // Clears page_anim, so the code below can start the next page in the same frame without a gap.
    DropPage();
    if (c.page == 6) {
      if (overview_runs) ++c.overview;
    } else if (c.page == 5) {
      // From -1 no page starts any more, and with no page animation the rows stay hidden as well.
      c.page = -1;  // the five-stage sets' pages are over
    } else if (c.page >= 0) {
      ++c.page;
    }
  }
  if (c.page_anim >= 0 || !InRange(c.page, kRankPages)) return;
  if (c.page == 6 && !(ren && InRange(c.overview, kOverviewDone))) return;
  if (c.page <= 4) c.title_anim = sprani_add_list(d.title[c.page], kRankPrioPage, SPRANI_ONCE);
  // Fetched again at each page start, so the rows belong to the page that begins now and pick up
  // changes in the tables.
  ranking_disp_get_5_ranking_data(c.game_mode, c.page, c.first);
  if (c.page == 6) {
    const int32_t* s = kRankOverviewSection[c.overview];
    c.page_anim = sprani_add_list_section(d.page[6], kRankPrioPage, SPRANI_ONCE, s[0], s[1]);
  } else {
    c.page_anim = sprani_add_list(d.page[c.page], kRankPrioPage, SPRANI_ONCE);
  }
}

// Step 2: the result screen's title, plates' background and the new entry's row.
void ResultPage(const RankDispData& d) {
  RankCtrl& c = rank_ctrl;
  // The consecutive sets have a single title, number 6; otherwise the title follows the goal.
  const int32_t title = c.page == 6 ? 6 : c.goal;
  if (c.title_anim < 0 && InRange(title, kRankPages))
    c.title_anim = sprani_add_list(d.title[title], kRankPrioPage, SPRANI_ONCE);
  sprani_play_ae_auth(RankAni(kRankPlateBack + uint32_t(c.version), 0), 0.0f, 0.0f, kRankPrioBack, 0);
  // Started once and then left looping; the flag stops a new copy from being added each frame.
  // Without a place in the list there is no highlight.
  if (!c.highlight_started && InRange(c.new_place, kRankRows)) {
    c.highlight_started = 1;
    c.highlight_anim = sprani_add_list(kRankRowHighlight, kRankPrioBack + 1, SPRANI_LOOP);
    D3DXMATRIX m;
    Translation(&m, 0.0f, float(rank_disp_plate_ypos_normal[c.new_place]));
    sprani_set_matrix(c.highlight_anim, &m);
  }
}

// Step 5: the unranked result below the list.
void UnrankedResult() {
  const RankCtrl& c = rank_ctrl;
  // The sixth plate lies outside the list and holds the player's own result, which took no place.
  const RankingPlate& p = c.plate[5];
  sprani_play_ae_auth(kRankUnrankedBar, 0.0f, 419.0f, kRankPrioRow, 0);
  sprSetPrintFont(3);
  sprSetFontPriority(kRankPrioRow + 1);
  sprLocateP(42, 435);
  switch (c.game_mode) {
    case 0:
      sprPrintf("YOUR TIME");
      PutClock(SplitTime(p.time), kWideTimeFont, 324, 435, 50, 106, kRankPrioRow + 1);
      break;
    case 1:
      sprPrintf("YOUR SCORE");
      disp_ranking_pralixmode_plate2(&p, 324, 435);
      break;
    case 2:
      sprPrintf("YOUR HEART");
      PutHearts(p.hearts, 324, 435, kRankPrioRow + 1);
      PutPlateTime(p.time, 324, 435, kRankPrioRow + 1);
      break;
    default: break;
  }
}

}  // namespace

void ranking_disp() {
  RankCtrl& c = rank_ctrl;
  if (!InRange(c.version, kRankVersions) || !InRange(c.disp_type, kRankDispTypes)) return;
  const RankDispData& d = rank_disp_data_tbl[c.version][c.disp_type];
  // Must run first: it can change the page, and until the sub-heading has ended nothing else may
  // be drawn.
  if (!Heading(d)) return;
  if (c.attract) {
    AttractPages(d);
  } else {
    ResultPage(d);
  }
  const RankRowLayout* layout = c.attract && c.page > 4 ? rank_disp_frame_top1 : rank_disp_frame_normal;
  const RankingPlate* group = c.slide_out >= 0 ? c.out_plate : c.plate;
  // Without a page animation the frame is -1, below every `appear` value, so the attract mode
  // draws no rows.
  const int32_t frame = c.page_anim >= 0 ? int32_t(sprani_get_frame(c.page_anim)) : -1;
  for (int32_t i = 0; i < kRankRows; ++i) {
    if (!group[i].active) continue;
    // On the attract pages row 0 of a goal list is drawn from frame 10 up to kRankRowsEnd, and
    // each lower row joins later. The result screen has no such timing and shows its active rows
    // at once.
    if (c.attract && (frame < layout[i].appear || frame >= kRankRowsEnd)) continue;
    DrawRow(group[i], layout[i], i, c.version);
  }
  if (!c.attract && !InRange(c.new_place, kRankRows) && c.plate[5].active) UnrankedResult();
}
