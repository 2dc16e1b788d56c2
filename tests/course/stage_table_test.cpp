// Stage tables: the course table file, the index pairs of both course-set kinds, the warp start,
// extension times, course lengths, lane-path names, and broken course table files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "platform/kit/adxf.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"
#include "testsupport/temp_dir.h"

namespace {

using testsupport::CourseTableDesc;

// Place p shows content kUnique[p] and branch record kBranch[p].
const int32_t kUnique[15] = {0, 3, 1, 6, 8, 9, 5, 2, 4, 7, 10, 11, 12, 14, 13};
// Holds the same fifteen values as kUnique, each of 0 to 14 once, so a lookup that lands on the
// wrong place also gives a wrong record number.
const int32_t kBranch[15] = {0, 3, 1, 6, 8, 9, 5, 2, 4, 7, 10, 11, 12, 14, 13};

// Each test has a data root of its own: MakeStageTable reads "media/" below it.
class StageTable : public ::testing::Test {
 protected:
  // The reset comes first because the version, mode, ability and entrant count set after it are
  // the inputs the expected numbers below are worked out for.
  void SetUp() override {
    testsupport::ResetGameForTest();
    // Read before SetRootDir replaces it; TearDown has no other source for the previous root.
    old_ = kitfs::RootDir();
    kitfs::SetRootDir(dir_.path());
    SetGameVer(0);
    SetGameMode(1);
    SetSelAbility(0);
    testsupport::SetLinkedEntrantsForTest(1);
  }
  // Tests here leave other versions behind, the last-level test even -1, so the version goes back
  // to 0 together with the data root.
  void TearDown() override {
    kitfs::SetRootDir(old_);
    SetGameVer(0);
  }
  void Write(const std::string& rel, const std::vector<uint8_t>& bytes) { dir_.Write(rel, bytes); }
  // The default name is the file that MakeStageTable(0) reads. The other types used below read
  // their own: 1 csc_data_2.bin, 2 csc_data_easy.bin, 5 csc_data_cvt_ren.bin.
  void WriteTable(const CourseTableDesc& t, const char* name = "media/csc_data_cvt.bin") {
    Write(name, testsupport::CourseTableBytes(t));
  }
  // Without chain, row r holds the two places that place r forks to, so row 1 fork 0 is place 3.
  // With chain, row p - 1 fork 0 holds place p, so the same entry is place 2.
  CourseTableDesc Pyramid(bool chain = false) { return testsupport::PlacesCourseTable(kUnique, kBranch, chain); }

