// The result ranking screen with its name entry running, at the screen size of this build: every
// picture of the sample tree it draws lies inside the screen, no two labelled pictures (headings,
// plates, icons, route maps, the entry's wheel, letters, marker and guide) cover each other or a
// row's name, no picture drawn over the rows covers a row's time, every row's name shows in yellow
// and every label in its colour, for a new entry at each place, an unranked result and each game
// mode. Pictures are kept below $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mode.h"
#include "race/race.h"
#include "race/testing.h"
#include "select/ranking_disp.h"
#include "select/ranking_screen.h"
#include "select/select.h"
#include "tests/select/ranking_disp_fixture.h"
#include "tests/sprite/sprite_fixture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/game_reset.h"
#include "testsupport/screen_panels.h"
#include "traffic/traffic.h"

namespace {

using testsupport::Keep2D;
using testsupport::Panel2D;

class RankingLayout : public spritetest::SpriteFiles {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();  // before the sprite engine starts: its textures go to this context
    SpriteFiles::SetUp();
    started_ = true;
    Sprani_Init(nullptr);
    sprInitPrint();
    ASSERT_TRUE(LoadBootSets({54, 55, 61}));
  }
  void TearDown() override {
    if (!started_) return;
    Ranking_Dest(nullptr);
    rank_ctrl = RankCtrl();
    defaultrankingdata();
    SpriteFiles::TearDown();
    testsupport::ResetGameForTest();
  }
  bool started_ = false;
};

// The labels of the ranking's sets: set 54's headings, pages and titles, the plates of set 55
// but its background (it fills the screen behind everything), set 61's pictures after its five
// numerals (their digits are values, not labels) but the time bar, which a row's time covers by
// design. The words drawn over an icon's label ride on it.
bool IsLabel(const Panel2D& p) {
  if (p.set == 54) return p.texture < 46;
  if (p.set == 55) return p.texture < 16 && p.texture != 7 && p.texture != 9;
  if (p.set == 61) return p.texture >= 5 && p.texture < 24 && p.texture != 8;
  return false;
}

// A digit of the result panel's values: a numeral's digit tile of set 61 (at least 14 units,
// where the small frame digits every label carries are 8 units at most) in the panel's priority
// (11; the list's rows draw theirs below it).
bool IsPanelDigit(const Panel2D& p) {
  return p.set == 61 && p.texture >= 24 && p.texture < 34 && p.rect.x1 - p.rect.x0 >= 12.0f &&
         p.prio == sprPriorityIndex(11.0f);
}

// A digit of a row's values (its time, a heart row's hearts): a numeral's digit tile of set 61 (at
// least 12 units, past the labels' frame digits) in the priority the rows draw their values in.
bool IsRowDigit(const Panel2D& p) {
  return p.set == 61 && p.texture >= 24 && p.texture < 34 && p.rect.x1 - p.rect.x0 >= 12.0f &&
         p.prio == sprPriorityIndex(float(kRankPrioRow + 1));
}

int YellowIn(const testsupport::Rect2D& r) {
  float px0, py0, px1, py1;
  spritetest::DesignToPixel(r.x0, r.y0, kScreenWidth, kScreenHeight, &px0, &py0);
  spritetest::DesignToPixel(r.x1, r.y1, kScreenWidth, kScreenHeight, &px1, &py1);
  const int w = int(px1) - int(px0), h = int(py1) - int(py0);
  const std::vector<uint8_t> p = testsupport::ReadPixels(int(px0), kScreenHeight - int(py0) - h, w, h);
  int n = 0;
  for (size_t i = 0; i + 3 < p.size(); i += 4) n += p[i] > 200 && p[i + 1] > 200 && p[i + 2] < 80 ? 1 : 0;
  return n;
}

