// Texture-combiner state: five combiner units (texture stages 0-3 and the HDR alpha unit), each
// up to eight combiner stages, flattened into the program description whose hash names the
// fragment program to bind.
#pragma once

#include "render/internal_only.h"

#include <cstdint>

#include "render/ps_compile.h"

struct PsTextureState {
  uint32_t reserved;
  uint32_t mode;
  uint32_t dot_mapping;
  uint32_t input_texture;
};

// Start-up state of the units, the texture stages and the description.
void psInitCombinerState();

void psSetTextureColorOp(int unit, int op);
void psSetTextureAlphaOp(int unit, int op);
void psResetTextureColorOp(int unit);
void psResetTextureAlphaOp(int unit);
void psSetCustomColorOp(int unit, uint32_t inputs, uint32_t output);
void psAddCustomColorOp(int unit, uint32_t inputs, uint32_t output);
void psSetCustomAlphaOp(int unit, uint32_t inputs, uint32_t output);
void psAddCustomAlphaOp(int unit, uint32_t inputs, uint32_t output);
void psSetLocalConstant(int unit, uint32_t c0, uint32_t c1);
void psSetLocalConstantFC(uint32_t c0, uint32_t c1);
void psSetConstantMappingFC(uint32_t a, uint32_t b);
void psSetFainalCombinerABCD(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void psSetFainalCombinerEFG(uint32_t e, uint32_t f, uint32_t g, uint32_t flags);
void psSetTextureMode(int stage, uint32_t mode);
void psSetDotMapping(int stage, uint32_t mapping);
void psSetInputTexture(int stage, uint32_t input);

// Flattens the units into the description, hashes it and returns the program for it (0 when
// none can be had).
unsigned int ConstructPixelShaderProgram();

// Fragment local parameters 0-2 (per-pixel lighting colours), each four floats.
void psSetMaterial(const float* diffuse, const float* ambient, const float* specular);
// Fragment local parameter 3.
void psSetFogColor(const float* colour);

// Read access for the selector and tests.
const uint32_t* psGetDescription();           // st_psd, 60 words
const PsCombinerUnit* psGetCombinerUnit(int unit);
const PsTextureState* psGetTextureState(int stage);
int psGetTextureColorOp(int unit);
int psGetTextureAlphaOp(int unit);
int psGetConstructShader();
void psSetConstructShader(int on);
// Hash of the description as last flattened.
uint32_t psGetLastHash();
