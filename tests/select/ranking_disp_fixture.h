// Shared set-up of the ranking display tests: the ranking sets of the sample tree (54 headings and
// pages, 61 numerals and icons, 55 the plates' background) loaded through the file loader, the
// tables at their defaults, and a host that does what the attract mode's ranking phase does: it
// sets the display up for a table choice, steps the goal page on the shift levers (0 to 4,
// wrapping) and the table choice on the view button (each with pause 1), jumps a paused five-stage
// display to page 5 when its timer reaches 900, and runs the plate slide every frame.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "platform/kit/adxf.h"
#include "render/xmtset.h"
#include "select/ranking_disp.h"
#include "select/ranking_screen.h"
#include "select/select.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/boot_tree.h"
#include "testsupport/frame_2d.h"
#include "testsupport/temp_dir.h"

namespace rankingtest {

constexpr int32_t kRankingSets[] = {54, 55, 61};

// Runs the result screen's frames, drawing nothing, until its name entry reaches the plate's loop
// (at most 1000 frames); false when it does not.
inline bool RunToNameEntryLoop() {
  for (int f = 0; f < 1000 && name_progress != 3; ++f) {
    Ranking_Ctrl(nullptr);
    Sprani_Ctrl(nullptr);
    Sprani_Disp(nullptr);
    Ranking_Disp(nullptr);
    reset_sprite_buffer();
  }
  return name_progress == 3;
}

// A table choice: game mode, version, transmission, assist.
struct TableChoice {
  int32_t mode, version, transmission, assist;
};

struct HostInput {
  bool shift_up = false, shift_down = false, view = false;
};

class AttractHost {
 public:
  explicit AttractHost(std::vector<TableChoice> rows, int32_t timer = 2400) : rows_(rows), timer_(timer) {}
  void Start(int32_t row = 0, int32_t goal = 0) {
    row_ = row;
    goal_ = goal;
    ranking_disp_init(0);
    Change(0);
  }
  // The attract mode's control of one frame.
  void Ctrl(const HostInput& in = HostInput()) {
    if (in.shift_up || in.shift_down) {
      goal_ = (goal_ + (in.shift_up ? 1 : 4)) % 5;
      Change(1);
    }
    if (in.view) {
      row_ = (row_ + 1) % int32_t(rows_.size());
      Change(1);
    }
    if (timer_ == 900 && ranking_disp_is_pause() && rows_[size_t(row_)].version < 3) {
      const TableChoice& r = rows_[size_t(row_)];
      ranking_disp_change_init_param2(r.mode, r.version, r.transmission, r.assist, 5, 0, 1);
    }
    ranking_anim_Ctrl();
    --timer_;
  }
  int32_t timer() const { return timer_; }
  int32_t goal() const { return goal_; }

 private:
  void Change(int32_t pause) {
    const TableChoice& r = rows_[size_t(row_)];
    ranking_disp_change_init_param2(r.mode, r.version, r.transmission, r.assist, goal_, 0, pause);
  }
  std::vector<TableChoice> rows_;
  int32_t timer_;
  int32_t row_ = 0, goal_ = 0;
};

// Loads the animation sets (and, with `sprites`, their sprite sets) into a fresh heap.
class RankingSets {
 public:
  void Load(bool sprites) {
    for (int32_t set : kRankingSets)
      for (int32_t country = 0; country < 3; ++country) {
        dir_.Write(testsupport::BootAnimationPath(set, country), testsupport::BootAnimationFile(set));
        if (sprites) dir_.Write(testsupport::BootSpriteSetPath(set, country), testsupport::BootSpriteSetFile(set));
      }
    if (sprites) dir_.Write(testsupport::BootSpriteSetPath(0, 0), testsupport::BootSpriteSetFile(0));
    kitfs::SetRootDir(dir_.path());
    kitfs::SetSyncMode(true);
  }
  void Request(bool sprites) {
    InitSpraniset();
    for (int32_t set : kRankingSets) {
      LoadSpraniRequestOpen(set, HMM_CS);
      if (sprites) LoadXstsetSpriteRequestOpen(set, HMM_CS);
    }
    if (sprites) LoadXstsetSpriteRequestOpen(0, HMM_CS);
  }
  static bool Wait() {
    for (int i = 0; i < 600; ++i) {
      if (LoadSpraniRequestIsDoneAll() && LoadXstsetSpriteRequestIsDoneAll()) return true;
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
    return false;
  }
  static void Free() {
    sprani_delete_all();
    for (int32_t set : kRankingSets) FreeSpraniData(set);
    FileLoadRequestCancelAll();
    kitfs::SetSyncMode(false);
    kitfs::SetRootDir(".");
  }

 private:
  testsupport::TempDir dir_;
};

}  // namespace rankingtest
