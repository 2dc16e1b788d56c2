// The board's absolute paths ("/home/disk1/rankingdata", "/var/tmp/warning", "/tmp/zevoboot/test",
// the storage files) resolve below one root directory, never the PC's own "/" unless asked for:
// RACER_BOARD_ROOT when set and not empty ("/" on a cabinet, a temporary folder in tests; a relative
// one is taken below the folder the program was started in), else the user's state folder:
// "$XDG_STATE_HOME/racer" when XDG_STATE_HOME is absolute, else "$HOME/.local/state/racer" (the
// home of the user's password entry when HOME is not absolute). The root it settles on is absolute.
// Tests override it with SetBoardRoot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Where the root comes from: the variables as the environment has them (null when unset), the
// home folder of the user's password entry (null when there is none) and the working folder ("" when
// it cannot be told).
struct BoardRootSources {
  const char* board_root = nullptr;      // RACER_BOARD_ROOT
  const char* xdg_state_home = nullptr;  // XDG_STATE_HOME
  const char* home = nullptr;            // HOME
  const char* passwd_home = nullptr;
  std::string cwd;
};

// The root the sources choose, absolute and without a trailing slash ("" for "/"); false with
// `why` set when there is none (no RACER_BOARD_ROOT and no home folder to keep the files in, or a
// relative RACER_BOARD_ROOT and no working folder to take it below).
bool ChooseBoardRoot(const BoardRootSources& from, std::string* root, std::string* why);

// The sources of this process.
BoardRootSources ProcessBoardRootSources();

// For a program that keeps board files, first thing: settles the root from the environment (unless
// one was set), makes its folder and says it on the output ("board root: PATH"). False, with a line
// on stderr saying why, when there is no root or its folder cannot be made: the program then ends
// rather than write anywhere else.
bool OpenBoardRoot(const char* program);

// The current root, without a trailing slash ("" for "/"). Settled from the environment on first
// use; a process with no root at all ends there with a line saying why.
const std::string& BoardRoot();
void SetBoardRoot(const std::string& root);

// `path` (absolute, as the board names it) below the root.
std::string BoardPath(const std::string& path);

// Creates every missing directory of `dir` (absolute, already below the root) with `mode` (before
// the umask); one that exists keeps its own. True on success.
bool MakeDirs(const std::string& dir, int mode = 0700);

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
