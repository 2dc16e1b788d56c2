// Ranking tables and files: the default bytes, insertion and the place search, loading with its
// refusals, the crash-safe save under faults, single-entry access, and the route functions with
// the ending's check.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/mode.h"
#include "platform/board_root.h"
#include "platform/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "select/select.h"
#include "testsupport/game_reset.h"
#include "testsupport/ranking_file_writer.h"
#include "testsupport/temp_dir.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using testsupport::RankingBreak;
using testsupport::RankingTable;

namespace {

// The order is the order in which the files are saved, so an index here is also the number of
// files a save fault skips.
constexpr RankingTable kAllTables[3] = {RankingTable::kMain, RankingTable::kHeart, RankingTable::kTime};

// Joins the raw bytes of the three tables, so a test can show with one comparison that nothing in
// them changed. The main and heart tables have the same size, which is why one sizeof serves both.
std::vector<uint8_t> TableBytes() {
  std::vector<uint8_t> b;
  for (const void* t : {static_cast<const void*>(rank_node), static_cast<const void*>(rank_quest_node),
                        static_cast<const void*>(rank_time_node)}) {
    const uint8_t* p = static_cast<const uint8_t*>(t);
    b.insert(b.end(), p, p + (t == rank_time_node ? sizeof rank_time_node : sizeof rank_node));
  }
  return b;
}

// The reverse of TableBytes: the offsets follow its order of main, heart, time.
void SetTables(const std::vector<uint8_t>& b) {
  std::memcpy(rank_node, b.data(), sizeof rank_node);
  std::memcpy(rank_quest_node, b.data() + sizeof rank_node, sizeof rank_quest_node);
  std::memcpy(rank_time_node, b.data() + 2 * sizeof rank_node, sizeof rank_time_node);
}

// The check falls on the last of the four bytes, so a value cut off by the end of a short file
// throws from at() instead of being read past the end. The bytes are taken in the machine's own
// order.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, &b.at(at + 3) - 3, 4);
  return v;
}

// The search goes on one character after each match, so overlapping matches count as well.
size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// All fields start at zero, so the name, transmission and assist stay 0 unless a test sets them.
// The default route 6 is shared because entries inserted together must have the same route.
RankNode Entry(uint32_t score, uint32_t time, int16_t hearts = 0, uint32_t route = 6) {
  RankNode n{};
  n.score = score;
  n.time = time;
  n.hearts = hearts;
  n.route = route;
  n.car_kind = 1;
  return n;
}

// The default entry of the ranking files' layout, written out from the table of default values:
// table 0 main, 1 heart, 2 time (whose transmission and assist are t and a).
RankNode FormulaEntry(int table, int v, int g, int p, int t, int a) {
  // For version 3, goal 2, place 1 of the main table, g + p is 3: the name is names[0], "ZR4", the
  // car is cars[3] = 6, the route is routes[2] = 6 and the time is 857000. The heart table shifts
  // the car by one, to cars[0].
  static const uint32_t cars[4] = {0, 1, 4, 6};
  static const uint32_t routes[5] = {0, 2, 6, 11, 15};
  static const char* names[3] = {"ZR4", "PX2", "R&D"};
  RankNode n{};
  std::strcpy(n.name, names[(g + p) % 3]);
  n.score = 100000;
  n.time = v >= 3 ? 857000 : 290000;
  n.car_kind = cars[(g + p + table) & 3];
  n.route = routes[g];
  n.hearts = table == 1 ? 250 : 0;
  n.transmission = uint8_t(table == 2 ? t : (p == 0 || p == 3 ? 1 : 0));
  n.assist = uint8_t(table == 2 ? a : 0);
  return n;
}

class RankingData : public testing::Test {
 protected:
  // Each test starts with zeroed tables and its own board root. The ranking directory is not made
  // here, so a first start can be tested; saving creates it.
  void SetUp() override {
    testsupport::ResetGameForTest();
    platform::SetRecordSaveFaultForTest(0, false);
    Clear();
    dir_ = root_.Path("/home/disk1/rankingdata");
  }
  // The fault switch and the game state are global, so both are put back even if a test ended
  // early. The packed record 0xFF stands for a run with no fork decided.
  void TearDown() override {
    platform::SetRecordSaveFaultForTest(0, false);
    Clear();
    SetGameMode(0);
    SetGameVer(0);
    SetPackedBranchRecord(0xFF);
  }
  static void Clear() {
    std::memset(rank_node, 0, sizeof rank_node);
    std::memset(rank_quest_node, 0, sizeof rank_quest_node);
    std::memset(rank_time_node, 0, sizeof rank_time_node);
  }
  // Goes through the temporary board root, and the same path is expected in the printed messages,
  // so they can be searched for the full file name.
  std::string File(RankingTable t) const { return dir_ + "/" + testsupport::RankingFileName(t); }
  std::vector<uint8_t> Read(RankingTable t) const { return testsupport::ReadFileBytes(File(t)); }
  // Saves without looking at the lines.
  static void Save() {
    CaptureStdout();
    save_ranking_data();
    GetCapturedStdout();
  }
  // Returns the printed lines, because the text tells which file was refused and why. No other
  // capture may be open here: Google Test allows one at a time.
  static std::string Load() {
    CaptureStdout();
    load_ranking_data();
    return GetCapturedStdout();
  }

