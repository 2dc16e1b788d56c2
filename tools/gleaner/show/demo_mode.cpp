// gleaner_show's screen mode.
#include "tools/gleaner/show/demo_mode.h"

#include <GL/freeglut.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "board/am_lib.h"
#include "board/am_timer.h"
#include "platform/kswap.h"
#include "tools/gleaner/gleaner_program.h"

// Alternates two phases by the parity of m_demomode. In an even phase PoolCache frees the block
// table, hands the worker one partition pass and, once that is done, runs the collection inside
// the frame; in an odd phase each frame replaces one random block, times it and draws the tori.
// Both signal their end through m_bFinish, which GleanerNextPhase consumes in the same frame. The
// settings in CollectType must be filled and checked before a mode is built, because the
// constructor measures the heap and sets up the reader from them.
COLLECTTYPE CollectType;
// Lets the program's loop-time hook find the current mode; the constructor sets it and the
// destructor clears it.
DEMOMODE* DEMOMODE::m_this = nullptr;

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFF;

bool bRun = false;  // a pass was requested and has not been seen done

// Widened before the product: 2048 MB would already overflow 32 bits.
int64_t AreaBytes() { return static_cast<int64_t>(CollectType.m_MallocSize) * 1048576; }
int64_t BlockBytes() { return static_cast<int64_t>(CollectType.m_OneMallocSize) * 1024; }
}  // namespace

// Gives null instead of throwing when there is no memory for the object, whose table alone holds
// 65535 pointers.
CHILD* NewDemoMode() { return new (std::nothrow) DEMOMODE; }

// The default area and block size make 500 * 1024 / 4096 = 125 slots.
void SetDefaultCollectType() {
  CollectType.m_CollectSize = 0;
  CollectType.m_OneCollectSize = 4096;
  CollectType.m_FileSize = 800;
  CollectType.m_MallocSize = 500;
  CollectType.m_OneMallocSize = 4096;
  CollectType.m_MemoryStressSize = 0;
}

// The order matters: both sizes must be known positive before the division by the block size
// below.
char CheckBlockSettings(const COLLECTTYPE& type, const char** why) {
  if (type.m_MallocSize <= 0) {
    *why = "value must be 1 or more";
    return 'm';
  }
  if (type.m_OneMallocSize <= 0) {
    *why = "value must be 1 or more";
    return 'o';
  }
  // The slot count is rounded up: 10 MB in 4096 KB blocks needs 3 slots. 500 MB in 8 KB blocks
  // gives 64000 and passes; in 7 KB blocks it gives 73143 and is refused.
  const int64_t area = static_cast<int64_t>(type.m_MallocSize) * 1048576;
  const int64_t block = static_cast<int64_t>(type.m_OneMallocSize) * 1024;
  if (area < block) {
    *why = "one block is larger than the area (-m)";
    return 'o';
  }
  // Every slot a random pick can give, a last partial block's included.
  if ((area + block - 1) / block > kBlockSlots) {
    *why = "the area (-m) holds more than 65535 blocks of this size";
    return 'o';
  }
  return 0;
}

