// Alpha classes and blend tables.
//
// Sections:
//   1. records and per-pass defaults
//   2. applying a class to OpenGL
//   3. blend tables
#include "render/dx_blend.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "render/ps_select.h"
#include "render/scene.h"

// ---------------------------------------------------------------------------------------------
// 1. Records
// ---------------------------------------------------------------------------------------------

namespace {

// Keeps one render-state record per alpha class and turns blend codes into OpenGL state.
// SetAlphaState and SetDefaultAlphaState only change the records; nothing reaches OpenGL until
// ApplyAlphaRenderState sends one. That call switches blending on or off but does not choose the
// factors, which come from SetAlphaBlendState through the tables at the end. The saved copies are
// a second array of the same shape, filled and read back by class.
AlphaState alpha_state[ALPHA_CLASSFY_MAX];
AlphaState save_alpha_state[ALPHA_CLASSFY_MAX];

bool ClassOk(int c) { return c >= 0 && c < ALPHA_CLASSFY_MAX; }

}  // namespace

// Unpacks one channel word into the record. WR_RGBAZ, 0x11010101, gives depth_write 1 (bit 28) and
// write_mask 0x01010101; WR_Z gives depth_write 1 and mask 0, yet still counts as valid because it
// is not WR_DISABLE. Only the low eight bits of ref are kept, so 256 would become 0.
void SetAlphaState(int alpha_class, uint32_t blend, uint32_t hdr, uint32_t ref, uint32_t channels) {
  if (!ClassOk(alpha_class)) return;
  AlphaState& a = alpha_state[alpha_class];
  a.valid = channels != WR_DISABLE ? 1 : 0;
  a.blend_enable = blend;
  a.hdr = hdr;
  a.depth_write = (channels >> 28) & 1;
  a.alpha_ref = static_cast<uint8_t>(ref & 0xFF);
  a.write_mask = channels & 0x01010101u;
}

void SetDefaultAlphaState() {
  // The choice depends on the current scene, so the defaults have to be set again after the scene
  // id changes.
  switch (GetNowSceneId()) {
    case 0:  // environment cube map
      SetAlphaState(AC_OPAQUE, 0, 0, 128, WR_RGBAZ);
      SetAlphaState(AC_TRANSPARENT, 1, 0, 8, WR_RGBA);
      break;
    case 1:  // shadow: depth only, nothing transparent
      SetAlphaState(AC_OPAQUE, 0, 0, 128, WR_Z);
      // WR_DISABLE clears the valid flag, which makes ApplyAlphaRenderState answer 0 for this
      // class.
      SetAlphaState(AC_TRANSPARENT, 1, 0, 8, WR_DISABLE);
      break;
    default:
      SetAlphaState(AC_OPAQUE, 0, 1, 128, WR_RGBAZ);
      // Without WR_A and WR_Z, transparent drawing leaves both the target's alpha and the depth
      // buffer as the opaque models left them.
      SetAlphaState(AC_TRANSPARENT, 1, 0, 8, WR_RGB);
      break;
  }
}

// There is one slot per class, so a second save before the restore overwrites the first; pairs
// cannot be nested.
void SaveAlphaState(int alpha_class) {
  if (ClassOk(alpha_class)) save_alpha_state[alpha_class] = alpha_state[alpha_class];
}

void RestoreAlphaState(int alpha_class) {
  if (ClassOk(alpha_class)) alpha_state[alpha_class] = save_alpha_state[alpha_class];
}

const AlphaState* GetAlphaState(int alpha_class) { return ClassOk(alpha_class) ? &alpha_state[alpha_class] : nullptr; }

// ---------------------------------------------------------------------------------------------
// 2. Applying a class
// ---------------------------------------------------------------------------------------------

int ApplyAlphaRenderState(int alpha_class) {
  // A result of 0 means that no OpenGL state was touched, whether the class is out of range or
  // disabled.
  if (!ClassOk(alpha_class)) return 0;
  const AlphaState& a = alpha_state[alpha_class];
  if (!a.valid) return 0;
  if (a.blend_enable)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  // The depth mask also governs glClear: after a class without depth writes, a depth clear has no
  // effect until the mask is on again.
  glDepthMask(a.depth_write != 0 ? GL_TRUE : GL_FALSE);
  glColorMask((a.write_mask & WR_R) != 0, (a.write_mask & WR_G) != 0, (a.write_mask & WR_B) != 0,
              (a.write_mask & WR_A) != 0);
  // The byte is scaled to OpenGL's 0 to 1 range: 128 becomes about 0.502 and 8 about 0.031. A
  // fragment whose alpha equals the reference passes.
  glAlphaFunc(GL_GEQUAL, a.alpha_ref / 255.0f);
  SetHDRPostProcessCombiner(a.hdr, a.write_mask, a.alpha_ref);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 3. Blend tables
// ---------------------------------------------------------------------------------------------

namespace {
const uint32_t blend_tbl[11] = {
    GL_ZERO,      GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,          GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE,
};
const uint32_t blendop_tbl[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
}  // namespace

// Codes outside the tables give GL_INVALID_VALUE rather than reading past them.
uint32_t getGlBlendingRate(int code) { return code >= 0 && code < 11 ? blend_tbl[code] : GL_INVALID_VALUE; }

uint32_t getGlBlendingEquation(int code) { return code >= 0 && code < 5 ? blendop_tbl[code] : GL_INVALID_VALUE; }

// Finds the code by value and answers from the same position of blend_tbl, so both tables must
// keep one order: D3DBLEND_SRCALPHA stands at index 4, where blend_tbl holds GL_SRC_ALPHA. The
// four constant-colour codes are not in the table and give GL_INVALID_VALUE.
uint32_t convDx2GlBlendingRate(uint32_t d3dblend) {
  static const uint32_t dx_blend_tbl[11] = {
      D3DBLEND_ZERO,      D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,  D3DBLEND_INVSRCCOLOR,
      D3DBLEND_SRCALPHA,  D3DBLEND_INVSRCALPHA,  D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA,
      D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHASAT,
  };
  for (int i = 0; i < 11; ++i)
    if (dx_blend_tbl[i] == d3dblend) return blend_tbl[i];
  return GL_INVALID_VALUE;
}

void SetAlphaBlendState(int src, int dst, int op) {
  const uint32_t s = getGlBlendingRate(src), d = getGlBlendingRate(dst), e = getGlBlendingEquation(op);
  // All three codes are checked before the first call, so a bad one leaves factors and equation
  // unchanged together.
  if (s == GL_INVALID_VALUE || d == GL_INVALID_VALUE || e == GL_INVALID_VALUE) return;
  glBlendFunc(s, d);
  glBlendEquation(e);
}
