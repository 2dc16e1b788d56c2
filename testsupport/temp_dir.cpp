/*
 * Gives tests folders of their own and helpers that read, write and list files there. A TempDir
 * makes its folder when it is built and deletes it when it goes; a BoardRoot owns one and points
 * the platform's board root at it in between. Since the board root is one shared setting, nested
 * BoardRoots must end in the reverse order of their making. The free functions tell of file errors
 * through their results: false, or the data gathered so far.
 */
#include "testsupport/temp_dir.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/board_root.h"

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/racer-test-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable buffer with an end
  // mark.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code form keeps a failed removal from throwing out of a destructor.
  fs::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& rel) const {
  // rel must not be absolute: the path operator would then drop path_ and name a file outside this
  // folder.
  fs::path p = fs::path(path_) / rel;
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  return p.string();
}

std::string TempDir::Write(const std::string& rel, const std::vector<uint8_t>& bytes) const {
  std::string p = File(rel);
  WriteFileBytes(p, bytes);
  return p;
}

std::string TempDir::Write(const std::string& rel, const std::string& text) const {
  return Write(rel, std::vector<uint8_t>(text.begin(), text.end()));
}

// old_ is filled before the body replaces the root.
BoardRoot::BoardRoot() : old_(platform::BoardRoot()) { platform::SetBoardRoot(dir_.path()); }

// The body runs before dir_ is destroyed, so the root no longer names the folder when that is
// deleted.
BoardRoot::~BoardRoot() { platform::SetBoardRoot(old_); }

std::string BoardRoot::Path(const std::string& boardPath) const {
  return platform::BoardPath(boardPath);
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  // A folder that cannot be made is not reported here; opening the file then fails and the result
  // is false.
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bool(out);
}

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  // Plain reads: a file of /proc whose process ends while it is read fails the read (ESRCH),
  // which the standard streams turn into an exception; here it ends the bytes read so far.
  std::vector<uint8_t> bytes;
  // O_CLOEXEC keeps the descriptor out of programs started by another thread meanwhile.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    // A signal may interrupt the read before any data arrives; that is no end of file, so it is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  close(fd);
  return bytes;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error while stepping ends the loop, and the names found before it are returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

}  // namespace testsupport
