// Cabinet switches, volumes and lamps.
//  1. state
//  2. the node check and the frame service
//  3. switch word
//  4. volumes
//  5. lamps and driver side
//  6. queries
//  7. processor control words
#include "cabinet/io.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cabinet/arcade.h"
#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "race/race.h"

// -------------------------------------------------------------------------------------------------
// 1. state

namespace {

struct SwitchWord {
  uint32_t now, old, on, off;
};

constexpr int kChannels = 8;
constexpr int kAnalogNodes = 4;
constexpr int kPedalLimitHi = 112;  // a pedal's upper limit is never below this
constexpr int kPedalLimitLo = 72;   // nor its lower limit above this

SwitchWord io_switch, io_switch_i;
uint8_t io_dip, io_dip_i;
tagVOLDATA io_volume[kChannels], io_volume_i[kChannels];
tagVOLWORK volwork[kChannels];
uint16_t analog_table[kAnalogNodes][kChannels];

uint8_t lamp_byte;
uint8_t lamp_blink;
uint8_t lamp_stop;  // stop blinking at the end of the running cycle
bool lamp_fast;
int lamp_cycle;

int check_state;
int check_nodes;
bool jvs_error_shown;  // the latched JVS error's line was printed
int driver_io;

const int chtbl[16] = {0, 4, 1, 5, 2, 6, 3, 7, 4, 0, 5, 1, 6, 2, 7, 3};

void RaiseError(const char* func, int line, tagAppErrorCode code) {
  printf("%s:%d:SetErrorCode(%d : %s)\n", func, line, code, ErrorCodeString(code));
  setErrorCode(code, 0);
}

bool NewHighBit(int32_t value, int32_t old) { return ((value & ~old) & ~0x7F) != 0; }

}  // namespace

void InitIO() {
  std::memset(&io_switch, 0, sizeof io_switch);
  std::memset(&io_switch_i, 0, sizeof io_switch_i);
  io_dip = io_dip_i = 0;
  std::memset(io_volume, 0, sizeof io_volume);
  std::memset(io_volume_i, 0, sizeof io_volume_i);
  std::memset(analog_table, 0, sizeof analog_table);
  std::memset(volwork, 0, sizeof volwork);
  for (int ch : {1, 2, 5, 6}) volwork[ch] = {72, 112, 24, 15};
  for (int ch : {3, 7}) volwork[ch] = {96, 112, 24, 15};
  lamp_byte = lamp_blink = lamp_stop = 0;
  lamp_fast = false;
  lamp_cycle = 0;
  check_state = 0;
  check_nodes = 0;
  jvs_error_shown = false;
  driver_io = 0;
}

void FinishIO() {}

// -------------------------------------------------------------------------------------------------
// 2. the node check and the frame service

namespace {

bool JvsStarted() { return ArcadeContext.m_amLibInit >= 0 && ArcadeContext.m_amJvsInit == 0; }
// The bus was there to start and did not start (no board answered its address, or the baseboard
// failed it): as much an I/O board fault as a bus with no node, and it never heals on its own.
bool JvsStartFailed() {
  return ArcadeContext.m_amLibInit >= 0 && ArcadeContext.m_bBasebdAvailable && ArcadeContext.m_amJvsInit < 0;
}

// Every node the bus counted holds its address once identified; one without failed its start-up.
bool EveryNodeIdentified() {
  for (int i = 0; i < ArcadeContext.m_JvsNodeCount && i < kArcadeJvsNodeMax; ++i)
    if (ArcadeContext.m_JvsNode[i].Address == 0) return false;
  return true;
}

void CheckNodes() {
  check_nodes = ArcadeContext.m_JvsNodeCount;
  if (check_nodes == 0 || !EveryNodeIdentified()) {
    RaiseError("ReadIO", __LINE__, 2);
  } else {
    const AM_JVS_NODE_FUNCTION_INFO& f = ArcadeContext.m_JvsNode[0].NodeInfo.NodeFunctionInfo;
    const bool enough = f.sw_in.bAvailable && f.sw_in.Player >= 2 && f.sw_in.Button >= 12 &&
                        f.analog_in.bAvailable && f.analog_in.Channel >= 8 && f.general_driver.bAvailable &&
                        f.general_driver.Slot >= 6;
    if (!enough) RaiseError("ReadIO", __LINE__, 3);
  }
  check_state = 1;
}

void ReadSwitch();
void ReadVolume();
void ServeLamps();

}  // namespace

