// The boot tree: the files of the boot and attract modes, made by the format writers.
#include "testsupport/boot_tree.h"
#include "testsupport/sample_fight.h"
#include "testsupport/sample_heart_sprites.h"
#include "testsupport/sample_attract.h"
#include "testsupport/sample_linked_result.h"
#include "testsupport/sample_mode_select.h"
#include "testsupport/sample_sel_words.h"
#include "testsupport/tree_cache.h"
#include "testsupport/flag_texture_writer.h"
#include "testsupport/heart_line_writer.h"
#include "testsupport/viewer_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "car/car.h"
#include "course/course.h"
#include "race/race.h"
#include "render/xmtset.h"
#include "select/sel_common.h"
#include "select/sel_mission.h"
#include "sprite/sprani.h"
#include "sound/sound.h"
#include "testsupport/adx_writer.h"
#include "testsupport/branch_rendition.h"
#include "testsupport/chara_figure_writer.h"
#include "testsupport/chara_writer.h"
#include "testsupport/area_table_writer.h"
#include "testsupport/coli_writer.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/short_course.h"
#include "testsupport/ghost_writer.h"
#include "testsupport/traffic_writer.h"
#include "testsupport/glyphs.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/othcar_xmt_writer.h"
#include "testsupport/sample_prop_quests.h"
#include "testsupport/sample_rival_panel.h"
#include "testsupport/plcar_xmt_writer.h"
#include "testsupport/sample_cars.h"
#include "testsupport/sample_ending.h"
#include "testsupport/lens_flare_offset_writer.h"
#include "testsupport/movie_writer.h"
#include "testsupport/object_db_writer.h"
#include "testsupport/oso_writer.h"
#include "testsupport/scene_effect_textures.h"
#include "testsupport/scnenv_writer.h"
#include "testsupport/sound_pack_writer.h"
#include "testsupport/sprani_writer.h"
#include "testsupport/sample_password.h"
#include "testsupport/sample_ranking.h"
#include "testsupport/sample_quest_objects.h"
#include "testsupport/sample_result_screens.h"
#include "testsupport/sample_quest_lines.h"
#include "testsupport/sample_time_attack.h"
#include "testsupport/sprset_writer.h"
#include "testsupport/temp_dir.h"
#include "testsupport/sample_route_sprites.h"
#include "testsupport/xmt_writer.h"