TEST_F(RankingLayout, TheNameEntryLeavesTheListsNamesAndLabelsInSight) {
  struct Case {
    const char* what;
    int32_t mode;
    int32_t goal_time;   // time attack
    int32_t better;      // entries better than the result put in first
    int32_t place, kind;
    int32_t renewed;     // stages whose ghost record the result renewed, shown on its panel
  };
  const Case cases[] = {
      {"time attack, first place", 0, 200000, 0, 0, 0, 0},
      {"time attack, fourth place", 0, 200000, 3, 3, 3, 0},
      {"time attack, not ranked", 0, 290000, 0, -1, 4, 0},
      {"main mode, not ranked", 1, 0, 0, -1, 4, 0},
      {"heart mode, first place", 2, 0, 0, 0, 0, 0},
      {"time attack, second place", 0, 200000, 1, 1, 1, 0},
      {"time attack, third place", 0, 200000, 2, 2, 2, 0},
      {"time attack, fifth place, five stage records renewed", 0, 200000, 4, 4, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ResetGameForTest();
    defaultrankingdata();
    rank_ctrl = RankCtrl();
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    SetGameMode(c.mode);
    SetGameVer(0);
    SetGoalTimeForTest(c.goal_time ? c.goal_time : 250000, 0x11);
    if (c.mode == 2) AddHeartPoint(-GetTrueHeartValue() + 301 * GetOneHeartPoint());
    evwork_sel.mission = 1;
    evwork_sel.ability = 0;
    if (c.better > 0) {
      // Entries better than the result go first into the list the result enters.
      Ranking_Init(nullptr);
      const RankCtrl list = rank_ctrl;
      Ranking_Dest(nullptr);
      defaultrankingdata();
      rank_ctrl = RankCtrl();
      RankNode better{};
      better.time = 100000;
      std::memcpy(better.name, "ACE", 3);
      int32_t place = -1;
      for (int i = 0; i < c.better; ++i)
        ASSERT_EQ(insert_ranking_new_data(1, &better, &place, c.mode, list.version, list.goal, list.transmission,
                                          list.assist),
                  0);
    }
    Ranking_Init(nullptr);
    ASSERT_EQ(rank_ctrl.new_place, c.place);
    ASSERT_EQ(rank_ctrl.plate_kind, c.kind);
    for (int32_t i = 0; i < c.renewed; ++i) {
      rank_ctrl.renewed_stage[i] = i * (i + 1) / 2;  // one stage a level
      rank_ctrl.renewed_mark[i] = i == 4 ? 2 : 0;
    }
    if (c.renewed > 0) rank_ctrl.renewed_count = c.renewed;
    ASSERT_TRUE(rankingtest::RunToNameEntryLoop());
    name_entry.chars[0] = 17;  // "R"
    name_entry.chars[1] = 4;   // "E"
    name_entry.count = 2;
    name_entry.cur = 3;  // "D"
    name_entry.scroll = 0;
    Sprani_Ctrl(nullptr);
    Sprani_Disp(nullptr);
    Ranking_Disp(nullptr);
    // The plates' background fills the screen and the wide screens' sides: it is left out.
    std::vector<Panel2D> all, labels;
    for (const Panel2D& p : testsupport::QueuedPanels()) {
      if (p.set == 55 && (p.texture == 7 || p.texture == 9)) continue;
      all.push_back(p);
      if (IsLabel(p)) labels.push_back(p);
    }
    // The rows' names and the digits of the result panel's values: no label covers one, nor lies
    // under one.
    std::vector<Keep2D> names;
    for (int32_t i = 0; i < kRankRows; ++i) {
      const RankRowLayout& l = rank_disp_frame_normal[i];
      names.push_back({"the name of row " + std::to_string(i + 1),
                       {float(l.name_x), float(l.name_y), float(l.name_x + 4 * 26), float(l.name_y + 26)}});
    }
    const size_t row_names = names.size();
    for (const Panel2D& p : all)
      if (IsPanelDigit(p)) names.push_back({"a digit of the result panel", p.rect});
    // The plate, the wheel, the letters, the guide and the result panel's icons at least.
    EXPECT_GE(labels.size(), 8u);
    for (const std::string& f : testsupport::LayoutFaults(all, labels, names)) ADD_FAILURE() << f;
    // Each row's time (and a heart row's hearts): its digits' box, and no picture drawn over the rows
    // (the panel's values, the entry's pictures, the labels above them) covers any of it.
    for (int32_t i = 0; i < kRankRows; ++i) {
      const float top = float(rank_disp_plate_ypos_normal[i]), bottom = top + 64.0f;
      testsupport::Rect2D time{1e9f, 1e9f, -1e9f, -1e9f};
      int digits = 0;
      for (const Panel2D& p : all) {
        if (!IsRowDigit(p) || p.rect.y0 < top || p.rect.y0 >= bottom) continue;
        time = {std::min(time.x0, p.rect.x0), std::min(time.y0, p.rect.y0), std::max(time.x1, p.rect.x1),
                std::max(time.y1, p.rect.y1)};
        ++digits;
      }
      EXPECT_GE(digits, 5) << "the time of row " << i + 1;
      for (const Panel2D& p : all)
        if (p.prio > sprPriorityIndex(float(kRankPrioRow + 1)) && testsupport::OverlapArea(p.rect, time) > 0.0f)
          ADD_FAILURE() << p.Name() << " at " << p.rect.x0 << ", " << p.rect.y0 << " covers the time of row " << i + 1
                        << " (" << time.x0 << ", " << time.y0 << " to " << time.x1 << ", " << time.y1 << ")";
    }
    spritetest::DrawFrame();
    KeepScreen(std::string("ranking_layout_") + std::to_string(&c - cases) + ".ppm");
    for (size_t i = 0; i < row_names; ++i) {
      if (int32_t(i) == c.place) continue;
      EXPECT_GT(YellowIn(names[i].rect), 40) << names[i].what;
    }
    for (const Panel2D& p : labels) {
      const testsupport::LabelSeen seen =
          testsupport::SeenOnScreen(p.rect, testsupport::BootSetColour(p.set, p.texture) & 0xFFFFFF);
      EXPECT_GT(seen.colour_share, 0.25) << p.Name() << " at " << p.rect.x0 << ", " << p.rect.y0;
    }
    Ranking_Dest(nullptr);
  }
}

}  // namespace
