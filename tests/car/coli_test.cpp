// Road collision sets made by the fixture writer: loading (sound and broken files), the grid, the
// ground lookup with its tie rules and location prediction, the fork lookup, road paths,
// cross-sections, neighbours, lanes, the smoothed surface, and a set placed by a display matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "car/coli.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "testsupport/coli_writer.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

using namespace testsupport;

namespace {

// A straight road of `sections` 4-unit cross-sections and `lanes` lanes at height y.
ColiSetDesc Straight(int sections, int lanes = 3, float y = 0.0f) {
  // The single piece is 4 * sections long, so it splits into that many rows. The tests below rely
  // on the numbering this gives: polygon = row * lanes + lane, with lane 0 at the lowest x and
  // rows running towards -z. With three lanes, row 5 holds polygons 15 to 17.
  RoadDesc r;
  r.lanes = lanes;
  r.start = {0, y, 0};
  r.pieces.push_back(RoadPiece{4.0f * sections, 0, 0});
  return BuildRoad(r);
}

// Collision slots, display matrices and the branch record are global, so the fixture brings them
// to a known state before each test and clears them afterwards. The loader works on files below
// dir_, which each test writes for itself.
class ColiTest : public testing::Test {
 protected:
  // The loader has to run before any request is made, and the matrix stack is initialised before
  // its depth is noted, because TearDown compares against that number.
  void SetUp() override {
    testsupport::StartLoader(dir_.path());
    FileLoadSetNoTimeLimitBgFlag(1);
    FileLoadRequestCancelAll();
    mxInitMatrix();
    depth_ = info_stack.depth;
    for (int s = 0; s < kColiSlots; ++s) InitLoadCollision(s);
    // Slot 0 is initialised a second time so that it comes last. Initialising slot 1 leaves
    // ez_lct_now at 1, as the prediction test shows, and each test should begin with the course
    // slot predicted.
    InitLoadCollision(0);
  }
  // Sets are freed and requests cancelled first, so that the two checks at the end see only what a
  // test left behind: a matrix pushed but not popped, or a file handle still open. The branch
  // record goes back to 2, the undecided value.
  void TearDown() override {
    for (int s = 0; s < kColiSlots; ++s) FreeCollision(s);
    FileLoadRequestCancelAll();
    FileLoadSetNoTimeLimitBgFlag(0);
    SetAreaDispMatrixForTest(0, nullptr);
    SetAreaDispMatrixForTest(1, nullptr);
    SetBranchRecordForTest(2);
    EXPECT_EQ(info_stack.depth, depth_);
    EXPECT_EQ(kitfs::OpenHandleCount(), 0);
    testsupport::StopLoader();
  }
  // Loads `bytes` as "data/<name>" into the slot, stepping the loader as the frames would.
  void LoadBytes(LoadColiType slot, const std::string& name, const std::vector<uint8_t>& bytes) {
    // The file is written under "data/" but requested by its bare name, so LoadCollision supplies
    // the directory itself.
    dir_.Write("data/" + name, bytes);
    LoadName(slot, name.c_str());
  }
  // LoadCollision is polled with the same name and slot until it returns 0, with one loader step
  // between calls. The 2000-step limit turns a hang into a failure, though ASSERT_LT leaves only
  // this helper, not the calling test. State 3 means finished and is also reached by a failed
  // load, so tests check the contents separately.
  void LoadName(LoadColiType slot, const char* name) {
    int frames = 0;
    while (LoadCollision(name, slot)) {
      FileLoad_Ctrl(nullptr);
      ASSERT_LT(++frames, 2000) << "slot " << slot << " never finished";
    }
    EXPECT_EQ(GetCollisionLoadState(slot), 3);
  }
  // The file name depends only on the slot, so a second load into a slot overwrites the file of
  // the first. Tests that refill a slot call FreeCollision before they do so.
  void Load(LoadColiType slot, const ColiSetDesc& set) {
    LoadBytes(slot, "coli" + std::to_string(slot) + ".bin", ColiSetBytes(set));
  }
  static OnRoadPlace Place(uint32_t road, int16_t cslen, uint32_t path = 0) {
    OnRoadPlace p{};
    p.road = road;
    p.cslen = cslen;
    p.path_id = path;
    return p;
  }

