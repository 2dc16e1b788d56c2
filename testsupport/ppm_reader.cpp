/*
 * Parses the P6 header number by number, picking up a frame number from its comments, and then
 * reads all pixel bytes in one go.
 */
#include "testsupport/ppm_reader.h"

#include <cctype>
#include <cstdio>

namespace testsupport {

namespace {

// The next header number, skipping white space and comment lines; a "# frame N" comment sets
// *frame.
bool HeaderNumber(FILE* f, long* value, long* frame) {
  int c = std::fgetc(f);
  for (;;) {
    while (c != EOF && std::isspace(c)) c = std::fgetc(f);
    if (c != '#') break;
    char line[128] = {};
    if (std::fgets(line, sizeof(line), f) == nullptr) return false;
    long n = 0;
    if (std::sscanf(line, " frame %ld", &n) == 1) *frame = n;
    c = std::fgetc(f);
  }
  if (c == EOF || !std::isdigit(c)) return false;
  // With the first digit put back, fscanf reads the whole number and stops right behind it, which
  // leaves the single white space after the maximum for ReadPpm to take.
  std::ungetc(c, f);
  return std::fscanf(f, "%ld", value) == 1;
}

}  // namespace

bool ReadPpm(const std::string& path, PpmImage* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char magic[2] = {};
  long w = 0, h = 0, max = 0;
  // Reset first, so a reused image does not keep the frame number of an earlier picture.
  out->frame = -1;
  bool ok = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'P' && magic[1] == '6' &&
            HeaderNumber(f, &w, &out->frame) && HeaderNumber(f, &h, &out->frame) &&
            HeaderNumber(f, &max, &out->frame) && max == 255 && w > 0 && h > 0 && w <= 16384 &&
            h <= 16384 && std::fgetc(f) != EOF;  // the single white space after the header
  if (ok) {
    out->w = static_cast<int>(w);
    out->h = static_cast<int>(h);
    // The limits checked above bound this at 16384 * 16384 * 3 bytes.
    out->rgb.resize(static_cast<size_t>(w) * h * 3);
    ok = std::fread(out->rgb.data(), 1, out->rgb.size(), f) == out->rgb.size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace testsupport
