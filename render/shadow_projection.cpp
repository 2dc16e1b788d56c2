// The projected shadow map: a 1024 x 512 depth texture seen from the sun by an orthographic camera
// that follows the player's car (the two characters in the ending), filled by the shadow pass.
//
// Sections:
//   1. the target and the camera set-ups
//   2. start-up and release
//   3. the shadow pass
//   4. the light's camera
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>

#include "car/car_work.h"
#include "chara/chara.h"
#include "core/build_settings.h"
#include "core/event.h"
#include "core/mode.h"
#include "render/draw_queue.h"
#include "render/dx_light.h"
#include "render/dx_material.h"
#include "render/dx_matrix.h"
#include "render/shadow.h"
#include "render/vs_const.h"

// ---------------------------------------------------------------------------------------------
// 1. The target and the camera set-ups
// ---------------------------------------------------------------------------------------------

namespace {

// Zero means not made; InitShadowProjection tests this name to decide whether to build the target.
GLuint SPFramebuffer = 0;
GLuint SPDummyTexHandle = 0;
GLuint SPDepthTexHandle = 0;
// Written by SetShadowProjection and read by ExitShadowProjection. With a single slot, shadow
// passes cannot nest.
GLint SaveFramebuffer = 0;
GLenum s_status = 0;

}  // namespace

// The game camera covers 32 x 96 units, which on the 1024 x 512 map is 32 texels per unit across
// and about 5.3 along the other axis. The ending's 4 x 4 units get 256 and 128.
const SHADOWPRJ_PARAM shadowprj_param_game = {-24.0f, 92.0f, 48.0f, 16.0f, 0.001f, 2000.0f, {0, 0, 0}, 0, 0, 0};
const SHADOWPRJ_PARAM shadowprj_param_auth = {0.0f, 8.0f, 2.0f, 2.0f, 0.001f, 2000.0f, {0, 0, 0}, 0, 0, 0};
float fAngZ = 0.0f;

// ---------------------------------------------------------------------------------------------
// 2. Start-up and release
// ---------------------------------------------------------------------------------------------

void InitShadowProjection() {
  if (SPFramebuffer) return;  // made once; a second renderer start-up keeps it
  // The caller's frame buffer is remembered and bound again below, so start-up does not redirect
  // its drawing.
  GLint caller = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &caller);
  glGenFramebuffers(1, &SPFramebuffer);
  glGenTextures(1, &SPDummyTexHandle);
  glBindTexture(GL_TEXTURE_2D, SPDummyTexHandle);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kShadowMapWidth, kShadowMapHeight, 0, GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  glGenTextures(1, &SPDepthTexHandle);
  glBindTexture(GL_TEXTURE_2D, SPDepthTexHandle);
  // Outside the map nothing is in shadow: the white border compares as the far plane.
  const GLfloat white[4] = {1, 1, 1, 1};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // A lookup returns the result of comparing r with the stored depth instead of the depth itself:
  // against a stored 0.55, an r of 0.40 gives 1 (lit) and 0.70 gives 0 (shadowed).
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kShadowMapWidth, kShadowMapHeight, 0, GL_DEPTH_STENCIL,
               GL_UNSIGNED_INT_24_8, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, SPFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, SPDummyTexHandle, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, SPDepthTexHandle, 0);
  // The status is that of the bound frame buffer, so it must be read before the caller's is bound
  // again.
  s_status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(caller));
  if (s_status != GL_FRAMEBUFFER_COMPLETE)
    std::printf("InitShadowProjection: shadow-map frame buffer incomplete (status %04x)\n", unsigned(s_status));
}

void FreeShadowProjection() {
  if (SPDepthTexHandle) glDeleteTextures(1, &SPDepthTexHandle);
  if (SPDummyTexHandle) glDeleteTextures(1, &SPDummyTexHandle);
  if (SPFramebuffer) glDeleteFramebuffers(1, &SPFramebuffer);
  // Clearing the names makes a second call harmless and lets InitShadowProjection build the target
  // anew.
  SPDepthTexHandle = SPDummyTexHandle = SPFramebuffer = 0;
  s_status = 0;
}

