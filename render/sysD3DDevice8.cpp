// The device facade: device object, stubs, start-up, clearing and the frame counter.
#include "render/sysD3DDevice8.h"

#include <GL/gl.h>

#include "render/dx_draw.h"

namespace {

// Keeps a Direct3D-style device interface callable while the real clearing goes through OpenGL.
// Most resource and device methods are empty or return a fixed value; the device itself only
// records stream and index bindings. InitDirectX publishes the single static device, clears the
// screen and starts the renderer, so GetD3DDevice returns null before it runs. The background
// colour, gamma values and frame counter are file-level state shared by the free functions.
IDirect3DDevice8 s_device;
D3DCOLOR s_background = 0xFFFFFFFFu;
tagGammaAdjust s_gamma;
_D3DPRESENT_PARAMETERS_ s_present;
uint32_t s_power_on_timer = 0;

}  // namespace

IDirect3DDevice8* g_pd3dDevice = nullptr;

// Resource stubs ------------------------------------------------------------------------------

void D3DResource::Register(void*) {}
// No reference count is kept: the call frees nothing and returns 0 however often it is made.
uint32_t D3DResource::Release() { return 0; }

int D3DTexture::LockRect(uint32_t, void*, const void*, uint32_t) { return 1; }
int D3DTexture::UnlockRect(uint32_t) { return 1; }
int D3DTexture::IsBusy() { return 1; }
void D3DTexture::BlockUntilNotBusy() {}
int D3DTexture::GetSurfaceLevel(uint32_t, void**) { return 1; }

void D3DCubeTexture::GetCubeMapSurface(uint32_t, uint32_t, void**) {}

void D3DSurface::GetDesc(_D3DSURFACE_DESC*) {}
void D3DSurface::LockRect(void*, const void*, uint32_t) {}
void D3DSurface::UnlockRect() {}

int D3DVertexBuffer::IsBusy() { return 1; }
void D3DVertexBuffer::BlockUntilNotBusy() {}
void D3DVertexBuffer::Lock(unsigned, unsigned, uint8_t**, unsigned long) {}
void D3DVertexBuffer::Unlock() {}

int D3DIndexBuffer::IsBusy() { return 1; }
void D3DIndexBuffer::BlockUntilNotBusy() {}
void D3DIndexBuffer::Lock(unsigned, unsigned, uint8_t**, unsigned long) {}
void D3DIndexBuffer::Unlock() {}

// Device methods ------------------------------------------------------------------------------

int IDirect3DDevice8::SetStreamSource(unsigned stream, D3DVertexBuffer* buffer, unsigned stride) {
  // Only streams 0 and 1 have a slot. A higher index is ignored, which keeps the arrays in bounds,
  // yet the call still returns 1.
  if (stream < 2) {
    stream_buffer[stream] = buffer;
    stream_stride[stream] = stride;
  }
  return 1;
}

int IDirect3DDevice8::SetIndices(D3DIndexBuffer* buffer, unsigned base_index) {
  index_buffer = buffer;
  base_vertex_index = base_index;
  return 1;
}

int IDirect3DDevice8::DrawIndexedPrimitive(_D3DPRIMITIVETYPE, unsigned, unsigned, unsigned, unsigned) { return 1; }

void IDirect3DDevice8::SetMaterial(const void*) {}
void IDirect3DDevice8::SetBackMaterial(const void*) {}
void IDirect3DDevice8::GetBackMaterial(void*) {}
void IDirect3DDevice8::SetTexture(unsigned, D3DTexture*) {}
void IDirect3DDevice8::GetTexture(unsigned, D3DTexture**) {}
void IDirect3DDevice8::SetVertexShader(unsigned long) {}
void IDirect3DDevice8::SetPixelShader(unsigned long) {}
void IDirect3DDevice8::SetRenderState(int, int) {}
void IDirect3DDevice8::GetRenderState(int, int*) {}
void IDirect3DDevice8::SetTextureStageState(unsigned, int, int) {}
void IDirect3DDevice8::GetTextureStageState(unsigned, int, int*) {}
void IDirect3DDevice8::DrawPrimitiveUP(_D3DPRIMITIVETYPE, unsigned, const void*, unsigned) {}
void IDirect3DDevice8::DrawVertices(_D3DPRIMITIVETYPE, unsigned, unsigned) {}
void IDirect3DDevice8::DrawVerticesUP(_D3DPRIMITIVETYPE, unsigned, const void*, unsigned) {}
void IDirect3DDevice8::CreateVertexBuffer(unsigned, unsigned long, unsigned long, unsigned, D3DVertexBuffer**) {}
void IDirect3DDevice8::Present(const void*, const void*, void*, const void*) {}

// Device-level services -----------------------------------------------------------------------

int InitDirectX() {
  g_pd3dDevice = &s_device;
  // This clear runs while s_background still holds its initial 0xFFFFFFFF, so it fills with opaque
  // white. The assignment of 0 further down makes later clears transparent black until
  // SetBackgroundColor is called.
  ClearBuffer(1);
  s_gamma = {1.0f, 1.0f, 1.0f, 1.0f};
  SetGammaRump(&s_gamma);
  InitRender();
  SetDetailCulling(7);
  s_background = 0;
  return 1;
}

IDirect3DDevice8* GetD3DDevice() { return g_pd3dDevice; }

_D3DPRESENT_PARAMETERS_* GetPresentParameters() { return &s_present; }

void SetBackgroundColor(D3DCOLOR color) { s_background = color; }
D3DCOLOR GetBackgroundColor() { return s_background; }

void ClearBuffer(int all) {
  // The colour is packed as ARGB, eight bits each: 0xFF800000 gives red 128/255, about 0.502,
  // green and blue 0, and alpha 1.
  glClearColor(((s_background >> 16) & 0xFF) / 255.0f, ((s_background >> 8) & 0xFF) / 255.0f,
               (s_background & 0xFF) / 255.0f, ((s_background >> 24) & 0xFF) / 255.0f);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, 255);
  // glClear obeys the stencil, depth and colour write masks, so all are opened first; a mask left
  // closed by an earlier pass would keep old contents. They stay open on return.
  glStencilMask(255);
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_DITHER);
  // With all equal to 0 the colour buffer is kept and only depth and stencil are cleared.
  glClear(all ? (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)
              : (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
  glEnable(GL_DITHER);
  glDisable(GL_STENCIL_TEST);
}

void GetGammaAdjust(tagGammaAdjust* out) {
  if (out) *out = s_gamma;
}

void SetGammaRump(const tagGammaAdjust*) {}

// Returns at once without blocking; each call adds one to the count that GetPowerOnTimer reports,
// which wraps to 0 after 0xFFFFFFFF.
void WaitVSync() { ++s_power_on_timer; }

uint32_t GetPowerOnTimer() { return s_power_on_timer; }

void Set_VBlankCallback(void (*)()) {}
