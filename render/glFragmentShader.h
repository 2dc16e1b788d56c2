// Fragment programs: loading a program file and writing local parameters.
//
// Fragment programs are created with the ARB entry points and bound by their users under the
// NV fragment-program target (through the NV layer in platform/gl).
#pragma once

#include "render/internal_only.h"

// Loads the ARB fragment program in `path`, which must be shorter than 10240 bytes. The program
// name (left bound), or 0: silently for a missing or too long file, with a line on stdout for a
// text that does not compile.
unsigned int GlFragmentShader_createShaderFromFile(const char* path);

// 1 when `name` is a program and the bound fragment program is within the native limits.
int GlFragmentShader_isRunnable(unsigned int name);

// Write one local parameter of the bound fragment program; components not given are 0.
void GlFragmentShader_setConstant1(int index, const float& x);
void GlFragmentShader_setConstant2(int index, const float* v);
void GlFragmentShader_setConstant2(int index, float x, float y);
void GlFragmentShader_setConstant3(int index, const float* v);
void GlFragmentShader_setConstant3(int index, float x, float y, float z);
void GlFragmentShader_setConstant4(int index, const float* v);
void GlFragmentShader_setConstant4(int index, float x, float y, float z, float w);
