#include "testsupport/sample_sel_words.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/mode.h"
#include "select/sel_common.h"
#include "testsupport/boot_tree.h"
#include "testsupport/glyphs.h"

namespace testsupport {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// The mode list's cases: main mode, heart mode and time attack on the page's course set, then
// main mode and time attack on the page's fifteen-stage set.
// The fifteen-stage cases say "15".
std::string ModeCaseName(int k) {
  static const char* const kNames[5] = {"PRALIX", "QUEST", "T.ATTACK", "PRALIX 15", "T.ATTACK 15"};
  return kNames[k];
}

// What each case offers, as the mode's explanation under the backdrop says it: the main race over
// the pyramid of stages with its forks, the heart mode's quests, time attack against the ghost
// cars, and the fifteen stages in a row of the fifteen-stage sets.
std::string ModeCaseWords(int k) {
  static const char* const kWords[5] = {"STAGES AND FORKS", "QUESTS ON THE WAY", "BEAT THE GHOSTS", "15 STAGES IN A ROW",
                                        "15 STAGES, GHOSTS"};
  return kWords[k];
}

// The mode step's backdrop, its explanation and its decided case's text play the frames of case
// k from 60 + 12k to 60 + 12k + 11 (the fifteen-stage time attack's decision runs on to 120): the
// case a frame shows, -1 outside them. Before them, frames 0 to 59, the step's opening shows the
// backdrop before any case; every case's decision ends on the frames after them (121 to 131),
// which name no case.
constexpr int32_t kModeCaseFirst = 60;
int ModeBackdropCase(int32_t frame) {
  return frame >= kModeCaseFirst && frame <= kModeCaseFirst + 60 ? std::min((frame - kModeCaseFirst) / 12, 4) : -1;
}
constexpr int32_t kModeDecidedEnd = kModeCaseFirst + 72;
// Course sets as a player counts them: the page's set from one.
std::string SetWords(int32_t page) { return "SET " + std::to_string(page + 1); }

// The operation guide of each variant (46:81 most steps, 46:82 the music, 46:83 the game mode,
// 69:16 the main driver) over its start, loop and end frames 1 to 180: what moves the choice and
// what decides it. The main driver is the seat whose accelerator is pressed first.
SelCaption GuideCaption(int32_t set, int32_t n) {
  if (set == 46 && n == 81) return SelCaption{"WHEEL CHOOSES", {"START/ACCEL DECIDES"}, -1};
  if (set == 46 && n == 82) return SelCaption{"WHEEL: MUSIC", {"START/ACCEL DECIDES"}, -1};
  if (set == 46 && n == 83) return SelCaption{"WHEEL: MODE", {"VIEW:SET", "START/ACCEL"}, -1};
  if (set == 69 && n == 16) return SelCaption{"ACCEL PEDAL", {"OF YOUR SEAT DECIDES"}, -1};
  return SelCaption{};
}
bool IsGuide(int32_t set, int32_t n) { return !GuideCaption(set, n).empty(); }

// A long list shows the highlighted item k with its neighbours, `shown` names of the list.
SelCaption Window(const std::string& title, const std::vector<std::string>& names, int k, int shown) {
  if (k < 0) return SelCaption{title, {}, -1};
  const int first = std::max(0, std::min(k - shown / 2, int(names.size()) - shown));
  SelCaption c{title, {}, k - first};
  for (int i = first; i < first + shown && i < int(names.size()); ++i) c.items.push_back(names[size_t(i)]);
  return c;
}

std::string CarName(int menu) {
  const char* name = CarDisplayName(sel::car_info[menu][0]);
  return name ? name : "CAR " + std::to_string(menu + 1);
}

std::string MusicName(int entry) {
  if (entry == 7 || entry == 15) return "RANDOM";
  const int32_t kind = bgm_info[entry][0];
  const char* title = MusicTitle(kind);
  return title ? title : "MUSIC " + std::to_string(kind + 1);
}

// A list driven frame by frame: `count` items of `span` frames from `base`, the second page
// `page_offset` frames on (0: one page).
struct ListShape {
  int32_t base, span, count, page_offset;
};

// The item a list frame shows (-1 before the first item or between the pages) and its page.
int ListItem(const ListShape& s, int32_t frame, int* page) {
  *page = 0;
  int32_t pos = frame - s.base;
  if (s.page_offset > 0 && frame >= s.base + s.page_offset) {
    *page = 1;
    pos -= s.page_offset;
  }
  if (pos < 0) return -1;
  const int32_t k = pos / s.span;
  return k < s.count ? int(k) : -1;
}

// The mode lists by animation: their cases in screen order (one driver: 0 to 2 or 0 to 4; two
// drivers: 0, or 0 and 3).
bool ModeListCases(int32_t set, int32_t n, std::vector<int>* cases) {
  if (set == 46 && (n == 28 || n == 35)) *cases = {0, 1, 2};
  else if (set == 46 && n == 31) *cases = {0, 1, 2, 3, 4};
  else if (set == 69 && n == 0) *cases = {0};
  else if (set == 69 && n == 3) *cases = {0, 3};
  else return false;
  return true;
}
const ListShape kModeList = {60, 210, 5, 1080};
const ListShape kCarList = {90, 90, kSelCars, 0};
const ListShape kMusicList = {60, 90, 8, 740};

// A two-way (or three-way) step: the option each stretch of frames highlights.
struct Stretch {
  int32_t first, end;
  int highlight;
};
SelCaption Pick(const std::string& title, std::vector<std::string> items, const std::vector<Stretch>& stretches,
                int32_t frame) {
  for (const Stretch& s : stretches)
    if (frame >= s.first && frame < s.end) return SelCaption{title, std::move(items), s.highlight};
  return SelCaption{};
}

// The driver-count and confirmation animations share one frame layout: title, the intro of each
// choice, their idle loops, the move, the decisions.
// The closing section ends on frame 60, which stands for no choice.
const std::vector<Stretch> kDriverFrames = {{0, 6, -1},  {6, 12, 0},   {12, 18, 1}, {18, 30, 0},
                                            {30, 42, 1}, {42, 48, -1}, {48, 54, 0}, {54, 60, 1}, {60, 61, -1}};

}  // namespace

