// Background file loader.
//
//  1. state
//  2. file system start-up, task init and caption
//  3. requests
//  4. the open file: open, set-up, close
//  5. plain reads
//  6. sized gzip reads
//  7. node steps and the per-frame step
//  8. file sizes
#include "core/file_load.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "chara/chara.h"
#include "core/clock.h"
#include "core/gz.h"
#include "race/race.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"

// ---- 1. state ---------------------------------------------------------------------------------

TAG_fld_node request_vector_fld_work[kFileLoadNodes];
TAG_ufile current_ufile;
float time_limit_bg[4] = {16.111296f, 14.611296f, 31.222591f, 66.445183f};
int32_t no_time_limit_bg;
int32_t fileload_announce_mode_flag;
int32_t fileload_disp_clock;
int32_t fileload_blind_mode_flag;
int32_t current_forgotten_counter;

namespace {

constexpr uint32_t kSector = ADXF_SECTOR_SIZE;
constexpr uint32_t kInflateStep = 16384;

uint32_t request_counter;
uint32_t frame_clock_slice;  // FileLoadSetFrameClockSlice; 0: the CPU-time slice
// FileLoadSetNoTimeLimitBound: where an unlimited slice still ends (0 ms: it does not).
uint32_t unlimited_from, unlimited_ms;
// What a late slice still owed of its floor when it stopped waiting for a read: the next slice of
// the same file inflates it on top of its own floor.
uLong floor_owed;
// Two input buffers: a 31-sector read lands in one while the other is being inflated.
uint8_t gzip_in0[kGzReadBytes];
uint8_t gzip_in1[kGzReadBytes];
uint8_t* const gzip_in[2] = {gzip_in0, gzip_in1};
// Partial first and last sectors of plain reads land here, so a read never writes past the
// destination.
uint8_t bounce_sector[kSector];

bool NameIsGzip(const char* name) { return name && std::strstr(name, ".gz") != nullptr; }

TAG_fld_node* NodeOf(TAG_fld_node* node) {
  if (!node) return nullptr;
  for (TAG_fld_node& n : request_vector_fld_work)
    if (&n == node) return node;
  return nullptr;  // not one of ours
}

void ClearNode(TAG_fld_node& n) { std::memset(&n, 0, sizeof n); }

void FailFile(TAG_ufile& f, int32_t code, const char* why) {
  if (f.error == 0) std::printf("FileLoad: %s: %s\n", f.name ? f.name : "(null)", why);
  f.error = code;
  f.state = 9;
}

}  // namespace

// ---- 2. file system start-up, task init and caption -------------------------------------------

void InitFileSystem() {
  ADXLINUX_SetupFileSystem(nullptr);
  ADXM_SetupFramework(0, nullptr);
}

void FinishFileSystem() {
  ADXM_ShutdownFramework();
  ADXLINUX_ShutdownFileSystem();
}

void InitROFS() {}
void FinishROFS() {}

void FileLoad_Init(void*) {
  time_limit_bg[0] = 16.111296f;
  time_limit_bg[1] = 14.611296f;
  time_limit_bg[2] = 31.222591f;
  time_limit_bg[3] = 66.445183f;
  no_time_limit_bg = 0;
  frame_clock_slice = 0;
  unlimited_from = unlimited_ms = 0;
  floor_owed = 0;
  fileload_announce_mode_flag = 0;
  fileload_blind_mode_flag = 0;
  fileload_disp_clock = 0;
  current_forgotten_counter = 0;
}

void FileLoad_Disp(void*) {
  if (!fileload_announce_mode_flag) return;
  ++fileload_disp_clock;
  sprSetPrintFont(10);
  sprLocateC(3, 35);
  sprSetFontScale(1.0f, 1.0f);
  sprPrintf("LOADING");
}

void FileLoadSetNoTimeLimitBgFlag(int32_t flag) { no_time_limit_bg = flag; }
void FileLoadSetFrameClockSlice(uint32_t bytes) { frame_clock_slice = bytes; }
void FileLoadSetNoTimeLimitBound(uint32_t from, uint32_t ms) {
  unlimited_from = from;
  unlimited_ms = ms;
}

