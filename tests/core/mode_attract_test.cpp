// Boot and attract modes over a boot tree, a frame at a time: the boot with and without the
// notice, start-up errors, broken boot files, the attract loop's screens, timers, indices and heap
// use, the linked-cabinet record, the entry call and a game start from each attract screen.
#include <gtest/gtest.h>
#include <functional>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "platform/board_root.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "render/morph.h"
#include "render/scene.h"
#include "render/sysD3DDevice8.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "tests/cabinet/cabinet_io_fixture.h"
#include "tests/sprite/sprite_fixture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/link_race.h"
#include "testsupport/temp_dir.h"

#include "tests/core/mode_flow_fixture.h"

namespace {

TEST_F(AttractFlow, FirstBootShowsTheNoticeFor600FramesAndLeavesTheMarkerTheNextBootSkipsIt) {
  Start(0);
  ASSERT_FALSE(testsupport::FileExists(MarkerPath()));
  ASSERT_TRUE(RunUntilScreen(MODE_WARNING));
  ASSERT_TRUE(RunUntilMode(MODE_INFO, 700));
  EXPECT_EQ(Modes(), (std::vector<MainMode>{MODE_SYSTEM, MODE_WARNING, MODE_INFO}));
  EXPECT_EQ(visits_[1].screen_frames, 600);
  EXPECT_TRUE(testsupport::FileExists(MarkerPath()));

  Reboot();
  ASSERT_TRUE(RunUntilMode(MODE_INFO, 500));
  EXPECT_EQ(Modes(), (std::vector<MainMode>{MODE_SYSTEM, MODE_INFO}));
}

TEST_F(AttractFlow, OtherCountriesSkipTheNoticeAndCountryOnePutsRatingIntoTheLoop) {
  struct Case {
    int32_t country;
    std::vector<MainMode> modes;
  };
  const Case cases[] = {
      {1, {MODE_SYSTEM, MODE_INFO, MODE_ADVERTISE, MODE_TITLE, MODE_RATING, MODE_ADVERTISE}},
      {2, {MODE_SYSTEM, MODE_INFO, MODE_ADVERTISE, MODE_TITLE, MODE_ADVERTISE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.country);
    if (started_) TearDown(), SetUp();
    Start(c.country);
    ASSERT_TRUE(RunUntil([this] { return VisitOf(MODE_ADVERTISE, 2); }, 5000));
    ASSERT_EQ(Modes(), c.modes);
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    if (c.country == 1) {
      EXPECT_EQ(visits_[4].screen_frames, 180);
    }
  }
}

// A kit that does not start and a kit heap that cannot be made both leave sound not ready: one
// line from the sound system, and the boot ends in ERROR with error 1.
TEST_F(AttractFlow, SoundNotReadyIsReportedOnceAndEndsInErrorForGood) {
  struct Case {
    const char* what;
    void (*fault)();
    const char* line;
  };
  const Case cases[] = {
      {"kit start-up", [] { kitau::FailInitialize(7); }, "criAu_Initialize\\(\\) error 7\n"},
      {"kit heap", [] { kitau::FailHeapCreate(true); }, "criHeap_Create\\(\\) error: [^\n]*\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (started_) TearDown(), SetUp();
    c.fault();
    CabinetCtrl_On();
    testing::internal::CaptureStdout();
    Start(0);
    bool reached = RunUntilMode(MODE_ERROR, 500);
    for (int i = 0; i < 300; ++i) Frame();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reached);
    EXPECT_EQ(sound_started_, 0);
    EXPECT_EQ(IsSoundReady(), 0);
    EXPECT_EQ(GetCurrentMode(), MODE_ERROR);
    for (const std::string& pattern : {std::string(c.line), std::string(R"(System_Ctrl:[0-9]+:SetErrorCode\(1 : Error 08:Sound Card Not Found\.\)\n)")}) {
      std::regex line(pattern);
      EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), line), std::sregex_iterator()), 1)
          << pattern << "\n" << out;
    }
    EXPECT_EQ(GetErrorCode(), 1);
    EXPECT_EQ(CheckEventDestructing(EV_ADV), 0);  // the error message stays (tests/race: opened while booting)
    EXPECT_EQ(strCtl.output_on, 0);  // ERROR switched the drive board off
    EXPECT_EQ(CheckEventOpen(EV_ADV), 2);
    EXPECT_EQ(Modes(), (std::vector<MainMode>{MODE_SYSTEM, MODE_ERROR}));
  }
}

