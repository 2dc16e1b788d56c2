/*
 * Turns one CabinetSwitches state either into bytes and input levels on the simulated hardware or
 * into lines of script text. The direct form takes effect in the call itself, while SwitchScript
 * only collects lines until Text joins them. Both start from the same JVS bytes, which the script
 * form translates to game word bits through kWordBits.
 */
#include "testsupport/cabinet_switches.h"

#include <cstdio>

#include "platform/board/jvs_ioboard.h"
#include "platform/board/sim_chipset.h"

namespace testsupport {

namespace {

// The GPIO input-level register and the level bits of push switches 0 and 1.
constexpr uint16_t kGpioLevel2 = kSimChipsetGpioBase + 0x38;
constexpr uint32_t kPushBits[2] = {1u << 2, 1u << 3};

// The feeder's map of game word bits to the JVS bytes, for the bits a test presses.
struct WordBit {
  uint32_t word;
  int player;  // -1 the system byte
  uint8_t bit;
};
// A JVS bit with no row here adds nothing to the word, such as 0x40 of the second player or any
// system bit but 0x80.
constexpr WordBit kWordBits[] = {
    {0x4, -1, 0x80},
    {0x8, 0, 0x40},         {0x10, 0, 0x80},        {0x100, 0, 0x02},       {0x200, 0, 0x01},
    {0x8000, 0, 0x10},      {0x10000, 0, 0x20},     {0x20000, 0, 0x04},     {0x40000, 0, 0x08},
    {0x20, 1, 0x80},        {0x80000, 1, 0x02},     {0x100000, 1, 0x01},    {0x4000000, 1, 0x10},
    {0x8000000, 1, 0x20},   {0x10000000, 1, 0x04},  {0x20000000, 1, 0x08},
};

}  // namespace

void PutSwitches(SIM_JVS_BOARD* board, const CabinetSwitches& s) {
  if (board != nullptr) {
    board->system = s.system;
    for (int p = 0; p < 2; ++p) board->sw[p][0] = s.player[p];
  }
  // Read first and written back whole, so the register's other inputs keep their levels.
  uint32_t level = simChipsetPortRead32(kGpioLevel2);
  for (int i = 0; i < 2; ++i) {
    // A closed switch pulls its input low: push = 1 clears bit 2 and sets bit 3.
    level = (s.push & (1u << i)) ? level & ~kPushBits[i] : level | kPushBits[i];
  }
  simChipsetPortWrite32(kGpioLevel2, level);
}

// The bits add up: 0x81 in the first player's byte gives 0x10 | 0x200 = 0x210.
uint32_t GameSwitchWord(const CabinetSwitches& s) {
  uint32_t word = 0;
  for (const WordBit& b : kWordBits) {
    const uint8_t byte = b.player < 0 ? s.system : s.player[b.player];
    if (byte & b.bit) word |= b.word;
  }
  return word;
}

void SwitchScript::Hold(uint32_t first, uint32_t last, const CabinetSwitches& s) {
  char line[64];
  if (first == last) {
    std::snprintf(line, sizeof line, "%u 0x%x\n", first, GameSwitchWord(s));
  } else {
    std::snprintf(line, sizeof line, "%u-%u 0x%x\n", first, last, GameSwitchWord(s));
  }
  lines_.push_back(line);
}

void SwitchScript::Coins(uint32_t frame, int slot, int count) {
  char line[64];
  // The 0 fills the switch word's place: two coins in slot 1 on frame 5 give "5 0 coin1=2".
  std::snprintf(line, sizeof line, "%u 0 coin%d=%d\n", frame, slot, count);
  lines_.push_back(line);
}

std::string SwitchScript::Text() const {
  std::string text;
  // Lines keep the order of the calls, which decides overlaps, and bring their own line ends. An
  // empty script gives empty text.
  for (const std::string& l : lines_) text += l;
  return text;
}

}  // namespace testsupport
