// The model viewer's cube map "room.bin": the offset table and the six faces it points at, read
// from a file as the viewer reads it. Faces are 4 x 4 here, so short inputs reach the uploads,
// which read every byte they are handed (gl_check.cpp).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/plinth/viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Write("room.bin", std::vector<uint8_t>(data, data + size));
  static const std::string path = tree.root() + "/room.bin";
  plinth::loadCubemapTexture(path.c_str(), 4, 4);
  return 0;
}
