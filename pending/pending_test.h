// Call log of the placeholders in pending/: a test watches what was asked of a subsystem that is
// not built yet. Nothing in the game reads it; each placeholder answers its single-cabinet,
// no-hardware default.
//
// Example: what the race flow was asked:
//   ... run frames ...
//   EXPECT_TRUE(pending::Logged("QuitMovie"));
#pragma once

#include <cstdint>
#include <string>

struct tagEVWORK_CAR;
#include <vector>

namespace pending {

// One line per logged call ("QuitMovie", "EventOpen 3 72"). The log
// keeps its first kCallLogMax lines; past that it says so once and drops the rest.
constexpr size_t kCallLogMax = 4096;
void LogCall(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const std::vector<std::string>& CallLog();
bool Logged(const std::string& line);

// Calls of the stand-ins that run every frame (the head-up display's panels of other screens),
// counted by name rather than logged; ResetForTest and ClearCallCounts start the counts afresh.
void CountCall(const char* name);
int64_t CallCount(const std::string& name);
void ClearCallCounts();

// Levels EventOpenDriverChange was asked for, oldest first (whether or not a change opened).
// ResetForTest starts the record.
const std::vector<int32_t>& DriverChangeLevels();


// An empty log, no recorded sounds or driver changes and no recorded application
// error.
void ResetForTest();

// pending/race.cpp: forgets the recorded application error.
void ResetRaceForTest();
// pending/course.cpp: frees every quest- and rendition-object entry and puts the load type back to 0
// (InitOsoManage), and stops any petty autoscene.
void ResetCourseForTest();

}  // namespace pending
