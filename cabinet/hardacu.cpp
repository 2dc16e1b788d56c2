// The motion actuator unit and the entry tower (see hardacu.h).
//
// Sections:
//   1. tables and state
//   2. texts
//   3. start-up (SYSTEM)
//   4. frame kinds
//   5. race motion data
//   6. frames out and in
//   7. the exchange
//   8. queries, requests and the test functions
#include "cabinet/hardacu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cabinet/arcade.h"
#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/hardcom.h"
#include "cabinet/io.h"
#include "cabinet/testing.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli_car.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/petty_autoscene.h"
#include "link/link.h"
#include "sprite/sprite.h"

// ---------------------------------------------------------------------------------------------
// 1. Tables and state
// ---------------------------------------------------------------------------------------------

const uint8_t GemeCode[kAcuKinds][2] = {
    {1, 129},  {17, 145}, {18, 146}, {33, 161}, {34, 162}, {49, 177}, {65, 193}, {66, 194}, {67, 195},
    {68, 196}, {69, 197}, {81, 209}, {82, 210}, {83, 211}, {97, 225}, {242, 242}, {241, 241},
};

// hardacuModeKind indexes this by main mode, so the entries must stay in the order of the mode
// values. The type is signed because kAcuKindKeep is -1. SELECTOR's 5 applies only when the
// matching entry status is not 0.
const int8_t modeToAcuCode[30] = {
    0,             // SYSTEM
    2,  2,  2,     // WARNING, INFO, ADVERTISE
    1,             // TITLE
    2,             // RATING
    4,             // ENTRY
    kAcuKindKeep,  // ADVEXIT
    16,            // ERROR
    2,             // MENU
    5,             // SELECTOR
    kAcuKindKeep,  // SELEXIT
    kAcuKindKeep,  // SELRESET
    6,             // START
    14,            // RESTART
    11,            // GAME
    12,            // GIVEUP
    13,            // GOAL
    12, 12,        // TIMEUP, LINK_TIMEUP
    14, 14, 14, 14, 14, 14,  // RESULT, CONTINUE, ENDING, ROUTEMAP, T_RANKING, PASSWORD
    12,            // GAMEOVER
    14, 14, 14,    // GAMEEXIT, GAMERESET, G_NAMEENTRY
};
// The entries are one byte wide, so sizeof equals their count. The bounds check in hardacuModeKind
// uses MODE_COUNT and relies on this match to stay inside the table.
static_assert(sizeof modeToAcuCode == MODE_COUNT, "one kind a mode");

// StartSceneKind starts at index 0 or 1 depending on the scene list, so the doubled 6 gives the
// lists that start at 0 one more second of kind 6. The 10 also switches the race motion data on in
// state 3.
const uint8_t countToAcuCode[kAcuSceneSeconds] = {6, 6, 7, 8, 9, 10, 11, 11};
// The order matters: RoadByte sends the position plus one and lets a later match replace an
// earlier one, so a status word that fits several masks gets the highest number. Seven entries fit
// the four bits each wheel has.
const uint32_t roadType[kAcuRoadTypes] = {0x4, 0x8, 0x200010, 0x8000, 0x3300, 0x100000, 0x2800000};
const uint8_t shockRebTbl[kAcuShockRebs] = {4, 3, 4};
// Each value is shifted into the high four bits of the motion byte, so it must stay below 16. A 0
// leaves those bits free for the spin value.
const uint8_t crashTbl[kAcuCrashCodes] = {0, 5, 7, 3, 3, 7, 5, 3, 3, 3, 3, 4, 6, 6, 0, 4, 4, 6, 3, 4};

// Shared by the start-up, the frame task and the queries. All zero means state 0, in which
// hardacuMain does nothing.
HARDACU_WORK acu = {};

namespace {

constexpr int kTextRow = 19;      // the start-up's line
constexpr int kErrorRow = 21;     // the first error line
constexpr int kLineColumns = 54;
constexpr int kMotionColumn = 18;
constexpr uint32_t kCrashKindWalls = 0x10F0020u;
constexpr int32_t kSpinAngle = 767;

const char* const kInitText = "ACTUATOR INITIALIZE";
const char* const kInitOkText = "ACTUATOR INITIALIZE OK";
const char* const kInitErrorText = "ACTUATOR INITIALIZE ERROR";

// A cabinet whose port 1 has no device has no actuator unit, whatever its type says.
bool MotionCabinet() {
  const int32_t type = asgGetCabinetType();
  return (type == 2 || type == 3) && hardcomHasDevice(1);
}

bool TowerCabinet() { return asgGetCabinetType() == 3; }

tagEVWORK_CAR* PlayerCar() { return static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01)); }