namespace testsupport {

namespace {

// Sprite sets below 32 live in "data/" whatever the country.
struct SmallSet {
  int32_t set;
  const char* file;
};
const SmallSet kSmallSets[] = {
    {0, "spr_font_xst.gz"},      {3, "spr_etc_xst.gz"},        {4, "spr_effect_xst.gz"},
    {18, "spr_select_xst.gz"},
    {19, "spr_warning_xst.gz"},  {20, "spr_name_entry_xst.gz"}, {21, "spr_ranking_xst.gz"},
};

const char* CountryDir(int32_t country) {
  static const char* const dirs[4] = {"data/", "data_us/", "data_ex/", "data/"};
  return dirs[country >= 0 && country <= 3 ? country : 0];
}

bool Has(const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Labels are 128 x 32 texels in A4R4G4B4 (a set of sixteen is 128 KB unpacked: the resident sets
// share the "MAIN" heap with the fonts), drawn twice their size on the design screen.
constexpr uint32_t kLabelLog2W = 7, kLabelLog2H = 5;
constexpr int kLabelW = 1 << kLabelLog2W, kLabelH = 1 << kLabelLog2H;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// The selection's background (every step plays a section of it).
constexpr int32_t kSelBackground = 69;

// The selection's sets: every frame shows its number below the animation's id (FrameLabelScene).
bool FrameLabelled(int32_t set, int32_t n) {
  return (set == 46 || set == 69 || set == 75) && !(set == 46 && (n == 12 || n == 13));
}

// "set:number" large, the words (when the game gives the picture a meaning) small below it.
SprsetTexture LabelTexture(int32_t set, int32_t n) {
  SprsetTexture t = SolidTexture(kLabelLog2W, kLabelLog2H, BootSetColour(set, n));
  t.code = 4;
  const std::string id = std::to_string(set) + ":" + std::to_string(n);
  const std::string words = BootLabelWords(set, n);
  if (set == kHeadLightPatternSet && n == kHeadLightPatternTexture) return HeadLightPatternTexture();
  if (set == 3 && n == 7) {  // screen filters and letterbox bars tint this texture: it stays plain
    t.argb.assign(t.argb.size(), kWhite);
    return t;
  }
  if (FrameLabelled(set, n)) {
    // Rows 0 to 15 at most: a caption over the upper half hides the id whole.
    DrawText(&t.argb, kLabelW, kLabelH, (kLabelW - TextWidth(id, 2)) / 2, 1, id, 2, kWhite, kBlack);
  } else if (SampleRankingDigits(set) && !words.empty()) {
    // The ranking's pictures show their frame in digit tiles from row 22: the id and the words
    // stand above them.
    DrawText(&t.argb, kLabelW, kLabelH, (kLabelW - TextWidth(id, 1)) / 2, 2, id, 1, kWhite, kBlack);
    DrawText(&t.argb, kLabelW, kLabelH, (kLabelW - TextWidth(words, 1)) / 2, 12, words, 1, kWhite, kBlack);
  } else if (words.empty()) {
    DrawText(&t.argb, kLabelW, kLabelH, (kLabelW - TextWidth(id, 3)) / 2, (kLabelH - 21) / 2, id, 3, kWhite,
             kBlack);
  } else {
    DrawText(&t.argb, kLabelW, kLabelH, (kLabelW - TextWidth(id, 2)) / 2, 2, id, 2, kWhite, kBlack);
    DrawText(&t.argb, kLabelW, kLabelH, (kLabelW - TextWidth(words, 1)) / 2, 21, words, 1, kWhite, kBlack);
  }
  return t;
}

// The warning and rating notices are drawn at their own size with their top left at (-192, -16).
// The sprite layer's design screen (-80 to 719 by 0 to 479) is stretched over the whole screen of
// every build, so one picture serves each screen size: 1024 x 512 texels reach past the design
// screen's right and lower edges, the part that shows (texels 112 to 911 by 16 to 495) is the
// notice's colour all over and the words stand in its middle.
constexpr uint32_t kNoticeLog2W = 10, kNoticeLog2H = 9;
constexpr int kNoticeX = -192, kNoticeY = -16;
static_assert(kNoticeX <= -80 && kNoticeY <= 0 && kNoticeX + (1 << kNoticeLog2W) >= 720 &&
                  kNoticeY + (1 << kNoticeLog2H) >= 480,
              "the notice covers the design screen");
SprsetTexture NoticeTexture(int32_t set, int32_t n) {
  const int w = 1 << kNoticeLog2W, h = 1 << kNoticeLog2H;
  // The design screen's middle in texels.
  const int cx = (-80 + 720) / 2 - kNoticeX, cy = 480 / 2 - kNoticeY;
  SprsetTexture t = SolidTexture(kNoticeLog2W, kNoticeLog2H, BootSetColour(set, n));
  t.code = 4;
  const std::string id = std::to_string(set) + ":" + std::to_string(n);
  const std::string words = BootLabelWords(set, n);
  // The id over the words, the two lines together centred.
  constexpr int kIdScale = 6, kWordsScale = 4, kGap = 12;
  const int top = cy - (kGlyphH * (kIdScale + kWordsScale) + kGap) / 2;
  DrawText(&t.argb, w, h, cx - TextWidth(id, kIdScale) / 2, top, id, kIdScale, kWhite, kBlack);
  DrawText(&t.argb, w, h, cx - TextWidth(words, kWordsScale) / 2, top + kGlyphH * kIdScale + kGap, words,
           kWordsScale, kWhite, kBlack);
  return t;
}

bool IsNotice(int32_t set, int32_t n) { return set == 19 && n <= 1; }

// Pictures the game places itself (a matrix moves them to a point of the screen): a plain square
// of a saturated colour of its own, centred on the screen's middle, so a screenshot finds it by
// colour where the game put it. The effects set 44 (coins, stars, rings, sparks) is all marks (but
// the heart quests' stamps and result panel, testsupport/sample_heart_sprites.h, and the race
// end's banners); the
// route map's set 52 has its cars (16 to 25) and road and stage markers (28, 29) as marks.
// The player cars' meter sets (35 to 42, 48, 49): their animation 0 is the tachometer needle, a
// mark that moves right by a texel a frame over its 180 frames.
bool IsMeterSet(int32_t set) { return (set >= 35 && set <= 42) || set == 48 || set == 49; }
// The race end's banners of set 44: the goal, the game over and the time up, labelled pictures
// with their words in the middle of the screen (the game moves the goal's up by 130).
bool IsRaceEndBanner(int32_t set, int32_t n) { return set == 44 && (n == 0x10 || n == 0x12 || n == 0x13); }
bool IsMark(int32_t set, int32_t n) {
  if (IsRaceEndBanner(set, n)) return false;
  return set == 44 || SampleFightMark(set, n) || SampleLinkedResultMark(set, n) || (set == 52 && ((n >= 16 && n <= 25) || n == 28 || n == 29)) || (IsMeterSet(set) && n == 0);
}

// The head-up display's pictures of set 44 that it draws at their own place (or moved by a fixed
// offset): marks where a player looks for them, away from the car and the road ahead, each
// placed so that it lands at `at` on the design screen after the display's own move.
bool HudMarkPlace(int32_t n, float* x, float* y) {
  struct Place {
    int32_t first, last;
    float x, y;
  };
  static const Place kPlaces[] = {
      {47, 50, 600, 150},    {77, 77, 600, 150},    // the game modes' panels
      {175, 178, 40, 440},   {206, 206, 40, 400},   // speedometer faces, slipstream swirl
      {162, 163, 150, 440},  {164, 169, 150, 400},  // gear gate and gear digit
      {161, 161, 150, 360},                         // shift warning
      {179, 179, 320, 330},  {189, 189, 320, 170},  // time-extend banner, stage-clear frame
      {110, 110, 600, 190},  {183, 187, 320, 140},  // heart gauge, heart stage titles
      {62, 66, 540, 200},                           // heart rows' labels (moved right by 60)
      {79, 108, 320, 180},                          // next-stage names (moved by their size)
      {117, 117, 60, 150},   {121, 121, 60, 150},   // mini maps (moved by -265, -147)
  };
  for (const Place& p : kPlaces) {
    if (n < p.first || n > p.last) continue;
    *x = p.x;
    *y = p.y;
    if (n == 117 || n == 121) *x += 265.0f, *y += 147.0f;
    if (n >= 62 && n <= 66) *x -= 60.0f, *y += 21.0f * float(n - 62);
    if (n >= 79 && n <= 108) *x += 690.0f - 320.0f, *y += 260.0f - 240.0f;
    return true;
  }
  return false;
}
// The mini map's place markers (44:115, 116, 118, 119): frame p shows the mark 18 texels right of
// frame p - 1's, the current place's row at y 150 and the passed places' at 170 (after the move).
bool IsPlaceMarker(int32_t set, int32_t n) { return set == 44 && (n == 115 || n == 116 || n == 118 || n == 119); }

// Mark side in texels (drawn at its own size).
uint32_t MarkLog2(int32_t set, int32_t n) { return (set == 52 && n >= 28) || (set == 44 && n >= 226) ? 3 : 4; }

SprsetTexture MarkTexture(int32_t set, int32_t n) {
  SprsetTexture t = SolidTexture(MarkLog2(set, n), MarkLog2(set, n), BootMarkColour(set, n));
  t.code = 4;
  return t;
}

// A digit tile: the digit large on its own background colour, 16 x 16 texels.
SprsetTexture DigitTexture(int d) {
  SprsetTexture t = SolidTexture(4, 4, SampleDigitColour(d));
  t.code = 4;
  DrawText(&t.argb, 16, 16, 3, 1, std::string(1, char('0' + d)), 2, kWhite, kBlack);
  return t;
}

// The score popup's car pictures (43:72): one 90-frame section a texture, the kinds and colours
// whose picture starts there written on it ("TIME BONUS" on the time bonus's).
constexpr int32_t kPictureSections = 54;
SprsetTexture PictureSectionTexture(int32_t section) {
  SprsetTexture t = SolidTexture(kLabelLog2W, kLabelLog2H, BootSetColour(43, 100 + section));
  t.code = 4;
  std::string words;
  if (section * 90 == kScoreTimeBonusFrame) words = "TIME BONUS";
  for (int32_t kind = 0; kind < 24 && words != "TIME BONUS"; ++kind) {
    std::string colours;
    for (int32_t c = 0; c < 3; ++c)
      if (GetCarScoreSpraniFrame(kind, c) == section * 90) colours += (colours.empty() ? "" : "/") + std::to_string(c);
    if (!colours.empty()) words += (words.empty() ? "" : " ") + std::string("K") + std::to_string(kind) + " C" + colours;
  }
  if (words.empty()) words = "43:72";
  const int scale = TextWidth(words, 2) <= kLabelW - 4 ? 2 : 1;
  DrawText(&t.argb, kLabelW, kLabelH, (kLabelW - TextWidth(words, scale)) / 2, (kLabelH - 7 * scale) / 2, words,
           scale, kWhite, kBlack);
  return t;
}

// The number sets' digit cells: set 20's cells 0-9, 14-23 and 24-33, set 21's 23-32.
int32_t DigitCell(int32_t set, int32_t n) {
  if (set == 20 && n >= 0 && n <= 9) return n;
  if (set == 20 && n >= 14 && n <= 33) return (n - 14) % 10;
  if (set == 21 && n >= 23 && n <= 32) return n - 23;
  return -1;
}
// Set 3 holds every cell the game draws of it, up to the lap table's bar (3:74) and its fill
// (3:75), each a labelled picture of its own.
constexpr int kEtcSetCells = 76;
int SmallSetTextures(int32_t set) {
  return set == 20 ? 34 : set == 21 ? 33 : set == 3 ? kEtcSetCells : kBootSetTextures;
}

// The digit animations of the number sets: first the set's own textures, then ten digit tiles.
bool IsDigitAnimation(int32_t set, int32_t n) {
  return (set == 44 && (n == 192 || n == 193 || n == 195 || (n >= 197 && n <= 204))) ||
         (set == 46 && (n == 12 || n == 13));
}
bool HasDigitTiles(int32_t set) {
  return set == 44 || set == 46 || set == 69 || set == 75 || set == 50 || set == 53 || SampleRankingDigits(set);
}

// Each texture a clip cell of its whole area and a display table showing that cell.
SprsetDesc LabelSet(int32_t set, int count) {
  std::vector<SprsetTexture> textures;
  for (int n = 0; n < count; ++n) {
    const int32_t digit = DigitCell(set, n);
    textures.push_back(SampleHeartPicture(set, n)       ? SampleHeartTexture(set, n)
                       : SamplePropQuestPicture(set, n) ? SamplePropQuestTexture(set, n)
                       : digit >= 0       ? DigitTexture(digit)
                       : IsMark(set, n)   ? MarkTexture(set, n)
                       : IsNotice(set, n) ? NoticeTexture(set, n)
                                          : LabelTexture(set, n));
  }
  if (HasDigitTiles(set))
    for (int d = 0; d < 10; ++d) textures.push_back(DigitTexture(d));
  for (const SprsetTexture& t : SampleRankingIconTextures(set)) textures.push_back(t);
  for (const SprsetTexture& t : SampleTimeAttackTextures(set)) textures.push_back(t);
  if (set == 43)
    for (int32_t s = 0; s < kPictureSections; ++s) textures.push_back(PictureSectionTexture(s));
  for (const SprsetTexture& t : SampleRivalPanelTextures(set)) textures.push_back(t);
  for (const SprsetTexture& t : SampleSelCaptionTextures(set)) textures.push_back(t);
  return OneCellPerTexture(textures);
}

// The first of the rival place pictures in set 43's pack: after the labels, the digit tiles, time
// attack's textures and the popup's picture sections.
int32_t RivalPlaceFirstTile(int32_t set) {
  return BootSetAnimations(set) + (HasDigitTiles(set) ? 10 : 0) + int32_t(SampleTimeAttackTextures(set).size()) +
         (set == 43 ? kPictureSections : 0);
}

// Pictures the game draws with their top left at a point of its own: the selection's icon column
// (46:17 to 46:22, 69:7 and 69:8), the other cabinets' marks 46:86, the versus marks 44:226 and
// 44:227 and the car markers. Drawn at their own size.
bool PlacedAtPoint(int32_t set, int32_t n) {
  return (set == 46 && ((n >= 17 && n <= 22) || n == 86)) || (set == 69 && (n == 7 || n == 8)) ||
         (set == 44 && (n == 226 || n == 227)) || SampleCarMarker(set, n) || SampleLinkedResultAtPoint(set, n);
}

// Where animation n of a set stands on the 640 x 480 design screen (its centre) and at what
// scale (percent). Pictures with a meaning stand where a player looks for them; the rest fill a
// grid of two columns and six rows above the credit line, so a few at once stay apart.
struct Placement {
  float x, y, scale;
};
Placement PlaceAnimation(int32_t set, int32_t n) {
  if (PlacedAtPoint(set, n)) return {0, 0, 100};
  const std::string words = BootLabelWords(set, n);
  if (words == "LOGO" || words == "TITLE") return {320, 200, 300};
  // The push-start prompts: between the logo and the board ids that the logo screen prints from
  // y 396, clear of the loading picture above.
  if (set == 51 && n >= 2 && n <= 4) return {320, 350, 150};
  if (words == "NOW LOADING") return {320, 240, 300};  // the race start's loading picture
  if (words == "LOADING LOGO") return {320, 100, 200};         // over the loading picture
  if (set == 51 && n == 1) return {320, 260, 400};             // the loading picture
  // The own entrant's mark on START goes where the plate's matrix puts it: the game moves the
  // plate's pictures by the plate's design-screen point, so the mark sits just left of the plate
  // picture (which starts 32 units right of that point), where no other plate picture covers it.
  if (set == 44 && n == 15) return {16, 40, 100};
  if (IsRaceEndBanner(set, n)) return {320, 240, 200};
  // The car list below the car on show, clear of the countdown at the top right.
  if (set == 46 && n == 25) return {160, 400, 200};
  float hx = 0, hy = 0;
  if (set == 44 && HudMarkPlace(n, &hx, &hy)) return {hx, hy, 100};
  if (IsMark(set, n)) return {320, 240, 100};
  if (set == 52 && n >= 26) return {80.0f + 120.0f * float(n - 26), 440, 100};  // the map's frame, in the bottom row
  return {160.0f + 320.0f * float(n % 2), 40.0f + 72.0f * float(n / 2 % 6), 200};
}

// Frames of a frame-labelled animation: a second, or up to the last frame a section of the
// selection plays of it (and the versus backdrop 46:70 to 719, the versus vote 46:26 to 209).
int32_t FrameLabelEnd(int32_t set, int32_t n) {
  const uint32_t id = uint32_t(set) << 16 | uint32_t(n);
  int32_t end = 60;
  for (const sel_section_t& row : sprani_section)
    if (row.id == id) end = std::max(end, std::max(row.first, row.last) + 1);
  if (set == 46 && n == 70) end = std::max(end, 720);
  if (set == 46 && n == 26) end = std::max(end, 210);
  end = std::max(end, SampleModeSelectEnd(set, n));
  end = std::max(end, SampleSelCaptionEnd(set, n));
  return end;
}

// The last frame of animation n: a second, but the goal's shuttle and the route map's cars and
// markers play sections up to frame 380 and 240.
int32_t AnimationEnd(int32_t set, int32_t n) {
  if (set == 60) return 400;
  if (FrameLabelled(set, n)) return FrameLabelEnd(set, n);
  if (const int32_t end = SampleResultScreenEnd(set, n)) return end;
  if (const int32_t end = SampleLinkedResultEnd(set, n)) return end;
  if (set == 52 && n >= 16) return 300;
  return 60;
}

// Animation n shows texture n (sprite id n, the set added when mounted) for one second, looping.
// The goal's rising shuttle (set 60) plays its first animation at half the effect frame, which
// runs to 380 and beyond: its animations last 400 frames.
// Digit d shows as frame d, its tile's top left at the place the printer asks for; the small
// number sets' tiles are scaled to their advance.
AetSceneW DigitScene(int32_t set) {
  AetSceneW s;
  AetFootageW f;
  f.w = 16, f.h = 16, f.rate = 1;
  for (int d = 0; d < 10; ++d) f.entries.push_back({uint32_t(BootSetAnimations(set) + d), 0, 0, 16, 16});
  s.footages = {f};
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = 10, root.fps = 60;
  AetLayerW l;
  l.source = 0;
  for (int c = 0; c < 4; ++c) l.curves[size_t(c)] = {{0, 0.0f}};
  s.comps = {root};
  s.comps[0].layers = {l};
  return s;
}

AetSceneW ScaledDigitScene(int32_t set, float percent) {
  AetSceneW s = DigitScene(set);
  s.comps[0].layers[0].curves[4] = {{0, percent}};
  s.comps[0].layers[0].curves[5] = {{0, percent}};
  return s;
}

// The car pictures of the score popups: section k shows frames 90k to 90k + 89, to the left of
// the popup's points (the game moves it down to the popup's row).
AetSceneW PictureScene(int32_t set) {
  AetSceneW s;
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = float(kPictureSections * 90), root.fps = 60;
  for (int32_t k = 0; k < kPictureSections; ++k) {
    AetFootageW f;
    f.w = kLabelW, f.h = kLabelH, f.rate = 1;
    f.entries = {{uint32_t(BootSetAnimations(set) + k), 0, 0, float(kLabelW), float(kLabelH)}};
    s.footages.push_back(f);
    AetLayerW l;
    l.source = int(k);
    l.start = float(k * 90);
    l.end = float(k * 90 + 90);
    l.curves[0] = {{0, 0.0f}};
    l.curves[1] = {{0, 0.0f}};
    l.curves[2] = {{0, 372.0f}};
    l.curves[3] = {{0, 53.0f}};
    root.layers.push_back(l);
  }
  s.comps = {root};
  return s;
}

// A mark that moves with the frame: the meter's needle (180 frames, a texel a frame, from 100 at
// y 380 after the display's move by (-256, 144)) and the mini map's place markers (15 frames, 18
// texels apart, after the move by (-265, -147)).
AetSceneW MovingMarkScene(int32_t set, int32_t n) {
  const float side = float(1 << MarkLog2(set, n));
  AetSceneW s;
  AetFootageW f;
  f.w = int32_t(side), f.h = int32_t(side), f.rate = 1;
  f.entries = {{uint32_t(n), 0, 0, side, side}};
  s.footages = {f};
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.fps = 60;
  AetLayerW l;
  l.source = 0;
  l.curves[0] = {{0, side / 2.0f}};
  l.curves[1] = {{0, side / 2.0f}};
  if (IsMeterSet(set)) {
    root.end = 180;
    l.curves[2] = {{0, 356.0f, 1.0f, 1.0f}, {179, 535.0f, 1.0f, 1.0f}};
    l.curves[3] = {{0, 236.0f}};
    root.layers = {l};
  } else {
    root.end = 15;
    const bool current = n == 116 || n == 119;
    for (int k = 0; k < 15; ++k) {
      l.start = float(k);
      l.end = float(k + 1);
      l.curves[2] = {{0, 265.0f + 60.0f + 18.0f * float(k)}};
      l.curves[3] = {{0, 147.0f + (current ? 150.0f : 170.0f)}};
      root.layers.push_back(l);
    }
  }
  s.comps = {root};
  return s;
}

std::vector<uint8_t> LabelAnimations(int32_t set) {
  std::vector<AetSceneW> scenes;
  for (int n = 0; n < BootSetAnimations(set); ++n) {
    AetSceneW heart;
    if (SampleHeartScene(set, n, &heart)) {
      scenes.push_back(heart);
      continue;
    }
    AetSceneW prop_quest;
    if (SamplePropQuestScene(set, n, &prop_quest)) {
      scenes.push_back(prop_quest);
      continue;
    }
    AetSceneW password;
    if (SamplePasswordScene(set, n, BootSetAnimations(set), &password)) {
      scenes.push_back(password);
      continue;
    }
    AetSceneW ranking;
    if (SampleRankingScene(set, n, &ranking)) {
      scenes.push_back(ranking);
      continue;
    }
    AetSceneW attract;
    if (SampleAttractScene(set, n, BootSetAnimations(set), &attract)) {
      scenes.push_back(attract);
      continue;
    }
    AetSceneW fight;
    if (SampleFightScene(set, n, &fight)) {
      scenes.push_back(fight);
      continue;
    }
    AetSceneW sign;
    if (SampleTimeAttackScene(set, n, BootSetAnimations(set), 62.5f, &sign)) {
      scenes.push_back(sign);
      continue;
    }
    if (IsDigitAnimation(set, n)) {
      // 44:195 also prints number set 9 (advance 10) and 46:12 number set 18 (advance 12).
      scenes.push_back(ScaledDigitScene(set, n == 195 ? 62.5f : (set == 46 && n == 12) ? 75.0f : 100.0f));
      continue;
    }
    if (set == 43 && n == 72) {
      scenes.push_back(PictureScene(set));
      continue;
    }
    AetSceneW rival_place;
    if (SampleRivalPanelScene(set, n, RivalPlaceFirstTile(set), &rival_place)) {
      scenes.push_back(rival_place);
      continue;
    }
    if (IsPlaceMarker(set, n) || (IsMeterSet(set) && n == 0)) {
      scenes.push_back(MovingMarkScene(set, n));
      continue;
    }
    AetSceneW s;
    AetFootageW f;
    const float w = IsMark(set, n) ? float(1 << MarkLog2(set, n)) : float(kLabelW);
    const float h = IsMark(set, n) ? w : float(kLabelH);
    f.w = int32_t(w), f.h = int32_t(h), f.rate = 1;
    f.entries = {{uint32_t(n), 0, 0, w, h}};
    s.footages = {f};
    AetCompW root;
    root.w = 640, root.h = 480, root.start = 0, root.end = AnimationEnd(set, n), root.fps = 60;
    const Placement p = PlaceAnimation(set, n);
    const bool at_point = PlacedAtPoint(set, n);
    AetLayerW l;
    l.source = 0;
    l.curves[0] = {{0, at_point ? 0.0f : w / 2.0f}};
    l.curves[1] = {{0, at_point ? 0.0f : h / 2.0f}};
    l.curves[2] = {{0, p.x}};
    l.curves[3] = {{0, p.y}};
    l.curves[4] = {{0, p.scale}};
    l.curves[5] = {{0, p.scale}};
    root.layers = {l};
    if (FrameLabelled(set, n)) {
      // The frame's number in the label's lower half: three digit tiles at half the label's scale.
      AetFootageW digits;
      digits.w = 16, digits.h = 16, digits.rate = 1;
      for (int d = 0; d < 10; ++d) digits.entries.push_back({uint32_t(BootSetAnimations(set) + d), 0, 0, 16, 16});
      s.footages.push_back(digits);
      const float sc = p.scale / 100.0f;
      const float left = at_point ? p.x : p.x - w * sc / 2.0f, top = at_point ? p.y : p.y - h * sc / 2.0f;
      const FrameDigitsPlace at{left + w * sc / 2.0f - 12.0f * sc, top + 22.0f * sc, 8.0f * sc};
      std::vector<AetLayerW> layers = FrameDigitLayers(1, root.end, at);
      // Under the digits, over the label: the words of the choice each stretch of frames shows.
      const int32_t first_caption = RivalPlaceFirstTile(set) + int32_t(SampleRivalPanelTextures(set).size());
      const float cs = float(SelCaptionScale(set, n)) * 100.0f;
      for (const SelCaptionRun& run : SampleSelCaptionRuns(set, n, int32_t(root.end))) {
        AetFootageW caption;
        caption.w = kSelCaptionW, caption.h = kSelCaptionH, caption.rate = 1;
        caption.entries = {{uint32_t(first_caption + run.caption), 0, 0, float(kSelCaptionW), float(kSelCaptionH)}};
        AetLayerW cl = l;
        cl.source = int(s.footages.size());
        s.footages.push_back(caption);
        cl.start = float(run.first);
        cl.end = float(run.end);
        // The label's own anchor: the caption covers the label's upper half.
        cl.curves[4] = {{0, cs}};
        cl.curves[5] = {{0, cs}};
        layers.push_back(cl);
      }
      layers.push_back(l);
      // Behind it all, the label's own colour over the whole screen: the selection's background
      // fills it, so no step shows the clear colour round its pictures.
      if (set == 46 && n == kSelBackground) AddScreenField(&s, &layers, uint32_t(n), 4.0f, 26.0f);
      root.layers = layers;
    }
    s.comps = {root};
    scenes.push_back(s);
  }
  return BuildAetFile(scenes);
}

// False, with the path on standard error, when the file could not be written.
bool WriteTreeFile(const std::string& root, const std::string& rel, const std::vector<uint8_t>& bytes) {
  if (WriteFileBytes(root + "/" + rel, bytes)) return true;
  std::fprintf(stderr, "cannot write %s/%s\n", root.c_str(), rel.c_str());
  return false;
}

std::vector<uint8_t> SpriteSetFile(int32_t set, const BootTreeOptions& opt) {
  if (Has(opt.corrupt_sprite_sets, set)) return std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 's', 'e', 't'};
  if (set == 0) return BuildXstFile(FontSetDesc(4, FontGlyphs::kLetters));
  if (set == kRouteSprites) return BuildXstFile(SampleRouteSprites());
  return BuildXstFile(LabelSet(set, set >= 32 ? BootSetAnimations(set) : SmallSetTextures(set)));
}

// Writes a file below the tree's root; a failure is said on standard error and clears *ok.
typedef std::function<void(const std::string& rel, const std::vector<uint8_t>& bytes)> FileWriter;
FileWriter TreeWriter(const std::string& root, bool* ok) {
  return [root, ok](const std::string& rel, const std::vector<uint8_t>& bytes) {
    *ok = WriteTreeFile(root, rel, bytes) && *ok;
  };
}

// Writes an animation set, its sprite set with it, into each country's directory.
void WriteAnimationSet(const FileWriter& write, int32_t set, const BootTreeOptions& opt) {
  const std::vector<uint8_t> sprites = Has(opt.omit_sprite_sets, set) ? std::vector<uint8_t>()
                                                                       : SpriteSetFile(set, opt);
  const std::vector<uint8_t> animations = LabelAnimations(set);
  for (int32_t country : BootCountries(opt)) {
    if (!Has(opt.omit_sprite_sets, set)) write(BootSpriteSetPath(set, country), sprites);
    write(BootAnimationPath(set, country), animations);
  }
}

}  // namespace

// The short course's roads (stages and branches alike): a straight six-lane road, the course's
// lanes 0 to 5 (the branch's lane groups cross it). Each stage's
// scene environment: one fog and one sun record over the whole course in each environment, and one
// point light; its visibility tables name the root node at every course-length unit.
std::vector<int16_t> SampleExtendTimes() {
  std::vector<int16_t> t(kExtendTableEntries);
  for (size_t i = 0; i < t.size(); ++i) {
    const size_t level = i % 75 / 5;  // kind x 75 + level x 5 + difficulty
    t[i] = int16_t(level == 0 ? kSampleStartTime : kSampleStageTime);
  }
  return t;
}

std::vector<uint8_t> SampleRaceFile(const std::string& name, float length) {
  if (name.rfind("oso_qt_", 0) == 0) return SizedGzip(OsoTableBytes(SampleQuestObjects(name)));
  if (name.rfind("oso_dyn_", 0) == 0) return SizedGzip(OsoDynamicsBytes(SampleObjectDynamics()));
  if (name.rfind("oso_bk_", 0) == 0) return SizedGzip(OsoTableBytes(SampleBranchObjects()));
  if (name.rfind("oso_", 0) == 0) return SizedGzip(OsoTableBytes(SampleCourseObjects()));
  if (name.rfind("coli_cs_", 0) == 0) return SizedGzip(ColiSetBytes(ShortStageRoad(length, kShortCourseLanes)));
  if (name.rfind("coli_", 0) == 0) return SizedGzip(ColiSetBytes(ShortBranchRoad(length, kShortCourseLanes)));
  // Visibility tables: every course-length unit of the road sees its objects' root node.
  if (name.rfind("cs_", 0) == 0) {
    const int units = int(length / 4.0f);
    return SizedGzip(SingleAreaTable(UnitLists(size_t(units), std::vector<int32_t>{0})));
  }
  if (name.find("_spl_") != std::string::npos) return SizedGzip(BuildPointLightTable({PointLightDesc{}}));
  std::vector<FogRecordDesc> fog[3];
  std::vector<SunRecordDesc> sun[3];
  // A sun high over the road (a negative pitch points the light downwards) and a soft sky
  // light: without them the lit sides of cars and figures turn black.
  SunSettingDesc day;
  day.pitch = -55.0f;
  day.yaw = 30.0f;
  for (int i = 0; i < 3; ++i) {
    day.ambient_up[i] = 0.45f;
    day.ambient_down[i] = 0.25f;
  }
  for (int e = 0; e < 3; ++e) {
    fog[e] = {FogRecordDesc{0, 1000, false, {}, {}}};
    sun[e] = {SunRecordDesc{0, 1000, false, day, day}};
  }
  return SizedGzip(name.find("_fog_") != std::string::npos ? BuildFogTable(fog) : BuildSunTable(sun));
}

const std::vector<int32_t>& SampleAnimationSets() {
  static const std::vector<int32_t> sets = {35, 36, 37, 38, 39, 40, 41, 42, 43, 45, 47, 48, 49,
                                            52, 53, 55, 56, 57, 58, 59, 60, 62, 63, 64, 65, 66, 68, 69, 70, 73, 74};
  return sets;
}

const std::vector<int32_t>& SampleModelSets() {
  // From 15: the short course's scenery, extra, sky and environment-map sets of its six stage
  // contents (PALM, LAKE, ALPI, CAST, FORE, CAPE), of their branches (35, 103, 104, 106, 109, 111
  // and 153) and of the goal road (45); 71, the versus branch of the first fork, which the versus
  // demos start on.
  static const std::vector<int32_t> sets = {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  14,  15,  16,
                                            18,  21,  23,  28,  35,  45,  87,  88,  89,  91,  94,  96,  101, 103,
                                            104, 106, 109, 111, 113, 114, 116, 119, 121, 126, 138, 139, 141, 144,
                                            146, 151, 153, 186, 187, 188, 190, 195, 197, 200, 201, 299, 324, 71};
  return sets;
}

// The areas of the short course's contents (kShortCourseContent), as its files name them.
const char* const kShortAreas[] = {"palm", "lake", "alpi", "cast", "fore", "cape"};

const std::vector<std::string>& SampleRaceFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> f;
    for (const char* area : kShortAreas)
      for (const char* kind : {"coli_cs_%s_bin.gz", "scn_env_fog_%s_bin.gz", "scn_env_sun_%s_bin.gz",
                               "maya_spl_%s_bin.gz", "cs_cs_%s_bin.gz", "cs_env_%s_bin.gz"}) {
        char name[64];
        std::snprintf(name, sizeof name, kind, area);
        f.push_back(name);
      }
    // The versus races (and the versus demos) take the versus branch of the first fork.
    for (const char* branch : {"coli_bk_palm_bin.gz", "coli_lbk_palm_bin.gz", "coli_rbk_palm_bin.gz", "coli_lrbk_palm_bin.gz"})
      f.push_back(branch);
    // The last level's goal road.
    f.push_back(br_info_tbl[kShortGoalBranch]->coli);
    // The course objects of every stage and of the branch.
    for (const char* area : kShortAreas) {
      f.push_back(std::string("oso_cs_") + area + ".gz");
      f.push_back(std::string("oso_dyn_cs_") + area + "_bin.gz");
    }
    f.push_back("oso_bk_palm.gz");
    f.push_back("oso_dyn_bk_palm_bin.gz");
    // The quest objects of the special scripts.
    for (const std::string& q : SampleQuestObjectFiles()) f.push_back(q);
    return f;
  }();
  return files;
}