SelCaption SampleSelCaption(int32_t set, int32_t n, int32_t frame) {
  if (frame < 0) return SelCaption{};
  std::vector<int> cases;
  if (ModeListCases(set, n, &cases)) {
    if (frame >= kModeList.base + kModeList.page_offset + kModeList.span * int32_t(cases.size())) return SelCaption{};
    int page = 0;
    const int k = ListItem(kModeList, frame, &page);
    SelCaption c{"MODE " + SetWords(page), {}, k < int(cases.size()) ? k : -1};
    for (int kase : cases) c.items.push_back(ModeCaseName(kase));
    return c;
  }
  if (set == 46 && n == 25) {
    if (frame >= kCarList.base + kCarList.span * kCarList.count) return SelCaption{};
    int page = 0;
    const int k = ListItem(kCarList, frame, &page);
    std::vector<std::string> names;
    for (int m = 0; m < kSelCars; ++m) names.push_back(CarName(m));
    // The title's frames before the list name no car.
    return Window(k < 0 ? "CAR LIST" : "CAR " + std::to_string(k + 1) + " OF 10", names, k, 3);
  }
  if (set == 46 && n == 40) {
    if (frame >= kMusicList.base + kMusicList.page_offset + kMusicList.span * kMusicList.count) return SelCaption{};
    int page = 0;
    const int k = ListItem(kMusicList, frame, &page);
    // The page flip's frames before the second page belong to it.
    if (frame >= kMusicList.base + kMusicList.span * kMusicList.count) page = 1;
    std::vector<std::string> names;
    for (int e = 0; e < 8; ++e) names.push_back(MusicName(8 * page + e));
    return Window(k < 0 ? (page ? "MUSIC PAGE 2" : "MUSIC PAGE 1") : "MUSIC " + std::to_string(8 * page + k + 1) + " OF 16",
                  names, k, 2);  // the titles are long: one a line
  }
  if (set == 46 && n == 79)
    return Pick("TRANSMISSION", {"AUTOMATIC", "MANUAL"},
                {{0, 15, -1}, {15, 90, 0}, {90, 105, -1}, {105, 180, 1}, {180, 210, 0}, {210, 240, 1}}, frame);
  if (set == 69 && n == 15)
    return Pick("MAIN DRIVER", {"SEAT 1", "SEAT 2"}, {{0, 75, -1}, {195, 226, 1}, {226, 257, 0}}, frame);
  if (set == 69 && (n == 9 || n == 14))
    return Pick(n == 9 ? "DRIVERS" : "2 NEED CREDIT", {"1 DRIVER", "2 DRIVERS"}, kDriverFrames, frame);
  if (set == 69 && (n == 10 || n == 11))
    return Pick(n == 10 ? "1 DRIVER?" : "2 DRIVERS?", {"BACK", "GO ON"}, kDriverFrames, frame);
  if (set == 46 && (n == 41 || n == 42))
    return Pick(n == 41 ? "ASSIST KM/H" : "ASSIST MPH", {"ASSIST 1", "ASSIST 2"},
                {{0, 10, -1}, {10, 15, 0}, {15, 20, 1}, {20, 30, 0}, {30, 40, 1}, {40, 45, -1}, {45, 53, 0}, {53, 61, 1}},
                frame);
  if (set == 46 && (n == 43 || n == 44))
    return Pick("LAST GAME?", {"YES", "NO"},
                {{0, 10, -1}, {10, 30, 0}, {30, 50, 1}, {50, 55, 0}, {55, 61, 1}}, frame);
  if (set == 46 && n == 80)
    return Pick("BALANCE", {"1", "2", "3"}, {{0, 1, -1}, {1, 2, 0}, {2, 3, 1}, {3, 4, 2}},
                frame);
  // The mode step's backdrop (the case on show), the case's explanation over it, and the decided
  // case's text of either page.
  if (set == 46 && (n == 34 || n == 36 || n == 37 || n == 38)) {
    const int k = ModeBackdropCase(frame);
    const bool text = n == 37 || n == 38;
    if (k < 0 && frame < kModeCaseFirst) return n == 34 ? SelCaption{"MODE", {}, -1} : SelCaption{};
    if (k < 0) return text && frame < kModeDecidedEnd ? SelCaption{SetWords(n - 37) + " DECIDED", {}, -1} : SelCaption{};
    if (n == 34) return SelCaption{"MODE", {ModeCaseName(k)}, 0};
    if (n == 36) return SelCaption{ModeCaseName(k), {ModeCaseWords(k)}, -1};
    return SelCaption{SetWords(n - 37) + " DECIDED", {ModeCaseName(k)}, 0};
  }
  if (IsGuide(set, n)) return frame >= 1 && frame <= 180 ? GuideCaption(set, n) : SelCaption{};
  // 46:26: the car step's decision (car k's frames 6k to 6k + 5, also the car mark the
  // transmission step leaves) and, past those, the versus step's performance vote: the race's
  // performance (choice 0) or the cars' actual performance (choice 1), each looping, then decided.
  if (set == 46 && n == 26) {
    if (frame < 6 * kSelCars) return SelCaption{"CAR DECIDED", {CarName(frame / 6)}, 0};
    return Pick("PERFORMANCE", {"RACE", "ACTUAL"}, {{60, 90, 0}, {90, 150, 1}, {150, 180, 0}, {180, 210, 1}}, frame);
  }
  // The linked course-set vote: the other cabinets' waiting mark (then the vote decided), the
  // caution while some cabinet votes a five-stage set with the extra credit in, the mask over the
  // fifteen-stage sets while the extra credit is missing, and the decided set's result (46:91 to
  // 46:95 for sets 2, 0, 1, 3 and 4).
  if (set == 46 && n == 75 && frame < 90) return SelCaption{"VOTE", {frame < 80 ? "WAITING" : "DECIDED"}, frame < 80 ? -1 : 0};
  if (set == 46 && n == 89 && frame < 20) return SelCaption{"CAUTION", {"SETS 0-2 VOTED"}, -1};
  if (set == 46 && n == 90 && frame < 61) return SelCaption{"15-STAGE SETS", {"EXTRA CREDIT"}, -1};
  if (set == 46 && n >= 91 && n <= 95 && frame < 90) {
    static const int kSets[5] = {2, 0, 1, 3, 4};
    const int ver = kSets[n - 91];
    // The fifteen-stage sets 3 and 4 are the pages' "15" cases, as the mode list names them.
    return SelCaption{"COURSE SET", {ver >= 3 ? SetWords(ver - 3) + " 15" : SetWords(ver)}, 0};
  }
  // The summary icons: the frame is the choice.
  if (set == 46 && n == 17 && frame < kSelCars) return SelCaption{"CAR", {CarName(frame)}, -1};
  if (set == 46 && n == 22 && frame < 2) return SelCaption{"SHIFT", {frame ? "MANUAL" : "AUTOMATIC"}, -1};
  if (set == 46 && n == 18 && frame < 6) {
    static const char* const kModes[3] = {"PRALIX", "QUEST", "T.ATTACK"};
    return SelCaption{"MODE", {std::string(kModes[frame % 3]) + " " + SetWords(frame / 3)}, -1};
  }
  if (set == 46 && n == 21 && frame < 2) return SelCaption{"ASSIST", {"ASSIST " + std::to_string(frame + 1)}, -1};
  if (set == 46 && n == 19 && frame < kSelBgms) return SelCaption{"MUSIC", {MusicName(frame)}, -1};
  if (set == 69 && (n == 7 || n == 8) && frame < 60) return SelCaption{"DRIVERS", {n == 7 ? "1 DRIVER" : "2 DRIVERS"}, -1};
  return SelCaption{};
}

