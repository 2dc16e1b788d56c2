#include "testsupport/sound_boot.h"

#include "core/clock.h"
#include "core/file_load.h"
#include "sound/sound.h"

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

}  // namespace testsupport
