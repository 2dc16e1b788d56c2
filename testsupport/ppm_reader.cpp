#include "testsupport/ppm_reader.h"

#include <cstdio>

namespace testsupport {

bool ReadPpm(const std::string& path, PpmImage* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int max = 0;
  bool ok = std::fscanf(f, "P6 %d %d %d", &out->w, &out->h, &max) == 3 && max == 255 &&
            std::fgetc(f) != EOF && out->w > 0 && out->h > 0 && out->w <= 16384 && out->h <= 16384;
  if (ok) {
    out->rgb.resize(static_cast<size_t>(out->w) * out->h * 3);
    ok = std::fread(out->rgb.data(), 1, out->rgb.size(), f) == out->rgb.size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace testsupport
