// Stage streaming and stage drawing. BM_StageStreaming: the sample tree's short course, the stage
// machine bringing in the next stage (levels 1 and 2 by turns) frame by frame until idle; counters:
// the slowest frame of the area task (`max_area_ms`, target: no streaming frame above 2 ms), the
// slowest frame with the file loader's step (`max_frame_ms`) and the frames a stage takes.
// BM_DispStage2000: DispStage drawing a stage object of 2,000 culling nodes through a visibility
// list naming all of them, queue executed, at the build's screen size. Needs the headless X server
// (DISPLAY); run it from the build folder, whose "./shader/" holds the generated programs.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <vector>

#include "car/car_work.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "render/sysD3DDevice8.h"
#include "render/vs_const.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"
#include "tests/render/draw_fixture.h"
#include "testsupport/area_table_writer.h"
#include "testsupport/boot_tree.h"
#include "testsupport/car_work_clear.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/temp_dir.h"
#include "testsupport/xmt_writer.h"

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The renderer and the loaders over a data folder, as the drawing benches start them.
bool StartWorld(const TempDir& dir) {
  if (!EnsureGL()) return false;
  drawfx::StartDrawLoaders(dir.path());
  InitDirectX();
  return true;
}

void BM_StageStreaming(benchmark::State& state) {
  TempDir dir;
  if (!BuildSampleTree(dir.path()) || !StartWorld(dir)) {
    state.SkipWithError("no OpenGL display or no sample tree");
    return;
  }
  testsupport::ResetGameForTest();
  SetGameVer(0);
  SetGameMode(1);
  MakeStageTable(0);
  InitNormalStartUpTable();
  InitStageStartUpDispMatrix();
  Area_Init(nullptr);
  testsupport::ClearCarWork(evwork_car[0]);
  SetBranchRecordForTest(0);
  SetLoadStgOkForTest(1);
  double max_area = 0, max_frame = 0;
  int64_t frames = 0, stages = 0;
  bool stuck = false;
  for (auto _ : state) {
    // Places 1 and 3 lie on levels 1 and 2: each turn is a new stage.
    const int32_t place = stages % 2 == 0 ? 1 : 3;
    evwork_car[0].place.stage = uint32_t(place);
    evwork_car[0].place.stage = uint32_t(place);
    evwork_car[0].place.road = 0;
    evwork_car[0].place.cslen = 1000;  // past the sky's change point: the old sky fades at once
    int i = 0;
    for (; i < 5000; ++i) {
      const Clock::time_point t0 = Clock::now();
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
      const Clock::time_point t1 = Clock::now();
      Area_Ctrl(nullptr);
      const Clock::time_point t2 = Clock::now();
      max_area = std::max(max_area, Ms(t2 - t1));
      max_frame = std::max(max_frame, Ms(t2 - t0));
      ++frames;
      if (i > 0 && GetStageLoadState() == 18) break;
    }
    if (i == 5000 && !stuck) std::printf("stuck in state %d\n", int(GetStageLoadState()));
    stuck = stuck || i == 5000;
    ++stages;
  }
  Area_Dest(nullptr);
  FileLoadRequestCancelAll();
  ReadXmtsetCancelAll();
  FreeAreaTable();
  if (stuck) state.SkipWithError("the stage machine did not reach idle");
  state.counters["max_area_ms"] = max_area;
  state.counters["max_frame_ms"] = max_frame;
  state.counters["frames_per_stage"] = stages ? double(frames) / double(stages) : 0.0;
  testsupport::ResetGameForTest();
}
BENCHMARK(BM_StageStreaming)->Unit(benchmark::kMillisecond)->Iterations(6);

constexpr int kStageSet = 41;
constexpr int kNodes = 2000;

// One object of 2,000 culling nodes, each a small quad placed by its own matrix on a 50 x 40 grid
// in front of the camera.
XmtModelSet StageSet() {
  XmtModelSet set;
  XmtObject o;
  o.name = "STAGE";
  XmtVertexFormat f;
  f.fvf = 0x152;
  auto vtx = [](float x, float y) {
    XmtVertex v;
    v.pos[0] = x;
    v.pos[1] = y;
    return v;
  };
  f.streams = {{vtx(-0.4f, -0.4f), vtx(0.4f, -0.4f), vtx(0.4f, 0.4f), vtx(-0.4f, 0.4f)}};
  f.indices = {0, 1, 2, 0, 2, 3};
  o.formats = {f};
  XmtPrimitive p;
  p.primitive_count = 2;
  p.polygon_count = 2;
  o.primitives = {p};
  XmtModelHead mh;
  mh.numof_vtx_groups = 1;
  o.models = {mh};
  XmtVtxGroup g;
  g.numof_mat_groups[0] = 1;
  o.vtx_groups = {g};
  o.mat_groups = {XmtMatGroup{}};
  XmtMaterial mat;
  mat.attrib = PackMatAttrib(0, 4, 5, 0, 0, 0, 0);
  o.materials = {mat};
  o.colors = {EmissiveColor(0.2f, 0.8f, 0.2f)};
  for (int i = 0; i < kNodes; ++i) {
    XmtCullNode n;
    n.flags = M_CA_OPAQUE;
    n.radius = 0.6f;
    n.index_matrix = i;
    for (int& m : n.index_model) m = 0;
    o.nodes.push_back(n);
    std::vector<float> m(16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    m[12] = -30.0f + float(i % 50) * 1.2f;
    m[13] = -20.0f + float(i / 50) * 1.0f;
    m[14] = -60.0f;
    o.matrices.push_back(m);
  }
  set.objects = {o};
  return set;
}

void BM_DispStage2000(benchmark::State& state) {
  TempDir dir;
  if (!StartWorld(dir)) {
    state.SkipWithError("no OpenGL display");
    return;
  }
  testsupport::ResetGameForTest();
  dir.Write(GetXmtFileName(kStageSet), BuildXmtFile(StageSet()));
  LoadXmtsetObjectRequestOpen(kStageSet, HMM_CS);
  for (int i = 0; i < 4000 && !LoadXmtsetObjectRequestIsDoneAll(); ++i) {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
  }
  std::vector<int32_t> all(kNodes);
  for (int i = 0; i < kNodes; ++i) all[size_t(i)] = i;
  dir.Write("data/cs_cs_bench_bin.gz", SizedGzip(SingleAreaTable(UnitLists(4, all))));
  InitLoadAreaTable();
  for (int i = 0; i < 4000 && LoadAreaTable("cs_cs_bench_bin.gz", 0); ++i) {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
  }
  if (GetXmtLoadCondition(kStageSet) != 1 || !IsAreaTableLoaded(0) || !GetAreaTableCullList(0, -1, 0)) {
    state.SkipWithError("the stage set or its visibility table did not load");
    return;
  }
  // A course record naming the set's object as the single-form list's object.
  static const int32_t objects[] = {kStageSet << 16, -1};
  TAG_model_info course{};
  course.unique = 1;
  course.objects_set = kStageSet;
  course.object_list = objects;
  tagEVWORK_CAR car{};
  car.place.road = 0;
  car.place.cslen = 2;
  drawfx::SetFixedCamera();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    mxPushMatrix();
    DispStage(&car, &course);
    mxPopMatrix();
    DrawStoredModel_Execute(nullptr);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
  FreeAreaTable();
  FreeObjectData(kStageSet);
}
BENCHMARK(BM_DispStage2000)->Unit(benchmark::kMillisecond);

}  // namespace
