// "XPR0" bundle writer for fixtures.
#include "testsupport/xpr_writer.h"

#include <cstring>

#include "testsupport/byte_builder.h"

namespace testsupport {

namespace {

// Walks the unswizzle recursion; each leaf moves the next stored elements to their row positions.
// Here the row element at `dstpos` is written to the stored position `srcpos`.
struct Swizzler {
  const uint8_t* rows;
  uint8_t* out;
  // elem is in bytes; pitch and total count elements.
  uint32_t elem, pitch, total;
  // The next stored element. It carries over between Block calls, so their order decides the
  // stored order.
  uint32_t srcpos = 0;

  void Put(uint32_t s, uint32_t d) {
    // A wide level is walked as a square taller than itself, so positions outside the level are
    // skipped. The products are size_t to keep large offsets from wrapping.
    if (s < total && d < total) std::memcpy(out + size_t(s) * elem, rows + size_t(d) * elem, elem);
  }
  // Visits the quarters top left, top right, bottom left, bottom right. In a 4x4 level, stored
  // elements 0 to 3 come from row positions 0, 1, 4 and 5, and 4 to 7 from 2, 3, 6 and 7.
  void Block(uint32_t dstpos, uint32_t w, uint32_t h) {
    // A quarter wholly below the level returns without moving srcpos, so the stored data has no
    // gaps.
    if (srcpos >= total || dstpos >= total) return;
    if (w >= 2 && h >= 2) {
      if (w == 2 && h == 2) {
        Put(srcpos, dstpos);
        Put(srcpos + 1, dstpos + 1);
        Put(srcpos + 2, dstpos + pitch);
        Put(srcpos + 3, dstpos + pitch + 1);
        srcpos += 4;
      } else {
        uint32_t hw = w / 2, hh = h / 2;
        Block(dstpos, hw, hh);
        Block(dstpos + hw, hw, hh);
        Block(dstpos + pitch * hh, hw, hh);
        Block(dstpos + pitch * hh + hw, hw, hh);
      }
    } else {
      for (uint32_t k = 0; k < w * h; ++k) Put(srcpos + k, dstpos + k);
      srcpos += w * h;
    }
  }
};

uint32_t Rand(uint32_t* s) {
  *s = *s * 1664525u + 1013904223u;
  // The low bits of such a generator repeat after short periods, so they are dropped.
  return *s >> 8;
}

}  // namespace

std::vector<uint8_t> SwizzleLevel(const std::vector<uint8_t>& rows, uint32_t width, uint32_t height,
                                  uint32_t elem) {
  uint32_t total = width * height;
  std::vector<uint8_t> out(size_t(total) * elem, 0);
  // Input shorter than the level gives a zeroed level of the full size.
  if (total == 0 || rows.size() < out.size()) return out;
  if (width == 1 || height == 1)
    return std::vector<uint8_t>(rows.begin(), rows.begin() + out.size());
  Swizzler s{rows.data(), out.data(), elem, width, total};
  if (height > width) {
    // A tall level is a stack of width x width squares sharing one srcpos: in a 4x8 level the
    // second square starts at element 16.
    for (uint32_t top = 0; top < height; top += width) s.Block(top * width, width, width);
  } else {
    s.Block(0, width, width);
  }
  return out;
}

// Codes 14 and 15 put 8 alpha bytes before the colour, making 16; other codes give the 8 colour
// bytes and ignore alpha.
std::vector<uint8_t> DxtSolidBlock(uint32_t code, uint16_t rgb565, uint8_t alpha) {
  ByteBuilder b;
  if (code == 14) {
    // Explicit 4-bit alpha per texel.
    uint8_t a4 = alpha >> 4;
    // Both halves of the byte carry the same 4 bits: alpha 0xAB gives 0xAA.
    for (int i = 0; i < 8; ++i) b.U8(uint8_t(a4 | (a4 << 4)));
  } else if (code == 15) {
    // Both alpha end points equal; every index 0.
    b.U8(alpha).U8(alpha).Zeros(6);
  }
  // Colour end points equal and every index 0: the block is the first colour.
  b.U16(rgb565).U16(rgb565).U32(0);
  return b.bytes();
}

std::vector<uint8_t> PatternTexels(uint32_t width, uint32_t height, uint32_t elem, uint32_t seed) {
  std::vector<uint8_t> v(size_t(width) * height * elem);
  uint32_t s = seed * 2654435761u + 1;
  for (auto& b : v) b = uint8_t(Rand(&s));
  return v;
}

// format_or can add bits but not clear them. Code 6, two levels, 8x8, no cube and no extra bits
// gives 0x03320620.
uint32_t XprFormatWord(const XprTextureDesc& t) {
  return (t.cube ? 4u : 0u) | (2u << 4) | ((t.code & 0xFF) << 8) | ((t.levels & 0xF) << 16) |
         ((t.log2_width & 0xF) << 20) | ((t.log2_height & 0xF) << 24) | t.format_or;
}

namespace {

bool Swizzled(uint32_t code) {
  return code == 2 || code == 4 || code == 5 || code == 6 || code == 7;
}
// Meaningful for swizzled codes, which is when the callers ask.
uint32_t ElemSize(uint32_t code) { return code == 6 || code == 7 ? 4 : 2; }

// The stored bytes of one face: every level, swizzled when the code is.
std::vector<uint8_t> FaceBytes(const XprTextureDesc& t,
                               const std::vector<std::vector<uint8_t>>& levels) {
  std::vector<uint8_t> out;
  uint32_t w = 1u << t.log2_width, h = 1u << t.log2_height;
  for (const auto& lv : levels) {
    std::vector<uint8_t> b = Swizzled(t.code) ? SwizzleLevel(lv, w, h, ElemSize(t.code)) : lv;
    out.insert(out.end(), b.begin(), b.end());
    // Sides halve separately and stop at 1; levels follow each other without padding.
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return out;
}

}  // namespace

XprBundle BuildXprBundle(const std::vector<XprTextureDesc>& textures) {
  XprBundle r;
  // Pixel data first, so the Data words are known.
  ByteBuilder pix;
  for (const XprTextureDesc& t : textures) {
    pix.Align(128);
    uint32_t start = uint32_t(pix.size());
    // An override changes the stored offset, while the pixels are still written at start.
    r.data_offsets.push_back(t.data_override ? t.data : start);
    for (size_t f = 0; f < t.images.size(); ++f) {
      // Faces start on 128-byte steps from the texture's start; the last one is not padded here.
      if (f > 0) {
        while ((pix.size() - start) % 128) pix.U8(0);
      }
      pix.Bytes(FaceBytes(t, t.images[f]));
    }
  }
  ByteBuilder b;
  // The bytes "XPR0" in little-endian order, then two sizes patched below.
  b.U32(0x30525058).U32(0).U32(0);
  for (size_t i = 0; i < textures.size(); ++i) {
    const XprTextureDesc& t = textures[i];
    r.header_offsets.push_back(uint32_t(b.size()));
    b.U32(t.common).U32(r.data_offsets[i]).U32(0).U32(XprFormatWord(t)).U32(t.size_word);
  }
  b.U32(0xFFFFFFFF);
  // Data offsets count from here: with two textures 12 + 40 + 4 = 56 is padded to 64.
  b.Align(16);
  r.header_size = uint32_t(b.size());
  b.Bytes(pix.bytes());
  r.total_size = uint32_t(b.size());
  b.PatchU32(4, r.total_size);
  b.PatchU32(8, r.header_size);
  r.bytes = b.bytes();
  return r;
}

XprTextureDesc MakeTextureDesc(uint32_t code, uint32_t log2_width, uint32_t log2_height,
                               uint32_t levels, bool cube, uint32_t seed) {
  XprTextureDesc t;
  t.code = code;
  t.log2_width = log2_width;
  t.log2_height = log2_height;
  t.levels = levels;
  t.cube = cube;
  uint32_t s = seed + 7;
  for (int f = 0; f < (cube ? 6 : 1); ++f) {
    std::vector<std::vector<uint8_t>> lv;
    uint32_t w = 1u << log2_width, h = 1u << log2_height;
    for (uint32_t l = 0; l < levels; ++l) {
      if (Swizzled(code)) {
        lv.push_back(PatternTexels(w, h, ElemSize(code), Rand(&s)));
      } else if (code == 12 || code == 14 || code == 15) {
        std::vector<uint8_t> blocks;
        // Partial blocks count as whole ones, so a 2x2 level still has one.
        uint32_t n = ((w + 3) / 4) * ((h + 3) / 4);
        for (uint32_t k = 0; k < n; ++k) {
          auto blk = DxtSolidBlock(code, uint16_t(Rand(&s)), uint8_t(Rand(&s)));
          blocks.insert(blocks.end(), blk.begin(), blk.end());
        }
        lv.push_back(blocks);
      } else {
        // Other codes get 4 bytes per texel, which FaceBytes stores in row order.
        lv.push_back(PatternTexels(w, h, 4, Rand(&s)));
      }
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
    t.images.push_back(lv);
  }
  return t;
}

}  // namespace testsupport
