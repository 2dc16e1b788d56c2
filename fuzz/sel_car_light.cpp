// The car step's light table ("./media/sel_dl_edit0.tgt"): read over the table with its default
// first record, as a file and as bytes, then walked by the scene environment's sun control as the
// preview's lights for a car at several course lengths.
// Input: the file's bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_work.h"
#include "core/event.h"
#include "fuzz/fuzz_support.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/scnenv.h"
#include "select/sel_car.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    mxInitMatrix();
    started = true;
  }
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  tree.Write("media/sel_dl_edit0.tgt", std::vector<uint8_t>(data, data + size));
  std::memset(sel_car_lgt, 0, sizeof sel_car_lgt);
  sel_CarLightDefault();
  const int32_t read = sel_CarLightRead((tree.root() + "/media/sel_dl_edit0.tgt").c_str());
  if (read < 0 || read > kSelCarLights) std::abort();
  {
    const fuzz::ExactCopy copy(data, size);
    const int32_t taken = sel_CarLightTake(copy.data(), copy.size(), "fuzz input");
    if (taken != read) std::abort();
  }
  // Every record taken holds finite numbers only.
  for (const ScnEnvTbl& r : sel_car_lgt) {
    const ScnSunSetting* s = r.SunStart();
    for (int i = 0; i < 32; ++i) {
      if (!std::isfinite((&s->diffuse[0])[i])) std::abort();
    }
  }
  // The scene environments light the preview from it; walks stop at the table's end.
  for (int32_t env : {1, 2}) *GetScnSunTblAdr(env) = sel_car_lgt;
  SetScnEnvOwnTable(sel_car_lgt, kSelCarLights);
  for (int cslen : {0, 1, 300, 65534}) {
    evwork_car[0].place.cslen = int16_t(cslen);
    CtrlScnEnvTblOnCourse(GetScnSunTblAdr(0), 1);
  }
  SetScnEnvOwnTable(nullptr, 0);
  for (int32_t env : {1, 2}) *GetScnSunTblAdr(env) = nullptr;
  return 0;
}
