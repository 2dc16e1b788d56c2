// DIP switches and LEDs over the simulated GPIO registers; hardware-monitor readings from
// sensor files below the board root.
#include <cstdio>
#include <string>

#include "board/am_dipsw.h"
#include "board/am_hm.h"
#include "platform/board_root.h"
#include "tests/board/board_fixture.h"

namespace {

using AmDipsw = BoardTest;
using AmHm = BoardTest;

const uint16_t kGpio = kSimChipsetGpioBase;

TEST_F(AmDipsw, NeedsTheGpioBase) {
  uint8_t b = 0;
  EXPECT_EQ(amDipswGetData(nullptr), -2);
  EXPECT_EQ(amDipswInit(), -1);
  EXPECT_EQ(amDipswGetData(&b), -1);
  EXPECT_EQ(amDipswSetLed(1), -1);
  EXPECT_EQ(amDipswExit(), -1);
  simChipsetFaults().noConfigFile = 1;
  amLibInit(nullptr);
  EXPECT_EQ(amDipswInit(), -1);
  amLibExit();
}

TEST_F(AmDipsw, SwitchBytesAndRestore) {
  simChipsetPortWrite32(kGpio + 0x00, 0x00000001);
  simChipsetPortWrite32(kGpio + 0x30, 0x00010000);
  simChipsetPortWrite32(kGpio + 0x34, 0x00000000);
  ASSERT_EQ(amLibInit(nullptr), 0);
  ASSERT_EQ(amDipswInit(), 0);
  EXPECT_EQ(simChipsetPortRead32(kGpio + 0x00), 0x00180001u);
  EXPECT_EQ(simChipsetPortRead32(kGpio + 0x30), 0x00010F9Cu);
  EXPECT_EQ(simChipsetPortRead32(kGpio + 0x34), 0x00000F9Cu);
  struct Case {
    uint32_t level;
    uint8_t byte;
  } cases[] = {{0xFFFFF063, 0xFF}, {0xFFFFFFFF, 0x00}, {0xFFFFFF7F, 0x08}, {0xFFFFFFFB, 0x01},
               {0xFFFFF7FF, 0x80}, {0x00000000, 0xFF}, {0x00000F9C, 0x00}};
  for (const Case& c : cases) {
    simChipsetPortWrite32(kGpio + 0x38, c.level);
    uint8_t b = 0xAA;
    EXPECT_EQ(amDipswGetData(&b), 0);
    EXPECT_EQ(b, c.byte) << std::hex << c.level;
  }
  EXPECT_GT(simChipsetPort80Writes(), 0);
  ASSERT_EQ(amDipswExit(), 0);
  EXPECT_EQ(simChipsetPortRead32(kGpio + 0x00), 0x00000001u);
  EXPECT_EQ(simChipsetPortRead32(kGpio + 0x30), 0x00010000u);
  EXPECT_EQ(simChipsetPortRead32(kGpio + 0x34), 0x00000000u);
  amLibExit();
}

TEST_F(AmDipsw, LedsAreActiveLow) {
  ASSERT_EQ(amLibInit(nullptr), 0);
  ASSERT_EQ(amDipswInit(), 0);
  simChipsetPortWrite32(kGpio + 0x0C, 0xA5A5A5A5 | 0x180000);
  EXPECT_EQ(amDipswSetLed(3), 0);
  EXPECT_EQ(simChipsetPortRead32(kGpio + 0x0C), (0xA5A5A5A5u | 0x180000u) & ~0x180000u);
  EXPECT_EQ(amDipswSetLed(1), 0);
  EXPECT_EQ(simChipsetPortRead32(kGpio + 0x0C) & 0x180000u, 0x100000u);
  EXPECT_EQ(amDipswSetLed(0), 0);
  EXPECT_EQ(simChipsetPortRead32(kGpio + 0x0C) & 0x180000u, 0x180000u);
  amLibExit();
}

TEST_F(AmHm, ReadingsFromSensorFiles) {
  const std::string dir = "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/";
  auto write = [&](const char* name, const char* text) {
    std::string p = root_.Path(dir + name);
    platform::MakeDirs(p.substr(0, p.rfind('/')));
    FILE* f = std::fopen(p.c_str(), "w");
    std::fputs(text, f);
    std::fclose(f);
  };
  write("in2", "1.42 1.58 1.50\n");
  write("fan1", "3000\n");
  write("fan2", "2000 2650\n");
  write("temp3", "10.0 70.0 41.5\n");
  write("temp1", "garbage\n");
  float v = 0;
  EXPECT_EQ(amHmReadVoltage(2, &v), 0);
  EXPECT_FLOAT_EQ(v, 1.50f);
  EXPECT_EQ(amHmReadVoltage(3, &v), -3);  // no file
  EXPECT_EQ(amHmReadVoltage(5, &v), -2);
  EXPECT_EQ(amHmReadVoltage(0, nullptr), -2);
  int rpm = 0;
  EXPECT_EQ(amHmReadFan(5, &rpm), -3);    // one number only
  EXPECT_EQ(amHmReadFan(6, &rpm), 0);
  EXPECT_EQ(rpm, 2650);
  EXPECT_EQ(amHmReadFan(4, &rpm), -2);
  float t = -1;
  EXPECT_EQ(amHmReadTemperature(11, &t), 0);
  EXPECT_FLOAT_EQ(t, 41.5f);
  t = -1;
  EXPECT_EQ(amHmReadTemperature(9, &t), -3);
  EXPECT_EQ(t, -1);  // untouched on failure
  EXPECT_EQ(amHmReadTemperature(12, &t), -2);
}

}  // namespace
