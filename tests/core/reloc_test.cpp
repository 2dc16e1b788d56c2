/*
 * Builds a small data file in memory, turns its file offsets into self-relative ones in place, and
 * checks that they can then be followed and that bad ones are refused. MakeFile supplies the bytes
 * and RelocateHead converts the header's fields in a fixed order, stopping at the first failure.
 * One test moves the block through heap compaction after conversion; the others patch single
 * fields. Conversion must run once per loaded block, because a second pass would take converted
 * values for file offsets.
 */
#include "core/reloc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/memory.h"
#include "testsupport/byte_builder.h"

namespace {

// A small file: a header of two offsets (to a name and to a table of three records) and a table of
// two offsets to the records, as loaded data files lay them out.
struct Record {
  int32_t id;
  float value;
};
struct FileHead {
  RelOff<char> name;
  RelOff<Record> records;
  int32_t record_count;
  int32_t table[2];
};
static_assert(sizeof(FileHead) == 20, "file header keeps its size");

std::vector<uint8_t> MakeFile() {
  testsupport::ByteBuilder b;
  // Header fields in order: name at 20, records at 28, count 3, then the table with records 1 and
  // 2 at 36 and 44. The whole file is 28 + 3 * 8 = 52 bytes.
  b.U32(20).U32(28).I32(3).U32(28 + 8).U32(28 + 16);
  b.Str("model01").U8(0);  // offset 20, 8 bytes
  for (int i = 0; i < 3; ++i) b.I32(100 + i).F32(0.5f * i);  // offset 28
  return b.bytes();
}

bool RelocateHead(uint8_t* block, size_t size) {
  FileHead* h = reinterpret_cast<FileHead*>(block);
  if (!RelocateOffset(block, size, &h->name)) return false;
  // A negative count turns into a huge unsigned one here and so cannot fit the block.
  if (!RelocateOffset(block, size, &h->records, static_cast<uint64_t>(h->record_count)))
    return false;
  return RelocateOffsetArray(block, size, h->table, 2, sizeof(Record));
}

TEST(Relocation, RelocatedBlockSurvivesCompaction) {
  hmmInit();
  const std::vector<uint8_t> file = MakeFile();
  void** gap = nullptr;
  void** data = nullptr;
  hmmAlloc(HMM_MAIN, &gap, 4096);
  hmmAlloc(HMM_MAIN, &data, static_cast<int32_t>(file.size()));
  ASSERT_TRUE(gap && data);
  uint8_t* before = static_cast<uint8_t*>(*data);
  std::memcpy(before, file.data(), file.size());
  ASSERT_TRUE(RelocateHead(before, file.size()));

  hmmFreeH(&gap);
  // With the 4096-byte block in front freed, compaction slides the data down. The handle has to be
  // read again afterwards, as `before` is stale.
  hmmGarbInternal(HMM_MAIN);
  uint8_t* after = static_cast<uint8_t*>(*data);
  ASSERT_NE(after, before) << "compaction should have moved the block";

  const FileHead* h = reinterpret_cast<const FileHead*>(after);
  EXPECT_STREQ(h->name.Get(), "model01");
  ASSERT_EQ(h->record_count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(h->records[i].id, 100 + i);
    EXPECT_FLOAT_EQ(h->records[i].value, 0.5f * i);
  }
  const RelOff<Record>* table = reinterpret_cast<const RelOff<Record>*>(h->table);
  EXPECT_EQ(table[0]->id, 101);
  EXPECT_EQ(table[1]->id, 102);
  // The pointers all lie inside the moved block.
  EXPECT_GE(reinterpret_cast<const uint8_t*>(h->name.Get()), after);
  EXPECT_LT(reinterpret_cast<const uint8_t*>(&h->records[2]), after + file.size());
  hmmFreeH(&data);
}

TEST(Relocation, OffsetsOutsideTheBlockAreRefusedAndLeftUnchanged) {
  struct Case {
    const char* what;
    size_t patch_at;
    uint32_t value;
    bool ok;
  } cases[] = {
      {"good file", 0, 20, true},
      {"name past the end", 0, 52, false},
      {"name at the last byte", 0, 51, true},
      {"record count overruns", 8, 4, false},
      {"records start past the end", 4, 0xFFFFFFF0u, false},
      {"table entry past the end", 16, 48, false},
      {"table entry points at itself", 12, 12, false},
      {"zero offset stays null", 0, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = MakeFile();
    std::memcpy(&f[c.patch_at], &c.value, 4);
    std::vector<uint8_t> before = f;
    // Limits follow from the 52 bytes: four records need 28 + 32 = 60, and an entry of 48 needs
    // 56. For 0xFFFFFFF0 a 32-bit sum with the 24 bytes of records would wrap to 8 and seem to
    // fit.
    const bool ok = RelocateHead(f.data(), f.size());
    EXPECT_EQ(ok, c.ok) << c.what;
    if (!ok) {
      // Whatever failed was not written; the fields checked later are untouched too.
      uint32_t v;
      std::memcpy(&v, &f[c.patch_at], 4);
      EXPECT_EQ(v, c.value) << c.what;
    }
  }
  std::vector<uint8_t> f = MakeFile();
  uint32_t zero = 0;
  std::memcpy(&f[0], &zero, 4);
  ASSERT_TRUE(RelocateHead(f.data(), f.size()));
  EXPECT_TRUE(reinterpret_cast<FileHead*>(f.data())->name.IsNull());
  EXPECT_EQ(reinterpret_cast<FileHead*>(f.data())->name.Get(), nullptr);
}

TEST(Relocation, TableOfOffsetsIsAllOrNothing) {
  std::vector<uint8_t> f = MakeFile();
  uint32_t bad = 1000;
  std::memcpy(&f[16], &bad, 4);  // second entry bad, first good
  const std::vector<uint8_t> before = f;
  FileHead* h = reinterpret_cast<FileHead*>(f.data());
  EXPECT_FALSE(RelocateOffsetArray(f.data(), f.size(), h->table, 2, sizeof(Record)));
  // The first entry was good, yet it must be unchanged too: all entries are checked before one is
  // written.
  EXPECT_EQ(f, before);
  // A table that itself runs off the block is refused.
  EXPECT_FALSE(RelocateOffsetArray(f.data(), f.size(), reinterpret_cast<int32_t*>(&f[48]), 2));
}

}  // namespace
