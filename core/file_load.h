// Background file loader: eight request nodes, one open file at a time, plain files read in whole
// sectors and sized gzip files inflated in time slices, stepped once a frame by FileLoad_Ctrl.
//
//  FLReqOBArg_t, TAG_fld_node, TAG_ufile   request argument, request node, the one open file
//  file system start-up                    InitFileSystem, FinishFileSystem, InitROFS, FinishROFS
//  task                                    FileLoad_Init, FileLoad_Ctrl, FileLoad_Disp
//  requests                                FileLoadRequestOpen ... FileLoadRequestCancelAll
//  file sizes                              FileLoadGetFileSize, ...Req, ...Ans, ...Cancel
//
// A request that cannot be carried out (no such file, a broken or corrupt sized gzip file, a buffer
// or heap too small for the data) ends in a negative state: FileLoadRequestIsDone counts it as
// finished, FileLoadRequestIsFailed tells it apart, and FileLoadRequestCloseGetBufAddr hands over no
// block for it.
#pragma once

#include <cstdint>
#include <zlib.h>

#include "core/memory.h"
#include "platform/kit/adxf.h"

// Packing of a request.
enum : int32_t {
  FLD_PACK_BY_NAME = 0,  // ".gz" anywhere in the name means sized gzip
  FLD_PACK_PLAIN = 1,
  FLD_PACK_GZIP = 2,
};

// Node states; the negative ones are failures and count as finished.
enum : int32_t {
  FLD_STATE_NEW = 0,
  FLD_STATE_OPENING = 1,
  FLD_STATE_READING = 2,
  FLD_STATE_DONE = 4,
  FLD_STATE_ERR_OPEN = -1,    // no such file
  FLD_STATE_ERR_READ = -2,    // the read failed or the offset lies past the end of the file
  FLD_STATE_ERR_FORMAT = -3,  // broken size prefix or gzip header
  FLD_STATE_ERR_DATA = -4,    // corrupt or truncated deflate data, or not the size the prefix says
  FLD_STATE_ERR_SPACE = -5,   // the caller's buffer or the heap cannot hold the data
};

struct FLReqOBArg_t {
  const char* fname;
  void* buf;            // caller's buffer, or null: the loader allocates a block
  uint32_t buf_size;    // caller's buffer size in bytes
  uint32_t read_bytes;  // 0: the whole file
  uint32_t offset;      // file offset in bytes
  int32_t packing;      // FLD_PACK_*
  hmmHeapType heap;     // heap of the block the loader allocates
};

struct TAG_ufile;

struct TAG_fld_node {
  int32_t in_use;
  int32_t buffer_held;  // the node still holds the handle of the block it filled
  int32_t state;        // FLD_STATE_*
  TAG_ufile* file;      // the open file while opening and reading
  int32_t reserved;
  uint32_t request_number;
  const char* fname;    // the requester's text; must stay valid until the request is closed
  void** handle;        // the block the loader filled
  uint32_t offset;
  uint32_t read_bytes;
  uint32_t read_sectors;
  int32_t packing;
  void* buf;            // caller's buffer; when done, the data's address
  uint32_t buf_size;    // caller's buffer size; when done, the bytes of data held
  hmmHeapType heap;
};

// Streamed inflation of the open sized gzip file.
struct TAG_gz_read {
  int32_t status;          // 0 start, 1 first read, 2 inflating, 3 waiting for a read, 4 done
  int32_t buf_counter;
  int32_t read_buf;        // buffer the read in flight lands in
  int32_t inflate_buf;     // buffer being inflated
  int32_t read_flag;       // a read is in flight
  int32_t last_result;
  int32_t z_active;        // the inflater holds memory
  int32_t next_sector;     // where the next 31-sector piece starts
  uint32_t input_left;     // file bytes not yet read in
  uint32_t chunk_len[2];   // bytes of file data in each buffer
  z_stream stream;
};

