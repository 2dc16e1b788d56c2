// Materials and texture-stage state.
//
// Sections:
//   1. tables and module state
//   2. environment-cube matrix and polygon offset
//   3. attribute differences (material words, texture words)
//   4. start-up and batches
//   5. one material for one primitive group
#include "render/dx_material.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "course/course.h"
#include "platform/gl/nvgl.h"
#include "render/draw_queue.h"
#include "render/dx_blend.h"
#include "render/glFragmentShader.h"
#include "render/ps_combiner.h"
#include "render/ps_select.h"
#include "render/scene_effect.h"
#include "render/vs_const.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"

// ---------------------------------------------------------------------------------------------
// 1. Tables and module state
// ---------------------------------------------------------------------------------------------

const uint32_t d3d_texblend_tbl[13] = {
    D3DTOP_MODULATE,         D3DTOP_ADD,         D3DTOP_SUBTRACT,
    D3DTOP_ADDSIGNED,        D3DTOP_ADDSMOOTH,   D3DTOP_BLENDDIFFUSEALPHA,
    D3DTOP_BLENDTEXTUREALPHA, D3DTOP_BLENDFACTORALPHA, D3DTOP_BLENDCURRENTALPHA,
    D3DTOP_MODULATE2X,       D3DTOP_MODULATE4X,  D3DTOP_ADDSIGNED2X,
    D3DTOP_SELECTARG1,
};

// Indexed by a material's addressing code. Entry 0 means "leave the wrap mode alone" and is
// skipped by vkx_setGlTextureAddressingMode.
const uint32_t texAddrTbl[6] = {0, GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER,
                                GL_CLAMP};

#define FILTER_ROW_POINT                                                                           \
  { GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST_MIPMAP_LINEAR, 0, 0 }
#define FILTER_ROW_LINEAR                                                                          \
  { GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, 0, 0 }
// The row is the filter code and the column the mipmap code. Column 0 also serves as the
// magnification filter, so it must hold a filter without mipmaps. Filter 2 with mipmap 1 gives
// GL_LINEAR_MIPMAP_NEAREST for minification and GL_LINEAR for magnification; a 0 leaves the
// parameter unchanged.
const uint32_t gl_filter_tbl[6][6] = {
    {0, 0, 0, 0, 0, 0}, FILTER_ROW_POINT,  FILTER_ROW_LINEAR,
    FILTER_ROW_LINEAR,  FILTER_ROW_LINEAR, FILTER_ROW_LINEAR,
};
#undef FILTER_ROW_POINT
#undef FILTER_ROW_LINEAR

namespace {
D3DXMATRIX MakeMatrix(const float (&v)[16]) {
  D3DXMATRIX m;
  std::memcpy(m.m, v, sizeof(v));
  return m;
}
D3DXMATRIX Identity() {
  return MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}
}  // namespace

// Maps a normal's x and y from -1..1 to texture coordinates 0..1, the last row adding the half:
// (0, 0, 1) lands in the centre at (0.5, 0.5) and (1, 0, 0) at (1, 0.5).
const D3DXMATRIX mat_envmap_shpere = MakeMatrix({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 0});