  // Being a member, the directory object is destroyed only after TearDown has run, so the loader
  // is already stopped by then.
  TempDir dir_;
  int depth_ = 0;
};

// The grid is 256 by 256 cells of 24 units starting at -3072, and a cell index is z cell * 256 + x
// cell. For example, 0 gives 3072 / 24 = 128 and -3048 gives 24 / 24 = 1. Taking the index modulo
// 256 isolates x, and dividing it by 256 isolates z.
TEST(ColiGrid, EdgesAndClamps) {
  struct Case {
    float v;
    int cell;
  } cases[] = {{-3072.0f, 0}, {-3071.0f, 0}, {-3048.0f, 1}, {-1e9f, 0}, {-3073.0f, 0}, {0.0f, 128},
               {3071.99f, 255}, {3072.0f, 255}, {1e9f, 255},
               // past the int range and not numbers at all: clamped before any conversion
               {1e30f, 255}, {-1e30f, 0}, {INFINITY, 255}, {-INFINITY, 0}, {std::nanf(""), 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CalcCollisionArea(c.v, 0.0f) % 256, c.cell) << c.v;
    EXPECT_EQ(CalcCollisionArea(0.0f, c.v) / 256, c.cell) << c.v;
  }
}

TEST_F(ColiTest, StraightRoadAnswersHeightsPolygonsAndKinds) {
  Load(0, Straight(10, 3, 2.0f));
  // Ten rows of three make 30 polygons, but these getters return the highest valid index and not a
  // count: row 9 and polygon 29.
  EXPECT_EQ(GetMaxCsLen(0), 9);
  EXPECT_EQ(GetMaxRoadPnum(0), 29);
  EXPECT_EQ(GetMaxPnum(0), 29);
  struct Case {
    float x, z;
    int32_t poly;
  } cases[] = {{-5.0f, -1.0f, 0}, {0.0f, -1.0f, 1}, {5.0f, -1.0f, 2}, {-5.0f, -39.0f, 27}, {1.0f, -21.0f, 16}};
  // The expected polygon follows from the position: z = -21 lies in row 5 (z from -20 to -24) and
  // x = 1 in lane 1, so 5 * 3 + 1 = 16. Its course length is then 16 / 3 = 5.
  for (const Case& c : cases) {
    _D3DVECTOR3 pos{c.x, 10.0f, c.z};
    int32_t pn = -9, road = -9;
    uint32_t mask = 0;
    // The y passed in is only a reference height and is replaced by the ground height, here 10 by
    // 2. The return value is the slot that answered, and the mask has the bit of the polygon's
    // kind set.
    EXPECT_EQ(GetYPositionProg(kYPosPlane, &pos, &pn, &road, &mask), 0);
    EXPECT_FLOAT_EQ(pos.y, 2.0f);
    EXPECT_EQ(pn, c.poly);
    EXPECT_EQ(road, c.poly);
    EXPECT_EQ(mask, 2u);
    EXPECT_EQ(GetCsLenByPos(&pos), c.poly / 3);
  }
  // A miss: y -0.1, polygon -1, mask 1, the road polygon kept.
  _D3DVECTOR3 pos{50.0f, 10.0f, -10.0f};
  int32_t pn = 5, road = 7;
  uint32_t mask = 0;
  // The result is a slot number even on a miss: 1 here, but 0 in the undecided fork lookup further
  // down. A caller has to recognise a miss by polygon -1 or mask 1, not by the return value.
  EXPECT_EQ(GetYPositionProg(kYPosPlane, &pos, &pn, &road, &mask), 1);
  EXPECT_FLOAT_EQ(pos.y, -0.1f);
  EXPECT_EQ(pn, -1);
  EXPECT_EQ(mask, 1u);
  EXPECT_EQ(road, 7);
  EXPECT_FLOAT_EQ(GetBelowYpos(&pos), -0.1f);
  EXPECT_EQ(GetPolyNumByPos(&pos), -1);
  // A miss gives course length 0, the same answer as a point on the first row, so this call alone
  // cannot tell the two apart.
  EXPECT_EQ(GetCsLenByPos(&pos), 0);
  // Points that no cell holds miss alike.
  for (float v : {1e30f, -1e30f, INFINITY, std::nanf("")}) {
    _D3DVECTOR3 far{v, 10.0f, v};
    EXPECT_EQ(GetYPositionProg(kYPosPlane, &far, &pn, &road, &mask), 1) << v;
    EXPECT_EQ(pn, -1) << v;
  }
}

TEST_F(ColiTest, StackedPolygonsAndSharedEdges) {
  struct Case {
    const char* what;
    float lower_y, upper_y;
    uint16_t first_attr;
    float x, z, ref;
    int32_t poly;
    float y;
  } cases[] = {
      {"nearer to the low road", 0, 10, 0, 2, -2, 2, 0, 0},
      {"nearer to the bridge", 0, 10, 0, 2, -2, 8, 1, 10},
      {"bit 2 first in the list wins", 0, 10, kColiAttrTakeAtOnce, 2, -2, 8, 0, 0},
      {"tie goes to the first", 0, 10, 0, 2, -2, 5, 0, 0},
  };
  // Both quads cover the same ground, so only ref, the incoming y, separates them. At ref 2 the
  // distances are 2 and 8 and the low one wins; at ref 8 they are 8 and 2 and the bridge wins,
  // unless the first polygon carries the take-at-once bit, which ends the search before distances
  // are compared. At ref 5 both are 5 away.
  for (const Case& c : cases) {
    ColiSetDesc set;
    set.polys.push_back(FlatQuad(0, 4, -4, 0, c.lower_y));
    set.polys.push_back(FlatQuad(0, 4, -4, 0, c.upper_y, 2));
    set.polys[0].attr = c.first_attr;
    set.road_polys = 1;
    FreeCollision(0);
    Load(0, set);
    _D3DVECTOR3 pos{c.x, c.ref, c.z};
    int32_t pn = -9;
    GetYPositionProg(kYPosPlane, &pos, &pn, nullptr, nullptr);
    EXPECT_EQ(pn, c.poly) << c.what;
    EXPECT_FLOAT_EQ(pos.y, c.y) << c.what;
  }
  // A step along a shared edge: a point on it is inside both and the nearer height decides; on a
  // tie the first in the list.
  ColiSetDesc set;
  set.polys.push_back(FlatQuad(0, 4, -4, 0, 0));
  set.polys.push_back(FlatQuad(4, 8, -4, 0, 1));
  set.road_polys = 2;
  FreeCollision(0);
  Load(0, set);
  // The quads lie at heights 0 and 1 and meet at x = 4. Ref 0.8 is 0.2 from the second and 0.8
  // from the first, so polygon 1 wins; 0.5 is the tie and stays with polygon 0.
  for (float ref : {0.2f, 0.8f, 0.5f}) {
    _D3DVECTOR3 pos{4.0f, ref, -2.0f};
    int32_t pn = -9;
    GetYPositionProg(kYPosPlane, &pos, &pn, nullptr, nullptr);
    EXPECT_EQ(pn, ref > 0.5f ? 1 : 0) << ref;
  }
}

TEST_F(ColiTest, HeightModesAndDiagonalAndVerticalPlanes) {
  ColiSetDesc set;
  ColiPolyDesc p = FlatQuad(0, 4, -4, 0, 0);
  p.p[1][1] = 4.0f;  // front-right raised: the two triangles differ
  p.attr = kColiAttrDiagonal;
  set.polys.push_back(p);
  ColiPolyDesc wall = FlatQuad(10, 14, -4, 0, 0);
  wall.p[1] = {14, 0, -4};
  wall.p[2] = {14, 0, -4};  // degenerate: its plane is vertical
  wall.attr = kColiAttrTriangle;
  set.polys.push_back(wall);
  set.road_polys = 1;
  Load(0, set);
  // Corner-0 mode: the height of corner 0.
  _D3DVECTOR3 pos{3.0f, 0.0f, -1.0f};
  GetYPositionProg(kYPosCorner, &pos, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(pos.y, 0.0f);
  // Plane mode with bit 1: the triangle on the point's side of the diagonal 0-2, 0-1-2 on corner
  // 1's side and 0-2-3 on corner 3's.
  pos = {3.5f, 0.0f, -3.5f};
  // Triangle 0-1-2 has heights 0, 4 and 0, which gives the plane y = x - z - 4. At (3.5, -3.5)
  // that is 3.5 + 3.5 - 4 = 3. The other triangle has all its corners at 0, so the next point must
  // read exactly 0.
  GetYPositionProg(kYPosPlane, &pos, nullptr, nullptr, nullptr);
  EXPECT_NEAR(pos.y, 3.0f, 1e-5f);
  pos = {0.5f, 0.0f, -1.0f};
  GetYPositionProg(kYPosPlane, &pos, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(pos.y, 0.0f);
  pos = {12.0f, 0.0f, -3.0f};
  // The point is within the x and z range of the original quad, but with corners 1 and 2 merged
  // there is no height to work out from corners 0, 1 and 2. The answer has to be a miss, not a
  // division by zero.
  EXPECT_EQ(GetPolyNumByPos(&pos), -1);
}

TEST_F(ColiTest, LocationPredictionCountsFifteenEntries) {
  InitLoadCollision(0);
  // A majority of the 15 entries decides: seven branch hits leave the prediction on the course,
  // and the eighth moves it to the branch.
  for (int i = 0; i < 7; ++i) Update_EasyLctPredictionTable(1);
  EXPECT_EQ(ez_lct_now, 0);
  Update_EasyLctPredictionTable(1);
  EXPECT_EQ(ez_lct_now, 1);
  // Eight branch hits whose last lands on entry 15 count as seven.
  InitLoadCollision(0);
  // Seven course hits followed by eight branch hits fill all 15 entries. The hit that lands on the
  // last entry is not counted, so the tally stays at seven and the prediction stays 0. Code that
  // depends on the switch must allow for this.
  for (int i = 0; i < 7; ++i) Update_EasyLctPredictionTable(0);
  for (int i = 0; i < 8; ++i) Update_EasyLctPredictionTable(1);
  EXPECT_EQ(ez_lct_cnt, 15);
  EXPECT_EQ(ez_lct_now, 0);
  // Initialising a slot also sets the prediction to that slot, which is why slot 0 is initialised
  // again before the test ends.
  InitLoadCollision(1);
  EXPECT_EQ(ez_lct_now, 1);
  InitLoadCollision(0);
}

TEST_F(ColiTest, ForkLookupTriesTheDecidedBranchThenTheCourse) {
  ColiSetDesc course, fork0, fork1;
  course.polys.push_back(FlatQuad(0, 4, -4, 0, 1));
  course.road_polys = 1;
  fork0.polys.push_back(FlatQuad(10, 14, -4, 0, 2));
  fork0.road_polys = 1;
  fork1.polys.push_back(FlatQuad(10, 14, -4, 0, 3));
  fork1.road_polys = 1;
  Load(0, course);
  Load(2, fork0);
  Load(3, fork1);
  // The game mode is global and TearDown does not restore it. Only EXPECT checks stand between
  // here and the restore at the end, so a failed check cannot skip it.
  const game_mode_t saved = GetGameMode();
  SetGameMode(3);
  struct Case {
    int32_t fork;
    float x;
    int32_t slot;
    float y;
  } cases[] = {{1, 12, 3, 3}, {0, 12, 2, 2}, {1, 2, 0, 1}, {0, 2, 0, 1}, {1, 30, 0, -0.1f}, {0, 30, 0, -0.1f}};
  // Branch record 0 selects slot 2 and 1 selects slot 3. At x = 12 both fork sets have ground, at
  // heights 2 and 3, so the height proves which one answered. At x = 2 only the course has ground,
  // and at x = 30 none has, which ends in slot 0 with the miss height.
  for (const Case& c : cases) {
    SetBranchRecordForTest(c.fork);
    // The prediction is set again in every pass because a lookup may change it. With the branch
    // predicted, an answer from slot 0 shows that the course is tried regardless.
    ez_lct_now = 1;
    _D3DVECTOR3 pos{c.x, 0.0f, -2.0f};
    int32_t pn = -9;
    EXPECT_EQ(GetYPositionProg_BK(kYPosPlane, &pos, &pn, nullptr, nullptr), c.slot) << c.fork << " " << c.x;
    EXPECT_FLOAT_EQ(pos.y, c.y);
    EXPECT_EQ(pn, c.y < 0 ? -1 : 0);
  }
  // Undecided fork: the ordinary lookup (slots 0 and 1 only).
  SetBranchRecordForTest(2);
  ez_lct_now = 1;
  _D3DVECTOR3 pos{12.0f, 0.0f, -2.0f};
  EXPECT_EQ(GetYPositionProg_BK(kYPosPlane, &pos, nullptr, nullptr, nullptr), 0);
  EXPECT_FLOAT_EQ(pos.y, -0.1f);
  SetGameMode(saved);
}

TEST_F(ColiTest, RoadPathsOfTheBranchServeTheForkSlots) {
  ColiSetDesc branch = Straight(5, 3);
  branch.has_paths = true;
  branch.paths.push_back(ColiPathDesc{100, {{1, 2, 3}, {4, 5, 6}}});
  branch.paths.push_back(ColiPathDesc{101, {{7, 8, 9}}});
  ColiSetDesc own = Straight(5, 3);
  // Slot 2 has a path table of its own, holding path 102, yet the lookup below returns the table
  // of slot 1 for it. Slot 3 has no table and gets nullptr. So a fork slot's own table decides
  // whether there is an answer, while the data come from the branch.
  own.has_paths = true;
  own.paths.push_back(ColiPathDesc{102, {{0, 0, 0}}});
  ColiSetDesc none = Straight(5, 3);
  Load(0, none);
  Load(1, branch);
  Load(2, own);
  Load(3, none);
  EXPECT_EQ(GetRoadPaths(0), nullptr);
  ASSERT_NE(GetRoadPaths(1), nullptr);
  EXPECT_EQ(GetRoadPaths(1)->count, 2);
  EXPECT_EQ(GetRoadPaths(2), GetRoadPaths(1));
  EXPECT_EQ(GetRoadPaths(3), nullptr);
  OnRoadPlace place = Place(1, 0, 101);
  const RoadPathRecord* r = GetRoadPathInfo(&place);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->id, 101u);
  place.path_id = 103;
  EXPECT_EQ(GetRoadPathInfo(&place), nullptr);
  _D3DVECTOR3 out{-1, -1, -1};
  // Path 100 has two points, so index 1 is the last valid one and gives (4, 5, 6). Index 2 and
  // index -1 are refused with 0.
  EXPECT_EQ(GetLocalLaneOriginByPathPointIndex(&out, 1, 100, 1), 1);
  EXPECT_FLOAT_EQ(out.x, 4);
  EXPECT_FLOAT_EQ(out.z, 6);
  EXPECT_EQ(GetLaneOriginByPathPointIndex(&out, 1, 100, 2), 0);
  EXPECT_EQ(GetLaneOriginByPathPointIndex(&out, 1, 100, -1), 0);
  // Slot 0 without a record: the cross-section centre at course length = index.
  EXPECT_EQ(GetLaneOriginByPathPointIndex(&out, 0, 0, 2), 1);
  EXPECT_FLOAT_EQ(out.x, 0);
  EXPECT_FLOAT_EQ(out.z, -10);
  out = {-1, -1, -1};
  // Row 99 is far past the last row, 4, and the call still returns 1 while leaving out untouched.
  // In slot 0 a caller that needs to know whether a point was found must preset out, as done here.
  EXPECT_EQ(GetLaneOriginByPathPointIndex(&out, 0, 0, 99), 1);
  EXPECT_FLOAT_EQ(out.x, -1);
}

TEST_F(ColiTest, AccessorsAndNormals) {
  RoadDesc r;
  r.pieces.push_back(RoadPiece{20, 0, 0});
  r.dark_from = 2;
  r.dark_to = 4;
  ColiSetDesc set = BuildRoad(r);
  // The file carries no normals, and a flat polygon must still report one pointing straight up.
  set.normals = false;
  Load(0, set);
  _D3DVECTOR3 n{};
  GetPolNormal(4, 0, &n);
  EXPECT_FLOAT_EQ(n.y, 1.0f);
  float l[4];
  get_light_rate(0, 0, &l[0], &l[1], &l[2], &l[3]);
  EXPECT_FLOAT_EQ(l[0], 1.0f);
  // Polygon 7 is in row 7 / 3 = 2, the first dark row, and so has a rate of 0.3. Polygon -1 below
  // answers full light instead of reading in front of the table.
  get_light_rate(7, 0, &l[0], &l[1], &l[2], &l[3]);
  EXPECT_FLOAT_EQ(l[2], 0.3f);
  get_light_rate(-1, 0, &l[0], &l[1], &l[2], &l[3]);
  EXPECT_FLOAT_EQ(l[3], 1.0f);
  // Mind the argument order: GetPolfm and GetCourseLength take the slot first, whereas
  // GetPolNormal and get_light_rate take the polygon first. Five rows of three make 14 the last
  // valid index, so 15 is refused.
  EXPECT_EQ(GetPolfm(0, -1), nullptr);
  EXPECT_EQ(GetPolfm(0, 15), nullptr);
  EXPECT_EQ(GetCourseLength(0, 7), 2);
  EXPECT_EQ(GetCourseExtFlag(3, 0), 0);
  EXPECT_EQ(CopGetOfsDir(0, 0), 0);
  EXPECT_EQ(GetMaxCsLen(1), 0);
}

TEST_F(ColiTest, CrossSectionRows) {
  Load(0, Straight(10, 3));  // rows of 3, course lengths 0..9
  struct Case {
    int16_t cslen;
    int32_t hint;
    int32_t count, first, last;
  } cases[] = {
      {4, 0, 3, 12, 14},  {4, 13, 3, 12, 14}, {4, 29, 3, 12, 14}, {4, -1, 3, 12, 14}, {4, 30, 3, 12, 14},
      {0, -1, 3, 0, 2},   {9, -1, 3, 27, 29}, {9, 5, 3, 27, 29},  {10, -1, 0, 0, 0},  {10, 3, 0, 0, 0},
      {10, 29, 0, 0, 0},  {500, -1, 0, 0, 0}, {-1, -1, 0, 0, 0},
  };
  // The hint is only a place to start searching and must not change the result. Row 4 is polygons
  // 12 to 14 whether the hint is before it (0), inside it (13), after it (29) or unusable (-1 and
  // 30). A row that does not exist gives count 0, and first and last are then not to be used.
  for (const Case& c : cases) {
    OnRoadPlace place = Place(0, c.cslen);
    int32_t first = -5, last = -5;
    EXPECT_EQ(GetColiPnumByCsLen(&first, &last, &place, c.hint), c.count) << c.cslen << " " << c.hint;
    if (c.count) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(last, c.last);
    }
  }
  // The branch rule, with and without the other path's runs.
  ColiSetDesc branch;
  const struct {
    uint16_t cslen, attr;
  } polys[] = {{0, kColiAttrRunStart}, {5, 0}, {0, kColiAttrRunEnd}, {0, 0}, {1, 0}};
  // Polygons 0 and 1 form a run, opened by the start bit and closed by the end bit on polygon 2.
  // Even paths see the run: course length 0 finds polygon 0 alone, since polygon 1 already has
  // another length. Odd paths skip it: length 0 finds polygons 2 and 3, and length 5, which occurs
  // only inside the run, finds nothing.
  for (int i = 0; i < 5; ++i) {
    branch.polys.push_back(FlatQuad(4.0f * i, 4.0f * i + 4, -4, 0, 0));
    branch.polys.back().cslen = polys[i].cslen;
    branch.polys.back().attr = polys[i].attr;
  }
  branch.road_polys = 5;
  Load(1, branch);
  struct BCase {
    uint32_t path;
    int16_t cslen;
    int32_t count, first;
  } bcases[] = {{100, 0, 1, 0}, {102, 0, 1, 0}, {0, 0, 1, 0},  {101, 0, 2, 2}, {103, 0, 2, 2},
                {100, 5, 1, 1}, {101, 5, 0, 0}, {101, 1, 1, 4}, {100, 6, 0, 0}};
  for (const BCase& c : bcases) {
    OnRoadPlace place = Place(1, c.cslen, c.path);
    int32_t first = -5, last = -5;
    EXPECT_EQ(GetColiPnumByCsLen(&first, &last, &place, -1), c.count) << c.path << " " << c.cslen;
    if (c.count) {
      EXPECT_EQ(first, c.first) << c.path << " " << c.cslen;
    }
  }
}

TEST_F(ColiTest, NeighboursAndLanes) {
  Load(0, Straight(10, 3));
  Load(1, Straight(10, 3));
  struct Case {
    int32_t poly;
    int32_t fwd, back, left, right;  // -1 none
  } cases[] = {{4, 7, 1, 3, 5}, {0, 3, -1, -1, 1}, {29, -1, 26, 28, -1}, {2, 5, -1, 1, -1}};
  // In rows of three, forward is +3, back is -3, left is -1 and right is +1, so polygon 4 gives 7,
  // 1, 3 and 5. Left and right never cross into the next row: polygon 2 has no right neighbour
  // even though polygon 3 exists.
  for (const Case& c : cases) {
    int32_t out;
    const int32_t want[4] = {c.fwd, c.back, c.left, c.right};
    int32_t (*fn[4])(int32_t*, int32_t, LoadColiType) = {ColiGetForwardPolygonNumber, ColiGetBackPolygonNumber,
                                                         ColiGetLeftPolygonNumber, ColiGetRightPolygonNumber};
    for (int d = 0; d < 4; ++d) {
      EXPECT_EQ(fn[d](&out, c.poly, 0), want[d] >= 0 ? 1 : 0) << c.poly << " dir " << d;
      // With no neighbour the call returns 0 and out is the polygon itself, so a caller that
      // ignores the return value stays where it is.
      EXPECT_EQ(out, want[d] >= 0 ? want[d] : c.poly);
      EXPECT_EQ(fn[d](&out, c.poly, 1), 0);  // the branch slot has none
    }
  }
  EXPECT_EQ(GetLaneNumByCsLen(3), 3);
  _D3DVECTOR3 p{};
  // Lane 1 of the three spans x from -2 to 2, and the position returned is on its left edge,
  // halfway along row 0 in z.
  GetPosByCsLenAndLane(&p, 0, 1);
  EXPECT_NEAR(p.x, -2.0f, 1e-5f);
  EXPECT_NEAR(p.z, -2.0f, 1e-5f);
  struct LCase {
    float x;
    int32_t lane;
    float y;
  } lanes[] = {{-5, 0, 0}, {-1, 1, 0}, {1.5f, 1, 0}, {3, 2, 0}, {5, 2, 0}, {9, -1, -0.1f}};
  for (const LCase& c : lanes) {
    _D3DVECTOR3 pos{c.x, 3.0f, -10.0f};
    EXPECT_EQ(GetLaneByPos(&pos), c.lane) << c.x;
    EXPECT_FLOAT_EQ(pos.y, c.y);
  }
}

TEST_F(ColiTest, LaneCountsByWidth) {
  struct Case {
    float width;
    int32_t lanes;
  } cases[] = {{11.9f, 2}, {12.0f, 3}, {0.5f, 0}, {4.0f, 1}};
  // The lane count is the width divided by 4 and rounded down: 11.9 gives 2 and 12.0 gives 3. A
  // polygon narrower than one lane has none.
  for (const Case& c : cases) {
    ColiSetDesc set;
    set.polys.push_back(FlatQuad(0, c.width, -4, 0, 0));
    set.road_polys = 1;
    FreeCollision(0);
    Load(0, set);
    EXPECT_EQ(GetLaneNumByCsLen(0), c.lanes) << c.width;
    _D3DVECTOR3 p{-1, -1, -1};
    // Lane 1 is asked for even where there are no lanes, the case in which dividing the width by
    // the lane count would give a value that is not finite.
    GetPosByCsLenAndLane(&p, 0, 1);
    EXPECT_TRUE(std::isfinite(p.x)) << c.width;
    _D3DVECTOR3 pos{c.width * 0.5f, 1.0f, -2.0f};
    const int32_t lane = GetLaneByPos(&pos);
    // On a polygon without lanes the answer is -1, as on a miss, but the point is still on the
    // ground: the height written below is 0 and not -0.1.
    EXPECT_EQ(lane, c.lanes ? lane : -1);
    EXPECT_FLOAT_EQ(pos.y, 0.0f);
  }
}

TEST_F(ColiTest, BrokenFilesEndTheirSlotEmptyWhileOthersAnswer) {
  ColiSetDesc set = Straight(5, 3);
  set.has_paths = true;
  set.paths.push_back(ColiPathDesc{100, {{1, 2, 3}}});
  // Slot 0 holds an intact road at height 7, so each pass can show that a rejected file in slot 1
  // does not disturb the lookup.
  Load(0, Straight(5, 3, 7.0f));
  const ColiBreak breaks[] = {ColiBreak::kTruncated,     ColiBreak::kHeaderOnly, ColiBreak::kGridEntryOutside,
                              ColiBreak::kPolygonNumber, ColiBreak::kTableOffset, ColiBreak::kRoadCount,
                              ColiBreak::kPathRecord,    ColiBreak::kPathPoints};
  int i = 0;
  for (ColiBreak b : breaks) {
    FreeCollision(1);
    // gtest allows one stdout capture at a time, so each must be collected before the next begins.
    testing::internal::CaptureStdout();
    LoadBytes(1, "broken" + std::to_string(i++) + ".bin", BrokenColiSet(set, b));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("broken"), std::string::npos) << int(b);
    // An empty slot and a set of one polygon both give 0 here, so the null polygon 0 two lines
    // down is what proves the slot is empty.
    EXPECT_EQ(GetMaxPnum(1), 0);
    EXPECT_EQ(GetRoadPaths(1), nullptr);
    EXPECT_EQ(GetPolfm(1, 0), nullptr);
    _D3DVECTOR3 pos{0.0f, 0.0f, -2.0f};
    EXPECT_EQ(GetYPositionProg(kYPosPlane, &pos, nullptr, nullptr, nullptr), 0);
    EXPECT_FLOAT_EQ(pos.y, 7.0f);
  }
  // Missing, gzip-packed and a name too long for the buffer.
  FreeCollision(1);
  testing::internal::CaptureStdout();
  LoadName(1, "no_such_file.bin");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("no_such_file"), std::string::npos);
  EXPECT_EQ(GetMaxPnum(1), 0);
  FreeCollision(1);
  LoadBytes(1, "road.bin.gz", SizedGzip(ColiSetBytes(Straight(6, 2))));
  // Six rows of two lanes make 12 polygons, so a highest index of 11 shows the packed file was
  // expanded in full.
  EXPECT_EQ(GetMaxPnum(1), 11);
  FreeCollision(1);
  const std::string long_name(251, 'a');
  testing::internal::CaptureStdout();
  // LoadCollision is called directly because the name must be refused on the first call, with no
  // loader step. The slot still ends in state 3, so nothing goes on waiting for it.
  EXPECT_EQ(LoadCollision(long_name.c_str(), 1), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("too long"), std::string::npos);
  EXPECT_EQ(GetCollisionLoadState(1), 3);
  // No name: finished empty at once.
  FreeCollision(1);
  EXPECT_EQ(LoadCollision(nullptr, 1), 0);
  EXPECT_EQ(GetCollisionLoadState(1), 3);
}

