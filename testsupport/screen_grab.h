// Pictures of the display's root window: what a full-screen program running beside a test shows.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// The top-left `w` x `h` pixels of the root window as RGB rows from the top; empty when the
// display cannot be read.
std::vector<uint8_t> GrabScreen(int w, int h);

}  // namespace testsupport
