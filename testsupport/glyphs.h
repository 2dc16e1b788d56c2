// Printable ASCII as 5 x 7 dot glyphs, drawn into fixture textures: the print fonts of the font set
// and the labels of the sample pictures, so that a screenshot can be read.
//
//   std::vector<uint32_t> texels(128 * 32, 0xFF336699);
//   testsupport::DrawText(&texels, 128, 32, 4, 4, "51:2", 2, 0xFFFFFFFF, 0xFF000000);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

constexpr int kGlyphW = 5, kGlyphH = 7;

// The seven rows of character `c` (bit 4 is the leftmost dot), or null outside 32 to 126.
const uint8_t* Glyph(char c);

// Width of `text` drawn at `scale` (one blank dot column between characters).
int TextWidth(const std::string& text, int scale);

// Draws `text` into an ARGB texture of w x h texels (rows from the top) with its top-left at
// (x, y), every dot `scale` texels square, in `ink`; texels next to a dot (eight ways) that no
// dot covers become `outline` unless it is 0, so the text reads on any background. Dots off the
// texture are clipped.
void DrawText(std::vector<uint32_t>* texels, int w, int h, int x, int y, const std::string& text, int scale,
              uint32_t ink, uint32_t outline);

}  // namespace testsupport
