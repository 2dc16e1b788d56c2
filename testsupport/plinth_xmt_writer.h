// Model-set fixtures for the viewer's loader, built on the model-set and bundle writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/xmt_writer.h"

namespace testsupport {

// One object per position kind (xyz, xyz-rhw, xyz with 1 to 4 blend weights) with packed normals,
// vertex colours and two texture-coordinate sets, one object whose format has no normal, and
// textures of codes 2, 4, 5, 6, 12, 14 and 15. Vertex 0 of every normal object has the normal
// (-1, 1, 1), vertex 1 the normal x = 5 / 1023.
XmtModelSet ViewerXmtModelSet();
// The position kinds of ViewerXmtModelSet's objects, in object order (the last: no normal).
std::vector<uint32_t> ViewerXmtFormats();

// A set of `n` copies of one small object.
XmtModelSet ViewerXmtCopies(int n);

struct BrokenXmtFile {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string expect;  // a text the loader's output must hold
};
// Files the loader must refuse, each with the text its refusal prints.
std::vector<BrokenXmtFile> BrokenViewerXmtFiles();

}  // namespace testsupport
