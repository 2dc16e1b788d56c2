// Test-menu data records: wrappers over the board's system-data record images and OS facts.
//  1. AM_SYSDATA_OS        facts about the operating system and hardware
//  2. record wrappers      static, network type, network (eth0/eth1), credit, backup
//  3. TCL_OS_INFO          reads the OS facts at construction
//  4. switch and JVS data  pointers into the host's JVS buffers and copies of node information
//  5. TCL_DATA             the aggregate a menu reaches through TCL_DATA::m_this
//
// The wrappers never allocate: record images belong to the host (normally the board layer's
// copies) and must outlive the aggregate. Each class keeps its latest instance in a static m_this,
// which its destructor clears; menus test TCL_DATA::m_this before every use.
#pragma once

#include <cstdint>

#include "board/am.h"

// ---------------------------------------------------------------------------------------------
// 1. AM_SYSDATA_OS

struct AM_SYSDATA_OS {
  char m_strKernel[16];
  char m_strBootVer[8];  // not filled
  uint32_t m_MemorySize;   // MB
  uint32_t m_StorageSize;  // MB
  char m_strStorageModel[64];
  char m_strVideoModel[64];
  char m_strSoundModel[64];
};

// ---------------------------------------------------------------------------------------------
// 2. record wrappers: Load and Save return the duplicated record functions' results (0 or negative)

class TCL_STATIC_INFO {
 public:
  static TCL_STATIC_INFO* m_this;
  explicit TCL_STATIC_INFO(AM_SYSDATAwH_STATIC* pStaticSetting = nullptr);
  ~TCL_STATIC_INFO();
  TCL_STATIC_INFO(const TCL_STATIC_INFO&) = delete;
  TCL_STATIC_INFO& operator=(const TCL_STATIC_INFO&) = delete;
  int Load();
  int Save();

  AM_SYSDATAwH_STATIC* m_pStaticSetting;
};

class TCL_NETWORK_TYPE {
 public:
  static TCL_NETWORK_TYPE* m_this;
  explicit TCL_NETWORK_TYPE(AM_SYSDATAwH_NETWORK_TYPE* pNetworkTypeSetting = nullptr);
  ~TCL_NETWORK_TYPE();
  TCL_NETWORK_TYPE(const TCL_NETWORK_TYPE&) = delete;
  TCL_NETWORK_TYPE& operator=(const TCL_NETWORK_TYPE&) = delete;
  int Load();
  int Save();

  AM_SYSDATAwH_NETWORK_TYPE* m_pNetworkTypeSetting;
};

class TCL_NETWORK_CONFIG {
 public:
  static TCL_NETWORK_CONFIG* m_this;
  explicit TCL_NETWORK_CONFIG(int ix);
  TCL_NETWORK_CONFIG(int ix, AM_SYSDATAwH_NETWORK* pNetworkSetting);
  ~TCL_NETWORK_CONFIG();
  TCL_NETWORK_CONFIG(const TCL_NETWORK_CONFIG&) = delete;
  TCL_NETWORK_CONFIG& operator=(const TCL_NETWORK_CONFIG&) = delete;
  // 0 selects the eth0 record pair, any other value the eth1 pair.
  void SelectDevice(int ix);
  int Load();
  int Save();

  int m_ix;
  const AM_BACKUP_RECORD* m_pDevInfo;  // the selected descriptor pair
  AM_SYSDATAwH_NETWORK* m_pNetworkSetting;
};

class TCL_CREDIT_CONFIG {
 public:
  static TCL_CREDIT_CONFIG* m_this;
  explicit TCL_CREDIT_CONFIG(AM_SYSDATAwH_CREDIT* pCreditConfigSetting = nullptr);
  ~TCL_CREDIT_CONFIG();
  TCL_CREDIT_CONFIG(const TCL_CREDIT_CONFIG&) = delete;
  TCL_CREDIT_CONFIG& operator=(const TCL_CREDIT_CONFIG&) = delete;
  int Load();
  // Also stores the credit engine's live data and bookkeeping in the aggregate's backup record.
  int Save();

  AM_SYSDATAwH_CREDIT* m_pCreditConfigSetting;
};

class TCL_BACKUP_INFO {
 public:
  static TCL_BACKUP_INFO* m_this;
  explicit TCL_BACKUP_INFO(AM_SYSDATAwH_BACKUP* pBackupInfo = nullptr);
  ~TCL_BACKUP_INFO();
  TCL_BACKUP_INFO(const TCL_BACKUP_INFO&) = delete;
  TCL_BACKUP_INFO& operator=(const TCL_BACKUP_INFO&) = delete;
  int Load();
  int Save();

