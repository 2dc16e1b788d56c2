// Course-object tables: the input's table and dynamics file, packed, loaded into the course slot
// through the file loader; every record opened as its object kind says and run for a few frames
// with the manager; the first records also opened as quest objects of each quest behaviour.
// Input: two pieces (fuzz_support.h): object table, dynamics file.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/event.h"
#include "core/file_load.h"
#include "course/course.h"
#include "course/oso.h"
#include "fuzz/fuzz_support.h"
#include "render/dx_matrix.h"

namespace {

void Frames(int n) {
  for (int i = 0; i < n; ++i) {
    EventControl();
    OsoManage();
    fuzz::Frame();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    mxInitMatrix();
    started = true;
  }
  auto p = fuzz::Pieces(data, size, 2);
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  tree.WritePacked("data/fuzz_oso.gz", p[0]);
  tree.WritePacked("data/fuzz_oso_dyn.gz", p[1]);

  InitEventControl();
  InitOsoManage();
  std::memset(&evwork_camera, 0, sizeof(evwork_camera));
  mxGetUnitMatrix(&evwork_camera.view);
  evwork_camera.proj_scale = 240.0f;
  evwork_camera.near_dist = 1.0f;
  evwork_camera.far_dist = 4000.0f;
  evwork_camera.aspect = 4.0f / 3.0f;
  InitLoadOsoTable(0);
  InitLoadOsoDynamics(0);
  fuzz::RunFrames([] { return (LoadOsoTable("fuzz_oso.gz", 0) | LoadOsoDynamics("fuzz_oso_dyn.gz", 0)) == 0; });
  EventOpenOso(0);
  Frames(3);

  // The quest behaviours take their records from the quest code; here the table's first ones.
  const tgaOsoTable* t = GetOsoTableTopAddress(0);
  const int32_t records = t ? GetOsoTableRecordCount(0) : 0;
  const int32_t quest[] = {73, 74, 75, 76, 77, 88, 92, 93};
  constexpr int32_t kQuests = int32_t(sizeof quest / sizeof quest[0]);
  for (int32_t k = 0; k < records && k < kQuests; ++k) {
    tgaOsoTable rec = t[k];
    EventOpenOsoHam(kOsoHamFirst + k, quest[k], &rec);
  }
  Frames(3);

  OsoHamFinish();
  FreeOsoTable(0);
  FreeOsoDynamics(0);
  EventCloseAll();
  EventControl();
  FileLoadRequestCancelAll();
  return 0;
}
