// How the sample tree's warning notice must look on the screen.
#include "testsupport/notice_picture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "testsupport/boot_tree.h"
#include "testsupport/colour_near.h"

namespace testsupport {

namespace {

// The pack stores the notice with four bits a channel.
uint32_t Stored(uint32_t argb) { return (argb & 0xF0F0F0u) | (argb & 0xF0F0F0u) >> 4; }

bool PlainWhite(const uint8_t* p) { return p[0] >= 245 && p[1] >= 245 && p[2] >= 245; }
bool Outline(const uint8_t* p) { return p[0] <= 40 && p[1] <= 40 && p[2] <= 40; }

std::string Percent(long n, long of) {
  char s[32];
  std::snprintf(s, sizeof s, "%.1f %%", 100.0 * double(n) / double(of ? of : 1));
  return s;
}

}  // namespace

std::string NoticePictureFault(const PpmImage& pic) {
  if (pic.w <= 0 || pic.h <= 0) return "no picture";
  const long all = long(pic.w) * pic.h;
  const uint32_t notice = Stored(BootSetColour(19, 0));
  long white = 0, coloured = 0, outline = 0;
  int x0 = pic.w, y0 = pic.h, x1 = -1, y1 = -1;  // the outline's bounds
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) {
      const uint8_t* p = pic.At(x, y);
      white += PlainWhite(p) ? 1 : 0;
      coloured += ColourNear(p, notice, 24) ? 1 : 0;
      if (!Outline(p)) continue;
      ++outline;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  std::string fault;
  // The letters are white as well: a few percent of the screen.
  if (white * 20 > all) fault += " plain white " + Percent(white, all) + " of the screen (5 % at most);";
  if (coloured * 10 < all * 9) fault += " the notice's colour " + Percent(coloured, all) + " of the screen (90 % at least);";
  if (outline == 0 || outline * 20 > all) {
    fault += " the letters' outline " + Percent(outline, all) + " of the screen (some, 5 % at most);";
  } else {
    // The words: their outline's bounds centred on the screen, white letters within them.
    const int cx = (x0 + x1 + 1) / 2, cy = (y0 + y1 + 1) / 2;
    if (std::abs(cx - pic.w / 2) * 20 > pic.w || std::abs(cy - pic.h / 2) * 20 > pic.h)
      fault += " the words' middle at (" + std::to_string(cx) + ", " + std::to_string(cy) + "), the screen's at (" +
               std::to_string(pic.w / 2) + ", " + std::to_string(pic.h / 2) + ");";
    const long letters = CountPixels(pic, x0, y0, x1 + 1, y1 + 1, PlainWhite);
    if (letters * 400 < all)
      fault += " white letters " + Percent(letters, all) + " of the screen between (" + std::to_string(x0) + ", " +
               std::to_string(y0) + ") and (" + std::to_string(x1) + ", " + std::to_string(y1) + ") (0.25 % at least);";
  }
  return fault;
}

}  // namespace testsupport
