// What one ending asks for, small and from the format writers: the main race's goal at FLOR
// (course set 0, place 13: end stage 8, scene kind 18), for the ending's tests and the sample tree.
//
//   cut scene 37 ("data/as_spe_s03_bin.gz")  a camera that swings round the stage over four
//                                           seconds and one object node, the red tower
//   model set 325, the end stage            object 0 "END_FLOR_STAGE", a green ground slab;
//                                           object 1 "END_FLOR_TOWER", a red tower on it
//   model set 282, FLOR's sky               object 2 a blue panel round the camera
//   model sets 163, 204 to 207              the small labelled set (the held figures and the
//                                           special scenes' set)
//   model set 208                           the gold-leaf celebration set
//   sprite set and animation set 67         the staff rolls: animation n shows its label "67:n"
//                                           on a colour of its own (BootSetColour(67, n))
//
//   testsupport::TempDir dir;
//   for (const auto& f : EndingFiles()) dir.Write(f.first, f.second);
//   dir.Write("data/object_db_bin.gz", BuildObjectDbFile(EndingObjectDb()));
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/scene_writer.h"

namespace testsupport {

// The staff rolls' sprite and animation set.
constexpr int32_t kEndingRollSet = 67;

// Colours of the scene's pieces (r, g, b in 0..1; emissive, so the lights do not change them).
struct EndingColour {
  float r, g, b;
};
constexpr EndingColour kEndingGroundColour{0.1f, 0.6f, 0.2f};
constexpr EndingColour kEndingTowerColour{0.9f, 0.1f, 0.1f};
constexpr EndingColour kEndingSkyColour{0.3f, 0.5f, 0.95f};
constexpr int32_t kEndingSceneFrames = 240;

// The ending's scene: the camera from (0, 6, 30) round to (24, 6, 18), looking at the tower's
// middle, and the tower's node.
SceneDesc EndingScene();
// Every file above by its path below the data root (the object database apart).
std::vector<std::pair<std::string, std::vector<uint8_t>>> EndingFiles();
// The ending's object names (the stage and the tower).
std::vector<std::pair<std::string, int32_t>> EndingObjectNames();
// The names of the common model set (the boot tree's database) followed by the ending's.
std::vector<std::pair<std::string, int32_t>> EndingObjectDb();

}  // namespace testsupport
