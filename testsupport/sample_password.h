// The password screen's animation set 53 in the sample tree: pictures placed with their top left at
// the point the screen draws them at (the mode, course-set, goal or consecutive-set and assist
// icons in a row at y 60, the car and transmission icons at y 230, the heart rank and the quest
// grades), each small enough to stay clear of its neighbours, of the name and of the code; the
// window and the screen's own route map moved from the screen's origin into free parts of the
// screen (the window below the code, the map left of the name); the two numerals (53:12 and
// 53:13) the ten digit tiles, one frame a digit, scaled to the screen's digit steps, their
// separators and "-" a tile of the numeral's own colour. Labels are 128 x 32 texels, as every
// label of the sample tree.
#pragma once

#include <cstdint>

#include "testsupport/sprani_writer.h"

namespace testsupport {

// Animation n of set 53 (false for another set or n).
bool SamplePasswordScene(int32_t set, int32_t n, int32_t first_digit_tile, AetSceneW* scene);
// The password screen's own route map (its frames as those of the ranking's map 61:9).
constexpr int32_t kSamplePwRouteMap = 14;

}  // namespace testsupport
