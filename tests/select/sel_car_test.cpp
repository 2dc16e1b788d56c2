// The car step frame by frame without the mode machine, its input through the simulated I/O
// board: the colour bar of a single game, the versus colours, marks and requests over link
// doubles, the fixed cars, the light table and its broken files, and the preview target's
// textures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/drive.h"
#include "cabinet/io.h"
#include "car/car_work.h"
#include "core/event.h"
#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "chara/chara.h"
#include "core/build_settings.h"
#include "core/mode.h"
#include "link/link.h"
#include "pending/pending_test.h"
#include "platform/gl/nvgl.h"
#include "platform/kit/adxf.h"
#include "render/dx_light.h"
#include "render/scene.h"
#include "render/xmtset.h"
#include "select/sel_car.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/frame_2d.h"
#include "testsupport/gl_env.h"
#include "testsupport/link_race.h"
#include "testsupport/scnenv_writer.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"
#include "tests/select/sel_step_fixture.h"

using testsupport::Frame2D;
using testsupport::SpraniId;

namespace {

using seltest::Queued;

// ---------------------------------------------------------------------------------------------
// The step over the simulated board
// ---------------------------------------------------------------------------------------------

class SelCar : public testing::Test {
 protected:
  static void SetUpTestSuite() { seltest::OpenSoundEvent(); }
  static void TearDownTestSuite() { seltest::CloseSoundEvent(); }
  void SetUp() override {
    RACER_REQUIRE_GL();
    pending::ResetForTest();
    // An empty data folder: the step's model loads find nothing and end at once.
    testsupport::StartLoader(data_.path());
    FileLoadSetNoTimeLimitBgFlag(1);
    InitXmtset();
    FreeMotionDataAll();  // no motion loading
    saved_ = px2_config;
    saved_drive_ = strCtl;
    ASSERT_TRUE(io_.Start());  // the settings as a fresh board has them
    px2_config.TotalMachine = 1;
    px2_config.VsCarSelect = 1;
    strCtl.boards = 0;
    SetGameMode(1);
    sel_ResetHandleState();
    std::memset(&evwork_sel, 0, sizeof evwork_sel);
    evwork_sel.step_list = gm_ac_sel_tbl;
    evwork_sel.step_id = SEL_CAR;
    evwork_sel.index = 5;
    evwork_sel.car = evwork_sel.mission = evwork_sel.game_mode = evwork_sel.ability = evwork_sel.bgm = -1;
    evwork_sel.course_ver = -1;
    evwork_sel.shortcut_allowed = 1;
    car_sel_color = 0;
    for (int32_t& h : sprani_idx_list) h = -1;
    dispSelCarDelay = kSelCarPreviewDelay;
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    if (open_) Sel_Car_Dest(&evwork_sel);
    EventCloseImmediate(386);
    for (EventID id = 9; id < 33; ++id) EventCloseImmediate(id);
    sprani_delete_all();
    reset_sprite_buffer();
    for (int32_t& h : sprani_idx_list) h = -1;
    FileLoadRequestCancelAll();
    ReadXmtsetCancelAll();
    FreeObjectDataAll();
    testsupport::StopLoader();
    io_.Stop();
    px2_config = saved_;
    strCtl = saved_drive_;
    car_sel_color = 0;
    SetGameMode(1);
    testsupport::SetLinkedEntrantsForTest(1);
    pending::ResetForTest();
  }
  // Controls held from now on; they reach the game in the second frame after (the frames run
  // the step, so a press's edge falls into one of them).
  void Hold(int32_t brake, uint32_t switches = 0, int32_t steer = 0, int32_t accel = 0) {
    io_.SetControls(accel, brake, steer, switches);
    Frame();
    Frame();
  }
  void Frame() {
    testsupport::CabinetIoFrame();
    Sel_Car_Ctrl(&evwork_sel);
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
    for (int i = 0; i < 40 && sound::SndQueueLength() > 0; ++i) FlushSndQueue();
  }
  // Init and the first frames until the list takes input (the model loads find nothing to load:
  // the car sets are not in any folder here).
  void Open() {
    Sel_Car_Init(&evwork_sel);
    open_ = true;
    for (int i = 0; i < 400 && sel_car_disp_mode != 4; ++i) Frame();
    ASSERT_EQ(sel_car_disp_mode, 4);
    // The frame animation is not loaded either: the list takes over at once.
    Frame();
  }
  tagEVWORK_CAR& ShownCar() { return evwork_car[0]; }
  // Steps the wheel right until the list stands on `menu`, then lets it rest until the car there
  // is on show.
  void MoveTo(int8_t menu) {
    while (evwork_sel.cursor < menu) {
      const int8_t from = evwork_sel.cursor;
      Hold(0, 0, 90);
      for (int i = 0; i < 100 && evwork_sel.cursor == from; ++i) Frame();
      Hold(0);
    }
    for (int i = 0; i < 100 && (sel_car_main_mode != 0 || selcur.move != 0.0f); ++i) Frame();
    ASSERT_EQ(evwork_sel.cursor, menu);
    ASSERT_EQ(sel_car_main_mode, 0);
  }
  // Texture names in use among the first few thousand.
  static int LiveTextures() {
    int n = 0;
    for (GLuint name = 1; name < 4096; ++name) n += glIsTexture(name) ? 1 : 0;
    return n;
  }