// The car of an event id, or null for anything but a car slot.
const tagEVWORK_CAR* CarOfEvent(int32_t id) {
  // The subtraction below relies on the car event ids being consecutive and in the order of
  // evwork_car.
  if (id < EV_CAR01 || id > EV_CAR24) return nullptr;
  return &evwork_car[id - EV_CAR01];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Texts
// ---------------------------------------------------------------------------------------------

namespace {

void TextAt(int column, int row, const char* text) {
  sprSetPrintFont(0);
  sprSetFontPriority(14);
  sprLocateC(column, row);
  sprPrintf("%s", text);
}

// The length is cast to int so the subtraction is signed. A 19-character text starts at column (54
// - 19) / 2 = 17.
void Centred(int row, const char* text) { TextAt((kLineColumns - int(std::strlen(text))) / 2, row, text); }

// The text of an actuator error code; null for a code the unit does not send.
const char* ActuatorErrorText(uint8_t code) {
  switch (code) {
    case 33: return "ACTUATOR L CW LIMIT OVER";
    case 34: return "ACTUATOR R CW LIMIT OVER";
    case 35: return "ACTUATOR L CCW LIMIT OVER";
    case 36: return "ACTUATOR R CCW LIMIT OVER";
    case 37: return "ACTUATOR LR CW LIMIT OVER";
    case 38: return "ACTUATOR LR CCW LIMIT OVER";
    case 39: return "ACTUATOR TIME OUT ERROR";
    case 40: return "ACTUATOR LIMIT SW ERROR";
    case 49: return "L SERVO AMP ERROR";
    case 50: return "R SERVO AMP ERROR";
    default: return nullptr;
  }
}

// The text of a control-board error; the time-out only on the tower cabinet.
const char* CtrlBoardErrorText(uint8_t code) {
  // These codes are ASCII digits, unlike the plain numbers of the actuator codes, so 49 means a
  // memory error here and a left servo amplifier error there. A null text takes no row on screen.
  switch (code) {
    case '1': return "ACTUATOR CTRL BD MEMORY ERROR";
    case '2': return TowerCabinet() ? "ACTUATOR CTRL BD TIME OUT ERROR" : nullptr;
    case '3': return "ACTUATOR CTRL BD SUM ERROR";
    default: return nullptr;
  }
}

}  // namespace

// Each text drawn moves the next one down, so the lines stack without gaps: an actuator, a
// control-board and a motion error take rows 21, 22 and 23, while a motion error alone takes row
// 21. kAcuErrFlag and kAcuErrInit have no line here.
void hardacuErrorDisp() {
  if (!acu.errors) return;
  int row = kErrorRow;
  if (acu.errors & kAcuErrActuator) {
    if (const char* text = ActuatorErrorText(acu.recv.acu_error)) Centred(row++, text);
  }
  if (acu.errors & kAcuErrCtrlBoard) {
    if (const char* text = CtrlBoardErrorText(acu.recv.ctrl_error)) Centred(row++, text);
  }
  if (acu.errors & kAcuErrMotion) TextAt(kMotionColumn, row, "MOTION CTRL ERROR");
}

// ---------------------------------------------------------------------------------------------
// 3. Start-up (SYSTEM)
// ---------------------------------------------------------------------------------------------

void hardacuInit() {
  acu = HARDACU_WORK{};
  // Phase 1 makes the first active hardacuMain call send a frame, but state 0 holds that back
  // until hardacuIsInitEnd moves the state to 1.
  acu.phase = 1;
  acu.kind = 0;
  acu.candidate = 0;
  acu.state = 0;
  // Read once here; Send then picks the game code column from this copy for the frames that
  // follow.
  acu.op_mode = asgGetOperationMode() ? 1 : 0;
  // Without this the status would be 0, which hardacuIsInitEnd handles in its default case and
  // reports as finished before the unit has answered.
  acu.recv.status = kAcuStatInit;
  acu.last_mode = MODE_SYSTEM;
}

void hardacuResetForTest() { acu = HARDACU_WORK{}; }

// Polled until it returns 1. It also sets the exchange going: the first call with the baseboard
// available moves state 0 to 1, and only then does hardacuMain send. The result rests on the last
// status received, so hardacuMain has to run between the polls.
int32_t hardacuIsInitEnd() {
  // A cabinet without the unit has nothing to wait for, with or without the baseboard.
  if (!MotionCabinet()) return 1;
  if (!ArcadeContext.m_bBasebdAvailable) return 0;
  if (acu.state == 0) {
    acu.state = 1;
    acu.timeouts = 0;
    return 0;
  }
  // A time-out takes 60 waiting frames, so giving up takes 60 times 60, or 3600, frames without a
  // good answer. One good frame sets timeouts back to 0. The error test is an equality: with
  // another error bit also set, the status switch below decides.
  if (acu.timeouts >= kAcuTimeOuts || acu.errors == kAcuErrInit) {
    Centred(kTextRow, kInitErrorText);
    return 0;
  }
  int32_t result = 1;
  const uint8_t ctrl = acu.recv.ctrl_error;
  // The same codes that have a text in CtrlBoardErrorText block the start-up, so code '2' stops
  // only the tower cabinet.
  if (ctrl == '1' || ctrl == '3' || (ctrl == '2' && TowerCabinet())) result = 0;
  switch (acu.recv.status) {
    case kAcuStatInit:
    case kAcuStatRun2:
      Centred(kTextRow, kInitText);
      return 0;
    case kAcuStatInitOk:
      Centred(kTextRow, result ? kInitOkText : kInitErrorText);
      return result;
    case kAcuStatInitErr:
      Centred(kTextRow, kInitErrorText);
      return 0;
    // No text is drawn here because hardacuErrorDisp shows the motion error from the error bits.
    case kAcuStatMotionErr:
      return 0;
    default:
      return result;
  }
}

// ---------------------------------------------------------------------------------------------
// 4. Frame kinds
// ---------------------------------------------------------------------------------------------

int32_t hardacuModeKind(int32_t mode) {
  if (mode < 0 || mode >= MODE_COUNT) return kAcuKindKeep;
  if (mode == MODE_SELECTOR && CommMatching_GetEntryStatus() == 0) return CommRace_IsEntry() ? 3 : 4;
  return modeToAcuCode[mode];
}

namespace {

// The kind a scripted start scene asks for at its current frame; false when none runs.
bool StartSceneKind(int32_t* kind) {
  // Lists 0 and 8 to 14 count as start scenes. Lists 8 to 10 start at index 0, the others at index
  // 1. At frame 130, list 8 gives index 2 and kind 7, and list 11 gives index 3 and kind 8.
  if (!GetPettyAutoSceneEnable()) return false;
  const int32_t list = GetPettyAutoSceneList() & 0xFF;
  if (list != 0 && (list < 8 || list > 14)) return false;
  const int32_t frame = GetPettyAutosceneFrame();
  int32_t index = (frame < 0 ? 0 : frame / 60) + (list == 0 || list >= 11 ? 1 : 0);
  // A scene longer than the table stays on its last kind.
  if (index >= kAcuSceneSeconds) index = kAcuSceneSeconds - 1;
  *kind = countToAcuCode[index];
  return true;
}

// A running start scene sets the kind at once and cancels any delay. Otherwise a mode's kind must
// be seen in two looks before it is sent: when kind 2 is current and ENTRY begins, the first look
// only sets candidate to 4 and the second sets kind to 4. A kind that shows up for a single frame
// is therefore not sent.
void ChooseKind() {
  int32_t scene = 0;
  if (StartSceneKind(&scene)) {
    acu.kind = scene;
    acu.candidate = scene;
    acu.kind_delay = 0;
  } else if (acu.kind_delay > 0) {
    acu.kind_delay -= 1;
  } else {
    const int32_t seen = hardacuModeKind(GetCurrentMode());
    if (seen == kAcuKindKeep) {
      // ADVEXIT and the selection's exits keep what is sent.
    } else if (seen == acu.kind) {
      acu.candidate = seen;
    } else if (seen != acu.candidate) {
      acu.candidate = seen;
    } else {
      acu.kind = seen;
      // The next three calls only count down. A new kind is noticed on the fourth call and taken
      // on the fifth at the earliest, unless a start scene steps in.
      if (seen == 3 || seen == 4) acu.kind_delay = 3;
    }
  }
  // The race motion data start with the scene's kind 10; a race whose scene was cut short has them
  // from the GAME mode's kind on.
  if (acu.state == 3 && (acu.kind == 10 || acu.kind == 11)) acu.motion = 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 5. Race motion data
// ---------------------------------------------------------------------------------------------

uint16_t hardacuSignMagnitude(int32_t angle) {
  // Bit 15 marks a positive angle, the reverse of two's complement: 5 becomes 0x8005, -5 becomes
  // 0x0005 and 0 stays 0. -32768 is limited to 0x7FFF, since its magnitude does not fit in 15
  // bits.
  const int32_t v = int16_t(angle);
  const int32_t magnitude = (v == -32768 || v == 32767) ? 0x7FFF : (v < 0 ? -v : v);
  return uint16_t(magnitude | (v >= 1 ? 0x8000 : 0));
}

namespace {

// What the motion data read of the player's car; which field stands for which value is said here
// and nowhere else.
struct CarMotion {
  float speed;              // speed value
  int32_t rpm;              // engine revolutions: byte 4 after division by 50
  int16_t angle1, angle2;   // pitch and roll
  uint32_t status2, status3;  // the surface status words under the two front wheels
  uint32_t flags;           // condition flags
  int32_t landing_kind;     // kind of the wall rebound
  int32_t motion_state;     // rebound frames left
  uint32_t crash_kind;      // wall-contact kinds
  uint8_t drive_state;      // gear-change state
  int32_t sides;            // sides of this frame's car collision
  int32_t other_kinds;      // the other car's collision kinds
  int32_t spin_count;
  int32_t kmh;
  int16_t spin_angle;       // slip angle of the body
  uint8_t crash_flags;      // bit 0 a crash starts, bits 2-6 its code
  int32_t three_bits;       // the current gear
};

CarMotion ReadCar(const tagEVWORK_CAR* car) {
  CarMotion m = {};
  m.speed = car->speed;
  m.rpm = car->rpm;
  m.angle1 = car->pitch;
  m.angle2 = car->roll;
  m.status2 = car->wheel_kind[0];
  m.status3 = car->wheel_kind[1];
  m.flags = GetCarCondFlag(car);
  m.landing_kind = car->rebound_kind;
  m.motion_state = car->rebound_frames;
  m.crash_kind = car->wall_contact;
  m.drive_state = car->shift_state;
  // Without this flag sides stays 0, which makes Collision forget the last contact. If car_id4 is
  // not a car slot, the kinds stay 0 and the collision gets the lowest level, 5.
  if (m.flags & kCarColiCarPushed) {
    m.sides = CheckWhichSideColiHappen2(car) & 0xF;
    const tagEVWORK_CAR* other = CarOfEvent(car->car_id4);
    m.other_kinds = other ? other->coli_byte & 0xF : 0;
  }
  m.spin_count = car->spin_frames;
  m.kmh = car->kmh;
  m.spin_angle = car->slip_yaw;
  m.crash_flags = uint8_t(car->crash_flags & 0xFF);
  m.three_bits = car->gear & 7;
  return m;
}

// The first wheel's number goes in the high four bits, the second's in the low four, and 0 means
// no mask matched. Words 0x8 and 0x3300 give 2 and 5, so the byte is 0x25.
uint8_t RoadByte(uint32_t status2, uint32_t status3) {
  int high = 0, low = 0;
  for (int i = 0; i < kAcuRoadTypes; ++i) {
    if (status2 & roadType[i]) high = i + 1;
    if (status3 & roadType[i]) low = i + 1;
  }
  return uint8_t((high << 4) | low);
}

// Writes only the low half of the shock byte, so a side shock waiting in the high half survives.
// The table applies while rebound frames are left: landing kind 1 gives 3, and a drive_state of 2
// adds 0x08, making 0x0B.
void Landing(const CarMotion& m) {
  int32_t level;
  if (m.motion_state != 0 && m.landing_kind >= 0 && m.landing_kind < kAcuShockRebs) level = shockRebTbl[m.landing_kind];
  else level = (m.crash_kind & kCrashKindWalls) ? 2 : 1;
  acu.shock = uint8_t((acu.shock & 0xF0) | level | (m.drive_state > 1 ? 0x08 : 0));
}

// Sides 1 and 2 share the high half of the shock byte, sides 4 and 8 the low half. Levels stop at
// 7, so the top bit of each half can tell the two sides apart. Side 2 with kinds 2 gives level 6
// and 0xE0 in the high half. If both sides of a pair are set, the later line wins.
void Collision(int32_t sides, int32_t kinds) {
  if (!sides) {
    acu.last_sides = 0;
    return;
  }
  const int32_t level = (kinds & 1) ? 7 : (kinds & 2) ? 6 : 5;
  // A contact that lasts several frames gives one shock. It fires again when the sides change or
  // after a frame without contact.
  if (sides != acu.last_sides) {
    if (sides & 1) acu.shock = uint8_t((acu.shock & 0x0F) | (level << 4));
    if (sides & 2) acu.shock = uint8_t((acu.shock & 0x0F) | (level << 4) | 0x80);
    if (sides & 4) acu.shock = uint8_t((acu.shock & 0xF0) | level | 0x08);
    if (sides & 8) acu.shock = uint8_t((acu.shock & 0xF0) | level);
  }
  acu.last_sides = sides;
}

// Bytes 2, 4, 7 and 8 are left alone because they are also sent outside the race motion. Dropping
// the pending action stops a request made while the motion is off from firing when it comes on.
void ClearRaceBytes() {
  for (int i : {3, 5, 6, 9, 10, 11, 12, 13}) acu.data[i] = 0;
  acu.spin = 0;
  acu.last_sides = 0;
  acu.shock = acu.move = 0;
  acu.action = 0;
}

void RaceData() {
  const tagEVWORK_CAR* car = PlayerCar();
  if (!car) {
    ClearRaceBytes();
    return;
  }
  const CarMotion m = ReadCar(car);
  // 8000 revolutions give 160; anything from 12750 up gives 255. In state 3 this byte is sent even
  // before the motion data are on.
  const int32_t second = m.rpm / 50;
  acu.data[4] = uint8_t(acu.state == 3 ? (second < 0 ? 0 : second > 255 ? 255 : second) : 0);
  if (acu.state != 3 || !acu.motion) {
    ClearRaceBytes();
    return;
  }
  const int32_t speed = acu.race ? int32_t(m.speed) / 2 : 0;
  acu.data[3] = uint8_t(speed < 0 ? 0 : speed > 255 ? 255 : speed);
  // Both angles go out low byte first, so the sign bit ends up in bytes 6 and 10.
  const uint16_t a1 = hardacuSignMagnitude(m.angle1), a2 = hardacuSignMagnitude(m.angle2);
  acu.data[5] = uint8_t(a1 & 0xFF);
  acu.data[6] = uint8_t(a1 >> 8);
  acu.data[9] = uint8_t(a2 & 0xFF);
  acu.data[10] = uint8_t(a2 >> 8);
  acu.data[11] = RoadByte(m.status2, m.status3);

  // Shocks: a landing, then a collision or the requested action.
  if (m.flags & kCarColiWall) Landing(m);
  // A request replaces the car's own collision for this frame and is then used up. It passes the
  // same last_sides test, so a request naming the sides of the previous frame's contact adds no
  // shock. Running after Landing, a collision on side 4 or 8 overwrites the landing's level.
  if (acu.action) {
    Collision(acu.action & 0xF, acu.action >> 4);
    acu.action = 0;
  } else {
    Collision(m.sides, m.other_kinds);
  }

  // Motion: the three-bit value, the spin and a crash.
  if (m.spin_count > 0) {
    const int32_t a = m.spin_angle < 0 ? -int32_t(m.spin_angle) : m.spin_angle;
    // The direction is fixed when the spin is first recognised and kept until spin_count runs out,
    // even if the slip angle changes sign meanwhile.
    if (!acu.spin && m.kmh > 0 && a > kSpinAngle) acu.spin = m.spin_angle < 0 ? 0x20 : 0x10;
  } else {
    acu.spin = 0;
  }
  if (m.crash_flags & 1) {
    // Crash flags 0x09 have bit 0 set and code 2, so crashTbl gives 7 and the high half becomes
    // 0x70. The range check is needed because five bits can hold codes up to 31.
    const int32_t code = (m.crash_flags >> 2) & 0x1F;
    acu.move = uint8_t((acu.move & 0x0F) | ((code < kAcuCrashCodes ? crashTbl[code] : 0) << 4));
  }
  uint8_t move = uint8_t(m.three_bits | (m.flags & kCarSpeedExchanged ? 0x08 : 0));
  // A crash takes precedence over a spin in the high half. Gear 3 with the speed-exchanged flag
  // and crash value 7 gives 0x7B. acu.move and acu.shock keep their values until Send, because
  // several game frames can pass between two sent frames.
  move = uint8_t(move | ((acu.move & 0xF0) ? (acu.move & 0xF0) : acu.spin));
  acu.data[12] = acu.shock;
  acu.data[13] = move;
}

// The limit of 253 keeps pedal bytes below the filler 0xFE and the frame start 0xFF.
int32_t Pedal(tagADChannel channel) {
  const int32_t v = GetVolume(channel);
  return v < 0 ? 0 : v > kAcuPedalMax ? kAcuPedalMax : v;
}

}  // namespace

void hardacuCtrl() {
  if (acu.state == 1 || acu.state == 4) return;
  // The state follows the requested mode, while ChooseKind looks at the current mode, so the two
  // can change on different frames.
  const int32_t requested = GetRequestMode();
  if (requested != acu.last_mode) {
    acu.last_mode = requested;
    if (requested == MODE_START || requested == MODE_GAME) {
      acu.state = 3;
      acu.race = 1;
      // A GAME request after START leaves the motion on, so data begun during the start scene
      // carry on without a break.
      if (requested == MODE_START) acu.motion = 0;
    } else {
      acu.state = 2;
      acu.race = 0;
      acu.motion = 0;
    }
  }
  const int32_t before = acu.kind;
  ChooseKind();
  acu.ctrl_tower = uint8_t(CommRace_GetAcuRaceStat());
  acu.data[2] = acu.ctrl_tower;
  acu.data[7] = uint8_t(Pedal(10));
  acu.data[8] = uint8_t(Pedal(9));
  RaceData();
  // Only an idle exchange needs waking. In phase 2 the new kind goes out with the next frame,
  // because Send reads acu.kind when it builds it.
  if (acu.kind != before && acu.phase == 0) acu.phase = 1;
}

// ---------------------------------------------------------------------------------------------
// 6. Frames out and in
// ---------------------------------------------------------------------------------------------

namespace {

// Leaves out the start byte and the checksum itself, and serves both directions. In a normal kind
// 0 frame the twelve equal fillers cancel out, leaving the game code 1 as the checksum.
uint8_t Xor(const uint8_t* frame) {
  uint8_t x = 0;
  for (int i = 1; i < kAcuFrameSize - 1; ++i) x ^= frame[i];
  return x;
}

void Send() {
  uint8_t f[kAcuFrameSize];
  const int32_t kind = acu.kind >= 0 && acu.kind < kAcuKinds ? acu.kind : 0;
  f[0] = kAcuFrameStart;
  f[1] = GemeCode[kind][acu.op_mode ? 1 : 0];
  if (kind == 0) {
    std::memset(f + 2, kAcuFiller, 12);
  } else if (kind == kAcuKindTest) {
    std::memset(f + 2, kAcuFiller, 12);
    f[2] = acu.test_move;
    f[3] = acu.test_speed;
    f[4] = acu.test_lamp;
  } else {
    std::memcpy(f + 2, acu.data + 2, 12);
  }
  f[14] = Xor(f);
  hardcomSend(1, f, kAcuFrameSize);
  // The shock and crash bytes go out once.
  acu.shock = acu.move = 0;
  // The wait for the answer starts afresh with each frame sent, including a repeat, and phase 2
  // hands the next hardacuMain call to Collect.
  acu.no_answer = 0;
  acu.sent_frames += 1;
  acu.phase = 2;
}

}  // namespace

int32_t hardacuRecv() {
  int32_t result = 0;
  // Bytes are read only when enough are waiting to fill the frame to 15, so the wait for the rest
  // does not block. A frame already complete in acu.part stops the loop until the caller sets
  // part_fill to 0.
  while (acu.part_fill < kAcuFrameSize && int32_t(hardcomGetRecSize(1)) + acu.part_fill >= kAcuFrameSize) {
    const int32_t need = kAcuFrameSize - acu.part_fill;
    if (!hardcomGetRecBuf(1, acu.part + acu.part_fill, need)) break;
    acu.part_fill = kAcuFrameSize;
    // Resynchronise on the first 0xFF after the start: what precedes it is dropped.
    int32_t start = -1;
    for (int i = 1; i < kAcuFrameSize; ++i)
      if (acu.part[i] == kAcuFrameStart) {
        start = i;
        break;
      }
    // This applies even when byte 0 is itself 0xFF. With a start found at index 4, 11 bytes move
    // to the front and the loop needs 4 more.
    if (start > 0) {
      std::memmove(acu.part, acu.part + start, size_t(kAcuFrameSize - start));
      acu.part_fill = kAcuFrameSize - start;
      continue;
    }
    if (acu.part[0] != kAcuFrameStart) {
      acu.part_fill = 0;  // no frame start anywhere: dropped
      continue;
    }
    // All 15 bytes are dropped, and the -1 makes Collect send again at once rather than wait for
    // the time-out.
    if (Xor(acu.part) != acu.part[14]) {
      acu.part_fill = 0;
      result = -1;
      break;
    }
    result = 1;
    break;
  }
  if (acu.part_fill > kAcuFrameSize) acu.part_fill = kAcuFrameSize;
  return result;
}

namespace {

void TakeFrame(const uint8_t* p) {
  acu.recv.op_state = p[1];
  acu.recv.status = p[2];
  acu.recv.switches = p[3];
  acu.recv.acu_error = p[4];
  acu.recv.ctrl_error = p[5];
  acu.recv.towers = p[7];
  acu.recv.error_flag = p[8];
  // These three bits are rebuilt from each good frame, so an error disappears once the unit stops
  // reporting it. The motion and start-up bits stay as they are, since Collect sets them from the
  // status.
  acu.errors = uint8_t(acu.errors & ~(kAcuErrActuator | kAcuErrCtrlBoard | kAcuErrFlag));
  if (p[4]) acu.errors |= kAcuErrActuator;
  if (p[5]) acu.errors |= kAcuErrCtrlBoard;
  if (TowerCabinet() && p[8]) acu.errors |= kAcuErrFlag;
  if (acu.state == 4) {
    std::memcpy(acu.recv.test, p + 9, 3);
    acu.test_answered = 1;
  }
  if (TowerCabinet() && acu.state != 1) {
    for (int t = 0; t < kAcuTowers; ++t) {
      // Tower 0 is bit 7 and tower 3 is bit 4. When 0x40 first arrives, tower 1 becomes 0x05
      // (held, pressed); a second such frame makes it 0x03, and its release 0x0A (previous,
      // released).
      const uint8_t held = (p[7] >> (7 - t)) & 1;
      const uint8_t prev = acu.tower[t] & kTowerHeld;
      acu.tower[t] = uint8_t(held | (prev << 1) | ((held && !prev) ? kTowerPressed : 0) |
                             ((!held && prev) ? kTowerReleased : 0));
    }
  }
  acu.timeouts = 0;
  acu.recv_frames += 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 7. The exchange
// ---------------------------------------------------------------------------------------------

namespace {

void Collect() {
  const int32_t got = hardacuRecv();
  if (got < 0) {
    acu.error_frames += 1;
    Send();
    return;
  }
  if (got == 0) {
    // Only the 60th call without a frame counts as a time-out and sends again, which also sets the
    // count back to 0.
    if (++acu.no_answer >= kAcuAnswerFrames) {
      acu.error_frames += 1;
      acu.timeouts += 1;
      Send();
    }
    return;
  }
  uint8_t frame[kAcuFrameSize];
  std::memcpy(frame, acu.part, sizeof frame);
  // Frees the partial buffer for the next answer; left at 15, hardacuRecv would read nothing more.
  acu.part_fill = 0;
  TakeFrame(frame);
  switch (acu.recv.status) {
    case kAcuStatInit:
    case kAcuStatRun:
      acu.errors = uint8_t(acu.errors & ~(kAcuErrMotion | kAcuErrInit));
      Send();
      break;
    case kAcuStatInitOk:
      // This answer ends the start-up. The kind is still 0 then, so the exchange rests in phase 0
      // until hardacuCtrl, which runs again from state 2, picks a new kind and sets phase 1.
      acu.state = 2;
      acu.phase = acu.kind != 0 ? 1 : 0;
      acu.errors = uint8_t(acu.errors & ~(kAcuErrMotion | kAcuErrInit));
      break;
    case kAcuStatInitErr:
      printf("##$$## ENUM_HARDACU_ACU_STAT_INIT_ERR\n");
      acu.errors = uint8_t((acu.errors | kAcuErrInit) & ~kAcuErrMotion);
      Send();
      break;
    case kAcuStatRun2:
      Send();
      break;
    case kAcuStatMotionErr:
      Send();
      acu.errors = uint8_t((acu.errors | kAcuErrMotion) & ~kAcuErrInit);
      break;
    default:
      // Not a status of the unit: the answer is waited for again.
      break;
  }
}

void Safety() {
  // The motion-stop switch counts only in a race or while kind 5 is sent. A press of tower 2
  // raises the warning at any time, and it stays until both causes are gone.
  const bool stop = (acu.recv.switches & 0x80) && (acu.state == 3 || acu.kind == 5);
  if (!acu.safety) {
    if ((acu.tower[2] & kTowerPressed) || stop) {
      acu.safety = 1;
      acu.safety_count = 0;
    }
  } else if (!(acu.tower[2] & kTowerHeld) && !stop) {
    acu.safety = 0;
  }
  if (!acu.safety) return;
  const int32_t count = acu.safety_count % 120;
  // The counter runs from 0 to 119, so the text shows for 59 frames of each 120 and first appears
  // on the twelfth frame after the warning is raised.
  if (count >= 11 && count <= 69) TextAt(42, 25, "SAFE GUARD");
  acu.safety_count = (acu.safety_count + 1) % 120;
}

}  // namespace

void hardacuMain() {
  if (!MotionCabinet() || acu.state == 0) return;
  // Clearing the edges before the exchange lets a press or release last exactly until the next
  // call, so code that polls once a frame sees it once. hardacuCtrl comes before Send so that the
  // frame carries this frame's data.
  for (uint8_t& t : acu.tower) t = uint8_t(t & ~(kTowerPressed | kTowerReleased));
  acu.tower1_hold = (acu.tower[1] & kTowerHeld) ? acu.tower1_hold + 1 : 0;
  hardacuCtrl();
  if (acu.phase == 1) Send();
  else if (acu.phase == 2) Collect();
  Safety();
  hardacuErrorDisp();
}

// ---------------------------------------------------------------------------------------------
// 8. Queries, requests and the test functions
// ---------------------------------------------------------------------------------------------

uint32_t hardacuGetStat() {
  if (acu.phase == 3) return 3;
  return acu.state == 1 ? 0 : 1;
}

int32_t hardacuGetTowerOperation(int32_t tower) {
  if (tower < 0 || tower >= kAcuTowers) return 0;
  return (acu.tower[tower] & kTowerPressed) ? 1 : 0;
}

int32_t hardacuGetTowerSwitchNow(int32_t tower) {
  if (tower < 0 || tower >= kAcuTowers) return 0;
  return (acu.tower[tower] & kTowerHeld) ? 1 : 0;
}

uint32_t hardacuGetEntry() {
  // Tested before the release: on the frame a long hold ends, the hold count is still above the
  // limit, so the answer is 2 and not also a short press. The next hardacuMain call clears both.
  if (acu.tower1_hold > kAcuEntryHold) return 2;
  return (acu.tower[1] & kTowerReleased) ? 1 : 0;
}

uint32_t hardacuGetMotionStopSw() { return (acu.recv.switches & 0x80) ? 1 : 0; }

// There is one slot, so a second request before the next race update replaces the first. Sides 2
// with kinds 1 are stored as 0x12 and come out of Collision as 0xF0 in the high half.
void hardacuReqAction(int32_t sides, int32_t kinds) { acu.action = uint8_t((sides & 15) | ((kinds & 15) << 4)); }

void hardacuSetCtrlTower(int32_t tower, int32_t lamp) {
  uint8_t byte = 0;
  // The tower goes in bits 4 to 7 and the lamp in bits 0 to 3: tower 1 with lamp 2 gives 0x24. A
  // number out of range leaves its half empty.
  if (tower >= 0 && tower < kAcuTowers) byte |= uint8_t(1u << (tower + 4));
  if (lamp >= 0 && lamp < 4) byte |= uint8_t(1u << lamp);
  acu.ctrl_tower = byte;
}

namespace {

void TestCode(uint8_t* slot, uint8_t code) {
  *slot = code;
  // Wakes an idle exchange; while an answer is awaited, the code goes out with the next test frame
  // instead.
  if (acu.phase == 0) acu.phase = 1;
}

}  // namespace

void hardacuSetTestMove(int32_t move) {
  // The last code breaks the sequence: move 8 sends 16, not 9. A move outside 0 to 8 is ignored
  // and the earlier code stays.
  static const uint8_t codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 16};
  if (move >= 0 && move < int32_t(sizeof codes)) TestCode(&acu.test_move, codes[move]);
}

void hardacuSetTestSpeed(int32_t speed) {
  static const uint8_t codes[] = {17, 18, 19};
  if (speed >= 0 && speed < int32_t(sizeof codes)) TestCode(&acu.test_speed, codes[speed]);
}

void hardacuSetTestLamp(int32_t lamp) {
  static const uint8_t codes[] = {33, 34, 35};
  if (lamp >= 0 && lamp < int32_t(sizeof codes)) TestCode(&acu.test_lamp, codes[lamp]);
}

int32_t hardacuGetTestStat(uint8_t* answer) {
  // The caller's buffer must hold 8 bytes. It is filled even when the result is 0, so the result
  // has to be checked before the last three bytes are used as a test answer.
  if (answer) {
    answer[0] = acu.recv.op_state;
    answer[1] = acu.recv.status;
    answer[2] = acu.recv.switches;
    answer[3] = acu.recv.acu_error;
    answer[4] = acu.recv.ctrl_error;
    std::memcpy(answer + 5, acu.recv.test, 3);
  }
  return acu.state == 4 && acu.test_answered ? 1 : 0;
}
