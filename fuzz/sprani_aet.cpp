// Layered-composition animation files: the input, unpacked, as a set's animation file, loaded and
// mounted through the file loader, then each of its first animations played for a while and
// queued for drawing.
#include <cstdint>
#include <vector>

#include "core/file_load.h"
#include "fuzz/fuzz_support.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/gzip_writer.h"

namespace {
constexpr long kSet = 33;  // row "logo_e", a layered set
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  init_sprite();  // its queue lives in the heap that Start empties
  Sprani_Init(nullptr);
  testsupport::GzipOptions fast;
  fast.level = 1;
  tree.Write(GetSpraniPath(kSet), testsupport::SizedGzip(std::vector<uint8_t>(data, data + size), fast));
  LoadSpraniRequestOpen(kSet, HMM_CS);
  fuzz::RunFrames([] { return LoadSpraniRequestIsDoneAll() != 0; });
  const uint32_t count = GetSprAnimCount(kSet);
  for (uint32_t n = 0; n < count && n < 4; ++n) {
    long l = sprani_add_list(uint32_t(kSet) << 16 | n, 2, SPRANI_LOOP);
    if (l < 0) continue;
    for (int f = 0; f < 8; ++f) {
      Sprani_Ctrl(nullptr);
      Sprani_Disp(nullptr);
      reset_sprite_buffer();
    }
  }
  sprani_delete_all();
  FileLoadRequestCancelAll();
  FreeSpraniData(kSet);
  finish_sprite();
  return 0;
}
