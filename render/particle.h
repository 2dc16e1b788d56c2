// Particle buffers and the particle-effect task (behaviour 33, slot 398 "PART_EFC").
#pragma once

void InitParticleBuff();

void ParticleEfc_Init(void* work);
void ParticleEfc_Ctrl(void* work);
void ParticleEfc_Disp(void* work);
void ParticleEfc_Dest(void* work);
// Deletes the spark animations of a versus race.
void particle_efcSparkDest();
