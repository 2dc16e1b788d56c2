// Ranking files for tests and the fuzz seeds: "ranking_data.bin", "ranking_quest_data.bin" and
// "ranking_time_data.bin" built field by field from given entries (a u32 version 5, then every
// entry of the table in index order, 28 bytes each, little-endian), and the broken forms the
// loader must refuse.
//
// Example: a main-mode file whose first list leads with a score of 250000:
//   std::vector<RankNode> main = testsupport::RankingEntries(testsupport::RankingTable::kMain);
//   main[0].score = 250000;
//   testsupport::WriteRankingFile(dir, testsupport::RankingTable::kMain, main);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "select/select.h"

namespace testsupport {

enum class RankingTable { kMain, kHeart, kTime };

enum class RankingBreak {
  kNone,
  kVersion4,          // the version word is 4
  kShortByOne,        // the last byte is missing
  kLongByOne,         // one byte too many
  kUnterminatedName,  // the last entry's name fills all five bytes
  kCarKind12,         // the last entry's car kind is 12
  kRoute16,           // the last entry's route is 16
  kTransmission2,     // the last entry's transmission is 2
};

const char* RankingFileName(RankingTable table);
size_t RankingEntryCount(RankingTable table);  // 125, 125, 500
// The entries of the game's table as it stands in memory, in index order.
std::vector<RankNode> RankingEntries(RankingTable table);
// A file's bytes; `entries` must hold the table's count.
std::vector<uint8_t> RankingFileBytes(RankingTable table, const std::vector<RankNode>& entries,
                                      RankingBreak brk = RankingBreak::kNone);
// Writes the file into `dir` (created when missing). False on failure.
bool WriteRankingFile(const std::string& dir, RankingTable table, const std::vector<RankNode>& entries,
                      RankingBreak brk = RankingBreak::kNone);

}  // namespace testsupport
