// The page-collection programs' shared start-up and frame.
#include "tools/gleaner/gleaner_program.h"

#include <GL/freeglut.h>
#include <getopt.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/am_lib.h"
#include "board/am_timer.h"
#include "platform/board_root.h"
#include "platform/display.h"
#include "platform/frame_shot.h"
#include "platform/gl_driver.h"
#include "tools/demofw/demofw.h"

namespace {

// Carries a freeglut program from start-up to exit around one MODECTRL. GleanerRun opens the board
// root and the display, registers the callbacks and enters the main loop; from then on the idle
// callback keeps asking for redraws, and each display callback ticks, renders, swaps and paces one
// frame. The callbacks take no user argument, so they reach the host description and the
// controller through file-wide pointers that must be set first. The rest serves the modes and
// option readers: scene state, phase step, overlay texts and the getopt loop.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;

const GLEANERHOST* g_host = nullptr;
// Points at a local of GleanerRun, which holds because that function does not return and std::exit
// does not unwind the stack. Null before start-up, which GleanerExit checks.
MODECTRL* g_ctrl = nullptr;
bool g_paced = true;
timeval g_lastDisplay;  // start of the previous display callback
// Set by the SIGINT handler; the next callback leaves the program.
volatile sig_atomic_t g_caught = 0;

// Polled at the top of the display and idle callbacks, so the printing and the exit work run
// outside the handler.
void LeaveOnSignal() {
  if (!g_caught) return;
  std::printf("Caught signal\n");
  GleanerExit();
}

void OnDisplay() {
  LeaveOnSignal();
  timeval now;
  amTimerGet(&now);
  const int loop = amTimerDiffUsec(&g_lastDisplay, &now);
  g_lastDisplay = now;
  g_ctrl->OnTick();
  g_ctrl->OnRender();
  // Measured from start to start, so it covers the previous frame's drawing, swap and pacing wait.
  // It is handed over after OnRender, so a mode shows it one frame later.
  g_host->m_SetLoopTime(loop);
  platform::FrameShotDrawn(640, 480);
  glutSwapBuffers();
  // The swap of the cabinet's display waited for the retrace; here the loop holds itself to it.
  if (g_paced) platform::PaceFrame();
  if (g_ctrl->IsDone()) GleanerExit();
}

void OnIdle() {
  LeaveOnSignal();
  // Without this request GLUT would redraw just on window events, and the tick would stall with
  // it.
  glutPostRedisplay();
  g_ctrl->OnIdle();
}

void OnKeyboard(unsigned char cChar, int nMouseX, int nMouseY) {
  g_ctrl->OnKeyboard(cChar, nMouseX, nMouseY);
  if (cChar == 27 && g_host->m_bEscExits) GleanerExit();
}

void OnInit() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  g_ctrl->OnInit();
  glShadeModel(GL_SMOOTH);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glFlush();
}

// Only records the signal: GLUT and stdio are not safe here. Further ones are ignored.
void CollectDemo_Interrupt(int) {
  g_caught = 1;
  std::signal(SIGINT, SIG_IGN);
}

}  // namespace

