// The player car's environment cube map (see render/envmap.h).
//
// Sections:
//   1. the record and its defaults
//   2. start-up, shutdown and the texture header
//   3. settings
//   4. the faces of pass 0
#include "render/envmap.h"

#include <cstring>

#include "car/car_work.h"
#include "core/build_settings.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "platform/gl/nvgl.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_blend.h"
#include "render/dx_light.h"
#include "render/dx_material.h"
#include "render/dx_matrix.h"
#include "render/glVertexShader.h"
#include "render/scene_effect.h"
#include "render/vs_const.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"
#include "render/xstBrg.h"

// ---------------------------------------------------------------------------------------------
// 1. The record and its defaults
// ---------------------------------------------------------------------------------------------

tagEnvmap envmap;

// The order must match the turns in SetFaceMatrices, since one index picks both the target and the
// view.
const uint32_t cubemap_target[kEnvmapFaces] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kEffectsSet = kXmtCourseObjCommon;

// One row per reflect kind, in register order and not in the order of the setter's arguments: row
// 0 reads back through Envmap_GetReflectFactor as a = 6, b = 1.8, c = 0.01.
const float default_factor_tbl[4][4] = {
    {1.8f, 0.0f, 0.01f, 6.0f}, {6.0f, 0.0f, -1.0f, 3.0f}, {4.0f, 0.0f, -0.35f, 7.0f}, {0.8f, 0.0f, 0.3f, 1.5f}};
// Row 0 holds the factor that dims the sun and the alpha the faces are cleared to; row 1 holds the
// colour and alpha factors sent to register 110 for the sky.
const float default_intensity_tbl[3][2] = {{0.1f, 0.1f}, {0.65f, 0.25f}, {1.0f, 1.0f}};

bool Kind(int32_t n) { return n >= 0 && n < 4; }
bool Intensity(int32_t n) { return n >= 0 && n < 3; }

// Stores only the turn of each face; the eye's position is added when the face is drawn. Face 4
// (+Z) has no turn and keeps the unit matrix. The push and pop leave the caller's C as it was.
void SetFaceMatrices() {
  void (*const turn[kEnvmapFaces])(float) = {mxRotateY, mxRotateY, mxRotateX, mxRotateX, nullptr, mxRotateY};
  const float angle[kEnvmapFaces] = {kPi / 2, -kPi / 2, -kPi / 2, kPi / 2, 0.0f, kPi};
  for (int f = 0; f < kEnvmapFaces; ++f) {
    mxPushUnitMatrix();
    if (turn[f]) turn[f](angle[f]);
    mxGetMatrix(&envmap.face_matrix[f]);
    mxPopMatrix();
  }
}

// Names of 0 are skipped and all three are zeroed afterwards, so calling this twice, or before
// anything was created, does nothing.
void DeleteObjects() {
  if (envmap.depth_texture) glDeleteTextures(1, &envmap.depth_texture);
  if (envmap.cube_texture) glDeleteTextures(1, &envmap.cube_texture);
  if (envmap.frame_buffer) glDeleteFramebuffersEXT(1, &envmap.frame_buffer);
  envmap.depth_texture = envmap.cube_texture = envmap.frame_buffer = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Start-up, shutdown and the texture header
// ---------------------------------------------------------------------------------------------

void Envmap_Init() {
  // A start-up after another one in the same context (tests) starts from nothing again.
  DeleteObjects();
  envmap.flags = 0;
  envmap.saved_frame_buffer = 0;
  // Drawing starts at face 1 and wraps round: at two faces a frame, the first three frames draw 1
  // and 2, 3 and 4, then 5 and 0.
  envmap.next_face = 1;
  glGenFramebuffersEXT(1, &envmap.frame_buffer);
  glGenTextures(1, &envmap.cube_texture);
  glBindTexture(GL_TEXTURE_CUBE_MAP, envmap.cube_texture);
  for (int f = 0; f < kEnvmapFaces; ++f)
    glTexImage2D(cubemap_target[f], 0, GL_RGBA8, kEnvmapSize, kEnvmapSize, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 nullptr);
  // Only level 0 exists, and GL's default minifying filter wants mipmaps, which would leave the
  // texture incomplete.
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glGenTextures(1, &envmap.depth_texture);
  glBindTexture(GL_TEXTURE_2D, envmap.depth_texture);
  // One packed depth and stencil texture serves all six faces, because Envmap_DispCubemapModel
  // clears it before drawing each one.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8_EXT, kEnvmapSize, kEnvmapSize, 0, GL_DEPTH_STENCIL_EXT,
               GL_UNSIGNED_INT_24_8_EXT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP);
  glBindTexture(GL_TEXTURE_2D, 0);
  std::memcpy(envmap.reflect_factor, default_factor_tbl, sizeof envmap.reflect_factor);
  std::memcpy(envmap.intensity, default_intensity_tbl, sizeof envmap.intensity);
  envmap.flare_distance = 400.0f;
  envmap.flare_scale = 90.0f;
  envmap.eye = {0.0f, 2.0f, 1.5f};
  SetFaceMatrices();
  // Has to follow the copy of the default table, as it sends row 0 to the register.
  Envmap_SetReflectFactorToShader(0);
  envmap.flags |= ENVMAP_CREATED;
}

