// The ranking list display on the headless server: the sample tree's ranking sets and the print
// fonts loaded, the attract pages run by the attract host and the result-screen form drawn, read
// back by colour: the rows' names as yellow print-font text at their name places, the times' digit
// tiles, the best-of-goals page's rows and the unranked result's label. Pictures are kept below
// $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/mode.h"
#include "race/race.h"
#include "race/testing.h"
#include "select/ranking_disp.h"
#include "select/ranking_screen.h"
#include "tests/select/ranking_disp_fixture.h"
#include "tests/sprite/sprite_fixture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/colour_near.h"
#include "testsupport/game_reset.h"
#include "testsupport/sample_ranking.h"
#include "traffic/traffic.h"

namespace {

using rankingtest::AttractHost;
using rankingtest::HostInput;

class RankingPicture : public spritetest::SpriteFiles {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();  // before the sprite engine starts: its textures go to this context
    SpriteFiles::SetUp();
    started_ = true;
    Sprani_Init(nullptr);
    sprInitPrint();
    for (int32_t set : rankingtest::kRankingSets)
      for (int32_t country = 0; country < 3; ++country) {
        dir_.Write(testsupport::BootSpriteSetPath(set, country), testsupport::BootSpriteSetFile(set));
        dir_.Write(testsupport::BootAnimationPath(set, country), testsupport::BootAnimationFile(set));
      }
    dir_.Write(testsupport::BootSpriteSetPath(0, 0), testsupport::BootSpriteSetFile(0));
    LoadXstsetSpriteRequestOpen(0, HMM_CS);
    for (int32_t set : rankingtest::kRankingSets) {
      LoadXstsetSpriteRequestOpen(set, HMM_CS);
      LoadSpraniRequestOpen(set, HMM_CS);
    }
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_NE(GetSprAnimScene(54, 37), nullptr);
    ASSERT_NE(GetSprAnimScene(61, 14), nullptr);
    defaultrankingdata();
    rank_ctrl = RankCtrl();
  }
  void TearDown() override {
    if (!started_) return;
    rank_ctrl = RankCtrl();
    SpriteFiles::TearDown();
  }
  // A time-attack result that ranks first, with transmission `mission`: the ranking opened on it.
  static void StartTimeAttackResult(int32_t mission) {
    testsupport::ResetGameForTest();
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    SetGameMode(0);
    SetGameVer(0);
    SetGoalTimeForTest(200000, 0x11);
    evwork_sel.mission = mission;
    evwork_sel.ability = 0;
    Ranking_Init(nullptr);
  }
  void Step(AttractHost* host, const HostInput& in = HostInput()) {
    if (host) host->Ctrl(in);
    Sprani_Ctrl(nullptr);
    Sprani_Disp(nullptr);
    ranking_disp();
    spritetest::DrawFrame();
  }
  // Pixels of the design-screen box [x0, x1) x [y0, y1) for which `is` holds.
  template <typename Pred>
  static int CountIn(float x0, float y0, float x1, float y1, Pred is) {
    float px0, py0, px1, py1;
    spritetest::DesignToPixel(x0, y0, kScreenWidth, kScreenHeight, &px0, &py0);
    spritetest::DesignToPixel(x1, y1, kScreenWidth, kScreenHeight, &px1, &py1);
    const int w = int(px1) - int(px0), h = int(py1) - int(py0);
    const std::vector<uint8_t> p = testsupport::ReadPixels(int(px0), kScreenHeight - int(py0) - h, w, h);
    int n = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4) n += is(p[i], p[i + 1], p[i + 2]) ? 1 : 0;
    return n;
  }
  static bool Yellow(uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b < 80; }
  static bool White(uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b > 200; }
  static int YellowNameAt(const RankRowLayout& l) {
    return CountIn(float(l.name_x), float(l.name_y), float(l.name_x + 4 * 26), float(l.name_y + 26), Yellow);
  }
  static int DigitAt(float x, float y) {
    const std::vector<uint8_t> p = spritetest::PixelAt(x, y);
    return testsupport::SampleDigitOfColour(p[0], p[1], p[2]);
  }
  void Keep(const std::string& name) {
    const char* keep = std::getenv("RACER_KEEP_PICTURES");
    if (keep == nullptr) return;
    testsupport::WritePPM(std::string(keep) + "/" + name,
                          testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight), kScreenWidth, kScreenHeight);
  }
  // The share of the texels of rows 0 to rows - 1 of `t`, drawn with its top left at design point
  // (x, y) at `scale`, whose pixel on the screen shows the texel's colour (the A4R4G4B4 set holds
  // four bits a channel). A blank or another picture there matches far less.
  // With `against`, only the texels where the two pictures differ count: the share then tells the
  // two apart.
  static double PictureShare(const testsupport::SprsetTexture& t, float x, float y, float scale, int rows,
                             const testsupport::SprsetTexture* against = nullptr) {
    const std::vector<uint8_t> screen = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
    int matched = 0, all = 0;
    for (int ty = 0; ty < rows; ++ty)
      for (int tx = 0; tx < int(t.width()); ++tx) {
        const size_t texel = size_t(ty) * t.width() + size_t(tx);
        if (against && (against->argb[texel] & 0xF0F0F0u) == (t.argb[texel] & 0xF0F0F0u)) continue;
        float px = 0.0f, py = 0.0f;
        spritetest::DesignToPixel(x + (float(tx) + 0.5f) * scale, y + (float(ty) + 0.5f) * scale, kScreenWidth,
                                  kScreenHeight, &px, &py);
        const size_t at = (size_t(kScreenHeight - 1 - int(py)) * kScreenWidth + size_t(px)) * 4;
        const uint32_t c = t.argb[texel];
        ++all;
        matched += testsupport::ColourNear(screen[at], screen[at + 1], screen[at + 2], int(c >> 16 & 0xFF),
                                           int(c >> 8 & 0xFF), int(c & 0xFF), 40);
      }
    return all ? double(matched) / all : 0.0;
  }
  bool started_ = false;
};

