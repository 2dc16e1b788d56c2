// Values fixed by the build: the screen size and what follows from it.
// One small unit (core/settings/build_settings.cpp) defines them, compiled once per screen size.
#pragma once

extern const int kScreenWidth;          // 800, 640 or 1280
extern const int kScreenHeight;         // 480 or 768
extern const char* const kGameModeString;  // GLUT game-mode string, e.g. "800x480:32@60"
extern const char* const kProductCode;     // four letters carried by backup records and link datagrams
extern const char* const kSerialDevice0;   // drive board
extern const char* const kSerialDevice1;   // motion actuator
// The full-screen filters draw in this space: 800 x 480 in the 800x480 and 640x480 builds (the
// 640 x 480 viewport squeezes it), the screen itself in the 1280x768 build.
extern const int kFilterSpaceWidth;
extern const int kFilterSpaceHeight;

// 2D screens are laid out on this design screen in every build.
constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 480;
