// Test-double cars: records in the car slots (events 10 to 32, and 9 for a stand-in player's car)
// held at chosen poses and moves, for the car-against-car pass and the headless race.
//
// A double runs in its slot with a behaviour of its own: "still" (nothing moves it; the test moves
// it with Move) or "rolling" (its Ctrl moves it on by `move` each frame, as traffic would, before
// the traffic manager's pass). Attach swaps those two behaviours into the event table and Detach
// closes the slots it opened and puts the table back.
//
// Example:
//   CarDoubles d;
//   d.Attach(false);
//   d.Put(1, 13, 0.0f, -40.0f, 0, 0.0f);      // a standing saloon in slot 1 (event 10)
//   d.Move();
//   ColiCar_CheckPl2Oth();
//   d.Detach();
#pragma once

#include <cstdint>
#include <vector>

#include "car/car_work.h"
#include "core/event.h"

namespace testsupport {

class CarDoubles {
 public:
  CarDoubles() = default;
  ~CarDoubles();
  CarDoubles(const CarDoubles&) = delete;
  CarDoubles& operator=(const CarDoubles&) = delete;

  void Attach(bool rolling);
  void Detach();

  // A car of `kind` in slot `slot` (0 the player's car, flags bit 0 set) at (x, ground, z), facing
  // along `yaw` (0 toward -z, 16384 toward -x), moving at kmh along its heading (negative: backwards),
  // its previous position one move back, on course length `cslen` of the course road. Opens the
  // slot when it does not run yet. Cars of two boxes get their second section behind the first.
  tagEVWORK_CAR& Put(int slot, int kind, float x, float z, int16_t yaw, float kmh, int16_t cslen = 10);
  // Every double one move on (previous position and angles kept).
  void Move();
  // Slot 391 (the area task) running with a behaviour that does nothing, or closed.
  void AreaTask(bool on);

  // 1 when a corner of b's first box lies inside a's first box (seen from above) by more than
  // `margin`.
  static bool CornerInside(const tagEVWORK_CAR& a, const tagEVWORK_CAR& b, float margin = 1e-3f);

 private:
  bool attached_ = false;
  bool rolling_ = false;
  EVFUNC_TBL saved_[2];
  std::vector<EventID> opened_;
};

}  // namespace testsupport
