// Placeholder for the mode handlers of the race start and play, menu and selector, and race end
// modes: each mode is entered and stays until something else requests
// another. The play-time task does nothing; the selection store holds what it is given.
#include "core/mode.h"

void Menu_Init() {}
void Menu_Ctrl() {}
void Menu_Dest() {}
void Selector_Init() {}
void Selector_Ctrl() {}
void Selector_Dest() {}
void SelExit_Init() {}
void SelExit_Ctrl() {}
void SelExit_Dest() {}
void SelReset_Init() {}
void SelReset_Ctrl() {}
void SelReset_Dest() {}
void Start_Init() {}
void Start_Ctrl() {}
void Start_Dest() {}
void ReStart_Init() {}
void ReStart_Ctrl() {}
void ReStart_Dest() {}
void Game_Init() {}
void Game_Ctrl() {}
void Game_Dest() {}
void GiveUp_Init() {}
void GiveUp_Ctrl() {}
void GiveUp_Dest() {}
void Goal_Init() {}
void Goal_Ctrl() {}
void Goal_Dest() {}
void TimeUp_Init() {}
void TimeUp_Ctrl() {}
void TimeUp_Dest() {}
void LinkTimeUp_Init() {}
void LinkTimeUp_Ctrl() {}
void LinkTimeUp_Dest() {}
void Result_Init() {}
void Result_Ctrl() {}
void Result_Dest() {}
void Continue_Init() {}
void Continue_Ctrl() {}
void Continue_Dest() {}
void Ending_Init() {}
void Ending_Ctrl() {}
void Ending_Dest() {}
void RouteMap_Init() {}
void RouteMap_Ctrl() {}
void RouteMap_Dest() {}
void TimeRanking_Init() {}
void TimeRanking_Ctrl() {}
void TimeRanking_Dest() {}
void Password_Init() {}
void Password_Ctrl() {}
void Password_Dest() {}
void GameOver_Init() {}
void GameOver_Ctrl() {}
void GameOver_Dest() {}
void GameExit_Init() {}
void GameExit_Ctrl() {}
void GameExit_Dest() {}
void GameReset_Init() {}
void GameReset_Ctrl() {}
void GameReset_Dest() {}
void GhostNameEntry_Init() {}
void GhostNameEntry_Ctrl() {}
void GhostNameEntry_Dest() {}

void GamePlayTime_Init(void*) {}
void GamePlayTime_Ctrl(void*) {}
void GamePlayTime_Disp(void*) {}
void GamePlayTime_Dest(void*) {}

namespace {
int32_t s_sel_car_kind = -1;
int8_t s_sel_car_color = 0;
int32_t s_sel_ability = 0;
}  // namespace

int32_t GetSelCarKind() { return s_sel_car_kind; }
int8_t GetSelCarColor() { return s_sel_car_color; }
void SetSelCarKind(int32_t kind) { s_sel_car_kind = kind; }
void SetSelCarColor(int8_t colour) { s_sel_car_color = colour; }
int32_t GetSelAbility() { return s_sel_ability; }
void SetSelAbility(int32_t ability) { s_sel_ability = ability; }

// No countdown running.
int16_t GetStartUpTimer() { return 0; }
