// Library start-up over the simulated chipset and baseboard, and the elapsed-time helpers.
#include "tests/board/board_fixture.h"

namespace {

using AmLib = BoardTest;

TEST_F(AmLib, NullParameterFindsGpioBasesAndBaseboard) {
  EXPECT_EQ(amLibInit(nullptr), 0);
  EXPECT_EQ(amLibContext.m_bAvailable, 1);
  EXPECT_EQ(amLibContext.m_bGpioAvailable, 1);
  EXPECT_EQ(amLibContext.m_GpioBase, kSimChipsetGpioBase);
  EXPECT_EQ(amLibContext.m_PmBase, kSimChipsetPmBase);
  EXPECT_EQ(amLibIsBasebdAvailable(), 1);
  EXPECT_EQ(simChipsetIoplLevel(), 3);
  EXPECT_EQ(amLibExit(), 0);
  EXPECT_EQ(simChipsetIoplLevel(), 0);
  EXPECT_EQ(amLibIsBasebdAvailable(), 0);
  EXPECT_EQ(g_fdBb, -1);
}

TEST_F(AmLib, OptionsOffRaisePrivilegeOnly) {
  AM_LIB_PARAM p{sizeof(AM_LIB_PARAM), 0, 0};
  EXPECT_EQ(amLibInit(&p), 0);
  EXPECT_EQ(amLibContext.m_bGpioAvailable, 0);
  EXPECT_EQ(amLibIsBasebdAvailable(), 0);
  EXPECT_EQ(simChipsetIoplLevel(), 3);
  EXPECT_EQ(g_fdBb, -1);
  amLibExit();
}

TEST_F(AmLib, MissingPiecesAreNotFailures) {
  struct Case {
    int failIopl, noConfig, noBaseboard;
    int result, gpio, basebd;
  } cases[] = {
      {1, 0, 0, -1, 0, 0},
      {0, 1, 0, 0, 0, 1},
      {0, 0, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    PowerOff();
    simChipsetFaults().failIopl = c.failIopl;
    simChipsetFaults().noConfigFile = c.noConfig;
    simBbFaults().failOpen = c.noBaseboard;
    EXPECT_EQ(amLibInit(nullptr), c.result);
    EXPECT_EQ(amLibContext.m_bAvailable, 1);
    EXPECT_EQ(amLibContext.m_bGpioAvailable, c.gpio);
    EXPECT_EQ(amLibIsBasebdAvailable(), c.basebd);
    amLibExit();
  }
}

TEST_F(AmLib, DebugLinesOnlyAboveLevelZero) {
  simChipsetFaults().failIopl = 1;
  testing::internal::CaptureStderr();
  amLibInit(nullptr);
  amLibDebugLevel = 1;
  amLibInit(nullptr);
  amLibDebugLevel = 0;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "amLibInit: iopl ng.\n");
}

TEST_F(AmLib, VersionTexts) {
  struct Case {
    const char* text;
    const char* prefix;
  } cases[] = {{amLibVersion, "\namLib Ver.0.02 Build:"}, {amMiscVersion, "\namMisc Ver.0.03 Build:"},
               {bcLibVersion, "\nbcLib Ver.0.20 Build:"}, {bcCmdVersion, "\nbcCmd Ver.0.23 Build:"},
               {bcShmVersion, "\nbcShm Ver.0.10 Build:"}, {bcCmdOldVersion, "\nbcCmdOld Ver.0.16 Build:"},
               {amBackupVersion, "\namBackup Ver.0.04 Build:"}, {amCreditVersion, "\namCredit Ver.0.19 Build:"},
               {amDipswVersion, "\namDipsw Ver.0.03 Build:"}, {amEepromVersion, "\namEeprom Ver.0.04 Build:"},
               {amHmVersion, "\namHm Ver.0.12 Build:"}, {amOsinfoVersion, "\namOsinfo Ver.0.15 Build:"},
               {amSysDataVersion, "\namSysData Ver.0.06 Build:"}};
  for (const Case& c : cases) {
    std::string t(c.text);
    EXPECT_EQ(t.rfind(c.prefix, 0), 0u) << t;
    EXPECT_EQ(t.back(), '\n');
    EXPECT_EQ(t.size(), std::string(c.prefix).size() + 11 + 1 + 8 + 1);  // date, blank, time, newline
  }
}

TEST_F(AmLib, ElapsedTime) {
  timeval a{10, 900000}, b{12, 100000};
  EXPECT_EQ(amTimerDiffSec(&a, &b), 1);
  EXPECT_EQ(amTimerDiffUsec(&a, &b), 1200000);
  timeval c{12, 900000};
  EXPECT_EQ(amTimerDiffSec(&a, &c), 2);
  EXPECT_EQ(amTimerDiffSec(nullptr, &b), -1);
  EXPECT_EQ(amTimerDiffSec(&a, nullptr), -1);
}

}  // namespace
