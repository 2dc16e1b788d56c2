// Course objects, one frame's share: OsoManage over 250 table objects and 40 quest objects (the
// visibility test of each against the camera), then one CalcPhysics step of 20 moving props on a
// road (time per frame; target: under 0.3 ms together). Headless: no display needed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/event.h"
#include "core/file_load.h"
#include "course/course.h"
#include "course/oso.h"
#include "render/dx_matrix.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/oso_writer.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace testsupport;

constexpr int kTableObjects = 250;
constexpr int kQuestObjects = 40;
constexpr int kMovingProps = 20;

void BM_OsoFrame(benchmark::State& state) {
  TempDir dir;
  StartRoadServices(dir);
  RoadDesc road;
  road.pieces = {{800, 0, 0}};
  std::string why;
  if (!LoadRoadSlot0(dir, BuildRoad(road), "road.bin", &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  InitEventControl();
  InitOsoManage();
  // Placed, static and billboard objects and props along the road, some behind the camera.
  std::vector<OsoRecordDesc> rows;
  for (int i = 0; i < kTableObjects; ++i) {
    const float x = float(i % 5) * 2.5f - 5.0f, z = 40.0f - float(i) * 3.0f;
    rows.push_back(i % 4 == 0 ? PylonRecord(x, 0, z) : i % 4 == 1 ? BillboardRecord(x, 2, z) : FlagRecord(x, 0, z));
  }
  dir.Write("data/bench_objects.gz", SizedGzip(OsoTableBytes(rows)));
  InitLoadOsoTable(0);
  InitLoadOsoDynamics(0);
  for (int i = 0; i < 2000 && LoadOsoTable("bench_objects.gz", 0); ++i) FileLoad_Ctrl(nullptr);
  EventOpenOso(0);
  for (int k = 0; k < kQuestObjects; ++k) {
    tgaOsoTable r{};
    r.pos[0] = float(k % 4);
    r.pos[2] = -float(k) * 5.0f;
    r.info = 14;
    EventOpenOsoHam(kOsoHamFirst + k, 74, &r);
  }
  tgaEvWorkCamera& cam = evwork_camera;
  mxGetUnitMatrix(&cam.view);
  cam.view._42 = -2.0f;
  cam.proj_scale = 240.0f / 0.4663077f;
  cam.near_dist = 0.1f;
  cam.far_dist = 4000.0f;
  EventControl();
  OsoManage();
  // The moving props: pylons of the table, dropped from above the road and turning.
  std::vector<tagOsoPhysicsWork*> props;
  std::vector<RIGID_BODY> start;
  for (int i = 0; i < kTableObjects && int(props.size()) < kMovingProps; i += 4) {
    auto* p = static_cast<tagOsoPhysicsWork*>(GetEventWork(EV_CS_OSO01 + i));
    if (!p) continue;
    p->body.active = 1;
    p->body.matrix._42 += 0.5f;
    p->body.vel = {1.0f, 0.5f, -2.0f};
    p->body.ang_vel = {0.5f, 1.0f, 0.2f};
    props.push_back(p);
    start.push_back(p->body);
  }
  if (int(props.size()) < kMovingProps) {
    state.SkipWithError("the props did not open");
    return;
  }
  for (auto _ : state) {
    OsoManage();
    for (int i = 0; i < kMovingProps; ++i) {
      props[i]->body = start[i];
      ++props[i]->frames;
      CalcPhysics(props[i]);
    }
    benchmark::ClobberMemory();
  }
  state.counters["objects"] = kTableObjects + kQuestObjects;
  state.counters["props"] = kMovingProps;
  for (int t = 0; t < OSO_LOAD_TYPES; ++t) FreeOsoTable(t);
  EventControl();
  StopRoadServices();
}
BENCHMARK(BM_OsoFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
