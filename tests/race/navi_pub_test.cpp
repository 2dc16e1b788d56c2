// The head-up display: the NAVI_PUB task's Ctrl and Disp run frame by frame over a player car set
// by the test, with the sample tree's animation sets 43, 44, 45 and 68 loaded (the display's list
// animations), what each frame asked to draw read through the frame recorder, the animation list
// read for the running animations, and the effect queue's record for the sounds.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "core/testing.h"
#include "course/course.h"
#include "course/testing.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/sysD3DDevice8.h"
#include "render/xmtset.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "tests/race/navi_pub_fixture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/car_doubles.h"
#include "testsupport/frame_2d.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"
#include "testsupport/temp_dir.h"

using testsupport::Frame2D;
using testsupport::SpraniId;

namespace {

// The two digit faces of the speedometer are told apart by id, so a test can say which face
// printed a number and not only that the number is there.
constexpr uint32_t kSpeedDigits = SpraniId(44, 197), kSlipDigits = SpraniId(44, 198);
constexpr uint32_t kTimerDigits = SpraniId(44, 192), kSmallDigits = SpraniId(44, 193);
constexpr uint32_t kSwirl = SpraniId(44, 206), kShiftWarning = SpraniId(44, 161);
// Put together by hand, 3 in the upper half and the number in the lower, where the ids above come
// from SpraniId; the frame recorder is asked for both kinds through the same Of().
constexpr uint32_t kManualPlate = (3u << 16) | 49u, kShiftLamp = (3u << 16) | 50u;


// ---------------------------------------------------------------------------------------------
// Speedometer, tachometer, gear
// ---------------------------------------------------------------------------------------------

TEST_F(NaviPubTest, SpeedometerPrintsInTheUnitChosenAtInit) {
  struct Case {
    int32_t mph;
    float kmh;
    const char* text;
  };
  // The shown speed is cut, not rounded: 7.6 prints as 007. 100 km/h is 62.1 mph, so it prints as
  // 062.
  for (const Case& c : {Case{0, 100.0f, "100"}, Case{0, 7.6f, "007"}, Case{1, 100.0f, "062"}}) {
    // The setting has to be written before NaviPub_Init, because Init is where the display takes
    // its unit; the last check of this test relies on that.
    asgSetSpeedoMeter(c.mph);
    NaviPub_Init(nullptr);
    pl_->meter_kmh = c.kmh;
    EXPECT_EQ(Frame().Digits(kSpeedDigits, false, 85, 423, 25, 3), c.text) << c.mph;
    // Frame() in the line above filled out_, so this reads the same frame: the face that goes with
    // the unit, drawn once.
    EXPECT_EQ(out_.Of(c.mph ? SpraniId(44, 178) : SpraniId(44, 176)).size(), 1u);
  }
  // A change of the setting during the race waits for the next race.
  asgSetSpeedoMeter(0);
  // The speed is still 100 km/h and the setting is back at 0, yet 062 stays because NaviPub_Init
  // has not run again.
  EXPECT_EQ(Frame().Digits(kSpeedDigits, false, 85, 423, 25, 3), "062");
}

// The cases run one after the other with no reset between them, so each also checks the change
// from the one before: a swirl left by a slipstream case must be gone in the next case without
// one.
TEST_F(NaviPubTest, SlipstreamFaceSwirlAndPlayRate) {
  struct Case {
    float strength;
    int16_t slip;
    game_mode_t mode;
    bool fast;
    bool slipstream;
    float rate;
  };
  // The display turns on between strengths 0.18 and 0.19, and only while the slip angle's size is
  // below 1500: 1499 and -1499 pass, -1500 does not. The swirl plays at rate 6 only in the second
  // case, game mode 1 with the speed above top_speed; slower, or in modes 0 and 2, the rate is 1.
  const Case cases[] = {
      {0.18f, 0, 1, true, false, 0.0f},   {0.19f, 1499, 1, true, true, 6.0f},
      {0.19f, -1500, 1, true, false, 0.0f}, {0.19f, 0, 1, false, true, 1.0f},
      {0.19f, 0, 0, true, true, 1.0f},    {0.19f, -1499, 2, true, true, 1.0f},
  };
  pl_->meter_kmh = 180.0f;
  for (const Case& c : cases) {
    SetGameMode(c.mode);
    pl_->slipstream_max = c.strength;
    pl_->slip_yaw = c.slip;
    pl_->top_speed = 1.0f;
    // Set against the top_speed of 1.0 just above: 1.5 is over it and 0.5 under it.
    pl_->speed = c.fast ? 1.5f : 0.5f;
    Frame();
    // The second frame shows that a swirl already running is kept; a start on each frame would
    // leave two in the list.
    Frame();
    SCOPED_TRACE(testing::Message() << c.strength << " " << c.slip << " mode " << c.mode);
    EXPECT_EQ(out_.Digits(c.slipstream ? kSlipDigits : kSpeedDigits, false, 85, 423, 25, 3), "180");
    EXPECT_EQ(out_.Of(SpraniId(44, 175)).size(), c.slipstream ? 1u : 0u);
    EXPECT_EQ(out_.Of(SpraniId(44, 176)).size(), c.slipstream ? 0u : 1u);
    const auto swirl = Running(kSwirl);
    ASSERT_EQ(swirl.size(), c.slipstream ? 1u : 0u);
    if (c.slipstream) {
      EXPECT_EQ(swirl[0]->rate, c.rate);
      EXPECT_EQ(swirl[0]->type, uint32_t(SPRANI_LOOP));
      EXPECT_EQ(swirl[0]->prio, 5u);
    }
  }
}

// The needle has 180 frames for 0 to 10000 rpm: 5000 gives 5000 / 10000 * 180 = 90 and 9999 gives
// 179.98, cut to 179. 10000 would give 180, one past the last frame, so it is held at 179, and
// negative revs are held at 0.
TEST_F(NaviPubTest, TachometerNeedleFrameAndPlace) {
  struct Case {
    int32_t rpm;
    int32_t frame;
  };
  for (const Case& c : {Case{5000, 90}, Case{9999, 179}, Case{10000, 179}, Case{12000, 179}, Case{0, 0}, Case{-50, 0}}) {
    pl_->rpm_disp = c.rpm;
    const auto needle = Frame().Of(SpraniId(uint32_t(GetMeterXst(pl_->kind)), 0));
    ASSERT_EQ(needle.size(), 1u) << c.rpm;
    EXPECT_EQ(needle[0].frame, c.frame) << c.rpm;
    // The place is the same for all revs; the needle turns by its frame alone.
    EXPECT_EQ(needle[0].x, -256.0f);
    EXPECT_EQ(needle[0].y, 144.0f);
    EXPECT_EQ(needle[0].prio, 2);
  }
}

TEST_F(NaviPubTest, MeterSetsByCarKind) {
  // Indexed by car kind, with no set used twice. Kind 0's set, 40, is also the one given for a
  // kind outside the table, so a wrong kind looks like kind 0.
  const int32_t sets[10] = {40, 35, 36, 48, 38, 41, 42, 37, 39, 49};
  for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(GetMeterXst(k), sets[k]);
  // A kind outside the table still gives the race loader a set to load.
  EXPECT_EQ(GetMeterXst(10), 40);
  EXPECT_EQ(GetMeterXst(-1), 40);
}

TEST_F(NaviPubTest, GearDigitAndGate) {
  struct Case {
    int32_t gear;
    int32_t gears;
    uint32_t digit;
    uint32_t gate;
  };
  // The digit is 163 plus the gear held to 1..6: gear 3 gives 166, gear 9 gives 169, and 0 and -1
  // both give 164. The gate follows the gear count alone, 163 for six gears and 162 for five.
  const Case cases[] = {{0, 6, 164, 163}, {1, 6, 164, 163}, {3, 5, 166, 162}, {6, 6, 169, 163},
                        {9, 6, 169, 163}, {-1, 5, 164, 162}};
  for (const Case& c : cases) {
    pl_->gear = c.gear;
    // Parameter 56 holds the number of gears. The car's spec pointer leads to spec_, so writing
    // here changes the car at once.
    spec_[56] = CarSpecValue::Int(c.gears);
    Frame();
    EXPECT_EQ(out_.Of(SpraniId(44, c.digit)).size(), 1u) << c.gear;
    ASSERT_EQ(out_.Of(SpraniId(44, c.gate)).size(), 1u) << c.gears;
    // Gate and digit share a place on the screen, so their priorities must stay different: 8 for
    // the gate, 9 for the digit.
    EXPECT_EQ(out_.Of(SpraniId(44, c.gate))[0].prio, 8);
    EXPECT_EQ(out_.Of(SpraniId(44, c.digit))[0].prio, 9);
  }
}

TEST_F(NaviPubTest, ManualPlateAndBlinkingShiftLamp) {
  struct Case {
    int32_t transmission;
    bool timer_bit;
    int32_t rpm;
    int32_t gear;
    bool plate, lamp;
  };
  // The first case lights the lamp, and each of the others changes one thing to put it out: the
  // timer bit, revs of 7900 instead of 8000, sixth gear, and the automatic gearbox, which takes
  // the plate away as well.
  const Case cases[] = {
      {1, true, 8000, 3, true, true},   {1, false, 8000, 3, true, false}, {1, true, 7900, 3, true, false},
      {1, true, 8000, 6, true, false},  {0, true, 8000, 3, false, false},
  };
  for (const Case& c : cases) {
    pl_->transmission = uint8_t(c.transmission);
    pl_->rpm_disp = c.rpm;
    pl_->gear = c.gear;
    while (((GetPowerOnTimer() & 8) != 0) != c.timer_bit) WaitVSync();
    // The lamp blinks on bit 8 of the power-on timer, which the test cannot set, so the loop above
    // waits for the wanted phase. The frame has to follow at once, before the bit changes again.
    Frame();
    SCOPED_TRACE(testing::Message() << c.transmission << " " << c.timer_bit << " " << c.rpm << " " << c.gear);
    const auto plate = out_.Of(kManualPlate);
    const auto lamp = out_.Of(kShiftLamp);
    ASSERT_EQ(plate.size(), c.plate ? 1u : 0u);
    ASSERT_EQ(lamp.size(), c.lamp ? 1u : 0u);
    if (c.plate) {
      EXPECT_EQ(plate[0].x, 0.0f);
      EXPECT_EQ(plate[0].y, 32.0f);
      EXPECT_EQ(plate[0].color, 0xFFFFFFFFu);
    }
    if (c.lamp) {
      EXPECT_EQ(lamp[0].attr, 0x8000u);
    }
  }
}

TEST_F(NaviPubTest, ShiftWarningStartsOnceAndIsFreedWhenItMayNotShow) {
  pl_->transmission = 1;
  pl_->shift_warn = 1;
  // The car's flag stays set over three frames, and still only one warning may be in the list.
  Frames(3);
  ASSERT_EQ(Running(kShiftWarning).size(), 1u);
  EXPECT_EQ(Running(kShiftWarning)[0]->prio, 4u);
  EXPECT_EQ(Running(kShiftWarning)[0]->type, uint32_t(SPRANI_LOOP));
  // During a stage-clear message, with an automatic gearbox, with the car's flag clear: freed.
  SetStageClearFlag(1);
  Frame();
  SetStageClearFlag(0);
  // The clear flag is already down here; what keeps the warning away is the message's own timer,
  // started by the frame before.
  Frame();
  EXPECT_TRUE(Running(kShiftWarning).empty());
  // Runs the message out. The car's warning flag was never cleared, so the display starts the
  // animation again by itself.
  Frames(kStageClearMesFrames);
  EXPECT_EQ(Running(kShiftWarning).size(), 1u);
  pl_->transmission = 0;
  Frame();
  EXPECT_TRUE(Running(kShiftWarning).empty());
  pl_->transmission = 1;
  // Back in manual, this frame lets the warning start again, so that the next frame checks the
  // freeing by the car's flag and not by the gearbox.
  Frame();
  pl_->shift_warn = 0;
  Frame();
  EXPECT_TRUE(Running(kShiftWarning).empty());
}

// ---------------------------------------------------------------------------------------------
// Game timer and race time
// ---------------------------------------------------------------------------------------------

TEST_F(NaviPubTest, TimerBlinksFasterAsItRunsOutAndSoundsOncePerBlink) {
  struct Case {
    int32_t t;
    int step;  // one blink period at t's rate: t and the frames below or above it
    int period;
    // Frames of the period in which the digits are drawn; in the others the blink hides them.
    int shown;
    int sounds;
  };
  // With 60 counts to a second, the rate changes at 4, 7 and 10 seconds: a period of 4 frames up
  // to 240, 8 from 241, 16 from 421, and steady digits from 601. The first case counts down and
  // the others up, so that each period stays inside one rate: 240 to 237, but 241 to 248.
  for (const Case& c : {Case{240, -1, 4, 2, 1}, Case{241, 1, 8, 5, 1}, Case{421, 1, 16, 12, 1}, Case{601, 1, 16, 16, 0}}) {
    sound::ClearRecords();
    int shown = 0;
    for (int i = 0; i < c.period; ++i) {
      SetGameTimer(c.t + c.step * i);
      shown += Frame().Of(kTimerDigits).empty() ? 0 : 1;
    }
    EXPECT_EQ(shown, c.shown) << c.t;
    EXPECT_EQ(Sounds(0x10009), c.sounds) << c.t;
  }
  // After the game is over the digits stay and nothing sounds.
  SetGameOverState(2);
  sound::ClearRecords();
  // Counts from 40 down to 33, two full periods of the fastest blink, which would hide the digits
  // in half of these frames if the game were still on.
  for (int t = 40; t > 32; --t) {
    SetGameTimer(t);
    EXPECT_FALSE(Frame().Of(kTimerDigits).empty());
  }
  EXPECT_EQ(Sounds(0x10009), 0);
}

TEST_F(NaviPubTest, TimerDigitsInWholeSeconds) {
  struct Case {
    int32_t t;
    float x;
    int count;
    const char* text;
  };
  // Seconds are cut, not rounded: 5999 / 60 = 99.98 shows 99. Below 100 only two digits are
  // printed, starting at 301 instead of 276, and a negative timer shows 00.
  for (const Case& c : {Case{6000, 276, 3, "100"}, Case{5999, 301, 2, "99"}, Case{4200, 301, 2, "70"},
                        Case{-5, 301, 2, "00"}}) {
    SetGameTimer(c.t);
    SetGameOverState(1);  // steady digits
    EXPECT_EQ(Frame().Digits(kTimerDigits, false, c.x, 69, 44, c.count), c.text) << c.t;
  }
}

TEST_F(NaviPubTest, VersusLossTimeShowsTheBannersOnce) {
  // Three linked entrants, with this cabinet as entrant 1. The script drives the matching state
  // that the versus display reads.
  testsupport::LinkRaceScript race(3, 1, {0, 1, 2});
  race.Owner().loss_time = 1;
  SetGameMode(3);
  // rank is indexed by entrant and holds the position, 0 being the leader.
  race.matching().rank[0] = 0;
  race.matching().rank[1] = 1;
  race.matching().rank[2] = 2;
  SetGameTimer(500);
  Frame();
  ASSERT_EQ(Running(SpraniId(45, 0)).size(), 1u);
  EXPECT_TRUE(Frame().Of(kTimerDigits).empty());
  EXPECT_TRUE(out_.Of(SpraniId(44, 77)).empty());  // no versus panel in loss time
  // Entrant 0 (node 0, not this cabinet's) goals as leader: its banner, once.
  race.matching().flags19[0] |= 0x10;
  // The goal bit stays set over all three frames, so a display that did not remember the banner
  // would start three. The banner's number is the node plus one: node 0 shows 1.
  Frames(3);
  EXPECT_EQ(Running(SpraniId(45, 1)).size(), 1u);
  EXPECT_EQ(Running(SpraniId(45, 0)).size(), 1u);
  // The blink sound of loss time on the timer's phase.
  sound::ClearRecords();
  // 500 down to 485 is one 16-frame period of the timer's blink. Loss time keeps that phase but
  // plays its own effect in place of the timer's.
  for (int t = 500; t > 484; --t) {
    SetGameTimer(t);
    Frame();
  }
  EXPECT_EQ(Sounds(0x10073), 1);
  EXPECT_EQ(Sounds(0x10009), 0);
}

TEST_F(NaviPubTest, VersusLossTimeShowsNoBannerForThisCabinetsOwnGoal) {
  testsupport::LinkRaceScript race(3, 1, {0, 1, 2});
  race.Owner().loss_time = 1;
  SetGameMode(3);
  // This time the leader with the goal bit is entrant 1, this cabinet itself, so the loss banner
  // must stay alone.
  race.matching().rank[1] = 0;
  race.matching().rank[0] = 1;
  race.matching().flags19[1] |= 0x10;
  Frames(2);
  EXPECT_EQ(Running(SpraniId(45, 0)).size(), 1u);
  for (uint32_t n = 1; n <= 4; ++n) EXPECT_TRUE(Running(SpraniId(45, n)).empty()) << n;
}

TEST_F(NaviPubTest, RaceTimeShowsTheRecordOrTheRunningTotal) {
  struct Case {
    game_mode_t mode;
    int32_t lap_flag, sector_flag, goal_flag;
    const char* text;
  };
  // Running total 4530 frames (75.249 s at 60.2 a second); recent sector 83456 ms.
  const Case cases[] = {
      {1, 0, 0, 0, " 1 15 249"}, {1, 1, 0, 0, " 1 23 456"}, {1, 0, 1, 0, " 1 15 249"},
      {1, 0, 0, 1, " 1 23 456"}, {0, 0, 1, 0, " 1 23 456"}, {0, 1, 0, 0, " 1 15 249"},
      {2, 1, 0, 0, " 1 23 456"},
  };
  for (const Case& c : cases) {
    SetGameMode(c.mode);
    // The record, 83456 ms, reads 1 23 456, and the total is 4530 / 60.2 = 75.249 s. Modes 1 and 2
    // switch to the record on the lap flag and mode 0 on the sector flag; the goal flag does it
    // too in mode 1. The other flag leaves the running total.
    SetRaceTimesForTest(4530, 83456, c.lap_flag, c.sector_flag, c.goal_flag);
    EXPECT_EQ(Frame().Digits(kSmallDigits, false, 40, 53, 16, 9), c.text)
        << c.mode << " " << c.lap_flag << c.sector_flag << c.goal_flag;
  }
  // The race times are kept outside the fixture's car and mode, so the test clears them itself.
  SetRaceTimesForTest(0, 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Mini map, next stage, course hint, badge
// ---------------------------------------------------------------------------------------------

TEST_F(NaviPubTest, MiniMapMarksThePlacesDriven) {
  struct Case {
    game_ver_t set;
    uint32_t map, here, passed;
  };
  for (const Case& c : {Case{0, 121, 119, 118}, Case{2, 121, 119, 118}, Case{3, 117, 116, 115}, Case{4, 117, 116, 115}}) {
    SetGameVer(c.set);
    // Init forgets the places of the previous case; without it more than two passed marks would be
    // drawn.
    NaviPub_Init(nullptr);
    pl_->place.stage = 0;
    Frame();
    // On to the third level's place.
    const int32_t route[] = {GetNextStageNum(0, 1), GetNextStageNum(GetNextStageNum(0, 1), 0)};
    // The display learns of a place by seeing the car on it for a frame. Going straight to the
    // third level would leave the middle place out of the passed marks.
    for (int32_t p : route) {
      pl_->place.stage = uint32_t(p);
      Frame();
    }
    SCOPED_TRACE(testing::Message() << "set " << c.set);
    ASSERT_EQ(out_.Of(SpraniId(44, c.map)).size(), 1u);
    EXPECT_EQ(out_.Of(SpraniId(44, c.map))[0].x, -265.0f);
    EXPECT_EQ(out_.Of(SpraniId(44, c.map))[0].y, -147.0f);
    const auto here = out_.Of(SpraniId(44, c.here));
    ASSERT_EQ(here.size(), 1u);
    // A mark's frame number is the place it stands for, so the frame tells where on the map it is.
    EXPECT_EQ(here[0].frame, route[1]);
    const auto passed = out_.Of(SpraniId(44, c.passed));
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_EQ(passed[0].frame, 0);
    EXPECT_EQ(passed[1].frame, route[0]);
  }
}

TEST_F(NaviPubTest, MiniMapKeepsOnlyPlacesOfThePyramid) {
  // A place beyond the pyramid (15 is the streamer's "none") is not taken, and the map's loop ends
  // at level 14 on a set whose last level reads beyond it.
  SetGameVer(7);
  NaviPub_Init(nullptr);
  // 15 is the first number past the last place, 14, and 0xFFFFFFFF would read as -1 if taken as
  // signed; each must leave the current place at 0.
  for (uint32_t p : {15u, 200u, 0xFFFFFFFFu}) {
    pl_->place.stage = p;
    Frame();
    EXPECT_EQ(GetNaviPubStateForTest().player_current_stage, 0) << p;
  }
  for (uint32_t p = 1; p <= 14; ++p) {
    pl_->place.stage = p;
    Frame();
  }
  EXPECT_EQ(GetLastStageLevel(), 15);
  EXPECT_EQ(GetNaviPubStateForTest().player_current_stage, 14);
  EXPECT_EQ(Frame().Of(SpraniId(44, 119)).size(), 1u);
}

TEST_F(NaviPubTest, NextStageNameBlinksThenHolds) {
  TAG_stage_table coming;
  coming.place = 2;
  // The entry is passed by address, so it has to outlive the frames below. With a road other than
  // 0, the display then names the place to come.
  SetAreaStageEntriesForTest(&coming, nullptr);
  pl_->place.road = 1;
  std::vector<bool> shown;
  for (int i = 0; i < 140; ++i) shown.push_back(!Frame().Of(SpraniId(44, 96)).empty());
  for (int i = 0; i < 140; ++i) {
    // Frames 0 to 15 are dark, 16 to 31 lit, and so on. The last lit stretch starts at 112 and
    // runs past 120 into the steady name, so there is no dark gap where the blinking ends.
    const bool want = i <= 120 ? (i & 16) != 0 : true;
    EXPECT_EQ(shown[size_t(i)], want) << i;
  }
  const auto name = out_.Of(SpraniId(44, 96));
  ASSERT_EQ(name.size(), 1u);
  float w = 0, h = 0;
  ASSERT_EQ(sprani_get_size(SpraniId(44, 96), &w, &h), 0);
  // The place depends on the picture's own size, so it is worked out from the loaded set and not
  // written as a fixed number.
  EXPECT_EQ(name[0].x, w - 690.0f);
  EXPECT_EQ(name[0].y, h - 260.0f);
  EXPECT_EQ(name[0].prio, 5);
  // Back on the course road the blinker starts again.
  pl_->place.road = 0;
  Frame();
  EXPECT_EQ(GetNaviPubStateForTest().stage_info_mode, 0);
}

TEST_F(NaviPubTest, NextStageNameByCourseSetAndPlace) {
  struct Case {
    game_ver_t set;
    uint32_t place;
    int32_t anim;  // -1 none
  };
  // Sets 0 and 3 name place p with animation 94 + p (2 gives 96, 14 gives 108), sets 1 and 4 with
  // 79 + p (5 gives 84). Set 2 follows neither rule for all places: 2, 7 and 14 give 97, 105 and
  // 90. Places 0 and 15 have no name.
  const Case cases[] = {{0, 2, 96}, {3, 14, 108}, {1, 2, 81}, {4, 5, 84}, {2, 2, 97}, {2, 14, 90},
                        {2, 7, 105}, {0, 15, -1}, {0, 0, -1}};
  pl_->place.road = 1;
  for (const Case& c : cases) {
    SetGameVer(c.set);
    NaviPub_Init(nullptr);
    TAG_stage_table coming;
    coming.place = c.place;
    SetAreaStageEntriesForTest(&coming, nullptr);
    // Past the 120 frames of blinking, so the last frame is sure to show a name if there is one.
    Frames(130);
    int names = 0;
    for (const testsupport::Drawn2D& d : out_.draws())
      if (d.animation && d.prio == 5 && d.id >= SpraniId(44, 79) && d.id <= SpraniId(44, 108)) {
        ++names;
        EXPECT_EQ(d.id, SpraniId(44, uint32_t(c.anim))) << c.set << " " << c.place;
      }
    EXPECT_EQ(names, c.anim < 0 ? 0 : 1) << c.set << " " << c.place;
  }
}

TEST_F(NaviPubTest, NextStageNameOfAnUnloadedSetStandsFromHalfSizesOfZero) {
  TAG_stage_table coming;
  coming.place = 2;
  SetAreaStageEntriesForTest(&coming, nullptr);
  pl_->place.road = 1;
  // Running animations go before the data they play from, the same order as in TearDown.
  sprani_delete_all();
  FreeSpraniData(44);
  Frames(130);
  const auto name = out_.Of(SpraniId(44, 96));
  ASSERT_EQ(name.size(), 1u);
  // With the set gone the size counts as 0 by 0, so only the fixed offsets of the loaded case
  // remain.
  EXPECT_EQ(name[0].x, -690.0f);
  EXPECT_EQ(name[0].y, -260.0f);
}

TEST_F(NaviPubTest, CourseHintWindows) {
  struct Case {
    game_mode_t mode;
    game_ver_t set;
    uint32_t place;
    float progress;
    bool hint;
  };
  // The window takes its first value and leaves out its end: 0.65 up to but not including 0.72 at
  // place 0 of set 0, and 0.70 up to 0.75 at place 1 of set 2. Place 2, set 3, and modes 0 and 3
  // get no hint even at a progress that would fit.
  const Case cases[] = {
      {1, 0, 0, 0.64f, false}, {1, 0, 0, 0.65f, true}, {1, 0, 0, 0.71f, true}, {1, 0, 0, 0.72f, false},
      {1, 2, 1, 0.69f, false}, {1, 2, 1, 0.70f, true}, {1, 2, 1, 0.75f, false}, {1, 0, 2, 0.70f, false},
      {1, 3, 0, 0.66f, false}, {0, 0, 0, 0.66f, false}, {3, 0, 0, 0.66f, false},
  };
  for (const Case& c : cases) {
    SetGameMode(c.mode);
    SetGameVer(c.set);
    // A hint started by the previous case would still be in the list and be counted for this one.
    sprani_delete_all();
    NaviPub_Init(nullptr);
    pl_->place.stage = c.place;
    pl_->stage_progress = c.progress;
    Frames(2);
    const auto hint = Running(SpraniId(43, 0));
    EXPECT_EQ(hint.size(), c.hint ? 1u : 0u) << c.mode << " " << c.set << " " << c.place << " " << c.progress;
    if (!hint.empty()) {
      EXPECT_EQ(hint[0]->prio, 0u);
    }
  }
}

TEST_F(NaviPubTest, DriverBadgeByActiveDriverAndFreedDuringTheChange) {
  pl_->two_drivers = 0;
  Frame();
  EXPECT_TRUE(Running(SpraniId(68, 0)).empty());
  EXPECT_TRUE(Running(SpraniId(68, 1)).empty());
  pl_->two_drivers = 1;
  pl_->driver = 0;
  Frames(2);
  // The numbers run against the driver index: driver 0 has badge 1 and driver 1 has badge 0.
  ASSERT_EQ(Running(SpraniId(68, 1)).size(), 1u);
  EXPECT_EQ(Running(SpraniId(68, 1))[0]->prio, 13u);
  EXPECT_EQ(Running(SpraniId(68, 1))[0]->end, 26.0f);
  EventOpen(EV_DRIVER_CHANGE, 95);
  // The driver changes while the change event is open, so neither the old badge nor the new one
  // may show until the event is closed.
  pl_->driver = 1;
  Frame();
  EXPECT_TRUE(Running(SpraniId(68, 1)).empty());
  EXPECT_TRUE(Running(SpraniId(68, 0)).empty());
  EventCloseImmediate(EV_DRIVER_CHANGE);
  Frame();
  EXPECT_EQ(Running(SpraniId(68, 0)).size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Modes and switches
// ---------------------------------------------------------------------------------------------

TEST_F(NaviPubTest, PanelsByGameMode) {
  struct Case {
    game_mode_t mode;
    uint32_t panel;
    int32_t prio;
  };
  // Mode 1 is listed twice because it draws two panels, 48 and 47. Mode 2's panel has priority 1
  // where the others have 3.
  for (const Case& c : {Case{1, 48, 3}, Case{1, 47, 3}, Case{0, 50, 3}, Case{2, 49, 1}, Case{3, 77, 3}}) {
    SetGameMode(c.mode);
    const auto panel = Frame().Of(SpraniId(44, c.panel));
    ASSERT_EQ(panel.size(), 1u) << c.mode << " " << c.panel;
    EXPECT_EQ(panel[0].prio, c.prio);
  }
  // Versus with two entrants: the rank rows and the race gauge.
  {
    // The braces end the linked race before the time attack and heart checks that follow.
    testsupport::LinkRaceScript race(2, 0, {0, 1});
    SetGameMode(3);
    Frame();
    EXPECT_EQ(out_.Of(SpraniId(45, 105)).size(), 1u);
    EXPECT_EQ(out_.Of(SpraniId(45, 88)).size(), 1u);
    EXPECT_EQ(out_.Of(SpraniId(45, 106)).size(), 1u);
  }
  SetGameMode(0);
  // Time attack's panel: the ability and transmission badges and the running lap's row.
  Frame();
  EXPECT_EQ(out_.Of(SpraniId(44, 170)).size(), 1u);
  EXPECT_EQ(out_.Of(SpraniId(44, 71)).size(), 1u);
  SetGameMode(2);
  rank_disp_count = 100;
  rank_disp_rank = 3;
  Frame();
  // The heart system's frame and display: the ring counts the rank stamp down once and the
  // stamp is drawn once.
  EXPECT_EQ(rank_disp_count, 99);
  EXPECT_EQ(out_.Of(rank_dsp[3]).size(), 1u);
}

TEST_F(NaviPubTest, StartDrawsOnlyTheVersusMarkers) {
  Mode(MODE_START);
  // Mode 3 is included here without a linked race, so there is no entrant to mark and it too draws
  // nothing.
  for (game_mode_t m : {0, 1, 2, 3}) {
    SetGameMode(m);
    Frame();
    EXPECT_TRUE(out_.draws().empty()) << m;
  }
  // Versus: the vote icons of the linked entrants.
  testsupport::LinkRaceScript race(2, 0, {0, 1});
  race.matching().flags19[1] = 0x01;
  SetGameMode(3);
  Frame();
  const auto icons = out_.Of(SpraniId(44, 226));
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].y, 105.0f);
  EXPECT_EQ(NaviPubDispCourseMap(), 0);
}

TEST_F(NaviPubTest, OutsideGameTheGameOnlyAnimationsAreFreed) {
  pl_->transmission = 1;
  pl_->shift_warn = 1;
  pl_->two_drivers = 1;
  pl_->slipstream_max = 0.5f;
  // One frame starts the three animations, and the checks below confirm it; otherwise finding none
  // after the mode change would prove nothing.
  Frame();
  EXPECT_EQ(NaviPubDispCourseMap(), 1);
  ASSERT_EQ(Running(kShiftWarning).size(), 1u);
  ASSERT_EQ(Running(kSwirl).size(), 1u);
  ASSERT_EQ(Running(SpraniId(68, 1)).size(), 1u);
  Mode(MODE_GOAL);
  Frame();
  EXPECT_TRUE(Running(kShiftWarning).empty());
  EXPECT_TRUE(Running(kSwirl).empty());
  EXPECT_TRUE(Running(SpraniId(68, 1)).empty());
  EXPECT_TRUE(out_.Of(kTimerDigits).empty());
  // The score panel stays while switched on.
  EXPECT_EQ(out_.Of(SpraniId(44, 48)).size(), 1u);
  DispScore_Switch(0);
  EXPECT_TRUE(Frame().Of(SpraniId(44, 48)).empty());
}

TEST_F(NaviPubTest, DisplaySwitchedOffDrawsNothing) {
  constexpr uint32_t kOwnRankRow = SpraniId(45, 105);
  for (game_mode_t m : {0, 1, 2, 3}) {
    // Versus with two entrants, whose rank rows would show; in every mode a heart rank stamp that
    // would show.
    std::optional<testsupport::LinkRaceScript> race;
    // Only versus needs the linked race. It is built anew inside the loop and ends with that turn,
    // so the other modes run without it.
    if (m == 3) race.emplace(2, 0, std::vector<uint8_t>{0, 1});
    SetGameMode(m);
    Off_NaviPub_Disp_Status();
    rank_disp_count = 100;
    rank_disp_rank = 3;
    Frame();
    EXPECT_TRUE(out_.draws().empty()) << m;
    EXPECT_TRUE(out_.texts().empty()) << m;
    On_NaviPub_Disp_Status();
    // This frame stays in out_, and the two checks below read from it.
    EXPECT_FALSE(Frame().draws().empty()) << m;
    // Switched on again, the rows and the stamp the switch held back are there.
    if (m == 3) {
      EXPECT_EQ(out_.Of(kOwnRankRow).size(), 1u) << "the rank rows";
    }
    if (m == 2) {
      EXPECT_EQ(out_.Of(rank_dsp[3]).size(), 1u) << "the heart rank stamp";
    }
  }
}

TEST_F(NaviPubTest, LossAndNodeSwitchesKeepOneBannerAndCheckTheNode) {
  DispLoss_Switch(1);
  DispLoss_Switch(1);
  EXPECT_EQ(Running(SpraniId(45, 0)).size(), 1u);
  EXPECT_EQ(Running(SpraniId(45, 0))[0]->prio, 9u);
  DispLoss_Switch(0);
  EXPECT_TRUE(Running(SpraniId(45, 0)).empty());
  // Nodes run from 0 to 3. One outside is refused before anything changes, so the flag stays 0.
  for (int32_t node : {-1, 4, 200}) {
    DispNode_Switch(1, node);
    EXPECT_EQ(GetNaviPubStateForTest().node_disp_flg, 0) << node;
  }
  DispNode_Switch(1, 3);
  // A second node does not replace the banner already up: node 3's, number 4, stays and node 2's
  // never starts.
  DispNode_Switch(1, 2);
  EXPECT_EQ(Running(SpraniId(45, 4)).size(), 1u);
  EXPECT_TRUE(Running(SpraniId(45, 3)).empty());
  // Switching off takes down whichever banner is up; the node passed here is 0, yet node 3's goes.
  DispNode_Switch(0, 0);
  EXPECT_TRUE(Running(SpraniId(45, 4)).empty());
}

// ---------------------------------------------------------------------------------------------
// Stage messages
// ---------------------------------------------------------------------------------------------

TEST_F(NaviPubTest, StageClearAndExtendMessagesLastTheirFramesAndHoldWhilePaused) {
  SetRecentLapTimeForTest(83456);
  SetStageClearFlag(1);
  SetTimeExtendFlag(1);
  Frame();
  // The flags are up for one frame only; left up, they could start the messages again and spoil
  // the count of frames.
  SetStageClearFlag(0);
  SetTimeExtendFlag(0);
  EXPECT_EQ(GetNaviPubStateForTest().stage_clear_mes_timer, kStageClearMesFrames);
  EXPECT_EQ(GetNaviPubStateForTest().time_extend_mes_timer, kTimeExtendMesFrames);
  int clear_frames = 0, frames = 0;
  bool paused_held = true;
  while (frames < 400) {
    ++frames;
    // Ten paused frames in the middle of both messages must leave the two timers where they were.
    // They are not counted, so the total below would come out short if the pause used up message
    // time.
    if (frames == 50) {
      SetPauseFlagForTest(1);
      const NaviPubState before = GetNaviPubStateForTest();
      Frames(10);
      const NaviPubState after = GetNaviPubStateForTest();
      paused_held = before.stage_clear_mes_timer == after.stage_clear_mes_timer &&
                    before.time_extend_mes_timer == after.time_extend_mes_timer;
      SetPauseFlagForTest(0);
    }
    clear_frames += Frame().Of(SpraniId(44, 189)).empty() ? 0 : 1;
  }
  EXPECT_TRUE(paused_held);
  EXPECT_EQ(clear_frames, kStageClearMesFrames);
  EXPECT_EQ(GetNaviPubStateForTest().time_extend_mes_timer, 0);
}

TEST_F(NaviPubTest, ExtendBannerStartsOnce) {
  SetTimeExtendFlag(1);
  Frame();
  SetTimeExtendFlag(0);
  // Further frames with the message still running must not add a second banner.
  Frames(5);
  const auto banner = Running(SpraniId(44, 179));
  ASSERT_EQ(banner.size(), 1u);
  EXPECT_EQ(banner[0]->prio, 2u);
  EXPECT_EQ(banner[0]->type, uint32_t(SPRANI_ONCE_FREE));
  EXPECT_EQ(banner[0]->end, 240.0f);
}

TEST_F(NaviPubTest, StageClearSounds) {
  struct Case {
    game_mode_t mode;
    bool extend;
    int32_t beaten;
    std::vector<uint32_t> codes;
  };
  // Codes are compared in order. Without an extension the clear is silent. A beaten ghost counts
  // only in mode 0, where 0x100a1 comes first and 0x10003 takes the place of 0x10002; in mode 1
  // the same flag changes nothing.
  const Case cases[] = {
      {1, true, 0, {0x10002, 0x30000}},
      {1, false, 0, {}},
      {0, true, 1, {0x100a1, 0x10003, 0x30000}},
      {0, true, 0, {0x10002, 0x30000}},
      {1, true, 1, {0x10002, 0x30000}},
  };
  for (const Case& c : cases) {
    SetGameMode(c.mode);
    NaviPub_Init(nullptr);
    SetTaLastBeatenForTest(c.beaten);
    sound::ClearRecords();
    SetStageClearFlag(1);
    SetTimeExtendFlag(c.extend ? 1 : 0);
    Frame();
    SetStageClearFlag(0);
    SetTimeExtendFlag(0);
    std::vector<uint32_t> got;
    for (uint32_t code : sound::QueuedCodes())
      if (code != 0x10009) got.push_back(code);
    EXPECT_EQ(got, c.codes) << c.mode << " " << c.extend << " " << c.beaten;
  }
}

TEST_F(NaviPubTest, ClearLapTimeInWhiteOrGreenAfterABeatenGhost) {
  struct Case {
    game_mode_t mode;
    int32_t beaten;
    int32_t lap_ms;
    const char* text;
    uint32_t color;
  };
  const Case cases[] = {
      {1, 0, 83456, " 1 23 456", 0xFFFFFFFFu},
      {1, 1, 83456, " 1 23 456", 0xFFFFFFFFu},
      {0, 1, 83456, " 1 23 456", 0xFF00FF00u},
      {0, 0, 700000, " 9 59 999", 0xFFFFFFFFu},  // eleven minutes and more clamp at 9:59.999
  };
  for (const Case& c : cases) {
    SetGameMode(c.mode);
    // Removes the flash left by the green case; without this, the white case after it would find
    // one.
    sprani_delete_all();
    NaviPub_Init(nullptr);
    SetTaLastBeatenForTest(c.beaten);
    SetRecentLapTimeForTest(c.lap_ms);
    SetStageClearFlag(1);
    Frame();
    SetStageClearFlag(0);
    Frame();
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.beaten);
    // 83456 ms is 1 minute, 23 seconds and 456 thousandths, in nine places of 20 pixels with
    // blanks between the parts.
    EXPECT_EQ(Printed(218, 173, 20, 9), c.text);
    for (const testsupport::Text2D& t : out_.texts())
      if (t.y == 173) {
        EXPECT_EQ(t.color, c.color);
        EXPECT_EQ(t.font, 3);
        EXPECT_EQ(t.prio, 2);
      }
    const auto frame = out_.Of(SpraniId(44, 189));
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].frame, 1);
    EXPECT_EQ(frame[0].color, c.color);
    const auto flash = Running(SpraniId(44, 190));
    const bool green = c.color == 0xFF00FF00u;
    ASSERT_EQ(flash.size(), green ? 1u : 0u);
    if (green) {
      EXPECT_EQ(flash[0]->matrix._41, 437.0f);
      EXPECT_EQ(flash[0]->matrix._42, 186.0f);
    }
  }
}

