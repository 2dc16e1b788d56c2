// The simulated board OS behind the board-tool seam: eth0 with its address, mask and default
// route, a DHCP client that can be started and stopped (with its pid file below the board root),
// the listings of `ps`, `pgrep`, `route`, `lspci` and `lsmod` (which names the baseboard's driver
// module "basebd" while the simulated baseboard can be opened), and fault injection per tool.
// Every command is recorded. Nothing of this machine is run, changed or signalled.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SIM_OS_STATE {
  bool hasAddress;
  std::string ip, mask, gateway;   // dotted text; gateway empty = no default route
  bool dhcpRunning;
  int dhcpPid;
  int pidFileDelay;                // status queries after a start before the pid file appears
  // The lease a started client takes: address, mask, gateway, name server.
  std::string leaseIp, leaseMask, leaseGateway, leaseDns;
  std::string lspci;               // output of `lspci`
  std::map<std::string, int> toolStatus;  // tool name -> exit status it fails with (no output)
  bool spawnFails;
};

SIM_OS_STATE& simOsState();
// Every command run, spawned or signalled, as one line with its arguments separated by blanks.
const std::vector<std::string>& simOsLog();
void simOsClearLog();
// Board time slept so far (microseconds).
unsigned long long simOsSleptUsec();
void simOsReset();

// Used by board_os.cpp.
int simOsRun(const char* const argv[], char* out, int cap);
int simOsSpawn(const char* const argv[]);
int simOsKill(int pid, int sig);
void simOsSleep(unsigned long usec);