namespace {
bool AllNodesFinished() {
  for (TAG_fld_node& n : request_vector_fld_work)
    if (!FileLoadRequestIsDone(&n)) return false;
  return true;
}
}  // namespace

void FileLoadAnnounceMode(int32_t flag) {
  if (!AllNodesFinished()) return;
  fileload_disp_clock = 0;
  fileload_announce_mode_flag = flag;
}

void FileLoadBlindMode(int32_t flag) {
  if (!AllNodesFinished()) return;
  fileload_blind_mode_flag = flag;
}

// ---- 4. the open file: open, set-up, close (used by the request calls below) -------------------

namespace {

void CloseFile(TAG_ufile& f) {
  if (f.gz.z_active) {
    inflateEnd(&f.gz.stream);  // a cancelled inflation must not keep zlib's memory
    f.gz.z_active = 0;
  }
  if (f.in_use && f.handle) ADXF_Close(f.handle);
  std::memset(&f, 0, sizeof f);
}

// Starts the open of a node's file when the one file record is free; true when the node now holds it.
bool UFileOpenStart(TAG_fld_node& n) {
  TAG_ufile& f = current_ufile;
  if (f.in_use) return false;
  std::memset(&f, 0, sizeof f);
  f.name = n.fname;
  f.gzip = NameIsGzip(n.fname) ? 1 : 0;
  f.unpacked_size = f.gzip ? -1 : 0;
  f.handle = ADXF_OpenNw(n.fname, nullptr);
  if (!f.handle) return false;  // the kit has no handle free: try again next frame
  f.in_use = 1;
  f.opening = 1;
  return true;
}

// The open has finished: sizes and destination. A request that cannot be carried out fails the
// file record.
void UFileSetUp(TAG_fld_node& n, TAG_ufile& f) {
  f.opening = 0;
  const uint64_t file_bytes = static_cast<uint64_t>(ADXF_GetFsizeSct(f.handle)) * kSector;
  current_forgotten_counter = 0;
  if (file_bytes > INT32_MAX) {
    FailFile(f, FLD_STATE_ERR_SPACE, "file too large");
    return;
  }
  f.file_size = static_cast<uint32_t>(file_bytes);
  f.result_size = f.gzip ? -1 : static_cast<int32_t>(f.file_size);
  if (n.packing == FLD_PACK_PLAIN) {
    f.gzip = 0;
    f.unpacked_size = 0;
  } else if (n.packing == FLD_PACK_GZIP) {
    f.gzip = 1;
    f.unpacked_size = -1;
  }
  f.offset = n.offset;
  f.offset_sct = n.offset / kSector;
  f.heap = n.heap;
  if (n.offset > f.file_size) {
    FailFile(f, FLD_STATE_ERR_READ, "offset past the end of the file");
    return;
  }
  const uint32_t avail = f.file_size - n.offset;
  const bool part = n.packing != FLD_PACK_BY_NAME && n.read_bytes != 0;
  // A plain part read takes whole sectors' worth from the offset (a 20-byte read gets a 2048-byte
  // block); the size handed back is what the block holds, never the whole file's size. A packed
  // piece is inflated from its own bytes only.
  if (part) f.read_sectors = n.read_sectors;
  const uint64_t part_bytes =
      f.gzip ? n.read_bytes : static_cast<uint64_t>(n.read_sectors) * kSector;
  f.read_bytes = part && part_bytes < avail ? static_cast<uint32_t>(part_bytes) : avail;
  if (n.buf) {
    f.dest = static_cast<uint8_t*>(n.buf);
    f.dest_size = n.buf_size;
    if (!f.gzip && f.dest_size < f.read_bytes) f.read_bytes = f.dest_size;
  } else if (!f.gzip) {
    hmmAlloc(n.heap, &f.buf_handle, static_cast<int32_t>(f.read_bytes));
    if (!f.buf_handle) {
      FailFile(f, FLD_STATE_ERR_SPACE, "no room in the heap");
      return;
    }
    hmmLockH(f.buf_handle);
    hmmKeepH(f.buf_handle);
    f.dest = static_cast<uint8_t*>(*f.buf_handle);
    f.dest_size = f.read_bytes;
  }
  f.read_addr = f.dest;
  f.state = 1;
}

}  // namespace

