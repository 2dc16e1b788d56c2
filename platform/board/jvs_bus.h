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
  // A bus whose exchanges run beside the baseboard (a serial line, whose boards take milliseconds
  // to answer) sets these instead of `update`, and the baseboard answers the command once the
  // bus's answer has come, as the real one does. `begin` hands a request over and returns at once:
  // a ticket (0 or more), or a negative baseboard status to fail the command. `collect` is asked at
  // every poll of the command: 0 while the answer is still on its way; 1 once it is there, with its
  // escaped bytes in `ans` (at most `ansCap`) and in *len their count (0 for no answer) or a
  // negative baseboard status.
  int (*begin)(void* ctx, const uint8_t* req, uint32_t reqLen);
  int (*collect)(void* ctx, int ticket, uint8_t* ans, uint32_t ansCap, int* len);
};

// Plugs a bus into the simulated baseboard (copied; null unplugs). Survives simBbReset.
void simBbSetJvsBus(const SIM_JVS_BUS* bus);
