// Scene passes, the off-screen target and the scene-environment task.
//
// Every frame is drawn in seven scene passes into one off-screen frame buffer of the screen size
// (colour texture and a packed 24/8 depth-stencil texture), then the frame's sprites, then one
// textured quad copies the target to the window.
#pragma once

#include <cstdint>

#include "core/event.h"
#include "render/scnenv.h"

// Scene environment of each pass; -1 keeps the one applied before.
extern const ScnenvID scnenv_list[7];

typedef void (*SceneFilterFunc)();

struct SceneManage {
  uint32_t colour;  // texture name; 0: the default colour texture
  uint32_t depth;   // packed depth-stencil texture name; 0: the default one
  SceneFilterFunc filter;
};

void InitSceneControl();
// All scene passes of the frame, the sprites, and the copy of the target to the screen.
void SceneControl();

// The scene pass being drawn (0-6).
int GetNowSceneId();
// Passes 2-6 whose bit is set in mask draw into colour/depth (0: the defaults).
void SetSceneRenderTarget(uint32_t mask, uint32_t colour, uint32_t depth);
void SetSceneFilterFunc(uint32_t mask, SceneFilterFunc function);
void PauseTweening(int32_t flag);
uint32_t GetDefaultColorBuffer();
uint32_t GetDefaultDepthBuffer();
const SceneManage* GetSceneManage(SceneID pass);
// The frame buffer's completeness status found at start-up (GL_FRAMEBUFFER_COMPLETE_EXT when
// usable). An incomplete target is reported once and the passes then draw into the window.
uint32_t GetSceneFramebufferStatus();

void GetDefaultRenderTarget();
void ChangeSceneRenderTarget(SceneID pass);
void DrawDefaultRenderTarget();
