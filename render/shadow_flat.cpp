// Flat drop shadows: a small textured strip model under each car whose vertices are dropped one by
// one onto the ground, so the shadow bends over kerbs and slopes.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "car/car.h"
#include "platform/gl/nvgl.h"
#include "render/dx_material.h"
#include "render/dx_matrix.h"
#include "render/ps_select.h"
#include "render/shadow.h"
#include "render/shadow_model.h"
#include "render/vs_const.h"
#include "render/vs_select.h"
#include "render/xmtset.h"
#include "render/xstBrg.h"

const float shadow_pera_offset = 0.05f;
float pera_shadow_vertex[kPeraShadowVertices][5];

namespace {

// The 2D bindings of units 0 to 3, filled by Begin and put back by End. There is one copy, so a
// Begin must reach its End before the next Begin.
GLint backup_texHandle[4];
bool s_told_long_mesh = false;

// Lift by ground kind: kerbs and the like (0x104) most, then 0x8008, the rest least.
float KindOffset(uint32_t mask) {
  // The first matching test wins: a mask of 0x10C also has a bit of 0x8008 but gets 0.07.
  if (mask & 0x104u) return 0.07f;
  if (mask & 0xFFFFu & 0x8008u) return 0.05f;
  return 0.03f;
}

void Begin() {
  // Saves the enable flags alone. The masks, blend function and alpha function set below are
  // outside this group, so the pop in End does not bring them back.
  glPushAttrib(GL_ENABLE_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  psSetPixelShaderRequest(7);
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);
  psSetPixelShader();
  for (int unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &backup_texHandle[unit]);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
  }
  // The loop leaves unit 3 active, so unit 0 has to be selected again before its texturing is
  // switched on.
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glEnable(GL_ALPHA_TEST);
  // 0.03137255 is 8/255, so fragments whose alpha is 8 or less out of 255 are dropped.
  glAlphaFunc(GL_GREATER, 0.03137255f);
  glEnable(GL_CULL_FACE);
}

void End() {
  // Client arrays are not covered by glPushAttrib and must be switched off by hand.
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  for (int unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(backup_texHandle[unit]));
  }
  glActiveTexture(GL_TEXTURE0);
  glPopAttrib();
  SetDefaultRenderState();
  vsResetLoadManagement();
}

// The ground under one shadow vertex, as the y the strip draws it at.
float DropVertex(const float* v, const _D3DVECTOR3* base, int32_t mode) {
  // The model's own height is discarded; only x and z choose the spot on the ground.
  _D3DVECTOR3 p = {v[0], 0.0f, v[2]};
  mxCalcPoint(&p, &p);
  // Bit 0 matches neither test in KindOffset, so modes that ask for no ground get the smallest
  // lift, 0.03.
  uint32_t mask = 1;
  if (mode == 0 || mode == 1) {
    int32_t poly = -1;
    GetYPositionProg(mode == 0 ? 256 : 1024, &p, &poly, nullptr, &mask);
  } else if (mode == 2) {
    p.y = base->y;
  }
  // The result is relative to base because the strip is drawn through the car's matrix. Ground at
  // 10.0 under a base of 10.2 with a kerb mask gives -0.2 + 0.07 + 0.05 = -0.08; mode 2 always
  // gives 0.08.
  return p.y - base->y + KindOffset(mask) + shadow_pera_offset;
}

// The texture of the mesh's material, bound unless it is the one bound last.
void BindMeshTexture(uint32_t model_id, const MaterialList& mat, int32_t* last) {
  const int32_t t = mat.texture[0].index;
  if (t == *last) return;
  *last = t;
  const D3DTexture* texture = t >= 0 ? get_model_texture(xmtMakeId(model_id >> 16, uint32_t(t))) : nullptr;
  const GLuint name = texture ? texture->Lock : 0;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

}  // namespace

void CalcPeraShadow(uint32_t model_id, const _D3DVECTOR3* base, int32_t mode, float alpha) {
  XMTSET* set = nullptr;
  XMTOBJECT* object = GetXmtObject(model_id, &set);
  // The early returns all come before Begin, so no path changes GL state without reaching End.
  if (!object || !set || !set->loaded) return;
  ShadowModel model;
  if (!ShadowModelOpen(&model, object, model_id)) return;
  mxSetTransform(6);
  mxSetD3DTransform(6);
  Begin();
  for (int32_t i = 0; i < object->header->numof_mat_colors; ++i) {
    // Alpha is replaced in a copy, which leaves the model's own colours as they were loaded.
    MaterialColor c = object->mat_colors[i];
    c.diffuse[3] = alpha;
    vsSetMaterial(&c, 1);
  }
  glEnable(GL_VERTEX_PROGRAM_NV);
  glEnableClientState(GL_VERTEX_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // -2 differs from -1 as well, so a first mesh without a texture still binds name 0.
  int32_t last_texture = -2;
  for (const ShadowMesh& mesh : model.meshes) {
    const VtxGroupInfo* g = mesh.group;
    // The strip's material is the one the group's second list starts with.
    if (g->index_mat_groups[1] >= uint32_t(object->header->numof_mat_groups)) continue;
    const int32_t material = object->mat_groups[g->index_mat_groups[1]].index_material;
    // Floats 4 and 5 are read as u and v below, so six floats is the least a vertex can have.
    if (mesh.stride < 6) continue;  // no texture coordinates after the position
    vsSelectVertexShader(object, g->index_vtxfmt, material);
    vsSetTexCoordIndex(0, 0);
    vsSetTextureTransformFlags(0, 0);
    BindMeshTexture(model_id, object->materials[material], &last_texture);
    uint32_t n = mesh.index_count;
    if (n > uint32_t(kPeraShadowVertices)) {
      if (!s_told_long_mesh)
        std::printf("CalcPeraShadow: model %08x has a mesh of %u indices; drawing its first %d\n", model_id, n,
                    kPeraShadowVertices);
      s_told_long_mesh = true;
      n = kPeraShadowVertices;
    }
    uint32_t drawn = 0;
    // ShadowModelOpen checks only the indices its primitives use, while this walks the buffer from
    // its start, so each index is tested again. The first one out of range ends the strip there.
    for (; drawn < n && mesh.indices[drawn] < mesh.vertex_count; ++drawn) {
      const float* v = mesh.verts + uint32_t(mesh.indices[drawn]) * mesh.stride;
      float* out = pera_shadow_vertex[drawn];
      out[0] = v[0];
      out[1] = DropVertex(v, base, mode);
      out[2] = v[2];
      out[3] = v[4];
      out[4] = v[5];
    }
    glVertexPointer(3, GL_FLOAT, sizeof(pera_shadow_vertex[0]), &pera_shadow_vertex[0][0]);
    glTexCoordPointer(2, GL_FLOAT, sizeof(pera_shadow_vertex[0]), &pera_shadow_vertex[0][3]);
    // GL reads the client arrays before this call returns, so the next mesh may reuse the same
    // buffer.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(drawn));
  }
  End();
}