TEST_F(NaviPubTest, HeartClearShowsTheStagesHearts) {
  struct Case {
    int32_t hearts;
    float minus_x;  // 0: no minus
    float digits_x;
    const char* digits;
  };
  // The minus stands 16 pixels further left for each digit: 372, 356, 340. At four digits it stays
  // at 340, and the digits start 16 pixels further right, at 371, to make room.
  const Case cases[] = {
      {-1234, 340, 371, "1234"}, {-5, 372, 355, "   5"}, {-56, 356, 355, "  56"}, {-999, 340, 355, " 999"},
      {42, 0, 355, "  42"},
  };
  SetGameMode(2);
  const int32_t level1 = GetNextStageNum(0, 0);
  // The car already stands on a place of level 1, so the stage just cleared is level 0, whose
  // hearts and title the message shows.
  pl_->place.stage = uint32_t(level1);
  for (const Case& c : cases) {
    NaviPub_Init(nullptr);
    // The level's hearts as the stage clear books them: hearts now less hearts at its start.
    quest_work.heart_base = -c.hearts;
    // With no hearts now, the difference is the start value with its sign turned: a base of 1234
    // reads as -1234.
    SetStageClearFlag(1);
    Frame();
    SetStageClearFlag(0);
    Frame();
    SCOPED_TRACE(c.hearts);
    int minus = 0;
    for (const testsupport::Text2D& t : out_.texts())
      if (t.text == "-" && t.y == 171) {
        ++minus;
        EXPECT_EQ(t.x, c.minus_x);
      }
    EXPECT_EQ(minus, c.minus_x > 0 ? 1 : 0);
    EXPECT_EQ(out_.Digits(kSmallDigits, false, c.digits_x, 186, 16, 4), c.digits);
    EXPECT_EQ(out_.Of(SpraniId(44, 183)).size(), 1u);  // level 0's title
    EXPECT_TRUE(out_.Of(SpraniId(44, 189)).empty());
  }
  // A special quest finished at the level: its mark.
  quest_special_record[0].quest_num = 1;
  EXPECT_EQ(Frame().Of(SpraniId(43, 22)).size(), 1u);
}