TEST_F(RankingPicture, AttractPagesShowTheRowsOfTheListAndTheBestOfGoals) {
  AttractHost host({{1, 0, 0, 0}}, 1200);
  host.Start();
  for (int f = 0; f < 120; ++f) Step(&host);
  ASSERT_EQ(rank_ctrl.page, 0);
  Keep("ranking_page0.ppm");
  for (int32_t i = 0; i < kRankRows; ++i) {
    const RankRowLayout& l = rank_disp_frame_normal[i];
    EXPECT_GT(YellowNameAt(l), 40) << "row " << i;
    // The score in white print-font digits, its time's digit tiles below: 4:50.000.
    EXPECT_GT(CountIn(float(l.value_x + 22), float(l.value_y), float(l.value_x + 154), float(l.value_y + 26), White),
              40)
        << "row " << i;
    const float ty = float(l.value_y + 28 + 7);
    EXPECT_EQ(DigitAt(float(l.value_x + 51 + 14 + 1), ty), 4) << "row " << i;
    EXPECT_EQ(DigitAt(float(l.value_x + 85 + 1), ty), 5) << "row " << i;
    EXPECT_EQ(DigitAt(float(l.value_x + 124 + 28 + 1), ty), 0) << "row " << i;
  }
  // No row below the list.
  EXPECT_EQ(CountIn(40, 423, 144, 450, Yellow), 0);
  // Paused on goal 1; at timer 900 the best-of-goals page: one row a goal, in its own layout.
  HostInput up;
  up.shift_up = true;
  Step(&host, up);
  while (host.timer() >= 900) Step(&host);
  ASSERT_EQ(rank_ctrl.page, 5);
  for (int f = 0; f < 160; ++f) Step(&host);
  Keep("ranking_page5.ppm");
  for (int32_t i = 0; i < kRankRows; ++i) EXPECT_GT(YellowNameAt(rank_disp_frame_top1[i]), 40) << "goal " << i;
}

TEST_F(RankingPicture, ResultScreenShowsAnUnrankedScoreBelowTheList) {
  ranking_disp_init(0);
  rank_ctrl.attract = 0;
  rank_ctrl.new_place = -1;
  rank_ctrl.game_mode = 1;
  rank_ctrl.disp_type = 4;
  RankingPlate& p = rank_ctrl.plate[5];
  p.active = 1;
  p.score = 54321;
  p.time = 123456;
  p.game_mode = 1;
  for (int f = 0; f < 60; ++f) {
    ranking_anim_Ctrl();
    Step(nullptr);
  }
  Keep("ranking_result.ppm");
  // "YOUR SCORE" in print font 3 from (42, 435), right of the bar's picture.
  EXPECT_GT(CountIn(130, 435, 342, 465, White), 60);
  EXPECT_EQ(CountIn(130, 400, 342, 418, White), 0);
  // The list's rows above it.
  for (int32_t i = 0; i < kRankRows; ++i) EXPECT_GT(YellowNameAt(rank_disp_frame_normal[i]), 40) << "row " << i;
}

