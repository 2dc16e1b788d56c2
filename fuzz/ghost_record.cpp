// Ghost-car record files: a record read from a file as the game reads a stored run (size, stream
// length, CRC, version, stage, fork, car kind and colour checked), then, when it is accepted,
// every sample of its stream decoded in order, as playback does.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "traffic/traffic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Write("ghost.rec", std::vector<uint8_t>(data, data + size));
  static const std::string path = tree.root() + "/ghost.rec";
  static GhostCarStageData record;
  std::memset(&record, 0, sizeof(record));
  LoadGhostCarPlayDataFname(&record, path.c_str());
  if (std::memcmp(record.magic, "QHOT", 4) != 0) return 0;
  GhostCarPlayPosInfo previous{}, sample{};
  for (uint32_t at = 0, n = 0; at < record.stream_len && n < sizeof(record.stream); ++n) {
    const int32_t used = GetPosDataSub(record.stream, record.stream_len, at, &sample, n ? &previous : nullptr);
    if (used <= 0) break;
    at += uint32_t(used);
    previous = sample;
  }
  return 0;
}
