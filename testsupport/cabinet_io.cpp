// The cabinet's switch and volume service over simulated boards (see testsupport/cabinet_io.h).
#include "testsupport/cabinet_io.h"

#include <cstring>

#include "board/am.h"
#include "board/bc.h"
#include "cabinet/arcade.h"
#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/io.h"
#include "platform/board/jvs_input.h"
#include "platform/board/jvs_simbus.h"
#include "platform/board/sim_baseboard.h"
#include "platform/board/sim_chipset.h"
#include "platform/board/sim_eeprom.h"
#include "platform/board/sim_os.h"
#include "platform/board/sim_storage.h"
#include "platform/input_script.h"
#include "race/race.h"

namespace testsupport {

// The libraries are closed before the simulated devices under them are reset. Start and Stop both
// come through here, so each run begins from the same state.
void SimBoardPowerOff() {
  amEepromExit();
  bcLibExit();
  bcShmExit();
  simBbReset();
  simEepromReset();
  simChipsetReset();
  simOsReset();
  simStorageSetFailure(0);
}

void CabinetIoFrame() {
  ReadIO();
  CheckCredit();
  ArcadeServer();
  ArcadeIdle();
}

// The first pass ends by taking in the board's answer, and ReadIO at the top of the second hands
// it on. After a single pass the old input would still be read.
void CabinetIoSettle() {
  CabinetIoFrame();
  CabinetIoFrame();
}

CabinetIo::~CabinetIo() { Stop(); }

bool CabinetIo::Start(int boards, bool learn_pedals) {
  Stop();
  SimBoardPowerOff();
  bcSetCommandTimeoutMs(300);
  bcSetCommandSleepMs(0);
  // Set before the steps that can fail, so that Stop, also when called by the destructor, undoes a
  // start that got only part of the way.
  started_ = true;
  std::memset(static_cast<void*>(&ArcadeContext), 0, sizeof ArcadeContext);
  init_game_assign_data();
  SetConfigWork();
  setErrorCode(0, 0);
  simJvsBusSetup(boards);
  if (ArcadeInit() != 0) return false;
  InitIO();
  board_ = simJvsBusBoard(0);
  if (!board_) return false;
  if (!learn_pedals) {
    simJvsInputApply(board_, platform::InputFrame{});
    return true;
  }
  // The pedals' calibration widens with use: press both through their whole travel once, as a
  // player would on the first run. They then read back coarser than 0..255 (the calibration's
  // margins): learn which raw value gives which volume, so that SetControls puts the nearest one.
  for (int raw : {255, 0}) {
    // The raw value goes in the high byte of the 16-bit channel: 255 becomes 0xFF00.
    board_->analog[1] = board_->analog[2] = static_cast<uint16_t>(raw << 8);
    CabinetIoSettle();
  }
  // This sweep has to follow the full press above. If the calibration were still widening, entries
  // stored early would no longer match what the same raw value gives later.
  for (int raw = 0; raw < 256; ++raw) {
    board_->analog[1] = board_->analog[2] = static_cast<uint16_t>(raw << 8);
    CabinetIoSettle();
    accel_[raw] = GetVolume(9);
    brake_[raw] = GetVolume(10);
  }
  board_->analog[1] = board_->analog[2] = 0;
  CabinetIoSettle();
  return true;
}

// Does nothing when not started, so repeated calls are harmless. The command timeout and sleep
// that Start shortened are set to 10000 and 300 ms again.
void CabinetIo::Stop() {
  if (!started_) return;
  ArcadeExit();
  amBackupExit();
  amCreditExit();
  simJvsBusUnplug();
  SimBoardPowerOff();
  bcSetCommandTimeoutMs(10000);
  bcSetCommandSleepMs(300);
  board_ = nullptr;
  started_ = false;
}

// The pedals need a Start that learned them: in tables still all zero every entry ties, and
// Nearest answers raw 0. Call CabinetIoSettle afterwards before reading the values back.
void CabinetIo::SetControls(int32_t accel, int32_t brake, int32_t steer, uint32_t switches) {
  if (!board_) return;
  platform::InputFrame in;
  in.switches = switches;
  in.volume[0] = steer;
  simJvsInputApply(board_, in);
  // Written after simJvsInputApply, so that the learned raw values are the ones left on the pedal
  // channels.
  board_->analog[1] = static_cast<uint16_t>(Nearest(accel_, accel) << 8);
  board_->analog[2] = static_cast<uint16_t>(Nearest(brake_, brake) << 8);
}

int CabinetIo::Nearest(const int32_t (&table)[256], int32_t value) {
  int best = 0;
  int32_t best_diff = 1 << 30;
  for (int raw = 0; raw < 256; ++raw) {
    if (table[raw] < 0) continue;
    const int32_t diff = table[raw] > value ? table[raw] - value : value - table[raw];
    // The strict comparison gives ties to the lowest raw value: if raw 90 to 92 read 100 and 93 to
    // 95 read 104, asking for 102 returns 90.
    if (diff < best_diff) {
      best = raw;
      best_diff = diff;
    }
  }
  return best;
}

}  // namespace testsupport
