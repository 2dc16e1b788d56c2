// The middleware kit's stream player: ADX files read through the kit's file system (names below
// its root, as for ADXF) into the caller's work area, demuxed and decoded by FFmpeg, converted to
// the kit's 48 kHz stereo and mixed by the audio kit's mixer into its one output. A file plays
// once: its player reads "ended" when the last of it has been mixed, and a caller that wants a loop
// starts it again.
//
//  set-up      ADXLINUX_SetupSound, ADXLINUX_ShutdownSound, ADXT_Init, ADXT_Finish
//  service     ADXM_ExecMain (once a frame, after criAu_ExecuteMain; it serves the movie player too)
//  players     ADXT_Create, ADXT_Destroy, ADXT_SetReloadSct, ADXT_GetIbufSizeSct, ADXT_StartFname,
//              ADXT_Stop, ADXT_Pause, ADXT_GetStat, ADXT_GetIbufRemainTime, ADXT_SetOutVol,
//              ADXT_GetOutVol
//  PC build    kitadx:: test access
//
// Time: the mixer takes a stream's sound as it mixes (criAu_ExecuteMain); the start and the service
// open, read and decode ahead of it and move the statuses on. A start waits for its open and first
// read, so the file is heard from the next mix on. In the file system's synchronous mode, and on the
// kit's frame clock, every read ends at once and every frame mixes exactly 1/60 s: a file of n/60 s
// started before the services of frame f reads "ended" after the services of frame f + n - 1.
//
// Output level: the gain is exp(level / 100), so 0 is full scale and -69 about half; -999 and below
// are silent.
//
// A file that cannot be played (missing, outside the root, not ADX, shorter than its header says,
// more channels than the player takes, a read or decode failure) is named once in the kit's
// messages and its player reads ADXT_STAT_ERROR, silent, until it is stopped or started again.
#pragma once

#include <cstdint>

struct ADXT_OBJ;
typedef ADXT_OBJ* ADXT;

// ADXT_GetStat results.
enum : int32_t {
  ADXT_STAT_STOPPED = 0,
  ADXT_STAT_OPENING = 1,    // the file is being opened
  ADXT_STAT_BUFFERING = 2,  // read and decoded ahead; not mixed yet
  ADXT_STAT_PLAYING = 3,
  ADXT_STAT_LAST_DATA = 4,  // everything is decoded; the rest is being mixed
  ADXT_STAT_ENDED = 5,
  ADXT_STAT_ERROR = 6,
};

constexpr int32_t ADXT_LEVEL_SILENT = -999;

void ADXLINUX_SetupSound(void* param);
void ADXLINUX_ShutdownSound();
void ADXT_Init();
// Destroys every player still there.
void ADXT_Finish();
void ADXM_ExecMain();

// A player of files with up to `max_channels` (1 or 2) channels whose input buffer is the
// caller's work area (whole 2048-byte sectors of it; at least 16). Null when the arguments do not
// allow one or ADXT_Init has not run.
ADXT ADXT_Create(int32_t max_channels, void* work, int32_t work_bytes);
void ADXT_Destroy(ADXT player);
// Sectors of the input buffer.
int32_t ADXT_GetIbufSizeSct(ADXT player);
// A read is started once this many sectors of the input buffer are free (clamped to 1 .. the
// buffer), and whenever the decoder is short of input.
void ADXT_SetReloadSct(ADXT player, int32_t sectors);
// Stops what the player plays and starts `name` (relative to the kit's root): opened, read and
// decoded ahead before it returns, unless the file system's handles are all busy.
void ADXT_StartFname(ADXT player, const char* name);
void ADXT_Stop(ADXT player);
// 1 holds the player where it is (silent), 0 lets it go on.
void ADXT_Pause(ADXT player, int32_t on);
int32_t ADXT_GetStat(ADXT player);
// Seconds of sound held in the input buffer, not yet decoded (0 before the file's header is read).
float ADXT_GetIbufRemainTime(ADXT player);
// Levels above 0 are taken as 0, below -999 as -999.
void ADXT_SetOutVol(ADXT player, int32_t level);
int32_t ADXT_GetOutVol(ADXT player);

namespace kitadx {

// The player's number (creation order from 0 since ADXT_Init) as the play log names it; -1 for
// no player.
int32_t PlayerNumber(ADXT player);
// Frames of 48 kHz output mixed from the player since its file started.
int64_t FramesMixed(ADXT player);
// Players in existence (leak checks).
int32_t PlayerCount();

}  // namespace kitadx
