// Shared by the board modules' sources only: version texts and debug lines.
#pragma once

#include <cstdio>

// "\n<module> Ver.<version> Build:<date> <time>\n"
#define AM_VERSION_TEXT(name, ver) "\n" name " Ver." ver " Build:" __DATE__ " " __TIME__ "\n"

// A diagnostic line on standard error while the module's level is above 0.
#define AM_DEBUG(level, ...)            \
  do {                                  \
    if ((level) > 0) {                  \
      std::fprintf(stderr, __VA_ARGS__); \
    }                                   \
  } while (0)
