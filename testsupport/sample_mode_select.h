// The game-mode and music steps' animations in the boot and sample trees: their lists are driven
// frame by frame over both pages and the page flips between them, far beyond the selection's
// sections, so those animations (and the backdrops and frames that play the flips) last that long,
// each frame labelled with its number like the rest of the selection's sets.
#pragma once

#include <cstdint>

namespace testsupport {

// The frames animation n of `set` needs for these steps; 0 for an animation they do not drive.
int32_t SampleModeSelectEnd(int32_t set, int32_t n);

}  // namespace testsupport
