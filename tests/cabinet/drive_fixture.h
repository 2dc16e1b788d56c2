// Fixture of the drive-board tests: the board layer over one simulated I/O board (the steering
// wheels), both serial ports on pseudo-terminals the test makes, the simulated drive boards on
// port 0's far end stepped by the test, modes that do nothing but be current, and the event system
// with only the CABINET task doing anything.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cabinet/drive.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "platform/board/sim_drive_board.h"
#include "race/race.h"
#include "race/testing.h"
#include "tests/cabinet/cabinet_io_fixture.h"
#include "testsupport/serial_ports.h"


class DriveTest : public CabinetIoTest {
 protected:
  void SetUp() override {
    CabinetIoTest::SetUp();
    StartIo();
    std::string said;
    ASSERT_TRUE(ports_.Open(2, &said));
    simDriveInit(&drive_, ports_.TakeFar(0));
    drive_.record = true;
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_[m] = SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))});
    for (EvFuncID f : {32, 49, 51, 70, 71, 72}) funcs_.push_back({f, SetEvFuncTableForTest(f, EVFUNC_TBL{})});
    ResetAdvOthersForTest();
    InitModeControl();
    ModeControl();
    InitEventControl();
    std::memset(static_cast<void*>(Car()), 0, sizeof(tagEVWORK_CAR));
    SetWheel(128);
    Settle();
  }
  void TearDown() override {
    ports_.Close();
    simDriveClose(&drive_);
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[m]);
    for (const auto& f : funcs_) SetEvFuncTableForTest(f.first, f.second);
    px2_config.CabinetType = 1;
    CabinetCtrl_InitWork();
    ResetAdvOthersForTest();
    CabinetIoTest::TearDown();
  }

  // The cabinet's settings, then its drive-board work, as the start-up does.
  void Boot(int32_t type, int32_t power0 = 1, int32_t power1 = 1) {
    px2_config.CabinetType = type;
    px2_config.MotorPower[0] = power0;
    px2_config.MotorPower[1] = power1;
    CabinetCtrl_InitWork();
  }
  // The raw steering value of driver side `side`'s wheel (it reaches the game two frames later).
  void SetWheel(int32_t raw, int side = 0) { board_->analog[side * 4] = uint16_t(raw << 8); }

  // One frame in the game's order: switches and volumes, SYSTEM's start-up step until it is done
  // (then the event pass), serial receive, the drive board's service. The boards answer what
  // the frame's step wrote and, again, what the service wrote at the end of the frame.
  void Frame() {
    IoFrame();
    if (!ready_) ready_ = CabinetCtrl_InitDriver() == 1;
    else EventControl();
    const size_t before = drive_.packets.size();
    if (serve_) simDriveStep(&drive_);
    immediate_.push_back(int(drive_.packets.size() - before));
    hardcomRecChk();
    CabinetCtrlMIDI_Server();
    const size_t mid = drive_.packets.size();
    if (serve_) simDriveStep(&drive_);
    flushed_.push_back(int(drive_.packets.size() - mid));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Frames until `done` holds; false after `limit`.
  template <typename F>
  bool RunUntil(F done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  bool RunStartUp(int limit = 400) { return RunUntil([this] { return ready_; }, limit); }
  bool RunDownload() { return RunUntil([] { return CabinetCtrl_IsCheckEnd() != 0; }, 400); }
  // Makes `mode` current (its handlers do nothing).
  static void EnterMode(MainMode mode) {
    RequestMode(mode);
    ModeControl();
  }

  // Packets the boards took since `from`, as text.
  std::vector<std::string> PacketsFrom(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < drive_.packets.size(); ++i) out.push_back(testsupport::HexBytes(drive_.packets[i]));
    return out;
  }
  size_t Taken() const { return drive_.packets.size(); }
  static tagEVWORK_CAR* Car() { return static_cast<tagEVWORK_CAR*>(GetEventWork(9)); }

  SIM_DRIVE_BOARD drive_;
  bool ready_ = false;
  bool serve_ = true;
  std::vector<int> immediate_, flushed_;  // packets written by each frame's step and service
  testsupport::SerialPorts ports_;
  MODE_TBL modes_[MODE_COUNT];
  std::vector<std::pair<EvFuncID, EVFUNC_TBL>> funcs_;
};
