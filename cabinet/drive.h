// The steering wheel's drive boards: one (standard cabinet) or two (twin cabinet, one a driver's
// seat) on serial port 0. Started during SYSTEM with messages on screen; the force-pattern table
// is downloaded by the CABINET task, which then turns the player car's state into force commands
// every frame. Everything goes out through a queue of 512 packets, four a frame at most, and every
// packet is answered by one status byte per board.
//
// The cabinet's interface is in cabinet.h; this header adds the tables, the state records and the
// steps tests reach.
//
// Sections: tables, state, packets and replies, frame task steps.
#pragma once

#include <cstdint>

// --- tables -----------------------------------------------------------------------------------
constexpr int kDrivePatterns = 16;
constexpr int kDriveEntries = 16;
constexpr int kDriveEffectCodes = 16;
extern const uint8_t motor_pow_tbl[4];
extern const uint8_t packge_tbl[kDrivePatterns][kDriveEntries];
extern const uint8_t out_factor_time_tbl[kDriveEffectCodes];  // hold frames by effect code
extern const uint8_t ptn_trans_tbl[kDriveEffectCodes];        // pattern played by effect code

// --- state ------------------------------------------------------------------------------------
constexpr int kDriveBoardsMax = 2;
constexpr int kDriveQueue = 512;

// strCtl.flags
enum : uint8_t {
  kDriveSendLevel = 1u << 0,     // level or rate to send
  kDriveRateChanged = 1u << 1,
  kDrivePattern = 1u << 2,       // a pattern to play
  kDrivePatternDir = 1u << 3,
  kDriveCentreChanged = 1u << 4,
  kDriveCentreHigh = 1u << 5,    // the centre's high four bits changed
};

struct DRIVE_BOARD_SET {
  int32_t channel;  // logical steering channel (8 or 12)
  int32_t centre;   // steering centre setting
  int32_t power;    // motor power setting 0 to 3
};

struct DRIVE_CTRL {
  uint8_t flags;
  int32_t prog_req;  // 0 none, 1 race output on, 2 return to centre, 3 off, 4/5 seat 0/1 takes over
  int32_t output_on;
  int32_t boards;
  DRIVE_BOARD_SET board[kDriveBoardsMax];
  int32_t motor_on;
  int32_t offset, offset_old;  // raw wheel value minus centre, this frame and the last
  uint32_t status[3];          // the car's three status words as last seen
  int32_t hold;                // frames the current effect still holds
  uint32_t coli_bits;          // the last combination of collision hit bits
  int32_t fall_rate, rise_rate, gain, level_scale;
  int32_t code;                // current effect code
  int32_t gain_sent, level, rate;
  int32_t centre_known;        // the centre the board was last given
  int32_t ramp_steps, ramp_timer;
};

struct DRIVE_COM {
  uint8_t packet[kDriveQueue][8];
  int32_t rp, wp;
  int32_t length;       // 4 or 7
  int32_t sent_frame;   // packets written in the current frame
  int32_t send_count, recv_count;
  bool overflowed;      // the last packet offered was refused (said once)
};

struct DRIVE_INI {
  int32_t state;  // 0 to 12
  int32_t board;  // index of the board being started
  int32_t timer;
  int32_t retry;
  int32_t step;
  uint8_t force;
  int32_t prev_offset;
  int32_t phase;
};

struct DRIVE_TABLE_CHECK {
  int32_t state;  // 0 downloading, 1 draining, 2 done
  int32_t pattern, entry;
};

extern DRIVE_CTRL strCtl;
extern DRIVE_COM strCom;
extern DRIVE_INI strIni;
extern DRIVE_TABLE_CHECK strChk;

// --- packets and replies ----------------------------------------------------------------------
constexpr int kDriveBoth = 2;
// Status values of a decoded reply besides 0 to 7.
constexpr uint8_t kDriveBusy = 0xEE;
constexpr uint8_t kDriveInvalid = 0xFF;

// Sends `command` (first, second) to board 0, board 1 or both (kDriveBoth). 0 only when the queue
// refused it.
int32_t steerReqSendA(int32_t command, int32_t first, int32_t second, int32_t board);
// Sends or queues one packet from its six command bytes (board 0's half, then board 1's).
int32_t steerReqSendOut(const uint8_t* six);
// 1 when one reply byte per board was taken and decoded into `status` (one byte per board).
int32_t CabinetCtrlMIDI_Input(uint8_t* status);
// One reply byte: the status 0 to 7, kDriveBusy or kDriveInvalid.
uint8_t DriveDecodeReply(uint8_t byte);

// --- frame task steps -------------------------------------------------------------------------
void SetOutFactor();
void DrCtrlDataSet();
void DrCtrlMoveSend();
void DrCtrlMoveProgSend(int32_t side);
