// Traffic tables: the relative-velocity table and the two percent tables, their built-in defaults,
// their stepped loaders and the two lookups every other traffic module reads them through.
//
//  1. defaults
//  2. loaders
//  3. lookups
//  4. the empty imminent-limit loader and behaviour
//
// A table file is refused whole (the table's defaults stand, with a message naming the file) when
// it is missing, broken, shorter than its table or longer than the read buffer; a longer file that
// fits keeps its first bytes. Nothing of an earlier file or of the read buffer survives a refusal.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/file_load.h"
#include "core/mode.h"
#include "course/course.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "traffic/traffic.h"

namespace {

constexpr uint32_t kReadBufBytes = 2048;
constexpr size_t kNameBytes = 256;
constexpr int32_t kIdle = 0, kLoading = 1, kDone = 3;
constexpr int32_t kHeartMode = 2, kVersus = 3;
constexpr HeartCalcMode kPlainRowHeartCalc = 14;

tagRelativeVelocityTable other_velocity_tbl[kVelocityRows];
tagOthcarPercentTable other_percent_cs_tbl[kPercentCourseRows];
tagOthcarPercentTable other_percent_bk_tbl[kPercentBranchRows];
tagRelativeVelocityTable other_velocity_copy;
tagOthcarPercentTable other_percent_cs_copy;
tagRelativeVelocityTable* other_velocity_option = nullptr;

// ---- 1. defaults --------------------------------------------------------------------------------

const tagRelativeVelocityTable kDefaultVelocityRow = {
    0, 2, 2, 10, 1, 50, 6, 100,
    {250, 250, 250, 250, 250, 250, 300},
    {320, 350, 380, 430, 430, 430, 520},
    {70, 75, 80, 85, 90, 95, 95},
    {75, 80, 85, 90, 95, 98, 98}};
const tagOthcarPercentTable kDefaultPercentRow = {0, 3, 5, 20, 15, {5, 5, 5, 5, 80}, 0};
// Rows past the default row: no traffic, every lane closed.
const tagOthcarPercentTable kPercentFiller = {kOthcarTblSkip, 0, 127, 0, 127, {0, 0, 0, 0, 0}, 63};

void DefaultVelocityTable() {
  other_velocity_tbl[0] = kDefaultVelocityRow;
  for (int r = 1; r < kVelocityRows - 1; ++r) {
    other_velocity_tbl[r] = tagRelativeVelocityTable{};
    other_velocity_tbl[r].start_len = kOthcarTblSkip;
  }
  other_velocity_tbl[kVelocityRows - 1] = kDefaultVelocityRow;
  other_velocity_tbl[kVelocityRows - 1].start_len = kOthcarTblEnd;
}

void DefaultPercentTable(tagOthcarPercentTable* rows, int n) {
  rows[0] = kDefaultPercentRow;
  for (int r = 1; r < n; ++r) rows[r] = kPercentFiller;
  rows[n - 1].start_len = kOthcarTblEnd;
}

// ---- 2. loaders -----------------------------------------------------------------------------------

// One table's loader: its file-loader node, state, file name and read buffer.
struct TableLoad {
  const char* what;  // named in messages
  void* table;
  uint32_t table_bytes;
  void (*defaults)();
  TAG_fld_node* node;
  int32_t state;
  char name[kNameBytes];
  uint8_t buf[kReadBufBytes];
};

void DefaultCoursePercent() { DefaultPercentTable(other_percent_cs_tbl, kPercentCourseRows); }
void DefaultBranchPercent() { DefaultPercentTable(other_percent_bk_tbl, kPercentBranchRows); }

// The velocity table and percent slots 0 and 1. Each percent slot reads into a buffer of its own,
// so a course load and a branch load never share a file name or a buffer.
TableLoad velocity_load = {"velocity", other_velocity_tbl, sizeof other_velocity_tbl, DefaultVelocityTable,
                           nullptr, kIdle, {}, {}};
TableLoad percent_load[2] = {
    {"course percent", other_percent_cs_tbl, sizeof other_percent_cs_tbl, DefaultCoursePercent, nullptr, kIdle, {}, {}},
    {"branch percent", other_percent_bk_tbl, sizeof other_percent_bk_tbl, DefaultBranchPercent, nullptr, kIdle, {}, {}}};

// The file's own length: the loader reads whole sectors and pads the last one with zeros.
long long FileBytes(const char* name) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(kitfs::RootDir() + "/" + name, ec);
  return ec ? -1 : static_cast<long long>(n);
}

