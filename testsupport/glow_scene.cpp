// The glow filter's scene (see testsupport/glow_scene.h).
#include "testsupport/glow_scene.h"

#include <cmath>

#include "core/build_settings.h"
#include "core/event.h"
#include "course/course.h"
#include "course/testing.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "render/glow_filter.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/game_reset.h"

namespace testsupport {

namespace {

constexpr EventID kSceneSlot = 100;
constexpr float kFov = 50.0f;
// Held outside the class because SceneDisp receives no scene object; scenes alive at the same time
// would share these squares.
std::vector<_D3DVECTOR3> g_squares;

void DrawAt(int object, const _D3DVECTOR3& at) {
  mxPushUnitMatrix();
  mxTranslate(at.x, at.y, at.z);
  DrawObject_Internal(xmtMakeId(kGlowSceneSet, object), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

void SceneDisp(void*) {
  DrawAt(kGlowGround, {0, 0, 0});
  // The small lift keeps the squares from lying in the ground's plane, where the two would fight
  // for the same depth.
  for (const _D3DVECTOR3& c : g_squares) DrawAt(kGlowBright, {c.x, c.y + 0.01f, c.z});
}

void GlowCtrl(void*) { CtrlGlowColor(); }

}  // namespace

GlowScene::~GlowScene() {
  g_squares.clear();
  // Stage handed over a pointer to this object's own array, so the override is withdrawn before
  // the array goes away.
  SetStageUniqueForTest(nullptr, 0);
}

bool GlowScene::Load() {
  if (!host_.LoadModelSet(kGlowSceneSet, GlowSceneModelSet())) return false;
  host_.RunTask(kSceneSlot, {nullptr, nullptr, SceneDisp, nullptr, nullptr}, 1u << 3);
  // Straight down, the top of the screen towards -z.
  host_.PlaceCamera({0, kHeight, 0.001f}, {0, 0, 0}, kFov);
  // Puts the stage override in place from the start; the glow task itself does not run until
  // StartGlow.
  Stage(0);
  return true;
}

void GlowScene::SetSquares(const std::vector<_D3DVECTOR3>& centres) { g_squares = centres; }

void GlowScene::Stage(int unique) {
  unique_[0] = unique;
  evwork_car[0].place.stage = 0;
  SetStageUniqueForTest(unique_, 1);
}

void GlowScene::StartGlow() { host_.RunTask(EV_PART_EFC, {nullptr, GlowCtrl, nullptr, nullptr, nullptr}, 0); }

// Half the field of view in radians is 50 * pi / 360, or 25 degrees, so at height 30 the view
// reaches about 13.99 units up and down.
float GlowScene::HalfHeightSeen() const { return kHeight * std::tan(kFov * 3.14159265f / 360.0f); }
float GlowScene::HalfWidthSeen() const { return HalfHeightSeen() * float(kScreenWidth) / float(kScreenHeight); }

}  // namespace testsupport
