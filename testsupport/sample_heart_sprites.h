// The heart quests' pictures in the boot and sample trees (animation sets 43 and 44), each drawn
// at its own size with its composition the picture's size, so the game's own placing shows where
// it put them:
//   - placed by matrix about their middle: the heart looks 43:15 to 43:21 (frames 0 to 105) and
//     the loss-and-pop heart 43:14, 16-texel marks of a saturated colour of their own
//     (SampleHeartColour); the balloons 43:30 to 43:32 (128 x 128) and the icons 43:33 to 43:66
//     (64 x 32), labelled;
//   - added without a matrix, so standing on the screen's middle: the stage-rank animations 43:7 to
//     43:13 and the special-script announcements 43:68 to 43:70, labelled 128 x 32;
//   - drawn with their top left at the point the display asks for: the rank stamps 44:129 to
//     44:135, the stage-rank frame 44:136 (128 x 64), the stage ranks 44:137 to 44:143, the quest
//     ranks 44:144 to 44:150, the quest-count labels 44:151 to 44:153 (all 128 x 32) and the
//     stage panels 44:154 to 44:158 (128 x 64), labelled.
// A label shows "set:number" along its top on BootSetColour(set, n), and below it the words of
// the heart results' pictures (SampleHeartWords); its left and right edges stay plain.
#pragma once

#include <cstdint>
#include <string>

#include "testsupport/sprani_writer.h"
#include "testsupport/sprset_writer.h"

namespace testsupport {

// Whether animation (and texture) n of the set is one of the heart pictures.
bool SampleHeartPicture(int32_t set, int32_t n);
// Its texture.
SprsetTexture SampleHeartTexture(int32_t set, int32_t n);
// Its scene; false for another animation.
bool SampleHeartScene(int32_t set, int32_t n, AetSceneW* scene);
// The colour a picture shows where its label's text is not.
uint32_t SampleHeartColour(int32_t set, int32_t n);
// The words of the heart mode's result pictures (stage and quest ranks, the stage panels, the
// quest counts, the heart rank at the goal, the special-quest announcements); empty for others.
std::string SampleHeartWords(int32_t set, int32_t n);
// The picture's size in texels (0 x 0 for another animation).
void SampleHeartSize(int32_t set, int32_t n, int* w, int* h);

}  // namespace testsupport
