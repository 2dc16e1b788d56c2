// What the endings ask for, small and from the format writers, for the ending's tests and the
// sample tree. Every name comes from the ending's own tables (race/race.h), so each end stage, scene
// kind and heroine choice the goal can pick finds its files.
//
//   cut scenes 19 to 56 ("data/as_e_01_bin.gz" to "data/as_spe_m22_bin.gz"), one a scene kind, each
//                                           kEndingSceneFrames long: a camera that swings round
//                                           the stage over four seconds; kind 18 (the main race's
//                                           goal at FLOR, course set 0, place 13) also moves one
//                                           object node, FLOR's red tower
//   the ten end stages' model sets          object 0 the stage ("END_5A_STAGE" ... "END_NEWY_STAGE"),
//                                           a ground slab with a tower on it in a colour of the
//                                           stage's own (EndingStageColour); FLOR's set 325 has
//                                           the green slab alone and object 1 "END_FLOR_TOWER",
//                                           a red tower
//   the newer stages' sky sets (283, 275,   object 2 a blue panel round the camera
//   281, 282, 272)
//   model sets 163, 204 to 207              the small labelled set (the held figures and the
//                                           special scenes' set)
//   model set 208                           the gold-leaf celebration set
//   sprite set and animation set 67         the staff rolls: animation n shows its label "67:n"
//                                           on a colour of its own (BootSetColour(67, n))
// The motion files the scene rows name are the sample tree's (testsupport/chara_writer.h).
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

// The colour of an end stage's ground and tower (FLOR: kEndingGroundColour).
EndingColour EndingStageColour(int32_t end_stage);
// The scene of kind 18: the camera from (0, 6, 30) round to (24, 6, 18), looking at the tower's
// foot through a 35 mm lens on 36 mm film, and FLOR's tower node.
SceneDesc EndingScene();
// The scene of any kind: the same camera; kind 18's is EndingScene().
SceneDesc EndingSceneOfKind(int32_t kind);
// Every file above by its path below the data root (the object database apart).
std::vector<std::pair<std::string, std::vector<uint8_t>>> EndingFiles();
// The endings' object names (every end stage's stage object and FLOR's tower).
std::vector<std::pair<std::string, int32_t>> EndingObjectNames();
// The names of the common model set (the boot tree's database) followed by the ending's.
std::vector<std::pair<std::string, int32_t>> EndingObjectDb();

}  // namespace testsupport
