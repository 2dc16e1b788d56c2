// Placeholder for the characters subsystem: the heroine's behaviours, which place and animate
// nothing yet.
#include "chara/chara.h"

void RobHeroine_Init(void*) {}
void RobHeroine_Ctrl(void*) {}
void RobHeroine_Disp(void*) {}
void RobHeroine_Dest(void*) {}
void RobPasHeroine_Ctrl(void*) {}
