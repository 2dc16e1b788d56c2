// NV fragment-program text ("!!FP1.0") to ARB fragment-program text.
//
// Pure text work, like the vertex translator. The subset read is the one the project's own
// programs use: DECLARE'd named parameters, numbered local parameters p[n], the attributes
// f[WPOS], f[COL0], f[COL1], f[FOGC], f[TEX0]-f[TEX7], the output o[COLR], R and H temporaries,
// the arithmetic instructions (with the R/H/X precision suffixes and _SAT), and TEX/TXP on 2D and
// CUBE targets. Anything else (condition codes, other outputs, KIL, derivatives, packing, inline
// constants) is refused with its position, and so is a program that never writes o[COLR].
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nvfp {

// p[0] to p[kLocalCount - 1] are program.local[0..]; the DECLARE'd names follow them.
constexpr int kLocalCount = 64;

struct Named {
  std::string name;
  int local = 0;     // program.local index
  float value[4] = {0, 0, 0, 0};  // the DECLARE'd value, zero without one
};

struct Result {
  bool ok = false;
  std::string arb;     // ARB fragment-program text when ok
  int error_pos = -1;  // byte offset into the NV text of the first error
  std::string error;   // "line L: what"
  std::vector<Named> named;
};

bool IsNvFragmentText(const char* text, size_t len);

Result Translate(const char* text, size_t len);

}  // namespace nvfp
