// Road collision sets: the input, packed, as a course set loaded into slot 0 through the file
// loader, then the ground, course-length and lane lookups at points on and around its polygons
// and at points no cell holds, the cross-sections at every course length, and the neighbours of
// the first polygons.
// Input: one collision set file.
#include <cmath>
#include <cstdint>
#include <vector>

#include "car/car.h"
#include "car/coli.h"
#include "core/file_load.h"
#include "fuzz/fuzz_support.h"
#include "render/dx_matrix.h"

namespace {

void Lookup(float x, float y, float z) {
  _D3DVECTOR3 p{x, y, z};
  int32_t pnum = -1, road = -1;
  uint32_t mask = 0;
  GetYPositionProg(kYPosPlane, &p, &pnum, &road, &mask);
  _D3DVECTOR3 q{x, y, z};
  GetBelowYpos(&q);
  GetPolyNumByPos(&q);
  GetCsLenByPos(&q);
  GetLaneByPos(&q);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    mxInitMatrix();
    started = true;
  }
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  tree.WritePacked("data/fuzz_coli.gz", std::vector<uint8_t>(data, data + size));
  InitLoadCollision(0);
  fuzz::RunFrames([] { return LoadCollision("fuzz_coli.gz", 0) == 0; });

  // Around the corners of the first polygons, and far outside every cell.
  const int32_t polys = GetPolfm(0, 0) ? GetMaxPnum(0) + 1 : 0;
  for (int32_t n = 0; n < polys && n < 64; ++n) {
    const ColiPolygon* pol = GetPolfm(0, n);
    if (!pol) break;
    for (int c = 0; c < 4; ++c) Lookup(pol->p[c][0], pol->p[c][1] + 1.0f, pol->p[c][2]);
    int32_t next = -1;
    ColiGetForwardPolygonNumber(&next, n, 0);
    ColiGetBackPolygonNumber(&next, n, 0);
    ColiGetLeftPolygonNumber(&next, n, 0);
    ColiGetRightPolygonNumber(&next, n, 0);
    _D3DVECTOR3 normal;
    GetPolNormal(n, 0, &normal);
  }
  for (float v : {0.0f, -3072.0f, 3071.99f, 1e30f, -1e30f, INFINITY, std::nanf("")}) {
    Lookup(v, 10.0f, v);
    CalcCollisionArea(v, -v);
  }

  // Every course length of the road, each lane.
  const int32_t last = GetMaxCsLen(0);
  for (int32_t cslen = 0; cslen <= last && cslen < 2048; ++cslen) {
    OnRoadPlace place{};
    place.cslen = int16_t(cslen);
    CS_ROAD_INFO info;
    GetCsRoadInfoByCsLen(&info, &place, -1);
    int32_t first = 0, end = 0;
    GetColiPnumByCsLen(&first, &end, &place, -1);
    for (int32_t lane = 0; lane < GetLaneNumByCsLen(cslen) && lane < 8; ++lane) {
      _D3DVECTOR3 at;
      GetPosByCsLenAndLane(&at, cslen, lane);
    }
  }
  FreeCollision(0);
  FileLoadRequestCancelAll();
  return 0;
}
