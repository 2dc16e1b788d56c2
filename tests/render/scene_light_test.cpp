// Lights and fog of the scene environments: defaults, the clamping setters, angle conversions,
// sun placement, the hand-over order to the vertex programs, and what fog writes to OpenGL and to
// the fog registers (including a fog whose end equals its start).
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gl/nvgl.h"
#include "render/dx_fog.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/vs_const.h"
#include "testsupport/gl_env.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Single-precision machine epsilon: the floor these tests expect under attenuation factors that
// are zero or smaller than it.
constexpr float kEps = 1.1920929e-7f;

// Light and fog work is shared by the whole program, so SetUp runs the start-up again for each
// test; a setting made in one test can't reach the next.
class SceneLight : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    mxInitMatrix();
    InitLight();
    InitFog();
  }
  void TearDown() override {
    // googletest calls TearDown even when SetUp stopped early, so the OpenGL call is guarded by a
    // check that a context exists.
    if (testsupport::EnsureGL()) glDisable(GL_FOG);  // the fog cases leave OpenGL fog on
  }
  // Reads a vertex program environment register back from OpenGL, so a test sees what was really
  // handed over and not a copy held in memory.
  static void Reg(int r, float out[4]) { glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, r, out); }
};

TEST_F(SceneLight, DefaultsPerEnvironmentAndKind) {
  for (int env = 0; env < 3; ++env) {
    const Light* sun = GetLightWorkAddress(env, LIGHT_SUN, 0);
    EXPECT_EQ(sun->enable, 1);
    EXPECT_EQ(sun->type, 3);
    EXPECT_FLOAT_EQ(sun->distance, 300.0f);
    EXPECT_FLOAT_EQ(sun->diffuse[3], 1.0f);
    EXPECT_FLOAT_EQ(sun->ambient_up[0], 1.0f);
    EXPECT_FLOAT_EQ(sun->ambient_down[2], 1.0f);
    // pitch pi/4, yaw -3pi/4: up and away to +x, +z.
    EXPECT_NEAR(sun->direction[1], std::sin(kPi / 4), 1e-5f);
    // The horizontal length is cos(pi/4) = 0.7071, and yaw splits it evenly: 0.7071 * 0.7071 = 0.5
    // on each axis.
    EXPECT_NEAR(sun->direction[0], 0.5f, 1e-5f);
    EXPECT_NEAR(sun->direction[2], 0.5f, 1e-5f);
    for (int n = 0; n < 2; ++n) {
      const Light* p = GetLightWorkAddress(env, LIGHT_POINT, n);
      EXPECT_EQ(p->enable, 0);
      EXPECT_EQ(p->type, 1);
      EXPECT_FLOAT_EQ(p->attenuation1, 1.0f);
      EXPECT_FLOAT_EQ(p->attenuation2, kEps) << "a zero factor is floored";
      const Light* h = GetLightWorkAddress(env, LIGHT_HEAD, n);
      EXPECT_EQ(h->type, 0);
      EXPECT_NEAR(h->direction[1], 1.0f, 1e-5f);
    }
  }
  // The work is kind, then environment, then number.
  EXPECT_EQ(GetLightWorkAddress(0, 1, 0) - GetLightWorkAddress(0, 0, 0), 6);
  // Differences count whole Light entries: two numbers per environment, and three environments per
  // kind make the 6 above.
  EXPECT_EQ(GetLightWorkAddress(1, 0, 0) - GetLightWorkAddress(0, 0, 0), 2);
  // 3, 3 and 2 are the first values past each index's range; each one alone must give null.
  EXPECT_EQ(GetLightWorkAddress(3, 0, 0), nullptr);
  EXPECT_EQ(GetLightWorkAddress(0, 3, 0), nullptr);
  EXPECT_EQ(GetLightWorkAddress(0, 0, 2), nullptr);
  SetLightEnable(7, 0, 0, 0);  // outside the work: ignored
}

