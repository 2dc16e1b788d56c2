// The racer program on the sample data tree with the wave-file output, as a player starts a game:
// a coin and the start button during INFO lead through the menu into the selection, which walks
// its steps to the end and leaves for the race start; the selection's music plays while it runs,
// and the last step's line shows what it stored. TEST ends the run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/adx_writer.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wav_reader.h"

namespace {

using e2e::InOrder;
using e2e::ModeInits;

constexpr size_t kTick = 800;  // wave frames per game frame (48 kHz, 60 frames a second)

TEST(SelectionE2E, ACoinAndTheStartButtonWalkTheSelectionToTheRaceStartWithItsMusic) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string root = dir.path() + "/root";
  mkdir(root.c_str(), 0755);
  dir.Write("root/var/tmp/warning", std::string());  // the notice was shown before: straight to INFO
  const std::string wave = dir.File("run.wav");
  const std::string script = dir.Write("select.txt", "200 0 coin1=1\n220-400 0x10\n900- 0x44\n");
  testsupport::ProgramRun run = testsupport::RunProgram(
      std::string(RACER_BIN_DIR) + "/racer", {},
      {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script, "RACER_UNPACED=1", "RACER_AUDIO=wave:" + wave},
      dir.File("select.log"), 600000, data);
  EXPECT_EQ(run.status, 0) << run.out;
  const std::vector<size_t> at = InOrder(run.out, ModeInits({"MENU", "SELECTOR", "SELEXIT", "START"}));
  ASSERT_EQ(at.size(), 4u) << run.out;
  ASSERT_NE(at.back(), std::string::npos) << run.out;
  const std::string stored =
      "Sel_Finish: car kind 0 colour 1 transmission 0 assist -1 game mode 1 course set 0 music 0 balance 1\n";
  const size_t finish = run.out.find(stored);
  EXPECT_TRUE(finish > at[1] && finish < at[2]) << run.out;
  EXPECT_EQ(run.out.find("callModePreInit:"), std::string::npos) << run.out;

  // The selection's music: stream file 16 from its first step on, at the music level.
  testsupport::WavData wav;
  std::string why;
  ASSERT_TRUE(testsupport::ReadWav(wave, &wav, &why)) << why;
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
  // It goes on into the race start: a second later it still plays. The crowd's cheer (a 1980 Hz
  // tone in the sample packs) joins it at the race start; a mean over 24 frames hides the cheer.
  ASSERT_LT(heard + 70 * kTick, wav.frames());
  EXPECT_NEAR(testsupport::MeasureToneSmoothed(wav, 0, heard + 60 * kTick, 4 * kTick, 24).hz, hz, 2.0);
}

}  // namespace
