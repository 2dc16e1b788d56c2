// The shadow tests' scene: the scene test host started with the shadow scene set loaded.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "car/coli.h"
#include "render/xmt_format.h"
#include "testsupport/coli_writer.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"

class ShadowScene : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(host_.Start()) << host_.why();
    ASSERT_TRUE(host_.LoadModelSet(testsupport::kShadowSceneSet, testsupport::ShadowSceneModelSet())) << host_.why();
  }
  void TearDown() override { host_.Stop(); }
  // Level ground quads as the course's collision set.
  void SetGround(const std::vector<testsupport::ColiPolyDesc>& quads) {
    testsupport::ColiSetDesc set;
    set.polys = quads;
    ASSERT_TRUE(host_.LoadCollisionSet(0, testsupport::ColiSetBytes(set))) << host_.why();
  }
  static uint32_t Id(int object) { return xmtMakeId(testsupport::kShadowSceneSet, object); }
  testsupport::SceneHost host_;
};
