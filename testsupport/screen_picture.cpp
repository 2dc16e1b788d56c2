/*
 * Runs ImageMagick through the shell, then reads the file back and accepts it only at exactly the
 * size asked for.
 */
#include "testsupport/screen_picture.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

bool TakeScreenPicture(const std::string& path, int w, int h, PpmImage* out) {
  const char* display = std::getenv("DISPLAY");
  if (!display || path.find('\'') != std::string::npos) return false;
  // A picture left by an earlier run must not pass for this one.
  std::remove(path.c_str());
  const std::string cmd = "import -display '" + std::string(display) + "' -window root -crop " + std::to_string(w) +
                          "x" + std::to_string(h) + "+0+0 +repage -depth 8 'ppm:" + path + "'";
  return std::system(cmd.c_str()) == 0 && ReadPpm(path, out) && out->w == w && out->h == h;
}

}  // namespace testsupport
