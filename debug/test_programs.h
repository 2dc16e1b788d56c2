// The game's test programs: small programs that exercise one part of the game on its own. Each has
// three entry points, NAME_init (once; 0 when ready), NAME_main (once a frame; non-zero when the
// test wants to end) and NAME_exit (once at the end). Nothing in the game calls them: a harness
// does (tools/test_runner runs one inside the game's start-up and frame service).
//
//   testTemplete  a lit teapot turning 5 degrees a frame; 'q' or player 1 push 7 ends it
//   testViewer    one model set at a time, lit and turned under a camera on the switches; collects
//                 the vertex-program combinations the shown sets need and writes them to
//                 "vs_table.txt" when player 2 push 7 ends it (debug/test_viewer.cpp)
//   test2DAuth    a browser through the sprite-animation sets (push 1/2 entry, push 4/5 animation,
//                 push 6 centring, push 7 ends)
//   wd_test       the movie kit drawing the four movies into a texture, one after the other (down
//                 steps through the first three); it never ends by itself
//   in_test, iw_test, kb_test, my_test, nt_test, us_test
//                 placeholders that end in the frame player 1 push 7 goes down
//
// The module also holds the service menu's network-setting page, NetSettingData.
#pragma once

#include <cstdint>
#include <set>

#include "platform/kit/mwply.h"
#include "render/dx_math.h"
#include "render/vs_combo.h"

// The players' buttons in the cabinet's switch word.
enum : uint32_t {
  SW_P1_START = 0x10,
  SW_P2_START = 0x20,
  SW_P1_PUSH1 = 0x100,
  SW_P1_PUSH2 = 0x200,
  SW_P1_PUSH3 = 0x400,
  SW_P1_PUSH4 = 0x800,
  SW_P1_PUSH5 = 0x1000,
  SW_P1_PUSH6 = 0x2000,
  SW_P1_PUSH7 = 0x4000,
  SW_P1_DOWN = 0x8000,
  SW_P1_UP = 0x10000,
  SW_P1_RIGHT = 0x20000,
  SW_P1_LEFT = 0x40000,
  SW_P2_PUSH1 = 0x80000,
  SW_P2_PUSH2 = 0x100000,
  SW_P2_PUSH3 = 0x200000,
  SW_P2_PUSH4 = 0x400000,
  SW_P2_PUSH5 = 0x800000,
  SW_P2_PUSH6 = 0x1000000,
  SW_P2_PUSH7 = 0x2000000,
  SW_P2_DOWN = 0x4000000,
  SW_P2_UP = 0x8000000,
  SW_P2_RIGHT = 0x10000000,
  SW_P2_LEFT = 0x20000000,
};

// Light 0 of the teapot and the model viewer: a white directional light from the upper right
// front with a grey ambient, lighting on.
void SetTestLight0();

// --- teapot ----------------------------------------------------------------------------------
int testTemplete_init();
int testTemplete_main();
int testTemplete_exit();

// --- model viewer ----------------------------------------------------------------------------
constexpr int kViewerSets = 330;
// Combination codes of every set shown since the start, in ascending order.
extern std::set<VsCombine> s_combine_table;

int testViewer_init();
int testViewer_main();
int testViewer_exit();
// Adds the combination of every vertex format and material of every object of the set; 0 when the
// set or its object table is missing, else 1.
int analyzeXmtSet(int32_t set);
// Writes s_combine_table to "vs_table.txt" in the working folder: 1 when written, 0 when the file
// cannot be created. A field value without a name is written as its decimal number.
int outputCbCode();
// Draws the shown set (or the one chosen object) under the viewer's camera.
void idle();
// Reads the switches into the camera and the viewer's state.
void stickFunc();

// --- sprite-animation browser -----------------------------------------------------------------
struct Test2DAuthEntry {
  int32_t set;    // sprite set and animation set of the same number
  int32_t count;  // animations of the set
};
constexpr int kTest2DAuthEntries = 50;
extern const Test2DAuthEntry test2DAuthTbl[kTest2DAuthEntries];

int test2DAuth_init();
int test2DAuth_main();
int test2DAuth_exit();

// --- movie test ------------------------------------------------------------------------------
constexpr int kWdPictureW = 800;
constexpr int kWdPictureH = 600;
constexpr int kWdMovies = 4;
extern MwsfdCrePrm cprm;
extern const char* const sfd_name[kWdMovies];
extern uint8_t g_pixels[kWdPictureW * kWdPictureH * 4];
extern uint32_t g_texname;

int wd_test_init();
int wd_test_main();
int wd_test_exit();
// The test picture: white where exactly one of (x AND 8) and (y AND 8) is set, else black, into
// g_pixels and its texture.
void initTexture();
// One frame of the movie test.
void display();

// --- placeholders -----------------------------------------------------------------------------
int in_test_init();
int in_test_main();
int in_test_exit();
int iw_test_init();
int iw_test_main();
int iw_test_exit();
int kb_test_init();
int kb_test_main();
int kb_test_exit();
int my_test_init();
int my_test_main();
int my_test_exit();
int nt_test_init();
int nt_test_main();
int nt_test_exit();
int us_test_init();
int us_test_main();
int us_test_exit();

// --- helpers ---------------------------------------------------------------------------------
// A movie's frame count at `rate` frames a second as a time; a rate of 0 or less gives zeros.
void UsrSfcnt2time(float rate, int32_t count, int32_t* hours, int32_t* minutes, int32_t* seconds,
                   int32_t* hundredths);
// The audio kit's error callback form: prints the message on a line of its own.
void ap_adx_err_func(void* object, const char* message);

// Event callbacks that do nothing.
void UserEvent_Init(void* work);
void UserEvent_Ctrl(void* work);
void UserEvent_Disp(void* work);
void UserEvent_Dest(void* work);

// --- test access -----------------------------------------------------------------------------
namespace testprog {

// The teapot's keyboard callback (what 'q' reaches through GLUT) and its state.
void TempleteKeyboard(unsigned char key, int x, int y);
float TempleteAngle();

struct AuthState {
  int32_t entry;    // index into test2DAuthTbl
  int32_t anim;     // animation shown
  long list;        // the running animation's list handle, -1 none
  int32_t center;   // centring on
  int32_t reload;   // a reload is asked for
  int32_t end;
};
const AuthState& Auth();

struct WdState {
  MWPLY handle;
  int32_t index;  // movie shown
  int32_t start;  // the movie of the index starts at the next frame
  void** work;    // the player's work block (null when none)
};
const WdState& Wd();

struct ViewerCamera {
  float elevation;  // radians
  float azimuth;    // radians
  float third;
  _D3DVECTOR3 look;
  float distance;
  float fov;  // degrees, vertical
};
struct ViewerState {
  int32_t xmtKind;  // set shown
  int32_t oldKind;  // set loaded before
  int32_t partsFlag;
  int32_t partsNo;
  int32_t chgMdlFlag;
  int32_t analyze_flag;
  int32_t pauseFlag;
  int32_t end;
  float spin;  // radians about y
  ViewerCamera cam;
};
ViewerState& Viewer();
// The viewer's start values, and an empty combination table.
void ResetViewer();

}  // namespace testprog
