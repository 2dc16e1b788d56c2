// The full-screen display shared by the game and the tools.
#include "platform/display.h"

#include <GL/freeglut.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace platform {

namespace {
void DrawNothing() {}
}  // namespace

bool OpenGameDisplay(const char* mode, int width, int height, const char* title) {
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(width, height);
  glutGameModeString(mode);
  glutInitWindowPosition(0, 0);
  bool game_mode = false;
  if (glutGameModeGet(GLUT_GAME_MODE_POSSIBLE)) {
    glutEnterGameMode();
    game_mode = glutGameModeGet(GLUT_GAME_MODE_ACTIVE) != 0;
  }
  // Events are taken below before the caller has its own display callback.
  glutDisplayFunc(DrawNothing);
  if (game_mode) {
    // A server that keeps its screen size while the mode changes gives the game-mode window the
    // whole screen; the picture belongs in the mode's own size at the top left.
    glutMainLoopEvent();
    if (glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height) {
      glutReshapeWindow(width, height);
      glutMainLoopEvent();
    }
  }
  if (!game_mode) {
    std::printf("game mode %s impossible: full-screen window\n", mode);
    glutCreateWindow(title);
    glutFullScreen();
  }
  return game_mode;
}

void CloseGameDisplay() {
  if (glutGameModeGet(GLUT_GAME_MODE_ACTIVE)) {
    glutLeaveGameMode();
  } else if (glutGetWindow() != 0) {
    glutDestroyWindow(glutGetWindow());
  }
}

bool Unpaced() {
  const char* v = std::getenv("RACER_UNPACED");
  return v && *v && std::strcmp(v, "0") != 0;
}

namespace {
void (*display_lost)() = nullptr;
int DisplayConnectionBroken(Display*) {
  if (display_lost) display_lost();
  _exit(1);
}
}  // namespace

void OnDisplayLost(void (*lost)()) {
  display_lost = lost;
  XSetIOErrorHandler(DisplayConnectionBroken);
}

void SlowFrame() {
  static const long extra_ms = [] {
    const char* v = std::getenv("RACER_FRAME_EXTRA_MS");
    if (!v || !*v) return 0L;
    char* end = nullptr;
    const long ms = std::strtol(v, &end, 10);
    return *end == '\0' && ms >= 1 && ms <= 1000 ? ms : 0L;
  }();
  if (extra_ms == 0) return;
  timespec wait{extra_ms / 1000, extra_ms % 1000 * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

// On the cabinet the buffer swap waited for the vertical retrace; here the display may not, so the
// loop holds itself to 60 frames a second. A frame that runs late restarts the schedule instead of
// being made up by a burst of short frames.
void PaceFrame() {
  static bool started = false;
  static timespec next;
  const long kFrameNs = 1000000000L / 60;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (!started) {
    next = now;
    started = true;
  }
  next.tv_nsec += kFrameNs;
  if (next.tv_nsec >= 1000000000L) {
    next.tv_nsec -= 1000000000L;
    next.tv_sec += 1;
  }
  bool late = now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec);
  if (late) {
    next = now;
    return;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
  }
}

namespace {
volatile sig_atomic_t stop_signal = 0;
void OnStopSignal(int sig) { stop_signal = sig; }
}  // namespace

void InstallStopSignals() {
  struct sigaction stop = {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  for (int sig : {SIGINT, SIGTERM}) sigaction(sig, &stop, nullptr);
}

int StopSignal() { return stop_signal; }

}  // namespace platform
