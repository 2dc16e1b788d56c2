// The racer program on the sample data tree with the wave-file output, as a user tries the sound:
// the nine packs load during SYSTEM, a coin during INFO plays the coin sound and the start button
// the start sound, each heard in the file at its frame (unpaced, the kit's output follows the
// frames); TEST ends the run. A pack that is missing or corrupt is named in one line and the game
// still boots. The title screen's music reaches the file at its frames and level. The selection's
// music and a race's start, where music, voices and car sounds peak together, are mixed without a
// sample at full scale.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/board_root.h"
#include "tests/e2e/racer_run.h"
#include "testsupport/adx_writer.h"
#include "testsupport/run_program.h"
#include "testsupport/sound_pack_writer.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wav_reader.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

constexpr size_t kTick = 800;  // wave frames per game frame (48 kHz, 60 frames a second)

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The modes a run's output shows it entered, in order ("SYSTEM INFO ..."), for failure messages.
std::string ModesReached(const std::string& out) {
  const std::string mark = "##MODE INIT## ";
  std::string modes;
  for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    const size_t from = at + mark.size();
    modes += (modes.empty() ? "" : " ") + out.substr(from, out.find('\n', from) - from);
  }
  return modes.empty() ? "none" : modes;
}

// The frame a picture of the run's frames was taken of ("# frame N" in its head); -1 without one.
long PictureFrame(const std::string& path) {
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
  const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 256));
  const size_t at = head.find("# frame ");
  return at == std::string::npos ? -1 : std::strtol(head.c_str() + at + 8, nullptr, 10);
}

// How a run ended, for failure messages.
std::string Ended(const testsupport::ProgramRun& run) {
  std::ostringstream s;
  s << "racer ended with status " << run.status;
  if (run.signal) s << " (signal " << run.signal << ")";
  s << " after " << run.seconds << " s; modes reached: " << ModesReached(run.out);
  return s.str();
}

class SoundE2E : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
    data_ = e2e::MakeSampleTree(dir_);
    ASSERT_FALSE(HasFailure());
    root_ = dir_.path() + "/root";
    // The notice was shown before: the boot goes straight to INFO.
    dir_.Write("root/var/tmp/warning", std::string());
  }
  testsupport::ProgramRun Run(const std::string& name, const std::string& script, const std::string& audio,
                              const std::vector<std::string>& more_env = {}) {
    const std::string path = dir_.Write(name + ".txt", script);
    std::vector<std::string> env = {"RACER_BOARD_ROOT=" + root_, "RACER_INPUT_SCRIPT=" + path, "RACER_UNPACED=1",
                                    "RACER_AUDIO=" + audio};
    env.insert(env.end(), more_env.begin(), more_env.end());
    return testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/racer", {}, env, dir_.File(name + ".log"),
                                   WholeProgramTimeLeftMs(), data_);
  }

  testsupport::TempDir dir_;
  std::string data_, root_;
};

