// Fixture of the service-page tests over the board layer: the simulated baseboard and JVS chain,
// the test-menu data aggregate filled from the board layer's records and nodes as a host does, and
// frames in the host's order (send, menu tick and drawing, answers).
#pragma once

#include <memory>
#include <string>

#include "libtcl/tcl.h"
#include "platform/input_script.h"
#include "platform/board/jvs_input.h"
#include "testsupport/cabinet_switches.h"
#include "tests/cabinet/cabinet_fixture.h"
#include "tests/libtcl/tcl_driver.h"

class TclHostTest : public CabinetTest {
 protected:
  void SetUp() override {
    CabinetTest::SetUp();
    std::memset(&ArcadeContext, 0, sizeof ArcadeContext);
  }
  void TearDown() override {
    data_.reset();
    CabinetTest::TearDown();
  }

  // The board layer over `boards` simulated I/O boards whose first has `players` players; with a
  // script, the first board is fed from it. Then the aggregate as a host builds it.
  void StartHost(int boards, int players = 2, const std::string& script = "") {
    simJvsBusSetup(boards);
    if (boards > 0) simJvsBusBoard(0)->players = static_cast<uint8_t>(players);
    testsupport::PutSwitches(nullptr, {});  // push switches open
    const int started = ArcadeInit();
    if (boards > 0) {
      ASSERT_EQ(started, 0);
    }
    if (!script.empty()) {
      std::string error;
      ASSERT_TRUE(script_.Parse(script, &error)) << error;
      simJvsInputAttach(simJvsBusBoard(0), &script_);
    }
    FillData();
    // The game has been running when its test mode starts: the nodes have answered.
    for (int i = 0; i < 2; ++i) {
      ArcadeServer();
      ArcadeIdle();
    }
  }

  // Coins dropped into slot 1 through the input script while the game runs, then the test mode
  // (in which the board layer ignores coins).
  void StartWithCoins(int coins) {
    testsupport::SwitchScript s;
    s.Coins(5, 1, coins);
    StartHost(1, 2, s.Text());
    for (int i = 0; i < 20; ++i) {
      ArcadeServer();
      ArcadeIdle();
    }
    ArcadeContext.m_bTestMode = true;
  }

  void FillData() {
    ARCADE_CONTEXT& c = ArcadeContext;
    JVS_NODE& first = c.m_JvsNode[0];
    data_ = std::make_unique<TCL_DATA>(&c.m_Static, &c.m_NetworkType, &c.m_Eth0, &c.m_Eth1,
                                       &c.m_Eth1, &c.m_Credit, &c.m_Backup, &c.m_PushswData.Now,
                                       &first.NodeInfo, &first.Req, &first.Ack);
    TCL_JVS_CONTEXT& jvs = data_->m_JvsContext;
    jvs.m_NodeCount = c.m_JvsNodeCount;
    for (int i = 0; i < c.m_JvsNodeCount && i < kArcadeJvsNodeMax; ++i) {
      jvs.m_NodeInfo[i] = c.m_JvsNode[i].NodeInfo;
      jvs.m_pJvsRequest[i] = &c.m_JvsNode[i].Req;
      jvs.m_pJvsAcknowledge[i] = &c.m_JvsNode[i].Ack;
    }
  }

  // One frame: requests out, the menus ticked with `word` and drawn, answers in. Returns the
  // number of menus left on the stack.
  int Frame(uint32_t word = 0) {
    ArcadeServer();
    const int left = d_.Frame(word);
    ArcadeIdle();
    return left;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  int Press(uint32_t word) {
    Frame(word);
    return Frame(0);
  }

  platform::InputScript script_;
  std::unique_ptr<TCL_DATA> data_;
  tcltest::Driver d_;
};

// A row of the grid without its leading blanks (centred rows).
inline std::string Trimmed(const std::string& row) {
  const size_t at = row.find_first_not_of(' ');
  return at == std::string::npos ? std::string() : row.substr(at);
}
