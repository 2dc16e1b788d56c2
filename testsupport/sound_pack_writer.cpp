/*
 * Serialises a SoundPack into one csb block, and can damage that block in a chosen way for tests.
 * The layout runs header, cue table, each cue's layers and curves, wave table, then samples;
 * offsets are written as zero and patched once their target's place is known. The size goes in
 * after the last padding and the CRC after that, since it covers patched bytes. The broken forms
 * reuse the same writer and find their targets through the offsets it recorded. The last part
 * builds sample packs of tones whose frequency identifies the cue.
 */
#include "testsupport/sound_pack_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/kit/csb_format.h"
#include "testsupport/byte_builder.h"

namespace testsupport {
namespace {

using namespace csb;

// Where the writer put things, for the broken forms.
struct Layout {
  uint32_t cue_table = 0;
  uint32_t wave_table = 0;
  std::vector<uint32_t> curves;  // offsets of every curve written
};

uint32_t At(const ByteBuilder& b) { return static_cast<uint32_t>(b.size()); }

// Stores the checksum of everything from kCrcStart on at offset 8. It must run after the last
// change to the covered bytes, or the stored value no longer matches.
void SealCrc(std::vector<uint8_t>& bytes) {
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, bytes.data() + kCrcStart, static_cast<uInt>(bytes.size() - kCrcStart)));
  std::memcpy(&bytes[8], &crc, 4);
}

std::vector<uint8_t> Write(const SoundPack& in, Layout* layout) {
  std::vector<SoundCue> cues = in.cues;
  // Sorts a copy, so the caller's pack keeps its order; cues with equal numbers stay in the order
  // they were added.
  std::stable_sort(cues.begin(), cues.end(), [](const SoundCue& a, const SoundCue& b) { return a.number < b.number; });
  ByteBuilder b;
  // Eight 4-byte fields, 32 bytes in all: magic, version, CRC at 8, size at 12, cue count at 16,
  // cue table at 20, wave count at 24, wave table at 28. The cue table offset is given as
  // sizeof(CsbHeader), so that struct must match what is written here.
  b.Str(std::string(kMagic, 4)).U32(kVersion).U32(0).U32(0);
  b.U32(static_cast<uint32_t>(cues.size())).U32(sizeof(CsbHeader));
  b.U32(static_cast<uint32_t>(in.waves.size())).U32(0);
  layout->cue_table = At(b);
  std::vector<size_t> layer_field;
  for (const SoundCue& c : cues) {
    // A cue record is 16 bytes, with the offset of its layers at +8.
    b.U16(c.number).U8(c.kind).U8(static_cast<uint8_t>(c.layers.size())).F32(c.volume);
    layer_field.push_back(b.size());
    b.U32(0).U32(0);
  }
  for (size_t i = 0; i < cues.size(); ++i) {
    b.PatchU32(layer_field[i], At(b));
    std::vector<size_t> curve_fields;
    // A cue's layer records must lie side by side, so its curves wait for a second loop. Each
    // record is 20 bytes, with the gain curve offset at +12 and the pitch curve offset at +16.
    for (const SoundLayer& l : cues[i].layers) {
      b.U32(l.wave).F32(l.gain).U16(static_cast<uint16_t>(l.gain_curve.size()));
      b.U16(static_cast<uint16_t>(l.pitch_curve.size()));
      curve_fields.push_back(b.size());
      b.U32(0).U32(0);
    }
    for (size_t l = 0; l < cues[i].layers.size(); ++l) {
      const SoundLayer& layer = cues[i].layers[l];
      const std::vector<SoundPoint>* curves[2] = {&layer.gain_curve, &layer.pitch_curve};
      for (int k = 0; k < 2; ++k) {
        // An empty curve keeps count 0 and offset 0.
        if (curves[k]->empty()) continue;
        b.PatchU32(curve_fields[l] + 4 * k, At(b));
        layout->curves.push_back(At(b));
        for (const SoundPoint& p : *curves[k]) b.F32(p.control).F32(p.value);
      }
    }
  }
  layout->wave_table = At(b);
  b.PatchU32(28, layout->wave_table);
  std::vector<size_t> data_field;
  for (const SoundWave& w : in.waves) {
    b.U32(w.rate).U16(w.channels).U16(16);
    data_field.push_back(b.size());
    // Counts frames, not samples: 960 samples on 2 channels are 480 frames. The max avoids
    // dividing by zero when channels is 0.
    b.U32(0).U32(static_cast<uint32_t>(w.samples.size() / std::max<uint16_t>(1, w.channels)));
    b.U32(w.loop_start).U32(w.loop_end);
  }
  for (size_t i = 0; i < in.waves.size(); ++i) {
    // Three mono samples take 6 bytes, so the next wave starts after 2 bytes of padding.
    b.Align(4);
    b.PatchU32(data_field[i], At(b));
    b.Raw(in.waves[i].samples.data(), in.waves[i].samples.size() * 2);
  }
  b.Align(4);
  b.PatchU32(12, At(b));
  std::vector<uint8_t> bytes = b.bytes();
  SealCrc(bytes);
  return bytes;
}

