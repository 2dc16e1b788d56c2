// Credits and the start button: the game's credit rules over the credit engine. The coin sound,
// starting a game (start button, quick start, or the tower's operation switch in operation mode),
// what each kind of start costs, the credit line and the blinking push-start prompt.
#pragma once

#include <cstdint>

#include "core/mode.h"

// The kind of start: 0 a new game, 1 a continue, 2 and 3 purchases on the selection screens.
typedef int32_t ENUM_CREDIT_SEQ;
enum : int32_t { CREDIT_SEQ_START = 0, CREDIT_SEQ_CONTINUE = 1, CREDIT_SEQ_BUY1 = 2, CREDIT_SEQ_BUY2 = 3 };

constexpr uint32_t kSndCoin = 0x10043;
constexpr uint32_t kSndStart = 0x10006;

void SetCreditMode();
void CheckCredit();
int32_t CheckInsertCoin();
int32_t CheckStartButton(MainMode mode, ENUM_CREDIT_SEQ kind);
uint32_t CheckSpendCredit(ENUM_CREDIT_SEQ kind);
uint32_t getCreditStatus(ENUM_CREDIT_SEQ kind);
int32_t GetCreditCost(ENUM_CREDIT_SEQ kind);
int32_t GetCreditOperation();
const char* GetCreditString();
void DispCreditMess(ENUM_CREDIT_SEQ kind);
void DispPushStart(uint32_t status);
void SetMaxCredit();
void InitCredit();
