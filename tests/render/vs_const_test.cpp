// Vertex-program constants: what each setter writes into the mirror and the registers (read back
// from the driver on the headless server).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/gl/nvgl.h"
#include "render/dx_light.h"
#include "render/dx_math.h"
#include "render/vs_const.h"
#include "render/vs_select.h"
#include "render/xmt_format.h"
#include "testsupport/gl_env.h"

namespace {

// Four floats, the size of one program parameter register, so the driver can fill it with a single
// query.
struct Reg {
  float v[4];
};

// Asks the driver instead of the mirror, so a setter that updated its mirror but did not upload
// the register still fails the check.
Reg Read(int reg) {
  Reg r;
  glGetProgramParameterfvNV(GL_VERTEX_PROGRAM_NV, reg, GL_PROGRAM_PARAMETER_NV, r.v);
  return r;
}

// Compares the components one by one with an absolute tolerance. EXPECT is used, not ASSERT, so
// one wrong component does not hide the others.
void ExpectReg(int reg, float x, float y, float z, float w, const std::string& what, float tol = 1e-5f) {
  Reg r = Read(reg);
  const float want[4] = {x, y, z, w};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.v[i], want[i], tol) << what << ": register " << reg << "[" << i << "]";
}

// Register r + i holds column i of m.
void ExpectTransposed(int reg, const _D3DMATRIX& m, const std::string& what) {
  // Points are row vectors here, so output component i is the dot product of the point with column
  // i; one register per column gives a program that dot product directly. The wider tolerance
  // leaves room for rounding in chained matrix products.
  for (int i = 0; i < 4; ++i) ExpectReg(reg + i, m.m[0][i], m.m[1][i], m.m[2][i], m.m[3][i], what, 1e-4f);
}

// Row-vector order: a acts first, then b. World, view and projection are therefore multiplied from
// left to right.
_D3DMATRIX Mul(const _D3DMATRIX& a, const _D3DMATRIX& b) {
  _D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = 0;
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    }
  return r;
}

// Row 4 holds the translation, so a point is turned first and moved afterwards. The rotation call
// fills the whole matrix, which is why the translation is written after it.
_D3DMATRIX Moved(float angle, float x, float y, float z) {
  _D3DMATRIX m;
  D3DXMatrixRotationX(&m, angle);
  m._41 = x, m._42 = y, m._43 = z;
  return m;
}

// The colour channels differ from one another so that a swapped channel shows up, and r tells one
// light from the next. The types used below are 1 for point, 2 for spot and 3 for directional.
Light MakeLight(int type, int enable, float r, float intensity = 1.5f) {
  Light l;
  std::memset(&l, 0, sizeof(l));
  l.enable = enable;
  l.type = type;
  l.diffuse[0] = r, l.diffuse[1] = 0.5f, l.diffuse[2] = 0.25f, l.diffuse[3] = 0.75f;
  l.ambient[0] = 0.1f, l.ambient[1] = 0.2f, l.ambient[2] = 0.3f;
  l.specular[0] = 1.0f, l.specular[1] = 0.5f, l.specular[2] = 0.25f;
  l.direction[2] = -1.0f;
  l.position[0] = 1.0f, l.position[1] = 2.0f, l.position[2] = 3.0f;
  l.attenuation0 = 1.0f, l.attenuation1 = 0.5f, l.attenuation2 = 0.25f;
  l.range = 40.0f;
  l.theta = 0.5f, l.phi = 1.0f, l.falloff = 2.0f;
  l.intensity = intensity;
  return l;
}

class VsConst : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    nvglReset();
    vsResetMirror();
    vsResetLight();
  }
};

