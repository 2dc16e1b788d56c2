// Course objects: the table and dynamics loaders with whole and broken files, what EventOpenOso
// opens and how the common start places it, the quest- and rendition-object entries, the manager's
// visibility test and the detail level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "course/course.h"
#include "course/oso.h"
#include "pending/pending_test.h"
#include "render/dx_matrix.h"
#include "tests/course/oso_fixture.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/oso_writer.h"
#include "testsupport/short_course.h"
#include "testsupport/stress_stage.h"

using namespace testsupport;

namespace {

// ---- tables ----

TEST_F(OsoFixture, ATableWhoseFirstRecordIsTheEndOpensNothing) {
  // The file holds an end record and nothing else. It still counts as a loaded table, so the
  // address is set while the record count is 0.
  ASSERT_TRUE(Load(0, OsoTableBytes({})));
  ASSERT_NE(GetOsoTableTopAddress(0), nullptr);
  EXPECT_EQ(GetOsoTableRecordCount(0), 0);
  EventOpenOso(0);
  EventControl();
  // Events 33 to 282 are the 250 that belong to slot 0.
  for (int32_t ev = 33; ev < 283; ++ev) ASSERT_EQ(CheckEventOpen(ev), 0) << ev;
}

TEST_F(OsoFixture, RecordsOpenInOrderPlacedThroughTheirSlotsDisplayMatrix) {
  // Each slot gets a different shift, x 100 for the stage and z -50 for the branch, so an object
  // placed through the wrong matrix would show at once.
  _D3DMATRIX stage, branch;
  mxGetUnitMatrix(&stage);
  stage._41 = 100.0f;
  mxGetUnitMatrix(&branch);
  branch._43 = -50.0f;
  SetAreaDispMatrixForTest(0, &stage);
  SetAreaDispMatrixForTest(1, &branch);
  OsoRecordDesc flag = FlagRecord(2.0f, 1.0f, -10.0f);
  flag.ang = {0.0f, 0.5f, 0.0f};
  ASSERT_TRUE(Load(0, OsoTableBytes({flag, BillboardRecord(0, 0, -20)})));
  ASSERT_TRUE(Load(1, OsoTableBytes({FlagRecord(1.0f, 0.0f, 0.0f)})));
  EventOpenOso(0);
  EventOpenOso(1);
  EventControl();
  ASSERT_EQ(CheckEventOpen(33), 2);
  ASSERT_EQ(CheckEventOpen(34), 2);
  EXPECT_EQ(CheckEventOpen(35), 0);
  // Slot 1 starts at event 283 however few records slot 0 has opened.
  ASSERT_EQ(CheckEventOpen(283), 2);
  const tagOsoWork* w = Work(33);
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->pos.x, 102.0f, 1e-4f);
  EXPECT_NEAR(w->pos.y, 1.0f, 1e-4f);
  EXPECT_NEAR(w->pos.z, -10.0f, 1e-4f);
  EXPECT_NEAR(w->ang.y, 0.5f, 1e-4f);
  EXPECT_NEAR(w->world._41, 102.0f, 1e-4f);
  // The stage matrix only shifts, so the rotation in the world matrix is the record's own turn of
  // 0.5 about y.
  EXPECT_NEAR(w->world._11, std::cos(0.5f), 1e-4f);
  EXPECT_EQ(w->model, 87u << 16 | 34u);
  EXPECT_EQ(w->info, 14u);
  EXPECT_EQ(w->slot, 0u);
  EXPECT_EQ(w->shadow, -1);
  EXPECT_EQ(w->scale, 1.0f);
  EXPECT_EQ(GetEventWorkSize(33), 144u);
  const tagOsoWork* b = Work(283);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->slot, 1u);
  EXPECT_NEAR(b->pos.x, 1.0f, 1e-4f);
  EXPECT_NEAR(b->pos.z, -50.0f, 1e-4f);
}

