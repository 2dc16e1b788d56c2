// A player car on a fixture road, stepped one frame at a time through the drivetrain, the drift
// model and the assists, with its controls coming through the cabinet's volumes and switches from
// a simulated I/O board.
//
// The rig stands in for the car's own frame and body step, which live elsewhere: it sets the car
// up (specification, shift speeds, static loads, mounts, ground face, tyres on the ground), reads
// the controls, runs the steps in the order the car's frame runs them, applies the tyre forces to
// the body with a plain integration that keeps the body level on the road, and finds the road
// place, the ground kinds and the road offsets again. It is test support only: no suspension, no
// air drag, no walls.
//
// With RigBody::kFull the rig instead sets the car up as the race does (the car's own set-up and
// physics work) and each frame runs the car's own race frame, body step, suspension, walls and
// all.
#pragma once

#include <cstdint>
#include <string>

#include "car/car.h"
#include "car/car_work.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/coli_writer.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

enum class RigBody { kLevel, kFull };

// What a car on a fixture road needs around it, shared by the rig and the race harness: file
// system rooted at `dir`, the heap, the file loader and the matrix stack; `road` written into `dir`
// as data/`file` and loaded into collision slot 0. False (`why` says what) when the road does not
// load.
void StartRoadServices(const TempDir& dir);
bool LoadRoadSlot0(const TempDir& dir, const ColiSetDesc& road, const char* file, std::string* why);
// Undoes both, and leaves the physics work as the program starts it.
void StopRoadServices();

class CarRig {
 public:
  CarRig();
  ~CarRig();
  CarRig(const CarRig&) = delete;
  CarRig& operator=(const CarRig&) = delete;

  // Starts the board layer, loads the road into collision slot 0 and puts a standing car of the
  // kind (its single-cabinet common specification) on course length `cslen`, facing along the
  // road at its centre. transmission 0 automatic, 1 manual. False (see why()) when any of it fails.
  bool Start(const ColiSetDesc& road, int32_t kind, int32_t transmission, int32_t cslen = 2,
             RigBody body = RigBody::kLevel);
  void Stop();
  const std::string& why() const { return why_; }

  // Puts the controls on the board and runs the I/O frames until the game reads them (the car
  // does not move meanwhile). Volumes as GetVolume answers them: accelerator and brake 0..255,
  // steering -127..127; switches SW_*.
  void Controls(int32_t accel, int32_t brake, int32_t steer, uint32_t switches = 0);
  // One frame: the I/O frame, then the car.
  void Frame();
  void Frames(int n);
  // The car's part of a frame alone (the controls as they stand).
  void Step();
  // The controls of this frame into the car record, as the car's frame reads them.
  void ReadControls();
  // Sets the body moving straight along its heading at `speed` units a frame, the wheels rolling.
  void SetSpeed(float speed);

  tagEVWORK_CAR& car() { return *car_; }
  tagCAR_WORK& work();

 private:
  bool StartFull(const ColiSetDesc& road, int32_t kind, int32_t transmission, int32_t cslen);
  // The road's cross-section at a course length of the course road; false (see why()) when none.
  bool CrossSection(int32_t cslen, OnRoadPlace* place, CS_ROAD_INFO* info);
  void Place();
  void Move();

  TempDir dir_;
  CabinetIo io_;
  tagEVWORK_CAR* car_;
  std::string why_;
  bool started_ = false;
  RigBody body_ = RigBody::kLevel;
};

}  // namespace testsupport
