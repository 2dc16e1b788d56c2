// The cabinet's JVS bus as the simulated baseboard sees it (jvs_bus.h): a chain of simulated I/O
// boards (jvs_ioboard.h), index 0 nearest the baseboard, or a serial device with a real I/O board
// (jvs_serial.h). The bus takes the escaped request packets off the wire, checks them, carries out
// the broadcasts (reset: every board forgets its address; address set: the farthest board without
// an address takes it) and frames and escapes the addressed board's answer.
//
// Sections: simulated chain, what the cabinet plugs in.
#pragma once

#include <cstdint>

#include "platform/board/jvs_ioboard.h"

constexpr int kSimJvsBoardsMax = 31;

// --- simulated chain --------------------------------------------------------------------------
// Builds `count` boards (0 to 31) with default identities, no addresses and inputs at rest, and
// plugs the chain into the simulated baseboard. 0 boards is a bus with nothing connected.
void simJvsBusSetup(int count);
// Unplugs whatever bus is plugged (the baseboard then sees no node) and drops the boards.
void simJvsBusUnplug();
int simJvsBusCount();
// Board `index` of the chain (0 nearest the baseboard), null out of range.
SIM_JVS_BOARD* simJvsBusBoard(int index);
// The board that answers to `address`, null when none has it.
SIM_JVS_BOARD* simJvsBusBoardAt(uint8_t address);

// The chain's sense line: 2 without boards, 3 while a board lacks an address, else 1.
uint32_t simJvsBusSense();
// One escaped request in, the escaped answer out (length; 0 when nobody answers).
int simJvsBusUpdate(const uint8_t* req, uint32_t reqLen, uint8_t* ans, uint32_t ansCap);
// The same for any chain of boards (`count` of them, index 0 nearest the master).
int simJvsChainUpdate(SIM_JVS_BOARD* const* chain, int count, const uint8_t* req, uint32_t reqLen, uint8_t* ans,
                      uint32_t ansCap);

// --- what the cabinet plugs in ----------------------------------------------------------------
// The environment variable naming a serial device (an RS-485 adapter with the cabinet's real I/O
// board). Unset or empty: the simulated board is used and no device is ever opened.
constexpr const char* kSimJvsDeviceEnv = "RACER_JVS_DEVICE";

// The environment variable setting how many simulated I/O boards hang on the bus (0 to 31; unset:
// one). RACER_JVS_BOARDS=0 starts the cabinet with no I/O board connected.
constexpr const char* kSimJvsBoardsEnv = "RACER_JVS_BOARDS";

// Plugs the cabinet's bus into the simulated baseboard: the serial device when the environment
// names one (falling back to the simulated board, with a message, when it cannot be opened), else
// the simulated boards (kSimJvsBoardsEnv), the first taking its inputs from the keyboard and the
// input script (jvs_input.h). Returns 1 for the serial device, 0 for the simulated boards.
int simJvsPlugDefault();