TEST_F(ColiTest, BusyLoaderNodesRetryNextFrame) {
  dir_.Write("data/road.bin", ColiSetBytes(Straight(3, 1)));
  TAG_fld_node* held[kFileLoadNodes];
  std::string names[kFileLoadNodes];
  // Every loader node is taken by a request of its own, so LoadCollision cannot get one. It must
  // then report busy and stay in state 0, so that calling it again with the same name starts the
  // load once nodes are free.
  for (int i = 0; i < kFileLoadNodes; ++i) {
    names[i] = "data/filler" + std::to_string(i) + ".bin";
    dir_.Write(names[i], std::vector<uint8_t>(16, 1));
    held[i] = FileLoadRequestOpen(names[i].c_str(), HMM_TEMP);
    ASSERT_NE(held[i], nullptr);
  }
  EXPECT_EQ(LoadCollision("road.bin", 0), 1);
  EXPECT_EQ(GetCollisionLoadState(0), 0);
  for (auto& h : held) FileLoadRequestCancel(h);
  LoadName(0, "road.bin");
  EXPECT_EQ(GetMaxPnum(0), 2);
}

TEST_F(ColiTest, SetPlacedByARotatedTranslatedMatrix) {
  Load(0, Straight(10, 3, 1.0f));
  // A quarter turn about y and a move: local (x, y, z) -> world (-z + 100, y + 3, x + 50).
  _D3DMATRIX m;
  // Direct3D matrices multiply row vectors, so the fourth row holds the move. World x is z * _31 +
  // _41 = -z + 100, and world z is x * _13 + _43 = x + 50.
  std::memset(&m, 0, sizeof(m));
  m._13 = 1.0f;
  m._22 = 1.0f;
  m._31 = -1.0f;
  m._44 = 1.0f;
  m._41 = 100.0f;
  m._42 = 3.0f;
  m._43 = 50.0f;
  SetAreaDispMatrixForTest(0, &m);
  auto world = [](float x, float y, float z) { return _D3DVECTOR3{-z + 100.0f, y + 3.0f, x + 50.0f}; };
  // Local z = -21 is in row 5 and x = -5 in lane 0, which makes polygon 15. The lookup has to take
  // the point into the set's own space to find it and then bring the height back: 1 + 3 = 4.
  _D3DVECTOR3 pos = world(-5.0f, 9.0f, -21.0f);
  int32_t pn = -1;
  EXPECT_EQ(GetYPositionProg(kYPosPlane, &pos, &pn, nullptr, nullptr), 0);
  EXPECT_EQ(pn, 15);
  EXPECT_NEAR(pos.y, 4.0f, 1e-4f);
  CS_ROAD_INFO info;
  OnRoadPlace place = Place(0, 5);
  ASSERT_EQ(GetCsRoadInfoByCsLen(&info, &place, -1), 1);
  // Row 5 spans local z from -20 to -24, so its front edge is at -24 and its centre at -22. The
  // matrix only turns and moves, which leaves the width at 12.
  const _D3DVECTOR3 fl = world(-6.0f, 1.0f, -24.0f);
  EXPECT_NEAR(info.front_left[0], fl.x, 1e-4f);
  EXPECT_NEAR(info.front_left[1], fl.y, 1e-4f);
  EXPECT_NEAR(info.front_left[2], fl.z, 1e-4f);
  const _D3DVECTOR3 c = world(0.0f, 1.0f, -22.0f);
  EXPECT_NEAR(info.centre[0], c.x, 1e-4f);
  EXPECT_NEAR(info.centre[2], c.z, 1e-4f);
  EXPECT_NEAR(info.width, 12.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(info.direction), 3.14159265f / 2, 1e-3f);
  // The local variant leaves the display matrix out, so the corner comes back in the set's own
  // coordinates.
  ASSERT_EQ(GetLocalCsRoadInfoByCsLen(&info, &place, -1), 1);
  EXPECT_FLOAT_EQ(info.front_left[0], -6.0f);
  EXPECT_FLOAT_EQ(info.front_left[2], -24.0f);
}