TEST_F(OsoFixture, ARecordOutsideItsTablesIsSkippedWithAMessageNamingFileAndRecord) {
  // Each record is a copy of a good one taken before anything is changed, and then gets a single
  // bad value, so its message can only be about that value.
  OsoRecordDesc kind = FlagRecord(0, 0, -5), work = kind, info = kind, nan = kind, far = kind, below = kind;
  kind.kind = 13;
  work.work_kind = 11;
  info.info = 60;
  nan.pos[1] = std::nanf("");
  far.pos[0] = 1e30f;  // finite, but no cell of a collision set and no int
  below.pos[2] = -(kOsoPositionLimit + 1.0f);
  // The limit itself is still accepted on both axes, while the record before it lies one unit
  // beyond and is refused.
  OsoRecordDesc edge = FlagRecord(kOsoPositionLimit, 0, -kOsoPositionLimit);
  ASSERT_TRUE(Load(0, OsoTableBytes({FlagRecord(0, 0, -5), kind, work, info, nan, far, below, edge})));
  testing::internal::CaptureStdout();
  EventOpenOso(0);
  const std::string out = testing::internal::GetCapturedStdout();
  EventControl();
  EXPECT_EQ(CheckEventOpen(33), 2);
  // Records 1 to 6 leave events 34 to 39 closed. Record 7 still gets event 40, because an event
  // number follows from the record's place in the table and not from how many were opened.
  for (int32_t ev = 34; ev <= 39; ++ev) EXPECT_EQ(CheckEventOpen(ev), 0) << ev;
  EXPECT_EQ(CheckEventOpen(40), 2) << "the records after a bad one keep their events, the edge is inside";
  for (const char* line : {"\"data/oso_t0.gz\" record 1: its object kind", "record 2: its work kind",
                           "record 3: its model-info index", "record 4: its position or angle",
                           "record 5: its position is out of range", "record 6: its position is out of range"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(OsoFixture, ATableOpensNoMoreThanItsSlotsEventsAndEndsWithItsBlock) {
  // Slot 2 has ten events, 349 to 358, so two of these twelve records have nowhere to go.
  std::vector<OsoRecordDesc> twelve(12, FlagRecord(0, 0, -5));
  ASSERT_TRUE(Load(2, OsoTableBytes(twelve)));
  std::vector<uint8_t> three = OsoTableBytes(std::vector<OsoRecordDesc>(3, FlagRecord(0, 0, -5)), false);
  // The 20 bytes are less than a record, so counting has to stop at the end of the block with
  // three whole records.
  three.resize(three.size() + 20, 0);  // a piece of a fourth record, no end record
  ASSERT_TRUE(Load(1, three));
  // The count gives what the file holds, 12, even though only 10 of them are opened below.
  EXPECT_EQ(GetOsoTableRecordCount(2), 12);
  EXPECT_EQ(GetOsoTableRecordCount(1), 3);
  testing::internal::CaptureStdout();
  EventOpenOso(2);
  EventOpenOso(1);
  const std::string out = testing::internal::GetCapturedStdout();
  EventControl();
  for (int32_t ev = 349; ev < 359; ++ev) EXPECT_EQ(CheckEventOpen(ev), 2) << ev;
  EXPECT_EQ(CheckEventOpen(359), 0);
  EXPECT_NE(out.find("holds 12 records, the first 10 are opened"), std::string::npos) << out;
  for (int32_t ev = 283; ev < 286; ++ev) EXPECT_EQ(CheckEventOpen(ev), 2) << ev;
  EXPECT_EQ(CheckEventOpen(286), 0);
}

// The benchmark's stress stage fills the stage's and the branch's event ranges with records the
// loader takes: no record is skipped, so the stress really runs every slot.
TEST_F(OsoFixture, StressTablesOpenEveryEventOfTheirSlots) {
  ASSERT_TRUE(Load(0, OsoTableBytes(StressObjects(kStressCourseObjects, kShortSampleLength))));
  ASSERT_TRUE(Load(1, OsoTableBytes(StressObjects(kStressBranchObjects, kShortSampleLength))));
  // 250 and 26 records fill events 33 to 308 without a gap, the whole range of the first two
  // slots.
  EXPECT_EQ(GetOsoTableRecordCount(0), 250);
  EXPECT_EQ(GetOsoTableRecordCount(1), 26);
  testing::internal::CaptureStdout();
  EventOpenOso(0);
  EventOpenOso(1);
  EventControl();
  const std::string out = testing::internal::GetCapturedStdout();
  for (int32_t ev = 33; ev < 309; ++ev) EXPECT_EQ(CheckEventOpen(ev), 2) << ev;
  // The loader's messages carry this prefix, so its absence shows that no record was skipped or
  // cut off.
  EXPECT_EQ(out.find("course objects:"), std::string::npos) << out;
}

// Rendition objects opened from a table take their own records (event - 349), placed by the
// branch display matrix, from the branch heap.
TEST_F(OsoFixture, RenditionObjectsFromATableReadTheRenditionTable) {
  _D3DMATRIX branch;
  mxGetUnitMatrix(&branch);
  branch._42 = 7.0f;
  SetAreaDispMatrixForTest(1, &branch);
  ASSERT_TRUE(Load(2, OsoTableBytes({FlagRecord(1, 0, 0), FlagRecord(2, 0, 0)})));
  EventOpenOso(2);
  EventControl();
  // Event 350 is the second of its slot, 350 - 349 = 1, so it must show the second record's x of
  // 2. The height of 7 comes from the branch matrix alone.
  ASSERT_NE(Work(350), nullptr);
  EXPECT_NEAR(Work(350)->pos.x, 2.0f, 1e-5f);
  EXPECT_NEAR(Work(350)->pos.y, 7.0f, 1e-5f);
  EXPECT_EQ(Work(350)->slot, 2u);
}

// A load that fails must still finish: the loader answers 0 as for a good file, and the slot then
// opens nothing. Otherwise a caller polling it would wait for ever.
TEST_F(OsoFixture, FilesThatDoNotLoadLeaveTheSlotDoneWithoutData) {
  struct Case {
    const char* what;
    std::vector<uint8_t> table;  // empty: no file
    bool packed;                 // written as a sized gzip file
  };
  // The file is packed first and then cut by 12 bytes. It is later written as it stands, since
  // packing it again would make a whole gzip file around the broken one.
  std::vector<uint8_t> corrupt = SizedGzip(OsoTableBytes({FlagRecord(0, 0, -5)}));
  corrupt.resize(corrupt.size() - 12);
  const Case cases[] = {{"missing", {}, true},
                        {"shorter than a record", {1, 2, 3, 4, 5, 6, 7}, true},
                        {"a cut gzip member", corrupt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The slot is freed and set up again for each case, so that nothing is carried over from the
    // last one.
    FreeOsoTable(0);
    InitLoadOsoTable(0);
    if (!c.table.empty()) dir_.Write("data/t.gz", c.packed ? SizedGzip(c.table) : c.table);
    else std::remove(dir_.File("data/t.gz").c_str());
    testing::internal::CaptureStdout();
    // Step returns true once the loader answers 0, so this asserts that loading ends, not that it
    // succeeded.
    ASSERT_TRUE(Step([] { return LoadOsoTable("t.gz", 0); }));
    const std::string out = testing::internal::GetCapturedStdout();
    EventOpenOso(0);
    EventControl();
    EXPECT_EQ(CheckEventOpen(33), 0);
    EXPECT_EQ(GetOsoTableRecordCount(0), 0);
    // The message is required for the missing and the cut file. The short one unpacks properly,
    // and only its empty result is checked.
    if (c.table.empty() || !c.packed) {
      EXPECT_NE(out.find("\"data/t.gz\" cannot be read"), std::string::npos) << out;
    }
  }
  // No name: nothing to load.
  FreeOsoTable(0);
  InitLoadOsoTable(0);
  // Without a name the first call already answers 0, and the file loader is not needed.
  EXPECT_EQ(LoadOsoTable(nullptr, 0), 0);
  EXPECT_EQ(GetOsoTableTopAddress(0), nullptr);
}

// ---- dynamics files ----

TEST_F(OsoFixture, ADynamicsFileIsRelocatedOnce) {
  // The two motions differ in length and in the track they use, so a curve or key list tied to the
  // wrong motion would give other numbers below.
  const std::vector<OsoMotionDesc> motions = {SlideMotion(0.5f, 10.0f), TurningMotion(2.0f, 1.0f)};
  ASSERT_TRUE(Load(0, OsoTableBytes({}), OsoDynamicsBytes(motions)));
  ASSERT_EQ(GetOsoDynamicsMotionCount(0), 2);
  const OsoDynMotion* m = GetOsoDymanicsTopAddress(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m[0].length, 0.5f);
  EXPECT_EQ(m[1].length, 2.0f);
  // The slide runs on track 0, up to 10, and the turn on track 4, up to 1. A track that has no
  // keys must stay null when the file's references are resolved.
  const FCDATA& x = m[0].curves->track[0];
  ASSERT_EQ(x.num, 2);
  EXPECT_EQ(x.keys[1].value, 10.0f);
  EXPECT_EQ(m[1].curves->track[4].keys[1].value, 1.0f);
  EXPECT_TRUE(m[1].curves->track[0].keys.IsNull());
  // Freeing has to clear both the address and the count, or a later lookup would find motions
  // whose memory is gone.
  FreeOsoDynamics(0);
  EXPECT_EQ(GetOsoDymanicsTopAddress(0), nullptr);
  EXPECT_EQ(GetOsoDynamicsMotionCount(0), 0);
}

TEST_F(OsoFixture, EachBrokenDynamicsFileIsRefusedAndItsObjectsStandAtTheirRecords) {
  // Each value damages the file in one way: a missing end, a reference outside the block,
  // overlapping or misaligned parts, or a count that does not fit.
  const OsoDynBreak breaks[] = {OsoDynBreak::kNoListEnd,     OsoDynBreak::kCurveOutside,   OsoDynBreak::kCurveOverList,
                                OsoDynBreak::kCurvesOverlap, OsoDynBreak::kKeysOutside,    OsoDynBreak::kKeyCountTooBig,
                                OsoDynBreak::kCountWithoutKeys, OsoDynBreak::kTruncated,  OsoDynBreak::kCurveMisaligned,
                                OsoDynBreak::kKeysMisaligned};
  for (OsoDynBreak how : breaks) {
    SCOPED_TRACE(int(how));
    // The object opened for the previous break is still there, so everything is closed and set up
    // again before the next.
    Reset();
    testing::internal::CaptureStdout();
    // A refused dynamics file still ends its load, and the table beside it is kept, so Load
    // returns true.
    ASSERT_TRUE(Load(0, OsoTableBytes({DynamicRecord(3, 0, -8, 0)}), BrokenOsoDynamics(how)));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\"data/oso_d0.gz\" is refused"), std::string::npos) << out;
    EXPECT_EQ(GetOsoDymanicsTopAddress(0), nullptr);
    EventOpenOso(0);
    Frames(3);
    const auto* w = reinterpret_cast<const tagOsoDynamicsWork*>(Work(33));
    ASSERT_NE(w, nullptr);
    // With no motion to play the length is 0, and the object stays at its record's (3, 0, -8)
    // through the frames instead of reading motion data.
    EXPECT_EQ(w->length, 0.0f);
    EXPECT_NEAR(w->head.pos.x, 3.0f, 1e-5f);
    EXPECT_NEAR(w->head.pos.z, -8.0f, 1e-5f);
    EXPECT_NEAR(w->head.world._41, 3.0f, 1e-5f);
  }
}

// ---- quest and rendition objects ----

TEST_F(OsoFixture, AQuestObjectsEntryGoesOpenedRunningAndFree) {
  _D3DMATRIX branch;
  mxGetUnitMatrix(&branch);
  branch._41 = 3.0f;
  SetAreaDispMatrixForTest(1, &branch);
  // The record is filled from zeroed words, so the fields not set below are 0.
  uint32_t words[10] = {};
  tgaOsoTable rec;
  std::memcpy(&rec, words, sizeof rec);
  rec.pos[2] = -10.0f;
  rec.info = 14;
  rec.kind = 9;
  // The call returns the type that was set before, 0 here and 1 when it is put back. The entry
  // keeps the type in force when it was opened, so its slot stays 1 afterwards.
  EXPECT_EQ(SetHamLoadOsoType(1), 0);
  EventOpenOsoHam(309, 74, &rec);
  EXPECT_EQ(SetHamLoadOsoType(0), 1);
  EXPECT_EQ(oso_ham_tbl[0].state, 1u);
  EXPECT_EQ(oso_ham_tbl[0].func, 74);
  EXPECT_EQ(oso_ham_tbl[0].slot, 1);
  EventControl();  // Init: a zeroed work
  ASSERT_NE(Work(309), nullptr);
  EXPECT_EQ(Work(309)->flags, 0u);
  EXPECT_EQ(GetEventWorkSize(309), 144u);
  OsoManage();
  // The task start only made an empty work. It is the manager that copies the record in, places it
  // and moves the entry from state 1 to 2.
  EXPECT_EQ(oso_ham_tbl[0].state, 2u);
  EXPECT_NEAR(Work(309)->pos.x, 3.0f, 1e-5f) << "placed by the branch display matrix";
  EXPECT_EQ(Work(309)->model, 87u << 16 | 34u);
  EXPECT_EQ(Work(309)->flags & OSO_FLAG_VISIBLE, OSO_FLAG_VISIBLE);
  // The entry is not freed by the close itself. The manager finds the event gone on its next pass
  // and sets the state to 0.
  EventClose(309);
  OsoManage();
  EXPECT_EQ(oso_ham_tbl[0].state, 0u);
  // An object closed before it ever ran frees its entry too.
  EventOpenOsoHam(310, 74, &rec);
  // No EventControl runs between the opening and the close, so the entry is still in state 1 when
  // the manager looks at it.
  EventClose(310);
  OsoManage();
  EXPECT_EQ(oso_ham_tbl[1].state, 0u);
  // Rendition objects, and slots that are neither.
  EventOpenOsoRend(349, 76, &rec);
  EXPECT_EQ(oso_rend_tbl[0].state, 1u);
  testing::internal::CaptureStdout();
  // Each call uses an event outside its own range: 349 is the first rendition event, and 348 lies
  // just before it.
  EventOpenOsoHam(349, 74, &rec);
  EventOpenOsoRend(348, 76, &rec);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("is not one of its slots"), std::string::npos);
}

// Quest objects are tied to the course slot: both the request for a new table and the freeing of
// the old one must close them straight away, without waiting for an event step.
TEST_F(OsoFixture, RequestingANewCourseTableClosesEveryQuestObjectAtOnce) {
  tgaOsoTable rec{};
  rec.info = 14;
  for (int32_t ev = 309; ev < 312; ++ev) EventOpenOsoHam(ev, 74, &rec);
  EventControl();
  OsoManage();
  ASSERT_EQ(CheckEventOpen(311), 2);
  dir_.Write("data/next.gz", SizedGzip(OsoTableBytes({FlagRecord(0, 0, -5)})));
  InitLoadOsoTable(0);
  // The answer 1 means the file is still on its way. The objects must be closed by this first call
  // and not by the arrival of the data.
  ASSERT_EQ(LoadOsoTable("next.gz", 0), 1);
  for (int32_t ev = 309; ev < 312; ++ev) EXPECT_EQ(CheckEventOpen(ev), 0) << ev;
  EXPECT_EQ(GetOsoTableTopAddress(0), nullptr) << "the table has not arrived yet";
  // Freeing the course slot closes them as well.
  for (int32_t ev = 309; ev < 312; ++ev) EventOpenOsoHam(ev, 74, &rec);
  // The manager does not run this time, so the closing must also reach objects whose record has
  // not been filled in yet.
  EventControl();
  FreeOsoTable(0);
  for (int32_t ev = 309; ev < 312; ++ev) EXPECT_EQ(CheckEventOpen(ev), 0) << ev;
}

// A record's work kind may name fewer bytes than its object's fields: every kind with the smallest
// work kind (0, 144 bytes) still gets a work that holds what its behaviour writes. Sanitizer builds
// poison the heap past each work, so a behaviour writing beyond its work stops the test as well.
TEST_F(OsoFixture, EveryObjectKindGetsTheWorkItsFieldsNeedWhateverItsWorkKind) {
  // Pairs a record with the size of the work struct its behaviour writes to, the least its event
  // must get.
  struct Case {
    OsoRecordDesc rec;
    size_t fields;
  };
  std::vector<Case> cases = {
      {FlagRecord(0, 0, -10), sizeof(tagOsoWork)},
      {BillboardRecord(0, 0, -10), sizeof(tagOsoWork)},
      {PylonRecord(0, 0, -10), sizeof(tagOsoPhysicsWork)},
      {DynamicRecord(0, 0, -10, 0), sizeof(tagOsoDynamicsWork)},
      {DoveRecord(0, 0, -10), sizeof(tagOsoDoveWork)},
      {WingRecord(0, 0, -10), sizeof(tagOsoWingWork)},
      {CoinRecord(0, 0, -10), sizeof(tagOsoCoinWork)},
      {RingRecord(0, 0, -10), sizeof(tagOsoRingWork)},
      {StarRecord(0, 0, -10), sizeof(tagOsoStarWork)},
      {BombRecord(0, 0, -10), sizeof(tagOsoPickupWork)},
  };
  // These two kinds are made from a flag's record by changing the object kind.
  OsoRecordDesc placed = FlagRecord(0, 0, -10), moon = FlagRecord(0, 0, -10);
  placed.kind = 11;
  moon.kind = 12;
  cases.push_back({placed, sizeof(tagOsoWork)});
  cases.push_back({moon, sizeof(tagOsoMoonWork)});
  std::vector<OsoRecordDesc> rows;
  for (Case& c : cases) {
    // Whatever work kind the record builder chose is overwritten, so each row asks for 144 bytes.
    c.rec.work_kind = 0;
    rows.push_back(c.rec);
  }
  ASSERT_TRUE(Load(0, OsoTableBytes(rows)));
  EventOpenOso(0);
  // The behaviours have to run, not just start, for a write past the end of a work to happen.
  Frames(3);
  for (size_t i = 0; i < cases.size(); ++i) {
    const int32_t ev = 33 + int32_t(i);
    ASSERT_NE(Work(ev), nullptr) << "object kind " << cases[i].rec.kind;
    EXPECT_GE(GetEventWorkSize(ev), cases[i].fields) << "object kind " << cases[i].rec.kind;
  }
}

// A quest object whose work is too small for its behaviour is left alone.
TEST_F(OsoFixture, AQuestObjectWithoutRoomForItsFieldsIsNotFilled) {
  // Function 76 is replaced by a start that takes only 152 bytes, 8 more than the common work and
  // too few for its own behaviour. The old entry is put back at the end.
  const EVFUNC_TBL old = SetEvFuncTableForTest(
      76, EVFUNC_TBL{[](void*) { MallocNowEventWork(152, HMM_MAIN); }, nullptr, nullptr, nullptr, nullptr});
  tgaOsoTable rec{};
  EventOpenOsoHam(309, 76, &rec);
  EventControl();
  testing::internal::CaptureStdout();
  OsoManage();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("cannot be filled"), std::string::npos);
  // The entry still goes to state 2, so an object that was not filled follows the same path of
  // states as any other.
  EXPECT_EQ(oso_ham_tbl[0].state, 2u);
  SetEvFuncTableForTest(76, old);
}