void Envmap_Finish() {
  DeleteObjects();
  envmap.flags = 0;
  envmap.next_face = 1;
}

// Returns the same static header each time, with the current texture name written in again, so a
// pointer kept by a caller sees a new name only after the next call.
D3DTexture* Envmap_GetCubeMap() {
  static D3DTexture header{};
  header.Lock = envmap.cube_texture;
  // Sets bit 2 and clears bits 0, 1 and 16 to 19, leaving the others alone: the initial 0 becomes
  // 4, and later calls keep it at 4.
  header.Format = (header.Format | 4u) & ~(3u | 0xF0000u);
  return &header;
}

// ---------------------------------------------------------------------------------------------
// 3. Settings
// ---------------------------------------------------------------------------------------------

void Envmap_SetReflectFactorToShader(uint32_t ftype) {
  // A value too large for int32_t turns negative in the cast and is refused as well.
  if (!Kind(int32_t(ftype))) return;
  GlVertexShader_setConstant4(109, envmap.reflect_factor[ftype]);
}

// Changes only the table; the vertex programs see the new row once Envmap_SetReflectFactorToShader
// sends it.
void Envmap_SetReflectFactor(int32_t n, float a, float b, float c) {
  if (!Kind(n)) return;
  envmap.reflect_factor[n][0] = b;
  envmap.reflect_factor[n][2] = c;
  envmap.reflect_factor[n][3] = a;
}

void Envmap_GetReflectFactor(int32_t n, float* a, float* b, float* c) {
  if (!Kind(n)) return;
  *a = envmap.reflect_factor[n][3];
  *b = envmap.reflect_factor[n][0];
  *c = envmap.reflect_factor[n][2];
}

void Envmap_SetEyePosition(float x, float y, float z) { envmap.eye = {x, y, z}; }
void Envmap_GetEyePosition(float* x, float* y, float* z) {
  *x = envmap.eye.x;
  *y = envmap.eye.y;
  *z = envmap.eye.z;
}

// The disc's apparent size follows scale / distance, 90 / 400 = 0.225 by default, so multiplying
// both by the same number leaves it looking the same.
void Envmap_SetFlare(float distance, float scale) {
  envmap.flare_distance = distance;
  envmap.flare_scale = scale;
}
void Envmap_GetFlare(float* distance, float* scale) {
  *distance = envmap.flare_distance;
  *scale = envmap.flare_scale;
}

void Envmap_SetIntensity(int32_t n, float a, float b) {
  if (!Intensity(n)) return;
  envmap.intensity[n][0] = a;
  envmap.intensity[n][1] = b;
}
void Envmap_GetIntensity(int32_t n, float* a, float* b) {
  if (!Intensity(n)) return;
  *a = envmap.intensity[n][0];
  *b = envmap.intensity[n][1];
}

// ---------------------------------------------------------------------------------------------
// 4. The faces of pass 0
// ---------------------------------------------------------------------------------------------

