// Vertex programs: loading a program file and writing program constants.
//
// The programs are NV vertex programs; on this platform they run through the NV layer in
// platform/gl (text translated at load, constants as program environment parameters).
#pragma once

#include "render/internal_only.h"

// Loads the NV vertex program in `path` (at most its first 8191 bytes). The program name, or 0
// after printing why (file not opened, text refused).
unsigned int GlVertexShader_createFromAsmFile(const char* path);

// Tracks the model-view-projection matrix into registers 0-3 and the model-view matrix into 4-7.
void GlVertexShader_setMatrix();

// Write one four-component register; components not given are 0.
void GlVertexShader_setConstant1(int reg, const float& x);
void GlVertexShader_setConstant2(int reg, const float* v);
void GlVertexShader_setConstant2(int reg, float x, float y);
void GlVertexShader_setConstant3(int reg, const float* v);
void GlVertexShader_setConstant3(int reg, float x, float y, float z);
void GlVertexShader_setConstant4(int reg, const float* v);
void GlVertexShader_setConstant4(int reg, float x, float y, float z, float w);