const std::vector<int32_t>& BootSpriteSets() {
  static const std::vector<int32_t> sets = {0, 3, 18, 19, 20, 21};
  return sets;
}

const std::vector<int32_t>& BootAnimationSets() {
  static const std::vector<int32_t> sets = {32, 33, 34, 44, 46, 50, 51, 54, 61, 71, 72, 75, 76};
  return sets;
}

std::string BootSpriteSetPath(int32_t set, int32_t country) {
  for (const SmallSet& s : kSmallSets)
    if (s.set == set) return std::string("data/") + s.file;
  const char* name = set >= 32 ? SpraniSetName(set) : nullptr;
  return name ? std::string(CountryDir(country)) + "spr_sprani_" + name + "_xst.gz" : std::string();
}

std::string BootAnimationPath(int32_t set, int32_t country) {
  const char* name = set >= 32 ? SpraniSetName(set) : nullptr;
  return name ? std::string(CountryDir(country)) + "ani_sprani_" + name + ".gz" : std::string();
}

std::vector<int32_t> BootCountries(const BootTreeOptions& opt) {
  // Country 3 reads "data/", as country 0 does.
  if (opt.every_country) return {0, 1, 2};
  return {opt.country};
}

int BootSetAnimations(int32_t set) {
  // The entry screens' set: digits at 13, background, icons and messages up to 85, the course-set
  // vote's marks, mask and results up to 95; the race start's loading pictures are 13 to 21 of
  // set 47; the route map's cars, markers and frame go
  // up to 30 of set 52.
  if (set == 46) return 96;
  // The twin cabinet's selection set: its main-driver guide is 69:16.
  if (set == 69) return 17;
  if (set == 52) return 31;
  if (const int ranking = SampleRankingAnimations(set)) return ranking;
  if (const int ta = SampleTimeAttackAnimations(set)) return ta;
  if (const int linked = SampleLinkedResultAnimations(set)) return linked;
  if (const int fight = SampleFightAnimations(set)) return fight;
  if (const int attract = SampleAttractAnimations(set)) return attract;
  // The score's number sets go up to 44:204, the speedometer's slipstream swirl is 44:206 and the
  // selection's versus marks are 44:226 and 44:227; the popup pictures and the cheer are 43:72 and
  // 43:74.
  if (set == 44) return 228;
  if (set == 43) return 75;
  return set == 47 ? 22 : kBootSetAnimations;
}

