// The game's clocks, race-time formatting and the global game time.
//
// Sections:
//   1. counter and frame clocks (microseconds from a monotonic source)
//   2. time formatting (race times at 60.2 frames a second)
//   3. global time task and frame constants
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// 1. Counter and frame clocks
// ---------------------------------------------------------------------------------------------

union _LARGE_INTEGER {
  struct {
    uint32_t LowPart;
    int32_t HighPart;
  };
  int64_t QuadPart;
};
typedef _LARGE_INTEGER LARGE_INTEGER;

// Microseconds; only differences of two readings mean anything, so the source is monotonic
// (a step of the time of day cannot make a frame negative or the millisecond clock go back).
int QueryPerformanceCounter(_LARGE_INTEGER* out);
int QueryPerformanceFrequency(_LARGE_INTEGER* out);  // 1,000,000

void InitCalcCpuTime();
void SetFrameStartCpuTime();
float GetNowCpuTime();  // milliseconds since SetFrameStartCpuTime
float CalcCpuTime(const _LARGE_INTEGER* a, const _LARGE_INTEGER* b);  // (b - a) in ms
void timeGetTimeInit();
uint32_t timeGetTime();  // milliseconds since timeGetTimeInit

// Tests replace the counter's source with their own microsecond clock; null restores the
// monotonic system clock.
void SetPerformanceCounterSource(int64_t (*usec)());
// The counter's latest reading (0 before the first), from any thread and without reading the
// source again: a watcher on another thread (a test's) follows the game's own clock by it, and a
// step that reads no clock leaves it standing.
int64_t LastPerformanceCounterReading();

// ---------------------------------------------------------------------------------------------
// 2. Time formatting
// ---------------------------------------------------------------------------------------------

void ChangeTime(uint16_t* h, uint16_t* m, uint16_t* s, uint16_t* ms, uint32_t total_ms);
void ChangeFtime(uint16_t* h, uint16_t* m, uint16_t* s, float* ms, float frames);
void ChangeFtimeAll2(uint16_t* h, uint16_t* m, uint16_t* s, uint16_t* ms, uint32_t frames,
                     float fraction);
uint32_t ChangeUintTime(uint16_t h, uint16_t m, uint16_t s, uint16_t ms);

// ---------------------------------------------------------------------------------------------
// 3. Global time (event slot 0 "G_TIME") and frame constants
// ---------------------------------------------------------------------------------------------

struct tagTimeCtrlWork {
  float time;           // game time, starts 0
  float ratio;          // advance a frame, 1.0
  float pending_ratio;  // taken over at the next frame; negative means none
  int32_t inc;          // whole time units passed in the last frame
};
extern tagTimeCtrlWork time_ctrl_work;

void GlobalTime_Init(void* work);
void GlobalTime_Ctrl(void* work);
float GetGlobalTime();
float GetGlobalTimeRatio();
float GetGlobalTimePassage();
float SetGlobalTimeRatio(float r);  // returns the ratio in force; r applies from the next frame
int32_t GetGlobalTimeInc();
void ResetGlobalTime();

int32_t Sec2Frm(float seconds);
float Frm2Sec(int32_t frames);
float GetFrameRatio();
float GetFps();
float GetMsecPerFrame();
