// The partition reader over sparse partition images below a test board root: the 64-bit offset of
// a pass, the extra block, the pass bound for both programs' areas, a chunk larger than the area,
// the end of the partition inside a pass, and no partition at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstring>

#include "testsupport/partition_image.h"
#include "testsupport/temp_dir.h"
#include "tools/gleaner/partition_reader.h"

namespace {

constexpr int64_t kMB = 1048576;

class PartitionReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    savedChunk_ = ReadThreadChunkMB;
    savedArea_ = ReadThreadAreaMB;
    std::memset(&arg_, 0, sizeof(arg_));
    arg_.m_fd = -1;
  }
  void TearDown() override {
    if (arg_.m_fd != -1) close(arg_.m_fd);
    ReadThreadChunkMB = savedChunk_;
    ReadThreadAreaMB = savedArea_;
  }
  void Open(int64_t sizeMB, const std::vector<testsupport::PartitionMark>& marks = {}) {
    ASSERT_NE(testsupport::MakeSparsePartition(root_.path(), sizeMB, marks), "");
    arg_.m_fd = OpenPartition();
    ASSERT_NE(arg_.m_fd, -1);
  }
  int64_t Position() const { return lseek64(arg_.m_fd, 0, SEEK_CUR); }

  testsupport::BoardRoot root_;
  READARG arg_;
  int32_t savedChunk_ = 0, savedArea_ = 0;
};

TEST_F(PartitionReaderTest, APassBeyondTwoGigabytesStartsExactlyAtItsChunk) {
  // The last block a pass reads is the one past its chunk: marked, it shows where the pass began.
  const std::vector<uint8_t> mark = {'p', 'a', 's', 's', '2', '1'};
  Open(19000, {{2200 * kMB, mark}, {2200 * kMB - 1024, {'x'}}});
  ReadThreadChunkMB = 100;
  ReadThreadAreaMB = 19000;
  arg_.m_Read_num = 21;
  EXPECT_EQ(ReadThread(&arg_), 0);
  EXPECT_EQ(std::memcmp(arg_.m_ReadBuffer, mark.data(), mark.size()), 0);
  EXPECT_EQ(Position(), 2200 * kMB + 1024);  // the chunk and one block more
  EXPECT_EQ(arg_.m_Read_num, 22);
}

TEST_F(PartitionReaderTest, PassNumbersWrapAtTheAreaDividedByTheChunk) {
  Open(19000);
  struct Case {
    int32_t chunk, area, pass, next;
  };
  const Case cases[] = {
      {100, 19000, 188, 189},
      {100, 19000, 189, 0},   // gleaner_full's default: 190 chunks
      {800, 18000, 21, 0},    // gleaner_show's default: 22 chunks
  };
  for (const Case& c : cases) {
    ReadThreadChunkMB = c.chunk;
    ReadThreadAreaMB = c.area;
    arg_.m_Read_num = c.pass;
    EXPECT_EQ(ReadThread(&arg_), 0);
    EXPECT_EQ(arg_.m_Read_num, c.next) << c.chunk << " " << c.area << " " << c.pass;
    // A pass that meets the end of the partition stops there.
    const int64_t end = std::min<int64_t>((static_cast<int64_t>(c.pass) + 1) * c.chunk * kMB + 1024,
                                          19000 * kMB);
    EXPECT_EQ(Position(), end);
  }
}

TEST_F(PartitionReaderTest, AChunkLargerThanTheAreaReadsFromTheStartEveryPass) {
  // A 5 MB partition read 8 MB at a time: every pass ends at the end of the partition.
  Open(5, {{0, {'s'}}, {5 * kMB - 1024, {'e'}}});
  ReadThreadChunkMB = 8;
  ReadThreadAreaMB = 4;
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(ReadThread(&arg_), 0);
    EXPECT_EQ(arg_.m_Read_num, 0);
    EXPECT_EQ(Position(), 5 * kMB);
    EXPECT_EQ(arg_.m_ReadBuffer[0], 'e');
  }
}

TEST_F(PartitionReaderTest, NoArgumentOrNoPartition) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadThread(nullptr), -1);
  arg_.m_Read_num = 5;
  EXPECT_EQ(OpenPartition(), -1);  // nothing at the partition's place below the root
  EXPECT_EQ(ReadThread(&arg_), -1);
  EXPECT_EQ(arg_.m_Read_num, 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "arg error\nopen error.\n");
}

TEST_F(PartitionReaderTest, AReadErrorEndsThePass) {
  // A directory opens read-only but cannot be read.
  ASSERT_EQ(mkdir((root_.path() + "/dev").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root_.path() + "/dev/hdb3").c_str(), 0755), 0);
  arg_.m_fd = OpenPartition();
  ASSERT_NE(arg_.m_fd, -1);
  ReadThreadChunkMB = 1;
  EXPECT_EQ(ReadThread(&arg_), -1);
  EXPECT_EQ(arg_.m_Read_num, 1);
}

}  // namespace
