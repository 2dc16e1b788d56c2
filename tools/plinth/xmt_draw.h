// The viewer's drawing of the loaded model set (slot 0): objects node tree by node tree, vertex
// group by vertex group, material group by material group, from OpenGL client arrays that point
// straight into the unpacked model block; an opaque pass (0) and a transparent pass (1).
//
// Sections:
//   1. tables (primitive types, pass state, blend, address and filter values)
//   2. the viewer program's drawing state
//   3. drawing an object, its node tree and its models
//   4. material, texture and pass state
//
// The drawing reads the block the loader checked (xmt_loader.h): every index, range and node chain
// it follows was proven inside the block there, so nothing here checks them again. Offsets in the
// block are the file's own, read through their raw `off` word. Out-of-range attribute fields of a
// material are reported with one line each and otherwise ignored.
//
// drawObject sets up the NV matrix tracking that the assembly shader pair reads (parameters 0 to
// 3 the model-view-projection matrix, 4 to 7 the inverse transpose of the model-view matrix).
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "render/xmt_format.h"
#include "tools/plinth/xmt_loader.h"

class ShaderBase;

namespace plinth {

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

struct PRIMITIVETYPENAME {
  uint32_t dxPrimitiveType;
  const char* name;
  GLenum glPrimitiveType;
};
// Row t - 1 is the file's primitive type t (1 point list ... 10 polygon).
extern const PRIMITIVETYPENAME primitiveType[10];

// OpenGL mode of a file primitive type; types outside 1 to 10 give a mode that draws nothing.
GLenum convertPrimitiveTypeGL(uint32_t dxPrimitiveType);

struct AlphaRenderState {
  int sw;
  int blend;
  int hdr;
  int alpharef;
  int zwrite;
  int colorwrite;
};
// Pass 0 opaque, pass 1 transparent; only blend, alpharef and zwrite are read.
extern const AlphaRenderState alpha_state[2];

extern const GLenum gl_blend_tbl[11];
extern const GLenum gl_blendop_tbl[5];
// Index 0 means "leave unchanged" and is never applied.
extern const GLenum gl_texture_address[4];
extern const GLenum gl_texture_filtertype[4];

// ---------------------------------------------------------------------------------------------
// 2. The viewer program's state that the drawing reads
// ---------------------------------------------------------------------------------------------

// 1: opaque nodes are drawn with the shader pair (start 0).
extern int shadeFlag;
// Set: the textures combine through the combiner set-up; clear: plain modulate (start 1).
extern int testFlag;
// The shader pair in use, owned by the program; none (null) draws with the fixed function.
extern ShaderBase* s_shader_context;

// ---------------------------------------------------------------------------------------------
// 3. Drawing
// ---------------------------------------------------------------------------------------------

// Object `index` of slot 0 in pass `alpha` (0 opaque, 1 transparent); nothing when `index` is not
// below the slot's objnum.
void drawObject(uint32_t index, int alpha);

// Node `index` of the object and its following siblings, each child chain depth first.
void traceNodes(OBJECT* obj, int32_t index, int alpha);

// Every vertex group of model `index_model`, the pass's material groups of each.
void drawModel(OBJECT* obj, int32_t index_model, int alpha);

// Indices that `count` primitives of OpenGL mode `mode` read; a polygon reads none and prints
// "primitive_count : <count>".
uint32_t calcIndexCountGL(GLenum mode, uint32_t count);

// ---------------------------------------------------------------------------------------------
// 4. State
// ---------------------------------------------------------------------------------------------

// Culling, light model and material colours, blend function and equation of material `material`.
void vkx_setGlMaterial(OBJECT* obj, int32_t material, int alpha);

// Binds the texture named by `texinfo` to the active unit with its environment, wrap and filter.
void vkx_setGlTexture(const MatTexInfo* texinfo);

// Blend, alpha test, depth and colour writes of pass `i` (0 or 1).
void SetAlphaRenderState(int i);

}  // namespace plinth
