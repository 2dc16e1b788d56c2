// The board's OS information and hardware-monitor readers over the board's files and its tools'
// output: eth0's address, mask, gateway and name servers as the network page reads them, the system
// facts (kernel, memory, video and sound hardware, disk, boot version, baseboard) and every sensor.
//
// Input: a mode byte, then pieces (fuzz_support.h), each a board file's text (an empty piece: the
// file is missing) or a tool's text:
//   0 /etc/resolv.conf        5 /proc/meminfo             10 /boot/version
//   1 eth0's address text     6 /proc/pci                 11 /proc/modules
//   2 eth0's mask text        7 /proc/sys/kernel/osrelease 12 the first voltage sensor
//   3 the default gateway     8 /proc/ide/hdb/capacity    13 the first fan sensor
//   4 lspci's listing         9 /proc/ide/hdb/model       14 the first temperature sensor
// Mode bit 0 starts a DHCP client first (its lease: the address, mask and gateway pieces), bit 1
// leaves eth0 without an address when no client runs. Every text the readers fill must end within
// its field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/am.h"
#include "board/am_hm.h"
#include "board/am_osinfo.h"
#include "board/bc_lib.h"
#include "fuzz/fuzz_support.h"
#include "platform/board/sim_os.h"
#include "testsupport/temp_dir.h"

namespace {

const char* const kFiles[] = {
    "/etc/resolv.conf", nullptr, nullptr, nullptr, nullptr, "/proc/meminfo", "/proc/pci",
    "/proc/sys/kernel/osrelease", "/proc/ide/hdb/capacity", "/proc/ide/hdb/model", "/boot/version",
    "/proc/modules", "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/in0",
    "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/fan1", "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/temp1"};
constexpr size_t kPieces = sizeof kFiles / sizeof kFiles[0];

template <size_t N>
void Ended(const char (&text)[N]) {
  if (std::memchr(text, '\0', N) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testsupport::BoardRoot* root = nullptr;
  if (!root) {
    root = &fuzz::ProcessFolder<testsupport::BoardRoot>();
    bcSetCommandTimeoutMs(300);
    bcSetCommandSleepMs(0);
    amLibInit(nullptr);
  }
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const auto p = fuzz::Pieces(data + 1, size - 1, kPieces);
  std::string text[kPieces];
  for (size_t i = 0; i < kPieces; ++i) text[i].assign(p[i].begin(), p[i].end());

  simOsReset();
  std::remove(root->Path(strDhcpcdPidFile).c_str());
  SIM_OS_STATE& os = simOsState();
  os.lspci = text[4];
  if (mode & 1) {
    os.leaseIp = text[1];
    os.leaseMask = text[2];
    os.leaseGateway = text[3];
    amOsinfoExecDhcpEth0();
  } else {
    os.hasAddress = (mode & 2) == 0;
    os.ip = text[1];
    os.mask = text[2];
    os.gateway = text[3];
  }
  // Written after the client's start, which writes the resolver file of its lease.
  for (size_t i = 0; i < kPieces; ++i) {
    if (!kFiles[i]) continue;
    const std::string path = root->Path(kFiles[i]);
    if (p[i].empty()) {
      std::remove(path.c_str());
    } else {
      testsupport::WriteFileBytes(path, p[i]);
    }
  }

  uint32_t words[6];
  amOsinfoGetNetworkProperty(words);
  AM_SYSDATAwH_NETWORK rec;
  amSysData_InitNetwork0(&rec);
  amOsinfoGetNetworkPropertyEth0(&rec);

  AM_SYSDATA_SYSTEMINFORMATION info;
  std::memset(&info, 0, sizeof info);
  if (amOsinfoGetSystemInformation(&info) == 1) {
    Ended(info.m_strKernel);
    Ended(info.m_strBootVersion);
    Ended(info.m_strStorageModel);
    Ended(info.m_strBasebdSerial);
    Ended(info.m_strBasebdFirmVersion);
    Ended(info.m_strVideoModel);
    Ended(info.m_strSoundModel);
  }

  for (uint32_t s = 0; s <= 4; ++s) {
    float v;
    amHmReadVoltage(s, &v);
  }
  for (int s = 5; s <= 8; ++s) {
    int rpm;
    amHmReadFan(s, &rpm);
  }
  for (int s = 9; s <= 11; ++s) {
    float t;
    amHmReadTemperature(s, &t);
  }
  return 0;
}
