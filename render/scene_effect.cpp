// Scene effects: cloud cover, the projected car shadow and head lights on the texture stages of
// passes 3 to 6, the flag accessors, and the lens flare's fade and offsets.
#include "render/scene_effect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/ps_combiner.h"
#include "render/scnenv.h"
#include "render/vs_const.h"
#include "render/vs_select.h"
#include "render/xstBrg.h"
#include "sprite/sprite.h"

tagEvWorkScnEfc evwork_scnefc;

float head_spot_pos, head_spot_height, head_spot_dir, head_spot_inside, head_spot_outside, head_spot_range,
    head_spot_atten0, head_spot_atten1, head_spot_diffuse, head_spot_ambient, head_spot_specular;
float head_wide_pos, head_wide_height, head_wide_dir, head_wide_inside, head_wide_outside, head_wide_range,
    head_wide_atten0, head_wide_atten1, head_wide_diffuse, head_wide_ambient, head_wide_specular;
float head_tex_pos, head_tex_height, head_tex_dir;

float lens_flare_offset[30][2][2];
int32_t lens_flare_change = 0;
const char* lens_flare_offset_path = "media/lens_flare_offset.bin";

namespace {

constexpr EventID kScnEfcSlot = 388;
constexpr float kDegree = 0.017453292f;
// The fade moves alpha from 0 to 1 (or back) in 120 steps; the last frame sets it exactly.
constexpr float kFlareFadeStep = 0.008305647f;
constexpr int16_t kFlareFadeFrames = 120;

// The effect bits as adjusted for the pass in progress; Clr_SceneEffect undoes what they set.
uint32_t st_m_kind = 0;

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
// The task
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
// Switches and flags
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
  if (CheckEventOpen(kScnEfcSlot)) Work().cloud.texture = 0x40000;
}

// ---------------------------------------------------------------------------------------------
// The texture stages around the passes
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
  // Operation 14 of the cloud's own numbering is "blend by factor alpha", 15 in this build's.
  psSetTextureColorOp(stage, 15);
  psSetTextureAlphaOp(stage, 3);
  psSetTextureMode(stage, 1);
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
  if (!CheckEventOpen(kScnEfcSlot)) return;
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
  if (st_m_kind & SCNEFC_CLOUD_COVER) SetCloudCover(2, &w.cloud);
  if (st_m_kind & SCNEFC_SHADOW) SetupShadowStage(&w.shadow);
  if (st_m_kind & SCNEFC_HEAD_LIGHT) SetHeadLight(3, &w.head);
}

void Clr_SceneEffect(int32_t pass) {
  if (!CheckEventOpen(kScnEfcSlot)) return;
  if (pass == 1) {
    if (st_m_kind & SCNEFC_SHADOW) ExitShadowProjection();
    return;
  }
  if (pass < 3 || pass > 6) return;
  if (st_m_kind & SCNEFC_CLOUD_COVER) ResetStage(2, false);
  if (st_m_kind & (SCNEFC_HEAD_LIGHT | SCNEFC_SHADOW)) ResetStage(3, true);
  vsSetDynamicSceneEffect(0, 0);
}

// ---------------------------------------------------------------------------------------------
// Lens flare: the switch, the fade and the offsets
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