void ReadIO() {
  if (check_state == 0) {
    if (JvsStartFailed()) {
      RaiseError("ReadIO", __LINE__, 2);
      check_state = 1;
    } else if (!JvsStarted()) {
      return;
    } else {
      CheckNodes();
    }
  }
  if (ArcadeIsJvsError()) {
    // Raised every frame while latched; its line once.
    if (!jvs_error_shown) RaiseError("ReadIO", __LINE__, 2);
    else setErrorCode(2, 0);
    jvs_error_shown = true;
  }
  // The library already reports a closed switch as 1, which is the sense the game wants.
  io_dip_i = ArcadeContext.m_PushswData.Now;
  ReadSwitch();
  ReadVolume();
  ServeLamps();

  io_switch.old = io_switch.now;
  io_switch.now = io_switch_i.now;
  io_switch.on = io_switch.now & ~io_switch.old;
  io_switch.off = io_switch.old & ~io_switch.now;
  io_dip = io_dip_i;
  for (int ch = 0; ch < kChannels; ++ch) {
    tagVOLDATA& v = io_volume[ch];
    v.old = v.value;
    v.source = io_volume_i[ch].source;
    v.value = io_volume_i[ch].value;
    v.sw = NewHighBit(v.value, v.old) ? 1 : 0;
  }
}

// -------------------------------------------------------------------------------------------------
// 3. switch word

namespace {

// Where a bit of the switch word comes from: player byte (0 or 1) and its bit.
struct PlayerBit {
  uint8_t byte;
  uint8_t bit;
  uint8_t shift;  // word bit for player 1; player 2 adds 11
};
constexpr PlayerBit kPlayerBits[] = {
    {0, 0x02, 8},  {0, 0x01, 9},                                                   // push 1, 2
    {1, 0x80, 10}, {1, 0x40, 11}, {1, 0x20, 12}, {1, 0x10, 13}, {1, 0x08, 14},     // push 3-7
    {0, 0x10, 15}, {0, 0x20, 16}, {0, 0x04, 17}, {0, 0x08, 18},                    // down, up, right, left
};

void ReadSwitch() {
  uint32_t w = 0;
  const uint8_t push = ArcadeContext.m_PushswData.Now;
  if (push & 0x01) w |= 0x4;
  if (push & 0x02) w |= 0x8;
  if (ArcadeContext.m_JvsNodeCount > 0) {
    const JVS_NODE& n = ArcadeContext.m_JvsNode[0];
    if (n.System.Now & 0x80) w |= 0x4;
    if (n.Digital[0][0].Now & 0x40) w |= 0x8;
    if (n.Digital[0][0].Now & 0x80) w |= 0x10;
    if (n.Digital[1][0].Now & 0x80) w |= 0x20;
    for (int p = 0; p < 2; ++p)
      for (const PlayerBit& b : kPlayerBits)
        if (n.Digital[p][b.byte].Now & b.bit) w |= 1u << (b.shift + 11 * p);
  }
  io_switch_i.old = io_switch_i.now;
  io_switch_i.now = w;
  io_switch_i.on = w & ~io_switch_i.old;
  io_switch_i.off = io_switch_i.old & ~w;
}

// -------------------------------------------------------------------------------------------------
// 4. volumes

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void Steering(int ch, int side, int32_t raw) {
  tagVOLDATA& v = io_volume_i[ch];
  const int32_t d = raw - asgGetCenterOfSteer(side);
  const int32_t m = Clamp((d < 0 ? -d : d) - 5, 0, 83);
  const int32_t value = m * 255 / 166;
  v.old = v.value;
  v.source = raw;
  v.value = d < 0 ? -value : value;
  v.sw = NewHighBit(v.value, v.old) ? 1 : 0;
}

void Pedal(int ch, int32_t raw, int32_t limitHi, int32_t limitLo) {
  const int32_t hi = limitHi < kPedalLimitHi ? kPedalLimitHi : limitHi;
  const int32_t lo = limitLo > kPedalLimitLo ? kPedalLimitLo : limitLo;
  io_volume_i[ch].source = raw;
  CalcPedalAdjust(Clamp(raw, lo, hi), &volwork[ch], &io_volume_i[ch]);
}

void ReadVolume() {
  const int nodes = ArcadeContext.m_JvsNodeCount < kAnalogNodes ? ArcadeContext.m_JvsNodeCount : kAnalogNodes;
  for (int n = 0; n < nodes; ++n)
    for (int ch = 0; ch < kChannels; ++ch)
      analog_table[n][ch] = static_cast<uint16_t>(ArcadeContext.m_JvsNode[n].Analog[ch].Now >> 8);
  // Until the first node's analog answer is in, its readings are zeros rather than positions: fed to
  // the self-widening pedal calibration they would be learnt as the pedals' rest and a released
  // pedal would read pressed for good. The volumes stay at rest until then.
  if (!ArcadeAnalogAnswered(0)) return;
  const uint16_t* raw = analog_table[0];
  for (int side = 0; side < 2; ++side) {
    const int base = 4 * side;
    Steering(base + 0, side, raw[base + 0]);
    Pedal(base + 1, raw[base + 1], asgGetGasMax(side), asgGetGasMin(side));
    Pedal(base + 2, raw[base + 2], asgGetBrakeMax(side), asgGetBrakeMin(side));
    io_volume_i[base + 3].source = raw[base + 3];
    CalcPedalAdjust(raw[base + 3], &volwork[base + 3], &io_volume_i[base + 3]);
  }
}

}  // namespace