// The result panels' small icons say what they stand for, frame by frame: the car's name, "AT" or
// "MT", the assist level. Each icon is drawn twice, for two of its frames, side by side: the
// upper part of each (its words, above the frame's digit tiles) carries white letters, and the
// two differ.
TEST_F(RankingPicture, TheResultIconsSayTheCarTheTransmissionAndTheAssistOfTheirFrame) {
  struct Icon {
    uint32_t id;
    int32_t a, b;
  };
  const Icon icons[] = {{kRankCarIcon, 0, 2}, {kRankTransIcon, 0, 1}, {kRankAssistIcon, 0, 1}};
  Sprani_Ctrl(nullptr);
  Sprani_Disp(nullptr);
  for (size_t i = 0; i < 3; ++i) {
    sprani_play_ae_auth(icons[i].id, 100.0f, 100.0f + 60.0f * float(i), kRankPrioRow, icons[i].a);
    sprani_play_ae_auth(icons[i].id, 300.0f, 100.0f + 60.0f * float(i), kRankPrioRow, icons[i].b);
  }
  spritetest::DrawFrame();
  Keep("ranking_icons.ppm");
  // The words' rows: the label's 128 x 17 texels at the icon's scale, clear of the digits below.
  auto words = [](float x, float y, float scale) {
    const int w = int(128.0f * scale * float(kScreenWidth) / 799.0f);
    const int h = int(17.0f * scale * float(kScreenHeight) / 479.0f);
    float px, py;
    spritetest::DesignToPixel(x, y, kScreenWidth, kScreenHeight, &px, &py);
    return std::vector<uint8_t>(testsupport::ReadPixels(int(px), kScreenHeight - int(py) - h, w, h));
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("icon " + std::to_string(i));
    // Where the sample puts each icon from its point.
    const float dx = icons[i].id == kRankCarIcon     ? 0.0f
                     : icons[i].id == kRankTransIcon ? testsupport::kSampleRankTransDx
                                                     : testsupport::kSampleRankAssistDx;
    const float y = 100.0f + 60.0f * float(i) +
                    (icons[i].id == kRankCarIcon     ? 0.0f
                     : icons[i].id == kRankTransIcon ? testsupport::kSampleRankTransDy
                                                     : testsupport::kSampleRankAssistDy);
    const float scale =
        icons[i].id == kRankAssistIcon ? testsupport::kSampleRankAssistScale : testsupport::kSampleRankIconScale;
    const std::vector<uint8_t> a = words(100.0f + dx, y, scale), b = words(300.0f + dx, y, scale);
    // Letters: pixels far from the label's colour (a blank screen has none of its colour either,
    // so the label's own pixels must be there too).
    const uint32_t label = testsupport::BootSetColour(61, int32_t(icons[i].id & 0xFFFF));
    auto off_label = [label](const uint8_t* p) {
      return std::abs(int(p[0]) - int(label >> 16 & 0xFF)) + std::abs(int(p[1]) - int(label >> 8 & 0xFF)) +
                 std::abs(int(p[2]) - int(label & 0xFF)) > 90;
    };
    int letters_a = 0, letters_b = 0, plain_a = 0, differ = 0;
    for (size_t p = 0; p + 3 < a.size(); p += 4) {
      letters_a += off_label(&a[p]);
      letters_b += off_label(&b[p]);
      plain_a += !off_label(&a[p]);
      differ += std::abs(int(a[p]) - int(b[p])) + std::abs(int(a[p + 1]) - int(b[p + 1])) +
                    std::abs(int(a[p + 2]) - int(b[p + 2])) > 120;
    }
    EXPECT_GT(letters_a, 6);
    EXPECT_GT(letters_b, 6);
    EXPECT_GT(plain_a, int(a.size() / 4) / 3);
    // The frame's digit tiles alone make some 14 pixels differ; "AT" against "MT" some 32.
    EXPECT_GT(differ, 20) << "the two frames' words";
  }
}

