// A running audio kit for tests: a heap of its own, synchronous mode and the output named like
// RACER_AUDIO ("null" by default); everything is taken down again on destruction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/cri_audio.h"

namespace testsupport {

class KitAudioRun {
 public:
  explicit KitAudioRun(const std::string& audio = "null", int32_t heap_bytes = 16 << 20);
  ~KitAudioRun();
  KitAudioRun(const KitAudioRun&) = delete;
  KitAudioRun& operator=(const KitAudioRun&) = delete;

  // criAu_Initialize's result.
  int32_t started() const { return started_; }
  // A new cue sheet loaded from `bytes` (the caller's copy may go once this returns).
  CriAuCueSheet Load(const std::vector<uint8_t>& bytes);

 private:
  std::unique_ptr<uint8_t[]> block_;
  CriHeap heap_ = nullptr;
  int32_t started_ = -1;
};

}  // namespace testsupport
