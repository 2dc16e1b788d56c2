// The scene test host: the renderer started as `racer` starts it, on the test window of the
// headless server, with fixture model sets, a camera, a sun and the player car's record, running
// chosen tasks through the scene passes for some frames and reading the picture back.
//
//   SceneHost host;                                  // in a test body or fixture
//   RACER_REQUIRE_GL();                              // skips only without a display
//   ASSERT_TRUE(host.Start()) << host.why();
//   host.LoadModelSet(kShadowSceneSet, ShadowSceneModelSet());
//   host.PlaceCamera({0, 12, 20}, {0, 0, 0}, 50);
//   host.PlaceSun(-0.9f, 0.6f);                      // pitch, yaw in radians
//   host.Car().pos[0] = ...;
//   host.RunTask(100, {nullptr, nullptr, MyDisp, nullptr, nullptr}, 1u << 3);
//   host.RunFrames(2);
//   Rgb c = host.Pixel(x, y);  host.SavePicture("scene.ppm");
//
// Tasks that are not built yet run as test behaviours (SetEvFuncTableForTest): the host borrows
// behaviour rows from the end of the table and gives them back in Stop. Every other event slot is
// closed, except the scene-environment task and the deferred model queue, so the picture holds
// only what the chosen tasks draw. The effects set 87 is loaded at start (EffectsModelSet, or the
// set given to Start).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "core/event.h"
#include "core/testing.h"
#include "render/dx_math.h"
#include "testsupport/temp_dir.h"
#include "testsupport/xmt_writer.h"

struct tagCarTireInfo;

namespace testsupport {

struct Rgb {
  int r, g, b;
};

// The renderer's part of the program's start-up, in the program's order (the board, sound and link
// services between them stay out): heap, maths, matrices, device, visibility tests, model sets,
// sprites, cube map, mode and event systems, scene passes, file loader, particles, glow filter,
// shadow volumes, lens-flare offsets, the preset fragment programs. It reads the generated
// programs from "./shader/" of the working folder.
void StartSceneRenderer();
// Writes a model-set file into `dir` (the working folder the loader reads) and loads it at once,
// running the file loader until the set is in; false with the reason in `why` when it is not.
bool LoadModelSetNow(const TempDir& dir, int set, const std::vector<uint8_t>& file, std::string* why);

class SceneHost {
 public:
  SceneHost();
  ~SceneHost();
  SceneHost(const SceneHost&) = delete;
  SceneHost& operator=(const SceneHost&) = delete;

  // Starts the renderer and loads the effects set. False (see why()) without a display or when
  // the effects set does not load.
  bool Start();
  bool Start(const XmtModelSet& effects);
  void Stop();
  const std::string& why() const { return why_; }
  const TempDir& dir() const { return dir_; }

  // Writes the set's file below the host's data folder and loads it; false when it does not load.
  bool LoadModelSet(int set, const XmtModelSet& models);
  // Writes a sprite set's pack (testsupport/sprset_writer) at its path below the host's data
  // folder and loads it; false when it does not load. Stop frees it.
  bool LoadSpriteSet(int set, const std::vector<uint8_t>& file);
  // Writes a road collision set (testsupport/coli_writer) below the host's data folder and loads it
  // into the slot, replacing what the slot held; false when it does not load. Stop frees it.
  bool LoadCollisionSet(int slot, const std::vector<uint8_t>& bytes);

  // The game camera's work (evwork_camera) and the view and projection of every frame: looking
  // from eye at look, vertical angle fov in degrees, near 0.1, far 4000.
  void PlaceCamera(const _D3DVECTOR3& eye, const _D3DVECTOR3& look, float fov_degrees);
  // The sun of scene environments 1 and 2 (pitch and yaw as SetLightDirection takes them).
  void PlaceSun(float pitch, float yaw);
  // The player car's record (slot 9).
  tagEVWORK_CAR& Car();
  // The player's tyre records (tyres 0 front left .. 3 rear right), as the particle-effect task
  // fills them each frame.
  tagCarTireInfo& Tyre(int i);
  // Tyre i's ground point moves to pos on ground of `kind` (normal up): the last point becomes
  // old_pos, dist the way between them.
  void MoveTyre(int i, const _D3DVECTOR3& pos, uint32_t kind);
  // Points the car's specification at the host's own values, tyre-mark widths front and rear
  // (the rest zero); Stop takes it away again.
  void SetTyreWidths(float front, float rear);

  // Opens `slot` with a borrowed behaviour row; mask: the scene passes whose Disp runs.
  void RunTask(EventID slot, const EVFUNC_TBL& row, uint32_t mask);
  // Each frame: the tasks' Init and Ctrl, the camera and sun, all scene passes, the copy to the
  // window.
  void RunFrames(int frames);

  // The window's pixels (origin bottom-left).
  std::vector<uint8_t> Pixels() const;
  Rgb Pixel(int x, int y) const;
  // A picture for a person (portable pixmap): below the host's folder (removed with it), or below
  // $RACER_KEEP_PICTURES when set, or at an absolute path. Answers the path.
  std::string SavePicture(const std::string& name) const;
  // Window pixel of a world point under the placed camera (origin bottom-left).
  bool Project(const _D3DVECTOR3& p, int* x, int* y) const;

 private:
  void ApplyCamera() const;
  TempDir dir_;
  std::string why_;
  std::string old_cwd_;
  bool started_ = false;
  _D3DMATRIX view_{}, projection_{};
  float sun_pitch_ = -0.8f, sun_yaw_ = 0.5f;
  std::vector<std::pair<EvFuncID, EVFUNC_TBL>> borrowed_;
  std::vector<int> sets_;
  std::vector<int> sprite_sets_;
  std::vector<CarSpecValue> spec_;
  std::vector<int> coli_slots_;
};

}  // namespace testsupport