int32_t SampleSelCaptionEnd(int32_t set, int32_t n) {
  std::vector<int> cases;
  if (ModeListCases(set, n, &cases)) return kModeList.base + kModeList.page_offset + kModeList.span * int32_t(cases.size());
  if (set == 46 && n == 25) return kCarList.base + kCarList.span * kCarList.count;
  if (set == 46 && n == 40) return kMusicList.base + kMusicList.page_offset + kMusicList.span * kMusicList.count;
  if (set == 46 && n == 79) return 240;
  if (set == 46 && (n == 34 || n == 36 || n == 37 || n == 38)) return kModeDecidedEnd;
  if (IsGuide(set, n)) return 181;
  if (set == 46 && n == 26) return 210;
  if (set == 46 && (n == 75 || (n >= 91 && n <= 95))) return 90;
  if (set == 46 && n == 89) return 20;
  if (set == 46 && n == 90) return 61;
  if (set == 69 && n == 15) return 257;
  if (set == 69 && n >= 7 && n <= 15) return 61;
  if (set == 46 && (n == 17 || n == 18 || n == 19 || n == 21 || n == 22 || (n >= 41 && n <= 44) || n == 80))
    return 61;
  return 0;
}

int SelCaptionScale(int32_t set, int32_t n) {
  const bool icon = (set == 46 && (n == 17 || n == 18 || n == 19 || n == 21 || n == 22)) || (set == 69 && (n == 7 || n == 8));
  return icon ? 1 : 2;
}

