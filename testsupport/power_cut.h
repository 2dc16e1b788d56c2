// Power cuts over the simulated board's storage files, as storage engines are tested: a log of
// every write and sync the files receive during a run, replayed as the disk a cut at each sync
// point would leave behind: the writes synced by then kept, the write in flight torn after half
// its bytes, everything later lost.
//
// The run brackets each board call that saves a record (Begin, then End with the image as saved);
// for a cut, a record may then read as the last image saved in full or as the image of the save
// under way, and as nothing else.
//
// Example:
//   testsupport::PowerCutLog log({kSimBbSramFile});
//   log.Start("backup", imageBefore);
//   log.Begin("backup");
//   amBackupRecordWriteDup(&image, amSysDataRecord_Backup);
//   log.End("backup", bytes of image);
//   log.Stop();
//   for (size_t k = 0; k < log.CutPoints(); ++k) {
//     log.PutFilesAt(k);  // then power the board on and read the record
//     ... log.Allowed("backup", k) ...
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/board/sim_storage.h"

namespace testsupport {

class PowerCutLog : public SimStorageWatcher {
 public:
  // Starts watching; `boardFiles` are board paths ("/var/basebd/backup_sram.bin"), their content
  // now the image the run starts from (a missing file: empty).
  explicit PowerCutLog(const std::vector<std::string>& boardFiles);
  ~PowerCutLog() override;
  void Stop();

  void Start(const std::string& record, const std::vector<uint8_t>& image);
  void Begin(const std::string& record);
  void End(const std::string& record, const std::vector<uint8_t>& image);

  // One cut before the first sync and one after each sync.
  size_t CutPoints() const { return syncs_.size() + 1; }
  // The files as the cut leaves them, by full path.
  std::map<std::string, std::vector<uint8_t>> FilesAt(size_t cut) const;
  // Writes FilesAt(cut) in place of the files.
  void PutFilesAt(size_t cut) const;
  // The images the record may read as after the cut.
  std::vector<std::vector<uint8_t>> Allowed(const std::string& record, size_t cut) const;
  // The saves of the record completed before the cut.
  int SavesBefore(const std::string& record, size_t cut) const;
  // Saves (Begin to End) that returned with a write their file had not synced.
  int UnsyncedSaves() const;

  void OnWrite(const std::string& path, uint64_t off, const uint8_t* data, size_t len) override;
  void OnSync(const std::string& path) override;

 private:
  enum class Kind { kWrite, kSync, kBegin, kEnd };
  struct Event {
    Kind kind;
    std::string name;  // a file's full path, or a record
    uint64_t off;
    std::vector<uint8_t> bytes;  // written bytes, or the record's image at End
  };
  // Events at indexes up to this one happened before the cut.
  long CutIndex(size_t cut) const;

  std::map<std::string, std::vector<uint8_t>> start_;
  std::map<std::string, std::vector<uint8_t>> records_;
  std::vector<Event> events_;
  std::vector<size_t> syncs_;  // event indexes of the syncs
  bool watching_ = true;
};

}  // namespace testsupport
