// The renderer's public surface. Code outside render/ includes the module headers below, or this
// header for the few renderer-wide calls the game makes itself. Every other header in render/ is
// the renderer's own (the constant-register layout, the program compilers and loaders, the passes'
// private records): it includes render/internal_only.h and does not build from outside.
//
//   header            what the game reaches through it
//   dx_math.h         vectors, matrices, colours and their operations
//   dx_matrix.h       the matrix stack (mxPushMatrix and its kin)
//   dx_light.h        light records of the scene environments (GetLightWorkAddress)
//   dx_fog.h          fog of the scene environments
//   dx_material.h     model materials and texture-stage state
//   dx_blend.h        alpha classes of model drawing and blend codes
//   dx_draw.h         start-up of the draw path and the detail-culling level
//   dx_visibility.h   occlusion tests of models, read back frames later
//   draw_queue.h      drawing objects (DrawObject_Internal) between Begin_ and End_DrawObject
//   sysD3DDevice8.h   the Direct3D-shaped device over OpenGL
//   xstBrg.h          texture bundles turned into OpenGL textures
//   xmt_format.h      model-set file records
//   xmtset.h          model sets: requests, polls, frees and lookups by model id
//   vkx_decl.h        vertex-data declarations of the model sets
//   vs_combo.h        the vertex-program combination key (shared with tools/shadergen)
//   vs_select.h       vertex programs the game asks for, scene-effect program states
//   morph.h           morph animation sequences
//   scnenv.h          the scene-environment task and tables
//   scene.h           scene passes and the off-screen target
//   scene_effect.h    scene effects, sky, glow, lens flare and their tasks
//   shadow.h          car shadows
//   particle.h        particles, tyre marks and the particle-effect task
#pragma once

#include "render/dx_light.h"
#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// Vertex-program state the game sets around its own drawing
// ---------------------------------------------------------------------------------------------

// Address of mirror matrix `slot` (0-14): the fixed-function transforms as the programs see them.
_D3DMATRIX* vsGetTransform(int slot);
// Lights handed to the vertex programs (the event system tints the sun around a task's drawing).
void vsResetLight();
void vsSetLight(const Light* light);
// Clears the programs' load-management word; drawing that goes around the draw queues calls it
// when it is done.
void vsResetLoadManagement();

// ---------------------------------------------------------------------------------------------
// Start-up warm-ups of the vertex and fragment programs
// ---------------------------------------------------------------------------------------------

// Sharing the warm-ups out: the driver keeps what it compiles in a disk cache that every process
// shares, so helper processes with contexts of their own can each compile a share of the programs
// at once, and the game's own warm-up then finds them compiled. Share `part` of `parts` takes the
// programs whose place in their list is part modulo parts; the default (0 of 1) takes them all.
void WarmUpSetShare(int part, int parts);
// While held, the program warm-ups keep their programs for later instead of drawing them
// (vsPredrawHeldVertexShaders); the game then draws them a few a frame (core/warm_up.h).
void WarmUpHold(bool held);
// Draws the warm-ups kept while held, in the order they were asked for, as far as `most` programs
// go (a warm-up of more programs waits for a call that leaves it room); returns the programs drawn.
int WarmUpDrawLater(int most = 1 << 30);
// The programs of the next warm-up kept while held (0 when none is left), and of all of them.
int WarmUpLaterNext();
int WarmUpLaterLeft();
// Loads the hash-keyed fragment programs left while the warm-ups were held, at most `most` files a
// call, from where the last stopped; returns the files loaded (0 once all are).
int psLoadHeldPixelShaders(int most = 1 << 30);
// The preset and hash-keyed fragment programs' warm-ups (psPredrawPresetShader, then
// psPredrawPsdShader) a few programs at a time, for the game's held warm-ups: from where the last
// call stopped, at most `most` programs; returns how many it drew (0 once all are drawn).
int psPredrawHeldShaders(int most);
