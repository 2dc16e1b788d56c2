// Runs one of the game's test programs (debug/test_programs.h) the way the game runs itself:
//
//   racer_test NAME [FRAMES]
//
// The display is opened and the subsystems started in racer's order; the test's init runs, and
// when it answers 0 its main runs once a frame inside racer's per-frame service (switches, credits,
// sound, board requests and answers, the debug overlay before the swap) until it answers non-zero
// or FRAMES frames have run (no limit when left out); then the test's exit and racer's shut-down.
// Input as for racer: the keyboard, or the input script named by RACER_INPUT_SCRIPT.
//
// Status 0 after a test that ran; 1, with a line naming the test, when the name is unknown or the
// test's init did not answer 0 (its exit is then not called); 2 for a bad command line.
// Lines: "racer_test: NAME running" once init has answered 0, then "racer_test: NAME ended in
// frame N" or "racer_test: NAME stopped after N frames". Frames count from 0 as the input script
// counts them: frame N reads the switches of the script's frame N (a blank frame before the
// test's init makes the board's first poll).
// SIGINT, SIGTERM or SIGHUP (Ctrl+C, a closed terminal) ends the run in order after the frame it
// arrives in (one that arrives between two frames, after the next; one that arrives in the last
// frame, the frame limit's or the one the test ends in, after that frame), as the frame limit does:
// "racer_test: NAME: SIGINT in frame F: the test ends after frame G (status 130)", F the frame the
// signal came in and G the last frame run, then the test's exit, racer's shut-down without its
// marker file, and status 128 + the signal. A second one a second or more later ends the program at
// once (platform/display.h).
//
// RACER_TEST_SHOT="N:PATH[,N:PATH...]" writes frame N as a PPM picture at PATH once it is drawn
// (platform/frame_shot.h has the format). RACER_TEST_KIT_FAULT=create turns the movie kit's fault
// switch on before the test starts: no movie player can be created.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/game_main.h"
#include "debug/debug_font.h"
#include "debug/test_programs.h"
#include "libtcl/tcl_item.h"
#include "platform/board_root.h"
#include "platform/display.h"
#include "platform/frame_shot.h"
#include "platform/kit/mwply.h"
#include "render/sysD3DDevice8.h"

namespace {

struct TestProgram {
  const char* name;
  int (*init)();
  int (*main)();
  int (*exit)();
};

const TestProgram kTests[] = {
    {"testTemplete", testTemplete_init, testTemplete_main, testTemplete_exit},
    {"testViewer", testViewer_init, testViewer_main, testViewer_exit},
    {"test2DAuth", test2DAuth_init, test2DAuth_main, test2DAuth_exit},
    {"wd_test", wd_test_init, wd_test_main, wd_test_exit},
    {"in_test", in_test_init, in_test_main, in_test_exit},
    {"iw_test", iw_test_init, iw_test_main, iw_test_exit},
    {"kb_test", kb_test_init, kb_test_main, kb_test_exit},
    {"my_test", my_test_init, my_test_main, my_test_exit},
    {"nt_test", nt_test_init, nt_test_main, nt_test_exit},
    {"us_test", us_test_init, us_test_main, us_test_exit},
};

const TestProgram* g_test = nullptr;
long g_frame = 0;  // the frame being run, from 0

struct Shot {
  long frame;
  std::string path;
};
std::vector<Shot> g_shots;

bool ParseShots(const char* text, std::vector<Shot>* out) {
  std::string s = text;
  size_t at = 0;
  while (at < s.size()) {
    size_t comma = s.find(',', at);
    if (comma == std::string::npos) comma = s.size();
    const std::string item = s.substr(at, comma - at);
    const size_t colon = item.find(':');
    if (colon == 0 || colon == std::string::npos || colon + 1 >= item.size() ||
        item.find_first_not_of("0123456789") != colon || colon > 9)
      return false;
    out->push_back({std::strtol(item.c_str(), nullptr, 10), item.substr(colon + 1)});
    at = comma + 1;
  }
  return true;
}

// The game's logic step of a frame: the picture starts from the game's clear colour, then the test.
int32_t TestStep() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const int32_t r = g_test->main();
  WaitVSync();
  return r;
}

