// Sky and clouds: the sky task's two halves (the current stage's sky and, during a change-over,
// the previous stage's), their drawing around the camera, the change-over's fade, the cloud-speed
// accessors, the sky of the environment cube map and the ending's sky.
#include <GL/gl.h>

#include <cstring>

#include "car/car_work.h"
#include "core/event.h"
#include "course/course.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_blend.h"
#include "render/dx_fog.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/scene_effect.h"
#include "render/vs_const.h"
#include "render/xmtset.h"

tagEvWorkSky evwork_sky;
int32_t fade_out_cloud_mode = 2;
int16_t cloud_fade_max = 0;

namespace {

// Scroll angle a frame per unit of speed.
constexpr float kScrollStep = 0.00026179937f;
// Below this a layer is not drawn; from kOpaqueAlpha up a sky object is drawn as opaque.
constexpr float kHiddenAlpha = 0.1f;
constexpr float kOpaqueAlpha = 0.9f;
constexpr float kSkyDefaultSpeed[3] = {-2.0f, 5.0f, 0.0f};  // skyDefaultTbl

tagSkyHalf& Half(int h) { return evwork_sky.half[h]; }

// Which sky the slot runs: the stage's (behaviour 68 is the ending's).
bool ending_sky = false;

// An opaque draw of a model whose set is in memory.
bool CoversOpaque(uint32_t id, float alpha) {
  return id != kSkyNoModel && alpha >= kOpaqueAlpha && GetXmtObject(id) != nullptr;
}
bool SkyRunning() { return CheckEventOpen(EV_SKY) == 2; }

void ResetHalf(tagSkyHalf* s, const _D3DMATRIX& placement) {
  for (uint32_t& m : s->models) m = kSkyNoModel;
  s->env_model = kSkyNoModel;
  for (int n = 0; n < 3; ++n) {
    s->scroll[n] = 0.0f;
    s->speed[n] = kSkyDefaultSpeed[n];
    s->counter[n] = 0;
  }
  s->alpha[0] = s->alpha[1] = 1.0f;
  s->shown[0] = s->shown[1] = 0;
  s->env_alpha = 1.0f;
  s->placement = placement;
}

// The half's placement turned like its stage and centred on the camera (the kept frame).
void LoadPlacement(const tagSkyHalf& s, const _D3DMATRIX& camera) {
  _D3DMATRIX m = s.placement;
  m._41 = camera._41;
  m._42 = camera._42;
  m._43 = camera._43;
  mxLoadMatrix(&m);
}

void DrawLayer(const tagSkyHalf& s, int layer) {
  if (!s.shown[layer] || !(s.alpha[layer] > kHiddenAlpha)) return;
  const float a = s.alpha[layer];
  if (layer == 0) {
    if (s.models[0] != kSkyNoModel) DrawSkyObject(s.models[0], a);
    if (s.models[1] != kSkyNoModel) DrawSkyObject(s.models[1], a);
  } else if (s.models[2] != kSkyNoModel) {
    DrawSkyObject(s.models[2], a);
  }
}

// The end of the change-over: the new sky alone.
void FinishChangeOver() {
  tagSkyHalf& cur = Half(0);
  tagSkyHalf& old = Half(1);
  old.shown[0] = old.shown[1] = 0;
  old.alpha[0] = old.alpha[1] = 0.0f;
  old.counter[0] = old.counter[1] = old.counter[2] = 0;
  old.env_alpha = 0.0f;
  cur.counter[1] = 0;
  cur.shown[0] = 1;
  cur.shown[1] = 0;
  cur.alpha[1] = 0.0f;
  fade_out_cloud_mode = 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The task
// ---------------------------------------------------------------------------------------------

void Sky_Init(void*) {
  ending_sky = false;
  SetLightEnable(0, LIGHT_SUN, 0, 0);
  for (int n = 0; n < 2; ++n) {
    SetLightEnable(0, LIGHT_POINT, n, 0);
    SetLightEnable(0, LIGHT_HEAD, n, 0);
  }
  SetLightAmbientColor(0, LIGHT_SUN, 0, 0.0f, 0.0f, 0.0f);
  ResetHalf(&Half(0), *GetStageDispMatrix());
  ResetHalf(&Half(1), *GetOldStageDispMatrix());
  Half(0).shown[0] = 1;
  fade_out_cloud_mode = 2;
}

void Sky_Ctrl(void*) {
  for (int h = 0; h < 2; ++h) {
    tagSkyHalf& s = Half(h);
    // With no stage entry the query names only the first two models: the others stay none.
    tagCloudInfo info{{kSkyNoModel, kSkyNoModel, kSkyNoModel}, kSkyNoModel, {0.0f, 0.0f}};
    GetCloudType(&info, h);
    for (int n = 0; n < 3; ++n) s.models[n] = info.sky_model[n];
    s.env_model = info.env_sky_model;
    for (int n = 0; n < 2; ++n) {
      s.speed[n] = info.scroll[n];
      s.scroll[n] += s.speed[n] * kScrollStep;
    }
  }
  // What both halves hold is drawn once, by the current one.
  tagSkyHalf& cur = Half(0);
  tagSkyHalf& old = Half(1);
  for (int n = 0; n < 3; ++n)
    if (old.models[n] == cur.models[n]) old.models[n] = kSkyNoModel;
  if (old.env_model == cur.env_model) old.env_model = kSkyNoModel;
}

void Sky_Disp(void*) {
  mxPushLoadMatrix(vsGetInverseViewMatrix());
  _D3DMATRIX camera;
  mxGetMatrix(&camera);
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  for (int h = 0; h < 2; ++h) {
    const tagSkyHalf& s = Half(h);
    LoadPlacement(s, camera);
    // The old sky draws its second layer first, under its first.
    if (h == 0) {
      DrawLayer(s, 0);
      DrawLayer(s, 1);
    } else {
      DrawLayer(s, 1);
      DrawLayer(s, 0);
    }
  }
  glPopAttrib();
  mxPopMatrix();
}

void Sky_Dest(void*) {}

bool SkyCoversScreen() {
  if (!SkyRunning()) return false;
  if (ending_sky) return ChkEndingType() != -1 && CoversOpaque(GetEndingSkyMdlNum(), GetEndingSkyAlpha());
  const tagSkyHalf& s = Half(0);
  return s.shown[0] && CoversOpaque(s.models[0], s.alpha[0]);
}

void DrawSkyObject(uint32_t id, float alpha) {
  const int32_t c = CheckCullingNodeFlags(id, 1);
  const bool opaque = alpha >= kOpaqueAlpha;
  if (opaque && c < 2) {
    SetAlphaState(0, 0, 0, 0, 0x01010101u);
    SetAlphaState(1, 0, 0, 0, 0x01010101u);
    DrawObjectAlpha_Internal(id, GetGrowParamAlpha(0), nullptr, 0);
  } else if (opaque) {
    SetAlphaState(0, 0, 0, 0, 0x01010101u);
    SetAlphaState(1, 1, 0, 8, 0);
    DrawObjectAlpha_Internal(id, GetGrowParamAlpha(0), nullptr, 0);
    SetAlphaState(0, 0, 0, 0, 0);
    SetAlphaState(1, 1, 0, 8, 0x10101u);
    DrawObjectAlpha_Internal(id, alpha, nullptr, 0);
  } else {
    SetAlphaState(0, 1, 0, 8, 0x10101u);
    SetAlphaState(1, 1, 0, 8, 0x10101u);
    DrawObjectAlpha_Internal(id, alpha, nullptr, 0);
  }
  SetDefaultAlphaState();
}

void EnvSkyDisp() {
  mxPushLoadMatrix(vsGetInverseViewMatrix());
  _D3DMATRIX camera;
  mxGetMatrix(&camera);
  for (int h = 0; h < 2; ++h) {
    const tagSkyHalf& s = Half(h);
    if (!(s.env_alpha > 1.1920929e-7f) || s.env_model == kSkyNoModel) continue;
    LoadPlacement(s, camera);
    if (h == 0) {
      SetAlphaState(0, 0, 0, 8, 0x01010101u);
      SetAlphaState(1, 0, 0, 8, 0x01010101u);
      DrawObject_Internal(s.env_model, 1, nullptr, nullptr, -1, 0);
    } else {
      const uint32_t blend = s.env_alpha < 1.0f ? 1 : 0;
      SetAlphaState(0, blend, 0, 8, 0x01010101u);
      SetAlphaState(1, blend, 0, 8, 0x01010101u);
      DrawObjectAlpha_Internal(s.env_model, s.env_alpha, nullptr, 0);
    }
  }
  SetDefaultAlphaState();
  mxPopMatrix();
}

// ---------------------------------------------------------------------------------------------
// The change-over
// ---------------------------------------------------------------------------------------------

void InitFadeOutCloud() {
  const int32_t T = int32_t(GetSkyChangeTime()) * 60;
  cloud_fade_max = int16_t(T > 0 ? T : 0);
  const int16_t t = int16_t(cloud_fade_max / 3);
  tagSkyHalf& cur = Half(0);
  tagSkyHalf& old = Half(1);
  cur.shown[0] = cur.shown[1] = 0;
  cur.counter[0] = 0;
  cur.counter[1] = t;
  cur.counter[2] = 0;
  cur.alpha[0] = cur.alpha[1] = 1.0f;
  cur.env_alpha = 1.0f;
  old.shown[0] = old.shown[1] = 1;
  old.counter[0] = old.counter[1] = t;
  old.counter[2] = cloud_fade_max;
  old.alpha[0] = old.alpha[1] = 1.0f;
  old.env_alpha = 1.0f;
  old.placement = cur.placement;
  fade_out_cloud_mode = 0;
}

int32_t FadeOutCloud() {
  if (fade_out_cloud_mode == 2) return 0;
  tagSkyHalf& cur = Half(0);
  tagSkyHalf& old = Half(1);
  if (fade_out_cloud_mode == 0) {
    if (evwork_car[0].place.cslen < GetSkyChangeCsLen()) return 1;
    cur.placement = *GetStageDispMatrix();
    fade_out_cloud_mode = 1;
  }
  const int16_t t = int16_t(cloud_fade_max / 3);
  if (t <= 0) {
    // Too short to fade in three phases: the new sky at once.
    FinishChangeOver();
    return 0;
  }
  const int16_t T = cloud_fade_max;

  // The old environment sky fades out linearly over the whole change-over.
  if (old.counter[2] > 0) {
    const int16_t c2 = old.counter[2]--;
    old.env_alpha = old.counter[2] > 0 ? float(c2) / float(T) : 0.0f;
  }

  // One step of the first phase still running. A phase's last alpha (1 / t) is shown for a frame;
  // its end follows at the next step, which also takes the next phase's first step.
  if (old.counter[0] > 0) {
    old.alpha[0] = float(old.counter[0]--) / float(t);
    return 1;
  }
  if (old.shown[0]) {
    old.shown[0] = 0;
    old.alpha[0] = 0.0f;
    old.shown[1] = 1;
    cur.shown[1] = 1;
  }
  if (old.counter[1] > 0) {
    old.alpha[1] = float(old.counter[1]--) / float(t);
    return 1;
  }
  if (old.shown[1]) {
    old.shown[1] = 0;
    old.alpha[1] = 0.0f;
    cur.shown[1] = 1;
    cur.shown[0] = 1;
  }
  if (cur.counter[1] > 0) {
    cur.alpha[1] = float(cur.counter[1]--) / float(t);
    return 1;
  }
  cur.shown[1] = 0;
  cur.alpha[1] = 0.0f;
  cur.shown[0] = 1;
  fade_out_cloud_mode = 2;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Cloud speeds
// ---------------------------------------------------------------------------------------------

int32_t Set_CloudSpeed(int32_t layer, const float* speed) {
  if (!SkyRunning() || layer < 0 || layer > 2 || !speed) return 0;
  Half(0).speed[layer] = *speed;
  return 1;
}

int32_t Get_CloudSpeed(int32_t layer, float* speed) {
  if (!SkyRunning() || layer < 0 || layer > 2 || !speed) return 0;
  *speed = Half(0).speed[layer];
  return 1;
}

void Reset_CloudSpeed() {
  if (!SkyRunning()) return;
  for (float& v : Half(0).speed) v = 0.0f;
}

void Reset_CloudTrans() {
  if (!SkyRunning()) return;
  for (float& v : Half(0).scroll) v = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// The ending's sky
// ---------------------------------------------------------------------------------------------

void AsSky_Init(void*) {
  ending_sky = true;
  constexpr float kQuarter = 0.78539816f;
  for (int env = 0; env <= 2; ++env) {
    SetFogMode(env, 0, 1.0f, 1500.0f, 0.0f);
    SetLightDirection(env, LIGHT_SUN, 0, -kQuarter, kQuarter);
    SetLightDistance(env, LIGHT_SUN, 0, 300.0f);
    SetLightDiffuseColor(env, LIGHT_SUN, 0, 1.0f, 1.0f, 1.0f);
    SetLightSpecularColor(env, LIGHT_SUN, 0, 1.0f, 1.0f, 1.0f);
    SetLightAmbientColor(env, LIGHT_SUN, 0, 0.0f, 0.0f, 0.0f);
    SetAmbientColorU(env, 0.255f, 0.255f, 0.255f);
    SetAmbientColorD(env, 0.255f, 0.255f, 0.255f);
  }
}

void AsSky_Ctrl(void*) {}

void AsSky_Disp(void*) {
  if (ChkEndingType() == -1) return;
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  mxPushUnitMatrix();
  const float* at = GetEndingSkyDisp();
  if (at) mxTranslate(at[0], at[1], at[2]);
  DrawSkyObject(GetEndingSkyMdlNum(), GetEndingSkyAlpha());
  mxPopMatrix();
  glPopAttrib();
}
