// The car records: the player car's physics work, CarInit's defaults and the condition word.
#include <cstring>

#include "car/car.h"
#include "core/event.h"

tagCAR_WORK car_work;

tagTIRE_WORK::tagTIRE_WORK() {
  mount = fwd = side = vel_dir = vel_side = normal = _D3DVECTOR3{0, 0, 0};
  drive_vec = side_vec = offroad_vec = side_fix_vec = _D3DVECTOR3{0, 0, 0};
}

tagCAR_WORK::tagCAR_WORK() {
  cg = pre_force = pre_torque = _D3DVECTOR3{0, 0, 0};
  for (int i = 0; i < 4; ++i) tyre[i] = &tyres[i];
}

void CarInit(tagEVWORK_CAR* car) {
  std::memset(static_cast<void*>(car), 0, sizeof(*car));
  car->car_id2 = kEventNone;
  car->target_car2 = kEventNone;
  car->handi_speed = car->handi_drive = car->handi_turn = 1.0f;
  car->near_dist = 10000.0f;
  // Player cars always pass the car collision's entry test.
  car->traffic_bytes[kTrafficByteDrawOrder] = 0xFF;
  car->branch_flags = 2;  // fork not decided
}

CarCondFlag GetCarCondFlag(const tagEVWORK_CAR* car) {
  return car->flags | car->light_flags << 8 | car->coli_flags << 16 |
         static_cast<CarCondFlag>(car->branch_flags) << 24;
}

void SetCarCondFlag(tagEVWORK_CAR* car, CarCondFlag word) {
  car->flags = word & 0xFF;
  car->light_flags = word >> 8 & 0xFF;
  car->coli_flags = word >> 16 & 0xFF;
  car->branch_flags = word >> 24 & 0xFF;
}
