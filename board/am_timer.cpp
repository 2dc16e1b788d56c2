// Board timer.
#include "board/am_timer.h"

#include <cstdint>

timeval* amTimerGet(timeval* tv) {
  if (!tv) return nullptr;
  gettimeofday(tv, nullptr);
  return tv;
}

int amTimerDiffUsec(const timeval* from, const timeval* to) {
  if (!from || !to) return -1;
  // Unsigned arithmetic wraps where the board's 32-bit signed sum overflowed, without the
  // undefined behaviour of a signed overflow.
  uint32_t us = static_cast<uint32_t>(to->tv_sec - from->tv_sec) * 1000000u +
                static_cast<uint32_t>(to->tv_usec - from->tv_usec);
  return static_cast<int>(us);
}
