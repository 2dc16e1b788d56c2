// gleaner_full's screen mode: a field of turning cubes drawn every frame while the worker thread
// fills the page cache from the partition, one chunk per cache phase, with ten-second display
// phases in between; with -c the page-collection driver runs every frame and its results are
// shown and kept for the exit table.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <cstdio>

#include "core/collect.h"
#include "tools/demofw/demofw.h"
#include "tools/gleaner/gleaner_program.h"
#include "tools/gleaner/partition_reader.h"
#include "tools/gleaner/zevothread.h"

// The settings from the command line.
struct COLLECTTYPE {
  COLLECTARG m_Arg;             // -t, -x, -n
  int32_t m_FileSize;           // -f: the chunk of a cache phase, MB
  int32_t m_MemoryStressSize;   // -s: a block kept from start, MB
  int32_t m_bCollect;           // -c
};
extern COLLECTTYPE CollectType;

// The defaults of the command line.
void SetDefaultCollectType();

// The worker thread that runs the partition passes, built before main.
extern ZEVOTHREAD m_Thread;

// The running number of the next collection result (from 0).
extern int32_t PoolResultCount;

// The walked partition area of this build, MB.
constexpr int32_t kFullReadAreaMB = 19000;

struct CUBE {
  float m_Xpos;
  float m_Ypos;
  float m_Zpos;
};

class DEMOMODE : public CHILD {
 public:
  static DEMOMODE* m_this;
  static constexpr int kHistory = 1000;
  static constexpr int kCubes = 128;

  DEMOMODE();
  ~DEMOMODE() override;
  void Server() override;

  void OnRender();
  void PoolCache();
  void RenderCube();
  void MainCube(float x_pos, float y_pos, float z_pos);
  void PrintResult(int x, int y, const COLLECTRESULT* pResult);
  void PoolResult();

  // The rules of a frame, apart from the drawing they go with:
  // keeps m_LastResult (history, over the limit);
  void TakeResult();
  // puts m_LastResult among the worst three when it is slower than one of them; answers how many
  // of the list's rows are drawn this frame (the rows before the place it took, or all three);
  int RankWorst();
  // counts a late frame; true when m_MainLoopTime makes this frame's rate a late one.
  bool CountLateFrame();
  // the exit table, oldest first.
  void PrintHistory(FILE* out) const;

  int32_t m_MainLoopTime;
  COLLECTRESULT m_PrintResult[kHistory];
  int32_t m_PrintCount[kHistory];
  int32_t m_demomode;
  int32_t m_bFinish;
  int32_t m_DropFrame;
  int32_t m_CollectOver;
  COLLECTRESULT m_LastResult;
  COLLECTRESULT m_OverResult;
  COLLECTRESULT m_WorstResult[3];
  timeval m_BootTime;
  timeval m_Time;
  timeval m_RenderStartTime;
  timeval m_RenderNowTime;
  uint8_t* MemoryStress;
  READARG m_ReadArg;
  CUBE m_Cube[kCubes];
  COLLECTARG m_CollectArg;
  COLLECT m_Collect;
};
