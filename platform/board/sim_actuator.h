// The motion actuator unit and its entry tower, simulated on the far (master) side of a
// pseudo-terminal that the game opens as its serial port 1. Every frame the game sends (0xFF, 13
// data bytes, their XOR) is answered with one frame of the same shape: status 17 while the unit
// initialises, then 18 while the game still sends its start-up code, then 20 (21 while a race
// moves the seat); the motion-stop switch in byte 3, the four tower switches in byte 7 (bit 7 tower
// 0 to bit 4 tower 3). No data byte of an answer is 0xFF: the game resynchronises on it.
//
// The switches come from the input script and the keyboard (platform/input_script.h) unless a
// test sets them. Faults script the unit's errors and a bad line. Like the drive board it logs the
// byte stream both ways when asked and runs on its own thread in `racer`; tests step it.
//
// Sections: faults, the unit record, operations, the thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/board/sim_drive_board.h"

// --- faults -----------------------------------------------------------------------------------
// Bits of SIM_ACU_UNIT::faults.
enum : uint32_t {
  SIM_ACU_FAULT_INIT_ERROR = 1u << 0,    // status 19 where 18 would come
  SIM_ACU_FAULT_MOTION_ERROR = 1u << 1,  // status 22 where 20 or 21 would come
  SIM_ACU_FAULT_SPLIT = 1u << 2,         // every answer in two pieces, the second at the next step
  SIM_ACU_FAULT_GARBAGE = 1u << 3,       // three stray bytes before every answer
  SIM_ACU_FAULT_BAD_XOR = 1u << 4,       // every answer's XOR is wrong
  SIM_ACU_FAULT_SILENT = 1u << 5,        // no answer at all
};

// The environment variables of `racer`'s simulated unit: faults (a comma-separated list of
// "status:19", "status:22", "actuator:<code>", "ctrl-board:<1-3>", "split", "garbage", "bad-xor",
// "silent") and a log file (a path below the board root).
constexpr const char* kSimAcuFaultEnv = "RACER_ACU_FAULT";
constexpr const char* kSimAcuLogEnv = "RACER_ACU_LOG";

// --- the unit record --------------------------------------------------------------------------
constexpr int kSimAcuFrame = 15;

struct SIM_ACU_UNIT {
  int fd = -1;             // master side of the pseudo-terminal
  uint32_t faults = 0;     // SIM_ACU_FAULT_* bits
  uint8_t acuError = 0;    // byte 4 of every answer (33 to 40, 49, 50)
  uint8_t ctrlError = 0;   // byte 5 of every answer ('1' to '3')
  int initFrames = 30;     // frames answered with status 17 first
  int towers = -1;         // tower switches (bit t tower t); -1 from the input script and keyboard
  int motionStop = -1;     // 1 on, 0 off; -1 from the input script and keyboard
  std::vector<uint8_t> pending;  // received bytes not yet a frame
  std::vector<uint8_t> held;     // the second piece of a split answer
  std::vector<std::vector<uint8_t>> frames;  // every frame taken, when `record` is set
  bool record = false;
  uint32_t frameCount = 0;
  uint32_t badFrames = 0;  // stray bytes and frames whose XOR failed
  SIM_SERIAL_TALLY tally;
  FILE* log = nullptr;
};

// --- operations -------------------------------------------------------------------------------
// Serves `fd` (the unit owns it from then on).
void simAcuInit(SIM_ACU_UNIT* unit, int fd);
// The faults and log file named by the environment; false with a message when a fault is not
// understood or the log cannot be opened.
bool simAcuFromEnv(SIM_ACU_UNIT* unit);
// A fault list as RACER_ACU_FAULT spells it into `unit`; false (and `unit` untouched) when a
// word is not understood, with the word in `bad`.
bool simAcuParseFaults(SIM_ACU_UNIT* unit, const std::string& list, std::string* bad);
// Writes a held answer piece, takes what waits on the pseudo-terminal and answers every whole
// frame. The number of frames taken.
int simAcuStep(SIM_ACU_UNIT* unit);
// The answer to a game frame whose game code is `code` (15 bytes, 0xFF first).
std::vector<uint8_t> simAcuAnswer(SIM_ACU_UNIT* unit, uint8_t code);
void simAcuClose(SIM_ACU_UNIT* unit);

// --- the thread -------------------------------------------------------------------------------
// Serves the unit on a thread of its own until simAcuStop (also run at exit).
void simAcuRun(SIM_ACU_UNIT* unit);
void simAcuStop();
