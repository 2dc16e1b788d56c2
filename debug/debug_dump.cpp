// Debug dumps.
//  1. file records
//  2. bitmaps
//  3. DDS files
#include "debug/debug_dump.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- 1. file records ---------------------------------------------------------------------------

#pragma pack(push, 1)
struct BmpHeader {
  uint16_t type;  // "BM"
  uint32_t file_size;
  uint16_t reserved1;
  uint16_t reserved2;
  uint32_t pixel_offset;
  uint32_t info_size;
  int32_t width;
  int32_t height;  // positive: bottom-up
  uint16_t planes;
  uint16_t bits;
  uint32_t compression;
  uint32_t image_size;
  int32_t x_ppm;
  int32_t y_ppm;
  uint32_t colors_used;
  uint32_t colors_important;
};
#pragma pack(pop)
// Without the packing the compiler would put two bytes after type and two more at the end, giving
// 56 bytes and shifting every later field.
static_assert(sizeof(BmpHeader) == 54, "bitmap headers");

// Needs no packing: every member is a multiple of four bytes long, so no gaps arise. The magic is
// part of the record, which lets one write put out all 128 bytes.
struct DdsHeader {
  char magic[4];
  uint32_t size;
  uint32_t flags;
  uint32_t height;
  uint32_t width;
  uint32_t pitch;
  uint32_t depth;
  uint32_t mip_count;
  uint32_t reserved1[11];
  uint32_t pf_size;
  uint32_t pf_flags;
  char four_cc[4];
  uint32_t pf_bits_and_masks[5];
  uint32_t caps;
  uint32_t caps2_to_4_reserved[4];
};
static_assert(sizeof(DdsHeader) == 128, "DDS header");

constexpr int kD3DFmtDxt1 = 12;
constexpr int kD3DFmtDxt3 = 14;

// A bitmap of width x height at `bytes` a pixel, rows padded to four bytes; false when the file
// size would not fit its 32-bit field.
struct BmpLayout {
  size_t stride;
  size_t pixel_bytes;
};

// Leaves *out untouched on failure, so callers must test the result before using the layout.
bool Layout(int width, int height, int bytes, BmpLayout* out) {
  if (width <= 0 || height <= 0 || bytes <= 0) return false;
  // Adding 3 and clearing the low two bits rounds up to a multiple of four: 5 pixels of 3 bytes
  // are 15, plus 3 is 18, cleared to 16.
  const uint64_t stride = (static_cast<uint64_t>(width) * bytes + 3) & ~uint64_t{3};
  const uint64_t total = stride * static_cast<uint64_t>(height);
  // The header is taken off the limit rather than added to the total, so the test itself cannot
  // wrap.
  if (total > UINT32_MAX - sizeof(BmpHeader)) return false;
  out->stride = static_cast<size_t>(stride);
  out->pixel_bytes = static_cast<size_t>(total);
  return true;
}

// The buffer must already hold at least 54 bytes, and l must come from a successful Layout, which
// is what makes the file size fit its field.
void FillBmpHeader(uint8_t* buffer, int width, int height, int bits, const BmpLayout& l) {
  BmpHeader h = {};
  h.type = 0x4D42;
  h.file_size = static_cast<uint32_t>(sizeof(BmpHeader) + l.pixel_bytes);
  h.pixel_offset = sizeof(BmpHeader);
  // Counts from this field to the end of the record: 54 bytes less the 14 before it.
  h.info_size = 40;
  h.width = width;
  h.height = height;
  h.planes = 1;
  h.bits = static_cast<uint16_t>(bits);
  std::memcpy(buffer, &h, sizeof h);
}

// Writes the whole buffer; 1 when every byte went out.
int WriteFile(const char* path, const uint8_t* buffer, size_t size) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  std::printf("====> file [%s] open\n", path);
  const bool written = std::fwrite(buffer, 1, size, f) == size;
  // Buffered bytes may fail only when they are flushed here, so the close counts towards success;
  // it also runs after a short write, so the handle is not leaked.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) return 0;
  std::printf("=====> file write done!\n");
  return 1;
}

}  // namespace

// ---- 2. bitmaps --------------------------------------------------------------------------------

