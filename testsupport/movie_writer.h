// Movie files for tests, the bench and the sample data tree: MPEG-1 video in an MPEG program stream,
// with an optional MPEG audio layer II tone, made by FFmpeg's encoders and its "mpeg" muxer from
// generated frames, and broken forms of them. Every frame is one solid colour a second with the
// movie's name and the frame's number drawn large in its top-left corner, so a screenshot says
// which movie and frame it shows.
//
//   testsupport::MovieSpec m;
//   m.width = 320; m.height = 176; m.fps = 30; m.seconds = 2;
//   m.colours = {0xFF0000, 0x00FF00};        // red for a second, then green
//   std::vector<uint8_t> bytes = testsupport::WriteMovie(m);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct MovieSpec {
  int width = 320;   // even sizes; MPEG-1 codes whole 16 x 16 blocks
  int height = 176;
  int fps = 30;      // a rate MPEG-1 has: 24, 25, 30, 50 or 60
  double seconds = 2.0;
  std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};  // 0xRRGGBB, a second each (cycled)
  std::string name = "movie";
  double tone_hz = 0;  // above 0: a stereo tone track of this pitch at half scale
};

// The file's bytes, or nothing when FFmpeg could not make it (the reason on stderr). The same spec
// always gives the same bytes.
std::vector<uint8_t> WriteMovie(const MovieSpec& spec);
// Frames in a movie of this spec.
int MovieFrameCount(const MovieSpec& spec);
// The colour (0xRRGGBB) of frame `n`.
uint32_t MovieFrameColour(const MovieSpec& spec, int n);

enum class MovieFault {
  kNotMovie,   // a text file
  kTruncated,  // the first half of the file
  kOversize,   // frames 16 pixels wider and taller than the spec
  kSoundTurnsMono,  // a stereo tone whose frames turn mono half way through (440 Hz unless the spec has one)
};
std::vector<uint8_t> WriteBrokenMovie(const MovieSpec& spec, MovieFault fault);

// ---- the sample data tree's movies ------------------------------------------------------------

// The four movie files the game opens, each a few seconds: the attract movies
// "data/auth_tit_sky01.sfd" and "data/auth_tit_sky02.sfd" at 640 x 448, the effect movies
// "data/em_east_hunka.sfd" (320 x 176) and "data/em_flor_shut.sfd" (320 x 128).
const std::vector<std::string>& SampleMovieFiles();
MovieSpec SampleMovieSpec(const std::string& file);
// WriteMovie of the spec, made once a process.
const std::vector<uint8_t>& SampleMovie(const std::string& file);

}  // namespace testsupport
