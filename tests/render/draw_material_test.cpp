// Materials and texture-stage state: the tables, state caching between primitive groups, wrap and
// filter modes applied once per texture, stages without a texture, and the environment-cube
// matrix.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>

#include "render/dx_material.h"
#include "render/ps_combiner.h"
#include "tests/render/draw_fixture.h"

using namespace drawfx;

namespace {

TEST(MaterialTables, WrapModesFiltersAndOperations) {
  // CLAMP and CLAMPTOEDGE cross over.
  EXPECT_EQ(texAddrTbl[1], uint32_t(GL_REPEAT));
  EXPECT_EQ(texAddrTbl[2], uint32_t(GL_MIRRORED_REPEAT));
  EXPECT_EQ(texAddrTbl[3], uint32_t(GL_CLAMP_TO_EDGE));
  EXPECT_EQ(texAddrTbl[4], uint32_t(GL_CLAMP_TO_BORDER));
  EXPECT_EQ(texAddrTbl[5], uint32_t(GL_CLAMP));
  struct Case {
    int filter, mipmap;
    uint32_t min;
  } cases[] = {{1, 0, GL_NEAREST}, {1, 1, GL_NEAREST_MIPMAP_NEAREST}, {1, 2, GL_NEAREST_MIPMAP_LINEAR},
               {2, 0, GL_LINEAR},  {2, 1, GL_LINEAR_MIPMAP_NEAREST},   {2, 2, GL_LINEAR_MIPMAP_LINEAR},
               {5, 2, GL_LINEAR_MIPMAP_LINEAR}, {0, 2, 0}};
  for (const Case& c : cases) EXPECT_EQ(gl_filter_tbl[c.filter][c.mipmap], c.min) << c.filter << "," << c.mipmap;
  EXPECT_EQ(d3d_texblend_tbl[0], uint32_t(D3DTOP_MODULATE));
  EXPECT_EQ(d3d_texblend_tbl[9], uint32_t(D3DTOP_MODULATE2X));
  EXPECT_EQ(d3d_texblend_tbl[12], uint32_t(D3DTOP_SELECTARG1));
  // Sphere map: s = 0.5 x + 0.5, t = 0.5 y + 0.5.
  EXPECT_FLOAT_EQ(mat_envmap_shpere.m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(mat_envmap_shpere.m[3][1], 0.5f);
  EXPECT_FLOAT_EQ(mat_envmap_shpere.m[2][2], 0.0f);
}

class Material : public DrawFixture {
 protected:
  TDrawEntry Entry(int object) {
    TDrawEntry e;
    std::memset(&e, 0, sizeof(e));
    e.id = Id(object);
    e.object = GetXmtObject(e.id, &e.set);
    return e;
  }
  static GLint Bound2D(int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint name = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
  }
};

TEST_F(Material, CachingBindsOnceAndAppliesSamplerStateToAFreshTexture) {
  D3DTexture* tex = get_model_texture(Id(0));
  ASSERT_NE(tex, nullptr);
  ASSERT_NE(tex->Format & 3u, 0u) << "a texture just made carries the fresh mark";
  TDrawEntry green = Entry(kGreenTested);
  TDrawEntry red = Entry(kRed);
  ASSERT_NE(green.object, nullptr);

  Begin_MaterialProcessing();
  SetMaterialStructure(&green, 0);
  EXPECT_EQ(GetPrevTexIdx(0), int32_t(Id(0)));
  EXPECT_EQ(Bound2D(0), GLint(tex->Lock));
  EXPECT_EQ(tex->Format & 3u, 0u);
  // Wrap and filter were set although the attribute word did not change them.
  glActiveTexture(GL_TEXTURE0);
  GLint wrap = 0, min = 0, mag = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(min, GL_NEAREST);
  EXPECT_EQ(mag, GL_NEAREST);

  // The same material again binds nothing: a binding changed behind its back stays.
  glBindTexture(GL_TEXTURE_2D, 0);
  const uint32_t mat_before = GetPrevMatAttribute();
  SetMaterialStructure(&green, 0);
  EXPECT_EQ(Bound2D(0), 0);
  EXPECT_EQ(GetPrevMatAttribute(), mat_before);

  // A material without a texture unbinds the stage once and passes the previous stage on.
  glBindTexture(GL_TEXTURE_2D, tex->Lock);
  SetMaterialStructure(&red, 0);
  EXPECT_EQ(GetPrevTexIdx(0), kTexIdxNone);
  EXPECT_EQ(Bound2D(0), 0);
  EXPECT_EQ(psGetTextureColorOp(0), int(D3DTOP_SELECTARG2));
  EXPECT_EQ(psGetTextureState(0)->mode, 0u);
  glBindTexture(GL_TEXTURE_2D, tex->Lock);
  SetMaterialStructure(&red, 0);
  EXPECT_EQ(Bound2D(0), GLint(tex->Lock)) << "unbound only once";

  // Back to the textured one: bound again (not fresh any more), mode 1 (2D).
  SetMaterialStructure(&green, 0);
  EXPECT_EQ(GetPrevTexIdx(0), int32_t(Id(0)));
  EXPECT_EQ(psGetTextureState(0)->mode, 1u);
  End_MaterialProcessing();
  EXPECT_EQ(Bound2D(0), 0);
  EXPECT_EQ(psGetTextureState(0)->mode, 0u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Material, ReplacementTableSwapsATextureByVariant) {
  // Row: texture 0 of the set, variant 1 keeps it (-1), variant 2 names the normal cube's id...
  // any id of a loaded set works; -1 keeps the material's own.
  const uint32_t row[3] = {Id(0), 0xFFFFFFFF, Id(0)};
  const uint32_t* rows[2] = {row, nullptr};
  TDrawEntry green = Entry(kGreenTested);
  green.textures = rows;
  green.variant = 1;
  Begin_MaterialProcessing();
  SetMaterialStructure(&green, 0);
  EXPECT_EQ(GetPrevTexIdx(0), int32_t(Id(0)));
  // A replacement naming a texture that does not exist leaves the stage without one.
  const uint32_t bad[3] = {Id(0), 0xFFFFFFFF, xmtMakeId(kSet, 9)};
  const uint32_t* bad_rows[2] = {bad, nullptr};
  green.textures = bad_rows;
  green.variant = 2;
  SetMaterialStructure(&green, 0);
  EXPECT_EQ(GetPrevTexIdx(0), kTexIdxNone);
  End_MaterialProcessing();
}

TEST_F(Material, EnvironmentCubeMatrixFollowsTheView) {
  // Inverse view: a quarter turn about y and a translation.
  _D3DMATRIX inv;
  const float v[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 6, 7, 1};
  std::memcpy(inv.m, v, sizeof(v));
  SetStageMatrixEnvCube(0);
  SetViewMatrixEnvCube(&inv);
  const D3DXMATRIX* m = GetEnvCubeMatrix();
  const float expect[16] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m->m[i / 4][i % 4], expect[i]) << i;
}

TEST_F(Material, DefaultRenderStateResetsTheStages) {
  SetDefaultRenderState();
  EXPECT_EQ(GetPrevMatAttribute(), 0u);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(GetPrevTexAttribute(s), 0x00022400u) << s;
  EXPECT_EQ(psGetTextureColorOp(0), int(D3DTOP_MODULATE));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "double side off";
  EXPECT_NE(GetNormalCubeMapTexture()->Lock, 0u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
