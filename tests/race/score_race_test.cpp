// The race score in the headless race on the sample tree's short course, main game: the input
// script's car at full throttle overtakes two slow traffic cars placed ahead on the lanes beside
// its own, each pass scoring the table's points with a popup that shows the passed car's picture
// section, and the first stage clear (onto place 1) books the time bonus with its popup. The test
// moves the car past the long straight stretches once both cars are behind it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "car/car.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/race.h"
#include "testsupport/frame_2d.h"
#include "testsupport/game_reset.h"
#include "testsupport/race_harness.h"
#include "testsupport/short_course.h"
#include "traffic/traffic.h"

namespace {

using testsupport::kShortSampleLength;
using testsupport::SpraniId;

constexpr int kSections = int(kShortSampleLength / 4.0f);
constexpr float kUnit = 4.0f;  // a course length; the roads run towards -z

class ScoreRace : public testing::Test {
 protected:
  void TearDown() override {
    race_.Stop();
    testsupport::ResetGameForTest();
  }
  testsupport::RaceHarness race_;
};

// The table's points for passing `car` as it stands.
int32_t TablePoints(const tagEVWORK_CAR& car) {
  int32_t base = car.info_c == 5 ? 25000 : car.info_c <= 2 ? 7500 : 1500;
  if (car.traffic_bytes[kTrafficByteScore] & kScoreCrashedInto) return 0;
  if (car.traffic_bytes[kTrafficByteScore] & kScoreTouched) return base / 2;
  return car.slipstream_mark > 0 ? base * 2 : base;
}

TEST_F(ScoreRace, OvertakenCarsScoreWithTheirPicturesAndTheStageClearBooksTheTimeBonus) {
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = kShortSampleLength;
  s.traffic_appears = false;  // only the two cars below
  s.game_timer = 6000;
  s.script = "0- 0 9=255\n";  // full throttle throughout
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  race_.MoveCar(-6.0f, 0.0f);  // lane 1
  race_.Frame();
  InitNaviPubScore();  // the head-up display's start of the race
  // A saloon on lane 2 and a bus on lane 0, a little ahead, slow.
  const struct {
    int32_t kind;
    int8_t colour, lane;
    int16_t cslen;
  } cars[] = {{13, 1, 2, 16}, {11, 0, 0, 30}};
  std::vector<tagEVWORK_CAR*> traffic;
  for (int i = 0; i < 2; ++i) {
    testsupport::TrafficCarDesc d;
    d.kind = cars[i].kind;
    d.colour = cars[i].colour;
    d.place = race_.car().place;
    d.place.lane = cars[i].lane;
    d.place.cslen = cars[i].cslen;
    d.kmh = 30.0f;
    traffic.push_back(race_.OpenTraffic(i, d));
    ASSERT_NE(traffic.back(), nullptr) << cars[i].kind;
  }

  // Every class held at the cars' slow pace, none shying from the player's car behind it.
  tagRelativeVelocityTable pace;
  SetDefaultRltvVlctyTbl(&pace);
  pace.appear_speed = 30;
  pace.far_distance = pace.near_distance = pace.follow_distance = 1;
  for (int c = 0; c < 7; ++c) {
    pace.cruise_speed[c] = pace.max_speed[c] = 30;
    pace.min_rate[c] = pace.max_rate[c] = 100;
  }
  SetVelocityTbl(&pace);

  std::vector<bool> counted(traffic.size(), false);
  int passes = 0, clear_frame = -1;
  for (int f = 0; f < 4000 && clear_frame < 0; ++f) {
    tagEVWORK_CAR& car = race_.car();
    // Past the straight stretches once both cars are passed (as the referee's route test does).
    const int c = car.place.cslen;
    const int to =
        passes == 2 ? testsupport::ShortCourseSkipTo(int32_t(car.place.road), c, kSections, GetStageLoadState()) : -1;
    if (to >= 0) race_.MoveCar(0.0f, -kUnit * float(to - c));

    const int32_t before = get_score(&car);
    std::vector<int32_t> points;
    for (tagEVWORK_CAR* t : traffic) points.push_back(TablePoints(*t));
    race_.Frame();
    const int32_t d = std::abs(int32_t(car.place.cslen) - int32_t(car.old_place.cslen));
    const bool fast_slip = CarInSlipstream(&car) && car.speed > car.top_speed;
    const bool stopped = (GetCarStatusByte(&car) & kCarStatusStopMask) != 0;
    const int32_t distance = stopped || GetCurrentMode() != MODE_GAME ? 0 : d * (fast_slip ? 110 : 10);

    testsupport::Frame2D out;
    int32_t gained = distance;
    bool passed_now = false;
    for (size_t i = 0; i < traffic.size(); ++i) {
      if (counted[i] || !(traffic[i]->traffic_bytes[kTrafficByteScore] & kScorePassed)) continue;
      SCOPED_TRACE("car " + std::to_string(i) + " passed at frame " + std::to_string(f));
      counted[i] = passed_now = true;
      ++passes;
      gained += points[i];
      // Its popup, and the picture section of its kind and colour in its first frame.
      out.Begin();
      DispScore(&car);
      out.Capture();
      const int32_t first = GetCarScoreSpraniFrame(cars[i].kind, cars[i].colour);
      bool shown = false;
      for (const testsupport::Drawn2D& p : out.Of(SpraniId(43, 72))) shown |= p.frame == first;
      EXPECT_TRUE(shown) << "picture from frame " << first;
    }
    if (passed_now) {
      EXPECT_EQ(get_score(&car) - before, gained) << f;
    }
    if (GetStageClearFlag()) {
      clear_frame = f;
      EXPECT_EQ(int32_t(car.place.stage), 1);
      int time_popups = 0;
      for (int i = 0; i < kScorePopups; ++i) {
        const tagAddScoreData& p = GetScorePopup(i);
        if (p.life <= 0 || p.type != GB_TYPE_TIME) continue;
        ++time_popups;
        EXPECT_EQ(p.points % 10, 0);
      }
      EXPECT_EQ(time_popups, 1);
      // Level 0 booked everything up to the bonus; this frame's distance came after it.
      EXPECT_EQ(GetStageScore(&car, 0) + distance, get_score(&car));
      out.Begin();
      DispScore(&car);
      out.Capture();
      bool bonus_picture = false;
      for (const testsupport::Drawn2D& p : out.Of(SpraniId(43, 72))) bonus_picture |= p.frame == kScoreTimeBonusFrame;
      EXPECT_TRUE(bonus_picture);
    }
  }
  SetVelocityTbl(nullptr);
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(GetPlayerPassOthcar(), 2);
  ASSERT_GE(clear_frame, 0) << "no stage clear; the car at place " << race_.car().place.stage << " road "
                            << race_.car().place.road << " course length " << race_.car().place.cslen;
}

}  // namespace
