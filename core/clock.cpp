// The game's clocks, race-time formatting and the global game time.
//
// Sections:
//   1. counter and frame clocks
//   2. time formatting
//   3. global time and frame constants
#include "core/clock.h"

#include <atomic>
#include <ctime>

// ---------------------------------------------------------------------------------------------
// 1. Counter and frame clocks
// ---------------------------------------------------------------------------------------------

namespace {

// The monotonic clock does not jump when the system time is set.
int64_t MonotonicUsec() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t (*s_counter_source)() = MonotonicUsec;
_LARGE_INTEGER s_frequency = {};
_LARGE_INTEGER qStart = {};
_LARGE_INTEGER StartTime = {};
std::atomic<int64_t> s_last_reading{0};

}  // namespace

// Null restores the monotonic clock. Start times already taken are kept, so after a switch they
// must be taken again or differences mix two sources.
void SetPerformanceCounterSource(int64_t (*usec)()) {
  s_counter_source = usec ? usec : MonotonicUsec;
}

int QueryPerformanceCounter(_LARGE_INTEGER* out) {
  out->QuadPart = s_counter_source();
  s_last_reading.store(out->QuadPart, std::memory_order_relaxed);
  return 1;
}

int64_t LastPerformanceCounterReading() { return s_last_reading.load(std::memory_order_relaxed); }

int QueryPerformanceFrequency(_LARGE_INTEGER* out) {
  out->QuadPart = 1000000;
  return 1;
}

void InitCalcCpuTime() { QueryPerformanceFrequency(&s_frequency); }

void SetFrameStartCpuTime() { QueryPerformanceCounter(&qStart); }

float GetNowCpuTime() {
  _LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return CalcCpuTime(&qStart, &now);
}

float CalcCpuTime(const _LARGE_INTEGER* a, const _LARGE_INTEGER* b) {
  return static_cast<float>(static_cast<double>(b->QuadPart - a->QuadPart) / 1000.0);
}

void timeGetTimeInit() { QueryPerformanceCounter(&StartTime); }

// Milliseconds since timeGetTimeInit, wrapping after 2^32, about 49.7 days; unsigned subtraction
// of two results stays right across one wrap.
uint32_t timeGetTime() {
  _LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<uint32_t>((now.QuadPart - StartTime.QuadPart) / 1000);
}

// ---------------------------------------------------------------------------------------------
// 2. Time formatting. The race rate 60.2 is a double so that whole-second frame counts such as
//    3612 come out exact (in float 3612 / 60.2 falls just below 60).
// ---------------------------------------------------------------------------------------------

