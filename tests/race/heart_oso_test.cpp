// Quest course objects: the quest-object file names, the count of objects in a window, the rings'
// sizes, the slalom gates, opening and closing the quest objects, and the course objects set on
// the road.
#include <cmath>
#include <string>
#include <vector>

#include "core/mode.h"
#include "course/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "tests/course/oso_fixture.h"
#include "testsupport/coli_writer.h"
#include "testsupport/oso_writer.h"

using namespace testsupport;

namespace {

// The middle of cross-section k of a straight road running from the origin towards -z.
float Mid(int k) { return -4.0f * float(k) - 2.0f; }

// Each test loads the road into slot 0, opens course objects from written records, sets the
// quest's window and calls the quest-object functions directly, then reads the works back by event
// number. Course records take the events from 33 on in record order, so record i is Work(33 + i).
// The quest's own objects take events 309 to 348, and entry k of oso_ham_tbl belongs to event 309
// + k.
class QuestObjects : public OsoFixture {
 protected:
  void SetUp() override {
    OsoFixture::SetUp();
    SetGameVer(0);
    LoadRoad(0.0f);
    // The tests that install a content table give it one entry, so the player's car has to be in
    // stage place 0 for that entry to be found.
    evwork_car[0].place.stage = 0;
    SetStageUniqueForTest(nullptr, 0);
    quest_work.start_line = quest_work.end_line = nullptr;
  }
  void TearDown() override {
    // quest_work is global, while the lines that Window() hands it are members of this fixture, so
    // the pointers must be dropped before the fixture is destroyed.
    quest_work.start_line = quest_work.end_line = nullptr;
    SetStageUniqueForTest(nullptr, 0);
    SetGameVer(0);
    ResetHeartSystemForTest();
    OsoFixture::TearDown();
  }
  // A straight six-lane road of 400 cross-sections (1600 long), rising `rise` over its length.
  void LoadRoad(float rise) {
    RoadDesc r;
    r.lanes = 6;
    // With `rise` spread over the 1600 units, cross-section k is 4 units long and its middle lies
    // at height rise * (k + 0.5) / 400.
    r.pieces = {{1600.0f, 0.0f, rise}};
    std::string why;
    ASSERT_TRUE(LoadRoadSlot0(dir_, BuildRoad(r), "road.bin", &why)) << why;
  }
  // The course objects opened from `records` and running.
  void Open(const std::vector<OsoRecordDesc>& records, int32_t type = OSO_LOAD_COURSE) {
    ASSERT_TRUE(Load(type, OsoTableBytes(records)));
    EventOpenOso(type);
    // An event reads 1 from CheckEventOpen when just opened and 2 once a frame has run. This frame
    // brings the objects to the running state before a test looks at their works.
    Frames(1);
  }
  // The quest's window between two lines.
  void Window(uint16_t start, uint16_t end) {
    // Only the course lengths of the lines are filled in. Their models and positions stay zero.
    start_.len = start;
    end_.len = end;
    quest_work.start_line = &start_;
    quest_work.end_line = &end_;
  }
  // The ring work starts with the common object head, which is what makes the cast valid. It holds
  // only for events opened from ring records, and a null work stays null for the caller to check.
  static tagOsoRingWork* Ring(int32_t event) { return reinterpret_cast<tagOsoRingWork*>(Work(event)); }

