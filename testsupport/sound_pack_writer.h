// Cue-sheet packs (platform/kit/csb_format.h) for tests, the sample data tree and make_sound_pack:
// cues from generated tones or given samples, every cue kind, and broken forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct SoundWave {
  uint32_t rate = 48000;
  uint16_t channels = 1;
  std::vector<int16_t> samples;  // frames x channels, interleaved
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;  // 0: the end
};

// A sine of `hz` for `seconds` at `amplitude` (of full scale), on every channel.
SoundWave ToneWave(double hz, double seconds, double amplitude = 0.5, uint32_t rate = 48000,
                   uint16_t channels = 1);

struct SoundPoint {
  float control;
  float value;
};

struct SoundLayer {
  uint32_t wave = 0;
  float gain = 1.0f;
  std::vector<SoundPoint> gain_curve;   // control -> gain factor
  std::vector<SoundPoint> pitch_curve;  // control -> pitch in 1/3000 octave
};

struct SoundCue {
  uint16_t number = 0;
  uint8_t kind = 0;  // csb::CueKind
  float volume = 1.0f;
  std::vector<SoundLayer> layers;
};

struct SoundPack {
  std::vector<SoundWave> waves;
  std::vector<SoundCue> cues;  // any order: the writer sorts them

  // Adds a wave and a one-layer cue playing it.
  SoundCue& AddCue(uint16_t number, uint8_t kind, const SoundWave& wave, float volume = 1.0f);
};

std::vector<uint8_t> WriteSoundPack(const SoundPack& pack);

enum class SoundPackFault {
  kBadMagic,
  kOtherVersion,
  kBadCrc,
  kTruncated,         // the block is shorter than the size the header gives
  kCueTablePastEnd,
  kWaveDataPastEnd,
  kOverlap,           // two waves share their sample data
  kRateZero,
  kCueCountBeyond,    // a cue count whose table cannot fit in the block
  kWaveCountBeyond,
  kLayerWaveIndex,    // a layer names a wave the table lacks
  kCurveUnordered,    // curve points not in ascending control (needs a cue with a curve)
};
// A pack of `pack` (which needs two waves and one cue) broken one way; the CRC is made to match
// unless the fault is the CRC or lies outside it.
std::vector<uint8_t> WriteBrokenSoundPack(const SoundPack& pack, SoundPackFault fault);

// ---- the sample data tree's nine packs ----------------------------------------------------------

constexpr int kSamplePacks = 9;
// "data/Pack0.csb" to "data/VOICENEW.csb".
const char* SamplePackFile(int pack);
// The highest cue of each sample pack (every cue from 0 to it exists).
int SamplePackLastCue(int pack);
// The one frequency table: each cue of the sample packs plays a tone of its own, so a recording
// tells which cue played. 0 for a cue the sample packs lack.
double SampleCueFrequency(int pack, int cue);
// The kind a sample cue has (interactive channel cues, the looping effects stopped by code).
uint8_t SampleCueKind(int pack, int cue);
std::vector<uint8_t> WriteSamplePack(int pack);

}  // namespace testsupport
