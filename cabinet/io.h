// Cabinet switches, volumes and lamps: the game's view of the first JVS node. One switch word with
// edges, eight calibrated volumes mapped to the active driver side, the DIP byte, and one byte of
// lamp outputs with blinking that goes to the first node every frame.
//
// Sections: types, service, switches, volumes, lamps and driver side, processor control words.
#pragma once

#include <cstdint>

// --- types ------------------------------------------------------------------------------------
typedef int32_t tagADChannel;  // 0-7 physical; 8 steering, 9 accelerator, 10 brake, 11 fourth
                               // channel of the active side, 12-15 the other side's
typedef int32_t IoDriverId;    // 1 the second driver side, 2 drive board off, others the first
typedef int32_t IoBlinkMode;   // 0 start, 1 stop now, 2 stop at the end of the cycle

// One volume record.
struct tagVOLDATA {
  int32_t source;  // raw 8-bit value
  int32_t value;   // scaled result
  int32_t old;     // previous frame's value
  int32_t sw;      // 1 in the frame the value newly gains a bit at or above bit 7
};

// Self-widening calibration of one pedal channel.
struct tagVOLWORK {
  int32_t lo;        // lowest raw value seen
  int32_t hi;        // highest raw value seen
  int32_t lomargin;
  int32_t himargin;
};

enum : uint32_t {
  SW_TEST = 0x44,  // the TEST bit (0x4) as the game tests it
  SW_SERVICE = 0x8,
  SW_START = 0x10,
  SW_START2 = 0x20,
  SW_VIEW_CHANGE = 0x8000,
  SW_SHIFT_DOWN = 0x4000000,
  SW_SHIFT_UP = 0x8000000,
};

enum : uint32_t {
  LAMP_START = 0x80,
  LAMP_SEAT0 = 0x20,
  LAMP_SEAT1 = 0x04,
  LAMP_VIEW_CHANGE = 0x08,
};

// --- service ----------------------------------------------------------------------------------
void InitIO();
void FinishIO();
void ReadIO();

// --- switches ---------------------------------------------------------------------------------
uint32_t SwitchNow(uint32_t mask);
uint32_t SwitchOn(uint32_t mask);
uint32_t SwitchOff(uint32_t mask);
uint32_t SwitchNowI(uint32_t mask);
uint32_t SwitchOnI(uint32_t mask);
uint32_t SwitchOffI(uint32_t mask);
int32_t DipSwitch(uint32_t mask);
int32_t DipSwitchI(uint32_t mask);

// --- volumes ----------------------------------------------------------------------------------
int32_t GetVolume(tagADChannel channel);
int32_t GetVolumeOld(tagADChannel channel);
int32_t GetVolumeSrc(tagADChannel channel);
int32_t VolumeSwitch(tagADChannel channel);
int32_t GetVolumeI(tagADChannel channel);
int32_t GetVolumeOldI(tagADChannel channel);
int32_t GetVolumeSrcI(tagADChannel channel);
int32_t VolumeSwitchI(tagADChannel channel);
void CalcPedalAdjust(int32_t raw, tagVOLWORK* cal, tagVOLDATA* out);

// --- lamps and driver side --------------------------------------------------------------------
void CabinetLampOn(uint32_t bits);
void CabinetLampOff(uint32_t bits);
void CabinetLampBlink(uint32_t bits, IoBlinkMode mode);
void hardioSetDriverId(IoDriverId id);
int32_t hardioGetDriverId();
void hardioSetDriverBlink(int32_t on);

// --- processor control words: kept for callers, they change nothing --------------------------
void InitP3CtrlReg();
void SetFPUExcepCpuCtrlRegs();
void SetFPUFlag(uint32_t flag);
uint32_t GetFPUFlag();
void SetFPUMask(uint32_t mask);
uint32_t GetFPUMask();
void SetSIMDFlag(uint32_t flag);
uint32_t GetSIMDFlag();
void SetSIMDMask(uint32_t mask);
uint32_t GetSIMDMask();
