// Stage tables: the course table file's entries, the constant course and branch records they point
// at, the extension-time tables and every query that turns a stage place into its content.
//
//  1. names and small constant tables
//  2. marker objects
//  3. default extension tables (frames), one per table type: kind x 75 + level x 5 + difficulty
//  4. reading the course table file
//  5. start-up entry and warp
//  6. place queries
//  7. start-up queries
//  8. lane-path names, two-way road
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "platform/kit/adxf.h"
#include "race/race.h"

// ---------------------------------------------------------------------------------------------
// 1. Names and small constant tables
// ---------------------------------------------------------------------------------------------

const char* const stage_name_tbl[kStagePlaces] = {
    "STAGE 1-A", "STAGE 2-A", "STAGE 2-B", "STAGE 3-A", "STAGE 3-B", "STAGE 3-C", "STAGE 4-A", "STAGE 4-B",
    "STAGE 4-C", "STAGE 4-D", "STAGE 5-A", "STAGE 5-B", "STAGE 5-C", "STAGE 5-D", "STAGE 5-E"};

// Indexed by content number, the same index that kContents, cs_info_tbl and the marker tables use,
// so a row added or moved here must move in all of them. Numbers outside the table read row 0
// through GetStageUniqueName.
const char* const stage_unique_name_tbl[kCourseRecords] = {
    "PALM_BEACH", "DEEP_LAKE",  "INDUSTRIAL_COMPLEX", "ALPINE",        "SNOW_MOUNTAIN", "CLOUDY_HIGHLAND",
    "CASTLE_WALL", "GHOST_FOREST", "CONIFEROUS_FOREST", "DESERT",      "TULIP_GARDEN",  "METROPOLIS",
    "ANCIENT_RUINS", "CAPE_WAY", "IMPERIAL_AVENUE",    "BEACH",         "SEQUOIA",       "NIAGARA",
    "LAS VEGAS",  "alas",       "GRAND CANYON",       "SAN FRANCISCO", "amaz",          "MACHU PICCHU",
    "YOSE",       "MAYA",       "NEW YORK",           "PRINCE EDWARD", "FLORIDA",       "east"};

// Five-level form: for each place, the row and fork in stage_table, meaning the place driven from
// and the fork taken there. Place 5 is {2, 1}: leave place 2 by fork 1. A place that two forks
// reach has just one of them here. The 255 pair is no valid index; GetPlaceStageTable answers
// place 0 before it reads this table.
const uint8_t stage_tbl_index[kStagePlaces][2] = {{255, 255}, {0, 0}, {0, 1}, {1, 0}, {1, 1},
                                                  {2, 1},     {3, 0}, {3, 1}, {4, 1}, {5, 1},
                                                  {6, 0},     {6, 1}, {7, 1}, {8, 1}, {9, 1}};
// Fifteen-level form: the places make one chain, so place n lies in row n - 1 at fork 0.
const uint8_t stage_tbl_index_ren[kStagePlaces][2] = {{255, 255}, {0, 0}, {1, 0},  {2, 0},  {3, 0},
                                                      {4, 0},     {5, 0}, {6, 0},  {7, 0},  {8, 0},
                                                      {9, 0},     {10, 0}, {11, 0}, {12, 0}, {13, 0}};

// Frames by place that GetExtendedTime adds to the table time in the five-level form with fewer
// than two entry nodes. Within a level the cut grows with the fork-1 choices: 0, -60, -90, -120
// for the four places of level 3.
const int16_t default_course_diff_tbl[kStagePlaces] = {0, 0, -60, 0, -60, -90, 0, -60, -90, -120,
                                                       0, -60, -90, -120, -150};

// Index 0 goes with contents 15 and up, index 1 with contents 0 to 14; MakeOthcarPathFileName
// picks in that order.
const char* const othcar_path_ver_name_tbl[2] = {"_cvt", "_old"};
// Index 0 is for road 0, index 1 for any other road value.
const char* const othcar_path_lct_name_tbl[2] = {"_stg", "_bra"};
// Indexed by content number within its set of fifteen, so contents 3 and 18 both read "_3a". This
// is not the traffic suffix of kContents, which orders the contents differently.
const char* const othcar_path_stg_name_tbl[kStagePlaces] = {"_1a", "_2a", "_2b", "_3a", "_3b", "_3c", "_4a", "_4b",
                                                            "_4c", "_4d", "_5a", "_5b", "_5c", "_5d", "_5e"};
// Lanes count from 0 in the code and from 1 in the names: lane 0 gives "_01".
const char* const othcar_path_lane_name_tbl[12] = {"_01", "_02", "_03", "_04", "_05", "_06",
                                                   "_07", "_08", "_09", "_10", "_11", "_12"};

