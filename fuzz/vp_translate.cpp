// The vertex-program text translator: the input as a program text, recognised and translated with
// and without tracked matrices.
#include <cstdint>
#include <string>

#include "platform/gl/nv_vp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  nvvp::IsNvVertexText(text.data(), text.size());
  nvvp::Tracking none;
  nvvp::Translate(text.data(), text.size(), none);
  nvvp::Tracking tracked;
  tracked.binding[0] = "state.matrix.mvp";
  tracked.binding[4] = "state.matrix.modelview.invtrans";
  nvvp::Translate(text.data(), text.size(), tracked);
  return 0;
}
