// Translation of an NV vertex program of typical size (a lit, textured, fogged transform of about
// 60 instructions) into ARB text. Start-up loads some 280 programs, so one translation should stay
// well under 50 microseconds (the whole set within a frame or so of start-up time).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gl/nv_vp.h"

namespace {

std::string TypicalProgram() {
  std::string t = "!!VP1.1\n# transform, lighting, two texture sets, fog\n";
  t += "DP4 o[HPOS].x, c[0], v[OPOS];\nDP4 o[HPOS].y, c[1], v[OPOS];\n";
  t += "DP4 o[HPOS].z, c[2], v[OPOS];\nDP4 o[HPOS].w, c[3], v[OPOS];\n";
  t += "DP4 R0.x, c[4], v[OPOS];\nDP4 R0.y, c[5], v[OPOS];\nDP4 R0.z, c[6], v[OPOS];\n";
  for (int light = 0; light < 4; ++light) {
    std::string l = std::to_string(137 + light);
    t += "DP3 R1.x, v[NRML], c[" + l + "];\nMAX R1.x, R1.x, c[210].x;\n";
    t += "MAD R2, R1.x, c[" + std::to_string(121 + light) + "], R2;\n";
    t += "ADD R3, c[" + l + "], -R0;\nDP3 R3.w, R3, R3;\nRSQ R3.w, R3.w;\nMUL R3, R3, R3.w;\n";
    t += "DST R4, R3.w, R3.w;\nDP3 R4.w, R4, c[" + std::to_string(144 + light) + "];\nRCC R4.w, R4.w;\n";
    t += "MUL R2, R2, R4.w;\n";
  }
  t += "MUL o[COL0], R2, c[118];\nARL A0.x, v[WGHT].x;\nDP4 o[TEX0].x, c[A0.x + 12], v[TEX0];\n";
  t += "DP4 o[TEX0].y, c[A0.x + 13], v[TEX0];\nMOV o[TEX1], v[TEX1];\n";
  t += "DP4 R5.z, c[6], v[OPOS];\nMAD o[FOGC].x, R5.z, c[213].x, c[213].y;\nEND\n";
  return t;
}

void BM_TranslateTypicalProgram(benchmark::State& state) {
  const std::string text = TypicalProgram();
  nvvp::Tracking tracking;
  tracking.binding[0] = "state.matrix.mvp";
  tracking.binding[1] = "state.matrix.modelview";
  for (auto _ : state) {
    nvvp::Result r = nvvp::Translate(text.data(), text.size(), tracking);
    if (!r.ok) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r.arb.data());
  }
}
BENCHMARK(BM_TranslateTypicalProgram)->Unit(benchmark::kMicrosecond);

}  // namespace
