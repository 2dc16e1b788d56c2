// Cue-sheet packs: the input with its CRC made to match (so that changes reach the records behind
// it), loaded by the audio kit on its silent clock, then cues 0 to 31 played a few ticks each at
// the ends of the control and pitch ranges.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/kit/adxf.h"
#include "platform/kit/cri_audio.h"
#include "platform/kit/csb_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> pack(data, data + size);
  if (pack.size() > csb::kCrcStart) {
    const auto crc = static_cast<uint32_t>(crc32(0, pack.data() + csb::kCrcStart, uInt(pack.size() - csb::kCrcStart)));
    std::memcpy(&pack[8], &crc, 4);
  }
  constexpr int32_t kHeap = 4 << 20;
  static std::unique_ptr<uint8_t[]> block(new uint8_t[kHeap]);
  kitau::FailDevice(true);
  kitfs::SetSyncMode(true);
  CriHeap heap = criHeap_Create(block.get(), kHeap);
  const CriAuInitParamKestravon param{heap, 0, 56, 590000, {0, 0}};
  criAu_SetupInitializeParameter_KESTRAVON(&param);
  criAu_Initialize();
  CriAuCueSheet sheet = criAuCueSheet_Create(nullptr);
  criAuCueSheet_StartLoadMemory(sheet, pack.data(), static_cast<int32_t>(pack.size()));
  criAu_ExecuteMain();
  pack.clear();
  pack.shrink_to_fit();  // the kit holds its own copy from here on
  if (criAuCueSheet_GetLoadStatus(sheet) == CRIAUCUESHEET_STATUS_COMPLETE) {
    CriAuPlayer p = criAuPly_Create(nullptr);
    for (int32_t cue = 0; cue < 32; ++cue) {
      criAuPly_SetControlIcs(p, cue % 2 ? 1000 : 0);
      criAuPly_SetPitch(p, cue % 3 ? 24000 : -24000);
      criAuPly_PlayCue(p, sheet, cue);
      for (int t = 0; t < 3; ++t) criAu_ExecuteMain();
    }
  }
  criAu_Finalize();
  criHeap_Destroy(heap);
  kitau::ClearMessages();
  kitau::ClearPlayLog();
  return 0;
}
