// The steering wheel's drive boards (see drive.h).
//
// Sections:
//   1. tables and state
//   2. packets, the send queue and replies
//   3. start-up (SYSTEM)
//   4. output control
//   5. the CABINET task: pattern download and frame task
//   6. programs and the power ramp
//   7. effects from the car's state
//   8. per-frame service
#include "cabinet/drive.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cabinet/arcade.h"
#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/hardcom.h"
#include "cabinet/io.h"
#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "race/race.h"
#include "sprite/sprite.h"

// ---------------------------------------------------------------------------------------------
// 1. Tables and state
// ---------------------------------------------------------------------------------------------

const uint8_t motor_pow_tbl[4] = {50, 64, 80, 96};

// CabinetCtrl_Check sends this table to the boards, using the row as the pattern number and the
// column as the entry number. Values use all eight bits, so each one travels as a high bit and a
// low seven-bit part.
const uint8_t packge_tbl[kDrivePatterns][kDriveEntries] = {
    {16, 80, 176, 176, 176, 176, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
    {16, 1, 255, 255, 255, 255, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
    {16, 64, 64, 64, 192, 192, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
    {16, 1, 255, 255, 255, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
    {16, 64, 64, 192, 192, 192, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
    {16, 64, 64, 192, 192, 192, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
    {16, 152, 152, 104, 104, 104, 152, 152, 104, 104, 104, 152, 152, 104, 104, 104},
    {16, 176, 176, 80, 80, 80, 176, 176, 80, 80, 80, 176, 176, 80, 80, 80},
    {16, 64, 192, 192, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
    {16, 192, 192, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
    {16, 64, 192, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
    {16, 192, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
    {16, 140, 140, 114, 114, 140, 140, 114, 114, 140, 140, 114, 114, 128, 128, 128},
    {16, 152, 152, 104, 104, 152, 152, 104, 104, 152, 152, 104, 104, 128, 128, 128},
    {16, 140, 140, 114, 114, 140, 140, 114, 114, 140, 140, 114, 114, 128, 128, 128},
    {16, 152, 152, 104, 104, 152, 152, 104, 104, 152, 152, 104, 104, 128, 128, 128},
};

// Codes without an entry are never chosen.
const uint8_t out_factor_time_tbl[kDriveEffectCodes] = {8, 0, 4, 0, 0, 0, 5, 0, 4, 5, 6, 0, 5, 6, 7, 8};
// Pattern number played for each effect code. A 0 is a real pattern number here, not a missing
// entry: codes such as 6 and 12 are chosen and play pattern 0. DrCtrlMoveSend adds 16 for the
// other direction.
const uint8_t ptn_trans_tbl[kDriveEffectCodes] = {11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 2, 0, 0};

// CabinetCtrl_Main falls back to this record when it is called without a work pointer, and
// ActiveSide reads the driver's side from it.
tagEvWorkCabinet evwork_cabinet = {-1, 0, 0, 0, 0};

// Before CabinetCtrl_InitWork nothing is known of the cabinet: no board, and the start-up has
// nothing to do.
DRIVE_CTRL strCtl = {};
DRIVE_COM strCom = {};
DRIVE_INI strIni = {12, 0, 0, 0, 0, 128, 0, 0};
// Progress of the pattern download: state 0 is sending, 1 means the last entry has been handed
// over, 2 means the main task has taken over.
DRIVE_TABLE_CHECK strChk = {};

namespace {

constexpr int kFrameSends = 4;       // packets written at once in one frame
constexpr int kResetFrames = 16;     // for the answer to a reset
constexpr int kPowerFrames = 32;     // for the answer to the power set-up
// Frames each set-up command may wait for its answer.
constexpr int kStepFrames = 10;
// One budget for the whole centring of a board; it does not restart when the wheel moves.
constexpr int kCentringFrames = 900;
constexpr int kRampFrames = 25;
// Together with kRampFrames this makes a hand-over reach full power after 5 x 25 = 125 frames.
constexpr int kRampSteps = 5;
// Start of the ramp after a hand-over, and the power program 2 gives the board of the idle seat.
constexpr int kLowestPower = 16;
// Middle of the force scale: values below it push one way and values above it the other. The
// centring stays within 32 of it, from 96 to 160.
constexpr int kForceNone = 128;

// Last fault code, 1 to 3, that each board reported in the current frame. The service clears it
// every frame before reading replies, so it holds nothing from earlier frames.
uint8_t board_alarm[kDriveBoardsMax];

// Turns the stored power setting into the motor value, so setting 2 gives 80. A setting outside 0
// to 3 falls back to the weakest value, 50.
int32_t PowerArg(int board) {
  const int32_t s = strCtl.board[board].power;
  return motor_pow_tbl[s >= 0 && s <= 3 ? s : 0];
}

int32_t RawWheel(int board) { return GetVolumeSrc(strCtl.board[board].channel); }

// Callers pass the board counted from 1, while the tables and state here count from 0.
void RaiseError(const char* func, int line, tagAppErrorCode code, int32_t board) {
  printf("%s:%d:SetErrorCode(%d : %s)\n", func, line, code, ErrorCodeString(code));
  setErrorCode(code, board);
}

// The side's seat lamp: 0x04 for side 1, 0x20 for side 0.
uint32_t SeatLamp(int32_t side) { return side == 1 ? LAMP_SEAT1 : LAMP_SEAT0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Packets, the send queue and replies
// ---------------------------------------------------------------------------------------------

namespace {

// Six command bytes whose halves differ: A for board 0, B for board 1.
int32_t SendPair(int32_t a, int32_t a1, int32_t a2, int32_t b, int32_t b1, int32_t b2) {
  // With a single board the packet is four bytes long and steerReqSendOut uses just the first
  // three of these; the half for board 1 is dropped.
  const uint8_t six[6] = {uint8_t(a), uint8_t(a1), uint8_t(a2), uint8_t(b), uint8_t(b1), uint8_t(b2)};
  return steerReqSendOut(six);
}

// The frame's packet budget is spent: queue it. A full queue keeps what it holds and refuses the
// new packet, saying so once until a packet fits again.
int32_t Enqueue(const uint8_t* packet) {
  // One slot stays free so that equal indexes mean an empty queue; the queue therefore holds at
  // most kDriveQueue - 1 packets.
  const int32_t next = (strCom.wp + 1) % kDriveQueue;
  if (next == strCom.rp) {
    if (!strCom.overflowed) printf("ERROR : MIDI Send Request buffer overflow.\n");
    strCom.overflowed = true;
    return 0;
  }
  std::memcpy(strCom.packet[strCom.wp], packet, size_t(strCom.length));
  strCom.wp = next;
  strCom.overflowed = false;
  // Accepted, not yet written: the service sends the packet in a later pass, in the order of
  // queueing.
  return 1;
}

}  // namespace

// Sends a command to one board or to both. A packet has a half for each board, so addressing one
// board fills the other half with 0x7D, the same command the service uses to poll. Any board value
// other than 0 or 1 gives both halves the command.
int32_t steerReqSendA(int32_t command, int32_t first, int32_t second, int32_t board) {
  if (board == 0) return SendPair(command, first, second, 0x7D, 0, 0);
  if (board == 1) return SendPair(0x7D, 0, 0, command, first, second);
  return SendPair(command, first, second, command, first, second);
}

// Builds the packet and writes it, or queues it once the frame's budget is spent. Arguments must
// stay below 0x80, so that the top bit marks just the first byte; callers split larger values.
// Without boards it reports success and sends nothing.
int32_t steerReqSendOut(const uint8_t* six) {
  if (strCtl.boards <= 0) return 1;
  uint8_t packet[8] = {};
  if (strCom.length == 4) {
    packet[0] = uint8_t(six[0] | 0x80);
    packet[1] = six[1];
    packet[2] = six[2];
    // The check byte is the XOR of the command bytes before the top bit is set. Command 0x7F with
    // two zeros becomes FF 00 00 7F.
    packet[3] = uint8_t(six[0] ^ six[1] ^ six[2]);
  } else {
    uint8_t x = 0;
    for (int i = 0; i < 6; ++i) {
      packet[i] = six[i];
      x ^= six[i];
    }
    // Set after the loop because the check byte must not include the top bit. A reset for board 0
    // alone, 7F 00 00 7D 00 00, goes out as FF 00 00 7D 00 00 02.
    packet[0] = uint8_t(six[0] | 0x80);
    packet[6] = x;
  }
  // Direct writes do not overtake queued packets once the service runs: it drains the queue first,
  // and if something is left the budget is already used up, so new packets join the queue.
  if (strCom.sent_frame < kFrameSends) {
    hardcomSend(0, packet, strCom.length);
    strCom.sent_frame += 1;
    return 1;
  }
  return Enqueue(packet);
}

// A valid reply carries its three-bit code twice, in bits 0 to 2 and 4 to 6, with bit 3 clear:
// 0x33 decodes to 3, while 0x12 is invalid. Bit 7 is ignored. The busy value is tested first
// because it is compared as a whole byte.
uint8_t DriveDecodeReply(uint8_t byte) {
  if (byte == kDriveBusy) return kDriveBusy;
  if ((byte & 0x08) || ((byte >> 4) & 7) != (byte & 7)) return kDriveInvalid;
  return uint8_t(byte & 7);
}

// Fetches one set of replies, a byte for each board, and decodes it. It returns 0 and leaves
// status untouched when there are no boards or no full set, so callers can loop until 0. The array
// needs kDriveBoardsMax entries.
int32_t CabinetCtrlMIDI_Input(uint8_t* status) {
  const int32_t boards = strCtl.boards < kDriveBoardsMax ? strCtl.boards : kDriveBoardsMax;
  if (boards <= 0) return 0;
  uint8_t raw[kDriveBoardsMax];
  if (!hardcomGetRecBuf(0, raw, boards)) return 0;
  for (int i = 0; i < boards; ++i) status[i] = DriveDecodeReply(raw[i]);
  return 1;
}

namespace {

// Throws away waiting replies, so that a later read does not take an old answer for the answer to
// a new command.
void DrainReplies() {
  uint8_t status[kDriveBoardsMax];
  while (CabinetCtrlMIDI_Input(status)) {
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 3. Start-up (SYSTEM)
// ---------------------------------------------------------------------------------------------

void CabinetCtrl_InitWork() {
  // Cabinet type 0 has one board, types 2 and 3 have two, and the other types none. All state is
  // cleared first, so the defaults below must follow the memsets.
  const int32_t type = asgGetCabinetType();
  std::memset(&strCtl, 0, sizeof strCtl);
  std::memset(&strCom, 0, sizeof strCom);
  std::memset(&strIni, 0, sizeof strIni);
  std::memset(&strChk, 0, sizeof strChk);
  std::memset(board_alarm, 0, sizeof board_alarm);
  strCtl.boards = type == 0 ? 1 : (type == 2 || type == 3) ? 2 : 0;
  // A cabinet whose port 0 has no device has no drive board, whatever its type says.
  if (!hardcomHasDevice(0)) strCtl.boards = 0;
  // Two boards share one packet of six command bytes and a check byte; a single board gets three
  // and a check byte.
  strCom.length = strCtl.boards == 2 ? 7 : 4;
  for (int b = 0; b < kDriveBoardsMax; ++b) {
    strCtl.board[b].channel = b == 0 ? 8 : 12;
    strCtl.board[b].centre = asgGetDriveBoardSteer(b);
    strCtl.board[b].power = asgGetDriveBoardPower(b);
  }
  // Program 3 is the switch-off. If nothing replaces it, the first main frame without a request of
  // its own carries it out.
  strCtl.prog_req = 3;
  strCtl.fall_rate = 31;
  strCtl.rise_rate = 2;
  strCtl.gain = 2;
  strCtl.level_scale = 10;
  strIni.force = kForceNone;
  // Without a board the start-up counts as finished at once.
  strIni.state = strCtl.boards ? 0 : 12;
  // Clears errors 4 to 9, a range that includes those raised in this code (4, 5 and 7 to 9).
  // Another error stays set and stops the start-up in state 0.
  const tagAppErrorCode err = GetErrorCode();
  if (err >= 4 && err <= 9) setErrorCode(0, 0);
}

namespace {

void ShowStartUp(int32_t state) {
  sprSetPrintFont(0);
  sprSetFontPriority(14);
  if (state == 11) {
    sprLocateC(5, 19);
    sprPrintf("Drive board is not connected to main board.");
    return;
  }
  sprLocateC(12, 19);
  sprPrintf("Initializing the drive board");
  sprLocateC(7, 21);
  sprPrintf("Please DO NOT touch the steering wheel.");
  if (state >= 3 && state <= 9) {
    sprLocateC(25, 23);
    sprPrintf("(%d)", strIni.board + 1);
  }
}

// The board being started answered this frame: its decoded status, or -1 without a reply.
int32_t BoardReply() {
  uint8_t status[kDriveBoardsMax];
  if (!CabinetCtrlMIDI_Input(status)) return -1;
  return status[strIni.board];
}

// Splits the eight-bit force into its top bit and low seven bits: 160 is sent as 1 and 32, 96 as 0
// and 96.
void SendForce(int32_t board, int32_t force) { steerReqSendA(0x04, (force >> 7) & 1, force & 0x7F, board); }

// One frame of the centring: pushes the wheel back towards the centre, harder each frame it is
// held away, and ends once it stands there.
void CentringStep() {
  DrainReplies();
  const int b = strIni.board;
  // Signed distance from the stored centre. The centring ends only when this is exactly 0.
  const int32_t offset = RawWheel(b) - strCtl.board[b].centre;
  int32_t force = strIni.force;
  if (offset == 0) {
    force = kForceNone;
    strIni.phase = 1;
  } else if (offset > 0) {
    // While the wheel does not come closer the push grows by 10 a frame, 138, 148, 158, and then
    // stops at the limit of 160. As soon as the offset shrinks the force drops to neutral and the
    // wheel moves on unpushed. A push left over from the other side starts again from neutral.
    force = offset < strIni.prev_offset ? kForceNone : (force > kForceNone ? force : kForceNone) + 10;
  } else {
    force = offset > strIni.prev_offset ? kForceNone : (force < kForceNone ? force : kForceNone) - 10;
  }
  // Limits the push to 32 either side of neutral, which also keeps the value within the byte it is
  // stored in.
  force = force < 96 ? 96 : force > 160 ? 160 : force;
  strIni.force = uint8_t(force);
  strIni.prev_offset = offset;
  if (strIni.phase == 0) {
    steerReqSendA(0x00, 1, 1, b);
    SendForce(b, force);
  } else {
    // Reached in the same frame that finds the wheel centred, so the force sent next is the
    // neutral one. State 9 then finishes this board.
    steerReqSendA(0x70, 0, 0, b);
    SendForce(b, force);
    strIni.phase = 2;
    strIni.state = 9;
  }
}

}  // namespace

namespace {

// States 2 to 5 for the board in hand: its reset (two tries), power and the wait for it to settle.
int32_t ResetAndPowerStep(DRIVE_INI& s) {
  // Every path returns 0, meaning the start-up is still busy; progress shows in s.state alone. A
  // timeout in state 4 or 5 goes back to state 2 and so uses up one of the board's tries.
  switch (s.state) {
    case 2:
      if (s.retry > 1) {
        RaiseError("CabinetCtrl_InitDriver", __LINE__, 5, s.board + 1);
        s.state = 11;
        return 0;
      }
      s.retry += 1;
      // Old replies must go before the reset is sent, or state 3 could take one of them for its
      // answer.
      hardcomClearRecBuf(0);
      steerReqSendA(0x7F, 0, 0, s.board);
      s.timer = kResetFrames;
      s.state = 3;
      return 0;
    case 3: {
      if (--s.timer <= 0) {
        RaiseError("CabinetCtrl_InitDriver", __LINE__, 4, s.board + 1);
        s.state = 11;
        return 0;
      }
      const int32_t reply = BoardReply();
      // The board answered but is not ready: reset it again with a fresh timer. This does not
      // count as a try; only a return to state 2 does.
      if (reply == kDriveInvalid || reply == kDriveBusy) {
        steerReqSendA(0x7F, 0, 0, s.board);
        s.timer = kResetFrames;
      } else if (reply >= 0) {
        steerReqSendA(0x01, 48, 127, s.board);
        s.timer = kPowerFrames;
        s.state = 4;
      }
      return 0;
    }
    case 4: {
      if (--s.timer <= 0) {
        s.state = 2;
        return 0;
      }
      const int32_t reply = BoardReply();
      // Reply 1 is the answer this step waits for. Any other reply repeats the power command while
      // the timer keeps running, so the repeats do not extend the wait.
      if (reply == 1) {
        steerReqSendA(0x7C, 0, 32, s.board);
        s.timer = 600;
        s.state = 5;
      } else if (reply >= 0) {
        steerReqSendA(0x01, 48, 127, s.board);
      }
      return 0;
    }
    case 5: {
      if (--s.timer <= 0) {
        s.state = 2;
        return 0;
      }
      const int32_t reply = BoardReply();
      // Reply 0 means the board has settled. Any other reply is met with a 0x7D poll, which asks
      // for the next status; the wait lasts up to 600 frames.
      if (reply == 0) {
        s.step = 0;
        s.state = 6;
      } else if (reply > 0) {
        steerReqSendA(0x7D, 0, 0, kDriveBoth);
      }
      return 0;
    }
    default:
      return 0;
  }
}

// States 6 and 7: the four set-up commands, each sent until the board takes it; then centring.
int32_t SetUpStep(DRIVE_INI& s) {
  switch (s.state) {
    case 6:
      // State 6 sends the command for s.step and state 7 waits for its answer, so the two
      // alternate until all four steps are accepted.
      switch (s.step) {
        case 0: steerReqSendA(0x7A, 0, 31, s.board); break;
        case 1: steerReqSendA(0x03, PowerArg(s.board), 4, s.board); break;
        case 2: steerReqSendA(0x06, 1, 2, s.board); break;
        default: steerReqSendA(0x08, 0, 4, s.board); break;
      }
      s.timer = kStepFrames;
      s.state = 7;
      return 0;
    case 7: {
      if (--s.timer < 0) {
        s.state = 11;
        return 0;
      }
      const int32_t reply = BoardReply();
      // Reply 0 accepts the command. Any other reply goes back to state 6, which sends the same
      // step again with a new timer.
      if (reply == 0) {
        if (s.step < 3) {
          s.step += 1;
          s.state = 6;
        } else {
          // Seeds the comparison in CentringStep, so that its first frame measures movement from
          // the wheel's real position.
          s.prev_offset = RawWheel(s.board) - strCtl.board[s.board].centre;
          s.force = kForceNone;
          s.phase = 0;
          s.timer = kCentringFrames;
          s.state = 8;
        }
      } else if (reply > 0) {
        s.state = 6;
      }
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

// Runs one frame of the start-up. States 0 and 1 wait for the base board and 90 frames, 2 to 9 are
// worked through for one board after the other, 10 clears late replies, 11 is failure and 12 is
// done. It returns 0 while busy or showing the failure, and 1 when finished or when state 0 cannot
// go on.
int32_t CabinetCtrl_InitDriver() {
  // The per-frame service does nothing before state 12, so the packet budget has to be renewed
  // here.
  strCom.sent_frame = 0;
  DRIVE_INI& s = strIni;
  if (s.state != 0 && s.state != 11 && s.state != 12) ShowStartUp(s.state);
  switch (s.state) {
    case 0:
      if (!ArcadeContext.m_bBasebdAvailable) return 1;
      if (GetErrorCode() != 0) {
        s.state = 11;
        return 1;
      }
      s.timer = 90;
      s.state = 1;
      return 0;
    case 1:
      if (--s.timer <= 0) {
        s.board = 0;
        s.retry = 0;
        s.state = 2;
      }
      return 0;
    case 2:
    case 3:
    case 4:
    case 5:
      return ResetAndPowerStep(s);
    case 6:
    case 7:
      return SetUpStep(s);
    case 8:
      if (--s.timer < 0) {
        // The last centring push may still be active, so the output is switched off before giving
        // up.
        CabinetCtrl_Off();
        s.state = 11;
        return 0;
      }
      CentringStep();
      return 0;
    case 9:
      DrainReplies();
      steerReqSendA(0x00, 0, 0, s.board);
      steerReqSendA(0x01, PowerArg(s.board), 127, s.board);
      // The next board starts from state 2 with its own two tries; the 90-frame wait is not
      // repeated.
      if (s.board + 1 < strCtl.boards) {
        s.board += 1;
        s.retry = 0;
        s.state = 2;
      } else {
        s.state = 10;
      }
      return 0;
    case 10:
      DrainReplies();
      s.state = 12;
      return 0;
    case 11:
      ShowStartUp(11);
      return 0;
    default:
      return 1;
  }
}

int32_t CabinetCtrl_IsDriverError() { return strIni.state == 11; }
// Board being started, counted from 1, or 0 when none is in hand.
int32_t CabinetCtrl_GetInitSteerNum() { return strIni.state >= 3 && strIni.state <= 9 ? strIni.board + 1 : 0; }
int32_t CabinetCtrl_IsTwinSteer() { return strCtl.boards == 2; }
// With boards present both the start-up and the pattern download must be over. Without boards the
// download never runs, so its state is not asked for.
int32_t CabinetCtrl_IsCheckEnd() { return strIni.state == 12 && (strCtl.boards == 0 || strChk.state == 2); }

// ---------------------------------------------------------------------------------------------
// 4. Output control
// ---------------------------------------------------------------------------------------------

void CabinetCtrl_On() { strCtl.output_on = 1; }

// Stops both boards and drops anything that could drive them again: a pending program, and a power
// ramp that would otherwise go on sending. Program 2 stays blocked until CabinetCtrl_On is called.
void CabinetCtrl_Off() {
  strCtl.prog_req = 0;
  steerReqSendA(0x00, 0, 0, kDriveBoth);
  CabinetLampOff(LAMP_SEAT0 | LAMP_SEAT1);
  strCtl.motor_on = 0;
  strCtl.output_on = 0;
  strCtl.ramp_steps = strCtl.ramp_timer = 0;
}

// Pushes the wheel with a fixed force: 1 gives 96 and 2 gives 160, equally far from neutral on
// opposite sides. Any other value stops both boards, whichever board was passed, and sets the
// force to neutral before the output goes off.
void CabinetCtrl_Turn(int32_t board, int32_t how) {
  if (how == 1 || how == 2) {
    steerReqSendA(0x00, 1, 1, board);
    SendForce(board, how == 1 ? 96 : 160);
    return;
  }
  SendForce(kDriveBoth, kForceNone);
  steerReqSendA(0x00, 0, 0, kDriveBoth);
  strCtl.motor_on = 0;
}

// ---------------------------------------------------------------------------------------------
// 5. The CABINET task: pattern download and frame task
// ---------------------------------------------------------------------------------------------

void CabinetCtrl_Init(void* work) {
  // Also rewinds the download, so that CabinetCtrl_Check sends the whole table again. With
  // last_mode at -1 the next main frame sees any other mode value as a change.
  tagEvWorkCabinet* w = static_cast<tagEvWorkCabinet*>(work);
  if (w) {
    w->last_mode = -1;
    w->prog_req = 0;
    w->centre_req = 0;
    w->effects = 0;
    w->driver_side = hardioGetDriverId();
  }
  strChk.state = 0;
  strChk.pattern = strChk.entry = 0;
}

// Downloads the patterns after the start-up, then hands the task over to CabinetCtrl_Main. At two
// entries a frame, a row of 16 takes eight frames.
void CabinetCtrl_Check(void*) {
  if (strIni.state != 12 || strCtl.boards <= 0) return;
  if (strChk.state == 0) {
    DrainReplies();
    // Two table entries a frame, each an address and a value: the frame's four packets.
    for (int i = 0; i < 2 && strChk.pattern < kDrivePatterns; ++i) {
      // Eight bits do not fit one argument: 176 is sent as 1 and 48.
      const int32_t value = packge_tbl[strChk.pattern][strChk.entry];
      steerReqSendA(0x1D, strChk.entry, strChk.pattern, kDriveBoth);
      steerReqSendA(0x1E, (value >> 7) & 1, value & 0x7F, kDriveBoth);
      if (++strChk.entry == kDriveEntries) {
        strChk.entry = 0;
        strChk.pattern += 1;
      }
    }
    if (strChk.pattern == kDrivePatterns) strChk.state = 1;
    return;
  }
  // Runs a frame after the last entries were handed over. State 2 opens the rest of the per-frame
  // service and lets CabinetCtrl_IsCheckEnd report the end.
  DrainReplies();
  ChangeNowEventCtrlFunc(CabinetCtrl_Main);
  strChk.state = 2;
}

namespace {

bool CentreMode(int32_t mode) {
  switch (mode) {
    case MODE_SELECTOR: case MODE_SELEXIT: case MODE_RESTART: case MODE_GIVEUP: case MODE_GOAL:
    case MODE_TIMEUP: case MODE_LINK_TIMEUP: case MODE_RESULT: case MODE_CONTINUE: case MODE_ENDING:
    case MODE_ROUTEMAP: case MODE_T_RANKING: case MODE_G_NAMEENTRY:
      return true;
    default:
      return false;
  }
}

tagEVWORK_CAR* PlayerCar() { return static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01)); }

// Puts the effects back to their starting values. The two send flags make the next DrCtrlMoveSend
// without a pattern transmit level and rate again, and a pattern still waiting is dropped.
void ResetEffects(int32_t side) {
  strCtl.flags = uint8_t((strCtl.flags | kDriveSendLevel | kDriveRateChanged) &
                         ~(kDrivePattern | kDrivePatternDir | kDriveCentreChanged | kDriveCentreHigh));
  strCtl.centre_known = strCtl.board[side].centre;
  strCtl.gain = 2;
  strCtl.level_scale = 10;
  strCtl.fall_rate = 31;
  strCtl.rise_rate = 2;
  strCtl.hold = 0;
  strCtl.coli_bits = 0;
  strCtl.gain_sent = 0;
  strCtl.level = 4;
  strCtl.rate = 2;
  // Both offsets get the present position, so no movement is seen in the first frame.
  strCtl.offset = strCtl.offset_old = GetVolumeSrc(8) - strCtl.board[side].centre;
  // Taking over the ground kinds now keeps the next frame from reading them as a change of ground.
  const tagEVWORK_CAR* car = PlayerCar();
  if (car) {
    strCtl.status[0] = car->body_kind;
    strCtl.status[1] = car->wheel_kind[0];
    strCtl.status[2] = car->wheel_kind[1];
  }
}

}  // namespace

void CabinetCtrl_Main(void* work) {
  tagEvWorkCabinet* w = work ? static_cast<tagEvWorkCabinet*>(work) : &evwork_cabinet;
  bool just_changed = false;
  const int32_t mode = GetRequestMode();
  // Requests are made on a change of mode only. A game mode asks for program 1 and turns the
  // effects on, a centring mode leaves a request that may wait, and any other mode stops a running
  // motor.
  if (mode != w->last_mode) {
    w->last_mode = mode;
    if (CentreMode(mode)) {
      w->centre_req = 1;
    } else if (mode == MODE_START || mode == MODE_GAME) {
      w->prog_req = 1;
      w->effects = 1;
    } else {
      if (strCtl.motor_on) w->prog_req = 3;
      w->centre_req = 0;
      w->effects = 0;
      just_changed = true;
    }
  }
  // A program already requested goes first; centring, hand-over and effects wait until a frame
  // without one.
  if (w->prog_req == 0) {
    // The request stays pending until the output has been enabled, so it is not lost if the mode
    // changes before CabinetCtrl_On.
    if (w->centre_req && strCtl.output_on) {
      w->prog_req = 2;
      w->effects = 0;
      w->centre_req = 0;
      w->driver_side = hardioGetDriverId();
    } else if (hardioGetDriverId() != w->driver_side) {
      // The new side is stored even when the mode has just changed. In that case the hand-over is
      // skipped, not postponed.
      w->driver_side = hardioGetDriverId();
      if (!just_changed) w->prog_req = w->driver_side == 1 ? 5 : 4;
    }
    if (w->prog_req == 0 && w->effects) {
      DrCtrlDataSet();
      DrCtrlMoveSend();
    }
  }
  if (w->prog_req != 0) {
    strCtl.prog_req = w->prog_req;
    // Programs sent while the effects are on, such as the start of a game, keep the current effect
    // state.
    if (!w->effects) ResetEffects(w->driver_side == 1 ? 1 : 0);
  }
  // Called without a program too, because that is what advances the power ramp.
  DrCtrlMoveProgSend(w->driver_side);
  // A program is a one-shot request; left set, it would be sent again every frame.
  strCtl.prog_req = 0;
  w->prog_req = 0;
}

// ---------------------------------------------------------------------------------------------
// 6. Programs and the power ramp
// ---------------------------------------------------------------------------------------------

namespace {

// Hands the force to seat `to`: its board starts at the lowest power and climbs back in five
// steps; the idle seat's board keeps the fixed road feel.
void HandOver(int32_t to) {
  // The fixed values for the idle seat, 32 and 4, are what level 4 and rate 2 give after scaling
  // by 8 and 2. The other half carries the level and rate now in use.
  const int32_t other = 1 - to;
  if (to == 0) {
    steerReqSendA(0x03, kLowestPower, 4, 0);
    SendPair(0x0B, strCtl.level * 8, strCtl.rate * 2, 0x0B, 32, 4);
    SendPair(0x06, 47, strCtl.gain_sent, 0x06, 47, 2);
  } else {
    steerReqSendA(0x03, kLowestPower, 4, 1);
    SendPair(0x0B, 32, 4, 0x0B, strCtl.level * 8, strCtl.rate * 2);
    SendPair(0x06, 47, 2, 0x06, 47, strCtl.gain_sent);
  }
  strCtl.ramp_steps = kRampSteps;
  strCtl.ramp_timer = kRampFrames;
  strCtl.motor_on = 1;
  CabinetLampOff(SeatLamp(other));
  CabinetLampOn(SeatLamp(to));
}

void PowerRamp(int32_t side) {
  // Does nothing without a ramp, and otherwise acts once every kRampFrames frames.
  if (strCtl.ramp_steps <= 0 || --strCtl.ramp_timer > 0) return;
  const int32_t board = side == 1 ? 1 : 0;
  const int32_t power = PowerArg(board);
  // Number of the step, from 1 to 5. With a target of 80 the values sent are 28, 41, 54, 67 and
  // 80; integer division rounds down, and the last step uses the target itself.
  const int32_t n = kRampSteps + 1 - strCtl.ramp_steps;
  strCtl.ramp_steps -= 1;
  const int32_t arg = strCtl.ramp_steps == 0 ? power : kLowestPower + (power - kLowestPower) * n / kRampSteps;
  steerReqSendA(0x03, arg, 4, board);
  strCtl.ramp_timer = kRampFrames;
  // Has the level and rate sent again after each change of power.
  strCtl.flags |= kDriveSendLevel;
}

}  // namespace

// Carries out the requested program: 1 starts the output, 2 is the full centring set-up, 3
// switches off, 4 and 5 hand over to side 0 or 1. Without a program it advances the ramp.
void DrCtrlMoveProgSend(int32_t side) {
  const int32_t active = side == 1 ? 1 : 0;
  switch (strCtl.prog_req) {
    case 1:
      steerReqSendA(0x00, 0, 1, kDriveBoth);
      strCtl.ramp_steps = strCtl.ramp_timer = 0;
      strCtl.motor_on = 1;
      CabinetLampOn(SeatLamp(active));
      break;
    case 2: {
      // The centre is sent on a reversed scale and split like a force: a centre of 128 becomes
      // 127, sent as 0 and 127.
      const int32_t c0 = 255 - strCtl.board[0].centre, c1 = 255 - strCtl.board[1].centre;
      SendPair(0x07, (c0 >> 7) & 1, c0 & 0x7F, 0x07, (c1 >> 7) & 1, c1 & 0x7F);
      SendPair(0x03, active == 0 ? PowerArg(0) : kLowestPower, 4, 0x03, active == 1 ? PowerArg(1) : kLowestPower, 4);
      steerReqSendA(0x0B, 32, 4, kDriveBoth);
      SendForce(kDriveBoth, kForceNone);
      steerReqSendA(0x06, 47, 2, kDriveBoth);
      steerReqSendA(0x08, 0, 4, kDriveBoth);
      // The output command comes last, after centre, power and neutral force are set. The program
      // makes seven packets, so with an unused budget four are written now and three are queued.
      steerReqSendA(0x00, 0, 1, kDriveBoth);
      strCtl.motor_on = 1;
      CabinetLampOn(SeatLamp(active));
      break;
    }
    case 3:
      CabinetCtrl_Off();
      break;
    case 4:
      HandOver(0);
      break;
    case 5:
      HandOver(1);
      break;
    default:
      PowerRamp(active);
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// 7. Effects from the car's state
// ---------------------------------------------------------------------------------------------

namespace {

// What the effects read of the player's car. Which field stands for which value is in the note
// of the car record's fields; the effect rules only see this.
struct CarFeel {
  int32_t kmh;
  int32_t motion;         // 30 in the first frame of a wall rebound
  float crash_timer;      // seconds left of the crash motion
  uint8_t crash_flags;    // bit 0 the crash motion started this frame
  uint32_t crash_kind;    // kinds of the walls touched (1 << kind)
  int16_t angle1, angle2; // the rebound's direction and the heading
  int16_t angle3;         // slip angle of the front tyres
  uint32_t status[3];     // ground kinds under the body and under the two front wheels
  uint32_t hits[3];       // four hit bits per collision record
  uint8_t drive_state;
  uint8_t phys_status;
  float load_ratio;       // front tyre loads over their loads at rest
};

uint32_t CornerBits(const tagCarColiBoxSlot& slot) {
  uint32_t bits = 0;
  for (int k = 0; k < 4; ++k)
    if (slot.corner_hit[k]) bits |= 1u << k;
  return bits;
}

CarFeel ReadCar() {
  CarFeel f = {};
  const tagEVWORK_CAR* car = PlayerCar();
  // Without a car everything stays zero, which chooses no effect and leads to the lowest level.
  if (!car) return f;
  f.kmh = car->kmh;
  f.motion = car->rebound_frames;
  f.crash_timer = car->crash_left;
  f.crash_flags = uint8_t(car->crash_flags & 0xFF);
  f.crash_kind = car->wall_contact;
  f.angle1 = car->rebound_dir;
  f.angle2 = car->yaw;
  f.angle3 = car->front_slip;
  f.status[0] = car->body_kind;
  f.status[1] = car->wheel_kind[0];
  f.status[2] = car->wheel_kind[1];
  f.hits[0] = CornerBits(car->coli_box.slot[0]);
  f.hits[1] = CornerBits(car->coli_box.slot[1]);
  f.hits[2] = car->coli_byte & 0xFu;
  f.drive_state = car->shift_state;
  f.phys_status = uint8_t(car_work.wheel_state & 0xFF);
  const float rest = car_work.tyres[0].static_load + car_work.tyres[1].static_load;
  const float load = car_work.tyres[0].load + car_work.tyres[1].load;
  // Without a load at rest the ratio is 0, which avoids a division by zero and leaves out the
  // extra level for heavy load.
  f.load_ratio = rest > 0.0f ? load / rest : 0.0f;
  return f;
}

// The effect the car's state asks for this frame: true with its code and direction.
bool ChooseEffect(const CarFeel& car, int32_t* code, int32_t* dir) {
  // The order of the tests is the priority. A rebound comes before the hold check and can
  // interrupt an effect still being held; once it has begun, the rest of the crash motion blocks
  // the other effects.
  if (car.motion == 30 && (car.crash_timer <= 0.0f || (car.crash_flags & 1))) {
    *code = (car.crash_kind & 0x10F0020u) ? 0 : 2;
    *dir = int16_t(car.angle1 - car.angle2) < 0;
    return true;
  }
  if (car.crash_timer > 0.0f) return false;
  if (strCtl.hold <= 0) {
    // Packs the three records into twelve bits, four each, so corner 2 of the second record is bit
    // 6. A contact that lasts with the same corners does not start the effect again, because the
    // combination equals the stored one.
    const uint32_t combo = car.hits[0] | (car.hits[1] << 4) | (car.hits[2] << 8);
    if (combo && combo != strCtl.coli_bits) {
      strCtl.coli_bits = combo;
      const uint32_t any = car.hits[0] | car.hits[1] | car.hits[2];
      // The highest corner hit decides: corners 2 and 3 give code 9, corners 0 and 1 code 8. The
      // direction is set for corners 0 and 2.
      const int top = any & 8 ? 3 : any & 4 ? 2 : any & 2 ? 1 : 0;
      *code = top >= 2 ? 9 : 8;
      *dir = (top == 0 || top == 2) ? 1 : 0;
      return true;
    }
  }
  // Compares with last frame's ground, so DrCtrlDataSet must store the new kinds after this call.
  // This test also ignores the hold.
  const uint32_t old1 = strCtl.status[0], new1 = car.status[0];
  if (new1 != old1 && (old1 & 0x200801Cu) && (new1 & 0xF03302u)) {
    *code = 10;
    *dir = strCtl.offset > 0;
    return true;
  }
  // The effects below depend on lasting conditions, and the hold spaces out their repeats.
  if (strCtl.hold > 0) {
    if (strCtl.hold == 1) strCtl.flags |= kDriveCentreChanged;
    return false;
  }
  if ((car.phys_status & 0x08) && car.kmh > 5) {
    *code = 6;
    *dir = !(car.drive_state & 1);
    return true;
  }
  // From 40 km/h on, two wheels on identical ground get the stronger-numbered code, 13 or 15;
  // otherwise it is 12 or 14.
  const uint32_t w2 = car.status[1], w3 = car.status[2];
  if (((w2 & 0xFFFF) | (w3 & 0xFFFF)) & 0x8014u) {
    *code = car.kmh >= 40 && w2 == w3 ? 13 : 12;
    *dir = 0;
    return true;
  }
  if ((w2 | w3) & 0x2000008u) {
    *code = car.kmh >= 40 && w2 == w3 ? 15 : 14;
    *dir = 0;
    return true;
  }
  return false;
}

void ChooseEffect(const CarFeel& car) {
  // Counting down before choosing sets the repeat time. Code 12 stores 5, the next four frames are
  // blocked, and the fifth can start it again.
  if (strCtl.hold > 0) strCtl.hold -= 1;
  int32_t code = 0, dir = 0;
  if (!ChooseEffect(car, &code, &dir)) return;
  strCtl.flags = uint8_t((strCtl.flags | kDrivePattern) & ~kDrivePatternDir);
  if (dir) strCtl.flags |= kDrivePatternDir;
  strCtl.code = code;
  strCtl.hold = out_factor_time_tbl[code & (kDriveEffectCodes - 1)];
}

int32_t ActiveSide() { return evwork_cabinet.driver_side == 1 ? 1 : 0; }

}  // namespace

// Chooses an effect without updating level, offset or ground kinds. Each call also takes one frame
// off the hold.
void SetOutFactor() { ChooseEffect(ReadCar()); }

void DrCtrlDataSet() {
  const CarFeel car = ReadCar();
  ChooseEffect(car);
  const int32_t side = ActiveSide();
  const int32_t centre = strCtl.board[side].centre;
  // Updated after the choice, so the direction of a ground change comes from the wheel position of
  // the frame before.
  strCtl.offset_old = strCtl.offset;
  strCtl.offset = GetVolumeSrc(8) - centre;
  for (int i = 0; i < 3; ++i) strCtl.status[i] = car.status[i];

  // The angle uses 32768 for 180 degrees, so the limits are 6, 12 and 16 degrees. Moving faster
  // than 4 km/h, the factor is 1 up to 6 degrees, then follows the sine down to 0 at 12; 9 degrees
  // gives about 0.71. At lower speed it also rises from 0 with the angle.
  const float a = std::fabs(float(car.angle3));
  float factor;
  if (car.kmh > 4 && a < 1092.27f) factor = 1.0f;
  else if (a < 2184.53f) factor = std::sin(15.0f * a * 3.14159265f / 32768.0f);
  else if (a < 2912.71f) factor = 0.0f;
  else factor = -0.1f;
  factor = factor < 0.0f ? 0.0f : factor > 1.0f ? 1.0f : factor;
  // Each front wheel on one of these grounds takes off a fifth, so both together leave 0.64.
  for (int i = 1; i < 3; ++i)
    if (car.status[i] & 0xFF0FC07Du) factor *= 0.8f;
  int32_t level = int32_t(factor * float(strCtl.level_scale)) + (car.load_ratio > 1.2f ? 1 : 0);
  // At a scale of 10, a factor of 1 gives level 10, or 11 under heavy load, and 0.64 gives 6. The
  // upper limit matters for sending: 15 x 8 = 120 still fits seven bits.
  level = level < 4 ? 4 : level > 15 ? 15 : level;

  if (strCtl.centre_known != centre) {
    strCtl.flags |= kDriveCentreChanged;
    if ((strCtl.centre_known ^ centre) & 0xF0) strCtl.flags |= kDriveCentreHigh;
    else strCtl.flags &= uint8_t(~kDriveCentreHigh);
    strCtl.centre_known = centre;
  }
  // While a new rate waits to be sent the level is frozen, so a level is not paired with a rate
  // chosen for another change. Rising and falling levels use different rates.
  if (!(strCtl.flags & kDriveRateChanged) && level != strCtl.level) {
    const int32_t rate = level > strCtl.level ? strCtl.rise_rate : strCtl.fall_rate;
    if (rate != strCtl.rate) strCtl.flags |= kDriveRateChanged;
    strCtl.rate = rate;
    strCtl.level = level;
    strCtl.flags |= kDriveSendLevel;
  }
  strCtl.gain_sent = strCtl.level == 4 ? 1 : 2;
}

// Sends at most one kind of update a frame. A pattern goes first, and a waiting level keeps its
// flags until a frame without one.
void DrCtrlMoveSend() {
  const int32_t board = ActiveSide();
  if (strCtl.flags & kDrivePattern) {
    strCtl.flags &= uint8_t(~kDrivePattern);
    // Code 0 plays pattern 11, or 27 in the other direction.
    const int32_t pattern = ptn_trans_tbl[strCtl.code & (kDriveEffectCodes - 1)] + ((strCtl.flags & kDrivePatternDir) ? 16 : 0);
    steerReqSendA(0x7B, 0, pattern, board);
  } else if (strCtl.flags & (kDriveSendLevel | kDriveRateChanged)) {
    strCtl.flags &= uint8_t(~(kDriveSendLevel | kDriveRateChanged));
    steerReqSendA(0x0B, strCtl.level * 8, strCtl.rate * 2, board);
    steerReqSendA(0x06, 47, strCtl.gain_sent, board);
  } else {
    strCtl.flags &= uint8_t(~(kDriveCentreChanged | kDriveCentreHigh));
  }
}

// ---------------------------------------------------------------------------------------------
// 8. Per-frame service
// ---------------------------------------------------------------------------------------------

namespace {

// Board faults are raised as errors in these modes alone. A fault seen in another mode is dropped
// when the next frame clears board_alarm.
bool AttractMode(MainMode mode) {
  switch (mode) {
    case MODE_WARNING: case MODE_INFO: case MODE_ADVERTISE: case MODE_TITLE: case MODE_RATING: case MODE_ENTRY:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Reads the replies, then renews the packet budget and drains the queue. That order matters:
// sent_frame must still hold the packets written since the last call when they are counted.
void CabinetCtrlMIDI_Server() {
  if (strCtl.boards <= 0 || strIni.state != 12) return;
  // The queue drains from the end of the start-up on, so the pattern download leaves four packets
  // a frame; the rest of the service waits for the download to end.
  if (strChk.state == 2) {
    // If nothing was sent while the motor runs, a poll goes out so that the boards still report
    // their status.
    if (strCtl.motor_on && strCom.sent_frame == 0) steerReqSendA(0x7D, 0, 0, kDriveBoth);
    strCom.send_count += strCom.sent_frame;
    std::memset(board_alarm, 0, sizeof board_alarm);
    uint8_t status[kDriveBoardsMax];
    while (CabinetCtrlMIDI_Input(status)) {
      // Counts a set of replies, not single bytes, so it can be compared with the number of
      // packets sent.
      strCom.recv_count += 1;
      for (int b = 0; b < strCtl.boards && b < kDriveBoardsMax; ++b)
        if (status[b] >= 1 && status[b] <= 3) board_alarm[b] = status[b];
    }
    // Equal counts are cleared from 50 packets on. Unequal ones get until 150 for late replies to
    // arrive, and are then printed and cleared.
    if ((strCom.send_count == strCom.recv_count && strCom.send_count >= 50) || strCom.send_count >= 150) {
      if (strCom.send_count != strCom.recv_count)
        printf("MIDI RECV(%d)/SEND(%d) \n", strCom.recv_count, strCom.send_count);
      strCom.send_count = strCom.recv_count = 0;
    }
    if (AttractMode(GetCurrentMode())) {
      for (int b = 0; b < strCtl.boards && b < kDriveBoardsMax; ++b)
        if (board_alarm[b]) RaiseError("CabinetCtrlMIDI_Server", __LINE__, 6 + board_alarm[b], b + 1);
    }
  }
  strCom.sent_frame = 0;
  // Queued packets use up the new budget first, so they count against what the next frame can
  // write directly.
  while (strCom.sent_frame < kFrameSends && strCom.rp != strCom.wp) {
    hardcomSend(0, strCom.packet[strCom.rp], strCom.length);
    strCom.rp = (strCom.rp + 1) % kDriveQueue;
    strCom.sent_frame += 1;
  }
}
