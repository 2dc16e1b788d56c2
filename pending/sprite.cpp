// Placeholder for the sprite engine: nothing is queued or drawn.
#include "sprite/sprani.h"
#include "sprite/sprite.h"

void init_sprite() {}
void finish_sprite() {}

void Sprani_Init(void*) {}
void Sprani_Ctrl(void*) {}
void Sprani_Disp(void*) {}
void Sprani_Dest(void*) {}

// Loader servers for the file loader (no set is loading) and the font printer (prints nothing).
#include "sprite/sprset.h"

int32_t LoadXstsetSpriteRequesExecServer() { return 0; }
int32_t LoadSpraniRequesExecServer() { return 0; }
void sprSetPrintFont(int) {}
void sprLocateC(int, int) {}
void sprSetFontScale(float, float) {}
void sprPrintf(const char*, ...) {}
