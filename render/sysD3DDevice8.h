// The Direct3D-shaped device facade over OpenGL.
//
// Sections:
//   1. types (primitive numbering, descriptions, gamma, present parameters)
//   2. resource classes (the texture headers are the texture bridge's; their device methods are
//      stubs defined with the facade)
//   3. the device object
//   4. device-level services (start-up, clearing, gamma, frame counter)
//
// Almost every method here does nothing: the work goes to OpenGL elsewhere. The facade keeps
// code written against the Direct3D vocabulary (chiefly the debug drawing) compiling and running.
#pragma once

#include <cstdint>

#include "render/dx_math.h"
#include "render/xstBrg.h"

// ---------------------------------------------------------------------------------------------
// 1. Types
// ---------------------------------------------------------------------------------------------

// OpenGL's mode is the number minus one.
enum _D3DPRIMITIVETYPE : int {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINELOOP = 3,
  D3DPT_LINESTRIP = 4,
  D3DPT_TRIANGLELIST = 5,
  D3DPT_TRIANGLESTRIP = 6,
  D3DPT_TRIANGLEFAN = 7,
  D3DPT_QUADLIST = 8,
  D3DPT_QUADSTRIP = 9,
  D3DPT_POLYGON = 10,
};

// Overall gamma, then red, green and blue.
struct tagGammaAdjust {
  float gamma;
  float red;
  float green;
  float blue;
};

struct _D3DPRESENT_PARAMETERS_ {
  uint32_t BackBufferWidth;
  uint32_t BackBufferHeight;
  uint32_t BackBufferFormat;
  uint32_t BackBufferCount;
  uint32_t MultiSampleType;
  uint32_t SwapEffect;
  void* hDeviceWindow;
  int32_t Windowed;
  int32_t EnableAutoDepthStencil;
  uint32_t AutoDepthStencilFormat;
  uint32_t Flags;
  uint32_t FullScreen_RefreshRateInHz;
  uint32_t FullScreen_PresentationInterval;
};

// ---------------------------------------------------------------------------------------------
// 2. Resource classes
// ---------------------------------------------------------------------------------------------

struct D3DSurface : D3DResource {
  uint32_t Format;
  uint32_t Size;

  void GetDesc(_D3DSURFACE_DESC* desc);
  void LockRect(void* locked_rect, const void* rect, uint32_t flags);
  void UnlockRect();
};

struct D3DVertexBuffer : D3DResource {
  int IsBusy();
  void BlockUntilNotBusy();
  void Lock(unsigned offset, unsigned size, uint8_t** data, unsigned long flags);
  void Unlock();
};

struct D3DIndexBuffer : D3DResource {
  int IsBusy();
  void BlockUntilNotBusy();
  void Lock(unsigned offset, unsigned size, uint8_t** data, unsigned long flags);
  void Unlock();
};

// ---------------------------------------------------------------------------------------------
// 3. The device object
// ---------------------------------------------------------------------------------------------

struct IDirect3DDevice8 {
  D3DVertexBuffer* stream_buffer[2];
  unsigned stream_stride[2];
  D3DIndexBuffer* index_buffer;
  unsigned base_vertex_index;

  // Stores buffer and stride for stream 0 or 1; 1.
  int SetStreamSource(unsigned stream, D3DVertexBuffer* buffer, unsigned stride);
  int SetIndices(D3DIndexBuffer* buffer, unsigned base_index);
  int DrawIndexedPrimitive(_D3DPRIMITIVETYPE type, unsigned min_index, unsigned num_vertices, unsigned start_index,
                           unsigned primitive_count);

  // No effect; getters leave their outputs unwritten.
  void SetMaterial(const void* material);
  void SetBackMaterial(const void* material);
  void GetBackMaterial(void* material);
  void SetTexture(unsigned stage, D3DTexture* texture);
  void GetTexture(unsigned stage, D3DTexture** texture);
  void SetVertexShader(unsigned long handle);
  void SetPixelShader(unsigned long handle);
  void SetRenderState(int state, int value);
  void GetRenderState(int state, int* value);
  void SetTextureStageState(unsigned stage, int type, int value);
  void GetTextureStageState(unsigned stage, int type, int* value);
  void DrawPrimitiveUP(_D3DPRIMITIVETYPE type, unsigned primitive_count, const void* data, unsigned stride);
  void DrawVertices(_D3DPRIMITIVETYPE type, unsigned start_vertex, unsigned vertex_count);
  void DrawVerticesUP(_D3DPRIMITIVETYPE type, unsigned vertex_count, const void* data, unsigned stride);
  void CreateVertexBuffer(unsigned length, unsigned long usage, unsigned long fvf, unsigned pool,
                          D3DVertexBuffer** buffer);
  void Present(const void* source_rect, const void* dest_rect, void* window, const void* dirty_region);
};

extern IDirect3DDevice8* g_pd3dDevice;

inline void IDirect3DDevice8_SetRenderState(int state, int value) {
  if (g_pd3dDevice) g_pd3dDevice->SetRenderState(state, value);
}

// ---------------------------------------------------------------------------------------------
// 4. Device-level services
// ---------------------------------------------------------------------------------------------

// Renderer start-up, once after the matrix stack; 1.
int InitDirectX();
IDirect3DDevice8* GetD3DDevice();
_D3DPRESENT_PARAMETERS_* GetPresentParameters();
// The colour the next ClearBuffer clears to (opaque white before start-up, 0 after).
void SetBackgroundColor(D3DCOLOR color);
D3DCOLOR GetBackgroundColor();
// Clears depth and stencil, and the colour buffer too when `all` is non-zero.
void ClearBuffer(int all);
void GetGammaAdjust(tagGammaAdjust* out);
// The display gamma is never changed.
void SetGammaRump(const tagGammaAdjust* gamma);
// Counts one frame; the buffer swap paces the frames, so it does not wait.
void WaitVSync();
// Frames counted by WaitVSync since start-up.
uint32_t GetPowerOnTimer();
void Set_VBlankCallback(void (*callback)());
