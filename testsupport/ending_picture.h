// What the ending shows on a screen of any of the builds' sizes, read back from the window
// (testsupport::ReadPixels, bottom-left origin, RGBA) over the ending tree (sample_ending.h): the
// reduced picture of the scene, half the design screen's size at its (0, 120) (the sprites' design
// x -80 to 720 span the screen's width, so the 640-wide build shows it narrower), the end stage's ground below the horizon and the blue sky above it, black
// round it, and the staff roll's labelled cell over its upper left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct EndingFrame {
  int left, right, top, bottom;  // the reduced picture on the screen, from its top left
};
EndingFrame EndingReducedFrame(int screen_w, int screen_h);

// The checks above on one picture: "" when all hold, else what failed and where. The ground is
// `end_stage`'s (EndingStageColour), the sky only over the newer sets' stages (5 to 9, which draw
// one), the roll's cell `roll_cell` of set 67.
std::string EndingPictureFaults(const std::vector<uint8_t>& rgba, int screen_w, int screen_h, int end_stage = 8,
                                int roll_cell = 4);
// Pixels of the reduced picture that differ between two pictures (the camera track moves).
int EndingPictureChanges(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int screen_w, int screen_h);

}  // namespace testsupport
