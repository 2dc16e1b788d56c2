// The racer program on the sample data tree with the wave-file output, as a player starts a game:
// a coin and the start button during INFO lead through the menu into the selection; at the car
// list the first car stands in the middle of the screen over the selection's background once its
// preview's delay has passed, two steps of the wheel to the right bring the third car (kind 7)
// there, and the accelerator chooses it with the decision sound. On the transmission step a shift
// up and the start button take manual, with its voice line. The selection walks its other steps to
// the end and leaves for the race start; its music plays all along, and
// the last step's line shows what it stored. TEST ends the run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/adx_writer.h"
#include "testsupport/boot_tree.h"
#include "testsupport/frame_shot_client.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/run_program.h"
#include "testsupport/sample_cars.h"
#include "testsupport/sound_pack_writer.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wav_reader.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

using e2e::InOrder;
using e2e::ModeInits;

constexpr size_t kTick = 800;  // wave frames per game frame (48 kHz, 60 frames a second)
constexpr int kW = 800, kH = 480;

using e2e::OfHue;

// The label colour's pixels in the middle of the screen.
int CarPixels(const testsupport::PpmImage& pic, int kind) {
  const testsupport::PlCarRgb c = testsupport::SampleCarLabelColour(kind);
  return testsupport::CountPixels(pic, kW / 2 - 150, kH / 2 - 120, kW / 2 + 150, kH / 2 + 120,
                                  [c](const uint8_t* p) { return OfHue(p, c); });
}

// The program's own frames until one shows car `kind` in the middle or `until` appears in the
// output; the count of its pixels in the last picture.
int AwaitCar(testsupport::RunningProgram& racer, const std::string& pic_path, int kind, const std::string& until,
             testsupport::PpmImage* pic) {
  int best = 0;
  for (int shots = 0; shots < 400 && racer.Output().find(until) == std::string::npos; ++shots) {
    if (!testsupport::ShootFrame(racer, pic_path, pic)) break;
    best = CarPixels(*pic, kind);
    if (best > 2000) break;
  }
  return best;
}

// The power of one frequency in a stretch of a channel (Goertzel), per sample.
double TonePower(const testsupport::WavData& wav, int channel, size_t first, size_t frames, double hz) {
  const double w = 2.0 * M_PI * hz / wav.rate, k = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = 0; i < frames && first + i < wav.frames(); ++i) {
    const double s = wav.At(first + i, channel) + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(frames * frames);
}

// The first game frame from `from` on whose following 0.05 s hold the tone well above the
// stretch before `from`; 0 when none does before `to`.
size_t ToneStart(const testsupport::WavData& wav, size_t from, size_t to, double hz) {
  const size_t n = 2400;
  const double quiet = TonePower(wav, 0, from > 30 * kTick ? from - 30 * kTick : 0, n, hz);
  for (size_t at = from; at + n < wav.frames() && at < to; at += kTick / 4) {
    if (TonePower(wav, 0, at, n, hz) > 20.0 * quiet + 1e-4) return at / kTick;
  }
  return 0;
}

