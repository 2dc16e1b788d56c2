// OS and network information: eth0's settings (address, mask, gateway, name servers, DHCP) read
// and changed through the board's tools, and facts about the board (kernel, memory, disk, video
// and sound hardware, boot version, the baseboard's serial id and firmware version).
#pragma once

#include <cstdint>

#include "board/am_sysdata.h"

enum { AM_OSINFO_OK = 0, AM_OSINFO_NG = -1, AM_OSINFO_ERR_ARG = -2 };
enum {
  AM_OSINFO_DHCP_STATUS_OK = 0,
  AM_OSINFO_DHCP_STATUS_NG = -1,
  AM_OSINFO_DHCP_STATUS_RUNNIG = -2,
};

struct AM_SYSDATA_SYSTEMINFORMATION {
  int32_t m_bDevelop;
  char m_strKernel[32];
  uint8_t m_MajorBootVersion;
  uint8_t m_MinorBootVersion;
  uint16_t m_BuildBootVersion;
  char m_strBootVersion[24];
  uint32_t m_MemorySize;
  char m_strStorageModel[64];
  uint32_t m_StorageSize;
  char m_strBasebdSerial[64];
  char m_strBasebdFirmVersion[64];
  char m_strVideoModel[64];
  char m_strSoundModel[64];
};

extern int amOsinfoDebugLevel;
extern const char* amOsinfoVersion;
extern const char* strDhcpcdPidFile;

int amOsinfoGetDhcpStatusEth0Ex(uint32_t* pid);
int amOsinfoGetDhcpStatusEth0();
int amOsinfoExecDhcpEth0();
int amOsinfoRequestDhcpEth0(int go);
int amOsinfoKillDhcpEth0();
int amOsinfoGetNetworkPropertyEth0(AM_SYSDATAwH_NETWORK* rec);
// out: DHCP flag, address, mask, gateway, first DNS, second DNS.
int amOsinfoGetNetworkProperty(uint32_t out[6]);
int amOsinfoGetParamByDhcp(uint32_t mode);
int amOsinfoModifyNetworkAdr(uint32_t ip, uint32_t mask);
int amOsinfoModifyNetworkProperty(const uint32_t prop[6]);
int amOsinfoGetBaseBoardSerialId(char* out);
int amOsinfoGetBaseBoardFirmVersion(char* out);
int amOsinfoGetBaseBoardFirmVersionBCD(uint32_t* out);
int amOsinfoGetSystemInformation(AM_SYSDATA_SYSTEMINFORMATION* info);
