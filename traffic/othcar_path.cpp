// Lane paths: the lane-path files of the course and the branch, their stepped load, the sample
// lookups, and the step that moves a road place along the road and across the joins.
//
//  1. state
//  2. loading
//  3. lookups
//  4. moving a place
//  5. hooks
//
// Each lane keeps the number of samples its file unpacked to: a lookup at or past it, on a slot
// other than the two, or on a lane outside 0 to 11 finds nothing, so no read leaves the lane's area
// and a shorter file never shows the samples of the one before it.
#include <cstdio>
#include <cstring>

#include "car/coli.h"
#include "core/file_load.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "race/race.h"
#include "traffic/traffic.h"

namespace {

// ---- 1. state -------------------------------------------------------------------------------------

constexpr int kSlots = 2;
constexpr int kCourseLanesLoaded = 6;  // a course has lanes 0 to 5; 6 to 11 are never loaded
constexpr uint32_t kHeadBytes = 4;
constexpr int32_t kIdle = 0, kLoading = 1, kDone = 3;
constexpr float kMinSpeed = 1.1920929e-7f;

struct LaneLoad {
  TAG_fld_node* node;
  int32_t state;
  int32_t samples;
};

uint8_t ocp_data[kSlots][kOthCar2Lanes][kOthCar2LaneBytes];
LaneLoad lane_load[kSlots][kOthCar2Lanes];
int32_t kind_counter[kSlots];
int32_t lane_counter[kSlots];
// One name a slot: a slot holds at most one request open, and the loader keeps the name's address.
char ocp_name[kSlots][64];

bool SlotOk(int32_t slot) { return slot >= 0 && slot < kSlots; }
bool LaneOk(int32_t lane) { return lane >= 0 && lane < kOthCar2Lanes; }

void EmptyLane(int32_t slot, int32_t lane) {
  std::memset(ocp_data[slot][lane], 0, kOthCar2LaneBytes);
  lane_load[slot][lane].samples = 0;
}

// ---- 2. loading -----------------------------------------------------------------------------------

void FinishLane(int32_t slot, int32_t lane) {
  LaneLoad& l = lane_load[slot][lane];
  void* addr = nullptr;
  uint32_t bytes = 0;
  const bool failed = FileLoadRequestIsFailed(l.node) != 0;
  FileLoadRequestCloseGetBufAddr(l.node, &addr, &bytes, nullptr);
  l.node = nullptr;
  l.state = kDone;
  if (failed || addr != ocp_data[slot][lane] || bytes > kOthCar2LaneBytes) {
    std::printf("lane path: \"%s\" cannot be read; the lane stays empty\n", ocp_name[slot]);
    EmptyLane(slot, lane);
    return;
  }
  l.samples = bytes >= kHeadBytes ? int32_t((bytes - kHeadBytes) / sizeof(OthCar2FileSample)) : 0;
}

}  // namespace

void InitLoadOthCar2Data(int32_t slot) {
  if (!SlotOk(slot)) return;
  for (int32_t lane = 0; lane < kOthCar2Lanes; ++lane) {
    LaneLoad& l = lane_load[slot][lane];
    // A request still open would go on writing into the lane.
    if (l.state == kLoading) FileLoadRequestClose(l.node);
    l.node = nullptr;
    l.state = kIdle;
    EmptyLane(slot, lane);
  }
  kind_counter[slot] = 0;
  lane_counter[slot] = 0;
}

int32_t LoadOthCar2DataByRofsInternal(int32_t slot, int32_t stage, int32_t kind, int32_t lane) {
  if (kind != 0 || !SlotOk(slot) || !LaneOk(lane)) return 0;
  LaneLoad& l = lane_load[slot][lane];
  if (l.state == kIdle) {
    EmptyLane(slot, lane);
    if (slot == 0 && lane >= kCourseLanesLoaded) {
      l.state = kDone;
      return 0;
    }
    if (!MakeOthcarPathFileName(ocp_name[slot], sizeof ocp_name[slot], 0, slot, stage, 0, lane)) {
      std::printf("lane path: no file name for stage %d lane %d; the lane stays empty\n", stage, lane);
      l.state = kDone;
      return 0;
    }
    FLReqOBArg_t arg{ocp_name[slot], ocp_data[slot][lane], kOthCar2LaneBytes, 0, 0, FLD_PACK_BY_NAME, HMM_TEMP};
    l.node = FileLoadRequestOpenBuf(&arg);
    if (!l.node) return 1;  // every loader node busy: ask again next call
    l.state = kLoading;
    return 1;
  }
  if (l.state == kLoading) {
    if (!FileLoadRequestIsDone(l.node)) return 1;
    FinishLane(slot, lane);
  }
  return 0;
}

int32_t LoadOthCar2DataByRofs(int32_t slot, int32_t stage) {
  if (!SlotOk(slot) || kind_counter[slot] == 1) return 0;
  while (lane_counter[slot] >= kOthCar2Lanes) {
    lane_counter[slot] = 0;
    if (++kind_counter[slot] == 1) return 0;
  }
  if (LoadOthCar2DataByRofsInternal(slot, stage, 0, lane_counter[slot]) == 0) ++lane_counter[slot];
  return 1;
}

