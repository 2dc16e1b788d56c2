// What the lane rules and the speed rules share: the player, the speed class, lateral measures
// between cars, the lane-change state and the race's link and quest modes.
#pragma once

#include <cmath>
#include <cstdlib>

#include "car/car_work.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "render/dx_math.h"
#include "traffic/traffic.h"

namespace othcar_rules {

constexpr float kKmh = 0.004614249f;  // km/h to units a frame
constexpr float kEps = 1.1920929e-7f;
constexpr int32_t kHeartMode = 2, kVersusMode = 3;
constexpr int32_t kLaneChangeFrames = 180;
constexpr uint8_t kCarFlagOwnPlayer = 1u << 0, kCarFlagRival = 1u << 5;
constexpr uint8_t kContactCar = 1u << 0, kContactAny = 1u << 2;
constexpr uint16_t kCrashMoving = 1u << 1;

inline tagEVWORK_CAR* Player() { return &evwork_car[0]; }
inline bool IsPlayer(const tagEVWORK_CAR* car) { return car == Player(); }
inline uint32_t SpeedClass(const tagEVWORK_CAR* car) {
  return car->info_c < uint32_t(kOthcarSpeedClasses) ? car->info_c : uint32_t(kOthcarSpeedClasses - 1);
}
inline int32_t MaxCsLen(uint32_t road) { return road < 4 ? GetMaxCsLen(LoadColiType(road)) : 0; }
inline bool OnCourse(const tagEVWORK_CAR* car) { return car->place.road == 0; }
inline bool Crashing(const tagEVWORK_CAR* car) { return (car->crash_flags & kCrashMoving) != 0; }

// Two cars are n lanes apart when their left-edge offsets differ by n lane widths (truncated).
inline int32_t LanesApart(const tagEVWORK_CAR* a, const tagEVWORK_CAR* b) {
  return int32_t(std::fabs(a->ofs_left - b->ofs_left) * 0.25f);
}
// A lane position against a car's left-edge offset, in lanes (truncated).
inline int32_t LanesFrom(float x, const tagEVWORK_CAR* car) { return int32_t(std::fabs(x - car->ofs_left) / 4.0f); }

inline int32_t LinkedCabinets() { return CommRace_GetEntryNodes(); }
// A versus race of two or more linked cabinets.
inline bool LinkedVersus() { return GetGameMode() == kVersusMode && LinkedCabinets() > 1; }
// The heart-mode quests during which traffic keeps its lane.
inline bool QuestHoldsLanes() {
  if (GetGameMode() != kHeartMode) return false;
  const HeartCalcMode m = GetNowHeartCalcMode();
  return m == 2 || m == 6 || m == 11;
}

inline bool IsBoosted(const tagEVWORK_CAR* car) {
  return car->event_id == rvlcar_boost_id[0] || car->event_id == rvlcar_boost_id[1];
}

inline bool ChangingLeft(const tagEVWORK_CAR* car) { return (car->othcar_ctrl.ai_flags2 & kOthAi2ToLeft) != 0; }
inline bool ChangingRight(const tagEVWORK_CAR* car) { return (car->othcar_ctrl.ai_flags2 & kOthAi2ToRight) != 0; }
inline bool ChangingLanes(const tagEVWORK_CAR* car) { return ChangingLeft(car) || ChangingRight(car); }

// A lane change begins: its direction, 180 frames, and the global spacing of changes restarts.
inline void StartChange(tagEVWORK_CAR* car, bool right) {
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  ai.ai_flags2 = uint8_t((ai.ai_flags2 & ~(kOthAi2ToLeft | kOthAi2ToRight)) | (right ? kOthAi2ToRight : kOthAi2ToLeft));
  ai.lane_change_timer = kLaneChangeFrames;
  ai.lane_change_count = 0;
  othcar_lane_timer = 0;
}
inline void CancelChange(tagEVWORK_CAR* car) {
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  ai.ai_flags2 = uint8_t(ai.ai_flags2 & ~(kOthAi2ToLeft | kOthAi2ToRight));
  ai.lane_change_timer = 0;
  ai.lane_change_count = 0;
}

// On a fork road narrower than 20 units a car of lanes 3 to 5 measures its left-edge offset from
// its own fork's edge: 12 to add to compare it with whole-branch lane positions.
inline bool NarrowRightFork(const tagEVWORK_CAR* car) {
  return car->place.road != 0 && car->place.lane > 2 && car->ofs_left - car->ofs_right < 20.0f;
}
inline float LeftOffset(const tagEVWORK_CAR* car) { return car->ofs_left + (NarrowRightFork(car) ? 12.0f : 0.0f); }
// Lane n's position against the car's own left-edge offset.
inline float LanePosition(const tagEVWORK_CAR* car, int32_t lane) {
  return 4.0f * float(lane) - (NarrowRightFork(car) ? 12.0f : 0.0f);
}

// The event's car work (events 9 to 32), or null.
inline tagEVWORK_CAR* CarOfEvent(int32_t ev) {
  return ev >= EV_CAR01 && ev <= EV_CAR24 ? &evwork_car[ev - EV_CAR01] : nullptr;
}

// The car's sideways distance (positive to the right) from the lane-path sample of `lane` at its
// course length, limited to -4 ... 4; 0 when there is no sample.
inline float OffsetFromLane(const tagEVWORK_CAR* car, int32_t lane) {
  if (car->place.road > 1 || lane < 0) return 0.0f;
  OthCar2SmpData_t s;
  if (!GetOthCar2Data(int32_t(car->place.road), car->path_set, lane, car->place.cslen, &s)) return 0.0f;
  const _D3DVECTOR3 local{s.x, s.y, s.z};
  _D3DVECTOR3 w;
  D3DXVec3TransformCoord(&w, &local, GetAreaDispMatrix(LoadColiType(car->place.road)));
  const float dx = car->pos[0] - w.x, dz = car->pos[2] - w.z;
  const float a = -float(car->yaw) * 3.14159265358979f / 32768.0f;
  const float x = dx * std::cos(a) + dz * std::sin(a);
  return x < -4.0f ? -4.0f : (x > 4.0f ? 4.0f : x);
}

}  // namespace othcar_rules
