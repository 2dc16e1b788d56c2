// The object-database writer: 43 lists by first character, pairs in the given order ended by id -1,
// names at the offsets the pairs give, packed as a sized gzip file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/gz.h"
#include "testsupport/object_db_writer.h"

using namespace testsupport;

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The pairs of the list of first character `c`, read back with bounds.
std::vector<std::pair<std::string, int32_t>> List(const std::vector<uint8_t>& b, char c) {
  std::vector<std::pair<std::string, int32_t>> out;
  size_t at = U32(b, 4 * size_t(c - '0'));
  for (int guard = 0; guard < 1000 && at + 8 <= b.size(); ++guard, at += 8) {
    int32_t id = int32_t(U32(b, at + 4));
    if (id == -1) return out;
    size_t name = U32(b, at);
    std::string s;
    while (name < b.size() && b[name]) s += char(b[name++]);
    out.push_back({s, id});
  }
  ADD_FAILURE() << "list of '" << c << "' has no end";
  return out;
}

}  // namespace

TEST(XmtObjectDb, ListsByFirstCharacterInTheGivenOrder) {
  const std::vector<std::pair<std::string, int32_t>> entries = {
      {"ARCH", 0x00570003}, {"9LIVES", 0x00010000}, {"ANGEL", 0x00320001},
      {"ARCH", 0x00580000},                // listed twice: both pairs kept, the first first
      {"Z", 0x01490002},    {"lower", 7},  // cannot be listed
  };
  std::vector<uint8_t> file = BuildObjectDbFile(entries);
  int32_t size = CalcUngzFileSize(file.data(), file.size());
  ASSERT_GT(size, 43 * 4);
  std::vector<uint8_t> db(static_cast<size_t>(size));
  uint32_t got = uint32_t(db.size());
  ASSERT_EQ(DecodeGzipData(db.data(), &got, file.data(), uint32_t(file.size())), 0);
  EXPECT_EQ(db, BuildObjectDb(entries));

  using L = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(List(db, 'A'), (L{{"ARCH", 0x00570003}, {"ANGEL", 0x00320001}, {"ARCH", 0x00580000}}));
  EXPECT_EQ(List(db, '9'), (L{{"9LIVES", 0x00010000}}));
  EXPECT_EQ(List(db, 'Z'), (L{{"Z", 0x01490002}}));
  EXPECT_TRUE(List(db, 'B').empty());
  EXPECT_TRUE(List(db, ':').empty());
  // Every one of the 43 offsets leads to a list inside the file.
  for (int c = 0; c < 43; ++c) EXPECT_LT(U32(db, 4 * size_t(c)) + 8, db.size() + 1);
}
