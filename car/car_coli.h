// The cars against the road: ground contact and suspension collision, the collision shapes, the
// canned crash motions, and the walls (push-out, rebound, crash, friction) with the wreck recovery.
//
// Sections:
//   1. ground contact (ColiCar and its steps, InitCarCollision) and the collision shapes
//   2. crash motions
//   3. walls and wreck recovery
//
// The player car's body step runs ColiCar once a frame with the body matrix loaded on the matrix
// stack; the steps that say "with the body matrix current" read that matrix. Angles are 16-bit
// angle units (65536 a turn) unless a name says radians.
#pragma once

#include <cstdint>

#include "car/car.h"
#include "car/car_work.h"
#include "core/prj_math.h"

// ---------------------------------------------------------------------------------------------
// 1. Ground contact and collision shapes
// ---------------------------------------------------------------------------------------------

// With the body matrix current: CalcGroundColiFace, CarSusColiCheck, CarSusBumpPush,
// CarBodyWallColiCheck.
void ColiCar(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// Ground data of a car just placed (the body's position); answers the road direction.
int16_t CalcGroundColiFaceInit(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// Ground data of the frame, with the body matrix current; answers the road direction.
int16_t CalcGroundColiFace(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// Smoothed ground lookup retried a thousandth to the side when it misses; pos->y becomes the
// height found (-0.1 when every try missed). The road polygon is written only over a road kind.
// Answers the collision slot.
int32_t GetYPositionSplChk(_D3DVECTOR3* pos, int32_t* poly, int32_t* road_poly, uint32_t* mask);
// Wheels onto the ground, with the body matrix current.
void CarSusColiCheck(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// The body out of the ground when a wheel bottoms out, with the body matrix current (its
// translation is rewritten).
void CarSusBumpPush(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// The collision-box block from the car kind's shape.
void InitCarCollision(tagEVWORK_CAR* ev);

// A car kind's collision shape: one or two boxes (the second all zero when there is one).
struct COLI_SHAPE {
  uint8_t count;
  COLI_SHAPE_BOX box[2];
};
extern const COLI_SHAPE coli_shape_tbl[kCarKinds];
// The kind's shape; null outside the kinds 0 to 23.
const COLI_SHAPE* GetColiShape(long kind);

// ---------------------------------------------------------------------------------------------
// 2. Crash motions
// ---------------------------------------------------------------------------------------------

typedef int32_t tagCrushMotionKind;   // 0 to 19; 14 none
typedef int32_t tagCrushReverseFlag;  // mirror code 0 to 7: 1 mirrors about y and z, 2 about x and y
enum : int32_t { kCrushKinds = 20, kCrushNone = 14 };

struct CrushMotionInfo {
  float stiff;  // seconds without control after the motion
  float speed;
  int8_t priority;
};
extern const CrushMotionInfo crush_mot_info_tbl[kCrushKinds];

// A course-length range {from, to}, inclusive; a negative `from` ends a list of 16.
struct CrushRange {
  int16_t from, to;
};
enum : int32_t { kUniqueStages = 30, kCrushRanges = 16 };
extern const CrushRange prohibited_crush_tbl[kUniqueStages][kCrushRanges];
// 1 when `cslen` lies in one of the list's ranges (the list stops at a negative `from` or after
// 16 entries).
int32_t InCrushRangeList(const CrushRange* list, int32_t cslen);

// Accessors by kind; a kind outside 0 to 19 reads as kind 14 (no motion).
const FCDATA* GetCrushMotionTbl(char kind);
float GetCrushMotionTime(char kind);
float GetCrushStiffTime(char kind);
float GetCrushSpeed(char kind);
int8_t GetCrushPriority(char kind);
// Number of curves in a kind's set (0 for kind 14).
int32_t GetCrushMotionCurves(char kind);

void SetCrushMotion(tagEVWORK_CAR* ev, tagCrushMotionKind kind, tagCrushReverseFlag mirror, long wreck);
void CalcCrushMotion(tagEVWORK_CAR* ev);

// crash_flags fields.
constexpr uint16_t kCrushFlagStart = 1u << 0;   // the motion's first frame is still to come
constexpr uint16_t kCrushFlagActive = 1u << 1;  // a motion was started and has not ended
constexpr int kCrushKindShift = 2;
constexpr uint16_t kCrushKindMask = 0x1Fu << kCrushKindShift;
constexpr int kCrushMirrorShift = 7;
constexpr uint16_t kCrushMirrorMask = 7u << kCrushMirrorShift;
inline int32_t CrushKindOf(const tagEVWORK_CAR* ev) { return (ev->crash_flags & kCrushKindMask) >> kCrushKindShift; }

// ---------------------------------------------------------------------------------------------
// 3. Walls and wreck recovery
// ---------------------------------------------------------------------------------------------

// Kind masks of the walls (1 << kind).
constexpr uint32_t kWallKindMask = (1u << 5) | (1u << 6) | (1u << 14) | (1u << 16) | (1u << 17) |
                                   (1u << 18) | (1u << 19) | (1u << 24);
constexpr uint32_t kHardWallKindMask = (1u << 5) | (1u << 16) | (1u << 17) | (1u << 18) | (1u << 19) |
                                       (1u << 24);
// The wall kinds' masks in material order: wall, fence, tree, stone, wire, iron, keep, wire mesh.
extern const uint32_t wall_coli_type[8];
extern const uint8_t cbw_bit_to_num_tri[16];
extern const uint32_t se_list_player[7];
constexpr uint32_t kWallReboundSound = 0x10020u;
// The material's sound for a crash kind (0 for silent materials and kinds past the list).
uint32_t WallMaterialSound(int32_t material, int32_t kind);

extern const CrushRange crush_entrapment_tbl[kUniqueStages][kCrushRanges];
extern const CrushRange friction_entrapment_tbl[kUniqueStages][kCrushRanges];

// coli_state bits of the player's physics work.
constexpr uint32_t kColiWallFriction = 1u << 3;  // rubbing along a wall this frame
constexpr uint32_t kColiEntrapment = 1u << 4;    // inside an entrapment range
constexpr uint32_t kColiWallPushed = 1u << 5;    // pushed by a wall this frame

// What the ground lookup answered at one body collision point.
struct tagCBW_GETY_WORK {
  uint32_t poly;
  uint32_t road_poly;
  uint32_t mask;
  uint32_t slot;
};
static_assert(sizeof(tagCBW_GETY_WORK) == 16, "four words a point");

void CarBodyWallColiCheck(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void OthcarBodyWallColiCheck(tagEVWORK_CAR* ev);
// Wall faces of the points over walls, the push-out and the wall response. The current matrix is
// the body's (turned by the crash yaw while a crash motion is shown).
void CbwColiWall(tagEVWORK_CAR* ev, tagCAR_WORK* cw, const tagCBW_GETY_WORK* lookups);
// The vertical face of a quad wall polygon on the body point's side of the polygon's middle line.
void CalcColiWallFace(float x, float z, const _D3DVECTOR3* c1, const _D3DVECTOR3* c0, const _D3DVECTOR3* c3,
                      const _D3DVECTOR3* c2, FACE_WORK* face);
// Points of the body work transformed by the current matrix; the body's translation moves out of
// the face by the largest depth. At most 32 points (1 when the count is not positive).
uint32_t PushOutposMatObsolete(tagCAR_WORK* cw, const FACE_WORK* face, COLI_POINT* points, uint32_t* mask,
                               float* depth);
// The contact point in the body frame of the masked points behind the face.
int32_t ColiSetObsolete(tagCAR_WORK* cw, const FACE_WORK* face, const COLI_POINT* points, uint32_t mask,
                        _D3DVECTOR3* out);
int32_t CwCrushStatus(tagEVWORK_CAR* ev, tagCAR_WORK* cw, float incidence, const tagCBW_GETY_WORK* lookups);
void CwReboundStatus(tagEVWORK_CAR* ev, tagCAR_WORK* cw, const FACE_WORK* wall);
void CalcFrictionStatus(tagEVWORK_CAR* ev, tagCAR_WORK* cw, float depth);
void SetWallCollisionSound(tagEVWORK_CAR* ev, tagCAR_WORK* cw, const tagCBW_GETY_WORK* lookups, int32_t kind);
void SetWallCollisionBookkeeping(tagEVWORK_CAR* ev, int32_t kind);
int32_t CheckCrushEntrapmentLength(const tagEVWORK_CAR* ev, int32_t cslen);
int32_t CheckFrictionEntrapmentLength(const tagEVWORK_CAR* ev, int32_t cslen);
void PlWrecker(tagEVWORK_CAR* ev, tagCAR_WORK* cw, int32_t frames);
// The cross-section to recover to; 1, or 0 when there is none.
int32_t PlWrecker_Sub(tagEVWORK_CAR* ev, OnRoadPlace* place, CS_ROAD_INFO* info);
void ReconstructPostureMatrixAndFaceWork(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void ReinitSuspension(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
