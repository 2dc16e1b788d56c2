// Debug text overlay drawn over every frame. (No debug/debug.h: with the project root on the include
// path it would hide the standard library's own <debug/debug.h>.)
#pragma once

void debug_fontInit();   // clears the overlay; once before the frame loop
void debug_fontFlush();  // draws and clears the overlay; each frame before the swap
