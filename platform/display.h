// The full-screen display of the game and the tool programs.
//
// GLUT game mode needs an X server that can change modes; where it cannot (or the mode is not
// offered), the program gets a full-screen window instead, which callers must be ready to find
// larger than the mode they asked for.
#pragma once

namespace platform {

// After glutInit: a double-buffered RGBA window with depth, in game mode `mode` ("WxH:32@60") when
// possible, else a full-screen window of `width` x `height` titled `title` (and one line saying
// so). True when game mode was entered.
bool OpenGameDisplay(const char* mode, int width, int height, const char* title);
// Leaves game mode, or closes the full-screen window that stood in for it.
void CloseGameDisplay();

// True when the environment variable RACER_UNPACED is set to a non-empty value other than "0":
// frame loops then run as fast as they can (tests).
bool Unpaced();
// Holds a frame loop to 60 frames a second; call once a frame after the buffer swap.
void PaceFrame();
// `lost` runs when the connection to the display's server breaks (the server ended); then the
// process exits at once with status 1, unless `lost` has exited itself. Nothing can be drawn or
// closed by then.
void OnDisplayLost(void (*lost)());

// Stands in for a slow machine (tests): RACER_FRAME_EXTRA_MS=N (1 to 1000) makes each call take N
// more milliseconds. Call once a frame, after the frame's clock has started, so the frame's own
// work counts the time. Nothing when unset.
void SlowFrame();

// Stop signals of a program that opens the display: once installed, the first SIGINT, SIGTERM or
// SIGHUP (its terminal closed) is recorded rather than ending the process, and the program's own
// loop ends in order when it reads it. Any stop signal within a second of the first is the same
// stop (a Ctrl+C reaches the program from its terminal and again from each launcher that passes it
// on). One a second or more after the first, of any of the three, ends the process at once (a line
// "PROGRAM: SIGINT again: the program ends at once", then the signal's own ending: nothing more is
// saved). A SIGHUP the program was started ignoring (nohup) stays ignored. A write to a pipe whose
// reader has gone fails (EPIPE) instead of ending the program. StopSignal is the first signal that
// arrived, 0 while none has.
void InstallStopSignals();
int StopSignal();
// "SIGINT", "SIGTERM" or "SIGHUP" for the stop signal that arrived, "" while none has.
const char* StopSignalName();

// The frame a stop signal came in, so that a program's end line can say how soon its loop honoured
// it. The loop that runs a program's frames notes each frame's number before the frame's work
// (once a frame, any numbering of its own that counts up by one); the handler keeps the number
// noted when the first stop signal arrives. A signal that comes between two frames counts in the
// one before, a signal before the first frame in frame 0.
void NoteFrame(long frame);
// The number noted last: after the loop's frame, the frame it last ran.
long NotedFrame();
// The frame noted when the first stop signal arrived (0 while none has).
long StopSignalFrame();

}  // namespace platform