struct TAG_ufile {
  int32_t in_use;
  int32_t opening;
  int32_t state;          // 0, 1; plain 2, 3; sized gzip 7, 8; 9 done
  const char* name;
  uint32_t file_size;     // the file's sectors times 2048
  int32_t result_size;    // the bytes handed back
  int32_t gzip;
  int32_t unpacked_size;  // -1 until read, 0 for plain files
  ADXF handle;
  uint8_t* read_addr;
  uint32_t read_bytes;
  uint32_t read_sectors;
  uint32_t offset;
  uint32_t offset_sct;
  void** buf_handle;      // block allocated for the data
  uint8_t* dest;
  uint32_t dest_size;
  hmmHeapType heap;
  int32_t error;          // a negative node state once the read has failed
  // Plain reads: the bytes wanted and done, and the piece in flight.
  uint32_t done_bytes;
  uint32_t piece_sectors;
  uint32_t piece_skip;    // bytes of the bounce sector before the wanted part
  uint32_t piece_bytes;   // bytes the piece adds to the destination
  int32_t piece_bounce;   // the piece lands in the bounce sector, not the destination
  TAG_gz_read gz;
};

constexpr int kFileLoadNodes = 8;
constexpr int32_t kGzReadSectors = 31;
constexpr uint32_t kGzReadBytes = 31 * 2048;  // 63488
constexpr uint32_t kGzKeptBytes = 30 * 2048;  // 61440 follow on from each piece

extern TAG_fld_node request_vector_fld_work[kFileLoadNodes];
extern TAG_ufile current_ufile;
extern float time_limit_bg[4];
extern int32_t no_time_limit_bg;
extern int32_t fileload_announce_mode_flag;
extern int32_t fileload_disp_clock;
extern int32_t fileload_blind_mode_flag;
extern int32_t current_forgotten_counter;

void InitFileSystem();
void FinishFileSystem();
void InitROFS();
void FinishROFS();

void FileLoad_Init(void* work);
int32_t FileLoad_Ctrl(void* work);
// Disp of slot 400 "F_LOAD": the "LOADING" caption.
void FileLoad_Disp(void* work);

TAG_fld_node* FileLoadRequestOpen(const char* fname, hmmHeapType heap);
TAG_fld_node* FileLoadRequest(FLReqOBArg_t* arg);
TAG_fld_node* FileLoadRequestOpenBuf(FLReqOBArg_t* arg);
int32_t FileLoadRequestIsDone(TAG_fld_node* node);
int32_t FileLoadRequestIsFailed(TAG_fld_node* node);
void FileLoadRequestCloseGetBufAddr(TAG_fld_node* node, void** addr, uint32_t* size,
                                    void*** handle_var);
void FileLoadRequestClose(TAG_fld_node* node);
void FileLoadRequestCancel(TAG_fld_node* node);
void FileLoadRequestCancelAll();
void FileLoadAnnounceMode(int32_t flag);
void FileLoadBlindMode(int32_t flag);
void FileLoadSetNoTimeLimitBgFlag(int32_t flag);
// While the slices are unlimited, a slice still ends between the inflater's steps once `ms`
// milliseconds of timeGetTime (core/clock.h) have passed since `from`; 0 ms (the default, and what
// FileLoad_Init leaves): it ends only with the file.
void FileLoadSetNoTimeLimitBound(uint32_t from, uint32_t ms);
// Frame-clocked runs (unpaced tests): a slice inflates `bytes` of unpacked data, or to the end of
// the file, instead of stopping at the frame's CPU time, and a read still landing is waited for,
// so a load takes the same frames on a busy machine as on an idle one. 0 (the default, and what
// FileLoad_Init leaves) goes back to the CPU-time slice.
void FileLoadSetFrameClockSlice(uint32_t bytes);
// The slice an unpaced run uses: 64 of the inflater's output steps.
constexpr uint32_t kFileLoadFrameClockSlice = 64 * 16384;
// The least a paced slice inflates in a frame (8 of the inflater's output steps), however long
// the frame has already taken: on a slow machine a stage's load still ends before the car reaches
// the stage.
constexpr uint32_t kFileLoadSliceFloor = 8 * 16384;
// The floor waits for a read still landing at most this long a slice (milliseconds of the frame's
// clock); what it could not inflate then (up to one more floor) the next frame's slice adds to
// its own floor.
constexpr float kFileLoadFloorWaitMs = 4.0f;

// Sizes in bytes (sectors times 2048). A file that cannot be opened gives -1.
int32_t FileLoadGetFileSize(const char* fname);
ADXF FileLoadGetFileSizeReq(const char* fname);
// 0 while the open has not finished; then the size (or -1), and the file is closed.
int32_t FileLoadGetFileSizeAns(ADXF handle);
void FileLoadGetFileSizeCancel(ADXF handle);
