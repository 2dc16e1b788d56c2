// The board's absolute paths ("/home/disk1/rankingdata", "/var/tmp/warning", "/tmp/zevoboot/test",
// the storage files) resolve below one root directory: "/" on a cabinet, a temporary folder in tests.
// The root comes from RACER_BOARD_ROOT when set, else "/"; tests override it with SetBoardRoot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The current root, without a trailing slash ("" for "/").
const std::string& BoardRoot();
void SetBoardRoot(const std::string& root);

// `path` (absolute, as the board names it) below the root.
std::string BoardPath(const std::string& path);

// Creates every missing directory of `dir` (absolute, already below the root). True on success.
bool MakeDirs(const std::string& dir);

// Creates `path` (already below the root) as an empty regular file, refusing to follow a symbolic
// link at its place; an existing regular file is kept, or emptied when `empty` is set. Missing
// parent directories are made; `mode` is the new file's mode (before the umask).
bool TouchNoFollow(const std::string& path, bool empty = false, int mode = 0644);

// Replaces `path` (already below the root) with `n` bytes so that a power cut at any moment leaves
// the old file or the new one, never a mix: a temporary "<path>.tmp" is created exclusively beside
// it without following a link, written, synced and renamed over the file, then the directory `dir`
// is synced. 0; -1 on a failure (the temporary file is removed, the old file stays); -2 when a
// test's cut stopped it dead after a step.
int32_t WriteRecordFile(const std::string& dir, const std::string& path, const uint8_t* data, size_t n);

}  // namespace platform
