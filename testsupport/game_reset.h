// The game's program-wide state put back between test cases, and the call log that tests hand to
// the game's recorder seams.
//
// Example: what the heart system asked of the icons:
//   SetIconCallRecorderForTest([](const char* line) { testsupport::LogCall("%s", line); });
//   ... run frames ...
//   EXPECT_TRUE(testsupport::Logged("ReleaseIconWork"));
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One line per logged call ("set_icon_rank 5"). The log keeps its first kCallLogMax lines; past
// that it says so once and drops the rest.
constexpr size_t kCallLogMax = 4096;
void LogCall(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const std::vector<std::string>& CallLog();
bool Logged(const std::string& line);

// Levels EventOpenDriverChange was asked for, oldest first (whether or not a change opened).
// ResetGameForTest starts the record.
const std::vector<int32_t>& DriverChangeLevels();

// An empty call log, no recorded driver changes, no recorded application error, the attract
// screens, heart system and ending at their start, the course objects freed and no petty
// autoscene running, the stage tables' own content.
void ResetGameForTest();

}  // namespace testsupport
