// Partition reader of the page-collection tools.
#include "tools/gleaner/partition_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/board_root.h"

int32_t ReadThreadChunkMB = 100;
int32_t ReadThreadAreaMB = 19000;

int32_t OpenPartition() {
  const std::string path = platform::BoardPath("/dev/hdb3");
  return open64(path.c_str(), O_RDONLY);
}

int ReadThread(void* pArg) {
  READARG* arg = static_cast<READARG*>(pArg);
  if (arg == nullptr) {
    std::printf("arg error\n");
    return -1;
  }
  if (arg->m_fd == -1) {
    std::printf("open error.\n");
    return -1;
  }
  const int64_t chunk = static_cast<int64_t>(ReadThreadChunkMB) * 1048576;
  const off64_t at = static_cast<off64_t>(arg->m_Read_num) * chunk;
  int ret = 0;
  if (lseek64(arg->m_fd, at, SEEK_SET) == static_cast<off64_t>(-1)) {
    ret = -1;
  } else {
    // One block more than the chunk: the loop stops once the total has passed it.
    int64_t total = 0;
    while (total <= chunk) {
      const ssize_t got = read(arg->m_fd, arg->m_ReadBuffer, sizeof(arg->m_ReadBuffer));
      if (got < 0 && errno == EINTR) continue;
      // The end of the partition or a read error ends the pass: it would never complete.
      if (got < 0) ret = -1;
      if (got <= 0) break;
      total += got;
    }
  }
  // The tools refuse a chunk of 0 or less; a bound of 0 (a chunk larger than the area) keeps pass 0.
  const int32_t passes = ReadThreadChunkMB > 0 ? ReadThreadAreaMB / ReadThreadChunkMB : 0;
  arg->m_Read_num += 1;
  if (arg->m_Read_num >= passes) arg->m_Read_num = 0;
  return ret;
}
