// The network-setting page.
//  1. construction
//  2. entering: the stored record, the MAC address, the DHCP state
//  3. ticks and frames: DHCP switched on or off, the client polled while it works
//  4. leaving: the record, the OS, the store
#include "debug/tcl_network_setting.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "board/am_osinfo.h"
#include "libtcl/tcl_data.h"
#include "platform/board/board_os.h"

const char* const tclTemplateTable_Enabler[] = {"DISABLE", "ENABLE", nullptr};

namespace {

// The eth0 record of the current data aggregate, or null when there is none.
AM_SYSDATAwH_NETWORK* StoredRecord() {
  TCL_DATA* data = TCL_DATA::m_this;
  return data ? data->m_NetworkConfigMain.m_pNetworkSetting : nullptr;
}

}  // namespace

// ---- 1. construction ---------------------------------------------------------------------------

TCL_NETWORK_SETTING_MAIN_MENU::TCL_NETWORK_SETTING_MAIN_MENU()
    : m_SavedSetting{}, m_DhcpSetting{}, m_Setting{}, m_Dhcp(0), m_DhcpStatus(kDhcpOff), m_strMacAddress{},
      tcli_MenuTitle("NETWORK SETTING"),
      tcli_Dhcp("DHCP           ", &m_Dhcp, tclTemplateTable_Enabler),
      tclc_Dhcp(0),
      tcli_IpAddress("IP ADDRESS", &m_Dhcp, &m_DhcpStatus, &m_Setting.m_IpAddress),
      tcli_SubnetMask("SUBNET MASK", &m_Dhcp, &m_DhcpStatus, &m_Setting.m_SubnetMask),
      tcli_Gateway("GATEWAY", &m_Dhcp, &m_DhcpStatus, &m_Setting.m_Gateway),
      tcli_PrimaryDns("PRIMARY DNS", &m_Dhcp, &m_DhcpStatus, &m_Setting.m_PrimaryDns),
      tcli_SecondaryDns("SECONDARY DNS", &m_Dhcp, &m_DhcpStatus, &m_Setting.m_SecondaryDns),
      tcli_MenuExit("EXIT", nullptr),
      tcli_MenuGuide("SELECT WITH SERVICE AND PRESS TEST", 0),
      tcli_MacAddress("MAC ADDRESS      ", m_strMacAddress) {
  AddItem(&tcli_MenuTitle);
  AddItem(&tcli_MacAddress);
  tclc_Dhcp = AddItem(&tcli_Dhcp);
  AddItem(&tcli_IpAddress);
  AddItem(&tcli_SubnetMask);
  AddItem(&tcli_Gateway);
  AddItem(&tcli_PrimaryDns);
  AddItem(&tcli_SecondaryDns);
  AddItem(&tcli_MenuExit);
  AddItem(&tcli_MenuGuide);
  SetCursor(-1);  // EXIT
}

TCL_NETWORK_SETTING_MAIN_MENU::~TCL_NETWORK_SETTING_MAIN_MENU() {}

// ---- 2. entering -------------------------------------------------------------------------------

void TCL_NETWORK_SETTING_MAIN_MENU::OnEnter() {
  std::printf("TCL_NETWORK_SETTING_MAIN_MENU::OnEnter\n");
  tcli_Dhcp.SetChanged(0);
  for (TCL_IPADR_ITEM* row : {&tcli_IpAddress, &tcli_SubnetMask, &tcli_Gateway, &tcli_PrimaryDns, &tcli_SecondaryDns})
    row->SetChanged(0);
  // Without an aggregate the page shows zeros (and leaving it changes nothing).
  const AM_SYSDATAwH_NETWORK* stored = StoredRecord();
  if (stored) {
    m_Setting = *stored;
  } else {
    std::memset(&m_Setting, 0, sizeof m_Setting);
  }
  m_SavedSetting = m_Setting;
  std::memset(&m_DhcpSetting, 0, sizeof m_DhcpSetting);
  m_Dhcp = (m_Setting.m_Flag & 1u) ? 1 : 0;
  ReadMacAddress();
  if (!m_Dhcp) {
    m_DhcpStatus = kDhcpOff;
    return;
  }
  switch (amOsinfoGetDhcpStatusEth0()) {
    case AM_OSINFO_DHCP_STATUS_OK:
      m_DhcpStatus = kDhcpObtained;
      TakeDhcpSetting();
      break;
    case AM_OSINFO_DHCP_STATUS_RUNNIG:
      m_DhcpStatus = kDhcpWaiting;
      break;
    case AM_OSINFO_DHCP_STATUS_NG:
      m_DhcpStatus = kDhcpNoClient;
      break;
    default:
      break;
  }
  m_Setting = m_DhcpSetting;
}

// `ifconfig eth0` runs as a board tool (no shell); the line holding "HWaddr" gives its fifth
// field, and of that output at most 64 bytes are taken, less the last (the newline).
void TCL_NETWORK_SETTING_MAIN_MENU::ReadMacAddress() {
  const char* const argv[] = {"ifconfig", "eth0", nullptr};
  char out[4096];
  if (bosRunCommand(argv, out, sizeof out) < 0) {
    std::snprintf(m_strMacAddress, sizeof m_strMacAddress, "%s", "00:00:00:00:00:00");
    return;
  }
  char picked[65];
  size_t n = 0;
  for (const char* line = out; *line && n < 64;) {
    const char* end = std::strchr(line, '\n');
    const size_t len = end ? static_cast<size_t>(end - line) : std::strlen(line);
    const std::string_view text(line, len);
    if (text.find("HWaddr") != std::string_view::npos) {
      // Fields are runs of anything but blanks and tabs; a short line gives an empty field.
      size_t at = 0, field_start = 0, field_len = 0;
      for (int field = 1; field <= 5; ++field) {
        while (at < len && (text[at] == ' ' || text[at] == '\t')) ++at;
        field_start = at;
        while (at < len && text[at] != ' ' && text[at] != '\t') ++at;
        field_len = at - field_start;
      }
      for (size_t i = 0; i < field_len && n < 64; ++i) picked[n++] = text[field_start + i];
      if (n < 64) picked[n++] = '\n';
    }
    line = end ? end + 1 : line + len;
  }
  const size_t keep = n > 0 ? n - 1 : 0;
  std::memcpy(m_strMacAddress, picked, keep);
  m_strMacAddress[keep] = '\0';
}

