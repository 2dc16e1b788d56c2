// Model-hierarchy animation files: the model file and the motion file of a set, each unpacked,
// loaded and mounted through the file loader, then each of the first motions played for a while
// and queued for drawing. Input: two pieces (fuzz_support.h): model file, motion file.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"

namespace {
constexpr long kSet = 78;  // row "test0", made a hierarchy set by naming its model file
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  init_sprite();  // its queue lives in the heap that Start empties
  Sprani_Init(nullptr);
  SetSpraniModelFile(int32_t(kSet), "mdl_fuzz.gz");
  auto p = fuzz::Pieces(data, size, 2);
  tree.WritePacked("mdl_fuzz.gz", p[0]);
  tree.WritePacked(GetSpraniPath(kSet), p[1]);
  fuzz::LoadPlayAndFreeSpraniSet(kSet);
  return 0;
}
