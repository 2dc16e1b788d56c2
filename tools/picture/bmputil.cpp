// BMP pictures.
//
// Everything a file says is checked before it is used: sizes above zero, a pixel area that fits
// in an int, a pixel offset past the headers and a file long enough for every row, all before
// the picture is made, so nothing is read past the file.
#include "tools/picture/bmputil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include <sys/stat.h>

// Loads BMP files into a header block with its colour table and a block of padded rows, and writes
// them back. Pictures get their memory in create, which checks the size and zeroes both blocks;
// the loader and the copy constructor then fill them. Both blocks exist or neither does, and most
// accessors answer for an empty picture through that test. Loading flips 8-bit rows and swaps red
// and blue in the others, and saving does the same again, which restores the file's order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the headers are read as they lie in the file");

namespace {

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;
constexpr int kPaletteMax = 256;

// Types without a palette still get one entry, so that the block covers a whole BITMAPINFO: 40 + 4
// = 44 bytes, against 40 + 1024 = 1064 for type 2.
int TableEntries(int type) { return type == 2 ? kPaletteMax : 1; }

// The top byte is made unsigned before its shift, since 128 or more moved up 24 bits does not fit
// in a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Rounds a row up to a multiple of four: 5 pixels of 24 bits are 15 bytes and take 16. The 64-bit
// width keeps the product from overflowing.
int64_t RowBytes(int64_t width, int bpp) { return (width * bpp / 8 + 3) & ~int64_t(3); }

// Whether width x height pixels of `bpp` fit in the int sizes of a picture.
bool AreaFits(int64_t width, int64_t height, int bpp) {
  // Dividing the limit by the height avoids a product that might overflow, and the tests before it
  // keep the division from meeting a zero.
  return width > 0 && height > 0 && RowBytes(width, bpp) <= 0x7FFFFFFF / height;
}

}  // namespace

int _bmputil_type2bpp(int type) {
  static const int kBits[5] = {1, 4, 8, 24, 32};
  return type >= 0 && type <= 4 ? kBits[type] : 0;
}

// 1 and 4 bits have a type number but answer -1 here, which is how loadBitmap comes to refuse
// them.
int _bmputil_bpp2type(int bpp) { return bpp == 8 ? 2 : bpp == 24 ? 3 : bpp == 32 ? 4 : -1; }

Bitmap::Bitmap() {}

Bitmap::Bitmap(int wid, int hgt, int t) { create(wid, hgt, t); }

// The copy stays empty when the source is empty or memory runs out. Otherwise the source's header
// replaces the one create wrote, so fields create leaves at zero are carried over too.
Bitmap::Bitmap(const Bitmap& bmp) {
  if (!bmp.valid() || !create(bmp.width(), bmp.height(), bmp.type())) return;
  std::memcpy(&m_info->bmiHeader, &bmp.m_info->bmiHeader, kInfoHeader);
  if (type() == 2) std::memcpy(m_info->bmiColors, bmp.m_info->bmiColors, kPaletteMax * sizeof(RGBQUAD));
  std::memcpy(m_pixel, bmp.m_pixel, static_cast<size_t>(pixelDataSize()));
}

Bitmap::~Bitmap() { release(); }

void Bitmap::release() {
  std::free(m_info);
  std::free(m_pixel);
  m_info = nullptr;
  m_pixel = nullptr;
}

// The old picture goes first, so a refused type or size also leaves the object empty.
bool Bitmap::create(int wid, int hgt, int t) {
  release();
  if (t < 2 || t > 4) return false;
  const int bpp = _bmputil_type2bpp(t);
  // Sizes a file could give that no picture can have.
  if (!AreaFits(wid, hgt, bpp)) return false;
  const size_t info = kInfoHeader + sizeof(RGBQUAD) * TableEntries(t);
  m_info = static_cast<BITMAPINFO*>(std::calloc(1, info));
  m_pixel = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(RowBytes(wid, bpp) * hgt), 1));
  // One allocation may succeed alone; release frees it, which keeps both pointers set or both
  // null.
  if (!m_info || !m_pixel) {
    release();
    return false;
  }
  BITMAPINFOHEADER& h = m_info->bmiHeader;
  h.biSize = kInfoHeader;
  h.biWidth = wid;
  h.biHeight = hgt;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bpp);
  h.biClrUsed = t == 2 ? kPaletteMax : 0;
  return true;
}

int Bitmap::width() const { return m_info ? m_info->bmiHeader.biWidth : 0; }
int Bitmap::height() const { return m_info ? m_info->bmiHeader.biHeight : 0; }
int Bitmap::type() const { return valid() ? _bmputil_bpp2type(m_info->bmiHeader.biBitCount) : -1; }
int Bitmap::paletteCount() const { return valid() ? static_cast<int>(m_info->bmiHeader.biClrUsed) : 0; }
int Bitmap::pixelBytes() const { return valid() ? m_info->bmiHeader.biBitCount / 8 : 0; }
int Bitmap::storageWidth() const {
  return m_info ? static_cast<int>(RowBytes(m_info->bmiHeader.biWidth, m_info->bmiHeader.biBitCount)) : 0;
}
// Fits in an int because create has already held row bytes times height to that limit.
int Bitmap::pixelDataSize() const { return valid() ? storageWidth() * height() : 0; }