namespace {

// Stands in a record's set fields where the record has no such set. Zero could not serve, because
// GetStartUpStageXmtset returns 0 for a null record or an unknown type.
constexpr uint32_t kNoSet = 330;

// Packs a set number into the upper 16 bits and an object number into the lower: Id(87, 1) is
// 0x570001. The object must lie in 0 to 65535; a negative one would overwrite the set bits, so "no
// object" is written as a plain -1 and not through Id.
constexpr int32_t Id(int32_t set, int32_t object) { return (set << 16) | object; }

// Per content: area code, objects, extra, sky and env sets, effect bits, window, length count and
// the traffic-table suffix.
struct ContentRow {
  // Four capital letters; the builders lower them and put them into the file names.
  const char* area;
  uint32_t objects, extra, sky, env, effect;
  // The first two become window_from and window_to of the course record, and count becomes its
  // cslen_count, from which the length queries work.
  int16_t from, to, count;
  // Must contain "cs_" and end in a level digit and a letter: SuffixLevel reads the digit by its
  // position, and BuildBranch replaces the "cs".
  const char* traffic;
};
// The row number is the content number. Rows 0 to 14 and 15 to 29 are two sets of fifteen, and the
// builders switch name patterns at 15, so a row cannot move across that border without changing
// its file names.
const ContentRow kContents[kCourseRecords] = {
    {"PALM", 15, 88, 113, 138, 6, 0, 500, 590, "cs_1a"},
    {"LAKE", 16, 89, 114, 139, 6, 100, 563, 676, "cs_2a"},
    {"INDU", 17, 90, 115, 140, 6, 100, 550, 634, "cs_4b"},
    {"ALPI", 18, 91, 116, 141, 6, 100, 575, 655, "cs_2b"},
    {"SNOW", 19, 92, 117, 142, 6, 100, 625, 681, "cs_4c"},
    {"CLOU", 20, 93, 118, 143, 4, 100, 550, 673, "cs_4a"},
    {"CAST", 21, 94, 119, 144, 6, 90, 570, 640, "cs_3a"},
    {"GHOS", 22, 95, 120, 145, 24, 100, 530, 634, "cs_4d"},
    {"FORE", 23, 96, 121, 146, 6, 64, 569, 610, "cs_3b"},
    {"DESE", 24, 97, 122, 147, 6, 100, 550, 644, "cs_3c"},
    {"TULI", 25, 98, 123, 148, 6, 100, 590, 641, "cs_5a"},
    {"METR", 26, 99, 124, 149, 24, 50, 600, 659, "cs_5b"},
    {"RUIN", 27, 100, 125, 150, 6, 100, 570, 630, "cs_5c"},
    {"CAPE", 28, 101, 126, 151, 6, 70, 581, 580, "cs_5e"},
    {"IMPE", 29, 102, 127, 152, 6, 60, 550, 653, "cs_5d"},
    {"BEAC", 219, 254, 279, 294, 6, 100, 530, 593, "cvt_cs_1a"},
    {"SEQU", 210, 245, 270, 285, 6, 100, 550, 656, "cvt_cs_3b"},
    {"NIAG", 216, 251, 276, 291, 6, 100, 570, 665, "cvt_cs_3a"},
    {"LASV", 220, 255, 280, 295, 24, 50, 600, 661, "cvt_cs_4b"},
    {"ALAS", 217, 252, 277, 292, 6, 100, 525, 620, "cvt_cs_4c"},
    {"GRAN", 209, 244, 269, 284, 6, 0, 500, 630, "cvt_cs_3c"},
    {"SANF", 211, 246, 271, 286, 6, 30, 595, 681, "cvt_cs_2a"},
    {"AMAZ", 218, 253, 278, 293, 6, 100, 500, 623, "cvt_cs_4d"},
    {"MACH", 213, 248, 273, 288, 6, 100, 550, 667, "cvt_cs_4a"},
    {"YOSE", 214, 249, 274, 289, 6, 70, 550, 662, "cvt_cs_2b"},
    {"MAYA", 215, 250, 275, 290, 6, 100, 550, 676, "cvt_cs_5b"},
    {"NEWY", 212, 247, 272, 287, 6, 100, 500, 604, "cvt_cs_5d"},
    {"PRIN", 221, 256, 281, 296, 6, 100, 570, 669, "cvt_cs_5c"},
    {"FLOR", 222, 257, 282, 297, 24, 70, 489, 589, "cvt_cs_5e"},
    {"EAST", 223, 258, 283, 298, 6, 60, 554, 665, "cvt_cs_5a"},
};

// Contents whose scenery changes textures with the frame counter.
bool HasTexChange(int c) {
  // Content numbers, that is rows of kContents. The contents not listed get a null tex_change in
  // their course record.
  static const int kWith[] = {1, 9, 10, 15, 17, 19, 20, 21, 22, 24, 25, 26, 27, 28, 29};
  for (int w : kWith)
    if (w == c) return true;
  return false;
}

// Changes only the letters A to Z and leaves other characters alone, so the result does not depend
// on the locale.
std::string Lower(const char* s) {
  std::string r(s);
  for (char& ch : r) ch = char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  return r;
}

// Level 1 to 5 of a content, from its traffic suffix ("..._3b").
int SuffixLevel(const char* traffic) {
  // The digit is the last character but one: "cvt_cs_3b" has length 9, and index 7 holds '3',
  // which gives 3. A string shorter than two characters would be read out of bounds.
  const size_t n = std::strlen(traffic);
  return traffic[n - 2] - '0';
}

// Everything the records point at lives here, built once before main.
struct RecordStore {
  // The records hold pointers to the arrays and strings below, inside this same object. A copied
  // or moved store would still point into the old one, so it must stay where it was built.
  TAG_model_info cs[kCourseRecords];
  TAG_model_info br[kBranchRecords];
  std::vector<std::string> names;  // reserved up front: pointers into it never move
  // One object id followed by -1. Branch lists have the same shape, with -1 in both slots when the
  // record has no objects.
  int32_t cs_objects[kCourseRecords][2];
  int32_t br_objects[kBranchRecords][2];
  uint32_t tex_ids[41];
  tagTexChange tex_change;
  tagSkyChange sky_change;
  int16_t ocp_ref[2];

  // The reserve has to come before the first Build call, since each of those stores names and
  // keeps pointers to their characters.
  RecordStore() {
    names.reserve(2048);
    sky_change = tagSkyChange{100, 2};
    ocp_ref[0] = -1;
    ocp_ref[1] = 0;
    tex_ids[0] = uint32_t(Id(87, 0));
    for (int i = 1; i < 41; ++i) tex_ids[i] = uint32_t(Id(87, i));
    tex_change = tagTexChange{{tex_ids, nullptr}};
    for (int c = 0; c < kCourseRecords; ++c) BuildCourse(c);
    for (int b = 0; b < kBranchRecords; ++b) BuildBranch(b);
  }

  // Returns a pointer that lives as long as the store, provided the vector never grows past its
  // reserve. Course records add at most 11 names each and branch records at most 6, so 30 x 11 +
  // 46 x 6 = 606 is the upper bound against 2048. A regrowth would move short strings and leave
  // earlier pointers dangling.
  const char* Keep(const std::string& s) {
    names.push_back(s);
    return names.back().c_str();
  }

