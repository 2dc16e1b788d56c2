// Test-menu library: drawing interface, rows, menus and the menu stack, data records.
#pragma once

#include "libtcl/tcl_draw.h"
#include "libtcl/tcl_menu.h"
#include "libtcl/tcl_item.h"
#include "libtcl/tcl_data.h"