namespace {

// Bits of a TexAttrib word.
constexpr uint32_t kTexFlagsMask = 0x000003FF;
constexpr uint32_t kTexSamplerMask = 0x001FFC00;  // addressing, filter, mipmap
// Five bits wide, so it can hold 31, which is none of the 13 codes of d3d_texblend_tbl. That value
// is written into the remembered words to make the next material's blend code count as changed.
constexpr uint32_t kTexBlendMask = 0x03E00000;
constexpr uint32_t kTexBlendShift = 21;
// Flag bits and blend code are zero here, so a stage in this state simply modulates.
constexpr uint32_t kTexDefault = 0x00022400;
constexpr uint32_t kCubeGeneration = 0x30000;  // camera-space reflection vector
constexpr uint32_t kSphereGeneration = 0x10000;  // camera-space normal

constexpr uint32_t kFormatCube = 4;
// Marks a texture whose addressing and filter have not been sent yet; SetMaterialStructure clears
// the bits when it first binds the texture.
constexpr uint32_t kFormatFresh = 3;

// The variables from here on remember what was last sent, so that only differences go out. Code
// that changes the same state elsewhere must reset them or restore the state. All bits set means
// that nothing is known yet.
uint32_t st_prevMatAttribute = 0xFFFFFFFF;
uint32_t st_prevTexAttribute[4];
// Holds either a full texture id or one of the kTexIdx markers, which make the stage compare as
// different or record who occupies it.
int32_t st_prevTexIdx[4] = {kTexIdxNone, kTexIdxNone, kTexIdxNone, kTexIdxNone};
// -1 stands for no material yet; -2 is set by the bump-dot shader and makes the next material be
// sent with vsSetMaterial's second argument true.
int32_t st_prevMaterialIdx = -1;
const XMTOBJECT* st_prevObject = nullptr;
// The 2D texture found on unit 3 at the start of a batch, put back when a shader's cube map leaves
// that unit.
GLint st_TexHandleSave = 0;
// The base offset of the current pass; a material's own depth bias is added to it and never stored
// here.
float st_offsetSlope = 0;
float st_offsetBias = 0;
D3DTexture st_NormalCubeMapTexture;
D3DXMATRIX mat_inv_view = Identity();
D3DXMATRIX mat_inv_stage = Identity();
D3DXMATRIX mat_envmap_cube = Identity();

void BindUnitTexture(int unit, GLenum target, GLuint name) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(target, name);
}

// The stage argument is unused: the calls act on the active unit, so the caller must select it
// first.
void UnbindStage(int) {
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

// The stage looks up the environment cube map with camera-space reflection vectors.
void CubeGeneration(int stage) {
  vsSetTransform(D3DTS_TEXTURE0 + stage, &mat_envmap_cube);
  vsSetTexCoordIndex(stage, kCubeGeneration);
  // A cube map is looked up by a direction, so three coordinates are needed.
  vsSetTextureTransformFlags(stage, D3DTTFF_COUNT3);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Environment-cube matrix and polygon offset
// ---------------------------------------------------------------------------------------------

namespace {
// Combines the inverse view and inverse stage matrices into the one that turns camera-space
// reflection vectors into cube-map directions. Both setters call it, so it does not matter which
// of them runs first.
void RecalcEnvCube() {
  D3DXMATRIX p;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += mat_inv_view.m[r][k] * mat_inv_stage.m[k][c];
      p.m[r][c] = s;
    }
  // Turns the z of the result round: with both inputs at identity, (0, 0, 1) becomes (0, 0, -1).
  for (int r = 0; r < 3; ++r) p.m[r][2] = -p.m[r][2];
  // Directions have no position, so the translation is dropped; otherwise moving the camera would
  // shift the reflections.
  p.m[3][0] = p.m[3][1] = p.m[3][2] = 0;
  mat_envmap_cube = p;
}
}  // namespace

// Expects the inverse of the view matrix, not the view matrix itself.
void SetViewMatrixEnvCube(const _D3DMATRIX* inverse_view) {
  std::memcpy(&mat_inv_view, inverse_view, sizeof(_D3DMATRIX));
  RecalcEnvCube();
}

// Only environment 1 takes the stage's matrix into account. The inverse is computed at the moment
// of the call, so it must be called again after that matrix changes.
void SetStageMatrixEnvCube(int env) {
  if (env == 1)
    D3DXMatrixInverse(&mat_inv_stage, nullptr, GetStageDispMatrix());
  else
    mat_inv_stage = Identity();
  RecalcEnvCube();
}

const D3DXMATRIX* GetEnvCubeMatrix() { return &mat_envmap_cube; }

// Also remembers the values, because ChangeMatAttribute works out a material's offset relative to
// them.
void vkx_setPolygonOffset(float slope, float bias) {
  st_offsetSlope = slope;
  st_offsetBias = bias;
  glPolygonOffset(slope, bias);
}

void vkx_restorePolygonOffset() { glPolygonOffset(st_offsetSlope, st_offsetBias); }

// ---------------------------------------------------------------------------------------------
// 3. Attribute differences
// ---------------------------------------------------------------------------------------------

void vkx_setGlTextureAddressingMode(uint32_t target, uint32_t pname, uint32_t addr) {
  // Code 0 names no wrap mode: handing 0 to OpenGL would only raise an error.
  const uint32_t mode = addr < 6 ? texAddrTbl[addr] : 0;
  if (mode != 0) glTexParameteri(target, pname, static_cast<GLint>(mode));
}

void vkx_setGlTextureFilter(uint32_t target, uint32_t filter, uint32_t mipmap) {
  // A code outside the table changes neither filter.
  if (filter >= 6 || mipmap >= 6) return;
  const uint32_t min = gl_filter_tbl[filter][mipmap];
  // OpenGL accepts no mipmap filter for magnification, hence the fixed column 0.
  const uint32_t mag = gl_filter_tbl[filter][0];
  if (min != 0) glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
  if (mag != 0) glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag));
}