  // Fills course record c from row c of kContents. Whatever is not set after the memset stays zero
  // or null, and the queries pass such a null on as "no file".
  void BuildCourse(int c) {
    const ContentRow& row = kContents[c];
    const std::string a = Lower(row.area);
    const bool newer = c >= 15;
    TAG_model_info& r = cs[c];
    std::memset(&r, 0, sizeof(r));
    // Course records keep the full number 0 to 29, whereas branch records count again from 0 in
    // the newer set.
    r.unique = uint32_t(c);
    r.objects_set = row.objects;
    cs_objects[c][0] = Id(int32_t(row.objects), 0);
    cs_objects[c][1] = -1;
    r.object_list = cs_objects[c];
    r.coli = Keep("coli_cs_" + a + "_bin.gz");
    r.versus_set = kNoSet;
    r.area_table = Keep("cs_cs_" + a + "_bin.gz");
    r.fog_table = Keep("scn_env_fog_" + a + "_bin.gz");
    r.sun_table = Keep("scn_env_sun_" + a + "_bin.gz");
    r.point_table = Keep("maya_spl_" + a + "_bin.gz");
    r.oso_table = Keep("oso_cs_" + a + ".gz");
    // Contents 15 and up have no such file, so file kind 10 gives null for them.
    r.oso_dynamics = newer ? nullptr : Keep("oso_dyn_cs_" + a + "_bin.gz");
    r.extra_set = row.extra;
    r.scene_effect = row.effect;
    r.sky_set = row.sky;
    // The sky set holds its parts by fixed object number: 1 for the cloud, 2 and 0 for the second
    // and third layers. The first layer is not used.
    r.sky_cloud = Id(int32_t(row.sky), 1);
    r.sky_layer[0] = -1;
    r.sky_layer[1] = Id(int32_t(row.sky), 2);
    r.sky_layer[2] = Id(int32_t(row.sky), 0);
    r.sky_change = &sky_change;
    r.window_from = row.from;
    r.window_to = row.to;
    r.env_set = row.env;
    r.env_area_table = Keep("cs_env_" + a + "_bin.gz");
    const std::string t = row.traffic;
    // Contents 0 to 14 carry "old_" in the name and the newer ones carry "cvt_" from their suffix:
    // content 0 gives "oce_percent_old_cs_1a.tgt", content 15 "oce_percent_cvt_cs_1a.tgt".
    r.percent_table = Keep(std::string(newer ? "oce_percent_" : "oce_percent_old_") + t + ".tgt");
    r.rvt_table = Keep("rvt_" + t + ".tgt");
    // One special-quest grade on levels 1 and 2, then one more a level.
    const int level = SuffixLevel(row.traffic);
    // Level 3 gives 2 grades and level 5 gives 4, which fills the four slots that HeartTable may
    // read. Slots above the last grade stay null, and HeartTable then takes grade 0.
    const int grades = level <= 2 ? 1 : level - 1;
    for (int g = 0; g < grades; ++g) {
      r.heart_percent[g] = r.percent_table;
      r.heart_rvt[g] = r.rvt_table;
    }
    // Both game-mode variants share one name, so file kind 16 gives the same answer in heart mode
    // as elsewhere.
    r.imm_name0 = r.imm_name1 = Keep("D:\\rvt\\imm_lmt_tbl_" + t + ".bin");
    r.tex_change = HasTexChange(c) ? &tex_change : nullptr;
    r.ocp_ref = ocp_ref;
    r.cslen_count = row.count;
  }

  // Fills branch record b by its number: 0 to 9 and 15 to 24 are ordinary branches, 10 to 14 and
  // 25 to 29 use their own content's area, 30 to 34 are END records, 35 to 44 AND records, and 45
  // is empty. Sets are first marked as absent, and each group then overwrites the ones it has.
  void BuildBranch(int b) {
    TAG_model_info& r = br[b];
    std::memset(&r, 0, sizeof(r));
    r.objects_set = kNoSet;
    r.versus_set = kNoSet;
    r.extra_set = kNoSet;
    r.env_set = kNoSet;
    r.sky_set = kNoSet;
    r.sky_cloud = r.sky_layer[0] = r.sky_layer[1] = r.sky_layer[2] = -1;
    r.window_from = -1;
    // With -1 as the lower end, this window is wider than that of any course record.
    r.window_to = 9999;
    br_objects[b][0] = -1;
    br_objects[b][1] = -1;
    r.object_list = br_objects[b];
    // The empty record: no sets, objects or files and a length count of 0. Its number 30 lies just
    // past the last content, so it matches none of them.
    if (b == 45) {
      r.unique = 30;
      return;
    }
    // The ordinary branches of both sets and the AND records share the "palm" branch content.
    static const uint32_t kNewerExtra[10] = {261, 266, 264, 262, 259, 268, 265, 260, 263, 267};
    // Indexed by b - 35. The order is not ascending from the sixth entry on, and rows 35 to 44 of
    // br_mark_obj_idx repeat it, so the two must change together.
    static const uint32_t kAndExtra[10] = {305, 306, 307, 308, 309, 302, 301, 300, 304, 303};
    // These three ranges also choose the index into the extra-set tables below; widening one
    // without its table would read past ten entries.
    const bool ordinary = b < 10 || (b >= 15 && b < 25) || (b >= 35 && b < 45);
    std::string content;
    const char* traffic = "cs_5a";  // END and AND records
    bool newer = false;
    if (b < 30) {
      const int c = b;  // branch record b belongs to content b
      // Numbers run 0 to 14 in both sets, so branch records 3 and 18 both carry 3. A branch's
      // number alone does not tell which set it belongs to.
      r.unique = uint32_t(c % 15);
      traffic = kContents[c].traffic;
      newer = c >= 15;
    } else if (b < 35) {
      r.unique = uint32_t(10 + (b - 30));
    } else {
      r.unique = uint32_t(b - 35);
    }
    if (ordinary) {
      content = "palm";
      r.objects_set = 35;
      r.versus_set = 71;
      r.env_set = 153;
      // Record 3 gets set 106, record 17 gets kNewerExtra[2] = 264, and record 38 gets
      // kAndExtra[3] = 308.
      r.extra_set = b < 10 ? uint32_t(103 + b) : b < 25 ? kNewerExtra[b - 15] : kAndExtra[b - 35];
      r.oso_table = Keep("oso_bk_palm.gz");
      r.oso_dynamics = Keep("oso_dyn_bk_palm_bin.gz");
      // Only ordinary branches have separate left and right collision files; for the other records
      // file kinds 2 and 3 give null.
      r.coli_left = Keep("coli_lbk_palm_bin.gz");
      r.coli_right = Keep("coli_rbk_palm_bin.gz");
      // Only ordinary branches have a length; GetMaxCsLenByTbl gives 0 for the branch road of the
      // others.
      r.cslen_count = 194;
    } else if (b < 15) {
      content = Lower(kContents[b].area);
      // Record 10 gets sets 45 and 81, record 14 gets 49 and 85. Records 25 to 29 use the same
      // five versus sets again with object sets of their own.
      r.objects_set = uint32_t(45 + (b - 10));
      r.versus_set = uint32_t(81 + (b - 10));
    } else if (b < 30) {
      static const uint32_t kGoal[5] = {230, 227, 236, 237, 238};
      content = Lower(kContents[b].area);
      r.objects_set = kGoal[b - 25];
      r.versus_set = uint32_t(81 + (b - 25));
      if (b == 27) r.oso_dynamics = Keep("oso_dyn_ge_prin_bin.gz");
    } else {
      // Record 30 becomes "enda" and record 34 "ende".
      content = std::string("end") + char('a' + (b - 30));
      r.objects_set = uint32_t(239 + (b - 30));
      r.versus_set = 81;
      if (b <= 31) r.env_set = 153;
    }
    // Has to follow the choice of objects_set above; before that the field still holds kNoSet.
    br_objects[b][0] = Id(int32_t(r.objects_set), 0);
    r.coli = Keep("coli_bk_" + content + "_bin.gz");
    std::string t = traffic;
    // Turns the course suffix into the branch one: "cvt_cs_3b" becomes "cvt_bk_3b". Only the two
    // letters are replaced and the underscore stays. A suffix without "cs_" would make replace
    // throw, as find then returns npos.
    const size_t cs = t.find("cs_");
    t.replace(cs, 2, "bk");
    r.percent_table = Keep(std::string(newer ? "oce_percent_" : "oce_percent_old_") + t + ".tgt");
    // Every grade gets the same table, which is why file kind 14 can read slot 0 without asking
    // for the grade.
    for (const char*& p : r.heart_percent) p = r.percent_table;
  }
};

// Built on the first call, so the initialisers of cs_info_tbl and br_info_tbl can take addresses
// from it whatever the order of other globals.
RecordStore& Store() {
  static RecordStore store;
  return store;
}

// Indexed by the place driven from and the fork taken. Until MakeStageTable succeeds the record
// pointers in it are null, which the queries check for.
TAG_stage_table stage_table[kStagePlaces][2];
// The entry for place 0, which no fork leads to and which therefore has no slot in stage_table.
TAG_stage_table initial_stage_table;
// A copy and not a pointer, because a warp replaces some of its fields. Loading a course table
// does not refresh it: one of the two start-up Init functions must run afterwards.
TAG_stage_table start_up_table;
// 0 means no warp, so place 0 cannot be told apart from "none"; both start at the initial entry.
uint8_t warp_dest_stage = 0;
// Indexed by kind x 75 + level x 5 + difficulty, like the defaults, and all zero until
// MakeStageTable has filled it.
int16_t extend_time_tbl[kExtendTableEntries];
int16_t extend_diff_tbl[kExtendTableEntries];
std::vector<int32_t> test_unique;
// Kept apart from the list so that an empty list can still be in force; every place then gives
// content 0.
bool test_unique_on = false;

bool ValidPlace(int32_t place) { return place >= 0 && place < kStagePlaces; }
bool HeartMode() { return GetGameMode() == 2; }

// Puts the bytes together one by one, so neither the alignment of p nor the byte order of the
// machine matters. Each byte is widened first because shifting a set top bit of an int by 24 would
// overflow.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float ReadF32(const uint8_t* p) {
  const uint32_t u = ReadU32(p);
  float f;
  std::memcpy(&f, &u, sizeof(f));
  return f;
}
_D3DVECTOR3 ReadVec(const uint8_t* p) { return _D3DVECTOR3{ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)}; }