// Slots 1, 0 and 6 take projection, view and world. The view setter folds the projection in and
// the world setter writes the registers, so a new projection needs both calls again, in that
// order.
TEST_F(VsConst, WorldViewProjectionIsWrittenOnlyWhenTheWorldIsSet) {
  _D3DMATRIX proj, proj2, view = Moved(0.3f, 0, -1, -5), world = Moved(-0.7f, 2, 0, 1);
  D3DXMatrixPerspectiveFovRH(&proj, 0.8f, 1.5f, 1.0f, 100.0f);
  D3DXMatrixPerspectiveFovRH(&proj2, 1.2f, 1.5f, 1.0f, 100.0f);
  vsSetTransform(1, &proj);
  vsSetTransform(0, &view);
  vsSetTransform(6, &world);
  const _D3DMATRIX wvp = Mul(Mul(world, view), proj);
  ExpectTransposed(8, wvp, "world x view x projection");

  vsSetTransform(1, &proj2);
  ExpectTransposed(8, wvp, "a new projection alone changes nothing");
  vsSetTransform(6, &world);
  ExpectTransposed(8, wvp, "nor with the world: view x projection is made when the view is set");
  vsSetTransform(0, &view);
  vsSetTransform(6, &world);
  ExpectTransposed(8, Mul(Mul(world, view), proj2), "view then world");

  // Eye in object space; the inverse matrices in the mirror.
  _D3DMATRIX inv_view, inv_world;
  D3DXMatrixInverse(&inv_view, nullptr, &view);
  D3DXMatrixInverse(&inv_world, nullptr, &world);
  // The translation row of the inverse view is the eye in world space; the inverse world then
  // takes it to object space, where untransformed vertices can be compared with it.
  _D3DVECTOR3 eye = {inv_view._41, inv_view._42, inv_view._43}, eye_obj;
  D3DXVec3TransformCoord(&eye_obj, &eye, &inv_world);
  ExpectReg(117, eye_obj.x, eye_obj.y, eye_obj.z, 0, "eye", 1e-4f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(vsGetInverseWorldMatrix()->m[i / 4][i % 4], inv_world.m[i / 4][i % 4], 1e-5f);

  // Worlds 1-3: relative to the world set last.
  const _D3DMATRIX w1 = Moved(0.2f, 0, 1, 0), w3 = Moved(0.9f, -1, 0, 2);
  // With the inverse of world 0 folded in, multiplying by the world x view x projection in
  // register 8 onwards cancels world 0 and leaves world 1 x view x projection.
  vsSetTransform(7, &w1);
  vsSetTransform(9, &w3);
  ExpectTransposed(28, Mul(w1, inv_world), "world 1");
  ExpectTransposed(36, Mul(w3, inv_world), "world 3");
}

// vsSetLight hands out spot slots in call order. The third spot raises the count to 3 but has no
// slot, so slots 0 and 1 must keep 0.9 and 0.8.
TEST_F(VsConst, LightsBySlotAndTheThirdSpotSetsNothing) {
  const Light spot0 = MakeLight(2, 1, 0.9f), spot1 = MakeLight(2, 1, 0.8f), spot2 = MakeLight(2, 1, 0.1f);
  vsSetLight(&spot0);
  vsSetLight(&spot1);
  vsSetLight(&spot2);
  const TConstRegWork* w = vsGetConstRegWork();
  EXPECT_EQ(w->light_count[1], 3) << "counted";
  EXPECT_EQ(w->light_on[VSL_SPOT0], 1);
  EXPECT_EQ(w->light_on[VSL_SPOT1], 1);
  EXPECT_FLOAT_EQ(w->light[VSL_SPOT0].diffuse[0], 0.9f);
  EXPECT_FLOAT_EQ(w->light[VSL_SPOT1].diffuse[0], 0.8f) << "the third did not land anywhere";
  EXPECT_EQ(w->light_on[VSL_POINT0] + w->light_on[VSL_POINT1] + w->light_on[VSL_DIRECTIONAL], 0);
  ExpectReg(122, 0.9f, 0.5f, 0.25f, 0.75f, "spot 0 diffuse");
  ExpectReg(123, 0.8f, 0.5f, 0.25f, 0.75f, "spot 1 diffuse");
  ExpectReg(128, 0.1f, 0.2f, 0.3f, 0.0f, "spot 0 ambient");
  ExpectReg(144, 1.0f, 0.5f, 0.25f, 40.0f, "spot 0 attenuation");
  // Half of phi 1.0 and half of theta 0.5. The cosines are about 0.8776 and 0.9689, so the scale
  // is about 10.95 and the offset about -9.61: the ramp is 0 at the outer edge and 1 at the inner
  // one.
  const float co = std::cos(0.5f), ci = std::cos(0.25f);
  ExpectReg(148, 1 / (ci - co), -co / (ci - co), 2.0f, 1.0f, "spot 0 cone", 1e-3f);

  // A spot switched off directly: out of use, attenuation (1, 0, 0, 0).
  const Light off = MakeLight(2, 0, 0.3f);
  vsSetSpotLight(1, &off);
  EXPECT_EQ(w->light_on[VSL_SPOT1], 0);
  ExpectReg(145, 1, 0, 0, 0, "spot 1 off");

  // A disabled directional light is still set; a disabled point light is skipped.
  const Light sun = MakeLight(3, 0, 0.6f), point = MakeLight(1, 0, 0.4f);
  vsSetLight(&sun);
  vsSetLight(&point);
  EXPECT_EQ(w->light_on[VSL_DIRECTIONAL], 1);
  EXPECT_EQ(w->light_count[2], 0);
  EXPECT_EQ(w->light_on[VSL_POINT0], 0);
  ExpectReg(121, 0.6f, 0.5f, 0.25f, 0.75f, "sun diffuse");

  // Other types and other numbers are ignored.
  const Light odd = MakeLight(4, 1, 0.2f);
  vsSetLight(&odd);
  vsSetPointLight(2, &point);
  // Three spots and the sun make 4; the disabled point light, the unknown type and the point slot
  // 2 add nothing.
  EXPECT_EQ(w->light_count[0] + w->light_count[1] + w->light_count[2], 4);
}

// Register 127 is the value at n.y = 0 and 126 the slope. In red, 0.4 + 0.2 = 0.6 is ambient + up,
// and 0.4 - 0.2 = 0.2 is ambient + down. The 9s must not reach the registers.
TEST_F(VsConst, HemisphereAmbientAndTheLightScale) {
  const float up[4] = {0.5f, 0.6f, 0.7f, 9}, down[4] = {0.1f, 0.2f, 0.1f, 9};
  vsSetUpwardHemisphere(up);
  vsSetDownwardHemisphere(down);
  Light sun = MakeLight(3, 1, 0.6f);
  vsSetLight(&sun);
  ExpectReg(126, 0.2f, 0.2f, 0.3f, 0, "(up - down) / 2");
  ExpectReg(127, 0.1f + 0.1f + 0.2f, 0.2f + 0.2f + 0.2f, 0.3f + 0.1f + 0.3f, 0, "ambient + down + (up - down) / 2");

  // Half the intensity, held within 0.5 to 1: 3.0 gives 1.5 and is cut to 1, 0.2 gives 0.1 and is
  // raised to 0.5.
  EXPECT_FLOAT_EQ(vsLightScale(3.0f), 1.0f);
  EXPECT_FLOAT_EQ(vsLightScale(1.5f), 0.75f);
  EXPECT_FLOAT_EQ(vsLightScale(0.2f), 0.5f);
  EXPECT_FLOAT_EQ(vsLightScale(2.0f), 1.0f);
  EXPECT_FLOAT_EQ(vsLightScale(1.0f), 0.5f);
}

// The doubled modulate at stage 0 is paid back by 0.5 in register 116, while the sun's rgb takes
// the light scale 1.5 / 2 = 0.75. Alpha stays unscaled.
TEST_F(VsConst, HalvedIntensityUnderTheDoubledModulate) {
  Light sun = MakeLight(3, 1, 0.8f, 1.5f);
  vsSetLight(&sun);
  // Not a combined program: the operation passes and nothing is armed.
  vsSetIntensityKind(2);
  EXPECT_EQ(vsGetLightIntensityTextereOp(0, VS_D3DTOP_MODULATE), VS_D3DTOP_MODULATE);
  vsSetLightIntensity(1);
  ExpectReg(116, 1, 1, 1, 1, "not armed");

  vsSetIntensityKind(1);
  EXPECT_EQ(vsGetLightIntensityTextereOp(1, VS_D3DTOP_MODULATE), VS_D3DTOP_MODULATE) << "stage 1";
  EXPECT_EQ(vsGetLightIntensityTextereOp(0, VS_D3DTOP_MODULATE), VS_D3DTOP_MODULATE2X);
  vsSetLightIntensity(1);
  ExpectReg(116, 0.5f, 0.5f, 0.5f, 1, "halved");
  ExpectReg(121, 0.8f * 0.75f, 0.5f * 0.75f, 0.25f * 0.75f, 0.75f, "scaled sun");
  vsSetLightIntensity(0);
  ExpectReg(116, 1, 1, 1, 1, "back");
  ExpectReg(121, 0.8f, 0.5f, 0.25f, 0.75f, "unscaled sun");
  vsResetLight();
  EXPECT_EQ(vsGetIntensityState()->applied, 0u);
}

TEST_F(VsConst, MaterialAndTextureCoordinateModes) {
  Light sun = MakeLight(3, 1, 0.8f);
  vsSetLight(&sun);
  MaterialColor mc;
  std::memset(&mc, 0, sizeof(mc));
  const float d[4] = {0.1f, 0.2f, 0.3f, 0.4f}, a[4] = {0.5f, 0.6f, 0.7f, 0.8f}, s[4] = {0.5f, 0.5f, 1.0f, 1},
              e[4] = {0.01f, 0.02f, 0.03f, 0.04f};
  std::memcpy(mc.diffuse, d, sizeof(d));
  std::memcpy(mc.ambient, a, sizeof(a));
  std::memcpy(mc.specular, s, sizeof(s));
  std::memcpy(mc.emissive, e, sizeof(e));
  mc.power = 20.0f;
  vsSetMaterial(&mc, 0);
  ExpectReg(118, 0.1f, 0.2f, 0.3f, 0.4f, "diffuse");
  ExpectReg(119, 0.5f, 0.6f, 0.7f, 0.8f, "ambient");
  ExpectReg(120, 0.01f, 0.02f, 0.03f, 0.04f, "emissive");
  // Products per channel: 1 x 0.5, 0.5 x 0.5 and 0.25 x 1. The sun has to be set already for its
  // specular to enter.
  ExpectReg(132, 0.5f, 0.25f, 0.25f, 20.0f, "sun specular x material specular, power");

  vsSetTexCoordIndex(0, 0x30001);
  EXPECT_EQ(vsGetConstRegWork()->texgen[0], 0x30000u);

  // Reflection vectors on stage 1 follow the world.
  _D3DMATRIX view = Moved(0.2f, 0, 0, -4), world = Moved(0.5f, 1, 0, 0), world2 = Moved(-0.9f, 0, 2, 0), tex;
  D3DXMatrixScaling(&tex, 0.5f, 0.5f, 0.5f);
  vsSetTransform(0, &view);
  vsSetTransform(3, &tex);
  vsSetTexCoordIndex(1, 0x30000);
  vsSetTextureTransformFlags(1, 3);
  vsSetTransform(6, &world);
  _D3DMATRIX n = Mul(world, view);
  // Normals and reflection vectors are directions, so the world x view translation must not shift
  // them.
  n._41 = n._42 = n._43 = 0;
  ExpectTransposed(16, Mul(n, tex), "reflection matrix, first world");
  vsSetTransform(6, &world2);
  n = Mul(world2, view);
  n._41 = n._42 = n._43 = 0;
  ExpectTransposed(16, Mul(n, tex), "rewritten by the new world");

  // Camera-space position keeps the translation; flags 0 give identity; other modes the matrix.
  vsSetTexCoordIndex(2, 0x20000);
  vsSetTextureTransformFlags(2, 2);
  // The test sets no matrix for stage 2, so the expected value uses whatever the mirror holds in
  // slot 4.
  ExpectTransposed(20, Mul(Mul(world2, view), *vsGetTransform(4)), "position");
  vsSetTextureTransformFlags(2, 0);
  _D3DMATRIX id;
  D3DXMatrixScaling(&id, 1, 1, 1);
  ExpectTransposed(20, id, "flags 0");
  vsSetTexCoordIndex(1, 0);
  vsSetTextureTransformFlags(1, 2);
  ExpectTransposed(16, tex, "no generation: the texture matrix itself");
  // Once generation is off, the stage must stop following the world, or the next world would
  // overwrite the plain texture matrix.
  EXPECT_EQ(vsGetConstRegWork()->tex_follows_world[1], 0u);
}

TEST_F(VsConst, StartUpConstants) {
  vsSetStartUpConstants();
  // c100 has w = 1 while c210 is zero throughout, so the two are not interchangeable.
  ExpectReg(100, 0, 0, 0, 1, "c100");
  ExpectReg(101, 0.5f, 0.5f, 0.5f, 0.5f, "c101");
  ExpectReg(210, 0, 0, 0, 0, "c210");
  ExpectReg(211, 0.5f, 0.5f, 0.5f, 0.5f, "c211");
  ExpectReg(212, 1, 1, 1, 1, "c212");
}

}  // namespace
