// The sample tree's short course as the chase camera sees it on the scene test host: its road
// (the stage's objects set) ahead and below the horizon, its sky above, in their own colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/build_settings.h"
#include "core/event.h"
#include "course/course.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "render/scene_effect.h"
#include "render/vs_const.h"
#include "render/vs_select.h"
#include "render/xmt_format.h"
#include "testsupport/colour_near.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"
#include "testsupport/short_course.h"

using namespace testsupport;

namespace {

constexpr int kRoadSet = 15, kSkySet = 113;

void RoadDisp(void*) {
  mxPushUnitMatrix();
  DrawObject_Internal(xmtMakeId(kRoadSet, 0), 0, nullptr, nullptr, -1, 0);
  mxPopMatrix();
}

// As the sky task draws it: with the sky layer's own vertex program, at the opaque sky's alpha.
void SkyDisp(void*) {
  mxPushLoadMatrix(vsGetInverseViewMatrix());
  DrawSkyObject(xmtMakeId(kSkySet, 2), 0.25f);
  mxPopMatrix();
}

bool Near(const Rgb& c, const uint8_t* want, int tol) {
  return testsupport::ColourNear(c, want[0], want[1], want[2], tol);
}

std::string Say(const Rgb& c) { return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b); }

TEST(SampleCoursePicture, TheRoadLiesAheadUnderTheSky) {
  RACER_REQUIRE_GL();
  SceneHost host;
  ASSERT_TRUE(host.Start()) << host.why();
  ASSERT_TRUE(host.LoadModelSet(kRoadSet, ShortCourseRoadModelSet())) << host.why();
  ASSERT_TRUE(host.LoadModelSet(kSkySet, ShortCourseSkyModelSet())) << host.why();
  ASSERT_EQ(vsRecreateVertexShader(xmtMakeId(kSkySet, 2), VSID_CLOUD_MCOL), 1);
  host.RunTask(100, {nullptr, nullptr, SkyDisp, nullptr, nullptr}, 1u << 2);
  host.RunTask(101, {nullptr, nullptr, RoadDisp, nullptr, nullptr}, 1u << 3);
  host.PlaceCamera({0, 2.1f, -10.5f}, {0, 2.04f, -17}, 50);
  host.RunFrames(2);
  const std::string pic = host.SavePicture("sample_course.ppm");
  const Rgb road = host.Pixel(kScreenWidth / 2 + 60, 60);
  const Rgb sky = host.Pixel(kScreenWidth / 2, kScreenHeight - 20);
  EXPECT_TRUE(Near(road, kShortRoadAsphalt, 30)) << Say(road) << " (" << pic << ")";
  EXPECT_TRUE(Near(sky, kShortSkyBlue, 30)) << Say(sky) << " (" << pic << ")";
  host.Stop();
}

}  // namespace
