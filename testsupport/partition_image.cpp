// Sparse partition images.
#include "testsupport/partition_image.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/board_root.h"

namespace testsupport {

std::string MakeSparsePartition(const std::string& root, int64_t sizeMB,
                                const std::vector<PartitionMark>& marks) {
  const std::string dir = root + "/dev";
  if (!platform::MakeDirs(dir)) return "";
  const std::string path = dir + "/hdb3";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return "";
  // Extending with ftruncate writes no data, so the unmarked ranges are holes that read as zero; a
  // sizeMB of 2 gives 2097152 bytes.
  bool ok = ftruncate(fd, static_cast<off_t>(sizeMB) * 1048576) == 0;
  for (const PartitionMark& m : marks) {
    if (!ok) break;
    // A short write counts as failure, and a mark reaching past the set size makes the file
    // longer.
    ok = pwrite(fd, m.bytes.data(), m.bytes.size(), static_cast<off_t>(m.offset)) ==
         static_cast<ssize_t>(m.bytes.size());
  }
  close(fd);
  return ok ? path : "";
}

}  // namespace testsupport
