// Temporary folders for tests (tests run in parallel, each writes only below its own folder) and a
// board root set for the lifetime of a test.
#pragma once

#include <string>
#include <vector>
#include <cstdint>

namespace testsupport {

// A fresh directory below $TMPDIR (or /tmp), removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + rel, with missing parent directories created.
  std::string File(const std::string& rel) const;
  // Writes bytes to path() + "/" + rel (parents created); returns the full path.
  std::string Write(const std::string& rel, const std::vector<uint8_t>& bytes) const;
  std::string Write(const std::string& rel, const std::string& text) const;

 private:
  std::string path_;
};

// Sets the board root (platform/board_root.h) to a fresh temporary folder; restores the old root on
// destruction.
class BoardRoot {
 public:
  BoardRoot();
  ~BoardRoot();
  const std::string& path() const { return dir_.path(); }
  // The board's absolute path below this root.
  std::string Path(const std::string& boardPath) const;

 private:
  TempDir dir_;
  std::string old_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Writes `bytes` to `path`, replacing the file, parent directories created. False on failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
// The names in `folder` (all but "." and ".."), in no particular order; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace testsupport
