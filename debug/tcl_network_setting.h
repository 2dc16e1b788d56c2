// The network-setting page of the service menu: DHCP or a fixed IPv4 setting for eth0 (address,
// mask, gateway, two name servers) and the interface's MAC address. Entering reads the stored eth0
// record of the current data aggregate (TCL_DATA::m_this); leaving applies the setting through the
// board's OS functions and stores the record when a row was changed. The game holds one page,
// NetSettingData; a host shows it by pushing it onto a test-menu stack.
#pragma once

#include <cstdint>

#include "board/am_sysdata.h"
#include "debug/tcl_ipadr_item.h"
#include "libtcl/tcl_item.h"
#include "libtcl/tcl_menu.h"

extern const char* const tclTemplateTable_Enabler[];  // "DISABLE", "ENABLE", null

class TCL_NETWORK_SETTING_MAIN_MENU : public TCL_MENU {
 public:
  enum : int32_t {
    kDhcpOff = 0,       // DHCP not used
    kDhcpObtained = 1,  // the client has given its setting
    kDhcpWaiting = 2,   // the client runs and has no setting yet
    kDhcpNoClient = 3,
  };

  TCL_NETWORK_SETTING_MAIN_MENU();
  ~TCL_NETWORK_SETTING_MAIN_MENU() override;

  void OnTick(TCL_EVENT Event) override;
  void OnEnter() override;
  void OnExit() override;
  TCL_LOCATOR OnRender(TCL_LOCATOR Locator) override;

  AM_SYSDATAwH_NETWORK m_SavedSetting;  // the stored record as entered
  AM_SYSDATAwH_NETWORK m_DhcpSetting;   // what the DHCP client has given
  AM_SYSDATAwH_NETWORK m_Setting;       // the working record the address rows edit
  uint8_t m_Dhcp;                       // 0 DISABLE, 1 ENABLE
  int32_t m_DhcpStatus;
  char m_strMacAddress[64];

  TCL_TITLE_ITEM tcli_MenuTitle;
  TCL_TOGGLE_ITEM tcli_Dhcp;
  int32_t tclc_Dhcp;
  TCL_IPADR_ITEM tcli_IpAddress;
  TCL_IPADR_ITEM tcli_SubnetMask;
  TCL_IPADR_ITEM tcli_Gateway;
  TCL_IPADR_ITEM tcli_PrimaryDns;
  TCL_IPADR_ITEM tcli_SecondaryDns;
  TCL_LINK_ITEM tcli_MenuExit;
  TCL_GUIDE_ITEM tcli_MenuGuide;
  TCL_STRING_ITEM tcli_MacAddress;

 private:
  void ReadMacAddress();
  void TakeDhcpSetting();
  int32_t AnyRowChanged();
};

extern TCL_NETWORK_SETTING_MAIN_MENU NetSettingData;
