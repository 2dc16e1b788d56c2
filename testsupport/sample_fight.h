// The versus fight display's pictures in the boot and sample trees. Set 45 grows to 110
// animations. The rank panel's pictures are 16-texel marks placed so that each row reads left to
// right at the height of the row's car icon (design y 60 x rank + 60): the icon flash and the
// course-out icons (45:90 to 45:95) at x 520, the rank number (45:104, 45:105) at 540, the car
// icon (44:207 to 44:216, drawn by the display at x 560 itself), the face (45:102) at 580, the
// player's marker (44:15, placed for the race start's plates) at 606 and the text bubble (45:103)
// at 624. The heroine (45:97) and her text (45:100) stand at (40, 300) and (60, 300) with the
// panel in, 1.5 texels further right for each unit it is out. The race gauge (45:88, 45:89) is a
// mark at (192, 440); the node markers (45:106 to 45:109) stand one row each from y 400 and move a
// texel right for each frame from x 200, so frame p (the gauge position) shows at x 200 + p.
#pragma once

#include <cstdint>

#include "testsupport/sprani_writer.h"

namespace testsupport {

constexpr float kSampleGaugeX = 200.0f, kSampleGaugeY = 400.0f;

// Animations of set 45 with the fight pictures (0 for another set).
int SampleFightAnimations(int32_t set);
// The fight pictures drawn as marks (their textures solid, BootMarkColour).
bool SampleFightMark(int32_t set, int32_t n);
// The scene of a fight picture; false for another animation.
bool SampleFightScene(int32_t set, int32_t n, AetSceneW* scene);

}  // namespace testsupport
