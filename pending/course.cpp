// Placeholder for the course subsystem's parts not built yet: petty autoscenes stay idle.
#include "course/course.h"

#include <cstdio>
#include <cstring>

#include "core/event.h"
#include "pending/pending_test.h"

// Answers the petty autoscene queries from the test settings or with 0 and runs no scene. A start
// request is only logged and changes none of those answers, so a test that wants a scene to look
// active sets petty_enable, petty_list and petty_reference itself.
void pending::ResetCourseForTest() { InitOsoManage(); }

void StartPettyAutoScene(int32_t list) { pending::LogCall("StartPettyAutoScene %d", list); }
void StopPettyAutoScene() {}
int32_t GetPettyAutoSceneEnable() { return pending::Settings().petty_enable; }
int32_t GetPettyAutoSceneAreaReferenceCsLengthNum() { return pending::Settings().petty_reference; }
int32_t GetPettyAutoSceneList() { return pending::Settings().petty_list; }
int32_t GetPettyAutoSceneCalcFcurv() { return 0; }
int32_t GetPettyAutosceneTireAngle() { return 0; }
int32_t GetPettyAutoSceneDrift() { return 0; }
int32_t GetPettyAutosceneSmokeKind() { return 0; }

void Autoscene_Init(void*) {}
void Autoscene_Ctrl(void*) {}
void Autoscene_Disp(void*) {}
void Autoscene_Dest(void*) {}
void PettyAutoscene_Init(void*) {}
void PettyAutoscene_Ctrl(void*) {}
void PettyAutoscene_Disp(void*) {}
