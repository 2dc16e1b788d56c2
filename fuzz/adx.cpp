// Music files: the input as an ADX file below the kit's root, played by a stream player of the kit
// in synchronous mode on its silent clock until it ends or fails (a few seconds of frames at most).
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/kit/adxf.h"
#include "platform/kit/adxt.h"
#include "platform/kit/cri_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Write("data/fuzz.adx", std::vector<uint8_t>(data, data + size));
  kitfs::SetRootDir(tree.root());
  kitfs::SetSyncMode(true);
  kitau::FailDevice(true);
  constexpr int32_t kHeap = 1 << 20;
  static std::unique_ptr<uint8_t[]> block(new uint8_t[kHeap]);
  CriHeap heap = criHeap_Create(block.get(), kHeap);
  const CriAuInitParamKestravon param{heap, 0, 56, 590000, {0, 0}};
  criAu_SetupInitializeParameter_KESTRAVON(&param);
  criAu_Initialize();
  ADXLINUX_SetupSound(nullptr);
  ADXT_Init();
  static std::vector<uint8_t> work(252388);
  ADXT player = ADXT_Create(2, work.data(), static_cast<int32_t>(work.size()));
  ADXT_SetReloadSct(player, ADXT_GetIbufSizeSct(player) - 2);
  ADXT_StartFname(player, "data/fuzz.adx");
  for (int frame = 0; frame < 600; ++frame) {
    criAu_ExecuteMain();
    ADXM_ExecMain();
    const int32_t stat = ADXT_GetStat(player);
    if (stat == ADXT_STAT_ENDED || stat == ADXT_STAT_ERROR) break;
    ADXT_GetIbufRemainTime(player);
  }
  ADXT_Finish();
  ADXLINUX_ShutdownSound();
  criAu_Finalize();
  criHeap_Destroy(heap);
  kitau::ClearMessages();
  kitau::ClearPlayLog();
  return 0;
}
