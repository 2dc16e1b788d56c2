// Run-time compile of a combiner description (done inside a frame the first time a description
// without a program file is drawn): the text, and the text plus the driver's program creation.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gl/nvgl.h"
#include "render/ps_compile.h"
#include "testsupport/gl_env.h"

namespace {

// A material stage, a second texture, the car shadow's two stages and the HDR unit: five stages.
void Busy(uint32_t* d) {
  psDefaultDescription(d);
  const uint32_t words[5][4] = {{0x08040000, 0x100C0, 0x18141010, 0xC0},
                                {0x09180C38, 0xC00, 0x1C301010, 0xC0},
                                {0x01200B20, 0xD00, 0x11301B30, 0xD00},
                                {0x0C0D0000, 0xC0, 0x1C301010, 0xC0},
                                {0x0C200000, 0xC0, 0x10101230, 0x4C00}};
  for (int n = 0; n < 5; ++n) {
    d[n] = words[n][0];
    d[8 + n] = words[n][1];
    d[16 + n] = words[n][2];
    d[24 + n] = words[n][3];
  }
  d[PSD_STAGES] = 5 | kPsdStageFlags;
  d[PSD_TEXMODE] = 1 | 3 << 5 | 19 << 15;
}

void BM_CompileText(benchmark::State& state) {
  uint32_t d[kPsdWords];
  Busy(d);
  d[PSD_STAGES] = static_cast<uint32_t>(state.range(0)) | kPsdStageFlags;
  std::string text;
  for (auto _ : state) {
    psCompileDescription(d, PS_VARIANT_COLOR, &text);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_CompileText)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_CompileAndCreateProgram(benchmark::State& state) {
  if (!testsupport::EnsureGL()) {
    state.SkipWithError("no OpenGL display");
    return;
  }
  uint32_t d[kPsdWords];
  Busy(d);
  d[PSD_STAGES] = static_cast<uint32_t>(state.range(0)) | kPsdStageFlags;
  std::string text;
  for (auto _ : state) {
    if (state.range(0) > 0)
      psCompileDescription(d, PS_VARIANT_COLOR, &text);
    else
      text = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
    GLuint id = 0;
    glGenProgramsARB(1, &id);
    glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, id);
    glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                       text.data());
    benchmark::DoNotOptimize(id);
    glDeleteProgramsARB(1, &id);
  }
}
BENCHMARK(BM_CompileAndCreateProgram)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace
