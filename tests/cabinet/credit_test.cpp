// Credits and the start button over the simulated I/O board's coin slots.
#include <gtest/gtest.h>

#include <string>

#include "tests/cabinet/cabinet_io_fixture.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Runs the credit path from coin slot to game start: a coin goes into the simulated I/O board,
// frames carry it into the credit engine, and the start or spend calls take credits out again. The
// credit configuration exists twice, in amCreditInfo and in ArcadeContext.m_Credit.m_Config, so a
// test that changes it through amCreditInit sets the second copy too. Where coins are meant to
// count, Settle runs before the first one, because the first counter reading only serves as the
// reference.
const char kCoinChanged[] = "コインの投入あり（クレジット整数部に変化あり）#################";
// Printed when a coin adds only a part of a credit, as the first of two coins does at a rate of 2.
const char kCoinUnchanged[] = "コインの投入あり（クレジット整数部に変化なし）#################";

}  // namespace

TEST_F(CabinetIoTest, CoinBecomesACreditWithTheCoinLineAndTheStartButtonSpendsIt) {
  StartIo();
  Settle();
  EXPECT_STREQ(GetCreditString(), "CREDIT(S) 0 ");
  simJvsBoardInsertCoin(board_, 1, 1);
  CaptureStdout();
  int coinFrames = 0;
  // The flag is summed over three frames, so a coin that is never reported gives 0 and one
  // reported twice gives 2.
  for (int i = 0; i < 3; ++i) {
    IoFrame();
    coinFrames += CheckInsertCoin();
  }
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find(kCoinChanged), std::string::npos) << out;
  EXPECT_EQ(coinFrames, 1);  // the coin flag lasts one frame
  EXPECT_STREQ(GetCreditString(), "CREDIT(S) 1 ");
  EXPECT_EQ(getCreditStatus(0), static_cast<uint32_t>(AM_CREDIT_GUIDE_ENOUGH));

  // No start switch: nothing happens.
  EXPECT_EQ(CheckStartButton(MODE_ADVEXIT, 0), 0);
  // This bit is the start switch in these tests. Settle has to follow, since the game sees the
  // switch only after frames have read the board.
  board_->sw[0][0] = 0x80;
  Settle();
  // The lamp is lit by hand so that its going off at the start can be seen. The board's output
  // changes only with the next frame, hence the IoFrame before the check.
  CabinetLampOn(LAMP_START);
  CaptureStdout();
  EXPECT_EQ(CheckStartButton(MODE_ADVEXIT, 0), 1);
  EXPECT_NE(GetCapturedStdout().find("スタートボタン押されました"), std::string::npos);
  EXPECT_EQ(GetRequestMode(), MODE_ADVEXIT);
  EXPECT_STREQ(GetCreditString(), "CREDIT(S) 0 ");
  IoFrame();
  EXPECT_EQ(board_->output[0] & LAMP_START, 0);  // the start lamp went off
  // Held switch, no credit left: no second start.
  EXPECT_EQ(CheckStartButton(MODE_ADVEXIT, 0), 0);
}

TEST_F(CabinetIoTest, HeldStartSwitchStartsInTheFrameTheLastCoinCompletesTheCredit) {
  ArcadeContext.m_Credit.m_Config.CreditRate = 2;  // two coins a credit
  StartIo();
  // The credit record on the storage sets the rate; rewrite it in the engine for this test.
  AM_CREDIT_CONFIG cfg = amCreditInfo.Config;
  cfg.CreditRate = 2;
  AM_CREDIT_DATA data = {};
  // Base gets the same 2 as the rate, so one coin reads as 1/2 in the credit string.
  for (auto& p : data.Player) p.Base = 2;
  ASSERT_EQ(amCreditInit(&cfg, &data, nullptr), 0);
  // Both tests that restart the engine and then insert coins set the distribution again after
  // amCreditInit, so that the coins reach player 1.
  amCreditSetDistribution(AM_CREDIT_DISTRIBUTIONTYPE_ALLP1, 0);
  ArcadeContext.m_Credit.m_Config = cfg;
  board_->sw[0][0] = 0x80;
  Settle();
  simJvsBoardInsertCoin(board_, 1, 1);
  CaptureStdout();
  IoFrames(3);
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find(kCoinUnchanged), std::string::npos) << out;
  EXPECT_STREQ(GetCreditString(), "CREDIT(S) 1/2");
  // The switch is already held, but half a credit is not enough, so nothing starts and the 1/2
  // stays for the next coin.
  EXPECT_EQ(CheckStartButton(MODE_ADVEXIT, 0), 0);
  simJvsBoardInsertCoin(board_, 1, 1);
  int started = 0;
  // The loop stops at the first start. Another round would check again with the credit already
  // spent and overwrite the 1 with 0.
  for (int i = 0; i < 3 && !started; ++i) {
    IoFrame();
    started = CheckStartButton(MODE_ADVEXIT, 0);
  }
  EXPECT_EQ(started, 1);
  EXPECT_STREQ(GetCreditString(), "CREDIT(S) 0/2");
}

