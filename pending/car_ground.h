// Test setting of the road-query placeholder: a scripted ground for the callers' tests, until the
// collision sets answer for real. With no patches the ground query answers as with no collision
// set loaded (height -0.1, polygon -1, kind mask 1).
#pragma once

#include <cstdint>

// A level patch of ground over [x0, x1] x [z0, z1]; a later patch lies over an earlier one.
struct TestGroundPatch {
  float x0, z0, x1, z1;
  float height;
  uint32_t kind_mask;  // 1 << kind
};

// The patches are copied; null or 0 removes them.
void SetTestGround(const TestGroundPatch* patches, int count);
// The scripted patches; while there are any, the ground lookup answers from them.
const TestGroundPatch* GetTestGround(int* count);
