// The middleware kit's stream side as the sound system starts and serves it. The stream player
// itself comes with the music streams; until then these calls stand in (pending/sound.cpp).
#pragma once

void ADXLINUX_SetupSound(void* param);
void ADXLINUX_ShutdownSound();
void ADXT_Init();
void ADXT_Finish();
// The stream side's per-frame service.
void ADXM_ExecMain();