  testsupport::BoardRoot root_;
  std::string dir_;
};

// ---- default bytes -------------------------------------------------------------------------------

TEST_F(RankingData, DefaultFilesHoldTheDefaultEntriesOfEveryList) {
  // The defaults are made in memory first and then saved, so the files below hold them as the real
  // save writes them.
  CaptureStdout();
  defaultrankingdata();
  save_ranking_data();
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("\n######################save_ranking_data\nrank_node save...\nrank_quest_node save...\n"
                     "rank_time_node save...\n"),
            std::string::npos)
      << out;
  const std::vector<uint8_t> main = Read(RankingTable::kMain), heart = Read(RankingTable::kHeart),
                             time = Read(RankingTable::kTime);
  // A file is a 4-byte version and entries of 28 bytes: 4 + 125 * 28 = 3504 for five versions,
  // goals and places, and 4 + 500 * 28 = 14004 with two transmissions and two assists added.
  ASSERT_EQ(main.size(), 3504u);
  ASSERT_EQ(heart.size(), 3504u);
  ASSERT_EQ(time.size(), 14004u);
  for (const auto* f : {&main, &heart, &time}) EXPECT_EQ(std::vector<uint8_t>(f->begin(), f->begin() + 4),
                                                         (std::vector<uint8_t>{5, 0, 0, 0}));
  // Version 3, goal 2, place 1 of the main and heart files.
  EXPECT_EQ(U32(main, 2412), 100000u);
  // The entry index is 3 * 25 + 2 * 5 + 1 = 86, so the entry starts at 4 + 86 * 28 = 2412. The
  // score, time, car and route follow one another in four bytes each, then two bytes of hearts,
  // six of name and one each for transmission and assist.
  EXPECT_EQ(U32(main, 2416), 857000u);
  EXPECT_EQ(U32(main, 2420), 6u);
  EXPECT_EQ(U32(main, 2424), 6u);
  EXPECT_EQ(main[2428] | main[2429] << 8, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&main[2430])), "ZR4");
  EXPECT_EQ(main[2436], 0);
  EXPECT_EQ(main[2437], 0);
  EXPECT_EQ(U32(heart, 2420), 0u);
  EXPECT_EQ(heart[2428] | heart[2429] << 8, 250);
  // Version 0, transmission 1, assist 1, goal 4, place 4 of the time file.
  EXPECT_EQ(U32(time, 2780), 290000u);
  // Here the index is 3 * 25 + 4 * 5 + 4 = 99, because transmission 1 and assist 1 pick the fourth
  // block of 25. The entry starts at 2776 and its car at 2784.
  EXPECT_EQ(U32(time, 2784), 4u);
  EXPECT_EQ(U32(time, 2788), 15u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&time[2794])), "R&D");
  EXPECT_EQ(time[2800], 1);
  EXPECT_EQ(time[2801], 1);

  // All 750 entries against the table of default values.
  std::vector<RankNode> e[3];
  // The entries are pushed in file order, with the place running fastest. The time table puts
  // transmission and assist between version and goal, so it needs loops of its own.
  for (int v = 0; v < 5; ++v)
    for (int g = 0; g < 5; ++g)
      for (int p = 0; p < 5; ++p) {
        e[0].push_back(FormulaEntry(0, v, g, p, 0, 0));
        e[1].push_back(FormulaEntry(1, v, g, p, 0, 0));
      }
  for (int v = 0; v < 5; ++v)
    for (int t = 0; t < 2; ++t)
      for (int a = 0; a < 2; ++a)
        for (int g = 0; g < 5; ++g)
          for (int p = 0; p < 5; ++p) e[2].push_back(FormulaEntry(2, v, g, p, t, a));
  // Comparing whole files also covers the header and the bytes between and after the fields, which
  // the spot checks above leave out.
  EXPECT_EQ(main, testsupport::RankingFileBytes(RankingTable::kMain, e[0]));
  EXPECT_EQ(heart, testsupport::RankingFileBytes(RankingTable::kHeart, e[1]));
  EXPECT_EQ(time, testsupport::RankingFileBytes(RankingTable::kTime, e[2]));
}

// ---- insertion -----------------------------------------------------------------------------------

