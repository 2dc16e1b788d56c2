// NV vertex-program text ("!!VP1.0", "!!VP1.1") to ARB vertex-program text.
//
// Sections:
//   1. matrix tracking as the translation sees it
//   2. translation
//
// The translation is pure text work (no GL calls), so it can be checked without a display. The
// driver only ever sees ARB text; NV program parameters c[n] become program.env[n], except where
// a matrix is tracked into them, where they become the matching state.matrix rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nvvp {

// ---------------------------------------------------------------------------------------------
// 1. Matrix tracking
// ---------------------------------------------------------------------------------------------

// Program parameters come in 64 slots of four registers; a matrix is tracked into one slot.
constexpr int kParamCount = 256;
constexpr int kSlotCount = kParamCount / 4;

// ARB state binding of a tracked matrix without ".row[n]", e.g. "state.matrix.mvp.invtrans";
// empty when the slot is not tracked.
struct Tracking {
  std::string binding[kSlotCount];
};

// The binding text for an NV matrix/transform pair; empty when either enum is not one the NV
// tracking knows. `active_texture_unit` stands for GL_TEXTURE (the unit active when tracked).
std::string TrackBinding(unsigned matrix, unsigned transform, int active_texture_unit);

// ---------------------------------------------------------------------------------------------
// 2. Translation
// ---------------------------------------------------------------------------------------------

struct Result {
  bool ok = false;
  std::string arb;         // ARB vertex-program text when ok
  int error_pos = -1;      // byte offset into the NV text of the first error
  std::string error;       // "line L: what"
  uint64_t slots_read = 0; // parameter slots the program reads (all when relative addressing)
  bool relative = false;   // reads c[A0.x ...]
};

// True when `text` starts with an NV vertex-program header this translator reads.
bool IsNvVertexText(const char* text, size_t len);

// Translates an NV vertex program. A text the NV driver would refuse (grammar, register use,
// more than one attribute or parameter register per instruction, o[HPOS] not written, more than
// 128 instructions) fails with its position, as the driver would report it.
Result Translate(const char* text, size_t len, const Tracking& tracking);

}  // namespace nvvp