// ------------------------------------------------------------------------------------------------
// Smoothed surface
// ------------------------------------------------------------------------------------------------

TEST_F(ColiTest, SmoothedFlatRoadIsItsPlane) {
  Load(0, Straight(6, 2, 5.0f));
  // The z values reach into the first and last rows, which lack a neighbour on one side, and x = 0
  // lies on the edge both lanes share. Smoothing must not lift or sink a level road in any of
  // these places.
  for (float x : {-3.9f, -1.0f, 0.0f, 2.5f}) {
    for (float z : {-0.1f, -6.0f, -11.3f, -23.9f}) {
      for (int32_t mode : {kYPosSmooth, kYPosSmooth2}) {
        _D3DVECTOR3 pos{x, 6.0f, z};
        GetYPositionProg(mode, &pos, nullptr, nullptr, nullptr);
        EXPECT_NEAR(pos.y, 5.0f, 1e-4f) << x << " " << z;
      }
    }
  }
}

TEST(ColiSpline, RootOutsideTheLimitsUsesThePatchCentre) {
  ColiPolygon p{};
  const float corners[4][3] = {{0, 0, -4}, {4, 0, -4}, {4, 2, 0}, {0, 2, 0}};
  // The surface is found by solving for the t and u of the point. At z = -40 the solution falls
  // outside the polygon, and extrapolating would give a wild height, so the centre is used; hence
  // the comparison with the height at (2, -2).
  std::memcpy(p.p, corners, sizeof(corners));
  // Far outside the polygon along the road: evaluated at t = u = 0.5.
  const float far = CalcYPosSpl(2.0f, -40.0f, &p, nullptr, nullptr, nullptr, nullptr, nullptr);
  const float centre = CalcYPosSpl(2.0f, -2.0f, &p, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(far, centre, 1e-5f);
  EXPECT_TRUE(std::isfinite(far));
  // Near-parallel edges, the linear case: the same.
  const float far2 = CalcYPosSpl(2.0f, 40.0f, &p, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(far2, centre, 1e-5f);
  // A degenerate polygon answers a number, never NaN.
  ColiPolygon d{};
  // All four corners coincide here, so an unguarded solution would divide zero by zero.
  EXPECT_TRUE(std::isfinite(CalcYPosSpl(1.0f, 1.0f, &d, nullptr, nullptr, nullptr, nullptr, nullptr)));
}

TEST(ColiSpline, MissingForwardOrBackUsesNormalTangents) {
  ColiPolygon p{}, fwd{}, back{}, left{}, right{};
  const float c[4][3] = {{0, 0, -4}, {4, 0, -4}, {4, 1, 0}, {0, 1, 0}};
  std::memcpy(p.p, c, sizeof(c));
  // Neighbours that would bend the patch if they were used.
  for (ColiPolygon* q : {&fwd, &back, &left, &right}) *q = p;
  for (auto& corner : fwd.p) corner[1] += 5.0f, corner[2] -= 4.0f;
  for (auto& corner : back.p) corner[1] -= 7.0f, corner[2] += 4.0f;
  // Smoothing along the road needs both the forward and the back neighbour. With either one absent
  // the result must equal the one with no neighbours at all, even though left and right are given.
  // The last check, with both present, shows that these neighbours do change the height.
  const float a = CalcYPosSpl(1.0f, -1.0f, &p, nullptr, nullptr, &fwd, &left, &right);
  const float b = CalcYPosSpl(1.0f, -1.0f, &p, nullptr, nullptr, nullptr, nullptr, nullptr);
  const float c2 = CalcYPosSpl(1.0f, -1.0f, &p, nullptr, &back, nullptr, &left, &right);
  EXPECT_FLOAT_EQ(a, b);
  EXPECT_FLOAT_EQ(c2, b);
  const float both = CalcYPosSpl(1.0f, -1.0f, &p, nullptr, &back, &fwd, &left, &right);
  EXPECT_NE(both, b);
}

// Two lanes climbing 6 over 40 units and falling again: one kink at the crest, none elsewhere.
ColiSetDesc Crest() {
  // Each piece makes ten rows, so there are 20 rows and the crest is at seam 10, z = -40. The
  // slope changes there from +0.15 to -0.15, a kink of 0.3.
  RoadDesc r;
  r.lanes = 2;
  r.pieces.push_back(RoadPiece{40, 0, 6});
  r.pieces.push_back(RoadPiece{40, 0, -6});
  return BuildRoad(r);
}

// The ground height at (-2, z), the middle of the crest's left lane.
float LeftLaneHeight(int32_t mode, float z) {
  _D3DVECTOR3 pos{-2.0f, 10.0f, z};
  GetYPositionProg(mode, &pos, nullptr, nullptr, nullptr);
  return pos.y;
}

TEST_F(ColiTest, SmoothedCrestHasNoSeams) {
  Load(0, Crest());
  auto height = LeftLaneHeight;
  const float h = 0.001f;
  for (int seam = 1; seam < 20; ++seam) {
    const float z = -4.0f * seam;
    const float before = height(kYPosSmooth2, z + h), after = height(kYPosSmooth2, z - h);
    EXPECT_NEAR(before, after, 0.001f) << "seam " << seam;
    // Slopes a quarter unit either side of the seam.
    const float d = 0.25f;
    // The slope is measured towards -z, the direction of travel, over 0.02 units. A quarter unit
    // from the seam both samples stay in the same row, so in plane mode each slope is that of a
    // single polygon.
    auto slope = [&](int32_t mode, float z0) { return (height(mode, z0 - 0.01f) - height(mode, z0 + 0.01f)) / 0.02f; };
    const float smooth_kink = std::fabs(slope(kYPosSmooth2, z - d) - slope(kYPosSmooth2, z + d));
    const float plane_kink = std::fabs(slope(kYPosPlane, z - d) - slope(kYPosPlane, z + d));
    // Only seams where the plane surface bends are compared, since a ratio to zero would say
    // nothing. At the crest the plane kink is 0.3, so the smoothed one must stay below 0.075.
    if (plane_kink > 1e-3f) {
      EXPECT_LT(smooth_kink, 0.25f * plane_kink) << "seam " << seam;
    }
  }
}

}  // namespace

namespace {

// Row c of a straight road heading towards -z spans z from -4 (c + 1) (front, u = 0) to -4 c.
float RowHeight(int32_t pnum, int c, float x, float t, float u) {
  // The point and its t and u are passed together and must agree. The z is worked out from u here,
  // but matching x and t is up to the caller. For c = 2 and u = 0.5, z is -12 + 2 = -10.
  const _D3DVECTOR3 target{x, 0.0f, -4.0f * (c + 1) + 4.0f * u};
  return CalcHermite3(&target, t, u, pnum, 0);
}

int32_t RowFirst(int c, int32_t* last = nullptr) {
  OnRoadPlace place{};
  place.cslen = int16_t(c);
  // Both start at -1, so a caller can tell from a negative result that slot 0 has no such row.
  int32_t f = -1, l = -1;
  GetColiPnumByCsLen(&f, &l, &place, -1);
  if (last) *last = l;
  return f;
}

}  // namespace

TEST_F(ColiTest, RowPatchOfAPlanarRoadIsItsPlaneForEveryPolygonOfTheRow) {
  RoadDesc r;
  r.lanes = 3;
  r.verge_kind = 2;
  r.start = {0, 5.0f, 0};
  r.pieces.push_back(RoadPiece{24, 0, 3});  // a steady 1-in-8 climb
  Load(0, BuildRoad(r));
  // Road polygons of a row share one patch; a verge polygon is a row of its own.
  for (int c : {0, 2, 5}) {
    int32_t last;
    const int32_t first = RowFirst(c, &last);
    ASSERT_GE(first, 0);
    for (float t : {0.0f, 0.3f, 1.0f}) {
      for (float u : {0.0f, 0.5f, 0.9f}) {
        const float x = -6.0f + 12.0f * t;
        // The climb depends on the distance travelled, which shrinks as u grows because u = 0 is
        // the front edge. For c = 2 and u = 0.5 it is 8 + 4 - 2 = 10 units, so the height is 5 +
        // 1.25 = 6.25.
        const float plane = 5.0f + (4.0f * c + 4.0f - 4.0f * u) * 0.125f;
        EXPECT_NEAR(RowHeight(first, c, x, t, u), plane, 1e-4f) << c << " " << t << " " << u;
        // The last polygon of the row gets the same t and u as the first and must give the same
        // height, since t runs over the full 12-unit row and not over one lane.
        EXPECT_NEAR(RowHeight(last, c, x, t, u), plane, 1e-4f) << c << " " << t << " " << u;
      }
    }
  }
  // Verge polygons are stored after the road polygons, so the first of them follows the highest
  // road index.
  const int32_t verge = GetMaxRoadPnum(0) + 1;
  ASSERT_EQ(GetColiKindMask(0, verge), 1u << 2);
  const ColiPolygon* v = GetPolfm(0, verge);
  const _D3DVECTOR3 centre{v->centre[0], 0.0f, v->centre[2]};
  EXPECT_NEAR(CalcHermite3(&centre, 0.5f, 0.5f, verge, 0), v->centre[1], 1e-4f);
  // No such polygon: the lookup's miss height.
  EXPECT_FLOAT_EQ(CalcHermite3(&centre, 0.5f, 0.5f, GetMaxPnum(0) + 1, 0), -0.1f);
  // Polygon 0 exists in slot 0, but slot 2 holds no set, so the slot has to be checked as well as
  // the index.
  EXPECT_FLOAT_EQ(CalcHermite3(&centre, 0.5f, 0.5f, 0, 2), -0.1f);
}

TEST_F(ColiTest, RowPatchesJoinWithoutStepOrKinkOverACrest) {
  Load(0, Crest());
  auto plane = [](float z) { return LeftLaneHeight(kYPosPlane, z); };
  // The road is 8 units wide from x = -4, so x = -2 corresponds to t = 2 / 8 = 0.25; the two must
  // be changed together.
  const float e = 0.01f, x = -2.0f, t = 0.25f;
  int kinks = 0;
  for (int c = 1; c < 20; ++c) {
    const int32_t ahead = RowFirst(c), behind = RowFirst(c - 1);
    // The seam at z = -4c is row c's back edge and row c - 1's front edge.
    EXPECT_NEAR(RowHeight(ahead, c, x, t, 1.0f), RowHeight(behind, c - 1, x, t, 0.0f), 1e-4f) << "seam " << c;
    // A step of e in u is 4 * e units of z, hence the divisor. Both slopes are one-sided and stay
    // in their own row, so each describes its own patch right up to the seam.
    const float slope_ahead = (RowHeight(ahead, c, x, t, 1.0f) - RowHeight(ahead, c, x, t, 1.0f - e)) / (4 * e);
    const float slope_behind = (RowHeight(behind, c - 1, x, t, e) - RowHeight(behind, c - 1, x, t, 0.0f)) / (4 * e);
    const float z = -4.0f * c;
    // Both differences are heights half a unit apart, taken away from the seam. At the crest they
    // are +0.075 and -0.075, so the kink is 0.15 / 0.5 = 0.3.
    const float plane_kink = std::fabs((plane(z + 0.5f) - plane(z + 1.0f)) - (plane(z - 1.0f) - plane(z - 0.5f))) / 0.5f;
    if (plane_kink > 1e-3f) {
      ++kinks;
      EXPECT_LT(std::fabs(slope_ahead - slope_behind), 0.25f * plane_kink) << "seam " << c;
    }
  }
  // Without this count the test would pass with no slope compared if the crest ever became flat.
  EXPECT_GT(kinks, 0) << "the crest shows no kink in plane mode";
}

TEST(ColiSpline, TensorPatch) {
  // A tilted planar rectangle with its own normal at every corner: the patch is the plane.
  const _D3DVECTOR3 p[4] = {{0, 1, -4}, {4, 3, -4}, {4, 3, 0}, {0, 1, 0}};
  // The rectangle rises 2 over 4 units of x, a slope of 0.5, so its unit normal is (-0.5, 1, 0)
  // divided by the square root of 1.25. With x = 4t the plane's height is 1 + 2t.
  const float len = std::sqrt(1.0f + 0.25f);
  const _D3DVECTOR3 tilted{-0.5f / len, 1.0f / len, 0.0f};
  const _D3DVECTOR3 n[4] = {tilted, tilted, tilted, tilted};
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
    for (float u : {0.0f, 0.4f, 1.0f}) EXPECT_NEAR(CalcHermite(t, u, p, n), 1.0f + 2.0f * t, 1e-5f) << t << " " << u;
  // Normals straight up over the same corners: the corners still hold, the middle bends flat.
  const _D3DVECTOR3 up[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  EXPECT_NEAR(CalcHermite(0, 0, p, up), 1.0f, 1e-6f);
  EXPECT_NEAR(CalcHermite(1, 1, p, up), 3.0f, 1e-6f);
  EXPECT_NEAR(CalcHermite(0.5f, 0.5f, p, up), 2.0f, 1e-5f);
  // Upright normals make the surface level at both ends, so it rises slowly at first. A cubic
  // Hermite blend has covered 0.15625 of the rise at t = 0.25, about 1.31 against the plane's 1.5.
  EXPECT_LT(CalcHermite(0.25f, 0.5f, p, up), 1.0f + 2.0f * 0.25f);
  // Two patches sharing an edge and its corner normals agree all along it.
  const _D3DVECTOR3 q[4] = {p[1], {8, 2, -4}, {8, 4, 0}, p[2]};
  const _D3DVECTOR3 bent[4] = {{0.2f, 1, 0}, {-0.3f, 1, 0.1f}, {0.1f, 1, -0.2f}, {0, 1, 0.3f}};
  const _D3DVECTOR3 m[4] = {bent[1], {0.4f, 1, 0}, {0, 1, 0}, bent[2]};
  for (float u : {0.0f, 0.2f, 0.5f, 0.77f, 1.0f})
    EXPECT_NEAR(CalcHermite(1, u, p, bent), CalcHermite(0, u, q, m), 1e-5f) << u;
}
