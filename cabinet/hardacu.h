// The motion actuator unit of the motion cabinets (types 2 and 3) on serial port 1, and the entry
// tower of type 3. The unit's start-up is waited for during SYSTEM with messages on screen; from
// then on one 15-byte frame goes each way per exchange: the game sends which phase of the game runs
// and, in a race, the player car's motion, the unit answers with its status, switches, tower
// switches and error codes. The unit's errors and the safety warning are shown over the game.
//
// Both frames: 0xFF, 13 data bytes, the XOR of the 13 data bytes.
//
// The cabinet's interface is in cabinet.h; this header adds the tables, the state record and what
// tests reach.
//
// Sections: tables, frames, the state record, steps.
#pragma once

#include <cstdint>

// --- tables -----------------------------------------------------------------------------------
constexpr int kAcuKinds = 17;        // frame kinds 0 to 16
constexpr int kAcuKindTest = 15;
constexpr int kAcuKindError = 16;
constexpr int kAcuKindKeep = -1;     // a mode that keeps the current kind

// Game code by frame kind: [kind][0] normal, [kind][1] operation mode.
extern const uint8_t GemeCode[kAcuKinds][2];
// Frame kind by main mode (kAcuKindKeep for ADVEXIT, SELEXIT and SELRESET).
extern const int8_t modeToAcuCode[30];
// Frame kind by second of a scripted start scene.
constexpr int kAcuSceneSeconds = 8;
extern const uint8_t countToAcuCode[kAcuSceneSeconds];
// Surface masks of the road byte, numbered 1 to 7.
constexpr int kAcuRoadTypes = 7;
extern const uint32_t roadType[kAcuRoadTypes];
// Shock level of a landing by the car's landing kind.
constexpr int kAcuShockRebs = 3;
extern const uint8_t shockRebTbl[kAcuShockRebs];
// Motion value of a crash by crash code (codes 20 to 31 give 0).
constexpr int kAcuCrashCodes = 20;
extern const uint8_t crashTbl[kAcuCrashCodes];

// --- frames -----------------------------------------------------------------------------------
constexpr int kAcuFrameSize = 15;
constexpr uint8_t kAcuFrameStart = 0xFF;
constexpr uint8_t kAcuFiller = 0xFE;  // data bytes of the first frames and the test frame's unused bytes
constexpr uint8_t kAcuPedalMax = 253;

// Unit status (received byte 2).
enum : uint8_t {
  kAcuStatInit = 17,
  kAcuStatInitOk = 18,
  kAcuStatInitErr = 19,
  kAcuStatRun = 20,
  kAcuStatRun2 = 21,
  kAcuStatMotionErr = 22,
};

// Error flags.
enum : uint8_t {
  kAcuErrActuator = 1u << 0,
  kAcuErrCtrlBoard = 1u << 1,
  kAcuErrFlag = 1u << 2,       // received byte 8 (type 3)
  kAcuErrMotion = 1u << 3,
  kAcuErrInit = 1u << 4,
};

// Tower switch bytes.
enum : uint8_t {
  kTowerHeld = 1u << 0,
  kTowerPrev = 1u << 1,
  kTowerPressed = 1u << 2,
  kTowerReleased = 1u << 3,
};
constexpr int kAcuTowers = 4;

// Frames without an answer before the frame is sent again, and time-outs in a row after which the
// start-up gives up.
constexpr int kAcuAnswerFrames = 60;
constexpr int kAcuTimeOuts = 60;
constexpr int kAcuEntryHold = 60;  // tower 1 held longer: the entry's long signal

// --- the state record -------------------------------------------------------------------------
struct HARDACU_RECV {
  uint8_t op_state;    // byte 1
  uint8_t status;      // byte 2
  uint8_t switches;    // byte 3, bit 7 the motion-stop switch
  uint8_t acu_error;   // byte 4
  uint8_t ctrl_error;  // byte 5
  uint8_t towers;      // byte 7
  uint8_t error_flag;  // byte 8
  uint8_t test[3];     // bytes 9 to 11, kept in test state only
};

struct HARDACU_WORK {
  int32_t state;         // 0 not started, 1 starting, 2 idle, 3 race, 4 test
  int32_t op_mode;       // operation mode (tower starts)
  int32_t kind;          // frame kind of the frames sent
  int32_t candidate;     // a new kind seen in the last frame
  int32_t phase;         // 0 nothing to send, 1 send, 2 wait for the answer, 3 stopped
  uint8_t errors;        // kAcuErr* bits
  int32_t kind_delay;    // frames a kind 3 or 4 still holds
  int32_t safety;        // the safety warning is raised
  int32_t safety_count;  // its blink counter
  int32_t no_answer;     // frames waited for the answer
  uint8_t part[kAcuFrameSize];  // the partial received frame
  int32_t part_fill;
  uint32_t error_frames, sent_frames, recv_frames;
  int32_t timeouts;      // consecutive time-outs
  HARDACU_RECV recv;
  uint8_t tower[kAcuTowers];  // kTower* bits
  int32_t tower1_hold;   // frames tower 1's switch has been held
  uint8_t data[kAcuFrameSize];  // the next frame
  uint8_t test_move, test_speed, test_lamp;
  int32_t test_answered;  // a test answer came in test state
  uint8_t action;        // pending action: sides in the low four bits, kinds in the high four
  uint8_t ctrl_tower;    // tower control byte
  int32_t race;          // START or GAME requested
  int32_t motion;        // the race motion data are on
  int32_t spin;          // spinning: 0x10 or 0x20, 0 not
  int32_t last_sides;    // sides of the last collision
  int32_t last_mode;     // the last requested mode
  uint8_t shock, move;   // race bytes 12 and 13 of the next frame
};
extern HARDACU_WORK acu;

// --- steps ------------------------------------------------------------------------------------
// One frame's game-state update (kinds, race data); not in states 1 and 4.
void hardacuCtrl();
// Takes what waits on port 1 into the partial frame: 1 a good frame stands complete, -1 a frame
// with a bad XOR was dropped, 0 nothing complete.
int32_t hardacuRecv();
void hardacuErrorDisp();
// The frame kind of a mode (kAcuKindKeep for the modes that keep it); a SELECTOR with a link entry
// open gives 3 or 4.
int32_t hardacuModeKind(int32_t mode);
// The sign-magnitude form of a 16-bit angle.
uint16_t hardacuSignMagnitude(int32_t angle);
