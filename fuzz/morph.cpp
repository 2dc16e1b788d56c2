// The morph table file: the input as "media/morph_var.dat", loaded at boot, then every entry
// applied at a few clock values and its two streams asked for.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "render/morph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  tree.Write("media/morph_var.dat", std::vector<uint8_t>(data, data + size));
  LoadMorphData();
  for (uint32_t t : {0u, 1u, 37u, 0xFFFFFFFFu}) {
    app_time = t;
    for (uint32_t e = 0; e < kMorphEntries; e += 1) {
      if (morph_data[e].key_count == 0) continue;
      SetTweeningFactor(e);
      int32_t first = 0, second = 0;
      GetTweeningStreamIndex(4, &first, &second);
    }
  }
  FreeMorphData();
  return 0;
}
