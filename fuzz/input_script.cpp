// Input scripts: the input as a script's text, parsed, and when accepted, read back frame by frame
// around every line's range as the simulated I/O board reads it.
#include <cstdint>
#include <string>

#include "platform/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::InputScript script;
  std::string error;
  if (!script.Parse(std::string(reinterpret_cast<const char*>(data), size), &error)) return 0;
  const uint32_t last = script.LastFrame();
  for (uint32_t f : {0u, 1u, 2u, 100u, last - 1, last, last + 1, 0xFFFFFFFEu, 0xFFFFFFFFu}) script.At(f);
  return 0;
}
