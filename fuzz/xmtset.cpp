// The whole model-set loader, file to uploaded buffers: the input's model and texture blocks are
// written as a set's file and loaded through the file loader a frame at a time; every upload reads
// the bytes it is handed (gl_check.cpp). Objects are then looked up by id and the set freed.
// Input: two pieces (fuzz_support.h): the unpacked model block and texture block.
#include <cstdint>

#include "core/mode.h"
#include "core/file_load.h"
#include "fuzz/fuzz_support.h"
#include "render/xmtset.h"
#include "testsupport/xmt_writer.h"

namespace {
constexpr int kSet = 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    InitModeControl();
    started = true;
  }
  auto p = fuzz::Pieces(data, size, 2);
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  InitXmtset();
  tree.Write(GetXmtFileName(kSet), testsupport::BuildXmtFileFromBlocks(p[0], p[1], 0, 0));
  LoadXmtsetObjectRequestOpen(kSet, HMM_CS);
  fuzz::RunFrames([] { return LoadXmtsetObjectRequestIsDoneAll() != 0; }, 5000);
  if (XMTSET* x = GetXmtset(kSet)) {
    for (int32_t i = 0; i <= x->object_count; ++i) GetXmtObject(xmtMakeId(kSet, uint32_t(i)));
    for (uint32_t t = 0; t < 4; ++t) get_model_texture(xmtMakeId(kSet, t));
  }
  ReadXmtsetCancelAll();
  FileLoadRequestCancelAll();
  FreeObjectData(kSet);
  return 0;
}
