// The file loader and the sound system brought up without the game's start-up, for tests and
// benches.
//
// The loader over a data folder: the kit's file system reading synchronously below it, a fresh
// handle heap and the loader's settings; StopLoader puts the kit back to asynchronous reads below
// the working folder (or the root given).
//
//   testsupport::StartLoader(dir_.path());
//   ...
//   testsupport::StopLoader();
//
// The sound system's pack loading as the SYSTEM mode runs it, for tests and benches that start
// sound without the mode machine: packs 0 to 8 in order, each frame up to the first that is still
// busy, then one file-loader step and the kit's service.
//
//   setenv("RACER_AUDIO", "null", 1);
//   InitSound();
//   int frames = testsupport::LoadSoundPacks();   // -1: still busy after `limit` frames
//
// Benches start it whole on the sample packs, with the kit's device failed (silent: the game's side
// is measured, not a device):
//
//   testsupport::TempDir dir;
//   testsupport::StartSilentSoundOnSamplePacks(dir);   // the packs are written into dir
#pragma once

#include <string>

namespace testsupport {

class TempDir;

void StartLoader(const std::string& root);
void StopLoader(const std::string& root = ".");

int LoadSoundPacks(int limit = 500);
void StartSilentSoundOnSamplePacks(TempDir& dir);

}  // namespace testsupport
