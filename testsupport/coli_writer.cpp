/*
 * Builds collision sets as file bytes, whole or damaged on purpose, and starts and stops the
 * loader that reads them. A road description becomes a centre line, then strips of quads in a set
 * description, and Build turns that into a 48-byte header followed by the tables its offsets point
 * to. Build also reports where each table went, which is how BrokenColiSet finds the bytes to
 * spoil. The loader pair at the end brackets a test: open before loading, close afterwards.
 */
#include "testsupport/coli_writer.h"
#include "testsupport/sound_boot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "car/coli.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "platform/kit/adxf.h"

namespace testsupport {

namespace {

// The grid has 256 by 256 cells of 24 units, covering -3072 to 3072 in x and z.
constexpr int kSide = 256;

// The Put helpers overwrite bytes that are already there, so the buffer must be resized first.
// Copying with memcpy allows any alignment.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
void PutF(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }
void Align(std::vector<uint8_t>& b, size_t a) {
  while (b.size() % a) b.push_back(0);
}
// Coordinate 0 falls in cell 128 and 100 in cell 132 (3172 / 24). Points outside the grid count to
// its border cells.
int Cell(float v) {
  const int t = int(int(double(v) + 3072.0) / 24);
  return std::min(std::max(t, 0), kSide - 1);
}

struct Layout {
  size_t grid, lists, kinds, polys, normals, flags, lengths, paths;
  std::vector<size_t> records;
};

// Tables are appended in a fixed order, and the header is written at the end, when all offsets are
// known.
std::vector<uint8_t> Build(const ColiSetDesc& set, Layout* lay) {
  const size_t n = set.polys.size();
  std::vector<std::vector<uint16_t>> cells(kSide * kSide);
  for (size_t i = 0; i < n; ++i) {
    const ColiPolyDesc& p = set.polys[i];
    const int corners = (p.attr & 1) ? 3 : 4;
    float x0 = p.p[0][0], x1 = x0, z0 = p.p[0][2], z1 = z0;
    for (int c = 1; c < corners; ++c) {
      x0 = std::min(x0, p.p[c][0]);
      x1 = std::max(x1, p.p[c][0]);
      z0 = std::min(z0, p.p[c][2]);
      z1 = std::max(z1, p.p[c][2]);
    }
    // A polygon is entered in each cell its bounding box touches, whether or not its area reaches
    // it. A quad over x 0 to 30 and z 0 to 10 goes into columns 128 and 129 of row 128.
    for (int r = Cell(z0); r <= Cell(z1); ++r)
      for (int c = Cell(x0); c <= Cell(x1); ++c) cells[r * kSide + c].push_back(uint16_t(i));
  }
  // The lists open with an unused word so that grid entry 0 can mean an empty cell; the first list
  // starts at 1 with its count. Entries are 16-bit word indices, so all lists together must stay
  // below 65536 words.
  std::vector<uint16_t> grid(kSide * kSide, 0), lists(1, 0);
  for (int c = 0; c < kSide * kSide; ++c) {
    if (cells[c].empty()) continue;
    grid[c] = uint16_t(lists.size());
    lists.push_back(uint16_t(cells[c].size()));
    lists.insert(lists.end(), cells[c].begin(), cells[c].end());
  }
  std::vector<uint8_t> b(48, 0);
  lay->grid = b.size();
  b.resize(b.size() + grid.size() * 2);
  std::memcpy(b.data() + lay->grid, grid.data(), grid.size() * 2);
  lay->lists = b.size();
  b.resize(b.size() + lists.size() * 2);
  std::memcpy(b.data() + lay->lists, lists.data(), lists.size() * 2);
  lay->kinds = b.size();
  for (const ColiPolyDesc& p : set.polys) b.push_back(p.kind);
  Align(b, 4);
  lay->polys = b.size();
  b.resize(b.size() + n * 80);
  for (size_t i = 0; i < n; ++i) {
    const ColiPolyDesc& p = set.polys[i];
    const size_t at = lay->polys + i * 80;
    // Attribute bit 0 marks a triangle. Its fourth corner is still stored, as records are a fixed
    // 80 bytes, but it counts neither for the centre nor for the cells.
    const int corners = (p.attr & 1) ? 3 : 4;
    Vec3f centre{0, 0, 0};
    for (int c = 0; c < 4; ++c)
      for (int a = 0; a < 3; ++a) {
        PutF(b, at + c * 12 + a * 4, p.p[c][a]);
        if (c < corners) centre[a] += p.p[c][a] / corners;
      }
    for (int a = 0; a < 3; ++a) PutF(b, at + 48 + a * 4, centre[a]);
    Put16(b, at + 60, p.attr);
    Put16(b, at + 62, p.dir);
    for (int c = 0; c < 4; ++c) PutF(b, at + 64 + c * 4, p.light[c]);
  }
  lay->normals = 0;
  if (set.normals) {
    lay->normals = b.size();
    b.resize(b.size() + n * 48);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 4; ++c)
        for (int a = 0; a < 3; ++a) PutF(b, lay->normals + i * 48 + c * 12 + a * 4, set.polys[i].n[c][a]);
  }
  lay->flags = b.size();
  for (const ColiPolyDesc& p : set.polys) b.push_back(p.flag);
  Align(b, 2);
  lay->lengths = b.size();
  b.resize(b.size() + n * 2);
  for (size_t i = 0; i < n; ++i) Put16(b, lay->lengths + i * 2, set.polys[i].cslen);
  Align(b, 4);
  // A missing path table is marked by 0xFFFFFFFF, while missing normals are marked by 0.
  lay->paths = 0xFFFFFFFFu;
  if (set.has_paths) {
    lay->paths = b.size();
    b.resize(b.size() + 4 + 4 * set.paths.size());
    Put32(b, lay->paths, uint32_t(set.paths.size()));
    for (size_t i = 0; i < set.paths.size(); ++i) {
      const size_t rec = b.size();
      lay->records.push_back(rec);
      Put32(b, lay->paths + 4 + 4 * i, uint32_t(rec));
      // A record is 52 bytes, with the id at 0 and the point count at 48, then 16 bytes per point,
      // the last four of which stay zero.
      b.resize(b.size() + 52 + 16 * set.paths[i].points.size());
      Put32(b, rec, set.paths[i].id);
      Put32(b, rec + 48, uint32_t(set.paths[i].points.size()));
      for (size_t k = 0; k < set.paths[i].points.size(); ++k)
        for (int a = 0; a < 3; ++a) PutF(b, rec + 52 + 16 * k + 4 * a, set.paths[i].points[k][a]);
    }
  }
  Put32(b, 8, uint32_t(n));
  Put32(b, 12, uint32_t(set.road_polys));
  const size_t offs[8] = {lay->grid, lay->lists, lay->kinds, lay->polys, lay->normals, lay->flags, lay->lengths, lay->paths};
  for (int i = 0; i < 8; ++i) Put32(b, 16 + 4 * i, uint32_t(offs[i]));
  return b;
}

Vec3f Add(Vec3f a, Vec3f b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3f Sub(Vec3f a, Vec3f b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3f Mul(Vec3f a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3f Cross(Vec3f a, Vec3f b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A vector of zero length gives straight up instead of a division by zero.
Vec3f Unit(Vec3f a) {
  const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  return l > 0 ? Mul(a, 1.0f / l) : Vec3f{0, 1, 0};
}

}  // namespace

std::vector<uint8_t> ColiSetBytes(const ColiSetDesc& set) {
  Layout lay;
  return Build(set, &lay);
}

// Heading 0 runs along -z and a positive turn bends towards -x. The result has one point more than
// there are steps, and the headings match it point for point.
std::vector<Vec3f> RoadCentreLine(const RoadDesc& road, std::vector<float>* headings) {
  std::vector<Vec3f> centre{road.start};
  std::vector<float> heading{road.heading};
  for (const RoadPiece& piece : road.pieces) {
    // A piece gets at least one step, and its length is shared out evenly: 10 units at depth 4
    // make 3 steps of 3.33.
    const int steps = std::max(1, int(std::lround(piece.length / road.depth)));
    for (int s = 0; s < steps; ++s) {
      const float h0 = heading.back();
      const float h1 = h0 + piece.turn / steps;
      // Each step runs along the mean of its end headings, as the chord of an arc does. A turn of
      // 0.4 in 4 steps starts along 0.05.
      const float hm = 0.5f * (h0 + h1);
      const float d = piece.length / steps;
      centre.push_back(Add(centre.back(), Vec3f{-std::sin(hm) * d, piece.rise / steps, -std::cos(hm) * d}));
      heading.push_back(h1);
    }
  }
  if (headings) *headings = heading;
  return centre;
}

ColiSetDesc BuildRoad(const RoadDesc& road) {
  // The centre line, one point and heading per cross-section edge.
  std::vector<float> heading;
  const std::vector<Vec3f> centre = RoadCentreLine(road, &heading);
  const int sections = int(centre.size()) - 1;
  const int lanes = road.lanes;
  const float half = 2.0f * lanes;
  auto left_dir = [&](int e) { return Vec3f{-std::cos(heading[e]), 0, std::sin(heading[e])}; };
  // Edge e's point at across position a (0 the left edge of the road, in units).
  auto edge_point = [&](int e, float a) { return Add(centre[e], Mul(left_dir(e), half - a)); };
  // Face normals per section, corner normals per edge as their mean.
  std::vector<Vec3f> face(sections);
  for (int i = 0; i < sections; ++i) {
    const Vec3f along = Sub(centre[i + 1], centre[i]);
    face[i] = Unit(Cross(Mul(left_dir(i), -1.0f), along));
    // Keeps the face pointing up whichever way the cross product came out.
    if (face[i][1] < 0) face[i] = Mul(face[i], -1.0f);
  }
  // The first and last edges have one neighbouring section, so they take its normal alone.
  auto edge_normal = [&](int e) {
    Vec3f s{0, 0, 0};
    if (e > 0) s = Add(s, face[e - 1]);
    if (e < sections) s = Add(s, face[e]);
    return Unit(s);
  };
  ColiSetDesc set;
  // A reversed strip is wound from its back-right corner: a wall's face looks out of the
  // polygon's right side, so the right-hand wall is wound the other way round to face the road.
  auto strip = [&](int i, float a0, float a1, uint8_t kind, uint8_t flag, bool reversed = false) {
    ColiPolyDesc p;
    p.p[0] = edge_point(i + 1, a0);
    p.p[1] = edge_point(i + 1, a1);
    p.p[2] = edge_point(i, a1);
    p.p[3] = edge_point(i, a0);
    p.n[0] = p.n[1] = edge_normal(i + 1);
    p.n[2] = p.n[3] = edge_normal(i);
    // Swapping opposite corners is a half turn of the order, so the edge between corners 1 and 2
    // is the one next to the road for both walls. The normals move with their corners.
    if (reversed) {
      std::swap(p.p[0], p.p[2]);
      std::swap(p.p[1], p.p[3]);
      std::swap(p.n[0], p.n[2]);
      std::swap(p.n[1], p.n[3]);
    }
    p.kind = kind;
    p.flag = flag;
    p.cslen = uint16_t(i);
    const float h = 0.5f * (heading[i] + heading[i + 1]);
    // Half a turn is 32768, and negative headings wrap: -pi/2 becomes 49152.
    p.dir = uint16_t(int32_t(std::lround(h * 32768.0 / 3.14159265358979)));
    if (i >= road.dark_from && i < road.dark_to)
      for (float& l : p.light) l = 0.3f;
    set.polys.push_back(p);
  };
  // Road quads must come first, because road_polys is simply the number of polygons so far. Lane j
  // of section i is polygon i * lanes + j.
  for (int i = 0; i < sections; ++i)
    for (int j = 0; j < lanes; ++j) strip(i, 4.0f * j, 4.0f * (j + 1), road.kind, 0);
  set.road_polys = int(set.polys.size());
  const float w = 4.0f * lanes;
  float out_l = 0, out_r = w;
  if (road.verge_kind) {
    for (int i = 0; i < sections; ++i) {
      strip(i, -4.0f, 0.0f, uint8_t(road.verge_kind), 0);
      strip(i, w, w + 4.0f, uint8_t(road.verge_kind), 0);
    }
    // Moves the walls out beyond the verges. They are flat strips at road height, told apart by
    // kind and flag.
    out_l = -4.0f;
    out_r = w + 4.0f;
  }
  if (road.wall_kind) {
    for (int i = 0; i < sections; ++i) {
      strip(i, out_l - 2.0f, out_l, uint8_t(road.wall_kind), road.wall_flag);
      strip(i, out_r, out_r + 2.0f, uint8_t(road.wall_kind), road.wall_flag, true);
    }
  }
  return set;
}

std::vector<uint8_t> BrokenColiSet(const ColiSetDesc& set, ColiBreak how) {
  Layout lay;
  std::vector<uint8_t> b = Build(set, &lay);
  switch (how) {
    case ColiBreak::kTruncated:
      // Ends the data halfway through the first 80-byte polygon record.
      b.resize(lay.polys + 40);
      break;
    case ColiBreak::kHeaderOnly:
      b.resize(20);
      break;
    case ColiBreak::kGridEntryOutside:
      Put16(b, lay.grid + 2 * (kSide * kSide - 1), 0xFFF0);
      break;
    case ColiBreak::kPolygonNumber: {
      uint16_t first;
      // Skips the unused opening word. The number written over the list's first entry is one past
      // the last polygon.
      std::memcpy(&first, b.data() + lay.lists + 2, 2);  // the first list's count
      if (first > 0) Put16(b, lay.lists + 4, uint16_t(set.polys.size()));
      break;
    }
    case ColiBreak::kTableOffset:
      // Header offset 28 is the fourth table offset, that of the polygon records.
      Put32(b, 28, uint32_t(b.size() + 0x100000));  // past any sector padding
      break;
    case ColiBreak::kRoadCount:
      Put32(b, 12, uint32_t(set.polys.size() + 1));
      break;
    case ColiBreak::kPathRecord:
      if (lay.paths != 0xFFFFFFFFu) Put32(b, lay.paths + 4, uint32_t(b.size() + 0x100000));
      break;
    case ColiBreak::kPathPoints:
      if (!lay.records.empty()) Put32(b, lay.records[0] + 48, 0x10000000u);
      break;
  }
  return b;
}

// Corners run in the order BuildRoad's unreversed strips use, with z0 as the far edge when z0 is
// below z1.
ColiPolyDesc FlatQuad(float x0, float x1, float z0, float z1, float y, uint8_t kind) {
  ColiPolyDesc p;
  p.p[0] = {x0, y, z0};
  p.p[1] = {x1, y, z0};
  p.p[2] = {x1, y, z1};
  p.p[3] = {x0, y, z1};
  p.kind = kind;
  return p;
}

void OpenCollisionLoader(const std::string& dir) {
  testsupport::StartLoader(dir);
  FileLoadSetNoTimeLimitBgFlag(1);
  FileLoadRequestCancelAll();
  for (int s = 0; s < kColiSlots; ++s) InitLoadCollision(s);
}

// Undoes OpenCollisionLoader: the slots are freed and requests cancelled while the loader still
// runs, and it stops last.
void CloseCollisionLoader() {
  for (int s = 0; s < kColiSlots; ++s) FreeCollision(s);
  FileLoadRequestCancelAll();
  FileLoadSetNoTimeLimitBgFlag(0);
  testsupport::StopLoader();
}

}  // namespace testsupport
