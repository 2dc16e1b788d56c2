// Fixtures for eth0: the stored eth0 record pair in the simulated EEPROM file, and the DHCP client
// of the simulated board OS.
//
// The eth0 record is 32 bytes at 0x0B0 (copy 1) and 0x2B0 (copy 2) of the 8 KB EEPROM: a CRC-32
// of bytes 4-31 (reflected, seed 0xFFFFFFFF), four reserved bytes, then the flag word (bit 0:
// DHCP) and the address, mask, gateway and two name servers, each in network byte order.
#pragma once

#include <string>

#include "board/am_sysdata.h"

namespace testsupport {

// A record from dotted texts ("" gives 0); the DHCP form sets flag bit 0 and keeps the addresses.
AM_SYSDATAwH_NETWORK Eth0Fixed(const std::string& ip, const std::string& mask, const std::string& gateway,
                               const std::string& dns1, const std::string& dns2);
AM_SYSDATAwH_NETWORK Eth0Dhcp(const std::string& ip = "", const std::string& mask = "",
                              const std::string& gateway = "", const std::string& dns1 = "",
                              const std::string& dns2 = "");
uint32_t Ipv4(const std::string& dotted);  // network byte order; 0 for ""

// Writes both copies, CRC filled in, into the EEPROM file below the current board root (an
// erased part, all 0xFF, when there is no file yet). Call before the EEPROM is first read.
void WriteEth0Record(const AM_SYSDATAwH_NETWORK& rec);
// Copy 1 or 2 as stored in that file; *crc_ok tells whether its CRC matches.
AM_SYSDATAwH_NETWORK ReadEth0Record(int copy, bool* crc_ok);

// The simulated OS's DHCP client: none running, or one started now whose pid file appears at the
// `pid_file_after`-th status query (0: at once) and which takes the given lease.
void SimNoDhcpClient();
void SimDhcpClient(int pid_file_after, const std::string& ip, const std::string& mask, const std::string& gateway,
                   const std::string& dns);

}  // namespace testsupport
