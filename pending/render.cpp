// Placeholders for the renderer's parts not built yet. Each does the least its callers rely on.
//
// Sections:
//   3. particles of the game core
#include "render/draw_queue.h"
#include "render/dx_material.h"
#include "render/dx_draw.h"
#include "render/dx_light.h"
#include "pending/pending_test.h"
#include "render/particle.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/vs_const.h"

// ---------------------------------------------------------------------------------------------
// 3. What the game core reaches of the particle effects: none yet.
// ---------------------------------------------------------------------------------------------

void ParticleEfc_Init(void*) {}
void ParticleEfc_Ctrl(void*) {}
void ParticleEfc_Disp(void*) {}
void ParticleEfc_Dest(void*) {}

// No spark animations exist yet.
void particle_efcSparkDest() { pending::LogCall("particle_efcSparkDest"); }

