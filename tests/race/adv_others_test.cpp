// The application errors and their screen, and the attract loop's fixed screens (warning, logo,
// title, rating), run on slot 3 over the boot tree; what they draw is read from the frame's
// queued sprites, its printed text and its animations.
#include <cstring>
#include <string>
#include <vector>

#include "board/am_osinfo.h"
#include "cabinet/arcade.h"
#include "core/testing.h"
#include "race/testing.h"
#include "tests/race/screen_fixture.h"
#include "testsupport/movie_writer.h"

namespace {

// A code is its position in the array. The drive board texts come back with %d still in them:
// ErrorCodeString returns the bare template, and the board number is put in only when the message
// is drawn.
TEST(AppErrors, EveryCodeHasItsExactTextAndACodeWithoutARowHasNone) {
  const char* const texts[] = {
      "General error. An error occurred.",
      "Error 08:Sound Card Not Found.",
      "Error 11:\nJVS I/O board is not connected to main board.",
      "Error 12:\nJVS I/O board does not fulfill the game spec.",
      "Drive board is not connected to main board.",
      "Drive board : (%d) Original point error",
      "Drive board : (%d) Centering error",
      "          DRIVE BOARD FAULT DETECTED\n\n              (%d) ENCODER ALARM",
      "          DRIVE BOARD FAULT DETECTED\n\n            (%d) OVERCURRENT ALARM",
      "          DRIVE BOARD FAULT DETECTED\n\n         (%d) OVERHEAT/OVERLOAD ALARM",
      "Media board : Can't access.",
  };
  for (int code = 0; code <= 10; ++code) EXPECT_STREQ(ErrorCodeString(code), texts[code]) << code;
  // A code past the last row, or below zero, gives the marker text instead of a null pointer or a
  // neighbouring row.
  for (int code : {11, 19, 20, -1}) EXPECT_STREQ(ErrorCodeString(code), "===") << code;
}

TEST_F(ScreenTest, ACodeWithoutARowIsRecordedAsZeroAndTheFirstErrorStaysInError) {
  StartQuiet();
  for (int code : {11, 25, -3}) {
    // The first error stays until this reset. Without it, the 0 recorded for code 11 would still
    // stand for 25 and -3, and their checks would pass without testing anything.
    ResetAdvOthersForTest();
    setErrorCode(code, 4);
    EXPECT_EQ(GetErrorCode(), 0) << code;
  }
  ResetAdvOthersForTest();
  setErrorCode(7, 2);
  ASSERT_TRUE(RunUntilMode(MODE_ERROR, 5));
  // The second error comes while ERROR is already showing. Neither its code nor its board may get
  // through, so the text read below must still name board 2, not board 1.
  setErrorCode(3, 1);
  EXPECT_EQ(GetErrorCode(), 7);
  QueuedFrame();
  const std::vector<PrintedLine> lines = Printed(14, 0);
  // The text of code 7 has a blank line between its two parts. A blank line prints nothing and
  // does not count here, so the alarm is entry 1.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, "              (2) ENCODER ALARM");
  // ERROR is where the machine stays: after 50 more frames the list of modes has neither a mode
  // after it nor a second entry into it.
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_EQ(Modes(), (std::vector<MainMode>{MODE_SYSTEM, MODE_ERROR}));
}

// Start-up that moves on only when the test says so.
bool s_request_warning = false;
// The mode table calls its handler without arguments, so the switch it reads has to stand at file
// level. While the switch is set, the request is repeated at each call.
void HeldSystemCtrl() {
  if (s_request_warning) RequestMode(MODE_WARNING);
}

TEST_F(ScreenTest, AnErrorDuringStartUpShowsAtOnceAndStartUpsNextRequestBecomesError) {
  StartQuiet();
  // SetModeTableForTest hands back the row it replaces. An empty row goes in first just to get
  // hold of the present one, which then returns with only its ctrl changed.
  MODE_TBL row = SetModeTableForTest(MODE_SYSTEM, MODE_TBL{});
  row.ctrl = HeldSystemCtrl;
  SetModeTableForTest(MODE_SYSTEM, row);
  s_request_warning = false;

  setErrorCode(2, 0);
  for (int i = 0; i < 5; ++i) QueuedFrame();
  EXPECT_EQ(GetCurrentMode(), MODE_SYSTEM);
  // The error screen opens in the attract slot while the mode is still SYSTEM, so an error shows
  // even if start-up never asks for another mode.
  EXPECT_EQ(CheckEventOpen(EV_ADV), 2);
  const std::vector<PrintedLine> lines = Printed(14, 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Error 11:");

  s_request_warning = true;
  // The result is kept in a variable so that the switch is cleared before the assertion. A failing
  // ASSERT leaves the test at once and would leave the switch set for whatever runs next.
  bool in_error = RunUntilMode(MODE_ERROR, 5);
  s_request_warning = false;
  ASSERT_TRUE(in_error);
  // WARNING was asked for but never entered; the request itself was turned into ERROR.
  EXPECT_EQ(Modes(), (std::vector<MainMode>{MODE_SYSTEM, MODE_ERROR}));
}

// The expected columns fit 25 minus half the length of the whole text, line breaks included, and
// at least 3. The 33 characters of code 0 give 25 - 16 = 9, so x is 108. Code 7 has 69 characters
// and would start left of the screen, so it stands at column 3, x 36; its longest line alone, 36
// characters, would have given column 7.
TEST_F(ScreenTest, TheErrorTextStandsCentredOnRowTwentyNeverLeftOfColumnThree) {
  StartQuiet();
  struct Case {
    int code, board;
    std::vector<PrintedLine> lines;  // font 0 cells are 12 x 12: column c at x 12 c, row 20 at y 240
  };
  // A blank line still takes up its row: the second part of codes 7 and 9 stands on row 22, y 264,
  // while the second line of code 2 is on row 21, y 252.
  const Case cases[] = {
      {0, 0, {{108, 240, "General error. An error occurred."}}},
      {1, 0, {{120, 240, "Error 08:Sound Card Not Found."}}},
      {2, 0, {{36, 240, "Error 11:"}, {36, 252, "JVS I/O board is not connected to main board."}}},
      {5, 1, {{72, 240, "Drive board : (1) Original point error"}}},
      {7, 2,
       {{36, 240, "          DRIVE BOARD FAULT DETECTED"}, {36, 264, "              (2) ENCODER ALARM"}}},
      {9, 1,
       {{36, 240, "          DRIVE BOARD FAULT DETECTED"},
        {36, 264, "         (1) OVERHEAT/OVERLOAD ALARM"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ResetAdvOthersForTest();
    setErrorCode(c.code, c.board);
    // ErrorMessage_Disp is called directly, outside a frame, so the queue is emptied by hand.
    // Otherwise the lines of the case before would be counted too.
    reset_sprite_buffer();
    ErrorMessage_Disp(nullptr);
    const std::vector<PrintedLine> lines = Printed(14, 0);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].x, c.lines[i].x) << i;
      EXPECT_EQ(lines[i].y, c.lines[i].y) << i;
      EXPECT_EQ(lines[i].text, c.lines[i].text) << i;
    }
  }
  reset_sprite_buffer();
}

TEST_F(ScreenTest, WarningAndRatingDrawTheirNoticeEveryFrame) {
  StartQuiet();
  const struct {
    EvFuncID behaviour;
    int sprite;
  } cases[] = {{44, 0x130000}, {47, 0x130001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    EventOpen(EV_ADV, c.behaviour);
    // Exactly one sprite in each of three frames shows that the notice is queued anew every frame
    // and does not pile up.
    for (int frame = 0; frame < 3; ++frame) {
      QueuedFrame();
      const std::vector<const tLsNode*> q = Queued(4);
      ASSERT_EQ(q.size(), 1u) << frame;
      EXPECT_EQ(q[0]->args.sprite, uint32_t(c.sprite));
      EXPECT_EQ(q[0]->args.x, -192.0f);
      EXPECT_EQ(q[0]->args.y, -16.0f);
    }
    EventClose(EV_ADV);
    Frame();
  }
  reset_sprite_buffer();
}

// The board-id lines' alpha by control time, as the screen's notice says it must look.
int ExpectedIdAlpha(int32_t t) {
  if (t >= 1410) return std::min(254, int(8.5 * (1441 - t)));
  if (t >= 750) return 254;
  if (t >= 720) return std::max(0, int(254 - 8.5 * (750 - t)));
  return 0;
}

// The ids are fixed arrays that may fill all n bytes without a terminator. The copy is therefore
// bounded by n first and cut at the first zero after that; with no zero, find returns npos and the
// whole copy stays.
std::string Terminated(const char* bytes, size_t n) {
  std::string s(bytes, n);
  return s.substr(0, s.find('\0'));
}

class LogoScreen : public ScreenTest, public testing::WithParamInterface<int> {};

TEST_P(LogoScreen, TheLogoOfTheCountryAndTheBoardIdsFadingInAndOutOnTheirLines) {
  const int country = GetParam();
  ASSERT_TRUE(platform::TouchNoFollow(MarkerPath()));
  Start(country);
  ASSERT_TRUE(RunUntilScreen(MODE_INFO, 500));
  const uint32_t logo = country ? 0x210000 : 0x200000;
  ASSERT_EQ(Listed(logo).size(), 1u);
  EXPECT_EQ(Listed(logo)[0]->prio, 0u);

  const std::string main_id = Terminated(ArcadeContext.m_Static.m_strSerialId, 17);
  char answer[17] = {};
  amOsinfoGetBaseBoardSerialId(answer);
  const std::string base_id = Terminated(answer, 17);
  std::string wrong;
  int frames = 0;
  // Each pass draws the screen by a direct call, reads the text and then runs one real frame. The
  // test on t ends the loop even if INFO is never left.
  for (int32_t t = GetCtrlTimer(); GetCurrentMode() == MODE_INFO && t > 0; t = GetCtrlTimer(), ++frames) {
    reset_sprite_buffer();
    AdvOthersLogo_Disp(GetEventWork(EV_ADV));
    const int alpha = int(PrintedColour(8, 8) >> 24);
    // Deviations are gathered in one string, so a failure lists every wrong time with its alpha in
    // a single message.
    if (alpha != ExpectedIdAlpha(t)) wrong += " t" + std::to_string(t) + ":" + std::to_string(alpha);
    if (t == 1440) {
      const std::vector<PrintedLine> lines = Printed(8, 8);
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0].text, "MAIN BD ID " + main_id);
      EXPECT_EQ(lines[0].x, 248 - 6 * int(main_id.size()));
      EXPECT_EQ(lines[0].y, 396);
      EXPECT_EQ(lines[1].text, "BASE BD ID " + base_id);
      EXPECT_EQ(lines[1].x, 248 - 6 * int(base_id.size()));
      EXPECT_EQ(lines[1].y, 408);
      EXPECT_EQ(PrintedColour(8, 8) & 0xFFFFFFu, 0u);
    }
    reset_sprite_buffer();
    Frame();
  }
  EXPECT_EQ(wrong, "");
  // Below 180 frames the linked cabinets' sync (alone: at once) cuts INFO short.
  EXPECT_EQ(frames, 1440 - 179 + 1);
  EXPECT_EQ(Listed(logo).size(), 0u);  // deleted with the screen
}

INSTANTIATE_TEST_SUITE_P(Countries, LogoScreen, testing::Values(0, 2));

TEST_F(ScreenTest, ALogoScreenWithoutItsWorkDrawsTheIdsUnseenAndFreesNothing) {
  StartQuiet();
  // The vector has its full size from the start because hmmAlloc and hmmFreeH are given the
  // addresses of its elements; growing it would move them.
  std::vector<void**> fill(8192, nullptr);
  size_t used = 0;
  // A size is asked for until it fails and is then halved, from 16 MB down to 4 bytes, so that no
  // gap is left for the screen's work to fit in.
  for (int32_t size = 1 << 24; size >= 4 && used < fill.size();) {
    hmmAlloc(HMM_MAIN, &fill[used], size);
    if (fill[used]) ++used;
    else size /= 2;
  }
  // Taken with the heap already full, so a block freed by closing a screen that never got its work
  // would show as a difference.
  const std::vector<uint32_t> before = HeapUse();
  // At this time the ids would normally have begun to fade in, so the zero alpha below comes from
  // the missing work.
  SetCtrlTimer(1440);
  EventOpen(EV_ADV, 45);
  QueuedFrame();
  EXPECT_EQ(GetEventWork(EV_ADV), nullptr);
  EXPECT_EQ(PrintedColour(8, 8) >> 24, 0u);
  EventClose(EV_ADV);
  Frame();
  EXPECT_EQ(HeapUse(), before);
  for (size_t i = 0; i < used; ++i) hmmFreeH(&fill[i]);
}

TEST_F(ScreenTest, TheTitleBySettingCountryAndCabinetThenTheSecondLogoAndThePlainLoadingPicture) {
  StartQuiet();
  // The upper half of an animation id is its set: 0x22 is set 34 and 0x48 is set 72, the two that
  // hold the title logos.
  LoadSets({34, 72});
  struct Case {
    int32_t setting, country, cabinet;
    int movie;
    uint32_t logo, loading_logo;
  };
  // Settings 0 and 1 fix the movie as 1 and 2 whatever the country; setting 2 leaves it to the
  // country, with 0 and 1 giving movie 1, and 2 and 3 giving movie 2. Cabinets 2 and 3 take their
  // logo from set 72, where cabinet 3 adds 1 and movie 2 adds 2: setting 1 on cabinet 3 gives
  // 0x480003. The loading logo follows the cabinet alone.
  const Case cases[] = {
      {2, 0, 0, 1, 0x220000, 0x330000}, {2, 1, 0, 1, 0x220000, 0x330000},
      {2, 2, 0, 2, 0x220001, 0x330000}, {2, 3, 1, 2, 0x220001, 0x330000},
      {1, 0, 2, 2, 0x480002, 0x470000}, {0, 2, 2, 1, 0x480000, 0x470000},
      {0, 0, 3, 1, 0x480001, 0x470001}, {1, 1, 3, 2, 0x480003, 0x470001},
      {7, 2, 3, 1, 0x480001, 0x470001},  // an unknown setting counts as 0
  };
  // Cabinets without the motion unit would let SYSTEM end: its handlers stand still meanwhile.
  const MODE_TBL system = SetModeTableForTest(MODE_SYSTEM, MODE_TBL{nullptr, nullptr, nullptr, "SYSTEM"});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " " << c.country << " " << c.cabinet);
    testsupport::ResetGameForTest();
    sound::ClearRecords();
    px2_config.TitleType = c.setting;
    px2_config.CountryCode = c.country;
    px2_config.CabinetType = c.cabinet;
    sprani_record_draws(true);
    SetCtrlTimer(900);
    EventOpen(EV_ADV, 46);
    for (int e = 0; e <= 240; ++e) {
      Frame();
      // For the first 12 frames the logo is drawn directly, held at its frame 0. From then on it
      // is a listed animation, so the count of direct draws stops at 12 and the list has it once.
      if (e < 12) {
        ASSERT_EQ(Drawn(c.logo).size(), size_t(e + 1)) << e;
        EXPECT_EQ(Drawn(c.logo).back().frame, 0);
        EXPECT_EQ(Drawn(c.logo).back().prio, 1);
        EXPECT_EQ(Listed(c.logo).size(), 0u);
      } else {
        EXPECT_EQ(Drawn(c.logo).size(), 12u) << e;
        EXPECT_EQ(Listed(c.logo).size(), 1u) << e;
      }
      EXPECT_EQ(Listed(0x480004).size(), e == 240 ? 1u : 0u) << e;
      DecCtrlTimer();
    }
    // One start over 241 frames: the movie is not started again by later frames.
    EXPECT_EQ(Logs("StartMovieLoop " + std::to_string(c.movie) + " 1"), 1u);
    EventClose(EV_ADV);
    Frame();
    EXPECT_EQ(Logs("adxStop 1"), 1u);
    EXPECT_EQ(Logs("QuitMovie"), 1u);
    EXPECT_EQ(Listed(c.logo).size(), 0u);
    EXPECT_EQ(Listed(0x330001).size(), 1u);
    EXPECT_EQ(Listed(c.loading_logo).size(), 1u);
    // The loading pictures and the second logo outlive the title, so they are removed here; the
    // next case expects its lists to start empty.
    AdvClearLoadingData();
    sprani_delete_all();
  }
  SetModeTableForTest(MODE_SYSTEM, system);
}

