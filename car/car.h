// Player car and collision: the player-car behaviours, their init table, replays and the driver
// change.
//
// Sections:
//   1. car set-up
//   2. replays and the driver change
//   3. behaviours
#pragma once

#include <cstdint>

#include "car/car_work.h"

typedef uint32_t CarCondFlag;  // the car's flags, light_flags, coli_flags and branch_flags bytes

// ---------------------------------------------------------------------------------------------
// 1. Car set-up
// ---------------------------------------------------------------------------------------------

// One row of the player-car init table: what a player-type car's Init takes.
struct TAG_Car_Initial_Value_TaBLe {
  int32_t event_id;
  CarCondFlag flags;
  int32_t kind;
  uint8_t node;
  uint8_t colour;
};
// Four rows, filled in order by SetEvPlCarInitValTbl after InitPlCarInitValTblPtr.
extern TAG_Car_Initial_Value_TaBLe plcar_init_val_tbl[4];

int32_t InitPlCarInitValTblPtr();
void SetEvPlCarInitValTbl(int32_t event, uint8_t node, int32_t kind, uint8_t colour,
                          CarCondFlag flags);
void CarInit(tagEVWORK_CAR* car);

// ---------------------------------------------------------------------------------------------
// 2. Replays and the driver change
// ---------------------------------------------------------------------------------------------

void SetReplayInitFrame(int32_t event, int32_t frame);

// The driver-change task's work (slot 8 "DRIVER_CHANGE").
struct tagEvWorkDriverChange {
  uint8_t driver_change_private[256];
};
extern tagEvWorkDriverChange evwork_driverchange;

// ---------------------------------------------------------------------------------------------
// 3. Behaviours
// ---------------------------------------------------------------------------------------------

void GamePlCar_Init(void* work);
void GamePlCar_Ctrl(void* work);
void GamePlCar_Disp(void* work);
void GamePlCar_Dest(void* work);
void AdvPlCar_Init(void* work);
void AdvPlCar_Disp(void* work);
void AdvPlCar_Dest(void* work);
void RepPlCar_Init(void* work);
void RepPlCar_Ctrl(void* work);
void RepPlCar_Disp(void* work);
void RepPlCar_Dest(void* work);
void RepPlCarAdvCtrl_Init(void* work);
void RepCarAdvCtrl_Init(void* work);
void RepCarAdvCtrl_Ctrl(void* work);
void RepCarAdvCtrl_Disp(void* work);
void RepCarAdvCtrl_Dest(void* work);
void SelPlCar_Init(void* work);
void SelPlCar_Disp(void* work);
void SelPlCar_Dest(void* work);
void AutoscenePlCar_Init(void* work);
void AutoscenePlCar_Disp(void* work);
void AutoscenePlCar_Dest(void* work);
void LinkPlCar_Init(void* work);
void LinkPlCar_Ctrl(void* work);
void LinkPlCar_Dest(void* work);
void RepVsCar_Init(void* work);
void RepVsCar_Ctrl(void* work);
void RepVsCar_Disp(void* work);
void RepVsCar_Dest(void* work);
void DriverChange_Init(void* work);
void DriverChange_Ctrl(void* work);
void DriverChange_Disp(void* work);
void DriverChange_Dest(void* work);

// ---------------------------------------------------------------------------------------------
// Road queries
// ---------------------------------------------------------------------------------------------

// A road cross-section.
struct CS_ROAD_INFO {
  int32_t first_polygon;
  int32_t last_polygon;
  float centre[3];
  float direction;  // radians
  float normal[3];
  float front_left[3];
  float front_right[3];
  float back_left[3];
  float back_right[3];
  float width;
  float unused[3];
};

// The cross-section at the place's course length in the collision set's own frame (direction and
// normal not written); 1, or 0 when there is none.
int32_t GetLocalCsRoadInfoByCsLen(CS_ROAD_INFO* info, OnRoadPlace* place, int32_t hint);

// Ground under a point. mode 256: the polygon's plane; 512 and 1024: the smoothed surface; other
// values: the height of the polygon's corner 0. pos->y becomes the ground height (-0.1 where
// there is none); the polygon (-1 for none), the road polygon (only for road kinds) and the kind
// mask (1 << kind) go to the outputs given. Answers the collision slot that answered.
int32_t GetYPositionProg(int32_t mode, _D3DVECTOR3* pos, int32_t* poly, int32_t* road_poly, uint32_t* kind_mask);