namespace {

// The words' left edge: the summary icons stand in a column that the labels of the right-hand
// column overlap by 28 texels, so their words begin past that.
int CaptionLeft(int32_t set, int32_t n) { return SelCaptionScale(set, n) == 1 ? 32 : 6; }

struct ItemPlace {
  int x, y, width;
};

// Two lines of small letters: the title above the options when they fit on one line, else the
// options over both.
constexpr int kLineY[2] = {1, 9};
std::vector<ItemPlace> PlaceItems(const SelCaption& c, int left, bool* title_shown) {
  constexpr int kRight = kSelCaptionW - 1, kGap = 5;
  std::vector<ItemPlace> places;
  int total = 0;
  for (const std::string& s : c.items) total += TextWidth(s, 1) + kGap;
  int line = !c.title.empty() && total - kGap <= kRight - left ? 1 : 0;
  *title_shown = line == 1 || c.items.empty();
  int x = left;
  for (const std::string& s : c.items) {
    const int width = TextWidth(s, 1);
    if (x > left && x + width > kRight && line == 0) {
      x = left;
      line = 1;
    }
    places.push_back({x, kLineY[line], width});
    x += width + kGap;
  }
  return places;
}

SprsetTexture CaptionTexture(int32_t set, int32_t n, const SelCaption& c) {
  constexpr int w = kSelCaptionW, h = kSelCaptionH;
  SprsetTexture t = SolidTexture(7, 4, BootSetColour(set, n));
  t.code = 4;
  const int left = CaptionLeft(set, n);
  bool title_shown = false;
  const std::vector<ItemPlace> places = PlaceItems(c, left, &title_shown);
  if (title_shown)
    DrawText(&t.argb, w, h, left, kLineY[0], std::to_string(set) + ":" + std::to_string(n) + " " + c.title, 1, kWhite,
             kBlack);
  for (size_t i = 0; i < places.size(); ++i) {
    const ItemPlace& p = places[i];
    if (int(i) == c.highlight) {
      SelBox b{};
      SelCaptionItemBox(set, n, c, int(i), &b);
      for (int y = std::max(0, b.y0); y < std::min(h, b.y1); ++y)
        for (int x = std::max(0, b.x0); x < std::min(w, b.x1); ++x) t.argb[size_t(y) * size_t(w) + size_t(x)] = kSelHighlight;
      DrawText(&t.argb, w, h, p.x, p.y, c.items[i], 1, kBlack, 0);
    } else {
      DrawText(&t.argb, w, h, p.x, p.y, c.items[i], 1, kWhite, kBlack);
    }
  }
  return t;
}

// The set's distinct captions, by animation, in the order of their first frames.
struct CaptionKey {
  int32_t n;
  SelCaption caption;
};
const std::vector<CaptionKey>& SetCaptions(int32_t set) {
  static std::map<int32_t, std::vector<CaptionKey>> cache;
  auto found = cache.find(set);
  if (found != cache.end()) return found->second;
  std::vector<CaptionKey>& keys = cache[set];
  for (int32_t n = 0; n < BootSetAnimations(set); ++n) {
    const int32_t end = SampleSelCaptionEnd(set, n);
    for (int32_t f = 0; f < end; ++f) {
      const SelCaption c = SampleSelCaption(set, n, f);
      if (c.empty()) continue;
      const bool known = std::any_of(keys.begin(), keys.end(),
                                     [&](const CaptionKey& k) { return k.n == n && k.caption == c; });
      if (!known) keys.push_back({n, c});
    }
  }
  return keys;
}

}  // namespace

