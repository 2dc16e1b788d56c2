// Page-collection driver: once a frame it asks the platform's page-collection service to reclaim
// pages, adapting how many it asks for so that the call stays within a time budget. The game and
// the page-collection test tool share it.
#pragma once

#include <cstdint>

// The caller's limits.
struct COLLECTARG {
  int32_t m_MaxTimeUsec;  // time budget of one call, microseconds
  int32_t m_MaxSize;      // most pages to ask for
  int32_t m_MinSize;      // pages to ask for after a shortfall
};

// The report of one call.
struct COLLECTRESULT {
  int32_t m_usec;     // duration, microseconds
  int32_t m_Collect;  // pages asked for
  int32_t m_GetSize;  // pages reclaimed
};

// Where the driver reports: the game writes its lines to syslog (a null `arg` and every reclaimed
// count); the page-collection test tool prints the null `arg` on standard output and logs no
// counts, since it shows and prints every result itself. The game's way is the default.
void collectSetReportToStdout(int32_t bOn);
int32_t collectGetReportToStdout();

class COLLECT {
 public:
  COLLECT();
  ~COLLECT();
  // One adaptive call; 0, or -1 when `arg` is null. `result` may be null.
  int Collect(const COLLECTARG* arg, COLLECTRESULT* result);

  int32_t m_GetSize;      // pages reclaimed by the last call
  int32_t m_Time;         // duration of the last call, microseconds
  int32_t m_CollectSize;  // pages asked for by the last call
  int32_t m_ZeroCount;    // calls in a row that reclaimed nothing or overran
};
