// Board library frame.
#include "board/am_lib.h"

#include <cstdio>
#include <cstring>

#include "board/am_internal.h"
#include "board/bc_lib.h"
#include "platform/board/board_os.h"

// Start-up raises I/O privilege, then looks up the chipset's I/O bases and opens the baseboard as
// asked, recording each success in the shared amLibContext. A failure of either optional part is
// logged and still returns 0, so callers have to test the flags. Shutdown consults the same flags
// before clearing them.
AM_LIB_CONTEXT amLibContext;
int amLibDebugLevel = 0;
const char* amLibVersion = AM_VERSION_TEXT("amLib", "0.02");

namespace {
const char kLpcConfig[] = "/proc/bus/pci/00/1f.0";
}

int amLibInit(const AM_LIB_PARAM* param) {
  std::memset(&amLibContext, 0, sizeof amLibContext);
  amLibContext.m_bAvailable = 1;
  bool useGpio = param ? param->m_bUseGpio != 0 : true;
  bool useBasebd = param ? param->m_bUseBasebd != 0 : true;

  if (bosIopl(3) != 0) {
    AM_DEBUG(amLibDebugLevel, "amLibInit: iopl ng.\n");
    return -1;
  }
  if (useGpio) {
    FILE* f = bosFopen(kLpcConfig, "rb");
    if (!f) {
      AM_DEBUG(amLibDebugLevel, "amLibInit: cannot open %s\n", kLpcConfig);
    } else {
      uint16_t words[128] = {};
      size_t n = std::fread(words, 2, 128, f);
      std::fclose(f);
      if (n == 128) {
        // Index 0x58 / 2 is the 16-bit word at byte offset 0x58 of the configuration space. Bit 0
        // marks an I/O range and is not part of the address.
        amLibContext.m_GpioBase = words[0x58 / 2] & ~1u;
        amLibContext.m_PmBase = words[0x40 / 2] & ~1u;
        amLibContext.m_bGpioAvailable = 1;
      } else {
        AM_DEBUG(amLibDebugLevel, "amLibInit: cannot open %s\n", kLpcConfig);
      }
    }
  }
  if (useBasebd) {
    if (bcLibInit()) {
      amLibContext.m_bBasebdAvailable = 1;
    } else {
      AM_DEBUG(amLibDebugLevel, "amLibInit: bcLibInit ng.\n");
    }
  }
  return 0;
}

int amLibExit() {
  if (amLibContext.m_bBasebdAvailable) bcLibExit();
  bosIopl(0);
  std::memset(&amLibContext, 0, sizeof amLibContext);
  return 0;
}

int amLibIsBasebdAvailable() {
  return amLibContext.m_bAvailable && amLibContext.m_bBasebdAvailable ? 1 : 0;
}

int amTimerDiffSec(const timeval* from, const timeval* to) {
  if (!from || !to) return -1;
  int s = static_cast<int>(to->tv_sec - from->tv_sec);
  // Rounds down to whole seconds: from 10.9 s to 12.1 s the difference of 2 becomes 1, since
  // 100000 < 900000.
  if (to->tv_usec < from->tv_usec) --s;
  return s;
}
