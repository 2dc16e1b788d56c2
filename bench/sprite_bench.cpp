// The sprite pool's maximum of queued requests over 16 priorities, queued and drawn once a frame
// (time per frame), with the queuing alone for comparison. Needs a display for the drawing.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <vector>

#include "core/memory.h"
#include "render/dx_matrix.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/gl_env.h"

namespace {

// Times 543 sprite requests per pass, either queued and thrown away or queued, drawn and finished
// by OpenGL. Both benchmarks fill the pool through QueueFull, reset the buffer after each pass and
// do their setup outside the timed loop. The drawing one needs a real texture, so this type
// uploads a 16x16 image and passes its GL name on in t.Lock.
struct BenchTexture {
  D3DTexture t{};
  BenchTexture() {
    std::vector<uint32_t> px(16 * 16, 0x80FFFFFF);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    t.Common = 0x40001;
    t.Lock = name;
    t.Format = 6u << 8 | 1u << 16 | 4u << 20 | 4u << 24 | 2u << 4;
  }
};

void QueueFull(D3DTexture* tex) {
  tagSPRARGS a;
  init_sprargs(&a);
  a.texture = tex;
  for (int i = 0; i < 543; ++i) {
    // The remainders scatter the sprites over the screen: i = 20 gives x = 740 % 620 = 120 and y =
    // 1060 % 460 = 140.
    a.x = float((i * 37) % 620);
    a.y = float((i * 53) % 460);
    a.attr = (i & 7) == 0 ? uint32_t(SPR_ATTR_ADD) : 0u;
    put_sprite_ex(&a, float(i % 16));
  }
}

void BM_QueueFullPool(benchmark::State& state) {
  hmmInit();
  init_sprite();
  D3DTexture dummy{};
  for (auto _ : state) {
    QueueFull(&dummy);
    reset_sprite_buffer();
  }
  finish_sprite();
}
BENCHMARK(BM_QueueFullPool);

void BM_QueueAndDrawFullPool(benchmark::State& state) {
  if (!testsupport::EnsureGL()) {
    state.SkipWithError("no display");
    return;
  }
  hmmInit();
  mxInitMatrix();
  init_sprite();
  BenchTexture tex;
  for (auto _ : state) {
    QueueFull(&tex.t);
    draw_entried_sprites();
    reset_sprite_buffer();
    // Waits until OpenGL has carried out the drawing, so its cost falls inside the measured pass.
    glFinish();
  }
  finish_sprite();
}
BENCHMARK(BM_QueueAndDrawFullPool)->Unit(benchmark::kMillisecond);

}  // namespace
