// The programs started by hand, with no board root set: the board's files go below the user's
// state folder (HOME/.local/state/racer here), the first lines say where, and nothing of the
// board's is made or changed on the PC itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/processes.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

namespace fs = std::filesystem;

// The board's places on the PC, as a cabinet has them.
const char* const kMachinePlaces[] = {"/var/basebd", "/var/mainbd", "/home/disk1/rankingdata", "/var/tmp/warning",
                                      "/tmp/zevoboot"};

// Each place and everything below it: its type, size and change time (absent places are left out).
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> seen;
  auto note = [&](const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    seen[path] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                 std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    return S_ISDIR(st.st_mode);
  };
  for (const char* place : kMachinePlaces) {
    if (!note(place)) continue;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(place, ec), end; !ec && it != end; it.increment(ec)) note(it->path());
  }
  return seen;
}

TEST(BoardRootE2E, WithNoRootSetTheProgramsWriteBelowTheUsersStateFolderOnly) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* script;
    std::vector<std::string> files;  // below the state folder afterwards
  } cases[] = {
      // The teapot ends on player 1's push 7; the runner's start-up and end save the board's records.
      {"racer_test", {"testTemplete"}, "0-39 0\n40 0x4000\n",
       {"/var/basebd/backup_sram.bin", "/var/mainbd/eeprom.bin", "/home/disk1/rankingdata"}},
      // TEST saves the bookkeeping and leaves the marker file.
      {"racer", {}, "0-29 0\n30- 0x44\n", {"/var/basebd/backup_sram.bin", "/var/mainbd/eeprom.bin", "/tmp/zevoboot/test"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    testsupport::TempDir dir;
    const std::string home = dir.path() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    const std::string state = home + "/.local/state/racer";
    const std::map<std::string, std::string> before = Snapshot();
    const testsupport::ProgramRun r = testsupport::RunProgram(
        std::string(RACER_BIN_DIR) + "/" + c.program, c.args,
        {"RACER_BOARD_ROOT", "XDG_STATE_HOME", "HOME=" + home, "RACER_INPUT_SCRIPT=" + dir.Write("in.txt", c.script),
         "RACER_UNPACED=1", "RACER_AUDIO=null"},
        dir.File("out.txt"), WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("board root: " + state + "\n"), std::string::npos) << r.out;
    for (const std::string& f : c.files) EXPECT_TRUE(fs::exists(state + f)) << f << "\n" << r.out;
    const std::map<std::string, std::string> after = Snapshot();
    for (const auto& [path, what] : after) {
      const auto was = before.find(path);
      EXPECT_TRUE(was != before.end() && was->second == what) << path << " was made or changed on the PC";
    }
    for (const auto& [path, what] : before) EXPECT_TRUE(after.count(path)) << path << " was removed from the PC";
  }
}

// The cabinet's launcher with no board root set looks for racer's marker where racer leaves it, in
// the user's state folder: TEST's end leads to the test menu (here a stand-in that says so and
// fails, which ends the launcher).
TEST(BoardRootE2E, TheLauncherFindsTheMarkerWhereTheGameLeftIt) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const struct Case {
    const char* what;
    const char* xdg_state_home;  // below the test's folder; null: unset
    const char* state;           // the state folder below the test's folder
  } cases[] = {
      {"HOME's state folder", nullptr, "/home/.local/state/racer"},
      {"XDG_STATE_HOME", "/xdg", "/xdg/racer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const std::string bin = dir.path() + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(symlink(RACER_BIN_DIR "/racer", (bin + "/racer").c_str()), 0);
    const std::string menu = dir.Write("bin/demofw_host", "#!/bin/sh\necho \"test menu: $*\"\nexit 1\n");
    ASSERT_EQ(chmod(menu.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir.path() + "/home").c_str(), 0755), 0);
    const testsupport::ProgramRun r = testsupport::RunProgram(
        e2e::kUsersStart, {"/bin/bash", RACER_SOURCE_DIR "/scripts/cabinet.sh", bin},
        {"RACER_BOARD_ROOT", c.xdg_state_home ? "XDG_STATE_HOME=" + dir.path() + c.xdg_state_home : "XDG_STATE_HOME",
         "HOME=" + dir.path() + "/home", "RACER_INPUT_SCRIPT=" + dir.Write("in.txt", "0-29 0\n30- 0x44\n"),
         "RACER_UNPACED=1", "RACER_AUDIO=null"},
        dir.File("out.txt"), WholeProgramTimeLeftMs());
    EXPECT_NE(r.out.find("board root: " + dir.path() + c.state + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir.path() + c.state + "/tmp/zevoboot/test")) << r.out;
    // The launcher's lines and the menu's, side by side: racer has ended by then (its warm-up
    // helpers end with it and print nothing), and the launcher runs one program at a time.
    EXPECT_NE(r.out.find("cabinet: TEST: the game test menu\ntest menu: test\ncabinet: the game test menu failed\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
  }
}

}  // namespace