void InitLoad(TableLoad& t) {
  // A request still open would go on writing into the buffer.
  if (t.state == kLoading) FileLoadRequestClose(t.node);
  t.node = nullptr;
  t.state = kIdle;
}

void Refuse(TableLoad& t, const char* why) {
  std::printf("traffic table: \"%s\" %s; the default %s table stands\n", t.name, why, t.what);
  t.defaults();
}

void Finish(TableLoad& t) {
  const bool failed = FileLoadRequestIsFailed(t.node) != 0;
  FileLoadRequestClose(t.node);
  t.node = nullptr;
  t.state = kDone;
  const long long bytes = failed ? -1 : FileBytes(t.name);
  if (failed || bytes < 0) {
    Refuse(t, "cannot be read");
  } else if (bytes < static_cast<long long>(t.table_bytes)) {
    Refuse(t, "is shorter than its table");
  } else if (bytes > static_cast<long long>(kReadBufBytes)) {
    Refuse(t, "is longer than the read buffer");
  } else {
    std::memcpy(t.table, t.buf, t.table_bytes);
  }
}

int32_t StepLoad(TableLoad& t, const char* name) {
  if (t.state == kIdle) {
    if (!name) {
      t.defaults();
      t.state = kDone;
      return 0;
    }
    std::snprintf(t.name, sizeof t.name, "data/%s", name);
    std::memset(t.buf, 0, sizeof t.buf);
    FLReqOBArg_t arg{t.name, t.buf, kReadBufBytes, 0, 0, FLD_PACK_BY_NAME, HMM_TEMP};
    t.node = FileLoadRequestOpenBuf(&arg);
    if (!t.node) return 1;  // every loader node busy: ask again next time
    t.state = kLoading;
    return 1;
  }
  if (t.state == kLoading) {
    if (!FileLoadRequestIsDone(t.node)) return 1;
    Finish(t);
  }
  return 0;
}

bool IsCourse(const OnRoadPlace* place) { return place->road == 0; }

// Near the end of a branch, while the next stage loads over the course tables, the branch takes
// the course's first row.
bool BranchEndDuringStageLoad(const OnRoadPlace* place) {
  return place->cslen > 119 && !AreaIsNowStageLoading();
}

// The row whose key is at most `len` and whose next stored row's key is above it; -1 when the end
// marker comes first or the rows run out. Keys are unsigned; the skip and end keys lie above every
// course length, so a row followed by either covers everything from its key on.
template <typename Row>
int SearchRows(const Row* rows, int n, int32_t len) {
  for (int r = 0; r < n; ++r) {
    const int32_t key = rows[r].start_len;
    if (key == kOthcarTblEnd) return -1;
    if (key == kOthcarTblSkip) continue;
    const bool last = r + 1 >= n;
    if (key <= len && (last || int32_t(rows[r + 1].start_len) > len)) return r;
  }
  return -1;
}

}  // namespace

void OthcarEditUtilInitInternal(int32_t road) {
  if (road == 0) DefaultCoursePercent();
  if (road == 1) DefaultBranchPercent();
}

void SetDefaultRltvVlctyTbl(tagRelativeVelocityTable* row) {
  if (row) *row = kDefaultVelocityRow;
}

void InitLoadOthcarRelativeVelocityTbl() { InitLoad(velocity_load); }

void InitLoadOthcarPercentTbl(int32_t road) {
  if (road == 0 || road == 1) InitLoad(percent_load[road]);
}