// ---- visibility and detail level ----

// The camera of the fixture looks down -z from the origin: 240 pixels a unit at depth 1, near 1,
// far 1000.
TEST(OsoVisibility, CheckDispAtItsBoundaries) {
  // This test does not use the fixture's set-up, only its camera, so it starts the matrix stack
  // itself and pushes the view before the first check.
  const tgaEvWorkCamera cam = OsoFixture::TestCamera();
  struct Case {
    const char* what;
    tagSphere s;
    int32_t visible;
  };
  // At depth 10 a unit is 24 pixels: a radius of 1 is 24 pixels.
  const Case cases[] = {
      {"0.05 nearer than the near plane, radius 0.1", {0, 0, -0.95f, 0.1f}, 1},
      {"0.05 nearer than the near plane, radius 0.04", {0, 0, -0.95f, 0.04f}, 0},
      {"behind the eye", {0, 0, 5.0f, 1.0f}, 0},
      {"beyond the far plane by less than its radius", {0, 0, -1000.05f, 0.1f}, 1},
      {"beyond the far plane by more than its radius", {0, 0, -1000.2f, 0.1f}, 0},
      {"disc touching x 400 from outside", {423.0f / 24.0f, 0, -10, 1}, 1},
      {"disc clear of x 400", {425.0f / 24.0f, 0, -10, 1}, 0},
      {"disc touching x -400 from outside", {-423.0f / 24.0f, 0, -10, 1}, 1},
      {"disc clear of x -400", {-425.0f / 24.0f, 0, -10, 1}, 0},
      {"disc touching y 240 from outside", {0, 263.0f / 24.0f, -10, 1}, 1},
      {"disc clear of y 240", {0, 265.0f / 24.0f, -10, 1}, 0},
      {"disc clear of y -240", {0, -265.0f / 24.0f, -10, 1}, 0},
  };
  mxInitMatrix();
  mxPushLoadMatrix(&cam.view);
  // At depth 10 the disc at 423/24 units is centred on pixel 423 and reaches in to 399, inside
  // 400, while the one at 425/24 stops at 401. At the near plane, depth 0.95 with radius 0.1
  // reaches 1.05, but radius 0.04 only 0.99.
  for (const Case& c : cases) {
    tagSphere out{};
    EXPECT_EQ(CheckDisp(&cam, &c.s, &out), c.visible) << c.what;
  }
  // Level 2 below a share of 0.001 of the design screen, 1 below 0.01, else 0; -1 unseen. A disc
  // of r pixels covers r^2 pi / 307200: 0.001 at r 9.89, 0.01 at r 31.27.
  const float k = 1.0f / 24.0f;  // world radius of one pixel at depth 10
  // The sizes sit close on both sides of each limit: 9.8 pixels cover a share of 0.00098 and 10
  // cover 0.00102, while 31 cover 0.0098 and 31.5 cover 0.0101.
  const struct {
    float pixels;
    int32_t level;
  } lods[] = {{9.8f, 2}, {10.0f, 1}, {31.0f, 1}, {31.5f, 0}, {200.0f, 0}};
  for (const auto& l : lods) {
    const tagSphere s{0, 0, -10, l.pixels * k};
    EXPECT_EQ(CalcLod(&cam, &s), l.level) << l.pixels;
  }
  // The camera looks down -z, so a sphere at z 10 is behind it and gets -1 instead of a level.
  const tagSphere behind{0, 0, 10, 1};
  EXPECT_EQ(CalcLod(&cam, &behind), -1);
  mxPopMatrix();
}

}  // namespace
