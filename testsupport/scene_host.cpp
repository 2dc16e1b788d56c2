// The scene test host (see testsupport/scene_host.h).
#include "testsupport/scene_host.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "car/car.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "core/build_settings.h"
#include "core/clock.h"
#include "core/file_load.h"
#include "core/game_main.h"
#include "core/memory.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "platform/kit/adxf.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/dx_visibility.h"
#include "render/particle.h"
#include "render/ps_select.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/sysD3DDevice8.h"
#include "render/xmtset.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"

namespace testsupport {

namespace {

// Runs the renderer for tests without the rest of the game. Start must come first: it enters the
// build folder, starts the renderer, closes nearly all event slots and loads the effects set.
// Tests then load sets, place the camera and sun and open tasks, and RunFrames draws with them.
// The host shares the program's global tables and records, so it notes what it loads, borrows or
// points at itself, and Stop undoes that. Loading writes a file into the host's temporary folder
// and turns the file loader by hand until the request ends.
constexpr float kPi = 3.14159265358979f;
constexpr float kNear = 0.1f, kFar = 4000.0f;

}  // namespace

void StartSceneRenderer() { RacerStartParts(kStartScene, true); }

SceneHost::SceneHost() = default;
SceneHost::~SceneHost() { Stop(); }

bool SceneHost::Start() { return Start(EffectsModelSet()); }

bool SceneHost::Start(const XmtModelSet& effects) {
  if (!EnsureGL()) {
    why_ = "no OpenGL display";
    return false;
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof(cwd))) old_cwd_ = cwd;
  // The start-up reads the generated programs from "./shader/" of the build.
  if (chdir(RACER_BUILD_DIR) != 0) {
    why_ = "no build folder " RACER_BUILD_DIR;
    return false;
  }
  kitfs::SetRootDir(dir_.path());
  kitfs::SetSyncMode(true);
  StartSceneRenderer();
  FileLoadSetNoTimeLimitBgFlag(1);
  // Set before the effects set loads, so that Stop still cleans up when that last step fails; the
  // earlier failures return with nothing started.
  started_ = true;
  // Only the scene environment and the deferred model queue keep running.
  for (EventID id = 0; id < kEventCount; ++id)
    if (id != EV_SCN_ENV && id != EV_EXEC_DRAW) EventCloseImmediate(id);
  EventControl();
  SetBackgroundColor(0);
  PlaceCamera({0, 10, 20}, {0, 0, 0}, 50);
  PlaceSun(sun_pitch_, sun_yaw_);
  if (!LoadModelSet(kEffectsSet, effects)) {
    why_ = "the effects set did not load";
    return false;
  }
  return true;
}

// Does nothing unless the host is started, so the destructor may follow an explicit Stop. Tasks
// close before their rows are given back, and pending loads are cancelled before the sets are
// freed.
void SceneHost::Stop() {
  if (!started_) return;
  // The car record is global and outlives the host, so it must not keep a pointer into spec_; a
  // specification set by someone else stays.
  if (!spec_.empty() && Car().spec == spec_.data()) Car().spec = nullptr;
  for (EventID id = 0; id < kEventCount; ++id) EventCloseImmediate(id);
  for (auto it = borrowed_.rbegin(); it != borrowed_.rend(); ++it) SetEvFuncTableForTest(it->first, it->second);
  borrowed_.clear();
  ReadXmtsetCancelAll();
  FileLoadRequestCancelAll();
  for (int set : sets_) FreeObjectData(set);
  sets_.clear();
  for (int set : sprite_sets_) FreeSpriteData(set);
  sprite_sets_.clear();
  for (int slot : coli_slots_) FreeCollision(slot);
  coli_slots_.clear();
  FileLoadSetNoTimeLimitBgFlag(0);
  kitfs::SetSyncMode(false);
  kitfs::SetRootDir(".");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) std::printf("SceneHost: cannot go back to %s\n", old_cwd_.c_str());
  started_ = false;
}

bool LoadModelSetNow(const TempDir& dir, int set, const std::vector<uint8_t>& file, std::string* why) {
  const std::string name = GetXmtFileName(set);
  dir.Write(name, file);
  LoadXmtsetObjectRequestOpen(set, HMM_CS);
  // Each turn stands for a frame of the file loader. The limit of 4000 turns makes a load that
  // never ends a reported failure instead of a hang.
  for (int i = 0; i < 4000 && !LoadXmtsetObjectRequestIsDoneAll(); ++i) {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
  }
  if (GetXmtLoadCondition(set) != 1) {
    *why = "model set " + std::to_string(set) + " (" + name + ") did not load";
    return false;
  }
  return true;
}

