// The game's test programs.
//
// Sections:
//   1. the network-setting page the game holds
//   2. teapot
//   3. sprite-animation browser
//   4. movie test
//   5. placeholders, helpers and empty event callbacks
#include "debug/test_programs.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cabinet/io.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "debug/debug_font.h"
#include "debug/tcl_network_setting.h"
#include "platform/kit/adxf.h"
#include "platform/kit/adxt.h"
#include "platform/zevoapi.h"
#include "render/dx_math.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"

// ---------------------------------------------------------------------------------------------
// 1. The network-setting page: built before main, destroyed at exit. Its construction prints
//    nothing and touches neither the drawing object nor the data aggregate.
// ---------------------------------------------------------------------------------------------

TCL_NETWORK_SETTING_MAIN_MENU NetSettingData;

// ---------------------------------------------------------------------------------------------
// 2. Teapot
// ---------------------------------------------------------------------------------------------

void SetTestLight0() {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLfloat ambient[] = {0.4f, 0.4f, 0.4f, 1.0f};
  const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
  const GLfloat position[] = {15.0f, 20.0f, 10.0f, 0.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  // OpenGL transforms the position by the modelview matrix current at this call, so a caller sets
  // its camera before calling. The last component of 0 makes it a direction instead of a point.
  glLightfv(GL_LIGHT0, GL_POSITION, position);
}

namespace {

// Set by the key callback or the switch and cleared by the init call, so a request to end holds
// until the next run.
int32_t templete_end = 0;
// Degrees about y, kept from 0 up to but not including 360. Init leaves it alone, so a second run
// goes on from the last angle.
float templete_angle = 0.0f;
// Set while the test runs: a key that reaches the callback after the end changes nothing.
bool templete_running = false;

void TempleteSpecial(int, int, int) {}

}  // namespace

void testprog::TempleteKeyboard(unsigned char key, int, int) {
  if (templete_running && key == 'q') templete_end = 1;
}
float testprog::TempleteAngle() { return templete_angle; }

// Both callbacks stay registered after the exit call, which is why the key handler tests
// templete_running.
int testTemplete_init() {
  glutKeyboardFunc(testprog::TempleteKeyboard);
  glutSpecialFunc(TempleteSpecial);
  templete_end = 0;
  templete_running = true;
  return 0;
}

int testTemplete_main() {
  if (SwitchOn(SW_P1_PUSH7)) templete_end = 1;
  // Saves the enables and the light settings, since SetTestLight0 and the culling change below
  // would otherwise leak into whatever is drawn next.
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(40.0, 4.0 / 3.0, 1.0, 2000.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
  // Placed after the camera and before the rotation, so the light stays still while the teapot
  // turns under it.
  SetTestLight0();
  templete_angle += 5.0f;
  // One subtraction is enough because the angle was below 360 before the step: 355 + 5 gives 360,
  // which becomes 0.
  if (templete_angle >= 360.0f) templete_angle -= 360.0f;
  glRotatef(templete_angle, 0.0f, 1.0f, 0.0f);
  // GLUT's teapot winds its faces clockwise, so culling with OpenGL's default front face would
  // drop the visible side.
  glDisable(GL_CULL_FACE);
  glutSolidTeapot(2.0);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  return templete_end;
}

int testTemplete_exit() {
  templete_running = false;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// 3. Sprite-animation browser
// ---------------------------------------------------------------------------------------------

const Test2DAuthEntry test2DAuthTbl[kTest2DAuthEntries] = {
    {32, 1},  {33, 1},  {34, 4},   {35, 1},  {36, 1},  {37, 1},  {38, 1},  {39, 1},  {40, 1},  {41, 1},
    {42, 1},  {43, 78}, {44, 229}, {45, 110}, {46, 96}, {47, 22}, {48, 1},  {49, 1},  {50, 30}, {51, 7},
    {52, 31}, {53, 20}, {54, 15},  {55, 14}, {56, 14}, {57, 14}, {58, 14}, {59, 14}, {60, 1},  {61, 41},
    {62, 2},  {63, 2},  {64, 2},   {65, 2},  {66, 2},  {67, 7},  {68, 2},  {69, 17}, {70, 1},  {71, 2},
    {72, 5},  {73, 2},  {74, 4},   {75, 2},  {76, 4},  {77, 1},  {78, 96}, {79, 1},  {80, 1},  {81, 1},
};

namespace {

testprog::AuthState auth = {0, 0, -1, 0, 0, 0};

// The entry's animation count, never below 1.
int32_t AuthCount() {
  const int32_t n = test2DAuthTbl[auth.entry].count;
  return n > 0 ? n : 1;
}

// The handle of -1 does more than mark the end: test2DAuth_main takes it as the sign to start the
// chosen animation once its set is loaded.
void AuthDeleteRunning() {
  sprani_delete_list(auth.list);
  auth.list = -1;
}

// Order matters here: the running animation goes before the data it draws from, and open requests
// are cancelled before the new ones are made. The loads are only requested, so test2DAuth_main
// polls until both are done.
void AuthReload() {
  AuthDeleteRunning();
  FileLoadRequestCancelAll();
  FreeSpriteDataAll();
  FreeSpraniDataAll();
  std::printf("-------------------------------------\n");
  const int32_t set = test2DAuthTbl[auth.entry].set;
  LoadXstsetSpriteRequestOpen(set, HMM_SEL);
  LoadSpraniRequestOpen(set, HMM_SEL);
  auth.anim = 0;
}

}  // namespace

const testprog::AuthState& testprog::Auth() { return auth; }

int test2DAuth_init() {
  debug_fontSw(true);
  Sprani_Init(nullptr);
  for (int32_t set : {0, 3, 51, 44, 71}) LoadXstsetSpriteRequestOpen(set, HMM_SEL);
  for (long set : {44L, 51L, 71L}) LoadSpraniRequestOpen(set, HMM_MAIN);
  // Set 32 belongs to entry 0 of the table, the entry chosen below, so the browser starts without
  // asking for a reload.
  LoadXstsetSpriteRequestOpen(32, HMM_SEL);
  LoadSpraniRequestOpen(32, HMM_SEL);
  auth = {0, 0, -1, 0, 0, 0};
  return 0;
}

int test2DAuth_main() {
  // Entry and animation stay inside the table and the entry's count, whatever happened before.
  if (auth.entry < 0 || auth.entry >= kTest2DAuthEntries) auth.entry = 0;
  if (SwitchOn(SW_P1_PUSH1)) {
    // Wraps at the end of the table: from entry 49, 50 % 50 gives 0.
    auth.entry = (auth.entry + 1) % kTest2DAuthEntries;
    auth.reload = 1;
  }
  if (SwitchOn(SW_P1_PUSH2)) {
    // The table size is added first so that the remainder is not taken of a negative number: from
    // entry 0, 49 % 50 gives 49.
    auth.entry = (auth.entry + kTest2DAuthEntries - 1) % kTest2DAuthEntries;
    auth.reload = 1;
  }
  // Takes effect when an animation is next started, because the matrix is set only at that point;
  // the one running keeps its place.
  if (SwitchOn(SW_P1_PUSH6)) auth.center ^= 1;
  // Done before the load test below, so that the test asks about the new entry's set and animation
  // 0.
  if (auth.reload) {
    AuthReload();
    auth.reload = 0;
  }

  const int32_t set = test2DAuthTbl[auth.entry].set;
  // Both halves of the set must be in memory before an animation starts. Until then push 4 and 5
  // are not read, while the service calls further down still run.
  if (LoadXstsetSpriteRequestIsDone(set) && LoadSpraniRequestIsDone(set)) {
    const int32_t count = AuthCount();
    if (auth.anim < 0 || auth.anim >= count) auth.anim = 0;
    bool changed = false;
    if (SwitchOn(SW_P1_PUSH4)) {
      auth.anim = (auth.anim + 1) % count;
      changed = true;
    }
    if (SwitchOn(SW_P1_PUSH5)) {
      auth.anim = (auth.anim + count - 1) % count;
      changed = true;
    }
    // The old animation is removed before its successor is added, so the browser holds one handle
    // at a time.
    if (changed) AuthDeleteRunning();
    // Also true after a reload and after a start that gave -1, so a failed start is tried again in
    // the next frame. The id carries the set in the upper 16 bits and the animation in the lower:
    // set 43, animation 5 gives 43 * 65536 + 5 = 2818053.
    if (changed || auth.list == -1) {
      // An animation the set does not hold starts nothing (and so draws nothing).
      auth.list = sprani_add_list(uint32_t(set) * 65536u + uint32_t(auth.anim), 0, SPRANI_ONCE);
      if (auth.center && auth.list != -1) {
        // An identity matrix with the translation in its fourth row, the Direct3D row-vector
        // layout. It shifts by 320 and 240, half of 640 by 480.
        D3DXMATRIX m = {};
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        m._41 = 320.0f;
        m._42 = 240.0f;
        sprani_set_matrix(auth.list, &m);
      }
    }
  }

  Sprani_Ctrl(nullptr);
  Sprani_Disp(nullptr);
  draw_entried_sprites();
  reset_sprite_buffer();
  FileLoad_Ctrl(nullptr);

  // Read after drawing, so the animation still appears in this last frame. The end flag stays set
  // until the next init.
  if (SwitchOn(SW_P1_PUSH7)) {
    AuthDeleteRunning();
    auth.end = 1;
  }
  return auth.end;
}

int test2DAuth_exit() {
  FileLoadRequestCancelAll();
  FreeSpriteDataAll();
  FreeSpraniDataAll();
  Sprani_Dest(nullptr);
  auth.list = -1;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// 4. Movie test
// ---------------------------------------------------------------------------------------------

MwsfdCrePrm cprm = {1, 6000000, 640, 480, 2, 1, nullptr, 0, 0, 0};
const char* const sfd_name[kWdMovies] = {
    "data/auth_tit_sky01.sfd",
    "data/auth_tit_sky02.sfd",
    "data/em_east_hunka.sfd",
    "data/em_flor_shut.sfd",
};
// The picture in main memory, four bytes a pixel in RGBA order. Both the test pattern and the
// converted movie frames are written here before they go to the texture.
uint8_t g_pixels[kWdPictureW * kWdPictureH * 4];
// 0 means no texture exists; initTexture creates it on first use and wd_test_exit deletes it.
uint32_t g_texname = 0;

namespace {

testprog::WdState wd = {nullptr, 0, 0, nullptr};
int32_t wd_last_fno = -1;  // the frame last put into the picture

// The kit shut down in the order the cabinet's software does: movie decoder, framework, sound,
// the platform audio library, file system. Each step does nothing when its part is already down,
// so the game's own shut-down may follow.
void WdKitShutdown() {
  mwPlyFinishSfdFx();
  ADXM_ShutdownFramework();
  ADXLINUX_ShutdownSound();
  ZEVOAPI_Exit();
  ADXLINUX_ShutdownFileSystem();
}

// Clears cprm.work too, because it holds the address inside the block just freed. A second call
// finds no block and frees nothing.
void WdGiveBackWork() {
  if (wd.work) hmmFreeH(&wd.work);
  wd.work = nullptr;
  cprm.work = nullptr;
}

// Repainting the pattern removes the last picture of the previous movie. Resetting the frame
// number matters as well: a new movie whose first frame had the same number as the last one shown
// would otherwise not be converted.
void WdStartMovie() {
  initTexture();
  wd_last_fno = -1;
  mwPlyStartFname(wd.handle, sfd_name[wd.index]);
}

}  // namespace

const testprog::WdState& testprog::Wd() { return wd; }

int wd_test_init() {
  debug_fontSw(true);
  wd.index = 0;
  wd.start = 0;
  wd.handle = nullptr;
  // The size is worked out from the other fields of cprm, so a change to the picture size or rate
  // there carries over to the allocation.
  cprm.wksize = mwPlyCalcWorkCprmSfd(&cprm);
  hmmAlloc(HMM_MAIN, &wd.work, cprm.wksize);
  if (wd.work) {
    // wd.work is a handle, a pointer to the block's pointer. It is locked before the address is
    // read, since the player keeps using that address.
    hmmLockH(wd.work);
    cprm.work = *wd.work;
    wd.handle = mwPlyCreateSofdec(&cprm);
  }
  // Catches both a failed allocation and a failed player creation. The work block and the kit are
  // given up here, and the result of 1 reports the test as not ready.
  if (!wd.handle) {
    WdGiveBackWork();
    WdKitShutdown();
    return 1;
  }
  // The movie clock moves with the kit's once-a-frame service, which the frame loop calls.
  WdStartMovie();
  return 0;
}

void initTexture() {
  for (int y = 0; y < kWdPictureH; ++y) {
    for (int x = 0; x < kWdPictureW; ++x) {
      // Squares of 8 by 8 pixels: x 8, y 0 is white, while x 8, y 8 is black.
      const uint8_t v = ((x & 8) != 0) != ((y & 8) != 0) ? 255 : 0;
      uint8_t* p = &g_pixels[(size_t(y) * kWdPictureW + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  // The name is kept between movies, so each restart refills the same texture instead of making
  // another.
  if (g_texname == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    g_texname = name;
  }
  glBindTexture(GL_TEXTURE_2D, g_texname);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // A filter without mipmaps is required: only level 0 is supplied, and OpenGL's default minifying
  // filter would treat the texture as incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWdPictureW, kWdPictureH, 0, GL_RGBA, GL_UNSIGNED_BYTE, g_pixels);
}

void display() {
  if (!wd.handle) return;
  // A step chosen in one frame is carried out at the top of the next, after the frame that chose
  // it has finished using the player.
  if (wd.start) {
    wd.start = 0;
    WdStartMovie();
  }
  if (SwitchOn(SW_P1_DOWN)) {
    // Steps through indexes 0 to 2, so 2 goes to 0, and from index 3 the result is 4 % 3 = 1.
    // Index 3 itself is reached only through the end-of-movie step below.
    wd.index = (wd.index + 1) % 3;
    wd.start = 1;
  }
  int32_t count = 0, unit = 0;
  mwPlyGetTime(wd.handle, &count, &unit);

  // Covers the clear colour, the blend and test enables and the texture binding, all changed
  // below.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
  glClearColor(0.1f, 0.2f, 0.1f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, kWdPictureW, 0, kWdPictureH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, g_texname);

  // Zeroed first, so bufadr stays null unless the kit fills in a frame.
  MwsfdFrmObj frame = {};
  mwPlyGetCurFrm(wd.handle, &frame);
  if (frame.bufadr) {
    // A movie frame can stay current over several screen frames; conversion and upload are skipped
    // while its number is unchanged.
    if (frame.fno != wd_last_fno) {
      // The conversion is told the picture's own size, so a larger frame is cut to it.
      mwPlyFxSetOutBufPitchHeight(wd.handle, kWdPictureW * 4, kWdPictureH);
      mwPlyFxCnvFrmRgba8888(wd.handle, &frame, g_pixels);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWdPictureW, kWdPictureH, GL_RGBA, GL_UNSIGNED_BYTE, g_pixels);
      wd_last_fno = frame.fno;
    }
    // Each frame obtained is handed back, including one that was already shown, and only after the
    // conversion has read its buffer.
    mwPlyRelCurFrm(wd.handle, &frame);
  }

  // White leaves the texture's colours unchanged under the default modulating texture mode.
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(0.0f, 0.0f);
  // 0.8 of the 800 by 600 texture is 640 by 480, the picture size in cprm. That part is stretched
  // over the whole 800 by 600 view, and the rest of the pattern stays out of sight.
  glTexCoord2f(0.8f, 0.0f);
  glVertex2f(float(kWdPictureW), 0.0f);
  glTexCoord2f(0.8f, 0.8f);
  glVertex2f(float(kWdPictureW), float(kWdPictureH));
  glTexCoord2f(0.0f, 0.8f);
  glVertex2f(0.0f, float(kWdPictureH));
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();

  // Goes through all the movies, index 3 leading back to 0; the start itself waits for the next
  // frame.
  if (mwPlyGetStat(wd.handle) == MWE_PLY_STAT_PLAYEND) {
    wd.index = (wd.index + 1) % kWdMovies;
    wd.start = 1;
  }
}

int wd_test_main() {
  display();
  return 0;
}

int wd_test_exit() {
  // The player is destroyed before its work block is freed, as it runs in that memory. After a
  // failed init the handle is null and this step is skipped.
  if (wd.handle) {
    mwPlyDestroy(wd.handle);
    wd.handle = nullptr;
  }
  WdGiveBackWork();
  if (g_texname != 0) {
    GLuint name = g_texname;
    glDeleteTextures(1, &name);
    g_texname = 0;
  }
  WdKitShutdown();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// 5. Placeholders, helpers and empty event callbacks
// ---------------------------------------------------------------------------------------------

namespace {

int Push7Pressed() { return SwitchOn(SW_P1_PUSH7) ? 1 : 0; }

}  // namespace

int in_test_init() { return 0; }
int in_test_main() { return Push7Pressed(); }
int in_test_exit() { return 0; }
int iw_test_init() { return 0; }
int iw_test_main() { return Push7Pressed(); }
int iw_test_exit() { return 0; }
int kb_test_init() {
  debug_fontSw(true);
  return 0;
}
int kb_test_main() { return Push7Pressed(); }
int kb_test_exit() { return 0; }
int my_test_init() { return 0; }
int my_test_main() { return Push7Pressed(); }
int my_test_exit() { return 0; }
int nt_test_init() { return 0; }
int nt_test_main() { return Push7Pressed(); }
int nt_test_exit() { return 0; }
int us_test_init() { return 0; }
int us_test_main() { return Push7Pressed(); }
int us_test_exit() { return 0; }

void UsrSfcnt2time(float rate, int32_t count, int32_t* hours, int32_t* minutes, int32_t* seconds,
                   int32_t* hundredths) {
  // The whole time in hundredths of a second; it stays 0 when the rate is refused, so every part
  // comes out as 0.
  int64_t t = 0;
  if (rate > 0.0f) {  // also false for a rate that is not a number
    const double v = std::trunc(double(count) / double(rate) * 100.0);
    // Converting a double outside the 64-bit range is undefined in C++, and a tiny rate can
    // produce one, so the value is clamped just inside the limits.
    t = v > 9.2e18 ? INT64_MAX : v < -9.2e18 ? INT64_MIN : int64_t(v);
  }
  // Each part is what the larger units leave over. 110000 frames at 30 a second give 366666
  // hundredths: 1 hour, 61 - 60 = 1 minute, 3666 - 3600 - 60 = 6 seconds and 66 hundredths.
  // Division truncates toward zero, so a negative count gives parts that are negative or zero.
  const int64_t h = t / 360000;
  const int64_t m = t / 6000 - h * 60;
  const int64_t s = t / 100 - h * 3600 - m * 60;
  // A caller may pass null for any part it does not need.
  if (hours) *hours = int32_t(h);
  if (minutes) *minutes = int32_t(m);
  if (seconds) *seconds = int32_t(s);
  if (hundredths) *hundredths = int32_t(t % 100);
}

// A null message prints as an empty line, since giving null to %s is undefined.
void ap_adx_err_func(void*, const char* message) { std::printf("\n%s\n", message ? message : ""); }

void UserEvent_Init(void*) {}
void UserEvent_Ctrl(void*) {}
void UserEvent_Disp(void*) {}
void UserEvent_Dest(void*) {}