// Checking the last of the four bytes with at() makes an offset past the end throw instead of
// writing outside the block.
void Put32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t v) { std::memcpy(&bytes.at(at + 3) - 3, &v, 4); }
uint32_t Get32(const std::vector<uint8_t>& bytes, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, &bytes.at(at + 3) - 3, 4);
  return v;
}

}  // namespace

SoundWave ToneWave(double hz, double seconds, double amplitude, uint32_t rate, uint16_t channels) {
  SoundWave w;
  w.rate = rate;
  w.channels = channels;
  // Rounds to whole frames: 0.12 s at 16000 is 1920.
  const auto frames = static_cast<size_t>(std::lround(seconds * rate));
  w.samples.resize(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    // The phase comes from the frame index rather than a running sum, so rounding errors do not
    // build up.
    const double s = std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate) * amplitude * 32767.0;
    for (uint16_t c = 0; c < channels; ++c) w.samples[i * channels + c] = static_cast<int16_t>(std::lround(s));
  }
  return w;
}

// The returned reference points into `cues`; adding another cue may move the vector and invalidate
// it.
SoundCue& SoundPack::AddCue(uint16_t number, uint8_t kind, const SoundWave& wave, float volume) {
  waves.push_back(wave);
  SoundCue c;
  c.number = number;
  c.kind = kind;
  c.volume = volume;
  SoundLayer l;
  l.wave = static_cast<uint32_t>(waves.size() - 1);
  c.layers.push_back(l);
  cues.push_back(c);
  return cues.back();
}

std::vector<uint8_t> WriteSoundPack(const SoundPack& pack) {
  Layout layout;
  return Write(pack, &layout);
}

std::vector<uint8_t> WriteBrokenSoundPack(const SoundPack& pack, SoundPackFault fault) {
  Layout l;
  std::vector<uint8_t> bytes = Write(pack, &l);
  const auto size = static_cast<uint32_t>(bytes.size());
  const uint32_t wave0 = l.wave_table, wave1 = l.wave_table + sizeof(CsbWave);
  switch (fault) {
    // The cases that return at once skip the new CRC: these bytes lie outside it, or the mismatch
    // or short length is the fault itself.
    case SoundPackFault::kBadMagic: bytes[0] = 'X'; return bytes;
    case SoundPackFault::kOtherVersion: Put32(bytes, 4, kVersion + 1); return bytes;
    case SoundPackFault::kBadCrc: bytes[size - 1] ^= 0x5A; return bytes;
    case SoundPackFault::kTruncated: bytes.resize(size / 2); return bytes;
    // A 16-byte cue record cannot fit in the last 8 bytes.
    case SoundPackFault::kCueTablePastEnd: Put32(bytes, 20, size - 8); break;
    case SoundPackFault::kWaveDataPastEnd: Put32(bytes, wave0 + 8, size - 2); break;
    case SoundPackFault::kOverlap: Put32(bytes, wave1 + 8, Get32(bytes, wave0 + 8)); break;
    case SoundPackFault::kRateZero: Put32(bytes, wave0, 0); break;
    case SoundPackFault::kCueCountBeyond: Put32(bytes, 16, 0x7FFFFFFF); break;
    case SoundPackFault::kWaveCountBeyond: Put32(bytes, 24, 0xFFFFFFFF); break;
    case SoundPackFault::kLayerWaveIndex: {
      const uint32_t layer0 = Get32(bytes, l.cue_table + 8);
      // The wave count is one past the last valid index: with two waves, the layer asks for wave
      // 2.
      Put32(bytes, layer0, Get32(bytes, 24));
      break;
    }
    case SoundPackFault::kCurveUnordered:
      if (!l.curves.empty()) {
        // Two points with the same control value.
        const uint32_t first = Get32(bytes, l.curves[0]);
        // Points are 8 bytes, so +8 is the second point's control; the first curve needs at least
        // two points.
        Put32(bytes, l.curves[0] + 8, first);
      }
      break;
  }
  // A matching CRC lets a reader get past the checksum to the field that was broken.
  SealCrc(bytes);
  return bytes;
}