// The six words the client has given; the OS call leaves them alone when it fails.
void TCL_NETWORK_SETTING_MAIN_MENU::TakeDhcpSetting() {
  uint32_t words[6] = {m_DhcpSetting.m_Flag,    m_DhcpSetting.m_IpAddress,  m_DhcpSetting.m_SubnetMask,
                       m_DhcpSetting.m_Gateway, m_DhcpSetting.m_PrimaryDns, m_DhcpSetting.m_SecondaryDns};
  amOsinfoGetNetworkProperty(words);
  m_DhcpSetting.m_Flag = words[0];
  m_DhcpSetting.m_IpAddress = words[1];
  m_DhcpSetting.m_SubnetMask = words[2];
  m_DhcpSetting.m_Gateway = words[3];
  m_DhcpSetting.m_PrimaryDns = words[4];
  m_DhcpSetting.m_SecondaryDns = words[5];
}

// ---- 3. ticks and frames -----------------------------------------------------------------------

void TCL_NETWORK_SETTING_MAIN_MENU::OnTick(TCL_EVENT Event) {
  TCL_MENU::OnTick(Event);  // a TEST press on the DHCP row has flipped m_Dhcp by now
  if (GetCursor() != tclc_Dhcp || !(Event & TCL_EVENT_DECIDE)) return;
  if (m_Dhcp) {
    m_Setting = m_DhcpSetting;
    if (m_Setting.m_IpAddress == 0) m_DhcpStatus = kDhcpWaiting;
  } else {
    m_Setting = m_SavedSetting;  // edits made before DHCP was switched on are dropped
  }
}

TCL_LOCATOR TCL_NETWORK_SETTING_MAIN_MENU::OnRender(TCL_LOCATOR Locator) {
  if (m_DhcpStatus == kDhcpWaiting) {
    const int status = amOsinfoGetDhcpStatusEth0();
    if (status == AM_OSINFO_DHCP_STATUS_NG) {
      m_DhcpStatus = kDhcpNoClient;
    } else if (status == AM_OSINFO_DHCP_STATUS_OK) {
      m_DhcpStatus = kDhcpObtained;
      TakeDhcpSetting();
      if (m_Dhcp) m_Setting = m_DhcpSetting;
    }
  }
  return TCL_MENU::OnRender(Locator);
}

// ---- 4. leaving --------------------------------------------------------------------------------

int32_t TCL_NETWORK_SETTING_MAIN_MENU::AnyRowChanged() {
  int32_t changed = tcli_Dhcp.GetChanged();
  for (TCL_IPADR_ITEM* row : {&tcli_IpAddress, &tcli_SubnetMask, &tcli_Gateway, &tcli_PrimaryDns, &tcli_SecondaryDns})
    changed |= row->GetChanged();
  return changed;
}

void TCL_NETWORK_SETTING_MAIN_MENU::OnExit() {
  std::printf("TCL_NETWORK_SETTING_MENU::OnExit\n");
  AM_SYSDATAwH_NETWORK* record = StoredRecord();
  if (!record) {
    std::printf("TCL_NETWORK_SETTING_MENU::OnExit no network record: nothing applied or stored\n");
    return;
  }
  if (m_Dhcp) {
    // The stored fixed addresses stay for a later switch back.
    m_Setting.m_Flag |= 1u;
    record->m_Flag = m_Setting.m_Flag;
  } else {
    m_Setting.m_Flag &= ~1u;
    *record = m_Setting;
  }
  std::printf("m_Eth0.m_Flag           %08X\n", record->m_Flag);
  std::printf("m_Eth0.m_IpAddress      %08X\n", record->m_IpAddress);
  std::printf("m_Eth0.m_SubnetMask     %08X\n", record->m_SubnetMask);
  std::printf("m_Eth0.m_Gateway        %08X\n", record->m_Gateway);
  std::printf("m_Eth0.m_PrimaryDns     %08X\n", record->m_PrimaryDns);
  std::printf("m_Eth0.m_SecondaryDns   %08X\n", record->m_SecondaryDns);
  if (!(record->m_Flag & 1u)) {
    const uint32_t prop[6] = {record->m_Flag,    record->m_IpAddress,  record->m_SubnetMask,
                              record->m_Gateway, record->m_PrimaryDns, record->m_SecondaryDns};
    amOsinfoModifyNetworkProperty(prop);
  } else {
    amOsinfoGetParamByDhcp(0);
  }
  if (!AnyRowChanged()) return;
  std::printf("TCL_NETWORK_SETTING_MENU::OnExit save setting\n");
  const int result = TCL_DATA::m_this->m_NetworkConfigMain.Save();
  if (result < 0) std::printf("TCL_NETWORK_SETTING_MENU::OnExit save error %d\n", result);
}
