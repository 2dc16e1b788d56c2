// Placeholder for the course subsystem's streaming half (the stage tables are built): no stage or
// branch is streamed, display matrices are identities, the sky answers what a test sets, the camera
// work is zero.
#include "course/course.h"

#include <cstdio>
#include <cstring>

#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "pending/pending_test.h"

tgaEvWorkCamera evwork_camera;

namespace {

_D3DMATRIX Identity() {
  _D3DMATRIX m;
  memset(&m, 0, sizeof(m));
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

_D3DMATRIX s_stage = Identity();
_D3DMATRIX s_branch = Identity();
_D3DMATRIX s_old_stage = Identity();

}  // namespace

void InitStageStartUpDispMatrix() {}
uint32_t GetScnEfcSwitch() { return 0; }

_D3DMATRIX* GetStageDispMatrix() { return &s_stage; }
_D3DMATRIX* GetBranchDispMatrix() { return &s_branch; }
_D3DMATRIX* GetAreaDispMatrix(LoadColiType slot) { return slot == 0 ? &s_stage : &s_branch; }
_D3DMATRIX* GetOldStageDispMatrix() { return &s_old_stage; }
void SetAreaDispMatrixForTest(LoadColiType slot, const _D3DMATRIX* m) {
  _D3DMATRIX* dst = slot == 0 ? &s_stage : &s_branch;
  *dst = m ? *m : Identity();
}

// Until stage streaming exists, a road can be driven once its collision set is loaded.
int32_t IsAreaInCanRunOthCar(int32_t road) {
  if (road < 0 || road >= kColiSlots) return 0;
  return GetCollisionLoadState(road) == 3 && GetPolfm(road, 0) != nullptr ? 1 : 0;
}
TAG_stage_name GetComingStageNum() { return pending::Settings().coming_stage; }
int16_t GetSkyChangeCsLen() { return pending::Settings().sky_change_cslen; }
int8_t GetSkyChangeTime() { return pending::Settings().sky_change_time; }

// No sky model set is loaded: no models, unless a test names some.
void GetCloudType(tagCloudInfo* info, int32_t kind) {
  if (!info) return;
  const int k = kind == 1 ? 1 : 0;
  const pending::TestSettings& t = pending::Settings();
  for (int n = 0; n < 3; ++n) info->sky_model[n] = t.cloud_models[k][n];
  info->env_sky_model = t.cloud_models[k][3];
  info->scroll[0] = t.cloud_speed[k][0];
  info->scroll[1] = t.cloud_speed[k][1];
}

void Area_DispEnvMapModel() {}
void InitLoadAreaTable() {}
int32_t LoadAreaTable(const char*, int32_t) { return 0; }
void FreeAreaTable() {}
int32_t GetStageObjXmtsetNum() { return 0; }
int32_t GetStageEnvmapXmtsetNum() { return 0; }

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
int32_t GetPettyAutoSceneEnable() { return pending::Settings().petty_scene_enable; }
int32_t GetPettyAutoSceneList() { return 0; }
int32_t GetPettyAutoSceneCalcFcurv() { return 0; }
int32_t GetPettyAutosceneTireAngle() { return 0; }
int32_t GetPettyAutoSceneDrift() { return 0; }
int32_t GetPettyAutosceneSmokeKind() { return 0; }
void set_route_data(int32_t course_type, int32_t stop_stage, float stop_rate) {
  pending::LogCall("set_route_data(%d, %d, %.1f)", course_type, stop_stage, double(stop_rate));
}
int32_t is_end_route_event() { return 1; }

void Camera_Init(void*) {}
void Camera_Ctrl(void*) {}
void Camera_Disp(void*) {}
void Camera_Dest(void*) {}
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
void Area_Init(void*) {}
void Area_Ctrl(void*) {}
void Area_Disp(void*) {}
void Area_Dest(void*) {}
void AsArea_Disp(void*) {}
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
