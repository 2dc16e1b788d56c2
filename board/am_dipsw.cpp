// DIP switches and board LEDs.
#include "board/am_dipsw.h"

#include <cstring>

#include "board/am_internal.h"
#include "board/am_lib.h"
#include "platform/board/board_os.h"

// Reads eight switches and drives two LEDs through port I/O on the chipset's GPIO registers, at
// the base address held in amLibContext. amDipswInit saves three registers here and claims the
// pins, so it must succeed before the other calls work. amDipswExit puts back just the claimed
// bits.
AM_DIPSW_INFO amDipswContext;
int amDipswDebugLevel = 0;
const char* amDipswVersion = AM_VERSION_TEXT("amDipsw", "0.03");

namespace {

constexpr uint16_t kUseSel = 0x00, kLevel = 0x0C, kUseSel2 = 0x30, kIoSel2 = 0x34, kLevel2 = 0x38;
// The masks cover bits 19 and 20 for the LEDs, and bits 2 to 4 and 7 to 11 for the switches, the
// same bits as kSwitchLevelBit.
constexpr uint32_t kLedBits = 0x180000, kSwitchBits = 0xF9C;
// Level bits of switches 1 to 8.
constexpr int kSwitchLevelBit[8] = {2, 3, 4, 7, 8, 9, 10, 11};

// The pausing forms: a dummy write to port 0x80 after each access.
uint32_t In(uint16_t offset) {
  uint32_t v = bosInl(static_cast<uint16_t>(amLibContext.m_GpioBase + offset));
  bosOutb(0, 0x80);
  return v;
}

void Out(uint16_t offset, uint32_t v) {
  bosOutl(v, static_cast<uint16_t>(amLibContext.m_GpioBase + offset));
  bosOutb(0, 0x80);
}

}  // namespace

int amDipswInit() {
  std::memset(&amDipswContext, 0, sizeof amDipswContext);
  // The library must be started first, as it supplies the base address; otherwise the cleared
  // context makes later calls return -1.
  if (!amLibContext.m_bAvailable || !amLibContext.m_bGpioAvailable) return -1;
  amDipswContext.m_bAvailable = 1;
  // Each register is saved before its bits are set, since amDipswExit needs the old values.
  amDipswContext.m_RegGpioUseSel = In(kUseSel);
  Out(kUseSel, amDipswContext.m_RegGpioUseSel | kLedBits);
  amDipswContext.m_RegGpioUseSel2 = In(kUseSel2);
  Out(kUseSel2, amDipswContext.m_RegGpioUseSel2 | kSwitchBits);
  amDipswContext.m_RegGpIoSel2 = In(kIoSel2);
  Out(kIoSel2, amDipswContext.m_RegGpIoSel2 | kSwitchBits);
  return 0;
}

int amDipswExit() {
  if (!amDipswContext.m_bAvailable) return -1;
  struct {
    uint16_t offset;
    uint32_t mask;
    uint32_t kept;
  } regs[] = {{kUseSel, kLedBits, amDipswContext.m_RegGpioUseSel},
              {kUseSel2, kSwitchBits, amDipswContext.m_RegGpioUseSel2},
              {kIoSel2, kSwitchBits, amDipswContext.m_RegGpIoSel2}};
  // Bits outside the mask keep their present value: with LED mask 0x180000, saved 0x080000 and
  // present 0x180001, the result is 0x080001.
  for (const auto& r : regs) Out(r.offset, (In(r.offset) & ~r.mask) | (r.kept & r.mask));
  return 0;
}

int amDipswGetData(uint8_t* out) {
  if (!out) return -2;
  if (!amDipswContext.m_bAvailable) return -1;
  // A closed switch pulls its bit to 0, hence the inversion. If just level bits 2 and 7 are low,
  // switches 1 and 4 are on and the byte is 0x09.
  uint32_t closed = ~In(kLevel2);
  uint8_t byte = 0;
  for (int i = 0; i < 8; ++i)
    if (closed & (1u << kSwitchLevelBit[i])) byte |= static_cast<uint8_t>(1u << i);
  *out = byte;
  return 0;
}

int amDipswSetLed(uint8_t leds) {
  if (!amDipswContext.m_bAvailable) return -1;
  uint32_t v = In(kLevel);
  // The LEDs are lit by a 0: leds = 1 clears bit 19 and sets bit 20, leaving the other pins as
  // read.
  v = (leds & 1) ? v & ~(1u << 19) : v | (1u << 19);
  v = (leds & 2) ? v & ~(1u << 20) : v | (1u << 20);
  Out(kLevel, v);
  return 0;
}
