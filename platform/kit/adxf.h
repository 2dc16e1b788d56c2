// The middleware kit's file system: files below a root folder (the working directory by default),
// read in 2048-byte sectors. Opens and reads are carried out by the kit's server thread while the
// caller polls; in synchronous mode (or before the framework is set up) they are carried out at
// once, so a read has ended by the next poll and tests step frames deterministically.
//
//  set-up      ADXLINUX_SetupFileSystem / ADXM_SetupFramework and their shutdowns
//  files       ADXF_Open (blocking), ADXF_OpenNw, ADXF_IsOpened, ADXF_GetFsizeSct, ADXF_Seek,
//              ADXF_ReadNw, ADXF_GetStat, ADXF_GetNumReadSct, ADXF_Close
//  PC build    kitfs::SetRootDir, kitfs::SetSyncMode, kitfs::SyncMode, kitfs::OpenHandleCount
#pragma once

#include <cstdint>
#include <string>

struct ADXF_OBJ;
typedef ADXF_OBJ* ADXF;

constexpr int32_t ADXF_SECTOR_SIZE = 2048;

// ADXF_GetStat results.
enum : int32_t {
  ADXF_STAT_STOP = 1,     // open, no read in progress
  ADXF_STAT_READING = 2,  // an open or a read is in progress
  ADXF_STAT_READEND = 3,  // the last read has ended
  ADXF_STAT_ERROR = 4,    // the open failed (no such file) or the last read failed
};

// ADXF_Seek origins.
enum : int32_t { ADXF_SEEK_SET = 0, ADXF_SEEK_CUR = 1 };

void ADXLINUX_SetupFileSystem(void* param);
void ADXLINUX_ShutdownFileSystem();
void ADXM_SetupFramework(int32_t thread_model, void* param);
void ADXM_ShutdownFramework();

// Blocking open: the handle, or null when the file cannot be opened.
ADXF ADXF_Open(const char* fname, void* atr);
// Starts an open: the handle, or null when every handle is busy (try again later). A file that does
// not exist still gets a handle, which reports ADXF_STAT_ERROR once ADXF_IsOpened is non-zero.
ADXF ADXF_OpenNw(const char* fname, void* atr);
int32_t ADXF_IsOpened(ADXF h);
int32_t ADXF_GetFsizeSct(ADXF h);
// Moves the read position in sectors; returns the new position or -1.
int32_t ADXF_Seek(ADXF h, int32_t sectors, int32_t origin);
// Starts a read of whole sectors at the read position into `buf`: returns the sectors asked for, or
// -1 when the handle cannot read now. Sectors past the end of the file are not written; the part of
// the last sector past the end is written as zeros.
int32_t ADXF_ReadNw(ADXF h, int32_t sectors, void* buf);
int32_t ADXF_GetStat(ADXF h);
// Sectors the last read delivered.
int32_t ADXF_GetNumReadSct(ADXF h);
// Waits for a read in progress on this handle to end, then frees the handle.
void ADXF_Close(ADXF h);

namespace kitfs {

// Folder that file names are resolved below ("." by default). Names must be relative and must not
// climb out of it with "..".
void SetRootDir(const std::string& dir);
const std::string& RootDir();
// Whether the file system takes `name` at all: relative, not empty, no ".." part.
bool NameAllowed(const char* name);
// Synchronous mode: opens and reads end inside the call that starts them.
void SetSyncMode(bool on);
bool SyncMode();
// Handles in use (for leak checks).
int32_t OpenHandleCount();
constexpr int32_t kMaxHandles = 32;

}  // namespace kitfs
