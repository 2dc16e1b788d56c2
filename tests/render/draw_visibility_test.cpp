// Visibility tests: the registration limit, query numbers out of range, the first request of the
// program, and pixel counts of a hidden and a visible test model.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/gl/nvgl.h"
#include "render/dx_visibility.h"
#include "tests/render/draw_fixture.h"

using namespace drawfx;

namespace {

class Visibility : public DrawFixture {
 protected:
  static void RegistAt(int obj, uint32_t query, float x, float y, float z) {
    mxPushMatrix();
    mxUnitMatrix();
    mxTranslate(x, y, z);
    RegistVisibilityTest(Id(obj), query);
    mxPopMatrix();
  }
  static int Begins() {
    int n = 0;
    for (const std::string& l : nvglCallLog()) n += l.rfind("glBeginOcclusionQueryNV", 0) == 0;
    return n;
  }
};

// One test in order, since the first request of the program answers 0 whatever the query.
TEST_F(Visibility, RegistrationsQueriesAndCounts) {
  InitVisibilityTest();
  EXPECT_EQ(GetVisibilityTestResult(3), 0u) << "the very first request";

  // 17 registrations run 16.
  for (int i = 0; i < 17; ++i) RegistAt(kRed, uint32_t(i % 16), 0, 0, -10);
  EXPECT_EQ(GetVisibilityTestRegistNum(), 16);
  nvglClearCallLog();
  nvglRecord(true);
  ExecVisibilityTest();
  nvglRecord(false);
  EXPECT_EQ(Begins(), 16);
  EXPECT_EQ(GetVisibilityTestRegistNum(), 0);

  // A query number of 16 or more draws nothing.
  RegistAt(kRed, 16, 0, 0, -10);
  RegistAt(kRed, 400, 0, 0, -10);
  nvglClearCallLog();
  nvglRecord(true);
  ExecVisibilityTest();
  nvglRecord(false);
  EXPECT_EQ(Begins(), 0);
  EXPECT_EQ(GetVisibilityTestResult(16), 0u);
  EXPECT_EQ(GetVisibilityTestResult(20000), 0u);

  // A red quad in front hides query 0's model; query 1's stands in the open.
  SetBackgroundColor(0);
  ClearBuffer(1);
  DrawAt(kRed, 0, 0, -5);
  DrawStoredModel_Execute(nullptr);
  RegistAt(kRed, 0, 0, 0, -10);
  RegistAt(kRed, 1, 5, 0, -10);
  ExecVisibilityTest();
  glFinish();
  EXPECT_EQ(GetVisibilityTestResult(0), 0u);
  const uint32_t visible = GetVisibilityTestResult(1);
  EXPECT_GT(visible, 0u);
  // A 2 x 2 quad at depth 10 under the fixed camera covers about 129 x 103 pixels.
  EXPECT_GT(visible, 11000u);
  EXPECT_LT(visible, 15500u);
  // Later requests without a new run keep the count.
  EXPECT_EQ(GetVisibilityTestResult(1), visible);
  // Colour and depth writes stay off until the next alpha class is applied.
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_FALSE(mask[0]);
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
