// Frame pictures for whole-program tests.
#include "platform/frame_shot.h"

#include <GL/gl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// Counts the frames a program draws and writes chosen ones to a picture file. FrameShotInit reads
// the request from the environment and installs a SIGUSR1 handler that only sets a flag;
// FrameShotDrawn tests that flag and the wanted frame number from the drawing loop, where OpenGL
// may be called, and leaves the writing to WriteFramePicture.
std::string g_path;        // empty: no pictures
long g_frame = 0;          // frames drawn so far
long g_first = -1;         // a frame written without being asked for
std::string g_screen;      // "SCREEN+N:": g_first is N frames after the first drawn on SCREEN
long g_after = 0;
volatile sig_atomic_t g_asked = 0;

void AskForShot(int) { g_asked = 1; }

}  // namespace

void FrameShotInit() {
  const char* path = std::getenv("RACER_FRAME_SHOT");
  if (path == nullptr || *path == '\0') return;
  g_path = path;
  // "N:PATH" also writes frame N unasked, "SCREEN+N:PATH" N frames after SCREEN's first.
  const size_t colon = g_path.find(':');
  const size_t name = g_path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_");
  // Where the number starts: in "WARNING+120:a.ppm" the '+' is at 7, so digits is 8; in "30:a.ppm"
  // it is 0. Without one to nine digits right up to the colon, the whole text stays the path.
  const size_t digits = name != std::string::npos && name > 0 && g_path[name] == '+' ? name + 1 : 0;
  if (colon != std::string::npos && colon > digits && colon - digits < 10 &&
      g_path.find_first_not_of("0123456789", digits) == colon) {
    const long n = std::strtol(g_path.c_str() + digits, nullptr, 10);
    if (digits > 0) {
      g_screen = g_path.substr(0, digits - 1);
      g_after = n;
    } else {
      g_first = n;
    }
    g_path.erase(0, colon + 1);
  }
  if (g_path.empty()) return;
  struct sigaction sa = {};
  sa.sa_handler = AskForShot;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &sa, nullptr);
}

void FrameShotDrawn(int w, int h, const char* screen) {
  const long frame = g_frame++;
  if (!g_screen.empty() && screen != nullptr && g_screen == screen) {
    g_first = frame + g_after;
    g_screen.clear();
  }
  if (g_path.empty() || (!g_asked && frame != g_first)) return;
  // Cleared before the picture is written, so a signal arriving meanwhile asks for another one.
  g_asked = 0;
  glReadBuffer(GL_BACK);
  if (!WriteFramePicture(g_path, w, h, frame)) {
    std::printf("frame shot: cannot write %s\n", g_path.c_str());
  }
}

bool WriteFramePicture(const std::string& path, int w, int h, long frame) {
  if (w <= 0 || h <= 0) return false;
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  const std::string part = path + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n# frame %ld\n%d %d\n255\n", frame, w, h);
  for (int row = h - 1; row >= 0; --row) {
    for (int col = 0; col < w; ++col) std::fwrite(&rgba[(static_cast<size_t>(row) * w + col) * 4], 1, 3, f);
  }
  const bool failed = std::ferror(f) != 0;
  // fclose flushes what is still buffered, so a full disk may show only here; it runs even after
  // an earlier error, to release the file.
  const bool written = std::fclose(f) == 0 && !failed;
  if (!written || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