  testsupport::TempDir dir_;
  std::string old_;
};

TEST_F(StageTable, EachPlaceNamesItsContentInBothIndexVariants) {
  CourseTableDesc t = Pyramid();
  t.initial.course = 20;  // place 0 only through the initial entry
  // Place 6 opens the fourth level, and its fork 0 leads to place 10, the first of the fifth.
  t.rows[6][0].course = 27;
  WriteTable(t);
  MakeStageTable(0);
  std::vector<int32_t> expect(kUnique, kUnique + 15);
  expect[0] = 20;
  expect[10] = 27;  // five levels: row 6 fork 0 leads to place 10 (5-A)
  for (int32_t p = 0; p < 15; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(GetStageUniqueNum(p), expect[size_t(p)]);
    // The length must come from the record the place now names, so places 0 and 10 follow the
    // contents 20 and 27 put in above.
    EXPECT_EQ(GetMaxCsLenByTbl(p, 0), cs_info_tbl[expect[size_t(p)]]->cslen_count);
  }
  // Consecutive sets: place p from row p - 1, fork 0 (place 7 from row 6 fork 0).
  SetGameVer(3);
  // The table is not loaded again after the version change: the index pairs are picked at lookup,
  // and place 0 still comes from the initial entry.
  EXPECT_EQ(GetStageUniqueNum(0), 20);
  EXPECT_EQ(GetStageUniqueNum(7), 27);
  // The expected values are read from the rows themselves, because this table was laid out as a
  // pyramid and its fork 0 entries are not in place order.
  for (int32_t p = 1; p < 15; ++p) EXPECT_EQ(GetStageUniqueNum(p), int32_t(t.rows[p - 1][0].course)) << p;
}

TEST_F(StageTable, PlacesOutsideThePyramidAnswerTheFirstEntry) {
  WriteTable(Pyramid());
  MakeStageTable(0);
  // The first place below the range, the first above it, and two far outside.
  for (int32_t p : {-1, 15, 255, 1 << 30}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(GetStageUniqueNum(p), 0);
    // The length does not fall back as the content does: it is 0, not the first entry's length.
    EXPECT_EQ(GetMaxCsLenByTbl(p, 0), 0);
    EXPECT_EQ(GetPlaceStageTable(p), GetInitialStageTable());
    EXPECT_STREQ(GetStageName(p), "STAGE 1-A");
  }
  EXPECT_STREQ(GetStageName(14), "STAGE 5-E");
  EXPECT_STREQ(GetStageUniqueName(18), "LAS VEGAS");
  EXPECT_STREQ(GetStageUniqueName(30), "PALM_BEACH");
}

TEST_F(StageTable, WarpKeepsTheInitialPlacementWithThePlacesRecords) {
  CourseTableDesc t = Pyramid();
  t.initial.stage_origin[0] = 5.0f;
  t.initial.branch_origin[2] = -600.0f;
  // This value must not show up after the warp: the start keeps the initial entry's stage origin,
  // whose y is 0.
  t.rows[1][0].stage_origin[1] = 7.0f;  // place 3's own placement
  t.rows[1][0].branch_origin[2] = -650.0f;
  t.rows[1][0].branch_angle[1] = 0.25f;
  WriteTable(t);
  MakeStageTable(0);
  // With the destination reset, the warp start is the same as place 0.
  InitWarpDestStage();
  InitWarpStartUpTable();
  EXPECT_EQ(GetStartUpStagePlaceNum(), 0);
  EXPECT_EQ(GetStartUpStageUniqueNum(), kUnique[0]);
  // The destination has to be set before InitWarpStartUpTable, which builds the start-up entry
  // from it.
  SetWarpDestStage(3);
  InitWarpStartUpTable();
  const TAG_stage_table* s = GetStartUpTable();
  EXPECT_EQ(GetStartUpStagePlaceNum(), 3);
  EXPECT_EQ(GetStartUpStageUniqueNum(), kUnique[3]);
  EXPECT_EQ(s->branch, br_info_tbl[kBranch[3]]);
  EXPECT_EQ(s->stage_origin.x, 5.0f);
  // 0 from the initial entry, not the 7 of place 3; the branch origin and angle below do come from
  // place 3.
  EXPECT_EQ(s->stage_origin.y, 0.0f);
  EXPECT_EQ(s->branch_origin.z, -650.0f);
  EXPECT_EQ(s->branch_angle.y, 0.25f);
  EXPECT_STREQ(GetStartUpStageFileName(0), "coli_cs_cast_bin.gz");
  InitNormalStartUpTable();
  EXPECT_EQ(GetStartUpStagePlaceNum(), 0);
  // Back to the initial entry's -600, which shows that the warp changed the start-up entry and not
  // the loaded table.
  EXPECT_EQ(GetStartUpTable()->branch_origin.z, -600.0f);
}

TEST_F(StageTable, ExtendedTimes) {
  WriteTable(Pyramid());
  MakeStageTable(0);  // no extension files: the defaults of type 0
  // Place 5 (3-C, level 2), one cabinet, main race, difficulty 2, ability 0: 3180 - 90 + 60.
  EXPECT_EQ(GetExtendedTime(1, 5, 2), 3150);
  SetSelAbility(1);
  // Ability 1 loses the 60 that ability 0 adds: 3180 - 90.
  EXPECT_EQ(GetExtendedTime(1, 5, 2), 3090);
  SetSelAbility(0);
  testsupport::SetLinkedEntrantsForTest(2);
  // With two linked entrants the 90 is not taken off: 3180 + 60.
  EXPECT_EQ(GetExtendedTime(1, 5, 2), 3240);
  testsupport::SetLinkedEntrantsForTest(1);
  struct Case {
    int32_t mode, place, difficulty, expect;
  } cases[] = {
      {1, 0, 0, 5999}, {2, 0, 4, 5999}, {0, 0, 2, 5999},  // level 0 always starts at 5999
      {2, 5, 2, 3180 + 300 - 90 + 60},                    // heart mode: 300 more from level 2
      {0, 5, 2, 2760 - 90 + 60},                          // time attack
      {3, 14, 4, 2160 - 150 + 60},                        // versus reads the main race's kind
      {1, 99, 4, 2160 - 150 + 60},                        // a place above 14 counts as 14
      {1, 5, 9, 2940 - 90 + 60},                          // a difficulty past 4 reads 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.place << " " << c.difficulty);
    EXPECT_EQ(GetExtendedTime(c.mode, c.place, c.difficulty), c.expect);
  }
  // A file replaces the defaults; a short one keeps the rest.
  Write("media/ext_time_tbl.tgt", testsupport::ExtendTableBytes({100, 200, 300}));
  MakeStageTable(0);
  // The third value of the file is the one for difficulty 2 at level 0, and it is returned with
  // nothing added or taken off.
  EXPECT_EQ(GetExtendedTime(1, 0, 2), 300);
  // Place 5 reads an entry beyond the file's three values, so the default result of 3150 stands.
  EXPECT_EQ(GetExtendedTime(1, 5, 2), 3150);
  // The consecutive types' defaults: no place difference is added.
  unlink(dir_.File("media/ext_time_tbl.tgt").c_str());
  // The extension file is deleted before this load, otherwise its three values could replace the
  // defaults tested here.
  WriteTable(Pyramid(true), "media/csc_data_cvt_ren.bin");
  MakeStageTable(5);
  SetGameVer(3);
  // The 60 of ability 0 is still added, but the 90 that place 5 loses under version 0 is not taken
  // off.
  EXPECT_EQ(GetExtendedTime(1, 5, 0), 4500 + 60);
  EXPECT_EQ(GetExtendedTime(1, 14, 1), 2760 + 60);
}

TEST_F(StageTable, TotalCourseLengthAndLastLevel) {
  WriteTable(Pyramid());
  MakeStageTable(0);
  // Place 0's own 590 plus 243. The two checks below show the same 243 at level 3 and only 1 at
  // level 4, the last.
  EXPECT_EQ(GetTotalCourseLength(0), 590 + 243);
  EXPECT_EQ(GetTotalCourseLength(9), cs_info_tbl[kUnique[9]]->cslen_count + 243);  // level 3
  EXPECT_EQ(GetTotalCourseLength(12), cs_info_tbl[kUnique[12]]->cslen_count + 1);  // level 4
  struct Case {
    int32_t ver, last;
  } cases[] = {{0, 4}, {2, 4}, {3, 14}, {4, 14}, {5, 15}, {-1, 15}};
  // Versions 0 and 2 end at level 4 and the consecutive ones, 3 and 4, at 14; 5 and -1 answer 15.
  for (const Case& c : cases) {
    SetGameVer(c.ver);
    EXPECT_EQ(GetLastStageLevel(), c.last) << c.ver;
  }
}

TEST_F(StageTable, StartUpQueries) {
  CourseTableDesc t = Pyramid();
  t.initial.course = 15;  // BEAC
  t.initial.branch = 15;
  WriteTable(t);
  MakeStageTable(0);
  InitNormalStartUpTable();
  EXPECT_EQ(GetStartUpStageXmtset(0), 219);
  EXPECT_EQ(GetStartUpStageXmtset(1), 35);
  EXPECT_EQ(GetStartUpStageXmtset(2), 254);
  EXPECT_EQ(GetStartUpStageXmtset(3), 261);
  EXPECT_EQ(GetStartUpStageXmtset(4), 0);
  EXPECT_EQ(GetStartUpStageXmtset(6), 294);
  EXPECT_EQ(GetStartUpStageXmtset(7), 153);
  EXPECT_EQ(GetStartUpStageXmtset(10), 279);
  EXPECT_EQ(GetStartUpStageXmtset(11), 15);
  EXPECT_EQ(GetStartUpSceneEfc(), 6);
  // Indexed by the file kind passed to GetStartUpStageFileName. Kinds 0, 4 to 8, 12, 13 and 15
  // name the stage's files; 1 to 3, 9, 11 and 14 the branch's.
  const char* expect[17] = {"coli_cs_beac_bin.gz",      "coli_bk_palm_bin.gz",       "coli_lbk_palm_bin.gz",
                            "coli_rbk_palm_bin.gz",     "cs_cs_beac_bin.gz",         "scn_env_fog_beac_bin.gz",
                            "scn_env_sun_beac_bin.gz",  "maya_spl_beac_bin.gz",      "oso_cs_beac.gz",
                            "oso_bk_palm.gz",           nullptr,                     "oso_dyn_bk_palm_bin.gz",
                            "cs_env_beac_bin.gz",       "oce_percent_cvt_cs_1a.tgt", "oce_percent_cvt_bk_1a.tgt",
                            "rvt_cvt_cs_1a.tgt",        "D:\\rvt\\imm_lmt_tbl_cvt_cs_1a.bin"};
  for (int k = 0; k < 17; ++k) {
    SCOPED_TRACE(k);
    const char* got = GetStartUpStageFileName(k);
    // Kind 10 has no file for this start, which is answered with a null pointer and not an empty
    // name.
    if (!expect[k]) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, expect[k]);
    }
  }
  EXPECT_EQ(GetStartUpStageFileName(17), nullptr);
  // Heart mode: grade 0's tables (every content has one).
  SetGameMode(2);
  // The same name as in the main race, since each course record's heart_percent[0] equals its
  // percent_table.
  EXPECT_STREQ(GetStartUpStageFileName(13), "oce_percent_cvt_cs_1a.tgt");
  SetGameMode(1);
}