uint32_t BootSetColour(int32_t set, int32_t n) {
  uint32_t v = (uint32_t(set) * 2654435761u) ^ (uint32_t(n) * 0x9E3779B1u * 7u);
  // Mid tones only: the white letters with their black outline read on every one.
  return 0xFF000000u | 0x303030u | (v & 0x9F9F9Fu);
}

uint32_t SampleDigitColour(int32_t d) {
  static const uint32_t kDigits[10] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFFFF00FFu,
                                       0xFF00FFFFu, 0xFFFF8800u, 0xFF8800FFu, 0xFF00FF88u, 0xFFFF0088u};
  return d >= 0 && d <= 9 ? kDigits[d] : 0xFF000000u;
}

int32_t SampleDigitOfColour(uint8_t r, uint8_t g, uint8_t b) {
  for (int32_t d = 0; d < 10; ++d) {
    const uint32_t c = SampleDigitColour(d);
    const int dr = int((c >> 16) & 0xFF) - r, dg = int((c >> 8) & 0xFF) - g, db = int(c & 0xFF) - b;
    if (dr * dr + dg * dg + db * db < 40 * 40) return d;
  }
  return -1;
}

uint32_t BootMarkColour(int32_t set, int32_t n) {
  // Saturated colours the labels' mid tones never are; set 44 cycles through eight of them.
  static const uint32_t kEffects[8] = {0xFFFFFF00u, 0xFFFFFFFFu, 0xFF00FFFFu, 0xFFFF8000u,
                                       0xFF00FF00u, 0xFF0080FFu, 0xFFFF0080u, 0xFFFF0000u};
  if (set == 52) return n == 28 ? 0xFF00FFFFu : n == 29 ? 0xFFFFFF00u : 0xFFFF00FFu;
  return kEffects[uint32_t(n) % 8];
}