TEST_F(RankingData, InsertionPlacesEntriesAndCheckingChangesNothing) {
  // Places are reported in sorted order, not in the order given, and -1 means the entry did not
  // make the list. The times 450000, 50000, 250000 and 150000 against 100000 to 500000 land at 0,
  // 2 and 4, and the slowest falls out. An entry equal to one already listed goes below it.
  struct Case {
    const char* name;
    int32_t mode, version, goal, transmission, assist;
    std::vector<RankNode> entries;
    int32_t result;
    std::vector<int32_t> places;
    // The list's keys afterwards (score, hearts or time by the mode), places 0 to 4.
    std::vector<int64_t> keys;
  };
  // The time list of version 1, transmission 0, assist 1, goal 2 holds 100000 to 500000 before
  // each case; the main and heart lists hold the defaults.
  const Case cases[] = {
      {"score equal to the default", 1, 0, 0, 0, 0, {Entry(100000, 1)}, 0, {-1},
       {100000, 100000, 100000, 100000, 100000}},
      {"score one above the default", 1, 0, 0, 0, 0, {Entry(100001, 1)}, 0, {0},
       {100001, 100000, 100000, 100000, 100000}},
      {"time equal to place 2", 0, 1, 2, 0, 1, {Entry(0, 300000)}, 0, {3},
       {100000, 200000, 300000, 300000, 400000}},
      {"time beyond place 4", 0, 1, 2, 0, 1, {Entry(0, 500000)}, 0, {-1},
       {100000, 200000, 300000, 400000, 500000}},
      {"hearts alone order the heart list", 2, 4, 0, 0, 0, {Entry(999999, 1, 250), Entry(0, 1, 251)}, 0, {0, -1},
       {251, 250, 250, 250, 250}},
      {"four entries ordered among themselves first", 0, 1, 2, 0, 1,
       {Entry(0, 450000), Entry(0, 50000), Entry(0, 250000), Entry(0, 150000)}, 0, {0, 2, 4, -1},
       {50000, 100000, 150000, 200000, 250000}},
      {"count 0", 1, 0, 0, 0, 0, {}, -1, {}, {100000, 100000, 100000, 100000, 100000}},
      {"count 5", 1, 0, 0, 0, 0,
       {Entry(200000, 1), Entry(200000, 1), Entry(200000, 1), Entry(200000, 1), Entry(200000, 1)}, -1, {},
       {100000, 100000, 100000, 100000, 100000}},
      {"mixed routes", 1, 0, 0, 0, 0, {Entry(200000, 1, 0, 6), Entry(300000, 1, 0, 7)}, -1, {},
       {100000, 100000, 100000, 100000, 100000}},
      {"version 5", 1, 5, 0, 0, 0, {Entry(200000, 1)}, -1, {}, {}},
      {"goal -1", 1, 0, -1, 0, 0, {Entry(200000, 1)}, -1, {}, {}},
      {"goal 5", 2, 0, 5, 0, 0, {Entry(200000, 1, 900)}, -1, {}, {}},
      {"transmission 2", 0, 1, 2, 2, 1, {Entry(0, 1)}, -1, {}, {}},
      {"assist -1", 0, 1, 2, 0, -1, {Entry(0, 1)}, -1, {}, {}},
      {"mode 3", 3, 0, 0, 0, 0, {Entry(200000, 1)}, -1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStdout();
    // The defaults are set again for each case, so an insertion made by one case cannot move the
    // places of the next.
    defaultrankingdata();
    GetCapturedStdout();
    // Distinct times make every place recognisable. The defaults are all equal and would not show
    // which entry had moved.
    for (int p = 0; p < 5; ++p) rank_time_node[1][0][1][2][p].time = uint32_t(100000 * (p + 1));
    const std::vector<uint8_t> before = TableBytes();
    const int32_t count = int32_t(c.entries.size());
    // The value -7 is no possible result, so it shows whether a call wrote to the array at all.
    int32_t checked[4] = {-7, -7, -7, -7}, inserted[4] = {-7, -7, -7, -7};
    const RankNode* nodes = c.entries.empty() ? nullptr : c.entries.data();
    // An empty case still passes a valid array: only the count makes it wrong.
    const RankNode dummy = Entry(200000, 1);
    if (!nodes) nodes = &dummy;
    // The check runs before the insertion, while the tables are still as they were. The other way
    // round it would be asked about a list that already holds the entries.
    EXPECT_EQ(check_ranking_new_data2(count, nodes, checked, c.mode, c.version, c.goal, c.transmission, c.assist),
              c.result);
    EXPECT_EQ(TableBytes(), before) << "the check changed the tables";
    EXPECT_EQ(insert_ranking_new_data(count, nodes, inserted, c.mode, c.version, c.goal, c.transmission, c.assist),
              c.result);
    // A refused call must leave both the tables and the place array alone. Skipping the rest also
    // matters for the loop below, which would index the tables with a version or goal out of
    // range.
    if (c.result != 0) {
      EXPECT_EQ(TableBytes(), before);
      EXPECT_EQ(inserted[0], -7);
      continue;
    }
    for (size_t i = 0; i < c.places.size(); ++i) EXPECT_EQ(inserted[i], c.places[i]) << "entry " << i;
    // The result of the check is compared with the insertion for single entries; for more than one
    // the test looks at the inserted places.
    if (count == 1) {
      EXPECT_EQ(checked[0], inserted[0]);
    }
    // The key that orders a list depends on the mode: time, lowest first, in mode 0; score in mode
    // 1 and hearts in mode 2, highest first. The time cases all use the one list prepared above,
    // so its indexes are fixed.
    for (int p = 0; p < 5; ++p) {
      int64_t key = 0;
      if (c.mode == 0) key = rank_time_node[1][0][1][2][p].time;
      if (c.mode == 1) key = int32_t(rank_node[c.version][c.goal][p].score);
      if (c.mode == 2) key = rank_quest_node[c.version][c.goal][p].hearts;
      EXPECT_EQ(key, c.keys[size_t(p)]) << "place " << p;
    }
  }
}

// A new first place moves the old places 0 to 3 down whole and drops the old place 4.
TEST_F(RankingData, ANewFirstPlaceMovesTheOthersDownAndDropsTheLast) {
  CaptureStdout();
  defaultrankingdata();
  GetCapturedStdout();
  RankNode old_list[5];
  // The copy is needed because the insertion overwrites the list in place.
  std::memcpy(old_list, rank_node[2][1], sizeof old_list);
  const RankNode n = Entry(100001, 1);
  int32_t place = -7;
  ASSERT_EQ(insert_ranking_new_data(1, &n, &place, 1, 2, 1, 0, 0), 0);
  EXPECT_EQ(place, 0);
  EXPECT_EQ(std::memcmp(&rank_node[2][1][0], &n, sizeof n), 0);
  // Comparing raw bytes of four entries shows that names, cars and all other fields moved along
  // with the score, not just the key.
  EXPECT_EQ(std::memcmp(&rank_node[2][1][1], &old_list[0], 4 * sizeof n), 0);
}

TEST_F(RankingData, TheFirstListCheckLooksAtVersionZeroGoalZero) {
  CaptureStdout();
  defaultrankingdata();
  GetCapturedStdout();
  // This touches version 0, transmission 1, assist 0, goal 0, place 4, the list that the calls
  // with mode 0 below ask about. A time of 999 still beats it, so place 0 is expected.
  rank_time_node[0][1][0][0][4].time = 1000;
  const RankNode n = Entry(100001, 999);
  int32_t place = -7;
  EXPECT_EQ(check_ranking_new_data(&n, &place, 1, 0, 0), 0);
  EXPECT_EQ(place, 0);
  EXPECT_EQ(check_ranking_new_data(&n, &place, 0, 1, 0), 0);
  EXPECT_EQ(place, 0);
  // A time of 290000 only equals places 0 to 3 and is behind the 1000 at place 4, so the call
  // succeeds with place -1. A transmission of 2 is a wrong argument instead and returns -1 itself.
  const RankNode slow = Entry(0, 290000);
  EXPECT_EQ(check_ranking_new_data(&slow, &place, 0, 1, 0), 0);
  EXPECT_EQ(place, -1);
  EXPECT_EQ(check_ranking_new_data(&n, &place, 0, 2, 0), -1);
}

// ---- single entries --------------------------------------------------------------------------------

TEST_F(RankingData, SingleEntryAccessStaysInsideTheTables) {
  RankNode n = Entry(7, 8);
  std::strcpy(n.name, "ABC");
  // The indexes 4, 4, 4 name the very last entry of the table, so an off-by-one in the range check
  // would show here.
  set_pralixmode_ranking_data(4, 4, 4, n);
  set_questmode_ranking_data(2, 3, 1, n);
  set_timeattackmode_ranking_data(4, 1, 1, 4, 4, n);
  EXPECT_EQ(std::memcmp(&rank_node[4][4][4], &n, sizeof n), 0);
  EXPECT_EQ(std::memcmp(&rank_quest_node[2][3][1], &n, sizeof n), 0);
  EXPECT_EQ(std::memcmp(&rank_time_node[4][1][1][4][4], &n, sizeof n), 0);
  // Writing was checked against the arrays directly, so the getters are now tested against
  // contents known to be right.
  RankNode got = get_timeattackmode_ranking_data(4, 1, 1, 4, 4);
  EXPECT_EQ(std::memcmp(&got, &n, sizeof n), 0);
  got = get_questmode_ranking_data(2, 3, 1);
  EXPECT_EQ(std::memcmp(&got, &n, sizeof n), 0);

  Clear();
  const std::vector<uint8_t> zero = TableBytes();
  const RankNode none{};
  struct Bad {
    int32_t v, t, a, g, p;
  };
  // Each row has one index just outside its range and the others valid, so a missing check cannot
  // hide behind another one.
  const Bad bad[] = {{5, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}, {0, 2, 0, 0, 0}, {0, 0, -1, 0, 0},
                     {0, 0, 0, 5, 0}, {0, 0, 0, 0, 5},  {0, 0, 0, 0, -1}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(testing::Message() << b.v << " " << b.t << " " << b.a << " " << b.g << " " << b.p);
    set_timeattackmode_ranking_data(b.v, b.t, b.a, b.g, b.p, n);
    got = get_timeattackmode_ranking_data(b.v, b.t, b.a, b.g, b.p);
    EXPECT_EQ(std::memcmp(&got, &none, sizeof none), 0);
    // The main and heart tables have no transmission or assist. Rows that are wrong in those two
    // would name a valid entry there, so they are left out.
    if (b.t == 0 && b.a == 0) {
      set_pralixmode_ranking_data(b.v, b.g, b.p, n);
      set_questmode_ranking_data(b.v, b.g, b.p, n);
      got = get_pralixmode_ranking_data(b.v, b.g, b.p);
      EXPECT_EQ(std::memcmp(&got, &none, sizeof none), 0);
      got = get_questmode_ranking_data(b.v, b.g, b.p);
      EXPECT_EQ(std::memcmp(&got, &none, sizeof none), 0);
    }
    // A wrong set is dropped and a wrong get gives an all-zero entry. Since the tables were
    // cleared, any stray write would show up in this comparison.
    EXPECT_EQ(TableBytes(), zero);
  }
}

// ---- loading ---------------------------------------------------------------------------------------

TEST_F(RankingData, AFirstStartWithoutTheDirectoryDefaultsInMemoryAndWritesNothing) {
  CaptureStdout();
  // The result is 1 when all three tables came from their files and 0 as soon as one of them had
  // to take defaults.
  EXPECT_EQ(init_ranking_database(), 0);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("\n######################load_ranking_data\n"), std::string::npos) << out;
  EXPECT_EQ(rank_node[3][2][1].time, 857000u);
  EXPECT_EQ(rank_quest_node[0][0][0].hearts, 250);
  EXPECT_EQ(rank_time_node[0][1][1][4][4].assist, 1);
  struct stat st;
  // The defaults stay in memory: the missing directory is still missing after the start.
  EXPECT_NE(stat(dir_.c_str(), &st), 0) << "the directory was made";
}