TEST_F(NaviPubTest, HeartColumnRows) {
  struct Case {
    int32_t level;
    int32_t n;
    float minus_x;
    const char* digits;
    bool label;
  };
  const Case cases[] = {
      {0, -150, 550, "150", true}, {1, -15, 566, " 15", true}, {4, -5, 582, "  5", true},
      {2, 7, 0, "  7", true},      {7, -20, 566, " 20", false},  // beyond level 4: no label
  };
  for (const Case& c : cases) {
    // The row is drawn by a direct call between Begin and Capture, with no frame of the task, so
    // nothing else is in the recording.
    out_.Begin();
    DispTempHeartNum(c.level, c.n);
    out_.Capture();
    SCOPED_TRACE(c.n);
    // Rows are 21 pixels apart: the minus of level 4 is at 38 + 84 = 122, its digits at 53 + 84 =
    // 137.
    const float y = 38.0f + 21.0f * float(c.level);
    const auto& texts = out_.texts();
    ASSERT_EQ(texts.size(), c.minus_x > 0 ? 1u : 0u);
    if (c.minus_x > 0) {
      EXPECT_EQ(texts[0].x, c.minus_x);
      EXPECT_EQ(texts[0].y, y);
      EXPECT_EQ(texts[0].color, 0xFFFF0000u);
    }
    EXPECT_EQ(out_.Digits(kSmallDigits, false, 581, 53 + 21 * c.level, 16, 3), c.digits);
    for (const testsupport::Drawn2D& d : out_.Of(kSmallDigits)) EXPECT_EQ(d.color, c.n < 0 ? 0xFFFF0000u : 0xFFFFFFFFu);
    // Labels are 62 to 66 for levels 0 to 4. Beyond that the sum would run on to ids that are not
    // level labels, so none is looked up.
    const auto label = c.level < 5 ? out_.Of(SpraniId(44, uint32_t(62 + c.level))) : std::vector<testsupport::Drawn2D>();
    EXPECT_EQ(label.size(), c.label ? 1u : 0u);
    if (c.label) {
      EXPECT_EQ(label[0].x, 60.0f);
      EXPECT_EQ(label[0].frame, 1);
    }
  }
  // The drawing colour is shared by later draws, so the red of a negative row must be put back to
  // white.
  EXPECT_EQ(sprani_current_color, 0xFFFFFFFFu);
}