TEST_F(StageTable, LanePathNames) {
  char buf[64];
  // Lanes count from 0 but are named from 1, so lane 11 gives othcar_12. Road 0 gives "stg", roads
  // 1 and 2 "bra"; contents below 15 give "old", the later ones "cvt".
  struct Case {
    int32_t road, unique, lane;
    const char* expect;
  } cases[] = {
      {0, 0, 0, "data/ocp_old_stg_1a_othcar_01_tgt.gz"},
      {1, 14, 11, "data/ocp_old_bra_5e_othcar_12_tgt.gz"},
      {0, 15, 2, "data/ocp_cvt_stg_1a_othcar_03_tgt.gz"},  // content c + 15 shares c's stage part
      {2, 29, 0, "data/ocp_cvt_bra_5e_othcar_01_tgt.gz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeOthcarPathFileName(buf, sizeof buf, 0, c.road, c.unique, 0, c.lane), buf);
    EXPECT_STREQ(buf, c.expect);
  }
  // A buffer one byte short of the name, a content or lane out of range: refused, buffer emptied.
  char small[36];
  // Guards the premise: the name has 36 characters and needs 37 bytes with its terminator, so this
  // buffer is short by exactly that byte.
  EXPECT_EQ(std::strlen(cases[0].expect), sizeof small);
  EXPECT_EQ(MakeOthcarPathFileName(small, sizeof small, 0, 0, 0, 0, 0), nullptr);
  EXPECT_STREQ(small, "");
  // 29 is the last content and 11 the last lane accepted, so 30 and 12 are the first values
  // refused.
  EXPECT_EQ(MakeOthcarPathFileName(buf, sizeof buf, 0, 0, 30, 0, 0), nullptr);
  EXPECT_EQ(MakeOthcarPathFileName(buf, sizeof buf, 0, 0, -1, 0, 0), nullptr);
  EXPECT_EQ(MakeOthcarPathFileName(buf, sizeof buf, 0, 0, 0, 0, 12), nullptr);
  // The two-way road of content 28.
  EXPECT_EQ(GetDualWayPolyNum(28, 96), 1275);
  EXPECT_EQ(GetDualWayPolyNum(28, 574), 1275);
  // 574 is the last polygon of the range; the one after it already answers -1.
  EXPECT_EQ(GetDualWayPolyNum(28, 575), -1);
  EXPECT_EQ(IsDualWay(27, 100), 0);
}

// Every broken file leaves the tables as they were, and one line names it.
TEST_F(StageTable, BrokenCourseFilesLeaveTheTables) {
  WriteTable(Pyramid());
  MakeStageTable(0);
  // Writes v as four bytes, lowest first, the order in which the table file holds its numbers.
  auto put = [](std::vector<uint8_t>* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  // The file is 16 rows of 120 bytes, the last one starting with the initial entry, and a fork
  // takes 60. Within an entry the place is at 0, the course record at 4 and the branch record at
  // 32. So 14 * 120 + 60 + 32 = 1772 is the branch record of row 14, fork 1.
  struct Case {
    const char* what;
    size_t size;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"short", 1919, 0, 0},
      {"empty", 0, 0, 0},
      {"place 15", 1920, 7 * 120 + 60, 15},
      {"initial place", 1920, 15 * 120, 0xFFFFFFFFu},
      {"course record 30", 1920, 3 * 120 + 4, 30},
      {"branch record 46", 1920, 14 * 120 + 60 + 32, 46},
      {"initial branch record", 1920, 15 * 120 + 32, 0x80000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // If any of this table got through, place 3 would show content 1 (kUnique[2]) instead of 6.
    std::vector<uint8_t> bad = testsupport::CourseTableBytes(Pyramid(true));  // a chain: other contents
    // The two size cases are not patched, so their length is the only thing wrong with them.
    if (c.size >= 1920) put(&bad, c.at, c.value);
    bad.resize(c.size);
    Write("media/csc_data_2.bin", bad);
    // Had this file been read, the time checked below would be 1 and not 5999.
    Write("media/ext_time_tbl.tgt", testsupport::ExtendTableBytes({1}));
    testing::internal::CaptureStdout();
    MakeStageTable(1);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("\"media/csc_data_2.bin\""), std::string::npos) << said;
    // One newline means one message, so the skipped extension file adds no line of its own.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    for (int32_t p = 0; p < 15; ++p) EXPECT_EQ(GetStageUniqueNum(p), kUnique[p]) << p;
    EXPECT_EQ(GetExtendedTime(1, 0, 0), 5999);  // the extension tables were skipped too
  }
  unlink(dir_.File("media/ext_time_tbl.tgt").c_str());
  // A missing file likewise.
  testing::internal::CaptureStdout();
  MakeStageTable(2);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("\"media/csc_data_easy.bin\""), std::string::npos);
  EXPECT_EQ(GetStageUniqueNum(3), kUnique[3]);
  // A longer file reads its first 1920 bytes.
  std::vector<uint8_t> longer = testsupport::CourseTableBytes(Pyramid(true));
  // The filler would give places and records out of range if it were read as table data.
  longer.resize(4000, 0xEE);
  Write("media/csc_data_2.bin", longer);
  MakeStageTable(1);
  EXPECT_EQ(GetStageUniqueNum(3), kUnique[2]);  // a chain file read as five levels: row 1 fork 0
  SetGameVer(3);
  // The same loaded table read as consecutive: place 3 now comes from row 2 fork 0, content 6.
  EXPECT_EQ(GetStageUniqueNum(3), kUnique[3]);
}