TEST_F(RankingData, ThreeGoodFilesAreKept) {
  std::vector<RankNode> e[3];
  CaptureStdout();
  defaultrankingdata();
  GetCapturedStdout();
  for (int i = 0; i < 3; ++i) {
    e[i] = testsupport::RankingEntries(kAllTables[i]);
    // Entry 7 is version 0, goal 1, place 2 of the main and heart tables. It is given values the
    // defaults never hold, so that a loaded table can be told from a defaulted one.
    e[i][7].score = 4242;
    e[i][7].time = 123456;
    std::strcpy(e[i][7].name, "ME");
    ASSERT_TRUE(testsupport::WriteRankingFile(dir_, kAllTables[i], e[i]));
  }
  // Without this the expected values might still be in memory from before, and the test would pass
  // without any loading.
  Clear();
  CaptureStdout();
  EXPECT_EQ(init_ranking_database(), 1);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("rank_node load...\nrank_quest_node load...\nrank_time_node load...\n"), std::string::npos) << out;
  EXPECT_NE(out.find("existing ranking data kept"), std::string::npos) << out;
  EXPECT_EQ(out.find("initial values"), std::string::npos) << out;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(testsupport::RankingEntries(kAllTables[i]).at(7).score, 4242u);
  }
}

// A stale time file and a cut heart file are named once each and take defaults; the main table
// keeps what it loaded and nothing is written.
TEST_F(RankingData, OnlyTheTablesThatDidNotLoadTakeDefaults) {
  CaptureStdout();
  defaultrankingdata();
  GetCapturedStdout();
  std::vector<RankNode> e[3];
  for (int i = 0; i < 3; ++i) {
    e[i] = testsupport::RankingEntries(kAllTables[i]);
    // The mark must not be zero, because a first entry with time 0 makes the start treat the table
    // as empty.
    e[i][0].time = 1111;
  }
  ASSERT_TRUE(testsupport::WriteRankingFile(dir_, RankingTable::kMain, e[0]));
  ASSERT_TRUE(testsupport::WriteRankingFile(dir_, RankingTable::kHeart, e[1], RankingBreak::kShortByOne));
  ASSERT_TRUE(testsupport::WriteRankingFile(dir_, RankingTable::kTime, e[2], RankingBreak::kVersion4));
  Clear();
  CaptureStdout();
  EXPECT_EQ(init_ranking_database(), 0);
  const std::string out = GetCapturedStdout();
  // A count of exactly 1 covers both that the file is named and that the start does not report it
  // twice.
  EXPECT_EQ(Count(out, File(RankingTable::kHeart)), 1u) << out;
  EXPECT_EQ(Count(out, File(RankingTable::kTime)), 1u) << out;
  EXPECT_EQ(Count(out, File(RankingTable::kMain)), 0u) << out;
  EXPECT_NE(out.find("size 3503, expected 3504"), std::string::npos) << out;
  EXPECT_NE(out.find("version 4, expected 5"), std::string::npos) << out;
  // The mark 1111 survives in the main table, while the other two show the default 290000 and not
  // the 1111 that their refused files hold.
  EXPECT_EQ(rank_node[0][0][0].time, 1111u);
  EXPECT_EQ(rank_quest_node[0][0][0].time, 290000u);
  EXPECT_EQ(rank_time_node[0][0][0][0][0].time, 290000u);
  // The damaged file is still one byte short, so taking defaults did not overwrite it.
  EXPECT_EQ(Read(RankingTable::kHeart).size(), 3503u) << "init wrote a file";
}