// SYSTEM loads the nine packs; one missing and one corrupt are named once each and left out, and
// the boot goes on to WARNING.
TEST_F(AttractFlow, APackThatCannotLoadIsNamedOnceAndTheBootGoesOn) {
  Start(0);
  std::remove((data_.path() + "/data/VOICE4.csb").c_str());
  std::vector<uint8_t> auth = testsupport::ReadFileBytes(data_.path() + "/data/AUTH.csb");
  auth[auth.size() / 2] ^= 0x55;
  ASSERT_TRUE(testsupport::WriteFileBytes(data_.path() + "/data/AUTH.csb", auth));
  testing::internal::CaptureStdout();
  bool warned = RunUntilMode(MODE_WARNING, 1000);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(warned) << out;
  EXPECT_EQ(Count(out, "sound pack data/VOICE4.csb"), 1u) << out;
  EXPECT_EQ(Count(out, "sound pack data/AUTH.csb"), 1u) << out;
  for (int p = 0; p < kSoundPacks; ++p) EXPECT_EQ(sound::PackLoaded(p), p != 5 && p != 7) << p;
  kitau::ClearPlayLog();
  PrjSndRequest(0x50001);
  PrjSndRequest(0x001204A9);
  Frame();
  // The channels' cues may start (the sound task runs here); no effect does, but one of pack 1.
  auto effect_starts = [] {
    int n = 0;
    for (const kitau::LogEntry& e : kitau::PlayLog())
      for (int32_t slot = 0; slot < 32; ++slot)
        if (sound::EffectPlayer(slot) && e.player == kitau::PlayerNumber(sound::EffectPlayer(slot)))
          n += e.op == kitau::Op::kStart;
    return n;
  };
  EXPECT_EQ(effect_starts(), 0);
  PrjSndRequest(0x10001);
  Frame();
  EXPECT_EQ(effect_starts(), 1);
  EXPECT_EQ(GetErrorCode(), 0);
}

