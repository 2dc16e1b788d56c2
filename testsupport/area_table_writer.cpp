/*
 * Lays out visibility tables as little-endian words, with PutUnits building one offset array and
 * its node lists for both table forms.
 */
#include "testsupport/area_table_writer.h"

#include <cstddef>

namespace testsupport {

namespace {

void Put(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  if (out->size() < at + 4) out->resize(at + 4, 0);
  for (int i = 0; i < 4; ++i) (*out)[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Writes an offset array at `at` (relative to `at`) followed by the lists; returns the end.
size_t PutUnits(std::vector<uint8_t>* out, size_t at, const UnitLists& units) {
  // Lists start right behind the offsets. Two units of one node each get offsets 8 and 16, and the
  // end is at 24.
  size_t list = at + units.size() * 4;
  for (size_t u = 0; u < units.size(); ++u) {
    Put(out, at + u * 4, uint32_t(list - at));
    for (int32_t node : units[u]) {
      Put(out, list, uint32_t(node));
      list += 4;
    }
    Put(out, list, 0xFFFFFFFFu);
    list += 4;
  }
  return list;
}

}  // namespace

std::vector<uint8_t> SingleAreaTable(const UnitLists& units) {
  std::vector<uint8_t> out;
  PutUnits(&out, 0, units);
  return out;
}

std::vector<uint8_t> PerObjectAreaTable(const std::vector<UnitLists>& objects) {
  std::vector<uint8_t> out;
  Put(&out, 0, 0);
  Put(&out, 4, uint32_t(objects.size()));
  size_t at = 8 + objects.size() * 4;
  for (size_t k = 0; k < objects.size(); ++k) {
    // This offset counts from the file's start, while those inside the array count from the array;
    // PutUnits returns where the next object begins.
    Put(&out, 8 + k * 4, uint32_t(at));
    at = PutUnits(&out, at, objects[k]);
  }
  return out;
}

}  // namespace testsupport