void GleanerRun(int* argc, char** argv, const GLEANERHOST& host) {
  g_host = &host;
  // The partition and the marker file are the board's, below its root and nowhere else.
  if (!platform::OpenBoardRoot(host.m_Title)) std::exit(1);
  platform::PinGLDriver();
  glutInit(argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(640, 480);
  glutInitWindowPosition(0, 0);
  // GLUT's default ends the process itself when the window is closed; this leaves the exit work to
  // GleanerExit.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  MODECTRL ctrl;
  g_ctrl = &ctrl;
  // The callbacks below attach to the current window and the GL calls need its context, so neither
  // may move above this line.
  platform::OpenGameDisplay("640x480:32@60", 640, 480, host.m_Title);
  glutDisplayFunc(OnDisplay);
  glutIdleFunc(OnIdle);
  glutKeyboardFunc(OnKeyboard);
  glutSetCursor(GLUT_CURSOR_NONE);
  glViewport(0, 0, 640, 480);
  ctrl.m_DemoDraw.Init();
  OnInit();
  // Installed late: the flag is polled in the callbacks alone, so until they run SIGINT keeps the
  // action it had.
  if (host.m_bInterrupt) std::signal(SIGINT, CollectDemo_Interrupt);
  g_paced = !platform::Unpaced();
  platform::FrameShotInit();
  std::printf("Enter main loop\n");
  // The first frame's loop time counts from here.
  amTimerGet(&g_lastDisplay);
  glutMainLoop();
  std::printf("Leave main loop\n");
  GleanerExit();
}

void GleanerExit() {
  if (g_ctrl) g_ctrl->OnExit();
  // Created or emptied, never through a link at its place; a failure is of no consequence.
  platform::TouchNoFollow(platform::BoardPath("/tmp/zevoboot/test"), true, 0666);
  if (g_host && g_host->m_AtExit) g_host->m_AtExit();
  std::fflush(stdout);
  std::exit(0);
}

void GleanerSceneBegin() {
  DemoSceneBegin();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  const GLfloat light_pos[] = {0.0f, 0.0f, 0.0f, 1.0f};
  // GL transforms the position by the model-view matrix current at this call, so it is set before
  // a shape applies its own turn. The last component, 1, makes it a point light.
  glLightfv(GL_LIGHT0, GL_POSITION, light_pos);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLfloat material[] = {0.5f, 1.0f, 0.3f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
}

void GleanerSceneEnd() {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
}

void GleanerDrawRateAndTime(int32_t loopUsec, bool late, const timeval* boot, const timeval* now) {
  char text[64];
  // 16667 usec gives 59.999; the test also keeps a zero loop time out of the division.
  const double fps = loopUsec > 0 ? 1000000.0 / loopUsec : 0.0;
  std::snprintf(text, sizeof(text), "%6.3ffps", fps);
  MyDrawText(530, 20, text, late ? kRed : kWhite);
  // 3725 seconds are shown as 1h 02m 05s.
  const int seconds = amTimerDiffSec(boot, now);
  std::snprintf(text, sizeof(text), "Time: %2dh %02dm %02ds", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  MyDrawText(20, 20, text, kWhite);
}

void GleanerNextPhase(int32_t* demomode, int32_t* bFinish, timeval* renderStart) {
  if (*bFinish) {
    *demomode += 1;
    *bFinish = 0;
    amTimerGet(renderStart);
  }
  // Tested after the step above, so "Loading" already shows in the frame that ends a display phase
  // and is gone in the one that ends a cache phase.
  if (!(*demomode & 1)) MyDrawText(10, 460, "Loading", kRed);
}

void GleanerTurningShape(float x, float y, float z, const timeval* boot, const timeval* now,
                         void (*shape)()) {
  glPushMatrix();
  // One full turn takes 17000 * 360 usec, about 6.1 seconds.
  const double angle = amTimerDiffUsec(boot, now) / 17000.0;
  glTranslatef(x, y, z);
  // GL applies the last matrix call to the vertices first: the shape turns about x, y and z around
  // its own origin and is then moved into place.
  glRotated(angle, 0.0, 0.0, 1.0);
  glRotated(angle, 0.0, 1.0, 0.0);
  glRotated(angle, 1.0, 0.0, 0.0);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  shape();
  glPopMatrix();
}

// The caller owns the block. Null stands for both no block wanted and a failed malloc, and free
// accepts it either way.
uint8_t* GleanerStressBlock(int32_t mb) {
  if (mb <= 0) return nullptr;
  const size_t size = static_cast<size_t>(mb) * 1048576;
  uint8_t* block = static_cast<uint8_t*>(std::malloc(size));
  if (block == nullptr) {
    std::printf("Memory Stress malloc error \n");
    return nullptr;
  }
  std::memset(block, 0, size);
  return block;
}

int GleanerFileSizeOption(const char* arg, int32_t* mb) {
  *mb = std::atoi(arg);
  std::printf("file read size: %d MB\n", *mb);
  // atoi gives 0 for text without a number, so such a value is refused here too.
  return *mb <= 0 ? GleanerRefuse('f', "value must be 1 or more") : 0;
}

int GleanerStressOption(const char* arg, int32_t* mb) {
  *mb = std::atoi(arg);
  std::printf("memory stress size: %d MB\n", *mb);
  return *mb < 0 ? GleanerRefuse('s', "value must be 0 or more") : 0;
}

int GleanerOptionStatus(int answer) { return answer == kGleanerRefused ? 2 : 0; }

int GleanerRefuse(char option, const char* why) {
  std::printf(" %c : %s\n", option, why);
  return kGleanerRefused;
}

int GleanerOptionError(const char* options) {
  // getopt leaves the offending letter in optopt. A colon is ruled out because it stands in the
  // string as the value mark, and 0 because strchr would find the terminator.
  if (optopt != 0 && optopt != ':' && std::strchr(options, optopt) != nullptr) {
    std::printf("%c needs value\n", optopt);
  } else {
    std::printf(" %c : unknown option\n", optopt);
  }
  return kGleanerRefused;
}

int GleanerReadOptions(int argc, char** argv, const char* options, const char* program, void (*usage)(),
                       int32_t* file_mb, int32_t* stress_mb, int (*own)(int option, const char* arg)) {
  opterr = 0;  // the messages are the program's own
  int c;
  while ((c = getopt(argc, argv, options)) != -1) {
    int end = kGleanerRun;
    switch (c) {
      case 'f':
        end = GleanerFileSizeOption(optarg, file_mb);
        break;
      case 's':
        end = GleanerStressOption(optarg, stress_mb);
        break;
      case 'h':
        usage();
        return kGleanerDone;
      case 'v':
        // The date and time are those of compiling this source file, not the program's main.
        std::printf("\n%s Ver.0.01 Build:%s %s\n", program, __DATE__, __TIME__);
        return kGleanerDone;
      case '?':
        return GleanerOptionError(options);
      default:
        end = own(c, optarg);
        break;
    }
    // The value helpers' 0 equals kGleanerRun, so one test covers them and `own`; the first
    // refusal leaves the later options unread.
    if (end) return end;
  }
  return kGleanerRun;
}
