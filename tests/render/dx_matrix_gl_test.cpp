// Transform slots reaching OpenGL's fixed matrices (needs the headless display).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>

#include "render/dx_matrix.h"
#include "testsupport/gl_env.h"

namespace {

// Sends matrices from the mx stack to OpenGL and checks what arrives there. Each test builds a
// matrix on the stack, keeps a copy through Current, hands it to a slot with mxSetD3DTransform,
// and compares the copy with what OpenGL or mxGetD3DTransform returns. The last test draws a point
// and looks for it at the pixel that D3DXVec3Project computes. Stack, matrix mode and active
// texture unit are shared state, so the order of the calls matters.
_D3DMATRIX Product(const _D3DMATRIX& a, const _D3DMATRIX& b) {
  _D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += double(a.m[i][k]) * b.m[k][j];
      r.m[i][j] = float(s);
    }
  return r;
}

// A tolerance of 0 is for matrices that should come back as the same floats; computed products get
// 1e-5.
void ExpectMatrixNear(const _D3DMATRIX& a, const _D3DMATRIX& b, float tol, const std::string& what) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << what << " [" << i << "][" << j << "]";
}

// No transpose is needed: OpenGL's column-major, column-vector layout puts the translation in
// floats 12 to 14, just where _41 to _43 lie.
_D3DMATRIX GlMatrix(GLenum which) {
  _D3DMATRIX m;
  glGetFloatv(which, &m.m[0][0]);
  return m;
}

_D3DMATRIX Current() {
  _D3DMATRIX m;
  mxGetMatrix(&m);
  return m;
}

// Works on a pushed stack level that TearDown pops again. TearDown also resets the model-view and
// projection matrices, which belong to the context and would carry over; texture matrices are left
// to the test that sets them.
class MatrixStackGL : public ::testing::Test {
 protected:
  void SetUp() override {
    mxInitMatrix();
    mxPushMatrix();
  }
  void TearDown() override {
    mxPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
  }
};

TEST_F(MatrixStackGL, ModelViewIsWorldTimesViewWhicheverIsSetLast) {
  RACER_REQUIRE_GL();
  mxUnitMatrix();
  mxTranslate(2, 0, -3);
  mxRotateY(0.6f);
  const _D3DMATRIX world = Current();
  mxSetD3DTransform(D3DTS_WORLD);

  _D3DVECTOR3 eye = {1, 2, 10}, at = {0, 0, 0}, up = {0, 1, 0};
  mxLookAt(&eye, &at, &up);
  const _D3DMATRIX view = Current();
  mxSetD3DTransform(D3DTS_VIEW);
  // OpenGL has a single model-view matrix, so setting either slot must combine it with the stored
  // other one, world on the left.
  ExpectMatrixNear(GlMatrix(GL_MODELVIEW_MATRIX), Product(world, view), 1e-5f, "world then view");

  // The world set afterwards meets the view already set.
  mxUnitMatrix();
  mxScale(1, 2, 1);
  const _D3DMATRIX world2 = Current();
  mxSetD3DTransform(D3DTS_WORLD2);  // all world slots share one copy
  // The first world matrix must be replaced, not multiplied further: only world2 is in the
  // expected product.
  ExpectMatrixNear(GlMatrix(GL_MODELVIEW_MATRIX), Product(world2, view), 1e-5f, "view then world");

  _D3DMATRIX read;
  mxGetD3DTransform(D3DTS_VIEW, &read);
  ExpectMatrixNear(read, view, 0.0f, "view copy");
  // A world slot does not give back what was set, so code that needs the world matrix must keep
  // its own copy.
  mxGetD3DTransform(D3DTS_WORLD, &read);
  ExpectMatrixNear(read, _D3DMATRIX{{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}}, 0.0f,
                   "world reads as identity");
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MatrixStackGL, ProjectionAndTextureSlots) {
  RACER_REQUIRE_GL();
  mxPerspective(0.87266463f, 800.0f / 480.0f, 0.1f, 4000.0f, 0.1f, 0.0f);
  const _D3DMATRIX proj = Current();
  mxSetD3DTransform(D3DTS_PROJECTION);
  ExpectMatrixNear(GlMatrix(GL_PROJECTION_MATRIX), proj, 0.0f, "projection");
  _D3DMATRIX read;
  mxGetD3DTransform(D3DTS_PROJECTION, &read);
  ExpectMatrixNear(read, proj, 0.0f, "projection read back");

  // Unit 0 is selected first so that the check below can tell whether setting unit 1 switched
  // back.
  glActiveTexture(GL_TEXTURE0);
  mxUnitMatrix();
  mxTranslate(0.5f, 0.25f, 0);
  const _D3DMATRIX tex = Current();
  mxSetD3DTransform(D3DTS_TEXTURE1);  // unit 1
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0) << "the active unit is restored";
  mxGetD3DTransform(D3DTS_TEXTURE1, &read);  // reads the active unit (0), not unit 1
  EXPECT_EQ(read._41, 0.0f);
  glActiveTexture(GL_TEXTURE1);
  ExpectMatrixNear(GlMatrix(GL_TEXTURE_MATRIX), tex, 0.0f, "texture matrix of unit 1");
  // Asks for texture 0 but gets unit 1's matrix: setting goes by the slot, reading by the active
  // unit.
  mxGetD3DTransform(D3DTS_TEXTURE0, &read);
  ExpectMatrixNear(read, tex, 0.0f, "texture read from the active unit");
  // Clears unit 1 while it is still active, then selects unit 0 again for later tests.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A point drawn through the fixed pipeline lands where the row-vector maths puts it.
