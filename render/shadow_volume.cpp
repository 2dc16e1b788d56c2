// Stencil shadow volumes: the edges of a shadow model found once, the silhouette seen from the
// sun extruded every frame and counted into the stencil buffer, one translucent strip darkening
// what the count marks.
//
// Sections:
//   1. the darkening strip and the program
//   2. walking the shadow model (checked before anything is read)
//   3. set-up: allocation and the edge build
//   4. the frame: silhouette, stencil passes, darkening
//   5. start-up
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/build_settings.h"
#include "core/memory.h"
#include "platform/gl/nvgl.h"
#include "render/dx_material.h"
#include "render/dx_matrix.h"
#include "render/glVertexShader.h"
#include "render/scene_effect.h"
#include "render/shadow.h"
#include "render/shadow_model.h"
#include "render/vs_const.h"
#include "render/warmup_target.h"
#include "render/xmtset.h"

// ---------------------------------------------------------------------------------------------
// 1. The darkening strip and the program
// ---------------------------------------------------------------------------------------------

namespace {

// ARGB 0x5F000000 and 0 as bytes R, G, B, A.
constexpr ShadowDarkVertex Dark(float x, float y, uint8_t alpha) { return {x, y, 0.0f, 1.0f, {0, 0, 0, alpha}}; }

unsigned int g_sv_VertexShader = 0;

// The strip lives in an 800 x 480 space in every build; the projection maps that space onto the
// whole screen (see DrawShadowStencil).
constexpr float kDarkSpaceW = 799.0f;
constexpr float kDarkSpaceH = 479.0f;

}  // namespace

const ShadowDarkVertex def_shadow_vertex[6] = {
    Dark(0, 0, 0x5F), Dark(800, 0, 0x5F), Dark(0, 440, 0x5F), Dark(800, 440, 0x5F), Dark(0, 480, 0), Dark(800, 480, 0),
};

unsigned int GetShadowVolumeProgram() { return g_sv_VertexShader; }

// ---------------------------------------------------------------------------------------------
// 3. Set-up
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint64_t Round32(uint64_t n) { return (n + 31) & ~uint64_t(31); }

}  // namespace

int32_t alocate_ShadowVolume(uint32_t model_id, SHADOWWORK* work, int32_t period) {
  work->object = GetXmtObject(model_id);
  work->edges = nullptr;
  work->ranges = nullptr;
  work->quads = nullptr;
  work->quad_vtx = 0;
  work->handle = nullptr;
  if (!work->object) return SHADOW_NO_OBJECT;
  ShadowModel model;
  if (!ShadowModelOpen(&model, work->object, model_id)) {
    work->object = nullptr;
    return SHADOW_NO_OBJECT;
  }
  // Three edges per triangle at most: lists and strips alike.
  uint64_t edges = 0;
  for (const ShadowMesh& mesh : model.meshes)
    for (const ShadowPrimitive& p : mesh.primitives) edges += 3 * uint64_t(p.count);
  const uint64_t size = Round32(edges * sizeof(PreShadowVolumeInfo)) + Round32(model.meshes.size() * 8) +
                        Round32(edges * 4 * 12);
  if (size <= 0x7FFFFFFF) hmmAlloc(HMM_MAIN, &work->handle, static_cast<int32_t>(size));
  if (!work->handle) {
    // Nothing may draw a volume without edges: the object goes too.
    std::printf("alocate_ShadowVolume: no %llu-byte block for model %08x\n", (unsigned long long)size, model_id);
    work->object = nullptr;
    return SHADOW_NO_MEMORY;
  }
  hmmLockH(work->handle);
  hmmKeepH(work->handle);
  uint8_t* block = static_cast<uint8_t*>(*work->handle);
  work->edges = reinterpret_cast<PreShadowVolumeInfo*>(block);
  work->ranges = reinterpret_cast<int32_t*>(block + Round32(edges * sizeof(PreShadowVolumeInfo)));
  work->quads = reinterpret_cast<float*>(block + Round32(edges * sizeof(PreShadowVolumeInfo)) +
                                         Round32(model.meshes.size() * 8));
  work->period = period;
  work->frame = 0;
  std::memcpy(work->dark_vtx, def_shadow_vertex, sizeof(def_shadow_vertex));
  precalc_shadow_volume(work);
  return SHADOW_OK;
}

