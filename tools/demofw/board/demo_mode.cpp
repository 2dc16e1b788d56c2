// The board demonstration. Its Cg state and its clock live at file scope: there is one
// demonstration at a time.
#include "tools/demofw/board/demo_mode.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "board/am_credit.h"
#include "board/am_timer.h"
#include "cabinet/arcade.h"
#include "platform/cg.h"

namespace {

// Draws one frame per Server call, a lit turning teapot under text rows for timing, inputs and
// credits, or asks for the test menu instead. The constructor picks a vertex profile and loads the
// Cg program, which needs a current GL context; the destructor releases it. Each frame reads the
// clock once into g_Time, and the teapot's angle, the frame rate and the elapsed time are all
// derived from that one reading. Switches, analog channels and the chute setting come straight
// from ArcadeContext.
CGcontext Context = nullptr;
CGprogram Program = nullptr;
CGprofile profile = CG_PROFILE_UNKNOWN;
timeval g_BootTime;
timeval g_Time;
timeval b_Time;  // the previous frame; zero before the first

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFFFFFF00u;

// Loading goes on after a failed step: the mode draws without the program.
void CheckCgError() {
  // Reading the Cg error also clears it, so a check after each step ties the message to that step.
  const CGerror error = cgGetError();
  if (error != CG_NO_ERROR) std::printf("CG error: %s\n", cgGetErrorString(error));
}

// The microsecond difference may be negative and is made up by the seconds: from 1 s 900000 to 3 s
// 100000 gives 2000000 - 800000 = 1200000. Widening before the multiplication keeps long spans
// from overflowing.
long long Microseconds(const timeval& from, const timeval& to) {
  return (static_cast<long long>(to.tv_sec) - from.tv_sec) * 1000000LL +
         (static_cast<long long>(to.tv_usec) - from.tv_usec);
}

// The count is clamped to 0..kArcadeJvsNodeMax because the loops below use it as the bound for
// indexing m_JvsNode.
int NodeCount() {
  int n = ArcadeContext.m_JvsNodeCount;
  if (n < 0) n = 0;
  return n > kArcadeJvsNodeMax ? kArcadeJvsNodeMax : n;
}

// Start buttons spend a credit of that player.
void ServeStartButtons() {
  for (int n = 0; n < NodeCount(); ++n) {
    const JVS_NODE& node = ArcadeContext.m_JvsNode[n];
    for (int p = 0; p < 2; ++p) {
      // The order of the two tests matters: the credit call also takes the credit, so it must run
      // only when the start bit is set.
      if ((node.Digital[p][0].On & 0x80) && amCreditIsEnough(static_cast<uint8_t>(p), 0)) {
        std::printf("PLAYER %d GAME START\n", p + 1);
      }
    }
  }
}

void ServeCreditSound() {
  switch (amCreditGetSound()) {
    case AM_CREDIT_SOUND_COIN:
      std::printf("Play coin sound\n");
      break;
    case AM_CREDIT_SOUND_CREDIT:
      std::printf("Play credit sound\n");
      break;
    default:
      break;
  }
}

void DrawStatusTexts() {
  char line[160];
  MyDrawText(20, 20, "Press TEST button to enter TESTMODE! [1.0]", kYellow);

  const long long interval = Microseconds(b_Time, g_Time);
  std::snprintf(line, sizeof line, "%3.3ffps", 1000000.0 / static_cast<double>(interval));
  // The interval is in microseconds: 20000 prints 50.000fps in red, while a 60 Hz frame of about
  // 16667 stays below the 18000 limit and is white.
  MyDrawText(530, 20, line, interval > 18000 ? kRed : kWhite);
  // Stored only after the interval has been taken; any earlier and the difference would be zero.
  b_Time = g_Time;

  const long long seconds = Microseconds(g_BootTime, g_Time) / 1000000LL;
  // 3725 seconds come out as 1h 02m 05s; the hours are not wrapped at a day.
  std::snprintf(line, sizeof line, "Time: %2dh %02dm %02ds", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  MyDrawText(20, 60, line, kWhite);

  std::snprintf(line, sizeof line, "Window: %ix%i+%i+%i (%d fps)", glutGet(GLUT_WINDOW_WIDTH),
                glutGet(GLUT_WINDOW_HEIGHT), glutGet(GLUT_WINDOW_X), glutGet(GLUT_WINDOW_Y),
                glutGameModeGet(GLUT_GAME_MODE_REFRESH_RATE));
  MyDrawText(20, 80, line, kWhite);
}

// Rows 20 pixels apart from y 100: every node's switches and analog channels, then the credits.
void DrawBoardRows() {
  char line[160];
  int y = 100;
  const int nodes = NodeCount();
  if (nodes == 0) {
    MyDrawText(20, y, "No JVS Node found", kWhite);
    y += 20;
  }
  for (int n = 0; n < nodes; ++n) {
    const JVS_NODE& node = ArcadeContext.m_JvsNode[n];
    std::snprintf(line, sizeof line, "JVS Node[%d]:", node.Address);
    MyDrawText(20, y, line, kWhite);
    y += 20;
    for (int p = 0; p < 2; ++p) {
      std::snprintf(line, sizeof line, "  P%d=%02X,%02X", p + 1, node.Digital[p][0].Now,
                    node.Digital[p][1].Now);
      MyDrawText(20, y, line, kWhite);
      y += 20;
    }
    // `at` is the write position, moved on by each snprintf. The label takes 9 characters, and
    // eight values with seven commas fit well within the 160 bytes even at eight digits each.
    int at = std::snprintf(line, sizeof line, "  ANALOG=");
    for (int a = 0; a < 8; ++a) {
      at += std::snprintf(line + at, sizeof line - at, a ? ",%04X" : "%04X", node.Analog[a].Now);
    }
    MyDrawText(20, y, line, kWhite);
    y += 20;
  }
  // Chute type 1 gives each player a credit row; any other type shows a single row for player 0.
  const int players = ArcadeContext.m_Credit.m_Config.ChuteType == 1 ? 2 : 1;
  for (int p = 0; p < players; ++p) {
    const char* credit = amCreditGetCreditString(static_cast<uint8_t>(p));
    if (credit == nullptr) credit = "";
    const char* format = nullptr;
    switch (amCreditGetStatus(static_cast<uint8_t>(p), 0)) {
      case 0: format = "Insert Coin(s) %s"; break;
      case 1: format = "Insert More Coin(s) %s"; break;
      case 2: format = "Press Start Button %s"; break;
      default: break;
    }
    // A status outside 0 to 2 leaves the format null and draws nothing, but y still advances, so
    // the next player's row keeps its place.
    if (format != nullptr) {
      std::snprintf(line, sizeof line, format, credit);
      MyDrawText(0, y, line, kWhite);
    }
    y += 20;
  }
}

}  // namespace

CHILD* NewDemoMode() { return new (std::nothrow) DEMOMODE; }

DEMOMODE::DEMOMODE() {
  amTimerGet(&g_BootTime);
  g_Time = g_BootTime;
  b_Time = timeval{};
  // VP20 is preferred and ARBVP1 is the fallback. With neither, the whole process ends here, so no
  // caller sees a mode without a profile.
  if (cgGLIsProfileSupported(CG_PROFILE_VP20)) {
    profile = CG_PROFILE_VP20;
  } else if (cgGLIsProfileSupported(CG_PROFILE_ARBVP1)) {
    profile = CG_PROFILE_ARBVP1;
  } else {
    std::fprintf(stderr, "Video card does not support vertex programs, exiting...\n");
    std::fflush(stdout);
    std::exit(-1);
  }
  std::printf("cg_start\n");
  Context = cgCreateContext();
  CheckCgError();
  Program = cgCreateProgramFromFile(Context, CG_SOURCE, "demo.cg", profile, nullptr, nullptr);
  CheckCgError();
  cgGLEnableProfile(profile);
  CheckCgError();
  // Creation from file yields null on failure, for example when demo.cg is not found from the
  // working directory. Otherwise the order is fixed: a program must be compiled before it is
  // loaded, and loaded before it is bound.
  if (Program != nullptr) {
    cgCompileProgram(Program);
    CheckCgError();
    cgGLLoadProgram(Program);
    CheckCgError();
    cgGLBindProgram(Program);
    CheckCgError();
  }
}

DEMOMODE::~DEMOMODE() {
  // The program belongs to the context and its handle dies with it, so it has to be destroyed
  // first.
  if (Program != nullptr) cgDestroyProgram(Program);
  Program = nullptr;
  cgDestroyContext(Context);
  Context = nullptr;
}

void DEMOMODE::Server() {
  // TEST counts from either the board's push switch (bit 0) or the first node's system byte (bit
  // 7). On that frame only the mode change is requested and nothing is drawn.
  const bool test = (ArcadeContext.m_PushswData.On & 0x01) ||
                    (ArcadeContext.m_JvsNode[0].System.On & 0x80);
  if (test) {
    SetNextMode(MD_GAMETEST);
  } else {
    OnRender();
  }
}

void DEMOMODE::OnRender() {
  // Taken before anything else, since the angle and the status texts of this frame both use it.
  amTimerGet(&g_Time);
  DemoSceneBegin();

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_NORMALIZE);
  static const GLfloat kLight[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // GL transforms a light position by the modelview matrix current at this call. Setting it before
  // the teapot's rotations keeps the light still while the teapot turns.
  glLightfv(GL_LIGHT0, GL_POSITION, kLight);
  cgGLSetParameter4fv(cgGetNamedParameter(Program, "LightVec"), kLight);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  static const GLfloat kMaterial[4] = {0.5f, 1.0f, 0.3f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, kMaterial);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, kMaterial);