// ---- 3. requests ------------------------------------------------------------------------------

TAG_fld_node* FileLoadRequestOpenBuf(FLReqOBArg_t* arg) {
  if (!arg || !arg->fname) return nullptr;
  if (arg->packing < FLD_PACK_BY_NAME || arg->packing > FLD_PACK_GZIP) return nullptr;
  if (arg->heap < 0 || arg->heap >= HMM_HEAP_NUM) return nullptr;
  for (TAG_fld_node& n : request_vector_fld_work)
    if (n.in_use && n.state != FLD_STATE_DONE && n.fname && std::strcmp(n.fname, arg->fname) == 0)
      return &n;
  for (TAG_fld_node& n : request_vector_fld_work) {
    if (n.in_use) continue;
    ClearNode(n);
    n.in_use = 1;
    n.state = FLD_STATE_NEW;
    n.request_number = ++request_counter;
    n.fname = arg->fname;
    n.offset = arg->offset;
    n.read_bytes = arg->read_bytes;
    n.read_sectors = static_cast<uint32_t>((uint64_t{arg->read_bytes} + kSector - 1) / kSector);
    n.packing = arg->packing;
    n.buf = arg->buf;
    n.buf_size = arg->buf ? arg->buf_size : 0;
    n.heap = arg->heap;
    return &n;
  }
  return nullptr;
}

TAG_fld_node* FileLoadRequest(FLReqOBArg_t* arg) { return FileLoadRequestOpenBuf(arg); }

TAG_fld_node* FileLoadRequestOpen(const char* fname, hmmHeapType heap) {
  FLReqOBArg_t arg{fname, nullptr, 0, 0, 0, FLD_PACK_BY_NAME, heap};
  return FileLoadRequestOpenBuf(&arg);
}

int32_t FileLoadRequestIsDone(TAG_fld_node* node) {
  TAG_fld_node* n = NodeOf(node);
  if (!n || !n->in_use) return 1;
  return (n->state < 0 || n->state > FLD_STATE_READING) ? 1 : 0;
}

int32_t FileLoadRequestIsFailed(TAG_fld_node* node) {
  TAG_fld_node* n = NodeOf(node);
  return (n && n->in_use && n->state < 0) ? 1 : 0;
}

void FileLoadRequestClose(TAG_fld_node* node) {
  TAG_fld_node* n = NodeOf(node);
  if (!n || !n->in_use) return;
  if (n->file) {
    // Opening or reading: the partly filled block goes, and the open file is closed (a read in
    // flight is waited for, so the block is never written after it is freed).
    TAG_ufile& f = *n->file;
    if (f.buf_handle) hmmFreeH(&f.buf_handle);
    CloseFile(f);
  }
  if (n->buffer_held) hmmFreeH(&n->handle);
  ClearNode(*n);
}

void FileLoadRequestCancel(TAG_fld_node* node) { FileLoadRequestClose(node); }

void FileLoadRequestCancelAll() {
  for (TAG_fld_node& n : request_vector_fld_work) FileLoadRequestClose(&n);
}

void FileLoadRequestCloseGetBufAddr(TAG_fld_node* node, void** addr, uint32_t* size,
                                    void*** handle_var) {
  TAG_fld_node* n = NodeOf(node);
  if (n && n->in_use && n->state == FLD_STATE_DONE) {
    if (addr) *addr = n->buf;
    if (size) *size = n->buf_size;
    if (n->buffer_held) {
      hmmHandleMove(handle_var, &n->handle);
      n->buffer_held = 0;
    }
  } else if (n && n->in_use && n->state < 0) {
    // A failed request hands over nothing, visibly.
    if (addr) *addr = nullptr;
    if (size) *size = 0;
    if (handle_var) *handle_var = nullptr;
  }
  FileLoadRequestClose(node);
}