bool SceneHost::LoadModelSet(int set, const XmtModelSet& models) {
  if (!LoadModelSetNow(dir_, set, BuildXmtFile(models), &why_)) return false;
  sets_.push_back(set);
  return true;
}

bool SceneHost::LoadSpriteSet(int set, const std::vector<uint8_t>& file) {
  const char* path = GetXstsetPath(set);
  if (!path || !*path) {
    why_ = "no sprite set " + std::to_string(set);
    return false;
  }
  dir_.Write(path, file);
  LoadXstsetSpriteRequestOpen(set, HMM_CS);
  for (int i = 0; i < 4000 && !LoadXstsetSpriteRequestIsDoneAll(); ++i) {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
  }
  // Noted before the state is checked, so Stop also frees a set whose load failed.
  sprite_sets_.push_back(set);
  if (!GetXstset(set) || GetXstset(set)->state != 2) {
    why_ = "sprite set " + std::to_string(set) + " (" + path + ") did not load";
    return false;
  }
  return true;
}

bool SceneHost::LoadCollisionSet(int slot, const std::vector<uint8_t>& bytes) {
  if (slot < 0 || slot >= kColiSlots) {
    why_ = "no collision slot " + std::to_string(slot);
    return false;
  }
  const std::string name = "scene_coli" + std::to_string(slot) + ".bin";
  dir_.Write("data/" + name, bytes);
  // Empties the slot first, since it may still hold an earlier set; LoadCollision is then called
  // again each turn until it answers 0.
  FreeCollision(slot);
  InitLoadCollision(slot);
  for (int i = 0; i < 4000 && LoadCollision(name.c_str(), slot); ++i) {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
  }
  coli_slots_.push_back(slot);
  if (GetCollisionLoadState(slot) != 3 || !GetPolfm(slot, 0)) {
    why_ = "collision set " + name + " did not load";
    return false;
  }
  return true;
}

// Fills both the host's own matrices, which ApplyCamera and Project use, and the game camera's
// record, which tasks can read; the two must describe the same view.
void SceneHost::PlaceCamera(const _D3DVECTOR3& eye, const _D3DVECTOR3& look, float fov_degrees) {
  const float fov = fov_degrees * kPi / 180.0f;
  const _D3DVECTOR3 up = {0, 1, 0};
  D3DXMatrixLookAtRH(&view_, &eye, &look, &up);
  D3DXMatrixPerspectiveFovRH(&projection_, fov, float(kScreenWidth) / float(kScreenHeight), kNear, kFar);
  evwork_camera.proj_fov = fov;
  // The horizontal angle of a 4:3 picture: 50 degrees vertical gives tan 25 = 0.466, divided by
  // 0.75 is 0.622, so about 63.7 degrees.
  evwork_camera.fov = 2.0f * std::atan(std::tan(fov / 2) / 0.75f);
  // Pixels per unit of sideways offset at depth 1 for a picture 480 lines high: about 515 at 50
  // degrees.
  evwork_camera.proj_scale = 240.0f / std::tan(fov / 2);
  evwork_camera.near_dist = kNear;
  evwork_camera.far_dist = kFar;
  const float e[3] = {eye.x, eye.y, eye.z}, l[3] = {look.x, look.y, look.z};
  for (int i = 0; i < 3; ++i) {
    evwork_camera.eye[i] = evwork_camera.local_eye[i] = e[i];
    evwork_camera.look[i] = evwork_camera.target[i] = l[i];
  }
  evwork_camera.view = view_;
  D3DXMatrixInverse(&evwork_camera.view_inv, nullptr, &view_);
}

// Keeps the angles as well as setting the lights, because RunFrames places the sun again in every
// frame after the tasks have run.
void SceneHost::PlaceSun(float pitch, float yaw) {
  sun_pitch_ = pitch;
  sun_yaw_ = yaw;
  for (int env = 1; env <= 2; ++env) {
    SetLightDirection(env, LIGHT_SUN, 0, pitch, yaw);
    SetLightEnable(env, LIGHT_SUN, 0, 1);
  }
}

tagEVWORK_CAR& SceneHost::Car() { return evwork_car[0]; }

// The index wraps at four: 4 is tyre 0 again.
tagCarTireInfo& SceneHost::Tyre(int i) { return car_tire_info[0][i & 3]; }