int32_t LoadOthcarRelativeVelocityTbl(const char* name) { return StepLoad(velocity_load, name); }

int32_t LoadOthcarPercentTbl(const char* name, int32_t road) {
  if (road != 0 && road != 1) return 0;
  return StepLoad(percent_load[road], name);
}

// ---- 3. lookups -----------------------------------------------------------------------------------

void SetVelocityTbl(tagRelativeVelocityTable* row) { other_velocity_option = row; }

tagOthcarPercentTable* GetOthcarPercentTbl(const OnRoadPlace* place) {
  tagOthcarPercentTable& copy = other_percent_cs_copy;
  if (IsCourse(place)) {
    const int r = SearchRows(other_percent_cs_tbl, kPercentCourseRows, int32_t(uint16_t(place->cslen)));
    if (r >= 0) copy = other_percent_cs_tbl[r];
  } else {
    copy = BranchEndDuringStageLoad(place) ? other_percent_cs_tbl[0] : other_percent_bk_tbl[0];
  }
  copy.rival_max = 0;
  copy.rival_interval = 0;
  static const int8_t kKinds[5] = {0, 0, 0, 0, 100};
  std::memcpy(copy.kind_percent, kKinds, sizeof kKinds);
  return &copy;
}

tagRelativeVelocityTable* GetVelocityTbl(const OnRoadPlace* place) {
  if (other_velocity_option) return other_velocity_option;
  tagRelativeVelocityTable& copy = other_velocity_copy;
  const game_mode_t mode = GetGameMode();
  if (mode == kHeartMode && GetNowHeartCalcMode() == kPlainRowHeartCalc) {
    copy = kDefaultVelocityRow;
    return &copy;
  }
  if (IsCourse(place)) {
    copy = other_velocity_tbl[0];
    const int r = SearchRows(other_velocity_tbl, kVelocityRows, int32_t(place->cslen));
    if (r >= 0) copy = other_velocity_tbl[r];
  } else {
    copy = BranchEndDuringStageLoad(place) ? other_velocity_tbl[0] : other_velocity_tbl[kVelocityRows - 1];
  }
  copy.far_distance = GetOthcarPercentTbl(place)->traffic_max > 9 ? 7 : 10;
  copy.near_distance = 1;
  static const int16_t kCruise[6] = {250, 250, 250, 290, 290, 310};
  static const float kMaxBase[6] = {270.9f, 309.6f, 309.6f, 387.0f, 408.5f, 473.0f};
  static const int16_t kMinRate[6] = {35, 40, 35, 50, 60, 94};
  static const int16_t kMaxRate[6] = {70, 75, 75, 93, 95, 97};
  const float scale = mode == kVersus ? 0.8f : 1.0f;
  for (int c = 0; c < 6; ++c) {
    copy.cruise_speed[c] = kCruise[c];
    copy.max_speed[c] = int16_t(kMaxBase[c] * scale);
    copy.min_rate[c] = kMinRate[c];
    copy.max_rate[c] = kMaxRate[c];
  }
  if (mode == kHeartMode) {
    copy.ahead_count = 10;
    copy.density_count = 10;
    copy.far_distance = 8;
  }
  return &copy;
}

const tagRelativeVelocityTable* GetOthcarVelocityTable() { return other_velocity_tbl; }

const tagOthcarPercentTable* GetOthcarPercentTable(int32_t road) {
  return road == 0 ? other_percent_cs_tbl : other_percent_bk_tbl;
}

// ---- 4. the empty imminent-limit loader and behaviour ---------------------------------------------

// Nothing reads an imminent-limit table: the stage loader hands one over and it is dropped.
void LoadImminentLimitTbl(const char*, const tagImminentLimitTbl*) {}

void OthcarEdit_Init(void*) {}
void OthcarEdit_Ctrl(void*) {}
void OthcarEdit_Disp(void*) {}
void OthcarEdit_Dest(void*) {}

