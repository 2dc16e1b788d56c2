// The password screen at the screen size of this build: every picture of the sample tree it draws
// lies inside the screen, no two labels cover each other, none covers the name, a character of
// the code or a digit of the result, and every label shows on the screen (its colour over most of
// its place, its white letters), in each game mode and course-set kind. Pictures are kept below
// $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mode.h"
#include "race/race.h"
#include "select/password.h"
#include "tests/sprite/sprite_fixture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/game_reset.h"
#include "testsupport/screen_panels.h"

namespace {

using testsupport::Keep2D;
using testsupport::Panel2D;

class PasswordLayout : public spritetest::SpriteFiles {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();  // before the sprite engine starts: its textures go to this context
    SpriteFiles::SetUp();
    started_ = true;
    testsupport::ResetGameForTest();
    Sprani_Init(nullptr);
    sprInitPrint();
    ASSERT_TRUE(LoadBootSets({53, 54, 61}));
  }
  void TearDown() override {
    if (!started_) return;
    Password_Disp_Dest();
    std::memset(quest_special_record, 0, sizeof quest_special_record);
    SpriteFiles::TearDown();
    testsupport::ResetGameForTest();
  }
  bool started_ = false;
};

// Labels of set 53 (its first 16 textures) but the numerals' separators, and of the ranking's
// sets; the digit tiles follow the labels in each pack.
bool IsLabel(const Panel2D& p) {
  if (p.set == 53) return p.texture < 16 && p.texture != 12 && p.texture != 13;
  return (p.set == 54 && p.texture < 46) || (p.set == 61 && p.texture < 24);
}

TEST_F(PasswordLayout, EveryPanelLiesInsideTheScreenAndShowsItsLabel) {
  struct Case {
    const char* what;
    int32_t mode, series, version, assist, route;
  };
  const Case cases[] = {
      {"main mode", 1, 0, 1, 1, 5},        {"main mode, consecutive sets", 1, 1, 0, 1, 0},
      {"time attack", 0, 0, 1, 1, 9},      {"time attack, consecutive sets", 0, 1, 0, 0, 0},
      {"heart mode", 2, 1, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(&password_info, 0, sizeof password_info);
    password_info.mode = c.mode;
    password_info.series = c.series;
    password_info.version = c.version;
    password_info.assist = c.assist;
    password_info.route = c.route;
    password_info.car = 3;
    password_info.transmission = 1;
    password_info.score = 123456;
    password_info.time = 245678;
    password_info.hearts = 1234;
    password_info.heart_rank = 5;
    std::memcpy(pw_dsp.name, "ACEW", 4);
    std::strcpy(password_str, "W2AH6U7HCR92N93Z");
    password_disp_timer = 1800;
    Sprani_Ctrl(nullptr);
    Sprani_Disp(nullptr);
    Password_Disp();
    const std::vector<Panel2D> all = testsupport::QueuedPanels();
    std::vector<Panel2D> labels;
    std::vector<Keep2D> keep;
    for (const Panel2D& p : all) {
      if (IsLabel(p)) labels.push_back(p);
      else if (p.set == 53) keep.push_back({"a digit", p.rect});  // the result's values
    }
    // The name (print font 13, 20 apart) and the code (print font 7, four groups of four).
    const float name_y = float(c.series == 0 || c.mode == 2 ? kPwNameY : kPwNameSeriesY);
    for (int i = 0; i < 4; ++i) {
      const float x = float(kPwNameX + i * kPwNameStep);
      keep.push_back({"name character " + std::to_string(i + 1), {x, name_y, x + 20.0f, name_y + 20.0f}});
    }
    for (int j = 0; j < kPasswordChars; ++j) {
      const int g = j / 4;
      const float x = float(kPwCodeX[g & 1] + (j % 4) * kPwCodeStep), y = float(kPwCodeY[g >> 1]);
      keep.push_back({"code character " + std::to_string(j + 1), {x, y, x + 36.0f, y + 36.0f}});
    }
    // The mode, course-set and goal (or consecutive-set) icons, car and transmission, the window
    // and, on the five-stage screens, the route map.
    EXPECT_GE(labels.size(), 6u);
    for (const std::string& f : testsupport::LayoutFaults(all, labels, keep)) ADD_FAILURE() << f;
    spritetest::DrawFrame();
    KeepScreen(std::string("password_layout_") + std::to_string(&c - cases) + ".ppm");
    for (const Panel2D& p : labels) {
      const testsupport::LabelSeen seen =
          testsupport::SeenOnScreen(p.rect, testsupport::BootSetColour(p.set, p.texture) & 0xFFFFFF);
      EXPECT_GT(seen.colour_share, 0.5) << p.Name();
      EXPECT_GT(seen.letters, 8) << p.Name();
    }
  }
}

}  // namespace
