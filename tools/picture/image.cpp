// The RGBA image buffer: creation, paste, channel scaling and the bilinear resize.
#include "tools/picture/image.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

// Makes, composes and resizes images of packed 8-bit channels, splitting each pixel into channels
// and clamping results to 0-255. An image owns its bitmap: both are made here with new and freed
// by IMG_delete, while IMG_scale puts a new bitmap in place of the old one, so bitmap pointers
// kept from before a resize become invalid. The resize weighs rows and columns by the same rule,
// and the width times height test is done in 64 bits before memory is taken.
Image* IMG_new(int width, int height, uint32_t col) {
  if (width < 1 || height < 1 || int64_t(width) * height > kImageMaxPixels) return nullptr;
  const size_t count = size_t(width) * size_t(height);
  uint32_t* bitmap = new (std::nothrow) uint32_t[count];
  if (!bitmap) return nullptr;
  Image* image = new (std::nothrow) Image{width, height, false, bitmap};
  if (!image) {
    delete[] bitmap;
    return nullptr;
  }
  if (col == 0) {
    std::memset(bitmap, 0, count * sizeof(uint32_t));
  } else {
    for (size_t i = 0; i < count; ++i) bitmap[i] = col;
  }
  return image;
}

Image* IMG_load(const char* path) { return FF_PIC_load(path); }

bool IMG_save(const char* path, Image* image) { return FF_PIC_save(path, image); }

void IMG_delete(Image* image) {
  if (!image) return;
  delete[] image->bitmap;
  delete image;
}

// Needs an image: unlike IMG_delete, neither this nor the setter accepts null.
bool IMG_getPreMult(Image* image) { return image->premult; }

// Changes the flag only; the colours are not multiplied or divided to match.
void IMG_setPreMult(Image* image, bool pm) { image->premult = pm; }

namespace {

uint32_t Channel8(uint32_t pixel, int c) { return (pixel >> (8 * c)) & 0xFF; }

uint32_t Limit(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint32_t>(v); }

}  // namespace

void IMG_paste(Image* image, Image* brush, int xp, int yp) {
  if (!image || !brush) return;
  if (image->premult) std::fprintf(stderr, "WARNING: IMG_Paste(): Pre-multiplied lower layer images not compenstated.\n");
  const int x0 = xp > 0 ? xp : 0, y0 = yp > 0 ? yp : 0;
  // The sums are made in 64 bits, so a far-off position cannot overflow. A brush wholly outside
  // gives an end at or below the start, and the loops do nothing.
  const int64_t x1 = std::min<int64_t>(image->width, int64_t(xp) + brush->width);
  const int64_t y1 = std::min<int64_t>(image->height, int64_t(yp) + brush->height);
  for (int y = y0; y < y1; ++y) {
    const uint32_t* brow = brush->bitmap + size_t(y - yp) * brush->width;
    uint32_t* drow = image->bitmap + size_t(y) * image->width;
    for (int x = x0; x < x1; ++x) {
      const uint32_t b = brow[x - xp], d = drow[x];
      const uint32_t a = Channel8(b, 3), ia = 255 - a;
      uint32_t out = 0;
      for (int c = 0; c < 3; ++c) {
        // A plain brush is weighted by its alpha: red 200 at alpha 128 over red 100 gives (200 x
        // 128 + 100 x 127) / 255 = 150. A premultiplied one already contains that weight and is
        // added whole.
        const uint32_t v = brush->premult ? (Channel8(d, c) * ia + Channel8(b, c) * 255) / 255
                                          : (Channel8(b, c) * a + Channel8(d, c) * ia) / 255;
        // Clamping matters for a premultiplied brush whose colour exceeds its alpha, where the sum
        // can pass 255 and would spill into the next channel.
        out |= Limit(v) << (8 * c);
      }
      const uint32_t alpha = brush->premult ? (a * 255 + Channel8(d, 3) * ia) / 255 : (a * a + Channel8(d, 3) * ia) / 255;
      drow[x] = out | Limit(alpha) << 24;
    }
  }
}

void IMG_scaleChannels(Image* image, int rs, int gs, int bs, int as) {
  if (!image) return;
  const int64_t factor[4] = {rs, gs, bs, as};
  const size_t count = size_t(image->width) * size_t(image->height);
  for (size_t i = 0; i < count; ++i) {
    uint32_t out = 0;
    // A factor of 255 keeps a channel, 128 turns 200 into 100, 510 doubles it up to the clamp, and
    // a negative one gives 0.
    for (int c = 0; c < 4; ++c) out |= Limit(Channel8(image->bitmap[i], c) * factor[c] / 255) << (8 * c);
    image->bitmap[i] = out;
  }
}

