// Where the player's car is, for code that reads no car work record (the renderer's scene passes
// pick their fog, light and glow tables by it).
#pragma once

#include <cstdint>

// The collision slot of the road under the player's car: 0 the course, 1 the branch, 2 and 3 the
// two roads of a fork loaded apart.
uint32_t GetPlayerCarRoad();
