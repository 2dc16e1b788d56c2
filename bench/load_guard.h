// The machine's load around a timed run: figures taken on a busy machine are not comparable, so a
// run whose one-minute load average was above one per core at its start or its end is refused,
// unless the caller allowed it (the race benchmark's --allow-load, which its report then names).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace loadguard {

// The one-minute load average; -1 when it cannot be read.
inline double LoadAverage() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

inline int Cores() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? int(n) : 1;
}

// Empty when the load stayed within one per core; otherwise why the run is not reported.
inline std::string Refusal(double start, double end, int cores) {
  const double worst = start > end ? start : end;
  if (worst <= double(cores)) return std::string();
  char why[160];
  std::snprintf(why, sizeof why, "load average %.2f at start, %.2f at end: above one per core (%d cores)", start,
                end, cores);
  return why;
}

}  // namespace loadguard