  PX2_CONFIG saved_{};
  DRIVE_CTRL saved_drive_{};
  testsupport::CabinetIo io_;
  testsupport::TempDir data_;
  bool started_ = false, open_ = false;
};

TEST_F(SelCar, TheBarShowsOnlyWhileTheBrakeIsDownAndTheLeversWalkItsRowsRoundTheTable) {
  struct Case {
    int8_t menu;
    int32_t last_row;
  };
  for (const Case& c : {Case{0, 7}, Case{1, 3}}) {
    SCOPED_TRACE(int(c.menu));
    Open();
    MoveTo(c.menu);
    const float list_at = selcur.pos;
    Hold(100);
    EXPECT_EQ(car_sel_color_bar_flg, 0) << "brake at 100";
    Hold(200);
    EXPECT_EQ(car_sel_color_bar_flg, 1);
    EXPECT_EQ(car_sel_color_flg, 1);
    EXPECT_EQ(car_color_num, 0);
    // A shift-up edge on row 0: the last row, and the car shows its colour in the same frame.
    io_.SetControls(0, 200, 0, SW_SHIFT_UP);
    Frame();
    EXPECT_EQ(car_color_num, 0);
    Frame();
    EXPECT_EQ(car_color_num, c.last_row);
    EXPECT_EQ(ShownCar().colour, car_color_info_tbl[c.menu][c.last_row].model_colour);
    // Held: no further row.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(car_color_num, c.last_row);
    // A shift-down edge on the last row: row 0.
    Hold(200);
    Hold(200, SW_SHIFT_DOWN);
    EXPECT_EQ(car_color_num, 0);
    EXPECT_EQ(ShownCar().colour, car_color_info_tbl[c.menu][0].model_colour);
    // The levers never moved the list, not even when the brake is let go with a lever held.
    Hold(0, SW_SHIFT_DOWN);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(car_sel_color_bar_flg, 0);
    EXPECT_EQ(evwork_sel.cursor, c.menu);
    EXPECT_EQ(selcur.pos, list_at);
    Hold(0);
    Sel_Car_Dest(&evwork_sel);
    open_ = false;
  }
}

TEST_F(SelCar, FinishStoresTheModelColourOfTheBarRow) {
  Open();
  MoveTo(2);
  Hold(200);
  ASSERT_EQ(car_sel_color_bar_flg, 1);
  Hold(200, SW_START);
  ASSERT_NE(evwork_sel.flags & kSelDecided, 0);
  EXPECT_EQ(evwork_sel.car, 2);
  EXPECT_EQ(GetSelCarKind(), 7);
  evwork_sel.entry_nodes = 1;
  evwork_sel.game_mode = 1;
  evwork_sel.bgm = 1;
  testing::internal::CaptureStdout();
  Sel_Finish_Init(&evwork_sel);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(GetSelCarColor(), 5);
}

TEST_F(SelCar, TheAcceleratorDecidesTheCarUnderTheCursorWithItsVoiceAndTheStepHandsOverToMission) {
  Open();
  Hold(0, 0, 0, 255);
  ASSERT_NE(evwork_sel.flags & kSelDecided, 0);
  EXPECT_EQ(evwork_sel.car, 0);
  EXPECT_EQ(evwork_sel.colour, 1);
  EXPECT_TRUE(Queued(0x60004));  // voice entry 1
  EXPECT_TRUE(Queued(0x10034));
  // The decision animation is not loaded here: the hand-over follows in the next frame.
  Frame();
  EXPECT_NE(evwork_sel.flags & kSelHandOver, 0);
  EXPECT_EQ(evwork_sel.index, 6);
  EXPECT_EQ(CheckEventOpen(9), 0);
}

// ---------------------------------------------------------------------------------------------
// Versus
// ---------------------------------------------------------------------------------------------

TEST_F(SelCar, LinkIdFourChoosingTheSecondCarShowsAndStoresColourFive) {
  testsupport::LinkRaceScript race(4, 3, {0, 1, 2, 3});
  SetGameMode(3);
  evwork_sel.game_mode = 3;
  car_sel_color = 4;
  Open();
  EXPECT_EQ(evwork_sel.entry_nodes, 4);
  MoveTo(1);
  EXPECT_EQ(pre_car_model_kind, 5);
  EXPECT_EQ(pre_car_model_color, 5);
  EXPECT_EQ(car_sel_color_bar_flg, 0);
  Hold(0, SW_START);
  ASSERT_NE(evwork_sel.flags & kSelDecided, 0);
  evwork_sel.bgm = 1;
  testing::internal::CaptureStdout();
  Sel_Finish_Init(&evwork_sel);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(GetSelCarKind(), 5);
  EXPECT_EQ(GetSelCarColor(), 5);
}

TEST_F(SelCar, OtherEntrantsMarksStandUnderTheirCarsAndOnlyForNodesAndKindsThatFit) {
  // This cabinet is node 1; the others are nodes 0, 2 and 3.
  testsupport::LinkRaceScript race(4, 1, {0, 1, 2, 3});
  SetGameMode(3);
  evwork_sel.game_mode = 3;
  car_sel_color = 2;
  Open();
  struct Case {
    int8_t kinds[4];
    std::vector<std::pair<float, int32_t>> marks;  // x and frame (node id), y is 385
  };
  const Case cases[] = {
      // Kind 7 stands at menu position 2, kind 5 at 1; node 2 has node 0 before it, node 3 two.
      {{7, 0, 5, 7}, {{35 + 57 * 2, 0}, {35 + 57 * 1 + 19, 2}, {35 + 57 * 2 + 38, 3}}},
      // Kinds outside 0 to 9 stand at position 0.
      {{12, 0, -3, 9}, {{35, 0}, {35 + 19, 2}, {35 + 57 * 9 + 38, 3}}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) race.matching().sel[i][1] = uint8_t(c.kinds[i]);
    Frame2D out;
    out.Begin();
    Frame();
    out.Capture();
    std::vector<std::pair<float, int32_t>> got;
    for (const testsupport::Drawn2D& d : out.Of(SpraniId(46, 86))) {
      EXPECT_EQ(d.y, 385.0f);
      got.push_back({d.x, d.frame});
    }
    EXPECT_EQ(got, c.marks);
    EXPECT_EQ(out.Of(SpraniId(44, 228)).size(), 1u) << "the linked list frame";
  }
  // A node id outside 0 to 3 draws no mark.
  race.ctx().link.entrant_node[2] = 7;
  Frame2D out;
  out.Begin();
  Frame();
  out.Capture();
  EXPECT_EQ(out.Of(SpraniId(46, 86)).size(), 2u);
}

TEST_F(SelCar, ALeverWithTheBrakeAsksForPlayerOnlyAndWithTheViewButtonForNoHandicapOnce) {
  testsupport::LinkRaceScript race(2, 0, {0, 1});
  SetGameMode(3);
  evwork_sel.game_mode = 3;
  car_sel_color = 1;
  Open();
  SetPlayerOnlyMode(0);
  SetNoHandiMode(0);
  Hold(200, SW_SHIFT_UP);
  EXPECT_EQ(GetPlayerOnlyMode(), 1);
  EXPECT_EQ(GetNoHandiMode(), 0);
  EXPECT_EQ(evwork_sel.player_only_asked, 1);
  SetPlayerOnlyMode(0);  // asked once: held on, it is not asked again
  Hold(0, SW_SHIFT_DOWN | SW_VIEW_CHANGE);
  EXPECT_EQ(GetNoHandiMode(), 1);
  EXPECT_EQ(evwork_sel.no_handi_asked, 1);
  SetNoHandiMode(0);
  Hold(200, SW_SHIFT_UP | SW_VIEW_CHANGE);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(GetPlayerOnlyMode(), 0);
  EXPECT_EQ(GetNoHandiMode(), 0);
  EXPECT_EQ(car_sel_color_bar_flg, 0) << "no bar with two entrants";
}

// ---------------------------------------------------------------------------------------------
// Fixed cars
// ---------------------------------------------------------------------------------------------

TEST(SelFixedCars, ColourRowsFollowThePreferencesAndUnknownKindsAreRefused) {
  struct Case {
    std::vector<int32_t> kinds;
    std::vector<int32_t> menus, rows;
    bool refused;
  };
  const Case cases[] = {
      {{0, 1, 7, 3, -1}, {0, 7, 2, 6}, {0, 0, 3, 3}, false},
      {{0, 0, -1}, {0, 0}, {0, 1}, false},
      {{12, -1}, {0}, {0}, true},
      // Kinds without a preference row take their table's first colour no one took before.
      {{5, 5, -1}, {1, 1}, {0, 1}, false},
      {{2, 0, -1}, {5, 0}, {0, 1}, false},  // kind 2's red comes first: kind 0 takes yellow
      // Four of one car: the fourth finds all of its preferences taken and keeps its row.
      {{0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 7, 4}, false},
  };
  for (const Case& c : cases) {
    for (sel_fixed_car_t& f : fixedCarInfo) f = {-9, 0};
    testing::internal::CaptureStdout();
    Sel_SetFixedCarTbl(c.kinds.data());
    const std::string out = testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < c.menus.size(); ++i) {
      EXPECT_EQ(fixedCarInfo[i].menu_id, c.menus[i]) << i;
      EXPECT_EQ(fixedCarInfo[i].colour_row, c.rows[i]) << i;
    }
    if (c.refused) {
      EXPECT_EQ(out, "Sel_SetFixedCarTbl: entrant 0 reports car kind 12, which is no car; menu id 0 taken\n");
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

TEST_F(SelCar, SetFixedCarFixesThisCabinetsRowOnlyInAVersusRaceWithoutCarSelect) {
  testsupport::LinkRaceScript race(2, 1, {0, 1});
  const int32_t kinds[] = {0, 7, -1};
  Sel_SetFixedCarTbl(kinds);  // entrant 2 (link id 2): menu id 2, colour row 3
  struct Case {
    const char* what;
    game_mode_t mode;
    uint8_t car_select;
    int32_t row;
    int32_t result;
  };
  const Case cases[] = {{"single game", 1, 0, 0, 0},
                        {"versus with car select", 3, 1, 2, 0},
                        {"no colour row", 3, 0, 0, 0},
                        {"versus without car select", 3, 0, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetGameMode(c.mode);
    px2_config.VsCarSelect = c.car_select;
    car_sel_color = c.row;
    evwork_sel.cursor = 0;
    evwork_sel.car = -1;
    SetSelCarKind(-1);
    SetSelCarEndFlag(0);
    EXPECT_EQ(SetFixedCar(&evwork_sel), c.result);
    if (!c.result) {
      EXPECT_EQ(evwork_sel.car, -1);
      EXPECT_EQ(GetSelCarKind(), -1);
      continue;
    }
    EXPECT_EQ(evwork_sel.cursor, 2);
    EXPECT_EQ(evwork_sel.car, 2);
    EXPECT_EQ(car_color_num, 3);
    EXPECT_EQ(car_sel_color_flg, 1);
    EXPECT_EQ(evwork_sel.colour, 2);
    EXPECT_EQ(GetSelCarKind(), 7);
    EXPECT_EQ(race.ctx().link.v.sel_car_end, 1);
  }
}

// ---------------------------------------------------------------------------------------------
// The light table
// ---------------------------------------------------------------------------------------------

class SelCarLight : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(sel_car_lgt, 0x11, sizeof sel_car_lgt);
    sel_CarLightDefault();
  }
  static float Word(int record, int w) {
    float f;
    std::memcpy(&f, reinterpret_cast<const uint8_t*>(&sel_car_lgt[record]) + 4 * w, 4);
    return f;
  }
  // `n` sun records, record i with intensity i + 1 (the last setting word).
  static std::vector<uint8_t> Records(int n) {
    std::vector<testsupport::SunRecordDesc> lists[3];
    for (int i = 0; i < n; ++i) {
      testsupport::SunRecordDesc r;
      r.start_cslen = uint16_t(i);
      r.end_cslen = uint16_t(i + 1);
      r.start.intensity = float(i + 1);
      lists[0].push_back(r);
    }
    const std::vector<uint8_t> table = testsupport::BuildSunTable(lists);
    // The table file begins with three list offsets: the records follow them.
    return std::vector<uint8_t>(table.begin() + 12, table.begin() + 12 + 176 * size_t(n));
  }
  std::string Read(const std::string& path, int32_t* taken) {
    testing::internal::CaptureStdout();
    *taken = sel_CarLightRead(path.c_str());
    return testing::internal::GetCapturedStdout();
  }
  testsupport::TempDir dir_;
};

TEST_F(SelCarLight, AMissingFileLeavesTheDefaultFirstRecord) {
  int32_t taken = 0;
  EXPECT_EQ(Read(dir_.File("none.tgt"), &taken), "");
  EXPECT_EQ(taken, -1);
  const float want[32] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -45, -45, 0, 0,
                          1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -45, -45, 0, 0};
  for (int w = 12; w <= 43; ++w) EXPECT_EQ(Word(0, w), want[w - 12]) << w;
  // Records beyond the first are not touched.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&sel_car_lgt[1])[0], 0x11);
}

TEST_F(SelCarLight, OnlyWholeFiniteRecordsOfAPlainFileAreTaken) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t taken;
    std::vector<float> intensities;  // of records 0, 1, 2 afterwards (-1: kept as it was)
    std::string line;
  };
  std::vector<uint8_t> half = Records(3);
  half.resize(176 * 2 + 88);
  std::vector<uint8_t> nan = Records(3);
  const float bad = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(nan.data() + 176 + 4 * 15, &bad, 4);
  const std::string file = dir_.File("sel_dl_edit0.tgt");
  const Case cases[] = {
      {"two and a half records", half, 2, {1, 2},
       "Sel_Car: " + file + " ends with 88 bytes of a record; they are not taken\n"},
      {"a NaN in record 1", nan, 2, {1, -1, 3},
       "Sel_Car: " + file + " record 1 holds a number that is not finite; the record is kept\n"},
      {"130 records", Records(130), 128, {1, 2, 3}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    dir_.Write("sel_dl_edit0.tgt", std::string(c.bytes.begin(), c.bytes.end()));
    int32_t taken = 0;
    EXPECT_EQ(Read(file, &taken), c.line);
    EXPECT_EQ(taken, c.taken);
    for (size_t r = 0; r < c.intensities.size(); ++r) {
      if (c.intensities[r] < 0) {
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&sel_car_lgt[r])[8], 0x11) << r;
      } else {
        EXPECT_EQ(Word(int(r), 12 + 15), c.intensities[r]) << r;
      }
    }
    if (c.taken == 2 && c.intensities.size() == 2) {
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(&sel_car_lgt[2])[8], 0x11) << "the half record";
    }
    if (c.taken == 128) {
      EXPECT_EQ(Word(127, 27), 128.0f);
    }
  }
}

