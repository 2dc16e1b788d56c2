// The CPU limit of the game's control group, which counts the warm-up helpers: the input carries
// /proc/self/cgroup's text, a version-2 cpu.max and version 1's quota and period files. The files'
// text is read alone, then as files of a group tree that the first piece names a place in. Every
// answer is a count of cores from 0 (no limit) to 4096.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/warm_up.h"
#include "fuzz/fuzz_support.h"
#include "testsupport/temp_dir.h"

namespace {

void Check(long cores) {
  if (cores < 0 || cores > 4096) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testsupport::TempDir* root = nullptr;
  if (!root) root = &fuzz::ProcessFolder<testsupport::TempDir>();
  const auto pieces = fuzz::Pieces(data, size, 4);
  std::string text[4];
  for (int i = 0; i < 4; ++i) text[i].assign(pieces[i].begin(), pieces[i].end());
  Check(RacerCpuMaxCores(text[1]));
  Check(RacerCfsCores(text[2], text[3]));
  // A group "/g" of either version with the files, and the root's own version-2 file.
  root->Write("g/cpu.max", text[1]);
  root->Write("cpu.max", text[1]);
  root->Write("cpu/g/cpu.cfs_quota_us", text[2]);
  root->Write("cpu/g/cpu.cfs_period_us", text[3]);
  Check(RacerCgroupCores(root->path(), text[0]));
  return 0;
}
