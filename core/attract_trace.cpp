// The attract loop's diagnostic for whole-program tests.
#include "core/attract_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "platform/board/jvs_input.h"

// Prints progress lines to standard output, stamped with the input script's frame. The environment
// is read once, on the first call, and the answer is kept for the run, so both printing functions
// cost little when tracing is off.
bool AttractTraceOn() {
  static const bool on = [] {
    const char* v = std::getenv("RACER_TRACE_ATTRACT");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
  }();
  return on;
}

void AttractTraceDemo(bool running, int32_t step, int32_t stage) {
  if (!AttractTraceOn()) return;
  std::printf("attract trace: frame %u demo %s (step %d, stage %d)\n", simJvsInputFrame(),
              running ? "running" : "loading", step, stage);
}

void AttractTraceInfoHeap() {
  if (!AttractTraceOn()) return;
  std::printf("attract trace: frame %u INFO heap", simJvsInputFrame());
  for (hmmHeapType t : {HMM_MAIN, HMM_CS, HMM_BR, HMM_TEMP, HMM_OBJ}) {
    uint32_t n = 0, blocks = 0, bytes = 0;
    const hmmMasterRecord* r = hmmGetMasterRecords(t, &n);
    for (uint32_t i = 0; r != nullptr && i < n; ++i) {
      // Records without the used flag are skipped, so n is the table's length, not the block
      // count.
      if (!(r[i].end_flags & HMM_FLAG_USED)) continue;
      ++blocks;
      bytes += r[i].size;
    }
    std::printf(" %s %u/%u", hmmGetHeapInfo(t).name, blocks, bytes);
  }
  std::printf("\n");
}
