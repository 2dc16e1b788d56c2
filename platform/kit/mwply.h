// The middleware kit's movie player: movie files read through the kit's file system (names below
// its root, as for ADXF) into the player's work area, demuxed, decoded and converted by FFmpeg,
// their sound mixed by the audio kit's mixer into its one output.
//
//  set-up      mwPlyInitSfdFx, mwPlyFinishSfdFx
//  players     mwPlyCalcWorkCprmSfd, mwPlyCreateSofdec, mwPlyDestroy
//  play        mwPlyStartFname, mwPlyStartFnameLp, mwPlyStop, mwPlyPause, mwPlyGetStat, mwPlyGetTime
//  frames      mwPlyGetCurFrm, mwPlyRelCurFrm, mwPlyFxSetOutBufPitchHeight, mwPlyFxCnvFrmRgba8888
//  sound       mwPlySetOutVol, mwPlySetAudioSw
//  service     ADXM_ExecMain (platform/kit/adxt.h), once a frame
//  PC build    kitmv:: fault switch and test access
//
// The movie file: MPEG-1 video in an MPEG program stream, with an optional MPEG audio layer II
// track (the kit plays the first of each), ending with the stream's end code (00 00 01 B9; a file
// without it counts as cut short). Frames larger than the player's creation maximum are refused.
//
// Time: a started movie reads "prepare" until the service has its first frame at hand; from that
// service on it reads "playing" and shows frame 0. Each later service moves the movie's clock on
// and shows the latest frame that is due by the file's frame rate; a paused movie's clock stands
// still. In the file system's synchronous mode, and on the audio kit's frame clock, each service is
// exactly 1/60 s and the decoding happens inside it, so a movie of n frames at r frames a second
// shows frame k from service 1 + ceil(60 k / r) and reads "ended" from service 1 + 60 n / r.
// Otherwise the clock is the time passed and the kit's own thread decodes ahead of it.
//
// A file that cannot be played (missing, outside the root, not a movie, broken data, frames over
// the player's maximum) is named once in the kit's messages (kitau::Messages) and its player reads
// MWE_PLY_STAT_ERROR until it is stopped or started again.
#pragma once

#include <cstdint>

struct MWPLY_OBJ;
typedef MWPLY_OBJ* MWPLY;

// mwPlyGetStat results.
enum : int32_t {
  MWE_PLY_STAT_STOP = 0,
  MWE_PLY_STAT_PREP = 1,     // started: opening, reading and decoding the first frame
  MWE_PLY_STAT_PLAYING = 2,
  MWE_PLY_STAT_PLAYEND = 3,
  MWE_PLY_STAT_ERROR = -1,
};

// mwPlySetOutVol: units of 0.1 dB, 0 full level; this and below are silent.
constexpr int32_t MWPLY_VOL_SILENT = -960;

// The kit's set-up record.
struct MwsfdInitSfdPrm {
  float vhz;             // the display's refresh rate
  int32_t disp_cycle;    // refreshes a service
  int32_t disp_latency;
  int32_t dec_svr;       // 0: the kit's own decoding thread
};

// A player's creation record.
struct MwsfdCrePrm {
  int32_t ftype;          // 1: the kit's movie files
  int32_t max_bps;        // bits a second the input buffer is sized for
  int32_t max_width;      // no frame may be larger
  int32_t max_height;
  int32_t nfrm_pool_wk;   // frames decoded ahead (1 to 8)
  int32_t max_stm;        // streams (1)
  void* work;             // the caller's work area, mwPlyCalcWorkCprmSfd bytes
  int32_t wksize;
  int32_t compo_mode;     // recorded only
  int32_t reserved;
};

// The current frame, as mwPlyGetCurFrm gives it: no pixels (null) while there is none.
struct MwsfdFrmObj {
  const uint8_t* bufadr;  // the decoded picture (the kit's own layout; mwPlyFxCnvFrmRgba8888 reads it)
  int32_t width;
  int32_t height;
  int32_t fno;            // decoded frame number since the start (0 the first; a loop counts on)
};

void mwPlyInitSfdFx(const MwsfdInitSfdPrm* param);
// Destroys every player still there.
void mwPlyFinishSfdFx();

// Bytes of work area a player with this record needs; 0 for a record that allows none.
int32_t mwPlyCalcWorkCprmSfd(const MwsfdCrePrm* param);
// A player, or null when the kit is not set up, the record allows none (sizes not above 0, a work
// area smaller than the record needs) or the fault switch is on.
MWPLY mwPlyCreateSofdec(const MwsfdCrePrm* param);
void mwPlyDestroy(MWPLY player);

// Stops what the player plays and starts `name` (relative to the kit's root) once; the Lp form
// starts it again at its end, for good.
void mwPlyStartFname(MWPLY player, const char* name);
void mwPlyStartFnameLp(MWPLY player, const char* name);
void mwPlyStop(MWPLY player);
// 1 holds the picture and the sound where they are, 0 lets them go on.
void mwPlyPause(MWPLY player, int32_t on);
int32_t mwPlyGetStat(MWPLY player);
// The movie's clock since the start of this pass through the file: count / unit seconds.
void mwPlyGetTime(MWPLY player, int32_t* count, int32_t* unit);

// The frame shown now (bufadr null when there is none); the service keeps it until it is released.
void mwPlyGetCurFrm(MWPLY player, MwsfdFrmObj* frame);
void mwPlyRelCurFrm(MWPLY player, MwsfdFrmObj* frame);
// The conversion's output: bytes a row and rows. A frame larger than that is cut to it.
void mwPlyFxSetOutBufPitchHeight(MWPLY player, int32_t pitch, int32_t height);
// Writes the frame as bytes R, G, B, A (A 255) into `out`, which holds pitch x height bytes: the
// picture's top `height` rows (all of them when it has no more) and as many of its columns as a row
// holds, the bottom of those rows first, as OpenGL takes an image. Never more than that.
void mwPlyFxCnvFrmRgba8888(MWPLY player, const MwsfdFrmObj* frame, uint8_t* out);

void mwPlySetOutVol(MWPLY player, int32_t level);
// 0 silences the movie's sound (it still runs with the picture), 1 lets it be heard (the default).
void mwPlySetAudioSw(MWPLY player, int32_t on);

namespace kitmv {

// Test fault switch: mwPlyCreateSofdec gives no player while it is on.
void FailCreate(bool on);
// Players in existence (leak checks).
int32_t PlayerCount();
int32_t OutVol(MWPLY player);
int32_t AudioSw(MWPLY player);
// Frames of 48 kHz sound mixed from the player since its file started.
int64_t FramesMixed(MWPLY player);
// The largest sum of |sample| the mixer took from the player in one service since its start (a
// test's check that its sound was heard).
float PeakMixed(MWPLY player);

}  // namespace kitmv
