// Windows BMP pictures of 8 bits with a palette, 24 bits and 32 bits.
//
// In memory a picture is a header with its colour table (`m_info`) and rows padded to four
// bytes (`m_pixel`). 8-bit rows are held top-down, 24- and 32-bit rows bottom-up as in the file
// with red first; the writer turns both back into the file's order. Failures are reported by
// results only.
#pragma once

#include <cstdint>

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the info header is 40 bytes");

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4, "a colour-table entry is 4 bytes");

// The header followed by its colour table (256 entries for type 2, one otherwise).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// Picture types 0 to 4: 1, 4, 8, 24 and 32 bits a pixel; 0 for another type.
int _bmputil_type2bpp(int type);
// 8, 24 and 32 bits to types 2, 3 and 4; -1 for another count.
int _bmputil_bpp2type(int bpp);

class Bitmap {
 public:
  Bitmap();
  Bitmap(int wid, int hgt, int t);
  Bitmap(const Bitmap& bmp);
  Bitmap& operator=(const Bitmap&) = delete;
  virtual ~Bitmap();

  // Frees any picture held; types 2, 3 and 4 only.
  bool create(int wid, int hgt, int t);
  int width() const;
  int height() const;
  int type() const;
  int paletteCount() const;
  int pixelBytes() const;
  int storageWidth() const;
  int pixelDataSize() const;
  BITMAPINFO* getInfo() const { return m_info; }
  // Pixel (x, y), row y starting y x storageWidth() bytes in; null outside the picture.
  uint8_t* getPixel(int x, int y) const;

  // A new picture read from a BMP file, or null.
  static Bitmap* loadBitmap(const char* path);
  bool saveBitmap(const char* path) const;

  BITMAPINFO* m_info = nullptr;
  uint8_t* m_pixel = nullptr;

 private:
  bool valid() const { return m_info && m_pixel; }
  void release();
};