// ---- the sample data tree's nine packs ----------------------------------------------------------

namespace {

const char* const kPackFiles[kSamplePacks] = {"data/Pack0.csb",  "data/Pack1.csb",  "data/Pack2.csb",
                                              "data/VOICE1.csb", "data/VOICE3.csb", "data/VOICE4.csb",
                                              "data/VOICE5.csb", "data/AUTH.csb",   "data/VOICENEW.csb"};
// The highest cue the game names in each pack.
// (VOICE3 up to the versus heroine's voices, VOICE4 up to the drivers' voices.)
const int kLastCue[kSamplePacks] = {5, 0xB2, 1, 0x4B, 0x67, 0x17, 0x71, 0x12, 7};
// Looping effects of pack 1 that the game stops with a second code.
const int kStoppedLoops[] = {0x71, 0x7A, 0x7E, 0x85, 0x8C, 0x9F};

constexpr uint32_t kSampleRate = 16000;
constexpr double kToneSeconds = 0.12;

bool ChannelCue(int pack, int cue) {
  return (pack == 0 && cue <= 5) || (pack == 1 && cue >= 0xA5 && cue <= 0xB2) || (pack == 2 && cue <= 1);
}

}  // namespace

const char* SamplePackFile(int pack) { return pack >= 0 && pack < kSamplePacks ? kPackFiles[pack] : ""; }

// The -1 for an unknown pack makes WriteSamplePack's loop run zero times, giving a pack without
// cues.
int SamplePackLastCue(int pack) { return pack >= 0 && pack < kSamplePacks ? kLastCue[pack] : -1; }

double SampleCueFrequency(int pack, int cue) {
  if (pack < 0 || pack >= kSamplePacks || cue < 0 || cue > kLastCue[pack]) return 0;
  int index = cue;
  // Numbers cues across packs. Pack 0 has 6 cues, so pack 1 cue 0 has index 6 and plays 260 Hz.
  // Raising an entry of kLastCue shifts the tones of the packs after it. The highest index now is
  // 531, or 5510 Hz, below half of kSampleRate.
  for (int p = 0; p < pack; ++p) index += kLastCue[p] + 1;
  return 200.0 + 10.0 * index;
}

uint8_t SampleCueKind(int pack, int cue) {
  if (ChannelCue(pack, cue)) return kInteractive;
  if (pack == 1 && std::find(std::begin(kStoppedLoops), std::end(kStoppedLoops), cue) != std::end(kStoppedLoops))
    return kLoop;
  return kOneShot;
}

std::vector<uint8_t> WriteSamplePack(int pack) {
  SoundPack p;
  for (int cue = 0; cue <= SamplePackLastCue(pack); ++cue) {
    const double hz = SampleCueFrequency(pack, cue);
    // Whole cycles, so a looping tone joins without a click.
    const double cycles = std::max(1.0, std::round(hz * kToneSeconds));
    SoundCue& c = p.AddCue(static_cast<uint16_t>(cue), SampleCueKind(pack, cue),
                           ToneWave(hz, cycles / hz, 0.5, kSampleRate));
    if (c.kind != kInteractive) continue;
    // Louder with control; the engines also rise an octave over the range.
    c.layers[0].gain_curve = {{0, 0.25f}, {1000, 1.0f}};
    if (pack == 2) c.layers[0].pitch_curve = {{0, 0}, {1000, 3000}};
  }
  return WriteSoundPack(p);
}

}  // namespace testsupport
