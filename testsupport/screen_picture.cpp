#include "testsupport/screen_picture.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

bool ReadPpm(const std::string& path, Picture* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int max = 0;
  const bool ok = std::fscanf(f, "P6 %d %d %d", &out->w, &out->h, &max) == 3 && max == 255 &&
                  std::fgetc(f) != EOF && out->w > 0 && out->h > 0 && out->w <= 8192 && out->h <= 8192;
  if (ok) {
    out->rgb.resize(static_cast<size_t>(out->w) * out->h * 3);
    const size_t n = std::fread(out->rgb.data(), 1, out->rgb.size(), f);
    std::fclose(f);
    return n == out->rgb.size();
  }
  std::fclose(f);
  return false;
}

bool TakeScreenPicture(const std::string& path, int w, int h, Picture* out) {
  const char* display = std::getenv("DISPLAY");
  if (!display || path.find('\'') != std::string::npos) return false;
  std::remove(path.c_str());
  const std::string cmd = "import -display '" + std::string(display) + "' -window root -crop " + std::to_string(w) +
                          "x" + std::to_string(h) + "+0+0 +repage -depth 8 'ppm:" + path + "'";
  return std::system(cmd.c_str()) == 0 && ReadPpm(path, out) && out->w == w && out->h == h;
}

}  // namespace testsupport
