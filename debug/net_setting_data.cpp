// The network-setting page the game holds, built before main and destroyed at exit. Its
// construction prints nothing and touches neither the drawing object nor the data aggregate.
#include "debug/tcl_network_setting.h"

TCL_NETWORK_SETTING_MAIN_MENU NetSettingData;