int32_t free_shadow_volume_work(SHADOWWORK* work) {
  if (work->handle) hmmFreeH(&work->handle);
  work->handle = nullptr;
  work->edges = nullptr;
  work->ranges = nullptr;
  work->quads = nullptr;
  return 1;
}

namespace {

void FaceNormal(const float* verts, uint32_t a, uint32_t b, uint32_t c, float* out) {
  const float* A = verts + a;
  const float* B = verts + b;
  const float* C = verts + c;
  const float u[3] = {C[0] - B[0], C[1] - B[1], C[2] - B[2]};
  const float v[3] = {A[0] - B[0], A[1] - B[1], A[2] - B[2]};
  _D3DVECTOR3 n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  mxVoidUnitVector(&n);
  out[0] = n.x;
  out[1] = n.y;
  out[2] = n.z;
}

int32_t AddFace(PreShadowVolumeInfo* edges, int32_t first, int32_t count, const float* verts, uint32_t a,
                uint32_t b, uint32_t c) {
  float n[3];
  FaceNormal(verts, a, b, c, n);
  count = AddEdge_Triangle(edges, first, count, verts, a, b, n);
  count = AddEdge_Triangle(edges, first, count, verts, b, c, n);
  return AddEdge_Triangle(edges, first, count, verts, c, a, n);
}

}  // namespace

int32_t precalc_shadow_volume(SHADOWWORK* work) {
  ShadowModel model;
  if (!work->object || !work->edges || !ShadowModelOpen(&model, work->object, 0)) return 1;
  int32_t count = 0;
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    const ShadowMesh& mesh = model.meshes[m];
    const int32_t first = count;
    for (const ShadowPrimitive& p : mesh.primitives) {
      auto vtx = [&](uint32_t position) { return (uint32_t(mesh.indices[position]) + p.base) * mesh.stride; };
      for (uint32_t k = 0; k < p.count; ++k) {
        if (p.type == 5) {
          const uint32_t at = p.start + 3 * k;
          count = AddFace(work->edges, first, count, mesh.verts, vtx(at), vtx(at + 1), vtx(at + 2));
          continue;
        }
        const uint32_t a = vtx(p.start + k);
        uint32_t pv = vtx(p.start + k + 1), qv = vtx(p.start + k + 2);
        if (k & 1) std::swap(pv, qv);
        // A repeated vertex joins two strips: no face, no edges.
        if (a == pv || pv == qv || a == qv) continue;
        // The strip's face normal is (q - p) x (a - p): the same as a list face a, p, q.
        count = AddFace(work->edges, first, count, mesh.verts, a, pv, qv);
      }
    }
    work->ranges[2 * m] = first;
    work->ranges[2 * m + 1] = count;
  }
  return 1;
}

int32_t AddEdge_Triangle(PreShadowVolumeInfo* edges, int32_t first, int32_t count, const float* verts,
                         uint32_t from, uint32_t to, const float* normal) {
  for (int32_t i = first; i < count; ++i) {
    PreShadowVolumeInfo& e = edges[i];
    if (std::memcmp(verts + e.vtx0, verts + to, 12) != 0 || std::memcmp(verts + e.vtx1, verts + from, 12) != 0)
      continue;
    if (e.shared) break;
    e.shared = 1;
    std::memcpy(e.normal1, normal, sizeof(e.normal1));
    return count;
  }
  PreShadowVolumeInfo& e = edges[count];
  std::memset(&e, 0, sizeof(e));
  e.vtx0 = from;
  e.vtx1 = to;
  std::memcpy(e.normal0, normal, sizeof(e.normal0));
  return count + 1;
}

