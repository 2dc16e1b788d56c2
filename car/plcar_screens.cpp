// The player-type cars of the other screens: the attract demo's car (driven by the traffic logic),
// the car on the selection screen, the car of the ending and scripted scenes, and the mirror of a
// linked cabinet's player car.
#include <cmath>
#include <cstring>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/drive_util.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "select/select.h"
#include "traffic/traffic.h"

namespace {

constexpr float kPlayerNearDist = 10000.0f;

// The pose and flags that the selection-screen car and the attract car share: in the attract
// steps that show a car on the road it stands ahead of the camera (beside the middle on stages other
// than the first), elsewhere at the origin; a racer driven by this cabinet, taking part in no car
// collision.
void ShowCarPose(tagEVWORK_CAR* car) {
  const int32_t step = GetAdvMode();
  if (GetCurrentMode() == MODE_ADVERTISE && step >= 2 && step <= 4) {
    car->pos[0] = GetAdvStage() != 0 ? 2.0f : 0.0f;
    car->pos[1] = 0.0f;
    car->pos[2] = -8.0f;
  } else {
    car->pos[0] = car->pos[1] = car->pos[2] = 0.0f;
  }
  car->near_dist = kPlayerNearDist;
  car->flags = uint8_t((car->flags & ~(kCarRemote | kCarGhost)) | kCarPlayer | kCarRacer | kCarInView);
  car->traffic_bytes[kTrafficByteDrawOrder] = 0xFF;
  car->travel_yaw = 0;
  car->slip_yaw = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The attract demo (Ctrl by the traffic logic)
// ---------------------------------------------------------------------------------------------

void AdvPlCar_Init(void* work) {
  auto* car = static_cast<tagEVWORK_CAR*>(work);
  // The demo scene may have posed the car and turned its wheels before the car is opened.
  float ofs[3], ang[3];
  std::memcpy(ofs, car->crash_ofs, sizeof ofs);
  std::memcpy(ang, car->crash_ang, sizeof ang);
  const int16_t steer[2] = {car_work.tyres[0].steer, car_work.tyres[1].steer};
  GamePlCar_Init(car);
  othcarInitializeCommonWork(car);
  std::memcpy(car->crash_ofs, ofs, sizeof ofs);
  std::memcpy(car->crash_ang, ang, sizeof ang);
  car_work.tyres[0].steer = steer[0];
  car_work.tyres[1].steer = steer[1];
  car->place.road = 0;
  car->place.lane = 3;
  ShowCarPose(car);
  car->pitch = car->yaw = car->roll = 0;
  std::memcpy(car->disp_pos, car->pos, sizeof car->disp_pos);
}

void AdvPlCar_Disp(void* work) { DispPlCar(static_cast<tagEVWORK_CAR*>(work)); }

void AdvPlCar_Dest(void* work) { GamePlCar_Dest(work); }

// ---------------------------------------------------------------------------------------------
// The selection screen (Ctrl by the traffic logic)
// ---------------------------------------------------------------------------------------------

void SelPlCar_Init(void* work) {
  auto* car = static_cast<tagEVWORK_CAR*>(work);
  CommonPlCarInit(car);
  CtrlLightInGame();
  PlCarPhWorkInit(car, &car_work);
  CalcGroundColiFaceInit(car, &car_work);
  car->transmission = evwork_sel.mission == 1 ? 1 : 0;
  car->driver = evwork_sel.main_driver;
  car->two_drivers = evwork_sel.driver_count == 1 ? 1 : 0;
  car->old_speed = car->speed = 0.0f;
  InitCarCollision(car);
  InitPlCarShadow(car);
  InitPlCarEnvMapForSelector(car);
  SetOldParamBuffer(car);
  othcarInitializeCommonWork(car);
  car->place.road = 1;
  car->place.lane = 3;
  ShowCarPose(car);
  car->disp_offset = 0.0f;
  car->pitch = 0;
  car->yaw = -31500;
  car->roll = 0;
  car->travel_yaw = 34036;
  std::memcpy(car->disp_pos, car->pos, sizeof car->disp_pos);
  car->place.stage = 14;
}

void SelPlCar_Disp(void* work) {
  DispSelCar(static_cast<tagEVWORK_CAR*>(work));
}

void SelPlCar_Dest(void* work) { GamePlCar_Dest(work); }

// ---------------------------------------------------------------------------------------------
// Ending and scripted scenes (no Ctrl: the scene writes the car's matrices)
// ---------------------------------------------------------------------------------------------

void AutoscenePlCar_Init(void* work) {
  auto* car = static_cast<tagEVWORK_CAR*>(work);
  car->kind = int8_t(GetEndingCarKind());
  car->colour = uint8_t(GetEndingCarColor());
  car->door_angle[0] = car->door_angle[1] = 0;
  car->travel_yaw = 0;
  car->slip_yaw = 0;
  car->pos[0] = car->pos[1] = car->pos[2] = 0.0f;
  car->speed = 0.0f;
  car->pitch = car->yaw = car->roll = 0;
  car->flags = uint8_t((car->flags & ~(kCarRemote | kCarGhost)) | kCarPlayer);
  car->vib_amp = 0.01f;
  mxGetUnitMatrix(&car->disp_matrix);
  mxGetUnitMatrix(&car->vibrate_matrix);
  InitCarCollision(car);
  InitPlCarShadow(car);
  InitPlCarEnvMap(car);
}

void AutoscenePlCar_Disp(void* work) {
  DispAsCar(static_cast<tagEVWORK_CAR*>(work));
}

void AutoscenePlCar_Dest(void* work) { GamePlCar_Dest(work); }

// ---------------------------------------------------------------------------------------------
// A linked cabinet's car
// ---------------------------------------------------------------------------------------------

void LinkPlCar_Init(void* work) {
  auto* car = static_cast<tagEVWORK_CAR*>(work);
  CommonPlCarInit(car);
  InitCarCollision(car);
  car->lead_target = car->lead_time = 1.5f;
  std::memcpy(car->pos, PlCarStartPosition(car), sizeof car->pos);
  std::memcpy(car->disp_pos, car->pos, sizeof car->disp_pos);
}

void LinkPlCar_Ctrl(void* work) {
  auto* car = static_cast<tagEVWORK_CAR*>(work);
  // 1.
  std::memcpy(car->old_pos, car->pos, sizeof car->old_pos);
  car->old_pitch = car->pitch;
  car->old_yaw = car->yaw;
  car->old_roll = car->roll;
  car->old_place = car->place;
  float kept_ofs[3];
  std::memcpy(kept_ofs, car->crash_ofs, sizeof kept_ofs);
  // 2. The peer's place indexes the road slots and the stage tables: one out of range keeps the
  // last good place.
  ReceiveEntryCarData(car);
  if (car->place.road > 3 || car->place.stage > 15) car->place = car->old_place;
  // 3.
  _D3DVECTOR3 back{-car->move[0], -car->move[1], -car->move[2]};
  car->speed = drive::Length(back);
  car->kmh = int32_t(car->speed * 216.72f);
  _D3DVECTOR3 ang;
  VectorToAngleYXZ(&ang, &back);
  car->vel_pitch = int16_t(drive::Units(ang.x));
  car->vel_yaw = int16_t(drive::Units(ang.y));
  car->vel_roll = int16_t(drive::Units(ang.z));
  // 4.
  if (car->coli_flags & (kCarColiScripted >> 16)) {
    // The scene's offset is followed at most at the car's own speed, slowed as the car turns.
    const _D3DVECTOR3 to{car->crash_ofs[0] - kept_ofs[0], car->crash_ofs[1] - kept_ofs[1],
                         car->crash_ofs[2] - kept_ofs[2]};
    const float dist = drive::Length(to);
    const float step = std::fmax(std::fmin(car->speed, dist) * std::cos(car->crash_ang[1]), 0.0f);
    for (int i = 0; i < 3; ++i)
      car->crash_ofs[i] = kept_ofs[i] + (dist > 0.0f ? (i == 0 ? to.x : i == 1 ? to.y : to.z) / dist * step : 0.0f);
    _D3DMATRIX m = *GetBranchDispMatrix();
    _D3DVECTOR3 a;
    SolveMatrixYXZ(&a, &m);
    car->pitch = int16_t(drive::Units(a.x));
    car->yaw = int16_t(drive::Units(a.y));
    car->roll = int16_t(drive::Units(a.z));
  } else {
    ExpectFuturePos(car);
    CalcCrushMotion(car);
  }
  // 5.
  CalcDispMatrix(car);
  CalcVibrateMatrix(car);
  SetOldParamBuffer(car);
}

void LinkPlCar_Dest(void*) {}
