// Placeholder for the characters subsystem: character works that know their number, no motions.
#include "chara/chara.h"

#include "core/event.h"
#include "pending/pending_test.h"

tagEvWorkRobot evwork_rob[21];

void Rob_Init(void* work) {
  auto* rob = static_cast<tagEvWorkRobot*>(work);
  if (rob >= &evwork_rob[0] && rob < &evwork_rob[21]) rob->number = static_cast<int32_t>(rob - evwork_rob);
}

void robGetBonePos(_D3DVECTOR3* out, tagEvWorkRobot*, int32_t) {
  if (out) *out = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
}

// The character sets have no variants yet: the request is only logged (tests read it).
void robSwitchChrset(long slot, long on) { pending::LogCall("robSwitchChrset %ld %ld", slot, on); }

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
void VoiceFight_Init(void*) {}
void VoiceFight_Ctrl(void*) {}
void VoiceFight_Disp(void*) {}
void VoiceFight_Dest(void*) {}
void Rob_Ctrl(void*) {}
void Rob_Disp(void*) {}
void Rob_Shadow_Disp(void*) {}
void Rob_Dest(void*) {}
