// The ranking display's sample animations (see sample_ranking.h).
#include "testsupport/sample_ranking.h"

#include <algorithm>

#include "core/mode.h"
#include "select/ranking_disp.h"
#include "select/ranking_screen.h"
#include "testsupport/boot_tree.h"
#include "testsupport/glyphs.h"

namespace testsupport {

namespace {

constexpr float kLabelW = 128.0f, kLabelH = 32.0f;
constexpr int32_t kIconCars = 10;

bool PlateSet(int32_t set) { return set >= 55 && set <= 59; }

struct Place {
  bool at_point;  // top left at the draw's point; else centred on (x, y)
  float x, y, scale;
  int32_t frames;
};

// Where the pictures stand. The result screen draws the name entry and the result panel over the
// list at the points the screen gives: pictures the screen draws at its origin, and those whose
// point lies in the list's rows, are moved from their point into parts of the screen that no row,
// heading or other picture takes, so that every row's name and every label stays in sight.
Place PlaceOf(int32_t set, int32_t n) {
  if (PlateSet(set)) {
    // The stage's background animation (0) at the screen's top left, the plates' backgrounds (7,
    // 9) filling the screen; the plates of the player's result right of the list, over the wheel.
    if (n == 0 || n == 7 || n == 9) return {true, 0, 0, 1.0f, 400};  // plate sections run to frame 390
    return {true, kSampleRankPlateX, kSampleRankPlateY, 1.0f, 400};
  }
  if (set == 54) {
    if (n < 30) return {false, kSampleRankHeadingX, kSampleRankHeadingY, 1.5f, 60};
    if (n == 30) return {false, 100, 80, 1.0f, 60};
    if (n >= 31 && n <= 36) return {false, 560, 455, 1.0f, kRankPageFrames};
    if (n == 37) return {false, 560, 455, 1.0f, kRankOverviewFrames};
    return {false, 540, 80, 1.0f, 60};
  }
  // Set 61: the name entry's and the result panels' pictures after the list display's.
  switch (n) {
    case 6: return {true, kSampleRankTransDx, kSampleRankTransDy, kSampleRankIconScale, 60};     // transmission
    case 7: return {true, kSampleRankAssistDx, kSampleRankAssistDy, kSampleRankAssistScale, 60};  // assist
    case 9: case 10: case 11:                      // route maps: a row's, the panel's at y -2
      return {true, 0, kSampleRankMapDy, kSampleRankIconScale, 60};
    case 15:                                       // the character wheel, character i at frame 5 i
      return {true, kSampleNameWheelDx, kSampleNameWheelDy, 1.0f, 250};
    case 16:                                       // entered letters, frame = character
      return {true, kSampleNameLetterDx, kSampleNameLetterDy, kSampleNameLetterScale, 50};
    case 17: return {true, 600, 366, 0.25f, 60};   // cursor, below the wheel
    case 18:                                       // marker, right of the next letter's place
      return {true, kSampleNameLetterDx + 128.0f * kSampleNameLetterScale + 2.0f, kSampleNameLetterDy + 4.0f,
              0.25f, 60};
    case 19: return {true, 560, 440, 1.0f, 180};   // operation guide, right of an unranked time
    case 20: return {true, -76, 40, 0.5f, 3};      // mode label, frame = game mode: the top left, off the rows' values
    case 21: return {true, 0, kSampleRankStageDy, 0.375f, 30};  // stage icon, frame = stage
    case 22: return {true, 0, kSampleRankStageDy, 0.25f, 3};     // branch mark
    case 23: return {true, 0, -20, 0.5f, 5};       // place number with its suffix, above row 1's map
    default: break;
  }
  if (n == 12) return {true, 0, 0, 0.25f, 60};
  if (n == 13) return {true, 0, 0, 1.0f, 60};
  if (n == 14) return {false, 100, 80, 1.0f, 60};
  return {true, 0, 0, kSampleRankIconScale, 60};
}

AetFootageW DigitTiles(int32_t set) {
  AetFootageW digits;
  digits.w = 16, digits.h = 16, digits.rate = 1;
  for (int d = 0; d < 10; ++d)
    digits.entries.push_back({uint32_t(SampleRankingAnimations(set) + d), 0, 0, 16, 16});
  return digits;
}

// A numeral: frame d the digit tile d, its top left at the printer's point, one advance wide;
// the separators (frames 10 and 11) the numeral's own label, half an advance wide and a quarter high.
AetSceneW NumeralScene(int32_t set, int32_t font) {
  AetSceneW s;
  AetFootageW label;
  label.w = int32_t(kLabelW), label.h = int32_t(kLabelH), label.rate = 1;
  label.entries = {{uint32_t(font), 0, 0, kLabelW, kLabelH}};
  s.footages = {DigitTiles(set), label};
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = float(kRankSecondMark + 1), root.fps = 60;
  const float advance = float(kRankNumeralAdvance[font]);
  AetLayerW digits;
  digits.source = 0;
  digits.end = 10.0f;
  for (int c = 0; c < 4; ++c) digits.curves[size_t(c)] = {{0, 0.0f}};
  digits.curves[4] = {{0, advance / 16.0f * 100.0f}};
  digits.curves[5] = {{0, advance / 16.0f * 100.0f}};
  AetLayerW marks = digits;
  marks.source = 1;
  marks.start = float(kRankMinuteMark);
  marks.end = float(kRankSecondMark + 1);
  marks.curves[3] = {{0, advance / 2.0f}};
  marks.curves[4] = {{0, advance / 2.0f / kLabelW * 100.0f}};
  marks.curves[5] = {{0, advance / 4.0f / kLabelH * 100.0f}};
  root.layers = {digits, marks};
  s.comps = {root};
  return s;
}

// The pictures with words of their own, picture by picture: 61:5 the car (frame = car kind), 61:6
// the transmission, 61:7 the assist level, 61:15 the character wheel (character i over frames 5 i
// to 5 i + 4) and 61:16 the entered letters (frame = character).
int32_t IconFrames(int32_t set, int32_t n) {
  if (set != 61) return 0;
  if (n == 15 || n == 16) return kEntryChars;
  return n == 5 ? kIconCars : n == 6 || n == 7 ? 2 : 0;
}
int32_t FramesPerWord(int32_t n) { return n == 15 ? 5 : 1; }

// A wheel character as a player reads it: the blank and the two marks by name.
std::string EntryCharWords(int32_t i) {
  i = ((i % kEntryChars) + kEntryChars) % kEntryChars;
  if (i == kEntryBlank) return "SPC";
  if (i == kEntryBackSpace) return "DEL";
  if (i == kEntryEnd) return "END";
  return std::string(1, char(entry_char_list[i]));
}

std::string IconWords(int32_t n, int32_t frame) {
  if (n == 5) {
    const char* name = CarDisplayName(frame);
    return name ? name : "CAR " + std::to_string(frame + 1);
  }
  if (n == 6) return frame ? "MT" : "AT";
  return "ASSIST " + std::to_string(frame + 1);
}

// The letters stand in rows 1 to 21, clear of the frame's digit tiles below.
constexpr int kLetterScale = 3, kNeighbourScale = 2;

// 61:16: the entered character large in the middle.
void DrawEnteredLetter(SprsetTexture* t, int32_t i) {
  const std::string w = EntryCharWords(i);
  DrawText(&t->argb, int(kLabelW), int(kLabelH), (int(kLabelW) - TextWidth(w, kLetterScale)) / 2, 1, w,
           kLetterScale, 0xFFFFFFFFu, 0xFF000000u);
}

// 61:15: the current character large, black on a yellow box, between its neighbours on the wheel.
void DrawWheel(SprsetTexture* t, int32_t i) {
  const int w = int(kLabelW), h = int(kLabelH);
  const std::string cur = EntryCharWords(i), prev = EntryCharWords(i - 1), next = EntryCharWords(i + 1);
  const int cw = TextWidth(cur, kLetterScale), x0 = (w - cw) / 2;
  for (int y = 0; y < 23; ++y)
    for (int x = x0 - 2; x < x0 + cw + 2; ++x) t->argb[size_t(y) * size_t(w) + size_t(x)] = kSampleNameWheelBox;
  DrawText(&t->argb, w, h, x0, 1, cur, kLetterScale, 0xFF000000u, 0);
  const int ny = 1 + (kGlyphH * kLetterScale - kGlyphH * kNeighbourScale) / 2;
  DrawText(&t->argb, w, h, x0 - 5 - TextWidth(prev, kNeighbourScale), ny, prev, kNeighbourScale, 0xFFFFFFFFu,
           0xFF000000u);
  DrawText(&t->argb, w, h, x0 + cw + 5, ny, next, kNeighbourScale, 0xFFFFFFFFu, 0xFF000000u);
}

// The first of the icons' word tiles in set 61's pack: after the labels and the digit tiles.
int32_t IconTile(int32_t n, int32_t frame) {
  int32_t t = SampleRankingAnimations(61) + 10;
  for (int32_t m = 5; m < n; ++m) t += IconFrames(61, m);
  return t + frame;
}

AetSceneW LabelScene(int32_t set, int32_t n) {
  const Place p = PlaceOf(set, n);
  AetSceneW s;
  AetFootageW label;
  label.w = int32_t(kLabelW), label.h = int32_t(kLabelH), label.rate = 1;
  label.entries = {{uint32_t(n), 0, 0, kLabelW, kLabelH}};
  s.footages = {label, DigitTiles(set)};
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = float(p.frames), root.fps = 60;
  AetLayerW l;
  l.source = 0;
  l.curves[0] = {{0, p.at_point ? 0.0f : kLabelW / 2.0f}};
  l.curves[1] = {{0, p.at_point ? 0.0f : kLabelH / 2.0f}};
  l.curves[2] = {{0, p.x}};
  l.curves[3] = {{0, p.y}};
  l.curves[4] = {{0, p.scale * 100.0f}};
  l.curves[5] = {{0, p.scale * 100.0f}};
  const float left = p.at_point ? p.x : p.x - kLabelW * p.scale / 2.0f;
  const float top = p.at_point ? p.y : p.y - kLabelH * p.scale / 2.0f;
  std::vector<AetLayerW> layers =
      FrameDigitLayers(1, root.end, {left + kLabelW * p.scale / 2.0f - 12.0f * p.scale, top + 22.0f * p.scale, 8.0f * p.scale});
  // An icon's words over its label, frame by frame, under the digits.
  for (int32_t f = 0; f < IconFrames(set, n); ++f) {
    AetFootageW words = label;
    words.entries = {{uint32_t(IconTile(n, f)), 0, 0, kLabelW, kLabelH}};
    AetLayerW w = l;
    w.source = int(s.footages.size());
    s.footages.push_back(words);
    w.start = float(f * FramesPerWord(n));
    w.end = float((f + 1) * FramesPerWord(n));
    layers.push_back(w);
  }
  layers.push_back(l);  // the label under its digits
  // The ranking's and the ghost-car name entry's backgrounds fill the screen behind the plates
  // with the label's colour (plain texels right of its words, above its digits).
  if (PlateSet(set) && (n == 7 || n == 9)) AddScreenField(&s, &layers, uint32_t(n), 2.0f, 24.0f);
  root.layers = layers;
  s.comps = {root};
  return s;
}

}  // namespace

int SampleRankingAnimations(int32_t set) {
  if (set == 54) return 46;
  if (set == 61) return 24;
  if (PlateSet(set)) return 16;
  return 0;
}

bool SampleRankingDigits(int32_t set) { return SampleRankingAnimations(set) > 0; }

std::vector<SprsetTexture> SampleRankingIconTextures(int32_t set) {
  std::vector<SprsetTexture> out;
  for (int32_t n = 5; n < SampleRankingAnimations(set); ++n)
    for (int32_t f = 0; f < IconFrames(set, n); ++f) out.push_back(SampleRankingIconTexture(n, f));
  return out;
}

SprsetTexture SampleRankingIconTexture(int32_t n, int32_t frame) {
  SprsetTexture t = SolidTexture(7, 5, BootSetColour(61, n));
  t.code = 4;
  if (n == 15 || n == 16) {
    if (n == 15) DrawWheel(&t, frame);
    else DrawEnteredLetter(&t, frame);
    return t;
  }
  const std::string words = IconWords(n, frame);
  const int scale = TextWidth(words, 3) <= int(kLabelW) - 4 ? 3 : 2;
  DrawText(&t.argb, int(kLabelW), int(kLabelH), (int(kLabelW) - TextWidth(words, scale)) / 2, 1, words, scale,
           0xFFFFFFFFu, 0xFF000000u);
  return t;
}

std::string SampleRankingWords(int32_t set, int32_t n) {
  if (set == 54 && n >= 0 && n < 30) {
    // Heading of course set n / 6 and display type n % 6 (counted from one): time attack by transmission and
    // assist level, then the main mode and the heart mode.
    static const char* const kLists[6] = {"TA AT ASSIST 1", "TA MT ASSIST 1", "TA AT ASSIST 2",
                                          "TA MT ASSIST 2", "PRALIX MODE",    "QUEST MODE"};
    return "SET " + std::to_string(n / 6 + 1) + " " + kLists[n % 6];
  }
  if (set == 54 && n == 30) return "RANKING";
  if (set == 54 && n >= 31 && n <= 37) return n == 37 ? "15 STAGES PAGE" : "PAGE " + std::to_string(n - 30);
  if (set == 54 && n >= 38 && n <= 42) return "GOAL " + std::to_string(n - 37);
  if (set == 54 && n == 43) return "BEST OF GOALS";
  if (set == 54 && (n == 44 || n == 45)) return "15 STAGES SET " + std::to_string(n - 40);
  if (PlateSet(set)) {
    // Plate kinds 0 to 5 by the place: first to third, fourth and fifth, unranked, unranked with a
    // renewed ghost record; the background; the ghost-car name entry's plate and background.
    static const char* const kPlates[10] = {"RANKING",       "1ST PLACE",  "2ND PLACE",        "3RD PLACE",
                                            "4TH/5TH PLACE", "NOT RANKED", "NEW GHOST RECORD", "BACKGROUND",
                                            "GHOST PLATE",   "GHOST BACKGROUND"};
    return n >= 0 && n < 10 ? kPlates[n] : "RANKING";
  }
  if (set != 61) return "";
  switch (n) {
    case 8: return "TIME BAR";
    case 9: case 10: case 11: return "ROUTE MAP";
    case 12: return "NEW ENTRY";
    case 13: return "YOUR RESULT";
    case 14: return "15 STAGES RANKING";
    case 15: return "NAME ENTRY";
    case 19: return "ENTER YOUR NAME";
    default: return "";
  }
}

bool SampleRankingScene(int32_t set, int32_t n, AetSceneW* scene) {
  if (!SampleRankingAnimations(set) || n < 0 || n >= SampleRankingAnimations(set)) return false;
  *scene = set == 61 && n < 5 ? NumeralScene(set, n) : LabelScene(set, n);
  return true;
}

}  // namespace testsupport