std::vector<uint8_t> BootSpriteSetFile(int32_t set) { return SpriteSetFile(set, BootTreeOptions()); }
std::vector<uint8_t> BootAnimationFile(int32_t set) { return LabelAnimations(set); }

std::string BootLabelWords(int32_t set, int32_t n) {
  struct Meaning {
    int32_t set, first, last;
    const char* words;
  };
  static const Meaning kMeanings[] = {
      {19, 0, 0, "WARNING NOTICE"}, {19, 1, 1, "RATING"},
      {32, 0, 0, "LOGO"},           {33, 0, 0, "LOGO"},
      {34, 0, 1, "TITLE"},          {72, 0, 3, "TITLE"},
      {51, 0, 0, "LOADING LOGO"},   {51, 1, 1, "LOADING"},
      {51, 2, 2, "INSERT COIN"},    {51, 3, 3, "INSERT MORE COINS"},
      {51, 4, 4, "PUSH START"},     {71, 0, 1, "LOADING LOGO"},
      {71, 2, kBootSetAnimations - 1, "LOADING"}, {47, 13, 21, "NOW LOADING"},
      {52, 0, kBootSetAnimations - 1, "ROUTE MAP"}, {53, 0, 2, "PASSWORD"},
      {53, 3, 3, "PASSWORD MODE"},  {53, 4, 4, "PASSWORD COURSE SET"}, {53, 5, 5, "PASSWORD GOAL"},
      {53, 6, 6, "PASSWORD 15 STAGES"}, {53, 7, 7, "PASSWORD CAR"}, {53, 8, 8, "PASSWORD SHIFT"},
      {53, 9, 9, "PASSWORD ASSIST"}, {53, 10, 10, "PASSWORD HEART RANK"}, {53, 11, 11, "PASSWORD GRADE"},
      {53, 12, 13, "PASSWORD NUMERAL"}, {53, 14, 14, "PASSWORD ROUTE MAP"},
      {53, 15, 15, "PASSWORD"},
      {60, 0, 0, "SHUTTLE"},
      {43, 5, 5, "RIVAL PANEL"},    {3, 74, 74, "PROGRESS BAR"}, {3, 75, 75, "BAR FILL"},
      {44, 0x10, 0x10, "GOAL"},     {44, 0x12, 0x12, "GAME OVER"},  {44, 0x13, 0x13, "TIME UP"},
      {67, 0, 5, "STAFF ROLL"},
  };
  for (const Meaning& m : kMeanings)
    if (m.set == set && n >= m.first && n <= m.last) return m.words;
  const std::string heart = SampleHeartWords(set, n);
  if (!heart.empty()) return heart;
  return SampleRankingWords(set, n);
}

