// The car markers' cover tests for one frame of 23 marked cars (3 linked rivals through
// dispMarkerCheck, 20 rival traffic cars through DispMarkerCheck) over the short course's road,
// with the camera behind the player's car: CPU time per frame (target under 0.3 ms).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "car/car.h"
#include "car/coli.h"
#include "course/course.h"
#include "race/race.h"
#include "testsupport/car_rig.h"
#include "testsupport/short_course.h"
#include "testsupport/temp_dir.h"

namespace {

void BM_MarkerCoverTests23Cars(benchmark::State& state) {
  testsupport::TempDir dir;
  testsupport::StartRoadServices(dir);
  std::string why;
  if (!testsupport::LoadRoadSlot0(dir, testsupport::ShortStageRoad(testsupport::kShortStageLength), "bench_marker.bin",
                                  &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  // The camera 6 units above and 12 behind the player at (0, 0, -16), looking down -z.
  std::memset(&evwork_camera.view, 0, sizeof evwork_camera.view);
  evwork_camera.view._11 = evwork_camera.view._22 = evwork_camera.view._33 = evwork_camera.view._44 = 1.0f;
  evwork_camera.view._42 = -6.0f;
  evwork_camera.view._43 = 4.0f;
  evwork_camera.eye[0] = 0.0f;
  evwork_camera.eye[1] = 6.0f;
  evwork_camera.eye[2] = -4.0f;
  evwork_camera.proj_scale = 240.0f;
  static tagEVWORK_CAR cars[24];
  tagEVWORK_CAR* player = &cars[0];
  player->pos[0] = 0.0f;
  player->pos[2] = -16.0f;
  // Rivals spread ahead along the road, some near (a midpoint probe), some beyond 200 units.
  for (int i = 1; i < 24; ++i) {
    cars[i].pos[0] = float((i % 5) - 2) * 3.0f;
    cars[i].pos[1] = 0.5f;
    cars[i].pos[2] = -16.0f - 18.0f * float(i);
  }
  int32_t seen = 0;
  for (auto _ : state) {
    seen = 0;
    for (int i = 1; i <= 3; ++i) seen += dispMarkerCheck(player, &cars[i]);
    for (int i = 4; i <= 23; ++i) seen += DispMarkerCheck(&evwork_camera, &cars[i]);
    benchmark::DoNotOptimize(seen);
  }
  state.counters["visible"] = double(seen);
  testsupport::StopRoadServices();
}
BENCHMARK(BM_MarkerCoverTests23Cars)->Unit(benchmark::kMicrosecond);

}  // namespace
