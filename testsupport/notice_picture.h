// How the sample tree's warning notice must look on the screen, for the picture tests of the
// WARNING screen (a whole screen of any build's size, read back or pictured by the program): the
// notice's colour over the whole screen, hardly any of the white the screen is cleared to, and its
// words (white letters in a black outline) in the middle.
#pragma once

#include <string>

#include "testsupport/ppm_reader.h"

namespace testsupport {

// "" when `pic` shows the notice so; else what is wrong, with the figures that tell.
std::string NoticePictureFault(const PpmImage& pic);

}  // namespace testsupport
