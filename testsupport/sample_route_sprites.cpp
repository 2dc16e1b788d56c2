/*
 * Builds the route screen's sprite set in memory: textures first, each with a cell covering it
 * whole, then a display list for each entry number in the game's own tables. Labelled and the
 * colour functions make the pictures, and SampleRouteSprites joins them. The textures must come
 * first, since the display entries refer to cells by the numbers handed out as they are added.
 */
#include "testsupport/sample_route_sprites.h"

#include <string>

#include "select/sel_mission.h"
#include "testsupport/glyphs.h"

namespace testsupport {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

SprsetTexture Labelled(uint32_t log2_w, uint32_t log2_h, uint32_t colour, const std::string& words) {
  SprsetTexture t = SolidTexture(log2_w, log2_h, colour);
  t.code = 4;
  const int w = int(t.width()), h = int(t.height());
  DrawText(&t.argb, w, h, (w - TextWidth(words, 2)) / 2, 4, words, 2, kWhite, kBlack);
  return t;
}

}  // namespace

uint32_t SampleRouteMapColour() { return 0xFF305070u; }

uint32_t SampleRouteRoadColour(int32_t route) {
  // Saturated colours apart from the labels' mid tones and from each other.
  static const uint32_t kRoads[5] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FFFFu};
  return route >= 0 && route < 5 ? kRoads[route] : kBlack;
}

// Each channel is 0x80 plus a remainder below 0x80, so it stays within 0x80 to 0xFF and cannot
// spill into its neighbour. Number 4 gives 148 % 128 = 20, 284 % 128 = 28 and 452 % 128 = 68,
// hence 0xFF949CC4.
uint32_t SampleRouteGoalColour(int32_t number) {
  const uint32_t n = uint32_t(number);
  return 0xFF000000u | (0x80u + n * 37u % 0x80u) << 16 | (0x80u + n * 71u % 0x80u) << 8 | (0x80u + n * 113u % 0x80u);
}

uint32_t SampleRouteCaptionColour() { return 0xFFE0E0E0u; }

SprsetDesc SampleRouteSprites() {
  SprsetDesc d;
  // One texture and one cell are added together, so the returned number is the index of both.
  auto add_cell = [&d](const SprsetTexture& t) {
    d.textures.push_back(t);
    const uint32_t n = uint32_t(d.textures.size() - 1);
    d.cells.push_back(SprsetCell{n, 0, 0, uint16_t(t.width()), uint16_t(t.height())});
    return n;
  };
  const uint32_t map = add_cell(Labelled(8, 7, SampleRouteMapColour(), "ROUTE MAP"));
  uint32_t road[5];
  for (int32_t r = 0; r < 5; ++r) road[r] = add_cell(SolidTexture(5, 5, SampleRouteRoadColour(r)));
  uint32_t plate[16];
  for (int32_t n = 1; n <= 16; ++n)
    plate[n - 1] = add_cell(Labelled(7, 5, SampleRouteGoalColour(n), "GOAL " + std::to_string(n)));
  const uint32_t caption = add_cell(Labelled(7, 5, SampleRouteCaptionColour(), "GOAL"));

  // The table is sized by the highest entry number used, plus one, so every index written below is
  // in range.
  int32_t entries = goal_text_scr + 1;
  for (int32_t e : route_dsp) entries = e + 1 > entries ? e + 1 : entries;
  for (int32_t e : goal_dsp) entries = e + 1 > entries ? e + 1 : entries;
  // Entries that the tables do not name keep the bare map.
  d.displays.assign(size_t(entries), std::vector<SprsetDspEntry>{SprsetDspEntry{map, 0, 0, 0}});
  // The road's offset is from the map's corner: route 4 starts at x 16 + 48 * 4 = 208 and ends at
  // 240, inside the map's 256.
  for (int32_t r = 0; r < 5; ++r)
    d.displays[size_t(route_dsp[r])] = {SprsetDspEntry{map, 0, 0, 0},
                                        SprsetDspEntry{road[r], uint16_t(SampleRouteRoadX(r)),
                                                       uint16_t(SampleRouteRoadY), 0}};
  for (int32_t n = 0; n < 16; ++n) d.displays[size_t(goal_dsp[n])] = {SprsetDspEntry{plate[n], 0, 0, 0}};
  d.displays[size_t(goal_text_scr)] = {SprsetDspEntry{caption, 0, 0, 0}};
  return d;
}

}  // namespace testsupport
