// The sample tree's short course as the chase camera sees it on the scene test host: its road
// (the stage's objects set) ahead and below the horizon, its sky above, in their own colours, also
// under the strongest glow a race gives them (a branch's middle).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/build_settings.h"
#include "core/event.h"
#include "course/course.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "render/glow_filter.h"
#include "render/scene_effect.h"
#include "render/vs_const.h"
#include "render/vs_select.h"
#include "render/xmt_format.h"
#include "testsupport/colour_near.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"
#include "testsupport/short_course.h"
#include "tests/e2e/racer_run.h"

using namespace testsupport;

namespace {

constexpr int kRoadSet = 15, kSkySet = 113;

void RoadDisp(void*) {
  mxPushUnitMatrix();
  DrawObject_Internal(xmtMakeId(kRoadSet, 0), 0, nullptr, nullptr, -1, 0);
  mxPopMatrix();
}

// As the sky task draws a layer that is fully shown: with the sky layer's own vertex program.
void SkyDisp(void*) {
  mxPushLoadMatrix(vsGetInverseViewMatrix());
  DrawSkyObject(xmtMakeId(kSkySet, 2), 1.0f);
  mxPopMatrix();
}

bool Near(const Rgb& c, const uint8_t* want, int tol) {
  return testsupport::ColourNear(c, want[0], want[1], want[2], tol);
}

std::string Say(const Rgb& c) { return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b); }

// The road and the sky on a started host, seen from just above the road.
void ShowTheCourse(SceneHost& host) {
  ASSERT_TRUE(host.Start()) << host.why();
  ASSERT_TRUE(host.LoadModelSet(kRoadSet, ShortCourseRoadModelSet())) << host.why();
  ASSERT_TRUE(host.LoadModelSet(kSkySet, ShortCourseSkyModelSet())) << host.why();
  ASSERT_EQ(vsRecreateVertexShader(xmtMakeId(kSkySet, 2), VSID_CLOUD_MCOL), 1);
  host.RunTask(100, {nullptr, nullptr, SkyDisp, nullptr, nullptr}, 1u << 2);
  host.RunTask(101, {nullptr, nullptr, RoadDisp, nullptr, nullptr}, 1u << 3);
  host.PlaceCamera({0, 2.1f, -10.5f}, {0, 2.04f, -17}, 50);
}

TEST(SampleCoursePicture, TheRoadLiesAheadUnderTheSky) {
  RACER_REQUIRE_GL();
  SceneHost host;
  ShowTheCourse(host);
  if (HasFatalFailure()) return;
  host.RunFrames(2);
  const std::string pic = host.SavePicture("sample_course.ppm");
  const Rgb road = host.Pixel(kScreenWidth / 2 + 60, 60);
  const Rgb sky = host.Pixel(kScreenWidth / 2, kScreenHeight - 20);
  EXPECT_TRUE(Near(road, kShortRoadAsphalt, 30)) << Say(road) << " (" << pic << ")";
  EXPECT_TRUE(Near(sky, kShortSkyBlue, 30)) << Say(sky) << " (" << pic << ")";
  host.Stop();
}

// At a branch's middle the glow's tint gain and extract scale reach 4.0 whatever the stages: a
// scene that marks all of itself as glowing washes out to white there. The sample's road, grass
// and sky mark themselves faintly, so they keep their own hues under the glow of each of the
// short course's stages.
TEST(SampleCoursePicture, AtABranchsMiddleTheGlowLeavesRoadGrassAndSkyTheirColours) {
  RACER_REQUIRE_GL();
  SceneHost host;
  ShowTheCourse(host);
  if (HasFatalFailure()) return;
  // The particle-effect task runs (the filter only works while it does); the glow is set here.
  host.RunTask(EV_PART_EFC, {nullptr, nullptr, nullptr, nullptr, nullptr}, 0);
  ASSERT_TRUE(GetGlowFilterState().usable) << "the glow programs did not load";
  const int w = kScreenWidth, h = kScreenHeight;
  for (int32_t content : kShortCourseContent) {
    SCOPED_TRACE("stage " + std::to_string(content));
    glow_param = stage_glow_param[content];
    glow_param.tint_gain = 4.0f;
    glow_param.extract_scale = 4.0f;
    host.RunFrames(2);
    const std::string pic = host.SavePicture("sample_course_glow_" + std::to_string(content) + ".ppm");
    const std::vector<uint8_t> px = host.Pixels();
    // Rows from the bottom: the road left of its centre line, the grass beside the road just below
    // the horizon, the sky's top quarter.
    int road = 0, grass = 0, sky = 0, white = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &px[size_t(y * w + x) * 4];
        if (y < h / 4 && x > w / 2 - 170 && x < w / 2 - 60) road += e2e::Asphalt(p);
        if (y > h / 2 - 40 && y < h / 2 - 4 && (x < w / 8 || x > w * 7 / 8)) grass += e2e::Grass(p);
        if (y > h * 3 / 4) sky += e2e::Sky(p);
        white += p[0] > 240 && p[1] > 240 && p[2] > 240;
      }
    EXPECT_GT(road, 110 * h / 4 * 9 / 10) << pic;
    EXPECT_GT(grass, 2 * (w / 8) * 36 * 8 / 10) << pic;
    EXPECT_GT(sky, w * h / 4 * 9 / 10) << pic;
    EXPECT_LT(white, w * h / 20) << pic;
  }
  host.Stop();
}

}  // namespace
