// Fixture of the JVS tests: the board library over the simulated baseboard with a chain of
// simulated I/O boards, helpers to build requests, run them through the bus and read back what
// went over the wire.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/am.h"
#include "platform/board/jvs_input.h"
#include "platform/board/jvs_simbus.h"
#include "platform/input_script.h"
#include "tests/board/board_fixture.h"

class JvsTest : public BoardTest {
 protected:
  void TearDown() override {
    amJvsExit();
    amLibExit();
    simJvsBusUnplug();
    platform::KeyboardReleaseAll();
    platform::KeyboardTakeCoins(1);
    platform::KeyboardTakeCoins(2);
    BoardTest::TearDown();
  }

  // Starts the library and JVS over `boards` simulated boards; returns amJvsInit's result.
  int StartBus(int boards) {
    simJvsBusSetup(boards);
    EXPECT_EQ(amLibInit(nullptr), 0);
    EXPECT_EQ(amLibIsBasebdAvailable(), 1);
    return amJvsInit();
  }

  // Polls the request's answer until it is no longer pending (at most `maxPolls` times); the
  // number of "not yet" answers seen goes to `pending`.
  static int Poll(const AM_JVS_REQ& req, AM_JVS_ACK& ack, int maxPolls = 1000, int* pending = nullptr) {
    int notYet = 0;
    int r = AM_JVS_STATUS_NOT_YET;
    for (int i = 0; i < maxPolls; ++i) {
      r = amJvsRecvAcknowledge(&req, &ack);
      if (r != AM_JVS_STATUS_NOT_YET) break;
      ++notYet;
    }
    if (pending) *pending = notYet;
    return r;
  }

  static int Exchange(const AM_JVS_REQ& req, AM_JVS_ACK& ack) {
    int r = amJvsSendRequest(&req);
    if (r != AM_JVS_STATUS_OK) return r;
    return Poll(req, ack);
  }

  // The bytes the baseboard was last handed for the bus (the escaped request in shared memory).
  static std::vector<uint8_t> LastWire() {
    const auto& log = simBbCommandLog();
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->code != 0x220) continue;
      uint32_t adr = it->prm[0] >= kSimBbShmBase ? it->prm[0] - kSimBbShmBase : it->prm[0];
      const uint8_t* p = simBbShm() + adr;
      return std::vector<uint8_t>(p, p + it->prm[1]);
    }
    return {};
  }

  static std::vector<uint8_t> Packet(const AM_JVS_REQ& req) {
    return std::vector<uint8_t>(req.Packet, req.Packet + req.PacketLen);
  }
};