TEST_F(SoundE2E, CoinAndStartSoundsReachTheWaveFileAtTheirFrames) {
  const std::string wave = dir_.File("run.wav");
  // A coin at frame 200, the start button held from 300 (INFO has long begun), TEST at 500.
  testsupport::ProgramRun run = Run("run", "200 0 coin1=1\n300-400 0x10\n500- 0x44\n", "wave:" + wave);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("sound pack "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("load failed"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("criAu"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("##MODE INIT## INFO\n"), std::string::npos) << run.out;

  testsupport::WavData wav;
  std::string why;
  ASSERT_TRUE(testsupport::ReadWav(wave, &wav, &why)) << why;
  ASSERT_EQ(wav.rate, 48000u);
  ASSERT_GT(wav.frames(), 500 * kTick);
  struct Heard {
    const char* what;
    int frame;  // the script's frame
    int cue;    // of pack 1
  };
  const Heard heard[] = {{"coin", 200, 0x43}, {"start", 300, 0x06}};
  size_t from = 0;
  for (const Heard& h : heard) {
    SCOPED_TRACE(h.what);
    const size_t at = testsupport::FirstSound(wav, from);
    ASSERT_LT(at, wav.frames());
    // The sound starts in the frame the game takes the input; the simulated board's polls trail
    // the script's frame count by a few per cent of the frames run (no input is ever early).
    const double frame = double(at) / kTick;
    EXPECT_GE(frame, h.frame);
    EXPECT_LE(frame, h.frame + 10.0 + h.frame / 10.0);
    const testsupport::ToneMeasure m = testsupport::MeasureTone(wav, 0, at + 480, 4800);
    EXPECT_NEAR(m.hz, testsupport::SampleCueFrequency(1, h.cue), 4.0);
    // Past the 0.12 s tone before looking for the next sound.
    from = at + 8000;
  }
}

TEST_F(SoundE2E, TheTitleScreenPlaysItsJingleThenTrackOneAtTheMusicLevel) {
  const std::string wave = dir_.File("title.wav");
  // INFO, the first ADVERTISE and TITLE run without input; TEST ends the run after TITLE's t = 480.
  testsupport::ProgramRun run = Run("title", "2700- 0x44\n", "wave:" + wave);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("##MODE INIT## TITLE\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("stream player"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("criAu"), std::string::npos) << run.out;

  testsupport::WavData wav;
  std::string why;
  ASSERT_TRUE(testsupport::ReadWav(wave, &wav, &why)) << why;
  // Nothing sounds before the title's jingle (t = 60): it is the first sound of the run.
  const size_t jingle = testsupport::FirstSound(wav);
  ASSERT_LT(jingle + 60 * kTick, wav.frames());
  const double level = std::exp(int(100 * std::log(0.9)) / 100.0);  // GetSoftwareVolumeBGM: 0.9
  const testsupport::ToneMeasure j = testsupport::MeasureTone(wav, 0, jingle + kTick, 120 * kTick);
  EXPECT_NEAR(j.hz, testsupport::SampleMusicFrequency(18), 2.0);
  EXPECT_NEAR(j.amplitude, 0.5 * level, 0.02);
  // Three seconds of it, then quiet until track 1 starts 420 frames after the jingle did.
  const size_t track = testsupport::FirstSound(wav, jingle + 185 * kTick);
  ASSERT_LT(track + 60 * kTick, wav.frames());
  EXPECT_NEAR(double(track - jingle) / kTick, 420.0, 1.5);
  const testsupport::ToneMeasure t = testsupport::MeasureTone(wav, 1, track + kTick, 60 * kTick);
  EXPECT_NEAR(t.hz, testsupport::SampleMusicFrequency(1), 2.0);
  EXPECT_NEAR(t.amplitude, 0.5 * level, 0.02);
}

TEST_F(SoundE2E, TheSelectionAndARaceStartAreMixedWithoutClipping) {
  const std::string wave = dir_.File("race.wav");
  // A coin and the start button during INFO, a car chosen, the accelerator held through the
  // countdown and the race's first seconds; TEST at frame 1500. A picture of the race's first
  // frame names the frame it began in, for the messages.
  const std::string game_picture = dir_.File("game.ppm");
  testsupport::ProgramRun run = Run("race", "60 0 coin1=1\n80-300 0x10\n" + e2e::CarChoicePresses(301, 900) +
                                                "900-1499 0 9=255\n1500- 0x44\n",
                                    "wave:" + wave, {"RACER_FRAME_SHOT=GAME+0:" + game_picture});
  const long began = PictureFrame(game_picture);
  const std::string ended =
      Ended(run) + (began < 0 ? "; the race never began" : "; the race began in frame " + std::to_string(began));
  EXPECT_EQ(run.status, 0) << ended << "\n" << run.out;
  // Without the race there is no race start to measure.
  ASSERT_NE(e2e::InOrder(run.out, e2e::ModeInits({"SELECTOR", "START", "GAME"})).back(), std::string::npos)
      << ended << "\n" << run.out;

  testsupport::WavData wav;
  std::string why;
  ASSERT_TRUE(testsupport::ReadWav(wave, &wav, &why)) << why << "; " << ended;
  ASSERT_GE(wav.frames(), 1500 * kTick) << "the wave holds " << double(wav.frames()) / kTick << " frames; " << ended;
  // What was measured, in the game's frames (a sample's frame is its position / kTick).
  const testsupport::ClipMeasure clip = testsupport::MeasureClipping(wav);
  std::ostringstream measured;
  measured << "peak " << clip.peak << " in frame " << clip.peak_frame / kTick << "; " << clip.full_scale
           << " samples at full scale in " << clip.runs << " runs";
  if (!clip.run_starts.empty()) {
    measured << ", the first starting in frames";
    for (size_t f : clip.run_starts) measured << " " << f / kTick;
  }
  measured << "; " << wav.frames() / kTick << " frames of sound; " << ended;
  EXPECT_EQ(clip.full_scale, 0u) << measured.str();
  EXPECT_GT(clip.peak, 0.5f) << "the run was all but silent: " << measured.str();
}

TEST_F(SoundE2E, AMissingOrCorruptPackIsOneLineAndTheBootGoesOn) {
  std::remove((data_ + "/data/VOICE4.csb").c_str());
  std::vector<uint8_t> auth = testsupport::ReadFileBytes(data_ + "/data/AUTH.csb");
  ASSERT_FALSE(auth.empty());
  auth.resize(auth.size() / 2);
  ASSERT_TRUE(testsupport::WriteFileBytes(data_ + "/data/AUTH.csb", auth));
  // TEST after the boot has had time for the drive boards' start-up and reached INFO.
  testsupport::ProgramRun run = Run("broken", "450- 0x44\n", "null");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Count(run.out, "sound pack data/VOICE4.csb"), 1u) << run.out;
  EXPECT_EQ(Count(run.out, "sound pack data/AUTH.csb"), 1u) << run.out;
  EXPECT_NE(run.out.find("##MODE INIT## INFO\n"), std::string::npos) << run.out;
}

}  // namespace
