// Input scripts: the frame-range format, which line wins, and refused lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/input_script.h"
#include "testsupport/temp_dir.h"

namespace {

using platform::InputFrame;
using platform::InputScript;

// At gathers a frame from the lines that cover it. Frame 200 is in both 120-299 and 200-210: the
// later line gives the switch word 0x14 and 8=12, while channel 9, which it does not name, keeps
// 255. Frames in no line, such as 301, are all zero.
TEST(InputScriptTest, FramesGetTheSwitchesAndVolumesOfTheirLines) {
  InputScript s;
  std::string error;
  ASSERT_TRUE(s.Parse("# boot\n"
                      "0-119     0\n"
                      "\n"
                      "120-299   0x10   9=255  8=-40   # start held, throttle\n"
                      "200-210   0x14   8=12\n"
                      "300       0x44\n"
                      "400-      16     10=0x80\n",
                      &error))
      << error;
  struct Case {
    uint32_t frame;
    uint32_t switches;
    int v8, v9, v10;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},        {119, 0, 0, 0, 0},     {120, 0x10, -40, 255, 0},
      {199, 0x10, -40, 255, 0}, {200, 0x14, 12, 255, 0},  // later line wins, per channel
      {210, 0x14, 12, 255, 0}, {211, 0x10, -40, 255, 0}, {299, 0x10, -40, 255, 0},
      {300, 0x44, 0, 0, 0},   {301, 0, 0, 0, 0},     {400, 16, 0, 0, 128},
      {4000000000u, 16, 0, 0, 128},
  };
  for (const Case& c : cases) {
    InputFrame f = s.At(c.frame);
    EXPECT_EQ(f.switches, c.switches) << "frame " << c.frame;
    EXPECT_EQ(f.volume[8], c.v8) << "frame " << c.frame;
    EXPECT_EQ(f.volume[9], c.v9) << "frame " << c.frame;
    EXPECT_EQ(f.volume[10], c.v10) << "frame " << c.frame;
  }
  // The line "400-" is open-ended, so the last frame is the end marker. It covers frame 4000000000
  // too, which would not fit a signed 32-bit number.
  EXPECT_EQ(s.LastFrame(), platform::kInputFrameEnd);
}

