// A car work as the game's own start: every byte zero. The game's car works are static, so they
// are zero before the record's constructor clears its flag word; a test's copy of
// `tagEVWORK_CAR{}` would carry whatever the stack held in every other field.
#pragma once

#include <cstring>

#include "car/car_work.h"

namespace testsupport {

inline void ClearCarWork(tagEVWORK_CAR& car) { std::memset(static_cast<void*>(&car), 0, sizeof car); }

}  // namespace testsupport
