/*
 * Lays out quest line records as the fixed-size binary file and makes sample lines for it. Field
 * order and padding are written out by hand, so they must stay in step with the 60-byte record: 4
 * + 2 + 2 + 36 + 4 + 12.
 */
#include "testsupport/heart_line_writer.h"

#include "testsupport/byte_builder.h"

namespace testsupport {

std::vector<uint8_t> HeartLineFileBytes(const std::vector<HeartLineDesc>& records, HeartLineForm form) {
  ByteBuilder b;
  // The count is fixed, so descriptors past 410 are ignored.
  for (size_t i = 0; i < kHeartLineRecords; ++i) {
    const HeartLineDesc d = i < records.size() ? records[i] : HeartLineDesc{};
    b.I32(d.searched).U16(d.len).Zeros(2);
    for (float v : d.pos) b.F32(v);
    for (float v : d.ang) b.F32(v);
    for (float v : d.ofs) b.F32(v);
    b.U32(d.model).Zeros(12);
  }
  std::vector<uint8_t> out = b.bytes();
  if (form == HeartLineForm::kShortByOne) out.pop_back();
  if (form == HeartLineForm::kLongByOne) out.push_back(0xA5);
  return out;
}

std::vector<HeartLineDesc> SampleHeartLines() {
  std::vector<HeartLineDesc> lines;
  for (int s = 0; s < 41; ++s)
    for (int r = 0; r < 10; ++r) {
      HeartLineDesc d;
      d.searched = 1;
      d.len = uint16_t(100 + 40 * r + s);
      d.pos[0] = float(s) * 0.5f;
      d.pos[1] = 4.0f;
      // Row 2 of script 3 has length 183 and so lies at z = -732.
      d.pos[2] = -4.0f * float(d.len);
      d.ang[1] = float(r) * 0.125f;
      d.model = r % 2 == 0 ? (87u << 16 | 45u) : (87u << 16 | 33u);
      lines.push_back(d);
    }
  return lines;
}

std::vector<uint8_t> SampleHeartLineFile() { return HeartLineFileBytes(SampleHeartLines()); }

}  // namespace testsupport