// The result screen's name entry: a time-attack result at place 0 (plate kind 0), two letters
// entered, the wheel on "E". The sample pictures carry their frame in three digit tiles below
// their labels.
TEST_F(RankingPicture, TheNameEntryShowsTheEnteredLettersTheWheelAndTheKind0Plate) {
  StartTimeAttackResult(1);
  ASSERT_EQ(rank_ctrl.new_place, 0);
  ASSERT_EQ(rank_ctrl.plate_kind, 0);
  EXPECT_EQ(uint32_t(rank_ctrl.plate_anim), RankAni(55, 1));
  ASSERT_TRUE(rankingtest::RunToNameEntryLoop());
  name_entry.chars[0] = 0;  // "A"
  name_entry.chars[1] = 2;  // "C"
  name_entry.count = 2;
  name_entry.cur = 4;  // "E": wheel frame 20
  name_entry.scroll = 0;
  Sprani_Ctrl(nullptr);
  Sprani_Disp(nullptr);
  Ranking_Disp(nullptr);
  spritetest::DrawFrame();
  Keep("ranking_name_entry.ppm");
  // A picture's frame digits: three tiles of 8 x scale from (x + 52 scale, y + 22 scale), each a
  // white figure framed in its digit's colour; the colour found most in the tile, -1 none.
  auto frame_digit = [](float x, float y, float scale, int position) {
    const float x0 = x + 52.0f * scale + 8.0f * scale * float(position), y0 = y + 22.0f * scale;
    int votes[10] = {};
    for (float dy = 0.0f; dy < 8.0f * scale; dy += 1.0f)
      for (float dx = 0.0f; dx < 8.0f * scale; dx += 1.0f) {
        const int d = DigitAt(x0 + dx, y0 + dy);
        if (d >= 0) ++votes[d];
      }
    int best = -1;
    for (int d = 0; d < 10; ++d)
      if (votes[d] > 2 && (best < 0 || votes[d] > votes[best])) best = d;
    return best;
  };
  // The letters "A" (frame 0) and "C" (frame 2) at the first two places, nothing at the third
  // (the sample moves them from their places into the gap between the list's first two rows).
  using testsupport::kSampleNameLetterDx;
  using testsupport::kSampleNameLetterDy;
  using testsupport::kSampleNameLetterScale;
  EXPECT_EQ(frame_digit(93 + kSampleNameLetterDx, 256 + kSampleNameLetterDy, kSampleNameLetterScale, 2), 0);
  EXPECT_EQ(frame_digit(213 + kSampleNameLetterDx, 256 + kSampleNameLetterDy, kSampleNameLetterScale, 2), 2);
  EXPECT_EQ(frame_digit(213 + kSampleNameLetterDx, 256 + kSampleNameLetterDy, kSampleNameLetterScale, 1), 0);
  EXPECT_EQ(frame_digit(333 + kSampleNameLetterDx, 256 + kSampleNameLetterDy, kSampleNameLetterScale, 2), -1);
  // The wheel on "E": frame 20 (moved right of the list).
  const float wheel_x = kNameWheelX + testsupport::kSampleNameWheelDx;
  const float wheel_y = kNameWheelY + testsupport::kSampleNameWheelDy;
  EXPECT_EQ(frame_digit(wheel_x, wheel_y, 1.0f, 0), 0);
  EXPECT_EQ(frame_digit(wheel_x, wheel_y, 1.0f, 1), 2);
  EXPECT_EQ(frame_digit(wheel_x, wheel_y, 1.0f, 2), 0);
  // The kind-0 plate in its loop section (frames 270 to 349) over the plates' background.
  const int hundreds = frame_digit(testsupport::kSampleRankPlateX, testsupport::kSampleRankPlateY, 1.0f, 0);
  EXPECT_TRUE(hundreds == 2 || hundreds == 3) << hundreds;
  // The background fills the screen to its edges, the wide screen's sides too: no clear colour
  // shows round the plates.
  const uint32_t back = testsupport::BootSetColour(55, 7);
  for (const auto& p : {std::pair<float, float>{-75, 5}, {715, 5}, {-75, 475}, {715, 475}, {-40, 240}, {690, 240}}) {
    const std::vector<uint8_t> c = spritetest::PixelAt(p.first, p.second);
    EXPECT_TRUE(testsupport::ColourNear(c[0], c[1], c[2], int(back >> 16 & 0xFF), int(back >> 8 & 0xFF), int(back & 0xFF), 23))
        << p.first << ", " << p.second << ": " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
  }
  Ranking_Dest(nullptr);
}

