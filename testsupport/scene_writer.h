// Cut-scene files for the tests: a scene of camera, object-hierarchy, character, speed, filter and
// gold-leaf tracks with their key-frame curves and command lists, written in the player's layout
// (offsets from the start of the unpacked data), and broken variants of it.
//
// Example: a camera that dollies in over two seconds and a box that rises, at 60 frames a second:
//   SceneDesc s;
//   s.frames = 120;
//   s.tracks.push_back(SceneCameraTrack(36.0f, {{0, 0, 10}, {2, 0, 5}}, {{0, 0, 0}, {2, 0, 0}}, 35.0f));
//   SceneTrack obj = SceneObjectTrack(SceneNode(1, "BOX"));
//   obj.root.curves = SceneNodeCurves();
//   obj.root.curves[1] = {{0, 0}, {2, 3}};   // position y
//   s.tracks.push_back(obj);
//   dir.Write("data/as_e_01_bin.gz", SizedGzip(SceneBytes(s)));
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct SceneKey {
  float t;  // seconds
  float v;
  float in = 0.0f, out = 0.0f;  // slopes per second
};
typedef std::vector<SceneKey> SceneCurve;

// A timed command. For codes 6 and 7 of a character track a non-empty `name` is written after the
// list and its offset becomes the first argument.
struct SceneCommand {
  int32_t frame;
  int32_t code;
  std::vector<int32_t> args;
  std::string name;
};
// Motion command (code 1): motion id, first frame, frame count, loop count, time scale.
SceneCommand SceneMotion(int32_t frame, uint32_t motion, int32_t first, int32_t count, float loops = 1.0f,
                         float scale = 1.0f);

constexpr uint32_t kSceneNoSlot = 0xFFFFFFFFu;

struct SceneNodeDesc {
  uint32_t id = 0;
  std::string name;  // empty: no name
  std::array<float, 3> pos{};
  std::array<float, 3> rot{};
  uint32_t slot = kSceneNoSlot;
  std::vector<SceneCurve> curves;  // none, or 10: position x y z, rotation x y z, 3 spares, visibility
  std::vector<SceneNodeDesc> children;
};
SceneNodeDesc SceneNode(uint32_t id, const std::string& name, std::array<float, 3> pos = {});
// Ten curves without keys.
std::vector<SceneCurve> SceneNodeCurves();

struct SceneCharaNodeDesc {
  std::array<float, 3> pos{};
  std::array<float, 3> rot{};
  int64_t link_id = -1;  // the object node (by id, written before) whose matrix slot is the parent
  std::vector<SceneCurve> curves;  // none or 10
};

enum : uint32_t {
  kSceneCamera = 0,
  kSceneObject = 1,
  kSceneChara = 2,
  kSceneSpeed = 5,
  kSceneFilter = 6,
  kSceneGoldLeaf = 8,
};

struct SceneTrack {
  uint32_t type = kSceneCamera;
  bool no_data = false;
  // Camera: film aperture and eight curves (eye x y z, look x y z, roll, focal length in mm).
  float aperture = 36.0f;
  // Camera (8), speed (2) curves.
  std::vector<SceneCurve> curves;
  SceneNodeDesc root;  // object
  int32_t kind = 0;    // character
  std::vector<SceneCharaNodeDesc> chara_nodes;
  std::vector<std::pair<int32_t, std::array<SceneCurve, 2>>> filters;
  std::vector<SceneCommand> commands;
  bool no_commands = true;  // false writes a list (also an empty one)
};

SceneTrack SceneCameraTrack(float aperture, const std::vector<std::array<float, 4>>& eye,
                            const std::vector<std::array<float, 4>>& look, float focal);
SceneTrack SceneObjectTrack(const SceneNodeDesc& root);
SceneTrack SceneCharaTrack(int32_t kind, const std::vector<SceneCharaNodeDesc>& nodes);
SceneTrack SceneSpeedTrack(const SceneCurve& speed, const SceneCurve& ratio = {});
SceneTrack SceneCommandTrack(uint32_t type, const std::vector<SceneCommand>& commands);

struct SceneDesc {
  int32_t frames = 60;
  float rate = 60.0f;
  std::string name = "scene";
  std::vector<SceneTrack> tracks;
};

std::vector<uint8_t> SceneBytes(const SceneDesc& scene);

enum class SceneBreak {
  kTruncated,           // cut in the middle
  kHeaderOnly,          // 12 bytes
  kTrackTableOutside,   // the track table's offset past the end
  kTrackCountHuge,      // more tracks than the file holds
  kKeysOutside,         // the first curve's key count runs past the end
  kNodeCycle,           // the first object's first child array is the root itself
  kChildCountHuge,      // the first object's child count runs past the end
  kNameUnended,         // the scene name has no end inside the file
  kCommandSizeZero,     // the first command's size is 0
  kCommandUnended,      // the first command list has no end entry
  kMisaligned,          // the timing block's offset is odd
  kZeroRate,            // rate 0
  kCharaLoop,           // the first character node is its own next
};
// The scene with one fault; the scene must have the records the fault needs (a camera track for
// the key count, an object track with children, a command list, a character track).
std::vector<uint8_t> BrokenSceneBytes(const SceneDesc& scene, SceneBreak fault);

}  // namespace testsupport
