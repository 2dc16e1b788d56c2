// The renderer's public header: every module header of the renderer.
#pragma once

#include "render/dx_math.h"
#include "render/dx_matrix.h"
#include "render/vs_const.h"
#include "render/dx_draw.h"
#include "render/glFragmentShader.h"
#include "render/glVertexShader.h"
#include "render/sysD3DDevice8.h"
#include "render/xstBrg.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"
#include "render/dx_light.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/particle.h"
#include "render/draw_queue.h"
