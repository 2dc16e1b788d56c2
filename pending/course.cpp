// Placeholder for the course subsystem's parts not built yet: course objects finish their loads at
// once, petty autoscenes and the branch renditions stay idle.
#include "course/course.h"

#include <cstdio>
#include <cstring>

#include "core/event.h"
#include "pending/pending_test.h"

void InitLoadOsoTable(int32_t) {}
int32_t LoadOsoTable(const char*, int32_t) { return 0; }
void FreeOsoTable(int32_t) {}
void InitLoadOsoDynamics(int32_t) {}
int32_t LoadOsoDynamics(const char*, int32_t) { return 0; }
void FreeOsoDynamics(int32_t) {}
void EventOpenOso(int32_t) {}
namespace {
int32_t s_ham_load_type = 0;
pending::HamOsoRecord s_ham_records[EV_REND_OSO01 - EV_HAM_OSO01];
}  // namespace
int32_t SetHamLoadOsoType(int32_t type) {
  const int32_t old = s_ham_load_type;
  s_ham_load_type = type;
  return old;
}
// The objects' Init is not built: the record and the load type are kept for it (tests read them).
void EventOpenOsoHam(int32_t event, int32_t func, tgaOsoTable* record) {
  if (event < EV_HAM_OSO01 || event >= EV_REND_OSO01) {
    std::printf("EventOpenOsoHam: slot %d is no heart-mode object slot\n", event);
    return;
  }
  EventOpen(event, func);
  pending::HamOsoRecord& r = s_ham_records[event - EV_HAM_OSO01];
  r = pending::HamOsoRecord{};
  r.stored = true;
  if (record) std::memcpy(r.words, record, sizeof r.words);
  r.load_type = s_ham_load_type;
}
pending::HamOsoRecord pending::GetHamOsoRecord(int32_t slot) {
  if (slot < EV_HAM_OSO01 || slot >= EV_REND_OSO01) return HamOsoRecord{};
  return s_ham_records[slot - EV_HAM_OSO01];
}
void pending::ResetCourseForTest() {
  s_ham_load_type = 0;
  for (HamOsoRecord& r : s_ham_records) r = HamOsoRecord{};
}

void StartPettyAutoScene(int32_t list) { pending::LogCall("StartPettyAutoScene %d", list); }
void StopPettyAutoScene() {}
int32_t GetPettyAutoSceneEnable() { return pending::Settings().petty_enable; }
int32_t GetPettyAutoSceneAreaReferenceCsLengthNum() { return pending::Settings().petty_reference; }
void LoadBranchRenditionObject() {}
int32_t GetBranchRenditionLoadState() { return pending::Settings().bro_load_state; }
int32_t GetPettyAutoSceneList() { return 0; }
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
void OsoCommonFunc_Init(void*) {}
void OsoCommonFunc_Disp(void*) {}
void OsoCommonFunc_Dest(void*) {}
void OsoTest_Ctrl(void*) {}
void OsoBillboard_Ctrl(void*) {}
void OsoDynamics_Init(void*) {}
void OsoDynamics_Ctrl(void*) {}
void OsoDynamics_Disp(void*) {}
void OsoDove_Init(void*) {}
void OsoDove_Wait(void*) {}
void OsoWing_Init(void*) {}
void OsoWing_Ctrl(void*) {}
void OsoHAMCommonFunc_Init(void*) {}
void OsoHAMDynamics_Init(void*) {}
void OsoHAMNtro_Init(void*) {}
void OsoFlorMoon_Init(void*) {}
void OsoFlorMoon_Ctrl(void*) {}
void OsoFlorMoon_Disp(void*) {}
void OsoPhysics_Init(void*) {}
void OsoWaitPhysics(void*) {}
void OsoPhysics_Shadow(void*) {}
void OsoHAMPhysics_Init(void*) {}
void OsoCoin_Init(void*) {}
void OsoWaitCoinHit(void*) {}
void OsoRing_Init(void*) {}
void OsoWaitRingHit(void*) {}
void OsoStar_Init(void*) {}
void OsoWaitStarHit(void*) {}
void OsoHAMStar_Init(void*) {}
void OsoBomb_Init(void*) {}
void OsoWaitBombHit(void*) {}