// ---- 5. plain reads ---------------------------------------------------------------------------
//
// The destination receives exactly the wanted bytes: whole sectors that fit go straight in; a first
// sector that starts before the offset and a last sector that runs past the wanted bytes go through
// the bounce sector.

namespace {

// Chooses the next piece; false when everything is read.
bool NextPlainPiece(TAG_ufile& f) {
  const uint32_t left = f.read_bytes - f.done_bytes;
  if (left == 0) return false;
  const uint32_t skip = f.done_bytes == 0 ? f.offset % kSector : 0;
  if (skip != 0 || left < kSector) {
    f.piece_sectors = 1;
    f.piece_bounce = 1;
    f.piece_skip = skip;
    f.piece_bytes = kSector - skip < left ? kSector - skip : left;
  } else {
    f.piece_sectors = left / kSector;
    f.piece_bounce = 0;
    f.piece_skip = 0;
    f.piece_bytes = f.piece_sectors * kSector;
  }
  return true;
}

void UFileCtrlNormal(TAG_ufile& f) {
  if (f.state == 1) {
    if (ADXF_Seek(f.handle, static_cast<int32_t>(f.offset_sct), ADXF_SEEK_SET) < 0) {
      FailFile(f, FLD_STATE_ERR_READ, "seek failed");
      return;
    }
    f.done_bytes = 0;
    f.state = 2;
  }
  for (;;) {
    if (f.state == 2) {
      if (!NextPlainPiece(f)) {
        f.state = 9;
        return;
      }
      uint8_t* to = f.piece_bounce ? bounce_sector : f.dest + f.done_bytes;
      if (ADXF_ReadNw(f.handle, static_cast<int32_t>(f.piece_sectors), to) < 0) {
        FailFile(f, FLD_STATE_ERR_READ, "read failed");
        return;
      }
      f.state = 3;
    }
    if (f.state == 3) {
      const int32_t st = ADXF_GetStat(f.handle);
      if (st == ADXF_STAT_READING) return;
      if (st != ADXF_STAT_READEND ||
          ADXF_GetNumReadSct(f.handle) < static_cast<int32_t>(f.piece_sectors)) {
        FailFile(f, FLD_STATE_ERR_READ, "read failed");
        return;
      }
      if (f.piece_bounce)
        std::memcpy(f.dest + f.done_bytes, bounce_sector + f.piece_skip, f.piece_bytes);
      f.done_bytes += f.piece_bytes;
      f.state = 2;
    }
  }
}

// ---- 6. sized gzip reads ----------------------------------------------------------------------

enum { kGzMore = 0, kGzBusy = 1, kGzDone = 2, kGzFailed = 3 };

// Starts the next 31-sector piece into buffer `b` when file data is left.
bool IssueGzRead(TAG_ufile& f, int b) {
  TAG_gz_read& g = f.gz;
  if (g.input_left == 0) return true;
  if (ADXF_Seek(f.handle, g.next_sector, ADXF_SEEK_SET) < 0 ||
      ADXF_ReadNw(f.handle, kGzReadSectors, gzip_in[b]) < 0) {
    FailFile(f, FLD_STATE_ERR_READ, "read failed");
    return false;
  }
  g.read_buf = b;
  g.read_flag = 1;
  return true;
}

// Polls the read in flight: kGzMore once it has ended (its bytes counted), kGzBusy, or kGzFailed.
int PollGzRead(TAG_ufile& f) {
  TAG_gz_read& g = f.gz;
  const int32_t st = ADXF_GetStat(f.handle);
  if (st == ADXF_STAT_READING) return kGzBusy;
  if (st != ADXF_STAT_READEND) {
    FailFile(f, FLD_STATE_ERR_READ, "read failed");
    return kGzFailed;
  }
  const uint32_t skip = f.offset % kSector;
  const uint32_t got = static_cast<uint32_t>(ADXF_GetNumReadSct(f.handle)) * kSector;
  uint32_t len = got > skip ? got - skip : 0;
  if (len > kGzKeptBytes) len = kGzKeptBytes;
  if (len > g.input_left) len = g.input_left;
  g.chunk_len[g.read_buf] = len;
  g.input_left -= len;
  // The next piece starts one sector before this one ends, so the pieces follow on whatever the
  // offset within its sector.
  g.next_sector += kGzReadSectors - 1;
  g.read_flag = 0;
  ++g.buf_counter;
  if (len == 0) g.input_left = 0;  // the file ended early
  return kGzMore;
}

// Feeds the inflater the buffer whose read just ended and starts the next read into the other.
bool SwapGzInput(TAG_ufile& f) {
  TAG_gz_read& g = f.gz;
  g.inflate_buf = g.read_buf;
  const uint32_t skip = f.offset % kSector;
  g.stream.next_in = gzip_in[g.inflate_buf] + skip;
  g.stream.avail_in = g.chunk_len[g.inflate_buf];
  return IssueGzRead(f, 1 - g.inflate_buf);
}

// One step of the streamed inflation.
int LoadGzFile(TAG_ufile& f) {
  TAG_gz_read& g = f.gz;
  if (g.status == 0) {
    g.buf_counter = 0;
    g.read_flag = 0;
    g.next_sector = static_cast<int32_t>(f.offset_sct);
    g.input_left = f.read_bytes;
    g.status = 1;
    if (!IssueGzRead(f, 0)) return kGzFailed;
  }
  if (g.status == 1) {
    if (g.read_flag) {
      const int r = PollGzRead(f);
      if (r != kGzMore) return r;
    }
    if (!SwapGzInput(f)) return kGzFailed;
    const uint8_t* head = g.stream.next_in;
    const uint32_t len = g.stream.avail_in;
    const int32_t unpacked = CalcUngzFileSize(head, len);
    const int h = CheckGzHeader(head, len);
    if (unpacked <= 0 || h < 0) {
      FailFile(f, FLD_STATE_ERR_FORMAT, "not a sized gzip file");
      return kGzFailed;
    }
    f.unpacked_size = unpacked;
    f.result_size = unpacked;
    if (f.dest) {
      if (static_cast<uint32_t>(unpacked) > f.dest_size) {
        FailFile(f, FLD_STATE_ERR_SPACE, "buffer too small for the unpacked data");
        return kGzFailed;
      }
    } else {
      hmmAlloc(f.heap, &f.buf_handle, unpacked);
      if (!f.buf_handle) {
        FailFile(f, FLD_STATE_ERR_SPACE, "no room in the heap");
        return kGzFailed;
      }
      hmmLockH(f.buf_handle);
      hmmKeepH(f.buf_handle);
      f.dest = static_cast<uint8_t*>(*f.buf_handle);
      f.dest_size = static_cast<uint32_t>(unpacked);
    }
    g.stream.zalloc = nullptr;
    g.stream.zfree = nullptr;
    g.stream.opaque = nullptr;
    g.stream.next_in = const_cast<Bytef*>(head + h);
    g.stream.avail_in = len - static_cast<uint32_t>(h);
    if (inflateInit2(&g.stream, -15) != Z_OK) {
      FailFile(f, FLD_STATE_ERR_DATA, "inflater failed to start");
      return kGzFailed;
    }
    g.z_active = 1;
    g.stream.next_out = f.dest;
    g.stream.avail_out = 0;
    g.status = 2;
  }
  // Statuses 2 and 3.
  z_stream& s = g.stream;
  if (s.avail_in == 0) {
    if (!g.read_flag) {
      FailFile(f, FLD_STATE_ERR_DATA, "deflate data ends early");
      return kGzFailed;
    }
    const int r = PollGzRead(f);
    if (r == kGzBusy) {
      g.status = 3;
      return kGzBusy;
    }
    if (r != kGzMore) return r;
    if (!SwapGzInput(f)) return kGzFailed;
    if (s.avail_in == 0) {
      FailFile(f, FLD_STATE_ERR_DATA, "deflate data ends early");
      return kGzFailed;
    }
    g.status = 2;
  }
  if (s.avail_out == 0) {
    // Output space a step at a time, never past the unpacked size the block was made for.
    const uint32_t left = static_cast<uint32_t>(f.unpacked_size) - static_cast<uint32_t>(s.total_out);
    s.avail_out = left < kInflateStep ? left : kInflateStep;
  }
  const int r = inflate(&s, Z_NO_FLUSH);
  g.last_result = r;
  if (r == Z_STREAM_END) {
    inflateEnd(&s);
    g.z_active = 0;
    if (s.total_out != static_cast<uLong>(f.unpacked_size)) {
      FailFile(f, FLD_STATE_ERR_DATA, "unpacked data shorter than its size");
      return kGzFailed;
    }
    g.status = 4;
    return kGzDone;
  }
  if (r == Z_OK || (r == Z_BUF_ERROR && s.avail_in == 0)) return kGzMore;
  FailFile(f, FLD_STATE_ERR_DATA,
           r == Z_BUF_ERROR ? "unpacked data longer than its size" : "corrupt deflate data");
  return kGzFailed;
}

// Whether the frame's CPU time has passed the loader's limit.
bool FrameLate() { return GetNowCpuTime() > time_limit_bg[1]; }

// Whether the frame's inflation slice has ended, `inflated` bytes into it. A paced slice runs
// until the frame's CPU time passes the limit, but never ends before its floor: a frame that is
// already past the limit when the loader's turn comes still moves the load on.
bool SliceOver(uLong inflated, uLong floor) {
  if (frame_clock_slice) return inflated >= frame_clock_slice;
  return FrameLate() && inflated >= floor;
}

void UFileCtrlGzip(TAG_ufile& f) {
  if (f.state == 1) {
    std::memset(&f.gz, 0, sizeof f.gz);
    floor_owed = 0;
    f.state = 7;
  }
  if (f.state == 7) {
    const uLong slice_start = f.gz.stream.total_out;
    const uLong floor = kFileLoadSliceFloor + floor_owed;
    floor_owed = 0;
    float wait_until = -1.0f;  // the end of the floor's wait on reads; set at its first wait
    for (;;) {
      const uLong inflated = f.gz.stream.total_out - slice_start;
      if (!no_time_limit_bg && SliceOver(inflated, floor)) return;  // next frame goes on
      // An unlimited slice ends at its bound, between the inflater's steps: a whole large file
      // must not outlast it.
      if (no_time_limit_bg && unlimited_ms && timeGetTime() - unlimited_from >= unlimited_ms) return;
      const int r = LoadGzFile(f);
      if (r == kGzFailed) return;
      if (r == kGzBusy) {
        // The next piece is still being read. A frame-clocked slice always waits: how long a read
        // takes must not change what a frame does. A paced one waits while the frame has time
        // left (the slice still ends at the same limit); past it, it waits only for its floor,
        // and for that no longer than kFileLoadFloorWaitMs: what it could not inflate is owed,
        // and the next frame makes it up.
        if (!frame_clock_slice && FrameLate()) {
          const uLong got = f.gz.stream.total_out - slice_start;
          if (got >= floor) return;
          const float now = GetNowCpuTime();
          if (wait_until < 0.0f) wait_until = now + kFileLoadFloorWaitMs;
          if (now >= wait_until) {
            const uLong owed = floor - got;
            floor_owed = owed < kFileLoadSliceFloor ? owed : kFileLoadSliceFloor;
            return;
          }
        }
        std::this_thread::yield();
        continue;
      }
      if (r == kGzDone) break;
    }
    f.state = 8;
  }
  if (f.state == 8) {
    // A read started ahead may still be landing in an input buffer.
    if (!f.gz.read_flag || ADXF_GetStat(f.handle) != ADXF_STAT_READING) f.state = 9;
  }
}

// ---- 7. node steps and the per-frame step -----------------------------------------------------

void FinishNode(TAG_fld_node& n) {
  TAG_ufile& f = current_ufile;
  if (f.error) {
    n.state = f.error;
    if (f.buf_handle) hmmFreeH(&f.buf_handle);
  } else {
    // The size handed back is the data that arrived, with a caller's buffer too: callers size
    // their tables from it, and the buffer's own size would count stale bytes as data.
    const uint32_t held = f.gzip ? static_cast<uint32_t>(f.unpacked_size) : f.read_bytes;
    if (!n.buf) {
      hmmHandleMove(&n.handle, &f.buf_handle);
      f.buf_handle = nullptr;
      n.buffer_held = 1;
      n.buf = f.dest;
    }
    n.buf_size = held;
    n.state = FLD_STATE_DONE;
  }
  n.reserved = 0;
  CloseFile(f);
  n.file = nullptr;
}

void FileLoadCtrlInternal(TAG_fld_node& n) {
  TAG_ufile& f = current_ufile;
  if (n.state == FLD_STATE_NEW) {
    if (!UFileOpenStart(n)) return;
    n.file = &f;
    n.state = FLD_STATE_OPENING;
    return;
  }
  if (n.state == FLD_STATE_OPENING) {
    if (!ADXF_IsOpened(f.handle)) return;
    if (ADXF_GetStat(f.handle) == ADXF_STAT_ERROR) {
      std::printf("FileLoad: %s: cannot open\n", n.fname);
      CloseFile(f);
      n.file = nullptr;
      n.reserved = 0;
      n.state = FLD_STATE_ERR_OPEN;
      return;
    }
    UFileSetUp(n, f);
    n.state = FLD_STATE_READING;
  }
  if (n.state == FLD_STATE_READING) {
    if (f.in_use && !f.error && f.state != 9) {
      if (f.gzip)
        UFileCtrlGzip(f);
      else
        UFileCtrlNormal(f);
    }
    if (!f.in_use || f.state == 0 || f.state == 9) FinishNode(n);
  }
}

}  // namespace

