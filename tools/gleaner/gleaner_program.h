// What the two page-collection programs (gleaner_full, gleaner_show) share around their screen
// modes: the start-up after the options, the frame, the exit with its marker, the scene set-up of a
// mode frame and its end, the frame-rate and running-time texts, and the lines of a refused option.
// Each program keeps its own options, its DEMOMODE and what differs below.
#pragma once

#include <sys/time.h>

#include <cstdint>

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

// After getopt answered '?' for `options` (its own messages off): "%c needs value" for a letter of
// the string, else " %c : unknown option".
void GleanerOptionError(const char* options);
