// Time attack's pictures in the boot and sample trees: the sign glyph of the ghost comparison
// (44:195, which also prints number set 9) carries, after its ten digit frames, frame 10 a red
// and frame 11 a green square, so a tinted glyph still shows which way the difference went; and
// set 43 gains the heart quest's rival markers 43:75 to 43:77, labelled like the rest; the car
// markers of set 44 stand at the point the display gives them.
#pragma once

#include <cstdint>
#include <vector>

#include "testsupport/sprani_writer.h"
#include "testsupport/sprset_writer.h"

namespace testsupport {

constexpr uint32_t kSampleSignRed = 0xFFFF0000u, kSampleSignGreen = 0xFF00FF00u;

// The car markers the display draws at a car's screen point (44:36, 44:205, 44:217 to 44:225):
// marks with their top left at that point.
bool SampleCarMarker(int32_t set, int32_t n);
// Animations of set 43 with the quest markers (0 for another set).
int SampleTimeAttackAnimations(int32_t set);
// Textures a set's pack carries after its digit tiles: the two sign squares of set 44.
std::vector<SprsetTexture> SampleTimeAttackTextures(int32_t set);
// The sign glyph's scene (44:195 at the given scale, its tiles' first texture `first_tile`); false
// for another animation.
bool SampleTimeAttackScene(int32_t set, int32_t n, int32_t first_tile, float percent, AetSceneW* scene);

}  // namespace testsupport
