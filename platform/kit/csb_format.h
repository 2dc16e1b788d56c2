// The cue-sheet pack (".csb"): little-endian records, all offsets from the start of the pack.
//
//   header     CsbHeader (32 bytes): magic "RCSB", version, CRC-32 of every byte after the CRC
//              field, total size, the cue table and the wave table
//   cue table  CsbCue x cue_count, cue numbers strictly ascending (a sparse table: look-ups by
//              binary search)
//   layers     CsbLayer x layer_count for each cue, at the cue's layer offset
//   curves     CsbPoint x count at a layer's curve offsets: control 0-1000 to a value, points in
//              ascending control, piecewise linear between them and flat beyond the ends
//   wave table CsbWave x wave_count
//   wave data  16-bit PCM, channels interleaved
//
// Every record lies inside the pack and no two overlap. A one-shot cue ends when its longest layer
// does; looping and interactive cues repeat each wave between its loop points until stopped. The
// gain curve's value multiplies the layer's gain; the pitch curve's value is in 1/3000 octave.
//
// Example: an engine cue (interactive) with two layers, a low hum fading out from control 0 to 600
// and a high whine fading in from 400 to 1000, both rising one octave over the whole range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace csb {

constexpr char kMagic[4] = {'R', 'C', 'S', 'B'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kCrcStart = 12;  // the CRC covers the pack from here to its end

enum CueKind : uint8_t { kOneShot = 0, kLoop = 1, kInteractive = 2 };

struct CsbHeader {
  char magic[4];
  uint32_t version;
  uint32_t crc;
  uint32_t size;
  uint32_t cue_count;
  uint32_t cue_table;
  uint32_t wave_count;
  uint32_t wave_table;
};
static_assert(sizeof(CsbHeader) == 32, "pack header size");

struct CsbCue {
  uint16_t number;
  uint8_t kind;
  uint8_t layer_count;
  float volume;
  uint32_t layers;  // offset of layer_count CsbLayer
  uint32_t reserved;
};
static_assert(sizeof(CsbCue) == 16, "cue record size");

struct CsbLayer {
  uint32_t wave;  // index into the wave table
  float gain;
  uint16_t gain_points;   // 0: gain does not follow control
  uint16_t pitch_points;  // 0: pitch does not follow control
  uint32_t gain_curve;
  uint32_t pitch_curve;
};
static_assert(sizeof(CsbLayer) == 20, "layer record size");

struct CsbPoint {
  float control;
  float value;
};
static_assert(sizeof(CsbPoint) == 8, "curve point size");

struct CsbWave {
  uint32_t rate;
  uint16_t channels;  // 1 or 2
  uint16_t bits;      // 16
  uint32_t data;      // offset of frames x channels samples
  uint32_t frames;
  uint32_t loop_start;
  uint32_t loop_end;  // 0: the end of the wave
};
static_assert(sizeof(CsbWave) == 24, "wave record size");

constexpr uint32_t kMaxLayers = 8;
constexpr uint32_t kMaxCurvePoints = 64;
// The highest sample rate of a wave.
constexpr uint32_t kMaxRate = 192000;
// The most cents a pitch curve point may add or take away. The mixer steps through a wave in
// 32.32 fixed point by rate / output rate x 2^(cents / 3000), so the step must stay below 2^32:
// with rates up to four times the output rate (two octaves) and the player's own pitch of up to
// 24000 cents (eight octaves) either way, the curve's 20 octaves keep the step below 2^30.
constexpr float kMaxCurvePitch = 60000.0f;

// Checks a pack in place (4-byte aligned): "" when every record is sound, else what is wrong and
// where. The block may run past the pack's size (a loader's whole last sector); the rest is not
// read.
std::string CheckPack(const uint8_t* data, size_t size);

}  // namespace csb