// ---------------------------------------------------------------------------------------------
// 4. The frame
// ---------------------------------------------------------------------------------------------

int32_t CalcTriangle(const float* verts, const PreShadowVolumeInfo* e, const _D3DVECTOR3* L, float* out) {
  const float* n0 = e->normal0;
  const float* n1 = e->normal1;
  const bool lit0 = n0[0] * L->x + n0[1] * L->y + n0[2] * L->z >= 0.0f;
  const bool lit1 = n1[0] * L->x + n1[1] * L->y + n1[2] * L->z >= 0.0f;
  const float* A = verts + e->vtx0;
  const float* B = verts + e->vtx1;
  if (e->shared) {
    if (lit0 == lit1) return 0;
    if (lit1) std::swap(A, B);
  } else if (!lit0) {
    return 0;
  }
  const float l[3] = {L->x, L->y, L->z};
  for (int i = 0; i < 3; ++i) {
    out[i] = A[i];
    out[3 + i] = B[i];
    out[6 + i] = B[i] - l[i];
    out[9 + i] = A[i] - l[i];
  }
  return 1;
}

void Create_PrecalcShadowVolume(SHADOWWORK* work, const _D3DVECTOR3* L) {
  work->quad_vtx = 0;
  if (!work->object || !work->edges) return;
  // The model was checked when the volume was built: here only its vertex data is read.
  int32_t quads = 0;
  const int32_t meshes = ShadowMeshCount(work->object);
  for (int32_t m = 0; m < meshes; ++m) {
    const float* verts = ShadowMeshVertices(work->object, m);
    for (int32_t i = work->ranges[2 * m]; i < work->ranges[2 * m + 1]; ++i)
      quads += CalcTriangle(verts, &work->edges[i], L, work->quads + 12 * quads);
  }
  work->quad_vtx = 4 * quads;
}

