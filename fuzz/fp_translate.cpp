// The fragment-program text translator: the input as a program text, recognised and translated.
#include <cstdint>
#include <string>

#include "platform/gl/nv_fp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  nvfp::IsNvFragmentText(text.data(), text.size());
  nvfp::Translate(text.data(), text.size());
  return 0;
}
