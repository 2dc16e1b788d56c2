// Board library frame: start-up and shutdown, status values, the chipset's I/O bases.
#pragma once

#include <cstdint>
#include <sys/time.h>

#include "board/am_timer.h"

enum { AM_STATUS_OK = 0, AM_STATUS_NG = -1 };

struct AM_LIB_PARAM {
  uint32_t m_Size;       // not examined
  int32_t m_bUseGpio;    // find the chipset's I/O bases
  int32_t m_bUseBasebd;  // open the baseboard
};

struct AM_LIB_CONTEXT {
  int32_t m_bAvailable;
  int32_t m_bGpioAvailable;
  uint16_t m_GpioBase;
  uint16_t m_PmBase;
  int32_t m_bBasebdAvailable;
};

extern AM_LIB_CONTEXT amLibContext;
extern int amLibDebugLevel;
extern const char* amLibVersion;

// 0, or -1 when I/O privilege cannot be raised. A null parameter asks for both the GPIO bases and
// the baseboard.
int amLibInit(const AM_LIB_PARAM* param);
int amLibExit();
int amLibIsBasebdAvailable();

// Whole seconds from `from` to `to`; -1 when either is null.
int amTimerDiffSec(const timeval* from, const timeval* to);
