/*
 * Brings the audio kit up in the constructor and down in the destructor. The output name and
 * synchronous mode are process-wide, so two runs must not overlap.
 */
#include "testsupport/kit_audio_run.h"

#include <cstdlib>

#include "platform/kit/adxf.h"

namespace testsupport {

KitAudioRun::KitAudioRun(const std::string& audio, int32_t heap_bytes) : block_(new uint8_t[heap_bytes]) {
  setenv("RACER_AUDIO", audio.c_str(), 1);
  kitfs::SetSyncMode(true);
  criHeap_Initialize();
  heap_ = criHeap_Create(block_.get(), heap_bytes);
  const CriAuInitParamKestravon param{heap_, 0, 56, 590000, {0, 0}};
  criAu_SetupInitializeParameter_KESTRAVON(&param);
  started_ = criAu_Initialize();
}

KitAudioRun::~KitAudioRun() {
  // The kit goes before its heap, and the heap before block_, the memory it was created in, which
  // is freed after this body.
  criAu_Finalize();
  criHeap_Destroy(heap_);
  kitfs::SetSyncMode(false);
  unsetenv("RACER_AUDIO");
}

CriAuCueSheet KitAudioRun::Load(const std::vector<uint8_t>& bytes) {
  CriAuCueSheet sheet = criAuCueSheet_Create(nullptr);
  criAuCueSheet_StartLoadMemory(sheet, bytes.data(), static_cast<int32_t>(bytes.size()));
  criAu_ExecuteMain();
  return sheet;
}

}  // namespace testsupport