TEST_F(ScreenTest, TheTitleMovieFillsTheScreenBehindEverythingWhenItHasAFrame) {
  StartQuiet();
  SetCtrlTimer(900);
  EventOpen(EV_ADV, 46);
  EventOpen(EV_MOVIE, 30);
  QueuedFrame();
  EXPECT_TRUE(Queued(0).empty());  // no movie frame yet: nothing behind the logo

  // The title's start reaches the movie task at its next Ctrl; the movie plays from the service
  // after that.
  for (int i = 0; i < 4 && !GetMovieTexture(); ++i) QueuedFrame();
  D3DTexture* frame = GetMovieTexture();
  ASSERT_NE(frame, nullptr);
  const std::vector<const tLsNode*> q = Queued(0);
  ASSERT_EQ(q.size(), 1u) << "the movie itself stays off the full screen";
  const tagSPRARGS2& r = q[0]->args2;
  EXPECT_EQ(q[0]->kind, 1u);
  EXPECT_EQ(r.texture, frame);
  // The limits start inside out and are widened by each corner, so the check does not depend on
  // the order of the quad's corners.
  float lo_x = 1e9f, hi_x = -1e9f, lo_y = 1e9f, hi_y = -1e9f, lo_u = 1e9f, hi_u = -1e9f, lo_v = 1e9f,
        hi_v = -1e9f;
  for (int i = 0; i < 4; ++i) {
    lo_x = std::min(lo_x, r.pos[i][0]), hi_x = std::max(hi_x, r.pos[i][0]);
    lo_y = std::min(lo_y, r.pos[i][1]), hi_y = std::max(hi_y, r.pos[i][1]);
    lo_u = std::min(lo_u, r.uv[i][0]), hi_u = std::max(hi_u, r.uv[i][0]);
    lo_v = std::min(lo_v, r.uv[i][1]), hi_v = std::max(hi_v, r.uv[i][1]);
    EXPECT_EQ(r.pos[i][2], 0.0f);
  }
  // The quad is 800 wide about x 320, reaching 80 past either side of a 640 wide screen.
  EXPECT_EQ(lo_x, -80.0f);
  EXPECT_EQ(hi_x, 720.0f);
  EXPECT_EQ(lo_y, 0.0f);
  EXPECT_EQ(hi_y, 480.0f);
  // The quad shows the part of the 800 x 480 texture the movie's pictures cover: from the left
  // edge and the top row (v = 1) across the movie's width and down its height.
  const testsupport::MovieSpec m = testsupport::SampleMovieSpec("data/auth_tit_sky01.sfd");
  EXPECT_EQ(lo_u, 0.0f);
  // v runs upwards, so the picture's height is taken off from 1. A picture of 400 x 240, for
  // example, would give u from 0 to 0.5 and v from 0.5 to 1.
  EXPECT_FLOAT_EQ(hi_u, float(m.width) / 800.0f);
  EXPECT_FLOAT_EQ(lo_v, 1.0f - float(m.height) / 480.0f);
  EXPECT_EQ(hi_v, 1.0f);
  EventClose(EV_ADV);
  EventClose(EV_MOVIE);
  Frame();
  EXPECT_EQ(GetMovieTexture(), nullptr);
  EXPECT_EQ(sound::MovieTextureCount(), 0);
  reset_sprite_buffer();
  sprani_delete_all();
}

