// Switches of the simulated cabinet, frame by frame, for tests that read them back through the
// board layer: the JVS I/O board's bytes (system byte bit 7 TEST; each player's byte with START
// 0x80, SERVICE 0x40, UP 0x20, DOWN 0x10, LEFT 0x08, RIGHT 0x04, push 1 0x02, push 2 0x01) and
// the main board's push switches (bit 0 TEST, bit 1 SERVICE, wired to GPIO inputs, closed = low).
//
// Two forms:
// - direct: PutSwitches() writes the bytes onto a simulated board (one with no feeder attached)
//   and the push switches into the simulated chipset; call it before the frame that reads them;
// - input script: SwitchScript builds the script text (platform/input_script.h) whose game
//   switch words the simulated board's feeder turns back into the same JVS bytes.
//
// Example: player 1 UP held for frames 10-19, TEST pressed on frame 30:
//   testsupport::SwitchScript s;
//   s.Hold(10, 19, {0, {0x20, 0}});
//   s.Press(30, {0x80, {0, 0}});
//   std::string text = s.Text();   // "10-19 0x10000\n30 0x4\n"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SIM_JVS_BOARD;

namespace testsupport {

struct CabinetSwitches {
  uint8_t system = 0;        // JVS system byte
  uint8_t player[2] = {};    // first byte of each player
  uint8_t push = 0;          // main-board push switches (direct form only)
};

// Direct form. A null board sets only the push switches.
void PutSwitches(SIM_JVS_BOARD* board, const CabinetSwitches& s);

// The game switch word that the simulated board's feeder maps onto these JVS bytes (push
// switches have no word: the script cannot press them).
uint32_t GameSwitchWord(const CabinetSwitches& s);

class SwitchScript {
 public:
  // Held on frames first..last (inclusive); a later line wins where ranges overlap.
  void Hold(uint32_t first, uint32_t last, const CabinetSwitches& s);
  // Held on one frame only, released on the next.
  void Press(uint32_t frame, const CabinetSwitches& s) { Hold(frame, frame, s); }
  // Coins dropped into slot 1 or 2 on `frame`.
  void Coins(uint32_t frame, int slot, int count);
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace testsupport
