// The game's spine.
//
// Sections:
//   1. state
//   2. game_main and its small interfaces
//   3. display, keyboard and frame pacing
//   4. start-up, frame loop and shutdown
//   5. Direct3D-shaped members that do nothing
#include "core/game_main.h"
#include "platform/gl_driver.h"

#include <GL/freeglut.h>
#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cabinet/cabinet.h"
#include "chara/chara.h"
#include "core/build_settings.h"
#include "core/clock.h"
#include "core/collect.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "core/warm_up.h"
#include "debug/debug_font.h"
#include "link/link.h"
#include "platform/board/jvs_input.h"
#include "platform/board/jvs_simbus.h"
#include "platform/board_root.h"
#include "platform/display.h"
#include "platform/frame_shot.h"
#include "platform/input_script.h"
#include "platform/kit/cri_audio.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "render/particle.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/sysD3DDevice8.h"
#include "sound/sound.h"
#include "sprite/sprite.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. State
// ---------------------------------------------------------------------------------------------

namespace {

int32_t shutdown_req = 0;
int32_t launch_req = 0;
uint32_t vsync_timer = 0;
COLLECT Collect;
const COLLECTARG CollectArg = {1000, 256, 64};
MeasureTime meas_time = {};
ScenePassTimes scene_pass_times = {};

int exit_status = 0;
// An end is under way: TEST or the link's launch request (the bookkeeping then saved), or a stop
// signal read by the program's loop (exit_status then 128 + the signal). The display going away
// from then on finishes that end instead of starting one of its own.
bool ending = false;

// The marker file that tells the launcher to open the test menu. Created directly rather than
// through a shell, and never through a link at its place.
void LeaveMarker() {
  std::string marker = platform::BoardPath("/tmp/zevoboot/test");
  if (!platform::TouchNoFollow(marker)) printf("cannot create %s\n", marker.c_str());
}

// What TEST does at the end of a game, and a stop signal too: the bookkeeping saved, the
// cabinet's outputs and lamps off.
void SaveBookkeepingAndLampsOff() {
  Book_add_all_time(GetPowerOnTimer());
  save_bookkeeping();
  CabinetCtrl_Off();
  CabinetLampOff(255);
}

// The display's connection broke (its server ended): nothing can be drawn or closed any more, so
// the game saves what it must and leaves at once. An end already under way has saved what it must:
// it keeps its status and its marker (none after a stop signal), and nothing is saved twice.
// The end lines name the program that runs: the test-program runner and the benchmarks end here too.
void DisplayLost() {
  if (ending) {
    std::printf("%s: the display went away while the game was ending (status %d)\n", program_invocation_short_name,
                exit_status);
    if (exit_status == 0) LeaveMarker();
    std::fflush(stdout);
    _exit(exit_status);
  }
  std::printf("%s: the display went away: the game ends (status %d)\n", program_invocation_short_name,
              kRacerDisplayLostStatus);
  SaveBookkeepingAndLampsOff();
  std::fflush(stdout);
  _exit(kRacerDisplayLostStatus);
}

int64_t ClockUs(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. game_main and its small interfaces
// ---------------------------------------------------------------------------------------------

int32_t game_main() {
  COLLECTRESULT result;
  Collect.Collect(&CollectArg, &result);
  LinkControlReceive();
  ModeControl();
  EventControl();
  scene_pass_times.cpu_begin_us = ClockUs(CLOCK_THREAD_CPUTIME_ID);
  scene_pass_times.wall_begin_us = ClockUs(CLOCK_MONOTONIC);
  SceneControl();
  scene_pass_times.cpu_end_us = ClockUs(CLOCK_THREAD_CPUTIME_ID);
  scene_pass_times.wall_end_us = ClockUs(CLOCK_MONOTONIC);
  GhostCarExecServer();
  FileLoad_Ctrl(nullptr);
  hardcomRecChk();
  CabinetCtrlMIDI_Server();
  hardacuMain();
  if (!SwitchNow(SW_TEST) && !launch_req) {
    WaitVSync();
    return shutdown_req;
  }
  ending = true;
  SaveBookkeepingAndLampsOff();
  nlCbRestart();
  shutdown_req = 1;
  WaitVSync();
  return 1;
}

const ScenePassTimes& GetScenePassTimes() { return scene_pass_times; }
uint32_t GetVsyncTimer() { return vsync_timer; }
void RequestLaunchProgram(uint32_t) { launch_req = 1; }

int32_t game_init() {
  InitCalcCpuTime();
  WaitVSync();
  return 0;
}

int32_t game_exit() { return 0; }
void GetMeasurePerformance(MeasureTime* out) {
  if (out) *out = meas_time;
}
uint32_t GetMeasureTimeCounter() { return meas_time.words[5]; }
void ClrMeasureTimeCounter() { meas_time.words[5] = 0; }
uint32_t GetMeasureTimeFault() { return meas_time.words[4]; }

// ---------------------------------------------------------------------------------------------
// 3. Display, keyboard and frame pacing
// ---------------------------------------------------------------------------------------------

namespace {

// Keyboard stand-ins for the cabinet's switches: T or F2 is TEST, S, 1 or Enter is START.
uint32_t KeySwitch(unsigned char key) {
  switch (key) {
    case 't':
    case 'T':
      return SW_TEST;
    case 's':
    case 'S':
    case '1':
    case '\r':
      return SW_START;
    default:
      return 0;
  }
}
void KeyDown(unsigned char key, int, int) {
  platform::KeyboardSetSwitch(KeySwitch(key), true);
  simJvsKeyboard(key, false, true);
}
void KeyUp(unsigned char key, int, int) {
  platform::KeyboardSetSwitch(KeySwitch(key), false);
  simJvsKeyboard(key, false, false);
}
void SpecialDown(int key, int, int) {
  if (key == GLUT_KEY_F2) platform::KeyboardSetSwitch(SW_TEST, true);
  simJvsKeyboard(key, true, true);
}
void SpecialUp(int key, int, int) {
  if (key == GLUT_KEY_F2) platform::KeyboardSetSwitch(SW_TEST, false);
  simJvsKeyboard(key, true, false);
}
void DisplayNothing() {}
// The game draws at the build's screen size, from the window's bottom-left corner. An X server
// that keeps its larger desktop after the mode switch may give the game-mode window the whole
// desktop again later than the display opener looks (seen during the boot), and GLUT's own
// reshape would then set the viewport to it: the scene target, which has the build's size, would
// lose its bottom rows and the picture would leave the switched display's top-left corner. The
// window is put back to the screen size instead, whenever that happens.
void KeepScreenSize(int w, int h) {
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  if (w != kScreenWidth || h != kScreenHeight) glutReshapeWindow(kScreenWidth, kScreenHeight);
}

}  // namespace

void RacerOpenDisplay(int* argc, char** argv) {
  platform::PinGLDriver();
  glutInit(argc, argv);
  platform::OpenGameDisplay(kGameModeString, kScreenWidth, kScreenHeight, "racer");
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  glutSetCursor(GLUT_CURSOR_NONE);
  glutDisplayFunc(DisplayNothing);
  glutReshapeFunc(KeepScreenSize);
  glutIgnoreKeyRepeat(1);
  RacerHookKeyboard();
  glutMainLoopEvent();
  platform::OnDisplayLost(DisplayLost);
  platform::InstallStopSignals();
}

void RacerHookKeyboard() {
  glutKeyboardFunc(KeyDown);
  glutKeyboardUpFunc(KeyUp);
  glutSpecialFunc(SpecialDown);
  glutSpecialUpFunc(SpecialUp);
}

namespace {

// The start-up order, once for every host: each step belongs to the scene (what drawing a scene
// needs) or to the rest of the machine (files, sound, board, cabinet, link, game data).
struct StartStep {
  void (*start)();
  uint32_t part;
};

const StartStep kStartOrder[] = {
    {hmmInit, kStartScene},
    {PrjMath_Init, kStartScene},
    {mxInitMatrix, kStartScene},
    {[] { InitDirectX(); }, kStartScene},
    {InitVisibilityTest, kStartScene},
    {InitFileSystem, kStartMachine},
    // Unpaced frames (tests) hand the sound output one frame's worth each, so what a run plays
    // lines up with its frames rather than with the wall clock.
    {[] { if (platform::Unpaced()) kitau::SetFrameClock(true); }, kStartMachine},
    {[] { InitSound(); }, kStartMachine},
    {InitSofdec, kStartMachine},
    // The cabinet's JVS bus: a serial adapter when named, else the simulated board.
    {[] { simJvsPlugDefault(); }, kStartMachine},
    {[] { ArcadeInit(); }, kStartMachine},
    {[] { load_bookkeeping(); }, kStartMachine},
    {SetCreditMode, kStartMachine},
    {InitIO, kStartMachine},
    {[] { hardcomInit(); }, kStartMachine},
    {[] { InitNetwork(); }, kStartMachine},
    {CabinetCtrl_InitWork, kStartMachine},
    {[] { hardacuInit(); }, kStartMachine},
    {timeGetTimeInit, kStartScene},
    {InitXmtset, kStartScene},
    {init_sprite, kStartScene},
    {Envmap_Init, kStartScene},
    {InitModeControl, kStartScene},
    {InitEventControl, kStartScene},
    {InitSceneControl, kStartScene},
    {InitMotionSystem, kStartMachine},
    {[] { FileLoad_Init(nullptr); }, kStartScene},
    // Unpaced runs are clocked by frames: a load then takes the same frames however busy the
    // machine is (reads end within their call, inflation goes by amount rather than by CPU time).
    {[] {
       if (!platform::Unpaced()) return;
       kitfs::SetSyncMode(true);
       FileLoadSetFrameClockSlice(kFileLoadFrameClockSlice);
     },
     kStartMachine},
    {InitParticleBuff, kStartScene},
    {InitFilter, kStartScene},
    {InitShadowVolume, kStartScene},
    {HeartFileLoad, kStartMachine},
    {InitADVDataset, kStartMachine},
    {LoadLensFlareOffset, kStartScene},
};

}  // namespace

void RacerStartParts(uint32_t parts, bool predraw) {
  for (const StartStep& s : kStartOrder)
    if (s.part & parts) s.start();
  if (predraw) {
    psPredrawPresetShader();
    psPredrawPsdShader();
  }
  glEnable(GL_DEPTH_TEST);
  glClearColor(0.2f, 0.4f, 0.6f, 0.0f);
}

void RacerStartSubsystems() {
  shutdown_req = 0;
  launch_req = 0;
  vsync_timer = 0;
  // The preset programs are held back while helper processes fill the driver's program cache
  // (core/warm_up.h): the first frames then draw them.
  RacerStartParts(kStartScene | kStartMachine, !RacerWarmUpsHeld());
}

void RacerFrameLoop() {
  const bool paced = !platform::Unpaced();
  platform::FrameShotInit();
  while (!shutdown_req) {
    printf("main_menu\n");
    fflush(stdout);
    debug_fontInit();
    InitCalcCpuTime();
    WaitVSync();
    while (RacerFrame() == 0) {
      if (platform::StopSignal()) {
        EndBySignal();
        break;
      }
      if (paced) platform::PaceFrame();
    }
  }
}

int RacerStopBySignal() {
  exit_status = 128 + platform::StopSignal();
  ending = true;
  return exit_status;
}

void EndBySignal() {
  RacerStopBySignal();
  std::printf("%s: %s in frame %ld: the game ends after frame %ld (status %d)\n", program_invocation_short_name,
              platform::StopSignalName(), platform::StopSignalFrame(), platform::NotedFrame(), exit_status);
  SaveBookkeepingAndLampsOff();
  nlCbRestart();
  shutdown_req = 1;
}

int RacerExitStatus() { return exit_status; }

namespace {

// Pictures of the game's own frames for whole-program tests (RACER_FRAME_SHOT; nothing when unset),
// each frame named by its mode.
void FrameShot() { platform::FrameShotDrawn(kScreenWidth, kScreenHeight, GetModeStr()); }

}  // namespace

int32_t RacerFrame() {
  // The frame a stop signal comes in is the one its end line names.
  platform::NoteFrame(long(vsync_timer));
  return RacerFrameOf(game_main, FrameShot);
}

int32_t RacerFrameOf(int32_t (*logic)(), void (*drawn)()) {
  // Window events (the keyboard's switches) are taken once a frame; the cabinet had none.
  glutMainLoopEvent();
  RacerWarmUpStep();
  SetFrameStartCpuTime();
  platform::SlowFrame();
  ReadIO();
  CheckCredit();
  SoundControl();
  ArcadeServer();
  if (logic()) return 1;
  ArcadeIdle();
  SoundIdle();
  debug_fontFlush();
  if (drawn) drawn();
  glutSwapBuffers();
  vsync_timer += 1;
  return 0;
}

void RacerShutdown() {
  Envmap_Finish();
  finish_sprite();
  FinishShadowVolume();
  CommDisconnection();
  Set_VBlankCallback(nullptr);
  FinishIO();
  ArcadeExit();
  FinishSofdec();
  FinishSound();
  FinishFileSystem();
  // On a PC the display goes back to its own mode (the cabinet's board simply rebooted).
  platform::CloseGameDisplay();
  // A game stopped by a signal leaves no marker: the launcher then ends rather than open the test
  // menu.
  if (exit_status == 0) LeaveMarker();
  fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// 5. Direct3D-shaped members that do nothing
// ---------------------------------------------------------------------------------------------

long ID3DXMesh::DrawSubset(unsigned long) { return 0; }
unsigned long ID3DXMesh::Release() { return 0; }
long ID3DXSprite::Begin() { return 0; }
long ID3DXSprite::End() { return 0; }
long ID3DXSprite::Draw(D3DTexture*, const void*, const _D3DVECTOR2*, const _D3DVECTOR2*, float,
                       const _D3DVECTOR2*, uint32_t) {
  return 0;
}
void Direct3D::SetPushBufferSize(unsigned long, unsigned long) {}
unsigned long IDirectSound8::Release() { return 0; }