// A table that loaded but whose first entry has time 0 takes defaults; the other two are kept.
TEST_F(RankingData, ALoadedTableWithAZeroFirstTimeIsDefaultedAlone) {
  CaptureStdout();
  defaultrankingdata();
  GetCapturedStdout();
  std::vector<RankNode> e[3];
  for (int i = 0; i < 3; ++i) {
    e[i] = testsupport::RankingEntries(kAllTables[i]);
    // The mark goes into entry 1 of each table, leaving entry 0 free to carry the zero time that
    // decides about defaults.
    e[i][1].score = 777;
  }
  e[1][0].time = 0;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(testsupport::WriteRankingFile(dir_, kAllTables[i], e[i]));
  Clear();
  CaptureStdout();
  EXPECT_EQ(init_ranking_database(), 0);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("rank_quest_node set to initial values"), std::string::npos) << out;
  EXPECT_EQ(rank_node[0][0][1].score, 777u);
  // The whole heart table is replaced, not just its first entry, so the valid mark 777 is gone as
  // well.
  EXPECT_EQ(rank_quest_node[0][0][1].score, 100000u);
  EXPECT_EQ(rank_time_node[0][0][0][0][1].score, 777u);
}

TEST_F(RankingData, EachBrokenFileIsRefusedWithItsReason) {
  // The last entry, 499, carries the fault in the entry cases. A loader that copied entries while
  // it checked them would already have changed the table by then.
  const std::pair<RankingBreak, const char*> cases[] = {
      {RankingBreak::kVersion4, "version 4, expected 5"},
      {RankingBreak::kShortByOne, "size 14003, expected 14004"},
      {RankingBreak::kLongByOne, "size 14005, expected 14004"},
      {RankingBreak::kUnterminatedName, "entry 499: name not terminated"},
      {RankingBreak::kCarKind12, "entry 499: car kind 12"},
      {RankingBreak::kRoute16, "entry 499: route 16"},
      {RankingBreak::kTransmission2, "entry 499: transmission 2"},
  };
  CaptureStdout();
  defaultrankingdata();
  GetCapturedStdout();
  // All times are set to 5, so even a partly accepted file would show against the default 290000.
  // The files are loaded without the start routine, which would fill in defaults and hide a
  // change.
  std::vector<RankNode> e = testsupport::RankingEntries(RankingTable::kTime);
  for (RankNode& n : e) n.time = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    ASSERT_TRUE(testsupport::WriteRankingFile(dir_, RankingTable::kTime, e, c.first));
    const std::string out = Load();
    EXPECT_NE(out.find("ranking file " + File(RankingTable::kTime) + " not loaded: " + c.second + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(rank_time_node[0][1][1][4][4].time, 290000u) << "the table was changed";
  }
  // The same file unbroken loads.
  ASSERT_TRUE(testsupport::WriteRankingFile(dir_, RankingTable::kTime, e));
  // This rules out that the refusals above came from something else in the written file than the
  // intended fault.
  EXPECT_NE(Load().find("rank_time_node load..."), std::string::npos);
  EXPECT_EQ(rank_time_node[0][1][1][4][4].time, 5u);
}

// ---- saving under faults -----------------------------------------------------------------------------

// A power cut after any step of the save, during any of the three files, leaves every file whole:
// the old or the new table, never a mix.
TEST_F(RankingData, ACutAfterAnyStepLeavesEveryFileOldOrNew) {
  CaptureStdout();
  defaultrankingdata();
  GetCapturedStdout();
  Save();
  std::vector<std::vector<uint8_t>> old_files, new_files;
  for (RankingTable t : kAllTables) old_files.push_back(Read(t));
  // One list in each table is changed, in the field its ranking is ordered by, so old and new
  // files differ for all three.
  for (RankNode& n : rank_node[0][0]) n.score = 1;
  for (RankNode& n : rank_quest_node[0][0]) n.hearts = 1;
  for (RankNode& n : rank_time_node[0][0][0][0]) n.time = 1;
  const std::vector<uint8_t> new_tables = TableBytes();
  Save();
  for (RankingTable t : kAllTables) new_files.push_back(Read(t));
  for (int32_t skip = 0; skip < 3; ++skip)
    for (int32_t step = 1; step <= 5; ++step) {
      SCOPED_TRACE(testing::Message() << "file " << skip << " step " << step);
      // Each round starts again from the old files. Otherwise the new content from the round
      // before would make a save that did nothing look successful.
      for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(testsupport::WriteFileBytes(File(kAllTables[i]), old_files[i]));
      SetTables(new_tables);
      // The second argument asks for a cut after the step instead of a failure of the step, and
      // the last one says how many files are saved untouched before the fault strikes.
      platform::SetRecordSaveFaultForTest(step, true, skip);
      Save();
      platform::SetRecordSaveFaultForTest(0, false);
      // The tables are zeroed so that the three load lines prove the files on disk are readable.
      Clear();
      const std::string out = Load();
      EXPECT_EQ(Count(out, " load..."), 3u) << out;
      for (size_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> now = Read(kAllTables[i]);
        // The new content goes to a temporary file and step 4 renames it over the old one. A cut
        // after steps 1 to 3 therefore leaves the old file, a cut after step 4 or 5 the new one.
        // The files before and after the chosen one are saved as usual.
        const bool cut_before_rename = int32_t(i) == skip && step < 4;
        EXPECT_EQ(now, cut_before_rename ? old_files[i] : new_files[i]) << "file " << i;
      }
      // The next save replaces what the cut left.
      SetTables(new_tables);
      // A cut can leave a temporary file behind, and it must not stand in the way of the next
      // save.
      Save();
      EXPECT_EQ(Read(RankingTable::kMain), new_files[0]);
    }
}

// A step that fails names the file once and keeps its old content; the save goes on.
TEST_F(RankingData, AFailedWriteIsNamedAndTheOthersAreStillSaved) {
  CaptureStdout();
  defaultrankingdata();
  GetCapturedStdout();
  Save();
  std::vector<std::vector<uint8_t>> old_files;
  for (RankingTable t : kAllTables) old_files.push_back(Read(t));
  rank_node[0][0][0].score = rank_quest_node[0][0][0].score = rank_time_node[0][0][0][0][0].score = 3;
  // The loop ends at step 4, the rename. If that step itself fails the old file stays, whereas in
  // the test above a cut after a completed step 4 already shows the new one.
  for (int32_t step = 1; step <= 4; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    platform::SetRecordSaveFaultForTest(step, false, 1);  // the heart file
    CaptureStdout();
    save_ranking_data();
    const std::string out = GetCapturedStdout();
    platform::SetRecordSaveFaultForTest(0, false);
    // The heart file gets the error line in place of its "save..." line, so a log never claims a
    // save that did not happen.
    EXPECT_EQ(out,
              "\n######################save_ranking_data\nrank_node save...\nranking file " +
                  File(RankingTable::kHeart) + " cannot be written\nrank_time_node save...\n");
    EXPECT_EQ(Read(RankingTable::kHeart), old_files[1]);
    // A failed step tidies up its temporary file, unlike a power cut, after which nothing more can
    // run.
    EXPECT_FALSE(testsupport::FileExists(File(RankingTable::kHeart) + ".tmp"));
    // The score of the first entry follows the 4-byte version. Reading 3 there shows that the time
    // file was written although the heart file before it had failed.
    EXPECT_EQ(U32(Read(RankingTable::kTime), 4), 3u);
  }
}

// A directory no file can be created in: one line a file, the old files as they were. (The tests
// run as root, where permissions do not stop a write, so the open fails by the fault switch; a
// directory in the way of the temporary file is a real refusal.)
TEST_F(RankingData, AnUnwritableDirectoryGivesOneLineAFileAndKeepsTheOldFiles) {
  CaptureStdout();
  defaultrankingdata();
  GetCapturedStdout();
  Save();
  std::vector<std::vector<uint8_t>> old_files;
  for (RankingTable t : kAllTables) old_files.push_back(Read(t));
  rank_node[0][0][0].score = rank_quest_node[0][0][0].score = rank_time_node[0][0][0][0][0].score = 3;
  // With no skip count given, the fault hits the first step of each of the three saves, as the
  // three error lines below show.
  platform::SetRecordSaveFaultForTest(1, false);
  CaptureStdout();
  save_ranking_data();
  const std::string out = GetCapturedStdout();
  platform::SetRecordSaveFaultForTest(0, false);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Count(out, "ranking file " + File(kAllTables[i]) + " cannot be written\n"), 1u) << out;
    EXPECT_EQ(Read(kAllTables[i]), old_files[i]);
  }
  EXPECT_EQ(Count(out, "save..."), 0u) << out;

  // The directory takes the name the temporary main file would have, so creating that file fails
  // for real, even for root and with the fault switch off. The other two files have temporary
  // names of their own and are saved.
  ASSERT_EQ(mkdir((File(RankingTable::kMain) + ".tmp").c_str(), 0755), 0);
  CaptureStdout();
  save_ranking_data();
  const std::string real = GetCapturedStdout();
  EXPECT_EQ(Count(real, "cannot be written"), 1u) << real;
  EXPECT_NE(real.find(File(RankingTable::kMain) + " cannot be written"), std::string::npos) << real;
  EXPECT_EQ(Read(RankingTable::kMain), old_files[0]);
}

