/*
 * Turns stage and time tables into little-endian bytes. CourseTableBytes writes the fork rows in
 * order and then the initial entry; PutEntry's sequence of calls is the on-disk field order, so
 * reordering it changes the format. PlacesCourseTable builds a description to pass on to
 * CourseTableBytes.
 */
#include "testsupport/course_table_writer.h"

#include <cstring>

namespace testsupport {

namespace {

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>* out, float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof(u));
  PutU32(out, u);
}
void PutEntry(std::vector<uint8_t>* out, const StageEntryDesc& e) {
  PutU32(out, e.place);
  PutU32(out, e.course);
  for (float v : e.stage_origin) PutF32(out, v);
  for (float v : e.stage_angle) PutF32(out, v);
  PutU32(out, e.branch);
  for (float v : e.branch_origin) PutF32(out, v);
  for (float v : e.branch_angle) PutF32(out, v);
}

}  // namespace

std::vector<uint8_t> CourseTableBytes(const CourseTableDesc& table) {
  std::vector<uint8_t> out;
  for (const auto& row : table.rows)
    for (const StageEntryDesc& e : row) PutEntry(&out, e);
  PutEntry(&out, table.initial);
  // The 31 entries of 60 bytes make 1860; the zeros stand for row 15's second entry, giving 16 x 2
  // x 60 = 1920.
  out.resize(1920, 0);
  return out;
}

CourseTableDesc PlacesCourseTable(const int32_t unique[15], const int32_t branch[15], bool chain) {
  CourseTableDesc t;
  auto lead = [&](StageEntryDesc* e, int32_t place) {
    e->place = uint32_t(place);
    e->course = uint32_t(unique[place]);
    e->branch = uint32_t(branch[place]);
  };
  lead(&t.initial, 0);
  // Row r's forks lead to the places below-left and below-right in the pyramid (level l holds
  // places l(l+1)/2 .. l(l+1)/2 + l), or to place r + 1 in a chain.
  static const int32_t kLevel[15] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4};
  for (int32_t r = 0; r < 15; ++r) {
    for (int32_t f = 0; f < 2; ++f) {
      int32_t next;
      if (chain) {
        next = r + 1;
      } else {
        const int32_t l = kLevel[r];
        // Place 4 sits on level 2, so its forks lead to 4 + 2 + 1 = 7 and to 8.
        next = r + l + 1 + f;
      }
      // Last-level rows, and row 14 of a chain, would pass the end; the clamp keeps lead's index
      // inside the 15-element arrays.
      if (next > 14) next = 14;
      lead(&t.rows[r][f], next);
    }
  }
  return t;
}

std::vector<uint8_t> ExtendTableBytes(const std::vector<int16_t>& values) {
  std::vector<uint8_t> out;
  for (int16_t v : values) {
    out.push_back(uint8_t(uint16_t(v)));
    out.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return out;
}

}  // namespace testsupport
