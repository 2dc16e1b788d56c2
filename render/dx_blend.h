// Alpha classes of model drawing (their render-state records) and the Direct3D blend codes in
// OpenGL terms.
#pragma once

#include <cstdint>

// Defines the two alpha classes, the packed channel masks and the record that SetAlphaState builds
// from them. A class is set first and then sent to OpenGL with ApplyAlphaRenderState. The class
// values index the record arrays directly, so ALPHA_CLASSFY_MAX has to stay one above the last
// class.
enum AlphaClassfy : int {
  AC_OPAQUE = 0,
  AC_TRANSPARENT = 1,
  ALPHA_CLASSFY_MAX = 2,
};

// Channel mask: R, G, B, A colour bits and depth.
enum tagWriteChannel : uint32_t {
  // Each channel owns one bit in a byte of its own, and combined names are the OR of their parts:
  // WR_RG is 0x10000 | 0x100 = 0x10100.
  WR_DISABLE = 0,
  WR_B = 0x1,
  WR_G = 0x100,
  WR_GB = 0x101,
  WR_R = 0x10000,
  WR_RB = 0x10001,
  WR_RG = 0x10100,
  WR_RGB = 0x10101,
  WR_A = 0x1000000,
  WR_BA = 0x1000001,
  WR_GA = 0x1000100,
  WR_GBA = 0x1000101,
  WR_RA = 0x1010000,
  WR_RBA = 0x1010001,
  WR_RGA = 0x1010100,
  WR_RGBA = 0x1010101,
  WR_Z = 0x10000000,
  WR_BZ = 0x10000001,
  WR_GZ = 0x10000100,
  WR_GBZ = 0x10000101,
  WR_RZ = 0x10010000,
  WR_RBZ = 0x10010001,
  WR_RGZ = 0x10010100,
  WR_RGBZ = 0x10010101,
  WR_AZ = 0x11000000,
  WR_BAZ = 0x11000001,
  WR_GAZ = 0x11000100,
  WR_GBAZ = 0x11000101,
  WR_RAZ = 0x11010000,
  WR_RBAZ = 0x11010001,
  WR_RGAZ = 0x11010100,
  WR_RGBAZ = 0x11010101,
};
using WriteChannel = tagWriteChannel;

struct AlphaState {
  uint32_t valid;
  uint32_t blend_enable;
  uint32_t hdr;
  uint32_t depth_write;
  // Alpha test reference in 0 to 255, divided by 255 when applied.
  uint8_t alpha_ref;
  uint32_t write_mask;
};

// These values equal OpenGL's own factor numbers, for example 0x302 for GL_SRC_ALPHA.
enum : uint32_t {
  D3DBLEND_ZERO = 0,
  D3DBLEND_ONE = 1,
  D3DBLEND_SRCCOLOR = 0x300,
  D3DBLEND_INVSRCCOLOR = 0x301,
  D3DBLEND_SRCALPHA = 0x302,
  D3DBLEND_INVSRCALPHA = 0x303,
  D3DBLEND_DESTALPHA = 0x304,
  D3DBLEND_INVDESTALPHA = 0x305,
  D3DBLEND_DESTCOLOR = 0x306,
  D3DBLEND_INVDESTCOLOR = 0x307,
  D3DBLEND_SRCALPHASAT = 0x308,
  D3DBLEND_CONSTANTCOLOR = 0x8001,
  D3DBLEND_INVCONSTANTCOLOR = 0x8002,
  D3DBLEND_CONSTANTALPHA = 0x8003,
  D3DBLEND_INVCONSTANTALPHA = 0x8004,
};

void SetDefaultAlphaState();
void SetAlphaState(int alpha_class, uint32_t blend, uint32_t hdr, uint32_t ref, uint32_t channels);
// Answers 1 when the class was applied and 0 when it is disabled or out of range.
int ApplyAlphaRenderState(int alpha_class);
void SaveAlphaState(int alpha_class);
void RestoreAlphaState(int alpha_class);
void SetAlphaBlendState(int src, int dst, int op);
uint32_t getGlBlendingRate(int code);
uint32_t getGlBlendingEquation(int code);
uint32_t convDx2GlBlendingRate(uint32_t d3dblend);
// The record of a class (tests).
const AlphaState* GetAlphaState(int alpha_class);
