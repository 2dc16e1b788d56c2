// A simulated JVS I/O board of the cabinet: it answers real request packets (already taken off the
// wire by the bus, see jvs_simbus.h) the way a cabinet's I/O board does: identity, revisions,
// function report, switches, coin counters with decrements, analog channels, general outputs.
// Its inputs are fields a feeder fills (keyboard or input script, jvs_input.h; tests set them
// directly); its outputs and the coin decrements it carried out are logged for tests.
//
// Sections: limits and logs, the board record, operations.
#pragma once

#include <cstdint>

// --- limits and logs --------------------------------------------------------------------------
constexpr int kSimJvsIdMax = 100;       // identification text, NUL not counted
constexpr int kSimJvsPlayersMax = 2;    // switch bytes are kept for two players ...
constexpr int kSimJvsPlayerBytes = 2;   // ... of two bytes each
constexpr int kSimJvsCoinSlotsMax = 2;
constexpr int kSimJvsAnalogMax = 8;
constexpr int kSimJvsOutputBytes = 4;   // up to 32 general outputs
constexpr int kSimJvsLogMax = 1024;

// A general-output write: the first one, and every later one that changed the output bytes.
struct SIM_JVS_OUTPUT_LOG {
  uint32_t seq;                         // which write (counted from 1 since the board's set-up)
  uint8_t bytes[kSimJvsOutputBytes];    // output bytes after the write (first byte = outputs 1-8)
};

// A coin decrement the board carried out.
struct SIM_JVS_COIN_LOG {
  uint8_t slot;        // 1-based, as on the wire
  uint16_t amount;
  uint16_t before;     // counter before the decrement
};

// Faults a test can inject into the board's next answers.
enum SIM_JVS_FAULT {
  SIM_JVS_FAULT_NONE = 0,
  SIM_JVS_FAULT_SILENT,         // no answer at all
  SIM_JVS_FAULT_BAD_SUM,        // checksum byte off by one
  SIM_JVS_FAULT_SHORT,          // the answer's last two bytes never arrive
  SIM_JVS_FAULT_OVERALL_STATUS, // overall status 2 (unknown command), no reports
  SIM_JVS_FAULT_REPORT_STATUS,  // the report of command `faultCode` gets status 2 and no data
};

// --- the board record -------------------------------------------------------------------------
struct SIM_JVS_BOARD;
typedef void (*SIM_JVS_FEED)(SIM_JVS_BOARD* board, void* ctx);

struct SIM_JVS_BOARD {
  // What the board is (set by simJvsBoardInit, tests may change it before the bus starts).
  char id[kSimJvsIdMax + 1];
  uint8_t commandRevision, jvRevision, transVersion;
  uint8_t players, buttons;    // switch inputs
  uint8_t coinSlots;
  uint8_t analogChannels, analogBits;
  uint8_t outputs;             // general-purpose outputs

  // Bus state.
  uint8_t address;             // 0 = no address yet
  char mainId[kSimJvsIdMax + 1];  // what the master told the board about itself (command 0x15)

  // Inputs, as the board reports them.
  uint8_t system;                                  // bit 7 TEST
  uint8_t sw[kSimJvsPlayersMax][kSimJvsPlayerBytes];  // JVS player bytes
  uint16_t coin[kSimJvsCoinSlotsMax];              // 14-bit counters
  uint8_t coinCondition[kSimJvsCoinSlotsMax];      // 0 normal, 1 jam, 2 disconnected, 3 busy
  uint16_t analog[kSimJvsAnalogMax];               // MSB-justified; low bits beyond analogBits read 0

  // Called before the board answers input commands, so a feeder can bring the inputs up to date.
  SIM_JVS_FEED feed;
  void* feedCtx;

  // Outputs and logs.
  uint8_t output[kSimJvsOutputBytes];
  uint32_t outputWrites;             // every general-output command, changed or not
  SIM_JVS_OUTPUT_LOG outputLog[kSimJvsLogMax];
  int outputLogCount;
  int outputLogOverflow;
  SIM_JVS_COIN_LOG coinLog[kSimJvsLogMax];
  int coinLogCount;
  int coinLogOverflow;
  uint32_t requests;                 // packets addressed to this board (broadcasts not counted)

  // Fault injection: `fault` applies to the next `faultCount` answers (-1 = every answer).
  int fault;
  int faultCount;
  uint8_t faultCode;
};

// --- operations -------------------------------------------------------------------------------
// A board with the cabinet's function set (two players of 13 switches, two coin slots, eight
// 10-bit analog channels, six general outputs), no address, inputs at rest (wheel centred).
void simJvsBoardInit(SIM_JVS_BOARD* board, const char* id);

// Reset by the bus's reset command: the address is lost, outputs go off; counters stay.
void simJvsBoardReset(SIM_JVS_BOARD* board);

// Adds coins to a slot (1-based) as the coin mechanism does; the counter saturates at 0x3FFF.
void simJvsBoardInsertCoin(SIM_JVS_BOARD* board, int slot, int count);

// Answers one request addressed to this board. `data` and `len` are the request's commands
// (unescaped, without sync, node, length and checksum). Writes the answer's data (overall status
// and reports) to `out` (at most `cap` bytes) and returns its length. `fault` is the fault taken
// for this answer: the board itself applies the two status faults; the bus, which frames the
// answer, applies the others.
int simJvsBoardAnswer(SIM_JVS_BOARD* board, const uint8_t* data, int len, uint8_t* out, int cap,
                      int fault);

// Takes the next injected fault (SIM_JVS_FAULT_NONE when none is due) and counts it down.
int simJvsBoardTakeFault(SIM_JVS_BOARD* board);
