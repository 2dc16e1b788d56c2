// Layered-composition animation files: the input, unpacked, as a set's animation file, loaded and
// mounted through the file loader, then each of its first animations played for a while and
// queued for drawing.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"

namespace {
constexpr long kSet = 33;  // row "logo_e", a layered set
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  init_sprite();  // its queue lives in the heap that Start empties
  Sprani_Init(nullptr);
  tree.WritePacked(GetSpraniPath(kSet), std::vector<uint8_t>(data, data + size));
  fuzz::LoadPlayAndFreeSpraniSet(kSet);
  return 0;
}
