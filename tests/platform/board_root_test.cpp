// Where the board's files go (platform/board_root.h): RACER_BOARD_ROOT when it names a folder,
// else the user's state folder, and never the PC's own "/" for want of a setting.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/board_root.h"
#include "testsupport/temp_dir.h"

namespace {

// Sets an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

// The umask lets every mode bit through for a scope, so a test sees the mode the code asks for.
class NoUmask {
 public:
  NoUmask() : old_(umask(0)) {}
  ~NoUmask() { umask(old_); }

 private:
  mode_t old_;
};

// "0755", say; "none" when there is nothing at `path`.
std::string ModeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "none";
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

TEST(BoardRoot, ChosenFromTheEnvironmentAndNeverThePcsRootByDefault) {
  const struct Case {
    const char* what;
    platform::BoardRootSources from;
    const char* root;  // null: no root (a line says why)
  } cases[] = {
      // The working folder ("/w/d") matters only to a relative RACER_BOARD_ROOT.
      {"RACER_BOARD_ROOT wins", {"/srv/board/", "/x/state", "/home/u", "/home/p", "/w/d"}, "/srv/board"},
      {"RACER_BOARD_ROOT=/ is the PC's root, asked for", {"/", "/x/state", "/home/u", nullptr, "/w/d"}, ""},
      {"an empty RACER_BOARD_ROOT is no setting", {"", "/x/state", "/home/u", nullptr, "/w/d"}, "/x/state/racer"},
      {"XDG_STATE_HOME set", {nullptr, "/x/state/", "/home/u", "/home/p", "/w/d"}, "/x/state/racer"},
      {"XDG_STATE_HOME relative is no setting", {nullptr, "state", "/home/u", "/home/p", "/w/d"},
       "/home/u/.local/state/racer"},
      {"XDG_STATE_HOME empty is no setting", {nullptr, "", "/home/u", nullptr, "/w/d"}, "/home/u/.local/state/racer"},
      {"XDG_STATE_HOME unset", {nullptr, nullptr, "/home/u/", nullptr, "/w/d"}, "/home/u/.local/state/racer"},
      {"a home of /", {nullptr, nullptr, "/", nullptr, "/w/d"}, "/.local/state/racer"},
      {"HOME unset: the password entry's home", {nullptr, nullptr, nullptr, "/home/p", "/w/d"},
       "/home/p/.local/state/racer"},
      {"HOME relative: the password entry's home", {nullptr, nullptr, "u", "/home/p", "/w/d"},
       "/home/p/.local/state/racer"},
      {"HOME unset, no home at all", {nullptr, nullptr, nullptr, nullptr, "/w/d"}, nullptr},
      {"HOME relative, a relative home", {nullptr, nullptr, "u", "p", "/w/d"}, nullptr},
      {"HOME empty, XDG_STATE_HOME relative", {nullptr, "state", "", nullptr, "/w/d"}, nullptr},
      // A relative RACER_BOARD_ROOT: below the working folder, joined as it is (no link followed).
      {"a relative RACER_BOARD_ROOT", {"board/", "/x/state", "/home/u", nullptr, "/w/d"}, "/w/d/board"},
      {"RACER_BOARD_ROOT=.", {".", nullptr, "/home/u", nullptr, "/w/d"}, "/w/d/."},
      {"RACER_BOARD_ROOT=..", {"..", nullptr, "/home/u", nullptr, "/w/d"}, "/w/d/.."},
      {"RACER_BOARD_ROOT=a/../b", {"a/../b", nullptr, "/home/u", nullptr, "/w/d"}, "/w/d/a/../b"},
      {"a relative RACER_BOARD_ROOT from /", {"board", nullptr, "/home/u", nullptr, "/"}, "/board"},
      {"a relative RACER_BOARD_ROOT, no working folder", {"board", "/x/state", "/home/u", nullptr, ""}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string root = "unchanged", why;
    const bool chosen = platform::ChooseBoardRoot(c.from, &root, &why);
    if (c.root == nullptr) {
      EXPECT_FALSE(chosen) << root;
      EXPECT_NE(why.find("set RACER_BOARD_ROOT"), std::string::npos) << why;
    } else {
      EXPECT_TRUE(chosen) << why;
      EXPECT_EQ(root, c.root);
    }
  }
}

// The root is settled once, before anything changes folder: a relative RACER_BOARD_ROOT names the
// folder below the one the program was started in, whatever folder the program is in later.
TEST(BoardRoot, ARelativeRootFromTheEnvironmentIsBelowTheWorkingFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  for (const char* rel : {"board", "a/../b", "..", "."}) {
    SCOPED_TRACE(rel);
    ScopedEnv env("RACER_BOARD_ROOT", rel);
    std::string root, why;
    ASSERT_TRUE(platform::ChooseBoardRoot(platform::ProcessBoardRootSources(), &root, &why)) << why;
    EXPECT_EQ(root, cwd + "/" + rel);
  }
}

// The board's folders hold the cabinet's bookkeeping: those made for it are the user's alone, and a
// folder that is there already (the user's own, or the root a cabinet names) keeps its mode.
TEST(BoardRoot, FoldersItMakesAreTheUsersAloneAndExistingOnesKeepTheirMode) {
  testsupport::TempDir dir;
  const std::string kept = dir.path() + "/kept";
  bool made, touched;
  {
    NoUmask all_bits;
    ASSERT_EQ(mkdir(kept.c_str(), 0755), 0);
    made = platform::MakeDirs(kept + "/a/b");
    touched = platform::TouchNoFollow(kept + "/c/d/marker");
  }
  ASSERT_TRUE(made);
  ASSERT_TRUE(touched);
  const struct {
    const char* folder;
    const char* mode;
  } cases[] = {{"", "0755"}, {"/a", "0700"}, {"/a/b", "0700"}, {"/c", "0700"}, {"/c/d", "0700"}};
  for (const auto& c : cases) EXPECT_EQ(ModeOf(kept + c.folder), c.mode) << "kept" << c.folder;
}

}  // namespace
