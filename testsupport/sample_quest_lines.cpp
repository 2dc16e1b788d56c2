/*
 * Builds flat emissive stripes and puts them into a model set at fixed object numbers.
 * WithPaintedLines has PaintedLineObject make each mesh from its description. The descriptions
 * come from SamplePaintedLines, keyed by model set and then object number, or singly from
 * Content20Line.
 */
#include "testsupport/sample_quest_lines.h"

#include <cmath>

#include "testsupport/effects_xmt_writer.h"

namespace testsupport {

namespace {
constexpr float kUnit = 4.0f;  // world units a course length
}  // namespace

XmtObject PaintedLineObject(const PaintedLineDesc& d) {
  MeshSpec spec;
  auto vtx = [](float x, float z) {
    XmtVertex v;
    v.pos[0] = x;
    v.pos[1] = 0.0f;
    v.pos[2] = z;
    v.normal[0] = 0.0f;
    v.normal[1] = 1.0f;
    v.normal[2] = 0.0f;
    v.diffuse = 0xFF000000u;
    return v;
  };
  // Lengths 150 to 260 give z -600 to -1040; the winding below faces up only while x0 < x1 and
  // from < to.
  const float z0 = -kUnit * float(d.from), z1 = -kUnit * float(d.to);
  spec.vertices = {vtx(d.x0, z0), vtx(d.x1, z0), vtx(d.x1, z1), vtx(d.x0, z1)};
  // Counter-clockwise seen from above.
  spec.indices = {0, 1, 2, 0, 2, 3};
  spec.primitive_count = 2;
  spec.colour = EmissiveColor(kPaintedLineColour[0] / 255.0f, kPaintedLineColour[1] / 255.0f,
                              kPaintedLineColour[2] / 255.0f);
  // Reaches the far end from the origin, not the stripe's middle: 1041.8 for that stripe.
  spec.radius = std::fabs(z1) + std::fabs(d.x1) + std::fabs(d.x0) + 1.0f;
  return MeshObject("QUEST_LINE", spec);
}

XmtModelSet WithPaintedLines(XmtModelSet set, const std::map<int, PaintedLineDesc>& lines) {
  // An object already at the number is replaced.
  for (const auto& l : lines) {
    while (set.objects.size() <= size_t(l.first)) set.objects.push_back(GroundObject(0.01f, EmissiveColor(0, 0, 0)));
    set.objects[size_t(l.first)] = PaintedLineObject(l.second);
  }
  return set;
}

const std::map<int32_t, std::map<int, PaintedLineDesc>>& SamplePaintedLines() {
  static const std::map<int32_t, std::map<int, PaintedLineDesc>> lines = {
      {94, {{5, PaintedLineDesc{-0.4f, 0.4f, 150, 260}}, {6, PaintedLineDesc{-0.4f, 0.4f, 300, 400}}}},
  };
  return lines;
}

PaintedLineDesc Content20Line() { return PaintedLineDesc{-0.4f, 0.4f, 400, 465}; }

}  // namespace testsupport
