// Included by every header that is the renderer's own. Those headers describe the register
// layout, the program compilers and the passes' private state, which change with the renderer; the
// rest of the game reaches the renderer through render/render.h and the module headers it lists.
// Only the renderer, its program generators and the test programs are built with
// RACER_RENDER_INTERNAL (the `render_internals` target in render/CMakeLists.txt).
#pragma once

#ifndef RACER_RENDER_INTERNAL
#error "a header internal to the renderer is included from outside it: use render/render.h"
#endif
