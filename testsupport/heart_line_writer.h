// The quest line file "media/heart_startend.bin": 41 blocks (one a quest script) of 10 records
// of 60 bytes, little-endian: searched (i32), len (u16), 2 spare bytes, pos, ang and ofs (3 x f32
// each), model (u32), 12 spare bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

struct HeartLineDesc {
  int32_t searched = 0;
  uint16_t len = 0;
  float pos[3] = {0.0f, 0.0f, 0.0f};
  float ang[3] = {0.0f, 0.0f, 0.0f};
  float ofs[3] = {0.0f, 0.0f, 0.0f};
  uint32_t model = 0;
};

constexpr size_t kHeartLineRecords = 410;
constexpr size_t kHeartLineBytes = 60;

// The broken forms: one byte short of the whole file, one byte over it.
enum class HeartLineForm { kWhole, kShortByOne, kLongByOne };

// The records in file order (record i is script i / 10, row i % 10); missing ones are zeros, and
// the file is cut or padded to `form`.
std::vector<uint8_t> HeartLineFileBytes(const std::vector<HeartLineDesc>& records,
                                        HeartLineForm form = HeartLineForm::kWhole);
// Lines of every script: row r of script s at course length 100 + 40 r + s, a start line (model
// 87/45) on even rows and an end line (87/33) on odd ones, positions and angles made from s and r.
std::vector<HeartLineDesc> SampleHeartLines();
// The sample tree's file.
std::vector<uint8_t> SampleHeartLineFile();

}  // namespace testsupport
