// Cut-scene files: the unpacked scene checked and relocated in place as the player does before it
// runs it (header, track table, curves, object and character trees, names, command lists). The
// bytes sit in a block of exactly their size, so a read past the end is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "course/autoscene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  const char* why = nullptr;
  RelocateAutoscene(block, size, &why);
  std::free(block);
  return 0;
}
