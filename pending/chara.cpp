// Placeholder for the characters subsystem: the race and attract behaviours, which place and
// animate nothing yet.
#include "chara/chara.h"

void RobDriver_Init(void*) {}
void RobDriver_Ctrl(void*) {}
void RobDriver_Disp(void*) {}
void RobDriver_Dest(void*) {}
void RobPasDriver_Ctrl(void*) {}
void RobHeroine_Init(void*) {}
void RobHeroine_Ctrl(void*) {}
void RobHeroine_Disp(void*) {}
void RobHeroine_Dest(void*) {}
void RobPasHeroine_Ctrl(void*) {}
void RobFlagMan_Init(void*) {}
void RobFlagMan_Ctrl(void*) {}
void RobFlagMan_Disp(void*) {}
void RobFlagMan_Dest(void*) {}
