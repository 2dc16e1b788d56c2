/*
 * Builds picture files in memory, so that tests can feed a reader good and broken input.
 * PicStream's constructor lays down the header and packets, and its chained calls append scanline
 * data to the same vector in call order, unchecked against the announced size or packets.
 * PicFileRaw drives it for a whole image, while BmpFile assembles a BMP from a spec whose rows are
 * already padded.
 */
#include "testsupport/picture_writer.h"

#include "testsupport/byte_builder.h"

namespace testsupport {

namespace {

void Be32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

void Be16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

}  // namespace

PicStream::PicStream(int width, int height, const std::vector<PicPacket>& packets, uint32_t magic, uint32_t id) {
  Be32(bytes_, magic);
  Be32(bytes_, 0x406001A3);
  // Zero-fills bytes 8 to 87, so that the id starts at 88 and the fields after it end the header
  // at 104.
  bytes_.resize(88, 0);
  Be32(bytes_, id);
  Be16(bytes_, static_cast<uint32_t>(width));
  Be16(bytes_, static_cast<uint32_t>(height));
  Be32(bytes_, 0x3F800000);
  Be16(bytes_, 3);
  Be16(bytes_, 0);
  for (const PicPacket& p : packets) bytes_.insert(bytes_.end(), {p.chained, p.size, p.type, p.channels});
}

PicStream& PicStream::Pixel(const std::vector<uint8_t>& channel_bytes) {
  bytes_.insert(bytes_.end(), channel_bytes.begin(), channel_bytes.end());
  return *this;
}

PicStream& PicStream::PureRun(uint8_t count, const std::vector<uint8_t>& pixel) {
  bytes_.push_back(count);
  return Pixel(pixel);
}

PicStream& PicStream::MixedLiteral(const std::vector<std::vector<uint8_t>>& pixels) {
  // The list must not be empty: 1 to 128 pixels give headers 0 to 127.
  bytes_.push_back(static_cast<uint8_t>(pixels.size() - 1));
  for (const auto& p : pixels) Pixel(p);
  return *this;
}

PicStream& PicStream::MixedRepeat(int count, const std::vector<uint8_t>& pixel) {
  // A count of 2 gives 129 and 128 gives 255; a count of 1 would give 128, the long repeat's
  // marker.
  bytes_.push_back(static_cast<uint8_t>(count + 127));
  return Pixel(pixel);
}

PicStream& PicStream::MixedLongRepeat(int count, const std::vector<uint8_t>& pixel) {
  bytes_.push_back(128);
  Be16(bytes_, static_cast<uint32_t>(count));
  return Pixel(pixel);
}

PicStream& PicStream::Byte(uint8_t b) {
  bytes_.push_back(b);
  return *this;
}

std::vector<uint8_t> PicFileRaw(int width, int height, const std::vector<uint32_t>& pixels) {
  PicStream s(width, height, {{1, 8, 0, 0xE0}, {0, 8, 0, 0x10}});
  // The file's first scanline is the image's top row.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      s.Pixel({static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16)});
    }
    for (int x = 0; x < width; ++x) s.Byte(static_cast<uint8_t>(pixels[static_cast<size_t>(y) * width + x] >> 24));
  }
  return s.bytes();
}

// Three 24-bit pixels are 72 bits: (72 + 31) / 32 gives 3 words, or 12 bytes. The 64-bit product
// keeps large widths from overflowing.
int BmpRowBytes(int width, int bits) { return static_cast<int>((static_cast<int64_t>(width) * bits + 31) / 32 * 4); }

std::vector<uint8_t> BmpFile(const BmpSpec& spec) {
  ByteBuilder b;
  // 54 is the 14-byte file header plus a 40-byte info header; spec.info_size changes the announced
  // size, not the bytes written.
  const uint32_t off = spec.off_bits >= 0 ? static_cast<uint32_t>(spec.off_bits) : 54 + 4 * spec.clr_used;
  b.Str("BM").U32(0).U16(0).U16(0).U32(off);
  b.U32(spec.info_size).I32(spec.width).I32(spec.height).U16(1).U16(static_cast<uint16_t>(spec.bits));
  b.U32(0).U32(static_cast<uint32_t>(spec.rows.size())).I32(2835).I32(2835).U32(spec.clr_used).U32(0);
  std::vector<uint8_t> palette = spec.palette;
  // Fits the table to clr_used: missing entries become zeros, extra ones are cut.
  palette.resize(4 * static_cast<size_t>(spec.clr_used), 0);
  b.Bytes(palette);
  // A gap up to the pixel offset; an offset far past the rows is left as a lie.
  while (b.size() < off && off - b.size() < 65536) b.U8(0);
  b.Bytes(spec.rows);
  return b.bytes();
}

}  // namespace testsupport
