// Placeholder for the mode handlers of the race restart and race end modes: each mode is entered
// and stays until something else requests another.
#include "core/mode.h"

void ReStart_Init() {}
void ReStart_Ctrl() {}
void ReStart_Dest() {}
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
