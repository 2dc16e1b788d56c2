// Cars against cars: the once-a-frame contact pass over the running car events (the player's car
// and events 10 to 32), the swept box test, the push-out, the impact reactions, the impact sounds
// and the speed exchange; and the attract mode's pass that only records contacts.
//
// Sections:
//   1. tables
//   2. the frame passes
//   3. the swept box test and its helpers
//   4. push-out
//   5. reactions, sounds and the speed exchange
//   6. hit sides
//
// Frames: a box is written with x to the car's right, y up and z toward the car's front. The
// car's own frame (its matrices and the physics) has its front toward -z, so a box corner (x, y, z)
// lies at (x, y, -z) in the car's frame (or in its second section's frame for a second box). Speeds
// are in units a frame; km/h x 0.004614249 converts.
//
// Example: a frame's contacts, once every car has moved (the traffic manager calls it):
//   ColiCar_CheckPl2Oth();
//   if (car->coli_flags & (kCarColiCarPushed >> 16)) ... car->car_id4 is the partner
#pragma once

#include <cstdint>

#include "car/car.h"
#include "car/car_work.h"
#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

constexpr float kKmhToUnits = 0.004614249f;  // 1 / 216.72

// The least share of the push-out the first car takes, by the two cars' speed types.
extern const float pushout_ratio_tbl_by_spd_type[7][7];
// Impact thresholds in km/h; the second table is for game versions 1 and 4.
extern const float crush_speed[2];
extern const float crush_speed_old[2];
// Speed-exchange factor for impacts up to 80, up to 280 and above 280 km/h.
extern const float crush_spd_exchange[3];
extern const float crush_spd_exchange_old[3];
// Share of an exchange a car takes: player-driven, speed types 3 to 6, speed types 0 to 2.
extern const float exchange_speed_tbl_by_othcar_kind[3];
// Crash-motion kind pairs {heavy car, light car}; 14 no motion.
extern const int32_t crush_motion_tbl_by_othcar_kind[8];
// Impact sound codes, level x 4 + column.
extern const uint32_t se_list[16];

// ---------------------------------------------------------------------------------------------
// 2. Frame passes
// ---------------------------------------------------------------------------------------------

void ColiCar_CheckPl2Oth();
void ColiCar_CheckVsAdv();

// ---------------------------------------------------------------------------------------------
// 3. Swept box test
// ---------------------------------------------------------------------------------------------

// Edge indices of a box seen from above; -1 none.
enum COLI_SHAPE_SQUARE_EDGE_INDEX : int32_t {
  kEdgeNone = -1,
  kEdgeRight = 0,
  kEdgeBack = 1,
  kEdgeLeft = 2,
  kEdgeFront = 3,
};

// 1 when a corner of B's box j struck A's box i this frame; `out` in world coordinates, B's
// corner-contact flags of box j set. Box indices outside the cars' box counts answer 0.
int32_t coli_car_to_car_by_time(COLI_SHAPE_COLI_RES_SQUARE* out, tagEVWORK_CAR* a, int32_t i,
                                tagEVWORK_CAR* b, int32_t j);
// The four corners of box B, moved from `prev` to `cur` (B's box frame into A's), against box A;
// results in A's box frame.
int32_t coli_square_to_square_by_time(COLI_SHAPE_COLI_RES_SQUARE* out, const COLI_SHAPE_BOX* a,
                                      const COLI_SHAPE_BOX* b, const _D3DMATRIX* prev, const _D3DMATRIX* cur);
// One corner moving from p0 to p1 (box frame) against the box's edges; `out->edge` -1 when none.
void coli_line_to_square(COLI_SHAPE_COLI_RES* out, const _D3DVECTOR3* p0, const _D3DVECTOR3* p1,
                         const _D3DVECTOR3* n, const COLI_SHAPE_BOX* box, int32_t inside, int32_t clamp);
int32_t coli_line_to_square_is_within_ratio(float ratio, int32_t entering, int32_t inside);
// Corner k (0 right-front, 1 right-back, 2 left-back, 3 left-front on the top face, 4 to 7 the
// same on the bottom face), its unnormalised normal, and the counter-clockwise edge direction.
void calc_point_by_COLI_SHAPE_BOX(_D3DVECTOR3* out, const COLI_SHAPE_BOX* box, int32_t k);
void calc_vertex_normal_by_COLI_SHAPE_BOX(_D3DVECTOR3* out, const COLI_SHAPE_BOX* box, int32_t k);
void calc_edge_by_COLI_SHAPE_SQUARE_EDGE_INDEX_ccw(_D3DVECTOR3* out, int32_t edge);
// 1 when the segment a-b, seen from above, enters the box through one of its edges.
int32_t ColiLineToSquareSimple(const _D3DVECTOR3* a, const _D3DVECTOR3* b, const COLI_SHAPE_BOX* box);

// ---------------------------------------------------------------------------------------------
// 4. Push-out
// ---------------------------------------------------------------------------------------------

// Separates A and B along the deepest hit; A takes the share s. 1 when they moved.
int32_t push_out_by_time(tagEVWORK_CAR* a, tagEVWORK_CAR* b, const COLI_SHAPE_COLI_RES_SQUARE* ra,
                         const COLI_SHAPE_COLI_RES_SQUARE* rb, float s);
// The deepest hit of a result: the push (contact - corner) and its edge direction; 0 when none.
int32_t push_out_sub_by_time(_D3DVECTOR3* push, _D3DVECTOR3* edge, const COLI_SHAPE_COLI_RES_SQUARE* res);
// The road place again after a push, and the front-hit timer.
void push_out_after(tagEVWORK_CAR* car);
int32_t PushOut_StreamLine(tagEVWORK_CAR* a, int32_t i, tagEVWORK_CAR* b, int32_t j, float s);

// ---------------------------------------------------------------------------------------------
// 5. Reactions, sounds and the speed exchange
// ---------------------------------------------------------------------------------------------

void SetCollisionImpactPlcar(tagEVWORK_CAR* p, tagEVWORK_CAR* o);
void SetCollisionImpactOthcar(tagEVWORK_CAR* c, tagEVWORK_CAR* x);
void SetCollisionSEPlcar(tagEVWORK_CAR* p, tagEVWORK_CAR* o, int32_t level);
void SetCollisionSEOthcar(tagEVWORK_CAR* c, int32_t level);
void SetCollisionExchangeSpeed(tagEVWORK_CAR* a, tagEVWORK_CAR* b);
void SetCollisionExchangeSpeedComm(tagEVWORK_CAR* a, tagEVWORK_CAR* b);
float SetCollisionExchangeSpeedSub(const tagEVWORK_CAR* car);
// A player-driven car in crash motion 7 leaves with at most 300 km/h.
void AdjustCollisionSpeed(tagEVWORK_CAR* car);
void Get_ColiCarCrushThreshold();
void Set_ColiCarCrushThreshold();

// ---------------------------------------------------------------------------------------------
// 6. Hit sides
// ---------------------------------------------------------------------------------------------

// Where the car's first box was hit: side, front/back and end, each -1, 0 or 1.
void CheckWhichSideColiHappen(const tagEVWORK_CAR* car, int32_t* side, int32_t* front_back, int32_t* end);
// Side bits of the hits on the car's first box: 8 right, 1 back, 4 left, 2 front.
int32_t CheckWhichSideColiHappen2(const tagEVWORK_CAR* car);
