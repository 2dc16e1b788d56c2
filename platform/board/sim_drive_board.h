// The steering drive boards of the cabinet, simulated on the far (master) side of a pseudo-terminal
// that the game opens as its serial port 0. One or two boards, told apart by the packet length
// (4 bytes: one board; 7 bytes: two). Every packet whose XOR holds is answered with one status byte
// per board, board 0 first: (s << 4) | s, 0x11 for the power set-up, 0xEE when busy. The boards
// keep the force-pattern table the game downloads and, when asked, log the byte stream both ways.
//
// In a paced `racer` the board runs on its own thread (simDriveRun), in an unpaced one the game
// steps it within each frame; tests step it themselves.
//
// Sections: pseudo-terminals, what the simulated serial devices share, faults, the board record,
// operations, the thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// --- pseudo-terminals -------------------------------------------------------------------------
// A new pseudo-terminal pair: the master side (non-blocking, not the controlling terminal) and the
// slave's name in `slave`. -1 when none could be made.
int simPtyOpen(std::string* slave);

// --- shared by the simulated serial devices ----------------------------------------------------
// One line of a device's byte log: `dir` ('>' what the game sent, '<' the answer) and the bytes in
// hex, flushed at once. Nothing without a log.
void simSerialLog(FILE* log, char dir, const uint8_t* bytes, size_t n);
// The log file the environment variable `env` names (a path below the board root, its folders
// made): true with `*log` null when none is named, or opened; false with a message naming `who`.
bool simSerialLogFromEnv(const char* env, const char* who, FILE** log);
// What a simulated device has done with its line so far: the bytes it took from the game and the
// answer bytes it put on the line. The game's side of the line waits on it (cabinet/hardcom.h).
struct SIM_SERIAL_TALLY {
  uint64_t heard = 0;
  uint64_t said = 0;
};
// Serves a device on a thread of its own until simSerialStop (also run at exit): `step` runs when
// `fd` has bytes, and after `idle_ms` milliseconds without any (never when negative), and returns
// the device's tally. One thread a port; a second call for a port stops the first.
void simSerialRun(int port, int fd, SIM_SERIAL_TALLY (*step)(void*), void* ctx, int idle_ms);
void simSerialStop(int port);
// The tally of the device served on `port`'s thread once it has heard `heard` bytes, waiting up to
// `ms` milliseconds for that. False (with the tally as it stands) when it had not heard them by
// then, or no thread serves the port.
bool simSerialHeard(int port, uint64_t heard, int ms, SIM_SERIAL_TALLY* tally);

// --- faults -----------------------------------------------------------------------------------
// Each applies to the board `faultBoard` names, or to every board when it is -1.
enum SIM_DRIVE_FAULT {
  SIM_DRIVE_FAULT_NONE = 0,
  SIM_DRIVE_FAULT_BUSY,      // 0xEE to every reset
  SIM_DRIVE_FAULT_SILENT,    // answers nothing from its first reset on
  SIM_DRIVE_FAULT_NO_POWER,  // answers the power set-up with 0 instead of 1
  SIM_DRIVE_FAULT_ALARM,     // status `alarm` (1 to 3) to everything once its centring finished
  SIM_DRIVE_FAULT_GARBLE,    // the answer to its first reset is a garbled byte
};

// The environment variables of `racer`'s simulated boards: a fault ("busy", "silent", "no-power",
// "garble", each optionally ":<board>", or "alarm:<board>:<status>") and a log file (a path below
// the board root).
constexpr const char* kSimDriveFaultEnv = "RACER_DRIVE_FAULT";
constexpr const char* kSimDriveLogEnv = "RACER_DRIVE_LOG";

// --- the board record -------------------------------------------------------------------------
constexpr int kSimDrivePatterns = 16;
constexpr int kSimDriveEntries = 16;

struct SIM_DRIVE_BOARD {
  int fd = -1;           // master side of the pseudo-terminal
  int boards = 0;        // 0 until the first packet tells, then 1 or 2
  SIM_DRIVE_FAULT fault = SIM_DRIVE_FAULT_NONE;
  int faultBoard = -1;   // 0 or 1, -1 every board
  int alarm = 0;         // SIM_DRIVE_FAULT_ALARM: the status, 1 to 3
  bool garbleDone = false;
  bool silent[2] = {};   // SIM_DRIVE_FAULT_SILENT: the board got its reset
  bool centred[2] = {};  // the board got "centring finished"
  uint8_t address[2][2] = {};  // table address per board: entry, pattern
  uint8_t table[2][kSimDrivePatterns][kSimDriveEntries] = {};
  std::vector<uint8_t> pending;  // bytes of an unfinished packet
  std::vector<std::vector<uint8_t>> packets;  // every packet taken, when `record` is set
  bool record = false;
  uint32_t packetCount = 0;
  uint32_t badPackets = 0;  // packets whose XOR failed, and stray bytes
  SIM_SERIAL_TALLY tally;
  FILE* log = nullptr;
};

// --- operations -------------------------------------------------------------------------------
// Serves `fd` (the board owns it from then on). A fault or log from the environment is taken only
// by simDriveFromEnv.
void simDriveInit(SIM_DRIVE_BOARD* board, int fd);
// The fault and log file named by the environment; false with a message when the fault is not
// understood or the log cannot be opened.
bool simDriveFromEnv(SIM_DRIVE_BOARD* board);
// Takes what waits on the pseudo-terminal and answers every whole packet. The number of packets.
int simDriveStep(SIM_DRIVE_BOARD* board);
// Closes the pseudo-terminal and the log.
void simDriveClose(SIM_DRIVE_BOARD* board);
// A value of the downloaded pattern table (board 0 or 1).
int simDriveTable(const SIM_DRIVE_BOARD* board, int which, int pattern, int entry);

// --- the thread -------------------------------------------------------------------------------
// Serves the board on a thread of its own until simDriveStop (also run at exit). One board at a
// time; a second call stops the first.
void simDriveRun(SIM_DRIVE_BOARD* board);
void simDriveStop();
