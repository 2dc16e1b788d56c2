// The car markers: the two cover tests against a ground double, the rival markers of the versus
// mode and the heart quest, the fastest ghost's marker, the rival-traffic markers of the main mode
// and the vote icons. The camera sits at the origin looking down -z (identity view), so a point
// (x, y, z) ahead lands on the screen at (240 x / -z, 240 y / -z) from the centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/testing.h"
#include "course/course.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_math.h"
#include "tests/race/navi_pub_fixture.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/frame_2d.h"
#include "testsupport/link_race.h"
#include "traffic/othcar_rules.h"
#include "traffic/traffic.h"

using testsupport::Drawn2D;
using testsupport::SpraniId;

namespace {

// The ground under a probe: its height and attribute mask, by the probe's place.
struct GroundAnswer {
  // Height of the ground at the probe's place; the tests compare it with a probe 2 units up, so 5
  // covers the car and -10 does not.
  float height;
  uint32_t mask;
};
// GroundDouble asks this again at each probe, so a test may swap the ground between two draws.
// SetUp puts Flat back, and no test inherits the ground of the one before.
std::function<GroundAnswer(const _D3DVECTOR3&)> ground;
// Probe points in the order they were asked for. The list keeps growing until it is cleared, so a
// test that counts probes clears it before each case.
std::vector<_D3DVECTOR3> probes;

int32_t GroundDouble(int32_t, _D3DVECTOR3* p, int32_t*, int32_t*, uint32_t* mask) {
  // The point is stored before its y is overwritten with the ground height below; otherwise the
  // tests would read back the ground and not the height the probe was raised to.
  probes.push_back(*p);
  const GroundAnswer a = ground(*p);
  p->y = a.height;
  // The mask pointer is optional in this double, so a caller that wants the height alone may pass
  // null.
  if (mask) *mask = a.mask;
  return 0;
}

// Road of kind 1 (attribute bit 1) ten units below.
GroundAnswer Flat(const _D3DVECTOR3&) { return {-10.0f, 0x2u}; }

class CarMarkerTest : public NaviPubTest {
 protected:
  // The base SetUp has to run first, as the player's car and the car doubles used below come from
  // it. The rest leaves a level scene: the rival straight ahead at 100 units, leading by rank (0
  // against 1) but with the same course length of 500, so each test changes just what it is about.
  void SetUp() override {
    NaviPubTest::SetUp();
    saved_camera_ = evwork_camera;
    std::memset(&evwork_camera.view, 0, sizeof evwork_camera.view);
    evwork_camera.view._11 = evwork_camera.view._22 = evwork_camera.view._33 = evwork_camera.view._44 = 1.0f;
    evwork_camera.eye[0] = evwork_camera.eye[1] = evwork_camera.eye[2] = 0.0f;
    // One unit sideways at depth 100 is 2.4 pixels: x 50 at z -100 gives 240 x 50 / 100 = 120
    // pixels right of the centre, screen x 440.
    evwork_camera.proj_scale = 240.0f;
    ground = Flat;
    probes.clear();
    SetMarkerGroundQueryForTest(GroundDouble);
    pl_->rank = 1;
    pl_->total_cslen = 500;
    rival_ = &doubles_.Put(1, 1, 0.0f, -100.0f, 0, 0.0f);
    // Put has already set the car down; this moves it to height 0 and makes its display matrix
    // agree with its position.
    Place(rival_, 0.0f, 0.0f, -100.0f);
    rival_->rank = 0;
    rival_->total_cslen = 500;
    SetGameMode(3);
  }
  void TearDown() override {
    // The probe hook, the camera and the fastest ghost's record are globals. The record may still
    // point at a car double, so it is emptied before the base class takes its own set-up down.
    SetMarkerGroundQueryForTest(nullptr);
    evwork_camera = saved_camera_;
    gcar_game_info.fastest_state = 0;
    gcar_game_info.fastest_car = nullptr;
    gcar_game_info.fastest_slot = -1;
    NaviPubTest::TearDown();
  }
  // Writes the position and the translation of the display matrix together, so a marker lands on
  // the same point whichever of the two the drawing code reads.
  static void Place(tagEVWORK_CAR* car, float x, float y, float z) {
    car->pos[0] = car->disp_matrix._41 = x;
    car->pos[1] = car->disp_matrix._42 = y;
    car->pos[2] = car->disp_matrix._43 = z;
  }
  // Runs f between Begin and Capture, so the result holds the draws of f alone. The reference is
  // to the one shared out_: the next call to Draw replaces its contents, so read or copy what you
  // need first.
  template <typename F>
  const testsupport::Frame2D& Draw(F f) {
    out_.Begin();
    f();
    out_.Capture();
    return out_;
  }

