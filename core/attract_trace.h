// A diagnostic of the attract loop for whole-program tests, off unless RACER_TRACE_ATTRACT is set
// (to anything but "" or "0"). Each line starts "attract trace: frame N", N the input script's
// frame of the poll that comes next (platform/board/jvs_input.h), so a test can time its pictures
// and presses by the program's own frames:
//   attract trace: frame N demo loading (step S, stage T)
//   attract trace: frame N demo running (step S, stage T)
//   attract trace: frame N INFO heap MAIN blocks/bytes CS ... BR ... TEMP ... OBJ ...
// (the handle heap's blocks in use and the bytes they asked for, each heap with a pool of its own).
#pragma once

#include <cstdint>

bool AttractTraceOn();
// A demo of attract step `step` begins its loading steps (`running` false) or starts running.
void AttractTraceDemo(bool running, int32_t step, int32_t stage);
// The handle heap's use as INFO begins.
void AttractTraceInfoHeap();
