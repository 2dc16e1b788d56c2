// Scene effects: cloud cover, the projected car shadow and head lights on the texture stages of
// passes 3 to 6, the flag accessors, and the lens flare's fade and offsets.
//
//  1. work, lights and flare state
//  2. the task
//  3. switches and flags
//  4. the texture stages around the passes
//  5. lens flare: the switch, the fade and the offsets
#include "render/scene_effect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_blend.h"
#include "render/dx_light.h"
#include "render/xmtset.h"
#include "render/dx_matrix.h"
#include "render/dx_visibility.h"
#include "render/xmt_format.h"
#include "render/ps_combiner.h"
#include "render/scnenv.h"
#include "render/vs_const.h"
#include "render/vs_select.h"
#include "render/xstBrg.h"
#include "sprite/sprite.h"

// ---------------------------------------------------------------------------------------------
// 1. Work, lights and flare state
// ---------------------------------------------------------------------------------------------

tagEvWorkScnEfc evwork_scnefc;

float head_spot_pos, head_spot_height, head_spot_dir, head_spot_inside, head_spot_outside, head_spot_range,
    head_spot_atten0, head_spot_atten1, head_spot_diffuse, head_spot_ambient, head_spot_specular;
float head_wide_pos, head_wide_height, head_wide_dir, head_wide_inside, head_wide_outside, head_wide_range,
    head_wide_atten0, head_wide_atten1, head_wide_diffuse, head_wide_ambient, head_wide_specular;
float head_tex_pos, head_tex_height, head_tex_dir;

float lens_flare_offset[30][2][2];
int32_t lens_flare_change = 0;
float org_alpha_rate = 0.0f;
float lens_flare_adj_alpha = 0.0f;
_D3DVECTOR3 old_lw_pos = {0.0f, 0.0f, 0.0f};
const char* lens_flare_offset_path = "media/lens_flare_offset.bin";

namespace {

constexpr float kDegree = 0.017453292f;
// The fade moves alpha from 0 to 1 (or back) in 120 steps; the last frame sets it exactly.
constexpr float kFlareFadeStep = 0.008305647f;
constexpr int16_t kFlareFadeFrames = 120;
// The cover the game switches on by itself: texture 0 of sprite set 4.
constexpr int32_t kCloudCoverTexture = 4 << 16 | 0;

// The effect bits as adjusted for the pass in progress; Clr_SceneEffect undoes what they set.
uint32_t st_m_kind = 0;
// Set while a pass carries the cloud cover on its stage.
bool st_cloud_on_stage = false;
// The cover is blended in by the alpha of its stage's constant: half cover, half scene.
constexpr uint32_t kCloudBlendFactor = 0x80808080u;

tagEvWorkScnEfc& Work() { return evwork_scnefc; }
tagEVWORK_CAR& PlayerCar() { return evwork_car[0]; }

void SetBit(uint32_t bit, bool on) {
  if (on) Work().flags |= bit;
  else Work().flags &= ~bit;
}
int32_t Bit(uint32_t bit) { return (Work().flags & bit) ? 1 : 0; }

_D3DMATRIX Unit() {
  _D3DMATRIX m;
  mxGetUnitMatrix(&m);
  return m;
}

_D3DMATRIX Mul(const _D3DMATRIX& a, const _D3DMATRIX& b) {
  _D3DMATRIX out;
  mxMultiMatrix3op(&out, &a, &b);
  return out;
}

_D3DMATRIX Inverse(const _D3DMATRIX& m) {
  _D3DMATRIX out;
  D3DXMatrixInverse(&out, nullptr, &m);
  return out;
}

void SetTextureTransform(int stage, const _D3DMATRIX& m) {
  _D3DMATRIX copy = m;
  vsSetTransform(VSM_TEXTURE0 + stage, &copy);
}

// The texture on a unit, 2D texturing on.
void BindOnUnit(int stage, const D3DTexture* tex) {
  glActiveTexture(GL_TEXTURE0 + stage);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, tex ? tex->Lock : 0);
}

// A stage back to what every other draw expects of it.
void ResetStage(int stage, bool alpha_too) {
  psSetTextureColorOp(stage, 3);
  if (alpha_too) psSetTextureAlphaOp(stage, 3);
  psSetTextureMode(stage, 0);
  glActiveTexture(GL_TEXTURE0 + stage);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
  vsSetTexCoordIndex(stage, 0);
  vsSetTextureTransformFlags(stage, 0);
}

