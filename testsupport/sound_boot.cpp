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

int LoadSoundPacks(int limit) {
  InitLoadSoundPack();
  for (int frame = 0; frame < limit; ++frame) {
    bool busy = false;
    for (int p = 0; p < kSoundPacks && !busy; ++p) busy = LoadSoundPack(p) != 0;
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
  kitfs::SetRootDir(dir.path());
  kitfs::SetSyncMode(true);
  hmmInit();
  InitModeControl();
  InitEventControl();
  FileLoad_Init(nullptr);
  FileLoadRequestCancelAll();
  InitXmtset();
  init_sprite();
  InitSound();
  LoadSoundPacks();
}

}  // namespace testsupport