TEST(InputScriptTest, TheMotionUnitsSwitchesComeFromTheLastLineThatNamesThem) {
  InputScript s;
  std::string error;
  ASSERT_TRUE(s.Parse("0-99 0 tower=2\n"
                      "10-19 0x10\n"
                      "20-29 0 tower=5 mstop=1\n"
                      "30 0 tower=0\n",
                      &error))
      << error;
  const struct {
    uint32_t frame, towers;
    bool stop;
  } cases[] = {{0, 2, false}, {15, 2, false}, {25, 5, true}, {30, 0, false}, {31, 2, false}, {100, 0, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(s.At(c.frame).towers, c.towers) << c.frame;
    EXPECT_EQ(s.At(c.frame).motion_stop, c.stop) << c.frame;
  }
  EXPECT_EQ(s.At(15).switches, 0x10u);
}

TEST(InputScriptTest, BadLinesAreRefusedWithTheirNumberAndNothingIsKept) {
  // 0x100000000 is one more than a 32-bit switch word holds. In the second row the first line is
  // good, and still the whole text is refused.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"abc 0\n", "line 1: bad frame"},
      {"0 0\n10-5 1\n", "line 2: bad frame range"},
      {"-5 1\n", "line 1: bad frame"},
      {"5\n", "line 1: switch word missing"},
      {"5 0x1g\n", "line 1: bad switch word"},
      {"5 -1\n", "line 1: bad switch word"},
      {"5 0x100000000\n", "line 1: bad switch word"},
      {"5 0 9\n", "line 1: bad volume"},
      {"5 0 9=40000\n", "line 1: bad volume"},
      {"5 0 16=1\n", "line 1: channel 16 out of range"},
      {"5 0 x=1\n", "line 1: bad volume"},
      {"99999999999 0\n", "line 1: bad frame"},
      {"5 0 tower=16\n", "line 1: bad unit switch"},
      {"5 0 mstop=2\n", "line 1: bad unit switch"},
      {"5 0 tower=-1\n", "line 1: bad unit switch"},
  };
  for (const auto& c : cases) {
    InputScript s;
    // This script has to survive the refused one, so a parse may replace the old lines only once
    // the whole text has passed.
    ASSERT_TRUE(s.Parse("0-9 0x44\n", nullptr));
    std::string error;
    EXPECT_FALSE(s.Parse(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    EXPECT_EQ(s.At(5).switches, 0x44u) << "the previous script stays";
  }
  InputScript s;
  std::string error;
  EXPECT_FALSE(s.Parse(std::string(5000, '1') + " 0\n", &error));
  EXPECT_NE(error.find("too long"), std::string::npos);
  // A leading zero is decimal, not octal.
  ASSERT_TRUE(s.Parse("010 010\n", nullptr));
  // Automatic base detection would read 010 as 8 and put the switches on frame 8.
  EXPECT_EQ(s.At(10).switches, 10u);
}

// Coins of all lines that start on one frame are dropped together; a long script must not wrap
// their sum, so more than the I/O board's counter holds (16383) is refused with the line.
TEST(InputScriptTest, CoinsOfOneFrameAreRefusedPastTheBoardsCounter) {
  std::string full;
  // 64 lines of 255 make 16320, and the 63 added below reach 16383 exactly.
  for (int i = 0; i < 64; ++i) full += "5 0 coin1=255\n";
  full += "5 0 coin1=63 coin2=255\n";
  InputScript s;
  std::string error;
  ASSERT_TRUE(s.Parse(full, &error)) << error;
  EXPECT_EQ(s.At(5).coins[0], 16383);
  EXPECT_EQ(s.At(5).coins[1], 255);

  std::string one_line = "7 0";
  // 65 times 255 is 16575, so the limit holds within one line as well as across lines.
  for (int i = 0; i < 65; ++i) one_line += " coin2=255";
  // The full text has 65 lines, so the added one is number 66. Its coins count on frame 5, where
  // its range starts.
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {full + "5-9 0 coin1=1\n", "line 66: more than 16383 coins in slot 1 on frame 5"},
      {one_line + "\n", "line 1: more than 16383 coins in slot 2"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(s.Parse(c.text, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Other frames count apart.
  ASSERT_TRUE(s.Parse(full + "6 0 coin1=255\n", &error)) << error;
  EXPECT_EQ(s.At(6).coins[0], 255);
}

TEST(InputScriptTest, ScriptNamedByTheEnvironmentIsLoadedOnce) {
  testsupport::TempDir dir;
  std::string path = dir.Write("in.txt", std::string("3 0x44\n"));
  setenv("RACER_INPUT_SCRIPT", path.c_str(), 1);
  // A loaded script is kept until the reset, so each change of the variable needs one before the
  // next read.
  platform::ResetInputScriptFromEnv();
  const InputScript* s = platform::InputScriptFromEnv();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->At(3).switches, 0x44u);
  EXPECT_EQ(s->LastFrame(), 3u);

  setenv("RACER_INPUT_SCRIPT", dir.File("missing.txt").c_str(), 1);
  platform::ResetInputScriptFromEnv();
  testing::internal::CaptureStdout();
  EXPECT_EQ(platform::InputScriptFromEnv(), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("cannot open"), std::string::npos);
  unsetenv("RACER_INPUT_SCRIPT");
  platform::ResetInputScriptFromEnv();
  EXPECT_EQ(platform::InputScriptFromEnv(), nullptr);
}

TEST(InputScriptTest, KeyboardSwitchesSetAndClearBits) {
  // The keyboard state outlives a test; taking it once drops presses left from earlier.
  platform::KeyboardTakeSwitches();
  platform::KeyboardSetSwitch(0x44, true);
  platform::KeyboardSetSwitch(0x10, true);
  platform::KeyboardSetSwitch(0x44, false);
  // TEST was let go before anyone took the word: its press still counts, once.
  EXPECT_EQ(platform::KeyboardSwitches(), 0x54u);
  EXPECT_EQ(platform::KeyboardTakeSwitches(), 0x54u);
  EXPECT_EQ(platform::KeyboardTakeSwitches(), 0x10u);
  platform::KeyboardSetSwitch(0x10, false);
  EXPECT_EQ(platform::KeyboardTakeSwitches(), 0u);
  EXPECT_EQ(platform::KeyboardSwitches(), 0u);
}

}  // namespace
