/*
 * Runs the make_sound_pack program on a manifest written to a temporary folder, then loads the
 * resulting pack through the audio kit and plays its cues. Bad manifests go mostly straight to the
 * parser, where the message can be checked for its line number. One more goes through the program,
 * to show that it exits with 1 and leaves no pack behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/kit/cri_audio.h"
#include "testsupport/kit_audio_run.h"
#include "testsupport/sound_manifest.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wav_reader.h"

namespace {

// Only the program's path is quoted. The arguments reach the shell as they are and are split at
// blanks, so the file paths passed in must hold none.
int RunTool(const std::string& args) {
  // The build folder's path may hold blanks.
  const std::string cmd = "'" + std::string(RACER_BIN_DIR) + "/make_sound_pack' " + args + " 2>&1";
  // std::system returns an encoded wait status, and WEXITSTATUS takes the program's exit code out
  // of it.
  return WEXITSTATUS(std::system(cmd.c_str()));
}

TEST(MakeSoundPack, BuildsAPackTheKitLoadsAndPlays) {
  testsupport::TempDir dir;
  // 0.3 seconds at 32000 Hz are 9600 frames, so "loop 0 9600" in the manifest spans the whole
  // wave.
  const testsupport::SoundWave hum = testsupport::ToneWave(150, 0.3, 0.4, 32000, 2);
  dir.Write("sounds/hum.wav", testsupport::WavBytes(hum.rate, hum.channels, hum.samples));
  const std::string manifest = dir.Write("pack.txt",
                                         "# a test pack\n"
                                         "cue 0x7A loop volume 0.8\n"
                                         "  tone 440 0.25 rate 24000\n"
                                         "cue 0 interactive\n"
                                         "  wav sounds/hum.wav gain 0.9 loop 0 9600\n"
                                         "  gain-curve 0 1 600 0\n"
                                         "  tone 300 0.5\n"
                                         "  pitch-curve 0 0 1000 3000\n"
                                         "cue 3 oneshot\n"
                                         "  tone 880 0.1\n");
  ASSERT_EQ(RunTool(manifest + " " + dir.File("out.csb")), 0);

  testsupport::KitAudioRun kit;
  ASSERT_EQ(kit.started(), 0);
  CriAuCueSheet sheet = kit.Load(testsupport::ReadFileBytes(dir.File("out.csb")));
  EXPECT_EQ(criAuCueSheet_GetLoadStatus(sheet), CRIAUCUESHEET_STATUS_COMPLETE);
  CriAuPlayer p = criAuPly_Create(nullptr);
  // The ids are neither in ascending order nor consecutive, and 0 is a valid one. The same player
  // takes each cue in turn.
  for (int cue : {0x7A, 0, 3}) {
    criAuPly_PlayCue(p, sheet, cue);
    criAu_ExecuteMain();
    EXPECT_EQ(criAuPly_GetStatus(p), CRIAUPLY_STATUS_PLAYING) << cue;
  }
}

TEST(MakeSoundPack, RefusesABadManifestNamingTheLine) {
  // The number before the colon is the manifest line. A cue without layers is reported by its id
  // instead, and 0x1 clashes with 1 because ids are compared as numbers.
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"tone 440 1\n", "1: a layer before any cue"},
      {"cue 1 sometimes\n  tone 440 1\n", "1: kind is"},
      {"cue 1 oneshot\n  tone 440\n", "2: tone HZ SECONDS"},
      {"cue 1 oneshot\n  tone 440 1\n  gain-curve 0\n", "3: gain-curve needs pairs"},
      {"cue 1 oneshot\n  wav missing.wav\n", "2: "},
      {"cue 1 oneshot\n", "cue 1 has no layer"},
      {"cue 1 oneshot\n  tone 440 0.1\ncue 0x1 loop\n  tone 440 0.1\n", "3: cue 0x1 twice"},
  };
  for (const auto& c : cases) {
    testsupport::SoundPack pack;
    std::string why;
    EXPECT_FALSE(testsupport::ParseSoundManifest(c.text, ".", &pack, &why)) << c.text;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
  // The tool checks what the kit will check: curve points out of order never reach a pack.
  testsupport::TempDir dir;
  // The second curve point lies at 100, before the first at 500.
  const std::string manifest = dir.Write("bad.txt", "cue 1 interactive\n  tone 440 0.1\n  pitch-curve 500 0 100 1\n");
  EXPECT_EQ(RunTool(manifest + " " + dir.File("bad.csb")), 1);
  EXPECT_FALSE(testsupport::FileExists(dir.File("bad.csb")));
}

}  // namespace
