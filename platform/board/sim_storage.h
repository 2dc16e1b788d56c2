// The files that stand for the board's non-volatile memories (the I2C EEPROM, the battery-backed
// backup SRAM, the system flash sector), kept below the board root.
//
// On the board, a byte the EEPROM has taken at the end of its write cycle, or one the game has
// put into the battery-backed SRAM, survives a power cut. Here each changed range is written and
// synced (fdatasync) before the board call that made it returns, so a record the library reports
// as written is on the disk, and a record written as two copies one after the other leaves at least
// one whole copy whatever moment the power goes.
//
// The file layer is one seam: a test may watch every write and sync (to replay a power cut at each
// sync point, say). The watcher is called on the caller's thread under the device's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class SimStorageWatcher {
 public:
  virtual ~SimStorageWatcher() {}
  // `len` bytes were handed to the file at `path` (the full path below the board root) at `off`.
  virtual void OnWrite(const std::string& path, uint64_t off, const uint8_t* data, size_t len) = 0;
  // The file's data reached the disk: everything written to it before is durable.
  virtual void OnSync(const std::string& path) = 0;
};

// Null stops watching. Not owned; it must outlive its installation.
void simStorageSetWatcher(SimStorageWatcher* watcher);

// Fault switch: while `err` is non-zero every write and sync fails with it (ENOSPC a full disk, EIO
// a failing one), so no store reaches the disk; 0 clears it.
void simStorageSetFailure(int err);

// Puts image[off, off + len) into the file `boardName` (a board path such as
// "/var/mainbd/eeprom.bin") and syncs it. A file that is missing or shorter than the image is
// written whole first (a new file's directory entry is synced as well), so that it never holds a
// hole the device would not read as its own erased bytes. False when the data, its sync or a new
// file's directory entry did not reach the disk.
bool simStorageStore(const char* boardName, const uint8_t* image, size_t imageSize, size_t off,
                     size_t len);