// ---- 5. the scripted appearance table -------------------------------------------------------------

namespace {

constexpr tagOthcarAppearTable R(int32_t stage, int16_t cslen, int16_t lane, int32_t model, uint8_t colour) {
  return {stage, 0, cslen, lane, model, colour, 0, 0};
}

// Course length, lane, model kind and colour by stage (unique number), in table order.
tagOthcarAppearTable other_appear_tbl[kOthcarAppearRecords] = {
    // stage 15
    R(15, 130, 2, 17, 0), R(15, 140, 4, 11, 0), R(15, 435, 1, 0, 1),
    // stage 21
    R(21, 1, 3, 17, 0), R(21, 0, 1, 11, 2), R(21, 30, 2, 17, 0), R(21, 40, 6, 19, 0), R(21, 60, 4, 17, 0),
    R(21, 100, 2, 17, 0), R(21, 200, 4, 2, 1), R(21, 330, 6, 11, 1), R(21, 350, 4, 17, 0),
    R(21, 500, 1, 3, 1),
    // stage 17
    R(17, 0, 4, 11, 0), R(17, 50, 1, 17, 0), R(17, 150, 1, 4, 1), R(17, 295, 4, 11, 1), R(17, 450, 0, 5, 1),
    // stage 23
    R(23, 10, 0, 11, 0), R(23, 250, 1, 6, 1), R(23, 600, 4, 7, 1),
    // stage 29
    R(29, 90, 1, 11, 2), R(29, 100, 4, 9, 1), R(29, 280, 0, 11, 0), R(29, 335, 3, 8, 1),
    // stage 24
    R(24, 30, 3, 17, 0), R(24, 50, 4, 11, 1), R(24, 130, 1, 2, 1), R(24, 270, 4, 11, 0), R(24, 300, 1, 17, 0),
    R(24, 430, 5, 11, 2), R(24, 470, 1, 3, 1),
    // stage 16
    R(16, 1, 0, 17, 0), R(16, 10, 4, 4, 1), R(16, 415, 1, 5, 1),
    // stage 18
    R(18, 0, 3, 17, 0), R(18, 20, 0, 17, 0), R(18, 25, 0, 11, 1), R(18, 65, 4, 6, 1), R(18, 70, 3, 17, 0),
    R(18, 150, 2, 17, 0), R(18, 290, 1, 11, 0), R(18, 340, 3, 17, 0), R(18, 455, 5, 7, 1),
    // stage 25
    R(25, 1, 0, 11, 0), R(25, 50, 1, 9, 1), R(25, 350, 4, 8, 1),
    // stage 20
    R(20, 75, 1, 23, 0), R(20, 80, 3, 4, 1), R(20, 400, 4, 5, 1),
    // stage 19
    R(19, 1, 5, 7, 1), R(19, 50, 0, 20, 0), R(19, 160, 4, 23, 0), R(19, 220, 0, 19, 0), R(19, 280, 3, 21, 0),
    R(19, 380, 5, 2, 1), R(19, 400, 1, 23, 1),
    // stage 27
    R(27, 20, 0, 11, 2), R(27, 80, 4, 9, 1), R(27, 343, 4, 8, 1),
    // stage 22
    R(22, 10, 0, 21, 0), R(22, 100, 1, 6, 1), R(22, 350, 4, 7, 1),
    // stage 28
    R(28, 1, 0, 8, 1), R(28, 10, 6, 11, 0), R(28, 200, 6, 5, 1),
    // stage 26
    R(26, 1, 1, 9, 1), R(26, 50, 4, 17, 0), R(26, 150, 4, 8, 1), R(26, 200, 0, 17, 0),
    // stage 0
    R(0, 170, 5, 11, 0), R(0, 390, 3, 10, 0), R(0, 400, 1, 0, 1),
    // stage 1
    R(1, 20, 1, 11, 2), R(1, 30, 3, 10, 0), R(1, 60, 2, 12, 0), R(1, 70, 0, 13, 0), R(1, 90, 4, 15, 0),
    R(1, 110, 5, 11, 1), R(1, 130, 2, 14, 0), R(1, 200, 4, 2, 1), R(1, 430, 2, 3, 1), R(1, 1, 0, 10, 0),
    R(1, 20, 3, 12, 0), R(1, 40, 0, 13, 0), R(1, 60, 4, 15, 0),
    // stage 6
    R(6, 60, 0, 11, 0), R(6, 130, 4, 4, 1), R(6, 430, 0, 5, 1),
    // stage 5
    R(5, 50, 0, 11, 0), R(5, 120, 1, 6, 1), R(5, 350, 5, 7, 1),
    // stage 10
    R(10, 60, 0, 11, 2), R(10, 90, 1, 9, 1), R(10, 150, 3, 11, 0), R(10, 320, 3, 8, 1),
    // stage 3
    R(3, 10, 1, 21, 1), R(3, 70, 3, 11, 0), R(3, 90, 5, 2, 1), R(3, 380, 1, 3, 1),
    // stage 8
    R(8, 30, 0, 11, 1), R(8, 32, 4, 4, 1), R(8, 330, 1, 11, 2), R(8, 360, 1, 5, 1),
    // stage 2
    R(2, 1, 4, 15, 0), R(2, 20, 0, 20, 0), R(2, 30, 1, 16, 0), R(2, 40, 4, 10, 0), R(2, 60, 0, 23, 1),
    R(2, 80, 2, 12, 0), R(2, 100, 3, 18, 0), R(2, 110, 3, 13, 0), R(2, 120, 4, 10, 0), R(2, 150, 0, 19, 0),
    R(2, 170, 1, 10, 0), R(2, 180, 2, 16, 0), R(2, 195, 4, 10, 0), R(2, 260, 0, 21, 0), R(2, 300, 3, 23, 0),
    R(2, 320, 0, 12, 0), R(2, 350, 4, 7, 1), R(2, 470, 0, 21, 0),
    // stage 11
    R(11, 1, 4, 16, 0), R(11, 20, 0, 11, 2), R(11, 30, 3, 13, 0), R(11, 40, 1, 10, 0), R(11, 50, 2, 12, 0),
    R(11, 80, 3, 9, 1), R(11, 100, 0, 11, 0), R(11, 150, 4, 18, 0), R(11, 280, 0, 8, 1),
    // stage 9
    R(9, 1, 0, 23, 0), R(9, 2, 4, 4, 1), R(9, 80, 0, 11, 0), R(9, 310, 4, 21, 0), R(9, 370, 0, 5, 1),
    // stage 4
    R(4, 1, 4, 11, 0), R(4, 2, 2, 6, 1), R(4, 235, 0, 23, 1), R(4, 250, 2, 10, 0), R(4, 260, 3, 12, 0),
    R(4, 270, 4, 13, 0), R(4, 283, 1, 21, 0), R(4, 288, 0, 10, 0), R(4, 295, 4, 18, 0), R(4, 310, 3, 15, 0),
    R(4, 315, 2, 14, 0), R(4, 450, 5, 7, 1),
    // stage 12
    R(12, 1, 4, 11, 0), R(12, 50, 1, 9, 1), R(12, 320, 4, 8, 1),
    // stage 7
    R(7, 166, 1, 6, 1), R(7, 420, 3, 2, 1),
    // stage 14
    R(14, 1, 0, 11, 2), R(14, 80, 3, 8, 1), R(14, 300, 1, 5, 1),
    // stage 13
    R(13, 1, 0, 9, 1), R(13, 180, 4, 11, 0), R(13, 182, 1, 8, 1),
    {30, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

tagOthcarAppearTable* GetAppearTbl() { return other_appear_tbl; }

void InitAppearTbl() {
  for (tagOthcarAppearTable& r : other_appear_tbl) {
    if (r.stage >= 30) break;
    r.done = 0;
  }
}
