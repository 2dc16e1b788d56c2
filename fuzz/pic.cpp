// PIC pictures of the viewer tools: the input written as a file and read by the PIC reader; a
// picture it reads is written back and read again, and must come back pixel for pixel.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "testsupport/temp_dir.h"
#include "tools/picture/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testsupport::TempDir* dir = nullptr;
  if (!dir) dir = &fuzz::ProcessFolder<testsupport::TempDir>();
  const std::string in = dir->Write("in.pic", std::vector<uint8_t>(data, data + size));
  Image* image = FF_PIC_load(in.c_str());
  if (!image) return 0;
  const size_t pixels = size_t(image->width) * size_t(image->height);
  fuzz::ReadAll(image->bitmap, pixels * sizeof(uint32_t));
  const std::string out = dir->File("out.pic");
  if (!FF_PIC_save(out.c_str(), image)) std::abort();
  Image* back = FF_PIC_load(out.c_str());
  if (!back || back->width != image->width || back->height != image->height) std::abort();
  for (size_t i = 0; i < pixels; ++i)
    if (back->bitmap[i] != image->bitmap[i]) std::abort();
  IMG_delete(back);
  IMG_delete(image);
  return 0;
}