// Sends only the states whose bits are set in changed, taking their values from attrib. It reads
// the previous shader from st_prevMatAttribute, so the caller must store the new word after this
// call and not before.
void ChangeMatAttribute(uint32_t changed, uint32_t attrib, XMTSET* set, const MaterialList* material) {
  MatAttrib a;
  a.word = attrib;
  if (changed & M_MA_SPECULAR)
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, (attrib & M_MA_SPECULAR) ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
  if (changed & M_MA_DOUBLESIDE) {
    if (attrib & M_MA_DOUBLESIDE)
      glDisable(GL_CULL_FACE);
    else
      glEnable(GL_CULL_FACE);
  }
  if (changed & M_MA_DOUBLESIDE_LIGHTING)
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, (attrib & M_MA_DOUBLESIDE_LIGHTING) ? 1 : 0);
  if (changed & M_MA_ZBIAS) {
    // A bias of 2 gives 0.4 less slope and 2.4 less bias than the pass's base offset, which pulls
    // the surface towards the viewer. A material without the flag returns to the plain base.
    const float z = (attrib & M_MA_ZBIAS) ? static_cast<float>(a.zbias) : 0.0f;
    glPolygonOffset(st_offsetSlope - 0.2f * z, st_offsetBias - 1.2f * z);
  }
  // The low byte has been dealt with above; blend factors, shader and reflection type are only
  // looked at when one of the upper 24 bits changed.
  if ((changed & 0xFFFFFF00u) == 0) return;

  SetAlphaBlendState(a.src_blend_factor, a.dst_blend_factor, a.blend_operation);

  MatAttrib changed_bits;
  changed_bits.word = changed;
  if (changed_bits.pixelshader) {
    MatAttrib prev;
    prev.word = st_prevMatAttribute;
    // With no known earlier word there is no shader to undo.
    if (st_prevMatAttribute != 0xFFFFFFFF) {
      // Leaving a bump shader gives unit 3 its 2D texture back and marks the stages the shader had
      // taken over, so the loop in SetMaterialStructure binds their textures again.
      if (prev.pixelshader == B_PS_BUMPDOTMAP) {
        BindUnitTexture(3, GL_TEXTURE_2D, st_TexHandleSave);
        for (int32_t& t : st_prevTexIdx) t = kTexIdxRebind;
      } else if (prev.pixelshader == B_PS_BUMPCUBEMAP) {
        vsSetTextureTransformFlags(1, D3DTTFF_DISABLE);
        BindUnitTexture(3, GL_TEXTURE_2D, st_TexHandleSave);
        st_prevTexIdx[0] = st_prevTexIdx[1] = st_prevTexIdx[3] = kTexIdxRebind;
      }
    }
    // The request goes in before the stages are set up; SetMaterialStructure calls
    // psSetPixelShader once they are done.
    psSetPixelShaderRequest(a.pixelshader);
    if (a.pixelshader == B_PS_BUMPDOTMAP) {
      BindUnitTexture(2, GL_TEXTURE_CUBE_MAP, st_NormalCubeMapTexture.Lock);
      BindUnitTexture(3, GL_TEXTURE_CUBE_MAP, st_NormalCubeMapTexture.Lock);
      // Matches no colour index, so vsSetMaterial is called for this material even if its colour
      // was the last one sent.
      st_prevMaterialIdx = -2;
      // Stage 2 is recorded as empty on purpose: a material without a third texture then skips the
      // unbinding in SetMaterialStructure, which would remove the cube map just bound.
      st_prevTexIdx[2] = kTexIdxNone;
      st_prevTexIdx[3] = kTexIdxPixelShaderCube;
    } else if (a.pixelshader == B_PS_BUMPCUBEMAP) {
      vsSetTransform(D3DTS_TEXTURE1, &mat_envmap_cube);
      vsSetTexCoordIndex(1, kCubeGeneration);
      vsSetTextureTransformFlags(1, D3DTTFF_COUNT3);
      // The fourth texture slot holds the cube map. The stage loop covers only slots 0 to 2, so it
      // has to be bound here; without a set, a material or a valid index, texture 0 is bound
      // instead.
      const int32_t index = material ? material->texture[3].index : -1;
      const D3DTexture* cube =
          (set && index >= 0 && set->texture_array) ? get_model_texture(xmtMakeId(GetXmtsetIndex(set), index))
                                                    : nullptr;
      BindUnitTexture(3, GL_TEXTURE_CUBE_MAP, cube ? cube->Lock : 0);
      if (cube) {
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      }
      // Recorded as empty for the same reason as above: the empty-stage branch would otherwise
      // switch off the texture transform set a few lines earlier.
      st_prevTexIdx[1] = kTexIdxNone;
      st_prevTexIdx[3] = kTexIdxPixelShaderCube;
    }
  }
  if (changed_bits.ftype) Envmap_SetReflectFactorToShader(a.ftype);
}

