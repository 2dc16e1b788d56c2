// Test-menu data records.
//  1. current-instance pointers
//  2. record wrappers
//  3. switch and JVS data, the aggregate
// The OS facts are read in tcl_os_info.cpp, the credit save in tcl_credit.cpp.
#include "libtcl/tcl_data.h"

// ---------------------------------------------------------------------------------------------
// 1. current-instance pointers

TCL_DATA* TCL_DATA::m_this = nullptr;
TCL_STATIC_INFO* TCL_STATIC_INFO::m_this = nullptr;
TCL_OS_INFO* TCL_OS_INFO::m_this = nullptr;
TCL_NETWORK_TYPE* TCL_NETWORK_TYPE::m_this = nullptr;
// TCL_DATA builds three of these in the order main, extended, debug, so once it is complete this
// points to the debug one. Reach a particular device through the aggregate's members instead.
TCL_NETWORK_CONFIG* TCL_NETWORK_CONFIG::m_this = nullptr;
TCL_CREDIT_CONFIG* TCL_CREDIT_CONFIG::m_this = nullptr;
TCL_BACKUP_INFO* TCL_BACKUP_INFO::m_this = nullptr;
TCL_SWITCH_DATA* TCL_SWITCH_DATA::m_this = nullptr;
TCL_JVS_CONTEXT* TCL_JVS_CONTEXT::m_this = nullptr;

// ---------------------------------------------------------------------------------------------
// 2. record wrappers

TCL_STATIC_INFO::TCL_STATIC_INFO(AM_SYSDATAwH_STATIC* pStaticSetting)
    : m_pStaticSetting(pStaticSetting) {
  m_this = this;
}
// The pointer is cleared whichever instance it names, so when one of two instances ends it is null
// although the other still exists. The other wrappers' destructors do the same.
TCL_STATIC_INFO::~TCL_STATIC_INFO() { m_this = nullptr; }
int TCL_STATIC_INFO::Load() {
  // Reads into the host's image in place, so everything that shares the image sees the loaded
  // values.
  return amBackupRecordReadDup(amSysDataRecord_Static, m_pStaticSetting);
}
int TCL_STATIC_INFO::Save() {
  // The write takes the image first and the record second, the reverse of the read.
  return amBackupRecordWriteDup(m_pStaticSetting, amSysDataRecord_Static);
}

TCL_NETWORK_TYPE::TCL_NETWORK_TYPE(AM_SYSDATAwH_NETWORK_TYPE* pNetworkTypeSetting)
    : m_pNetworkTypeSetting(pNetworkTypeSetting) {
  m_this = this;
}
TCL_NETWORK_TYPE::~TCL_NETWORK_TYPE() { m_this = nullptr; }
int TCL_NETWORK_TYPE::Load() {
  return amBackupRecordReadDup(amSysDataRecord_NetworkType, m_pNetworkTypeSetting);
}
int TCL_NETWORK_TYPE::Save() {
  return amBackupRecordWriteDup(m_pNetworkTypeSetting, amSysDataRecord_NetworkType);
}

// Leaves the image pointer null; m_pNetworkSetting has to be set before Load or Save has an image
// to work on.
TCL_NETWORK_CONFIG::TCL_NETWORK_CONFIG(int ix) : TCL_NETWORK_CONFIG(ix, nullptr) {}
TCL_NETWORK_CONFIG::TCL_NETWORK_CONFIG(int ix, AM_SYSDATAwH_NETWORK* pNetworkSetting)
    : m_ix(ix), m_pDevInfo(nullptr), m_pNetworkSetting(pNetworkSetting) {
  // Chooses the record pair that Load and Save use, replacing the null set above.
  SelectDevice(ix);
  m_this = this;
}
TCL_NETWORK_CONFIG::~TCL_NETWORK_CONFIG() { m_this = nullptr; }
// The debug configuration has no record of its own: it shares eth1's.
void TCL_NETWORK_CONFIG::SelectDevice(int ix) {
  // Index 1 (extended) and index 2 (debug) both get the eth1 pair, so saving either one replaces
  // what the other stored. m_ix is not updated here and keeps the constructor's value.
  m_pDevInfo = (ix == 0) ? amSysDataRecord_Eth0 : amSysDataRecord_Eth1;
}
int TCL_NETWORK_CONFIG::Load() { return amBackupRecordReadDup(m_pDevInfo, m_pNetworkSetting); }
int TCL_NETWORK_CONFIG::Save() { return amBackupRecordWriteDup(m_pNetworkSetting, m_pDevInfo); }

TCL_CREDIT_CONFIG::TCL_CREDIT_CONFIG(AM_SYSDATAwH_CREDIT* pCreditConfigSetting)
    : m_pCreditConfigSetting(pCreditConfigSetting) {
  m_this = this;
}
TCL_CREDIT_CONFIG::~TCL_CREDIT_CONFIG() { m_this = nullptr; }
int TCL_CREDIT_CONFIG::Load() {
  // Reads the configuration only. Save does more: it also refreshes and writes the backup image
  // held by TCL_DATA::m_this, if there is an aggregate.
  return amBackupRecordReadDup(amSysDataRecord_Credit, m_pCreditConfigSetting);
}

