// Road collision sets: the ground model of a stretch of road held in one of four slots, and the
// queries every ground, wall and road-place lookup makes of them.
//
//  1. file layout (header words, polygon and path records)
//  2. slots: InitLoadCollision, LoadCollision (stepped once a frame), FreeCollision
//  3. per-polygon accessors
//  4. ground lookup (GetYPositionProg and friends) and the location prediction
//  5. cross-sections, neighbours and lanes
//
// A slot is mounted only after every offset, extent, grid entry, cell list and path record of its
// file has been checked against the block, so the queries below read without further checks. A
// slot whose file failed is empty, and an empty slot answers as having no polygons.
#pragma once

#include <cstdint>

#include "car/car.h"
#include "car/car_work.h"
#include "core/reloc.h"
#include "course/course.h"
#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. File layout
// ---------------------------------------------------------------------------------------------

constexpr int kColiSlots = 4;
constexpr int kColiHeaderBytes = 48;
constexpr int kColiGridSide = 256;
constexpr float kColiCellSize = 24.0f;
constexpr double kColiGridOrigin = -3072.0;
constexpr uint32_t kColiRoadKindMask = 0x00F00002u;  // kinds 1, 20, 21, 22, 23
constexpr uint32_t kColiChainKindMask = (1u << 8) | (1u << 9) | (1u << 11) | (1u << 12) | (1u << 13);

// Header word indices.
enum : int {
  kColiHdrPolygons = 2,
  kColiHdrRoadPolygons = 3,
  kColiHdrGrid = 4,
  kColiHdrLists = 5,
  kColiHdrKinds = 6,
  kColiHdrPolys = 7,
  kColiHdrNormals = 8,
  kColiHdrFlags = 9,
  kColiHdrLengths = 10,
  kColiHdrPaths = 11,
};

// Polygon attribute bits.
enum : uint16_t {
  kColiAttrTriangle = 1,
  kColiAttrDiagonal = 2,
  kColiAttrTakeAtOnce = 4,
  kColiAttrRunStart = 0x400,  // a run of the other branch path starts here
  kColiAttrRunEnd = 0x800,
};

struct ColiPolygon {
  float p[4][3];  // front-left, front-right, back-right, back-left
  float centre[3];
  uint16_t attr;
  uint16_t dir;  // road direction in the set's frame, 65536 a turn
  float light[4];
};
static_assert(sizeof(ColiPolygon) == 80, "polygon record is 80 bytes");

struct ColiNormals {
  float n[4][3];
};
static_assert(sizeof(ColiNormals) == 48, "normal record is 48 bytes");

typedef uint32_t RoadPathID;

struct RoadPathRecord {
  RoadPathID id;
  uint32_t unread[11];
  int32_t count;
  float points[1][4];  // count points: x, y, z, one unread word
};
constexpr int kRoadPathHeaderBytes = 52;
constexpr int kRoadPathPointBytes = 16;

// The road-path table: a count and that many record offsets, relocated at load.
struct ColiRoadPaths {
  int32_t count;
  RelOff<RoadPathRecord> rec[1];
};

// ---------------------------------------------------------------------------------------------
// 2. Slots
// ---------------------------------------------------------------------------------------------

void InitLoadCollision(LoadColiType slot);
// One step of loading `name` (below "data/") into the slot: 1 while in flight, 0 when finished.
int32_t LoadCollision(const char* name, LoadColiType slot);
void FreeCollision(LoadColiType slot);
// The slot's load state: 0 nothing requested, 1 loading, 3 finished.
int32_t GetCollisionLoadState(LoadColiType slot);

// ---------------------------------------------------------------------------------------------
// 3. Per-polygon accessors
// ---------------------------------------------------------------------------------------------

int32_t CalcCollisionArea(float x, float z);
int32_t GetMaxCsLen(LoadColiType slot);
int32_t GetMaxRoadPnum(LoadColiType slot);
int32_t GetMaxPnum(LoadColiType slot);
const ColiPolygon* GetPolfm(LoadColiType slot, int32_t pnum);
uint16_t GetCourseExtFlag(LoadColiType slot, int32_t pnum);
uint16_t GetCourseLength(LoadColiType slot, int32_t pnum);
// The polygon's attribute-flag byte (its low four bits say how a wall face is built); 0 when there
// is no such polygon.
uint8_t GetColiWallBits(LoadColiType slot, int32_t pnum);
// The polygon's kind as a mask bit (1 << kind); 1 when there is no such polygon.
uint32_t GetColiKindMask(LoadColiType slot, int32_t pnum);
void get_light_rate(int32_t pnum, LoadColiType slot, float* l0, float* l1, float* l2, float* l3);
void CopColiPoint(int32_t pnum, LoadColiType slot, _D3DVECTOR3* p0, _D3DVECTOR3* p1, _D3DVECTOR3* p2,
                  _D3DVECTOR3* p3);
void CopColiNormal(int32_t pnum, LoadColiType slot, _D3DVECTOR3* n0, _D3DVECTOR3* n1, _D3DVECTOR3* n2,
                   _D3DVECTOR3* n3);
void GetPolNormal(int32_t pnum, LoadColiType slot, _D3DVECTOR3* out);
int16_t CopGetOfsDir(int32_t pnum, LoadColiType slot);
const ColiRoadPaths* GetRoadPaths(LoadColiType slot);
const RoadPathRecord* GetRoadPathInfo(const OnRoadPlace* place);
int32_t GetLaneOriginByPathPointIndex(_D3DVECTOR3* out, LoadColiType slot, RoadPathID path, int32_t index);
int32_t GetLocalLaneOriginByPathPointIndex(_D3DVECTOR3* out, LoadColiType slot, RoadPathID path,
                                           int32_t index);

