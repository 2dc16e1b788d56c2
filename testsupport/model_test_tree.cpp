// Model sets for the debug texture window and the model viewer test (see model_test_tree.h).
#include "testsupport/model_test_tree.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "render/vs_combo.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/plcar_xmt_writer.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

namespace {

// Makes a square texture with one mip level: a single image filled with rgb, or, with cube set,
// six images filled from faces. The argument a mode does not use is ignored, so a flat texture may
// pass a null faces, while a cube needs six readable entries.
XprTextureDesc XprSolid(uint32_t rgb, uint32_t log2_size, bool cube, const uint32_t* faces) {
  XprTextureDesc t;
  t.code = 6;
  t.log2_width = log2_size;
  t.log2_height = log2_size;
  t.levels = 1;
  t.cube = cube;
  // Width times height as one shift: a log2_size of 6 gives 1 << 12, the 4096 texels of 64 x 64.
  const uint32_t texels = 1u << (2 * log2_size);
  for (int f = 0; f < (cube ? 6 : 1); ++f) {
    const uint32_t c = cube ? faces[f] : rgb;
    std::vector<uint8_t> px;
    px.reserve(texels * 4);
    // Each texel is stored blue, green, red, then opaque alpha, so 0xE01010 becomes the bytes 10
    // 10 E0 FF.
    for (uint32_t i = 0; i < texels; ++i)
      px.insert(px.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
    t.images.push_back({px});
  }
  return t;
}

XmtObject Box(const char* name, float x, uint32_t rgb) {
  MeshSpec spec;
  spec.colour = EmissiveColor(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                              float(rgb & 0xFF) / 255.0f);
  AddBox(&spec, x, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f);
  spec.radius = 3.0f;
  return MeshObject(name, spec);
}

}  // namespace

// The pair i % 5 and i / 5 differs for each i from 0 to 19, so red and green alone keep the
// colours apart. For i = 7, red is 0x20 + 2 * 0x28 = 0x70, green 0x48 and blue 0x80, giving
// 0x704880.
uint32_t TextestColour(int i) {
  // Steps of 40 and 80 through the channels: 19 distinct colours away from black and white.
  const uint32_t r = 0x20 + uint32_t(i % 5) * 0x28, g = 0x18 + uint32_t((i / 5) % 4) * 0x30,
                 b = 0xC0 - uint32_t(i % 3) * 0x40;
  return (r << 16) | (g << 8) | b;
}

uint32_t TextestFaceColour(int f) {
  static const uint32_t kFaces[6] = {0xE01010, 0x10E010, 0x1010E0, 0xE0E010, 0xE010E0, 0x10E0E0};
  return kFaces[f % 6];
}

uint32_t ModelTestBoxColour(int object) {
  static const uint32_t kBoxes[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  return kBoxes[object % 3];
}

XmtModelSet ModelTestCommonSet() {
  XmtModelSet s;
  s.objects = {Box("BOX_RED", -1.5f, ModelTestBoxColour(0)), Box("BOX_GREEN", 0.0f, ModelTestBoxColour(1)),
               Box("BOX_BLUE", 1.5f, ModelTestBoxColour(2))};
  return s;
}

XmtModelSet TextestCourseSet() {
  XmtModelSet s;
  s.objects = {Box("COURSE_BOX", 0.0f, 0x808080)};
  for (int i = 0; i < kTextestTextures; ++i) {
    if (i == kTextestCubeTexture) {
      uint32_t faces[6];
      for (int f = 0; f < 6; ++f) faces[f] = TextestFaceColour(f);
      s.textures.push_back(XprSolid(0, 4, true, faces));
    } else {
      s.textures.push_back(XprSolid(TextestColour(i), 6, false, nullptr));
    }
    s.texture_names.push_back("tex" + std::to_string(i));
  }
  return s;
}

// Lays the set out as a block and reads the records back from its bytes, so the codes depend on
// what is stored and not on the descriptions. Codes that several pairs share appear once.
std::set<uint32_t> ModelSetCombinations(const XmtModelSet& set) {
  XmtModelLayout layout;
  const std::vector<uint8_t> block = BuildXmtModelBlock(set, &layout);
  std::set<uint32_t> codes;
  for (size_t o = 0; o < set.objects.size(); ++o) {
    const uint8_t* object = block.data() + layout.object_offsets[o];
    // Copies: the block's records need not be aligned for the renderer's structs.
    for (size_t f = 0; f < set.objects[o].formats.size(); ++f) {
      VtxFormatList format;
      // Array offsets count from the object's start; slot 6 leads to the vertex formats and slot 7
      // to the materials.
      std::memcpy(&format, object + layout.arrays[o][6] + f * sizeof(VtxFormatList), sizeof format);
      for (size_t m = 0; m < set.objects[o].materials.size(); ++m) {
        MaterialList material;
        std::memcpy(&material, object + layout.arrays[o][7] + m * sizeof(MaterialList), sizeof material);
        codes.insert(vsDecideShaderCombination(&format, &material));
      }
    }
  }
  return codes;
}

bool WriteModelTestTree(const std::string& root) {
  const std::pair<int, XmtModelSet> sets[] = {
      {0, ModelTestCommonSet()}, {1, PlCarModelSet(0)}, {kTextestCourseSet, TextestCourseSet()}};
  bool ok = true;
  // A failed write does not end the loop: the remaining sets are still tried, and each failing
  // path gets its own line.
  for (const auto& s : sets) {
    const std::string path = root + "/" + GetXmtFileName(s.first);
    if (WriteFileBytes(path, BuildXmtFile(s.second))) continue;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    ok = false;
  }
  return ok;
}

}  // namespace testsupport
