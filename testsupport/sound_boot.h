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

namespace testsupport {

class TempDir;

int LoadSoundPacks(int limit = 500);
void StartSilentSoundOnSamplePacks(TempDir& dir);

}  // namespace testsupport