int32_t LoadOthCar2Data(int32_t slot, int32_t stage) { return LoadOthCar2DataByRofs(slot, stage); }

// ---- 3. lookups -----------------------------------------------------------------------------------

int32_t GetOthCar2SampleCount(int32_t road, int32_t lane) {
  if (!SlotOk(road) || !LaneOk(lane)) return 0;
  uint16_t marker;
  std::memcpy(&marker, ocp_data[road][lane], sizeof marker);
  return marker == kOthCar2Marker ? lane_load[road][lane].samples : 0;
}

int32_t GetOthCar2Data(int32_t road, int32_t kind, int32_t lane, int32_t index, OthCar2SmpData_t* out) {
  const int32_t slot = road + kind;
  if (!out || index < 0 || index >= GetOthCar2SampleCount(slot, lane)) return 0;
  OthCar2FileSample s;
  std::memcpy(&s, ocp_data[slot][lane] + kHeadBytes + sizeof s * size_t(index), sizeof s);
  const float unit = 1.0f / 4096.0f;
  out->x = float(s.x) * unit * 1000.0f;
  out->y = float(s.y) * unit * 1000.0f;
  out->z = float(s.z) * unit * 1000.0f;
  out->speed = float(s.speed) * unit;
  out->word = s.word;
  return out->speed > kMinSpeed ? 1 : 0;
}

int32_t GetSamplingData(const OnRoadPlace* place, OthCarSmpKind_e kind, _D3DVECTOR3* pos, _D3DVECTOR3* angle,
                        float* speed) {
  OthCar2SmpData_t a, b;
  if (!GetOthCar2Data(int32_t(place->road), kind, place->lane, place->cslen, &a)) return 0;
  OnRoadPlace next = *place;
  CheckNextPlace(&next, 1);
  if (!GetOthCar2Data(int32_t(next.road), kind, next.lane, next.cslen, &b)) return 0;
  const _D3DVECTOR3 la{a.x, a.y, a.z}, lb{b.x, b.y, b.z};
  _D3DVECTOR3 wa, wb;
  D3DXVec3TransformCoord(&wa, &la, GetAreaDispMatrix(LoadColiType(place->road)));
  D3DXVec3TransformCoord(&wb, &lb, GetAreaDispMatrix(LoadColiType(next.road)));
  // A car's forward axis is -z: these angles turn it to face from A towards B.
  const _D3DVECTOR3 back{wa.x - wb.x, wa.y - wb.y, wa.z - wb.z};
  if (angle) VectorToAngleYXZ(angle, &back);
  if (pos) *pos = wa;
  if (speed) *speed = a.speed;
  return 1;
}

int32_t othcar2GetRoadPathID(OthCarSmpLCT_e slot, int8_t lane) {
  if (slot == 0) return 0;
  if (lane < 3) return 100;
  if (lane < 6) return 101;
  return lane < 9 ? 102 : 103;
}

// ---- 4. moving a place ----------------------------------------------------------------------------

namespace {

// Branch lane groups: the fork a group leads into and how far its lanes shift on the next course.
struct JoinRow {
  int8_t first, last;
  int32_t fork;
  int8_t shift;
};
constexpr JoinRow kJoin[4] = {{0, 2, 0, 3}, {3, 5, 1, -3}, {6, 8, 0, -6}, {9, 11, 1, -6}};

// Onto the next course: the lane by the fork taken; a lane whose group leads into the other fork
// (or no lane at all) keeps its number and cannot be driven.
int32_t JoinCourse(OnRoadPlace* place) {
  int32_t ok = IsAreaInCanRunOthCar(0);
  const int32_t fork = GetBranchRecord(GetNowStageLevel(TAG_stage_name(place->stage)));
  place->stage = uint32_t(GetLoadedStageNum());
  place->road = 0;
  for (const JoinRow& j : kJoin) {
    if (place->lane < j.first || place->lane > j.last) continue;
    if (fork == j.fork) {
      place->lane = int8_t(place->lane + j.shift);
      return ok;
    }
    return 0;
  }
  return 0;
}

}  // namespace

int32_t CheckNextPlace(OnRoadPlace* place, int32_t step) {
  if (!place) return 0;
  const int32_t max = GetMaxCsLen(LoadColiType(place->road));
  int16_t len = int16_t(place->cslen + step);
  if (len < 0) len = 0;
  place->cslen = len;
  if (len <= max) return 1;
  int32_t ok;
  if (place->road == 0) {
    place->road = 1;
    if (place->lane > 5) place->lane = int8_t(place->lane - 6);
    // The branch of this stage is there once the loaded branch is of its level.
    ok = GetNowStageLevel(GetLoadedStageNum()) <= GetLoadedBranchLevel() ? 1 : 0;
  } else {
    ok = JoinCourse(place);
  }
  place->cslen = int16_t(len - max - 1);
  return ok;
}

// ---- 5. hooks -------------------------------------------------------------------------------------

// The referee's Init and Ctrl call these; the lane paths need nothing from either.
void InitOthCar2() {}
void OthCar2ExecServer() {}
