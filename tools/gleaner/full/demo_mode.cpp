// gleaner_full's screen mode.
#include "tools/gleaner/full/demo_mode.h"

#include <GL/freeglut.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "board/am_lib.h"
#include "board/am_timer.h"
#include "tools/gleaner/gleaner_program.h"

// Draws a cube field each frame while alternating between cache-filling and display phases, chosen
// by bit 0 of m_demomode. PoolCache or the phase timer raises m_bFinish, and OnRender then hands
// it to GleanerNextPhase. With collection on, a result lands in m_LastResult, TakeResult files it
// in the history, and RankWorst places it before the rows are drawn. CollectType has to be filled
// in before a DEMOMODE is constructed, because the constructor takes the stress and chunk sizes
// from it.
COLLECTTYPE CollectType;
ZEVOTHREAD m_Thread(nullptr);
int32_t PoolResultCount = 0;
DEMOMODE* DEMOMODE::m_this = nullptr;

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFF;

bool bRun = false;  // a pass was requested and has not been seen done

// Whole numbers from -100 to 99.
float RandomXY() { return static_cast<float>(std::rand() % 200 - 100); }
}  // namespace

CHILD* NewDemoMode() { return new (std::nothrow) DEMOMODE; }

void SetDefaultCollectType() {
  CollectType.m_Arg.m_MaxTimeUsec = 1000;
  CollectType.m_Arg.m_MaxSize = 256;
  CollectType.m_Arg.m_MinSize = 64;
  CollectType.m_FileSize = 100;
  CollectType.m_MemoryStressSize = 0;
  CollectType.m_bCollect = 0;
}

DEMOMODE::DEMOMODE() {
  m_MainLoopTime = 0;
  m_demomode = 0;
  m_bFinish = 0;
  m_DropFrame = 0;
  m_CollectOver = 0;
  m_this = this;
  std::memset(&m_ReadArg, 0, sizeof(m_ReadArg));
  std::memset(&m_CollectArg, 0, sizeof(m_CollectArg));
  std::memset(&m_LastResult, 0, sizeof(m_LastResult));
  std::memset(&m_OverResult, 0, sizeof(m_OverResult));
  std::memset(m_WorstResult, 0, sizeof(m_WorstResult));
  std::memset(m_PrintResult, 0, sizeof(m_PrintResult));
  std::memset(m_PrintCount, 0, sizeof(m_PrintCount));
  std::memset(&m_RenderStartTime, 0, sizeof(m_RenderStartTime));
  std::memset(&m_RenderNowTime, 0, sizeof(m_RenderNowTime));
  MemoryStress = GleanerStressBlock(CollectType.m_MemoryStressSize);
  ZEVOTHREAD::m_DebugLevel = 0;
  for (CUBE& cube : m_Cube) {
    cube.m_Xpos = RandomXY();
    cube.m_Ypos = RandomXY();
    // Start depths run from -20 to 299, so the cubes do not all come round at the same time.
    cube.m_Zpos = static_cast<float>(std::rand() % 320 - 20);
  }
  ReadThreadChunkMB = CollectType.m_FileSize;
  ReadThreadAreaMB = kFullReadAreaMB;
  m_ReadArg.m_fd = OpenPartition();
  amTimerGet(&m_BootTime);
  amTimerGet(&m_Time);
}

// The stress block stays taken to the end, as the tool's memory pressure.
DEMOMODE::~DEMOMODE() {
  if (m_ReadArg.m_fd != -1) close(m_ReadArg.m_fd);
  // Cleared only if it still points here, so a newer instance keeps its registration.
  if (m_this == this) m_this = nullptr;
}

void DEMOMODE::Server() { OnRender(); }

void DEMOMODE::OnRender() {
  amTimerGet(&m_Time);

  GleanerSceneBegin();

  // Odd phases end by the clock, even ones when the worker's pass is done.
  if (m_demomode & 1) {
    amTimerGet(&m_RenderNowTime);
    if (amTimerDiffSec(&m_RenderStartTime, &m_RenderNowTime) > 9) m_bFinish = 1;
  } else {
    PoolCache();
  }

  RenderCube();

  if (CollectType.m_bCollect) {
    // Copied afresh each frame, so nothing Collect may leave in the argument carries over to the
    // next run.
    m_CollectArg = CollectType.m_Arg;
    m_Collect.Collect(&m_CollectArg, &m_LastResult);
    TakeResult();
  }

  GleanerNextPhase(&m_demomode, &m_bFinish, &m_RenderStartTime);

  char text[128];
  if (CollectType.m_bCollect) {
    MyDrawText(10, 300, "         msec   size(KB) get(KB)", kWhite);
    MyDrawText(10, 320, "Last", kWhite);
    PrintResult(60, 320, &m_LastResult);
    MyDrawText(10, 340, "Over", kWhite);
    PrintResult(60, 340, &m_OverResult);
    MyDrawText(10, 360, "Worst", kWhite);
    // Ranking changes the list before it is drawn. A result that takes slot 1 leaves just row 0
    // drawn in this frame.
    const int rows = RankWorst();
    for (int slot = 0; slot < rows; ++slot) PrintResult(60, 360 + 20 * slot, &m_WorstResult[slot]);
    std::snprintf(text, sizeof(text), "Over Count : %10d", m_CollectOver);
    MyDrawText(10, 420, text, kWhite);
  }
  GleanerDrawRateAndTime(m_MainLoopTime, CountLateFrame(), &m_BootTime, &m_Time);
  std::snprintf(text, sizeof(text), "PoolCache    = %5d MB", CollectType.m_FileSize);
  MyDrawText(10, 100, text, kWhite);
  std::snprintf(text, sizeof(text), "MemoryStress = %5d MB", CollectType.m_MemoryStressSize);
  MyDrawText(10, 120, text, kWhite);
  if (CollectType.m_bCollect) {
    MyDrawText(10, 80, "Collect Mode =    ON", kWhite);
    std::snprintf(text, sizeof(text), "Spec Time    = %5d usec", CollectType.m_Arg.m_MaxTimeUsec);
    MyDrawText(10, 140, text, kWhite);
    std::snprintf(text, sizeof(text), "Max Pages    = %5d pages", CollectType.m_Arg.m_MaxSize);
    MyDrawText(10, 160, text, kWhite);
    std::snprintf(text, sizeof(text), "Min Pages    = %5d pages", CollectType.m_Arg.m_MinSize);
    MyDrawText(10, 180, text, kWhite);
  } else {
    MyDrawText(10, 80, "Collect Mode =   OFF", kWhite);
  }
  std::snprintf(text, sizeof(text), "DropFrame  : %10d", m_DropFrame);
  MyDrawText(10, 440, text, kWhite);

  GleanerSceneEnd();
}

