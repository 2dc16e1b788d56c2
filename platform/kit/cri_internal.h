// Pieces of the audio kit shared between its sources; nothing outside platform/kit/ includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kit/cri_audio.h"
#include "platform/kit/csb_format.h"

namespace kitau {

// A line to stderr and to Messages().
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Heap blocks, 16-byte aligned; null when the heap has no room.
void* HeapAlloc(CriHeap heap, size_t bytes);
void HeapFree(CriHeap heap, void* p);
int64_t HeapAvailable(CriHeap heap);

// The stream player's share of the kit: its entries in the play log, and its streams added into
// `frames` stereo frames of the mix (called by the mixer, which is the streams' clock).
void LogStream(int64_t tick, int32_t player, Op op, int32_t value);
void MixStreams(float* mix, int32_t frames);
// The movie player's share (platform/kit/mwply.h): its sound added into the mix, and its
// per-frame service (called by ADXM_ExecMain).
void MixMovies(float* mix, int32_t frames);
void ServeMovies();
// The mix's limiter: `frames` stereo frames (1.0 full scale) scaled in place so that none passes
// -1 dBFS, starting from the gain the previous chunk ended with (1 at start); answers the gain
// the next chunk starts from.
float LimitMix(float* mix, int32_t frames, float gain);

// The output device (OpenAL Soft).
namespace out {
// Opens the device RACER_AUDIO names; false (with the reason) when none can be opened.
bool Open(std::string* why);
void Close();
bool IsOpen();
// Frames the device can take now to stay a few ticks ahead of what it plays.
int32_t FramesWanted();
void Submit(const int16_t* stereo, int32_t frames);
bool Drain(int32_t timeout_ms);
}  // namespace out

}  // namespace kitau
