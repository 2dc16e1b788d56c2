// Scene-environment tables: the fog, sun and point-light tables, each unpacked, loaded through the
// file loader and checked, then blended along a straight road for a car at several places (the
// course rule and the cross-fade), and the nearest point lights picked for a camera.
// Input: three pieces (fuzz_support.h): fog table, sun table, point-light table.
#include <cstdint>
#include <cstring>
#include <vector>

#include "car/car.h"
#include "core/event.h"
#include "core/file_load.h"
#include "course/course.h"
#include "fuzz/fuzz_support.h"
#include "render/dx_fog.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/scnenv.h"

namespace {

// Ten units a course length along -z.
int32_t StraightRoad(CS_ROAD_INFO* info, OnRoadPlace* place, int32_t) {
  std::memset(info, 0, sizeof(*info));
  info->centre[2] = -10.0f * place->cslen;
  return 1;
}

void Drive() {
  for (int cslen : {0, 5, 100, 4000, 65534}) {
    evwork_car[0].place.cslen = int16_t(cslen);
    evwork_car[0].pos[2] = -10.0f * float(cslen) + 3.0f;
    CtrlScnEnvTblOnCourse(GetScnFogTblAdr(0), 0);
    CtrlScnEnvTblOnCourse(GetScnSunTblAdr(0), 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    mxInitMatrix();
    SetScnEnvRoadQuery(StraightRoad);
    started = true;
  }
  auto p = fuzz::Pieces(data, size, 3);
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  tree.WritePacked("data/fuzz_fog.gz", p[0]);
  tree.WritePacked("data/fuzz_sun.gz", p[1]);
  tree.WritePacked("data/fuzz_light.gz", p[2]);
  std::memset(&evwork_car[0].place, 0, sizeof(evwork_car[0].place));
  std::memset(evwork_car[0].pos, 0, sizeof(evwork_car[0].pos));
  std::memset(&evwork_camera, 0, sizeof(evwork_camera));
  evwork_camera.look[2] = -1.0f;
  ScnEnv_Init(nullptr);
  InitLoadScnEnvTable();
  fuzz::RunFrames([] { return LoadScnEnvTable("fuzz_fog.gz", "fuzz_sun.gz", "fuzz_light.gz") == 0; });
  // Loaded outside the start-up modes: the cross-fade from the old settings to the first
  // records; then the course rule.
  Drive();
  for (int frame = 0; frame < 4; ++frame) {
    CtrlScnEnvCmpliment();
    Drive();
  }
  ScnEnv_Init(nullptr);
  Drive();
  CtrlStagePointLight();
  FreeScnEnvTable();
  FileLoadRequestCancelAll();
  return 0;
}