TEST_F(CabinetIoTest, QuickStartSpendsWithoutTheButtonButAContinueNeedsIt) {
  StartIo();
  asgSetQuickStart(1);
  Settle();  // the first counter reading is the reference
  // Two coins make two credits: one for the quick start, one left for the continue, so the refused
  // continue can only be due to the open switch.
  simJvsBoardInsertCoin(board_, 1, 2);
  Settle();
  IoFrames(2);
  EXPECT_STREQ(GetCreditString(), "CREDIT(S) 2 ");
  CaptureStdout();
  EXPECT_EQ(CheckStartButton(MODE_ADVEXIT, 0), 1);
  EXPECT_NE(GetCapturedStdout().find("スタートボタン押されませんでした"), std::string::npos);
  EXPECT_EQ(CheckStartButton(MODE_RESTART, 1), 0);  // continue: start switch needed
  board_->sw[0][0] = 0x80;
  Settle();
  EXPECT_EQ(CheckStartButton(MODE_RESTART, 1), 1);
  EXPECT_EQ(GetRequestMode(), MODE_RESTART);
}

TEST_F(CabinetIoTest, FreePlayNeedsTheSwitchSpendsNothingAndSaysFreePlay) {
  StartIo();
  AM_CREDIT_CONFIG cfg = amCreditInfo.Config;
  cfg.Operation = AM_CREDIT_OPERATION_FREEPLAY;
  ASSERT_EQ(amCreditInit(&cfg, nullptr, nullptr), 0);
  ArcadeContext.m_Credit.m_Config = cfg;
  asgSetQuickStart(1);  // does not apply in free play
  EXPECT_STREQ(GetCreditString(), "FREE PLAY");
  // The switch is still open, so quick start alone must not begin a game here.
  EXPECT_EQ(CheckStartButton(MODE_ADVEXIT, 0), 0);
  board_->sw[0][0] = 0x80;
  Settle();
  EXPECT_EQ(CheckStartButton(MODE_ADVEXIT, 0), 1);
  // With the switch held, a second start succeeds at once, unlike in coin operation, where the
  // first one uses up the credit.
  EXPECT_EQ(CheckStartButton(MODE_ADVEXIT, 0), 1);
  EXPECT_EQ(CheckSpendCredit(3), 1u);
  EXPECT_EQ(GetCreditOperation(), AM_CREDIT_OPERATION_FREEPLAY);
}

TEST_F(CabinetIoTest, OperationModeIgnoresCoinsAndStartsOnlyFromTheTower) {
  pralix2_data.ga.OperationType = 1;
  // The fixture has already copied the default settings, so the changed operation type takes
  // effect only after another SetConfigWork, and SetCreditMode then derives the test mode from it.
  SetConfigWork();
  StartIo();
  SetCreditMode();
  EXPECT_TRUE(ArcadeContext.m_bTestMode);
  simJvsBoardInsertCoin(board_, 1, 3);
  board_->sw[0][0] = 0x80;
  CaptureStdout();
  IoFrames(4);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(out.find(kCoinChanged), std::string::npos);
  EXPECT_EQ(amCreditInfo.Data.Player[0].Credit, 0);
  EXPECT_EQ(CheckStartButton(MODE_ADVEXIT, 0), 0);  // the tower's switch is not on
}

TEST_F(CabinetIoTest, CostsAndStatusByKindOfStart) {
  StartIo();
  AM_CREDIT_CONFIG cfg = amCreditInfo.Config;
  // Three different costs show which entry each kind of start uses.
  cfg.Cost[0] = 2;
  cfg.Cost[1] = 1;
  cfg.Cost[2] = 3;
  ASSERT_EQ(amCreditInit(&cfg, nullptr, nullptr), 0);
  amCreditSetDistribution(AM_CREDIT_DISTRIBUTIONTYPE_ALLP1, 0);
  ArcadeContext.m_Credit.m_Config = cfg;
  struct Case {
    ENUM_CREDIT_SEQ kind;
    int cost;
  };
  // Kinds 1 and 2 share Cost[1], kind 3 uses Cost[2], and values outside 0 to 3 are priced like
  // kind 0. Spending is stricter: CheckSpendCredit(4) below refuses such a kind.
  const Case cases[] = {{0, 2}, {1, 1}, {2, 1}, {3, 3}, {4, 2}, {-1, 2}};
  for (const Case& c : cases) EXPECT_EQ(GetCreditCost(c.kind), c.cost) << c.kind;
  Settle();
  simJvsBoardInsertCoin(board_, 1, 1);
  IoFrames(4);
  // One credit is in: kind 0 costs 2 and asks for more, kind 1 costs 1 and is covered.
  EXPECT_EQ(getCreditStatus(0), static_cast<uint32_t>(AM_CREDIT_GUIDE_MORE));
  EXPECT_EQ(getCreditStatus(1), static_cast<uint32_t>(AM_CREDIT_GUIDE_ENOUGH));
  EXPECT_EQ(CheckSpendCredit(4), 0u);  // no such kind: nothing spent
  EXPECT_EQ(CheckSpendCredit(0), 0u);  // not enough
  // Kind 2 costs 1, so this works only if the two refused calls left the single credit alone, and
  // it brings the count to 0.
  EXPECT_EQ(CheckSpendCredit(2), 1u);
  EXPECT_EQ(amCreditInfo.Data.Player[0].Credit, 0);
}

TEST_F(CabinetIoTest, PushStartPromptDrivesTheStartLamp) {
  StartIo();
  Settle();
  simJvsBoardInsertCoin(board_, 1, 1);
  IoFrames(4);
  // Enough credit: the lamp is lit while the prompt shows and dark for 15 frames in 60.
  int lit = 0;
  // Sixty frames cover one full blink period, so the count is 60 - 15 = 45 wherever in the period
  // the loop begins. The prompt is drawn before each frame because the frame carries the lamp
  // state to the board.
  for (int i = 0; i < 60; ++i) {
    DispCreditMess(0);
    IoFrame();
    lit += board_->output[0] & LAMP_START ? 1 : 0;
  }
  EXPECT_EQ(lit, 45);
}
