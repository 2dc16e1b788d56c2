// Placeholder for the debug overlay: there is no text to draw.
#include "debug/debug_font.h"

void debug_fontInit() {}
void debug_fontFlush() {}
