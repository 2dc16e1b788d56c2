// The game's test programs in this process: the time split, the movie test's picture and its
// failure path, the teapot's keys and turn, the placeholders' ends, and the sprite-animation
// browser over the boot tree's sets, driven through the simulated cabinet's switches.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "cabinet/io.h"
#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "debug/debug_font.h"
#include "debug/test_programs.h"
#include "platform/kit/adxf.h"
#include "platform/kit/adxt.h"
#include "platform/kit/cri_audio.h"
#include "platform/kit/mwply.h"
#include "render/dx_matrix.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/boot_tree.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/gl_env.h"
#include "testsupport/movie_writer.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

namespace {

// ---- time split ----------------------------------------------------------------------------------

TEST(UsrSfcnt2time, SplitsAFrameCountIntoHoursMinutesSecondsAndHundredths) {
  struct Case {
    float rate;
    int32_t count;
    int32_t h, m, s, hs;
  };
  const Case cases[] = {
      {60.0f, 216000, 1, 0, 0, 0},        // one hour exactly
      {29.97f, 1, 0, 0, 0, 3},            // 3.34 hundredths, truncated
      {60.0f, 223410, 1, 2, 3, 50},       // 3723.5 s
      {30.0f, 0, 0, 0, 0, 0},
      {0.0f, 216000, 0, 0, 0, 0},         // no rate: zeros rather than a division by zero
      {-60.0f, 216000, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t h = -1, m = -1, s = -1, hs = -1;
    UsrSfcnt2time(c.rate, c.count, &h, &m, &s, &hs);
    EXPECT_EQ(h, c.h) << c.rate << " " << c.count;
    EXPECT_EQ(m, c.m) << c.rate << " " << c.count;
    EXPECT_EQ(s, c.s) << c.rate << " " << c.count;
    EXPECT_EQ(hs, c.hs) << c.rate << " " << c.count;
  }
}

TEST(ApAdxErrFunc, PrintsTheMessageOnALineOfItsOwn) {
  testing::internal::CaptureStdout();
  ap_adx_err_func(nullptr, "adx error");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nadx error\n");
}

// ---- movie test ------------------------------------------------------------------------------------

TEST(WdTest, TestPictureIsACheckerOfEightPixelSquares) {
  RACER_REQUIRE_GL();
  initTexture();
  auto white = [](int x, int y) {
    const uint8_t* p = &g_pixels[(size_t(y) * kWdPictureW + x) * 4];
    return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
  };
  auto black = [](int x, int y) {
    const uint8_t* p = &g_pixels[(size_t(y) * kWdPictureW + x) * 4];
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255;
  };
  EXPECT_TRUE(white(8, 0));
  EXPECT_TRUE(white(0, 8));
  EXPECT_TRUE(black(0, 0));
  EXPECT_TRUE(black(8, 8));
  EXPECT_TRUE(white(799, 599));  // 799 AND 8 set, 599 AND 8 clear
  EXPECT_TRUE(black(15, 15));
  EXPECT_NE(g_texname, 0u);
  GLint w = 0, h = 0;
  glBindTexture(GL_TEXTURE_2D, g_texname);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  EXPECT_EQ(w, kWdPictureW);
  EXPECT_EQ(h, kWdPictureH);
  GLint wrap = 0, filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(wrap, GL_REPEAT);
  EXPECT_EQ(filter, GL_NEAREST);
  wd_test_exit();  // gives the texture back (the kit is not up: nothing else to do)
  EXPECT_EQ(g_texname, 0u);
}

TEST(WdTest, WithoutAPlayerInitAnswers1ShutsTheKitDownAndExitIsSafeTwice) {
  hmmInit();
  const uint32_t free_before = hmmMaxFreeSize(HMM_MAIN);
  ADXLINUX_SetupFileSystem(nullptr);
  ADXM_SetupFramework(0, nullptr);
  ADXLINUX_SetupSound(nullptr);
  const MwsfdInitSfdPrm kit = {59.94f, 1, 1, 0};
  mwPlyInitSfdFx(&kit);
  kitmv::FailCreate(true);
  EXPECT_EQ(wd_test_init(), 1);
  kitmv::FailCreate(false);
  EXPECT_EQ(testprog::Wd().handle, nullptr);
  EXPECT_EQ(testprog::Wd().work, nullptr);
  EXPECT_EQ(cprm.work, nullptr);
  EXPECT_EQ(hmmMaxFreeSize(HMM_MAIN), free_before);  // the work buffer went back
  // The kit is down: a player can no longer be made.
  std::vector<uint8_t> work(size_t(mwPlyCalcWorkCprmSfd(&cprm)));
  MwsfdCrePrm prm = cprm;
  prm.work = work.data();
  prm.wksize = int32_t(work.size());
  EXPECT_EQ(mwPlyCreateSofdec(&prm), nullptr);
  // A harness that still calls exit, and the game's shut-down after it, meet parts already down.
  EXPECT_EQ(wd_test_exit(), 0);
  EXPECT_EQ(wd_test_exit(), 0);
  mwPlyFinishSfdFx();
  ADXM_ShutdownFramework();
  ADXLINUX_ShutdownFileSystem();
  EXPECT_EQ(kitmv::PlayerCount(), 0);
}

// A player allowed larger frames than the 800 x 600 picture (the test's own record allows 640 x
// 480): the conversion is told the picture's size, so the frame is cut to it and nothing is
// written past the picture (the address sanitizer watches the array's end).
TEST(WdTest, AFrameLargerThanThePictureIsCutToIt) {
  RACER_REQUIRE_GL();
  testsupport::TempDir dir;
  testsupport::MovieSpec m;
  m.width = 1024;
  m.height = 640;
  m.fps = 30;
  m.seconds = 0.2;
  m.colours = {0xFF0000};
  m.name = "big";
  const std::vector<uint8_t> bytes = testsupport::WriteMovie(m);
  ASSERT_FALSE(bytes.empty());
  dir.Write(sfd_name[0], bytes);
  kitfs::SetRootDir(dir.path());
  kitfs::SetSyncMode(true);
  kitau::SetFrameClock(true);
  hmmInit();
  ADXLINUX_SetupFileSystem(nullptr);
  ADXM_SetupFramework(0, nullptr);
  const MwsfdInitSfdPrm kit = {59.94f, 1, 1, 0};
  mwPlyInitSfdFx(&kit);
  const MwsfdCrePrm saved = cprm;
  cprm.max_width = 1024;
  cprm.max_height = 640;
  std::memset(g_pixels, 0, sizeof g_pixels);
  ASSERT_EQ(wd_test_init(), 0);
  auto red = [](const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; };
  bool shown = false;
  for (int f = 0; f < 30 && !shown; ++f) {
    ADXM_ExecMain();
    EXPECT_EQ(wd_test_main(), 0);
    shown = red(&g_pixels[0]);
  }
  EXPECT_TRUE(shown);
  // The picture's last pixel holds the frame (its top row, right of the name), not the test picture.
  EXPECT_TRUE(red(&g_pixels[sizeof g_pixels - 4]));
  wd_test_exit();
  cprm = saved;
  kitau::SetFrameClock(false);
  testsupport::StopLoader();
}

// Down steps through the first three movies; a movie's end moves on through all four.
TEST(WdTest, DownCyclesThreeMoviesAndTheEndOfOneRunsThroughAllFour) {
  RACER_REQUIRE_GL();
  testsupport::TempDir dir;
  for (int i = 0; i < kWdMovies; ++i) {
    testsupport::MovieSpec m;
    m.width = 64;
    m.height = 48;
    m.fps = 30;
    m.seconds = 0.2;  // 6 frames: "ended" some 13 services after its start
    m.colours = {0x202020u + 0x400000u * uint32_t(i)};
    m.name = "m" + std::to_string(i);
    const std::vector<uint8_t> bytes = testsupport::WriteMovie(m);
    ASSERT_FALSE(bytes.empty());
    dir.Write(sfd_name[i], bytes);
  }
  testsupport::CabinetIo io;
  ASSERT_TRUE(io.Start(1, false));
  kitfs::SetRootDir(dir.path());
  kitfs::SetSyncMode(true);
  kitau::SetFrameClock(true);
  hmmInit();
  ADXLINUX_SetupFileSystem(nullptr);
  ADXM_SetupFramework(0, nullptr);
  const MwsfdInitSfdPrm kit = {59.94f, 1, 1, 0};
  mwPlyInitSfdFx(&kit);
  ASSERT_EQ(wd_test_init(), 0);
  auto frame = [&io](uint32_t sw) {
    io.SetControls(0, 0, 0, sw);
    testsupport::CabinetIoSettle();
    ADXM_ExecMain();
    EXPECT_EQ(wd_test_main(), 0);
  };
  std::vector<int32_t> stepped;
  for (int i = 0; i < 4; ++i) {
    frame(SW_P1_DOWN);
    stepped.push_back(testprog::Wd().index);
    frame(0);
  }
  EXPECT_EQ(stepped, (std::vector<int32_t>{1, 2, 0, 1}));
  // Left alone, each movie plays to its end and the next one starts: 1, 2, 3, 0, 1.
  std::vector<int32_t> played = {testprog::Wd().index};
  for (int f = 0; f < 200 && played.size() < 5; ++f) {
    frame(0);
    if (testprog::Wd().index != played.back()) played.push_back(testprog::Wd().index);
  }
  EXPECT_EQ(played, (std::vector<int32_t>{1, 2, 3, 0, 1}));
  wd_test_exit();
  io.Stop();
  kitau::SetFrameClock(false);
  testsupport::StopLoader();
}

// ---- teapot --------------------------------------------------------------------------------------

TEST(TestTemplete, TurnsFiveDegreesAFrameAndEndsOnQ) {
  RACER_REQUIRE_GL();
  ASSERT_EQ(testTemplete_init(), 0);
  const float a0 = testprog::TempleteAngle();
  EXPECT_EQ(testTemplete_main(), 0);
  EXPECT_EQ(testTemplete_main(), 0);
  float turned = testprog::TempleteAngle() - a0;
  if (turned < 0) turned += 360.0f;
  EXPECT_FLOAT_EQ(turned, 10.0f);
  testprog::TempleteKeyboard('x', 0, 0);
  EXPECT_EQ(testTemplete_main(), 0);
  testprog::TempleteKeyboard('q', 0, 0);
  EXPECT_NE(testTemplete_main(), 0);
  EXPECT_EQ(testTemplete_exit(), 0);
  // A key that still reaches the callback after the end does nothing to the next run.
  testprog::TempleteKeyboard('q', 0, 0);
  ASSERT_EQ(testTemplete_init(), 0);
  EXPECT_EQ(testTemplete_main(), 0);
  testTemplete_exit();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---- placeholders --------------------------------------------------------------------------------

struct Placeholder {
  const char* name;
  int (*init)();
  int (*main)();
  int (*exit)();
};
const Placeholder kPlaceholders[] = {
    {"in_test", in_test_init, in_test_main, in_test_exit}, {"iw_test", iw_test_init, iw_test_main, iw_test_exit},
    {"kb_test", kb_test_init, kb_test_main, kb_test_exit}, {"my_test", my_test_init, my_test_main, my_test_exit},
    {"nt_test", nt_test_init, nt_test_main, nt_test_exit}, {"us_test", us_test_init, us_test_main, us_test_exit},
};

TEST(Placeholders, EndOnlyInTheFramePush7GoesDown) {
  testsupport::CabinetIo io;
  ASSERT_TRUE(io.Start(1, false));
  // Frames in which push 7 is held, and the frame each test must answer non-zero in.
  struct Case {
    int first, last;  // held
  };
  const Case presses[] = {{3, 3}, {5, 12}, {0, 0}};
  for (const Placeholder& t : kPlaceholders) {
    for (const Case& c : presses) {
      ASSERT_EQ(t.init(), 0) << t.name;
      std::vector<int> answered;
      for (int f = 0; f < 16; ++f) {
        io.SetControls(0, 0, 0, f >= c.first && f <= c.last ? uint32_t(SW_P1_PUSH7) : 0u);
        testsupport::CabinetIoSettle();
        if (t.main() != 0) answered.push_back(f);
      }
      EXPECT_EQ(answered, std::vector<int>{c.first}) << t.name << " held " << c.first << "-" << c.last;
      EXPECT_EQ(t.exit(), 0) << t.name;
      io.SetControls(0, 0, 0, 0);
      testsupport::CabinetIoSettle();
    }
  }
}

TEST(Placeholders, KbTestSwitchesTheOverlaysFormattedEntryOn) {
  debug_fontInit();
  _debug_printf(1, 1, 0xFFFFFFFF, "%s", "before");
  EXPECT_EQ(dispFontMng.count, 0u);
  ASSERT_EQ(kb_test_init(), 0);
  _debug_printf(1, 1, 0xFFFFFFFF, "%d", 42);
  ASSERT_EQ(dispFontMng.count, 1u);
  EXPECT_STREQ(dispFontMng.line[0].str, "42");
  kb_test_exit();
  debug_fontInit();
}

// ---- sprite-animation browser ------------------------------------------------------------------

// Blocks in use in a heap (count and bytes), for leak checks across reloads.
struct HeapUse {
  uint32_t blocks = 0, bytes = 0;
  bool operator==(const HeapUse& o) const { return blocks == o.blocks && bytes == o.bytes; }
};
HeapUse Use(hmmHeapType type) {
  HeapUse u;
  uint32_t n = 0;
  hmmMasterRecord* r = hmmGetMasterRecords(type, &n);
  for (uint32_t i = 0; i < n; ++i) {
    if (!(r[i].end_flags & HMM_FLAG_USED) || r[i].owner == nullptr) continue;
    ++u.blocks;
    u.bytes += r[i].size;
  }
  return u;
}

class AuthBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(testsupport::BuildBootTree(dir_.path()));
    testsupport::StartLoader(dir_.path());
    mxInitMatrix();
    FileLoadRequestCancelAll();
    InitXmtset();
    init_sprite();
    ASSERT_TRUE(io_.Start(1, false));
    debug_fontInit();
    started_ = true;
    ASSERT_EQ(test2DAuth_init(), 0);
    ASSERT_TRUE(Idle());
  }
  void TearDown() override {
    if (!started_) return;
    test2DAuth_exit();
    for (long s : {44L, 51L, 71L}) FreeSpraniData(s);
    for (int i = 0; i < kXstsetCount; ++i) FreeSpriteData(i);
    FileLoadRequestCancelAll();
    finish_sprite();
    io_.Stop();
    debug_fontInit();
    testsupport::StopLoader();
  }
  // One frame of the browser with the switches `sw` held.
  int Frame(uint32_t sw = 0) {
    io_.SetControls(0, 0, 0, sw);
    testsupport::CabinetIoSettle();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetFrameStartCpuTime();  // the file loader's time budget counts from here
    return test2DAuth_main();
  }
  int Press(uint32_t sw) {
    int r = Frame(sw);
    r |= Frame(0);
    return r;
  }
  // Frames until every set is loaded and an animation runs (or the set holds none).
  bool Idle(int limit = 300) {
    for (int i = 0; i < limit; ++i) {
      Frame(0);
      if (LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll()) {
        Frame(0);
        return true;
      }
    }
    return false;
  }
  static bool Loaded(int32_t set) { return GetXstset(set) && GetXstset(set)->state == 2; }
  static bool AnimLoaded(long set) { return GetSprAnimData(set) != nullptr; }

  testsupport::TempDir dir_;
  testsupport::CabinetIo io_;
  bool started_ = false;
};

TEST_F(AuthBrowser, StartsOnSet32AndStepsThroughTheTableWithWrap) {
  const auto& a = testprog::Auth();
  EXPECT_EQ(a.entry, 0);
  EXPECT_EQ(a.anim, 0);
  ASSERT_NE(a.list, -1);
  EXPECT_EQ(sprani_get_sprani(a.list), 32u * 65536u);
  for (int32_t s : {0, 3, 44, 51, 71, 32}) EXPECT_TRUE(Loaded(s)) << s;
  for (long s : {44L, 51L, 71L, 32L}) EXPECT_TRUE(AnimLoaded(s)) << s;

  EXPECT_EQ(Press(SW_P1_PUSH1), 0);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(a.entry, 1);
  EXPECT_EQ(sprani_get_sprani(a.list), 33u * 65536u);
  EXPECT_FALSE(Loaded(32));
  EXPECT_TRUE(Loaded(33));

  Press(SW_P1_PUSH2);
  Press(SW_P1_PUSH2);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(a.entry, kTest2DAuthEntries - 1);
  EXPECT_EQ(test2DAuthTbl[a.entry].set, 81);
  EXPECT_EQ(a.list, -1);  // the tree holds no set 81: nothing runs, nothing is drawn
  Press(SW_P1_PUSH1);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(a.entry, 0);
}

TEST_F(AuthBrowser, AnimationNumberWrapsAtTheEntrysCount) {
  const auto& a = testprog::Auth();
  // An entry of one animation stays on it.
  Press(SW_P1_PUSH4);
  EXPECT_EQ(a.anim, 0);
  Press(SW_P1_PUSH5);
  EXPECT_EQ(a.anim, 0);
  EXPECT_EQ(sprani_get_sprani(a.list), 32u * 65536u);
  int entry44 = -1;
  for (int i = 0; i < kTest2DAuthEntries; ++i)
    if (test2DAuthTbl[i].set == 44) entry44 = i;
  ASSERT_EQ(entry44, 12);
  ASSERT_EQ(test2DAuthTbl[entry44].count, 229);
  for (int i = 0; i < entry44; ++i) Press(SW_P1_PUSH1);
  ASSERT_TRUE(Idle());
  ASSERT_EQ(a.entry, entry44);
  EXPECT_EQ(sprani_get_sprani(a.list), 44u * 65536u);
  Press(SW_P1_PUSH5);
  EXPECT_EQ(a.anim, 228);
  // The tree's set 44 holds fewer animations: 228 starts nothing.
  EXPECT_EQ(a.list, -1);
  Press(SW_P1_PUSH4);
  EXPECT_EQ(a.anim, 0);
  ASSERT_NE(a.list, -1);
  Press(SW_P1_PUSH4);
  EXPECT_EQ(a.anim, 1);
  EXPECT_EQ(sprani_get_sprani(a.list), 44u * 65536u + 1u);
}

TEST_F(AuthBrowser, CentringPlacesTheNextAnimationAtTheScreenCentre) {
  const auto& a = testprog::Auth();
  Press(SW_P1_PUSH6);
  EXPECT_EQ(a.center, 1);
  Press(SW_P1_PUSH1);
  Press(SW_P1_PUSH1);
  ASSERT_TRUE(Idle());  // set 34, four animations
  Press(SW_P1_PUSH4);
  ASSERT_NE(a.list, -1);
  const D3DXMATRIX* m = sprani_get_matrix(a.list);
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->_41, 320.0f);
  EXPECT_FLOAT_EQ(m->_42, 240.0f);
  Press(SW_P1_PUSH6);
  Press(SW_P1_PUSH4);
  EXPECT_FLOAT_EQ(sprani_get_matrix(a.list)->_41, 0.0f);
}

