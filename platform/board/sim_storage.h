// The files that stand for the board's non-volatile memories (the I2C EEPROM, the battery-backed
// backup SRAM, the system flash sector), kept below the board root.
//
// On the board, a byte the EEPROM has taken at the end of its write cycle, or one the game has
// put into the battery-backed SRAM, survives a power cut. Here each changed range is written and
// synced (fdatasync) before the board call that made it returns, so a record the library reports
// as written is on the disk, and a record written as two copies one after the other leaves at least
// one whole copy whatever moment the power goes.
//
// A store that fails may still have changed the file: its write went through and only a sync
// failed, or a write stopped part way. The device that made it then loads its memory from the
// file again (simStorageLoad), as a restart would, so that what the game reads afterwards is what
// the next start of the program reads.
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

// The steps of a store, each of which the fault switch can fail.
enum : unsigned {
  kSimStorageWrite = 1u,      // the bytes are handed to the file (a failure leaves the file as it was)
  kSimStorageFileSync = 2u,   // the file's data is synced (the bytes are in the file already)
  kSimStorageDirSync = 4u,    // a new file's directory entry is synced (the file holds the data)
  kSimStorageEveryStep = 7u,
};

// Fault switch: while `err` is non-zero every step of a store named in `steps` fails with it
// (ENOSPC a full disk, EIO a failing one); with every step named no store reaches the disk. 0
// clears it.
void simStorageSetFailure(int err, unsigned steps = kSimStorageEveryStep);

// Puts image[off, off + len) into the file `boardName` (a board path such as
// "/var/mainbd/eeprom.bin") and syncs it. A file that is missing or shorter than the image is
// written whole first, so that it never holds a hole the device would not read as its own erased
// bytes, and its directory entry is synced as well (by every later store until that sync has
// succeeded once). False when the data, its sync or a new file's directory entry did not reach the
// disk; the file may then hold the old bytes, the new ones or a part of either, and the caller
// loads its image again.
bool simStorageStore(const char* boardName, const uint8_t* image, size_t imageSize, size_t off,
                     size_t len);

// Reads the file `boardName` into image[0, imageSize) as a device does at power-on: bytes the file
// does not hold (a missing or short file, an unreadable part) read `blank`. False when the file
// cannot be opened.
bool simStorageLoad(const char* boardName, uint8_t* image, size_t imageSize, uint8_t blank);
