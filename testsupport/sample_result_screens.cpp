#include "testsupport/sample_result_screens.h"

namespace testsupport {

int32_t SampleResultScreenEnd(int32_t set, int32_t n) {
  if (set != 44) return 0;
  switch (n) {
    case 16:   // goal
    case 18:   // game over
    case 19:   // time up
    case 109:  // the quest results' panel
      return 600;
    case 191:  // the give-up question
      return 300;
    default:
      return 0;
  }
}

}  // namespace testsupport
