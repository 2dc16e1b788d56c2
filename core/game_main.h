// The game's spine: start-up in its fixed order, the frame loop, one frame of game logic
// (`game_main`), shutdown and the marker file left for the board's boot software.
//
// `main` (core/main.cpp) only strings these together, so that tests and benchmarks can run the
// same pieces.
#pragma once

#include <cstdint>

// Six words of a performance record; word 4 a fault count, word 5 a counter.
struct MeasureTime {
  uint32_t words[6];
};

// One frame of game logic; returns the shutdown request (non-zero ends the frame loop).
int32_t game_main();
uint32_t GetVsyncTimer();
// Ends the program at the end of the frame, as the TEST switch does (used by link play).
void RequestLaunchProgram(uint32_t ignored);
int32_t game_init();
int32_t game_exit();
void GetMeasurePerformance(MeasureTime* out);
uint32_t GetMeasureTimeCounter();
void ClrMeasureTimeCounter();
uint32_t GetMeasureTimeFault();

// Where the last frame's scene passes began and ended, in microseconds: the calling thread's CPU
// time and the monotonic clock (benchmarks split a frame into game logic and drawing).
struct ScenePassTimes {
  int64_t cpu_begin_us, cpu_end_us;
  int64_t wall_begin_us, wall_end_us;
};
const ScenePassTimes& GetScenePassTimes();

// Start-up, step 1: GLUT game mode at the build's screen size, or a full-screen window of that
// size where game mode is impossible. Also hooks the keyboard's TEST and START keys.
void RacerOpenDisplay(int* argc, char** argv);
// Gives the game window's key callbacks back to the game (the keyboard's switches and the
// simulated I/O board's keys), after something else has taken them.
void RacerHookKeyboard();
// Start-up, steps 2 to 4: clears the requests and the frame counter, starts every subsystem in
// order, switches the depth test on and sets the clear colour.
void RacerStartSubsystems();
// The start-up order itself, for hosts that need only part of the machine (a scene test host
// starts the scene's steps alone): the steps of `parts` in the game's order, the preset fragment
// programs drawn once when `predraw` is set, then the depth test and the clear colour.
enum : uint32_t {
  kStartScene = 1,    // memory, maths, renderer, modes, events, loader and scene effects
  kStartMachine = 2,  // file system, sound, movies, board, cabinet, link and the game's data
};
void RacerStartParts(uint32_t parts, bool predraw);
// The frame loop, until game_main asks for shutdown. Paced to 60 frames a second unless the
// environment variable RACER_UNPACED is set to a non-empty value other than "0".
void RacerFrameLoop();
// One frame of the loop, unpaced: input, credits, sound, game logic, the picture onto the screen.
// Non-zero when game logic asked for shutdown (the frame then ends before the picture). Notes its
// number (GetVsyncTimer, the frames swapped before it) as the frame a stop signal would come in
// (platform::NoteFrame).
int32_t RacerFrame();
// The same frame with `logic` in place of game_main; `drawn`, when given, runs once the picture is
// complete (overlay included), just before the swap. Notes no frame: its caller numbers its own.
int32_t RacerFrameOf(int32_t (*logic)(), void (*drawn)());
// Shutdown in order, then the marker file "/tmp/zevoboot/test" below the board root (not after a
// stop signal).
void RacerShutdown();
// SIGINT, SIGTERM and SIGHUP (caught once the display is open, platform/display.h) end the game in
// order after the frame they come in (one that comes between two frames, after the next): a line
// "racer: SIGINT in frame F: the game ends after frame G (status 130)" (the program's short name
// first, F the frame the signal came in, G the last frame run), the bookkeeping saved as TEST saves
// it, the shutdown; the program's exit status is then 128 + the signal's number (RacerExitStatus, 0
// otherwise). Lines to a terminal that has gone away fail, and the end goes on without them.
// When the display's server goes away the game says so, saves the bookkeeping and exits with
// kRacerDisplayLostStatus; but when an end is already under way (TEST, the link's
// launch request, a stop signal), it finishes that end: its status, and the marker file when the
// status is 0, with nothing saved twice.
void EndBySignal();
// For a program that runs the game's frames and keeps no bookkeeping (the test-program runner, a
// benchmark) once its loop has read a stop signal: records the end as under way with 128 + the
// signal as RacerExitStatus (the shutdown then leaves no marker) and returns that status. The
// program prints its own line.
int RacerStopBySignal();
int RacerExitStatus();
constexpr int kRacerDisplayLostStatus = 3;

// Members of the Direct3D-shaped vocabulary that the game links against and never needs: each
// does nothing and reports success.
struct D3DTexture;
struct _D3DVECTOR2;
struct ID3DXMesh {
  long DrawSubset(unsigned long attrib_id);
  unsigned long Release();
};
struct ID3DXSprite {
  long Begin();
  long End();
  long Draw(D3DTexture* texture, const void* src_rect, const _D3DVECTOR2* scaling,
            const _D3DVECTOR2* rotation_center, float rotation, const _D3DVECTOR2* translation,
            uint32_t colour);
};
struct Direct3D {
  static void SetPushBufferSize(unsigned long push_buffer_size, unsigned long kickoff_size);
};
struct IDirectSound8 {
  unsigned long Release();
};
