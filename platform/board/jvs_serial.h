// The JVS bus on a serial device: an RS-485 adapter (115200 baud, 8N1) with the cabinet's real I/O
// board, plugged into the simulated baseboard in place of the simulated chain. Only ever opened
// when the environment names the device (jvs_simbus.h).
//
// Such an adapter has no sense line, so the bus stands one in: a node without an address after
// power-up and after a reset (3), all nodes addressed once an address set was answered (1), no
// node when it was not (2). That serves one I/O board on the adapter, the cabinet's usual case.
//
// A request is written whole and its answer read back within kSimJvsSerialAnswerMs; packets not
// addressed to the master (the adapter's echo of our own request) are skipped. A board answers
// within milliseconds, but on a loaded PC its answer may reach us 100 ms late. The exchanges run
// on a thread of the serial layer, one after another in the order the baseboard took them, so the
// baseboard's command returns at once and its answer is ready when the board's has come (as on
// the real baseboard); no frame waits on the line. A device that fails (a read or write error, or
// the end of the file once an adapter was unplugged) is named once on a line of its own, and again
// only after it has answered in between.
//
// Without a sense line nothing tells when the boards have taken a reset: a board re-initialises
// after it and drops whatever arrives meanwhile. So a reset holds the line quiet for
// kSimJvsSerialResetMs before the bus takes the next request, and the sense stand-in answers only
// once the line is no longer quiet (the bus start-up, which alone reads it, waits for it); the bus
// start-up's two resets are then a full second apart, and the address assignment reaches boards
// that are ready for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kSimJvsSerialAnswerMs = 200;
constexpr int kSimJvsSerialResetMs = 1000;

// Opens and sets up the device and starts the exchange thread; 0, or -1 with a message on
// standard output.
int simJvsSerialOpen(const char* path);
// Ends the exchange thread (a request under way is abandoned) and closes the device.
void simJvsSerialClose();
// True while a device is open: the cabinet's JVS I/O board is a real one.
bool simJvsSerialIsOpen();
// Plugs the opened device into the simulated baseboard as its JVS bus.
void simJvsSerialPlug();

uint32_t simJvsSerialSense();
// Looks for a whole escaped packet at the front of `buf` (bytes before a sync byte, and packets
// cut short by a new sync byte, are dropped). 1 with [start, end) and its destination node, 0 when
// more bytes are needed.
int simJvsFindPacket(std::vector<uint8_t>& buf, size_t* start, size_t* end, uint8_t* node);
// One escaped request out, the escaped answer in (its length; 0 when nothing answered in time),
// on the caller's thread.
int simJvsSerialUpdate(const uint8_t* req, uint32_t reqLen, uint8_t* ans, uint32_t ansCap);
// The same beside the caller: hands the request to the exchange thread and returns its ticket (0
// or more), -1 without a device. Collect: 0 while the exchange is under way, else 1 with the
// answer in `ans` and its length in *len (0 for none, also for a ticket the layer no longer knows).
int simJvsSerialBegin(const uint8_t* req, uint32_t reqLen);
int simJvsSerialCollect(int ticket, uint8_t* ans, uint32_t ansCap, int* len);