// Each call counts as one frame's step: from (0, 0, 0) to (3, 0, 4) dist becomes 5, and a second
// call with the same point makes it 0. The first call measures from whatever the record held.
void SceneHost::MoveTyre(int i, const _D3DVECTOR3& pos, uint32_t kind) {
  tagCarTireInfo& t = Tyre(i);
  const float p[3] = {pos.x, pos.y, pos.z};
  float d2 = 0;
  for (int k = 0; k < 3; ++k) {
    t.old_pos[k] = t.pos[k];
    t.pos[k] = p[k];
    d2 += (t.pos[k] - t.old_pos[k]) * (t.pos[k] - t.old_pos[k]);
    t.normal[k] = k == 1 ? 1.0f : 0.0f;
  }
  t.dist = std::sqrt(d2);
  t.wheel_y = pos.y;
  t.old_kind = t.kind;
  t.kind = kind;
}

void SceneHost::SetTyreWidths(float front, float rear) {
  // The car's value of P0 and every later parameter kCarSpecVariants values further on.
  spec_.assign(size_t(kCarSpecParams) * kCarSpecVariants, CarSpecValue());
  // Parameters lie kCarSpecVariants values apart, so this is the first value of parameter 40, and
  // the rear width that of parameter 41.
  spec_[size_t(kCarSpecVariants) * 40] = front;
  spec_[size_t(kCarSpecVariants) * 41] = rear;
  // Set after the assign, which may move the vector's storage.
  Car().spec = spec_.data();
}

// Call it after Start, which closes the slots, and before Stop, which gives the row back only on a
// started host. The first task takes the table's last row, the second the one before it. Bit n of
// mask stands for scene pass n, so 1u << 3 draws in pass 3 alone.
void SceneHost::RunTask(EventID slot, const EVFUNC_TBL& row, uint32_t mask) {
  // Rows borrowed from the end of the table, one per task.
  const EvFuncID func = EvFuncID(kEvFuncCount - 1 - int(borrowed_.size()));
  borrowed_.push_back({func, SetEvFuncTableForTest(func, row)});
  EventOpen(slot, func);
  ChangeDispScene(slot, M_SceneID(mask));
}

// As the game's camera does: to the vertex-program emulation and to OpenGL's fixed matrices,
// which the point sprites and other fixed-function draws use.
void SceneHost::ApplyCamera() const {
  // One push serves both matrices: the view overwrites the projection on the stack's top once that
  // has been handed on, and the single pop restores the caller's.
  mxPushLoadMatrix(&projection_);
  mxSetTransform(D3DTS_PROJECTION);
  mxSetD3DTransform(D3DTS_PROJECTION);
  mxLoadMatrix(&view_);
  mxSetTransform(D3DTS_VIEW);
  mxSetD3DTransform(D3DTS_VIEW);
  mxPopMatrix();
}

// Tasks run first, then the sun and camera are set, so the host's values are the ones in force
// when the scene passes draw, whatever a task did to them.
void SceneHost::RunFrames(int frames) {
  for (int f = 0; f < frames; ++f) {
    SetFrameStartCpuTime();
    EventControl();
    PlaceSun(sun_pitch_, sun_yaw_);
    ApplyCamera();
    SceneControl();
    glFinish();
  }
}

std::vector<uint8_t> SceneHost::Pixels() const { return ReadPixels(0, 0, kScreenWidth, kScreenHeight); }

Rgb SceneHost::Pixel(int x, int y) const {
  const std::vector<uint8_t> px = ReadPixels(x, y, 1, 1);
  return {px[0], px[1], px[2]};
}

std::string SceneHost::SavePicture(const std::string& name) const {
  const char* keep = std::getenv("RACER_KEEP_PICTURES");
  const std::string path = !name.empty() && name[0] == '/' ? name
                           : keep && *keep                 ? std::string(keep) + "/" + name
                                                           : dir_.File(name);
  WritePPM(path, Pixels(), kScreenWidth, kScreenHeight);
  return path;
}

// Answers false for a point at or behind the eye's plane and leaves x and y alone. A point in
// front but outside the picture still answers true, with coordinates beyond the window, so check
// the range before reading a pixel there. The point the camera looks at lands at half the width
// and half the height.
bool SceneHost::Project(const _D3DVECTOR3& p, int* x, int* y) const {
  const _D3DVECTOR4 v = {p.x, p.y, p.z, 1.0f};
  _D3DVECTOR4 e, c;
  D3DXVec4Transform(&e, &v, &view_);
  D3DXVec4Transform(&c, &e, &projection_);
  if (c.w <= 0) return false;
  *x = int(std::lround((c.x / c.w * 0.5f + 0.5f) * kScreenWidth));
  *y = int(std::lround((c.y / c.w * 0.5f + 0.5f) * kScreenHeight));
  return true;
}

}  // namespace testsupport
