// The branch renditions' content: for each of the fourteen shows its model set (310 + row), one
// box a model a show's objects use, each show in a colour of its own and each object of a show a
// lighter shade of it, and its dynamics file (motion k for object k), in the course-object
// formats.
//
//   for (const auto& f : BranchRenditionFiles()) dir.Write(f.first, f.second);
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/oso_writer.h"
#include "testsupport/xmt_writer.h"

namespace testsupport {

constexpr int kRenditionRows = 14;
// Models in each row's set (the objects of the show's model-info entries).
constexpr int kRenditionModels = 3;

// The emissive colour (r, g, b, 0 to 255) of model k of row `row`.
std::array<uint8_t, 3> RenditionColour(int32_t row, int32_t k);
XmtModelSet RenditionModelSet(int32_t row);
// The show's motions in its objects' frame (x across the branch, y up, z along it towards -z):
// object k starts 30 units ahead of the row's course length (4 units a course length), then rises
// and flies on along the branch for 8 seconds, 6 units from its neighbours.
std::vector<OsoMotionDesc> RenditionMotions(int32_t row);
// Every file: "data/oso_dyn_bo_..._bin.gz" of each row with a dynamics file, and each row's model
// set under its model-set file name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BranchRenditionFiles();

}  // namespace testsupport
