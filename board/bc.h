// Baseboard command library `bc`: driver node, commands, shared memory and backup SRAM.
#pragma once

#include "board/bc_lib.h"
#include "board/bc_shm.h"
#include "board/bc_cmd.h"
