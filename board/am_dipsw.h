// DIP switches and board LEDs on the chipset's general-purpose I/O pins.
#pragma once

#include <cstdint>

struct AM_DIPSW_INFO {
  int32_t m_bAvailable;
  uint32_t m_RegGpioUseSel;
  uint32_t m_RegGpioUseSel2;
  uint32_t m_RegGpIoSel2;
};

extern AM_DIPSW_INFO amDipswContext;
extern int amDipswDebugLevel;
extern const char* amDipswVersion;

int amDipswInit();
int amDipswExit();
// Switch byte: bit n set = switch n+1 on. 0, -1 (not started), -2 (null).
int amDipswGetData(uint8_t* out);
// Bit 0 lights LED 0, bit 1 LED 1.
int amDipswSetLed(uint8_t leds);
