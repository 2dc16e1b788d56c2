// Road collision set fixtures: any list of polygons as a set file, and a road built from a centre
// line of straight, arc and slope pieces, from which the course tests build their roads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

typedef std::array<float, 3> Vec3f;

struct ColiPolyDesc {
  Vec3f p[4];  // front-left, front-right, back-right, back-left
  uint16_t attr = 0;
  uint16_t dir = 0;
  float light[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t kind = 1;
  uint8_t flag = 0;     // low four bits: how a wall face is built
  uint16_t cslen = 0;
  Vec3f n[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
};

// One level quad over [x0, x1] x [z0, z1] at height y, its front edge at z0.
ColiPolyDesc FlatQuad(float x0, float x1, float z0, float z1, float y, uint8_t kind = 1);

struct ColiPathDesc {
  uint32_t id = 0;
  std::vector<Vec3f> points;
};

struct ColiSetDesc {
  std::vector<ColiPolyDesc> polys;
  int road_polys = 0;  // polygons 0 .. road_polys-1 are the road's cross-sections
  bool normals = true;  // false: the header names no normal table (offset 0)
  bool has_paths = false;  // false: header word 11 is -1
  std::vector<ColiPathDesc> paths;
};

// The set file: header, grid (every polygon entered in each cell its bounds overlap), cell lists,
// kind, polygon, normal, attribute-flag and course-length tables, road paths.
std::vector<uint8_t> ColiSetBytes(const ColiSetDesc& set);

// One piece of the centre line: its length, the heading change over it (radians, positive turns
// left) and the height gained over it.
struct RoadPiece {
  float length = 0;
  float turn = 0;
  float rise = 0;
};

struct RoadDesc {
  int lanes = 3;        // 4 units each, one polygon per lane
  float depth = 4.0f;   // of one cross-section
  std::vector<RoadPiece> pieces;
  uint8_t kind = 1;     // road kind: 1 or 20 to 23
  Vec3f start = {0, 0, 0};
  float heading = 0;    // radians; 0 runs towards -z with the left side at -x
  int verge_kind = 0;   // 2, 3, 4 or 15: a 4-unit verge each side, after the road polygons
  // A 2-unit wall strip beyond the verges (or the road) each side, each wound to face the road.
  int wall_kind = 0;
  uint8_t wall_flag = 0;
  int dark_from = -1, dark_to = -1;  // cross-sections [from, to) lit at 0.3 (a tunnel)
};

ColiSetDesc BuildRoad(const RoadDesc& road);
// The road's centre line: one point per cross-section edge (the first is `start`), and the heading
// there (radians) when `headings` is given.
std::vector<Vec3f> RoadCentreLine(const RoadDesc& road, std::vector<float>* headings = nullptr);

// Broken variants of a set file for the loader tests.
enum class ColiBreak {
  kTruncated,         // cut inside the polygon table
  kHeaderOnly,        // 20 bytes
  kGridEntryOutside,  // a grid entry past the cell lists
  kPolygonNumber,     // a cell list names a polygon past the count
  kTableOffset,       // the polygon table's offset past the end
  kRoadCount,         // more road polygons than polygons
  kPathRecord,        // a path record offset past the end
  kPathPoints,        // a path's point count past the end
};
std::vector<uint8_t> BrokenColiSet(const ColiSetDesc& set, ColiBreak how);

// The file loader reading `dir` at once (synchronously) with every collision slot empty, as tests
// of the road queries load their collision files; Close frees the slots and points the loader
// back at the working folder.
void OpenCollisionLoader(const std::string& dir);
void CloseCollisionLoader();

}  // namespace testsupport
