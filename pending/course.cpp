// Placeholder for the course subsystem's parts not built yet: the pickups (coins, rings, stars,
// bombs, nitro), petty autoscenes, the branch renditions and the route map stay idle.
#include "course/course.h"

#include <cstdio>
#include <cstring>

#include "core/event.h"
#include "pending/pending_test.h"

void pending::ResetCourseForTest() { InitOsoManage(); }

void StartPettyAutoScene(int32_t list) { pending::LogCall("StartPettyAutoScene %d", list); }
void StopPettyAutoScene() {}
int32_t GetPettyAutoSceneEnable() { return pending::Settings().petty_enable; }
int32_t GetPettyAutoSceneAreaReferenceCsLengthNum() { return pending::Settings().petty_reference; }
void LoadBranchRenditionObject() {}
int32_t GetBranchRenditionLoadState() { return pending::Settings().bro_load_state; }
int32_t GetPettyAutoSceneList() { return pending::Settings().petty_list; }
int32_t GetPettyAutoSceneCalcFcurv() { return 0; }
int32_t GetPettyAutosceneTireAngle() { return 0; }
int32_t GetPettyAutoSceneDrift() { return 0; }
int32_t GetPettyAutosceneSmokeKind() { return 0; }
void set_route_data(int32_t course_type, int32_t stop_stage, float stop_rate) {
  pending::LogCall("set_route_data(%d, %d, %.1f)", course_type, stop_stage, double(stop_rate));
}
int32_t is_end_route_event() { return 1; }

void Route_Init(void*) {}
void Route_Ctrl(void*) {}
void Route_Disp(void*) {}
void Route_Dest(void*) {}
void Route15_Init(void*) {}
void Route15_Ctrl(void*) {}
void Route15_Disp(void*) {}
void Route15_Dest(void*) {}
void Autoscene_Init(void*) {}
void Autoscene_Ctrl(void*) {}
void Autoscene_Disp(void*) {}
void Autoscene_Dest(void*) {}
void PettyAutoscene_Init(void*) {}
void PettyAutoscene_Ctrl(void*) {}
void PettyAutoscene_Disp(void*) {}
void OsoHAMNtro_Init(void*) {}
void OsoCoin_Init(void*) {}
void OsoWaitCoinHit(void*) {}
void OsoRing_Init(void*) {}
void OsoWaitRingHit(void*) {}
void OsoStar_Init(void*) {}
void OsoWaitStarHit(void*) {}
void OsoHAMStar_Init(void*) {}
void OsoBomb_Init(void*) {}
void OsoWaitBombHit(void*) {}
void PlaceOsoHamStar(void*) {}
void OsoStar_InitSub(void*) {}
