// Sprite-set packs: the input, unpacked, as a set's file, loaded through the file loader with its
// textures uploaded (gl_check.cpp), then every display table and clip cell queued as the screens
// queue them.
#include <cstdint>
#include <vector>

#include "core/file_load.h"
#include "fuzz/fuzz_support.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"

namespace {
constexpr int kSet = 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  init_sprite();  // its queue lives in the heap that Start empties
  tree.WritePacked(GetXstsetPath(kSet), std::vector<uint8_t>(data, data + size));
  LoadXstsetSpriteRequestOpen(kSet, HMM_CS);
  fuzz::RunFrames([] { return LoadXstsetSpriteRequestIsDoneAll() != 0; });
  if (const tagXSTSET* s = GetXstset(kSet); s && s->head && s->state == 2) {
    for (uint32_t i = 0; i <= s->head->nb_tex && i < 64; ++i) XstsetTexture(s, i);
    for (uint32_t i = 0; i <= s->head->nb_dsptbl && i < 256; ++i) put_scroll(int(kSet << 16 | i), 0, 0, 1, 0xFFFFFFFF);
    for (uint32_t i = 0; i <= s->head->nb_scrtbl && i < 256; ++i) put_clip_sprite(int(kSet << 16 | i), 0, 0, 0, 1, 0xFFFFFFFF);
  }
  reset_sprite_buffer();
  FileLoadRequestCancelAll();
  FreeSpriteData(kSet);
  finish_sprite();
  return 0;
}
