// gleaner_show's screen mode: three turning tori drawn every frame of a ten-second display phase,
// in which one heap block a frame is taken at a random slot of a block table and timed against
// the average measured at start; between them a cache phase gives every block back, has the
// worker fill the page cache with one chunk of the partition and then, with -c, asks the
// page-collection service for a whole amount in fixed-size requests (ALLCOLLECT).
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "tools/demofw/demofw.h"
#include "tools/gleaner/partition_reader.h"
#include "tools/gleaner/zevothread.h"

// The settings from the command line.
struct COLLECTTYPE {
  int32_t m_CollectSize;         // -c: MB collected after each chunk; 0 for none
  int32_t m_OneCollectSize;      // -k: KB asked of the service per request
  int32_t m_FileSize;            // -f: the chunk of a cache phase, MB
  int32_t m_MallocSize;          // -m: the area the block table covers, MB
  int32_t m_OneMallocSize;       // -o: one block, KB
  int32_t m_MemoryStressSize;    // -s: a block kept from start, MB
};
extern COLLECTTYPE CollectType;

// The defaults of the command line.
void SetDefaultCollectType();

// The slots of the block table.
constexpr int32_t kBlockSlots = 65535;
// The walked partition area of this build, MB.
constexpr int32_t kShowReadAreaMB = 18000;

// Whether the block settings can run: 0 when they can, else the letter of the option to blame
// with its refusal line in *why (a block of 0 KB or less, an area of 0 MB or less, an area smaller
// than one block, or more blocks in the area than the table has slots).
char CheckBlockSettings(const COLLECTTYPE& type, const char** why);

// The result of a whole collection.
struct GETRESULT {
  int32_t m_TimeUsec;  // how long it took
  int32_t m_GetSize;   // MB reclaimed
};

// A whole amount asked of the page-collection service in fixed-size requests.
class ALLCOLLECT {
 public:
  // Collects CollectAllSize MB in requests of CollectSize KB, then prints its time and what it got
  // and stores them in *pResult (when given). -1 without doing anything when either size is 0 or
  // less, else 0.
  int Collect(int CollectAllSize, int CollectSize, GETRESULT* pResult);
};

// The platform's page-collection system call. Its number is another call on this platform, so it
// is never made: -1 with errno ENOSYS. Nothing calls it.
int collect_pf(int nr_pages);

class DEMOMODE : public CHILD {
 public:
  static DEMOMODE* m_this;

  DEMOMODE();
  ~DEMOMODE() override;
  void Server() override;

  void OnRender();
  void PoolCache();
  void GetMemory();
  void RenderTorus();
  void MainTorus(float x_pos, float y_pos, float z_pos);

  // The rule of GetMemory, apart from its clock: a block that took `usec` to take and fill is
  // counted, kept and printed when it took more than twice the start-up average.
  void JudgeBlock(int32_t usec);
  // The block table's slot for a random number (GetMemory's pick).
  static int32_t SlotOf(long random);

  int32_t m_MainLoopTime;
  int32_t m_demomode;
  int32_t m_bFinish;
  int32_t m_AverageOver;
  int32_t m_OverTime_msec;
  int32_t m_OverTime_usec;
  timeval m_BootTime;
  timeval m_Time;
  timeval m_RenderStartTime;
  timeval m_RenderNowTime;
  uint8_t* m_pBuffer[kBlockSlots];
  uint8_t* MemoryStress;
  int32_t m_MallocAverage;
  ALLCOLLECT m_AllCollect;
  GETRESULT m_Result;
  READARG m_ReadArg;

 private:
  // Closes the partition after the worker (declared after it) has ended: a pass may be reading it.
  struct PartitionCloser {
    int32_t* m_pFd;
    ~PartitionCloser();
  } m_CloseFd{&m_ReadArg.m_fd};

 public:
  // Built with the mode (its worker starts) and destroyed first, before the partition is closed.
  ZEVOTHREAD m_Thread{nullptr};
};