// The frame before the test: the cabinet's first input poll, so that frame 0 of the test reads
// the switches of frame 0 of the input script.
int32_t BlankStep() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  WaitVSync();
  return 0;
}

void FrameDrawn() {
  for (const Shot& s : g_shots) {
    if (s.frame != g_frame) continue;
    glReadBuffer(GL_BACK);
    if (!platform::WriteFramePicture(s.path, kScreenWidth, kScreenHeight, g_frame))
      std::printf("racer_test: cannot write %s\n", s.path.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s NAME [FRAMES]\n", argv[0]);
    return 2;
  }
  long limit = 0;
  if (argc == 3) {
    char* end = nullptr;
    limit = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || limit < 1) {
      std::fprintf(stderr, "racer_test: FRAMES must be a number of frames above 0, not \"%s\"\n", argv[2]);
      return 2;
    }
  }
  for (const TestProgram& t : kTests)
    if (std::strcmp(t.name, argv[1]) == 0) g_test = &t;
  if (!g_test) {
    std::printf("racer_test: no test program named %s\n", argv[1]);
    return 1;
  }
  if (const char* shots = std::getenv("RACER_TEST_SHOT"); shots && *shots && !ParseShots(shots, &g_shots)) {
    std::fprintf(stderr, "racer_test: RACER_TEST_SHOT wants FRAME:PATH[,FRAME:PATH...]\n");
    return 2;
  }

  if (!platform::OpenBoardRoot("racer_test")) return 1;
  // The test-menu rows' missing-menu line is for the tool programs, as in the game.
  tclItemSetDiagnostic(0);
  int glut_argc = 1;
  RacerOpenDisplay(&glut_argc, argv);
  RacerStartSubsystems();
  debug_fontInit();
  RacerFrameOf(BlankStep, nullptr);

  if (const char* fault = std::getenv("RACER_TEST_KIT_FAULT"); fault && std::strcmp(fault, "create") == 0)
    kitmv::FailCreate(true);

  const char* name = g_test->name;
  const int init = g_test->init();
  if (init != 0) {
    std::printf("racer_test: %s did not start (its init answered %d)\n", name, init);
    RacerShutdown();
    return 1;
  }
  std::printf("racer_test: %s running\n", name);
  const bool paced = !platform::Unpaced();
  bool ended = false;
  int status = 0;
  for (g_frame = 0; limit == 0 || g_frame < limit; ++g_frame) {
    platform::NoteFrame(g_frame);
    if (RacerFrameOf(TestStep, FrameDrawn) != 0) {
      ended = true;
      break;
    }
    if (platform::StopSignal()) {
      status = RacerStopBySignal();
      break;
    }
    if (paced) platform::PaceFrame();
  }
  // A stop that came after the loop's last look for one (in the last frame's pacing, or in the
  // frame the test ended itself in, which the loop leaves before looking) is honoured the same way.
  if (status == 0 && platform::StopSignal()) status = RacerStopBySignal();
  if (status != 0)
    std::printf("racer_test: %s: %s in frame %ld: the test ends after frame %ld (status %d)\n", name,
                platform::StopSignalName(), platform::StopSignalFrame(), platform::NotedFrame(), status);
  else if (ended)
    std::printf("racer_test: %s ended in frame %ld\n", name, g_frame);
  else
    std::printf("racer_test: %s stopped after %ld frames\n", name, g_frame);
  g_test->exit();
  // A test may have taken the window's keys (the teapot's 'q'): they are the game's again.
  RacerHookKeyboard();
  RacerShutdown();
  return status;
}
