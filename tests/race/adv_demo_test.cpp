// The attract demos' own rules, without the mode machine: the replay kind of attract kind 2 by
// cabinet type, the replay kind from another cabinet, the ranking page a finished selection
// picks, the versus demo's ranking, and the attract data set through the file loader with its
// cursor and its broken forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "car/car_work.h"
#include "core/event.h"
#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "chara/chara.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/sample_attract.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"
#include "testsupport/car_work_clear.h"

namespace {

class AdvRules : public ::testing::Test {
 protected:
  void SetUp() override {
    pending::ResetForTest();
    saved_ = px2_config;
  }
  void TearDown() override {
    px2_config = saved_;
    ResetAdvForTest();
    for (tagEVWORK_CAR& car : evwork_car) testsupport::ClearCarWork(car);
  }
  PX2_CONFIG saved_;
};

TEST_F(AdvRules, TheReplayKindAlternatesOnCabinetTypesZeroAndOneAndCyclesOnOthers) {
  struct Case {
    int32_t cabinet;
    std::vector<int32_t> kinds;
  };
  const Case cases[] = {{0, {0, 2, 0, 2}}, {1, {0, 2, 0, 2}}, {2, {3, 0, 1, 2}}, {3, {3, 0, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cabinet);
    ResetAdvForTest();
    ASSERT_EQ(GetAdvSousaType(), 2);
    px2_config.CabinetType = c.cabinet;
    for (int32_t want : c.kinds) {
      Adv02_Init(nullptr);
      EXPECT_EQ(GetAdvSousaType(), want);
      const bool versus = want == 1 || want == 3;
      EXPECT_EQ(GetGameMode(), versus ? 3 : 0);
      EXPECT_EQ(GetWarpDestStage(), versus ? 1 : 0);
      EXPECT_EQ(GetAdvDemoViewForTest().progress, 0);
    }
  }
}

// Link play hands the kind over from another cabinet's attract record.
TEST_F(AdvRules, AReplayKindOutsideZeroToThreeKeepsThePresentOne) {
  for (int32_t kind : {0, 1, 2, 3}) {
    SetAdvSousaType(kind);
    EXPECT_EQ(GetAdvSousaType(), kind);
  }
  testing::internal::CaptureStdout();
  for (int32_t kind : {-1, 4, 255, 1 << 20}) {
    SetAdvSousaType(kind);
    EXPECT_EQ(GetAdvSousaType(), 3) << kind;
  }
  EXPECT_NE(testing::internal::GetCapturedStdout().find("SetAdvSousaType: replay kind 4 out of range, 3 kept\n"),
            std::string::npos);
}

// The selection passes its game mode: the ranking page shown next is that mode's first row (time
// attack's is row 2, not the main game's row 0), in both tables; a mode without a page shows row 0.
TEST_F(AdvRules, AFinishedGamesModePicksTheFirstRankingRowOfThatMode) {
  struct Case {
    int32_t continuous;
    int32_t rows;
  };
  for (const Case& c : {Case{0, 12}, Case{1, 14}}) {
    SCOPED_TRACE(c.continuous);
    px2_config.OperationType = 0;
    px2_config.ContinuousMode = c.continuous;
    SetAdvRankingDispRowForTest(13);
    InitAdvRankDispTbl();
    EXPECT_EQ(GetAdvDemoViewForTest().ranking_rows, c.rows);
    EXPECT_EQ(GetAdvRankingDispRow(), c.rows == 14 ? 13 : 0);  // a row past the table starts over
    const int32_t want[4][2] = {{0, 2}, {1, 0}, {2, 1}, {3, 0}};
    for (const auto& w : want) {
      SetAdvSousaType(0);
      SetAdvRankingGameMode(w[0]);
      EXPECT_EQ(GetAdvRankingDispRow(), w[1]) << w[0];
      EXPECT_EQ(GetAdvSousaType(), 2);
    }
  }
}

TEST_F(AdvRules, TheVersusDemoRanksByUnsignedCourseLengthEvery31stFrameAndKeepsSlotOrderOnTies) {
  const uint8_t nodes[4] = {2, 0, 3, 1};
  const uint16_t lengths[4] = {100, 300, 300, 0xFFF0};
  for (int i = 0; i < 4; ++i) {
    evwork_car[i].node = nodes[i];
    evwork_car[i].total_cslen = lengths[i];
  }
  MakeVsDemoRank();
  // Slot 3 (node 1) is furthest on; slots 1 and 2 are level and keep their order.
  const uint8_t first[4] = {1, 0, 3, 2};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(GetAdvDemoViewForTest().vs_rank[r], first[r]) << r;
  EXPECT_EQ(GetVsDemoRank(1), 0);
  EXPECT_EQ(GetVsDemoRank(2), 3);
  EXPECT_EQ(GetVsDemoRank(7), 4);
  evwork_car[0].total_cslen = 0xFFFF;
  for (int f = 0; f < 30; ++f) MakeVsDemoRank();
  EXPECT_EQ(GetVsDemoRank(2), 3);  // the next ranking comes on the 31st frame
  MakeVsDemoRank();
  EXPECT_EQ(GetVsDemoRank(2), 0);
}

// ---------------------------------------------------------------------------------------------
// The attract data set
// ---------------------------------------------------------------------------------------------

class AdvDataSet : public AdvRules {
 protected:
  void SetUp() override {
    AdvRules::SetUp();
    testsupport::StartLoader(dir_.path());
    FileLoadRequestCancelAll();
    // The loader's other servers idle: nothing of theirs is requested.
    InitXmtset();
    InitXstset();
    InitSpraniset();
    InitMotionSystem();
    InitADVDataset();
  }
  void TearDown() override {
    FreeADVDataAll();
    FileLoadRequestCancelAll();
    testsupport::StopLoader();
    AdvRules::TearDown();
  }
  void Write(int index, const std::vector<uint8_t>& bytes) {
    dir_.Write(std::string("data/") + adv_filename[index], std::string(bytes.begin(), bytes.end()));
  }
  // Frames of the file loader until the set's loader is idle again.
  bool Load(int index) {
    if (!LoadADVRequestOpen(index)) return false;
    for (int f = 0; f < 200 && !LoadADVRequestIsDoneAll(); ++f) {
      SetFrameStartCpuTime();  // the loader inflates within the frame's time
      FileLoad_Ctrl(nullptr);
    }
    return LoadADVRequestIsDoneAll() != 0;
  }
  testsupport::TempDir dir_;
};

TEST_F(AdvDataSet, ASetLoadsThroughTheFileLoaderAndTheCursorFollowsTheCarToTheEndMarker) {
  EXPECT_EQ(adv_get_adv_data(), nullptr);  // nothing loaded: the camera receives nothing
  Write(3, testsupport::SizedGzip(testsupport::AdvDataBytes({{0, 100}, {1, 250}, {2, 400}})));
  ASSERT_TRUE(Load(3));
  ASSERT_NE(GetADVData(), nullptr);
  EXPECT_EQ(GetADVDataSize(), 4u * 68u);
  EXPECT_EQ(LoadADVRequestOpen(4), 0);  // a set is held: no second request
  adv_data_init();
  struct Step {
    int16_t len;
    int32_t section, change, end;
  };
  const Step steps[] = {{0, 0, 0, 0},   {100, 0, 0, 0}, {101, 1, 1, 0}, {120, 1, 0, 0},
                        {251, 2, 1, 0}, {300, 2, 0, 0}, {401, 0, 1, 1}, {10, 0, 0, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.len);
    evwork_car[0].place.cslen = s.len;
    adv_data_ctrl();
    EXPECT_EQ(get_adv_data_section(), s.section);
    EXPECT_EQ(get_adv_data_change_len(), s.change);
    EXPECT_EQ(get_adv_data_end(), s.end);
    ASSERT_NE(adv_get_adv_data(), nullptr);
    EXPECT_EQ(adv_get_adv_data()->data[0], uint8_t(s.section));
  }
  FreeADVData();
  EXPECT_EQ(GetADVData(), nullptr);
  EXPECT_EQ(adv_get_adv_data(), nullptr);
  EXPECT_EQ(LoadADVRequestOpen(4), 1);  // idle again: a new request is taken
}

// A list without its end marker ends at the end of the loaded block as if it were marked.
TEST_F(AdvDataSet, AListWithoutItsEndMarkerEndsAtTheBlocksEnd) {
  Write(0, testsupport::SizedGzip(testsupport::AdvDataBytes({{0, 50}, {1, 60}}, false)));
  ASSERT_TRUE(Load(0));
  for (int16_t len : {51, 61}) {
    evwork_car[0].place.cslen = len;
    adv_data_ctrl();
  }
  EXPECT_EQ(get_adv_data_section(), 0);
  EXPECT_EQ(get_adv_data_end(), 1);
  EXPECT_EQ(get_adv_data_change_len(), 1);
}

TEST_F(AdvDataSet, AMissingNotGzipOrShortFileIsRefusedWithOneLineAndTheLoaderIsIdleAgain) {
  struct Case {
    int index;
    std::vector<uint8_t> bytes;  // empty: no file
    std::string line;
  };
  const std::vector<uint8_t> one = testsupport::AdvDataBytes({{0, 10}}, false);
  const Case cases[] = {
      {1, {}, "attract data \"data/adv_2a_bin.gz\" refused: cannot be read\n"},
      {2, one, "attract data \"data/adv_2b_bin.gz\" refused: not a sized gzip file\n"},
      {5, testsupport::SizedGzip(std::vector<uint8_t>(one.begin(), one.begin() + 67)),
       "attract data \"data/adv_3c_bin.gz\" refused: shorter than one section\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    if (!c.bytes.empty()) Write(c.index, c.bytes);
    testing::internal::CaptureStdout();
    const bool idle = Load(c.index);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(idle);
    EXPECT_EQ(GetADVData(), nullptr);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(out.find("refused", out.find("refused") + 1), std::string::npos) << out;
    evwork_car[0].place.cslen = 1000;
    adv_data_ctrl();
    EXPECT_EQ(adv_get_adv_data(), nullptr);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadADVRequestOpen(20), 0);
  EXPECT_EQ(LoadADVRequestOpen(-1), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("LoadADVRequestOpen: attract data 20 out of range\n"), std::string::npos) << out;
  EXPECT_EQ(LoadADVRequestIsDone(), 1);
}

}  // namespace
