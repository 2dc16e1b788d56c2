// A key pressed on a program's window from outside, as a player at the keyboard presses it: the
// programs take their keyboard switches (platform/board/jvs_input.h) from their window's key
// events.
#pragma once

#include <string>

namespace testsupport {

// Sends a press of the key for `key` (a letter or digit, held: no release follows) to every mapped
// top-level window on `display` (":N"): on a server of the test's own, the program's window. False
// when the display does not answer or holds no such window.
bool PressKey(const std::string& display, char key);

}  // namespace testsupport