// ---- route functions and the ending's check ------------------------------------------------------------

TEST_F(RankingData, StageNumbersOfRoutesAndLevels) {
  struct Case {
    int32_t route, level, stage;
  };
  // Level n starts at stage n * (n + 1) / 2, and each fork taken as 1 on the way adds one. Route 5
  // at level 4 gives 10 + 1 + 1 = 12, and route 6 at level 2 gives 3 + 0 + 1 = 4. Level 0 is stage
  // 0 even for route 16; otherwise a bad route or level gives 15.
  const Case cases[] = {{5, 4, 12},  {15, 4, 14}, {0, 3, 6},   {0, 0, 0},   {7, 1, 2},   {6, 1, 1},
                        {6, 2, 4},   {3, 2, 5},   {0, 4, 10},  {16, 0, 0},  {16, 1, 15}, {16, 4, 15},
                        {99, 2, 15}, {-1, 3, 15}, {5, 5, 15},  {5, -1, 15}};
  for (const Case& c : cases) EXPECT_EQ(get_stage_num(c.route, c.level), c.stage) << c.route << " " << c.level;
}

TEST_F(RankingData, TheRunRouteIsZeroForARecordOfSixteenOrMore) {
  SetGameVer(0);
  SetPackedBranchRecord(0x11);  // forks 1, 0, 1, 0
  EXPECT_EQ(get_run_route(), 5);
  // The route adds up the forks with the weights 1, 2, 4 and 8. Four levels that read 2 give 2 + 4
  // + 8 + 16 = 30, which is no route, so the run counts as route 0.
  SetPackedBranchRecord(0xFF);  // no fork decided: every level reads 2
  EXPECT_EQ(get_run_route(), 0);
}

