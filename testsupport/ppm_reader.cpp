#include "testsupport/ppm_reader.h"

#include <cstdio>

namespace testsupport {

bool ReadPpm(const std::string& path, Picture* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int max = 0;
  const bool ok = std::fscanf(f, "P6 %d %d %d", &out->w, &out->h, &max) == 3 && max == 255 &&
                  std::fgetc(f) != EOF && out->w > 0 && out->h > 0;
  if (ok) {
    out->rgb.resize(static_cast<size_t>(out->w) * out->h * 3);
    const size_t n = std::fread(out->rgb.data(), 1, out->rgb.size(), f);
    std::fclose(f);
    return n == out->rgb.size();
  }
  std::fclose(f);
  return false;
}

}  // namespace testsupport