// The name entry shows what the player chooses: each entered character in large letters at its
// place, and the wheel's current character on its yellow box between its neighbours, however the
// wheel has been turned. A time-attack result at place 0, "ZAP" being entered.
TEST_F(RankingPicture, TheNameEntryShowsEachChosenLetterAndTheWheelsCharacter) {
  StartTimeAttackResult(0);
  ASSERT_EQ(rank_ctrl.new_place, 0);
  ASSERT_TRUE(rankingtest::RunToNameEntryLoop());
  struct Case {
    std::vector<int32_t> entered;  // wheel characters
    int32_t cur;
  };
  // "Z", "A" entered and the wheel on "P"; then a third letter, the wheel gone on to the end
  // mark; the digit 7 and "@" among the characters.
  const Case cases[] = {{{25, 0}, 15}, {{25, 0, 15}, kEntryEnd}, {{33, 45}, 47}};
  for (const Case& c : cases) {
    SCOPED_TRACE("wheel on " + std::to_string(c.cur));
    for (size_t i = 0; i < c.entered.size(); ++i) name_entry.chars[i] = c.entered[i];
    name_entry.count = int32_t(c.entered.size());
    name_entry.cur = c.cur;
    name_entry.scroll = 0;
    Sprani_Ctrl(nullptr);
    Sprani_Disp(nullptr);
    Ranking_Disp(nullptr);
    spritetest::DrawFrame();
    Keep("ranking_name_letters_" + std::to_string(c.cur) + ".ppm");
    // The letters (rows 0 to 21 of their picture, drawn where the sample moves them from their
    // places, at its scale).
    const float lx = testsupport::kSampleNameLetterDx, ly = testsupport::kSampleNameLetterDy;
    const float ls = testsupport::kSampleNameLetterScale;
    for (size_t i = 0; i < c.entered.size(); ++i) {
      const float x = float(input_char_pos[i][0]) + lx, y = float(input_char_pos[i][1]) + ly;
      const testsupport::SprsetTexture want = testsupport::SampleRankingIconTexture(16, c.entered[i]);
      EXPECT_GT(PictureShare(want, x, y, ls, 22), 0.9) << "letter " << i;
      // Where the character's picture and the next one's differ, the screen shows this one's (at
      // half a texel a pixel, a pixel mixes two texels: far more than the next character's would).
      const testsupport::SprsetTexture other = testsupport::SampleRankingIconTexture(16, (c.entered[i] + 1) % 47);
      EXPECT_GT(PictureShare(want, x, y, ls, 22, &other), 0.6) << "letter " << i;
      EXPECT_LT(PictureShare(other, x, y, ls, 22, &want), 0.4) << "letter " << i;
    }
    // The place after the last letter shows no letter.
    const size_t next = c.entered.size();
    const testsupport::SprsetTexture first = testsupport::SampleRankingIconTexture(16, c.entered[0]);
    EXPECT_LT(PictureShare(first, float(input_char_pos[next][0]) + lx, float(input_char_pos[next][1]) + ly, ls, 22), 0.6);
    // The wheel at its own size: the current character on the yellow box between its neighbours.
    const float wx = kNameWheelX + testsupport::kSampleNameWheelDx, wy = kNameWheelY + testsupport::kSampleNameWheelDy;
    const testsupport::SprsetTexture wheel = testsupport::SampleRankingIconTexture(15, c.cur);
    const testsupport::SprsetTexture turned = testsupport::SampleRankingIconTexture(15, c.cur + 1);
    EXPECT_GT(PictureShare(wheel, wx, wy, 1.0f, 22), 0.9);
    EXPECT_GT(PictureShare(wheel, wx, wy, 1.0f, 22, &turned), 0.8);
    EXPECT_GT(CountIn(wx + 40.0f, wy, wx + 88.0f, wy + 22.0f, Yellow), 100);
  }
  Ranking_Dest(nullptr);
}

// A stored name of any length the entry gives (one to four characters, the rest blanks, or ended
// by its zero) shows in its row: yellow letters in as many of the row's character cells (26
// pixels apart) as it has characters, none in the cells after them.
TEST_F(RankingPicture, ARowShowsANameOfEveryLengthTheEntryGives) {
  const char* const names[] = {"Q   ", "QZ  ", "QZ", "QZX ", "QZXW"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    defaultrankingdata();
    RankNode n = get_pralixmode_ranking_data(0, 0, 0);
    std::memset(n.name, 0, sizeof n.name);
    std::memcpy(n.name, name, std::strlen(name));
    set_pralixmode_ranking_data(0, 0, 0, n);
    rank_ctrl = RankCtrl();
    AttractHost host({{1, 0, 0, 0}}, 1200);
    host.Start();
    for (int f = 0; f < 120; ++f) Step(&host);
    ASSERT_EQ(rank_ctrl.page, 0);
    const RankRowLayout& l = rank_disp_frame_normal[0];
    const size_t letters = std::string(name).find_last_not_of(' ') + 1;
    for (size_t i = 0; i < 4; ++i) {
      const float x = float(l.name_x) + 26.0f * float(i);
      const int yellow = CountIn(x, float(l.name_y), x + 26.0f, float(l.name_y + 26), Yellow);
      if (i < letters) EXPECT_GT(yellow, 20) << "cell " << i;
      else EXPECT_EQ(yellow, 0) << "cell " << i;
    }
  }
}

}  // namespace
