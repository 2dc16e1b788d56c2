// Fixture of the motion-unit tests: the board layer over one simulated I/O board (the pedals),
// serial port 1 on a pseudo-terminal whose far end the simulated unit serves, stepped by the test,
// modes that do nothing but be current, and the player's car work cleared.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cabinet/hardacu.h"
#include "cabinet/testing.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "course/petty_autoscene.h"
#include "course/testing.h"
#include "platform/board/sim_actuator.h"
#include "race/race.h"
#include "tests/cabinet/cabinet_io_fixture.h"
#include "testsupport/game_reset.h"
#include "testsupport/serial_ports.h"


class AcuTest : public CabinetIoTest {
 protected:
  void SetUp() override {
    CabinetIoTest::SetUp();
    StartIo();
    testsupport::ResetGameForTest();
    std::string said;
    ASSERT_TRUE(ports_.Open(2, &said));
    close(ports_.TakeFar(0));
    simAcuInit(&unit_, ports_.TakeFar(1));
    unit_.record = true;
    ready_ = false;
    serve_ = true;
    seen_sent_ = 0;
    unit_.initFrames = 2;
    unit_.towers = 0;
    unit_.motionStop = 0;
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_[m] = SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))});
    InitModeControl();
    ModeControl();
    InitEventControl();
    std::memset(static_cast<void*>(Car()), 0, sizeof(tagEVWORK_CAR));
    SetPettyAutoSceneForTest(-1, 0);
    Settle();
  }
  void TearDown() override {
    ports_.Close();
    simAcuClose(&unit_);
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[m]);
    SetPettyAutoSceneForTest(-1, 0);
    px2_config.CabinetType = 1;
    px2_config.OperationType = 0;
    hardacuResetForTest();
    testsupport::ResetGameForTest();
    CabinetIoTest::TearDown();
  }

  // The cabinet's settings, then the unit's start-up record, as the game's start-up does.
  void Boot(int32_t type, int32_t operation = 0) {
    px2_config.CabinetType = type;
    px2_config.OperationType = operation;
    hardacuInit();
  }

  static bool Readable(int fd, int ms) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
  }

  // One frame in the game's order: switches and volumes, SYSTEM's start-up step until it is done,
  // the unit answering what came in, serial receive, the exchange.
  void Frame() {
    IoFrame();
    if (!ready_) ready_ = hardacuIsInitEnd() == 1;
    if (serve_) {
      // What the game wrote last frame reaches the far end, and the answer the near end, before
      // they are read.
      if (acu.sent_frames != seen_sent_) Readable(unit_.fd, 200);
      seen_sent_ = acu.sent_frames;
      const uint32_t before = unit_.frameCount;
      const bool held = !unit_.held.empty();
      simAcuStep(&unit_);
      if ((unit_.frameCount != before && !(unit_.faults & SIM_ACU_FAULT_SILENT)) || held)
        Readable(scom_ctrl.fd[1], 200);
    }
    hardcomRecChk();
    hardacuMain();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  template <typename F>
  bool RunUntil(F done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  bool RunStartUp(int limit = 100) { return RunUntil([this] { return ready_; }, limit); }
  static void EnterMode(MainMode mode) {
    RequestMode(mode);
    ModeControl();
  }
  // Frames the unit took since `from`, as text.
  std::vector<std::string> FramesFrom(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < unit_.frames.size(); ++i) out.push_back(testsupport::HexBytes(unit_.frames[i]));
    return out;
  }
  size_t Taken() const { return unit_.frames.size(); }
  const std::vector<uint8_t>& Last() const { return unit_.frames.back(); }
  // The next frame the game sends from now on, once the unit took it (empty when none came).
  std::vector<uint8_t> NextFrame(int limit = 80) {
    const size_t n = acu.sent_frames;
    RunUntil([&] { return Taken() > n; }, limit);
    return Taken() > n ? unit_.frames[n] : std::vector<uint8_t>{};
  }
  // Writes bytes as the unit would, outside its answers.
  void Inject(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(write(unit_.fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    Readable(scom_ctrl.fd[1], 200);
  }
  static tagEVWORK_CAR* Car() { return static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01)); }

  SIM_ACU_UNIT unit_;
  bool ready_ = false;
  bool serve_ = true;
  uint32_t seen_sent_ = 0;
  testsupport::SerialPorts ports_;
  MODE_TBL modes_[MODE_COUNT];
};
