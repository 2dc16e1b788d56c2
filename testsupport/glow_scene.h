// The glow filter's scene on the scene test host: white squares on a dark ground seen from above,
// and the particle-effect task standing in as the one that chooses the glow of the player's stage.
//
//   GlowScene scene(host);                      // after host.Start()
//   ASSERT_TRUE(scene.Load()) << host.why();
//   scene.SetSquares({{0, 0, 0}});              // centres on the ground
//   scene.Stage(0);                             // the player's stage: unique stage 0
//   host.RunFrames(2);                          // no glow yet
//   scene.StartGlow();  host.RunFrames(2);      // the particle-effect task runs: the filter too
#pragma once

#include <vector>

#include "render/dx_math.h"
#include "testsupport/scene_host.h"

namespace testsupport {

class GlowScene {
 public:
  explicit GlowScene(SceneHost& host) : host_(host) {}
  ~GlowScene();
  // Loads the glow scene set, opens the scene's task (pass 3) and looks down from 30 units above.
  bool Load();
  void SetSquares(const std::vector<_D3DVECTOR3>& centres);
  // The player's current stage has this unique number (stage 0 of the race).
  void Stage(int unique);
  // Opens the particle-effect slot with a behaviour whose Ctrl chooses the glow each frame.
  void StartGlow();
  // The camera's height above the ground and the ground's extent seen at the screen's edges.
  static constexpr float kHeight = 30.0f;
  float HalfWidthSeen() const;
  float HalfHeightSeen() const;

 private:
  SceneHost& host_;
  int unique_[1] = {0};
};

}  // namespace testsupport
