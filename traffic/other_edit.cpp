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
