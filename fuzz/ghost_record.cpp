// Ghost-car record files: a record read from a file as the game reads a stored run (size, stream
// length, CRC, version, stage, fork, car kind and colour checked), then, when it is accepted,
// every sample of its stream decoded in order, as playback does.
//
// The input's CRC is made to match what it holds (the CRC of the record the reader fills from it),
// so that changes reach the checks and the samples behind the CRC; the unit tests refuse a bad one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/prj_math.h"
#include "fuzz/fuzz_support.h"
#include "traffic/traffic.h"

namespace {

// The bytes with the CRC field set as a save sets it: over the whole record the reader fills from
// them (the bytes past the file's end zero), the field itself 0xFFFF.
std::vector<uint8_t> WithMatchingCrc(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  constexpr size_t kCrcAt = offsetof(GhostCarStageData, crc);
  if (size < kCrcAt + sizeof(uint16_t)) return bytes;
  static GhostCarStageData record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(&record, data, std::min(size, sizeof record));
  record.crc = 0xFFFF;
  const uint16_t crc = CalcCRC16(&record, int(sizeof record));
  std::memcpy(&bytes[kCrcAt], &crc, sizeof crc);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Write("ghost.rec", WithMatchingCrc(data, size));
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