TEST_F(SceneLight, SettersClampAsTheProgramsNeed) {
  // Negative zero compares equal to zero and 1e-9 lies below kEps, so both must end at the floor
  // just as plain zero does.
  SetLightAttenuation(1, LIGHT_POINT, 0, 0, -0.0f, 1e-9f);
  const Light* p = GetLightWorkAddress(1, LIGHT_POINT, 0);
  EXPECT_FLOAT_EQ(p->attenuation0, kEps);
  EXPECT_FLOAT_EQ(p->attenuation1, kEps);
  EXPECT_FLOAT_EQ(p->attenuation2, kEps);
  SetLightFalloff(1, LIGHT_POINT, 0, 2.0f);
  // A negative falloff is dropped, not clamped: the 2.0 set before it must remain.
  SetLightFalloff(1, LIGHT_POINT, 0, -1.0f);
  EXPECT_FLOAT_EQ(p->falloff, 2.0f);

  // Phi is limited before theta is compared with it. In the last row 3.5 is below the given 4.0
  // but not below pi, so theta becomes pi - 1, about 2.14.
  struct Cone {
    float theta, phi, want_theta, want_phi;
  } cones[] = {
      {0.2f, 0.5f, 0.2f, 0.5f},
      {0.5f, 0.5f, -0.5f, 0.5f},  // theta not below phi: phi - 1
      {1.0f, 4.0f, 1.0f, kPi},    // phi above pi is pi
      {3.5f, 4.0f, kPi - 1.0f, kPi},
  };
  for (const Cone& c : cones) {
    Light* h = GetLightWorkAddress(2, LIGHT_HEAD, 1);
    // Cleared so that a row can't pass on values left by the row before.
    h->theta = h->phi = 0;
    SetLightCone(2, LIGHT_HEAD, 1, c.theta, c.phi);
    EXPECT_FLOAT_EQ(h->phi, c.want_phi) << c.theta << " " << c.phi;
    EXPECT_FLOAT_EQ(h->theta, c.want_theta) << c.theta << " " << c.phi;
  }
  SetLightDiffuseColor(0, LIGHT_SUN, 0, 0.1f, 0.2f, 0.3f);
  SetLightSpecularColor(0, LIGHT_SUN, 0, 0.1f, 0.2f, 0.3f);
  const Light* sun = GetLightWorkAddress(0, LIGHT_SUN, 0);
  // The colour setters take three parts and fill in the fourth themselves: 1 for diffuse, 0 for
  // specular.
  EXPECT_FLOAT_EQ(sun->diffuse[3], 1.0f);
  EXPECT_FLOAT_EQ(sun->specular[3], 0.0f);
}

TEST_F(SceneLight, AngleConversionsRoundTrip) {
  _D3DVECTOR3 v;
  Rad2Vec(&v, 0, 0);
  EXPECT_NEAR(v.x, 0, 1e-6f);
  EXPECT_NEAR(v.y, 0, 1e-6f);
  EXPECT_NEAR(v.z, -1, 1e-6f);
  SetLightDirection(0, LIGHT_SUN, 0, 0, 0);
  EXPECT_NEAR(GetLightWorkAddress(0, 0, 0)->direction[2], -1.0f, 1e-6f);

  float pitch, yaw;
  const _D3DVECTOR3 up = {0, 1, 0};
  Vec2Rad(&pitch, &yaw, &up);
  EXPECT_FLOAT_EQ(pitch, kPi / 2);
  // Straight up has no horizontal part, so no yaw is the natural one; this fixes the value that
  // callers get.
  EXPECT_FLOAT_EQ(yaw, -kPi);
  // Pitch stays inside +-pi/2 and yaw inside +-pi, where a direction has just one pair of angles;
  // outside that range the round trip would return a different, equal pair.
  const float cases[][2] = {{0.3f, 1.2f}, {-0.7f, -2.5f}, {1.2f, 0.0f}, {-0.2f, 3.0f}};
  for (const auto& c : cases) {
    Rad2Vec(&v, c[0], c[1]);
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f, 1e-5f);
    Vec2Rad(&pitch, &yaw, &v);
    EXPECT_NEAR(pitch, c[0], 1e-5f);
    EXPECT_NEAR(yaw, c[1], 1e-5f);
  }
}

TEST_F(SceneLight, SunsOfEnvironmentsOneAndTwoArePlacedAgainstTheirDirection) {
  SetLightDistance(1, LIGHT_SUN, 0, 100.0f);
  SetLightDirection(1, LIGHT_SUN, 0, 0.5f, 0.25f);
  // A marker position that no direction times distance would give here, to show that
  // SetSunDirection leaves this sun alone.
  SetLightPosition(0, LIGHT_SUN, 0, 7, 8, 9);
  SetSunDirection();
  const Light* s1 = GetLightWorkAddress(1, 0, 0);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s1->position[i], -s1->direction[i] * 100.0f);
  const Light* s2 = GetLightWorkAddress(2, 0, 0);
  EXPECT_FLOAT_EQ(s2->position[1], -s2->direction[1] * 300.0f);
  EXPECT_FLOAT_EQ(GetLightWorkAddress(0, 0, 0)->position[0], 7.0f) << "environment 0's sun stays";
  float pitch, yaw;
  GetSunDirection(&pitch, &yaw);
  // These are environment 1's angles; environment 2 still has its default direction, so the two
  // can't be confused.
  EXPECT_NEAR(pitch, 0.5f, 1e-5f);
  EXPECT_NEAR(yaw, 0.25f, 1e-5f);
}

