// The renderer started for a scene benchmark: heap, maths, device, the mode and event systems with
// only the scene-environment task open (every other auto-open task would add its own cost) and
// the scene passes, once a program. False, and the benchmark skipped, without an OpenGL display.
#pragma once

#include <benchmark/benchmark.h>

#include "core/event.h"
#include "core/memory.h"
#include "core/mode.h"
#include "render/dx_matrix.h"
#include "render/scene.h"
#include "render/sysD3DDevice8.h"
#include "testsupport/gl_env.h"

inline bool StartSceneOnly(benchmark::State& state) {
  if (!testsupport::EnsureGL()) {
    state.SkipWithError("no OpenGL display (DISPLAY unset?)");
    return false;
  }
  // Once a program: later benchmarks of the same program share the started renderer.
  static bool started = false;
  if (started) return true;
  started = true;
  hmmInit();
  mxInitMatrix();
  InitDirectX();
  InitModeControl();
  InitEventControl();
  for (EventID id = 0; id < kEventCount; ++id)
    if (id != EV_SCN_ENV) EventCloseImmediate(id);
  EventControl();
  InitSceneControl();
  return true;
}