TEST_F(AuthBrowser, FiftyReloadsKeepTheResidentSetsAndLeakNothing) {
  testing::internal::CaptureStdout();
  Press(SW_P1_PUSH1);
  ASSERT_TRUE(Idle());
  const HeapUse main_after_first = Use(HMM_MAIN), sel_after_first = Use(HMM_SEL), cs_after_first = Use(HMM_CS);
  for (int i = 0; i < 49; ++i) {
    // Back and forth between the first two entries, so each reload loads a set again.
    Press(i % 2 == 0 ? SW_P1_PUSH2 : SW_P1_PUSH1);
    ASSERT_TRUE(Idle());
  }
  const std::string out = testing::internal::GetCapturedStdout();
  size_t lines = 0;
  for (size_t at = out.find("-------------------------------------\n"); at != std::string::npos;
       at = out.find("-------------------------------------\n", at + 1))
    ++lines;
  EXPECT_EQ(lines, 50u);
  for (int32_t s : {0, 3, 44, 51, 71}) EXPECT_TRUE(Loaded(s)) << s;
  for (long s : {44L, 51L, 71L}) EXPECT_TRUE(AnimLoaded(s)) << s;
  EXPECT_EQ(Use(HMM_MAIN), main_after_first);
  EXPECT_EQ(Use(HMM_SEL), sel_after_first);
  EXPECT_EQ(Use(HMM_CS), cs_after_first);

  EXPECT_NE(Frame(SW_P1_PUSH7), 0);
  EXPECT_EQ(testprog::Auth().list, -1);
  test2DAuth_exit();
  for (int32_t s = 0; s < kXstsetCount; ++s) {
    const bool resident = s == 0 || s == 3 || s == 44 || s == 51 || s == 71;
    EXPECT_EQ(Loaded(s), resident) << s;
    if (s >= kSpraniFirstSet) {
      EXPECT_EQ(AnimLoaded(s), s == 44 || s == 51 || s == 71) << s;
    }
  }
}

}  // namespace
