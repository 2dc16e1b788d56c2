// Board library `libam`: the layer between the programs and the arcade board. One header for all
// of its modules; the baseboard command library below it has its own ("board/bc.h").
#pragma once

#include "board/am_lib.h"
#include "board/am_timer.h"
#include "board/am_misc.h"
#include "board/am_eeprom.h"
#include "board/am_backup.h"
#include "board/am_sysdata.h"
#include "board/am_credit.h"
#include "board/am_dipsw.h"
#include "board/am_hm.h"
#include "board/am_osinfo.h"
#include "board/am_jvs.h"
