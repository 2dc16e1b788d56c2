// Sprite-set pack writer for fixtures.
#include "testsupport/sprset_writer.h"

#include <algorithm>

#include "testsupport/byte_builder.h"
#include "testsupport/glyphs.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/xpr_writer.h"

namespace testsupport {

// The fill takes its size from width() and height(), so the two log2 fields have to be set before
// it.
SprsetTexture SolidTexture(uint32_t log2_w, uint32_t log2_h, uint32_t argb) {
  SprsetTexture t;
  t.log2_w = log2_w;
  t.log2_h = log2_h;
  t.argb.assign(size_t(t.width()) * t.height(), argb);
  return t;
}

// Every offset is worked out first from the element sizes, then the parts are written in that same
// order: a 32-byte head, 8 bytes a display, 16 an entry, 28 a cell. One display of two entries and
// three cells gives data_ofs 40, scr_ofs 72, an end at 156 and tex_ofs 160. A field added to a
// write below must also change the size used here.
std::vector<uint8_t> BuildXstPack(const SprsetDesc& d) {
  std::vector<XprTextureDesc> xd;
  for (const SprsetTexture& t : d.textures) {
    XprTextureDesc x;
    // Any code but 4 is stored as 6.
    const bool half = t.code == 4;
    x.code = half ? 4 : 6;
    x.log2_width = t.log2_w;
    x.log2_height = t.log2_h;
    x.levels = 1;
    const size_t texel = half ? 2 : 4;
    // Sized from argb but filled by width and height, so argb must hold exactly width x height
    // texels.
    std::vector<uint8_t> rows(t.argb.size() * texel);
    uint32_t w = t.width(), h = t.height();
    for (uint32_t y = 0; y < h; ++y)  // bottom row first
      for (uint32_t xx = 0; xx < w; ++xx) {
        uint32_t v = t.argb[size_t(h - 1 - y) * w + xx];
        size_t o = (size_t(y) * w + xx) * texel;
        if (half) {
          // Keeps the upper four bits of each channel, low byte first in the file: 0xFF8040C0
          // becomes 0xF84C, stored as 4C F8.
          uint16_t p = uint16_t(((v >> 28) & 0xF) << 12 | ((v >> 20) & 0xF) << 8 |
                                ((v >> 12) & 0xF) << 4 | ((v >> 4) & 0xF));
          rows[o] = uint8_t(p);
          rows[o + 1] = uint8_t(p >> 8);
          continue;
        }
        rows[o] = uint8_t(v);
        rows[o + 1] = uint8_t(v >> 8);
        rows[o + 2] = uint8_t(v >> 16);
        rows[o + 3] = uint8_t(v >> 24);
      }
    x.images = {{rows}};
    xd.push_back(std::move(x));
  }
  XprBundle bundle = BuildXprBundle(xd);
  // Changed only after the bundle is built, so all sizes and offsets still match those of a good
  // pack.
  if (d.break_magic) bundle.bytes[0] = 'Y';

  uint32_t dsp_ofs = 32;
  uint32_t data_ofs = dsp_ofs + 8 * uint32_t(d.displays.size());
  uint32_t n_data = 0;
  for (const auto& t : d.displays) n_data += uint32_t(t.size());
  uint32_t scr_ofs = data_ofs + 16 * n_data;
  uint32_t tex_ofs = (scr_ofs + 28 * uint32_t(d.cells.size()) + 15) / 16 * 16;

  ByteBuilder b;
  b.U32(0).U32(tex_ofs);
  // A negative override means the real count. Zero or more is written as given, while the tables
  // are still laid out from the real counts.
  b.U32(d.nb_tex_override >= 0 ? uint32_t(d.nb_tex_override) : uint32_t(d.textures.size()));
  b.U32(0).U32(uint32_t(d.displays.size())).U32(d.displays.empty() ? 0 : dsp_ofs);
  b.U32(uint32_t(d.cells.size()));
  b.U32(d.scrtbl_ofs_override >= 0 ? uint32_t(d.scrtbl_ofs_override)
                                   : (d.cells.empty() ? 0 : scr_ofs));
  uint32_t at = data_ofs;
  for (const auto& t : d.displays) {
    // An empty display gets offset 0 and takes no room, so the next one starts at the same place.
    b.U32(uint32_t(t.size())).U32(t.empty() ? 0 : at);
    at += 16 * uint32_t(t.size());
  }
  for (const auto& t : d.displays)
    for (const SprsetDspEntry& e : t) b.U32(e.scr_idx).U16(e.sx).U16(e.sy).U16(0).U16(e.flip).F32(1.0f);
  for (const SprsetCell& c : d.cells) {
    b.U32(c.tex).F32(0).F32(0).F32(0).F32(0);
    b.U16(c.sx).U16(c.sy).U16(c.ex).U16(c.ey);
  }
  // The padding has to end exactly at tex_ofs, which was rounded up to 16 in the same way.
  b.Align(16);
  b.Bytes(bundle.bytes);
  return b.bytes();
}

std::vector<uint8_t> BuildXstFile(const SprsetDesc& d) { return SizedGzip(BuildXstPack(d)); }

namespace {
// Width and height of one cell in texels, indexed by font number, which must be 0 to 13.
const int kFontCells[14][2] = {{12, 12}, {16, 16}, {16, 16}, {30, 30}, {26, 26},
                               {20, 20}, {15, 20}, {36, 36}, {12, 12}, {8, 8},
                               {16, 12}, {16, 20}, {22, 26}, {20, 20}};
// The smallest power of two that holds n, as its exponent: 192 and 256 both give 8, 0 and 1 give
// 0.
uint32_t Log2Cover(uint32_t n) {
  uint32_t l = 0;
  while ((1u << l) < n) ++l;
  return l;
}
}  // namespace

void FontCell(int font, int* w, int* h) {
  *w = kFontCells[font][0];
  *h = kFontCells[font][1];
}

namespace {

// One character a cell: the glyph scaled by the largest whole factor that leaves room for its
// outline, centred. Cells before the printable range (fonts whose first code is 0) stay empty.
void DrawLetters(SprsetTexture* t, int font) {
  const int cw = kFontCells[font][0], ch = kFontCells[font][1];
  // Cell 0 is code 0 in fonts 0 to 2 and the space in the others, so 'A' (65) sits in cell 65 or
  // in cell 33.
  const int first = font <= 2 ? 0 : 32;
  // Two columns and three rows are kept free. With 5 x 7 glyphs a 30 x 30 cell gives min(28 / 5,
  // 27 / 7) = 3; an 8 x 8 cell gives 0, which the next line raises to 1.
  int scale = std::min((cw - 2) / kGlyphW, (ch - 3) / kGlyphH);
  if (scale < 1) scale = 1;
  const int gw = kGlyphW * scale, gh = kGlyphH * scale;
  for (int cell = 0; cell < 256; ++cell) {
    const int code = first + cell;
    // Codes run up to 32 + 255 = 287, so the limit is tested on the int: the narrowed char may
    // have wrapped to another character.
    if (!Glyph(char(code)) || code > 126) continue;
    // The low four bits of the cell are its column, the rest its row. In font 3 'A' is cell 33,
    // column 1 and row 2, and at scale 3 it starts at x = 30 + 7 = 37, y = 60 + 4 = 64.
    const int x = (cell & 15) * cw + (cw - gw) / 2, y = (cell >> 4) * ch + (ch - 1 - gh) / 2;
    DrawText(&t->argb, int(t->width()), int(t->height()), x, y, std::string(1, char(code)), scale,
             0xFFFFFFFFu, 0xFF000000u);
  }
}

}  // namespace

// Textures are pushed in font order, so a texture's index is its font number. No cells or displays
// are filled in.
SprsetDesc FontSetDesc(uint32_t code, FontGlyphs glyphs) {
  SprsetDesc d;
  for (int f = 0; f < 14; ++f) {
    int cw = kFontCells[f][0], ch = kFontCells[f][1];
    // The grid of 16 x 16 cells is rounded up to powers of two: 30 x 30 cells need 480 texels and
    // get 512. The rest stays transparent.
    SprsetTexture t = SolidTexture(Log2Cover(16 * cw), Log2Cover(16 * ch), 0x00000000);
    t.code = code;
    if (glyphs == FontGlyphs::kLetters) {
      DrawLetters(&t, f);
      d.textures.push_back(std::move(t));
      continue;
    }
    uint32_t w = t.width();
    // In a 12 x 12 cell the block covers columns 1 to 10 and rows 1 to 9.
    for (int row = 0; row < 16; ++row)
      for (int col = 0; col < 16; ++col)
        for (int y = kGlyphMarginTop; y < ch - 2; ++y)
          for (int x = kGlyphMarginLeft; x < cw - 1; ++x)
            t.argb[size_t(row * ch + y) * w + size_t(col * cw + x)] = 0xFFFFFFFF;
    d.textures.push_back(std::move(t));
  }
  return d;
}

}  // namespace testsupport
