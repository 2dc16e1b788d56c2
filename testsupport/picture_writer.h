// Fixture writers of the picture files: Softimage PIC byte streams (header, channel packets and
// raw, pure and mixed run-length scanline data, well-formed or broken) and BMP files (8, 24 and
// 32 bits, and the forms a reader must refuse).
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// ---- PIC ----------------------------------------------------------------------------------

struct PicPacket {
  uint8_t chained;
  uint8_t size;
  uint8_t type;      // 0 raw, 1 pure, 2 mixed run-length
  uint8_t channels;  // 0x80 red, 0x40 green, 0x20 blue, 0x10 alpha
};

constexpr uint32_t kPicMagic = 0x5380F634;
constexpr uint32_t kPicId = 0x50494354;  // "PICT"

// The 104-byte header and the packets (big-endian), ready for scanline data.
class PicStream {
 public:
  PicStream(int width, int height, const std::vector<PicPacket>& packets, uint32_t magic = kPicMagic,
            uint32_t id = kPicId);
  std::vector<uint8_t>& bytes() { return bytes_; }

  // One pixel's bytes of a packet's channels (red, green, blue, alpha order, those it has).
  PicStream& Pixel(const std::vector<uint8_t>& channel_bytes);
  // Pure run-length: a count byte and one pixel.
  PicStream& PureRun(uint8_t count, const std::vector<uint8_t>& pixel);
  // Mixed run-length: a literal stretch (header count - 1, up to 128 pixels), a short repeat
  // (header count + 127, count 2 to 128) and a long repeat (byte 128 and a 16-bit count).
  PicStream& MixedLiteral(const std::vector<std::vector<uint8_t>>& pixels);
  PicStream& MixedRepeat(int count, const std::vector<uint8_t>& pixel);
  PicStream& MixedLongRepeat(int count, const std::vector<uint8_t>& pixel);
  PicStream& Byte(uint8_t b);

 private:
  std::vector<uint8_t> bytes_;
};

// A whole file of `width` x `height` RGBA words (red in byte 0, row 0 the bottom row), written
// with one raw packet for red, green and blue and one for alpha: a PIC writer independent of
// the one under test.
std::vector<uint8_t> PicFileRaw(int width, int height, const std::vector<uint32_t>& pixels);

// ---- BMP ----------------------------------------------------------------------------------

struct BmpSpec {
  int width = 0;
  int height = 0;      // negative for a top-down file
  int bits = 24;       // 1, 4, 8, 24 or 32
  uint32_t clr_used = 0;             // colour-table entries written and announced
  std::vector<uint8_t> palette;      // 4 bytes an entry (blue, green, red, reserved)
  std::vector<uint8_t> rows;         // the file's pixel rows, padding included, bottom row first
  int64_t off_bits = -1;             // -1: right after the colour table
  uint32_t info_size = 40;
};

std::vector<uint8_t> BmpFile(const BmpSpec& spec);
// The padded length of a file row.
int BmpRowBytes(int width, int bits);

}  // namespace testsupport
