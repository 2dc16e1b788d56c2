// The matrix stack: 64 matrices whose top is the current matrix C, and the transform slots
// through which C reaches the vertex-program emulation or OpenGL's fixed matrices.
//
// Sections:
//   1. stack records
//   2. stack moves, loading and reading
//   3. arithmetic on C and transforms multiplied in front (C = T x C: T acts in C's local frame)
//   4. projections (each replaces C)
//   5. points and vectors through C
//   6. transform slots
#pragma once

#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. Stack records
// ---------------------------------------------------------------------------------------------

enum { kMatrixStackSize = 64 };

// A transform slot, numbered as _D3DTRANSFORMSTATETYPE: 0 view, 1 projection, 2-5 texture
// stages 0-3, 6-9 world 0-3.
typedef int tagMxTransformStateType;

struct tagMxInfoStack {
  _D3DMATRIX* base;     // slot 0
  _D3DMATRIX* current;  // the top: C
  _D3DMATRIX view;      // view matrix last loaded into OpenGL
  _D3DMATRIX world;     // world matrix last loaded into OpenGL (one copy for all four worlds)
  int depth;            // pushes not yet popped
  int capacity;         // 64
};

extern _D3DMATRIX matrix_stack[kMatrixStackSize];
extern tagMxInfoStack info_stack;

// ---------------------------------------------------------------------------------------------
// 2. Stack moves, loading and reading. Matrices handed in may lie at any alignment.
// ---------------------------------------------------------------------------------------------

void mxInitMatrix();
void mxPushMatrix();
void mxPushUnitMatrix();
void mxPushLoadMatrix(const _D3DMATRIX* m);
void mxPushMultiMatrix(const _D3DMATRIX* m);
void mxPopMatrix();
void mxLoadPushedMatrix();
void mxMultiPushedMatrix();

void mxUnitMatrix();
void mxGetUnitMatrix(_D3DMATRIX* out);
void mxUnitRotation();
void mxLoadMatrix(const _D3DMATRIX* m);
void mxLoadMatrix33on44(const _D3DMATRIX* m);
void mxGetMatrix(_D3DMATRIX* out);
void mxGetMatrix33on44(_D3DMATRIX* out);
void mxCopyMatrix(_D3DMATRIX* dst, const _D3DMATRIX* src);
void mxCopyRotation(_D3DMATRIX* dst, const _D3DMATRIX* src);
void mxGetTranslate(_D3DVECTOR3* out);
void mxSetTranslate(const _D3DVECTOR3* v);

// ---------------------------------------------------------------------------------------------
// 3. Arithmetic on C and transforms multiplied in front
// ---------------------------------------------------------------------------------------------

void mxAddMatrix(const _D3DMATRIX* m);
void mxSubMatrix(const _D3DMATRIX* m);
void mxMultiMatrix(const _D3DMATRIX* m);          // C = M x C
void mxMultiMatrixRevOrder(const _D3DMATRIX* m);  // C = C x M (M acts in the parent frame)
void mxMultiMatrix3op(_D3DMATRIX* out, const _D3DMATRIX* a, const _D3DMATRIX* b);
void mxTransposeMatrix();
void mxInvertMatrix();
void mxShadowMatrix(const _D3DVECTOR4* light, const D3DXPLANE* plane);
void mxReflectMatrix(const D3DXPLANE* plane);
void mxOrthonormalization();

void mxTranslate(float x, float y, float z);
void mxTranslateV(const _D3DVECTOR3* v);
void mxTranslateNV(const _D3DVECTOR3* v);
void mxScale(float x, float y, float z);
void mxScaleV(const _D3DVECTOR3* v);
void mxRotateX(float a);
void mxRotateY(float a);
void mxRotateZ(float a);
void mxRotateXSC(float s, float c);
void mxRotateYSC(float s, float c);
void mxRotateZSC(float s, float c);
void mxRotateZYX(float x, float y, float z);
void mxRotateZYXV(const _D3DVECTOR3* v);
void mxRotateAxe(const _D3DVECTOR3* axis, float a);
void mxRotateAxeSC(const _D3DVECTOR3* axis, float s, float c);
void mxRotateV(const _D3DVECTOR3* from, const _D3DVECTOR3* to);
void mxShearX(float a, float b);
void mxShearY(float a, float b);
void mxShearZ(float a, float b);

// ---------------------------------------------------------------------------------------------
// 4. Projections
// ---------------------------------------------------------------------------------------------

void mxLookAt(const _D3DVECTOR3* eye, const _D3DVECTOR3* at, const _D3DVECTOR3* up);
void mxOrtho(float l, float r, float b, float t, float zn, float zf);  // screen y downwards
void mxFrustum(float l, float r, float b, float t, float zn, float zf);
void mxPerspectiveMatrix(float fovy, float aspect, float zn, float zf);
// The only projection that records the viewing volume culling reads.
void mxPerspective(float fovy, float aspect, float zn, float zf, float shiftX, float shiftY);

// ---------------------------------------------------------------------------------------------
// 5. Points and vectors through C (the stack is not changed)
// ---------------------------------------------------------------------------------------------

void mxCalcPoint(_D3DVECTOR3* out, const _D3DVECTOR3* p);
void mxCalcPoints(_D3DVECTOR3* out, const _D3DVECTOR3* p, int n);
void mxCalcPoint44(_D3DVECTOR4* out, const _D3DVECTOR4* v);
void mxCalcVector(_D3DVECTOR3* out, const _D3DVECTOR3* v);
// Inverse of a rigid C (rotation and translation only).
void mxCalcInvertPoint(_D3DVECTOR3* out, const _D3DVECTOR3* p);
void mxCalcInvertVector(_D3DVECTOR3* out, const _D3DVECTOR3* v);

// ---------------------------------------------------------------------------------------------
// 6. Transform slots
// ---------------------------------------------------------------------------------------------

void mxSetTransform(tagMxTransformStateType slot);     // to the vertex-program emulation
void mxSetD3DTransform(tagMxTransformStateType slot);  // to OpenGL's fixed matrices
void mxGetD3DTransform(tagMxTransformStateType slot, _D3DMATRIX* out);
void mxPushTransform(tagMxTransformStateType slot);
void mxPopTransform(tagMxTransformStateType slot);