TEST_F(AttractFlow, AnErrorRaisedWhileTheBootWaitsForADeviceEndsInError) {
  struct Case {
    const char* what;
    std::function<void()> wait;  // after the start: keeps SYSTEM waiting at the device
  };
  const Case cases[] = {
      // A drive board answering busy to every reset keeps its start-up going for good.
      {"drive board", [this] { ServeDriveBoards(0, SIM_DRIVE_FAULT_BUSY); }},
      {"motion actuator", [] { ActuatorHeld(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (started_) TearDown(), SetUp();
    Start(0);
    c.wait();
    for (int i = 0; i < 300; ++i) Frame();
    ASSERT_EQ(GetCurrentMode(), MODE_SYSTEM);
    setErrorCode(5, 0);
    ASSERT_TRUE(RunUntilMode(MODE_ERROR, 3));
    for (int i = 0; i < 100; ++i) Frame();
    EXPECT_EQ(Modes(), (std::vector<MainMode>{MODE_SYSTEM, MODE_ERROR}));
  }
}

TEST_F(AttractFlow, MissingFontsAndABrokenNoticeSetAreNamedOnceAndTheBootGoesOn) {
  testsupport::BootTreeOptions tree;
  tree.omit_sprite_sets = {0};
  tree.corrupt_sprite_sets = {19};
  Start(0, tree);
  testing::internal::CaptureStdout();
  bool reached = RunUntilMode(MODE_INFO, 2000);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(reached) << out;
  EXPECT_EQ(Modes(), (std::vector<MainMode>{MODE_SYSTEM, MODE_WARNING, MODE_INFO}));
  EXPECT_EQ(Count(out, "LoadXstsetSprite: set 0 \"data/spr_font_xst.gz\""), 1u) << out;
  EXPECT_EQ(Count(out, "LoadXstsetSprite: set 19 \"data/spr_warning_xst.gz\""), 1u) << out;
}

TEST_F(AttractFlow, OneLoopRunsItsScreensWithTheirTimersAdvancesTheIndicesAndLeaksNothing) {
  ASSERT_TRUE(platform::TouchNoFollow(MarkerPath()));
  Start(0);
  ASSERT_TRUE(RunUntilScreen(MODE_INFO));
  std::vector<CommAdvSync> at_info;
  std::vector<std::vector<uint32_t>> heap_at_info;
  for (int loop = 0; loop < 5; ++loop) {
    SCOPED_TRACE(loop);
    size_t first = visits_.size() - 1;
    CommAdvSync s;
    GetAdvSyncData(&s);
    at_info.push_back(s);
    heap_at_info.push_back(HeapUse());
    // Leave INFO, then run to the next INFO screen.
    ASSERT_TRUE(RunUntilMode(MODE_ADVERTISE, 2000));
    ASSERT_TRUE(RunUntilScreen(MODE_INFO, 20000));
    std::vector<Visit> loop_visits(visits_.begin() + first, visits_.end() - 1);
    // The demos run for their loading and then their own time: step 2's replay kind cycles 3, 0,
    // 1, 2 on this cabinet (versus replays 2750 frames, the player replay the mode's 2700, the
    // ghost replay 4690), step 3's replay the mode's 2700; step 4's versus demo on a single
    // machine ends as soon as its picture (60 frames here) has played.
    const int32_t step2[5] = {2750, 2700, 2750, 4690, 2750};
    const std::vector<Visit> want = {{MODE_INFO, 1, 1262},        {MODE_ADVERTISE, 1, 0},
                                     {MODE_TITLE, 2, 900},        {MODE_ADVERTISE, 2, step2[loop]},
                                     {MODE_ADVERTISE, 3, 2700},   {MODE_ADVERTISE, 4, 61}};
    // A demo loads for as long as its loading pictures play (two of 60 frames on the boot tree).
    const int loading[6] = {0, 0, 0, 125, 125, 0};
    ASSERT_EQ(loop_visits.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(loop_visits[i].mode, want[i].mode);
      EXPECT_EQ(loop_visits[i].adv_mode, want[i].adv_mode);
      EXPECT_GE(loop_visits[i].screen_frames, want[i].screen_frames);
      EXPECT_LE(loop_visits[i].screen_frames, want[i].screen_frames + loading[i]);
    }
    for (int set : {0, 3, 44, 51, 71}) EXPECT_EQ(GetXstset(set)->state, 2) << set;
    for (long set : {44L, 51L, 71L}) EXPECT_NE(GetSprAnimData(set), nullptr) << set;
  }
  // Stage and music twice a loop, loading screen three times; the stage wraps after 9.
  for (size_t i = 1; i < at_info.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at_info[i].stage_idx, (at_info[i - 1].stage_idx + 2) % 10);
    EXPECT_EQ(at_info[i].bgm_idx, (at_info[i - 1].bgm_idx + 2) % 6);
    EXPECT_EQ(at_info[i].load_idx, (at_info[i - 1].load_idx + 3) % 5);
    EXPECT_EQ(heap_at_info[i], heap_at_info[1]);
  }
  CommAdvSync after;
  GetAdvSyncData(&after);
  EXPECT_EQ(after.stage_idx, 0);  // 2, 4, 6, 8, then 0 in the fifth loop
  EXPECT_EQ(at_info[4].stage_idx, 8);
  EXPECT_EQ(GetAdvStage(), 0);
  EXPECT_TRUE(sound::MusicCalled("adxStop 0"));
}

TEST_F(AttractFlow, TitleMusicPlaysOnlyWithAttractSound) {
  ASSERT_TRUE(platform::TouchNoFollow(MarkerPath()));
  for (int32_t sound : {1, 0}) {
    SCOPED_TRACE(sound);
    if (started_) TearDown(), SetUp();
    Start(0);
    px2_config.AtractSound = sound;
    ASSERT_TRUE(RunUntilScreen(MODE_TITLE, 5000));
    ASSERT_TRUE(RunUntilMode(MODE_ADVERTISE, 1000));
    EXPECT_EQ(sound::MusicCalled("adxPlay 1 18 0"), sound == 1);
    EXPECT_EQ(sound::MusicCalled("adxPlay 0 1 1"), sound == 1);
  }
}

TEST(AttractSync, ARecordFromTheMasterIsAdoptedAndGivenBackByteForByte) {
  const CommAdvSync in = {3, 5, 9, 4, 0};
  SetAdvSyncData(&in);
  EXPECT_EQ(GetAdvMode(), 3);
  EXPECT_EQ(GetAdvBgmKind(), 6);
  EXPECT_EQ(GetAdvStage(), 9);
  EXPECT_EQ(GetAdvLoad(), 4);
  CommAdvSync out;
  std::memset(&out, 0xEE, sizeof out);
  GetAdvSyncData(&out);
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
}

TEST(AttractSync, ARecordWithAValueOutOfRangeChangesNothing) {
  const CommAdvSync good = {2, 1, 3, 2, 1};
  const CommAdvSync bad[] = {
      {0, 0, 0, 0, 0}, {5, 0, 0, 0, 0},   {1, 6, 0, 0, 0}, {1, 0, 15, 0, 0},
      {1, 0, 0, 5, 0}, {1, 0, 0, 0, 4},   {255, 255, 255, 255, 255},
  };
  SetAdvSyncData(&good);
  CommAdvSync before;
  GetAdvSyncData(&before);
  const uint8_t stage = GetAdvStage(), bgm = GetAdvBgmKind(), load = GetAdvLoad();
  for (const CommAdvSync& b : bad) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>{b.adv_mode, b.bgm_idx, b.stage_idx,
                                                          b.load_idx, b.sousa_type}));
    testing::internal::CaptureStdout();
    SetAdvSyncData(&b);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SetAdvSyncData: record out of range"), std::string::npos);
    CommAdvSync after;
    GetAdvSyncData(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(GetAdvStage(), stage);
    EXPECT_EQ(GetAdvBgmKind(), bgm);
    EXPECT_EQ(GetAdvLoad(), load);
  }
}