namespace {

// Switches 2D texturing off on units 0 to 3 (and cube maps) and tells which units had it on.
unsigned TexturingOff() {
  unsigned on = 0;
  for (int unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    if (glIsEnabled(GL_TEXTURE_2D)) on |= 1u << unit;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
  }
  glActiveTexture(GL_TEXTURE0);
  return on;
}

void TexturingBack(unsigned on) {
  for (int unit = 0; unit < 4; ++unit) {
    if (!(on & (1u << unit))) continue;
    glActiveTexture(GL_TEXTURE0 + unit);
    glEnable(GL_TEXTURE_2D);
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace

void DrawShadowVolume_Stencil(SHADOWWORK* work, const _D3DVECTOR3* dir) {
  if (!work->object || !work->edges) return;
  // The light into the model's frame: the inverse of the current rotation.
  _D3DVECTOR3 L = {dir->x * -25.0f, dir->y * -25.0f, dir->z * -25.0f};
  _D3DMATRIX rot;
  mxGetMatrix33on44(&rot);
  mxPushMatrix();
  mxLoadMatrix(&rot);
  mxCalcInvertVector(&L, &L);
  mxPopMatrix();
  Create_PrecalcShadowVolume(work, &L);
  const unsigned on = TexturingOff();
  RenderShadow(work);
  TexturingBack(on);
  SetDefaultRenderState();
  if (++work->frame >= work->period) work->frame = 0;
}

void RenderShadow(SHADOWWORK* work) {
  if (work->quad_vtx < 1 || !g_sv_VertexShader) return;
  SetDefaultRenderState();
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_FALSE);
  glEnable(GL_STENCIL_TEST);
  glShadeModel(GL_FLAT);
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilMask(0xFF);
  glDisable(GL_ALPHA_TEST);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  mxSetTransform(6);
  mxSetD3DTransform(6);
  glEnable(GL_VERTEX_PROGRAM_NV);
  glBindProgramNV(GL_VERTEX_PROGRAM_NV, g_sv_VertexShader);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, work->quads);
  glEnable(GL_CULL_FACE);
  // Front faces count up, back faces down: what lies inside the volume keeps a count above 0.
  glCullFace(GL_FRONT);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  glDrawArrays(GL_QUADS, 0, work->quad_vtx);
  glCullFace(GL_BACK);
  glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
  glDrawArrays(GL_QUADS, 0, work->quad_vtx);
  glDisableClientState(GL_VERTEX_ARRAY);
  glShadeModel(GL_SMOOTH);
  glPopAttrib();
  vsResetLoadManagement();
}

void DrawShadowVolume_Color(SHADOWWORK* work) {
  const unsigned on = TexturingOff();
  DrawShadowStencil(work);
  TexturingBack(on);
  SetDefaultRenderState();
}

void DrawShadowStencil(SHADOWWORK* work) {
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glStencilFunc(GL_LESS, 0, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  // The fixed pipeline draws the strip: no program of the scene may stay bound over it.
  glDisable(GL_VERTEX_PROGRAM_NV);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  // The mirror's view and projection on the matrix stack, OpenGL's own on its stacks.
  const _D3DMATRIX gl_view = info_stack.view, gl_world = info_stack.world;
  mxPushUnitMatrix();
  mxPushTransform(0);
  mxPushTransform(1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  mxSetTransform(6);
  mxSetD3DTransform(6);
  mxSetTransform(0);
  mxSetD3DTransform(0);
  // The strip's 800 x 480 space stretched over the screen in every build.
  mxOrtho(0, kDarkSpaceW, 0, kDarkSpaceH, 0, -1);
  mxSetTransform(1);
  mxSetD3DTransform(1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(4, GL_FLOAT, sizeof(ShadowDarkVertex), &work->dark_vtx[0].x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ShadowDarkVertex), work->dark_vtx[0].colour);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  mxPopTransform(1);
  mxPopTransform(0);
  mxPopMatrix();
  // The next draw whose world is the identity must not see the strip's camera.
  vsSetWorldMatrix(vsGetTransform(VSM_WORLD));
  info_stack.view = gl_view;
  info_stack.world = gl_world;
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopAttrib();
  vsResetLoadManagement();
}

void DrawShadowStencil_eraseBegin() {
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilMask(0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
}

void DrawShadowStencil_eraseEnd() { glDisable(GL_STENCIL_TEST); }

// ---------------------------------------------------------------------------------------------
// 5. Start-up
// ---------------------------------------------------------------------------------------------

namespace {

void PredrawShadowProgram() {
  WarmUpTarget t;
  WarmUpTargetBegin(&t, kScreenWidth, kScreenHeight);
  glEnable(GL_VERTEX_PROGRAM_NV);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDepthMask(GL_FALSE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glBindProgramNV(GL_VERTEX_PROGRAM_NV, g_sv_VertexShader);
  glBegin(GL_QUADS);
  glVertex4f(-0.9f, -0.9f, 0.0f, 1.0f);
  glVertex4f(0.9f, -0.9f, 0.0f, 1.0f);
  glVertex4f(0.9f, 0.9f, 0.0f, 1.0f);
  glVertex4f(-0.9f, 0.9f, 0.0f, 1.0f);
  glEnd();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glFlush();
  WarmUpTargetEnd(&t);
}

}  // namespace

void InitShadowVolume() {
  static const char kPath[] = "./shader/vs/vs_shadow.vp";
  g_sv_VertexShader = GlVertexShader_createFromAsmFile(kPath);
  if (!g_sv_VertexShader) {
    std::printf("InitShadowVolume: %s not loaded; shadow volumes are off\n", kPath);
    return;
  }
  // One draw before play so the driver compiles the program then.
  WarmUpNowOrLater(PredrawShadowProgram);
}

void FinishShadowVolume() {}