TEST_F(MatrixStackGL, DrawnPointLandsWhereTheMathsProjectsIt) {
  RACER_REQUIRE_GL();
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  // State left by earlier drawing could hide or recolour the point, so tests, blending, texturing
  // and programs are turned off.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glUseProgram(0);
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  // The aspect ratio comes from the real viewport, the same one that the projection below uses.
  mxPerspective(0.87266463f, float(vp[2]) / float(vp[3]), 0.1f, 4000.0f, 0.0f, 0.0f);
  const _D3DMATRIX proj = Current();
  mxSetD3DTransform(D3DTS_PROJECTION);
  _D3DVECTOR3 eye = {0, 1, 8}, at = {0, 0, 0}, up = {0, 1, 0};
  mxLookAt(&eye, &at, &up);
  const _D3DMATRIX view = Current();
  mxSetD3DTransform(D3DTS_VIEW);
  mxUnitMatrix();
  mxTranslate(1.5f, 0.5f, 0);
  mxRotateY(0.8f);
  const _D3DMATRIX world = Current();
  mxSetD3DTransform(D3DTS_WORLD);

  const _D3DVECTOR3 local = {1, 0.5f, 0};
  // Five pixels wide, so a rounding difference of one pixel still leaves the sampled centre
  // covered.
  glPointSize(5.0f);
  glColor3f(1, 1, 1);
  glBegin(GL_POINTS);
  glVertex3f(local.x, local.y, local.z);
  glEnd();
  glFinish();

  _D3DVIEWPORT8 d3dvp = {uint32_t(vp[0]), uint32_t(vp[1]), uint32_t(vp[2]), uint32_t(vp[3]), 0, 1};
  _D3DVECTOR3 screen;
  D3DXVec3Project(&screen, &local, &d3dvp, &proj, &view, &world);
  // Screen y grows downwards here; OpenGL counts rows from the bottom.
  const int x = int(std::floor(screen.x));
  // With a 480-row viewport at 0, screen row 100 is OpenGL row 0 + 480 - 1 - 100 = 379.
  const int y = vp[1] + vp[3] - 1 - (int(std::floor(screen.y)) - vp[1]);
  ASSERT_GT(x, vp[0] + 2);
  ASSERT_LT(x, vp[0] + vp[2] - 2);
  auto px = testsupport::ReadPixels(x - 1, y - 1, 3, 3);
  // Centre pixel of the 3 x 3 block: pixel 4 at four bytes each, so byte 16 is its red value.
  EXPECT_GT(px[(1 * 3 + 1) * 4], 200) << "no point at " << x << "," << y;
  // A corner that stayed dark rules out a window that is bright all over.
  auto corner = testsupport::ReadPixels(vp[0] + 1, vp[1] + 1, 1, 1);
  EXPECT_LT(corner[0], 50);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
