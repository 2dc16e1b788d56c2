// Pictures of a program's own frames for whole-program tests. They are read from the back buffer
// once a frame is drawn and before it is shown, so other windows on the screen do not matter and
// the picture is always of a whole frame.
//
// RACER_FRAME_SHOT names a picture file. Each SIGUSR1 then asks for the next frame drawn, which is
// written there as a PPM picture (through a temporary file and a rename, so a reader never sees
// half of one) with the comment line "# frame N", N counted from the program's first drawn frame.
// "N:PATH" also writes frame N there without being asked, and "SCREEN+N:PATH" the N-th frame after
// the first one drawn on SCREEN (the name the program gives each frame it draws: racer's mode, so
// "WARNING+120:PATH" is the frame two seconds into WARNING, however long the start-up took).
// Unset, no handler is installed and nothing is written. GLUT draws no frame of a window that
// another window covers completely: no picture comes while it is covered.
#pragma once

#include <string>

namespace platform {

// Once at start-up, before the first frame.
void FrameShotInit();
// After every drawn frame, before its swap: counts the frame and writes it when one was asked for.
// `w` x `h` from the lower left of the back buffer; `screen` names what the frame shows (null: no
// name).
void FrameShotDrawn(int w, int h, const char* screen = nullptr);

// Writes the current read buffer's lower-left `w` x `h` as a PPM picture, top row first, noting
// `frame`. False when the file cannot be written.
bool WriteFramePicture(const std::string& path, int w, int h, long frame);

}  // namespace platform
