// The slalom, soccer, bowling and bump quests' animations in the boot and sample trees (set 44),
// each a 128 x 32 label "44:n" on BootSetColour(44, n) playing as many frames as the game plays it:
//   44:3  the open gate's marker, looping over 30 frames;   44:4 the passed gate's, 30 frames once;
//   44:6  the bump marker, 40 frames (held one before its end);
//   44:8  the pin chart and 44:9 a fallen pin's mark, 60 frames;
//   44:10 to 44:13 the bowling calls and 44:14 the soccer quest's full marks, 90 frames once.
#pragma once

#include <cstdint>

#include "testsupport/sprani_writer.h"
#include "testsupport/sprset_writer.h"

namespace testsupport {

// Whether animation (and texture) n of the set is one of these quests' pictures.
bool SamplePropQuestPicture(int32_t set, int32_t n);
// The frames it plays (0 for another animation).
int32_t SamplePropQuestFrames(int32_t set, int32_t n);
// Its texture.
SprsetTexture SamplePropQuestTexture(int32_t set, int32_t n);
// Its scene; false for another animation.
bool SamplePropQuestScene(int32_t set, int32_t n, AetSceneW* scene);

}  // namespace testsupport
