// The shadow tests' scene: the scene test host started with the shadow scene set loaded.
#pragma once

#include <gtest/gtest.h>

#include "pending/car_ground.h"
#include "render/xmt_format.h"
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
  void TearDown() override {
    SetTestGround(nullptr, 0);
    host_.Stop();
  }
  static uint32_t Id(int object) { return xmtMakeId(testsupport::kShadowSceneSet, object); }
  testsupport::SceneHost host_;
};
