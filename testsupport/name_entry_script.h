// Input-script lines (platform/input_script.h) that enter a name on the result screens' name
// entry, so a test says "enter ACE" instead of listing frames. Each wheel step is one shift-lever
// press or one hard steering frame, each followed by a released frame; the accelerator selects.
//
//   testsupport::NameScript s = testsupport::EnterName("ACE", 0);  // then the end mark
//   script.Parse(s.text, nullptr);  // s.end: the first frame after the last input
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

enum class NameFinish { kEndMark, kStartButton, kNone };
enum class WheelControl { kShiftLever, kSteering };

struct NameScript {
  std::string text;
  uint32_t end = 0;  // first frame after the script's last input
  int32_t wheel = 0; // the wheel's character after the script (0 "A")
};

// The wheel's character of `c` (0-49): letters, digits, "!%&+-./=?@\", blank 47, "}" 48, "~" 49;
// -1 for another character.
int32_t NameEntryIndex(char c);

// Enters `name` (up to four characters) from frame `first` with the wheel on character `from`,
// turning the short way round, then finishes as asked. After four characters the wheel stands on
// the end mark.
NameScript EnterName(const std::string& name, uint32_t first, NameFinish finish = NameFinish::kEndMark,
                     WheelControl control = WheelControl::kShiftLever, int32_t from = 0);

}  // namespace testsupport