void SetupShadowStage(tgaRenderShadowWork* shadow) {
  const int stage = 3;
  _D3DMATRIX half;
  D3DXMatrixScaling(&half, 0.5f, 0.5f, 0.5f);
  half._41 = 0.5f;
  half._42 = 0.5f;
  half._43 = 0.5f;
  SetTextureTransform(stage, Mul(Mul(*vsGetInverseViewMatrix(), shadow->matrix), half));
  glActiveTexture(GL_TEXTURE0 + stage);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, ShadowProjectionDepthBuffer());
  glActiveTexture(GL_TEXTURE0);
  psSetLocalConstant(stage, 0x80A0A0A0u, 0);
  psSetCustomColorOp(stage, 0x01200B20u, 0xD00u);
  psSetCustomAlphaOp(stage, 0x11301B30u, 0xD00u);
  psAddCustomColorOp(stage, 0x0C0D0000u, 0xC0u);
  psAddCustomAlphaOp(stage, 0x1C301010u, 0xC0u);
  psSetTextureMode(stage, 19);
  vsSetTexCoordIndex(stage, 0x20000);
  vsSetTextureTransformFlags(stage, 0x104);
}

void DisableHeadLights() {
  for (int env = 1; env <= 2; ++env)
    for (int n = 0; n < 2; ++n) SetLightEnable(env, LIGHT_HEAD, n, 0);
}

struct HeadGroup {
  float pos, height, dir;
};

// Car-local point P and the aim T = P + D of one tuning group, in world coordinates.
void GroupPoints(const HeadGroup& g, const _D3DMATRIX& car, _D3DVECTOR3* p, _D3DVECTOR3* t) {
  const _D3DVECTOR3 P{0.0f, g.height, g.pos};
  const _D3DVECTOR3 D{0.0f, g.height + 10.0f * std::sin(kDegree * g.dir), g.pos - 10.0f * std::cos(kDegree * g.dir)};
  const _D3DVECTOR3 T{P.x + D.x, P.y + D.y, P.z + D.z};
  D3DXVec3TransformCoord(p, &P, &car);
  D3DXVec3TransformCoord(t, &T, &car);
}

struct HeadLightSetting {
  float inside, outside, range, atten0, atten1, diffuse, ambient, specular;
};

