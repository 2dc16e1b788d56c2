// The cabinet's switch and volume service over simulated JVS I/O boards, for tests that reach the
// game through its controls: the board layer started on a fresh board root, frames in the game
// loop's order, and controls put on the first board as the game's volumes will read them.
#pragma once

#include <cstdint>

#include "platform/board/jvs_ioboard.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

// Ends the board library and switches the simulated board off; stored memories stay in their
// files.
void SimBoardPowerOff();

// One frame of the loop's board steps: switch service, coin check, send, (game), answers.
void CabinetIoFrame();
// Inputs set on a board reach the switch word and the volumes two frames later (the board's
// answer, then the switch service).
void CabinetIoSettle();

class CabinetIo {
 public:
  CabinetIo() = default;
  ~CabinetIo();
  CabinetIo(const CabinetIo&) = delete;
  CabinetIo& operator=(const CabinetIo&) = delete;

  // The board layer over `boards` simulated boards with default settings; false when it does not
  // start. With `learn_pedals` the pedals are first pressed through their whole travel for
  // SetControls; without, the pedal calibration is left as a fresh cabinet has it (for an input
  // script, whose pedal travel the calibration learns as the game reads it).
  bool Start(int boards = 1, bool learn_pedals = true);
  void Stop();
  SIM_JVS_BOARD* board() const { return board_; }

  // Puts accelerator and brake (0..255), steering (-127..127) and switch bits (SW_*) on the first
  // board. Steering reads back exactly (GetVolume(8)); the pedals read back as the nearest value
  // the calibrated cabinet reports (GetVolume(9), (10)): 0 and 255 exactly, steps of a few
  // between.
  void SetControls(int32_t accel, int32_t brake, int32_t steer, uint32_t switches = 0);

 private:
  static int Nearest(const int32_t (&table)[256], int32_t value);

  int32_t accel_[256] = {};  // volume read for each raw value; -1 not reachable
  int32_t brake_[256] = {};
  BoardRoot root_;
  SIM_JVS_BOARD* board_ = nullptr;
  bool started_ = false;
};

}  // namespace testsupport
