// The cabinet's platform audio library, of which the game calls only the shut-down. On a PC the
// middleware kit's own output is the whole audio path, so there is nothing of it to shut down.
#pragma once

// Shuts the platform audio library down: does nothing here, and may be called any number of times.
void ZEVOAPI_Exit();
