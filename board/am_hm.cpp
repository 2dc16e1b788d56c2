// Hardware monitor.
#include "board/am_hm.h"

#include <cstdio>

#include "board/am_internal.h"
#include "platform/board/board_os.h"

// Turns a sensor number into a driver file name, reads that file's first line and picks the
// measured value from its numbers. The file is opened anew for each reading and no state is kept,
// so amHmInit and amHmExit have nothing to do.
int amHwmonitorDebugLevel = 0;
const char* amHmVersion = AM_VERSION_TEXT("amHm", "0.12");

namespace {

const char* const kVoltage[5] = {
    "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/in0", "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/in1",
    "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/in2", "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/in3",
    "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/in4"};
const char* const kFan[4] = {
    "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/fan1", "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/fan2",
    "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/fan3", "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/fan4"};
const char* const kTemp[3] = {"/proc/sys/dev/sensors/emc6d102-i2c-0-2e/temp1",
                              "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/temp2",
                              "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/temp3"};

// The first line of a sensor file, at most 63 characters.
bool FirstLine(const char* path, char* line) {
  FILE* f = bosFopen(path, "r");
  if (!f) return false;
  // An empty file yields no line and counts as a failure, just like a missing one.
  bool ok = std::fgets(line, 64, f) != nullptr;
  std::fclose(f);
  return ok;
}

}  // namespace

int amHmInit() { return 0; }
void amHmExit() {}

int readSensorInt2(const char* path, int* a, int* b) {
  char line[64];
  if (!FirstLine(path, line)) return -3;
  // Both numbers must parse; after a failure the first may already have been stored.
  return std::sscanf(line, "%d %d", a, b) == 2 ? 0 : -3;
}

int readSensorFloat3(const char* path, float* a, float* b, float* c) {
  char line[64];
  if (!FirstLine(path, line)) return -3;
  return std::sscanf(line, "%f %f %f", a, b, c) == 3 ? 0 : -3;
}

int amHmReadVoltage(uint32_t sensor, float* out) {
  // The number is unsigned, so a negative argument becomes a large one and is refused here.
  if (!out || sensor > 4) return -2;
  float lo = 0, hi = 0, v = 0;
  // The reading is the third number, after the two limits: "10 60 35.5" gives 35.5.
  int r = readSensorFloat3(kVoltage[sensor], &lo, &hi, &v);
  *out = v;
  return r;
}

int amHmReadFan(int sensor, int* out) {
  if (!out || sensor < 5 || sensor > 8) return -2;
  int limit = 0, rpm = 0;
  // Fan numbers start at 5, so sensor 5 selects fan1 and 8 selects fan4; the speed is the second
  // number.
  int r = readSensorInt2(kFan[sensor - 5], &limit, &rpm);
  *out = rpm;
  return r;
}

int amHmReadTemperature(int sensor, float* out) {
  if (!out || sensor < 9 || sensor > 11) return -2;
  float lo = 0, hi = 0, t = 0;
  int r = readSensorFloat3(kTemp[sensor - 9], &lo, &hi, &t);
  // On failure the caller's value stays untouched.
  if (r == 0) *out = t;
  return r;
}
