// The credit engine: coin settings against coin sequences, JVS counters, service switches,
// queues, texts, start checks, and credits that survive a restart through the backup record.
#include <cstring>
#include <string>
#include <vector>

#include "board/am_credit.h"
#include "tests/board/board_fixture.h"

namespace {

// Starts from the defaults that amSysData_InitCredit writes and replaces six fields, so a test
// names just the settings it depends on. The arguments are positional: Config(2, 0, 99, 1, 3)
// means two units a credit, no bonus, at most 99 credits, and coins worth 1 and 3 units.
AM_CREDIT_CONFIG Config(uint8_t creditRate = 1, uint8_t bonus = 0, uint8_t maxCredit = 99,
                        uint8_t coinRate0 = 1, uint8_t coinRate1 = 1, uint8_t chuteType = 0) {
  AM_SYSDATAwH_CREDIT rec;
  amSysData_InitCredit(&rec);
  AM_CREDIT_CONFIG c = rec.m_Config;
  c.CreditRate = creditRate;
  c.BonusAdder = bonus;
  c.MaxCredit = maxCredit;
  c.CoinRate[0] = coinRate0;
  c.CoinRate[1] = coinRate1;
  c.ChuteType = chuteType;
  return c;
}

// Empties the sound queue and returns it in order; 0 from amCreditGetSound marks the end. Reading
// consumes the sounds, so a test can also call this just to drop what earlier steps queued.
std::vector<int> Sounds() {
  std::vector<int> out;
  for (int s; (s = amCreditGetSound()) != 0;) out.push_back(s);
  return out;
}

// Presses and releases coin switches of input 0 (bits 0-3), one call each.
void Coin(int chute) {
  // The release in the second call is what lets the next Coin on the same chute count as a new
  // press. A coin therefore costs two update calls, which matters to tests that count calls.
  amCreditUpdate(0, 0, nullptr, 1u << chute);
  amCreditUpdate(0, 0, nullptr, 0);
}

// Tests start the engine themselves because each needs its own settings or records; the fixture
// closes it before the base fixture takes the board down.
class AmCredit : public BoardTest {
 protected:
  void TearDown() override {
    amCreditExit();
    BoardTest::TearDown();
  }
};

TEST_F(AmCredit, CoinSettingsAgainstCoinSequences) {
  struct Case {
    const char* name;
    AM_CREDIT_CONFIG cfg;
    // Chute numbers are switch bits. Chute 1 is paid at CoinRate[1] and chutes 0 and 2 at
    // CoinRate[0]: with rates 1 and 3 and two units a credit, one coin in chute 1 gives 1 credit
    // and 1 unit over, while coins in 0 and 2 add up to exactly 1 credit.
    std::vector<int> chutes;  // coins in order
    int credit, remain;       // player 1 afterwards
    // Sound 1 is a coin that did not complete a credit, sound 2 one that did. A bonus credit adds
    // no sound of its own, and coins beyond the maximum are silent: 11 coins at a maximum of 9
    // give 9 sounds.
    std::vector<int> sounds;
    uint32_t totalCoin, coinCredit;
  } cases[] = {
      {"one coin one credit", Config(), {0, 0}, 2, 0, {2, 2}, 2, 2},
      {"two coins a credit", Config(2), {0}, 0, 1, {1}, 1, 0},
      {"two coins a credit, second", Config(2), {0, 0}, 1, 0, {1, 2}, 2, 1},
      {"bonus every third coin", Config(1, 3), {0, 0, 0}, 4, 0, {2, 2, 2}, 3, 4},
      {"full", Config(1, 0, 9), std::vector<int>(11, 0), 9, 0, std::vector<int>(9, 2), 11, 9},
      {"second chute rate 3", Config(2, 0, 99, 1, 3), {1}, 1, 1, {2}, 1, 1},
      {"first chute rate", Config(2, 0, 99, 1, 3), {0, 2}, 1, 0, {1, 2}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting with null records clears credits, bookkeeping and partial coins, so the totals
    // below belong to this case alone.
    ASSERT_EQ(amCreditInit(&c.cfg, nullptr, nullptr), 0);
    for (int chute : c.chutes) Coin(chute);
    AM_CREDIT_DATA data;
    amCreditLoadData(&data);
    EXPECT_EQ(data.Player[0].Credit, c.credit);
    EXPECT_EQ(data.Player[0].Remain, c.remain);
    EXPECT_EQ(Sounds(), c.sounds);
    AM_CREDIT_BOOKKEEPING book;
    amCreditLoadBookkeeping(&book);
    EXPECT_EQ(book.TotalCoin, c.totalCoin);
    EXPECT_EQ(book.CoinCredit, c.coinCredit);
    // No service credits are given here, so the total equals the credits from coins, bonus
    // included: three coins with a bonus on the third make 4.
    EXPECT_EQ(book.TotalCredit, c.coinCredit);
  }
}

TEST_F(AmCredit, FullCreditClearsRemainWithoutSoundButBooks) {
  AM_CREDIT_CONFIG cfg = Config(2, 0, 9);
  amCreditInit(&cfg, nullptr, nullptr);
  AM_CREDIT_DATA d;
  amCreditLoadData(&d);
  d.Player[0].Credit = 9;
  amCreditExit();
  // Restarting with an edited data record puts the player at the maximum of 9 without nine
  // credits' worth of coins, which keeps the bookkeeping at zero.
  amCreditInit(&cfg, &d, nullptr);
  Sounds();
  EXPECT_EQ(amCreditAddCoin(0, 1), 0);
  amCreditLoadData(&d);
  EXPECT_EQ(d.Player[0].Remain, 0);
  EXPECT_TRUE(Sounds().empty());
  // The same refused coin, now through the switch: it is counted for its chute although it yields
  // no credit. The direct amCreditAddCoin above left the chute count alone, hence 1 and not 2.
  Coin(0);
  AM_CREDIT_BOOKKEEPING book;
  amCreditLoadBookkeeping(&book);
  EXPECT_EQ(book.CoinChute[0], 1u);
  EXPECT_EQ(book.CoinCredit, 0u);
}

TEST_F(AmCredit, IndividualChutesGoToTheirPlayers) {
  AM_CREDIT_CONFIG cfg = Config(1, 0, 99, 2, 1, AM_CREDIT_CHUTETYPE_INDIVIDUAL);
  amCreditInit(&cfg, nullptr, nullptr);
  Coin(0);
  Coin(1);
  Coin(1);
  Coin(3);
  AM_CREDIT_DATA d;
  amCreditLoadData(&d);
  EXPECT_EQ(d.Player[0].Credit, 2);  // individual chutes use the first coin rate
  EXPECT_EQ(d.Player[1].Credit, 4);
  EXPECT_EQ(d.Player[3].Credit, 2);
  // Start checks per player.
  EXPECT_EQ(amCreditGetStatus(2, 0), AM_CREDIT_GUIDE_ZERO);
  // A successful check also takes the credit: player 1 goes from 4 to 3.
  EXPECT_EQ(amCreditIsEnough(1, 0), 1);
  amCreditLoadData(&d);
  EXPECT_EQ(d.Player[1].Credit, 3);
}

TEST_F(AmCredit, CoinCounterPulsesEveryThirteenCalls) {
  AM_CREDIT_CONFIG cfg = Config();
  amCreditInit(&cfg, nullptr, nullptr);
  Coin(0);
  Coin(0);
  Coin(2);
  std::vector<uint32_t> masks;
  for (int i = 0; i < 60; ++i) {
    amCreditUpdate(0, 0, nullptr, 0);
    while (const AM_CREDIT_EVENT* e = amCreditGetEvent()) {
      EXPECT_EQ(e->Command, static_cast<uint32_t>(AM_CREDIT_EVENT_COMMAND_JS_COIN_COUNTER));
      masks.push_back(e->Data[0]);
    }
  }
  // Each pulse carries one bit per chute that still has coins to count. Two coins in chute 0 and
  // one in chute 2 give 0x5 (bits 0 and 2), then 0x1 for the remaining coin. The 60 calls span
  // more than two periods, so a surplus pulse would show up.
  EXPECT_EQ(masks, (std::vector<uint32_t>{0x5, 0x1}));
}

TEST_F(AmCredit, JvsCountersCountDeltasAndQueueDecrements) {
  AM_CREDIT_CONFIG cfg = Config();
  amCreditInit(&cfg, nullptr, nullptr);
  amCreditSetDistribution(AM_CREDIT_DISTRIBUTIONTYPE_ALLP1, 0);
  EXPECT_EQ(amCreditUpdate(2, 2, nullptr, 0), -1);  // input 2 not in use
  EXPECT_EQ(amCreditUpdate(1, 2, nullptr, 0), -1);  // no counters
  // The steps depend on their order, since credit comes from the difference to the previous
  // reading. At 0x0100 the engine also asks for 0x100 to be taken off the counter, and the
  // following 0x0000 must not count as coins. After the condition at 0x4003, 0x0005 becomes the
  // new base, so 0x0008 adds 3 and credit goes from 2 to 5.
  struct Step {
    uint16_t counter;
    int credit;
    bool decrement;
  } steps[] = {
      {0x00FE, 0, false},  // first reading: stored only
      {0x00FF, 1, false},
      {0x0100, 2, true},
      {0x0000, 2, false},
      {0x4003, 2, false},  // coin condition: stored only
      {0x0005, 2, false},  // previous reading had a condition
      {0x0008, 5, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.counter);
    // The second counter reports a condition at every step, so it adds nothing and the credits
    // come from the first one alone.
    uint16_t coins[2] = {s.counter, 0x8000};
    EXPECT_EQ(amCreditUpdate(1, 2, coins, 0), 0);
    AM_CREDIT_DATA d;
    amCreditLoadData(&d);
    EXPECT_EQ(d.Player[0].Credit, s.credit);
    const AM_CREDIT_EVENT* e = amCreditGetEvent();
    EXPECT_EQ(e != nullptr, s.decrement);
    if (e) {
      EXPECT_EQ(e->Command, static_cast<uint32_t>(AM_CREDIT_EVENT_COMMAND_JVS_COIN_DECREMENT));
      EXPECT_EQ(e->Data[0], 1u);
      EXPECT_EQ(e->Data[1], 1u);
      EXPECT_EQ(e->Data[2], 0x0100u);
    }
  }
}

TEST_F(AmCredit, ServiceSwitchHeldSevenCallsGivesOneCredit) {
  AM_CREDIT_CONFIG cfg = Config();
  amCreditInit(&cfg, nullptr, nullptr);
  // Holding the switch does not repeat: 100 calls still give one credit. After a release the count
  // starts over, so six calls give nothing and the seventh gives the second credit.
  for (int i = 0; i < 100; ++i) amCreditUpdate(0, 0, nullptr, 0x10);
  amCreditUpdate(0, 0, nullptr, 0);
  for (int i = 0; i < 6; ++i) amCreditUpdate(0, 0, nullptr, 0x10);
  AM_CREDIT_DATA d;
  amCreditLoadData(&d);
  EXPECT_EQ(d.Player[0].Credit, 1);
  amCreditUpdate(0, 0, nullptr, 0x10);
  amCreditLoadData(&d);
  EXPECT_EQ(d.Player[0].Credit, 2);
  AM_CREDIT_BOOKKEEPING book;
  amCreditLoadBookkeeping(&book);
  EXPECT_EQ(book.ServiceCredit, 2u);
  EXPECT_EQ(book.TotalCredit, 2u);
}

TEST_F(AmCredit, ServiceCreditsStopAtMaxServiceUntilACoin) {
  AM_CREDIT_CONFIG cfg = Config();
  cfg.MaxService = 2;
  amCreditInit(&cfg, nullptr, nullptr);
  EXPECT_EQ(amCreditAddService(0, 1), 1);
  EXPECT_EQ(amCreditAddService(0, 1), 1);
  EXPECT_EQ(amCreditAddService(0, 1), 0);
  // A coin resets the count of service credits, so service is accepted again after being refused
  // at the limit of 2.
  amCreditAddCoin(0, 1);
  EXPECT_EQ(amCreditAddService(0, 1), 1);
}

TEST_F(AmCredit, PlayerIndexesAreChecked) {
  AM_CREDIT_CONFIG cfg = Config();
  amCreditInit(&cfg, nullptr, nullptr);
  EXPECT_EQ(amCreditAddCoin(4, 1), 0);
  // The largest unsigned value stands for an index of -1 and must be refused like 4, the first
  // index past the last player.
  EXPECT_EQ(amCreditAddCoin(0xFFFFFFFF, 1), 0);
  EXPECT_EQ(amCreditAddService(7, 1), 0);
  EXPECT_EQ(amCreditGetStatus(4, 0), AM_CREDIT_GUIDE_ZERO);
  EXPECT_EQ(amCreditGetStatus(0, 8), AM_CREDIT_GUIDE_ZERO);
  EXPECT_EQ(amCreditGetCreditString(4), nullptr);
  EXPECT_EQ(amCreditBookAddCoin(4, 1, 1), -1);
}

TEST_F(AmCredit, FreePlay) {
  AM_CREDIT_CONFIG cfg = Config();
  cfg.Operation = AM_CREDIT_OPERATION_FREEPLAY;
  amCreditInit(&cfg, nullptr, nullptr);
  // Free play reports enough with no credit stored; coins are refused and there is no credit text
  // to show.
  EXPECT_EQ(amCreditGetStatus(0, 0), AM_CREDIT_GUIDE_ENOUGH);
  EXPECT_EQ(amCreditIsEnough(0, 0), 1);
  EXPECT_EQ(amCreditAddCoin(0, 1), 0);
  EXPECT_EQ(amCreditGetCreditString(0), nullptr);
  AM_CREDIT_DATA d;
  amCreditLoadData(&d);
  EXPECT_EQ(d.Player[0].Credit, 0);
}

TEST_F(AmCredit, CreditTexts) {
  AM_CREDIT_CONFIG cfg = Config(2);
  amCreditInit(&cfg, nullptr, nullptr);
  EXPECT_STREQ(amCreditGetCreditString(0), "0/2");
  amCreditAddCoin(0, 1);
  EXPECT_STREQ(amCreditGetCreditString(0), "1/2");
  // Five more units make 6 in all, which is 3 credits at two units each. With nothing left over
  // the fraction is dropped but the space after the number stays.
  amCreditAddCoin(0, 5);
  EXPECT_STREQ(amCreditGetCreditString(0), "3 ");
  amCreditAddCoin(0, 1);
  EXPECT_STREQ(amCreditGetCreditString(0), "3 1/2");
  amCreditExit();
  cfg = Config(1);
  amCreditInit(&cfg, nullptr, nullptr);
  amCreditAddCoin(0, 12);
  EXPECT_STREQ(amCreditGetCreditString(0), "12 ");
}

TEST_F(AmCredit, QueuesHoldFifteen) {
  AM_CREDIT_CONFIG cfg = Config();
  amCreditInit(&cfg, nullptr, nullptr);
  // The values alternate between 1 and 2 because 0 would read as an empty queue.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(amCreditSetSound(1 + i % 2), 0);
  EXPECT_EQ(amCreditSetSound(2), -1);
  EXPECT_EQ(Sounds().size(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(amCreditSetEvent(1, i, 0, 0), 0);
  EXPECT_EQ(amCreditSetEvent(1, 99, 0, 0), -1);
  // Events come out in the order they went in, and the refused one with 99 is not among them.
  for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(amCreditGetEvent()->Data[0], i);
  EXPECT_EQ(amCreditGetEvent(), nullptr);
}

TEST_F(AmCredit, StartWithoutRecordsUsesBuiltInConfig) {
  // The error reports the absent configuration, yet the engine is running afterwards on its
  // built-in one, as the calls below rely on.
  EXPECT_EQ(amCreditInit(nullptr, nullptr, nullptr), AM_CREDIT_STATUS_ERR_CONFIG);
  AM_CREDIT_CONFIG cfg;
  amCreditLoadConfig(&cfg);
  EXPECT_EQ(cfg.Players, 2);
  EXPECT_EQ(cfg.Rsv05, 1);
  AM_CREDIT_DATA d{};
  amCreditLoadData(&d);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(d.Player[p].Credit, 0);
    EXPECT_EQ(d.Player[p].Base, 1);
  }
  for (uint8_t kind = 0; kind < 3; ++kind) {
    // Reading the flag clears it: the first call reports the change, the second does not. A kind
    // beyond the three known ones reads as unmodified.
    EXPECT_EQ(amCreditIsModified(kind), 1);
    EXPECT_EQ(amCreditIsModified(kind), 0);
  }
  EXPECT_EQ(amCreditIsModified(3), 0);
}

TEST_F(AmCredit, ConfigAndDataChecks) {
  AM_CREDIT_CONFIG good = Config();
  EXPECT_TRUE(amCreditIsValidConfig(&good));
  struct Case {
    // A byte offset into the configuration. Each case changes one byte of a valid configuration,
    // so the rejection can have no other cause.
    int field;
    uint8_t value;
  } bad[] = {{0, 8}, {0, 100}, {1, 0}, {2, 0}, {2, 5}, {3, 2}, {10, 1}, {10, 10}, {11, 0}, {12, 0}};
  for (const Case& c : bad) {
    AM_CREDIT_CONFIG cfg = good;
    reinterpret_cast<uint8_t*>(&cfg)[c.field] = c.value;
    EXPECT_FALSE(amCreditIsValidConfig(&cfg)) << c.field << "=" << int(c.value);
    EXPECT_EQ(amCreditInit(&cfg, nullptr, nullptr), AM_CREDIT_STATUS_ERR_CONFIG);
  }
  AM_CREDIT_DATA d{};
  d.Player[0] = {120, 1, 3, 2, 1};
  d.Player[1] = {5, 0, 1, 0, 0};
  // The check repairs the record in place as well as reporting it: 120 credits are cut to the
  // maximum of 99 and the leftover unit is cleared, while player 1's valid 5 credits stay.
  EXPECT_FALSE(amCreditIsValidData(&d, &good));
  EXPECT_EQ(d.Player[0].Credit, 99);
  EXPECT_EQ(d.Player[0].Remain, 0);
  EXPECT_EQ(d.Player[0].Base, 1);
  EXPECT_EQ(d.Player[1].Credit, 5);
  EXPECT_TRUE(amCreditIsPresetConfig(&good));
  good.BonusAdder = 2;
  EXPECT_FALSE(amCreditIsPresetConfig(&good));
}

TEST_F(AmCredit, CreditsSurviveARestartThroughTheBackupRecord) {
  ASSERT_EQ(amEepromInit(), 0);
  OpenBaseboard();
  amBackupInit();
  AM_CREDIT_CONFIG cfg = Config(2);
  ASSERT_EQ(amCreditInit(&cfg, nullptr, nullptr), 0);
  // Five coins at two units a credit make 2 credits with 1 unit over.
  for (int i = 0; i < 5; ++i) Coin(0);
  AM_SYSDATAwH_BACKUP rec;
  amSysData_InitBackup(&rec);
  // The record is filled from the running engine, so this has to come before amCreditExit.
  ASSERT_EQ(amCreditLoadData(&rec.m_CreditData), 0);
  ASSERT_EQ(amCreditLoadBookkeeping(&rec.m_Bookkeeping), 0);
  ASSERT_EQ(amBackupRecordWriteDup(&rec, amSysDataRecord_Backup), 0);
  amCreditExit();
  amBackupExit();
  PowerOff();

  ASSERT_EQ(amEepromInit(), 0);
  OpenBaseboard();
  amBackupInit();
  AM_SYSDATAwH_BACKUP back;
  ASSERT_EQ(amBackupRecordReadDup(amSysDataRecord_Backup, &back), 0);
  // Coin units toward a credit do not survive: the engine repairs them away.
  ASSERT_EQ(amCreditInit(&cfg, &back.m_CreditData, &back.m_Bookkeeping), 0);
  AM_CREDIT_DATA d;
  amCreditLoadData(&d);
  EXPECT_EQ(d.Player[0].Credit, 2);
  EXPECT_EQ(d.Player[0].Remain, 0);
  AM_CREDIT_BOOKKEEPING book;
  amCreditLoadBookkeeping(&book);
  EXPECT_EQ(book.TotalCoin, 5u);
  // The bookkeeping was taken over as stored, so it does not count as changed and needs no new
  // save.
  EXPECT_EQ(amCreditIsModified(AM_CREDIT_BUKIND_BOOKKEEPING), 0);
  // The fixture's own TearDown closes just the credit engine, so the test closes the backup layer
  // it opened.
  amBackupExit();
}

}  // namespace
