/*
 * Gives tests one shared freeglut window and its GL context, plus helpers to resize it and save
 * what was drawn. The first request decides the outcome for the whole process, success or failure,
 * and later requests only read the stored state. Resizing and pixel reading do not open the window
 * themselves, so EnsureGL must have succeeded before them.
 */
#include "testsupport/gl_env.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/build_settings.h"
#include "platform/gl_driver.h"

namespace testsupport {
namespace {

int g_state = 0;  // 0 not tried, 1 ready, -1 unavailable

}  // namespace

bool DisplayAnswers() {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) return false;
  Display* dpy = XOpenDisplay(d);
  if (!dpy) return false;
  XCloseDisplay(dpy);
  return true;
}

bool GLRequired() {
  const char* r = std::getenv("RACER_REQUIRE_GL");
  return r && std::strcmp(r, "1") == 0;
}

bool EnsureGL() {
  if (g_state == 0) {
    // Checked first because glutInit ends the process when it cannot open the display, which would
    // take the whole test run down.
    if (!DisplayAnswers()) {
      g_state = -1;
    } else {
      platform::PinGLDriver();
      int argc = 1;
      char name[] = "racer-test";
      char* argv[] = {name, nullptr};
      glutInit(&argc, argv);
      // Otherwise freeglut exits the process when the window is closed.
      glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
      glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
      glutInitWindowSize(kScreenWidth, kScreenHeight);
      glutInitWindowPosition(0, 0);
      int win = glutCreateWindow("racer-test");
      if (win <= 0) {
        g_state = -1;
      } else {
        // freeglut treats a window without a display callback as a fatal error once its loop runs,
        // so an empty one is set before the first pass.
        glutDisplayFunc([] {});
        glutMainLoopEvent();
        g_state = 1;
      }
    }
  }
  return g_state == 1;
}

std::string GLRenderer() {
  if (!EnsureGL()) return "(none)";
  const GLubyte* r = glGetString(GL_RENDERER);
  return r ? reinterpret_cast<const char*>(r) : "(unknown)";
}

void ResizeGLWindow(int w, int h) {
  glutReshapeWindow(w, h);
  // The resize is only a request, so events are pumped until the new size is reported, for at most
  // 50 passes.
  for (int i = 0; i < 50 && (glutGet(GLUT_WINDOW_WIDTH) != w || glutGet(GLUT_WINDOW_HEIGHT) != h);
       ++i) {
    glutMainLoopEvent();
  }
  glViewport(0, 0, w, h);
}

std::vector<uint8_t> ReadPixels(int x, int y, int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

bool WritePPM(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  // PPM rows run from the top and GL rows from the bottom, so the last row is written first; the
  // alpha byte is left out.
  for (int row = h - 1; row >= 0; --row)
    for (int col = 0; col < w; ++col) std::fwrite(&rgba[(static_cast<size_t>(row) * w + col) * 4], 1, 3, f);
  std::fclose(f);
  return true;
}

}  // namespace testsupport
