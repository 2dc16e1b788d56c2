/*
 * Builds a model set and, where brd_tbl names one, a motion file for each row, and returns them as
 * path and bytes pairs without writing anything to disk. The row number ties the parts together:
 * it picks the hue, the object names and the entry of brd_tbl that sets the number of motions and
 * their start. Nothing is kept between calls.
 */
#include "testsupport/branch_rendition.h"

#include "course/course.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gzip_writer.h"

namespace testsupport {

std::array<uint8_t, 3> RenditionColour(int32_t row, int32_t k) {
  // Fourteen hues apart from the road's grey, the sky's blue and the grass's green.
  static const uint8_t kHue[kRenditionRows][3] = {
      {230, 40, 40},  {240, 140, 20}, {230, 220, 30}, {200, 40, 200}, {40, 220, 220}, {250, 100, 160},
      {120, 60, 20},  {250, 250, 250}, {140, 40, 250}, {20, 20, 20},  {250, 180, 120}, {90, 0, 0},
      {0, 0, 120},    {160, 250, 60}};
  // A row outside the table takes the hue of row 0 instead of reading past the array.
  const int32_t r = row < 0 || row >= kRenditionRows ? 0 : row;
  std::array<uint8_t, 3> c;
  // Each step of k moves a channel a quarter of the way to 255, rounded down: row 0 with k = 1
  // gives 236, 93, 93. Up to k = 4 the result still fits a byte.
  for (int i = 0; i < 3; ++i) c[size_t(i)] = uint8_t(kHue[r][i] + (255 - kHue[r][i]) * k / 4);
  return c;
}

XmtModelSet RenditionModelSet(int32_t row) {
  XmtModelSet set;
  for (int k = 0; k < kRenditionModels; ++k) {
    const std::array<uint8_t, 3> c = RenditionColour(row, k);
    MeshSpec spec;
    spec.colour = EmissiveColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f);
    AddBox(&spec, 0, 0, 0, 1.5f, 1.0f, 2.5f);
    spec.radius = 3.5f;
    const std::string name = "bo_" + std::to_string(row) + "_" + std::to_string(k);
    set.objects.push_back(MeshObject(name.c_str(), spec));
  }
  return set;
}

std::vector<OsoMotionDesc> RenditionMotions(int32_t row) {
  std::vector<OsoMotionDesc> m;
  const int count = row >= 0 && row < kBranchRends ? brd_tbl[row].count : 1;
  // Course lengths are 4 units apart on the sample roads: the objects start a little ahead of
  // where the car is when they appear.
  const float z = row >= 0 && row < kBranchRends ? -4.0f * float(brd_tbl[row].appear) - 30.0f : -430.0f;
  for (int k = 0; k < count; ++k) {
    // Three objects stand at x = -6, 0 and 6, centred on the branch.
    const float x = 6.0f * float(k) - 6.0f;
    m.push_back(LineMotion({x, 4.0f, z}, {x, 12.0f, z - 160.0f}, 8.0f));
  }
  return m;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> BranchRenditionFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (int32_t row = 0; row < kRenditionRows; ++row) {
    // A row without a dynamics name still gets its model set.
    if (brd_tbl[row].dynamics)
      files.emplace_back(std::string("data/") + brd_tbl[row].dynamics, SizedGzip(OsoDynamicsBytes(RenditionMotions(row))));
    files.emplace_back(GetXmtFileName(brd_tbl[row].model_set), BuildXmtFile(RenditionModelSet(row)));
  }
  return files;
}

}  // namespace testsupport
