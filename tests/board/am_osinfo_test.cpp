// OS and network information through the simulated board OS: what is read, which commands run
// (recorded, never executed on this machine), failing tools, and the baseboard and system facts.
#include <arpa/inet.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/am_osinfo.h"
#include "platform/board/board_os.h"
#include "platform/board_root.h"
#include "tests/board/board_fixture.h"

namespace {

uint32_t Ip(const char* s) { return inet_addr(s); }

class AmOsinfo : public BoardTest {
 protected:
  void WriteBoardFile(const std::string& boardPath, const std::string& text) {
    std::string p = root_.Path(boardPath);
    platform::MakeDirs(p.substr(0, p.rfind('/')));
    FILE* f = std::fopen(p.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  std::string ReadBoardFile(const std::string& boardPath) {
    std::vector<uint8_t> b = testsupport::ReadFileBytes(root_.Path(boardPath));
    return std::string(b.begin(), b.end());
  }
  bool Ran(const std::string& line) {
    for (const std::string& l : simOsLog())
      if (l == line) return true;
    return false;
  }
};

TEST_F(AmOsinfo, ReadsAStaticSetting) {
  simOsState().ip = "192.168.0.21";
  simOsState().gateway = "192.168.0.1";
  WriteBoardFile("/etc/resolv.conf", "search board\nnameserver 192.168.0.1\n");
  uint32_t p[6] = {};
  EXPECT_EQ(amOsinfoGetNetworkProperty(p), AM_OSINFO_DHCP_STATUS_NG);
  EXPECT_EQ(p[0] & 1, 0u);
  EXPECT_EQ(p[1], Ip("192.168.0.21"));
  EXPECT_EQ(p[2], Ip("255.255.255.0"));
  EXPECT_EQ(p[3], Ip("192.168.0.1"));
  EXPECT_EQ(p[4], Ip("192.168.0.1"));
  EXPECT_EQ(p[5], 0u);
  EXPECT_TRUE(Ran("pgrep -fl eth0"));
  EXPECT_TRUE(Ran("ifconfig eth0"));
  EXPECT_TRUE(Ran("route"));
}

// Addresses are parsed in a text of 32 bytes: a field of 31 characters is the longest taken, a
// longer one is refused, as any text too long for where it goes is, whatever the address parser
// would make of it (leading zeros read as octal make these numbers addresses) and never written
// past its text or cut. The widest address the network page writes through its 16-byte text reads
// back whole.
TEST_F(AmOsinfo, AddressFieldsLongerThanTheirTextAreRefused) {
  const std::string zeros31 = std::string(30, '0') + "1";  // 0.0.0.1
  const std::string zeros32 = std::string(31, '0') + "1";
  const std::string zeros40 = std::string(39, '0') + "7";
  struct Case {
    const char* name;
    std::string resolver;  // empty: written by the network page's setter from `dns`
    uint32_t dns[2];
    std::string ip;        // eth0's address as ifconfig prints it
    int result;
    uint32_t address, primary, secondary;
    const char* said;      // the refusal at debug level ("" none)
  };
  const Case cases[] = {
      {"name server field of 31", "nameserver " + zeros31 + "\n", {}, "10.0.0.1", AM_OSINFO_OK, Ip("10.0.0.1"),
       Ip("0.0.0.1"), 0, ""},
      {"name server field of 32", "nameserver " + zeros32 + "\n", {}, "10.0.0.1", AM_OSINFO_NG, Ip("10.0.0.1"), 0,
       0, "am_osinfo.c:awk: output overflow"},
      {"second name server field of 40", "nameserver 192.168.0.1\nnameserver " + zeros40 + "\n", {}, "10.0.0.1",
       AM_OSINFO_NG, Ip("10.0.0.1"), Ip("192.168.0.1"), 0, "am_osinfo.c:awk: output overflow"},
      {"address field of 32", "nameserver 192.168.0.1\n", {}, zeros32, AM_OSINFO_NG, 0, 0, 0,
       "am_osinfo.c:FieldOf: output overflow"},
      {"widest name servers through the 16-byte text", "", {Ip("255.255.255.255"), Ip("255.255.255.254")},
       "10.0.0.1", AM_OSINFO_OK, Ip("192.168.1.20"), Ip("255.255.255.255"), Ip("255.255.255.254"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simOsState().ip = c.ip;
    if (c.resolver.empty()) {
      const uint32_t prop[6] = {0, Ip("192.168.1.20"), Ip("255.255.255.0"), 0, c.dns[0], c.dns[1]};
      ASSERT_EQ(amOsinfoModifyNetworkProperty(prop), AM_OSINFO_OK);
    } else {
      WriteBoardFile("/etc/resolv.conf", c.resolver);
    }
    AM_SYSDATAwH_NETWORK rec;
    amSysData_InitNetwork0(&rec);
    amOsinfoDebugLevel = 1;
    testing::internal::CaptureStderr();
    const int result = amOsinfoGetNetworkPropertyEth0(&rec);
    const std::string said = testing::internal::GetCapturedStderr();
    amOsinfoDebugLevel = 0;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(rec.m_IpAddress, c.address);
    EXPECT_EQ(rec.m_PrimaryDns, c.primary);
    EXPECT_EQ(rec.m_SecondaryDns, c.secondary);
    if (*c.said) {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
  }
}

TEST_F(AmOsinfo, NoAddressNoClient) {
  simOsState().hasAddress = false;
  AM_SYSDATAwH_NETWORK rec;
  amSysData_InitNetwork0(&rec);
  EXPECT_EQ(amOsinfoGetNetworkPropertyEth0(&rec), 0);
  EXPECT_EQ(rec.m_Flag & 1, 0u);
  EXPECT_EQ(rec.m_IpAddress, 0u);
  EXPECT_EQ(rec.m_Gateway, 0u);
  EXPECT_EQ(amOsinfoGetNetworkPropertyEth0(nullptr), AM_OSINFO_ERR_ARG);
}

TEST_F(AmOsinfo, DhcpClientStatesAndLease) {
  EXPECT_EQ(amOsinfoGetParamByDhcp(2), AM_OSINFO_ERR_ARG);
  EXPECT_TRUE(simOsLog().empty());
  simOsState().pidFileDelay = 2;
  EXPECT_EQ(amOsinfoGetParamByDhcp(0), AM_OSINFO_DHCP_STATUS_RUNNIG);
  EXPECT_TRUE(Ran("ifconfig eth0 addr 0.0.0.1"));
  EXPECT_TRUE(Ran("route add -net default netmask 0.0.0.0 gw 0.0.0.1 dev eth0"));
  EXPECT_TRUE(Ran("spawn dhcpcd eth0"));
  uint32_t pid = 0;
  EXPECT_EQ(amOsinfoGetDhcpStatusEth0Ex(&pid), AM_OSINFO_DHCP_STATUS_RUNNIG);  // no pid file yet
  EXPECT_EQ(pid, 4321u);
  EXPECT_EQ(amOsinfoGetDhcpStatusEth0(), AM_OSINFO_DHCP_STATUS_OK);
  uint32_t p[6];
  EXPECT_EQ(amOsinfoGetNetworkProperty(p), AM_OSINFO_DHCP_STATUS_OK);
  EXPECT_EQ(p[0] & 1, 1u);
  EXPECT_EQ(p[1], Ip("192.168.0.50"));
  EXPECT_EQ(p[3], Ip("192.168.0.1"));
  EXPECT_EQ(p[4], Ip("192.168.0.1"));
  EXPECT_EQ(amOsinfoGetParamByDhcp(0), AM_OSINFO_OK);
  // Renew: the client is stopped, waited for, and started again.
  simOsClearLog();
  EXPECT_EQ(amOsinfoGetParamByDhcp(1), AM_OSINFO_DHCP_STATUS_RUNNIG);
  EXPECT_TRUE(Ran("dhcpcd eth0 -k"));
  EXPECT_TRUE(Ran("spawn dhcpcd eth0"));
  simOsState().spawnFails = true;
  simOsState().dhcpRunning = false;
  EXPECT_EQ(amOsinfoGetParamByDhcp(0), AM_OSINFO_NG);
  EXPECT_EQ(amOsinfoRequestDhcpEth0(0), AM_OSINFO_ERR_ARG);
}

TEST_F(AmOsinfo, KillingTheClient) {
  EXPECT_EQ(amOsinfoKillDhcpEth0(), 0);  // nothing runs
  EXPECT_EQ(simOsLog(), std::vector<std::string>{"busybox ps"});
  amOsinfoExecDhcpEth0();
  simOsClearLog();
  EXPECT_EQ(amOsinfoKillDhcpEth0(), 0);
  EXPECT_TRUE(Ran("dhcpcd -k eth0"));
  EXPECT_GE(simOsSleptUsec(), 2000000u);
  simOsState().pidFileDelay = 100;
  amOsinfoExecDhcpEth0();
  simOsClearLog();
  EXPECT_EQ(amOsinfoKillDhcpEth0(), 0);
  EXPECT_EQ(simOsLog(), (std::vector<std::string>{"busybox ps", "pgrep dhcpcd-bin", "kill -15 4321"}));
  EXPECT_FALSE(simOsState().dhcpRunning);
  EXPECT_EQ(bosKill(0, 15), -1);   // never a process group
  EXPECT_EQ(bosKill(-1, 15), -1);
}

TEST_F(AmOsinfo, StaticSettingIsAppliedWithItsGateway) {
  amOsinfoExecDhcpEth0();
  WriteBoardFile("/etc/resolv.conf", "nameserver 10.1.1.1\n");
  const uint32_t prop[6] = {0, Ip("192.168.1.20"), Ip("255.255.255.0"), Ip("192.168.1.1"), Ip("8.8.8.8"), 0};
  simOsClearLog();
  EXPECT_EQ(amOsinfoModifyNetworkProperty(prop), 0);
  EXPECT_TRUE(Ran("dhcpcd eth0 -k"));
  EXPECT_TRUE(Ran("route del -net default dev eth0"));
  EXPECT_TRUE(Ran("ifconfig eth0 addr 192.168.1.20 netmask 255.255.255.0"));
  EXPECT_TRUE(Ran("route add -net default netmask 0.0.0.0 gw 192.168.1.1 dev eth0"));
  EXPECT_EQ(ReadBoardFile("/etc/resolv.conf"), "nameserver 8.8.8.8\n");
  uint32_t p[6];
  EXPECT_EQ(amOsinfoGetNetworkProperty(p), AM_OSINFO_DHCP_STATUS_NG);
  EXPECT_EQ(std::vector<uint32_t>(p + 1, p + 6), std::vector<uint32_t>(prop + 1, prop + 6));

  const uint32_t noDns[6] = {0, Ip("192.168.1.21"), Ip("255.255.0.0"), 0, 0, 0};
  EXPECT_EQ(amOsinfoModifyNetworkProperty(noDns), 0);
  EXPECT_TRUE(testsupport::FileExists(root_.Path("/etc/resolv.conf")));
  EXPECT_EQ(ReadBoardFile("/etc/resolv.conf"), "");
  EXPECT_EQ(amOsinfoModifyNetworkProperty(nullptr), AM_OSINFO_ERR_ARG);
}

TEST_F(AmOsinfo, FailingIfconfigIsAFailureWhateverItsCode) {
  for (int code : {1, 2, 3, 255}) {
    simOsState().toolStatus["ifconfig"] = code;
    EXPECT_EQ(amOsinfoModifyNetworkAdr(Ip("10.0.0.9"), Ip("255.0.0.0")), AM_OSINFO_NG) << code;
    uint32_t p[6];
    EXPECT_EQ(amOsinfoGetNetworkProperty(p), AM_OSINFO_NG);
  }
  simOsState().toolStatus.clear();
  EXPECT_EQ(amOsinfoModifyNetworkAdr(Ip("10.0.0.9"), Ip("255.0.0.0")), AM_OSINFO_OK);
}

TEST_F(AmOsinfo, SystemFilesOutsideTheBoardRootAreOutOfReach) {
  std::string saved = platform::BoardRoot();
  platform::SetBoardRoot("");
  EXPECT_EQ(bosRemove("/etc/resolv.conf"), -1);
  EXPECT_EQ(bosFopen("/etc/resolv.conf", "w"), nullptr);
  EXPECT_EQ(bosFopen("/var/run/dhcpcd-eth0.pid", "r"), nullptr);
  EXPECT_EQ(bosFopen("/proc/meminfo", "r"), nullptr);
  const uint32_t prop[6] = {0, Ip("192.168.1.20"), Ip("255.255.255.0"), 0, Ip("8.8.8.8"), 0};
  EXPECT_EQ(amOsinfoModifyNetworkProperty(prop), AM_OSINFO_NG);  // the resolver file cannot be made
  platform::SetBoardRoot(saved);
}

TEST_F(AmOsinfo, BaseboardFacts) {
  char text[64];
  uint32_t bcd = 0;
  EXPECT_EQ(amOsinfoGetBaseBoardSerialId(text), AM_OSINFO_NG);  // library not started
  ASSERT_EQ(amLibInit(nullptr), 0);
  EXPECT_EQ(amOsinfoGetBaseBoardSerialId(text), 0);
  EXPECT_STREQ(text, "KRTV-01A00009999");
  EXPECT_EQ(amOsinfoGetBaseBoardFirmVersion(text), 0);
  EXPECT_STREQ(text, "1.02a");
  EXPECT_EQ(amOsinfoGetBaseBoardFirmVersionBCD(&bcd), 0);
  EXPECT_EQ(bcd, 0x01020000u);
  simBbConfig().bootArea = 1;
  EXPECT_EQ(amOsinfoGetBaseBoardFirmVersion(text), 0);
  EXPECT_STREQ(text, "1.00");
  simBbFaults().forceStatus = BC_ACK_ERR_FIRM;
  EXPECT_EQ(amOsinfoGetBaseBoardSerialId(text), AM_OSINFO_NG);
  EXPECT_EQ(amOsinfoGetBaseBoardSerialId(nullptr), AM_OSINFO_ERR_ARG);
  amLibExit();
}

TEST_F(AmOsinfo, SystemInformation) {
  AM_SYSDATA_SYSTEMINFORMATION info{};
  EXPECT_EQ(amOsinfoGetSystemInformation(&info), 0);  // no meminfo
  WriteBoardFile("/proc/sys/kernel/osrelease", "2.4.32-board\n");
  WriteBoardFile("/proc/meminfo", "MemTotal:       515000 kB\nMemFree:        1000 kB\n");
  WriteBoardFile("/proc/pci", "PCI devices found:\n  Bus  1, device   0, function  0:\n"
                              "    VGA compatible controller: Maker GX6600 (rev 162).\n");
  WriteBoardFile("/proc/ide/hdb/capacity", "160086528\n");
  WriteBoardFile("/proc/ide/hdb/model", "DISK-MODEL-80\n");
  WriteBoardFile("/boot/version", "01020034");
  WriteBoardFile("/proc/modules", "basebd 12345 0\n");
  ASSERT_EQ(amLibInit(nullptr), 0);
  EXPECT_EQ(amOsinfoGetSystemInformation(&info), 1);
  EXPECT_STREQ(info.m_strKernel, "2.4.32-board");
  EXPECT_EQ(info.m_MemorySize, 502u);
  EXPECT_STREQ(info.m_strVideoModel, "GX6600\n");
  EXPECT_STREQ(info.m_strSoundModel, "02:01.0 Multimedia audio controller: Sound Adapter (rev 08)\n");
  EXPECT_EQ(info.m_StorageSize, 78167u);
  EXPECT_STREQ(info.m_strStorageModel, "DISK-MODEL-80\n");
  EXPECT_EQ(info.m_MajorBootVersion, 1);
  EXPECT_EQ(info.m_MinorBootVersion, 2);
  EXPECT_EQ(info.m_BuildBootVersion, 0x34);
  EXPECT_STREQ(info.m_strBootVersion, "1.02(BUILD 0034)");
  EXPECT_STREQ(info.m_strBasebdSerial, "KRTV-01A00009999");
  EXPECT_STREQ(info.m_strBasebdFirmVersion, "1.02a");
  // Without the baseboard's driver loaded.
  WriteBoardFile("/proc/modules", "other 1 0\n");
  EXPECT_EQ(amOsinfoGetSystemInformation(&info), 1);
  EXPECT_STREQ(info.m_strBasebdSerial, "");
  EXPECT_STREQ(info.m_strBasebdFirmVersion, "-.--");
  amLibExit();
}

}  // namespace
