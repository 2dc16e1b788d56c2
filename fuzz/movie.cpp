// Movie files: the input as "data/fuzz.sfd", played by the kit's movie player a service at a time
// (synchronous mode, sound mixed into a null output) until it ends or fails, with every shown frame
// converted to RGBA.
// Input: one movie file.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/kit/adxf.h"
#include "platform/kit/adxt.h"
#include "platform/kit/mwply.h"
#include "testsupport/kit_audio_run.h"

namespace {

// The kit and its movie player, started once and taken down at exit (the kit's threads must be
// joined before the process ends).
struct MovieKit {
  testsupport::KitAudioRun audio{"null"};
  MovieKit() {
    const MwsfdInitSfdPrm init{59.94f, 1, 1, 0};
    mwPlyInitSfdFx(&init);
  }
  ~MovieKit() { mwPlyFinishSfdFx(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MovieKit kit;
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  tree.Write("data/fuzz.sfd", std::vector<uint8_t>(data, data + size));
  kitfs::SetRootDir(tree.root());
  kitfs::SetSyncMode(true);

  MwsfdCrePrm c{1, 12000000, 800, 480, 3, 1, nullptr, 0, 0, 0};
  std::vector<uint8_t> work(size_t(mwPlyCalcWorkCprmSfd(&c)));
  c.work = work.data();
  c.wksize = int32_t(work.size());
  MWPLY p = mwPlyCreateSofdec(&c);
  if (!p) return 0;
  mwPlyStartFname(p, "data/fuzz.sfd");
  std::vector<uint8_t> rgba;
  for (int service = 0; service < 600; ++service) {
    criAu_ExecuteMain();
    ADXM_ExecMain();
    const int32_t stat = mwPlyGetStat(p);
    if (stat == MWE_PLY_STAT_PLAYEND || stat == MWE_PLY_STAT_ERROR) break;
    MwsfdFrmObj f;
    mwPlyGetCurFrm(p, &f);
    if (f.bufadr && f.width > 0 && f.height > 0 && service % 8 == 0) {
      rgba.resize(size_t(f.width) * size_t(f.height) * 4);
      mwPlyFxSetOutBufPitchHeight(p, f.width * 4, f.height);
      mwPlyFxCnvFrmRgba8888(p, &f, rgba.data());
    }
    mwPlyRelCurFrm(p, &f);
  }
  mwPlyStop(p);
  mwPlyDestroy(p);
  return 0;
}
