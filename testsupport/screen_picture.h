// Pictures of the headless display while a whole program runs: the top-left part of the root
// window, taken with ImageMagick's import as an 8-bit PPM and read back (testsupport/ppm_reader.h).
#pragma once

#include <string>

#include "testsupport/ppm_reader.h"

namespace testsupport {

// The top-left w x h of $DISPLAY's root window into `path` and *out; false when the picture could
// not be taken or read.
bool TakeScreenPicture(const std::string& path, int w, int h, PpmImage* out);

}  // namespace testsupport