TEST_F(SelCarLight, ADirectoryOrAPipeNamedLikeTheFileIsIgnoredWithALine) {
  const std::string as_dir = dir_.File("dir.tgt");
  ASSERT_EQ(mkdir(as_dir.c_str(), 0755), 0);
  const std::string as_pipe = dir_.File("pipe.tgt");
  ASSERT_EQ(mkfifo(as_pipe.c_str(), 0644), 0);  // nobody writes: a blocking read would hang
  for (const std::string& path : {as_dir, as_pipe}) {
    int32_t taken = 0;
    EXPECT_EQ(Read(path, &taken), "Sel_Car: " + path + " is not a plain file; it is ignored\n");
    EXPECT_EQ(taken, -1);
    EXPECT_EQ(Word(0, 12), 1.0f);
  }
}

// ---------------------------------------------------------------------------------------------
// The preview target
// ---------------------------------------------------------------------------------------------

TEST_F(SelCar, TheTargetLivesFromInitToDestAndTheSunTablesPointAtTheLightTable) {
  const int before = LiveTextures();
  Sel_Car_Init(&evwork_sel);
  open_ = true;
  const uint32_t colour = sel_CarPreviewColour(), depth = sel_CarPreviewDepth();
  ASSERT_NE(colour, 0u);
  ASSERT_NE(depth, 0u);
  EXPECT_TRUE(glIsTexture(colour));
  EXPECT_TRUE(glIsTexture(depth));
  GLint w = 0, h = 0;
  glBindTexture(GL_TEXTURE_2D, colour);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(w, kScreenWidth);
  EXPECT_EQ(h, kScreenHeight);
  for (SceneID pass = 2; pass <= 6; ++pass) {
    EXPECT_EQ(GetSceneManage(pass)->colour, colour) << pass;
    EXPECT_EQ(GetSceneManage(pass)->depth, depth) << pass;
  }
  EXPECT_EQ(GetSceneManage(6)->filter, &Sel_Car_Anti_Exec);
  EXPECT_EQ(*GetScnSunTblAdr(1), sel_car_lgt);
  EXPECT_EQ(*GetScnSunTblAdr(2), sel_car_lgt);
  // Outside the SELECTOR mode the filter queues nothing.
  EXPECT_EQ(sel_CarPreviewShown(), 0);

  Sel_Car_Dest(&evwork_sel);
  open_ = false;
  EXPECT_FALSE(glIsTexture(colour));
  EXPECT_FALSE(glIsTexture(depth));
  for (SceneID pass = 2; pass <= 6; ++pass) EXPECT_EQ(GetSceneManage(pass)->colour, 0u) << pass;
  EXPECT_EQ(GetSceneManage(6)->filter, nullptr);
  EXPECT_EQ(sel_CarPreviewColour(), 0u);
  EXPECT_EQ(LiveTextures(), before);
}

}  // namespace
