// The JVS bus on a serial device: an RS-485 adapter (115200 baud, 8N1) with the cabinet's real I/O
// board, plugged into the simulated baseboard in place of the simulated chain. Only ever opened
// when the environment names the device (jvs_simbus.h).
//
// Such an adapter has no sense line, so the bus stands one in: a node without an address after
// power-up and after a reset (3), all nodes addressed once an address set was answered (1), no
// node when it was not (2). That serves one I/O board on the adapter, the cabinet's usual case.
//
// A request is written whole and its answer read back within kSimJvsSerialAnswerMs; packets not
// addressed to the master (the adapter's echo of our own request) are skipped.
#pragma once

#include <cstdint>

constexpr int kSimJvsSerialAnswerMs = 50;

// Opens and sets up the device; 0, or -1 with a message on standard output.
int simJvsSerialOpen(const char* path);
void simJvsSerialClose();
// Plugs the opened device into the simulated baseboard as its JVS bus.
void simJvsSerialPlug();

uint32_t simJvsSerialSense();
// One escaped request out, the escaped answer in (its length; 0 when nothing answered in time).
int simJvsSerialUpdate(const uint8_t* req, uint32_t reqLen, uint8_t* ans, uint32_t ansCap);
