// The password screen on the headless server: the code's 16 characters in print font 7 at their
// four group places and the name from x 140 in print font 13, read back as ink that is there with
// the code and gone without it. Pictures are kept below $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mode.h"
#include "select/password.h"
#include "tests/sprite/sprite_fixture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/game_reset.h"

namespace {

class PasswordPicture : public spritetest::SpriteFiles {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();  // before the sprite engine starts: its textures go to this context
    SpriteFiles::SetUp();
    started_ = true;
    Sprani_Init(nullptr);
    sprInitPrint();
    ASSERT_TRUE(LoadBootSets({53, 61}, 3));
  }
  void TearDown() override {
    if (!started_) return;
    Password_Disp_Dest();
    SpriteFiles::TearDown();
  }
  void Draw() {
    Sprani_Ctrl(nullptr);
    Sprani_Disp(nullptr);
    Password_Disp();
    spritetest::DrawFrame();
  }
  // Light pixels of the design-screen box [x0, x1) x [y0, y1).
  static int InkIn(float x0, float y0, float x1, float y1) {
    float px0, py0, px1, py1;
    spritetest::DesignToPixel(x0, y0, kScreenWidth, kScreenHeight, &px0, &py0);
    spritetest::DesignToPixel(x1, y1, kScreenWidth, kScreenHeight, &px1, &py1);
    const int w = int(px1) - int(px0), h = int(py1) - int(py0);
    const std::vector<uint8_t> p = testsupport::ReadPixels(int(px0), kScreenHeight - int(py0) - h, w, h);
    int n = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4) n += p[i] > 150 && p[i + 1] > 150 && p[i + 2] > 150 ? 1 : 0;
    return n;
  }
  void Keep(const std::string& name) {
    const char* keep = std::getenv("RACER_KEEP_PICTURES");
    if (keep == nullptr) return;
    testsupport::WritePPM(std::string(keep) + "/" + name,
                          testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight), kScreenWidth, kScreenHeight);
  }
  // Ink of every code character's cell and of every name character's cell.
  static std::vector<int> Cells() {
    std::vector<int> ink;
    for (int j = 0; j < 16; ++j) {
      const int g = j / 4;
      const float x = float(kPwCodeX[g & 1] + (j % 4) * kPwCodeStep), y = float(kPwCodeY[g >> 1]);
      ink.push_back(InkIn(x, y, x + 36, y + 36));
    }
    for (int i = 0; i < 4; ++i) {
      const float x = float(kPwNameX + i * kPwNameStep);
      ink.push_back(InkIn(x, float(kPwNameY), x + 20, float(kPwNameY + 20)));
    }
    return ink;
  }
  bool started_ = false;
};

TEST_F(PasswordPicture, TheCodeAndTheNamePrintAtTheirPlaces) {
  std::memset(&password_info, 0, sizeof password_info);
  password_info.mode = 1;
  password_info.route = 5;
  std::memcpy(pw_dsp.name, "ACEW", 4);
  std::strcpy(password_str, "W2AH6U7HCR92N93Z");
  password_disp_timer = 1800;
  Draw();
  Keep("password.ppm");
  const std::vector<int> with = Cells();
  std::memcpy(pw_dsp.name, "    ", 4);
  std::memset(password_str, 0, sizeof password_str);
  Draw();
  const std::vector<int> without = Cells();
  for (size_t i = 0; i < with.size(); ++i) {
    EXPECT_GT(with[i], without[i] + 10) << (i < 16 ? "code character " : "name character ") << (i < 16 ? i + 1 : i - 15);
  }
}

}  // namespace
