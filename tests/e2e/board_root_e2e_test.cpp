// The programs started by hand, with no board root set: the board's files go below the user's
// state folder (HOME/.local/state/racer here), the first lines say where, and nothing of the
// board's is made or changed on the PC itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

}  // namespace
