// Input scripts of the name entry (see name_entry_script.h).
#include "testsupport/name_entry_script.h"

#include <cstring>

namespace testsupport {

namespace {

constexpr char kWheel[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!%&+-./=?@\\ }~";
// Positions run from 0 to 49 and the end mark is the last.
constexpr int32_t kChars = 50, kEnd = 49;

struct Writer {
  WheelControl control;
  uint32_t frame;
  int32_t wheel;
  std::string text;

  void Line(const std::string& inputs) {
    text += std::to_string(frame) + " " + inputs + "\n";
    frame += 2;  // the input's frame, then a released one
  }
  void Step(int dir) {
    if (control == WheelControl::kShiftLever) {
      Line(dir > 0 ? "0x8000000" : "0x4000000");
    } else {
      Line(dir > 0 ? "0 8=127" : "0 8=-127");
    }
    // Adding kChars first keeps the remainder from going negative: one step back from 0 gives 49.
    wheel = (wheel + dir + kChars) % kChars;
  }
  void TurnTo(int32_t target) {
    // From 0 to 49 is 49 steps forward, more than 25, so it takes one step back. A tie of 25 goes
    // forward.
    const int32_t forward = (target - wheel + kChars) % kChars;
    const int dir = forward <= kChars / 2 ? 1 : -1;
    const int32_t steps = dir > 0 ? forward : kChars - forward;
    for (int32_t i = 0; i < steps; ++i) Step(dir);
  }
  void Select() { Line("0 9=255"); }
};

}  // namespace

int32_t NameEntryIndex(char c) {
  // strchr would find the terminator for a zero character, so that case is excluded.
  const char* p = c ? std::strchr(kWheel, c) : nullptr;
  return p ? int32_t(p - kWheel) : -1;
}

NameScript EnterName(const std::string& name, uint32_t first, NameFinish finish, WheelControl control,
                     int32_t from) {
  Writer w{control, first, from, ""};
  int32_t entered = 0;
  for (char c : name) {
    const int32_t target = NameEntryIndex(c);
    // A character the wheel lacks ends the name there; it is not skipped.
    if (target < 0 || entered == 4) break;
    w.TurnTo(target);
    w.Select();
    // With the wheel already on the end mark, TurnTo(kEnd) adds no steps.
    if (++entered == 4) w.wheel = kEnd;
  }
  if (finish == NameFinish::kEndMark) {
    w.TurnTo(kEnd);
    w.Select();
  } else if (finish == NameFinish::kStartButton) {
    w.Line("0x10");
  }
  return NameScript{w.text, w.frame, w.wheel};
}

}  // namespace testsupport