  AM_SYSDATAwH_BACKUP* m_pBackupInfo;
};

// ---------------------------------------------------------------------------------------------
// 3. TCL_OS_INFO

class TCL_OS_INFO {
 public:
  static TCL_OS_INFO* m_this;
  TCL_OS_INFO();
  ~TCL_OS_INFO();
  TCL_OS_INFO(const TCL_OS_INFO&) = delete;
  TCL_OS_INFO& operator=(const TCL_OS_INFO&) = delete;
  // 1 when every fact was read, 0 at the first source that could not be opened (the facts read
  // before it stay).
  int Load();

  AM_SYSDATA_OS m_OsSetting;
};

// ---------------------------------------------------------------------------------------------
// 4. switch and JVS data

class TCL_SWITCH_DATA {
 public:
  static TCL_SWITCH_DATA* m_this;
  TCL_SWITCH_DATA();
  TCL_SWITCH_DATA(uint8_t* pPushSwData, AM_JVS_NODE_INFO* pJvsNodeInfo, AM_JVS_REQ* pJvsRequest,
                  AM_JVS_ACK* pJvsAcknowledge);
  ~TCL_SWITCH_DATA();
  TCL_SWITCH_DATA(const TCL_SWITCH_DATA&) = delete;
  TCL_SWITCH_DATA& operator=(const TCL_SWITCH_DATA&) = delete;

  uint8_t* m_pPushSwData;
  AM_JVS_NODE_INFO* m_pJvsNodeInfo;
  AM_JVS_REQ* m_pJvsRequest;
  AM_JVS_ACK* m_pJvsAcknowledge;
};

class TCL_JVS_CONTEXT {
 public:
  static constexpr int kMaxNode = 31;
  static TCL_JVS_CONTEXT* m_this;
  TCL_JVS_CONTEXT();
  ~TCL_JVS_CONTEXT();
  TCL_JVS_CONTEXT(const TCL_JVS_CONTEXT&) = delete;
  TCL_JVS_CONTEXT& operator=(const TCL_JVS_CONTEXT&) = delete;

  int m_NodeCount;
  AM_JVS_NODE_INFO m_NodeInfo[kMaxNode];
  AM_JVS_REQ* m_pJvsRequest[kMaxNode];
  AM_JVS_ACK* m_pJvsAcknowledge[kMaxNode];
};

// ---------------------------------------------------------------------------------------------
// 5. TCL_DATA

class TCL_DATA {
 public:
  static TCL_DATA* m_this;

  TCL_DATA();
  TCL_DATA(AM_SYSDATAwH_STATIC* pStatic, AM_SYSDATAwH_NETWORK_TYPE* pNetworkType,
           AM_SYSDATAwH_NETWORK* pNetworkMain, AM_SYSDATAwH_NETWORK* pNetworkExtended,
           AM_SYSDATAwH_NETWORK* pNetworkDebug, AM_SYSDATAwH_CREDIT* pCredit,
           AM_SYSDATAwH_BACKUP* pBackup);
  TCL_DATA(AM_SYSDATAwH_STATIC* pStatic, AM_SYSDATAwH_NETWORK_TYPE* pNetworkType,
           AM_SYSDATAwH_NETWORK* pNetworkMain, AM_SYSDATAwH_NETWORK* pNetworkExtended,
           AM_SYSDATAwH_NETWORK* pNetworkDebug, AM_SYSDATAwH_CREDIT* pCredit,
           AM_SYSDATAwH_BACKUP* pBackup, uint8_t* pPushSwData, AM_JVS_NODE_INFO* pJvsNodeInfo,
           AM_JVS_REQ* pJvsRequest, AM_JVS_ACK* pJvsAcknowledge);
  ~TCL_DATA();
  TCL_DATA(const TCL_DATA&) = delete;
  TCL_DATA& operator=(const TCL_DATA&) = delete;

  TCL_STATIC_INFO m_StaticInfo;
  TCL_OS_INFO m_OsInfo;
  TCL_NETWORK_TYPE m_NetworkType;
  TCL_NETWORK_CONFIG m_NetworkConfigMain;
  TCL_NETWORK_CONFIG m_NetworkConfigExtended;
  TCL_NETWORK_CONFIG m_NetworkConfigDebug;
  TCL_CREDIT_CONFIG m_CreditConfig;
  TCL_BACKUP_INFO m_BackupInfo;
  TCL_SWITCH_DATA m_SwitchData;
  TCL_JVS_CONTEXT m_JvsContext;
};
