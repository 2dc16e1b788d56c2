// Host of the demo framework for tests and developers: the board build over the simulated
// baseboard and JVS board, run by the host contract in GLUT's own main loop.
//
// Input comes from the keyboard (T or F2 TEST, S or 1 START, 9 SERVICE, 5 and 6 coins) or the
// input script named by RACER_INPUT_SCRIPT. Paced to 60 frames a second unless RACER_UNPACED is
// set. DEMOFW_HOST_SHOT="N:PATH[,N:PATH...]" writes frame N (counted from 0) as a PPM picture
// before its swap.
// Ends with status 0 once the controller is done (EXIT of the game test menu).
//
// With the argument "test" the controller starts in the game test menu instead of the board
// demonstration: the cabinet's launcher (scripts/cabinet.sh) runs it so after the game ended
// through TEST.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/board/jvs_input.h"
#include "platform/board/jvs_simbus.h"
#include "platform/board_root.h"
#include "platform/display.h"
#include "platform/frame_shot.h"
#include "platform/gl_driver.h"
#include "platform/input_script.h"
#include "tools/demofw/demofw.h"

namespace {

constexpr uint32_t kSwitchTest = 0x4;
constexpr uint32_t kSwitchStart = 0x10;

MODECTRL* g_ctrl = nullptr;
bool g_paced = true;
long g_frame = 0;
std::map<long, std::string> g_shots;  // frame -> picture file

uint32_t KeySwitch(unsigned char key) {
  switch (key) {
    case 't': case 'T': return kSwitchTest;
    case 's': case 'S': case '1': case '\r': return kSwitchStart;
    default: return 0;
  }
}

void KeyDown(unsigned char key, int x, int y) {
  platform::KeyboardSetSwitch(KeySwitch(key), true);
  simJvsKeyboard(key, false, true);
  g_ctrl->OnKeyboard(key, x, y);
}
void KeyUp(unsigned char key, int, int) {
  platform::KeyboardSetSwitch(KeySwitch(key), false);
  simJvsKeyboard(key, false, false);
}
void SpecialDown(int key, int, int) {
  if (key == GLUT_KEY_F2) platform::KeyboardSetSwitch(kSwitchTest, true);
  simJvsKeyboard(key, true, true);
}
void SpecialUp(int key, int, int) {
  if (key == GLUT_KEY_F2) platform::KeyboardSetSwitch(kSwitchTest, false);
  simJvsKeyboard(key, true, false);
}

void TakeShot(const std::string& path) {
  const int w = glutGet(GLUT_WINDOW_WIDTH);
  const int h = glutGet(GLUT_WINDOW_HEIGHT);
  glReadBuffer(GL_BACK);
  if (!platform::WriteFramePicture(path, w, h, g_frame)) {
    std::printf("demofw_host: cannot write %s\n", path.c_str());
  }
}

void Display() {
  g_ctrl->OnTick();
  g_ctrl->OnRender();
  const auto shot = g_shots.find(g_frame);
  if (shot != g_shots.end()) TakeShot(shot->second);
  glutSwapBuffers();
  ++g_frame;
  if (g_paced) platform::PaceFrame();
}

void Idle() {
  if (g_ctrl->IsDone()) {
    g_ctrl->OnExit();
    glutLeaveMainLoop();
    return;
  }
  glutPostRedisplay();
  g_ctrl->OnIdle();
}

void ParseShots() {
  const char* env = std::getenv("DEMOFW_HOST_SHOT");
  if (env == nullptr) return;
  std::string list = env;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    const size_t colon = item.find(':');
    char* stop = nullptr;
    const long frame = std::strtol(item.c_str(), &stop, 10);
    if (colon == std::string::npos || stop != item.c_str() + colon || colon + 1 == item.size() ||
        frame < 0) {
      std::printf("demofw_host: DEMOFW_HOST_SHOT wants FRAME:PATH[,FRAME:PATH...]\n");
      return;
    }
    g_shots[frame] = item.substr(colon + 1);
    at = end + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // The board's storage files go below the board root and nowhere else.
  if (!platform::OpenBoardRoot("demofw_host")) return 1;
  g_paced = !platform::Unpaced();
  ParseShots();
  platform::PinGLDriver();
  glutInit(&argc, argv);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  {
    MODECTRL ctrl;
    g_ctrl = &ctrl;
    ctrl.m_bGameTest = argc > 1 && std::strcmp(argv[1], "test") == 0;
    platform::OpenGameDisplay("640x480:32@60", 640, 480, "demofw_host");
    ctrl.m_DemoDraw.Init();
    simJvsPlugDefault();
    ctrl.OnInit();
    glutIgnoreKeyRepeat(1);
    glutDisplayFunc(Display);
    glutIdleFunc(Idle);
    glutKeyboardFunc(KeyDown);
    glutKeyboardUpFunc(KeyUp);
    glutSpecialFunc(SpecialDown);
    glutSpecialUpFunc(SpecialUp);
    glutMainLoop();
    g_ctrl = nullptr;
  }
  return 0;
}
