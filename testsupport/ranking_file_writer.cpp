/*
 * Turns a ranking table into the bytes of its file: entries are copied out of the game's arrays,
 * may be changed by the caller, and are then written field by field. A requested break touches the
 * last entry, the version word or the finished length.
 */
#include "testsupport/ranking_file_writer.h"

#include <cstring>

#include "testsupport/byte_builder.h"
#include "testsupport/temp_dir.h"

namespace testsupport {
namespace {

const RankNode* TableStart(RankingTable table) {
  switch (table) {
    case RankingTable::kMain: return &rank_node[0][0][0];
    case RankingTable::kHeart: return &rank_quest_node[0][0][0];
    default: return &rank_time_node[0][0][0][0][0];
  }
}

}  // namespace

const char* RankingFileName(RankingTable table) {
  switch (table) {
    case RankingTable::kMain: return "ranking_data.bin";
    case RankingTable::kHeart: return "ranking_quest_data.bin";
    default: return "ranking_time_data.bin";
  }
}

// RankingEntries copies this many from the table's first element, so the counts must not exceed
// the arrays.
size_t RankingEntryCount(RankingTable table) { return table == RankingTable::kTime ? 500 : 125; }

std::vector<RankNode> RankingEntries(RankingTable table) {
  const RankNode* p = TableStart(table);
  return std::vector<RankNode>(p, p + RankingEntryCount(table));
}

std::vector<uint8_t> RankingFileBytes(RankingTable table, const std::vector<RankNode>& entries, RankingBreak brk) {
  std::vector<RankNode> e = entries;
  // Keeps the file at its table's size and gives the breaks below a last entry even when the list
  // is empty.
  e.resize(RankingEntryCount(table));
  RankNode& last = e.back();
  switch (brk) {
    // Five letters leave no room for a terminating NUL.
    case RankingBreak::kUnterminatedName: std::memcpy(last.name, "ABCDE", 5); break;
    case RankingBreak::kCarKind12: last.car_kind = 12; break;
    case RankingBreak::kRoute16: last.route = 16; break;
    case RankingBreak::kTransmission2: last.transmission = 2; break;
    default: break;
  }
  ByteBuilder b;
  b.U32(brk == RankingBreak::kVersion4 ? 4 : 5);
  for (const RankNode& n : e) {
    // Each entry takes 28 bytes, so a main file has 4 + 125 x 28 = 3504.
    b.U32(n.score).U32(n.time).U32(n.car_kind).U32(n.route).I16(n.hearts);
    b.Raw(n.name, 5).U8(n.reserved23).U8(n.transmission).U8(n.assist).Raw(n.reserved26, 2);
  }
  std::vector<uint8_t> bytes = b.bytes();
  if (brk == RankingBreak::kShortByOne) bytes.pop_back();
  if (brk == RankingBreak::kLongByOne) bytes.push_back(0);
  return bytes;
}

bool WriteRankingFile(const std::string& dir, RankingTable table, const std::vector<RankNode>& entries,
                      RankingBreak brk) {
  return WriteFileBytes(dir + "/" + RankingFileName(table), RankingFileBytes(table, entries, brk));
}

}  // namespace testsupport