namespace {

// On the branch after the last stage the map keeps what it shows.
bool OnTheLastBranch(const tagEVWORK_CAR& car) {
  // Road 0 never counts as the last branch, whatever the stage level.
  if (car.place.road == 0) return false;
  const int32_t level = GetNowStageLevel(GetNowStageNum(EV_CAR01));
  return CheckRenVer() ? level == 14 : level == 4;
}

// Overwrites C with the matrix, then sends it both to the vertex-program emulation and to OpenGL's
// fixed matrices, so a caller that still needs C must save it first.
void SetView(const _D3DMATRIX& m) {
  mxLoadMatrix(&m);
  mxSetTransform(D3DTS_VIEW);
  mxSetD3DTransform(D3DTS_VIEW);
}

void SetProjection() {
  mxSetTransform(D3DTS_PROJECTION);
  mxSetD3DTransform(D3DTS_PROJECTION);
}

}  // namespace

void Envmap_RenderToCubeMap() {
  if (!(envmap.flags & ENVMAP_CREATED) || CheckEventOpen(EV_CAR01) != 2) return;
  const tagEVWORK_CAR& car = evwork_car[0];
  if (OnTheLastBranch(car)) return;

  mxPushTransform(D3DTS_PROJECTION);
  mxPushTransform(D3DTS_VIEW);
  mxPushMatrix();
  // The camera's projection, view and culling volume come back unchanged afterwards.
  _D3DMATRIX camera_projection, camera_view;
  mxGetD3DTransform(D3DTS_PROJECTION, &camera_projection);
  mxGetD3DTransform(D3DTS_VIEW, &camera_view);
  // A copy is needed because mxPerspective below records the faces' volume over the camera's.
  const ViewingVolume camera_volume = *getViewingVolume();
  // The two transform pushes cover only projection and view, so the world slot is saved by hand.
  const _D3DMATRIX camera_world = *vsGetTransform(VSM_WORLD);
  GLfloat clear_colour[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour);

  _D3DVECTOR3 E;
  // Takes the eye from the car's display frame into the world: with an unrotated car at (10, 0,
  // 5), the default eye (0, 2, 1.5) becomes (10, 2, 6.5).
  D3DXVec3TransformCoord(&E, &envmap.eye, &car.disp_matrix);

  mxUnitMatrix();
  // A 90 degree view with aspect 1 covers exactly one face of the cube, so neighbouring faces meet
  // without gap or overlap. The scale that follows is multiplied in front, so y is flipped before
  // projecting.
  mxPerspective(kPi / 2, 1.0f, 0.1f, 2000.0f, 0.0f, 0.0f);
  mxScale(1.0f, -1.0f, 1.0f);
  SetProjection();
  glFrontFace(GL_CW);  // the flip reverses the winding

  // The binding is read before it is replaced, so whatever buffer the frame was using comes back,
  // even if it is not 0.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &envmap.saved_frame_buffer);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, envmap.frame_buffer);
  envmap.flags |= ENVMAP_BOUND;

  // Bits 6 and 7 of the flags choose the pace: 0x80 gives 2, hence three faces and a full map
  // every two frames; other values give two faces and a full map every three.
  const int faces = ((car.light_flags >> 6) & 3) == 2 ? 3 : 2;
  glClearColor(0.5f, 0.5f, 0.5f, envmap.intensity[0][1]);
  glViewport(0, 0, kEnvmapSize, kEnvmapSize);
  int f = envmap.next_face;
  if (f < 0 || f >= kEnvmapFaces) f = 0;
  for (int n = 0; n < faces; ++n) {
    mxLoadMatrix(&envmap.face_matrix[f]);
    // Multiplied in front of the face's turn, so world points are first moved relative to the eye
    // and only then rotated.
    mxTranslateNV(&E);
    _D3DMATRIX view;
    mxGetMatrix(&view);
    // The view is already copied out, so C can be reset: the world slot must hold the unit matrix,
    // not the last one the frame used. SetView then overwrites C, hence the second reset.
    mxUnitMatrix();
    mxSetTransform(D3DTS_WORLD);
    SetView(view);
    mxUnitMatrix();
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, cubemap_target[f], envmap.cube_texture, 0);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, envmap.depth_texture, 0);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D, envmap.depth_texture, 0);
    Envmap_DispCubemapModel();
    f = f + 1 < kEnvmapFaces ? f + 1 : 0;
  }
  // The next frame carries on where this one stopped.
  envmap.next_face = f;

  glViewport(0, 0, kScreenWidth, kScreenHeight);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(envmap.saved_frame_buffer));
  envmap.flags &= ~uint32_t(ENVMAP_BOUND);
  glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
  *getViewingVolume() = camera_volume;
  // Only the fixed matrices need this load; the emulation's projection slot is brought back by
  // mxPopTransform below.
  mxLoadMatrix(&camera_projection);
  mxSetD3DTransform(D3DTS_PROJECTION);
  SetView(camera_view);
  glFrontFace(GL_CCW);
  mxPopMatrix();
  mxPopTransform(D3DTS_VIEW);
  mxPopTransform(D3DTS_PROJECTION);
  // The view's and the world's products with the projection were made for the faces: made again
  // for the camera, and the world the frame had before comes back with them.
  mxPushLoadMatrix(vsGetTransform(VSM_VIEW));
  mxSetTransform(D3DTS_VIEW);
  // Loaded over the matrix pushed for the view, so a single pop undoes both.
  mxLoadMatrix(&camera_world);
  mxSetTransform(D3DTS_WORLD);
  mxPopMatrix();
}

