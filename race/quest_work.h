// Helpers the quest kinds share over the event works of their course objects.
#pragma once

#include <cstdint>

#include "core/event.h"
#include "course/oso.h"
#include "race/race.h"
#include "render/dx_matrix.h"

namespace quest {

// The work of a running event, when it is at least as large as W; null otherwise.
template <typename W>
W* Running(int32_t event) {
  if (CheckEventOpen(event) != 2 || GetEventWorkSize(event) < sizeof(W)) return nullptr;
  return static_cast<W*>(GetEventWork(event));
}

// An 8-bit count that stops at 127.
inline void Count(int8_t* n) {
  if (*n < 127) ++*n;
}

// A slalom gate's marker at `m->pos`, turned across the road by the gate's angles.
inline void TurnGateMarker(tagOsoWork* m, const HamSlalomGate& gate) {
  mxPushUnitMatrix();
  mxTranslateV(&m->pos);
  mxRotateY(gate.ang[1] + 1.5707964f);
  mxRotateX(gate.ang[0]);
  mxGetMatrix(&m->world);
  mxPopMatrix();
}

}  // namespace quest
