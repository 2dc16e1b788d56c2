// The JVS bus behind the simulated baseboard. The baseboard's JVS commands (sense, update) hand
// their work to whatever bus is plugged in here; the JVS simulation fills it in. Without a bus the
// baseboard behaves as one with nothing connected: sense 2, and update answers carry no bytes.
#pragma once

#include <cstdint>

struct SIM_JVS_BUS {
  void* ctx;
  // The bus's sense line as the baseboard reports it for command 0x210:
  // 1 all nodes addressed, 2 no node, 3 a node without an address.
  uint32_t (*sense)(void* ctx);
  // One request on the bus. `req` holds the escaped request exactly as the library put it in
  // shared memory (sync byte first), `reqLen` bytes. The bus writes its escaped answer (sync byte
  // first) into `ans`, at most `ansCap` bytes, and returns the answer's length, 0 for no answer,
  // or a negative baseboard status (BC_ACK_ERR_...) to fail the command.
  int (*update)(void* ctx, const uint8_t* req, uint32_t reqLen, uint8_t* ans, uint32_t ansCap);
};

// Plugs a bus into the simulated baseboard (copied; null unplugs). Survives simBbReset.
void simBbSetJvsBus(const SIM_JVS_BUS* bus);
