// The object database: names to model ids through the map and through the per-character lists,
// and files that are missing or point outside themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "platform/kit/adxf.h"
#include "render/xmtset.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/object_db_writer.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

using namespace testsupport;

namespace {

// Fixture that loads the object database from a temporary directory through the real file loader.
// Each test writes its file into dir_, drives Load() and then looks names up. main_free_ ties
// set-up to tear-down: the largest free block of HMM_MAIN must be the same again once the database
// is freed.
class ObjectDb : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::StartLoader(dir_.path());
    FileLoadSetNoTimeLimitBgFlag(1);
    FileLoadRequestCancelAll();
    // Must come before the measurement below, or a database still loaded would be counted into the
    // baseline.
    FreeObjectDataBase();
    main_free_ = hmmMaxFreeSize(HMM_MAIN);
  }
  void TearDown() override {
    FreeObjectDataBase();
    EXPECT_EQ(hmmMaxFreeSize(HMM_MAIN), main_free_);
    FileLoadRequestCancelAll();
    FileLoadSetNoTimeLimitBgFlag(0);
    testsupport::StopLoader();
  }
  // Steps the boot mode's calls until the loader says it is finished; the number of calls.
  int Load() {
    InitLoadObjectDataBase();
    int calls = 0;
    while (calls < 1000) {
      ++calls;
      if (!LoadObjectDataBase()) break;
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
    return calls;
  }

  TempDir dir_;
  uint32_t main_free_ = 0;
};

TEST_F(ObjectDb, NamesGiveTheirIdsThroughTheMapAndTheLists) {
  dir_.Write("data/object_db_bin.gz",
             BuildObjectDbFile({{"CAR_BODY", 0x00050001},
                                {"0_START", 0x00000002},
                                {"CAR_WHEEL", 0x00050002},
                                {"CAR_BODY", 0x00070000},  // listed twice: the first id holds
                                {"Z_LAST", 0x00140003}}));
  EXPECT_LT(Load(), 1000);
  EXPECT_EQ(LoadObjectDataBase(), 0);  // finished: stays finished
  struct Case {
    const char* name;
    int32_t id;
  };
  // "CAR" is only the start of two listed names, so a lookup must compare whole names. The empty
  // name has no first character to pick a list by: its zero byte minus '0' gives -48.
  const Case cases[] = {{"CAR_BODY", 0x00050001}, {"CAR_WHEEL", 0x00050002},
                        {"0_START", 0x00000002},  {"Z_LAST", 0x00140003},
                        {"CAR", -1},              {"NOT_THERE", -1},
                        {"a_lower_case", -1},     {"", -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetObjId_map(c.name), c.id) << c.name;
    EXPECT_EQ(GetObjId(c.name), c.id) << c.name;
  }
  EXPECT_EQ(GetObjId(nullptr), -1);
  EXPECT_EQ(GetObjId_map(nullptr), -1);
}

TEST_F(ObjectDb, MissingOrBrokenFilesLeaveAnEmptyDatabase) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: no file
  };
  std::vector<uint8_t> outside = BuildObjectDb({{"CAR_BODY", 1}});
  uint32_t far = uint32_t(outside.size()) + 64;
  // The file starts with a table of 4-byte list offsets indexed by first character minus '0'; 'C'
  // is slot 19, at byte 76.
  std::memcpy(&outside[('C' - '0') * 4], &far, 4);
  std::vector<uint8_t> unended = BuildObjectDb({{"CAR_BODY", 1}});
  // The name runs to the end of the file without its zero.
  while (!unended.empty() && unended.back() == 0) unended.pop_back();
  std::vector<uint8_t> no_end_pair = BuildObjectDb({{"CAR_BODY", 1}});
  uint32_t list = 0;
  std::memcpy(&list, &no_end_pair[('C' - '0') * 4], 4);
  // A pair takes 8 bytes, so with a single name the end pair follows at list + 8. Overwriting its
  // second word and cutting the file right behind it leaves a search nothing to stop at but the
  // file's size.
  uint32_t end_at = list + 8;
  int32_t not_end = 7;
  std::memcpy(&no_end_pair[end_at + 4], &not_end, 4);
  no_end_pair.resize(end_at + 8);
  const Case cases[] = {
      {"missing", {}},
      {"list outside the file", SizedGzip(outside)},
      {"name without its end", SizedGzip(unended)},
      {"list without its end pair", SizedGzip(no_end_pair)},
      {"shorter than the list table", SizedGzip(std::vector<uint8_t>(40, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The directory is shared by all cases, so the previous case's file has to go first.
    std::remove(dir_.File("data/object_db_bin.gz").c_str());
    if (!c.file.empty()) dir_.Write("data/object_db_bin.gz", c.file);
    testing::internal::CaptureStdout();
    int calls = Load();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(calls, 1000);
    EXPECT_NE(out.find("object_db_bin.gz"), std::string::npos) << out;
    EXPECT_EQ(GetObjId("CAR_BODY"), -1);
    EXPECT_EQ(GetObjId_map("CAR_BODY"), -1);
    // Checked before any FreeObjectDataBase call: a failed load must have given its memory back by
    // itself.
    EXPECT_EQ(hmmMaxFreeSize(HMM_MAIN), main_free_);
  }
}

}  // namespace