TEST_F(AttractFlow, ALinkedCabinetsEntryCallOpensEntryUntilItsTimerEnds) {
  ASSERT_TRUE(platform::TouchNoFollow(MarkerPath()));
  Start(0);
  ASSERT_TRUE(RunUntilScreen(MODE_INFO));
  testing::internal::CaptureStdout();
  // Node 1 of two linked cabinets opens an entry with 100 frames left.
  testsupport::LinkRaceScript race(2, 0, {0});
  race.state().up = 1;
  race.Block(1).entry_timer = 100;
  bool entered = RunUntilMode(MODE_ENTRY, 3);
  bool waiting = RunUntil([] { return CheckEventOpen(EV_ENTRY) != 0; }, 100);
  for (int i = 0; i < 50; ++i) Frame();
  bool stayed = GetCurrentMode() == MODE_ENTRY;
  race.Block(1).entry_timer = 0;
  bool back = RunUntilMode(MODE_INFO, 3);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(entered);
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(back);
  EXPECT_NE(std::find(sound::RequestedCodes().begin(), sound::RequestedCodes().end(), 0x60000u),
            sound::RequestedCodes().end());
  EXPECT_EQ(Count(out, "#&# Entry_Init\n"), 1u);
  EXPECT_EQ(Count(out, "#&# Entry_Dest\n"), 1u);
  EXPECT_EQ(CheckEventOpen(EV_ENTRY), 0);
}