  tgaEvWorkCamera saved_camera_;
  // Not owned: it points at the double in car slot 1, which SetUp puts down anew for each test.
  tagEVWORK_CAR* rival_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Cover tests
// ---------------------------------------------------------------------------------------------

TEST_F(CarMarkerTest, DispMarkerCheckProbesTenRaisedPointsTowardsTheCar) {
  struct Case {
    const char* what;
    float car_z;
    std::function<GroundAnswer(const _D3DVECTOR3&)> ground;
    int32_t visible;
    size_t probes;
  };
  // The car at z -50 is probed at -5, -10 and so on to -50. The ridge at -25 is therefore the
  // fifth point, and the search stops there with 5 probes. A car behind the camera is rejected
  // before the ground is asked at all.
  const Case cases[] = {
      {"open road", -50.0f, Flat, 1, 10},
      {"behind the camera", 50.0f, Flat, 0, 0},
      {"a ridge half way", -50.0f,
       [](const _D3DVECTOR3& p) { return GroundAnswer{std::fabs(p.z + 25.0f) < 0.1f ? 5.0f : -10.0f, 0x2u}; }, 0, 5},
      {"the ridge's point has no road", -50.0f,
       [](const _D3DVECTOR3& p) {
         // The same high ground, but with a mask that lacks the road bit 0x2: it does not count as
         // cover, so all ten points are probed and the car stays visible.
         const bool ridge = std::fabs(p.z + 25.0f) < 0.1f;
         return GroundAnswer{ridge ? 5.0f : -10.0f, ridge ? 1u : 0u};
       },
       1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(rival_, 0.0f, 0.0f, c.car_z);
    ground = c.ground;
    probes.clear();
    EXPECT_EQ(DispMarkerCheck(&evwork_camera, rival_), c.visible);
    // Must be an ASSERT: the count shows where the search stopped, and the loop below is only
    // meaningful when it is right.
    ASSERT_EQ(probes.size(), c.probes);
    for (size_t i = 0; i < probes.size(); ++i) {
      EXPECT_FLOAT_EQ(probes[i].z, c.car_z * 0.1f * float(i + 1));
      // The eye and the car are both at height 0, so a y of 2 is the amount by which the probe is
      // raised above the line between them.
      EXPECT_FLOAT_EQ(probes[i].y, 2.0f);
    }
  }
}

TEST_F(CarMarkerTest, SightLineCheckProbesNearTheEyeBeyondTwoHundredAndTheMidpointWithin) {
  struct Case {
    const char* what;
    float car_z;
    std::function<GroundAnswer(const _D3DVECTOR3&)> ground;
    int32_t visible;
    size_t probes;
  };
  // Beyond 200 units the probes step 2.5 units away from the eye, so ground that rises past z -7
  // is first met by the third, at -7.5. Unlike in DispMarkerCheck, a point without an accepted
  // road kind hides the car at once, which is why those cases end after one probe.
  const Case cases[] = {
      {"far, road of kind 20 all along", -300.0f,
       [](const _D3DVECTOR3&) { return GroundAnswer{-10.0f, 0x100000u}; }, 1, 10},
      {"far, first point off the road", -300.0f, [](const _D3DVECTOR3&) { return GroundAnswer{-0.1f, 0x1u}; }, 0, 1},
      {"far, ground above the third point", -300.0f,
       [](const _D3DVECTOR3& p) { return GroundAnswer{p.z < -7.0f ? 5.0f : -10.0f, 0x000002u}; }, 0, 3},
      {"far, a kind outside the mask", -300.0f, [](const _D3DVECTOR3&) { return GroundAnswer{-10.0f, 0x4u}; }, 0, 1},
      {"near, road below the midpoint", -100.0f, Flat, 1, 1},
      {"near, midpoint off the road", -100.0f, [](const _D3DVECTOR3&) { return GroundAnswer{-0.1f, 0x1u}; }, 0, 1},
      {"near, ground above the midpoint", -100.0f,
       [](const _D3DVECTOR3&) { return GroundAnswer{3.0f, 0x800000u}; }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(rival_, 0.0f, 0.0f, c.car_z);
    ground = c.ground;
    probes.clear();
    EXPECT_EQ(dispMarkerCheck(pl_, rival_), c.visible);
    ASSERT_EQ(probes.size(), c.probes);
    if (c.car_z < -200.0f) {
      for (size_t i = 0; i < probes.size(); ++i) EXPECT_FLOAT_EQ(probes[i].z, -2.5f * float(i + 1));
    } else {
      // Within 200 units there is a single probe half way: a car at z -100 is tested at z -50.
      // Reading probes[0] is safe from an empty list because each near case asserts a count of 1.
      EXPECT_FLOAT_EQ(probes[0].z, c.car_z * 0.5f);
      EXPECT_FLOAT_EQ(probes[0].y, 2.0f);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Rival markers
// ---------------------------------------------------------------------------------------------

TEST_F(CarMarkerTest, RivalMarkerByRankDistanceAndTimer) {
  // One row is one draw of the rival against a player of rank 1. A lower rank means further ahead,
  // so rank 0 takes the leading marker and ranks 1 to 3 the other one.
  struct Case {
    const char* what;
    MainMode mode;
    game_mode_t game;
    // Drives two effects. The leading marker blinks over 60 ticks, so 76 looks like 16; the
    // arrow's frame runs with the timer and the arrow is gone from 5994 on.
    int32_t timer;
    uint8_t rank;
    // The rival's course length less the player's. Behind the player, the marker is full down to
    // -2, drops to 0.3 from -3 and disappears at -31.
    int32_t d;
    uint32_t marker;  // 0: none
    // Ranks 1, 2 and 3 give 2, 1 and 0, so better placed cars lie higher. Rank 0 gives 4, which
    // leaves 3 to the arrow.
    int32_t prio;
    float alpha;
    // Counts down from 29, faster for a closer car: at timer 7, d -3 gives 29 - 7 x 4 = 1, while d
    // -11 gives 29 - 7 = 22. At timer 5993 the product 23972 leaves 2 over 30, so the frame is 27.
    int32_t arrow_frame;  // -1: no arrow
    float arrow_alpha;
  };
  const Case cases[] = {
      {"ahead, start", MODE_START, 3, 16, 0, 5, 219, 4, 1.0f, -1, 0.0f},
      {"ahead, blink half", MODE_GAME, 3, 16, 0, 5, 219, 4, 0.5f, -1, 0.0f},
      {"ahead, blink hidden", MODE_GAME, 3, 20, 0, 5, 0, 0, 0.0f, -1, 0.0f},
      {"ahead, blink half again", MODE_GAME, 3, 28, 0, 5, 219, 4, 0.5f, -1, 0.0f},
      {"ahead, full", MODE_GAME, 3, 31, 0, 5, 219, 4, 1.0f, -1, 0.0f},
      {"ahead, next minute", MODE_GAME, 3, 76, 0, 5, 219, 4, 0.5f, -1, 0.0f},
      {"behind, close", MODE_GAME, 3, 7, 2, -2, 220, 1, 1.0f, 29 - 28, 1.0f},
      {"behind, d -3", MODE_GAME, 3, 7, 2, -3, 220, 1, 0.3f, 29 - 28, 0.3f},
      {"behind, d -11", MODE_GAME, 3, 7, 2, -11, 220, 1, 0.3f, 29 - 7, 0.3f},
      {"behind, d -12", MODE_GAME, 3, 7, 2, -12, 220, 1, 0.3f, -1, 0.0f},
      {"behind, d -30", MODE_GAME, 3, 7, 2, -30, 220, 1, 0.3f, -1, 0.0f},
      {"behind, d -31", MODE_GAME, 3, 7, 2, -31, 0, 0, 0.0f, -1, 0.0f},
      {"behind, heart mode", MODE_GAME, 2, 7, 2, -3, 220, 1, 0.3f, -1, 0.0f},
      {"behind, timer 5994", MODE_GAME, 3, 5994, 2, -3, 220, 1, 0.3f, -1, 0.0f},
      {"behind, timer 5993", MODE_GAME, 3, 5993, 2, -3, 220, 1, 0.3f, 29 - (5993 * 4 % 30), 0.3f},
      {"behind, last", MODE_GAME, 3, 7, 3, 0, 220, 0, 1.0f, 29 - 28, 1.0f},
      {"level with the player", MODE_GAME, 3, 7, 1, 0, 220, 2, 1.0f, 29 - 28, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mode(c.mode);
    SetGameMode(c.game);
    SetGameTimer(c.timer);
    rival_->rank = c.rank;
    // The base of 500 keeps the sum positive for the lowest d of -31 (469), so the cast does not
    // wrap.
    rival_->total_cslen = uint16_t(500 + c.d);
    const auto& out = Draw([&] { dispMarker_RIVALCAR_SUB(pl_, rival_, 1); });
    size_t markers = 0;
    for (const Drawn2D& d : out.draws()) {
      // The arrow is drawn in the same pass but has its own frame and priority, so it is left out
      // here and checked on its own below.
      if (d.id == SpraniId(44, 225)) continue;
      ++markers;
      EXPECT_EQ(d.id, SpraniId(44, c.marker));
      EXPECT_EQ(d.x, 320.0f);
      // The car is at the middle of the screen, 240, and the marker is lifted by 32 pixels.
      EXPECT_EQ(d.y, 208.0f);
      EXPECT_EQ(d.prio, c.prio);
      EXPECT_FLOAT_EQ(d.alpha, c.alpha);
    }
    EXPECT_EQ(markers, c.marker ? 1u : 0u);
    const auto arrow = out.Of(SpraniId(44, 225));
    ASSERT_EQ(arrow.size(), c.arrow_frame >= 0 ? 1u : 0u);
    if (c.arrow_frame >= 0) {
      EXPECT_EQ(arrow[0].frame, c.arrow_frame);
      EXPECT_FLOAT_EQ(arrow[0].alpha, c.arrow_alpha);
      EXPECT_EQ(arrow[0].prio, 3);
      EXPECT_EQ(arrow[0].x, 320.0f);
    }
  }
}

TEST_F(CarMarkerTest, RivalOffTheScreenSitsOnItsEdge) {
  struct Case {
    const char* what;
    float x, y, z;
    float sx, sy, alpha;
  };
  // Sideways the marker is held between 30 and 610: x 150 would land at 320 + 360 = 680 and is
  // pulled back to 610. At the bottom edge the lift still applies, 480 - 32 = 448. A marker held
  // on an edge is dimmed to 0.4.
  const Case cases[] = {
      {"in view", 50.0f, 10.0f, -100.0f, 320.0f + 120.0f, 240.0f - 24.0f - 32.0f, 1.0f},
      {"behind the camera: bottom edge, mirrored", 50.0f, 0.0f, 100.0f, 320.0f + 120.0f, 240.0f + 240.0f - 32.0f, 0.4f},
      {"off the right side", 150.0f, 0.0f, -100.0f, 610.0f, 208.0f, 0.4f},
      {"off the left side", -150.0f, 0.0f, -100.0f, 30.0f, 208.0f, 0.4f},
      {"below the screen", 0.0f, -100.0f, -100.0f, 320.0f, 448.0f, 0.4f},
  };
  // The timer's blink does not apply in this mode, so the alpha read below depends on the screen
  // place alone.
  Mode(MODE_START);
  rival_->rank = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(rival_, c.x, c.y, c.z);
    // Each slot has a pair of pictures: the leading one is 217 + 2 x slot, which gives 217 for
    // slot 0 here and 219 for slot 1 in the other tests.
    const auto marker = Draw([&] { dispMarker_RIVALCAR_SUB(pl_, rival_, 0); }).Of(SpraniId(44, 217));
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_FLOAT_EQ(marker[0].x, c.sx);
    EXPECT_FLOAT_EQ(marker[0].y, c.sy);
    EXPECT_FLOAT_EQ(marker[0].alpha, c.alpha);
  }
}

TEST_F(CarMarkerTest, SlotsAndRanksWithoutAMarkerDrawNothingAndPhasesStep) {
  Mode(MODE_START);
  struct Case {
    int32_t slot;
    uint8_t rank;
    bool drawn;
  };
  // Slots run from 0 to 7 and ranks from 0 to 3; the rows take the values just outside both ranges
  // and check that nothing is drawn.
  for (const Case& c : {Case{-1, 0, false}, Case{8, 0, false}, Case{7, 0, true}, Case{4, 0, true}, Case{2, 4, false},
                        Case{2, 255, false}}) {
    rival_->rank = c.rank;
    EXPECT_EQ(Draw([&] { dispMarker_RIVALCAR_SUB(pl_, rival_, c.slot); }).draws().empty(), !c.drawn)
        << c.slot << " " << int(c.rank);
  }
  // Each slot keeps its own phase: step (1000 - d) / 500, wrapping at 30.
  InitCarMarkers();
  // The last row above left rank 255, with which no marker is drawn, so a valid rank is needed
  // again before the phase is stepped.
  rival_->rank = 0;
  rival_->total_cslen = 500;
  // With d 0 the step is 1000 / 500 = 2. Fifteen calls reach 30, which wraps to 0, and the
  // sixteenth leaves 2. Slot 6 was not used and must still stand at 0.
  for (int i = 0; i < 16; ++i) dispMarker_RIVALCAR_SUB(pl_, rival_, 7);
  EXPECT_FLOAT_EQ(GetMarkDispForTest(7).step, 2.0f);
  EXPECT_FLOAT_EQ(GetMarkDispForTest(7).phase, 2.0f);
  EXPECT_FLOAT_EQ(GetMarkDispForTest(6).phase, 0.0f);
}

TEST_F(CarMarkerTest, VersusMarksTheLinkedCarsInSightBySlot) {
  testsupport::LinkRaceScript race(4, 0, {0, 1, 2, 3});
  Mode(MODE_START);
  tagEVWORK_CAR* second = &doubles_.Put(2, 1, 0.0f, -100.0f, 0, 0.0f);
  Place(second, 0.0f, 0.0f, -100.0f);
  second->total_cslen = 500;
  rival_->node = 1;
  second->node = 6;  // beyond the four link slots: the last one's marker
  second->rank = 0;
  // Draws afresh on each call, so a ground set between two calls takes effect in the second.
  auto marks = [&] {
    std::vector<uint32_t> ids;
    for (const Drawn2D& d : Draw([&] { DispMarker_RIVALCAR(pl_); }).draws()) ids.push_back(d.id);
    return ids;
  };
  // Node 1 gives 217 + 2 x 1 = 219. Node 6 is held to slot 3 and gives 217 + 2 x 3 = 223.
  EXPECT_EQ(marks(), (std::vector<uint32_t>{SpraniId(44, 219), SpraniId(44, 223)}));
  // Behind a crest (ground above the sight line's midpoint) neither shows.
  ground = [](const _D3DVECTOR3&) { return GroundAnswer{5.0f, 0x2u}; };
  EXPECT_TRUE(marks().empty());
}

TEST_F(CarMarkerTest, HeartQuestRivalUsesTheSlotsAfterTheGhost) {
  Mode(MODE_START);
  // Kinds 0 to 2 have pictures 75 to 77 of set 43; kind 3 is the first one past the end and must
  // draw nothing.
  for (int32_t kind = 0; kind < 4; ++kind) {
    const auto& out = Draw([&] { DispMarker_RIVALCAR_HAM(pl_, rival_, kind); });
    if (kind < 3) {
      ASSERT_EQ(out.draws().size(), 1u) << kind;
      EXPECT_EQ(out.draws()[0].id, SpraniId(43, uint32_t(75 + kind)));
    } else {
      EXPECT_TRUE(out.draws().empty());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Ghost marker
// ---------------------------------------------------------------------------------------------

TEST_F(CarMarkerTest, GhostMarkerFadesTowardsTheGhostsTransparency) {
  rival_->flags |= 1u << 6;
  rival_->othcar_ctrl.ghost_alpha = 0.8f;
  rival_->near_dist = -100.0f;
  Place(rival_, 40.0f, 0.0f, -100.0f);
  // The fade level belongs to the caller: DispMarker_GHOSTCAR reads it and moves it by 0.05 a
  // call, so the same variable has to be passed from frame to frame.
  float alpha = 0.0f;
  // Not shown yet: nothing.
  EXPECT_TRUE(Draw([&] { DispMarker_GHOSTCAR(pl_, rival_, &alpha); }).draws().empty());
  // A null car is accepted and draws nothing.
  EXPECT_TRUE(Draw([&] { DispMarker_GHOSTCAR(pl_, nullptr, &alpha); }).draws().empty());
  rival_->othcar_ctrl.ai_flags2 |= kOthAi2GhostShown;
  for (int f = 1; f <= 20; ++f) {
    const auto m = Draw([&] { DispMarker_GHOSTCAR(pl_, rival_, &alpha); }).Of(SpraniId(44, 36));
    ASSERT_EQ(m.size(), 1u);
    // The level rises by 0.05 a frame and stops at the ghost's own transparency: frame 16 reaches
    // 0.8, and frames 17 to 20 stay there.
    EXPECT_NEAR(m[0].alpha, std::min(0.8f, 0.05f * float(f)), 1e-5f) << f;
    EXPECT_FLOAT_EQ(m[0].x, 320.0f + 96.0f);
    EXPECT_FLOAT_EQ(m[0].y, 208.0f);
    EXPECT_EQ(m[0].prio, 0);
    EXPECT_EQ(m[0].frame, 0);
  }
  EXPECT_FLOAT_EQ(alpha, 0.8f);
  // Out of the depth window, or covered: back to 0.
  struct Case {
    float depth;
    uint32_t mask;
  };
  // The first two rows lie just outside the depth window, on its near and far side; the third is
  // inside it but has no road under the sight line.
  for (const Case& c : {Case{11.0f, 0x2u}, Case{-701.0f, 0x2u}, Case{-100.0f, 0x1u}}) {
    alpha = 0.8f;
    rival_->near_dist = c.depth;
    ground = [&c](const _D3DVECTOR3&) { return GroundAnswer{-10.0f, c.mask}; };
    Draw([&] { DispMarker_GHOSTCAR(pl_, rival_, &alpha); });
    EXPECT_FLOAT_EQ(alpha, 0.75f) << c.depth;
    // From 0.75 it takes 15 calls to reach 0; the other five check that the level does not go
    // below it.
    for (int f = 0; f < 20; ++f) DispMarker_GHOSTCAR(pl_, rival_, &alpha);
    EXPECT_FLOAT_EQ(alpha, 0.0f) << c.depth;
  }
}

TEST_F(CarMarkerTest, TimeAttackShowsTheGhostMarkerOnlyAfterTheBanner) {
  SetGameMode(0);
  Mode(MODE_GAME);
  rival_->flags |= 1u << 6;
  rival_->othcar_ctrl.ai_flags2 |= kOthAi2GhostShown;
  rival_->othcar_ctrl.ghost_alpha = 0.8f;
  rival_->near_dist = -100.0f;
  // The time attack display takes its ghost from this record, so the rival double is entered as
  // the fastest car.
  gcar_game_info.fastest_state = 1;
  gcar_game_info.fastest_car = rival_;
  gcar_game_info.fastest_slot = 0;
  pl_->place.stage = 10;
  Frame();
  EXPECT_TRUE(out_.Of(SpraniId(44, 36)).empty());
  setGoalFastGhostInfo();
  Frame();
  ASSERT_EQ(out_.Of(SpraniId(44, 36)).size(), 1u);
  // One step of the fade: the frame before the banner must not have raised the level already.
  EXPECT_FLOAT_EQ(out_.Of(SpraniId(44, 36))[0].alpha, 0.05f);
}

// ---------------------------------------------------------------------------------------------
// Rival traffic and vote icons
// ---------------------------------------------------------------------------------------------

TEST_F(CarMarkerTest, RivalTrafficMarkersInTheMainMode) {
  SetGameMode(1);
  struct Car {
    int slot;
    float x, z;
    uint32_t info_c;
    uint8_t score_bits;
  };
  const Car cars[] = {
      {1, 0.0f, -100.0f, 5, 0},      // first: priority 1
      {2, 20.0f, -40.0f, 5, 0},      // nearer than the first: priority 2
      {3, -20.0f, -200.0f, 5, 0},    // further: priority 0
      {4, 0.0f, -60.0f, 3, 0},       // not a rival
      {5, 0.0f, -60.0f, 5, kScoreCrashedInto},
      {6, 0.0f, 60.0f, 5, 0},        // behind the camera
  };
  for (const Car& c : cars) {
    tagEVWORK_CAR* car = &doubles_.Put(c.slot, 1, c.x, c.z, 0, 0.0f);
    // Height 0 puts each car on the horizon line, so the expected y is 240 less the lift alone.
    Place(car, c.x, 0.0f, c.z);
    car->info_c = c.info_c;
    car->traffic_bytes[kTrafficByteScore] = c.score_bits;
  }
  const auto m = Draw([] { DispRivalCarMarkerORM(); }).Of(SpraniId(44, 205));
  ASSERT_EQ(m.size(), 3u);
  struct Want {
    float x, y;
    int32_t prio;
  };
  // In slot order: 20 at depth 40 gives 120 pixels right, and -20 at depth 200 gives 24 left. The
  // first car found sets the middle priority, and the others go above or below it by their
  // distance.
  const Want want[] = {
      {320.0f, 240.0f - 32.0f, 1}, {320.0f + 120.0f, 240.0f - 32.0f, 2}, {320.0f - 24.0f, 240.0f - 32.0f, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(m[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(m[i].y, want[i].y) << i;
    EXPECT_EQ(m[i].prio, want[i].prio) << i;
    EXPECT_FLOAT_EQ(m[i].alpha, 0.8f);
  }
  // Close to the camera the lift grows: depth -20 gives 2 x -20 + 96 = 56.
  for (int slot = 2; slot <= 6; ++slot) evwork_car[slot].info_c = 0;
  Place(&evwork_car[1], 0.0f, 0.0f, -20.0f);
  const auto near = Draw([] { DispRivalCarMarkerORM(); }).Of(SpraniId(44, 205));
  ASSERT_EQ(near.size(), 1u);
  // The lift has a floor of 32: at depth -40 the sum would be 2 x -40 + 96 = 16, yet the car there
  // was marked 32 up. The larger lift starts nearer than 32 units.
  EXPECT_FLOAT_EQ(near[0].y, 240.0f - 56.0f);
}

TEST_F(CarMarkerTest, VoteIconsByNode) {
  testsupport::LinkRaceScript race(3, 0, {0, 1, 2});
  // The three nodes carry different bits, and the expected totals, two of picture 226 and one of
  // 227, match how often the low bit and the next one are set.
  race.matching().flags19[0] = 0x01;
  race.matching().flags19[1] = 0x03;
  race.matching().flags19[2] = 0x00;
  const auto& out = Draw([] { DispPoNhIcon(); });
  const auto nh = out.Of(SpraniId(44, 226)), po = out.Of(SpraniId(44, 227));
  ASSERT_EQ(nh.size(), 2u);
  ASSERT_EQ(po.size(), 1u);
  EXPECT_EQ(nh[0].y, 81.0f);
  EXPECT_EQ(nh[0].frame, 0);
  // The second row stands 24 pixels below the first.
  EXPECT_EQ(nh[1].y, 105.0f);
  EXPECT_EQ(nh[1].frame, 1);
  EXPECT_EQ(po[0].y, 117.0f);
  EXPECT_EQ(po[0].x, 8.0f);
  EXPECT_EQ(po[0].prio, 5);
}

// ---------------------------------------------------------------------------------------------
// Versus over a real road with a crest
// ---------------------------------------------------------------------------------------------

// 40 flat, a crest 8 high over 80 (its top at z -80), then flat: the linked cars are car doubles
// on it, the ground query the collision set's own, the camera's eye 2 above the road at z -20.
class CrestMarker : public testing::Test {
 protected:
  // The road must be loaded before the doubles are put down, as they take their height from it.
  // The mode handlers are emptied before ModeControl runs, so the mode changes to MODE_START
  // without any screen being started.
  void SetUp() override {
    testsupport::ResetGameForTest();
    testsupport::StartRoadServices(dir_);
    testsupport::RoadDesc r;
    // The third number is the rise over the piece. Driving towards -z, the road climbs from z -40
    // to 8 units at -80 and is level again from -120.
    r.pieces = {{40, 0, 0}, {40, 0, 8}, {40, 0, -8}, {400, 0, 0}};
    std::string why;
    ASSERT_TRUE(testsupport::LoadRoadSlot0(dir_, testsupport::BuildRoad(r), "crest_marker.bin", &why)) << why;
    InitEventControl();
    InitModeControl();
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_.push_back(SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))}));
    RequestMode(MODE_START);
    ModeControl();
    SetGameMode(3);
    saved_camera_ = evwork_camera;
    std::memset(&evwork_camera.view, 0, sizeof evwork_camera.view);
    evwork_camera.view._11 = evwork_camera.view._22 = evwork_camera.view._33 = evwork_camera.view._44 = 1.0f;
    // With no rotation the view's translation is the eye's position negated: (0, 2, -20) becomes
    // (0, -2, 20). Change it together with the eye below, or the projection and the sight line
    // would start from different places.
    evwork_camera.view._42 = -2.0f;
    evwork_camera.view._43 = 20.0f;
    evwork_camera.eye[0] = 0.0f;
    evwork_camera.eye[1] = 2.0f;
    evwork_camera.eye[2] = -20.0f;
    evwork_camera.proj_scale = 240.0f;
    doubles_.Attach(false);
  }
  void TearDown() override {
    doubles_.Detach();
    evwork_camera = saved_camera_;
    // Puts back the row saved under the same index in SetUp, before the mode control is
    // initialised again.
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[size_t(m)]);
    InitEventControl();
    InitModeControl();
    SetGameMode(0);
    testsupport::StopRoadServices();
    testsupport::ResetGameForTest();
  }
  // Puts a car on the road and copies its position to the display matrix, keeping the height Put
  // found. The course length is taken as -z, so z must not be positive. Calling it again for a
  // slot moves that car.
  tagEVWORK_CAR* Linked(int slot, float z, uint8_t node, uint8_t rank) {
    tagEVWORK_CAR* car = &doubles_.Put(slot, 1, 0.0f, z, 0, 0.0f);
    car->disp_matrix._41 = car->pos[0];
    car->disp_matrix._42 = car->pos[1];
    car->disp_matrix._43 = car->pos[2];
    car->node = node;
    car->rank = rank;
    car->total_cslen = uint16_t(-z);
    return car;
  }

  testsupport::TempDir dir_;
  testsupport::CarDoubles doubles_;
  std::vector<MODE_TBL> modes_;
  tgaEvWorkCamera saved_camera_;
};

TEST_F(CrestMarker, TheCarInSightIsMarkedAndTheCarBehindTheCrestIsNot) {
  testsupport::LinkRaceScript race(3, 0, {0, 1, 2});
  // The player has the worst rank, 2, so both other cars lead and would show their leading
  // pictures.
  tagEVWORK_CAR* pl = Linked(0, -30.0f, 0, 2);
  Linked(1, -36.0f, 1, 0);   // ahead on the flat
  Linked(2, -150.0f, 2, 1);  // beyond the crest's top
  // Confirms that the car is back on level road, so it is the crest between that hides it: half
  // way from the eye, at z -85, the road is still near its top.
  EXPECT_NEAR(evwork_car[2].pos[1], 0.0f, 0.5f);
  testsupport::Frame2D out;
  out.Begin();
  DispMarker_RIVALCAR(pl);
  out.Capture();
  ASSERT_EQ(out.draws().size(), 1u);
  EXPECT_EQ(out.draws()[0].id, SpraniId(44, 219));
  // The same car in front of the crest is marked too.
  Linked(2, -60.0f, 2, 1);
  out.Begin();
  DispMarker_RIVALCAR(pl);
  out.Capture();
  // From the near slope at z -60 the half-way point is z -40, the foot of the crest, where nothing
  // rises above the sight line. Slot 2 gives 217 + 2 x 2 = 221.
  EXPECT_EQ(out.Of(SpraniId(44, 221)).size(), 1u);
}

}  // namespace
