// The linked result screens' pictures in the boot and sample trees. Set 45 grows to 150
// animations: 45:110 to 45:149 are the player's car on the five-level route (ten kinds by four
// colour columns, as race.h's PlayerCarIcon numbers them). The rank animations (45:45 to 45:48)
// run 400 frames, the cars and icons (45:50 to 45:59, 45:110 to 45:149, 74:0 to 74:3) 240, the
// rank numbers (45:49) 40. Icons, cars, rank numbers, plates and marks are 16-texel marks: the
// player's route car and the rank animations centred on the screen (the screen moves the car by
// (-184, -77) and on), the rest with their top left at the point the screen places them.
#pragma once

#include <cstdint>

namespace testsupport {

// Animations of set 45 with the route cars (0 for another set).
int SampleLinkedResultAnimations(int32_t set);
// Frames of a linked-result animation (0 for any other).
int32_t SampleLinkedResultEnd(int32_t set, int32_t n);
// The pictures drawn as marks, and those of them whose top left is their placement point.
bool SampleLinkedResultMark(int32_t set, int32_t n);
bool SampleLinkedResultAtPoint(int32_t set, int32_t n);

}  // namespace testsupport