void PlaceHeadLight(int n, const _D3DVECTOR3& p, const _D3DVECTOR3& t, const HeadLightSetting& s) {
  _D3DVECTOR3 dir{t.x - p.x, t.y - p.y, t.z - p.z};
  mxUnitVector(&dir);
  for (int env = 1; env <= 2; ++env) {
    SetLightPosition(env, LIGHT_HEAD, n, p.x, p.y, p.z);
    SetLightDirectionVec(env, LIGHT_HEAD, n, &dir);
    SetLightDiffuseColor(env, LIGHT_HEAD, n, s.diffuse, s.diffuse, s.diffuse);
    SetLightAmbientColor(env, LIGHT_HEAD, n, s.ambient, s.ambient, s.ambient);
    SetLightSpecularColor(env, LIGHT_HEAD, n, s.specular, s.specular, s.specular);
    SetLightType(env, LIGHT_HEAD, n, 2);
    SetLightAttenuation(env, LIGHT_HEAD, n, s.atten0, s.atten1, 0.0f);
    SetLightCone(env, LIGHT_HEAD, n, kDegree * s.inside, kDegree * s.outside);
    SetLightRange(env, LIGHT_HEAD, n, s.range);
    SetLightEnable(env, LIGHT_HEAD, n, 1);
    SetLightFalloff(env, LIGHT_HEAD, n, 1.0f);
    SetLightIntensity(env, LIGHT_HEAD, n, 1.0f);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. The task
// ---------------------------------------------------------------------------------------------

void ScnEfc_Init(void*) {
  tagEvWorkScnEfc& w = Work();
  w.cloud.scale = {500.0f, 500.0f, 500.0f};
  w.cloud.pos = {0.0f, 0.0f, 0.0f};
  w.cloud.velocity = {0.1f, -0.1f, 0.0f};
  w.cloud.matrix = Unit();
  w.flare.target = 1;
  w.flare.current = 1;
  w.flare.alpha = 1.0f;
  w.flare.counter = -1;
  w.shadow.matrix = Unit();
  w.head.texture = 0x30005;
  head_spot_pos = 0.0f, head_spot_height = 0.2f, head_spot_dir = -4.0f, head_spot_inside = 12.0f;
  head_spot_outside = 20.0f, head_spot_range = 600.0f, head_spot_atten0 = 0.0f, head_spot_atten1 = 0.005f;
  head_spot_diffuse = 1.0f, head_spot_ambient = 0.1f, head_spot_specular = 1.0f;
  head_wide_pos = -2.0f, head_wide_height = 0.6f, head_wide_dir = -6.0f, head_wide_inside = 40.0f;
  head_wide_outside = 60.0f, head_wide_range = 120.0f, head_wide_atten0 = 0.0f, head_wide_atten1 = 0.025f;
  head_wide_diffuse = 1.0f, head_wide_ambient = 0.1f, head_wide_specular = 1.0f;
  head_tex_pos = 2.0f, head_tex_height = 1.8f, head_tex_dir = -20.0f;
  mxPushMatrix();
  mxPerspectiveMatrix(0.5235988f, 2.0f, 0.1f, 4000.0f);
  mxGetMatrix(&w.head.projection);
  mxPopMatrix();
  w.head.tex_matrix = Unit();
}

void ScnEfc_Ctrl(void*) {
  tagEvWorkScnEfc& w = Work();
  if (w.flags & SCNEFC_CLOUD_COVER) {
    w.cloud.pos.x += w.cloud.velocity.x;
    w.cloud.pos.y += w.cloud.velocity.y;
    w.cloud.pos.z += w.cloud.velocity.z;
    mxPushUnitMatrix();
    mxRotateX(3.14159265f / 2.0f);
    mxTranslateV(&w.cloud.pos);
    mxScaleV(&w.cloud.scale);
    mxGetMatrix(&w.cloud.matrix);
    mxPopMatrix();
  }
  if (w.flags & SCNEFC_LENS_FLARE) LensFlare_Ctrl(&w.flare);
  if (w.flags & SCNEFC_HEAD_LIGHT) HeadLight_Ctrl(&w.head);
}

void ScnEfc_Disp(void*) {}

void ScnEfc_Dest(void*) {
  const bool head = (Work().flags & SCNEFC_HEAD_LIGHT) != 0;
  Work().flags &= ~(SCNEFC_CLOUD_COVER | SCNEFC_LENS_FLARE | SCNEFC_SHADOW | SCNEFC_HEAD_LIGHT | SCNEFC_TAIL_LIGHT);
  if (head) DisableHeadLights();
}

// ---------------------------------------------------------------------------------------------
// 3. Switches and flags
// ---------------------------------------------------------------------------------------------

void CloudCoverOn() { SetBit(SCNEFC_CLOUD_COVER, true); }
void CloudCoverOff() { SetBit(SCNEFC_CLOUD_COVER, false); }
void RenderShadowOn() { SetBit(SCNEFC_SHADOW, true); }
void RenderShadowOff() { SetBit(SCNEFC_SHADOW, false); }
void TailLightOn() { SetBit(SCNEFC_TAIL_LIGHT, true); }
void TailLightOff() { SetBit(SCNEFC_TAIL_LIGHT, false); }
void HeadLightOn() { SetBit(SCNEFC_HEAD_LIGHT, true); }
void HeadLightOff() {
  DisableHeadLights();
  SetBit(SCNEFC_HEAD_LIGHT, false);
}
void LensFlareOn() { SetBit(SCNEFC_LENS_FLARE, true); }
void LensFlareOff() { SetBit(SCNEFC_LENS_FLARE, false); }
int32_t GetCloudCoverFlag() { return Bit(SCNEFC_CLOUD_COVER); }
int32_t GetRenderShadowFlag() { return Bit(SCNEFC_SHADOW); }
int32_t GetHeadLightFlag() { return Bit(SCNEFC_HEAD_LIGHT); }
int32_t GetTailLightFlag() { return Bit(SCNEFC_TAIL_LIGHT); }
int32_t GetLensFlareFlag() { return Bit(SCNEFC_LENS_FLARE); }

void SetCloudCoverTexture(int32_t id) { Work().cloud.texture = id; }
void ClrCloudCoverTexture() { Work().cloud.texture = kScnEfcNoTexture; }
void Set_CloudCoverTexture(int32_t) {
  if (CheckEventOpen(EV_SCN_EFC)) Work().cloud.texture = kCloudCoverTexture;
}

// ---------------------------------------------------------------------------------------------
// 4. The texture stages around the passes
// ---------------------------------------------------------------------------------------------

void SetCloudCover(int stage, tgaCloudCoverWork* cloud) {
  SetTextureTransform(stage, Inverse(Mul(cloud->matrix, *vsGetTransform(VSM_VIEW))));
  vsSetTexCoordIndex(stage, 0x20000);
  vsSetTextureTransformFlags(stage, 2);
  BindOnUnit(stage, get_texture(cloud->texture));
  // The sampler settings are set on every bind rather than once per texture: the same result,
  // and no flag of the loaded texture header is changed.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glActiveTexture(GL_TEXTURE0);
  // Operation 14 of the cloud's own numbering is "blend by factor alpha", 15 in this build's. Its
  // factor is the stage's constant, which nothing else sets: without it the cover would weigh 0.
  psSetLocalConstant(stage, kCloudBlendFactor, 0);
  psSetTextureColorOp(stage, 15);
  psSetTextureAlphaOp(stage, 3);
  psSetTextureMode(stage, 1);
}

bool CloudCoverHoldsStage() { return st_cloud_on_stage; }
void RestoreCloudCover() {
  if (st_cloud_on_stage) SetCloudCover(kCloudCoverStage, &Work().cloud);
}

void SetHeadLight(int stage, tgaHeadLightWork* lights) {
  _D3DMATRIX b = Unit();
  b._11 = 0.5f;
  b._22 = 0.5f;
  b._31 = 0.5f;
  b._32 = 0.5f;
  SetTextureTransform(stage, Mul(Mul(*vsGetInverseViewMatrix(), lights->tex_matrix), b));
  psSetLocalConstant(stage, 0x80808080u, 0);
  psSetCustomColorOp(stage, (uint32_t(stage + 8) << 8) | 0x0C200001u, 0xC00u);
  psSetCustomAlphaOp(stage, 0x1C301010u, 0xC0u);
  psSetTextureMode(stage, 19);
  vsSetTexCoordIndex(stage, 0x20000);
  vsSetTextureTransformFlags(stage, 0x103);
  BindOnUnit(stage, get_texture(lights->texture));
  const float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glActiveTexture(GL_TEXTURE0);
}

void HeadLight_Ctrl(tgaHeadLightWork* lights) {
  const _D3DMATRIX& car = PlayerCar().disp_matrix;
  _D3DVECTOR3 ps, ts, pw, tw, pt, tt;
  GroupPoints({head_spot_pos, head_spot_height, head_spot_dir}, car, &ps, &ts);
  GroupPoints({head_wide_pos, head_wide_height, head_wide_dir}, car, &pw, &tw);
  GroupPoints({head_tex_pos, head_tex_height, head_tex_dir}, car, &pt, &tt);
  PlaceHeadLight(0, ps, ts,
                 {head_spot_inside, head_spot_outside, head_spot_range, head_spot_atten0, head_spot_atten1,
                  head_spot_diffuse, head_spot_ambient, head_spot_specular});
  PlaceHeadLight(1, pw, tw,
                 {head_wide_inside, head_wide_outside, head_wide_range, head_wide_atten0, head_wide_atten1,
                  head_wide_diffuse, head_wide_ambient, head_wide_specular});
  const _D3DVECTOR3 up{0.0f, 1.0f, 0.0f};
  mxPushMatrix();
  mxUnitMatrix();
  mxLookAt(&pt, &tt, &up);
  _D3DMATRIX look;
  mxGetMatrix(&look);
  mxPopMatrix();
  lights->tex_matrix = Mul(look, lights->projection);
}

void Set_SceneEffect(int32_t pass) {
  if (!CheckEventOpen(EV_SCN_EFC)) return;
  tagEvWorkScnEfc& w = Work();
  st_m_kind = w.flags;
  if (pass == 1) {
    if (st_m_kind & SCNEFC_SHADOW) SetShadowProjection(&w.shadow, st_m_kind);
    return;
  }
  if (pass < 3 || pass > 6) return;
  if (pass == 5 && GetCurrentMode() == MODE_ENDING) st_m_kind &= ~SCNEFC_SHADOW;
  if (pass >= 5 || PlayerCar().crash_left > 0.0f) st_m_kind &= ~SCNEFC_HEAD_LIGHT;
  if (!get_texture(w.cloud.texture)) st_m_kind &= ~SCNEFC_CLOUD_COVER;
  vsSetDynamicSceneEffect(1, st_m_kind);
  if (st_m_kind & SCNEFC_CLOUD_COVER) {
    SetCloudCover(kCloudCoverStage, &w.cloud);
    st_cloud_on_stage = true;
  }
  if (st_m_kind & SCNEFC_SHADOW) SetupShadowStage(&w.shadow);
  if (st_m_kind & SCNEFC_HEAD_LIGHT) SetHeadLight(3, &w.head);
}

void Clr_SceneEffect(int32_t pass) {
  if (!CheckEventOpen(EV_SCN_EFC)) return;
  if (pass == 1) {
    if (st_m_kind & SCNEFC_SHADOW) ExitShadowProjection();
    return;
  }
  if (pass < 3 || pass > 6) return;
  if (st_m_kind & SCNEFC_CLOUD_COVER) {
    ResetStage(kCloudCoverStage, false);
    // The factor back to its start-up value: a material's own factor blend on the stage is as before.
    psSetLocalConstant(kCloudCoverStage, 0, 0);
  }
  st_cloud_on_stage = false;
  if (st_m_kind & (SCNEFC_HEAD_LIGHT | SCNEFC_SHADOW)) ResetStage(3, true);
  vsSetDynamicSceneEffect(0, 0);
  if (pass == 6 && (Work().flags & SCNEFC_LENS_FLARE)) LensFlare_Disp(&Work().flare);
}

// ---------------------------------------------------------------------------------------------
// 5. Lens flare: the switch, the fade and the offsets
// ---------------------------------------------------------------------------------------------

void SetLensFlareSwitch(int32_t mode) {
  tgaLensFlareWork& f = Work().flare;
  f.counter = kFlareFadeFrames;
  f.target = mode == 2 ? 1 : 0;
  if (mode == 2) LensFlareOn();
}

void LensFlare_Ctrl(tgaLensFlareWork* f) {
  if (PlayerCar().place.road == 0 || f->counter < 0) return;
  if (f->current == f->target) {
    f->counter = -1;
    return;
  }
  const bool out = f->current == 1 && f->target == 0;
  if (f->counter == kFlareFadeFrames) f->alpha = out ? 1.0f : 0.0f;
  if (f->counter >= 1) {
    f->alpha += out ? -kFlareFadeStep : kFlareFadeStep;
  } else {
    f->current = f->target;
    f->alpha = out ? 0.0f : 1.0f;
    if (out) LensFlareOff();
  }
  --f->counter;
}

void LoadLensFlareOffset() {
  std::memset(lens_flare_offset, 0, sizeof lens_flare_offset);
  std::FILE* fp = std::fopen(lens_flare_offset_path, "rb");
  if (!fp) return;
  float buf[30 * 2 * 2];
  const size_t got = std::fread(buf, 1, sizeof buf, fp);
  const bool longer = std::fgetc(fp) != EOF;
  std::fclose(fp);
  if (got != sizeof buf || longer) {
    std::printf("LoadLensFlareOffset: %s is not %zu bytes; offsets stay zero\n", lens_flare_offset_path,
                sizeof buf);
    return;
  }
  for (float v : buf) {
    if (!std::isfinite(v)) {
      std::printf("LoadLensFlareOffset: %s holds a value that is not a number; offsets stay zero\n",
                  lens_flare_offset_path);
      return;
    }
  }
  std::memcpy(lens_flare_offset, buf, sizeof buf);
}

namespace {

constexpr int kFlareStages = 30;
constexpr uint32_t kEffectsSet = kXmtCourseObjCommon;

// The offsets of a stage's unique number and a view index; a number from the course data that
// is not a stage gives none.
_D3DVECTOR2 StageOffset(int32_t stage, int v) {
  if (stage < 0 || stage >= kFlareStages) return {0.0f, 0.0f};
  return {lens_flare_offset[stage][v][0], lens_flare_offset[stage][v][1]};
}

_D3DVECTOR2 Blend(const _D3DVECTOR2& a, const _D3DVECTOR2& b, float t) {
  return {a.x * t + b.x * (1.0f - t), a.y * t + b.y * (1.0f - t)};
}

// View index 1 serves the camera views below 2.
int ViewIndex(uint8_t view) { return view < 2 ? 1 : 0; }

int32_t PlayerStageUnique() { return GetStageUniqueNum(GetNowStageNum(9)); }

uint32_t FxId(uint32_t object) { return xmtMakeId(kEffectsSet, object); }

_D3DVECTOR3 Unit3(const _D3DVECTOR3& v) {
  _D3DVECTOR3 u = v;
  mxUnitVector(&u);
  return u;
}

using vec::Dot;

// The sun's flare position: its direction turned by the stage's offsets (later stages) or its
// pitch scaled by the camera's flare factor (the first stages), at the sun's distance.
void PlaceFlare(Light* sun, int32_t stage) {
  const tgaEvWorkCamera& cam = evwork_camera;
  const _D3DVECTOR3 pos = {sun->position[0], sun->position[1], sun->position[2]};
  const bool still = sun->flare_position[0] == 0.0f && sun->flare_position[1] == 0.0f &&
                     sun->flare_position[2] == 0.0f;
  const bool moved = pos.x != old_lw_pos.x || pos.y != old_lw_pos.y || pos.z != old_lw_pos.z;
  if (std::fabs(cam.flare_factor - cam.flare_factor_start) <= 1.1920929e-7f && !moved && !still) return;
  const _D3DVECTOR3 dir = {sun->direction[0], sun->direction[1], sun->direction[2]};
  float pitch = 0.0f, yaw = 0.0f;
  Vec2Rad(&pitch, &yaw, &dir);
  if (stage >= 15 && stage < kFlareStages) {
    _D3DVECTOR2 off;
    GetLensFlareOffset(0, &off);
    pitch += off.x;
    yaw += off.y;
  } else {
    pitch *= cam.flare_factor;
  }
  _D3DVECTOR3 v;
  Rad2Vec(&v, pitch, yaw);
  sun->flare_position[0] = -v.x * sun->distance;
  sun->flare_position[1] = -v.y * sun->distance;
  sun->flare_position[2] = -v.z * sun->distance;
  old_lw_pos = pos;
}

void HemisphereDown(int32_t env) {
  const Light* l = GetLightWorkAddress(env, LIGHT_SUN, 0);
  const float down[4] = {l->ambient_down[0], l->ambient_down[1], l->ambient_down[2], 1.0f};
  vsSetDownwardHemisphere(down);
}

void SunLightOf(int32_t env) {
  vsResetLight();
  vsSetLight(GetLightWorkAddress(env, LIGHT_SUN, 0));
}

struct FlareElement {
  uint32_t object;
  float factor, size;
  bool edge;  // alpha e, else q
};
const FlareElement kFlareElements[] = {
    {21, -1.7f, 0.18f, false}, {10, -0.52f, 0.15f, false}, {11, -0.47f, 0.15f, false},
    {12, -0.15f, 0.15f, false}, {14, 0.12f, 0.1f, true},   {15, 0.16f, 0.09f, false},
    {17, 0.17f, 0.06f, false},  {16, 0.18f, 0.11f, false}, {18, 0.21f, 0.12f, false},
    {19, 0.27f, 0.05f, false},  {20, 0.3f, 0.03f, false},
};

}  // namespace

void GetLensFlareOffset(int32_t, _D3DVECTOR2* out) {
  const tgaEvWorkCamera& cam = evwork_camera;
  const int v = ViewIndex(cam.view_no);
  const int32_t s = PlayerStageUnique();
  _D3DVECTOR2 value = StageOffset(s, v);
  if (PlayerCar().place.road != 0) {
    const _D3DVECTOR2 c = StageOffset(GetStageUniqueNum(GetComingStageNum()), v);
    switch (scn_env_cmp_mode) {
      case 2: {
        const float a = scn_env_cmp_timer_f > 0.0f ? float(scn_env_cmp_timer) / scn_env_cmp_timer_f : 0.0f;
        value = Blend(value, c, a);
        break;
      }
      case 0:
      case 1:
        lens_flare_change = 1;
        break;
      case 3:
        if (lens_flare_change) value = c;
        break;
      default:
        break;
    }
  } else {
    lens_flare_change = 0;
  }
  const float f = cam.blend_ratio;
  const int other = ViewIndex(cam.view_no_prev);
  if (f > 0.0f && other != v) value = Blend(StageOffset(s, other), value, f);
  *out = value;
}

float LensFlareEdgeFactor(float x, float y) {
  if (!(x > -550.0f && x < 550.0f && y > -440.0f && y < 440.0f)) return 0.0f;
  float e = 0.99f;
  if (x < -100.0f) e = (x + 550.0f) / 450.0f;
  if (x > 100.0f) e = (550.0f - x) / 450.0f;
  if (y < -100.0f) e *= (y + 440.0f) / 340.0f;
  if (y > 100.0f) e *= (440.0f - y) / 340.0f;
  return e;
}

float LensFlareOcclusion(uint32_t count) {
  const float a = float(count) / 12000.0f;
  return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
}

namespace {

// The flare's glow at the sun's place on the unit-depth plane (A), over everything and fading as
// the sun is covered (a), then the sun disc far out, depth-tested, with the test of how much of
// it shows. Under the inverse view matrix.
void DrawFlareGlowAndSun(const _D3DVECTOR3& A, float a, float p, int32_t s) {
  SetAlphaState(AC_TRANSPARENT, 1, 0, 2, WR_RGB);
  glDisable(GL_DEPTH_TEST);
  if (a > 0.0f) {  // a covered sun has no glow (and a matrix of scale 0 no inverse)
    mxPushMatrix();
    mxTranslateV(&A);
    mxScale(0.1f * a, 0.1f * a, 0.1f * a);
    DrawObjectAlpha_Internal(FxId(kFlareGlowObject), org_alpha_rate * a, nullptr, 0);
    mxPopMatrix();
  }
  glEnable(GL_DEPTH_TEST);
  const float I = s == 23 ? 1300.0f : 2500.0f;
  Begin_DrawObject();
  mxPushMatrix();
  mxTranslate(A.x * I, A.y * I, A.z * I);
  const float k = I * p * 0.13f;
  mxScale(k, k, k);
  mxPushMatrix();
  mxScale(0.25f, 0.25f, 0.25f);
  RegistVisibilityTest(FxId(kFlareSunTestObject), 0);
  mxPopMatrix();
  ExecVisibilityTest();
  DrawObjectAlpha_Internal(FxId(kFlareSunTestObject), org_alpha_rate, nullptr, 0);
  DrawObjectAlpha_Internal(FxId(kFlareSunDiscObject), org_alpha_rate, nullptr, 0);
  mxPopMatrix();
  End_DrawObject();
}

// The flare's elements along the elements' frame (the current matrix), each at its factor of
// Ld, drawn facing the camera at its size times p, with the edge (e) or inner (q) alpha.
void DrawFlareElements(const tgaEvWorkCamera& cam, float Ld, float p, float e, float q) {
  Begin_DrawObject();
  for (const FlareElement& el : kFlareElements) {
    mxPushMatrix();
    const _D3DVECTOR3 local = {0.0f, 0.0f, el.factor * Ld};
    _D3DVECTOR3 world, view;
    mxCalcPoint(&world, &local);
    D3DXVec3TransformCoord(&view, &world, &cam.view);
    mxLoadMatrix(&cam.view_inv);
    mxTranslateV(&view);
    mxScale(el.size * p, el.size * p, 1.0f);
    DrawObjectAlpha_Internal(FxId(el.object), (el.edge ? e : q) * org_alpha_rate, nullptr, 0);
    mxPopMatrix();
  }
  End_DrawObject();
}

}  // namespace

void LensFlare_Disp(tgaLensFlareWork* flare) {
  const tgaEvWorkCamera& cam = evwork_camera;
  const int32_t s = PlayerStageUnique();
  Light* sun = GetLightWorkAddress(1, LIGHT_SUN, 0);
  if (!sun) return;
  org_alpha_rate = flare->alpha;
  PlaceFlare(sun, s);

  // The flare's point in the world and on the screen.
  const _D3DVECTOR3 F = {sun->flare_position[0] + cam.local_eye[0], sun->flare_position[1] + cam.local_eye[1],
                         sun->flare_position[2] + cam.local_eye[2]};
  _D3DVECTOR3 fv;
  D3DXVec3TransformCoord(&fv, &F, &cam.view);
  if (fv.z >= 0.0f) return;  // behind the camera
  _D3DVECTOR3 scr;
  mxPushUnitMatrix();
  Calc3D2D(cam.proj_scale, &fv, &scr);
  mxPopMatrix();
  const float e0 = LensFlareEdgeFactor(scr.x, scr.y);
  if (e0 <= 0.0f) return;  // off the screen's surroundings

  HemisphereDown(0);
  SunLightOf(2);

  float e = e0, q = 0.65f * e, c = e;
  const float a = LensFlareOcclusion(GetVisibilityTestResult(0));
  lens_flare_adj_alpha = a;

  const _D3DVECTOR3 eye = {cam.eye[0], cam.eye[1], cam.eye[2]};
  const _D3DVECTOR3 look = {cam.look[0], cam.look[1], cam.look[2]};
  const float dot = Dot(Unit3({look.x - eye.x, look.y - eye.y, look.z - eye.z}),
                        Unit3({F.x - eye.x, F.y - eye.y, F.z - eye.z}));
  const _D3DVECTOR3 A = {-fv.x / fv.z, -fv.y / fv.z, -1.0f};
  const _D3DVECTOR3 D = {-A.x, -A.y, -A.z};
  float p = cam.fov * 57.29578f * 0.01f;

  mxPushLoadMatrix(&cam.view_inv);
  if (p * 0.13f > 0.0f) DrawFlareGlowAndSun(A, a, p, s);

  glDisable(GL_DEPTH_TEST);
  SetAlphaState(AC_TRANSPARENT, 1, 0, 4, WR_RGB);
  mxPushMatrix();
  mxTranslateV(&A);
  mxScale(0.1f * p, 0.1f * p, 0.1f * p);
  DrawObjectAlpha_Internal(FxId(kFlareHaloObject), e * a * org_alpha_rate, nullptr, 0);
  mxPopMatrix();

  // The elements' frame: from the screen centre at unit depth (the plane A lies in), its z axis
  // along D, so that the elements run from the sun's side through the centre.
  mxPushMatrix();
  mxTranslate(0.0f, 0.0f, -1.0f);
  const _D3DVECTOR3 z_axis = {0.0f, 0.0f, 1.0f};
  const _D3DVECTOR3 h = Unit3({D.x, 0.0f, D.z});
  mxRotateV(&z_axis, &h);
  mxRotateZ(3.14159265f / 2.0f);
  const _D3DVECTOR3 tilt = Unit3({D.y, 0.0f, std::sqrt(D.x * D.x + D.z * D.z)});
  mxRotateV(&z_axis, &tilt);
  mxRotateZ(3.14159265f * 1.5f);
  const float L = std::sqrt(Dot(D, D));
  if (s != 20 && s != 25 && s != 26) {
    c = std::fmin(c, 0.4f);
    if (dot > 0.92f && c != 0.0f) c += (dot - 0.92f) * 6.8f;
  }
  c = std::fmin(c, 0.999f);
  q *= a;
  e *= a;
  c *= a;
  p *= 0.4f;
  const float Ld = L * dot * 0.4f;

  DrawFlareElements(cam, Ld, p, e, q);
  // The glare over the whole view, strongest when looking into the sun.
  mxPushMatrix();
  mxTranslate(0.0f, 0.0f, -0.003f);
  mxScale(1.5f, 1.5f, 1.0f);
  DrawObjectAlpha_Internal(FxId(15), c * org_alpha_rate, nullptr, 0);
  mxPopMatrix();
  SetDefaultAlphaState();
  glEnable(GL_DEPTH_TEST);
  mxPopMatrix();  // the turned frame
  mxPopMatrix();  // the inverse view

  HemisphereDown(2);
  SunLightOf(2);
}