// The credit line and the push-start prompt as the player sees them on INFO, drawn through the
// scene passes onto the window: the text in font 5 bottom left, the no-credit prompt (animation
// 51:2, blinking), and after a coin the new count and the enough-credit prompt (51:4).
class AttractPicture : public AttractFlow {
 protected:
  // The background stays black whatever the screen asks for, so the white letters stand out.
  void DrawnFrame() {
    draw_ = true;
    SetBackgroundColor(0xFF000000u);
    Frame();
    glFinish();
    glReadBuffer(GL_BACK);
  }
  // The picture's colour at a design point, each channel within 24 of `argb`'s.
  static bool ColourAt(float x, float y, uint32_t argb) {
    const std::vector<uint8_t> p = spritetest::PixelAt(x, y);
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(p[size_t(c)]) - int(argb >> (16 - 8 * c) & 0xFF)) > 24) return false;
    return true;
  }
  // Frames until the prompt's box shows `argb` (it is hidden 15 frames in 60).
  bool PromptShows(uint32_t argb) {
    for (int i = 0; i < 70; ++i) {
      DrawnFrame();
      if (ColourAt(232, 330, argb) && ColourAt(408, 370, argb)) return true;
    }
    return false;
  }
  // The credit line's pixels: light (text) or not, row by row over its box.
  static std::string CreditLine() {
    std::string bits;
    for (float y = 451; y < 471; y += 1)
      for (float x = 8; x < 8 + 15 * 12; x += 1) bits += spritetest::PixelAt(x, y)[0] > 160 ? '#' : '.';
    return bits;
  }
};

TEST_F(AttractPicture, InfoShowsTheCreditLineAndTheNoCreditPromptAndACoinChangesBoth) {
  ASSERT_TRUE(platform::TouchNoFollow(MarkerPath()));
  Start(0);
  InitSceneControl();
  mxInitMatrix();
  ASSERT_TRUE(RunUntilScreen(MODE_INFO, 500));

  // Quantised as the labels are stored (four bits a channel).
  auto stored = [](uint32_t argb) { return (argb & 0xF0F0F0u) | (argb & 0xF0F0F0u) >> 4; };
  ASSERT_TRUE(PromptShows(stored(testsupport::BootSetColour(51, 2))));
  const std::string before = CreditLine();
  const size_t lit = size_t(std::count(before.begin(), before.end(), '#'));
  EXPECT_GT(lit, 10u * 40u) << "the credit line is not drawn";  // about 50 lit texels a letter
  EXPECT_LT(lit, before.size() / 2) << "the credit line is a block, not letters";

  simJvsBoardInsertCoin(board_, 1, 1);
  ASSERT_TRUE(PromptShows(stored(testsupport::BootSetColour(51, 4))));
  // The prompt leaves the band where the logo screen prints the board ids (from y 396) free.
  int covered = 0;
  for (float y = 396; y < 420; y += 2)
    for (float x = 100; x < 540; x += 2) covered += ColourAt(x, y, stored(testsupport::BootSetColour(51, 4))) ? 1 : 0;
  EXPECT_EQ(covered, 0) << "the prompt covers the board ids' lines";
  const std::string after = CreditLine();
  EXPECT_STREQ(GetCreditString(), "CREDIT(S) 1 ");
  // Only the count's letter changed: the first ten cells are the same.
  const size_t row = 15 * 12, count_cell = 15 * 10;
  size_t same_text = 0, changed_count = 0;
  for (size_t r = 0; r < 20; ++r)
    for (size_t x = 0; x < row; ++x) {
      const bool same = before[r * row + x] == after[r * row + x];
      if (x < count_cell) same_text += same ? 1 : 0;
      else changed_count += same ? 0 : 1;
    }
  EXPECT_EQ(same_text, 20 * count_cell);
  EXPECT_GT(changed_count, 10u);
}

