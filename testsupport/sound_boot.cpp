/*
 * Sets up synchronous file reading below a chosen root and steps the sound packs' loading by hand,
 * one simulated frame at a time. The silent start writes the sample packs and fails the audio
 * device before it initialises the sound, then runs that same loop.
 */
#include "testsupport/sound_boot.h"

#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "platform/kit/adxf.h"
#include "platform/kit/cri_audio.h"
#include "render/xmtset.h"
#include "sound/sound.h"
#include "sprite/sprite.h"
#include "testsupport/sound_pack_writer.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

void StartLoader(const std::string& root) {
  kitfs::SetRootDir(root);
  kitfs::SetSyncMode(true);
  hmmInit();
  FileLoad_Init(nullptr);
}

void StopLoader(const std::string& root) {
  kitfs::SetSyncMode(false);
  kitfs::SetRootDir(root);
}

int LoadSoundPacks(int limit) {
  InitLoadSoundPack();
  for (int frame = 0; frame < limit; ++frame) {
    bool busy = false;
    // The scan stops at the first busy pack, so while pack 1 loads, pack 2 is not asked for.
    for (int p = 0; p < kSoundPacks && !busy; ++p) busy = LoadSoundPack(p) != 0;
    // Counts the frames stepped: 0 when the first scan finds nothing busy.
    if (!busy) return frame;
    SetFrameStartCpuTime();  // the loader's time slice is counted from the frame's start
    FileLoad_Ctrl(nullptr);
    SoundIdle();
  }
  return -1;
}

void StartSilentSoundOnSamplePacks(TempDir& dir) {
  for (int p = 0; p < kSamplePacks; ++p) dir.Write(SamplePackFile(p), WriteSamplePack(p));
  kitau::FailDevice(true);
  StartLoader(dir.path());
  InitModeControl();
  InitEventControl();
  FileLoadRequestCancelAll();
  InitXmtset();
  init_sprite();
  InitSound();
  LoadSoundPacks();
}

}  // namespace testsupport