void Envmap_DispCubemapModel() {
  mxPushMatrix();
  // glClear obeys the colour and depth masks, so with either still off the face would keep old
  // contents.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  // The environment is lit by a dimmed copy of the sun.
  const Light* sun = GetLightWorkAddress(1, LIGHT_SUN, 0);
  if (sun) {
    // Works on a copy, so the shared sun keeps its strength. With the default factor of 0.1, a
    // diffuse component of 1.0 is set as 0.1.
    Light dim = *sun;
    const float k = envmap.intensity[0][0];
    for (int i = 0; i < 3; ++i) {
      dim.diffuse[i] *= k;
      dim.ambient_up[i] *= k;
      dim.ambient_down[i] *= k;
    }
    vsResetLight();
    vsSetLight(&dim);
  }
  SetAlphaState(0, 0, 0, 128, 0x10010101u);
  SetAlphaState(1, 1, 0, 8, 0x10101u);
  Area_DispEnvMapModel();
  DrawStoredModel_Execute(nullptr);
  // Must wait until the stored models have been drawn, as they use the dimmed light too. Without a
  // sun the lights are never touched, and no disc is drawn.
  if (sun) vsSetLight(sun);
  SetDefaultAlphaState();

  const float i = envmap.intensity[1][0], j = envmap.intensity[1][1];
  // Has to be written before the sky is drawn; the defaults give (0.65, 0.65, 0.65, 0.25).
  GlVertexShader_setConstant4(110, i, i, i, j);
  EnvSkyDisp();

  if ((evwork_scnefc.flags & SCNEFC_LENS_FLARE) && sun) {
    // The sun disc around the eye, far out towards the sun (against the light's direction).
    const _D3DMATRIX* inv = vsGetInverseViewMatrix();
    // The translation row of the inverse view is the eye's position in the world.
    const _D3DVECTOR3 eye = {inv->_41, inv->_42, inv->_43};
    const _D3DVECTOR3 z_axis = {0.0f, 0.0f, 1.0f};
    _D3DVECTOR3 d = {sun->direction[0], sun->direction[1], sun->direction[2]};
    mxUnitVector(&d);
    // Each transform is multiplied in front, so the disc goes through them from last to first:
    // scaled, moved along -z, turned from the z axis to d, then moved to the eye. With d = (0, -1,
    // 0) and the default distance, its centre lies 400 above the eye.
    mxUnitMatrix();
    mxTranslateV(&eye);
    mxRotateV(&z_axis, &d);
    mxTranslate(0.0f, 0.0f, -envmap.flare_distance);
    mxScale(envmap.flare_scale, envmap.flare_scale, envmap.flare_scale);
    DrawObjectAlpha_Internal(xmtMakeId(kEffectsSet, kFlareSunDiscObject), evwork_scnefc.flare.alpha, nullptr, 0);
  }
  mxPopMatrix();
}