bool SelCaptionItemBox(int32_t set, int32_t n, const SelCaption& c, int item, SelBox* box) {
  if (item < 0 || item >= int(c.items.size())) return false;
  bool title_shown = false;
  const ItemPlace p = PlaceItems(c, CaptionLeft(set, n), &title_shown)[size_t(item)];
  *box = {p.x - 1, p.y - 1, p.x + p.width + 1, p.y + kGlyphH};  // the lines' boxes do not overlap
  return true;
}

std::vector<SelCaptionRun> SampleSelCaptionRuns(int32_t set, int32_t n, int32_t end) {
  const std::vector<CaptionKey>& keys = SetCaptions(set);
  std::vector<SelCaptionRun> runs;
  end = std::min(end, SampleSelCaptionEnd(set, n));
  for (int32_t f = 0; f < end; ++f) {
    const SelCaption c = SampleSelCaption(set, n, f);
    if (c.empty()) continue;
    int index = -1;
    for (size_t i = 0; i < keys.size() && index < 0; ++i)
      if (keys[i].n == n && keys[i].caption == c) index = int(i);
    if (!runs.empty() && runs.back().end == f && runs.back().caption == index)
      ++runs.back().end;
    else
      runs.push_back({f, f + 1, index});
  }
  return runs;
}

SprsetTexture SampleSelCaptionTexture(int32_t set, int32_t n, const SelCaption& c) { return CaptionTexture(set, n, c); }

std::vector<SprsetTexture> SampleSelCaptionTextures(int32_t set) {
  std::vector<SprsetTexture> textures;
  for (const CaptionKey& k : SetCaptions(set)) textures.push_back(SampleSelCaptionTexture(set, k.n, k.caption));
  return textures;
}

}  // namespace testsupport
