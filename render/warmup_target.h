// The off-screen target that the start-up warm-ups draw into: each vertex and fragment program is
// drawn once before play so the driver compiles it then, not in the middle of a race.
#pragma once

#include <GL/gl.h>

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
