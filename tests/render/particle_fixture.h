// The particle and tyre-mark tests' scene: the scene test host with the shadow scene's grey ground
// drawn in pass 3 and, in pass 6, the tyre marks and the particle sources drawn as the
// particle-effect task draws them.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "car/car_work.h"
#include "render/draw_queue.h"
#include "render/dx_material.h"
#include "render/dx_matrix.h"
#include "render/particle.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"

class ParticleScene : public ::testing::Test {
 protected:
  // The ground's grey (0.6).
  static constexpr int kGround = 153;

  void SetUp() override { StartWith(testsupport::EffectsModelSet()); }
  void StartWith(const testsupport::XmtModelSet& effects) {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(host_.Start(effects)) << host_.why();
    ASSERT_TRUE(host_.LoadModelSet(testsupport::kShadowSceneSet, testsupport::ShadowSceneModelSet())) << host_.why();
    nlParticleInit();
    std::memset(car_tire_info, 0, sizeof(car_tire_info));
    std::memset(static_cast<void*>(tire_mark_info), 0, sizeof(tire_mark_info));
    for (tTireMarkQueue& q : tiremark_info) q.next = 0;
    tire_mark_init();
    host_.Car().light_flags = 0x40;  // the exterior model shown
    host_.SetTyreWidths(0.245f, 0.335f);
    host_.RunTask(100, {nullptr, nullptr, GroundDisp, nullptr, nullptr}, 1u << 3);
    host_.RunTask(398, {nullptr, nullptr, EffectDisp, nullptr, nullptr}, 1u << 6);
  }
  void TearDown() override {
    nlParticleInit();
    host_.Car().light_flags = 0;
    host_.Stop();
  }

  static void GroundDisp(void*) {
    mxPushUnitMatrix();
    DrawObject_Internal(xmtMakeId(testsupport::kShadowSceneSet, testsupport::kShadowGround), 1, nullptr, nullptr, 0, 0);
    mxPopMatrix();
  }
  // What the particle-effect task's drawing does.
  static void EffectDisp(void*) { ParticleEfcDraw(); }

  static D3DTexture* FxTexture(int index) { return get_model_texture(0x570000u | uint32_t(index)); }

  std::string Describe(int x, int y) const {
    const testsupport::Rgb c = host_.Pixel(x, y);
    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " = " + std::to_string(c.r) + " " +
           std::to_string(c.g) + " " + std::to_string(c.b);
  }

  testsupport::SceneHost host_;
};
