// Test-menu library: drawing interface, rows, menus and the menu stack, data records, the game
// data record and the service pages.
#pragma once

#include "libtcl/tcl_draw.h"
#include "libtcl/tcl_menu.h"
#include "libtcl/tcl_item.h"
#include "libtcl/tcl_data.h"
#include "libtcl/tcl_game_data.h"
#include "libtcl/tcl_service_menu.h"