void DEMOMODE::PoolCache() {
  // bRun tells a pass that has finished from a worker that was never asked, so one request raises
  // m_bFinish once.
  if (m_Thread.IsDone(0) && bRun) {
    bRun = false;
    m_bFinish = 1;
  }
  if (bRun || m_bFinish) return;
  // A refused request leaves bRun false, and the next call tries again. While m_bFinish is set no
  // new pass is requested.
  if (m_Thread.Request(ReadThread, &m_ReadArg)) bRun = true;
}

void DEMOMODE::RenderCube() {
  glMatrixMode(GL_MODELVIEW);
  for (CUBE& cube : m_Cube) {
    MainCube(cube.m_Xpos, cube.m_Ypos, cube.m_Zpos);
    cube.m_Zpos -= 4.0f;
    // A cube sent back to 300 moves 4 a frame and so returns here after 80 frames.
    if (cube.m_Zpos <= -20.0f) {
      cube.m_Xpos = RandomXY();
      cube.m_Ypos = RandomXY();
      cube.m_Zpos = 300.0f;
    }
  }
}

void DEMOMODE::MainCube(float x_pos, float y_pos, float z_pos) {
  GleanerTurningShape(x_pos, y_pos, z_pos, &m_BootTime, &m_Time, [] { glutSolidCube(2.0); });
}

void DEMOMODE::PrintResult(int x, int y, const COLLECTRESULT* pResult) {
  char text[64];
  // Pages are 4 KB, hence the factor 4. A time of 12345 usec prints as 12.345 msec.
  std::snprintf(text, sizeof(text), "%4d.%03d    %4d   %4d", pResult->m_usec / 1000,
                pResult->m_usec % 1000, pResult->m_Collect * 4, pResult->m_GetSize * 4);
  MyDrawText(x, y, text, kWhite);
}

void DEMOMODE::PoolResult() {
  // The ranges overlap, so this must be memmove. Index 0 is freed for the newest result and the
  // oldest of the 1000 drops out.
  std::memmove(&m_PrintResult[1], &m_PrintResult[0], sizeof(m_PrintResult[0]) * (kHistory - 1));
  std::memmove(&m_PrintCount[1], &m_PrintCount[0], sizeof(m_PrintCount[0]) * (kHistory - 1));
  m_PrintResult[0] = m_LastResult;
  m_PrintCount[0] = PoolResultCount;
  PoolResultCount += 1;
}

void DEMOMODE::TakeResult() {
  PoolResult();
  // A result exactly at the limit is not over: with 1000 usec allowed, 1001 is the first to count.
  if (m_LastResult.m_usec > CollectType.m_Arg.m_MaxTimeUsec) {
    m_OverResult = m_LastResult;
    m_CollectOver += 1;
  }
}

// Keeps the list slowest first. With 900, 700 and 500 held, a result of 800 takes slot 1, 700
// moves to slot 2, 500 drops out and 1 is returned. An equal time does not displace an entry.
int DEMOMODE::RankWorst() {
  for (int slot = 0; slot < 3; ++slot) {
    if (m_WorstResult[slot].m_usec < m_LastResult.m_usec) {
      // Runs from the end backwards so that no entry is overwritten before it has been moved.
      for (int i = 2; i > slot; --i) m_WorstResult[i] = m_WorstResult[i - 1];
      m_WorstResult[slot] = m_LastResult;
      return slot;
    }
  }
  return 3;
}

bool DEMOMODE::CountLateFrame() {
  // A frame that takes exactly the limit is still on time.
  if (m_MainLoopTime <= kLateFrameUsec) return false;
  m_DropFrame += 1;
  return true;
}

void DEMOMODE::PrintHistory(FILE* out) const {
  for (int i = kHistory - 1; i >= 0; --i) {
    const COLLECTRESULT& r = m_PrintResult[i];
    if (m_PrintCount[i] == 0 || r.m_usec == 0) continue;
    std::fprintf(out, "%4d %5d.%03d\t%5d\t%5d\n", m_PrintCount[i], r.m_usec / 1000, r.m_usec % 1000,
                 r.m_Collect * 4, r.m_GetSize * 4);
  }
}
