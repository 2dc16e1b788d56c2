// The middleware kit's audio side: a heap over the caller's block, cue sheets loaded from memory,
// and players that play one cue each (one-shot, looping, or interactive: steered by a control
// value). The kit mixes every player itself, at 48 kHz stereo, inside criAu_ExecuteMain, and hands
// the mix to OpenAL Soft; with no device it runs silent on its own clock.
//
//  heap        criHeap_Initialize, criHeap_Create, criHeap_Destroy
//  kit         criAu_SetupInitializeParameter_KESTRAVON, criAu_Initialize, criAu_Finalize,
//              criAu_ExecuteMain, criAu_SetEffectParameter_KESTRAVON, criAu_Calculate2DPanpot
//  cue sheets  criAuCueSheet_Create, criAuCueSheet_StartLoadMemory, criAuCueSheet_GetLoadStatus,
//              criAuCueSheet_Destroy
//  players     criAuPly_Create, criAuPly_Destroy, criAuPly_GetStatus, criAuPly_Stop,
//              criAuPly_SetVolume, criAuPly_PlayCue, criAuPly_SetDrySendLevel,
//              criAuPly_SetControlIcs, criAuPly_SetPitch
//  PC build    kitau:: output choice, clock, play log, messages and fault switches
//
// Output (the setting RACER_AUDIO, read by criAu_Initialize):
//   unset or "default"   the system's default device
//   "null"               OpenAL Soft's null output (plays in real time, writes nothing)
//   "wave:PATH"          OpenAL Soft's wave-file output into PATH
// OpenAL Soft chooses its output back end once a process, so the first criAu_Initialize that
// opens a device fixes the back end for the rest of the process: later runs follow it, a wave run
// still gets its own file, and a null run in a wave process writes into /dev/null. On the frame
// clock (kitau::SetFrameClock) the kit writes a wave output itself, one tick a service call, so
// the file's time is the run's frames.
//
// Time: each service call is one tick. In the file system's synchronous mode (kitfs::SetSyncMode)
// or on the frame clock a tick is exactly 1/60 s of sound, so a cue ends on a known tick;
// otherwise a tick covers the sound the device has taken since the last call (or the time passed,
// when silent).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- heap ----------------------------------------------------------------------------------------

struct CriHeapObj;
typedef CriHeapObj* CriHeap;

void criHeap_Initialize();
// A heap over the caller's block of `size` bytes, or null when it cannot be made (block too small,
// null block, or the fault switch).
CriHeap criHeap_Create(void* block, int32_t size);
void criHeap_Destroy(CriHeap heap);

// ---- kit ----------------------------------------------------------------------------------------

// The platform set-up record: six words.
struct CriAuInitParamKestravon {
  CriHeap heap;          // where cue-sheet data and player buffers come from
  int32_t flags;         // unused, 0
  int32_t max_players;   // players that may exist at once
  int32_t work_bytes;    // recorded only: the mixer takes what it needs from the heap
  int32_t reserved[2];
};

// criAu_Initialize results other than 0.
enum : int32_t {
  CRIAU_ERR_NO_SETUP = 1,      // no set-up record with a heap was given
  CRIAU_ERR_HEAP = 2,          // the mixer's buffers do not fit in the heap
  CRIAU_ERR_INITIALIZED = 3,   // already initialized
};

void criAu_SetupInitializeParameter_KESTRAVON(const CriAuInitParamKestravon* param);
int32_t criAu_Initialize();
void criAu_Finalize();
// The per-frame service: starts, mixes, ends and hands the mix to the output.
void criAu_ExecuteMain();
// Effect parameters are recorded (kitau::EffectParameter); nothing in the mix uses them.
void criAu_SetEffectParameter_KESTRAVON(int32_t effect, int32_t parameter, const void* value);
// Constant-power pan: pan -1 (left) to 1 (right) to levels[0] (left) and levels[1] (right).
void criAu_Calculate2DPanpot(float pan, float* levels);

// ---- cue sheets --------------------------------------------------------------------------------

struct CriAuCueSheetObj;
typedef CriAuCueSheetObj* CriAuCueSheet;

// Load statuses.
enum : int32_t {
  CRIAUCUESHEET_STATUS_EMPTY = 0,
  CRIAUCUESHEET_STATUS_LOADING = 1,
  CRIAUCUESHEET_STATUS_COMPLETE = 3,
  CRIAUCUESHEET_STATUS_ERROR = 4,
};

