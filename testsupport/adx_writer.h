// ADX music files for tests, the bench and the sample data tree, made by FFmpeg's ADX encoder and
// muxer from generated notes, and broken forms of them. The sample tree's 39 music files are here
// too: each file a pitch of its own, so a recording tells which music played.
//
//   testsupport::AdxMusic m;
//   m.notes = {{440, 0.5}, {0, 0.25}, {660, 0.5}};   // a note, a rest, a note
//   m.channels = 2;
//   std::vector<uint8_t> bytes = testsupport::WriteAdx(m);
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct AdxNote {
  double hz;       // 0: a rest
  double seconds;
};

struct AdxMusic {
  uint32_t rate = 48000;
  uint16_t channels = 1;  // 1 or 2; both channels carry the same notes
  double amplitude = 0.5;  // of full scale
  std::vector<AdxNote> notes;
};

// The file's bytes, or nothing when FFmpeg could not make it (the reason on stderr). Samples past
// the notes fill the last 32-sample block with silence; a sample count of whole blocks gives a
// file that loops without a gap.
std::vector<uint8_t> WriteAdx(const AdxMusic& music);
// One tone of `hz` for `seconds`.
std::vector<uint8_t> AdxTone(double hz, double seconds, uint16_t channels = 1, uint32_t rate = 48000);
// Samples of the whole file per channel (what the header gives).
uint32_t AdxSampleCount(const std::vector<uint8_t>& file);

enum class AdxFault {
  kNotAdx,       // a text file
  kTruncated,    // the first half of the file
  kCutInHeader,  // the first 20 bytes
};
std::vector<uint8_t> WriteBrokenAdx(const AdxMusic& music, AdxFault fault);

// ---- the sample data tree's music -----------------------------------------------------------------

// The tone of music file 0 to 38: files 19 to 32 (the selection-screen versions of 0 to 13) an
// octave above their tracks; 0 for a file outside the list.
double SampleMusicFrequency(int file);
// Its length: the jingles 15 and 18 and the ending pieces 33 to 38 play once and end; the others
// loop.
double SampleMusicSeconds(int file);
bool SampleMusicLoops(int file);
std::vector<uint8_t> WriteSampleMusic(int file);

}  // namespace testsupport
