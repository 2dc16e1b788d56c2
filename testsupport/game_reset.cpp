// The game's program-wide state put back between test cases, and the call log.
#include "testsupport/game_reset.h"

#include <cstdarg>
#include <cstdio>

#include "car/car.h"
#include "car/testing.h"
#include "course/course.h"
#include "course/oso.h"
#include "course/testing.h"
#include "race/race.h"
#include "race/testing.h"

namespace testsupport {

namespace {
std::vector<std::string> s_log;
bool s_log_full_said = false;
std::vector<int32_t> s_driver_change;
// Records of calls made every frame stop growing here.
constexpr size_t kRecordMax = 65536;
void RecordDriverChangeLevel(int32_t level) {
  if (s_driver_change.size() < kRecordMax) s_driver_change.push_back(level);
}
// Recorded from the program's start (the hook itself is constant-initialised to null).
const bool s_driver_change_hooked = (SetDriverChangeOccasionHookForTest(RecordDriverChangeLevel), true);
}  // namespace

void LogCall(const char* fmt, ...) {
  if (s_log.size() >= kCallLogMax) {
    if (!s_log_full_said) printf("testsupport: call log full, later calls not kept\n");
    s_log_full_said = true;
    return;
  }
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  s_log.emplace_back(line);
}

const std::vector<std::string>& CallLog() { return s_log; }

bool Logged(const std::string& line) {
  for (const std::string& l : s_log)
    if (l == line) return true;
  return false;
}

const std::vector<int32_t>& DriverChangeLevels() { return s_driver_change; }

void ResetGameForTest() {
  s_driver_change.clear();
  SetDriverChangeOccasionHookForTest(RecordDriverChangeLevel);
  (void)s_driver_change_hooked;
  s_log.clear();
  s_log_full_said = false;
  // The race flow: attract screens (and the recorded error), heart system, ending.
  ResetAdvOthersForTest();
  ResetAdvForTest();
  ResetHeartSystemForTest();
  ResetEndingForTest();
  // The course: objects freed, load type 0, no petty autoscene.
  InitOsoManage();
  StopPettyAutoScene();
  PettyAutoscene_Init(nullptr);
  SetStageUniqueForTest(nullptr, 0);
}

}  // namespace testsupport
