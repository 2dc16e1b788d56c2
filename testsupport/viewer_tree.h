// What the model viewer reads from the sample data tree: model set 1 (the fixture car in the
// set-1 layout), the cube map "room.bin" and the project's assembly shader pair.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Paths below the tree's root, in the order above: the set, "room.bin", "pppv.asm", "ppctf.asm".
std::vector<std::string> ViewerSampleFiles();
// Writes them below `root`; false (with a line on stderr) when one cannot be written. Without
// `car_set` the set is left as it is: the game's own data tree has the first player car's set
// there, which the viewer shows as well (both read the same file).
bool WriteViewerSampleFiles(const std::string& root, bool car_set = true);

}  // namespace testsupport