int32_t FileLoad_Ctrl(void*) {
  // The node that holds the one open file goes first: stepping only the first unfinished node would
  // leave a newer request in a lower node waiting for the file record forever.
  TAG_fld_node* step = nullptr;
  if (current_ufile.in_use) {
    for (TAG_fld_node& n : request_vector_fld_work)
      if (n.in_use && n.file == &current_ufile) step = &n;
  }
  if (!step) {
    for (TAG_fld_node& n : request_vector_fld_work) {
      if (!FileLoadRequestIsDone(&n)) {
        step = &n;
        break;
      }
    }
  }
  if (step) FileLoadCtrlInternal(*step);

  int32_t r = LoadXmtsetObjectRequesExecServer();
  if (!r) r = LoadXstsetSpriteRequesExecServer();
  if (!r) r = LoadSpraniRequesExecServer();
  if (!r) r = ReadMotionDataRequesExecServer();
  if (!r) r = LoadADVRequesExecServer();

  if (current_ufile.in_use && current_ufile.state == 8) {
    if (++current_forgotten_counter >= 10) std::printf("Forgotten %s\n", current_ufile.name);
  }
  return r;
}

// ---- 8. file sizes ----------------------------------------------------------------------------

int32_t FileLoadGetFileSize(const char* fname) {
  ADXF h = ADXF_Open(fname, nullptr);
  if (!h) return -1;
  const int64_t bytes = static_cast<int64_t>(ADXF_GetFsizeSct(h)) * kSector;
  ADXF_Close(h);
  return bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes);
}

ADXF FileLoadGetFileSizeReq(const char* fname) { return ADXF_OpenNw(fname, nullptr); }

int32_t FileLoadGetFileSizeAns(ADXF handle) {
  if (!ADXF_IsOpened(handle)) return 0;
  int64_t bytes = -1;
  if (ADXF_GetStat(handle) != ADXF_STAT_ERROR)
    bytes = static_cast<int64_t>(ADXF_GetFsizeSct(handle)) * kSector;
  ADXF_Close(handle);
  return bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes);
}

void FileLoadGetFileSizeCancel(ADXF handle) { ADXF_Close(handle); }
