// Raw partition images for the page-collection tools: a sparse file at the board's partition path
// (below a test board root), so that gigabytes cost no disk space, with chosen bytes at chosen
// offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PartitionMark {
  int64_t offset;              // bytes from the start
  std::vector<uint8_t> bytes;  // written there
};

// Makes "/dev/hdb3" below `root` (a board root folder) a sparse file of `sizeMB` MB holding
// `marks`; returns its path, or "" when it cannot be made.
std::string MakeSparsePartition(const std::string& root, int64_t sizeMB,
                                const std::vector<PartitionMark>& marks = {});

}  // namespace testsupport
