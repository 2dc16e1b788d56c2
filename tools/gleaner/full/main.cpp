// gleaner_full: fills the page cache from the partition on a worker thread while a scene draws
// every frame and, with -c, the page-collection driver runs every frame; prints the collection
// history at exit (Esc or SIGINT).
#include <GL/freeglut.h>
#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/am_backup.h"
#include "board/am_timer.h"
#include "platform/board_root.h"
#include "platform/display.h"
#include "platform/frame_shot.h"
#include "platform/gl_driver.h"
#include "tools/gleaner/full/demo_mode.h"

namespace {

const char kOptions[] = "cf:s:t:x:n:hv";

MODECTRL* g_ctrl = nullptr;
bool g_paced = true;
timeval g_lastDisplay;  // start of the previous display callback
// Set by the SIGINT handler; the next callback leaves the program.
volatile sig_atomic_t g_caught = 0;

void Usage() {
  std::printf("Option:\n");
  std::printf("\t-c : collect mode is ON. default OFF.\n");
  std::printf("\t-f : file cache size (MB). default 100.\n");
  std::printf("\t-s : memory stress size (MB). default 0.\n");
  std::printf("\t-t : limit time (usec). default 1000.\n");
  std::printf("\t-x : max collect page (1 page = 4KB). default 256.\n");
  std::printf("\t-n : min collect page (1 page = 4KB). default 64.\n");
  std::printf("\t-h : help. print usage.\n");
  std::printf("\t-v : print version.\n");
  std::printf("\t\n");
  std::printf("\t\n");
}

// 0 to run, 1 to end.
int GetOption(int argc, char** argv) {
  SetDefaultCollectType();
  opterr = 0;  // the messages below are the program's own
  int c;
  while ((c = getopt(argc, argv, kOptions)) != -1) {
    switch (c) {
      case 'c':
        CollectType.m_bCollect = 1;
        std::printf("Collect : ON\n");
        break;
      case 'f':
        CollectType.m_FileSize = std::atoi(optarg);
        std::printf("file read size: %d MB\n", CollectType.m_FileSize);
        // The pass bound divides by it.
        if (CollectType.m_FileSize <= 0) {
          std::printf(" f : value must be 1 or more\n");
          return 1;
        }
        break;
      case 's':
        CollectType.m_MemoryStressSize = std::atoi(optarg);
        std::printf("memory stress size: %d MB\n", CollectType.m_MemoryStressSize);
        if (CollectType.m_MemoryStressSize < 0) {
          std::printf(" s : value must be 0 or more\n");
          return 1;
        }
        break;
      case 't':
        CollectType.m_Arg.m_MaxTimeUsec = std::atoi(optarg);
        std::printf("kswap_collect Max Time Usec: %d usec\n", CollectType.m_Arg.m_MaxTimeUsec);
        break;
      case 'x':
        CollectType.m_Arg.m_MaxSize = std::atoi(optarg);
        std::printf("kswap_collect Max Size: %d page(s)\n", CollectType.m_Arg.m_MaxSize);
        break;
      case 'n':
        CollectType.m_Arg.m_MinSize = std::atoi(optarg);
        std::printf("kswap_collect Min Size: %d page(s)\n", CollectType.m_Arg.m_MinSize);
        break;
      case 'h':
        Usage();
        return 1;
      case 'v':
        std::printf("\ngleaner_full Ver.0.01 Build:%s %s\n", __DATE__, __TIME__);
        return 1;
      default:
        if (optopt != 0 && optopt != ':' && std::strchr(kOptions, optopt) != nullptr) {
          std::printf("%c needs value\n", optopt);
        } else {
          std::printf(" %c : unknown option\n", optopt);
        }
        return 1;
    }
  }
  return 0;
}

[[noreturn]] void OnExit() {
  if (g_ctrl) g_ctrl->OnExit();
  // Created or emptied, never through a link at its place; a failure is of no consequence.
  platform::TouchNoFollow(platform::BoardPath("/tmp/zevoboot/test"), true, 0666);
  if (DEMOMODE::m_this) DEMOMODE::m_this->PrintHistory(stdout);
  std::fflush(stdout);
  std::exit(0);
}

void LeaveOnSignal() {
  if (!g_caught) return;
  std::printf("Caught signal\n");
  OnExit();
}

void OnDisplay() {
  LeaveOnSignal();
  timeval now;
  amTimerGet(&now);
  const int loop = amTimerDiffUsec(&g_lastDisplay, &now);
  g_lastDisplay = now;
  g_ctrl->OnTick();
  g_ctrl->OnRender();
  if (DEMOMODE::m_this) DEMOMODE::m_this->m_MainLoopTime = loop;
  platform::FrameShotDrawn(640, 480);
  glutSwapBuffers();
  // The swap of the cabinet's display waited for the retrace; here the loop holds itself to it.
  if (g_paced) platform::PaceFrame();
  if (g_ctrl->IsDone()) OnExit();
}

void OnIdle() {
  LeaveOnSignal();
  glutPostRedisplay();
  g_ctrl->OnIdle();
}

void OnKeyboard(unsigned char cChar, int nMouseX, int nMouseY) {
  g_ctrl->OnKeyboard(cChar, nMouseX, nMouseY);
  if (cChar == 27) OnExit();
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

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  amBackupDebugLevel = 3;
  if (GetOption(argc, argv) == 1) return 0;
  // The collection results are shown and printed by the program itself.
  collectSetReportToStdout(1);
  platform::PinGLDriver();
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(640, 480);
  glutInitWindowPosition(0, 0);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  MODECTRL ctrl;
  g_ctrl = &ctrl;
  platform::OpenGameDisplay("640x480:32@60", 640, 480, "gleaner_full");
  glutDisplayFunc(OnDisplay);
  glutIdleFunc(OnIdle);
  glutKeyboardFunc(OnKeyboard);
  glutSetCursor(GLUT_CURSOR_NONE);
  glViewport(0, 0, 640, 480);
  ctrl.m_DemoDraw.Init();
  OnInit();
  std::signal(SIGINT, CollectDemo_Interrupt);
  g_paced = !platform::Unpaced();
  platform::FrameShotInit();
  std::printf("Enter main loop\n");
  // The first frame's loop time counts from here.
  amTimerGet(&g_lastDisplay);
  glutMainLoop();
  std::printf("Leave main loop\n");
  OnExit();
}
