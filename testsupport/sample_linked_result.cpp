// The linked result screens' sample pictures (see sample_linked_result.h).
#include "testsupport/sample_linked_result.h"

namespace testsupport {

namespace {

bool RouteCar(int32_t set, int32_t n) { return set == 45 && n >= 110 && n <= 149; }
bool SpecialIcon(int32_t set, int32_t n) { return set == 74 && n >= 0 && n <= 3; }
bool CabinetIcon(int32_t set, int32_t n) { return set == 45 && n >= 50 && n <= 59; }
// Rank numbers, final ranks, the player and stop marks, the route's rank plates.
bool Plate(int32_t set, int32_t n) { return set == 45 && (n == 49 || (n >= 60 && n <= 69)); }
// The player's rank animations.
bool RankAnimation(int32_t set, int32_t n) { return set == 45 && n >= 45 && n <= 48; }

}  // namespace

int SampleLinkedResultAnimations(int32_t set) { return set == 45 ? 150 : 0; }

int32_t SampleLinkedResultEnd(int32_t set, int32_t n) {
  if (RankAnimation(set, n)) return 400;
  if (RouteCar(set, n) || SpecialIcon(set, n) || CabinetIcon(set, n)) return 240;
  if (set == 45 && n == 49) return 40;
  return 0;
}

bool SampleLinkedResultMark(int32_t set, int32_t n) {
  return RouteCar(set, n) || SpecialIcon(set, n) || CabinetIcon(set, n) || Plate(set, n) || RankAnimation(set, n);
}

bool SampleLinkedResultAtPoint(int32_t set, int32_t n) {
  return SpecialIcon(set, n) || CabinetIcon(set, n) || Plate(set, n);
}

}  // namespace testsupport