// A 60-byte entry, or false when its place or a record index is out of range.
bool ReadEntry(const uint8_t* p, TAG_stage_table* out) {
  // Byte offsets in an entry: place 0, course 4, stage origin 8, stage angle 20, branch 32, branch
  // origin 36, branch angle 48, end 60. The values are compared as unsigned, so a negative number
  // in the file counts as huge and is refused too.
  const uint32_t place = ReadU32(p), course = ReadU32(p + 4), branch = ReadU32(p + 32);
  if (place >= uint32_t(kStagePlaces) || course >= uint32_t(kCourseRecords) || branch >= uint32_t(kBranchRecords))
    return false;
  out->place = place;
  // The file holds record numbers; the entry keeps pointers, which stay valid because the store is
  // never rebuilt.
  out->course = cs_info_tbl[course];
  out->stage_origin = ReadVec(p + 8);
  out->stage_angle = ReadVec(p + 20);
  out->branch = br_info_tbl[branch];
  out->branch_origin = ReadVec(p + 36);
  out->branch_angle = ReadVec(p + 48);
  return true;
}

// The game's own files below the data root (the program's working directory).
FILE* OpenRootFile(const char* rel) { return std::fopen((kitfs::RootDir() + "/" + rel).c_str(), "rb"); }

// Reads up to 225 little-endian i16; a short file leaves the rest as it was.
void ReadExtendTable(const char* path, int16_t* table, const int16_t* fallback) {
  // The defaults step in only when the file cannot be opened. They do not fill up a short file,
  // whose remaining entries keep the values of the previous load.
  FILE* f = OpenRootFile(path);
  if (!f) {
    std::memcpy(table, fallback, sizeof(int16_t) * kExtendTableEntries);
    return;
  }
  uint8_t bytes[kExtendTableEntries * 2];
  // Counts whole values, so an odd last byte is dropped: 7 bytes give 3 entries.
  const size_t got = std::fread(bytes, 1, sizeof(bytes), f) / 2;
  std::fclose(f);
  // Low byte first: 0x5C, 0x0D gives 0x0D5C = 3420. Going through uint16_t keeps the bit pattern
  // of negative values.
  for (size_t i = 0; i < got; ++i) table[i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
}

// Levels count from 0, so this is level 4 of five or level 14 of fifteen.
int32_t LastLevel() { return CheckRenVer() ? 14 : 4; }

}  // namespace

// The index is the course number stored in the course table file. These pointers are filled at
// program start and not at compile time, so initialisers of globals in other files must not rely
// on them.
const TAG_model_info* const cs_info_tbl[kCourseRecords] = {
    &Store().cs[0],  &Store().cs[1],  &Store().cs[2],  &Store().cs[3],  &Store().cs[4],  &Store().cs[5],
    &Store().cs[6],  &Store().cs[7],  &Store().cs[8],  &Store().cs[9],  &Store().cs[10], &Store().cs[11],
    &Store().cs[12], &Store().cs[13], &Store().cs[14], &Store().cs[15], &Store().cs[16], &Store().cs[17],
    &Store().cs[18], &Store().cs[19], &Store().cs[20], &Store().cs[21], &Store().cs[22], &Store().cs[23],
    &Store().cs[24], &Store().cs[25], &Store().cs[26], &Store().cs[27], &Store().cs[28], &Store().cs[29]};

// The index is the branch number stored in the course table file, grouped as in BuildBranch.
const TAG_model_info* const br_info_tbl[kBranchRecords] = {
    &Store().br[0],  &Store().br[1],  &Store().br[2],  &Store().br[3],  &Store().br[4],  &Store().br[5],
    &Store().br[6],  &Store().br[7],  &Store().br[8],  &Store().br[9],  &Store().br[10], &Store().br[11],
    &Store().br[12], &Store().br[13], &Store().br[14], &Store().br[15], &Store().br[16], &Store().br[17],
    &Store().br[18], &Store().br[19], &Store().br[20], &Store().br[21], &Store().br[22], &Store().br[23],
    &Store().br[24], &Store().br[25], &Store().br[26], &Store().br[27], &Store().br[28], &Store().br[29],
    &Store().br[30], &Store().br[31], &Store().br[32], &Store().br[33], &Store().br[34], &Store().br[35],
    &Store().br[36], &Store().br[37], &Store().br[38], &Store().br[39], &Store().br[40], &Store().br[41],
    &Store().br[42], &Store().br[43], &Store().br[44], &Store().br[45]};

// ---------------------------------------------------------------------------------------------
// 2. Marker objects
// ---------------------------------------------------------------------------------------------