TEST(SelectionE2E, TheCarListShowsTheCarsTheAcceleratorChoosesTheThirdAndAShiftUpTakesManual) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string root = dir.path() + "/root";
  mkdir(root.c_str(), 0755);
  dir.Write("root/var/tmp/warning", std::string());  // the notice was shown before: straight to INFO
  const std::string wave = dir.File("run.wav");
  // A coin, the start button held on INFO; the default cabinet has two seats, so the accelerator
  // names seat 0 the main driver and the start button takes one driver; two steps of the wheel well
  // after the car list is up (it opens near frame 860), the accelerator; on the transmission step a
  // shift up to manual and the start button; TEST once the race start has run a while. Unpaced:
  // the kit's frame clock makes the wave file follow the game's frames, so a sound's frame is the
  // frame the game played it in however busy the machine; the pictures are the game's own frames.
  const std::string script = dir.Write("select.txt",
                                       "200 0 coin1=1\n220-400 0x10\n650-659 0 9=255\n850-855 0x10\n"
                                       "1100-1114 0 8=90\n1200-1214 0 8=90\n"
                                       "1500-1509 0 9=255\n1760-1769 0x8000000\n1840-1845 0x10\n1900-1905 0x10\n"
                                       "2150-2155 0x10\n2350-2355 0x10\n2750- 0x44\n");
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script, "RACER_UNPACED=1",
                           "RACER_AUDIO=wave:" + wave, "RACER_FRAME_SHOT=" + dir.File("car.ppm")},
                          dir.File("select.log"), data));

  // The first car (kind 0) once its preview shows, over the selection's background.
  testsupport::PpmImage pic;
  ASSERT_TRUE(racer.WaitForOutput("Sel_Car: car kind 0 colour 1 on show\n", WholeProgramTimeLeftMs()))
      << racer.Output();
  const int first = AwaitCar(racer, dir.File("car.ppm"), 0, "Sel_Car: car kind 5", &pic);
  EXPECT_GT(first, 2000) << "kind 0's label colour in the middle";
  // The selection's screen beside it: the sample tree's labelled panels of the list, its frame,
  // the guide and the background stand on the right.
  EXPECT_GT(testsupport::CountPixels(pic, kW / 2 + 40, 0, kW, kH, [](const uint8_t* p) { return p[0] + p[1] + p[2] > 90; }),
            30000)
      << "the selection's screen beside it";
  // Two steps on: kind 7.
  ASSERT_TRUE(racer.WaitForOutput("Sel_Car: car kind 7 colour 5 on show\n", WholeProgramTimeLeftMs()))
      << racer.Output();
  const int third = AwaitCar(racer, dir.File("car.ppm"), 7, "##MODE INIT## SELEXIT", &pic);
  EXPECT_GT(third, 2000) << "kind 7's label colour in the middle";
  EXPECT_LT(CarPixels(pic, 0), 200) << "kind 0 gone";

  testsupport::ProgramRun run = racer.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(run.status, 0) << run.out;
  const std::vector<size_t> at = InOrder(run.out, ModeInits({"MENU", "SELECTOR", "SELEXIT", "START"}));
  ASSERT_EQ(at.size(), 4u) << run.out;
  ASSERT_NE(at.back(), std::string::npos) << run.out;
  const std::string stored =
      "Sel_Finish: car kind 7 colour 5 transmission 1 assist -1 game mode 1 course set 0 music 2 balance 1\n";
  const size_t finish = run.out.find(stored);
  EXPECT_TRUE(finish > at[1] && finish < at[2]) << run.out;
  EXPECT_EQ(run.out.find("callModePreInit:"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Sel_Car: car kind 7 colour 5 on show\n"), run.out.rfind("Sel_Car: car kind 7 colour 5 on show\n"));

  testsupport::WavData wav;
  std::string why;
  ASSERT_TRUE(testsupport::ReadWav(wave, &wav, &why)) << why;
  // The selection's music: stream file 16 from its first step on, at the music level.
  const double hz = testsupport::SampleMusicFrequency(16);
  size_t heard = wav.frames();
  for (size_t f = 200 * kTick; f + 4 * kTick < wav.frames(); f += kTick) {
    const testsupport::ToneMeasure m = testsupport::MeasureTone(wav, 0, f, 4 * kTick);
    if (std::fabs(m.hz - hz) < 2.0 && m.amplitude > 0.2) {
      heard = f;
      break;
    }
  }
  ASSERT_LT(heard, wav.frames()) << "no music 16 after the coin";
  // The accelerator's press at 1500: the decision sound (0x10034) in the frame the game takes it
  // (the three frames ToneStart weighs see a tone up to two frames before it starts).
  const size_t decide = ToneStart(wav, 1400 * kTick, 1600 * kTick, testsupport::SampleCueFrequency(1, 0x34));
  EXPECT_GE(decide, 1497u) << "the decision sound before the accelerator's press";
  EXPECT_LE(decide, 1510u) << "no decision sound at the accelerator's press";
  // The transmission's voice line for manual (0x6000E) with the start button at 1840, after the
  // shift up at 1760.
  const size_t manual = ToneStart(wav, 1700 * kTick, 2100 * kTick, testsupport::SampleCueFrequency(6, 0x0E));
  EXPECT_GE(manual, 1837u) << "the manual voice line before the start button";
  EXPECT_LE(manual, 1850u) << "no manual voice line at the start button";
  // The music still plays at the car list, a moment before the choice.
  EXPECT_NEAR(testsupport::MeasureToneSmoothed(wav, 0, 1450 * kTick, 4 * kTick, 24).hz, hz, 2.0);
}

// The mode list 46:28 in a picture: its label's colour at its place (design (160, 184), twice
// its size) and the frame its digit tiles show; -1 when the label is not there.
int ModeListFrame(const testsupport::PpmImage& pic) {
  constexpr int kLeft = 80;  // the 640-unit design screen stands in the middle of the 800 pixels
  const uint8_t* p = pic.At(kLeft + 40, 156);
  const uint32_t want = testsupport::BootSetColour(46, 28);
  const int r = int(want >> 16 & 0xFF), g = int(want >> 8 & 0xFF), b = int(want & 0xFF);
  if (std::abs(p[0] - r) > 24 || std::abs(p[1] - g) > 24 || std::abs(p[2] - b) > 24) return -1;
  int frame = 0;
  for (int i = 0; i < 3; ++i) {
    const uint8_t* d = pic.At(kLeft + 136 + 16 * i + 1, 204);
    const int32_t digit = testsupport::SampleDigitOfColour(d[0], d[1], d[2]);
    if (digit < 0) return -1;
    frame = frame * 10 + digit;
  }
  return frame;
}

TEST(SelectionE2E, ATimeAttackSelectionWalksEveryStepAndPreviewsTheMusicWithASilenceBetween) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string root = dir.path() + "/root";
  mkdir(root.c_str(), 0755);
  dir.Write("root/var/tmp/warning", std::string());
  const std::string wave = dir.File("run.wav");
  // The accelerator for seat 0 as main driver and the start button for one driver (the default
  // cabinet has two seats), the accelerator on the first car, the start button on the
  // transmission (automatic), two steps of the wheel to the right and the start button on the mode
  // list (time attack), the start button on the assist (level 0), one step right and the start
  // button on the music. Unpaced: the kit's frame clock makes the wave file follow the game's
  // frames exactly; the pictures are the game's own frames.
  const std::string script = dir.Write("walk.txt",
                                       "200 0 coin1=1\n220-400 0x10\n650-659 0 9=255\n850-855 0x10\n"
                                       "1500-1509 0 9=255\n1840-1845 0x10\n"
                                       "1900-1905 0x10\n2200-2214 0 8=90\n2300-2314 0 8=90\n2700-2705 0x10\n"
                                       "2850-2855 0x10\n3100-3114 0 8=90\n3300-3305 0x10\n3700- 0x44\n");
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script, "RACER_UNPACED=1",
                           "RACER_AUDIO=wave:" + wave, "RACER_FRAME_SHOT=" + dir.File("mode.ppm")},
                          dir.File("walk.log"), data));
  ASSERT_TRUE(racer.WaitForOutput("Sel_Car: car kind 0 colour 1 on show\n", WholeProgramTimeLeftMs()))
      << racer.Output();
  // Pictures until the selection ends: one of them shows the mode list idling at its third case
  // (frames 495 to 675 of 46:28: the item's idle part, from frame 60 on 210 frames an item).
  testsupport::PpmImage pic;
  int case2 = -1, shots = 0;
  for (; shots < 3000 && racer.Output().find("Sel_Finish:") == std::string::npos; ++shots) {
    if (!testsupport::ShootFrame(racer, dir.File("mode.ppm"), &pic)) break;
    const int frame = ModeListFrame(pic);
    if (frame >= 495 && frame <= 675) {
      case2 = frame;
      break;
    }
  }
  EXPECT_NE(case2, -1) << "the mode list at its third case in none of " << shots << " pictures";

  testsupport::ProgramRun run = racer.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(run.status, 0) << run.out;
  const std::vector<size_t> at = InOrder(run.out, ModeInits({"MENU", "SELECTOR", "SELEXIT", "START"}));
  ASSERT_EQ(at.size(), 4u) << run.out;
  ASSERT_NE(at.back(), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Sel_Finish: car kind 0 colour 1 transmission 0 assist 0 game mode 0 course set 0 music 0 "
                         "balance 1\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("callModePreInit:"), std::string::npos) << run.out;

  // The music step's previews: music 21 for the first entry, then a silence, then music 19.
  testsupport::WavData wav;
  std::string why;
  ASSERT_TRUE(testsupport::ReadWav(wave, &wav, &why)) << why;
  auto plays = [&](size_t f, int file) {
    const testsupport::ToneMeasure m = testsupport::MeasureTone(wav, 0, f, 4 * kTick);
    return std::fabs(m.hz - testsupport::SampleMusicFrequency(file)) < 2.0 && m.amplitude > 0.2;
  };
  // From the music step's first frame on: before it, the assist step's voices over the selection's
  // music can count as either tone.
  size_t first = 0, second = 0;
  for (size_t f = 2860 * kTick; f + 4 * kTick < wav.frames() && !first; f += kTick / 2) {
    if (plays(f, 21)) first = f;
  }
  ASSERT_NE(first, 0u) << "no music 21";
  for (size_t f = first; f + 4 * kTick < wav.frames() && !second; f += kTick / 2) {
    if (plays(f, 19)) second = f;
  }
  ASSERT_NE(second, 0u) << "no music 19 after music 21";
  // Between them 20 frames with neither (the move's sound plays there): windows of four frames,
  // which tell the two tones apart, hold neither in 17 places in a row, or more where the frames
  // ran late.
  const double hz21 = testsupport::SampleMusicFrequency(21), hz19 = testsupport::SampleMusicFrequency(19);
  const double loud21 = TonePower(wav, 0, first + 8 * kTick, 4 * kTick, hz21);
  const double loud19 = TonePower(wav, 0, second + 8 * kTick, 4 * kTick, hz19);
  size_t quiet = 0, longest = 0;
  for (size_t f = first; f < second + 8 * kTick; f += kTick) {
    const bool silent = TonePower(wav, 0, f, 4 * kTick, hz21) < 0.01 * loud21 &&
                        TonePower(wav, 0, f, 4 * kTick, hz19) < 0.01 * loud19;
    quiet = silent ? quiet + 1 : 0;
    longest = std::max(longest, quiet);
  }
  EXPECT_GE(longest, 15u) << "frames of silence between the previews";
}

}  // namespace
