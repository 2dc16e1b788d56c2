// Mounting a sample animation set in-process (see sample_animation_mount.h).
#include "testsupport/sample_animation_mount.h"

#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "platform/kit/adxf.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "testsupport/boot_tree.h"
#include "testsupport/sound_boot.h"

namespace testsupport {

bool MountSampleAnimationSet(TempDir* dir, int32_t set) {
  // A file goes out for each of the countries 0 to 2, so the set is found whichever of them the
  // loader asks for.
  for (int32_t country = 0; country < 3; ++country) dir->Write(BootAnimationPath(set, country), BootAnimationFile(set));
  testsupport::StartLoader(dir->path());
  FileLoadRequestCancelAll();
  InitXmtset();  // no model set waiting: the sprite server gets its turn
  InitSpraniset();
  Sprani_Init(nullptr);
  LoadSpraniRequestOpen(set, HMM_CS);
  // The open request only queues the load; each turn steps the frame time and the loader once. The
  // bound of 200 turns makes a set that never loads return false rather than hang the test.
  for (int i = 0; i < 200 && !LoadSpraniRequestIsDone(set); ++i) {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
  }
  return LoadSpraniRequestIsDone(set) != 0;
}

void UnmountSampleAnimationSet(int32_t set) {
  // The slots go before the set's data, so that none is left playing an animation already freed.
  sprani_delete_all();
  FreeSpraniData(set);
  FileLoadRequestCancelAll();
  testsupport::StopLoader();
}

}  // namespace testsupport