void ChangeTexAttribute(int stage, uint32_t changed, uint32_t attrib, const MatTexInfo* texinfo,
                        uint32_t target) {
  (void)texinfo;
  TexAttrib a;
  a.word = attrib;
  // Blend codes beyond the table fall back to modulate.
  const int op = a.blend < 13 ? static_cast<int>(d3d_texblend_tbl[a.blend]) : static_cast<int>(D3DTOP_MODULATE);

  if (changed & kTexFlagsMask) {
    // Flags that have just gone off are undone before the new ones are set. The other way round,
    // changing from a sphere map to a cube map would reset the coordinates the cube map had just
    // been given.
    const uint32_t cleared = changed & ~attrib;
    if (cleared & M_TA_COMBINE_BUMPSPHEREMAP) {
      psSetTextureColorOp(stage, op);
      psSetTextureAlphaOp(stage, D3DTOP_MODULATE);
    }
    if (cleared & M_TA_SPECULARMAP) psSetTextureColorOp(stage, op);
    if (cleared & (M_TA_ENVMAP_LIGHTING | M_TA_ENVMAP_SPHERE | M_TA_ENVMAP_CUBE | M_TA_FRESNEL)) {
      psSetTextureColorOp(stage, op);
      psSetTextureAlphaOp(stage, D3DTOP_MODULATE);
      // Returns from generated coordinates to the set named by the material.
      vsSetTexCoordIndex(stage, a.coord_index);
      vsSetTextureTransformFlags(stage, D3DTTFF_DISABLE);
    }
    const uint32_t s = static_cast<uint32_t>(stage);
    if (attrib & M_TA_ENVMAP_SPHERE) {
      vsSetTransform(D3DTS_TEXTURE0 + stage, &mat_envmap_shpere);
      vsSetTexCoordIndex(stage, kSphereGeneration);
      vsSetTextureTransformFlags(stage, D3DTTFF_COUNT2);
      psSetTextureColorOp(stage, D3DTOP_BLENDTEXTUREALPHA);
      psSetTextureAlphaOp(stage, D3DTOP_SELECTARG2);
    }
    if (attrib & M_TA_ENVMAP_CUBE) {
      CubeGeneration(stage);
      psSetTextureColorOp(stage, D3DTOP_BLENDTEXTUREALPHA);
      psSetTextureAlphaOp(stage, D3DTOP_SELECTARG2);
    }
    if (attrib & M_TA_FRESNEL) {
      CubeGeneration(stage);
      // The stage enters the word as s + 8: stage 0 gives 0x15203518 and stage 1 gives 0x15203519.
      // The other custom words that contain s follow the same rule, some of them in the top byte.
      psSetCustomColorOp(stage, (s + 8) | 0x15203510u, 0xD00);
      if (stage == 0) {
        psAddCustomColorOp(stage, 0x080D0420u, 0xC00);
        psAddCustomColorOp(stage, 0, 0x50);
        psSetTextureAlphaOp(stage, D3DTOP_SELECTARG2);
      } else {
        psAddCustomColorOp(stage, ((s + 8) << 24) | 0x000D0C20u, 0xC00);
        psAddCustomColorOp(stage, 0x05080000u, 0x50);
        psAddCustomColorOp(stage, 0x05380000u, 0x20050);
        psSetCustomAlphaOp(stage, 0x14301010u, 0xC0);
      }
    }
    if (attrib & M_TA_ENVMAP_LIGHTING) {
      CubeGeneration(stage);
      psSetCustomColorOp(stage, stage == 0 ? 0x04201408u : (0x0C201C00u | (s + 8)), 0xC00);
      psSetTextureAlphaOp(stage, D3DTOP_SELECTARG1);
    }
    if (attrib & M_TA_SPECULARMAP) {
      psSetCustomColorOp(stage, ((s + 8) << 24) | 0x00050000u, 0x50);
      psSetTextureAlphaOp(stage, D3DTOP_MODULATE);
    }
  }

  // Here a non-zero field only says that the field differs from before; the value to apply is read
  // from a.
  TexAttrib c;
  c.word = changed;
  constexpr uint32_t kOwnOps = M_TA_SPECULARMAP | M_TA_ENVMAP_LIGHTING | M_TA_ENVMAP_SPHERE | M_TA_ENVMAP_CUBE |
                               M_TA_COMBINE_BUMPSPHEREMAP | M_TA_FRESNEL;
  constexpr uint32_t kOwnCoords = M_TA_ENVMAP_LIGHTING | M_TA_ENVMAP_SPHERE | M_TA_ENVMAP_CUBE | M_TA_FRESNEL;
  // Stages with one of these flags do not take their operations from the blend code. A
  // sphere-mapped stage, for example, keeps D3DTOP_BLENDTEXTUREALPHA even when the blend code
  // changes.
  if (c.blend && !(attrib & kOwnOps)) {
    psSetTextureColorOp(stage, op);
    psSetTextureAlphaOp(stage, D3DTOP_MODULATE);
  }
  if (c.addr_u) vkx_setGlTextureAddressingMode(target, GL_TEXTURE_WRAP_S, a.addr_u);
  if (c.addr_v) vkx_setGlTextureAddressingMode(target, GL_TEXTURE_WRAP_T, a.addr_v);
  // The minification filter depends on both codes, so a change in either sends the pair.
  if (c.filter || c.mipmap) vkx_setGlTextureFilter(target, a.filter, a.mipmap);
  // Environment-mapped stages generate their coordinates, and setting the material's index would
  // replace them.
  if (c.coord_index && !(attrib & kOwnCoords)) vsSetTexCoordIndex(stage, a.coord_index);
}