// The constant records follow their rules.
TEST(StageRecords, RecordsFollowTheirRules) {
  for (int c = 0; c < kCourseRecords; ++c) {
    SCOPED_TRACE(c);
    const TAG_model_info* r = cs_info_tbl[c];
    EXPECT_EQ(int(r->unique), c);
    // An object id carries its set number in the upper 16 bits and the object's index in the lower
    // 16, so this is object 0 of the set.
    EXPECT_EQ(r->object_list[0], int32_t(r->objects_set << 16));
    EXPECT_EQ(r->object_list[1], -1);
    EXPECT_EQ(r->versus_set, 330u);
    EXPECT_EQ(r->sky_cloud, int32_t(r->sky_set << 16 | 1));
    EXPECT_EQ(r->sky_layer[0], -1);
    EXPECT_EQ(r->sky_layer[2], int32_t(r->sky_set << 16));
    ASSERT_NE(r->sky_change, nullptr);
    EXPECT_EQ(r->sky_change->cslen, 100);
    EXPECT_EQ(r->heart_percent[0], r->percent_table);
    // Only contents 0 to 14 name a dynamics file; 15 and up hold null.
    EXPECT_EQ(r->oso_dynamics == nullptr, c >= 15);
    // The mark table has three entries per content, and the first of each three belongs to the
    // content's extra set.
    EXPECT_EQ(cs_mark_obj_idx[c * 3] >> 16, int32_t(r->extra_set));
  }
  EXPECT_STREQ(cs_info_tbl[17]->percent_table, "oce_percent_cvt_cs_3a.tgt");
  EXPECT_STREQ(cs_info_tbl[2]->rvt_table, "rvt_cs_4b.tgt");
  EXPECT_EQ(cs_info_tbl[27]->tex_change != nullptr, true);
  EXPECT_EQ(cs_info_tbl[0]->tex_change, nullptr);
  // Third mark of content 27: set 256, object 12.
  EXPECT_EQ(cs_mark_obj_idx[27 * 3 + 2], 256 << 16 | 12);
  EXPECT_EQ(cs_kanban_obj_idx[10], 98 << 16 | 7);
  EXPECT_EQ(env_kanban_obj_idx[13], 101 << 16 | 4);
  EXPECT_EQ(cs_kanban_obj_idx[15], -1);
  struct Branch {
    int b;
    uint32_t objects, versus, extra, env;
    const char* coli;
    int16_t count;
  } branches[] = {
      {0, 35, 71, 103, 153, "coli_bk_palm_bin.gz", 194},    {10, 45, 81, 330, 330, "coli_bk_tuli_bin.gz", 0},
      {19, 35, 71, 259, 153, "coli_bk_palm_bin.gz", 194},   {27, 236, 83, 330, 330, "coli_bk_prin_bin.gz", 0},
      {31, 240, 81, 330, 153, "coli_bk_endb_bin.gz", 0},    {32, 241, 81, 330, 330, "coli_bk_endc_bin.gz", 0},
      {44, 35, 71, 303, 153, "coli_bk_palm_bin.gz", 194},   {45, 330, 330, 330, 330, nullptr, 0},
  };
  // The rows mix branches with and without a length count; record 45, the last number a course
  // table may name, has 330 for every set and no collision file.
  for (const Branch& b : branches) {
    SCOPED_TRACE(b.b);
    const TAG_model_info* r = br_info_tbl[b.b];
    EXPECT_EQ(r->objects_set, b.objects);
    EXPECT_EQ(r->versus_set, b.versus);
    EXPECT_EQ(r->extra_set, b.extra);
    EXPECT_EQ(r->env_set, b.env);
    if (b.coli) {
      EXPECT_STREQ(r->coli, b.coli);
    } else {
      EXPECT_EQ(r->coli, nullptr);
    }
    EXPECT_EQ(r->cslen_count, b.count);
  }
  EXPECT_STREQ(br_info_tbl[27]->oso_dynamics, "oso_dyn_ge_prin_bin.gz");
  EXPECT_STREQ(br_info_tbl[3]->percent_table, "oce_percent_old_bk_2b.tgt");
  EXPECT_STREQ(br_info_tbl[29]->percent_table, "oce_percent_cvt_bk_5a.tgt");
  EXPECT_STREQ(br_info_tbl[38]->percent_table, "oce_percent_old_bk_5a.tgt");
  EXPECT_EQ(br_info_tbl[45]->unique, 30u);
  EXPECT_EQ(br_mark_obj_idx[13 * 3 + 1], 309 << 16 | 1);
  EXPECT_EQ(br_mark_obj_idx[30 * 3], -1);
}

}  // namespace