TEST_F(SceneLight, LightStateHandsOnlyEnabledLightsToTheirSlots) {
  // Point light 0 stays disabled, so light 1 must move up into the first point slot, where its z
  // of 3 is looked for below.
  SetLightEnable(1, LIGHT_POINT, 1, 1);
  SetLightPosition(1, LIGHT_POINT, 1, 1, 2, 3);
  SetLightType(1, LIGHT_HEAD, 0, 2);
  SetLightEnable(1, LIGHT_HEAD, 0, 1);
  SetLightState(1);
  const TConstRegWork* w = vsGetConstRegWork();
  EXPECT_EQ(w->light_count[0], 1);
  EXPECT_EQ(w->light_count[1], 1) << "the head light as a spot";
  EXPECT_EQ(w->light_count[2], 1) << "only the enabled point light";
  EXPECT_FLOAT_EQ(w->light[VSL_POINT0].position[2], 3.0f);
  // A disabled sun is not handed over.
  SetLightEnable(2, LIGHT_SUN, 0, 0);
  SetLightState(2);
  // The call for environment 1 left a count of 1 here, so the counts must start afresh on each
  // call.
  EXPECT_EQ(vsGetConstRegWork()->light_count[0], 0);
}

TEST_F(SceneLight, FogStateWritesOpenGlAndTheFogRegisters) {
  float m[4], p[4], f;
  // Enabled with mode 0 counts as off.
  SetFogEnable(0, 1);
  SetFogState(0);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  Reg(VSC_FOG_MODE, m);
  // The mode register holds a single 1 at the index of the active mode: 0 off, 1 and 2
  // exponential, 3 linear.
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[3], 0.0f);

  SetFogMode(0, 3, 1.0f, 1500.0f, 0.25f);
  SetFogColor(0, 255, 128, 0);
  const FogWork* fw = GetFogWorkAddress(0);
  EXPECT_EQ(fw->colour, 0xFF8000u);
  EXPECT_EQ(fw->red, 255);
  EXPECT_EQ(fw->green, 128);
  SetFogState(0);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  glGetFloatv(GL_FOG_START, &f);
  // Start and end are handed over negated, in line with OpenGL eye space, where z ahead of the
  // camera is negative.
  EXPECT_FLOAT_EQ(f, -1.0f);
  glGetFloatv(GL_FOG_END, &f);
  EXPECT_FLOAT_EQ(f, -1500.0f);
  float colour[4];
  glGetFloatv(GL_FOG_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_NEAR(colour[1], 128.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(colour[3], 0.0f);
  Reg(VSC_FOG_PARAM, p);
  EXPECT_FLOAT_EQ(p[0], 0.25f);
  EXPECT_FLOAT_EQ(p[1], -1.0f);
  EXPECT_FLOAT_EQ(p[2], -1500.0f);
  // The slope is 1 / (end - start) of the negated distances: 1 / (-1500 + 1) = -1/1499.
  EXPECT_FLOAT_EQ(p[3], -1.0f / 1499.0f);
  Reg(VSC_FOG_MODE, m);
  EXPECT_EQ(m[3], 1.0f);

  struct ModeCase {
    int mode;
    GLint gl;
    int hot;
  } modes[] = {{1, GL_EXP, 1}, {2, GL_EXP2, 2}};
  for (const ModeCase& c : modes) {
    SetFogMode(1, c.mode, 1.0f, 10.0f, 0.5f);
    SetFogEnable(1, 1);
    SetFogState(1);
    GLint mode;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, c.gl);
    glGetFloatv(GL_FOG_DENSITY, &f);
    EXPECT_FLOAT_EQ(f, 0.5f);
    Reg(VSC_FOG_MODE, m);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m[i], i == c.hot ? 1.0f : 0.0f);
  }
  DisableAllFog();
  for (int e = 0; e < 3; ++e) EXPECT_EQ(GetFogWorkAddress(e)->enable, 0);
  EnableAllFog();
  EXPECT_EQ(GetFogWorkTopAddress()[2].enable, 1);
}

TEST_F(SceneLight, FogWithEndAtItsStartStaysFinite) {
  SetFogEnable(2, 1);
  // With both at 50 the plain slope would divide by zero, and an infinite or NaN register would
  // spoil the fog of whatever is drawn with it.
  SetFogMode(2, 3, 50.0f, 50.0f, 0.0f);
  SetFogState(2);
  float p[4];
  Reg(VSC_FOG_PARAM, p);
  for (float v : p) EXPECT_TRUE(std::isfinite(v)) << v;
  EXPECT_LT(p[3], -1e6f) << "a wall at the start: the slope is steep, not infinite";
}

}  // namespace