int ALLCOLLECT::Collect(int CollectAllSize, int CollectSize, GETRESULT* pResult) {
  // This is the way out when -c is 0: *pResult keeps its earlier values.
  if (CollectAllSize <= 0 || CollectSize <= 0) return -1;
  timeval start, end;
  amTimerGet(&start);
  int32_t results[64];
  // Prefilled with -1 so that the test for 0 in the last entry cannot hold before 64 empty answers
  // have been stored.
  for (int32_t& r : results) r = -1;
  int index = 0;
  int64_t pages = 0;
  const int64_t wantKB = static_cast<int64_t>(CollectAllSize) * 1024;
  // Counts 4 KB pages: 100 MB is reached at 25600. The last request is not trimmed, so the total
  // can pass the amount asked for.
  while (pages * 4 < wantKB) {
    int got = kswap_collect(CollectSize / 4);
    // A failing service reclaimed nothing: it neither lowers the total nor restarts the count of
    // empty answers, so it ends the collection like one that gets nothing.
    if (got < 0) got = 0;
    results[index] = got;
    pages += got;
    // An answer with pages restarts the count at entry 0. The index stays inside the table because
    // an empty answer at entry 63 leaves the loop below.
    index = got == 0 ? index + 1 : 0;
    // 64 empty answers in a row (index is then past the table).
    if (results[63] == 0) break;
  }
  amTimerGet(&end);
  const int usec = amTimerDiffUsec(&start, &end);
  const int mb = static_cast<int>(pages / 256);
  std::printf("Collect Time: %6d.%03d msec\n", usec / 1000, usec % 1000);
  std::printf("size: %6d MB, get: %6d MB\n", CollectAllSize, mb);
  if (pResult) {
    pResult->m_TimeUsec = usec;
    pResult->m_GetSize = mb;
  }
  return 0;
}

int collect_pf(int /*nr_pages*/) {
  errno = ENOSYS;
  return -1;
}

// After this body the members go in reverse order: m_Thread cancels and joins the worker, then
// m_CloseFd closes the partition. The worker may still be reading while the blocks are freed, but
// it touches m_ReadArg and not the table.
DEMOMODE::~DEMOMODE() {
  // The blocks and the stress block are given back, so that a mode can be built again.
  for (uint8_t*& block : m_pBuffer) {
    std::free(block);
    block = nullptr;
  }
  std::free(MemoryStress);
  // A mode built later has already put itself here and must not be wiped out.
  if (m_this == this) m_this = nullptr;
}

DEMOMODE::PartitionCloser::~PartitionCloser() {
  // Read through the pointer at destruction, since this member is initialised before the
  // constructor body opens the partition.
  if (*m_pFd != -1) close(*m_pFd);
}

DEMOMODE::DEMOMODE() {
  m_MainLoopTime = 0;
  m_demomode = 0;
  m_bFinish = 0;
  m_AverageOver = 0;
  m_OverTime_msec = 0;
  m_OverTime_usec = 0;
  m_this = this;
  // The worker thread already exists here, but it sleeps until the first Request, so its argument
  // can be filled without a lock.
  std::memset(&m_ReadArg, 0, sizeof(m_ReadArg));
  m_ReadArg.m_fd = -1;
  std::memset(&m_RenderStartTime, 0, sizeof(m_RenderStartTime));
  std::memset(&m_RenderNowTime, 0, sizeof(m_RenderNowTime));
  std::memset(&m_Result, 0, sizeof(m_Result));
  amTimerGet(&m_BootTime);
  amTimerGet(&m_Time);
  // File-wide, so it outlives a mode. Left true, it would make PoolCache wait for a pass that this
  // mode's new worker was never given.
  bRun = false;

  // The heap's speed before the cache is filled: each block taken, written and given back.
  m_MallocAverage = 0;
  if (CollectType.m_OneMallocSize > 0) {
    const int64_t blocks = AreaBytes() / BlockBytes();
    uint32_t sum = 0;
    uint32_t measured = 0;
    for (int64_t i = 0; i < blocks; ++i) {
      timeval before, after;
      amTimerGet(&before);
      void* block = std::malloc(static_cast<size_t>(BlockBytes()));
      if (block == nullptr) {
        std::printf("malloc error\n");
        continue;
      }
      std::memset(block, 0, static_cast<size_t>(BlockBytes()));
      // A block freed unread lets the compiler drop the fill, and the average would time the heap
      // alone; the barrier says the memory is read, so the fill stays.
      asm volatile("" : : "r"(block) : "memory");
      amTimerGet(&after);
      std::free(block);
      sum += static_cast<uint32_t>(amTimerDiffUsec(&before, &after));
      measured += 1;
    }
    // Failed blocks are left out of the average. With nothing measured it is 0, and JudgeBlock
    // then counts each block that takes 1 usec or more.
    m_MallocAverage = measured > 0 ? static_cast<int32_t>(sum / measured) : 0;
    std::printf("Average malloc & memset time : %d usec\n", m_MallocAverage);
  }

  // Taken after the measurement, so the average is not affected by this memory being held.
  MemoryStress = GleanerStressBlock(CollectType.m_MemoryStressSize);

  ReadThreadChunkMB = CollectType.m_FileSize;
  // Together with the chunk this bounds the passes: 18000 / 800 gives 22, after which reading
  // starts again at position 0.
  ReadThreadAreaMB = kShowReadAreaMB;
  m_ReadArg.m_fd = OpenPartition();
  // PoolCache and GetMemory free slots without asking whether they were used, so each must start
  // as null.
  for (uint8_t*& block : m_pBuffer) block = nullptr;
  ZEVOTHREAD::m_DebugLevel = 0;
}