namespace {

constexpr double kRaceFps = 60.2;

// Whole seconds of a double, truncated; values beyond the 32-bit range are held at its ends.
int32_t TruncSeconds(double t) {
  // Written as a negated test so that NaN, for which ordered comparisons are false, also lands
  // here and does not reach the cast.
  if (!(t > -2147483648.0)) return INT32_MIN;
  if (t >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(t);
}

void SplitSeconds(int32_t S, uint16_t* h, uint16_t* m, uint16_t* s) {
  *s = static_cast<uint16_t>(S % 60);
  *m = static_cast<uint16_t>((S / 60) % 60);
  *h = static_cast<uint16_t>(S / 3600);
}

}  // namespace

// Larger units are taken out of the total in turn: 3,723,004 ms gives 1 h, 62 - 60 = 2 min, 3723 -
// 3600 - 120 = 3 s and 4 ms.
void ChangeTime(uint16_t* h, uint16_t* m, uint16_t* s, uint16_t* ms, uint32_t T) {
  const uint32_t hh = T / 3600000u;
  const uint32_t mm = T / 60000u - 60u * hh;
  *ms = static_cast<uint16_t>(T % 1000u);
  *h = static_cast<uint16_t>(hh);
  *m = static_cast<uint16_t>(mm);
  *s = static_cast<uint16_t>(T / 1000u - 3600u * hh - 60u * mm);
}

void ChangeFtime(uint16_t* h, uint16_t* m, uint16_t* s, float* ms, float F) {
  const int32_t S = TruncSeconds(F / kRaceFps);
  *ms = static_cast<float>((F - kRaceFps * S) * 1000.0 / kRaceFps);
  SplitSeconds(S, h, m, s);
}

void ChangeFtimeAll2(uint16_t* h, uint16_t* m, uint16_t* s, uint16_t* ms, uint32_t F, float f) {
  const float frames = static_cast<float>(F) + f;
  const double t = frames / kRaceFps;
  int32_t S = TruncSeconds(t);
  double msec = (t - S) * 1000.0;
  // Truncation is toward zero, so a negative t leaves a negative remainder and a second is
  // borrowed: t = -0.25 gives 750 ms with S = -1.
  if (msec < 0.0) {
    msec += 1000.0;
    S -= 1;
  }
  int32_t whole = static_cast<int32_t>(msec);
  // A remainder just below zero can round to exactly 1000 after the borrow; it is carried back as
  // a second.
  if (whole > 999) {
    whole -= 1000;
    S += 1;
  }
  *ms = static_cast<uint16_t>(whole);
  SplitSeconds(S, h, m, s);
}

uint32_t ChangeUintTime(uint16_t h, uint16_t m, uint16_t s, uint16_t ms) {
  return (static_cast<uint32_t>(h) * 3600u + m * 60u + s) * 1000u + ms;
}

// ---------------------------------------------------------------------------------------------
// 3. Global time and frame constants
// ---------------------------------------------------------------------------------------------

tagTimeCtrlWork time_ctrl_work = {0.0f, 1.0f, -1.0f, 1};

namespace {
inline int32_t WholeUnits(float t) {
  // Out-of-range values and NaN give 0, since casting them would be undefined.
  return (t > -2147483648.0f && t < 2147483648.0f) ? static_cast<int32_t>(t) : 0;
}
}  // namespace

void GlobalTime_Init(void*) {
  time_ctrl_work.time = 0.0f;
  time_ctrl_work.ratio = 1.0f;
  time_ctrl_work.pending_ratio = -1.0f;
  time_ctrl_work.inc = 1;
}

// A waiting ratio is adopted before time advances, so a request takes effect only here. The
// increment is the difference of truncated times, which lets fractions build up: at ratio 0.5 from
// time 0 it is 0, then 1.
void GlobalTime_Ctrl(void*) {
  tagTimeCtrlWork& w = time_ctrl_work;
  if (w.pending_ratio >= 0.0f) {
    w.ratio = w.pending_ratio;
    w.pending_ratio = -1.0f;
  }
  const int32_t p = WholeUnits(w.time);
  w.time += w.ratio;
  w.inc = WholeUnits(w.time) - p;
}

float GetGlobalTime() { return time_ctrl_work.time; }
float GetGlobalTimeRatio() { return time_ctrl_work.ratio; }
float GetGlobalTimePassage() { return time_ctrl_work.ratio; }

// The request waits for the next GlobalTime_Ctrl; a negative ratio counts as no request. The
// result is the ratio in force, not one still waiting.
float SetGlobalTimeRatio(float r) {
  const float old = time_ctrl_work.ratio;
  time_ctrl_work.pending_ratio = r;
  return old;
}

int32_t GetGlobalTimeInc() { return time_ctrl_work.inc; }

void ResetGlobalTime() {
  time_ctrl_work.time = 0.0f;
  time_ctrl_work.ratio = 1.0f;
  time_ctrl_work.inc = 1;
}

// Truncates toward zero at 60 frames a second, not the race rate: 0.99 s gives 59. NaN and
// out-of-range results give INT32_MIN.
int32_t Sec2Frm(float seconds) {
  const float f = 60.0f * seconds;
  return (f > -2147483648.0f && f < 2147483648.0f) ? static_cast<int32_t>(f) : INT32_MIN;
}

float Frm2Sec(int32_t frames) { return static_cast<float>(frames) / 60.0f; }
float GetFrameRatio() { return 60.0f; }
float GetFps() { return 60.0f; }
float GetMsecPerFrame() { return 16.666668f; }