void IMG_fullAlpha(Image* image) {
  if (!image) return;
  const size_t count = size_t(image->width) * size_t(image->height);
  for (size_t i = 0; i < count; ++i) image->bitmap[i] |= 0xFF000000u;
}

namespace {

// The two source positions and weights of output position i of `to` over `from` positions. A
// single target position takes the first source one; a single source position is repeated.
LLutEntry Sample(int i, int from, int to) {
  // Handled apart because one target position would divide by zero below, and one source position
  // would give index -1.
  if (from == 1 || to == 1) return {0, 1.0, 0.0};
  // First and last positions map onto each other: from 3 to 5, position 1 lies at 0.25 x 2 = 0.5,
  // half of source 0 and half of source 1.
  const double x = double(i) / (to - 1);
  // The last position is expressed as the upper neighbour with full weight, so that index + 1
  // stays inside the source.
  if (x >= 1) return {from - 2, 0.0, 1.0};
  const double t = x * (from - 1);
  int index = static_cast<int>(std::floor(t));
  if (index > from - 2) index = from - 2;
  const double wb = t - index;
  return {index, 1 - wb, wb};
}

// Per channel a x wa + b x wb, rounded towards zero.
uint32_t Blend(uint32_t a, uint32_t b, double wa, double wb) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c)
    out |= Limit(static_cast<int64_t>(Channel8(a, c) * wa + Channel8(b, c) * wb)) << (8 * c);
  return out;
}

}  // namespace

LLutEntry* createLLut(int from, int to) {
  LLutEntry* lut = new (std::nothrow) LLutEntry[to > 0 ? to : 1];
  if (!lut) return nullptr;
  for (int i = 0; i < to; ++i) lut[i] = Sample(i, from, to);
  return lut;
}

// The table must hold at least n entries and be made for the width of src, as nothing is checked
// here.
void linescale(uint32_t* dest, const uint32_t* src, int n, const LLutEntry* lut) {
  for (int i = 0; i < n; ++i) {
    const LLutEntry& e = lut[i];
    // A zero weight reads nothing: the source may have a single column.
    dest[i] = e.wb == 0.0 ? Blend(src[e.index], 0, e.wa, 0.0) : Blend(src[e.index], src[e.index + 1], e.wa, e.wb);
  }
}

void IMG_scale(Image* image, int width, int height) {
  if (!image || (width == image->width && height == image->height)) return;
  if (width < 1 || height < 1 || int64_t(width) * height > kImageMaxPixels) return;
  const size_t row = size_t(width);
  uint32_t* pixels = new (std::nothrow) uint32_t[row * height];
  LLutEntry* lut = createLLut(image->width, width);
  uint32_t* held_a = new (std::nothrow) uint32_t[row];
  uint32_t* held_b = new (std::nothrow) uint32_t[row];
  // Nothing in the image has changed yet, so running out of memory leaves it at its old size.
  // Deleting the null ones is harmless.
  if (!pixels || !lut || !held_a || !held_b) {
    delete[] pixels;
    delete[] lut;
    delete[] held_a;
    delete[] held_b;
    return;
  }
  // Which source rows the two buffers hold, so that every source row is resized once.
  int row_a = -1, row_b = -1;
  for (int j = 0; j < height; ++j) {
    const LLutEntry e = Sample(j, image->height, height);
    const int a = e.index, b = a + 1;
    // Moving up one source row makes the old upper row the new lower one. From 3 rows to 5, output
    // row 2 needs source row 1, which row 1 of the output left in held_b.
    if (a == row_b && a != row_a) {
      std::swap(held_a, held_b);
      std::swap(row_a, row_b);
    }
    if (row_a != a) {
      linescale(held_a, image->bitmap + size_t(a) * image->width, width, lut);
      row_a = a;
    }
    uint32_t* out = pixels + size_t(j) * row;
    // This must come before row b is touched: an image one row high has no second row to read.
    if (e.wa == 1.0) {
      std::memcpy(out, held_a, row * sizeof(uint32_t));
      continue;
    }
    if (row_b != b) {
      linescale(held_b, image->bitmap + size_t(b) * image->width, width, lut);
      row_b = b;
    }
    if (e.wa == 0.0) {
      std::memcpy(out, held_b, row * sizeof(uint32_t));
      continue;
    }
    for (int i = 0; i < width; ++i) out[i] = Blend(held_a[i], held_b[i], e.wa, e.wb);
  }
  delete[] lut;
  delete[] held_a;
  delete[] held_b;
  // The old pixels were the source of each linescale call, so they can be freed only after the
  // last output row.
  delete[] image->bitmap;
  image->bitmap = pixels;
  image->width = width;
  image->height = height;
}
