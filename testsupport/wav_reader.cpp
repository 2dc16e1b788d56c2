/*
 * Writes and reads 16-bit PCM waves and measures what they hold: tone level and pitch, the first
 * sound, and clipping. ReadWav fills a WavData with samples scaled to -1 to 1, which the measuring
 * functions take by frame and channel.
 */
#include "testsupport/wav_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "testsupport/byte_builder.h"
#include "testsupport/temp_dir.h"

namespace testsupport {
namespace {

// memcpy allows unaligned offsets and keeps the host's byte order; the caller checks that the
// bytes exist.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  uint16_t v;
  std::memcpy(&v, &b[at], 2);
  return v;
}

}  // namespace

std::vector<uint8_t> WavBytes(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
  ByteBuilder b;
  const auto data = static_cast<uint32_t>(samples.size() * 2);
  // The RIFF size counts what follows it: 4 for "WAVE", 24 for the format chunk and 8 for the data
  // header make 36, plus the samples.
  b.Str("RIFF").U32(36 + data).Str("WAVE").Str("fmt ").U32(16).U16(1).U16(channels).U32(rate);
  b.U32(rate * channels * 2).U16(static_cast<uint16_t>(channels * 2)).U16(16).Str("data").U32(data);
  b.Raw(samples.data(), data);
  return b.bytes();
}

bool ReadWav(const std::string& path, WavData* out, std::string* why) {
  const std::vector<uint8_t> b = ReadFileBytes(path);
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0) {
    *why = path + ": not a RIFF wave";
    return false;
  }
  bool have_fmt = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t bytes = U32(b, at + 4);
    const size_t body = at + 8;
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && body + 16 <= b.size()) {
      const uint16_t format = U16(b, body);
      out->channels = U16(b, body + 2);
      out->rate = U32(b, body + 4);
      const uint16_t bits = U16(b, body + 14);
      // 0xFFFE is the extensible format tag. Refusing zero channels also protects the division by
      // channels below.
      if ((format != 1 && format != 0xFFFE) || bits != 16 || out->channels == 0) {
        *why = path + ": not 16-bit PCM";
        return false;
      }
      have_fmt = true;
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      if (!have_fmt) break;
      // The writer fills in the size when it closes the file.
      const size_t avail = b.size() - body;
      const size_t n = (bytes == 0 || bytes > avail) ? avail : bytes;
      // Rounds down to whole frames: 10 bytes of stereo hold 5 samples, of which 4 are kept.
      const size_t count = n / 2 / out->channels * out->channels;
      out->samples.resize(count);
      for (size_t i = 0; i < count; ++i)
        out->samples[i] = static_cast<int16_t>(U16(b, body + 2 * i)) / 32768.0f;
      return true;
    }
    if (bytes > b.size() - body) break;
    // RIFF chunks are padded to an even length, so an odd size skips one more byte.
    at = body + bytes + (bytes & 1);
  }
  *why = path + ": no format or data chunk";
  return false;
}

ToneMeasure MeasureTone(const WavData& wav, int channel, size_t first, size_t frames) {
  ToneMeasure m;
  if (first >= wav.frames() || channel >= wav.channels) return m;
  const size_t end = std::min(wav.frames(), first + frames);
  double sum = 0, first_cross = -1, last_cross = -1;
  int crossings = 0;
  for (size_t i = first; i < end; ++i) {
    const double s = wav.At(i, channel);
    sum += s * s;
    if (i > first) {
      const double p = wav.At(i - 1, channel);
      if (p < 0 && s >= 0) {
        // Places the upward zero crossing between frames by a straight line: from -0.1 to 0.3 it
        // falls a quarter of the way.
        const double t = static_cast<double>(i - 1) + p / (p - s);
        if (first_cross < 0)
          first_cross = t;
        else
          ++crossings;
        last_cross = t;
      }
    }
  }
  // A sine's mean square is half its squared amplitude, hence the factor 2.
  m.amplitude = std::sqrt(2.0 * sum / static_cast<double>(end - first));
  // The first crossing only starts the count, so `crossings` is the number of whole periods: 44
  // over 4800 frames at 48000 Hz give 440 Hz.
  if (crossings > 0) m.hz = crossings * wav.rate / (last_cross - first_cross);
  return m;
}

ToneMeasure MeasureToneSmoothed(const WavData& wav, int channel, size_t first, size_t frames, size_t smooth) {
  if (first >= wav.frames() || channel >= wav.channels || smooth == 0) return ToneMeasure{};
  const size_t end = std::min(wav.frames(), first + frames);
  WavData mean;
  mean.rate = wav.rate;
  mean.channels = 1;
  double sum = 0;
  for (size_t i = first; i < end; ++i) {
    sum += wav.At(i, channel);
    // Keeps a running sum of the last `smooth` frames. Means are stored once the window is full,
    // so a range shorter than the window yields none.
    if (i >= first + smooth) sum -= wav.At(i - smooth, channel);
    if (i + 1 >= first + smooth) mean.samples.push_back(float(sum / double(smooth)));
  }
  return MeasureTone(mean, 0, 0, mean.frames());
}

size_t FirstSound(const WavData& wav, size_t from, float threshold) {
  for (size_t i = from; i < wav.frames(); ++i)
    for (int c = 0; c < wav.channels; ++c)
      if (std::fabs(wav.At(i, c)) > threshold) return i;
  return wav.frames();
}

ClipMeasure MeasureClipping(const WavData& wav) {
  ClipMeasure m;
  for (int c = 0; c < wav.channels; ++c) {
    bool in_run = false;
    size_t kept = 0;  // this channel's run starts kept: its first ones are the only candidates
    for (size_t f = 0; f < wav.frames(); ++f) {
      const float v = std::fabs(wav.At(f, c));
      if (v > m.peak) {
        m.peak = v;
        m.peak_frame = f;
      }
      // 32767 is the highest positive sample; -32768 reads as 1.0 and counts too.
      const bool full = v >= 32767.0f / 32768.0f;
      m.full_scale += full ? 1 : 0;
      if (full && !in_run) {
        ++m.runs;
        if (kept++ < ClipMeasure::kMaxRunStarts) m.run_starts.push_back(f);
      }
      in_run = full;
    }
  }
  // The earliest runs of either channel.
  std::sort(m.run_starts.begin(), m.run_starts.end());
  if (m.run_starts.size() > ClipMeasure::kMaxRunStarts) m.run_starts.resize(ClipMeasure::kMaxRunStarts);
  return m;
}

}  // namespace testsupport
