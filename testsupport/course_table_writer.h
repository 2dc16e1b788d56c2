// Course table files ("media/csc_data_*.bin": 16 rows of two 60-byte entries, row 15 the initial
// entry) and the extension-time tables ("media/ext_time_tbl.tgt", "media/ext_diff_tbl.tgt": 225
// little-endian i16), plain bytes for the stage-table tests and the sample tree.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct StageEntryDesc {
  uint32_t place = 0;
  uint32_t course = 0;  // course record 0 to 29
  float stage_origin[3] = {0, 0, 0};
  float stage_angle[3] = {0, 0, 0};  // radians, applied y, x, z
  uint32_t branch = 45;  // branch record 0 to 45 (45: no branch)
  float branch_origin[3] = {0, 0, 0};
  float branch_angle[3] = {0, 0, 0};
};

struct CourseTableDesc {
  StageEntryDesc rows[15][2];
  StageEntryDesc initial;
};

std::vector<uint8_t> CourseTableBytes(const CourseTableDesc& table);

// A five-level (or, with `chain`, consecutive) table whose every place p leads to content
// unique[p] with branch record branch[p], each entry naming the place the fork rules give it.
CourseTableDesc PlacesCourseTable(const int32_t unique[15], const int32_t branch[15], bool chain);

std::vector<uint8_t> ExtendTableBytes(const std::vector<int16_t>& values);

}  // namespace testsupport
