// The off-screen target that the start-up warm-ups draw into: each vertex and fragment program is
// drawn once before play so the driver compiles it then, not in the middle of a race.
#pragma once

#include "render/internal_only.h"

#include <GL/gl.h>

#include <cstdint>

#include "render/render.h"
#include "render/xstBrg.h"

// The share (WarmUpSetShare in render/render.h) takes the program at `index` of its list.
bool WarmUpShareTakes(int index);
bool WarmUpHeld();  // WarmUpHold in render/render.h
// A warm-up of its own, of `programs` programs: drawn now, or while held kept for WarmUpDrawLater
// (render/render.h), in the order given.
void WarmUpNowOrLater(void (*draw)(), int programs = 1);

struct WarmUpTarget {
  GLint caller_fbo = 0;
  GLuint fbo = 0;
  GLuint colour = 0;
  GLuint depth_stencil = 0;
  GLenum status = 0;  // the target's completeness (GL_FRAMEBUFFER_COMPLETE when usable)
};

// Saves every attribute and the caller's frame buffer, makes a w x h colour and packed
// depth-stencil target and binds it, and sets the state every warm-up shares: the full viewport,
// stencil writing zeros, depth and colour writes on, identity projection and model-view pushed.
// An incomplete target is reported (once per process) and drawn into all the same: a warm-up only
// compiles programs, and an incomplete frame buffer draws nothing.
void WarmUpTargetBegin(WarmUpTarget* t, int w, int h);

// Pops the matrices, gives the caller its own frame buffer back (not simply frame buffer 0: the
// attributes popped then include its draw buffer, which the window's frame buffer may not accept),
// deletes the target and pops the attributes.
void WarmUpTargetEnd(WarmUpTarget* t);

// Prints a pending OpenGL error as "## OpenGL Error <text>(<code>)(<fn>:<place>)"; place names
// the step of fn that left it.
void PrintGlError(const char* fn, int place);

// A fragment-program warm-up on a W x H target: a 32 x 32 texture of random bytes, a packed
// depth-stencil texture and a normal cube map stand ready for the programs' stages.
//
//   ProgramWarmUp w;
//   w.Begin("fn", 0, 1, 2);          // error places after the textures, the cube map, the state
//   glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, p);
//   w.Bind(0x8421, false);           // five bits a stage: 1 the texture, 2 the cube map, 3 depth
//   w.Draw("fn", 4);
//   w.End("fn", 9);
//
// A place of 0 skips that check (an error left then shows at the next one).
struct ProgramWarmUp {
  WarmUpTarget target;
  GLuint rgba = 0, depth_tex = 0;
  D3DTexture cube{};

  void Begin(const char* fn, int textures_place, int cube_place, int state_place);
  // Binds the stages by their codes; a code of 1 on stage 3 takes the depth texture when asked.
  void Bind(uint32_t codes, bool depth_on_3);
  // One white quad over most of the target, then the target cleared and flushed.
  void Draw(const char* fn, int place);
  void End(const char* fn, int place);
};