  glPushMatrix();
  // One degree per 17000 microseconds: after 1.7 s the angle is 100 degrees, and a full turn takes
  // 6.12 s. Because it follows the clock and not a frame count, a slow frame rate does not slow
  // the turning.
  const double angle = static_cast<double>(Microseconds(g_BootTime, g_Time)) / 17000.0;
  glTranslatef(0.0f, 0.0f, 20.0f);
  glRotated(angle, 0.0, 0.0, 1.0);
  glRotated(angle, 0.0, 1.0, 0.0);
  glRotated(angle, 1.0, 0.0, 0.0);
  glColor3f(1.0f, 1.0f, 1.0f);
  // These calls copy the GL matrices as they stand, so they must come after the translation and
  // rotations and before the teapot is drawn. The inverse transpose is the form that carries
  // normals.
  cgGLSetStateMatrixParameter(cgGetNamedParameter(Program, "ModelViewProj"),
                              CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
  cgGLSetStateMatrixParameter(cgGetNamedParameter(Program, "ModelViewIT"), CG_GL_MODELVIEW_MATRIX,
                              CG_GL_MATRIX_INVERSE_TRANSPOSE);
  glutSolidTeapot(5.0);
  glPopMatrix();

  // Start buttons are served before the rows are drawn, so a credit spent in this frame is already
  // gone from the credit text.
  ServeStartButtons();
  ServeCreditSound();
  DrawStatusTexts();
  DrawBoardRows();

  // Switched off again so that whatever draws next does not inherit the scene's state.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_NORMALIZE);
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
}
