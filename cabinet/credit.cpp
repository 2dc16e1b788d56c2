// Credits and start button.
//  1. state and cost index
//  2. coins and starts
//  3. credit line and push-start prompt
//  4. the second set-up path
#include "cabinet/credit.h"

#include <cstdio>

#include "cabinet/arcade.h"
#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/io.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"

// -------------------------------------------------------------------------------------------------
// 1. state and cost index

namespace {

// State shared by the coin check and the prompt: CheckCredit rewrites the coin flag that
// CheckInsertCoin reads, and DispCreditMess advances the two counters that DispPushStart draws
// from.
struct CreditWork {
  uint32_t flags;     // bit 0: a coin was taken this frame
  uint8_t blink;      // prompt blink counter, 0-121
  uint8_t frame;      // prompt animation frame, 0-59
};
CreditWork credit_work;

// -1 for a kind that has no cost.
int CostIndex(ENUM_CREDIT_SEQ kind) {
  // Kinds 1 and 2 share a price, so four kinds map onto three entries of the Cost table.
  switch (kind) {
    case 0: return 0;
    case 1:
    case 2: return 1;
    case 3: return 2;
    default: return -1;
  }
}

const AM_CREDIT_CONFIG& Config() { return ArcadeContext.m_Credit.m_Config; }
bool FreePlay() { return Config().Operation == AM_CREDIT_OPERATION_FREEPLAY; }

}  // namespace

// -------------------------------------------------------------------------------------------------
// 2. coins and starts

void SetCreditMode() {
  // The flag is only ever raised here; going back to another operation mode does not lower it.
  if (asgGetOperationMode() == 1) ArcadeContext.m_bTestMode = true;
}

void CheckCredit() {
  // Cleared before the early return, so a coin is reported only until the next call.
  credit_work.flags &= ~1u;
  const AM_CREDIT_SOUND s = amCreditGetSound();
  if (s != AM_CREDIT_SOUND_COIN && s != AM_CREDIT_SOUND_CREDIT) return;
  // Only the sound depends on the operation type; the coin flag is set either way.
  if (asgGetOperationType() == 0) PrjSndRequest(kSndCoin);
  credit_work.flags |= 1u;
  // The messages tell a coin that changed the whole-credit count from one that left it unchanged.
  if (s == AM_CREDIT_SOUND_CREDIT)
    printf("コインの投入あり（クレジット整数部に変化あり）#################\n");
  else
    printf("コインの投入あり（クレジット整数部に変化なし）#################\n");
}

int32_t CheckInsertCoin() { return static_cast<int32_t>(credit_work.flags & 1u); }

uint32_t CheckSpendCredit(ENUM_CREDIT_SEQ kind) {
  // Free play is tested before the kind, so even a kind without a cost passes; outside free play
  // such a kind is refused.
  if (FreePlay()) return 1;
  const int index = CostIndex(kind);
  if (index < 0) return 0;
  return amCreditIsEnough(AM_CREDIT_PLAYER1, static_cast<uint8_t>(index)) ? 1 : 0;
}