// ---------------------------------------------------------------------------------------------
// 4. Start-up and batches
// ---------------------------------------------------------------------------------------------

void InitObjectMaterial() {
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  for (int unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    // Prepares all four units to multiply their texture with the result of the unit before, for
    // colour and alpha alike.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    UnbindStage(unit);
  }
  psInitPixelShader();
  std::memset(&st_NormalCubeMapTexture, 0, sizeof(st_NormalCubeMapTexture));
  psCreateNormalCubeMap(64, &st_NormalCubeMapTexture);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_CUBE_MAP, st_NormalCubeMapTexture.Lock);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The filter and wrap settings belong to the texture object, so they last after it is unbound.
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glActiveTexture(GL_TEXTURE0);
  st_prevMatAttribute = 0xFFFFFFFF;
  SetDefaultRenderState();
  mat_inv_view = Identity();
  mat_inv_stage = Identity();
  mat_envmap_cube = Identity();
}

void SetDefaultRenderState() {
  SetDefaultAlphaState();
  ApplyAlphaRenderState(AC_OPAQUE);
  // Records the word that the next line applies. Passing all bits as changed sends every state,
  // whatever was set before.
  st_prevMatAttribute = 0;
  ChangeMatAttribute(0xFFFFFFFF, 0, nullptr, nullptr);
  for (int stage = 0; stage < 3; ++stage) {
    st_prevTexAttribute[stage] = kTexDefault;
    glActiveTexture(GL_TEXTURE0 + stage);
    // 0xFFE003FF is every bit outside kTexSamplerMask: addressing and filter belong to a texture
    // object, and no material texture has been chosen here.
    ChangeTexAttribute(stage, 0xFFE003FF, kTexDefault, nullptr, GL_TEXTURE_2D);
  }
  glActiveTexture(GL_TEXTURE0);
}

