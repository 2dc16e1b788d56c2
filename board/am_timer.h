// Board timer: the time of day and elapsed time between two readings.
#pragma once

#include <sys/time.h>

// Stores the time of day in tv and returns it; null for a null argument.
timeval* amTimerGet(timeval* tv);
// (to - from) in microseconds, computed in 32 bits: it wraps for intervals over about 35
// minutes, so callers use it for short intervals only. -1 when either argument is null.
int amTimerDiffUsec(const timeval* from, const timeval* to);