TEST_F(NaviPubTest, HeartGaugeAndTotal) {
  struct Case {
    int32_t points;
    int32_t frame;
    const char* total;
  };
  // A negative total's sign is no digit: it reads as a blank.
  // A loss below 0 is shown as 0 by the heart system in the same frame.
  const Case cases[] = {{0, 0, "   0"}, {185 * 10000, 5, " 185"}, {5000 * 10000, 99, "5000"}, {-400 * 10000, 0, "   0"}};
  // Points are hearts times 10000, so 1850000 prints 185. The gauge reads frame 5 there and 99 at
  // 5000 hearts.
  SetGameMode(2);
  for (const Case& c : cases) {
    // Setting both values alike leaves nothing to ease, so the first frame already shows the final
    // number.
    heart_value_calc = heart_value_disp = c.points;
    Frame();
    const auto gauge = out_.Of(SpraniId(44, 110));
    ASSERT_EQ(gauge.size(), 1u);
    EXPECT_EQ(gauge[0].frame, c.frame) << c.points;
    EXPECT_EQ(gauge[0].prio, 0);
    EXPECT_EQ(out_.Digits(kSmallDigits, false, 548, 459, 16, 4), c.total) << c.points;
  }
}

TEST_F(NaviPubTest, HeartLossAnimationRestartsOnlyAfterItEnded) {
  SetGameMode(2);
  // Hearts falling for many frames: the shown value eases down by 1/32 of the difference.
  heart_value_disp = 100000000;
  heart_value_calc = 0;
  sound::ClearRecords();
  // The first step takes 100000000 / 32 = 3125000 off the shown value, so it goes on falling
  // through all the frames up to the point where the test makes the values equal.
  Frame();
  auto loss = Running(SpraniId(43, 14));
  ASSERT_EQ(loss.size(), 1u);
  EXPECT_EQ(loss[0]->prio, 6u);
  EXPECT_EQ(loss[0]->matrix._41, 166.0f);
  EXPECT_EQ(loss[0]->matrix._42, 182.0f);
  Frames(3);
  // The effect belongs to the start of the animation: four frames of falling hearts give one
  // sound, not four.
  EXPECT_EQ(Sounds(0x1004b), 1);
  EXPECT_EQ(Running(SpraniId(43, 14)).size(), 1u);
  // Ended: a new one starts, with its sound.
  const_cast<TAG_sprani_node*>(Running(SpraniId(43, 14))[0])->end_flag = 3;
  Frame();
  EXPECT_EQ(Sounds(0x1004b), 2);
  EXPECT_EQ(Running(SpraniId(43, 14)).size(), 1u);
  // Hearts steady: freed.
  heart_value_calc = heart_value_disp;
  Frame();
  EXPECT_TRUE(Running(SpraniId(43, 14)).empty());
}

