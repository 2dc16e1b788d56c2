// Credit engine.
//  1. state, lock, built-in configuration
//  2. start-up and checks
//  3. players, coin rates, coins and service credits, bookkeeping
//  4. per-frame update
//  5. start checks and spending
//  6. queues, texts, clearing, loading
#include "board/am_credit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/am_internal.h"

// Turns coin and service switch readings into credits per player, spends them on game starts and
// keeps the bookkeeping totals. The state sits in amCreditInfo behind one semaphore, which
// amCreditInit creates, so that call must come first. amCreditUpdate then runs once a frame for an
// input, maps its slots to players, adds the credits and books them. Sounds and events leave
// through two ring queues, and amCreditIsModified tells the caller which block of data has
// changed.
AM_CREDIT_INFO amCreditInfo;
AM_CREDIT_CONTEXT amCreditContext;
int amCreditDebugLevel = 0;
const char* amCreditVersion = AM_VERSION_TEXT("amCredit", "0.19");

namespace {

// -------------------------------------------------------------------------------------------------
// 1. state, lock, built-in configuration

bool s_started = false;

// The fallback when amCreditInit gets no configuration or an invalid one. Its values must
// themselves pass amCreditIsValidConfig.
AM_CREDIT_CONFIG ConfigI() {
  AM_CREDIT_CONFIG c{};
  c.MaxCredit = 99;
  c.MaxService = 9;
  c.Players = 2;
  c.ChuteType = 0;
  c.ServiceType = 1;
  c.Rsv05 = 1;
  c.Preset = 1;
  c.Operation = 0;
  c.CoinRate[0] = c.CoinRate[1] = 1;
  c.BonusAdder = 0;
  c.CreditRate = 1;
  for (uint8_t& cost : c.Cost) cost = 1;
  return c;
}

// Holds the semaphore for the length of a scope. It starts at 1 and is not recursive, so a
// function that holds a Section must not call another that takes one, or the thread waits for
// itself. The small helpers below therefore take no lock.
struct Section {
  Section() { sem_wait(&amCreditInfo.semCredit); }
  ~Section() { sem_post(&amCreditInfo.semCredit); }
};

AM_CREDIT_INFO& I() { return amCreditInfo; }
int Players() { return std::min<int>(I().Config.Players, 4); }
bool FreePlay() { return I().Config.Operation == AM_CREDIT_OPERATION_FREEPLAY; }
bool CommonChutes() { return I().Config.ChuteType == AM_CREDIT_CHUTETYPE_COMMON; }
// When this holds, the run of service credits is counted for everyone in Player[0].ServicesInRow;
// otherwise each player has a separate count.
bool CommonServices() {
  return I().Config.ChuteType == AM_CREDIT_CHUTETYPE_INDIVIDUAL &&
         I().Config.ServiceType == AM_CREDIT_SERVICETYPE_COMMON;
}

// Caps the credits at MaxCredit and drops the partial credit once the cap is reached. With a
// maximum of 99, adding 5 to 98 gives 99 and Remain 0.
void AddCredits(AM_CREDIT_PDATA& p, int n) {
  int max = I().Config.MaxCredit;
  int credit = std::min(p.Credit + n, max);
  p.Credit = static_cast<uint8_t>(credit);
  if (credit >= max) p.Remain = 0;
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// 2. start-up and checks

int amCreditIsValidConfig(const AM_CREDIT_CONFIG* c) {
  if (!c) return 0;
  if (c->MaxCredit < 9 || c->MaxCredit > 99) return 0;
  if (c->Players < 1 || c->Players > 4) return 0;
  if (c->MaxService < 1 || c->MaxService > 99) return 0;
  if (c->ChuteType > 1 || c->ServiceType > 1 || c->Preset > 1 || c->Operation > 1) return 0;
  if (c->CoinRate[0] < 1 || c->CoinRate[0] > 9 || c->CoinRate[1] < 1 || c->CoinRate[1] > 9) return 0;
  // Zero turns the bonus off. One is refused, as it would grant a bonus unit for every unit
  // inserted.
  if (c->BonusAdder == 1 || c->BonusAdder > 9) return 0;
  if (c->CreditRate < 1 || c->CreditRate > 9) return 0;
  for (uint8_t cost : c->Cost)
    if (cost < 1 || cost > 9) return 0;
  return 1;
}

// Repairs the data in place as well as judging it; 0 means that something was changed or a pointer
// was null. Partial credits and running counts must be zero here, so they do not survive a
// restart.
int amCreditIsValidData(AM_CREDIT_DATA* data, const AM_CREDIT_CONFIG* cfg) {
  if (!data || !cfg) return 0;
  int valid = 1;
  int players = std::min<int>(cfg->Players, 4);
  for (int i = 0; i < players; ++i) {
    AM_CREDIT_PDATA& p = data->Player[i];
    if (p.Credit > cfg->MaxCredit) { p.Credit = cfg->MaxCredit; valid = 0; }
    if (p.Remain != 0) { p.Remain = 0; valid = 0; }
    if (p.Base != cfg->CreditRate) { p.Base = cfg->CreditRate; valid = 0; }
    if (p.CoinsInRow != 0) { p.CoinsInRow = 0; valid = 0; }
    if (p.ServicesInRow != 0) { p.ServicesInRow = 0; valid = 0; }
  }
  return valid;
}

int amCreditIsPresetConfig(const AM_CREDIT_CONFIG* c) {
  if (!c) return 0;
  if (c->BonusAdder != 0 || c->CreditRate > 5 || c->CoinRate[0] > 5 || c->CoinRate[1] > 5) return 0;
  // Either one unit buys a credit or both chutes count one unit per coin. CreditRate 2 with coin
  // rates 1 and 1 qualifies; with 3 and 1 it does not.
  return (c->CreditRate == 1 || (c->CoinRate[0] == 1 && c->CoinRate[1] == 1)) ? 1 : 0;
}

// Takes no lock and destroys the old semaphore when called again, so no other thread may be using
// the engine meanwhile.
int amCreditInit(const AM_CREDIT_CONFIG* cfg, const AM_CREDIT_DATA* data, const AM_CREDIT_BOOKKEEPING* book) {
  if (s_started) sem_destroy(&amCreditInfo.semCredit);
  amCreditContext.m_Status = 0;
  std::memset(&amCreditInfo, 0, sizeof amCreditInfo);
  sem_init(&amCreditInfo.semCredit, 0, 1);
  s_started = true;
  AM_CREDIT_INFO& in = I();
  for (int i = 0; i < 3; ++i) {
    in.DistType[i] = AM_CREDIT_DISTRIBUTIONTYPE_EACH1;
    in.Update[i].CoinCounterInterval = 13;
    // For inputs 1 and 2 this holds the last counter reading. The 0x8000 start value has a bit
    // that amCreditUpdate skips on, so the first reading only sets the baseline and credits
    // nothing. For input 0 it counts pulses still to be sent, hence zero.
    for (uint16_t& c : in.Update[i].CoinCount) c = i == 0 ? 0 : 0x8000;
  }
  int result = AM_CREDIT_STATUS_OK;
  bool replaced = false;
  if (cfg) in.Config = *cfg;
  if (!cfg || !amCreditIsValidConfig(&in.Config)) {
    in.Config = ConfigI();
    in.Modified[AM_CREDIT_BUKIND_CONFIG] = 1;
    result = AM_CREDIT_STATUS_ERR_CONFIG;
    replaced = true;
  }
  if (data) std::memcpy(&in.Data, data, sizeof(AM_CREDIT_PDATA) * Players());
  bool repaired = false;
  // Stored data is checked only against a configuration that was accepted. With a replaced one the
  // players are reset below instead. A repair shows in the Modified flag, not in the return code.
  if (!replaced) repaired = !amCreditIsValidData(&in.Data, &in.Config);
  if (replaced || repaired) {
    in.Modified[AM_CREDIT_BUKIND_DATA] = 1;
    if (replaced) {
      for (int i = 0; i < Players(); ++i) {
        in.Data.Player[i] = AM_CREDIT_PDATA{};
        in.Data.Player[i].Base = in.Config.CreditRate;
      }
    }
  }
  if (book) {
    in.Bookkeeping = *book;
  } else {
    // The bookkeeping stays at the zeros set above and is flagged as changed.
    in.Modified[AM_CREDIT_BUKIND_BOOKKEEPING] = 1;
  }
  amCreditContext.m_Status = result;
  return result;
}

int amCreditExit() {
  if (s_started) sem_destroy(&amCreditInfo.semCredit);
  s_started = false;
  std::memset(&amCreditInfo, 0, sizeof amCreditInfo);
  std::memset(&amCreditContext, 0, sizeof amCreditContext);
  return AM_CREDIT_STATUS_OK;
}

// A zero input1 leaves just input 0 active, whatever input2 says. Older types may remain in
// DistType, but amCreditUpdate refuses inputs above Nodes.
int amCreditSetDistribution(uint8_t input1, uint8_t input2) {
  if (!s_started) return AM_CREDIT_STATUS_ERR_SYS;
  Section lock;
  I().Nodes = 0;
  I().DistType[0] = AM_CREDIT_DISTRIBUTIONTYPE_EACH1;
  if (input1 != 0) {
    I().Nodes = 1;
    I().DistType[1] = input1;
    if (input2 != 0) {
      I().Nodes = 2;
      I().DistType[2] = input2;
    }
  }
  return AM_CREDIT_STATUS_OK;
}

// -------------------------------------------------------------------------------------------------
// 3. players, coin rates, coins and service credits, bookkeeping

uint32_t amCreditGetPlayer(uint8_t input, uint32_t slot) {
  if (!s_started) return 0;
  Section lock;
  if (CommonChutes()) return 0;
  uint8_t d = I().DistType[input > 2 ? 1 : input];
  uint32_t player = 0;
  // Types 16 to 31 send every slot to the player in the low four bits. Types 32 to 47 count up
  // from that player by slot, so type 33 with slot 1 gives player 2. Any other type, or a player
  // out of range, gives player 0.
  if (d >= 16 && d <= 31) {
    player = d & 15;
  } else if (d >= 32 && d <= 47) {
    player = (d & 15) + slot;
  }
  return player < static_cast<uint32_t>(Players()) ? player : 0;
}

int amCreditGetCoinRate(int chute) {
  if (!s_started) return 0;
  Section lock;
  if (!CommonChutes()) return I().Config.CoinRate[0];
  // With common chutes the two rates alternate by chute: 0 and 2 use the first, 1 and 3 the
  // second.
  return I().Config.CoinRate[chute & 1];
}

// Takes units, meaning coins already multiplied by the coin rate, and returns the credits really
// gained after the cap. With CreditRate 3, BonusAdder 4, CoinsInRow 3 and Remain 1, two units make
// 5 in a row: one bonus unit and 1 carried over. Then 1 + 2 + 1 = 4 units give one credit and
// leave Remain 1.
int amCreditAddCoin(uint32_t player, int units) {
  if (!s_started || player > 3) return 0;
  AM_DEBUG(amCreditDebugLevel, "Inserted %d coin(s).\n", units);
  AM_CREDIT_SOUND sound = AM_CREDIT_SOUND_NONE;
  int added;
  {
    Section lock;
    if (FreePlay()) return 0;
    const AM_CREDIT_CONFIG& c = I().Config;
    AM_CREDIT_PDATA& p = I().Data.Player[player];
    int old = p.Credit;
    int bonus = 0;
    if (c.BonusAdder > 0) {
      int t = p.CoinsInRow + units;
      bonus = t / c.BonusAdder;
      p.CoinsInRow = static_cast<uint8_t>(t % c.BonusAdder);
      if (bonus) AM_DEBUG(amCreditDebugLevel, "Bonus %d coin(s).\n", bonus);
    }
    int rate = c.CreditRate ? c.CreditRate : 1;
    int t = bonus + units + p.Remain;
    int credits = t / rate;
    p.Remain = static_cast<uint8_t>(t % rate);
    AddCredits(p, credits);
    // Inserting coins ends the run of service credits, so the MaxService allowance starts afresh.
    if (CommonServices()) {
      I().Data.Player[0].ServicesInRow = 0;
    } else {
      p.ServicesInRow = 0;
    }
    I().Modified[AM_CREDIT_BUKIND_DATA] = 1;
    // A player already at the maximum gets no sound, since the coin adds nothing.
    if (old < c.MaxCredit) {
      if (credits > 0) {
        sound = AM_CREDIT_SOUND_CREDIT;
      } else if (units > 0) {
        sound = AM_CREDIT_SOUND_COIN;
      }
    }
    added = p.Credit - old;
  }
  // Queued only after the block above has released the lock, because amCreditSetSound takes it
  // itself.
  if (sound != AM_CREDIT_SOUND_NONE) amCreditSetSound(sound);
  return added;
}

int amCreditAddService(uint32_t player, int credits) {
  if (!s_started || player > 3) return 0;
  AM_DEBUG(amCreditDebugLevel, "Service %d credit(s).\n", credits);
  int added = 0;
  {
    Section lock;
    if (FreePlay()) return 0;
    const AM_CREDIT_CONFIG& c = I().Config;
    if (!CommonServices()) {
      AM_CREDIT_PDATA& p = I().Data.Player[player];
      int old = p.Credit;
      // MaxService limits how many service credits can be given in a row without a coin between
      // them.
      if (p.ServicesInRow < c.MaxService && p.Credit < c.MaxCredit) {
        ++p.ServicesInRow;
        AddCredits(p, credits);
      }
      added = p.Credit - old;
    } else {
      // The count is read once, so all players are judged by the same value. The shared count then
      // rises by one for the whole round, and only if somebody gained a credit.
      int count = I().Data.Player[0].ServicesInRow;
      for (int i = 0; i < Players(); ++i) {
        AM_CREDIT_PDATA& p = I().Data.Player[i];
        if (p.Credit < c.MaxCredit && count < c.MaxService) {
          int old = p.Credit;
          AddCredits(p, credits);
          added += p.Credit - old;
        }
      }
      if (added != 0) ++I().Data.Player[0].ServicesInRow;
    }
    I().Modified[AM_CREDIT_BUKIND_DATA] = 1;
  }
  if (added > 0) amCreditSetSound(AM_CREDIT_SOUND_CREDIT);
  return added;
}

int amCreditBookAddCoin(uint32_t chute, uint32_t coins, uint32_t credits) {
  if (!s_started || chute > 3) return AM_CREDIT_STATUS_ERR_ARG;
  Section lock;
  AM_CREDIT_BOOKKEEPING& b = I().Bookkeeping;
  b.CoinChute[chute] += coins;
  b.TotalCoin += coins;
  b.CoinCredit += credits;
  b.TotalCredit += credits;
  I().Modified[AM_CREDIT_BUKIND_BOOKKEEPING] = 1;
  return AM_CREDIT_STATUS_OK;
}

int amCreditBookAddService(uint32_t credits) {
  if (!s_started) return AM_CREDIT_STATUS_ERR_SYS;
  Section lock;
  I().Bookkeeping.ServiceCredit += credits;
  I().Bookkeeping.TotalCredit += credits;
  I().Modified[AM_CREDIT_BUKIND_BOOKKEEPING] = 1;
  return AM_CREDIT_STATUS_OK;
}

// -------------------------------------------------------------------------------------------------
// 4. per-frame update (one thread; its records are touched by nothing else)

int amCreditUpdate(uint8_t input, int slots, const uint16_t* coins, uint32_t switches) {
  if (!s_started) return AM_CREDIT_STATUS_ERR_ARG;
  if (input > I().Nodes || input > 2) return AM_CREDIT_STATUS_ERR_ARG;
  if (input != 0 && !coins) return AM_CREDIT_STATUS_ERR_ARG;
  AM_CREDIT_UPDATE& u = I().Update[input];
  bool used = I().DistType[input] != 0;

  if (input == 0 && used) {
    for (int c = 0; c < 4; ++c) {
      uint32_t bit = 1u << c;
      // A coin counts when its switch bit goes from set to clear, comparing the previous call's
      // switches with the present ones.
      if ((u.Service & bit) && !(switches & bit)) {
        uint32_t player = amCreditGetPlayer(0, c);
        int credits = amCreditAddCoin(player, amCreditGetCoinRate(c));
        amCreditBookAddCoin(c, 1, credits);
        ++u.CoinCount[c];
      }
    }
    // Spaces out the coin counter events: after one is sent, 13 calls count down to zero and the
    // 14th may send the next. Coins arriving meanwhile wait in CoinCount, and each event takes one
    // from every chute that has any.
    if (u.CoinCounterInterval > 0) {
      --u.CoinCounterInterval;
    } else {
      uint32_t mask = 0;
      for (int c = 0; c < 4; ++c) {
        if (u.CoinCount[c] > 0) {
          --u.CoinCount[c];
          mask |= 1u << c;
        }
      }
      if (mask) {
        amCreditSetEvent(AM_CREDIT_EVENT_COMMAND_JS_COIN_COUNTER, mask, 0, 0);
        u.CoinCounterInterval = 13;
      }
    }
  }
  if (input != 0 && used) {
    int n = std::max(0, std::min(slots, 4));
    for (int s = 0; s < n; ++s) {
      uint16_t now = coins[s];
      uint16_t old = u.CoinCount[s];
      // The low byte is a running coin counter. A reading is skipped if it or the one before has
      // either of the top two bits set.
      if (!((now | old) & 0xC000) && (now & 0xFF) != (old & 0xFF)) {
        // The difference is taken modulo 256, so a counter going from 254 to 1 yields 3 coins.
        uint32_t d = static_cast<uint32_t>((now & 0xFF) - (old & 0xFF)) & 0xFF;
        uint32_t player = amCreditGetPlayer(input, s);
        int credits = amCreditAddCoin(player, amCreditGetCoinRate(s) * static_cast<int>(d));
        amCreditBookAddCoin(input == 1 ? s : s + 2, d, credits);
        if ((now & 0xFF) == 0)
          amCreditSetEvent(AM_CREDIT_EVENT_COMMAND_JVS_COIN_DECREMENT, input, s + 1, now & 0xFF00);
      }
      // Skipped readings are stored too, so the first plain reading after one with a top bit set
      // only becomes the new baseline.
      u.CoinCount[s] = now;
    }
  }
  if (used) {
    for (int p = 0; p < 4; ++p) {
      if (switches & (1u << (4 + p))) {
        // The switch must be set for seven calls in a row, which filters out short contacts.
        // Testing for equality keeps the following calls of the same press from adding more.
        if (++u.ServiceKeep[p] == 7)
          amCreditBookAddService(amCreditAddService(amCreditGetPlayer(input, p), 1));
      } else {
        u.ServiceKeep[p] = 0;
      }
    }
  }
  u.Service = switches;
  return AM_CREDIT_STATUS_OK;
}

// -------------------------------------------------------------------------------------------------
// 5. start checks and spending

int amCreditGetStatus(uint8_t player, uint8_t cost) {
  if (!s_started) return AM_CREDIT_GUIDE_ZERO;
  Section lock;
  if (player > Players() - 1 || cost > 7) return AM_CREDIT_GUIDE_ZERO;
  // With common chutes all credits lie with player 0, so every player is checked against that one
  // balance.
  if (CommonChutes()) player = 0;
  if (FreePlay()) return AM_CREDIT_GUIDE_ENOUGH;
  const AM_CREDIT_PDATA& p = I().Data.Player[player];
  if (p.Credit >= I().Config.Cost[cost]) return AM_CREDIT_GUIDE_ENOUGH;
  if (p.Credit || p.Remain) return AM_CREDIT_GUIDE_MORE;
  return AM_CREDIT_GUIDE_ZERO;
}

// Does more than test: a result of 1 means the cost has already been deducted, except in free
// play. Use amCreditGetStatus to look without paying.
int amCreditIsEnough(uint8_t player, uint8_t cost) {
  if (amCreditGetStatus(player, cost) != AM_CREDIT_GUIDE_ENOUGH) return 0;
  Section lock;
  if (CommonChutes()) player = 0;
  if (!FreePlay()) {
    AM_CREDIT_PDATA& p = I().Data.Player[player];
    p.Credit = static_cast<uint8_t>(p.Credit - I().Config.Cost[cost]);
    // Spending breaks the run of coins that counts towards a bonus.
    p.CoinsInRow = 0;
    I().Modified[AM_CREDIT_BUKIND_DATA] = 1;
  }
  return 1;
}

// -------------------------------------------------------------------------------------------------
// 6. queues, texts, clearing, loading

AM_CREDIT_SOUND amCreditGetSound() {
  if (!s_started) return AM_CREDIT_SOUND_NONE;
  Section lock;
  AM_CREDIT_SNDQUEUE& q = I().Sound;
  if (q.Read == q.Write) return AM_CREDIT_SOUND_NONE;
  AM_CREDIT_SOUND s = q.Buffer[q.Read];
  q.Read = (q.Read + 1) % 16;
  return s;
}

int amCreditSetSound(AM_CREDIT_SOUND sound) {
  if (!s_started) return -1;
  Section lock;
  AM_CREDIT_SNDQUEUE& q = I().Sound;
  uint32_t next = (q.Write + 1) % 16;
  // Equal indices mean empty, so one of the 16 places stays unused. With 15 sounds waiting, a new
  // one is dropped and -1 returned.
  if (next == q.Read) return -1;
  q.Buffer[q.Write] = sound;
  q.Write = next;
  return 0;
}

const AM_CREDIT_EVENT* amCreditGetEvent() {
  // The caller gets a pointer to this one copy, which the next event fetched overwrites.
  static AM_CREDIT_EVENT copy;
  if (!s_started) return nullptr;
  Section lock;
  AM_CREDIT_EVTQUEUE& q = I().Event;
  if (q.Read == q.Write) return nullptr;
  copy = q.Buffer[q.Read];
  q.Read = (q.Read + 1) % 16;
  return &copy;
}

int amCreditSetEvent(uint32_t command, uint32_t d0, uint32_t d1, uint32_t d2) {
  if (!s_started) return -1;
  AM_DEBUG(amCreditDebugLevel, "%s:%s: %d - 0x%X 0x%X 0x%X\n", "am_credit.c", "amCreditSetEvent",
           static_cast<int>(command), d0, d1, d2);
  Section lock;
  AM_CREDIT_EVTQUEUE& q = I().Event;
  uint32_t next = (q.Write + 1) % 16;
  if (next == q.Read) return -1;
  q.Buffer[q.Write] = AM_CREDIT_EVENT{command, {d0, d1, d2}};
  q.Write = next;
  return 0;
}

// Returns a shared static buffer, or null in free play. With Base 3, two credits and Remain 1 give
// "2 1/3", and no credits with Remain 0 give "0/3".
const char* amCreditGetCreditString(uint8_t player) {
  static char text[16];
  if (!s_started || player > 3) return nullptr;
  Section lock;
  if (FreePlay()) return nullptr;
  if (CommonChutes()) player = 0;
  const AM_CREDIT_PDATA& p = I().Data.Player[player];
  text[0] = '\0';
  int n = 0;
  if (p.Base <= 1) {
    n = std::snprintf(text, sizeof text, "%d ", p.Credit);
  } else {
    if (p.Credit > 0) n = std::snprintf(text, sizeof text, "%d ", p.Credit);
    if (p.Credit == 0 || p.Remain > 0)
      std::snprintf(text + n, sizeof text - n, "%d/%d", p.Remain, p.Base);
  }
  return text;
}

int amCreditClear() {
  if (!s_started) return AM_CREDIT_STATUS_ERR_SYS;
  Section lock;
  for (AM_CREDIT_PDATA& p : I().Data.Player) {
    p = AM_CREDIT_PDATA{};
    // Base must equal CreditRate, or amCreditIsValidData would report the cleared data as damaged.
    p.Base = I().Config.CreditRate;
  }
  std::memset(&I().Bookkeeping, 0, sizeof I().Bookkeeping);
  I().Modified[AM_CREDIT_BUKIND_DATA] = 1;
  I().Modified[AM_CREDIT_BUKIND_BOOKKEEPING] = 1;
  return AM_CREDIT_STATUS_OK;
}

int amCreditClearRemain(int creditsToo) {
  if (!s_started) return AM_CREDIT_STATUS_ERR_SYS;
  Section lock;
  for (AM_CREDIT_PDATA& p : I().Data.Player) {
    p.Remain = 0;
    if (creditsToo) p.Credit = 0;
  }
  I().Modified[AM_CREDIT_BUKIND_DATA] = 1;
  return AM_CREDIT_STATUS_OK;
}

// Reading the flag also clears it, so a caller that sees a non-zero value must act on it; the next
// call returns 0 unless something changed again.
int amCreditIsModified(uint8_t kind) {
  if (!s_started || kind > 2) return 0;
  Section lock;
  int v = I().Modified[kind];
  I().Modified[kind] = 0;
  return v;
}

int amCreditLoadConfig(AM_CREDIT_CONFIG* out) {
  if (!out || !s_started) return AM_CREDIT_STATUS_ERR_ARG;
  Section lock;
  *out = I().Config;
  return AM_CREDIT_STATUS_OK;
}

int amCreditLoadData(AM_CREDIT_DATA* out) {
  if (!out || !s_started) return AM_CREDIT_STATUS_ERR_ARG;
  Section lock;
  // Copies only the players in use; later entries in the caller's structure keep their old
  // contents.
  std::memcpy(out, &I().Data, sizeof(AM_CREDIT_PDATA) * Players());
  return AM_CREDIT_STATUS_OK;
}

int amCreditLoadBookkeeping(AM_CREDIT_BOOKKEEPING* out) {
  if (!out || !s_started) return AM_CREDIT_STATUS_ERR_ARG;
  Section lock;
  *out = I().Bookkeeping;
  return AM_CREDIT_STATUS_OK;
}
