// What the two page-collection programs (gleaner_full, gleaner_show) share around their screen
// modes: the start-up after the options, the frame, the exit with its marker, the scene set-up of a
// mode frame and its end, the frame-rate and running-time texts, and the lines of a refused option.
// Each program keeps its own options, its DEMOMODE and what differs below.
#pragma once

#include <sys/time.h>

#include <cstdint>

// A frame later than this (microseconds between two display callbacks) is a late frame.
constexpr int32_t kLateFrameUsec = 18000;

// A program's part in the shared start-up and frame.
struct GLEANERHOST {
  const char* m_Title;                  // the window's title
  void (*m_SetLoopTime)(int32_t usec);  // hands each frame's loop time to the mode, when one exists
  void (*m_AtExit)();                   // after the marker, before status 0; may be null
  bool m_bInterrupt;                    // SIGINT prints "Caught signal" and runs the exit
  bool m_bEscExits;                     // Esc runs the exit
};

// The start-up from GLUT on: the controller, the display, the callbacks, the viewport, the
// drawing's Init, OnInit, the SIGINT handler when wanted, "Enter main loop" and GLUT's main loop.
// Never returns: the program ends through GleanerExit.
[[noreturn]] void GleanerRun(int* argc, char** argv, const GLEANERHOST& host);
// Leaves the display, makes the marker below the board root, runs the program's m_AtExit and
// exits with status 0.
[[noreturn]] void GleanerExit();

// The scene set-up at the start of a mode frame: the cleared screen, the 45-degree perspective,
// depth test, culling, light 0 at the eye and the green material.
void GleanerSceneBegin();
// The end of a mode frame: depth test, culling, lighting and light 0 off.
void GleanerSceneEnd();
// The frame rate from `loopUsec` at (530, 20), red when `late`, and the running time from `boot`
// to `now` at (20, 20). A loop time of 0 (nothing measured yet) shows 0 frames a second.
void GleanerDrawRateAndTime(int32_t loopUsec, bool late, const timeval* boot, const timeval* now);

// The phase step of a mode frame: a finished phase (*bFinish) moves the counter on, clears the
// flag and restarts the phase timer; then a cache phase (even counter) shows "Loading" in red at
// (10, 460).
void GleanerNextPhase(int32_t* demomode, int32_t* bFinish, timeval* renderStart);

// The place of one turning shape: pushes the model-view matrix, moves to (x, y, z) and turns by
// the microseconds from `boot` to `now` / 17000 degrees about z, y and x; white; `shape` draws it;
// pops the matrix.
void GleanerTurningShape(float x, float y, float z, const timeval* boot, const timeval* now,
                         void (*shape)());

// The memory stress block of `mb` MB (nothing below 1), written in full so that its pages are really
// in use and compete with the page cache; null with the line "Memory Stress malloc error " when it
// cannot be had.
uint8_t* GleanerStressBlock(int32_t mb);

// The options both programs read alike, each echoed when read: -f (the chunk, MB; the pass bound
// divides by it) and -s (the stress block, MB). A value the program cannot run with is refused
// with its line. 0 to go on, kGleanerRefused to end.
int GleanerFileSizeOption(const char* arg, int32_t* mb);
int GleanerStressOption(const char* arg, int32_t* mb);

// What the programs' option readers answer: go on and run, end after -h or -v, or end after a
// refused option or value, which the program reports with its exit status.
enum : int { kGleanerRun = 0, kGleanerDone = 1, kGleanerRefused = 2 };
// The exit status of an option reader's answer that ends the program: 0 after -h or -v, 2 after
// a refusal.
int GleanerOptionStatus(int answer);

// A value the program cannot run with: " %c : why", in the style of the option errors; answers
// kGleanerRefused.
int GleanerRefuse(char option, const char* why);

// After getopt answered '?' for `options` (its own messages off): "%c needs value" for a letter of
// the string, else " %c : unknown option". Answers kGleanerRefused.
int GleanerOptionError(const char* options);

// The option loop of both programs, over getopt with `options` (its own messages off): -f and -s
// into *file_mb and *stress_mb as above, -h prints `usage` and -v the version line of `program`
// (both end with kGleanerDone), a letter not in `options` or without its value is refused; every
// other letter goes to `own`, which answers like the loop (kGleanerRun to go on).
int GleanerReadOptions(int argc, char** argv, const char* options, const char* program, void (*usage)(),
                       int32_t* file_mb, int32_t* stress_mb, int (*own)(int option, const char* arg));