// From INFO's last screen to TITLE's first, as drawn on the window with the background the attract
// screens ask for (white): the title's sets are in place as TITLE begins, so it opens its screen
// within a few frames. (Freed and loaded again, they left some seventy frames of a screen white
// but for the credit line.)
TEST_F(AttractFlow, NoBlankWhiteScreenLiesBetweenInfoAndTheTitle) {
  ASSERT_TRUE(platform::TouchNoFollow(MarkerPath()));
  Start(0);
  InitSceneControl();
  mxInitMatrix();
  ASSERT_TRUE(RunUntilScreen(MODE_INFO, 500));
  ASSERT_TRUE(RunUntilMode(MODE_ADVERTISE, 2000));
  draw_ = true;
  int blank = 0, frames = 0;
  auto blank_frame = [] {
    glFinish();
    glReadBuffer(GL_BACK);
    const std::vector<uint8_t> px = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
    size_t white = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4) white += px[i] > 240 && px[i + 1] > 240 && px[i + 2] > 240;
    return white * 100 > size_t(kScreenWidth) * size_t(kScreenHeight) * 97;
  };
  while (!(GetCurrentMode() == MODE_TITLE && CheckEventOpen(EV_ADV)) && frames < 300) {
    Frame();
    ++frames;
    blank += blank_frame() ? 1 : 0;
  }
  Frame();
  const bool title_blank = blank_frame();
  draw_ = false;
  ASSERT_EQ(GetCurrentMode(), MODE_TITLE);
  EXPECT_FALSE(title_blank) << "the title's screen shows";
  EXPECT_LE(blank, 3) << "blank white frames before the title, of " << frames;
}

class AttractCountry : public AttractFlow, public testing::WithParamInterface<int> {};

// The tree holds the animation sets in the country's directory only: INFO's sets load from there.
TEST_P(AttractCountry, TheBoardsRegionPicksTheCountryAndItsDirectoryAndBootsToInfo) {
  const int region = GetParam();
  ASSERT_TRUE(platform::TouchNoFollow(MarkerPath()));
  Start(region, {}, region);
  EXPECT_EQ(asgGetCountryCode(), region);
  ASSERT_TRUE(RunUntilScreen(MODE_INFO, 500));
  EXPECT_EQ(Modes(), (std::vector<MainMode>{MODE_SYSTEM, MODE_INFO}));
  for (long set : {region ? 33L : 32L, 34L, 50L, 51L, 76L}) {
    EXPECT_EQ(GetXstset(int(set))->state, 2) << set;
    EXPECT_NE(GetSprAnimData(set), nullptr) << set;
  }
}

INSTANTIATE_TEST_SUITE_P(Regions, AttractCountry, testing::Values(0, 1, 2, 3));

class AttractStart : public AttractFlow, public testing::WithParamInterface<MainMode> {};

TEST_P(AttractStart, ACoinAndTheStartButtonLeaveTheScreenForAdvexitAndThenMenu) {
  const MainMode screen = GetParam();
  ASSERT_TRUE(platform::TouchNoFollow(MarkerPath()));
  Start(1);  // country 1: RATING is in the loop
  ASSERT_TRUE(RunUntil(
      [this, screen] {
        return GetCurrentMode() == screen && CheckEventOpen(EV_ADV) &&
               (screen != MODE_ADVERTISE || VisitOf(MODE_ADVERTISE, 2));
      },
      8000));
  // The start switch held first: the game starts in the frame the coin makes the credit (on
  // RATING a coin alone would move on to the next screen).
  board_->sw[0][0] = 0x80;  // player 1's start switch
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(GetCurrentMode(), screen);
  simJvsBoardInsertCoin(board_, 1, 1);
  ASSERT_TRUE(RunUntilMode(MODE_ADVEXIT, 6));
  ASSERT_TRUE(RunUntilMode(MODE_MENU, 2));
  std::vector<MainMode> modes = Modes();
  ASSERT_GE(modes.size(), 3u);
  EXPECT_EQ(modes[modes.size() - 3], screen);
  EXPECT_STREQ(GetCreditString(), "CREDIT(S) 0 ");
}

INSTANTIATE_TEST_SUITE_P(Screens, AttractStart,
                         testing::Values(MODE_INFO, MODE_ADVERTISE, MODE_TITLE, MODE_RATING),
                         [](const testing::TestParamInfo<MainMode>& p) {
                           return std::string(GetModeName(p.param));
                         });

}  // namespace
