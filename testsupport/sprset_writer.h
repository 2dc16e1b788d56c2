// Sprite-set packs for fixtures: textures, clip cells and display tables in the pack layout the
// sprite loader reads, and the print-font set with glyphs drawn here.
//
//  1. descriptions
//  2. packs and files
//  3. the font set
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// ---------------------------------------------------------------------------------------------
// 1. Descriptions
// ---------------------------------------------------------------------------------------------

// One A8R8G8B8 texture: texels as 0xAARRGGBB words, rows from the image's top. The pack stores
// them bottom row first, as the sprite draw expects.
struct SprsetTexture {
  uint32_t log2_w = 0, log2_h = 0;
  std::vector<uint32_t> argb;
  uint32_t code = 6;  // stored as 6 A8R8G8B8 or 4 A4R4G4B4 (each channel's upper four bits)
  uint32_t width() const { return 1u << log2_w; }
  uint32_t height() const { return 1u << log2_h; }
};

struct SprsetCell {  // SCRTBL
  uint32_t tex;
  uint16_t sx, sy, ex, ey;
};

struct SprsetDspEntry {  // DSPDATA
  uint32_t scr_idx;
  uint16_t sx, sy;
  uint16_t flip;
};

struct SprsetDesc {
  std::vector<SprsetTexture> textures;
  std::vector<SprsetCell> cells;
  std::vector<std::vector<SprsetDspEntry>> displays;

  // For broken fixtures.
  int64_t nb_tex_override = -1;     // XSTHEAD nb_tex
  int64_t scrtbl_ofs_override = -1; // XSTHEAD scrtbl
  bool break_magic = false;         // "XPR0" spelt wrong
};

SprsetTexture SolidTexture(uint32_t log2_w, uint32_t log2_h, uint32_t argb);

// ---------------------------------------------------------------------------------------------
// 2. Packs
// ---------------------------------------------------------------------------------------------

// The unpacked pack: XSTHEAD, display tables, their entries and the clip cells, then the bundle.
std::vector<uint8_t> BuildXstPack(const SprsetDesc& d);
// The pack as the sized gzip file the loader reads.
std::vector<uint8_t> BuildXstFile(const SprsetDesc& d);

// ---------------------------------------------------------------------------------------------
// 3. The font set (set 0): fourteen fonts, 16 x 16 cells each
// ---------------------------------------------------------------------------------------------

// Cell size of font `f` (as the printer's font table has it).
void FontCell(int font, int* w, int* h);
// Blocks: every glyph is a white block that leaves a one-texel margin on the left, top and right
// of its cell and two rows at the bottom, so a test can find each character's cell exactly.
// Letters: printable ASCII in white 5 x 7 dot glyphs (testsupport/glyphs.h) with a black outline,
// as large as the cell allows and centred in it, for pictures a person reads.
// The rest of the texture is transparent.
enum class FontGlyphs { kBlocks, kLetters };
constexpr int kGlyphMarginLeft = 1, kGlyphMarginTop = 1;
// `code` as in SprsetTexture: A4R4G4B4 halves the set, which then fits the "MAIN" heap the game
// loads it into.
SprsetDesc FontSetDesc(uint32_t code = 6, FontGlyphs glyphs = FontGlyphs::kBlocks);

}  // namespace testsupport