namespace {

// The object names of the common model set (set 0: id = object number).
std::vector<std::pair<std::string, int32_t>> CommonObjectNames() {
  const XmtModelSet models = SampleXmtModelSet();
  std::vector<std::pair<std::string, int32_t>> names;
  for (size_t i = 0; i < models.objects.size(); ++i) names.emplace_back(models.objects[i].name, int32_t(i));
  return names;
}

}  // namespace

namespace {

std::string ListKey(const std::vector<int32_t>& sets) {
  std::string k;
  for (int32_t s : sets) k += "-" + std::to_string(s);
  return k;
}

bool WriteBootTree(const std::string& root, const BootTreeOptions& opt);
bool WriteSampleTree(const std::string& root);

}  // namespace

bool BuildBootTree(const std::string& root, const BootTreeOptions& opt) {
  const std::string key = "boot-c" + std::to_string(opt.country) + (opt.every_country ? "-every" : "") + "-omit" +
                          ListKey(opt.omit_sprite_sets) + "-corrupt" + ListKey(opt.corrupt_sprite_sets) +
                          (opt.extra_animation_sets.empty() ? "" : "-extra" + ListKey(opt.extra_animation_sets));
  return CachedTree(root, key, [&opt](const std::string& dir) { return WriteBootTree(dir, opt); });
}

