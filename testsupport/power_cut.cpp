/*
 * Keeps one ordered list of events in which the writes and syncs of the simulated storage
 * interleave with the test's own begin and end marks for records. Questions about a cut turn its
 * number into a position in that list and replay the events around it, so cuts can be examined in
 * any order after the run. Begin and End must sit directly around the board call, because only
 * their place among the writes and syncs dates a save.
 */
#include "testsupport/power_cut.h"

#include <algorithm>

#include "platform/board_root.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

PowerCutLog::PowerCutLog(const std::vector<std::string>& boardFiles) {
  for (const std::string& f : boardFiles) {
    const std::string path = platform::BoardPath(f);
    // Read before the watcher is set, so no logged write is in it yet, and keyed by full path, the
    // name logged writes carry.
    start_[path] = ReadFileBytes(path);
  }
  simStorageSetWatcher(this);
}

PowerCutLog::~PowerCutLog() { Stop(); }

void PowerCutLog::Stop() {
  // Lets the destructor follow an explicit Stop without clearing a watcher set by another log
  // since.
  if (!watching_) return;
  simStorageSetWatcher(nullptr);
  watching_ = false;
}

void PowerCutLog::Start(const std::string& record, const std::vector<uint8_t>& image) {
  records_[record] = image;
}

void PowerCutLog::Begin(const std::string& record) {
  events_.push_back({Kind::kBegin, record, 0, {}});
}

void PowerCutLog::End(const std::string& record, const std::vector<uint8_t>& image) {
  events_.push_back({Kind::kEnd, record, 0, image});
}

void PowerCutLog::OnWrite(const std::string& path, uint64_t off, const uint8_t* data, size_t len) {
  events_.push_back({Kind::kWrite, path, off, std::vector<uint8_t>(data, data + len)});
}

void PowerCutLog::OnSync(const std::string& path) {
  // Taken before the push, so it is the index the sync event is about to get.
  syncs_.push_back(events_.size());
  events_.push_back({Kind::kSync, path, 0, {}});
}

long PowerCutLog::CutIndex(size_t cut) const {
  // With syncs at events 2 and 5, cut 2 gives 5; cut 0 gives -1, so the loops up to it run zero
  // times.
  return cut == 0 ? -1 : static_cast<long>(syncs_.at(cut - 1));
}

std::map<std::string, std::vector<uint8_t>> PowerCutLog::FilesAt(size_t cut) const {
  const long at = CutIndex(cut);
  std::map<std::string, std::vector<uint8_t>> files = start_;
  auto apply = [&files](const Event& w, size_t len) {
    std::vector<uint8_t>& f = files[w.name];
    // Zeros fill a gap: 4 bytes at offset 10 of an empty file leave 14 bytes.
    if (f.size() < w.off + len) f.resize(w.off + len, 0);
    std::copy_n(w.bytes.begin(), len, f.begin() + static_cast<long>(w.off));
  };
  // A write is on the disk once a later sync of its file came before the cut.
  std::map<std::string, long> lastSync;
  for (long i = 0; i <= at; ++i) {
    if (events_[i].kind == Kind::kSync) lastSync[events_[i].name] = i;
  }
  for (long i = 0; i <= at; ++i) {
    const Event& e = events_[i];
    auto s = lastSync.find(e.name);
    // A sync covers its own file only: after write A, write B, sync A, a cut there keeps A and
    // drops B. Log order lets later overwrites win.
    if (e.kind == Kind::kWrite && s != lastSync.end() && i < s->second) apply(e, e.bytes.size());
  }
  // The write in flight when the power went: only its first half reached the disk.
  for (size_t i = static_cast<size_t>(at + 1); i < events_.size(); ++i) {
    if (events_[i].kind != Kind::kWrite) continue;
    // The half rounds down: 5 bytes leave 2.
    apply(events_[i], events_[i].bytes.size() / 2);
    break;
  }
  return files;
}

void PowerCutLog::PutFilesAt(size_t cut) const {
  for (const auto& f : FilesAt(cut)) WriteFileBytes(f.first, f.second);
}

std::vector<std::vector<uint8_t>> PowerCutLog::Allowed(const std::string& record, size_t cut) const {
  const long at = CutIndex(cut);
  std::vector<uint8_t> saved = records_.at(record);
  bool underWay = false;
  for (long i = 0; i < static_cast<long>(events_.size()); ++i) {
    const Event& e = events_[i];
    if (e.name != record) continue;
    if (e.kind == Kind::kBegin && i <= at) underWay = true;
    if (e.kind != Kind::kEnd) continue;
    if (i <= at) {
      saved = e.bytes;
      underWay = false;
    } else {
      // This save began before the cut and ended after it, so old and new image both count; one
      // begun after the cut adds nothing.
      if (underWay) return {saved, e.bytes};
      break;
    }
  }
  return {saved};
}

int PowerCutLog::SavesBefore(const std::string& record, size_t cut) const {
  const long at = CutIndex(cut);
  int n = 0;
  for (long i = 0; i <= at; ++i) n += events_[i].kind == Kind::kEnd && events_[i].name == record;
  return n;
}

int PowerCutLog::UnsyncedSaves() const {
  int n = 0;
  std::map<std::string, bool> dirty;  // by file, inside the save under way
  bool inSave = false;
  for (const Event& e : events_) {
    if (e.kind == Kind::kBegin) {
      inSave = true;
      dirty.clear();
    } else if (e.kind == Kind::kWrite && inSave) {
      dirty[e.name] = true;
    } else if (e.kind == Kind::kSync) {
      // The file's last event decides: write, sync, write leaves it dirty.
      dirty[e.name] = false;
    } else if (e.kind == Kind::kEnd && inSave) {
      inSave = false;
      n += std::any_of(dirty.begin(), dirty.end(), [](const auto& d) { return d.second; });
    }
  }
  return n;
}

}  // namespace testsupport
