// The kit's file input (platform/kit/kit_input.h).
#include "platform/kit/kit_input.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kitin {

namespace {
// Feed starts reads at the ring's write point, FinishRead adds a finished read to `written`, and
// Take copies bytes out and moves `taken` on, which frees room for the next Feed. At most one read
// is in flight, marked by a non-zero read_sct. Open must have returned kOpen before Feed is of
// use.
constexpr int64_t kSector = ADXF_SECTOR_SIZE;
}  // namespace

bool Await(bool (*done)(const Input*), const Input* in) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done(in)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// The ring and its sizes stay, ready for the next Open.
void Release(Input* in) {
  if (in->file) ADXF_Close(in->file);
  in->file = nullptr;
  in->file_sct = in->next_sct = in->read_sct = 0;
  in->written = in->taken = in->limit = 0;
}

// May be called again while pending: the handle is kept and `name` is then ignored. After kFailed
// the handle stays until Release.
OpenResult Open(Input* in, const char* name, bool wait) {
  if (!in->file) in->file = ADXF_OpenNw(name, nullptr);
  if (!in->file) return OpenResult::kBusy;
  if (wait) Await([](const Input* i) { return ADXF_IsOpened(i->file) != 0; }, in);
  if (!ADXF_IsOpened(in->file)) return OpenResult::kPending;
  if (ADXF_GetStat(in->file) == ADXF_STAT_ERROR) return OpenResult::kFailed;
  in->file_sct = ADXF_GetFsizeSct(in->file);
  in->limit = in->file_sct * kSector;
  return OpenResult::kOpen;
}

int64_t RingBytes(const Input* in) { return in->ring_sct * kSector; }
int64_t Available(const Input* in) { return std::min(in->written, in->limit) - in->taken; }
bool AllIn(const Input* in) { return in->read_sct == 0 && in->next_sct >= in->file_sct; }

std::string FinishRead(Input* in, bool wait) {
  if (in->read_sct == 0) return "";
  if (wait) Await([](const Input* i) { return ADXF_GetStat(i->file) != ADXF_STAT_READING; }, in);
  const int32_t st = ADXF_GetStat(in->file);
  // Not an error: read_sct stays set, which makes Feed return.
  if (st == ADXF_STAT_READING) return "";
  // -1 never equals read_sct, so an error and a short read both fail below.
  const int32_t got = st == ADXF_STAT_READEND ? ADXF_GetNumReadSct(in->file) : -1;
  if (got != in->read_sct) return "the file cannot be read";
  in->written += got * kSector;
  in->read_sct = 0;
  return "";
}

std::string Feed(Input* in, bool wait, int64_t gate) {
  if (in->ring_sct <= 0) return "no input buffer";
  for (;;) {
    const std::string why = FinishRead(in, wait);
    if (!why.empty() || in->read_sct != 0) return why;
    // Rounded down, so a partly taken sector is not overwritten.
    const int64_t free_sct = (RingBytes(in) - (in->written - in->taken)) / kSector;
    const bool short_of_input = Available(in) < gate;
    if (free_sct < in->reload_sct && !short_of_input) return "";
    const int32_t at = static_cast<int32_t>((in->written % RingBytes(in)) / kSector);
    // In a 16-sector ring with 28 sectors written and 24 taken, 12 are free but writing resumes at
    // sector 12, so at most 4 are read now and the rest from the ring's start next round.
    const int64_t n = std::min<int64_t>({free_sct, in->ring_sct - at, in->file_sct - in->next_sct});
    if (n <= 0) return "";
    if (ADXF_ReadNw(in->file, static_cast<int32_t>(n), in->ring + at * kSector) < 0) return "the file cannot be read";
    in->read_sct = static_cast<int32_t>(n);
    in->next_sct += in->read_sct;
  }
}

// A result of 0 can also mean that input is late; AllIn tells that from the end.
int Take(Input* in, uint8_t* buf, int size) {
  const int64_t n = std::min<int64_t>(size, Available(in));
  if (n <= 0) return 0;
  const int64_t ring = RingBytes(in);
  for (int64_t done = 0; done < n;) {
    const int64_t at = (in->taken + done) % ring;
    const int64_t part = std::min(n - done, ring - at);
    std::copy(in->ring + at, in->ring + at + part, buf + done);
    done += part;
  }
  in->taken += n;
  return static_cast<int>(n);
}

}  // namespace kitin