// ---------------------------------------------------------------------------------------------
// 4. Ground lookup
// ---------------------------------------------------------------------------------------------

enum : int32_t {
  kYPosCorner = 0,
  kYPosPlane = 256,
  kYPosSmooth = 512,
  kYPosSmooth2 = 1024,
};

extern int32_t ez_lct_Prediction_table[16];
extern int32_t ez_lct_cnt;
extern int32_t ez_lct_now;
void Update_EasyLctPredictionTable(int32_t slot);

int32_t GetYPositionProg(int32_t mode, _D3DVECTOR3* pos, int32_t* pnum, int32_t* road_pnum, uint32_t* mask);
int32_t GetYPositionProg_BK(int32_t mode, _D3DVECTOR3* pos, int32_t* pnum, int32_t* road_pnum,
                            uint32_t* mask);
float GetBelowYpos(const _D3DVECTOR3* pos);
int32_t GetPolyNumByPos(const _D3DVECTOR3* pos);
int32_t GetCsLenByPos(const _D3DVECTOR3* pos);

// ---------------------------------------------------------------------------------------------
// 5. Cross-sections, neighbours, lanes
// ---------------------------------------------------------------------------------------------

int32_t GetColiPnumByCsLen(int32_t* first, int32_t* last, const OnRoadPlace* place, int32_t hint);
int32_t GetColiSquareRowByCsLen(float* out12, const OnRoadPlace* place, int32_t* hint);
int32_t GetCsRoadInfoByCsLen(CS_ROAD_INFO* info, OnRoadPlace* place, int32_t hint);
int32_t ColiGetForwardPolygonNumber(int32_t* out, int32_t pnum, LoadColiType slot);
int32_t ColiGetBackPolygonNumber(int32_t* out, int32_t pnum, LoadColiType slot);
int32_t ColiGetLeftPolygonNumber(int32_t* out, int32_t pnum, LoadColiType slot);
int32_t ColiGetRightPolygonNumber(int32_t* out, int32_t pnum, LoadColiType slot);
int32_t GetLaneNumByCsLen(int32_t cslen);
void GetPosByCsLenAndLane(_D3DVECTOR3* out, int32_t cslen, int32_t lane);
int32_t GetLaneByPos(_D3DVECTOR3* pos);

// ---------------------------------------------------------------------------------------------
// 6. Smoothed road surface: a road polygon as a cubic Hermite patch, evaluated for its height
// ---------------------------------------------------------------------------------------------

extern float hermite_scale_u;  // front and back edges
extern float hermite_scale_v;  // left and right edges

// Neighbours may be null (none); `nml` null means every corner normal points straight up.
float CalcYPosSpl(float x, float z, const ColiPolygon* pol, const ColiNormals* nml, const ColiPolygon* back,
                  const ColiPolygon* fwd, const ColiPolygon* left, const ColiPolygon* right);
float CalcHermite2(const _D3DVECTOR3* target, float t, float u, const ColiPolygon* pol, const ColiNormals* nml,
                   const ColiPolygon* back, const ColiPolygon* fwd, const ColiPolygon* left,
                   const ColiPolygon* right);
void CalcHermiteTangent(_D3DVECTOR3 tan[8], const _D3DVECTOR3 p[4], const _D3DVECTOR3 n[4]);
void CalcHermiteTangent2(_D3DVECTOR3 tan[8], const _D3DVECTOR3 p[4], const _D3DVECTOR3 n[4],
                         const ColiPolygon* back, const ColiPolygon* fwd, const ColiPolygon* left,
                         const ColiPolygon* right);
void CalcHermiteDirectionVector2(_D3DVECTOR3 across[4], _D3DVECTOR3 along[4], const _D3DVECTOR3 p[4],
                                 const ColiPolygon* back, const ColiPolygon* fwd, const ColiPolygon* left,
                                 const ColiPolygon* right);
void CalcNormalToDelta(const _D3DVECTOR3* a, const _D3DVECTOR3* b, const _D3DVECTOR3* na, const _D3DVECTOR3* nb,
                       float scale, _D3DVECTOR3* out_a, _D3DVECTOR3* out_b);
void CalcNormalToDelta2(const _D3DVECTOR3* a, const _D3DVECTOR3* b, const _D3DVECTOR3* na, const _D3DVECTOR3* nb,
                        const _D3DVECTOR3* da, const _D3DVECTOR3* db, float scale, _D3DVECTOR3* out_a,
                        _D3DVECTOR3* out_b);
// The parameter s in [0, 1] whose position c3 s^3 + c2 s^2 + c1 s along an edge is x.
float CalcCarryVariable(float x, float c3, float c2, float c1);
void SolveHermite(_D3DVECTOR3* out, const _D3DVECTOR3* target, float t, float u, const _D3DVECTOR3 p[4],
                  const _D3DVECTOR3 tan[8]);
// The polygon's whole cross-section row as one patch: its outer corners, across tangents from the
// first and last polygons' edges, along tangents from the rows ahead and behind. 0 when there is no
// such polygon.
int32_t MakeHermiteBase(_D3DVECTOR3 p[4], _D3DVECTOR3 tan[8], int32_t pnum, LoadColiType slot);
// Height over the target of the row patch (-0.1 when there is no such polygon).
float CalcHermite3(const _D3DVECTOR3* target, float t, float u, int32_t pnum, LoadColiType slot);
// Height at (t, u) of the tensor-product patch over four corners with tangents from their normals.
float CalcHermite(float t, float u, const _D3DVECTOR3 p[4], const _D3DVECTOR3 n[4]);
