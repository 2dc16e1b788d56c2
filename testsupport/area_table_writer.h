// Visibility tables ("cs_cs_*_bin.gz", "cs_env_*_bin.gz"): per course-length unit a culling-node list
// (node numbers ended by -1). Single form: word 0 is the first offset (not 0), one 32-bit offset from
// the table's start per unit. Per-object form: word 0 is 0, word 1 not read, word 2 + k the offset of
// object k's array, each array one offset per unit relative to the array's start.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

typedef std::vector<std::vector<int32_t>> UnitLists;  // [unit] -> culling nodes (without the -1)

std::vector<uint8_t> SingleAreaTable(const UnitLists& units);
std::vector<uint8_t> PerObjectAreaTable(const std::vector<UnitLists>& objects);

}  // namespace testsupport