// The ending's check: a time-attack time must beat place 4 of its list strictly; other modes never
// count. Route 5 (forks 1, 0, 1, 0) ends at stage 12, goal 2.
TEST_F(RankingData, TheRenewalCheckAsksTheTimeListWithoutChangingIt) {
  CaptureStdout();
  defaultrankingdata();
  GetCapturedStdout();
  // This is the list of version 1, transmission 1, assist 1, goal 2. The goal is the final stage
  // less 10, the first stage of the last level.
  for (int p = 0; p < 5; ++p) rank_time_node[1][1][1][2][p].time = uint32_t(100000 * (p + 1));
  SetGameVer(1);
  SetSelCarKind(3);
  // The mission of the selection picks the transmission index of the list and the ability picks
  // the assist index, so these two must match the list filled above.
  evwork_sel.mission = 1;
  evwork_sel.ability = 1;
  const std::vector<uint8_t> before = TableBytes();
  struct Case {
    int32_t mode;
    int32_t time;
    int32_t renewed;
  };
  // Place 4 holds 500000. That same time does not count, one millisecond less does, and the fast
  // 50000 in modes 1 and 2 shows that the mode decides before the time is looked at.
  const Case cases[] = {{0, 500000, 0}, {0, 499999, 1}, {0, 50000, 1}, {1, 50000, 0}, {2, 50000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " time " << c.time);
    SetGameMode(c.mode);
    SetGoalTimeForTest(c.time, 0x11);
    EXPECT_EQ(ranking_renewal_chk(), c.renewed);
  }
  EXPECT_EQ(TableBytes(), before);
  // A route that reads as 16 or more is route 0, goal 0 of the list.
  SetGameMode(0);
  // The time 499999 would beat goal 2, so a result of 0 shows that another list was asked.
  SetGoalTimeForTest(499999, 0xFF);
  EXPECT_EQ(ranking_renewal_chk(), 0);  // goal 0 holds the default 290000
  // The selection is global and the fixture does not reset it, so it is put back to -1, the value
  // for nothing chosen.
  evwork_sel.mission = evwork_sel.ability = -1;
  SetSelCarKind(-1);
}