  HeartLineStruct start_{}, end_{};
};

// ---------------------------------------------------------------------------------------------
// File names
// ---------------------------------------------------------------------------------------------

TEST_F(QuestObjects, FileNamesFollowTheScriptTheContentAndTheCourseSet) {
  struct Case {
    int32_t game_ver, script, unique;
    const char* name;  // null: none
  };
  // The content matters as well as the script: script 3 has a file for contents 16 and 18 and none
  // for 20. The course set matters too, as script 3 with content 18 gives a file in set 0 and none
  // in set 1.
  const Case cases[] = {
      {0, 3, 16, "oso_qt_sequ.gz"},  {0, 3, 18, "oso_qt_lasv.gz"}, {0, 14, 28, "oso_qt_flor.gz"},
      {0, 3, 20, nullptr},           {0, 39, 5, "oso_qt_flor3.gz"}, {0, 15, 0, "oso_qt_niag1.gz"},
      {0, 16, 18, nullptr},          {1, 33, 0, "oso_qt_5c2.gz"},   {1, 38, 0, "oso_qt_5c2.gz"},
      {1, 17, 0, nullptr},           {1, 3, 18, nullptr},           {4, 3, 16, nullptr},
      {2, 40, 0, "oso_qt_5d3.gz"},   {0, 41, 18, nullptr},
  };
  for (const Case& c : cases) {
    const char* got = QuestOsoFileNameFor(c.game_ver, c.script, c.unique);
    // A null name is turned into "none" first, since a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(got ? std::string(got) : "none", c.name ? std::string(c.name) : "none")
        << "set " << c.game_ver << " script " << c.script << " content " << c.unique;
  }
  // Through the stage place: content 18 of course set 0 on its plain script.
  const int32_t unique[] = {18};
  SetStageUniqueForTest(unique, 1);
  quest_special_record[0].grade = 0;
  ASSERT_NE(getQuestOsoFileName(0), nullptr);
  EXPECT_STREQ(getQuestOsoFileName(0), "oso_qt_lasv.gz");
  // Stage, content and grade stay as they were, so the course set alone takes the name away.
  SetGameVer(1);
  EXPECT_EQ(getQuestOsoFileName(0), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Counting
// ---------------------------------------------------------------------------------------------

TEST_F(QuestObjects, CountsObjectsOfAKindInsideTheWindow) {
  // The last argument of a coin record makes it kind 57 instead of 10. For the window 10 to 20 the
  // plain coins at 10, 15 and 20 count and those at 9 and 21 do not, which gives 3. Over the whole
  // road all five count.
  Open({QuestCoinRecord(0, 0, Mid(9)), QuestCoinRecord(0, 0, Mid(10)), QuestCoinRecord(3, 0, Mid(15)),
        QuestCoinRecord(0, 0, Mid(20)), QuestCoinRecord(0, 0, Mid(21)), QuestCoinRecord(0, 0, Mid(15), true),
        QuestStarRecord(0, 0, Mid(12)), QuestStarRecord(0, 0, Mid(40))});
  // Branch objects (events 283 on) never count.
  Open({QuestCoinRecord(0, 0, Mid(12)), QuestCoinRecord(0, 0, Mid(13))}, OSO_LOAD_BRANCH);
  // The branch coins at 12 and 13 must really be open here, or the count of 3 would not show that
  // they are left out.
  ASSERT_NE(Work(283), nullptr);
  EXPECT_EQ(getObjNumByLength(10, 20, 10), 3);  // both ends count
  EXPECT_EQ(getObjNumByLength(10, 20, 57), 1);
  EXPECT_EQ(getObjNumByLength(0, 400, 10), 5);
  // A window whose start lies past its end holds nothing, so the count is 0.
  EXPECT_EQ(getObjNumByLength(30, 20, 10), 0);
  // Star places count by their ground point (the star itself starts far off the road).
  const auto* star = reinterpret_cast<tagOsoStarWork*>(Work(39));
  ASSERT_NE(star, nullptr);
  // The star's current position is not in section 12, so the count of 1 below can only come from
  // its ground point.
  EXPECT_NE(GetCsLenByPos(&star->p.head.pos), 12);
  EXPECT_EQ(getObjNumByLength(10, 20, 18), 1);
  EXPECT_EQ(getObjNumByLength(10, 50, 18), 2);
}

// The avoid-cone quest takes the count of its stretch's cones at its start; its points are the
// share of them passed.
TEST_F(QuestObjects, TheAvoidConeQuestCountsTheConesOfItsStretchAtItsStart) {
  // Makes a cone in the middle of cross-section k. The info value sets its kind: 5 is a cone to
  // avoid, 9 one for the hitting quests.
  auto cone = [](float x, int k, uint32_t info) {
    OsoRecordDesc r = PylonRecord(x, 0, Mid(k));
    r.info = info;
    return r;
  };
  // Two cones to avoid inside 10 to 20, one beyond it, and a cone of the hitting quests.
  Open({cone(0, 12, 5), cone(2, 18, 5), cone(0, 40, 5), cone(0, 14, 9)});
  const QuestCommand row{10, 20, 24, 0, 0};
  HeartSetup_avoidcone(&row);
  // At course length 15 the car has passed the cone at 12 but not the one at 18, so it has half of
  // the full 560000. If the kind 9 cone at 14 counted, this would be two of three instead.
  evwork_car[0].place.cslen = 15;
  HeartCtrl_avoidcone();
  EXPECT_EQ(disp_temp_heart_point, 280000);  // one of two passed
  evwork_car[0].place.cslen = 19;
  HeartCtrl_avoidcone();
  EXPECT_EQ(disp_temp_heart_point, 560000);
  // A stretch without cones to avoid gives no points, and no division by zero.
  const QuestCommand empty{50, 60, 24, 0, 0};
  HeartSetup_avoidcone(&empty);
  HeartCtrl_avoidcone();
  // The value was 560000 after the previous stretch, so the zero shows that the points are written
  // anew even when there is nothing to count.
  EXPECT_EQ(disp_temp_heart_point, 0);
}

// Five coins stand in each of the sections 10 to 49, 200 in all, and the count holds at 127, the
// largest signed 8-bit value. Sections 10 to 19 hold 10 * 5 = 50 coins, below the limit, so that
// count is exact.
TEST_F(QuestObjects, ACountStopsAt127) {
  std::vector<OsoRecordDesc> coins;
  for (int i = 0; i < 200; ++i) coins.push_back(QuestCoinRecord(float(i % 5) - 2.0f, 0, Mid(10 + i / 5)));
  Open(coins);
  EXPECT_EQ(getObjNumByLength(0, 400, 10), 127);
  EXPECT_EQ(getObjNumByLength(10, 19, 10), 50);
}

// ---------------------------------------------------------------------------------------------
// Rings
// ---------------------------------------------------------------------------------------------

TEST_F(QuestObjects, RingsShrinkAlongTheRowAndKeepTheMinimumWidth) {
  struct Case {
    short row;
    uint32_t size;
    std::vector<float> scales;
  };
  // A scale is the row's factor times the record's size, and at least 0.83333. Row 3 has the
  // factor 0.561: size 2 gives 1.122, while size 1 would give 0.561 and is lifted to the minimum.
  // Row 0 with five rings falls from 0.748 * 2 = 1.496 to 0.87267, still just above the minimum.
  const Case cases[] = {
      {0, 2, {1.496f, 1.309f, 1.122f, 0.99733f, 0.87267f}},
      {1, 1, {0.8333333f, 0.8333333f, 0.8333333f, 0.8333333f, 0.8333333f}},
      {3, 1, {0.8333333f, 0.8333333f, 0.8333333f, 0.8333333f, 0.8333333f}},
      {3, 2, {1.122f, 1.122f, 1.122f, 1.122f, 1.122f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Each case starts afresh so that its five rings take events 33 to 37 again.
    Reset();
    std::vector<OsoRecordDesc> rings;
    for (int i = 0; i < 5; ++i) rings.push_back(QuestRingRecord(float(i) - 2.0f, 0, Mid(110 + 5 * i), c.size));
    Open(rings);
    Window(100, 150);
    SetHamOso(16, c.row);
    for (int i = 0; i < 5; ++i) {
      const tagOsoRingWork* r = Ring(33 + i);
      ASSERT_NE(r, nullptr);
      EXPECT_NEAR(r->head.scale, c.scales[size_t(i)], 1e-4f) << i;
      // A ring of scale 1 reaches 3 units to each side. The gate holds x and z of one edge, then x
      // and z of the other, and must follow the scale: 1.496 gives 4.488 to each side, and the
      // minimum of 0.83333 gives 2.5.
      const float h = 3.0f * c.scales[size_t(i)];
      EXPECT_NEAR(r->gate[0], r->head.pos.x + h, 1e-3f);
      EXPECT_NEAR(r->gate[1], r->head.pos.z, 1e-3f);
      EXPECT_NEAR(r->gate[2], r->head.pos.x - h, 1e-3f);
      EXPECT_NEAR(r->gate[3], r->head.pos.z, 1e-3f);
    }
  }
}

TEST_F(QuestObjects, ATurnedRingsEdgesTurnWithIt) {
  OsoRecordDesc r = QuestRingRecord(1.0f, 0, Mid(120), 2);
  r.ang = {0.0f, 0.5f, 0.0f};
  Open({r});
  Window(100, 150);
  SetHamOso(16, 3);  // one ring: scale 0.561 x 2
  const tagOsoRingWork* w = Ring(33);
  ASSERT_NE(w, nullptr);
  const float h = 3.0f * 1.122f;
  // The ring's x axis turned by 0.5 about y is (cos 0.5, -sin 0.5) in x and z, so with h = 3.366
  // the first edge lies 2.954 towards +x and 1.614 towards -z, and the second edge is its mirror
  // image.
  EXPECT_NEAR(w->gate[0], w->head.pos.x + h * std::cos(0.5f), 1e-3f);
  EXPECT_NEAR(w->gate[1], w->head.pos.z - h * std::sin(0.5f), 1e-3f);
  EXPECT_NEAR(w->gate[2], w->head.pos.x - h * std::cos(0.5f), 1e-3f);
  EXPECT_NEAR(w->gate[3], w->head.pos.z + h * std::sin(0.5f), 1e-3f);
}

TEST_F(QuestObjects, OnTheTwoWayContentEachRoadsRingsGetTheirOwnList) {
  const int32_t unique[] = {28};
  SetStageUniqueForTest(unique, 1);
  std::vector<OsoRecordDesc> rings;
  for (int i = 0; i < 3; ++i) rings.push_back(QuestRingRecord(-4.0f, 0, Mid(110 + 5 * i), 2));
  // The second road's rings stand at sections 112, 117 and 122, between the first road's 110, 115
  // and 120. One list ordered along the road would mix the two.
  for (int i = 0; i < 3; ++i) rings.push_back(QuestRingRecord(4.0f, 0, Mid(112 + 5 * i), 3));
  Open(rings);
  Window(100, 150);
  SetHamOso(16, 0);
  // Six rings halve to three for each road, and both lists start again at the row's first factor:
  // 0.748, 0.561 and 0.4675, times size 2 for the first road and size 3 for the second.
  const float want[] = {1.496f, 1.122f, 0.935f, 2.244f, 1.683f, 1.4025f};
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(Ring(33 + i), nullptr);
    EXPECT_NEAR(Ring(33 + i)->head.scale, want[i], 1e-4f) << i;
  }
}

TEST_F(QuestObjects, RingsOutsideAnyUsableCountOrRowKeepTheirSize) {
  // Rings outside the window, and a two-way window holding one ring (none left after halving).
  Open({QuestRingRecord(0, 0, Mid(50), 2), QuestRingRecord(0, 0, Mid(60), 2), QuestRingRecord(0, 0, Mid(120), 2)});
  const float gate0 = Ring(33)->gate[0];
  for (short row : {short(0), short(15), short(-1), short(200)}) {
    // One thing is wrong at a time: row 0 is usable but its window of 200 to 300 holds no ring,
    // while rows 15, -1 and 200 are out of range with a window that does hold the ring at 120.
    Window(row == 0 ? 200 : 100, row == 0 ? 300 : 150);
    SetHamOso(16, row);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Ring(33 + i)->head.scale, 1.0f) << row << " " << i;
    EXPECT_FLOAT_EQ(Ring(33)->gate[0], gate0);
  }
  const int32_t unique[] = {28};
  SetStageUniqueForTest(unique, 1);
  // The row and the window are both usable now. Only the halving of one ring to zero stops the
  // sizing.
  Window(100, 150);
  SetHamOso(16, 0);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Ring(33 + i)->head.scale, 1.0f) << i;
}

TEST_F(QuestObjects, ARingSizeOfZeroKeepsTheMinimumWidth) {
  Open({QuestRingRecord(0, 0, Mid(120), 0), QuestRingRecord(0, 0, Mid(125), 0)});
  Window(100, 150);
  SetHamOso(16, 0);
  for (int i = 0; i < 2; ++i) {
    // The factor times a size of zero would shrink the ring to nothing. The minimum scale gives it
    // a half width of 3 * 0.83333 = 2.5 instead.
    EXPECT_NEAR(Ring(33 + i)->head.scale, 0.8333333f, 1e-6f);
    EXPECT_NEAR(Ring(33 + i)->gate[0] - Ring(33 + i)->head.pos.x, 2.5f, 1e-4f);
  }
}

// ---------------------------------------------------------------------------------------------
// Slalom gates
// ---------------------------------------------------------------------------------------------

TEST_F(QuestObjects, PolesPairIntoGatesWithMarkersMidway) {
  std::vector<OsoRecordDesc> poles;
  // The poles alternate between x -4 and 4, three sections apart, and every second one is set one
  // unit further on, so that the gates stand at a slant.
  for (int i = 0; i < 5; ++i)
    poles.push_back(SlalomPoleRecord(i % 2 ? 4.0f : -4.0f, 0, Mid(110 + 3 * i) + (i % 2 ? -1.0f : 0.0f), i % 2 == 1));
  poles.push_back(SlalomPoleRecord(0, 0, Mid(200)));  // outside the window
  Open(poles);
  Window(100, 150);
  OpenEventHamOso(17, 0);
  Frames(1);
  // Five poles in the window make two whole gates, so two markers open, and the odd pole gets
  // none.
  EXPECT_EQ(CheckEventOpen(309), 2);
  EXPECT_EQ(CheckEventOpen(310), 2);
  EXPECT_EQ(CheckEventOpen(311), 0);
  EXPECT_EQ(oso_ham_tbl[0].record.info, 21u);
  EXPECT_EQ(oso_ham_tbl[0].record.kind, 9u);
  EXPECT_EQ(oso_ham_tbl[0].func, 74);
  SetHamOso(17, 0);
  // The count takes in the unpaired pole too, so it is not simply twice the number of gates.
  EXPECT_EQ(ham_slalom_pole_count, 5);
  for (int g = 0; g < 2; ++g) {
    SCOPED_TRACE(g);
    const HamSlalomGate& gate = hsd_tbl[g];
    // Poles pair in event order: 33 with 34, then 35 with 36. For gate 0 the records put them at
    // (-4, -442) and (4, -455) in x and z, so dx is -8 and dz is 13, the width is about 15.26 and
    // the angle atan2(-8, 13), about -0.552.
    ASSERT_EQ(gate.pole[0], Work(33 + 2 * g));
    ASSERT_EQ(gate.pole[1], Work(34 + 2 * g));
    const _D3DVECTOR3 a = gate.pole[0]->pos, b = gate.pole[1]->pos;
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    EXPECT_NEAR(gate.width, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-4f);
    EXPECT_NEAR(gate.ang[1], std::atan2(dx, dz), 1e-3f);
    EXPECT_FLOAT_EQ(gate.ang[2], 0.0f);
    EXPECT_FLOAT_EQ(gate.pole_xz[0][0], a.x);
    EXPECT_FLOAT_EQ(gate.pole_xz[1][1], b.z);
    const tagOsoWork* m = Work(309 + g);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->pos.x, (a.x + b.x) / 2, 1e-4f);
    // The marker hangs 1.5 above the mean height of its two poles.
    EXPECT_NEAR(m->pos.y, (a.y + b.y) / 2 + 1.5f, 1e-4f);
    EXPECT_NEAR(m->pos.z, (a.z + b.z) / 2, 1e-4f);
    // The marker faces across the gate: its x axis runs along the poles' line.
    const float turn = gate.ang[1] + 1.5707964f;
    // With a quarter turn added, cos(turn) is -sin(ang) and -sin(turn) is -cos(ang), so the x axis
    // points from the first pole to the second: about (0.524, -0.852) in x and z for gate 0.
    EXPECT_NEAR(m->world._11, std::cos(turn), 1e-3f);
    EXPECT_NEAR(m->world._13, -std::sin(turn), 1e-3f);
    EXPECT_NEAR(m->world._41, m->pos.x, 1e-4f);
  }
  EXPECT_EQ(hsd_tbl[2].pole[0], Work(37));
  // A null second pole marks the entry as half a gate, so code that walks hsd_tbl has to check it
  // before using the pair.
  EXPECT_EQ(hsd_tbl[2].pole[1], nullptr);
  CloseEventHamOso(17, 0);
  Frames(1);
  EXPECT_EQ(CheckEventOpen(309), 0);
  EXPECT_EQ(CheckEventOpen(310), 0);
}

TEST_F(QuestObjects, AtMostTwentyGatesAndTheirMarkers) {
  std::vector<OsoRecordDesc> poles;
  for (int i = 0; i < 45; ++i) poles.push_back(SlalomPoleRecord(i % 2 ? 4.0f : -4.0f, 0, Mid(100 + i), i % 2 == 1));
  Open(poles);
  // Event 349 comes straight after the last quest object's. It is opened first so that the end of
  // the test can show that neither opening nor closing reaches past 348.
  EventOpenOsoRend(349, 74, &oso_ham_tbl[0].record);  // the next task's slot
  Window(100, 150);
  OpenEventHamOso(17, 0);
  Frames(1);
  // 45 poles would pair into 22 gates, but the limit of 20 leaves markers in events 309 to 328
  // only.
  for (int ev = 309; ev < 329; ++ev) EXPECT_EQ(CheckEventOpen(ev), 2) << ev;
  for (int ev = 329; ev <= 348; ++ev) EXPECT_EQ(CheckEventOpen(ev), 0) << ev;
  SetHamOso(17, 0);
  // Pole counting stops at two per gate, so the last five poles are left out and the last one used
  // is record 39, in gate 19.
  EXPECT_EQ(ham_slalom_pole_count, 40);
  EXPECT_EQ(hsd_tbl[19].pole[1], Work(33 + 39));
  CloseEventHamOso(17, 0);
  Frames(1);
  for (int ev = 309; ev <= 348; ++ev) EXPECT_EQ(CheckEventOpen(ev), 0) << ev;
  EXPECT_EQ(CheckEventOpen(349), 2);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------------------------

TEST_F(QuestObjects, OpeningPlacesEachKindsObjects) {
  // The ball: on the road's centre at the line.
  OpenEventHamOso(19, 50);
  // No frame has run since the opening, so the event still reads 1. What is checked below is the
  // record that the opening wrote, not a running work.
  EXPECT_EQ(CheckEventOpen(309), 1);
  const tagOsoHamEntry& ball = oso_ham_tbl[0];
  EXPECT_EQ(ball.func, 88);
  EXPECT_EQ(ball.record.info, 17u);
  EXPECT_EQ(ball.record.kind, 2u);
  EXPECT_EQ(ball.record.work_kind, 1u);
  EXPECT_NEAR(ball.record.pos[0], 0.0f, 1e-4f);
  EXPECT_NEAR(ball.record.pos[1], 0.0f, 1e-4f);
  // For this kind the second argument is a cross-section: 50 puts the ball at z = -4 * 50 - 2 =
  // -202.
  EXPECT_NEAR(ball.record.pos[2], Mid(50), 1e-3f);
  CloseEventHamOso(19, 0);
  Frames(1);
  EXPECT_EQ(CheckEventOpen(309), 0);
  // The stars: all forty at the hidden place.
  OpenEventHamOso(20, 0);
  // The forty stars fill all the events from 309 to 348. They serve as a stock, from which
  // HeartCtrl_star takes the small stars it sets around a landed one.
  for (int k = 0; k < 40; ++k) {
    const tagOsoHamEntry& e = oso_ham_tbl[k];
    EXPECT_EQ(CheckEventOpen(309 + k), 1);
    EXPECT_EQ(e.func, 92);
    EXPECT_EQ(e.record.info, 18u);
    EXPECT_EQ(e.record.kind, 8u);
    EXPECT_EQ(e.record.work_kind, 7u);
    for (float v : e.record.pos) EXPECT_FLOAT_EQ(v, -99999.9f);
  }
  CloseEventHamOso(20, 0);
  Frames(1);
  for (int ev = 309; ev <= 348; ++ev) EXPECT_EQ(CheckEventOpen(ev), 0) << ev;
}

TEST_F(QuestObjects, PinsStandInATriangleBehindTheirMarker) {
  OpenEventHamOso(22, 60);
  // The ten pins take entries 0 to 9, events 309 to 318, and the marker follows them as entry 10,
  // event 319.
  const tagOsoHamEntry& marker = oso_ham_tbl[10];
  EXPECT_EQ(CheckEventOpen(319), 1);
  EXPECT_EQ(marker.func, 74);
  EXPECT_EQ(marker.record.info, 24u);
  EXPECT_EQ(marker.record.kind, 9u);
  const float z0 = Mid(60);
  for (int i = 0; i < 10; ++i) {
    const tagOsoHamEntry& pin = oso_ham_tbl[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(pin.func, 88);
    // The front pin has an info value of its own, 23, and the other nine share 13.
    EXPECT_EQ(pin.record.info, i == 0 ? 23u : 13u);
    EXPECT_EQ(pin.record.kind, 2u);
    EXPECT_EQ(pin.record.work_kind, 1u);
    EXPECT_NEAR(pin.record.pos[1], 0.0f, 1e-4f);
    // Rows 2 apart along the road, pins 2.3094 apart across it, centred on the road.
    EXPECT_NEAR(std::fabs(pin.record.pos[0]), std::fabs(ham_pin_pos[i][0]), 1e-3f);
    // Only the size of each offset is compared with the table, as its sign depends on which way
    // the road's frame points. That the rows all lie on one side is checked separately, with pins
    // 1 and 9.
    EXPECT_NEAR(std::fabs(pin.record.pos[2] - z0), std::fabs(ham_pin_pos[i][2]), 1e-3f);
  }
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(marker.record.pos[k], oso_ham_tbl[0].record.pos[k]);
  // The rows run one way along the road.
  EXPECT_GT((oso_ham_tbl[1].record.pos[2] - z0) * (oso_ham_tbl[9].record.pos[2] - z0), 0.0f);
  // Closing takes the pins and their marker, and nothing beyond.
  tgaOsoTable other = marker.record;
  // Event 320 is the first one past the marker. It has to be running before the close, so that its
  // state of 2 afterwards means it was left alone.
  EventOpenOsoHam(320, 74, &other);
  Frames(1);
  CloseEventHamOso(22, 0);
  Frames(1);
  for (int ev = 309; ev <= 319; ++ev) EXPECT_EQ(CheckEventOpen(ev), 0) << ev;
  EXPECT_EQ(CheckEventOpen(320), 2);
}

TEST_F(QuestObjects, TheScriptCommandsOpenSizeAndClose) {
  Open({QuestRingRecord(0, 0, Mid(120), 2)});
  Window(100, 150);
  // In these rows the second field is the command, the third the object kind and the fourth its
  // parameter: -10 opens the stars, -11 sizes the rings by row 3, as SetHamOso(16, 3) does, and
  // -13 closes the stars.
  const QuestCommand open{10, -10, 20, 0, 0}, size{10, -11, 16, 3, 0}, close{10, -13, 20, 0, 0};
  exec_command(&open, 10, 0);
  // Event 348 belongs to the last of the forty stars, so checking it alone shows that the opening
  // went through to the end.
  EXPECT_EQ(CheckEventOpen(348), 1);
  exec_command(&size, 10, 0);
  // The ring is a course object in event 33, so it can be sized while the stars hold the quest's
  // events: 0.561 * 2 = 1.122.
  EXPECT_NEAR(Ring(33)->head.scale, 1.122f, 1e-5f);
  Frames(1);
  exec_command(&close, 10, 0);
  Frames(1);
  EXPECT_EQ(CheckEventOpen(348), 0);
}

// ---------------------------------------------------------------------------------------------
// Adjustment
// ---------------------------------------------------------------------------------------------

TEST_F(QuestObjects, AdjustmentSetsObjectsOnTheGroundAndTheSlope) {
  // This replaces the level road that SetUp loaded into the same slot, and has to come before the
  // objects are opened and adjusted.
  LoadRoad(160.0f);  // a rise of 1 in 10
  const float slope = std::atan(0.1f);
  OsoRecordDesc stand = NitroRecord(2.0f, 0.0f, Mid(100));
  stand.info = 7;
  Open({QuestCoinRecord(0, 30.0f, Mid(100)), QuestCoinRecord(1, 30.0f, Mid(100), true), CoinRecord(2, 30.0f, Mid(100), 34),
        stand, QuestRingRecord(0, 12.0f, Mid(100), 2), QuestBombRecord(3, 30.0f, Mid(100), 20)});
  // The middle of section 100 is 4 * 100.5 = 402 units along the road, so the ground there is 40.2
  // high, and the three coins move there from their record height of 30.
  const float ground = 4.0f * 100.5f * 0.1f;  // the road's height at the objects
  std::vector<tagOsoWork> before;
  // The works are copied by value because AdjustOSO changes them in place.
  for (int ev = 33; ev <= 38; ++ev) before.push_back(*Work(ev));
  // Not in the older course sets.
  SetGameVer(1);
  AdjustOSO();
  for (int ev = 33; ev <= 38; ++ev) EXPECT_FLOAT_EQ(Work(ev)->pos.y, before[size_t(ev - 33)].pos.y) << ev;
  SetGameVer(0);
  AdjustOSO();
  for (int ev = 33; ev <= 35; ++ev) EXPECT_NEAR(Work(ev)->pos.y, ground, 1e-2f) << ev;
  // The standing object: turned to the slope and moved 0.65 along the road's normal.
  const tagOsoWork* s = Work(36);
  // The second row of the world matrix is the object's up axis, which must have become the road's
  // normal.
  const _D3DVECTOR3 normal{s->world._21, s->world._22, s->world._23};
  EXPECT_NEAR(normal.y, std::cos(slope), 1e-3f);
  EXPECT_NEAR(std::fabs(normal.z), std::sin(slope), 1e-3f);
  // The road runs along (0, 0.1, -1), and a zero product with it means a right angle. This settles
  // the sign of normal.z, which the check before it leaves open.
  EXPECT_NEAR(normal.z * -1.0f + normal.y * 0.1f, 0.0f, 1e-3f);  // across the road's direction
  const _D3DVECTOR3 was = before[3].pos;
  EXPECT_NEAR(s->pos.x - was.x, 0.65f * normal.x, 1e-3f);
  // The shift follows the tilted normal and not the world's y axis: about 0.647 up and 0.065 along
  // z.
  EXPECT_NEAR(s->pos.y - was.y, 0.65f * normal.y, 1e-3f);
  EXPECT_NEAR(s->pos.z - was.z, 0.65f * normal.z, 1e-3f);
  EXPECT_NEAR(std::fabs(s->ang.x), slope, 1e-3f);
  // The ring: turned, not moved.
  const tagOsoWork* r = Work(37);
  EXPECT_NEAR(std::fabs(r->ang.x), slope, 1e-3f);
  EXPECT_FLOAT_EQ(r->pos.y, before[4].pos.y);
  EXPECT_NEAR(r->world._22, std::cos(slope), 1e-3f);
  // A bomb record whose model-info index is 20 is not dropped.
  EXPECT_FLOAT_EQ(Work(38)->pos.y, before[5].pos.y);
}

TEST_F(QuestObjects, NoRoadOrABrokenCrossSectionLeavesTheAnglesAlone) {
  const _D3DVECTOR3 off{500.0f, 0.0f, 500.0f};
  _D3DVECTOR3 ang{0.1f, 0.2f, 0.3f};
  AdjustObjAng(&off, &ang);
  EXPECT_FLOAT_EQ(ang.x, 0.1f);
  EXPECT_FLOAT_EQ(ang.y, 0.2f);
  EXPECT_FLOAT_EQ(ang.z, 0.3f);
  CS_ROAD_INFO flat{};  // every edge point at the origin
  // With every edge point in one place there is no direction across or along the road. The
  // function returns 0 and must leave the caller's angles as they are.
  EXPECT_EQ(CsRoadFrameYXZ(&flat, &ang), 0);
  EXPECT_FLOAT_EQ(ang.y, 0.2f);
  const _D3DVECTOR3 on{0.0f, 0.0f, Mid(20)};
  AdjustObjAng(&on, &ang);
  EXPECT_TRUE(std::isfinite(ang.x) && std::isfinite(ang.y) && std::isfinite(ang.z));
  // The angles still held 0.1 and 0.3 from above, so the zeros show that a level road overwrites
  // them. The heading is only required to be finite.
  EXPECT_NEAR(ang.x, 0.0f, 1e-4f);
  EXPECT_NEAR(ang.z, 0.0f, 1e-4f);
}

}  // namespace

namespace {

// A star place's small-star pattern comes from its record; one out of range takes pattern 0.
TEST_F(QuestObjects, AStarsPatternOutOfRangeTakesPatternZero) {
  for (uint32_t pattern : {3u, 12u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(pattern);
    Reset();
    Open({QuestStarRecord(0, 0, Mid(150), pattern)});
    // The stock of small stars must be open and running before HeartCtrl_star can place any of
    // them.
    OpenEventHamOso(20, 0);
    Frames(1);
    // Clearing the work puts next_slot back to 0, so that the 5 below is the number of small stars
    // taken by this one call.
    star_work = StarQuestWork{};
    auto* s = reinterpret_cast<tagOsoStarWork*>(Work(33));
    ASSERT_NE(s, nullptr);
    s->falling = 1;
    s->draw_own = 0;
    // The star is put by hand into the last moment of its fall, a hundredth above its ground
    // point, so that a single HeartCtrl_star call brings it down without playing the whole fall.
    s->p.head.pos = {s->ground.x, s->ground.y + 0.01f, s->ground.z};
    s->p.time = 0.51f;
    HeartCtrl_star();
    EXPECT_EQ(star_work.next_slot, 5);
    for (int k = 0; k < 5; ++k) {
      const auto* q = reinterpret_cast<tagOsoStarWork*>(Work(309 + k));
      ASSERT_NE(q, nullptr);
      // The small stars stand around the big star's ground point at the offsets of pattern 0, in
      // order: slot k, event 309 + k, takes entry k.
      EXPECT_NEAR(q->ground.x - s->ground.x, ham_ss_tbl[0][k][0], 1e-4f) << k;
      EXPECT_NEAR(q->ground.z - s->ground.z, ham_ss_tbl[0][k][2], 1e-4f) << k;
    }
  }
}

}  // namespace