uint32_t getCreditStatus(ENUM_CREDIT_SEQ kind) {
  const int index = CostIndex(kind);
  // Unlike CheckSpendCredit, an unknown kind falls back to cost 0 here, and a negative library
  // result is reported as 0.
  const int r = amCreditGetStatus(AM_CREDIT_PLAYER1, static_cast<uint8_t>(index < 0 ? 0 : index));
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

int32_t GetCreditCost(ENUM_CREDIT_SEQ kind) {
  const int index = CostIndex(kind);
  return Config().Cost[index < 0 ? 0 : index];
}

int32_t GetCreditOperation() { return Config().Operation; }

int32_t CheckStartButton(MainMode mode, ENUM_CREDIT_SEQ kind) {
  if (asgGetOperationMode()) {
    // Tower entry starts on the switch alone, with no look at the credits.
    if (!hardacuGetTowerOperation(1)) return 0;
    printf("エントリーボタン押されました(tower)\n");
  } else if (asgGetQuickStart() && !FreePlay() && kind != CREDIT_SEQ_CONTINUE) {
    // Quick start needs no button: enough credit is the trigger. Free play is kept out because its
    // check passes at once, and a continue still has to be confirmed by the player.
    if (!CheckSpendCredit(kind)) return 0;
    printf("スタートボタン押されませんでした\n");
  } else {
    if (!SwitchNow(SW_START)) return 0;
    if (!CheckSpendCredit(kind)) return 0;
    printf("スタートボタン押されました\n");
  }
  // With mode -1 the caller changes mode itself, but the sound, the lamp and the result 1 are the
  // same.
  if (mode != static_cast<MainMode>(-1)) RequestMode(mode);
  PrjSndRequest(kSndStart);
  CabinetLampOff(LAMP_START);
  return 1;
}

// -------------------------------------------------------------------------------------------------
// 3. credit line and push-start prompt

const char* GetCreditString() {
  // One static buffer serves all callers, so the text lasts until the next call.
  static char text[32];
  const char* credits = amCreditGetCreditString(AM_CREDIT_PLAYER1);
  if (!credits) {
    snprintf(text, sizeof text, "FREE PLAY");
  } else {
    snprintf(text, sizeof text, "CREDIT(S) %s", credits);
  }
  return text;
}

void DispPushStart(uint32_t status) {
  sprSetPrintFont(6);
  sprSetFontScale(1.0f, 1.0f);
  sprSetFontPriority(13);
  // Counts 0-14 are dark and 15-59 lit, then 60-74 and 75-119 repeat this. Counts 120 and 121 are
  // dark too, so the gap across the wrap is 17 frames instead of 15.
  const bool visible = credit_work.blink % 60 > 14;
  const MainMode mode = GetCurrentMode();
  const long frame = credit_work.frame;
  switch (status) {
    case AM_CREDIT_GUIDE_ZERO:
      if (visible) sprani_play_ae_auth(0x330002, 0, 0, 13, 0);
      if (mode == MODE_ENTRY) sprani_play_ae_auth(0x330006, 0, 0, 12, frame);
      break;
    case AM_CREDIT_GUIDE_MORE:
      if (visible) sprani_play_ae_auth(0x330003, 0, 0, 13, 0);
      if (mode != MODE_INFO) sprani_play_ae_auth(0x330006, 0, 0, 12, frame);
      break;
    case AM_CREDIT_GUIDE_ENOUGH:
      if (visible) {
        // In the entry screen the lamp flickers: off 2 frames in every 8.
        const bool flicker = mode == MODE_ENTRY && (credit_work.blink & 7) >= 6;
        if (flicker)
          CabinetLampOff(LAMP_START);
        else
          CabinetLampOn(LAMP_START);
        sprani_play_ae_auth(0x330004, 0, 0, 13, 0);
      } else {
        // The lamp goes dark together with the prompt. The other statuses do not touch it.
        CabinetLampOff(LAMP_START);
      }
      if (mode != MODE_INFO) sprani_play_ae_auth(0x330005, 0, 0, 12, frame);
      break;
    default:
      break;
  }
}

void DispCreditMess(ENUM_CREDIT_SEQ kind) {
  if (asgGetOperationMode()) return;
  // One step a call, so the blink speed depends on calling this once a frame. In tower operation
  // the return above freezes both counters.
  credit_work.blink = credit_work.blink >= 121 ? 0 : static_cast<uint8_t>(credit_work.blink + 1);
  credit_work.frame = credit_work.frame >= 59 ? 0 : static_cast<uint8_t>(credit_work.frame + 1);
  const int index = kind >= 1 && kind <= 3 ? CostIndex(kind) : 0;
  const int status = amCreditGetStatus(AM_CREDIT_PLAYER1, static_cast<uint8_t>(index));
  DispPushStart(status < 0 ? 0 : static_cast<uint32_t>(status));
  // Set again after DispPushStart, which leaves font 6 selected.
  sprSetPrintFont(5);
  sprSetFontScale(1.0f, 1.0f);
  sprSetFontPriority(13);
  sprSetMoveCursorSize(15);
  sprLocateP(8, 451);
  sprPrintf("%s", GetCreditString());
  // Priority and cursor size go back to 4 and 0 so that later text does not inherit the credit
  // line's values.
  sprSetFontPriority(4);
  sprSetMoveCursorSize(0);
}

// -------------------------------------------------------------------------------------------------
// 4. the second set-up path (the game starts credits through ArcadeInit)

void SetMaxCredit() {
  // Country code 0 allows 9 credits, all others 24.
  ArcadeContext.m_Credit.m_Config.MaxCredit = asgGetCountryCode() != 0 ? 24 : 9;
}

void InitCredit() {
  // The limit is written first because amCreditInit is handed this same configuration.
  SetMaxCredit();
  amCreditInit(&ArcadeContext.m_Credit.m_Config, &ArcadeContext.m_Backup.m_CreditData,
               &ArcadeContext.m_Backup.m_Bookkeeping);
  amCreditClearRemain(0);
}