TEST_F(RankingData, TheResultEntryCarriesTheGameAndTheSelection) {
  SetGameVer(0);
  SetGameMode(2);
  SetSelCarKind(7);
  evwork_sel.mission = 0;
  // An ability of -1 means none was chosen. The result must carry assist 0, since a negative value
  // would be no valid index into the time table.
  evwork_sel.ability = -1;
  heart_value_calc = 1234567;
  SetGoalTimeForTest(301234, 0x41);  // forks 1, 0, 0, 1: route 9, stage 12
  RankingResult r = ranking_make_result();
  EXPECT_EQ(r.mode, 2);
  EXPECT_EQ(r.version, 0);
  EXPECT_EQ(r.goal, 2);
  EXPECT_EQ(r.transmission, 0);
  EXPECT_EQ(r.assist, 0);
  EXPECT_EQ(r.node.time, 301234u);
  EXPECT_EQ(r.node.route, 9u);
  EXPECT_EQ(r.node.car_kind, 7u);
  // Hearts are the calculated value divided by 10000 and cut down: 1234567 gives 123, small enough
  // for the 16-bit field.
  EXPECT_EQ(r.node.hearts, 123);
  // The name is still empty at this point; the result carries the numbers of the game, not the
  // entered name.
  EXPECT_EQ(r.node.name[0], 0);
  // The consecutive sets have one goal; a car kind outside the ten never reaches a file.
  SetGameVer(3);
  SetGameMode(1);
  // A selection of -1 would turn into a huge number in the unsigned car field, and a file with
  // such an entry would be refused on loading. The result falls back to car 0.
  SetSelCarKind(-1);
  r = ranking_make_result();
  EXPECT_EQ(r.goal, 0);
  // The heart value set above is still there, so the 0 shows that hearts are taken over in the
  // heart mode and left out in the main mode.
  EXPECT_EQ(r.node.hearts, 0);
  EXPECT_EQ(r.node.car_kind, 0u);
}

}  // namespace
