#include "testsupport/short_course.h"

#include <algorithm>
#include <cmath>

#include "course/course.h"
#include "testsupport/effects_xmt_writer.h"

namespace testsupport {

int32_t ShortPlaceContent(int32_t place) {
  // The first place of each level: 0, 1, 3, 6, 10.
  static const int32_t kPlaceContent[15] = {0, 1, 3, 6, 6, 6, 8, 8, 8, 8, 13, 13, 13, 13, 13};
  return place >= 0 && place < 15 ? kPlaceContent[place] : kShortCourseContent[0];
}

CourseTableDesc ShortCourseTable(float length) {
  int32_t unique[15], branch[15];
  for (int p = 0; p < 15; ++p) {
    unique[p] = branch[p] = ShortPlaceContent(p);
    if (p >= 10) branch[p] = kShortGoalBranch;
  }
  CourseTableDesc t = PlacesCourseTable(unique, branch, false);
  auto place = [length](StageEntryDesc* e) {
    e->stage_origin[2] = -length;   // the stage starts where the branch before it ends
    e->branch_origin[2] = -length;  // the branch starts where its stage ends
  };
  place(&t.initial);
  t.initial.stage_origin[2] = 0.0f;  // the first stage sits at the world origin
  for (auto& row : t.rows)
    for (StageEntryDesc& e : row) place(&e);
  return t;
}

int ShortStageLoadPoint(int sections) { return std::min(120, sections / 2); }
int ShortForkLine(int sections) { return std::max(2, std::min(20, sections / 8)); }
int ShortBranchLoadPoint(int sections) { return ShortForkLine(sections) + 4; }

int ShortCourseSkipTo(int32_t road, int c, int sections, int32_t stage_load_state) {
  if (road == 0) {
    const int load_point = ShortStageLoadPoint(sections);
    if (c > 6 && c < 92) return 94;
    if (c >= load_point - 3 && c < load_point && stage_load_state != 18) return 100;
    if (c > load_point + 6 && c < sections - 8) return sections - 4;
  } else if (stage_load_state > 9) {
    if (c > ShortBranchLoadPoint(sections) + 6 && c < sections - 8) return sections - 4;
  }
  return -1;
}

namespace {

int Sections(float length) { return std::max(1, int(std::lround(length / 4.0f))); }

// The road polygons come first, cross-section by cross-section, `lanes` to a cross-section.
void Mark(ColiSetDesc* set, int lanes, int section, int lane_from, int lane_to, uint16_t flag) {
  for (int lane = lane_from; lane < lane_to; ++lane) {
    const size_t i = size_t(section * lanes + lane);
    if (section >= 0 && i < size_t(set->road_polys)) set->polys[i].attr = uint16_t(set->polys[i].attr | flag);
  }
}

ColiSetDesc StraightRoad(float length, int lanes) {
  RoadDesc road;
  road.lanes = lanes;
  road.pieces = {RoadPiece{length, 0.0f, 0.0f}};
  return BuildRoad(road);
}

}  // namespace

ColiSetDesc ShortStageRoad(float length, int lanes) {
  ColiSetDesc set = StraightRoad(length, lanes);
  const int n = Sections(length);
  for (int s = 0; s < 2; ++s) Mark(&set, lanes, s, 0, lanes, kShortStageLineFlag);
  for (int s = ShortStageLoadPoint(n); s < ShortStageLoadPoint(n) + 4; ++s) Mark(&set, lanes, s, 0, lanes, kShortLoadPointFlag);
  return set;
}

ColiSetDesc ShortBranchRoad(float length, int lanes) {
  ColiSetDesc set = StraightRoad(length, lanes);
  const int n = Sections(length);
  Mark(&set, lanes, ShortForkLine(n), 0, lanes / 2, kShortFork0Flag);
  Mark(&set, lanes, ShortForkLine(n), lanes / 2, lanes, kShortFork1Flag);
  for (int s = ShortBranchLoadPoint(n); s < ShortBranchLoadPoint(n) + 4; ++s) Mark(&set, lanes, s, 0, lanes, kShortLoadPointFlag);
  return set;
}

namespace {

// TexAttrib addressing and filtering: wrap 1, clamp 3; linear 2; mipmaps linear 2.
constexpr uint32_t kWrap = 1, kClamp = 3, kLinear = 2;

XmtVertex Vertex(float x, float y, float z, const float* n, float u, float v) {
  XmtVertex r;
  r.pos[0] = x;
  r.pos[1] = y;
  r.pos[2] = z;
  for (int i = 0; i < 3; ++i) r.normal[i] = n[i];
  r.tex[0][0] = u;
  r.tex[0][1] = v;
  return r;
}

void Put(std::vector<uint8_t>* rows, int w, int x, int y, const uint8_t* rgb, uint8_t alpha = 255) {
  uint8_t* p = &(*rows)[size_t(y * w + x) * 4];
  p[0] = rgb[2];
  p[1] = rgb[1];
  p[2] = rgb[0];
  p[3] = alpha;
}

// An A8R8G8B8 texture with its whole chain of levels, each the box-filtered half of the one before.
XprTextureDesc WithLevels(std::vector<uint8_t> rows, uint32_t log2_w, uint32_t log2_h) {
  XprTextureDesc t;
  t.code = 6;
  t.log2_width = log2_w;
  t.log2_height = log2_h;
  t.images.resize(1);
  int w = 1 << log2_w, h = 1 << log2_h;
  t.images[0].push_back(rows);
  while (w > 1 || h > 1) {
    const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
    std::vector<uint8_t> next(size_t(nw * nh) * 4);
    for (int y = 0; y < nh; ++y)
      for (int x = 0; x < nw; ++x)
        for (int c = 0; c < 4; ++c) {
          int sum = 0, n = 0;
          for (int dy = 0; dy < (h > 1 ? 2 : 1); ++dy)
            for (int dx = 0; dx < (w > 1 ? 2 : 1); ++dx, ++n)
              sum += rows[size_t(((y * (h > 1 ? 2 : 1) + dy) * w + x * (w > 1 ? 2 : 1) + dx)) * 4 + size_t(c)];
          next[size_t(y * nw + x) * 4 + size_t(c)] = uint8_t(sum / n);
        }
    rows = next;
    w = nw;
    h = nh;
    t.images[0].push_back(rows);
  }
  t.levels = uint32_t(t.images[0].size());
  return t;
}

// 64 x 64 texels across the road (u) and along 8 units of it (v): asphalt, the edge lines at
// both sides, the centre line on the first half of v.
constexpr int kRoadTexels = 64;
constexpr float kRoadRepeat = 8.0f;

XprTextureDesc RoadTexture() {
  std::vector<uint8_t> rows(size_t(kRoadTexels * kRoadTexels) * 4);
  for (int y = 0; y < kRoadTexels; ++y)
    for (int x = 0; x < kRoadTexels; ++x) {
      const bool edge = x == 1 || x == 2 || x == kRoadTexels - 3 || x == kRoadTexels - 2;
      const bool centre = (x == kRoadTexels / 2 - 1 || x == kRoadTexels / 2) && y < kRoadTexels / 2;
      Put(&rows, kRoadTexels, x, y, edge || centre ? kShortRoadLine : kShortRoadAsphalt);
    }
  return WithLevels(rows, 6, 6);
}

XmtObject RoadObject(float length) {
  static const float up[3] = {0, 1, 0};
  const float half = 2.0f * float(kShortCourseLanes);
  MeshSpec spec;
  // A cross-section every 4 units, so that the strip's pieces stay small against the camera.
  const int pieces = std::max(1, int(std::ceil(length / 4.0f)));
  for (int i = 0; i <= pieces; ++i) {
    const float z = -length * float(i) / float(pieces);
    const float v = -z / kRoadRepeat;
    spec.vertices.push_back(Vertex(-half, 0, z, up, 0, v));
    spec.vertices.push_back(Vertex(half, 0, z, up, 1, v));
  }
  for (int i = 0; i < pieces; ++i) {
    const uint16_t a = uint16_t(2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
    // Counter-clockwise seen from above.
    for (uint16_t k : {a, b, d, a, d, c}) spec.indices.push_back(k);
    spec.primitive_count += 2;
  }
  spec.fvf = 0x112;
  spec.texture = 0;
  spec.colour = EmissiveColor(1, 1, 1);
  spec.colour.intensity = kShortGlowIntensity;
  spec.radius = std::sqrt(half * half + length * length / 4.0f) + 1.0f;
  XmtObject o = MeshObject("SAMPLE_ROAD", spec);
  o.nodes[0].center[2] = -length / 2.0f;
  o.mat_groups[0].center[2] = -length / 2.0f;
  o.mat_groups[0].radius = spec.radius;
  o.materials[0].tex[0].attrib = PackTexAttrib(0, kClamp, kWrap, kLinear, kLinear, 0, 0, 0);
  return o;
}

// 8 x 8 texels: rows 0 to 3 sky, 4 to 7 grass; the box's faces take their v from the middles of
// one half's texels only, so the horizon stays sharp.
XprTextureDesc SkyTexture() {
  std::vector<uint8_t> rows(8 * 8 * 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) Put(&rows, 8, x, y, y < 4 ? kShortSkyBlue : kShortGrassGreen, kShortSkyGlowMark);
  XprTextureDesc t = WithLevels(rows, 3, 3);
  t.levels = 1;
  t.images[0].resize(1);
  return t;
}

XmtObject SkyBoxObject() {
  constexpr float H = 1000.0f;
  constexpr float kSkyTop = 1.0f / 16, kSkyHorizon = 7.0f / 16, kGrassHorizon = 9.0f / 16, kGrassBottom = 15.0f / 16;
  MeshSpec spec;
  auto quad = [&spec](const float* a, const float* b, const float* c, const float* d, const float* n, float va,
                      float vc) {
    const uint16_t first = uint16_t(spec.vertices.size());
    spec.vertices.push_back(Vertex(a[0], a[1], a[2], n, 0.5f, va));
    spec.vertices.push_back(Vertex(b[0], b[1], b[2], n, 0.5f, va));
    spec.vertices.push_back(Vertex(c[0], c[1], c[2], n, 0.5f, vc));
    spec.vertices.push_back(Vertex(d[0], d[1], d[2], n, 0.5f, vc));
    for (int k : {0, 1, 2, 0, 2, 3}) spec.indices.push_back(uint16_t(first + k));
    spec.primitive_count += 2;
  };
  // The four sides, each in two halves, wound counter-clockwise seen from inside: f the side's
  // direction from the camera, r the camera's right when it faces the side.
  const float sides[4][2][3] = {{{0, 0, -1}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {-1, 0, 0}},
                                {{-1, 0, 0}, {0, 0, -1}}};
  for (const auto& s : sides) {
    const float* f = s[0];
    const float* r = s[1];
    const float n[3] = {-f[0], -f[1], -f[2]};
    auto corner = [&](float side, float y, float* out) {
      for (int i = 0; i < 3; ++i) out[i] = H * f[i] + side * H * r[i];
      out[1] = y;
    };
    float a[3], b[3], c[3], d[3];
    corner(-1, 0, a), corner(1, 0, b), corner(1, H, c), corner(-1, H, d);
    quad(a, b, c, d, n, kSkyHorizon, kSkyTop);
    corner(-1, -H, a), corner(1, -H, b), corner(1, 0, c), corner(-1, 0, d);
    quad(a, b, c, d, n, kGrassBottom, kGrassHorizon);
  }
  static const float down[3] = {0, -1, 0}, up[3] = {0, 1, 0};
  const float top[4][3] = {{-H, H, -H}, {H, H, -H}, {H, H, H}, {-H, H, H}};
  quad(top[0], top[1], top[2], top[3], down, kSkyTop, kSkyTop);
  const float bottom[4][3] = {{-H, -H, H}, {H, -H, H}, {H, -H, -H}, {-H, -H, -H}};
  quad(bottom[0], bottom[1], bottom[2], bottom[3], up, kGrassBottom, kGrassBottom);
  spec.fvf = 0x112;
  spec.texture = 0;
  // The sky's own vertex programs colour it by the material's diffuse colour, the others by the
  // emissive one: white in both.
  spec.colour = EmissiveColor(1, 1, 1);
  for (int i = 0; i < 3; ++i) spec.colour.diffuse[i] = 1.0f;
  spec.colour.intensity = kShortGlowIntensity;
  spec.radius = H * 1.8f;
  XmtObject o = MeshObject("SAMPLE_SKY", spec);
  o.mat_groups[0].radius = spec.radius;
  // The sky is drawn with its alpha the frame's glow share, not its opacity: it replaces what
  // lies behind it even where blending is left on.
  o.materials[0].attrib = PackMatAttrib(0, 1, 0, 0, 0, 0, 0);
  return o;
}

}  // namespace

XmtModelSet ShortCourseRoadModelSet(float length) {
  XmtModelSet set;
  for (int i = 0; i < 3; ++i) set.objects.push_back(RoadObject(length));
  set.textures = {RoadTexture()};
  set.texture_names = {"SAMPLE_ROAD"};
  return set;
}

XmtModelSet ShortCourseSkyModelSet() {
  XmtModelSet set;
  for (int i = 0; i < 3; ++i) set.objects.push_back(SkyBoxObject());
  set.textures = {SkyTexture()};
  set.texture_names = {"SAMPLE_SKY"};
  return set;
}

std::vector<int32_t> ShortCourseRoadSets() {
  std::vector<int32_t> sets;
  auto add = [&sets](uint32_t set) {
    if (set != 330 && std::find(sets.begin(), sets.end(), int32_t(set)) == sets.end()) sets.push_back(int32_t(set));
  };
  for (int32_t place = 0; place < 15; ++place) {
    const int32_t content = ShortPlaceContent(place);
    add(cs_info_tbl[content]->objects_set);
    add(br_info_tbl[place < 10 ? content : kShortGoalBranch]->objects_set);
  }
  return sets;
}

std::vector<int32_t> ShortCourseSkySets() {
  std::vector<int32_t> sets;
  for (int32_t content : kShortCourseContent) sets.push_back(int32_t(cs_info_tbl[content]->sky_set));
  return sets;
}

}  // namespace testsupport
