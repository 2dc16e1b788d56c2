// Placeholder for the car, crowd and ambient sounds: the car sounds stay silent.
#include "sound/sound.h"

#include "pending/pending_test.h"

void InitCarSoundWork() {}
void PlayCarSound() {}
void PlayEnvironmentSound() {}
void PlayCheer() {}