uint32_t ShadowProjectionDepthBuffer() { return SPDepthTexHandle; }
uint32_t GetShadowProjectionStatus() { return s_status; }

// ---------------------------------------------------------------------------------------------
// 3. The shadow pass
// ---------------------------------------------------------------------------------------------

namespace {

// The draw path sets a world only when it differs from the last one, and the world's registers
// hold world x view x projection: after the camera changes they are brought up to date here.
void RefreshWorld() { vsSetWorldMatrix(vsGetTransform(VSM_WORLD)); }

SHADOWPRJ_PARAM PassParameters() {
  SHADOWPRJ_PARAM p;
  if (GetCurrentMode() == MODE_ENDING) {
    // The angles stay 0 from this set-up, so in the ending the map's roll depends on the sun
    // alone.
    p = shadowprj_param_auth;
    _D3DVECTOR3 a, b;
    // The characters of slots 362 and 363.
    robGetBonePos(&a, &evwork_rob[0], 15);
    robGetBonePos(&b, &evwork_rob[1], 15);
    p.target[0] = (a.x + b.x) * 0.5f;
    p.target[1] = (a.y + b.y) * 0.5f;
    p.target[2] = (a.z + b.z) * 0.5f;
    return p;
  }
  p = shadowprj_param_game;
  const tagEVWORK_CAR& car = evwork_car[0];
  for (int i = 0; i < 3; ++i) p.target[i] = car.pos[i];
  // The casts wrap negative angles: -16384 becomes 49152, which is 270 degrees and the same
  // heading as -90.
  p.pitch = static_cast<uint16_t>(car.pitch);
  p.yaw = static_cast<uint16_t>(car.yaw);
  p.roll = static_cast<uint16_t>(car.roll);
  return p;
}

}  // namespace

// Opens the shadow pass; ExitShadowProjection must close it, since the frame buffer, the two
// pushed transforms, the polygon offset and the winding all stay changed until then.
void SetShadowProjection(tgaRenderShadowWork* work, uint32_t) {
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &SaveFramebuffer);
  mxPushTransform(0);
  mxPushTransform(1);
  glBindFramebuffer(GL_FRAMEBUFFER, SPFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, SPDummyTexHandle, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, SPDepthTexHandle, 0);
  // glClear obeys the depth mask, so depth writes must be on before the clear.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glViewport(0, 0, kShadowMapWidth, kShadowMapHeight);
  SetDefaultRenderState();
  // The set-up is kept in work, so it can still be read after the pass.
  work->param = PassParameters();
  SetShadowProjection_Directional(work, &work->param);
  RefreshWorld();
  // Moves the stored depths slightly away from the sun, so that lit surfaces do not shadow
  // themselves.
  vkx_setPolygonOffset(0.5f, 20.0f);
  glFrontFace(GL_CW);
}

void ExitShadowProjection() {
  glFrontFace(GL_CCW);
  vkx_setPolygonOffset(0.0f, 0.0f);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(SaveFramebuffer));
  // The viewport is set to the full screen, not to a saved value; a caller that used another one
  // has to set it again.
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  // Popped in the reverse order of the pushes. RefreshWorld has to follow both pops, because the
  // world registers include view and projection.
  mxPopTransform(1);
  mxPopTransform(0);
  RefreshWorld();
  SetDefaultRenderState();
}

// ---------------------------------------------------------------------------------------------
// 4. The light's camera
// ---------------------------------------------------------------------------------------------

