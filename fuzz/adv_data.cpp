// The attract data set: the input written as "data/adv_1a_bin.gz", loaded through the file loader
// as the attract loads it, then the cursor walked over every course length of a road.
#include <cstdint>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "chara/chara.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"
#include "core/event.h"
#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "fuzz/fuzz_support.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "testsupport/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testsupport::TempDir* dir = nullptr;
  if (!dir) {
    dir = &fuzz::ProcessFolder<testsupport::TempDir>();
    kitfs::SetRootDir(dir->path());
    kitfs::SetSyncMode(true);
    hmmInit();
    FileLoad_Init(nullptr);
    InitXmtset();
    InitXstset();
    InitSpraniset();
    InitMotionSystem();
  }
  dir->Write(std::string("data/") + adv_filename[0], std::vector<uint8_t>(data, data + size));
  InitADVDataset();
  if (LoadADVRequestOpen(0)) {
    for (int f = 0; f < 400 && !LoadADVRequestIsDoneAll(); ++f) {
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
  }
  adv_data_init();
  for (int32_t len = -10; len < 2100; len += 7) {
    evwork_car[0].place.cslen = int16_t(len);
    adv_data_ctrl();
    if (const AdvDataSection* s = adv_get_adv_data()) {
      volatile uint8_t sink = s->data[63];
      (void)sink;
    }
  }
  FreeADVDataAll();
  FileLoadRequestCancelAll();
  return 0;
}