#define K4(c) Id(88 + (c), 4)
// The macros rely on contents 0 to 14 having the extra sets 88 to 102 in a row. They do not hold
// for the newer contents, whose extra sets follow another order.
#define K3(c) Id(88 + (c), 3)
const int32_t cs_kanban_obj_idx[kCourseRecords] = {
    K4(0), K4(1), K4(2), K3(3), K4(4), K3(5), K3(6), K4(7), K4(8), K3(9), Id(98, 7), Id(99, 5), Id(100, 5),
    K3(13), K4(14), -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
#define E0(c) Id(88 + (c), 0)
// Where cs_kanban_obj_idx takes object 3 (contents 3, 5, 6, 9 and 13), this table takes object 4;
// the other contents up to 14 take object 0. From content 15 on both tables hold -1.
const int32_t env_kanban_obj_idx[kCourseRecords] = {
    E0(0), E0(1), E0(2), K4(3), E0(4), K4(5), K4(6), E0(7), E0(8), K4(9), E0(10), E0(11), E0(12),
    K4(13), E0(14), -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
#undef K4
#undef K3
#undef E0

// Course markers by content and course-set kind: objects 1 to 3 of the content's extra set (10 to 12
// for PRIN, whose set holds other objects first).
const int32_t cs_mark_obj_idx[kCourseRecords * 3] = {
    Id(88, 1), Id(88, 2), Id(88, 3),
    Id(89, 1), Id(89, 2), Id(89, 3),
    Id(90, 1), Id(90, 2), Id(90, 3),
    Id(91, 1), Id(91, 2), Id(91, 3),
    Id(92, 1), Id(92, 2), Id(92, 3),
    Id(93, 1), Id(93, 2), Id(93, 3),
    Id(94, 1), Id(94, 2), Id(94, 3),
    Id(95, 1), Id(95, 2), Id(95, 3),
    Id(96, 1), Id(96, 2), Id(96, 3),
    Id(97, 1), Id(97, 2), Id(97, 3),
    Id(98, 1), Id(98, 2), Id(98, 3),
    Id(99, 1), Id(99, 2), Id(99, 3),
    Id(100, 1), Id(100, 2), Id(100, 3),
    Id(101, 1), Id(101, 2), Id(101, 3),
    Id(102, 1), Id(102, 2), Id(102, 3),
    Id(254, 1), Id(254, 2), Id(254, 3),
    Id(245, 1), Id(245, 2), Id(245, 3),
    Id(251, 1), Id(251, 2), Id(251, 3),
    Id(255, 1), Id(255, 2), Id(255, 3),
    Id(252, 1), Id(252, 2), Id(252, 3),
    Id(244, 1), Id(244, 2), Id(244, 3),
    Id(246, 1), Id(246, 2), Id(246, 3),
    Id(253, 1), Id(253, 2), Id(253, 3),
    Id(248, 1), Id(248, 2), Id(248, 3),
    Id(249, 1), Id(249, 2), Id(249, 3),
    Id(250, 1), Id(250, 2), Id(250, 3),
    Id(247, 1), Id(247, 2), Id(247, 3),
    Id(256, 10), Id(256, 11), Id(256, 12),
    Id(257, 1), Id(257, 2), Id(257, 3),
    Id(258, 1), Id(258, 2), Id(258, 3),
};

// Fork signs by content (rows 0 to 29 are read) and kind: objects 0 to 2 of a branch extra set.
const int32_t br_mark_obj_idx[kBranchRecords * 3] = {
    Id(103, 0), Id(103, 1), Id(103, 2),
    Id(104, 0), Id(104, 1), Id(104, 2),
    Id(105, 0), Id(105, 1), Id(105, 2),
    Id(106, 0), Id(106, 1), Id(106, 2),
    Id(107, 0), Id(107, 1), Id(107, 2),
    Id(108, 0), Id(108, 1), Id(108, 2),
    Id(109, 0), Id(109, 1), Id(109, 2),
    Id(110, 0), Id(110, 1), Id(110, 2),
    Id(111, 0), Id(111, 1), Id(111, 2),
    Id(112, 0), Id(112, 1), Id(112, 2),
    Id(305, 0), Id(305, 1), Id(305, 2),
    Id(306, 0), Id(306, 1), Id(306, 2),
    Id(307, 0), Id(307, 1), Id(307, 2),
    Id(309, 0), Id(309, 1), Id(309, 2),
    Id(308, 0), Id(308, 1), Id(308, 2),
    Id(261, 0), Id(261, 1), Id(261, 2),
    Id(266, 0), Id(266, 1), Id(266, 2),
    Id(264, 0), Id(264, 1), Id(264, 2),
    Id(262, 0), Id(262, 1), Id(262, 2),
    Id(259, 0), Id(259, 1), Id(259, 2),
    Id(268, 0), Id(268, 1), Id(268, 2),
    Id(265, 0), Id(265, 1), Id(265, 2),
    Id(260, 0), Id(260, 1), Id(260, 2),
    Id(263, 0), Id(263, 1), Id(263, 2),
    Id(267, 0), Id(267, 1), Id(267, 2),
    Id(301, 0), Id(301, 1), Id(301, 2),
    Id(303, 0), Id(303, 1), Id(303, 2),
    Id(300, 0), Id(300, 1), Id(300, 2),
    Id(304, 0), Id(304, 1), Id(304, 2),
    Id(302, 0), Id(302, 1), Id(302, 2),
    -1, -1, -1,
    -1, -1, -1,
    -1, -1, -1,
    -1, -1, -1,
    -1, -1, -1,
    Id(305, 0), Id(305, 1), Id(305, 2),
    Id(306, 0), Id(306, 1), Id(306, 2),
    Id(307, 0), Id(307, 1), Id(307, 2),
    Id(308, 0), Id(308, 1), Id(308, 2),
    Id(309, 0), Id(309, 1), Id(309, 2),
    Id(302, 0), Id(302, 1), Id(302, 2),
    Id(301, 0), Id(301, 1), Id(301, 2),
    Id(300, 0), Id(300, 1), Id(300, 2),
    Id(304, 0), Id(304, 1), Id(304, 2),
    Id(303, 0), Id(303, 1), Id(303, 2),
    0, 0, 0,
};

// ---------------------------------------------------------------------------------------------
// 3. Default extension tables (frames), one per table type: kind x 75 + level x 5 + difficulty
// ---------------------------------------------------------------------------------------------

namespace {

// Both arrays start at zero and BuildExtendTables writes only the times, so the default
// differences are 0 throughout.
struct ExtendTables {
  int16_t time[11][kExtendTableEntries] = {};
  int16_t diff[11][kExtendTableEntries] = {};
};

// Wraps the five values, one per difficulty, because a bare array cannot be returned from a
// function or assigned.
struct Row5 {
  int16_t v[5];
};
constexpr Row5 Same(int16_t v) { return Row5{{v, v, v, v, v}}; }

// Kind 0 to 2 and level 0 to 14 fill the table exactly: the last index is 2 x 75 + 14 x 5 + 4 =
// 224.
constexpr void PutRow(int16_t* table, int kind, int level, Row5 r) {
  for (int d = 0; d < 5; ++d) table[kind * 75 + level * 5 + d] = r.v[d];
}

// Types fall into three families: 0 and 1, where each kind has its own times; 2 to 4, where the
// kinds share them; and 5 to 10, which have times for all fifteen levels. Kinds are as in
// GetExtendedTime: 1 for game mode 2, 2 for mode 0, 0 for the rest.
constexpr ExtendTables BuildExtendTables() {
  ExtendTables t;
  for (int type = 0; type < 11; ++type) {
    int16_t* tb = t.time[type];
    for (int kind = 0; kind < 3; ++kind) {
      // Common base for all types. The first two families replace levels 1 to 4 only, so their
      // levels 5 to 14 stay at 3000.
      PutRow(tb, kind, 0, Same(5999));
      for (int level = 5; level < 15; ++level) PutRow(tb, kind, level, Same(3000));
    }
    if (type <= 1) {
      const Row5 main[4] = {Same(3420), Row5{{3480, 3300, 3180, 3060, 2940}}, Row5{{3060, 2880, 2760, 2640, 2520}},
                            Row5{{2700, 2520, 2400, 2280, 2160}}};
      const Row5 ta[4] = {Same(3000), Row5{{3060, 2880, 2760, 2640, 2520}}, Row5{{3300, 3120, 3000, 2880, 2760}},
                          Row5{{3300, 3120, 3000, 2880, 2760}}};
      for (int l = 1; l <= 4; ++l) {
        PutRow(tb, 0, l, main[l - 1]);
        Row5 heart = main[l - 1];
        // Kind 1 is the kind 0 row plus 300 frames from level 2 on: 3480 becomes 3780, while level
        // 1 stays at 3420.
        if (l >= 2)
          for (int16_t& v : heart.v) v = int16_t(v + 300);
        PutRow(tb, 1, l, heart);
        PutRow(tb, 2, l, ta[l - 1]);
      }
    } else if (type <= 4) {
      const Row5 rows[4] = {Row5{{3780, 3780, 3660, 3600, 3540}}, Row5{{3720, 3720, 3600, 3540, 3480}},
                            Row5{{3900, 3720, 3600, 3540, 3480}}, Row5{{3780, 3600, 3480, 3360, 3240}}};
      for (int kind = 0; kind < 3; ++kind)
        for (int l = 1; l <= 4; ++l) PutRow(tb, kind, l, rows[l - 1]);
    } else {
      const bool chain = type <= 7;  // types 5 to 7, else 8 to 10
      const Row5 a = chain ? Row5{{3120, 3060, 3060, 3060, 3060}} : Row5{{3240, 3180, 3180, 3180, 3180}};
      const Row5 b = chain ? Row5{{3120, 3060, 3060, 3060, 3060}} : Row5{{3540, 3480, 3480, 3480, 3480}};
      const Row5 c = chain ? Row5{{3120, 3120, 3060, 3060, 3000}} : Row5{{3660, 3660, 3600, 3600, 3540}};
      const Row5 d = chain ? Row5{{3120, 3120, 3060, 3000, 3000}} : Row5{{3660, 3660, 3600, 3540, 3540}};
      const Row5 twelve = chain ? c : Row5{{3540, 3540, 3480, 3480, 3420}};
      const Row5 last = chain ? Row5{{2820, 2760, 2760, 2760, 2760}} : Row5{{3360, 3300, 3300, 3300, 3300}};
      // Rows a to d repeat with the levels: a at 1, 6 and 11, b at 2 and 7, c at 3 and 8, d at 4,
      // 9 and 13. Levels 5 and 10 get the long 4500, and levels 12 and 14 have rows of their own.
      const Row5 levels[15] = {Same(5999), a, b, c, d, Same(4500), a, b, c, d, Same(4500), a, twelve, d, last};
      for (int kind = 0; kind < 3; ++kind)
        for (int l = 1; l < 15; ++l) PutRow(tb, kind, l, levels[l]);
    }
  }
  return t;
}

// Evaluated at compile time, so the values exist before any start-up code runs, and a row index
// out of range would stop the build.
constexpr ExtendTables kExtendDefaults = BuildExtendTables();

}  // namespace

// References to the arrays in kExtendDefaults, so nothing is copied and the dimensions stay part
// of the type.
const int16_t (&default_extend_time_tbl)[11][kExtendTableEntries] = kExtendDefaults.time;
const int16_t (&default_extend_diff_tbl)[11][kExtendTableEntries] = kExtendDefaults.diff;

// ---------------------------------------------------------------------------------------------
// 4. Reading the course table file
// ---------------------------------------------------------------------------------------------

const char* StageTableFileName(StageTableType type) {
  static const char* const kFiles[11] = {
      "media/csc_data_cvt.bin",     "media/csc_data_2.bin",       "media/csc_data_easy.bin",
      "media/csc_data_cvt.bin",     "media/csc_data_2.bin",       "media/csc_data_cvt_ren.bin",
      "media/csc_data_2_ren.bin",   "media/csc_data_cvt_ren.bin", "media/csc_data_cvt_ren.bin",
      "media/csc_data_2_ren.bin",   "media/csc_data_cvt_ren.bin"};
  // Several types share a file but not their default times, so the type itself, and not only the
  // name, must be passed on.
  return type >= 0 && type < 11 ? kFiles[type] : nullptr;
}

bool ReadStageTable(const uint8_t* bytes, size_t size) {
  // A longer buffer is accepted and its tail ignored. The entries below reach up to byte 15 x 120
  // + 60 = 1860, so the size constant must not fall under that.
  if (!bytes || size < size_t(kCourseTableFileSize)) return false;
  // Every entry is checked before any is kept: a broken file changes nothing.
  TAG_stage_table rows[kStagePlaces][2];
  TAG_stage_table initial;
  // Each row is two entries of 60 bytes, fork 0 first: row 3, fork 1 starts at byte 3 x 120 + 60 =
  // 420.
  for (int r = 0; r < kStagePlaces; ++r)
    for (int f = 0; f < 2; ++f)
      if (!ReadEntry(bytes + r * 120 + f * 60, &rows[r][f])) return false;
  if (!ReadEntry(bytes + 15 * 120, &initial)) return false;
  std::memcpy(stage_table, rows, sizeof(rows));
  initial_stage_table = initial;
  return true;
}

// Loads the entries first and the extension times only after that has worked. Each failure returns
// early, which leaves the entries and times of the previous load in force together.
void MakeStageTable(StageTableType type) {
  const char* path = StageTableFileName(type);
  if (!path) {
    std::printf("course table: type %d has no file\n", int(type));
    return;
  }
  FILE* f = OpenRootFile(path);
  if (!f) {
    std::printf("course table: \"%s\" cannot be opened\n", path);
    return;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() >= size_t(kCourseTableFileSize)) break;  // the rest is not read
  }
  std::fclose(f);
  // An empty file gives size 0 and possibly a null pointer; ReadStageTable refuses both.
  if (!ReadStageTable(bytes.data(), bytes.size())) {
    std::printf("course table: \"%s\" is short or names a place or record out of range\n", path);
    return;
  }
  // The type is a valid index here, since StageTableFileName gave a name for it. The two files are
  // the same for every type; only the fallback differs.
  ReadExtendTable("media/ext_time_tbl.tgt", extend_time_tbl, default_extend_time_tbl[type]);
  ReadExtendTable("media/ext_diff_tbl.tgt", extend_diff_tbl, default_extend_diff_tbl[type]);
}

// Takes the raw row and fork of the file. GetPlaceStageTable is the one that starts from a place
// and follows the current form.
const TAG_stage_table* GetStageTableEntry(int32_t row, int32_t fork) {
  if (!ValidPlace(row) || fork < 0 || fork > 1) return nullptr;
  return &stage_table[row][fork];
}
const TAG_stage_table* GetInitialStageTable() { return &initial_stage_table; }
const TAG_stage_table* GetStartUpTable() { return &start_up_table; }

// ---------------------------------------------------------------------------------------------
// 5. Start-up entry and warp
// ---------------------------------------------------------------------------------------------

void InitNormalStartUpTable() { start_up_table = initial_stage_table; }
void InitWarpDestStage() { warp_dest_stage = 0; }
// An invalid place clears the warp instead of keeping the previous one. The check also makes the
// narrowing to uint8_t lossless.
void SetWarpDestStage(TAG_stage_name place) { warp_dest_stage = ValidPlace(place) ? uint8_t(place) : 0; }
TAG_stage_name GetWarpDestStage() { return warp_dest_stage; }

// Needs a loaded course table, and the warp place set beforehand. It starts from the whole initial
// entry, so after a warp the stage origin and angle are still those of place 0 while the content
// and the branch come from the chosen place.
void InitWarpStartUpTable() {
  const TAG_stage_name place = GetWarpDestStage();
  start_up_table = initial_stage_table;
  if (place == 0) return;
  const TAG_stage_table* e = GetPlaceStageTable(place);
  start_up_table.place = uint32_t(place);
  start_up_table.course = e->course;
  start_up_table.branch = e->branch;
  start_up_table.branch_origin = e->branch_origin;
  start_up_table.branch_angle = e->branch_angle;
}

// ---------------------------------------------------------------------------------------------
// 6. Place queries
// ---------------------------------------------------------------------------------------------

const TAG_stage_table* GetPlaceStageTable(TAG_stage_name place) {
  // Never returns null: place 0 and invalid places both give the initial entry, so callers need to
  // check only the record pointers inside.
  if (!ValidPlace(place) || place == 0) return &initial_stage_table;
  // Place 5 gives row 4, fork 0 in the fifteen-level form, and row 2, fork 1 in the five-level
  // one.
  const uint8_t* pair = CheckRenVer() ? stage_tbl_index_ren[place] : stage_tbl_index[place];
  return &stage_table[pair[0]][pair[1]];
}

const char* GetStageName(TAG_stage_name place) { return stage_name_tbl[ValidPlace(place) ? place : 0]; }
const char* GetStageUniqueName(TAG_stage_unique_name unique) {
  return stage_unique_name_tbl[unique >= 0 && unique < kCourseRecords ? unique : 0];
}

void SetStageUniqueForTest(const int32_t* unique, int32_t count) {
  // A null pointer switches the override off. Otherwise the numbers are copied, so the caller may
  // drop its array, and a negative count acts like 0.
  test_unique_on = unique != nullptr;
  test_unique.assign(unique, unique ? unique + (count > 0 ? count : 0) : unique);
}

TAG_stage_unique_name GetStageUniqueNum(TAG_stage_name place) {
  // The override is asked first and needs no loaded table. Its numbers are returned unchecked,
  // which is why callers such as GetTotalCourseLength test the range themselves.
  if (test_unique_on) return place >= 0 && size_t(place) < test_unique.size() ? test_unique[size_t(place)] : 0;
  if (!ValidPlace(place)) return 0;
  const TAG_model_info* c = GetPlaceStageTable(place)->course;
  return c ? TAG_stage_unique_name(c->unique) : 0;
}

// Road 0 reads the course record and any other value the branch record. The result is 0 for an
// invalid place or before a table is loaded.
int16_t GetMaxCsLenByTbl(TAG_stage_name place, int32_t road) {
  if (!ValidPlace(place)) return 0;
  const TAG_stage_table* e = GetPlaceStageTable(place);
  const TAG_model_info* r = road == 0 ? e->course : e->branch;
  return r ? r->cslen_count : 0;
}

// Goes by the content number, so the test override changes the result too. With content 0 (count
// 590) it gives 590 + 243 = 833 before the last level and 591 on it.
int16_t GetTotalCourseLength(TAG_stage_name place) {
  const TAG_stage_unique_name u = GetStageUniqueNum(place);
  const int32_t count = u >= 0 && u < kCourseRecords ? cs_info_tbl[u]->cslen_count : 0;
  const int32_t add = GetNowStageLevel(ValidPlace(place) ? place : 0) >= LastLevel() ? 1 : 243;
  return int16_t(uint16_t(uint32_t(count + add)));
}

// Decides by the version number alone, unlike LastLevel: versions 0 to 2 give 4, versions 3 and 4
// give 14, and other values give 15.
int32_t GetLastStageLevel() {
  const int32_t v = int32_t(GetGameVer());
  if (v >= 0 && v <= 2) return 4;
  if (v == 3 || v == 4) return 14;
  return 15;
}

int32_t GetExtendedTime(int32_t game_mode, TAG_stage_name place, int32_t difficulty) {
  // Game mode 2 reads the second block of the table, mode 0 the third, and all other modes the
  // first. GetExtendedDiff must use the same mapping.
  const int32_t kind = game_mode == 2 ? 1 : game_mode == 0 ? 2 : 0;
  // Out-of-range places and difficulties are pulled to the nearest valid value here, while
  // GetExtendedDiff answers 0 for them.
  if (place > 14) place = 14;
  if (place < 0) place = 0;
  if (difficulty < 0) difficulty = 0;
  if (difficulty > 4) difficulty = 4;
  int32_t level = GetNowStageLevel(place);
  if (level < 0 || level > 14) level = 0;
  int32_t t = extend_time_tbl[kind * 75 + level * 5 + difficulty];
  // With the type 0 defaults, kind 0 and difficulty 0, place 2 at level 1 gives 3420 - 60 = 3360
  // frames; the 60 added below for abilities other than 1 brings it back to 3420.
  if (!CheckRenVer() && CommRace_GetEntryNodes() < 2) t += default_course_diff_tbl[place];
  if (GetSelAbility() == 1) return t;
  // Level 0 never gets the extra 60 frames, whatever the ability.
  return level == 0 ? t : t + 60;
}

int32_t GetExtendedDiff(int32_t game_mode, int32_t level, int32_t difficulty) {
  if (level < 0 || level > 14 || difficulty < 0 || difficulty > 4) return 0;
  const int32_t kind = game_mode == 2 ? 1 : game_mode == 0 ? 2 : 0;
  return extend_diff_tbl[kind * 75 + level * 5 + difficulty];
}

// ---------------------------------------------------------------------------------------------
// 7. Start-up queries
// ---------------------------------------------------------------------------------------------

TAG_stage_name GetStartUpStagePlaceNum() { return TAG_stage_name(start_up_table.place); }

TAG_stage_unique_name GetStartUpStageUniqueNum() {
  // 0 is also the number of the first content, so the result does not show whether a start-up
  // entry has been set.
  return start_up_table.course ? TAG_stage_unique_name(start_up_table.course->unique) : 0;
}

int32_t GetStartUpSceneEfc() { return start_up_table.course ? int32_t(start_up_table.course->scene_effect) : 0; }

const void* GetStartUpStageImmLmtTblAdr() {
  const TAG_model_info* c = start_up_table.course;
  if (!c) return nullptr;
  return HeartMode() ? c->imm_table1 : c->imm_table0;
}

const int16_t* GetStartMkOcpRefTbl() { return start_up_table.course ? start_up_table.course->ocp_ref : nullptr; }

int32_t GetStartUpStageXmtset(int32_t type) {
  const TAG_model_info* c = start_up_table.course;
  const TAG_model_info* b = start_up_table.branch;
  // Types 1, 3 and 7 are the branch counterparts of 0, 2 and 6; the sky set (10) and the content
  // number (11) come from the course only. A branch that lacks a set yields kNoSet, not 0.
  const TAG_model_info* r = (type == 1 || type == 3 || type == 7) ? b : c;
  if (!r) return 0;
  switch (type) {
    case 0:
    case 1:
      return int32_t(r->objects_set);
    case 2:
    case 3:
      return int32_t(r->extra_set);
    case 6:
    case 7:
      return int32_t(r->env_set);
    case 10:
      return int32_t(r->sky_set);
    case 11:
      return int32_t(r->unique);
    default:
      return 0;
  }
}

namespace {
// A heart-mode table by the special-quest grade of the place; an empty grade falls back to grade 0.
const char* HeartTable(const char* const tables[4], TAG_stage_name place) {
  // Any grade outside 0 to 3 counts as having no table. A level 3 content fills only grades 0 and
  // 1, so grade 3 there ends at tables[0] as well.
  const int32_t grade = isSpecialQuest(place);
  const char* t = grade >= 0 && grade < 4 ? tables[grade] : nullptr;
  return t ? t : tables[0];
}
}  // namespace

// Null means there is no start-up record, the record has no such file, or the kind is unknown; the
// caller cannot tell which. Only kinds 13 to 16 depend on the game mode.
const char* GetStartUpStageFileName(int32_t kind) {
  const TAG_model_info* c = start_up_table.course;
  const TAG_model_info* b = start_up_table.branch;
  const TAG_stage_name place = GetStartUpStagePlaceNum();
  const bool heart = HeartMode();
  switch (kind) {
    case 0: return c ? c->coli : nullptr;
    case 1: return b ? b->coli : nullptr;
    case 2: return b ? b->coli_left : nullptr;
    case 3: return b ? b->coli_right : nullptr;
    case 4: return c ? c->area_table : nullptr;
    case 5: return c ? c->fog_table : nullptr;
    case 6: return c ? c->sun_table : nullptr;
    case 7: return c ? c->point_table : nullptr;
    case 8: return c ? c->oso_table : nullptr;
    case 9: return b ? b->oso_table : nullptr;
    case 10: return c ? c->oso_dynamics : nullptr;
    case 11: return b ? b->oso_dynamics : nullptr;
    case 12: return c ? c->env_area_table : nullptr;
    case 13: return !c ? nullptr : heart ? HeartTable(c->heart_percent, place) : c->percent_table;
    case 14: return !b ? nullptr : heart ? b->heart_percent[0] : b->percent_table;
    case 15: return !c ? nullptr : heart ? HeartTable(c->heart_rvt, place) : c->rvt_table;
    case 16: return !c ? nullptr : heart ? c->imm_name1 : c->imm_name0;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// 8. Lane-path names, two-way road
// ---------------------------------------------------------------------------------------------

char* MakeOthcarPathFileName(char* dst, size_t size, uint8_t, LoadColiType road, TAG_stage_unique_name unique,
                             int32_t, int32_t lane) {
  if (!dst || size == 0) return nullptr;
  // Cleared before the checks, so a caller that ignores the null result finds an empty string and
  // not an old name.
  dst[0] = 0;
  if (unique < 0 || unique >= kCourseRecords || lane < 0 || lane >= 12) return nullptr;
  const bool newer = unique > 14;
  // Content 16 on road 0, lane 0 gives "data/ocp_cvt_stg_2a_othcar_01_tgt.gz": 16 - 15 = 1 selects
  // "_2a". The two unnamed parameters have no influence on the name.
  const int n = std::snprintf(dst, size, "data/ocp%s%s%s_othcar%s_tgt.gz", othcar_path_ver_name_tbl[newer ? 0 : 1],
                              othcar_path_lct_name_tbl[road == 0 ? 0 : 1],
                              othcar_path_stg_name_tbl[newer ? unique - 15 : unique], othcar_path_lane_name_tbl[lane]);
  // snprintf returns the length it needed, so a result equal to size already means the last
  // character was cut off. A shortened name is dropped, since it would point at another file.
  if (n < 0 || size_t(n) >= size) {
    dst[0] = 0;
    return nullptr;
  }
  return dst;
}

int32_t GetDualWayPolyNum(TAG_stage_unique_name unique, uint16_t polygon) {
  // Only content 28 has such a stretch, and both ends count: polygons 96 and 574 give 1275, 95 and
  // 575 give -1.
  return unique == 28 && polygon >= 96 && polygon <= 574 ? 1275 : -1;
}
int32_t IsDualWay(TAG_stage_unique_name unique, uint16_t polygon) {
  return GetDualWayPolyNum(unique, polygon) != -1 ? 1 : 0;
}