namespace {

constexpr float kDeg = 57.29577951308232f;
constexpr float kPi = 3.14159265358979f;

// The map's roll in degrees: the sun's yaw, bent towards the nearest multiple of 45 degrees the
// less the higher the sun stands.
float RollDegrees(float pitch_s, float yaw_s) {
  const float a = std::fabs(pitch_s * kDeg);
  const float y = yaw_s * kDeg;
  // With the odd-step flip below, b becomes the distance to the nearest multiple of 90 degrees: 30
  // for a yaw of 30, 30 for 60 and 10 for 100.
  float b = std::fabs(std::fmod(y, 45.0f));
  if (static_cast<int64_t>(std::trunc(std::fabs(y) / 45.0f)) & 1) b = 45.0f - b;
  // h runs from 0 with the sun at the horizon to log10(10) = 1 at 90 degrees, where the yaw is
  // used unchanged.
  const float h = std::log10(1.0f + a / 10.0f);
  const float m = (1.0f - h) * b;
  // The sign is chosen by quadrant so that the shift goes towards 90 or -90. At a pitch of 30
  // degrees h is 0.602, so a yaw of 30 becomes 30 + 0.398 * 30 = 41.9, and 100 becomes 100 - 0.398
  // * 10 = 96.0.
  const bool back = yaw_s >= kPi / 2 || (yaw_s >= -kPi / 2 && yaw_s < 0);
  return back ? y - m : y + m;
}

}  // namespace

void SetShadowProjection_Directional(tgaRenderShadowWork* work, const SHADOWPRJ_PARAM* P) {
  const _D3DVECTOR3 O = {0.0f, 0.0f, P->fwd_ofs};
  const _D3DVECTOR3 U = {0.0f, 1.0f, 0.0f};
  const Light* sun = GetLightWorkAddress(1, LIGHT_SUN, 0);
  // The light's direction is negated to step from the looked-at point towards the sun: direction
  // (0, -0.6, 0.8) at distance 92 gives (0, 55.2, -73.6).
  const _D3DVECTOR3 E = {-sun->direction[0] * P->distance, -sun->direction[1] * P->distance,
                         -sun->direction[2] * P->distance};
  // Everything below works on a pushed matrix, and the last pop hands the caller's current matrix
  // back unchanged.
  mxPushUnitMatrix();
  mxOrtho(-P->half_width, P->half_width, P->half_height, -P->half_height, P->z_near, P->z_far);
  float pitch_s = 0, yaw_s = 0;
  GetSunDirection(&pitch_s, &yaw_s);
  // Subtracting the target's heading makes the roll relative to the car. A yaw of 16384 is 90
  // degrees, so a sun roll of 41.9 gives -48.1.
  fAngZ = RollDegrees(pitch_s, yaw_s) - float(P->yaw) * 180.0f / 32768.0f;
  mxRotateZ(fAngZ * 0.017453292f);
  mxSetTransform(1);
  _D3DMATRIX Pm, Vm;
  // The projection, roll included, is copied now because the same current matrix is reused for the
  // view.
  mxGetMatrix(&Pm);

  mxUnitMatrix();
  const _D3DVECTOR3 target = {P->target[0], P->target[1], P->target[2]};
  mxTranslateV(&target);
  _D3DVECTOR3 O2;
  // The car's rotation is applied on a matrix of its own and only the turned offset O2 is kept.
  // Left on the outer matrix, it would also turn E, and the eye would no longer stand towards the
  // sun.
  mxPushUnitMatrix();
  mxRotateY(float(P->yaw) * kPi / 32768.0f);
  mxRotateX(float(P->pitch) * kPi / 32768.0f);
  mxRotateZ(float(P->roll) * kPi / 32768.0f);
  mxCalcPoint(&O2, &O);
  mxPopMatrix();
  mxTranslateV(&O2);
  _D3DVECTOR3 eye, at;
  const _D3DVECTOR3 zero = {0, 0, 0};
  // The matrix now holds only target + O2. For a level car at (100, 5, 200) with yaw 0 and an
  // offset of -24, at is (100, 5, 176), and the E above puts the eye at (100, 60.2, 102.4).
  mxCalcPoint(&eye, &E);
  mxCalcPoint(&at, &zero);
  mxLookAt(&eye, &at, &U);
  mxSetTransform(0);
  mxGetMatrix(&Vm);

  // The product is built from the copies and stored in work, where it outlives the view and
  // projection that ExitShadowProjection pops.
  mxUnitMatrix();
  mxMultiMatrix(&Pm);
  mxMultiMatrix(&Vm);
  mxGetMatrix(&work->matrix);
  mxPopMatrix();
}
