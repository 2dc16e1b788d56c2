// Fills the kernel's page cache by reading a raw disk partition, one chunk per pass, each pass at
// the next position so that every pass brings blocks into memory that are not cached yet. A pass
// is one job of the worker thread (ZEVOTHREAD).
#pragma once

#include <cstdint>

struct READARG {
  uint8_t m_ReadBuffer[1024];  // every read lands here; the data is never looked at
  int32_t m_Read_num;          // the next pass
  int32_t m_fd;                // the partition, -1 when it could not be opened
};
static_assert(sizeof(READARG) == 1032, "READARG layout");

// The chunk read by a pass (the tool's -f setting, MB) and the size of the walked area (MB), a
// setting of each tool's build. The tool sets both before its first pass and never while one runs.
extern int32_t ReadThreadChunkMB;
extern int32_t ReadThreadAreaMB;

// Opens the partition "/dev/hdb3" (below the board root) read-only; -1 when it cannot be opened.
int32_t OpenPartition();

// One pass: 0 after a pass (also one cut short by the end of the partition), -1 for a missing
// argument, a partition that is not open or a read error.
int ReadThread(void* pArg);