TEST_F(ScreenTest, LoadingPicturesTheBaseOnceTheCabinetsLogoAndNothingWhenInfoWasAsked) {
  StartQuiet();
  px2_config.CabinetType = 0;
  for (int i = 0; i < 3; ++i) AdvSetLoadingData(1);
  EXPECT_EQ(Listed(0x330001).size(), 1u);
  EXPECT_EQ(Listed(0x330000).size(), 1u);
  EXPECT_EQ(Listed(0x330001)[0]->prio, 1u);
  // A logo of the other type goes; the new type's stands alone.
  AdvSetLoadingData(2);
  // On cabinet type 0 the arguments 1 and 2 both end with logo 0x330000, so the count has to stay
  // at one and not grow to two.
  EXPECT_EQ(Listed(0x330000).size(), 1u);
  EXPECT_EQ(Listed(0x330001).size(), 1u);
  AdvClearLoadingLogoData();
  EXPECT_EQ(Listed(0x330000).size(), 0u);
  EXPECT_EQ(Listed(0x330001).size(), 1u);
  AdvClearLoadingBaseData();
  EXPECT_EQ(Listed(0x330001).size(), 0u);

  // Only types 2 and 3 have logos of their own; type 4, outside the known ones, falls back to the
  // logo of types 0 and 1.
  const struct {
    int32_t cabinet;
    uint32_t logo;
  } cabinets[] = {{0, 0x330000}, {1, 0x330000}, {2, 0x470000}, {3, 0x470001}, {4, 0x330000}};
  for (const auto& c : cabinets) {
    px2_config.CabinetType = c.cabinet;
    AdvSetLoadingData(1);
    EXPECT_EQ(Listed(c.logo).size(), 1u) << c.cabinet;
    AdvClearLoadingData();
    EXPECT_EQ(Listed(c.logo).size(), 0u) << c.cabinet;
  }
  // Another screen deleting every animation leaves no stale picture behind: it is shown again.
  AdvSetLoadingData(1);
  sprani_delete_all();
  AdvSetLoadingData(1);
  EXPECT_EQ(Listed(0x330001).size(), 1u);
  // The sum accepts either logo but only one of them. The cabinet type is still 4 from the loop
  // above.
  EXPECT_EQ(Listed(0x470001).size() + Listed(0x330000).size(), 1u);

  // No frame runs after the request, so the pending request alone decides, not the current mode.
  // The pictures shown just before are still listed, so the call has to delete them as well as add
  // none.
  RequestMode(MODE_INFO);
  AdvSetLoadingData(1);
  EXPECT_EQ(Listed(0x330001).size(), 0u);
  EXPECT_EQ(Listed(0x330000).size() + Listed(0x470001).size(), 0u);
}

}  // namespace
