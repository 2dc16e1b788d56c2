// The network-setting page over the simulated EEPROM and board OS: what entering shows, the DHCP
// client polled while it works, and what leaving applies and stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "board/am.h"
#include "board/bc.h"
#include "debug/tcl_network_setting.h"
#include "libtcl/tcl.h"
#include "platform/board/sim_baseboard.h"
#include "platform/board/sim_chipset.h"
#include "platform/board/sim_eeprom.h"
#include "platform/board/sim_os.h"
#include "platform/board_root.h"
#include "testsupport/board_network.h"
#include "testsupport/temp_dir.h"
#include "tests/board/board_fixture.h"
#include "tests/libtcl/tcl_driver.h"

namespace {

using testsupport::Ipv4;

// Drives the network-setting page with simulated button presses and checks it from outside: the
// text grid for what is shown, the board OS log for the commands run, and the EEPROM record for
// what was stored. A test usually calls Open to put a record in the EEPROM and load it into the
// aggregate, then Enter, some presses, and Leave, which returns what the page printed. Open has to
// come before Enter, because the page takes its settings from the aggregate. Tests that skip Open
// run the page with no aggregate at all.
class NetPage : public BoardTest {
 protected:
  // Undoes Open in reverse order, the aggregate before the backup layer it was loaded through. It
  // also runs after tests that never called Open, where data_ is null and the reset does nothing.
  void TearDown() override {
    data_.reset();
    amBackupExit();
    BoardTest::TearDown();
  }
  // The stored record in the EEPROM, the board opened and the aggregate holding its eth0 copy.
  void Open(const AM_SYSDATAwH_NETWORK& stored) {
    testsupport::WriteEth0Record(stored);
    ASSERT_TRUE(platform::MakeDirs(root_.Path("/etc")));  // the board's resolver lives there
    ASSERT_EQ(bcLibInit(), BC_TRUE);
    ASSERT_EQ(amEepromInit(), 0);
    ASSERT_EQ(amBackupInit(), 0);
    data_ = std::make_unique<TCL_DATA>(nullptr, nullptr, &eth0_, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(data_->m_NetworkConfigMain.Load(), 0);
    // Loading may log commands of its own; clearing here leaves only what the page causes for
    // Count and Logged to find.
    simOsClearLog();
  }
  void Enter() {
    d_.test.AddMenu(&page_);
    d_.Frame(0);
  }
  // TEST on EXIT (where the cursor stands) and the frame that removes the page.
  std::string Leave() {
    CursorTo(8);
    // Capture starts after the cursor has moved, so the returned text holds only what the EXIT
    // press and its frame print.
    testing::internal::CaptureStdout();
    d_.Press(tcltest::kTest);
    return testing::internal::GetCapturedStdout();
  }
  const testsupport::TclGrid::Line* LineHolding(const std::string& s) const { return d_.grid.Find(s); }
  // Matches from the start of a log line, so "pgrep" counts every such command whatever its
  // arguments. Logged, in contrast, needs the whole line to be equal.
  static int Count(const std::string& prefix) {
    const auto& log = simOsLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  static bool Logged(const std::string& line) {
    const auto& log = simOsLog();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  // Presses service until the menu cursor stands on row `index`.
  void CursorTo(int index) {
    // Twenty presses are two rounds of the ten rows, so a row the cursor cannot reach, such as a
    // grey one, ends in a failed assertion and not an endless loop.
    for (int i = 0; i < 20 && page_.GetCursor() != index; ++i) d_.Press(tcltest::kService);
    ASSERT_EQ(page_.GetCursor(), index);
  }

  // Declared before data_, which is given its address: members are destroyed in reverse order, so
  // the record outlives the aggregate.
  AM_SYSDATAwH_NETWORK eth0_{};
  std::unique_ptr<TCL_DATA> data_;
  TCL_NETWORK_SETTING_MAIN_MENU page_;
  // Declared after page_ so that it is destroyed first, while the page it was handed still exists.
  tcltest::Driver d_;
};

const AM_SYSDATAwH_NETWORK kFixed = testsupport::Eth0Fixed("192.168.1.20", "255.255.255.0", "192.168.1.1",
                                                           "192.168.1.2", "192.168.1.3");

TEST_F(NetPage, BuiltWithItsRowsInOrderAndTheCursorOnExit) {
  EXPECT_EQ(page_.GetItemCount(), 10);
  EXPECT_EQ(page_.tclc_Dhcp, 2);
  EXPECT_EQ(page_.GetCursor(), 8) << "EXIT";
  EXPECT_EQ(NetSettingData.GetItemCount(), 10);
  EXPECT_EQ(NetSettingData.m_DhcpStatus, 0);
}

TEST_F(NetPage, EnteringWithDhcpStoredShowsEnableGreyDashesAndTheMacAddress) {
  // The record holds a real address, so the dashes must come from the DHCP flag; a zero address
  // would print as 0.  0.  0.  0.
  Open(testsupport::Eth0Dhcp("10.1.2.3", "255.0.0.0"));
  testsupport::SimNoDhcpClient();
  Enter();
  const std::string screen = d_.grid.Screen();
  ASSERT_NE(LineHolding("DHCP           ENABLE"), nullptr) << screen;
  ASSERT_NE(LineHolding("MAC ADDRESS      02:00:5A:00:00:01"), nullptr) << screen;
  int dashes = 0;
  for (const auto& l : d_.grid.Lines())
    if (l.text.find("---.---.---.---") != std::string::npos) {
      ++dashes;
      EXPECT_EQ(l.color, TCL_COLOR_GREY);
    }
  EXPECT_EQ(dashes, 5) << screen;
  EXPECT_EQ(page_.GetCursor(), 8);
  EXPECT_EQ(page_.m_DhcpStatus, 3) << "no client";
  EXPECT_TRUE(Logged("ifconfig eth0"));
  // The cursor skips the five grey rows: from EXIT it comes round to the DHCP row.
  d_.Press(tcltest::kService);
  EXPECT_EQ(page_.GetCursor(), 2);
}

TEST_F(NetPage, WaitingClientIsAskedOncePerFrameUntilItAnswers) {
  Open(testsupport::Eth0Dhcp());
  // The pid file appears at the fifth status query: entering asks once, and so does every
  // rendered frame, the entering frame included.
  testsupport::SimDhcpClient(5, "172.16.0.9", "255.255.0.0", "172.16.0.1", "172.16.0.2");
  Enter();
  EXPECT_EQ(page_.m_DhcpStatus, 2);
  EXPECT_EQ(Count("pgrep"), 2);
  int frames = 0;
  // The limit of ten frames turns a client that never answers into a failed check instead of a
  // hang.
  while (page_.m_DhcpStatus == 2 && frames < 10) {
    const int before = Count("pgrep");
    d_.Frame(0);
    ++frames;
    if (page_.m_DhcpStatus == 2) {
      EXPECT_EQ(Count("pgrep") - before, 1) << "frame " << frames;
    }
  }
  EXPECT_EQ(page_.m_DhcpStatus, 1);
  // Two queries were spent on entering, so the third further frame makes the fifth, at which the
  // pid file appears.
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(page_.m_Setting.m_IpAddress, Ipv4("172.16.0.9"));
  EXPECT_EQ(page_.m_Setting.m_SubnetMask, Ipv4("255.255.0.0"));
  EXPECT_EQ(page_.m_Setting.m_Gateway, Ipv4("172.16.0.1"));
  EXPECT_EQ(page_.m_Setting.m_PrimaryDns, Ipv4("172.16.0.2"));
  d_.Frame(0);
  EXPECT_NE(LineHolding("---.---.---.---"), nullptr) << "rows still show dashes while DHCP is on";
  const int asked = Count("pgrep");
  d_.Frame(0);
  EXPECT_EQ(Count("pgrep"), asked) << "no more polling once answered";
}

TEST_F(NetPage, EditedAddressIsStoredAppliedAndPrinted) {
  Open(kFixed);
  Enter();
  EXPECT_NE(LineHolding("    192.168.  1. 20"), nullptr) << d_.grid.Screen();
  CursorTo(3);  // IP ADDRESS
  d_.Press(tcltest::kTest);                            // edit, on CANCEL (13)
  // The edit cursor counts the twelve digits as 0 to 11, then SET at 12 and CANCEL at 13, so two
  // steps left go from 13 past SET to 11.
  for (int i = 0; i < 2; ++i) d_.Press(1u << 1);      // left to 11, the units of the last number
  d_.Press(tcltest::kUp);                              // 20 -> 21
  for (int i = 0; i < 4; ++i) d_.Press(1u << 1);      // left to 7, the tens of the third number
  d_.Press(tcltest::kUp);                              // 1 -> 11
  while (page_.tcli_IpAddress.GetEditCursor() != 12) d_.Press(1u << 0);
  d_.Press(tcltest::kTest);                   // SET
  // SET changes only the page's own copy; the EEPROM and the interface are checked after Leave.
  EXPECT_EQ(page_.m_Setting.m_IpAddress, Ipv4("192.168.11.21"));
  const std::string out = Leave();
  EXPECT_NE(out.find("TCL_NETWORK_SETTING_MENU::OnExit\n"), std::string::npos) << out;
  EXPECT_NE(out.find("m_Eth0.m_Flag           00000000\n"), std::string::npos) << out;
  char line[64];
  // The expected hex comes from the same Ipv4 helper as the other checks, so the test assumes no
  // byte order of its own.
  std::snprintf(line, sizeof line, "m_Eth0.m_IpAddress      %08X\n", Ipv4("192.168.11.21"));
  EXPECT_NE(out.find(line), std::string::npos) << out;
  EXPECT_NE(out.find("m_Eth0.m_SecondaryDns   "), std::string::npos) << out;
  EXPECT_NE(out.find("TCL_NETWORK_SETTING_MENU::OnExit save setting\n"), std::string::npos) << out;
  // The record is kept twice, and each copy must carry the new address with a valid checksum.
  for (int copy : {1, 2}) {
    bool crc_ok = false;
    const AM_SYSDATAwH_NETWORK stored = testsupport::ReadEth0Record(copy, &crc_ok);
    EXPECT_TRUE(crc_ok) << copy;
    EXPECT_EQ(stored.m_IpAddress, Ipv4("192.168.11.21")) << copy;
    EXPECT_EQ(stored.m_Gateway, Ipv4("192.168.1.1")) << copy;
    EXPECT_EQ(stored.m_Flag, 0u) << copy;
  }
  EXPECT_TRUE(Logged("ifconfig eth0 addr 192.168.11.21 netmask 255.255.255.0")) << ::testing::PrintToString(simOsLog());
  EXPECT_TRUE(Logged("route add -net default netmask 0.0.0.0 gw 192.168.1.1 dev eth0"))
      << ::testing::PrintToString(simOsLog());
  std::ifstream resolv(root_.Path("/etc/resolv.conf"));
  std::stringstream text;
  text << resolv.rdbuf();
  EXPECT_NE(text.str().find("192.168.1.2"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("192.168.1.3"), std::string::npos) << text.str();
}

TEST_F(NetPage, LeavingWithDhcpOnChangesOnlyTheFlagAndStartsTheClient) {
  Open(kFixed);
  testsupport::SimNoDhcpClient();
  Enter();
  CursorTo(2);
  d_.Press(tcltest::kTest);  // DHCP ENABLE
  EXPECT_EQ(page_.m_Dhcp, 1);
  // No address yet: waiting (2), and the same frame's poll finds no client.
  EXPECT_EQ(page_.m_DhcpStatus, 3);
  const std::string out = Leave();
  EXPECT_NE(out.find("m_Eth0.m_Flag           00000001\n"), std::string::npos) << out;
  EXPECT_NE(out.find("save setting"), std::string::npos) << out;
  bool crc_ok = false;
  const AM_SYSDATAwH_NETWORK stored = testsupport::ReadEth0Record(1, &crc_ok);
  EXPECT_TRUE(crc_ok);
  EXPECT_EQ(stored.m_Flag, 1u);
  // The stored fixed addresses must survive, so that switching DHCP off later can bring them back.
  EXPECT_EQ(stored.m_IpAddress, kFixed.m_IpAddress);
  EXPECT_EQ(stored.m_SecondaryDns, kFixed.m_SecondaryDns);
  EXPECT_TRUE(Logged("spawn dhcpcd eth0")) << ::testing::PrintToString(simOsLog());
  EXPECT_TRUE(simOsState().dhcpRunning);
}

TEST_F(NetPage, DhcpOnThenOffBringsBackTheAddressesOfEntryAndStores) {
  Open(kFixed);
  testsupport::SimNoDhcpClient();
  Enter();
  CursorTo(3);
  d_.Press(tcltest::kTest);  // edit, on CANCEL
  // One step right of CANCEL at 13 wraps to digit 0.
  d_.Press(1u << 0);         // right: wraps to 0, the hundreds of the first number
  d_.Press(tcltest::kUp);    // 192 -> 292 is too big -> 092
  while (page_.tcli_IpAddress.GetEditCursor() != 12) d_.Press(1u << 0);
  d_.Press(tcltest::kTest);
  EXPECT_EQ(page_.m_Setting.m_IpAddress, Ipv4("92.168.1.20"));
  CursorTo(2);
  d_.Press(tcltest::kTest);  // on
  d_.Press(tcltest::kTest);  // off
  EXPECT_EQ(page_.m_Dhcp, 0);
  EXPECT_EQ(page_.m_Setting.m_IpAddress, kFixed.m_IpAddress) << "edits before DHCP was switched on are lost";
  const std::string out = Leave();
  // The values equal those of entry, yet a store is expected. Comparing old and new values on
  // leaving would therefore break this test, while LeavingUnchangedAppliesButDoesNotStore needs no
  // store when nothing was touched.
  EXPECT_NE(out.find("save setting"), std::string::npos) << out;
  bool crc_ok = false;
  EXPECT_EQ(testsupport::ReadEth0Record(2, &crc_ok).m_IpAddress, kFixed.m_IpAddress);
  EXPECT_TRUE(crc_ok);
  EXPECT_TRUE(Logged("ifconfig eth0 addr 192.168.1.20 netmask 255.255.255.0"));
}

TEST_F(NetPage, LeavingUnchangedAppliesButDoesNotStore) {
  Open(kFixed);
  Enter();
  // Opening the board uses the EEPROM too; only the accesses made by leaving are to be judged.
  simEepromClearLog();
  const std::string out = Leave();
  EXPECT_EQ(out.find("save setting"), std::string::npos) << out;
  for (const auto& x : simEepromLog()) EXPECT_EQ(x.readWrite, 1) << "no write to the EEPROM";
  EXPECT_TRUE(Logged("ifconfig eth0 addr 192.168.1.20 netmask 255.255.255.0"));
}

TEST_F(NetPage, FailedStoreIsReportedWithItsCode) {
  Open(kFixed);
  Enter();
  CursorTo(3);
  d_.Press(tcltest::kTest);
  // One step left of CANCEL is SET. Confirming the address without altering a digit is enough to
  // make leaving attempt a store.
  d_.Press(1u << 1);  // SET
  d_.Press(tcltest::kTest);
  // Switched on only now, since Open needs a working EEPROM to write and load the record.
  simEepromFaults().failAll = 1;
  const std::string out = Leave();
  // The text ends at the minus sign: the code must be negative, but its value is left open.
  EXPECT_NE(out.find("TCL_NETWORK_SETTING_MENU::OnExit save error -"), std::string::npos) << out;
}

TEST_F(NetPage, WithoutAnAggregateThePageShowsZerosAndLeavingTouchesNothing) {
  // Guards the premise: an aggregate left over from an earlier test would make the page show real
  // settings.
  ASSERT_EQ(TCL_DATA::m_this, nullptr);
  Enter();
  EXPECT_NE(LineHolding("      0.  0.  0.  0"), nullptr) << d_.grid.Screen();
  // Entering runs commands of its own, so the log is emptied to count only those of leaving.
  simOsClearLog();
  const std::string out = Leave();
  EXPECT_NE(out.find("nothing applied or stored"), std::string::npos) << out;
  EXPECT_EQ(out.find("m_Eth0"), std::string::npos) << out;
  EXPECT_EQ(Count("ifconfig eth0 addr"), 0);
  EXPECT_EQ(Count("spawn"), 0);
}

TEST_F(NetPage, MacAddressOfAToolThatCannotStartIsZeros) {
  simOsState().toolStatus["ifconfig"] = -1;
  Enter();
  EXPECT_STREQ(page_.m_strMacAddress, "00:00:00:00:00:00");
  // The same page object is entered twice, so it must first be taken off the menu, which needs a
  // frame to complete.
  d_.test.DeleteMenu();
  d_.Frame(0);
  simOsState().toolStatus["ifconfig"] = 1;  // runs, prints nothing
  Enter();
  // A tool that runs but prints nothing gives an empty string, distinct from the zeros of one that
  // cannot start.
  EXPECT_STREQ(page_.m_strMacAddress, "");
}

}  // namespace