void CalcPedalAdjust(int32_t raw, tagVOLWORK* cal, tagVOLDATA* out) {
  if (!cal || !out) return;
  if (raw > cal->hi)
    cal->hi = raw;
  else if (raw < cal->lo)
    cal->lo = raw;
  const int32_t lo = cal->lo + cal->lomargin;
  const int32_t hi = cal->hi - cal->himargin;
  const int32_t clamped = raw < lo ? lo : (raw > hi ? hi : raw);
  int32_t range = hi - lo;
  if (range <= 0) range = 1;
  out->old = out->value;
  out->value = (clamped - lo) * 255 / range;
  out->sw = NewHighBit(out->value, out->old) ? 1 : 0;
}

// -------------------------------------------------------------------------------------------------
// 5. lamps and driver side

namespace {

void ServeLamps() {
  lamp_cycle += lamp_fast ? 2 : 1;
  uint8_t output = lamp_byte;
  if (lamp_cycle > 30) output = static_cast<uint8_t>(output & ~lamp_blink);
  if (lamp_cycle > 59) {
    lamp_cycle = 0;
    lamp_blink = static_cast<uint8_t>(lamp_blink & ~lamp_stop);
    lamp_stop = 0;
  }
  if (ArcadeContext.m_JvsNodeCount < 1) return;
  JVS_NODE& node = ArcadeContext.m_JvsNode[0];
  // An outstanding request is left as it was sent; the lamps go out with the next one.
  if (node.Address == 0 || node.bRequested || node.Req.CommandIndex[0] == 0) return;
  amJvspReqGeneralOutput1(&node.Req, 1, &output);
}

}  // namespace

void CabinetLampOn(uint32_t bits) { lamp_byte = static_cast<uint8_t>(lamp_byte | bits); }

void CabinetLampOff(uint32_t bits) {
  lamp_byte = static_cast<uint8_t>(lamp_byte & ~bits);
  lamp_blink = static_cast<uint8_t>(lamp_blink & ~bits);
}

