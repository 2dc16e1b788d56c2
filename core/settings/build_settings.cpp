/*
 * Turns the build's screen size into constants; exactly 800x480 also selects its own product code
 * and serial device paths.
 */
#include "core/build_settings.h"

#if !defined(RACER_SCREEN_W) || !defined(RACER_SCREEN_H)
#error "RACER_SCREEN_W and RACER_SCREEN_H are set by the build"
#endif

// Two levels, so that the argument expands first: RACER_STR2 alone would yield the macro's name,
// not its number.
#define RACER_STR2(x) #x
#define RACER_STR(x) RACER_STR2(x)

const int kScreenWidth = RACER_SCREEN_W;
const int kScreenHeight = RACER_SCREEN_H;
const int kFilterSpaceWidth = RACER_SCREEN_H == 480 ? 800 : RACER_SCREEN_W;
const int kFilterSpaceHeight = RACER_SCREEN_H;
const char* const kGameModeString = RACER_STR(RACER_SCREEN_W) "x" RACER_STR(RACER_SCREEN_H) ":32@60";

#if RACER_SCREEN_W == 800 && RACER_SCREEN_H == 480
const char* const kProductCode = "TWNQ";
const char* const kSerialDevice0 = "/dev/ttyS0";
const char* const kSerialDevice1 = "/dev/ttyS1";
#else
const char* const kProductCode = "TWRR";
const char* const kSerialDevice0 = "/dev/tts/0";
const char* const kSerialDevice1 = "/dev/tts/1";
#endif