TEST_F(NaviPubTest, HeartModeOnAFifteenLevelSetShowsNumbersWithoutTitles) {
  SetGameMode(2);
  SetGameVer(3);
  pl_->place.stage = 8;  // level 8 of the consecutive set
  // Heart runs have five levels: level 7 keeps no hearts of its own.
  quest_work.heart_base = 30;
  SetStageClearFlag(1);
  Frame();
  SetStageClearFlag(0);
  // 40000 points are 4 hearts, the same number as the heart display's own value set below.
  heart_value_calc = heart_value_disp = 40000;
  quest_work.now_heart_disp = 4;
  Frame();
  // The start value of 30 must not show up as a loss: the cleared level, 7, has no hearts kept, so
  // the message prints 0.
  EXPECT_EQ(out_.Digits(kSmallDigits, false, 355, 186, 16, 4), "   0");
  for (uint32_t a = 183; a <= 187; ++a) EXPECT_TRUE(out_.Of(SpraniId(44, a)).empty()) << a;
  // Level 8's row still gets its number, at 53 + 168 = 221, while the only labels drawn are those
  // of levels 0 to 4.
  EXPECT_EQ(out_.Digits(kSmallDigits, false, 581, 53 + 21 * 8, 16, 3), "  4");
  for (uint32_t a = 62; a <= 66; ++a) EXPECT_EQ(out_.Of(SpraniId(44, a)).size(), 1u) << a;
}

}  // namespace
