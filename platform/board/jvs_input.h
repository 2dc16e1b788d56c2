// Where the simulated I/O board's inputs come from: the keyboard (keys the game window received)
// and the input script (platform/input_script.h). The script speaks the game's language (its
// switch word and scaled volumes); this feeder turns that into what a cabinet's I/O board would
// report, so that the game's own input layer reads the script's values back:
//
// - switches: the switch word's bits go to the JVS bit the game maps them from (TEST 0x4 to the
//   system byte's bit 7, player 1 start 0x10 to player 1's start bit, and so on for both players);
// - analog channel p (0-7) takes script channel 8 + p when the frame sets it (the game's logical
//   channels on driver side 0), else script channel p; steering (0 and 4) -127..127 becomes a
//   raw value around the centre 128 (dead zone 5, full lock at +-88), the pedals and the fourth
//   channels 0..255 a raw travel of 72..177 (exact at rest and at full travel, the game's pedal
//   calibration learns the travel in between);
// - coins dropped by the script or the coin keys are added to the board's counters.
//
// One frame of the script is used per input poll of the board (the game polls each node once a
// frame), counted from 0 when the feeder is attached. With RACER_INPUT_SCRIPT_FROM=link the script
// named by the environment waits for a linked cabinet's link instead: it gives no input until the
// link has come up, and its frame 0 is the first poll after that. Linked cabinets run their
// frames together from then on, so their scripts count the same frames whatever each one's
// start-up took (the keyboard works throughout). RACER_INPUT_SCRIPT_FROM=info likewise waits for
// the game's first INFO screen, so a script's coin and start button come after the start-up
// however long SYSTEM takes.
//
// Keys (the window's key callbacks pass every key on; GLUT only delivers them while the window has
// the keyboard): Left/Right steer to full lock, Up is the accelerator, Down the brake, V view
// change, A shift up, Z shift down, 9 SERVICE, 5 and 6 drop a coin into slot 1 or 2. TEST and
// START have their own keys in the window's callbacks.
#pragma once

#include <cstdint>

#include "platform/board/jvs_ioboard.h"
#include "platform/input_script.h"

// Feeds `board` from the keyboard and from `script`; a null script means the one named by
// RACER_INPUT_SCRIPT, if any. Restarts the frame count at 0.
void simJvsInputAttach(SIM_JVS_BOARD* board, const platform::InputScript* script = nullptr);
// The script frame the next poll will use.
uint32_t simJvsInputFrame();
// The link came up: a script waiting for it starts at frame 0 with the next poll. Nothing
// otherwise.
void simJvsInputLinkUp();
// The game's INFO screen came up: likewise for a script waiting for INFO.
void simJvsInputInfoShown();

// One key event of the game window. `special` marks GLUT's special keys (arrows).
void simJvsKeyboard(int key, bool special, bool down);

// The raw 8-bit value the board reports on analog channel `physical` (0-7) for a scaled value.
uint8_t simJvsInputRawAnalog(int physical, int32_t value);
// Puts one frame's inputs on the board (switch bytes, analog channels, coins).
void simJvsInputApply(SIM_JVS_BOARD* board, const platform::InputFrame& in);