void DEMOMODE::Server() { OnRender(); }

void DEMOMODE::OnRender() {
  // One clock reading per frame, shared by the three tori and the running time, so the tori turn
  // in step.
  amTimerGet(&m_Time);
  GleanerSceneBegin();

  if (m_demomode & 1) {
    GetMemory();
    RenderTorus();
    amTimerGet(&m_RenderNowTime);
    if (amTimerDiffSec(&m_RenderStartTime, &m_RenderNowTime) > 9) m_bFinish = 1;
  } else {
    PoolCache();
  }

  // Comes after the phase work so that a finish set above takes effect in this frame; the next
  // frame runs the other branch.
  GleanerNextPhase(&m_demomode, &m_bFinish, &m_RenderStartTime);

  char text[128];
  std::snprintf(text, sizeof(text), "average time    : %6d.%03d msec", m_MallocAverage / 1000,
                m_MallocAverage % 1000);
  MyDrawText(10, 340, text, kWhite);
  std::snprintf(text, sizeof(text), "malloc & memset : %10d over", m_AverageOver);
  MyDrawText(10, 360, text, kWhite);
  std::snprintf(text, sizeof(text), "malloc & memset : %6d.%03d msec", m_OverTime_msec,
                m_OverTime_usec);
  MyDrawText(10, 380, text, kWhite);
  std::snprintf(text, sizeof(text), "Result Time     : %6d.%03d msec", m_Result.m_TimeUsec / 1000,
                m_Result.m_TimeUsec % 1000);
  MyDrawText(10, 400, text, kWhite);
  std::snprintf(text, sizeof(text), "Get Size        : %10d MB", m_Result.m_GetSize);
  MyDrawText(10, 420, text, kWhite);
  GleanerDrawRateAndTime(m_MainLoopTime, m_MainLoopTime > kLateFrameUsec, &m_BootTime, &m_Time);
  std::snprintf(text, sizeof(text), "PoolCache        = %5d MB", CollectType.m_FileSize);
  MyDrawText(10, 100, text, kWhite);
  std::snprintf(text, sizeof(text), "MemoryStress     = %5d MB", CollectType.m_MemoryStressSize);
  MyDrawText(10, 120, text, kWhite);
  std::snprintf(text, sizeof(text), "Malloc  ALL Size = %5d MB", CollectType.m_MallocSize);
  MyDrawText(10, 140, text, kWhite);
  std::snprintf(text, sizeof(text), "Malloc  Size     = %5d KB", CollectType.m_OneMallocSize);
  MyDrawText(10, 160, text, kWhite);
  if (CollectType.m_CollectSize > 0) {
    MyDrawText(10, 80, "Collect Mode     =    ON", kWhite);
    std::snprintf(text, sizeof(text), "Collect ALL Size = %5d MB", CollectType.m_CollectSize);
    MyDrawText(10, 180, text, kWhite);
    std::snprintf(text, sizeof(text), "Collect Size     = %5d KB", CollectType.m_OneCollectSize);
    MyDrawText(10, 200, text, kWhite);
  } else {
    MyDrawText(10, 80, "Collect Mode     =   OFF", kWhite);
  }

  GleanerSceneEnd();
}