bool BuildSampleTree(const std::string& root) { return CachedTree(root, "sample", WriteSampleTree); }

namespace {

bool WriteBootTree(const std::string& root, const BootTreeOptions& opt) {
  bool ok = true;
  const FileWriter write = TreeWriter(root, &ok);
  for (int32_t set : BootSpriteSets())
    if (!Has(opt.omit_sprite_sets, set)) write(BootSpriteSetPath(set, 0), SpriteSetFile(set, opt));
  for (int32_t set : BootAnimationSets()) WriteAnimationSet(write, set, opt);
  for (int32_t set : opt.extra_animation_sets) WriteAnimationSet(write, set, opt);

  write("data/obj_common_xmt.gz", BuildXmtFile(SampleXmtModelSet()));
  write("data/object_db_bin.gz", BuildObjectDbFile(CommonObjectNames()));
  write("media/morph_var.dat", MorphFile({{0, 1, {0.0f, 1.0f, 2.0f, 1.0f}}}));
  // The nine cue-sheet packs the sound system loads in the SYSTEM mode: a tone of its own a cue.
  for (int pack = 0; pack < kSamplePacks; ++pack) write(SamplePackFile(pack), WriteSamplePack(pack));
  // The title's attract movies.
  for (const char* file : {movie_filename[1], movie_filename[2]}) write(file, SampleMovie(file));
  return ok;
}

bool WriteSampleTree(const std::string& root) {
  BootTreeOptions opt;
  opt.every_country = true;
  bool ok = WriteBootTree(root, opt);
  const FileWriter write = TreeWriter(root, &ok);
  for (int32_t set : SampleAnimationSets()) WriteAnimationSet(write, set, opt);
  // The characters: "media/chrset.bin", the character files of sets 3 to 16 and the model sets the
  // race loads for them (the driver's 190, the heroines' 197, the cut-scene characters' 201); the
  // flag man's 195 and 299 also carry the checkered flag as texture 0 and the flat shadow.
  std::map<int, XmtModelSet> flag_sets;
  for (int set : {195, 299}) flag_sets[set] = WithFlagTexture(XmtModelSet{});
  std::vector<int> chara_sets;
  for (int set = 3; set <= 16; ++set) chara_sets.push_back(set);
  CharaFigures figures = MakeCharaFigures(chara_sets, flag_sets);
  for (int set : {195, 299}) {
    XmtModelSet& m = figures.model_sets[set];
    while (m.objects.size() < size_t(kFlagManShadowObject)) m.objects.push_back(GroundObject(0.01f, EmissiveColor(0, 0, 0)));
    m.objects.push_back(GroundObject(0.05f, EmissiveColor(0.05f, 0.05f, 0.05f)));
  }
  write("media/chrset.bin", CharaFigureChrset());
  for (const auto& f : figures.files) write("media/" + CharaFigureFileName(f.first), CharaFile(f.second));
  std::vector<std::pair<std::string, int32_t>> names = CommonObjectNames();
  names.insert(names.end(), figures.names.begin(), figures.names.end());
  for (const auto& n : EndingObjectNames()) names.push_back(n);
  write("data/object_db_bin.gz", BuildObjectDbFile(names));
  const std::vector<uint8_t> models = BuildXmtFile(SampleXmtModelSet());
  // The short course's stages and branches draw their road and their sky.
  const std::vector<uint8_t> road = BuildXmtFile(ShortCourseRoadModelSet(kShortSampleLength));
  const std::vector<uint8_t> sky = BuildXmtFile(ShortCourseSkyModelSet());
  const std::vector<int32_t> road_sets = ShortCourseRoadSets(), sky_sets = ShortCourseSkySets();
  // The player cars: each kind's set from the car model-set writer, labelled (sample_cars.h).
  std::map<int32_t, int> car_sets;
  for (int kind = 0; kind < kPlCarKinds; ++kind) car_sets[GetPlCarXmtset(kind)] = kind;
  for (int32_t set : SampleModelSets()) {
    auto figure = figures.model_sets.find(set);
    auto car = car_sets.find(set);
    if (car != car_sets.end())
      write(GetXmtFileName(set), BuildXmtFile(LabelledPlCarModelSet(car->second)));
    else if (figure != figures.model_sets.end())
      write(GetXmtFileName(set), BuildXmtFile(figure->second));
    else if (set == kTrafficModelSet)
      write(GetXmtFileName(set), BuildXmtFile(TrafficModelSet()));
    else if (set == kRivalModelSet)
      write(GetXmtFileName(set), BuildXmtFile(RivalModelSet()));
    else if (set == kFigureModelSet || set == kGalModelSet1 || set == kGalModelSet2)
      write(GetXmtFileName(set), BuildXmtFile(FigureModelSet(set)));
    else if (Has(road_sets, set))
      write(GetXmtFileName(set), road);
    else if (Has(sky_sets, set))
      write(GetXmtFileName(set), sky);
    else if (SamplePaintedLines().count(set))
      write(GetXmtFileName(set), BuildXmtFile(WithPaintedLines(SampleXmtModelSet(), SamplePaintedLines().at(set))));
    else
      write(GetXmtFileName(set), models);
  }
  for (const std::string& name : SampleRaceFiles()) write("data/" + name, SampleRaceFile(name, kShortSampleLength));
  // Heart mode's quest line file.
  write(kHeartLineFile, SampleHeartLineFile());
  // The branch renditions' model sets and object motions.
  for (const auto& file : BranchRenditionFiles()) write(file.first, file.second);
  // Every course set's table file holds the short course (the sets differ only by file here).
  for (StageTableType type = 0; StageTableFileName(type) != nullptr; ++type)
    write(StageTableFileName(type), CourseTableBytes(ShortCourseTable(kShortSampleLength)));
  // The extension times: the short course's roads are longer than most of the game's stages, so
  // the game's own times would run out before the goal. Every mode and difficulty starts with
  // 100 seconds and gains 80 at each stage, enough for a player who keeps to the road at full
  // throttle to reach the goal.
  write("media/ext_time_tbl.tgt", ExtendTableBytes(SampleExtendTimes()));
  // The traffic keeps to the outer lanes: every car of the game's tables is slower than the
  // player, so a player who holds the centre line at full throttle would run into the back of any
  // car in the two middle lanes (in the main race and heart mode) and never see the goal.
  for (const auto& file : ShortCourseTrafficFiles(kShortSampleLength, kSampleClosedLanes)) write(file.first, file.second);
  // The short course's default ghosts and the attract replays' records.
  for (const auto& file : ShortCourseGhostFiles(kShortSampleLength)) write(file.first, file.second);
  // The music: a tone of its own a file.
  for (int file = 0; file < kAdxFiles; ++file) write(adx_file_list[file], WriteSampleMusic(file));
  // The goal renditions' effect movies.
  for (const char* file : {movie_filename_fx[0], movie_filename_fx[1]}) write(file, SampleMovie(file));
  // The scene effects: the effects model set (the lens flare's objects among them), the flare's
  // offsets (none on any stage) and the cloud cover as texture 0 of sprite set 4.
  // The heart mode's quest figure joins it (its links' heart and band numbers hold the course
  // objects' billboard and moving sign here).
  XmtModelSet effects = EffectsModelSet();
  AddQuestFigure(&effects);
  write(GetXmtFileName(kEffectsSet), BuildXmtFile(effects));
  // The celebration particles' textures: flowers, confetti and gold leaf.
  for (int set : {kFlowerSet, kConfettiSet, kGoldleafSet}) write(GetXmtFileName(set), BuildXmtFile(CelebrationModelSet(set)));
  write("media/lens_flare_offset.bin", LensFlareOffsetBytes(LensFlareOffsets()));
  std::vector<SprsetTexture> effect_sprites = {CloudCoverTexture()};
  for (int n = 1; n < kBootSetTextures; ++n) effect_sprites.push_back(LabelTexture(kCloudSet, n));
  write(BootSpriteSetPath(kCloudSet, 0), BuildXstFile(OneCellPerTexture(effect_sprites)));
  // The figures' skeletons and the motion files the race and the attract demos request.
  write("media/bone.bin", SampleBoneFile());
  write("media/motdata_table.bin", SampleMotionTable());
  for (int32_t f : SampleMotionFiles()) write(SampleMotionPath(f), SampleMotionFileBytes(f));
  // The ending at FLOR: its scene, stage, sky, figures and staff rolls.
  for (const auto& file : EndingFiles()) write(file.first, file.second);
  // What the model viewer shows a new user: the first player car (set 1, written above; the
  // viewer reads the game's file), its room and its shader pair.
  if (!WriteViewerSampleFiles(root, false)) ok = false;
  return ok;
}

}  // namespace

