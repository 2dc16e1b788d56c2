// The racer program with the cabinet's board layer on the simulated baseboard: bookkeeping saved
// when TEST ends the program and read back by the next run (the first run, on a blank board, starts
// the cabinet over with default ranking files, which the second run loads and keeps), and a coin
// from the input script reaching the credit engine through the simulated JVS I/O board.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "select/select.h"
#include "testsupport/ranking_file_writer.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

// racer, unpaced, with the given environment additions; its output goes to `log`.
testsupport::ProgramRun RunRacer(std::vector<std::string> env_add, const std::string& log) {
  env_add.push_back("RACER_UNPACED=1");
  return testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/racer", {}, env_add, log, WholeProgramTimeLeftMs());
}

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

constexpr size_t kBookkeeping = 0x10000;  // first copy of the bookkeeping record in the SRAM
constexpr size_t kPowerOnTime = 28;
constexpr size_t kCreditBackup = 0x4000;  // first copy of the credit backup record

}  // namespace

TEST(CabinetE2E, BookkeepingIsSavedOnTestAndReadBackByTheNextRun) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string root = dir.path() + "/root";
  mkdir(root.c_str(), 0755);
  const std::string script = dir.Write("in.txt", "0-59 0\n60- 0x44\n");
  const std::vector<std::string> env = {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script};
  const std::string sram = root + "/var/basebd/backup_sram.bin";
  // A ghost record left by an earlier life of the disk: a blank board's settings fail both CRCs,
  // so the cabinet starts over and empties the ranking directory.
  const std::string ranking = root + "/home/disk1/rankingdata";
  const std::string ghost = ranking + "/gc_player_00_0.rec";
  ASSERT_TRUE(testsupport::WriteFileBytes(ghost, {1, 2, 3}));

  testsupport::ProgramRun first = RunRacer(env, dir.File("first.txt"));
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("remove:" + ghost + "\n"), std::string::npos) << first.out;
  EXPECT_FALSE(testsupport::FileExists(ghost));
  const testsupport::RankingTable tables[3] = {testsupport::RankingTable::kMain, testsupport::RankingTable::kHeart,
                                               testsupport::RankingTable::kTime};
  defaultrankingdata();
  std::vector<std::vector<uint8_t>> files;
  for (testsupport::RankingTable t : tables) {
    files.push_back(testsupport::ReadFileBytes(ranking + "/" + testsupport::RankingFileName(t)));
    EXPECT_EQ(files.back(), testsupport::RankingFileBytes(t, testsupport::RankingEntries(t)))
        << testsupport::RankingFileName(t) << " holds other than the default tables";
  }
  EXPECT_NE(first.out.find("(I)ArcadeInit: 1 JVS node(s) found."), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("Load Bookkeeping ["), std::string::npos);
  const size_t save = first.out.rfind("Save BookkeepingData");
  ASSERT_NE(save, std::string::npos);
  EXPECT_NE(first.out.find("  status = 0", save), std::string::npos);
  const uint32_t afterFirst = Word(testsupport::ReadFileBytes(sram), kBookkeeping + kPowerOnTime);
  EXPECT_GE(afterFirst, 60u);

  testsupport::ProgramRun second = RunRacer(env, dir.File("second.txt"));
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_NE(second.out.find("############ state:0 bk_data->ver:17 PRALIX_DATA_VER:17"), std::string::npos)
      << second.out;
  EXPECT_EQ(second.out.find("###### CallClearData("), std::string::npos);
  // Three lines of one call of the ranking load, side by side on any machine: the game prints
  // nothing in between from elsewhere, and its warm-up helpers, which share its output, print
  // nothing at all.
  EXPECT_NE(second.out.find("rank_node load...\nrank_quest_node load...\nrank_time_node load...\n"), std::string::npos)
      << second.out;
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(testsupport::ReadFileBytes(ranking + "/" + testsupport::RankingFileName(tables[i])), files[i]);
  const uint32_t afterSecond = Word(testsupport::ReadFileBytes(sram), kBookkeeping + kPowerOnTime);
  EXPECT_GE(afterSecond, afterFirst + 60u);  // the second run added to the first run's counter
}

TEST(CabinetE2E, ScriptedCoinPrintsTheCoinLineAndBecomesACredit) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string root = dir.path() + "/root";
  mkdir(root.c_str(), 0755);
  const std::string script = dir.Write("in.txt", "0-79 0\n20 0 coin1=1\n80- 0x44\n");
  testsupport::ProgramRun r = RunRacer({"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script}, dir.File("out.txt"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("コインの投入あり（クレジット整数部に変化あり）#################\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("backup updated"), std::string::npos);
  // The credit backup record in the SRAM holds player 1's credit (byte 12 of the record).
  const std::vector<uint8_t> sram = testsupport::ReadFileBytes(root + "/var/basebd/backup_sram.bin");
  ASSERT_GT(sram.size(), kCreditBackup + 12);
  EXPECT_EQ(sram[kCreditBackup + 12], 1);
}