void DEMOMODE::PoolCache() {
  // The worker's done flag stays 1 after an old pass, so bRun tells whether the answer belongs to
  // a pass of this phase. The pass's return value is not asked for: a failed read ends the phase
  // too.
  if (m_Thread.IsDone(0) && bRun) {
    // Held inside this frame until it returns, as on the cabinet.
    m_AllCollect.Collect(CollectType.m_CollectSize, CollectType.m_OneCollectSize, &m_Result);
    bRun = false;
    m_bFinish = 1;
  }
  // Still waiting for the worker, or the phase has just ended; starting another pass now would run
  // it into the display phase.
  if (bRun || m_bFinish) return;
  for (uint8_t*& block : m_pBuffer) {
    std::free(block);
    block = nullptr;
  }
  // Request gives 0 when the worker holds the lock. bRun then stays false and the next frame tries
  // again, with the table already empty.
  if (m_Thread.Request(ReadThread, &m_ReadArg)) bRun = true;
}

int32_t DEMOMODE::SlotOf(long random) {
  // With the defaults, 1000000000 % 524288000 = 475712000, and divided by 4194304 that is slot
  // 113. Both sizes must be positive.
  return static_cast<int32_t>((random % AreaBytes()) / BlockBytes());
}

void DEMOMODE::GetMemory() {
  const int32_t slot = SlotOf(random());
  // The settings were checked at start; a slot outside the table is never written.
  if (slot < 0 || slot >= kBlockSlots) return;
  // The old block goes before the clock starts, so the timing covers just taking and filling the
  // new one.
  std::free(m_pBuffer[slot]);
  // If the malloc below fails, the slot must not keep a freed pointer that a later free would hit
  // again.
  m_pBuffer[slot] = nullptr;
  timeval before, after;
  amTimerGet(&before);
  uint8_t* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(BlockBytes())));
  if (block == nullptr) {
    std::printf("malloc error\n");
    return;
  }
  // Written in full so that its pages are really taken.
  std::memset(block, slot & 0xFF, static_cast<size_t>(BlockBytes()));
  m_pBuffer[slot] = block;
  amTimerGet(&after);
  JudgeBlock(amTimerDiffUsec(&before, &after));
}

void DEMOMODE::JudgeBlock(int32_t usec) {
  // With an average of 1500 usec, 3000 passes and 3001 is counted and kept as 3 msec and 1 usec.
  // The wider type keeps the doubling from overflowing.
  if (usec <= static_cast<int64_t>(m_MallocAverage) * 2) return;
  m_AverageOver += 1;
  m_OverTime_msec = usec / 1000;
  m_OverTime_usec = usec % 1000;
  std::printf("malloc & memset : %6d.%03d msec\n", m_OverTime_msec, m_OverTime_usec);
}

void DEMOMODE::RenderTorus() {
  // GleanerTurningShape pushes and changes whichever matrix is current, so the model-view matrix
  // is selected first.
  glMatrixMode(GL_MODELVIEW);
  MainTorus(0.0f, 0.0f, 20.0f);
  MainTorus(5.0f, 5.0f, 20.0f);
  MainTorus(-5.0f, -5.0f, 20.0f);
}

void DEMOMODE::MainTorus(float x_pos, float y_pos, float z_pos) {
  // The lambda captures nothing, which lets it convert to the plain function pointer the helper
  // takes. The tube radius is 1 and the ring radius 3, so a torus reaches 4 units from its centre.
  GleanerTurningShape(x_pos, y_pos, z_pos, &m_BootTime, &m_Time,
                      [] { glutSolidTorus(1.0, 3.0, 58, 58); });
}
