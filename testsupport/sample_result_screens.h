// The screens after a race in the boot and sample trees: the give-up question, the goal, time-up
// and game-over banners and the heart-mode quest panel play for as long as those screens run, so
// their labels stay on screen (the question is drawn at frames up to 240, the banners are held
// until they end).
#pragma once

#include <cstdint>

namespace testsupport {

// Frames of one of those animations (0 for any other animation).
int32_t SampleResultScreenEnd(int32_t set, int32_t n);

}  // namespace testsupport
