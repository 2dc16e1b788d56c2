// Shared set-up of the sprite tests that load files or draw: a temporary data tree read through the
// file loader, the heap, the matrix stack and the sprite engine, stepped a frame at a time.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "platform/kit/adxf.h"
#include "render/dx_matrix.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/boot_tree.h"
#include "testsupport/gl_env.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

namespace spritetest {

class SpriteFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::StartLoader(dir_.path());
    mxInitMatrix();
    FileLoadRequestCancelAll();
    InitXmtset();  // no model set waiting: the sprite servers get their turn
    init_sprite();
  }
  void TearDown() override {
    sprani_delete_all();
    FreeSpraniDataAll();
    for (long s : {44L, 51L, 71L}) FreeSpraniData(s);
    for (int i = 0; i < kXstsetCount; ++i) FreeSpriteData(i);
    FileLoadRequestCancelAll();
    finish_sprite();
    testsupport::StopLoader();
  }
  void Frame() {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
    ++frames_;
  }
  // Frames until every sprite and animation set is idle; false after `limit` frames.
  bool RunUntilIdle(int limit = 500) {
    for (int i = 0; i < limit; ++i) {
      if (LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll()) return true;
      Frame();
    }
    return false;
  }
  // The sample tree's sprite and animation sets `sets` (for the first `countries` country codes)
  // and the print font's set 0 written and loaded; false when they do not load.
  bool LoadBootSets(std::initializer_list<int32_t> sets, int32_t countries = 1) {
    for (int32_t set : sets)
      for (int32_t country = 0; country < countries; ++country) {
        dir_.Write(testsupport::BootSpriteSetPath(set, country), testsupport::BootSpriteSetFile(set));
        dir_.Write(testsupport::BootAnimationPath(set, country), testsupport::BootAnimationFile(set));
      }
    dir_.Write(testsupport::BootSpriteSetPath(0, 0), testsupport::BootSpriteSetFile(0));
    LoadXstsetSpriteRequestOpen(0, HMM_CS);
    for (int32_t set : sets) {
      LoadXstsetSpriteRequestOpen(set, HMM_CS);
      LoadSpraniRequestOpen(set, HMM_CS);
    }
    return RunUntilIdle();
  }
  // The screen as drawn, kept as `name` in the folder RACER_KEEP_PICTURES names (nothing unset).
  void KeepScreen(const std::string& name) {
    const char* keep = std::getenv("RACER_KEEP_PICTURES");
    if (keep == nullptr) return;
    testsupport::WritePPM(std::string(keep) + "/" + name,
                          testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight), kScreenWidth, kScreenHeight);
  }
  testsupport::TempDir dir_;
  int frames_ = 0;
};

// Design-screen point to window pixel (column from the left, row from the top) for a w x h target:
// the sprite projection's x range -80..719 and y range 0..479 (downwards) over the whole target,
// after the draw's half-unit offset.
inline void DesignToPixel(float x, float y, int w, int h, float* px, float* py) {
  *px = (x + 0.5f + 80.0f) * float(w) / 799.0f;
  *py = (y + 0.5f) * float(h) / 479.0f;
}

// RGBA of the window pixel at design point (x, y) after the frame was drawn.
inline std::vector<uint8_t> PixelAt(float x, float y) {
  float px, py;
  DesignToPixel(x, y, kScreenWidth, kScreenHeight, &px, &py);
  return testsupport::ReadPixels(int(px), kScreenHeight - 1 - int(py), 1, 1);
}

inline void ClearTarget() {
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

inline void DrawFrame() {
  ClearTarget();
  draw_entried_sprites();
  reset_sprite_buffer();
  glFinish();
  glReadBuffer(GL_BACK);
}

}  // namespace spritetest