void CabinetLampBlink(uint32_t bits, IoBlinkMode mode) {
  switch (mode) {
    case 0:
      lamp_byte = static_cast<uint8_t>(lamp_byte | bits);
      lamp_blink = static_cast<uint8_t>(lamp_blink | bits);
      lamp_cycle = 0;
      lamp_stop = static_cast<uint8_t>(lamp_stop & ~bits);
      break;
    case 1:
      lamp_blink = static_cast<uint8_t>(lamp_blink & ~bits);
      lamp_stop = static_cast<uint8_t>(lamp_stop & ~bits);
      break;
    case 2:
      lamp_stop = static_cast<uint8_t>(lamp_stop | bits);
      break;
    default:
      break;
  }
  lamp_fast = false;
}

void hardioSetDriverId(IoDriverId id) {
  driver_io = id == 1 ? 1 : 0;
  if (id == 2)
    CabinetCtrl_Off();
  else
    CabinetCtrl_On();
}

int32_t hardioGetDriverId() { return driver_io; }

void hardioSetDriverBlink(int32_t on) {
  CabinetLampBlink(driver_io == 1 ? LAMP_SEAT1 : LAMP_SEAT0, on ? 0 : 2);
  lamp_fast = true;
}

// -------------------------------------------------------------------------------------------------
// 6. queries

namespace {

int Physical(tagADChannel ch) {
  if (ch >= 0 && ch < 8) return ch;
  if (ch >= 8 && ch < 16) return chtbl[2 * (ch - 8) + driver_io];
  return -1;
}

}  // namespace

uint32_t SwitchNow(uint32_t mask) { return io_switch.now & mask; }
uint32_t SwitchOn(uint32_t mask) { return io_switch.on & mask; }
uint32_t SwitchOff(uint32_t mask) { return io_switch.off & mask; }
uint32_t SwitchNowI(uint32_t mask) { return io_switch_i.now & mask; }
uint32_t SwitchOnI(uint32_t mask) { return io_switch_i.on & mask; }
uint32_t SwitchOffI(uint32_t mask) { return io_switch_i.off & mask; }
int32_t DipSwitch(uint32_t mask) { return static_cast<int32_t>(io_dip & mask); }
int32_t DipSwitchI(uint32_t mask) { return static_cast<int32_t>(io_dip_i & mask); }

int32_t GetVolume(tagADChannel ch) { const int p = Physical(ch); return p < 0 ? 0 : io_volume[p].value; }
int32_t GetVolumeOld(tagADChannel ch) { const int p = Physical(ch); return p < 0 ? 0 : io_volume[p].old; }
int32_t GetVolumeSrc(tagADChannel ch) { const int p = Physical(ch); return p < 0 ? 0 : io_volume[p].source; }
int32_t VolumeSwitch(tagADChannel ch) { const int p = Physical(ch); return p < 0 ? 0 : io_volume[p].sw; }
int32_t GetVolumeI(tagADChannel ch) { const int p = Physical(ch); return p < 0 ? 0 : io_volume_i[p].value; }
int32_t GetVolumeOldI(tagADChannel ch) { const int p = Physical(ch); return p < 0 ? 0 : io_volume_i[p].old; }
int32_t GetVolumeSrcI(tagADChannel ch) { const int p = Physical(ch); return p < 0 ? 0 : io_volume_i[p].source; }
int32_t VolumeSwitchI(tagADChannel ch) { const int p = Physical(ch); return p < 0 ? 0 : io_volume_i[p].sw; }

// -------------------------------------------------------------------------------------------------
// 7. processor control words

void InitP3CtrlReg() {
  // Round to nearest, 64-bit precision, invalid operation and divide by zero unmasked (x87), and
  // round to nearest with divide by zero unmasked (SSE): composed, never loaded.
  const uint16_t x87 = 0x033A;
  const uint32_t sse = 0x1D80;
  (void)x87;
  (void)sse;
}
void SetFPUExcepCpuCtrlRegs() {}
void SetFPUFlag(uint32_t) {}
uint32_t GetFPUFlag() { return 0; }
void SetFPUMask(uint32_t) {}
uint32_t GetFPUMask() { return 0; }
void SetSIMDFlag(uint32_t) {}
uint32_t GetSIMDFlag() { return 0; }
void SetSIMDMask(uint32_t) {}
uint32_t GetSIMDMask() { return 0; }