uint8_t* Bitmap::getPixel(int x, int y) const {
  if (!valid() || x < 0 || y < 0 || x >= width() || y >= height()) return nullptr;
  return m_pixel + static_cast<size_t>(y) * storageWidth() + static_cast<size_t>(x) * pixelBytes();
}

Bitmap* Bitmap::loadBitmap(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  Bitmap* bmp = nullptr;
  struct stat st;
  uint8_t head[kFileHeader + kInfoHeader];
  BITMAPINFOHEADER info;
  std::vector<RGBQUAD> table;
  // Runs once; a break is the common way out on failure, where the file is closed and a half-made
  // picture, if there is one, deleted.
  do {
    if (fstat(fileno(file), &st) != 0 || std::fread(head, 1, sizeof head, file) != sizeof head) break;
    std::memcpy(&info, head + kFileHeader, kInfoHeader);
    const uint32_t off = Le32(head + 10);
    // Bounds the table before its size is used for the header length and for the memory below.
    if (info.biClrUsed > kPaletteMax) break;
    const int type = _bmputil_bpp2type(info.biBitCount);
    if (type < 0 || !AreaFits(info.biWidth, info.biHeight, info.biBitCount)) break;
    const int64_t row = RowBytes(info.biWidth, info.biBitCount);
    const int64_t headers = kFileHeader + kInfoHeader + 4 * int64_t(info.biClrUsed);
    // The pixels may not start inside the headers nor end past the file: a 2 x 2 picture of 24
    // bits without a table needs 54 + 2 x 8 = 70 bytes.
    if (off < headers || off + row * info.biHeight > st.st_size) break;
    table.resize(info.biClrUsed);
    if (!table.empty() && std::fread(table.data(), sizeof(RGBQUAD), table.size(), file) != table.size()) break;
    // The offset may leave a gap after the colour table, so the rows are sought and not simply
    // read on.
    if (std::fseek(file, off, SEEK_SET) != 0) break;
    bmp = new Bitmap(info.biWidth, info.biHeight, type);
    if (!bmp->valid()) break;
    bmp->m_info->bmiHeader.biSize = info.biSize;
    // A 24- or 32-bit picture keeps one table entry however many the file lists.
    const size_t entries = std::min(table.size(), static_cast<size_t>(TableEntries(type)));
    if (entries) std::memcpy(bmp->m_info->bmiColors, table.data(), entries * sizeof(RGBQUAD));
    const int w = bmp->width(), h = bmp->height(), stride = bmp->storageWidth(), px = bmp->pixelBytes();
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
      // With three 8-bit rows, file rows 0, 1 and 2 land in memory rows 2, 1 and 0; other types
      // keep their order.
      uint8_t* dst = bmp->m_pixel + static_cast<size_t>(type == 2 ? h - 1 - y : y) * stride;
      ok = std::fread(dst, 1, static_cast<size_t>(stride), file) == static_cast<size_t>(stride);
      if (type != 2)
        for (int x = 0; x < w; ++x) std::swap(dst[x * px], dst[x * px + 2]);
    }
    std::fclose(file);
    if (ok) return bmp;
    delete bmp;
    return nullptr;
  } while (false);
  delete bmp;
  std::fclose(file);
  return nullptr;
}

bool Bitmap::saveBitmap(const char* path) const {
  if (!valid()) return false;
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  uint8_t head[kFileHeader] = {'B', 'M'};
  // The pixels follow the table directly: at 54 + 1024 = 1078 for 8 bits, at 54 for the others,
  // whose single entry in memory is not written.
  PutLe32(head + 10, static_cast<uint32_t>(54 + 4 * paletteCount()));
  bool ok = std::fwrite(head, 1, sizeof head, file) == sizeof head;
  const size_t info = kInfoHeader + 4 * static_cast<size_t>(paletteCount());
  ok = ok && std::fwrite(m_info, 1, info, file) == info;
  // The rows go back in the file's order: 8-bit rows bottom-up, red and blue in file order.
  const int h = height(), stride = storageWidth(), px = pixelBytes(), t = type();
  // Swapping is done in a scratch row, so saving leaves the picture itself unchanged.
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  for (int y = 0; y < h && ok; ++y) {
    const uint8_t* src = m_pixel + static_cast<size_t>(t == 2 ? h - 1 - y : y) * stride;
    std::memcpy(row.data(), src, row.size());
    if (t != 2)
      for (int x = 0; x < width(); ++x) std::swap(row[x * px], row[x * px + 2]);
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  // Buffered bytes may reach the disk only at the close, so a failure here counts as a failed
  // save.
  if (std::fclose(file) != 0) ok = false;
  return ok;
}