int _debug_screenShot(const char* path, int x, int y, int width, int height) {
  BmpLayout l;
  if (!path || !Layout(width, height, 3, &l)) return 0;
  uint8_t* buffer = static_cast<uint8_t*>(std::calloc(1, sizeof(BmpHeader) + l.pixel_bytes));
  if (!buffer) return 0;
  FillBmpHeader(buffer, width, height, 24, l);
  // The rows come back padded to four bytes, exactly as the buffer was sized.
  GLint pack_buffer = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
  // With a pack buffer bound, glReadPixels would take its last argument as an offset into that
  // buffer instead of a memory address.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
  // OpenGL returns the bottom row first and GL_BGR gives blue first, both as the bitmap stores
  // them, so no flip or swap follows.
  glReadPixels(x, y, width, height, GL_BGR, GL_UNSIGNED_BYTE, buffer + sizeof(BmpHeader));
  glPopClientAttrib();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer));
  const int ok = WriteFile(path, buffer, sizeof(BmpHeader) + l.pixel_bytes);
  std::free(buffer);
  return ok;
}

int _debug_outputBitmap(const char* path, int width, int height, int bits, unsigned char* pixels) {
  BmpLayout l;
  // A depth below 8 bits divides to 0 bytes a pixel, which Layout refuses.
  if (!path || !pixels || !Layout(width, height, bits / 8, &l)) return 0;
  // Zeroed memory matters here: the copy below never writes the padding at the end of a row.
  uint8_t* buffer = static_cast<uint8_t*>(std::calloc(1, sizeof(BmpHeader) + l.pixel_bytes));
  if (!buffer) return 0;
  FillBmpHeader(buffer, width, height, bits, l);
  // At 24 bits the caller's pixels are 4 bytes wide: the fourth is dropped.
  const size_t src_pixel = bits == 24 ? 4 : static_cast<size_t>(bits / 8);
  const size_t dst_pixel = static_cast<size_t>(bits / 8);
  for (int row = 0; row < height; ++row) {
    // Source and file rows advance differently: 5 pixels at 24 bits take 20 bytes in the source
    // and 16 in the file, 15 of them pixels.
    const uint8_t* src = pixels + static_cast<size_t>(row) * width * src_pixel;
    uint8_t* dst = buffer + sizeof(BmpHeader) + static_cast<size_t>(row) * l.stride;
    if (src_pixel == dst_pixel) {
      std::memcpy(dst, src, static_cast<size_t>(width) * dst_pixel);
      continue;
    }
    for (int col = 0; col < width; ++col) std::memcpy(dst + col * dst_pixel, src + col * src_pixel, dst_pixel);
  }
  const int ok = WriteFile(path, buffer, sizeof(BmpHeader) + l.pixel_bytes);
  std::free(buffer);
  return ok;
}

// ---- 3. DDS files ------------------------------------------------------------------------------

int _debug_outputDDS(const char* path, int width, int height, int format, unsigned char* data) {
  if (!path) return -1;
  const size_t block = format == kD3DFmtDxt1 ? 8 : 16;
  // Partial blocks count as whole ones: width 5 gives 8 / 4 = 2. A size of zero or less gives no
  // blocks, so data_size becomes 0 and is refused below.
  const uint64_t across = width > 0 ? (static_cast<uint64_t>(width) + 3) / 4 : 0;
  const uint64_t down = height > 0 ? (static_cast<uint64_t>(height) + 3) / 4 : 0;
  const uint64_t data_size = across * down * block;
  if (!data || data_size == 0 || data_size > UINT32_MAX) {
    std::printf("_debug_outputDDS: nothing to write to [%s]\n", path);
    return -1;
  }
  DdsHeader h = {};
  std::memcpy(h.magic, "DDS ", 4);
  // The record's 128 bytes less the four of the magic.
  h.size = 124;
  h.flags = 6;
  h.height = static_cast<uint32_t>(height);
  h.width = static_cast<uint32_t>(width);
  // Bytes in one row of blocks, not of pixels: a DXT1 image 5 wide has 2 blocks of 8 bytes, so 16.
  h.pitch = static_cast<uint32_t>(across * block);
  h.pf_size = 32;
  h.pf_flags = 4;
  std::memcpy(h.four_cc, format == kD3DFmtDxt1 ? "DXT1" : format == kD3DFmtDxt3 ? "DXT3" : "DXT5", 4);
  h.caps = 0x1000;
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::printf("_debug_outputDDS: cannot create [%s]\n", path);
    return -1;
  }
  bool ok = std::fwrite(&h, sizeof h, 1, f) == 1;
  ok = ok && std::fwrite(data, 1, static_cast<size_t>(data_size), f) == data_size;
  // The close stands first in the condition so that it runs even when a write has already failed.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::printf("_debug_outputDDS: cannot write [%s]\n", path);
    return -1;
  }
  return 0;
}
