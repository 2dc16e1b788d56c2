#include "testsupport/sample_mode_select.h"

namespace testsupport {

int32_t SampleModeSelectEnd(int32_t set, int32_t n) {
  // The mode lists: five items of 210 frames from frame 60, the second page 1080 frames on.
  if ((set == 46 && (n == 28 || n == 31 || n == 35)) || (set == 69 && (n == 0 || n == 3))) return 2200;
  // The mode backdrop and its overlay play the page flip, frames 1110 to 1139.
  if (set == 46 && (n == 34 || n == 36)) return 1140;
  // The decided backdrops play every case's decision and the end after it, frames 60 to 131.
  if ((set == 46 && (n == 29 || n == 30 || n == 32 || n == 33)) || (set == 69 && (n == 1 || n == 2 || n == 4 || n == 5)))
    return 132;
  // The music list and its frame: eight items of 90 frames from 60, the second page 740 on, and
  // the flips at 780 and 1520.
  if (set == 46 && (n == 39 || n == 40)) return 1540;
  return 0;
}

}  // namespace testsupport
