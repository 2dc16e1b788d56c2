// Model-set blocks: the 20-byte head against the file's size, the unpacked model block and texture
// block mounted in place (each in a block of exactly its size), the texture indices of the
// materials, and a walk over everything the draw path reads from a mounted model block.
// Input: three pieces (fuzz_support.h): head, model block, texture block.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "render/xmt_format.h"
#include "testsupport/xmt_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto p = fuzz::Pieces(data, size, 3);
  if (p[0].size() >= sizeof(TAG_XMTHEAD)) {
    TAG_XMTHEAD head;
    std::memcpy(&head, p[0].data(), sizeof head);
    xmtCheckHead(&head, size, "fuzz_xmt.gz");
  }
  fuzz::ExactCopy model(p[1]);
  fuzz::ExactCopy texture(p[2]);
  const int model_ok = xmtMountModelBlock(model.data(), model.size(), "fuzz_xmt.gz");
  if (model_ok) testsupport::TouchMountedModelBlock(model.data());
  const int texture_ok = xmtMountTextureBlock(texture.data(), texture.size(), "fuzz_xmt.gz");
  if (texture_ok) {
    const TAG_XTEXHEAD* th = reinterpret_cast<const TAG_XTEXHEAD*>(texture.data());
    for (uint32_t i = 0; i < th->texnum; ++i) fuzz::ReadAll(xmtGetTextureHeader(texture.data(), i), sizeof(D3DTexture));
    if (model_ok) xmtCheckTextureIndices(model.data(), th->texnum, "fuzz_xmt.gz");
  }
  return 0;
}
