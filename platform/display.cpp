// The full-screen display shared by the game and the tools.
#include "platform/display.h"

#include "platform/testing.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace platform {

namespace {
void DrawNothing() {}

// Lets the server carry out what was asked of the window so far and takes the events it sent
// back: the window's size, and with it the default reshape's viewport. Without the wait a busy
// server's answer can come after the first frames, which are then drawn at the old size.
void TakeWindowEvents() {
  if (Display* d = glXGetCurrentDisplay()) XSync(d, False);
  glutMainLoopEvent();
}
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
    TakeWindowEvents();
    if (glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height) {
      glutReshapeWindow(width, height);
      glutMainLoopEvent();  // sends the request
      TakeWindowEvents();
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
// The first stop signal that arrived (0 while none has), when (nanoseconds of the stop clock; 0
// while none has) and in which frame. Any thread may run the handler, two at once when two signals
// come together: the first to claim the time is the first stop, and the signal is recorded only
// after its time and frame, so no thread sees a stop without them.
std::atomic<int> stop_signal{0};
std::atomic<long long> stop_since_ns{0};
std::atomic<long> stop_frame{0};
// The frame the program's loop noted last.
std::atomic<long> noted_frame{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long long>::is_always_lock_free &&
                  std::atomic<long>::is_always_lock_free,
              "read and written in a signal handler");

long long MonotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}
// Tests put a clock of their own in its place.
std::atomic<long long (*)()> stop_clock{MonotonicNs};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// "" for none of them; a signal handler may call it.
const char* SignalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "";
  }
}

// A terminal's Ctrl+C reaches every program of its foreground group, and each launcher passes the
// signal it gets on to the program it runs: one press arrives several times within moments. Any
// stop signal within this long of the first is the same stop.
constexpr long long kSameStopNs = 1000000000LL;

// Appends `text` to `line` at `*at` (no room past `size`), as a signal handler may.
void Append(char* line, size_t size, size_t* at, const char* text) {
  for (; *text && *at < size; ++text) line[(*at)++] = *text;
}

// The first stop signal is recorded for the program's loop, and so is the same stop arriving again
// (from the launcher, within a second). One a second or more after the first, of any kind,
// while the first is being honoured ends the program at once, by the signal itself: a stop that
// hangs, or a start-up the user will not wait for, can still be cut short.
void OnStopSignal(int sig) {
  const long long now = std::max(1LL, stop_clock.load()());
  long long first = 0;
  if (stop_since_ns.compare_exchange_strong(first, now)) {
    stop_frame = noted_frame.load();
    stop_signal = sig;
    return;
  }
  if (now - first < kSameStopNs) return;
  char line[128];
  size_t at = 0;
  Append(line, sizeof line, &at, program_invocation_short_name);
  Append(line, sizeof line, &at, ": ");
  Append(line, sizeof line, &at, SignalName(sig));
  Append(line, sizeof line, &at, " again: the program ends at once\n");
  // Once, whatever it answers: a terminal that has gone away (EIO) must not hold the end.
  ssize_t written = write(STDOUT_FILENO, line, at);
  (void)written;
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // Blocked while this handler runs, so delivered (and fatal) as it returns.
  raise(sig);
}
}  // namespace

void InstallStopSignals() {
  struct sigaction stop = {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  // None interrupts another's handler on the same thread.
  for (int sig : kStopSignals) sigaddset(&stop.sa_mask, sig);
  for (int sig : kStopSignals) {
    // Started under nohup, the user asked for the program to outlive its terminal.
    struct sigaction was = {};
    if (sig == SIGHUP && sigaction(SIGHUP, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaction(sig, &stop, nullptr);
  }
  // Output through a pipe whose reader has gone (a `| tee` in a closed terminal) fails as a gone
  // terminal does, rather than killing the program before its end has saved the bookkeeping.
  signal(SIGPIPE, SIG_IGN);
}

int StopSignal() { return stop_signal; }
void SetStopSignalForTest(int sig) {
  stop_since_ns = sig == 0 ? 0 : std::max(1LL, stop_clock.load()());
  stop_frame = sig == 0 ? 0 : noted_frame.load();
  stop_signal = sig;
}
void SetStopClockForTest(long long (*ns)()) { stop_clock = ns != nullptr ? ns : MonotonicNs; }

const char* StopSignalName() { return SignalName(stop_signal); }

void NoteFrame(long frame) { noted_frame = frame; }
long NotedFrame() { return noted_frame; }
long StopSignalFrame() { return stop_frame; }

}  // namespace platform