// Opens a batch: forgets textures and material, since other drawing may have changed them in
// between. It must come before the first SetMaterialStructure, and End_MaterialProcessing closes
// the batch.
void Begin_MaterialProcessing() {
  glActiveTexture(GL_TEXTURE3);
  // The query answers for the active unit, so unit 3 has to be selected first.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &st_TexHandleSave);
  for (int s = 0; s < 4; ++s) {
    st_prevTexIdx[s] = kTexIdxRebind;
    // Forces the blend operations out again: a material with blend code 0 now differs by 31 and no
    // longer by 0.
    st_prevTexAttribute[s] = (st_prevTexAttribute[s] & ~kTexBlendMask) | (31u << kTexBlendShift);
  }
  st_prevMaterialIdx = -1;
  st_prevObject = nullptr;
  // Face culling is sent from the remembered word directly, because the next material may carry
  // the same word and would then send nothing.
  if (st_prevMatAttribute != 0xFFFFFFFF && (st_prevMatAttribute & M_MA_DOUBLESIDE))
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
  psSetConstructionRequest();
}

void End_MaterialProcessing() {
  for (int stage = 0; stage < 3; ++stage) {
    // Only stages that hold a real texture id need clearing.
    if (st_prevTexIdx[stage] < 0) continue;
    glActiveTexture(GL_TEXTURE0 + stage);
    UnbindStage(stage);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    psSetTextureMode(stage, 0);
  }
  if (st_prevTexIdx[3] >= 0) BindUnitTexture(3, GL_TEXTURE_2D, st_TexHandleSave);
  glActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------------------------------------
// 5. One material for one primitive group
// ---------------------------------------------------------------------------------------------

namespace {

// The texture of a stage after the draw's replacement table: rows of {id, replacement per
// variant}, ended by a null row; a replacement of -1 keeps the material's texture.
D3DTexture* StageTexture(const TDrawEntry* entry, uint32_t* id) {
  D3DTexture* tex = get_model_texture(*id);
  // Variant 0 keeps the material's own texture, since column 0 of a row holds the id to match.
  if (entry->textures && entry->variant > 0) {
    for (const uint32_t* const* row = entry->textures; *row; ++row) {
      if ((*row)[0] != *id) continue;
      // The variant is the column: variant 2 reads the third word. A row carries no length, so it
      // must have a word for every variant in use.
      const uint32_t repl = (*row)[entry->variant];
      if (repl != 0xFFFFFFFF) {
        *id = repl;
        // The caller's id changes along with the texture, so the remembered index tells the
        // replacement from the original.
        tex = get_model_texture(repl);
      }
      // The first matching row decides, even when its entry is -1.
      break;
    }
  }
  return tex;
}

}  // namespace

// Makes one material current by comparing it with what was last sent: first the material word,
// then stages 0 to 2, then shader and colours. The order matters, because a shader change in the
// first step may mark stages for rebinding or claim them for its cube maps before the loop looks
// at them.
void SetMaterialStructure(const TDrawEntry* entry, int32_t material_index) {
  const XMTOBJECT* obj = entry->object;
  const MaterialList* material = &obj->materials[material_index];
  const uint32_t attrib = material->attrib.word;
  if (attrib != st_prevMatAttribute) {
    ChangeMatAttribute(attrib ^ st_prevMatAttribute, attrib, entry->set, material);
    st_prevMatAttribute = attrib;
  }

  float bump_depth = 0;
  bool bump = false;
  for (int stage = 0; stage < 3; ++stage) {
    const MatTexInfo* ti = &material->texture[stage];
    glActiveTexture(GL_TEXTURE0 + stage);
    if (stage == kCloudCoverStage && CloudCoverHoldsStage()) {
      // While a pass carries the cloud cover, stage 2 is the cover's: clearing it for a material
      // without a third texture (or binding a material's third texture) would take the cover off
      // at the first draw of the pass. A batch start or a reset of the stages marks it for setting
      // up again.
      if (st_prevTexIdx[stage] != kTexIdxCloudCover) {
        st_prevTexIdx[stage] = kTexIdxCloudCover;
        RestoreCloudCover();
        // With flags zeroed and blend 31, the next material that owns this stage again has its
        // flags and blend operations sent in full.
        st_prevTexAttribute[stage] = (st_prevTexAttribute[stage] & ~kTexFlagsMask & ~kTexBlendMask) |
                                     (31u << kTexBlendShift);
      }
      continue;
    }
    // The upper half comes from the drawn object's id and the lower half from the material: entry
    // id 0x00050002 with texture index 7 gives 0x00050007.
    uint32_t id = (entry->id & 0xFFFF0000u) | (static_cast<uint32_t>(ti->index) & 0xFFFF);
    D3DTexture* tex = ti->index >= 0 ? StageTexture(entry, &id) : nullptr;
    if (!tex) {
      // No texture, or one whose set has not made it (yet): the stage passes the previous one on.
      if (st_prevTexIdx[stage] != kTexIdxNone) {
        st_prevTexIdx[stage] = kTexIdxNone;
        UnbindStage(stage);
        psSetTextureMode(stage, 0);
        psSetTextureColorOp(stage, D3DTOP_SELECTARG2);
        psSetTextureAlphaOp(stage, D3DTOP_SELECTARG2);
        vsSetTextureTransformFlags(stage, D3DTTFF_DISABLE);
        st_prevTexAttribute[stage] = (st_prevTexAttribute[stage] & ~kTexFlagsMask & ~kTexBlendMask) |
                                     (31u << kTexBlendShift);
      }
      continue;
    }
    const bool cube = (tex->Format & kFormatCube) != 0;
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    bool fresh = false;
    if (static_cast<int32_t>(id) != st_prevTexIdx[stage]) {
      st_prevTexIdx[stage] = static_cast<int32_t>(id);
      psSetTextureMode(stage, cube ? 3 : 1);
      glBindTexture(target, tex->Lock);
      if (tex->Format & kFormatFresh) {
        tex->Format &= ~kFormatFresh;
        fresh = true;
      }
    }
    // The bias belongs to the texture unit and is not part of the remembered word, so it is sent
    // for each textured stage.
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, ti->mipmap_bias);
    uint32_t changed = ti->attrib.word ^ st_prevTexAttribute[stage];
    // OpenGL keeps addressing and filter in the texture object, so they are sent only when a
    // texture is fresh. After that the bits are dropped from the comparison, and the material that
    // binds a texture first decides its sampling.
    if (fresh)
      changed |= kTexSamplerMask;
    else
      changed &= ~kTexSamplerMask;
    if (changed) {
      ChangeTexAttribute(stage, changed, ti->attrib.word, ti, target);
      // The depth is taken only when the flag has just gone on. It is sent at the end of the
      // function, after the shader has been set.
      if (changed & ti->attrib.word & M_TA_COMBINE_BUMPSPHEREMAP) {
        bump = true;
        bump_depth = ti->bump_depth;
      }
      st_prevTexAttribute[stage] = ti->attrib.word;
    }
  }

  const MaterialColor* colour = &obj->mat_colors[material->index_color];
  SetHDRPostProcessConstant(colour->intensity);
  // Comes after the loop because the texture modes and operations of all stages are settled only
  // then.
  psSetPixelShader();
  // Colour indices count within one object, so the same index in another object may mean another
  // colour; that is why the object is compared too.
  if (material->index_color != st_prevMaterialIdx || obj != st_prevObject) {
    vsSetMaterial(colour, st_prevMaterialIdx == -2);
    st_prevMaterialIdx = material->index_color;
    st_prevObject = obj;
  }
  if (bump) GlFragmentShader_setConstant4(7, bump_depth, 0, 0, bump_depth);
}

// ---------------------------------------------------------------------------------------------
// Read access
// ---------------------------------------------------------------------------------------------

uint32_t GetPrevMatAttribute() { return st_prevMatAttribute; }
// A stage outside 0 to 3 answers 0, which cannot be told from a remembered word of 0.
uint32_t GetPrevTexAttribute(int stage) { return stage >= 0 && stage < 4 ? st_prevTexAttribute[stage] : 0; }
int32_t GetPrevTexIdx(int stage) { return stage >= 0 && stage < 4 ? st_prevTexIdx[stage] : kTexIdxNone; }
const D3DTexture* GetNormalCubeMapTexture() { return &st_NormalCubeMapTexture; }
