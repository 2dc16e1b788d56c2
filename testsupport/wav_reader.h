// Reads the kit's wave-file output and measures the tones in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct WavData {
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<float> samples;  // interleaved, -1 to 1
  size_t frames() const { return channels ? samples.size() / channels : 0; }
  float At(size_t frame, int channel) const { return samples[frame * channels + channel]; }
};

// A plain 16-bit PCM wave of the given frames (interleaved samples).
std::vector<uint8_t> WavBytes(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples);

// 16-bit PCM (plain or extensible format). A data chunk whose size was never written (a run killed
// before the writer closed the file) is taken to run to the end of the file. False with the
// reason when the file is not such a wave.
bool ReadWav(const std::string& path, WavData* out, std::string* why);

struct ToneMeasure {
  double hz = 0;         // from the upward zero crossings
  double amplitude = 0;  // peak amplitude of a sine with the window's RMS
};
ToneMeasure MeasureTone(const WavData& wav, int channel, size_t first, size_t frames);
// The same after a running mean over `smooth` frames (a low-pass whose first null lies at
// rate / smooth: 24 frames at 48 kHz silence a 2 kHz tone and leave a few hundred hertz).
ToneMeasure MeasureToneSmoothed(const WavData& wav, int channel, size_t first, size_t frames, size_t smooth);

// The first frame at or after `from` where any channel's magnitude exceeds `threshold`; frames()
// when there is none.
size_t FirstSound(const WavData& wav, size_t from = 0, float threshold = 0.01f);

// Clipping: the largest magnitude of any sample (1 is full scale) and the frame it is in, and the
// samples at full scale (16-bit 32767 or -32768 and beyond) with the runs they form, counted
// channel by channel; the frames the first runs start at (kMaxRunStarts at most, in order).
struct ClipMeasure {
  static constexpr size_t kMaxRunStarts = 8;
  float peak = 0;
  size_t peak_frame = 0;
  size_t full_scale = 0;
  size_t runs = 0;
  std::vector<size_t> run_starts;
};
ClipMeasure MeasureClipping(const WavData& wav);

}  // namespace testsupport
