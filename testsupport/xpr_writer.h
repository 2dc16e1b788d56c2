// "XPR0" texture bundles for fixtures: resource headers, swizzled levels, DXT blocks, cube faces.
//
// Sections:
//   1. swizzling (the exact inverse of the bridge's unswizzle walk) and DXT blocks
//   2. texture descriptions and the bundle builder
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// ---------------------------------------------------------------------------------------------
// 1. Pixels
// ---------------------------------------------------------------------------------------------

// Rows of width x height elements of `elem` bytes (2 or 4) into the bundle's Morton order: square
// and wide levels by the recursion over max(width, height), tall levels as a column of squares,
// one-texel rows and columns unchanged.
std::vector<uint8_t> SwizzleLevel(const std::vector<uint8_t>& rows, uint32_t width, uint32_t height,
                                  uint32_t elem);

// One 4x4 block of a single colour: 8 bytes for DXT1 (code 12), 16 for DXT3/DXT5 (14, 15) with the
// given alpha.
std::vector<uint8_t> DxtSolidBlock(uint32_t code, uint16_t rgb565, uint8_t alpha = 255);

// Reproducible texels: width x height elements of `elem` bytes.
std::vector<uint8_t> PatternTexels(uint32_t width, uint32_t height, uint32_t elem, uint32_t seed);

// ---------------------------------------------------------------------------------------------
// 2. Bundles
// ---------------------------------------------------------------------------------------------

struct XprTextureDesc {
  uint32_t code = 6;  // format code
  uint32_t log2_width = 0;
  uint32_t log2_height = 0;
  uint32_t levels = 1;
  bool cube = false;
  // [face][level] (1 face, or 6 in the order +X, -X, +Y, -Y, +Z, -Z). Swizzled codes 2, 4, 5, 6, 7:
  // rows of texels, stored swizzled; DXT codes: the blocks as stored; any other code: raw bytes.
  std::vector<std::vector<std::vector<uint8_t>>> images;

  // For broken fixtures.
  uint32_t common = 0x00040001;  // resource type 4 (texture), one reference
  uint32_t size_word = 0;        // width - 1 | (height - 1) << 12 for linear formats
  uint32_t format_or = 0;        // OR'd into the format word
  bool data_override = false;
  uint32_t data = 0;
};

// The format word of a description: cube bit, dimension 2, code, levels, log2 sizes.
uint32_t XprFormatWord(const XprTextureDesc& t);

struct XprBundle {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> header_offsets;  // of each texture header, from the bundle start
  std::vector<uint32_t> data_offsets;    // Data word of each texture
  uint32_t header_size = 0;
  uint32_t total_size = 0;
};

// XPR_HEADER, the 20-byte texture headers, a 0xFFFFFFFF end word, then the pixel data: each texture
// on a 128-byte boundary of the pixel data, each cube face on a 128-byte boundary from the
// texture's first byte.
XprBundle BuildXprBundle(const std::vector<XprTextureDesc>& textures);

// A description with patterned texels (or solid DXT blocks of colours from the seed) for every
// face and level.
XprTextureDesc MakeTextureDesc(uint32_t code, uint32_t log2_width, uint32_t log2_height,
                               uint32_t levels, bool cube, uint32_t seed);

}  // namespace testsupport
