// The game core's public header: every module header of the core.
#pragma once

#include "core/memory.h"
#include "core/gz.h"
#include "core/reloc.h"
#include "core/file_load.h"
#include "core/prj_math.h"
#include "core/clock.h"
#include "core/syslog.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/collect.h"
#include "core/game_main.h"