TCL_BACKUP_INFO::TCL_BACKUP_INFO(AM_SYSDATAwH_BACKUP* pBackupInfo) : m_pBackupInfo(pBackupInfo) {
  m_this = this;
}
TCL_BACKUP_INFO::~TCL_BACKUP_INFO() { m_this = nullptr; }
int TCL_BACKUP_INFO::Load() {
  return amBackupRecordReadDup(amSysDataRecord_Backup, m_pBackupInfo);
}
int TCL_BACKUP_INFO::Save() {
  // Writes the image as it stands. Fetching the credit engine's live data into it first, and
  // clearing the engine's modified flags afterwards, is done by TCL_CREDIT_CONFIG::Save.
  return amBackupRecordWriteDup(m_pBackupInfo, amSysDataRecord_Backup);
}

// ---------------------------------------------------------------------------------------------
// 3. switch and JVS data, the aggregate

TCL_SWITCH_DATA::TCL_SWITCH_DATA() : TCL_SWITCH_DATA(nullptr, nullptr, nullptr, nullptr) {}
// Only the four pointers are kept, so the host's buffers must stay valid as long as they are used
// through this object.
TCL_SWITCH_DATA::TCL_SWITCH_DATA(uint8_t* pPushSwData, AM_JVS_NODE_INFO* pJvsNodeInfo,
                                 AM_JVS_REQ* pJvsRequest, AM_JVS_ACK* pJvsAcknowledge)
    : m_pPushSwData(pPushSwData), m_pJvsNodeInfo(pJvsNodeInfo), m_pJvsRequest(pJvsRequest),
      m_pJvsAcknowledge(pJvsAcknowledge) {
  m_this = this;
}
TCL_SWITCH_DATA::~TCL_SWITCH_DATA() { m_this = nullptr; }

// Starts with no nodes and null request and acknowledge pointers; whoever fills the arrays must
// stay within kMaxNode entries and set m_NodeCount to match.
TCL_JVS_CONTEXT::TCL_JVS_CONTEXT()
    : m_NodeCount(0), m_NodeInfo{}, m_pJvsRequest{}, m_pJvsAcknowledge{} {
  m_this = this;
}
TCL_JVS_CONTEXT::~TCL_JVS_CONTEXT() { m_this = nullptr; }

// The shorter constructors delegate, this one through the seven-pointer form to the full one
// below, so the members are built and m_this is set in a single place.
TCL_DATA::TCL_DATA()
    : TCL_DATA(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {}

TCL_DATA::TCL_DATA(AM_SYSDATAwH_STATIC* pStatic, AM_SYSDATAwH_NETWORK_TYPE* pNetworkType,
                   AM_SYSDATAwH_NETWORK* pNetworkMain, AM_SYSDATAwH_NETWORK* pNetworkExtended,
                   AM_SYSDATAwH_NETWORK* pNetworkDebug, AM_SYSDATAwH_CREDIT* pCredit,
                   AM_SYSDATAwH_BACKUP* pBackup)
    : TCL_DATA(pStatic, pNetworkType, pNetworkMain, pNetworkExtended, pNetworkDebug, pCredit,
               pBackup, nullptr, nullptr, nullptr, nullptr) {}

// Members are built in the order the class declares them, whatever the order of this list.
// Building m_OsInfo reads the OS facts, so constructing the aggregate does real work even when
// every pointer is null.
TCL_DATA::TCL_DATA(AM_SYSDATAwH_STATIC* pStatic, AM_SYSDATAwH_NETWORK_TYPE* pNetworkType,
                   AM_SYSDATAwH_NETWORK* pNetworkMain, AM_SYSDATAwH_NETWORK* pNetworkExtended,
                   AM_SYSDATAwH_NETWORK* pNetworkDebug, AM_SYSDATAwH_CREDIT* pCredit,
                   AM_SYSDATAwH_BACKUP* pBackup, uint8_t* pPushSwData,
                   AM_JVS_NODE_INFO* pJvsNodeInfo, AM_JVS_REQ* pJvsRequest,
                   AM_JVS_ACK* pJvsAcknowledge)
    : m_StaticInfo(pStatic),
      m_OsInfo(),
      m_NetworkType(pNetworkType),
      m_NetworkConfigMain(0, pNetworkMain),
      m_NetworkConfigExtended(1, pNetworkExtended),
      m_NetworkConfigDebug(2, pNetworkDebug),
      m_CreditConfig(pCredit),
      m_BackupInfo(pBackup),
      m_SwitchData(pPushSwData, pJvsNodeInfo, pJvsRequest, pJvsAcknowledge),
      m_JvsContext() {
  // Set in the body, after every member has been built, so the pointer never names a half-built
  // aggregate.
  m_this = this;
}

// The body runs before the members are destroyed, so TCL_DATA::m_this is already null when the
// first wrapper goes.
TCL_DATA::~TCL_DATA() { m_this = nullptr; }
