// Materials and texture-stage state: a model material's attribute words turned into OpenGL state,
// vertex-program state and texture-combiner state, applied by differences against what was last
// applied.
//
// Sections:
//   1. tables (texture operations, wrap modes, filters)
//   2. start-up and batches
//   3. applying materials and attribute differences
//   4. environment-cube matrix and polygon offset
//   5. read access for tests
#pragma once

#include <cstdint>

#include "render/dx_math.h"

struct XMTSET;
struct XMTOBJECT;
struct MaterialList;
struct MatTexInfo;
struct TDrawEntry;
struct D3DTexture;

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

// TexAttrib `blend` (0-12) to a Direct3D texture operation.
extern const uint32_t d3d_texblend_tbl[13];
// D3DTEXTUREADDRESS (0-5) to an OpenGL wrap mode; 3 and 5 cross over on purpose.
extern const uint32_t texAddrTbl[6];
// [filter][mipmap] to an OpenGL filter; the magnification filter is column 0 of the row.
extern const uint32_t gl_filter_tbl[6][6];
extern const D3DXMATRIX mat_envmap_shpere;

// Texture transform flags as the vertex-program emulation takes them.
enum : uint32_t {
  D3DTTFF_DISABLE = 0,
  D3DTTFF_COUNT2 = 2,
  D3DTTFF_COUNT3 = 3,
};

// st_prevTexIdx markers.
enum : int32_t {
  kTexIdxNone = -1,
  kTexIdxRebind = -2,
  kTexIdxPixelShaderCube = 2147483647,
  kTexIdxCloudCover = -3,  // stage 2 carries the scene's cloud cover (see SetMaterialStructure)
};

// ---------------------------------------------------------------------------------------------
// 2. Start-up and batches
// ---------------------------------------------------------------------------------------------

void InitObjectMaterial();
void SetDefaultRenderState();
void Begin_MaterialProcessing();
void End_MaterialProcessing();

// ---------------------------------------------------------------------------------------------
// 3. Materials
// ---------------------------------------------------------------------------------------------

// Applies material number `material` of the entry's object for one primitive group.
void SetMaterialStructure(const TDrawEntry* entry, int32_t material);
void ChangeMatAttribute(uint32_t changed, uint32_t attrib, XMTSET* set, const MaterialList* material);
void ChangeTexAttribute(int stage, uint32_t changed, uint32_t attrib, const MatTexInfo* texinfo,
                        uint32_t target);
void vkx_setGlTextureAddressingMode(uint32_t target, uint32_t pname, uint32_t addr);
void vkx_setGlTextureFilter(uint32_t target, uint32_t filter, uint32_t mipmap);

// ---------------------------------------------------------------------------------------------
// 4. Environment-cube matrix and polygon offset
// ---------------------------------------------------------------------------------------------

void SetViewMatrixEnvCube(const _D3DMATRIX* inverse_view);
void SetStageMatrixEnvCube(int env);
const D3DXMATRIX* GetEnvCubeMatrix();
void vkx_setPolygonOffset(float slope, float bias);
void vkx_restorePolygonOffset();

// The reflection-factor kind of a material, handed to the environment map's programs.
void Envmap_SetReflectFactorToShader(uint32_t ftype);

// ---------------------------------------------------------------------------------------------
// 5. Read access
// ---------------------------------------------------------------------------------------------

uint32_t GetPrevMatAttribute();
uint32_t GetPrevTexAttribute(int stage);
int32_t GetPrevTexIdx(int stage);
const D3DTexture* GetNormalCubeMapTexture();