void AddScreenField(AetSceneW* scene, std::vector<AetLayerW>* layers, uint32_t sprite, float u, float v) {
  constexpr float kSide = 160.0f;  // past each side of the design screen
  AetFootageW field;
  field.w = int32_t(640.0f + 2.0f * kSide), field.h = 480, field.rate = 1;
  field.entries = {{sprite, u, v, u + 2.0f, v + 2.0f}};
  AetLayerW l;
  l.source = int(scene->footages.size());
  scene->footages.push_back(field);
  for (int c = 0; c < 4; ++c) l.curves[size_t(c)] = {{0, 0.0f}};
  l.curves[2] = {{0, -kSide}};
  layers->push_back(l);
}

AetSceneW LabelPictureScene(uint32_t tile, float frames, float x, float y, float scale, bool centred) {
  constexpr float kW = 128.0f, kH = 32.0f;
  AetSceneW s;
  AetFootageW f;
  f.w = int32_t(kW), f.h = int32_t(kH), f.rate = 1;
  f.entries = {{tile, 0, 0, kW, kH}};
  s.footages = {f};
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = frames, root.fps = 60;
  AetLayerW l;
  l.source = 0;
  l.curves[0] = {{0, centred ? kW / 2.0f : 0.0f}};
  l.curves[1] = {{0, centred ? kH / 2.0f : 0.0f}};
  l.curves[2] = {{0, x}};
  l.curves[3] = {{0, y}};
  l.curves[4] = {{0, scale}};
  l.curves[5] = {{0, scale}};
  root.layers = {l};
  s.comps = {root};
  return s;
}

std::vector<uint8_t> MorphFile(const std::vector<MorphRecord>& records, uint32_t count_override) {
  std::vector<uint8_t> f;
  auto word = [&f](uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    f.insert(f.end(), b, b + 4);
  };
  word(count_override ? count_override : uint32_t(records.size()));
  for (const MorphRecord& r : records) {
    word(r.first);
    word(r.repeat);
    word(uint32_t(r.keys.size()));
    for (float k : r.keys) {
      uint32_t v;
      std::memcpy(&v, &k, 4);
      word(v);
    }
  }
  return f;
}

}  // namespace testsupport
