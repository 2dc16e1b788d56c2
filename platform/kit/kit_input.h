// The kit's file input, shared by its stream player and its movie player: a file read through the
// kit's file system (platform/kit/adxf.h) in whole sectors into a ring in the player's work area,
// and handed on in order to libavformat's read callback. Nothing outside platform/kit/ includes
// this.
//
// Byte counts run from the file's start: `written` bytes have come in, `taken` have gone to the
// demuxer, and nothing past `limit` is handed on (a stream that ends before the file's last
// sector does).
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/adxf.h"

namespace kitin {

struct Input {
  uint8_t* ring = nullptr;  // the player's work area
  int32_t ring_sct = 0;
  int32_t reload_sct = 1;   // a read starts once this many sectors of the ring are free
  ADXF file = nullptr;
  int32_t file_sct = 0;
  int32_t next_sct = 0;     // the next sector to ask for
  int32_t read_sct = 0;     // sectors of the read in flight (0: none)
  int64_t written = 0;
  int64_t taken = 0;
  int64_t limit = 0;
};

// Back to no file: the handle is closed (waiting for a read in flight) and the counts cleared.
void Release(Input* in);

enum class OpenResult { kBusy, kPending, kFailed, kOpen };
// Opens `name` (below the kit's root) when no file is open yet, then reports: every handle busy
// (try again), the open still running, the file cannot be opened, or open (file_sct and limit set).
// With `wait` a running open is waited for.
OpenResult Open(Input* in, const char* name, bool wait);

int64_t RingBytes(const Input* in);
// Bytes the demuxer may still take.
int64_t Available(const Input* in);
// Every sector has been asked for and no read is in flight.
bool AllIn(const Input* in);

// Takes a finished read into the ring (with `wait`, waits for it); an empty string while all is well.
std::string FinishRead(Input* in, bool wait);
// Reads whole sectors into the free part of the ring: once reload_sct sectors are free, or when
// fewer than `gate` bytes are at hand. With `wait` it goes on until the ring is full or the file
// is all in.
std::string Feed(Input* in, bool wait, int64_t gate);
// Copies up to `size` bytes at hand into `buf`, in order; returns how many.
int Take(Input* in, uint8_t* buf, int size);

// Waits (at most two seconds) for `done` to hold.
bool Await(bool (*done)(const Input*), const Input* in);

}  // namespace kitin
