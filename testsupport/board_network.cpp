/*
 * Prepares the network state that tests start from: eth0 records in the simulated EEPROM file and
 * the simulated system's DHCP client. Eth0Fixed or Eth0Dhcp builds a record without a CRC,
 * WriteEth0Record seals and stores it twice, and ReadEth0Record takes one copy back. The client
 * functions change only the shared simOsState and touch no file.
 */
#include "testsupport/board_network.h"

#include <arpa/inet.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "board/am_misc.h"
#include "platform/board/sim_eeprom.h"
#include "platform/board/sim_os.h"
#include "platform/board_root.h"

namespace testsupport {
namespace {

constexpr uint32_t kCopyAt[2] = {0x0B0, 0x2B0};

// Skips the record's first four bytes, where the CRC itself is kept, so the result is the same
// before and after m_Crc is filled in.
uint32_t RecordCrc(const AM_SYSDATAwH_NETWORK& rec) {
  uint32_t table[256];
  amCrc32RCreateTable(table);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&rec);
  return amCrc32RGet(table, static_cast<int>(sizeof rec - 4), bytes + 4, 0xFFFFFFFFu);
}

std::vector<uint8_t> EepromImage() {
  std::ifstream in(platform::BoardPath(kSimEepromFile), std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing file becomes an erased part, a short one is padded and a longer one cut, so both
  // record offsets are in range.
  image.resize(kSimEepromSize, 0xFF);
  return image;
}

}  // namespace

uint32_t Ipv4(const std::string& dotted) {
  if (dotted.empty()) return 0;
  in_addr a{};
  inet_aton(dotted.c_str(), &a);
  return a.s_addr;
}

AM_SYSDATAwH_NETWORK Eth0Fixed(const std::string& ip, const std::string& mask, const std::string& gateway,
                               const std::string& dns1, const std::string& dns2) {
  AM_SYSDATAwH_NETWORK rec{};
  rec.m_IpAddress = Ipv4(ip);
  rec.m_SubnetMask = Ipv4(mask);
  rec.m_Gateway = Ipv4(gateway);
  rec.m_PrimaryDns = Ipv4(dns1);
  rec.m_SecondaryDns = Ipv4(dns2);
  return rec;
}

AM_SYSDATAwH_NETWORK Eth0Dhcp(const std::string& ip, const std::string& mask, const std::string& gateway,
                              const std::string& dns1, const std::string& dns2) {
  AM_SYSDATAwH_NETWORK rec = Eth0Fixed(ip, mask, gateway, dns1, dns2);
  rec.m_Flag = 1;
  return rec;
}

void WriteEth0Record(const AM_SYSDATAwH_NETWORK& rec) {
  AM_SYSDATAwH_NETWORK stored = rec;
  stored.m_Crc = RecordCrc(stored);
  // Starts from the present contents so that everything outside the two copies is kept.
  std::vector<uint8_t> image = EepromImage();
  for (uint32_t at : kCopyAt) std::memcpy(&image[at], &stored, sizeof stored);
  const std::string path = platform::BoardPath(kSimEepromFile);
  platform::MakeDirs(path.substr(0, path.rfind('/')));
  // The temporary stream closes at the end of this statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

AM_SYSDATAwH_NETWORK ReadEth0Record(int copy, bool* crc_ok) {
  const std::vector<uint8_t> image = EepromImage();
  AM_SYSDATAwH_NETWORK rec;
  // Any number other than 2 selects copy 1.
  std::memcpy(&rec, &image[kCopyAt[copy == 2 ? 1 : 0]], sizeof rec);
  if (crc_ok) *crc_ok = RecordCrc(rec) == rec.m_Crc;
  return rec;
}

// Clears only the running flag and the pid; lease values set by an earlier SimDhcpClient remain.
void SimNoDhcpClient() {
  SIM_OS_STATE& s = simOsState();
  s.dhcpRunning = false;
  s.dhcpPid = 0;
}

void SimDhcpClient(int pid_file_after, const std::string& ip, const std::string& mask, const std::string& gateway,
                   const std::string& dns) {
  SIM_OS_STATE& s = simOsState();
  // Delay and lease are set before the spawn, so they are in place however early the client uses
  // them.
  s.pidFileDelay = pid_file_after;
  s.leaseIp = ip;
  s.leaseMask = mask;
  s.leaseGateway = gateway;
  s.leaseDns = dns;
  const char* const argv[] = {"dhcpcd", "eth0", nullptr};
  simOsSpawn(argv);
}

}  // namespace testsupport