CriAuCueSheet criAuCueSheet_Create(void* work);
// Starts a load from the caller's block. The data is checked and copied into the kit heap inside
// the next service call; once the status reads complete the caller may free its block.
void criAuCueSheet_StartLoadMemory(CriAuCueSheet sheet, const void* address, int32_t size);
int32_t criAuCueSheet_GetLoadStatus(CriAuCueSheet sheet);
// Stops every player still playing one of the sheet's cues, then frees the sheet.
void criAuCueSheet_Destroy(CriAuCueSheet sheet);

// ---- players ------------------------------------------------------------------------------------

struct CriAuPlayerObj;
typedef CriAuPlayerObj* CriAuPlayer;

// Player statuses. A cue that cannot play (no such cue, sheet not loaded) ends at once: 3.
enum : int32_t {
  CRIAUPLY_STATUS_STOP = 0,
  CRIAUPLY_STATUS_PREP = 1,
  CRIAUPLY_STATUS_PLAYING = 2,
  CRIAUPLY_STATUS_PLAYEND = 3,
};

// A player, or null when the kit is not running, the heap is full or max_players exist.
CriAuPlayer criAuPly_Create(void* work);
void criAuPly_Destroy(CriAuPlayer player);
int32_t criAuPly_GetStatus(CriAuPlayer player);
// Stops at once: the status reads 0 from here on.
void criAuPly_Stop(CriAuPlayer player);
// Linear gain, 0 to 1.
void criAuPly_SetVolume(CriAuPlayer player, float volume);
// Starts (or restarts) a cue: the status reads 1 until the next service call starts it.
void criAuPly_PlayCue(CriAuPlayer player, CriAuCueSheet sheet, int32_t cue);
// Eight send levels; the first two are the left and right levels of the dry output.
void criAuPly_SetDrySendLevel(CriAuPlayer player, const float* levels);
// The interactive cue's control value, 0 to 1000.
void criAuPly_SetControlIcs(CriAuPlayer player, int32_t control);
// In 1/3000 octave: 3000 doubles the frequency, -3000 halves it.
void criAuPly_SetPitch(CriAuPlayer player, int32_t pitch);

// ---- PC build -------------------------------------------------------------------------------------

namespace kitau {

constexpr int32_t kOutputRate = 48000;
constexpr int32_t kFramesPerTick = kOutputRate / 60;

// What each tick of the play log records. The stream player's entries (platform/kit/adxt.h) name
// its players by their own numbers.
enum class Op {
  kStart, kEnd, kStop, kVolume, kPan, kControl, kPitch,
  kStreamStart, kStreamEnd, kStreamStop, kStreamLevel, kStreamPause, kStreamError,
};
struct LogEntry {
  int64_t tick;     // the service call in which the change took effect (1 = the first)
  int32_t player;   // the player's number (creation order from 0 since criAu_Initialize)
  Op op;
  int32_t value;    // start: cue; control; pitch; stream level; stream pause 1 or resume 0
  float a, b;       // volume: a; pan: left a and right b
};
const std::vector<LogEntry>& PlayLog();
void ClearPlayLog();
std::string FormatLog(const LogEntry& e);
int32_t PlayerNumber(CriAuPlayer player);

// Frame clock: every service call mixes exactly one tick (1/60 s) whatever the device takes, as in
// the file system's synchronous mode, so a program whose frames run unpaced hands the output one
// tick a frame (a device's queue grows when frames run ahead of it: DrainOutput before the end).
// Set it before criAu_Initialize; a wave output opened on it is the kit's own frame-locked file.
void SetFrameClock(bool on);
bool FrameClock();

// Service calls made since criAu_Initialize.
int64_t Tick();
// True while a device is open (false: silent on the kit's own clock).
bool OutputOpen();
// Waits until the device has played everything mixed so far (wave-file tests), at most
// `timeout_ms`. True when it has.
bool DrainOutput(int32_t timeout_ms);

// The kit's lines (also written to stderr), oldest first.
const std::vector<std::string>& Messages();
void ClearMessages();

// Last values given to criAu_SetEffectParameter_KESTRAVON (4 bytes each), 0 when never set.
uint32_t EffectParameter(int32_t effect, int32_t parameter);

// Fault switches for tests; all are cleared by ResetFaults.
void FailInitialize(int32_t error_code);   // criAu_Initialize returns this code (0: off)
void FailHeapCreate(bool on);              // criHeap_Create returns null
void FailDevice(bool on);                  // no output device can be opened
void ResetFaults();

// Bytes in use in a heap (leak checks and the 48 MB bound).
int64_t HeapUsed(CriHeap heap);

}  // namespace kitau
