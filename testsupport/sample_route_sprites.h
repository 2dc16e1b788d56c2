// The route screen's sprite set 18 ("data/spr_select_xst.gz") in the boot and sample trees, laid
// out by the game's own entry tables (route_dsp, goal_dsp, goal_text_scr):
//   - a route map entry: the map (256 x 128, SampleRouteMapColour, labelled "ROUTE MAP") with the
//     lit road of its route, a 32 x 32 square of SampleRouteRoadColour(route), at
//     SampleRouteRoadX(route), SampleRouteRoadY from the map's top left;
//   - a goal plate: 128 x 32, "GOAL n" on SampleRouteGoalColour(n), n the display number 1 to 16;
//   - the caption: 128 x 32, "GOAL" on SampleRouteCaptionColour().
// The plates' colours are light (every channel 0x80 or more), so a plate tinted down still stands
// apart from a black screen.
// Every cell is drawn at its own size with its top left at the point the game gives.
#pragma once

#include <cstdint>
#include <vector>

#include "testsupport/sprset_writer.h"

namespace testsupport {

constexpr int32_t kRouteMapW = 256, kRouteMapH = 128, kRouteRoadSize = 32;
constexpr int32_t SampleRouteRoadX(int32_t route) { return 16 + 48 * route; }
constexpr int32_t SampleRouteRoadY = 80;

uint32_t SampleRouteMapColour();
uint32_t SampleRouteRoadColour(int32_t route);
uint32_t SampleRouteGoalColour(int32_t number);
uint32_t SampleRouteCaptionColour();

SprsetDesc SampleRouteSprites();

}  // namespace testsupport
