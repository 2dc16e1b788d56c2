// The AREA task: stage and branch streaming, the display matrices that chain every stage onto the
// branch before it, the visibility tables and the drawing of stage and branch scenery.
//
//  1. state and constants
//  2. visibility tables
//  3. display matrices
//  4. queries
//  5. stage streaming
//  6. branch streaming
//  7. drawing
//  8. the task
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "car/car.h"
#include "car/coli.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "course/testing.h"
#include "platform/display.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_draw.h"
#include "render/dx_matrix.h"
#include "render/scene_effect.h"
#include "render/scnenv.h"
#include "render/sysD3DDevice8.h"
#include "render/vs_select.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. State and constants
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kIdle = 18;
constexpr int32_t kNoSet = 330;
// What one stage or branch load may spend, all frames together, finishing itself in the frames in
// which the car has reached it (milliseconds).
constexpr uint32_t kCatchUpMs = 5000;

struct AreaTable {
  void** handle = nullptr;
  TAG_fld_node* node = nullptr;
  int32_t mode = 0;  // 0 nothing, 1 loading, 3 done or nothing to load
  uint32_t size = 0;
  char path[256] = {};
};

struct AreaState {
  int32_t load_stage_flag = kIdle;
  int32_t load_branch_flag = kIdle;
  int32_t stg_lv = 15;
  int32_t branch = 0;
  int32_t loaded_bra_lv = 0;
  const TAG_stage_table* stg_tbl = nullptr;
  const TAG_stage_table* stg_tbl_old = nullptr;
  int32_t stg_obj = kNoSet, bra_obj = kNoSet, stg_extra = kNoSet, bra_extra = kNoSet;
  int32_t stg_env = kNoSet, bra_env = kNoSet, stg_sky = kNoSet, old_sky = kNoSet;
  int32_t disp_next_cs_on_branch = 0;
  int32_t othcar_bra_loaded = 0;
  // The referee's permission to load the next branch, kept until the branch machine takes it: the
  // referee grants it for one frame, and the stage machine (or the branch before) may still be busy
  // then.
  int32_t branch_ok = 0;
  int32_t othcar_status = 0;
  float disp_scale = 1.0f;
  float base_trip = -1.0f;
  int32_t lod_offset = 0;
  int32_t course_flags[2] = {0, 0};
  int32_t bro_flag[13] = {};
  int32_t load_counter = 0;
  uint32_t loads_done = 0;  // the loads of the current step that reported done
  bool load_waits = false;  // a step waited on a load still busy (the catch-up's rounds)
  // The catch-up: what the current stage load and the current branch load may each still spend of
  // kCatchUpMs; whether it is running; whether the cloud fade has taken its step this frame, and
  // that step's answer.
  uint32_t stage_catch_up_left = kCatchUpMs;
  uint32_t branch_catch_up_left = kCatchUpMs;
  bool catching_up = false;
  bool faded = false;
  int32_t fade_result = 0;
  int32_t goal_frames = 0;  // content 28's goal object after the goal
};

AreaState s;
AreaTable s_area_table[2];

_D3DMATRIX Unit() {
  _D3DMATRIX m;
  mxGetUnitMatrix(&m);
  return m;
}

_D3DMATRIX stg_matrix = Unit();
_D3DMATRIX old_stg_matrix = Unit();
_D3DMATRIX bra_matrix = Unit();
_D3DVECTOR3 stg_angle{0, 0, 0};

tagEVWORK_CAR& Player() { return evwork_car[0]; }

const TAG_model_info* Course() { return s.stg_tbl ? s.stg_tbl->course : nullptr; }
const TAG_model_info* Branch() { return s.stg_tbl ? s.stg_tbl->branch : nullptr; }

int32_t LastLevel() { return CheckRenVer() ? 14 : 4; }
int32_t CarLevel() { return GetNowStageLevel(GetNowStageNum(EV_CAR01)); }
bool Versus() { return GetGameMode() == 3; }
bool Heart() { return GetGameMode() == 2; }

// `base` then the origin, then rotations y, x, z: the frame an entry places in the frame before it.
_D3DMATRIX Place(const _D3DMATRIX& base, const _D3DVECTOR3& origin, const _D3DVECTOR3& angle) {
  mxPushMatrix();
  mxLoadMatrix(&base);
  mxTranslateV(&origin);
  mxRotateY(angle.y);
  mxRotateX(angle.x);
  mxRotateZ(angle.z);
  _D3DMATRIX m;
  mxGetMatrix(&m);
  mxPopMatrix();
  return m;
}

void RebuildSkyPrograms(const TAG_model_info* c) {
  if (!c) return;
  for (int32_t id : c->sky_layer)
    if (id != -1) vsRecreateVertexShader(uint32_t(id), 5);
  if (c->sky_cloud != -1) vsRecreateVertexShader(uint32_t(c->sky_cloud), 10);
}

void Free(int32_t* set) {
  if (*set != kNoSet) FreeObjectData(*set);
}

// Each load of a step is polled until it reports done, then left alone; true when all `bits` are.
bool Polled(int bit, int32_t busy) {
  if (!busy) s.loads_done |= 1u << bit;
  const bool done = (s.loads_done >> bit) & 1u;
  if (!done) s.load_waits = true;
  return done;
}
// A wait on loads (model sets, sprites, the attract data): true while they are busy.
bool LoadsBusy(bool busy) {
  if (busy) s.load_waits = true;
  return busy;
}
void NextStep(int32_t* flag, int32_t next) {
  *flag = next;
  s.loads_done = 0;
}
// A stage or branch load starts: its catch-up may spend the whole bound again (the other machine's
// load keeps what it has left).
void StartLoad(int32_t* flag, int32_t first) {
  (flag == &s.load_stage_flag ? s.stage_catch_up_left : s.branch_catch_up_left) = kCatchUpMs;
  NextStep(flag, first);
}
// The sky's change-over takes one step a frame however many times a catch-up runs the stage
// machine's steps in it: later calls in the frame answer what the first did.
int32_t FadeStep() {
  if (s.catching_up && s.faded) return s.fade_result;
  s.faded = true;
  s.fade_result = FadeOutCloud();
  return s.fade_result;
}
// The machines free one model set a frame.
void FreeStep(int32_t* set, int32_t* flag, int32_t next) {
  Free(set);
  NextStep(flag, next);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Visibility tables
// ---------------------------------------------------------------------------------------------

void InitLoadAreaTable() {
  for (AreaTable& t : s_area_table) {
    t.handle = nullptr;
    t.node = nullptr;
    t.mode = 0;
    t.size = 0;
    t.path[0] = 0;
  }
}

int32_t LoadAreaTable(const char* name, int32_t slot) {
  if (slot < 0 || slot > 1) return 0;
  AreaTable& t = s_area_table[slot];
  switch (t.mode) {
    case 0: {
      if (!name) {
        t.mode = 3;
        return 0;
      }
      const int n = std::snprintf(t.path, sizeof t.path, "data/%s", name);
      if (n < 0 || size_t(n) >= sizeof t.path) {
        std::printf("area table: file name \"%.32s...\" is too long\n", name);
        t.path[0] = 0;
        t.mode = 3;
        return 0;
      }
      t.node = FileLoadRequestOpen(t.path, HMM_CS);
      if (!t.node) return 1;  // every loader node busy: ask again next frame
      t.mode = 1;
      return 1;
    }
    case 1: {
      if (!FileLoadRequestIsDone(t.node)) return 1;
      const bool failed = FileLoadRequestIsFailed(t.node);
      void* addr = nullptr;
      FileLoadRequestCloseGetBufAddr(t.node, &addr, &t.size, &t.handle);
      t.node = nullptr;
      t.mode = 3;
      if (failed || !t.handle || !addr || t.size < 4) {
        std::printf("area table: \"%s\" cannot be read\n", t.path);
        if (t.handle) hmmFreeH(&t.handle);
        t.handle = nullptr;
        t.size = 0;
        return 0;
      }
      // Re-fetched through the handle each frame: the block may move.
      hmmUnlockH(t.handle);
      return 0;
    }
    default:
      return 0;
  }
}

void FreeAreaTable() {
  for (AreaTable& t : s_area_table) {
    if (t.node) FileLoadRequestCancel(t.node);
    if (t.handle) hmmFreeH(&t.handle);
  }
  InitLoadAreaTable();
}

int32_t IsAreaTableLoaded(int32_t slot) {
  return slot >= 0 && slot <= 1 && s_area_table[slot].mode == 3 && s_area_table[slot].handle ? 1 : 0;
}

namespace {

uint32_t Word(const uint8_t* b, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, b + at, 4);
  return v;
}

// The culling list at `at` when it is 4-aligned inside the block and ends (-1) inside it.
const int32_t* ListAt(const uint8_t* b, uint32_t size, uint32_t at) {
  if (at % 4 != 0 || at >= size) return nullptr;
  for (uint32_t p = at; p + 4 <= size; p += 4)
    if (int32_t(Word(b, p)) == -1) return reinterpret_cast<const int32_t*>(b + at);
  return nullptr;
}

// Entry `unit` of an offset array at `array` whose offsets count from `base`: the array ends where
// the first list begins, so a unit past it names no list.
const int32_t* UnitList(const uint8_t* b, uint32_t size, uint32_t array, uint32_t base, int32_t unit) {
  if (unit < 0 || array % 4 != 0 || array >= size || size - array < 4) return nullptr;
  const uint64_t first = uint64_t(base) + Word(b, array);
  const uint64_t slot = uint64_t(array) + uint64_t(unit) * 4;
  if (slot + 4 > size || (first > array && slot >= first)) return nullptr;
  const uint64_t at = uint64_t(base) + Word(b, uint32_t(slot));
  return at < size ? ListAt(b, size, uint32_t(at)) : nullptr;
}

}  // namespace

const int32_t* GetAreaTableCullList(int32_t slot, int32_t object, int32_t unit) {
  if (!IsAreaTableLoaded(slot)) return nullptr;
  const AreaTable& t = s_area_table[slot];
  const uint8_t* b = static_cast<const uint8_t*>(*t.handle);
  if (!b || t.size < 4) return nullptr;
  if (Word(b, 0) != 0) return object < 0 ? UnitList(b, t.size, 0, 0, unit) : nullptr;
  if (object < 0) return nullptr;
  const uint64_t entry = 8 + uint64_t(object) * 4;
  if (entry + 4 > t.size) return nullptr;
  const uint32_t array = Word(b, uint32_t(entry));
  return UnitList(b, t.size, array, array, unit);
}

int32_t GetAreaTableForm(int32_t slot) {
  if (!IsAreaTableLoaded(slot)) return -1;
  return Word(static_cast<const uint8_t*>(*s_area_table[slot].handle), 0) != 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// 3. Display matrices
// ---------------------------------------------------------------------------------------------

void InitStageStartUpDispMatrix() {
  stg_matrix = Unit();
  old_stg_matrix = Unit();
  const TAG_stage_table* e = GetStartUpTable();
  bra_matrix = Place(Unit(), e->branch_origin, e->branch_angle);
  stg_angle = _D3DVECTOR3{0, 0, 0};
}

_D3DMATRIX* GetStageDispMatrix() { return &stg_matrix; }
_D3DVECTOR3* GetStageDispAngle() { return &stg_angle; }
_D3DMATRIX* GetOldStageDispMatrix() { return &old_stg_matrix; }
_D3DMATRIX* GetBranchDispMatrix() { return &bra_matrix; }
_D3DMATRIX* GetAreaDispMatrix(LoadColiType slot) { return slot == 0 ? &stg_matrix : &bra_matrix; }
void SetAreaDispMatrixForTest(LoadColiType slot, const _D3DMATRIX* m) {
  _D3DMATRIX* dst = slot == 0 ? &stg_matrix : &bra_matrix;
  *dst = m ? *m : Unit();
}

// ---------------------------------------------------------------------------------------------
// 4. Queries
// ---------------------------------------------------------------------------------------------

int32_t AreaIsNowStageLoading() { return s.load_stage_flag > 17 ? 1 : 0; }
int32_t AreaIsNowBranchLoading() { return s.load_branch_flag != kIdle ? 1 : 0; }
int32_t AreaIsNowAreaLoading(LoadColiType road) { return road == 0 ? AreaIsNowStageLoading() : AreaIsNowBranchLoading(); }
int32_t GetStageLoadState() { return s.load_stage_flag; }
int32_t GetBranchLoadState() { return s.load_branch_flag; }
void SetBranchLoadStateForTest(int32_t state) { NextStep(&s.load_branch_flag, state); }
void SetStageLoadStateForTest(int32_t state) { NextStep(&s.load_stage_flag, state); }

int32_t IsAreaInCanRunOthCar(int32_t road) {
  return road == 0 ? (s.load_stage_flag > 9 ? 1 : 0) : (s.load_branch_flag == kIdle ? 1 : 0);
}

TAG_stage_name GetLoadedStageNum() {
  if (!s.stg_tbl) return GetStartUpStagePlaceNum();
  const TAG_stage_table* e = s.load_stage_flag < 9 && s.stg_tbl_old ? s.stg_tbl_old : s.stg_tbl;
  return TAG_stage_name(e->place);
}
int32_t GetLoadedBranchLevel() { return s.loaded_bra_lv; }
TAG_stage_name GetComingStageNum() { return s.stg_tbl ? TAG_stage_name(s.stg_tbl->place) : 15; }

int32_t GetStageObjXmtsetNum() { return s.stg_obj; }
int32_t GetStageEnvmapXmtsetNum() { return s.stg_env; }
int32_t GetLodOffSetForEveryStage() { return s.lod_offset; }
float GetStageDispScale() { return s.disp_scale; }
int32_t GetInGrQuest() { return s.course_flags[0]; }
int32_t GetGrQuestOk() { return s.course_flags[1]; }

void SetScnEfcSwitch() {
  const TAG_model_info* c = Course();
  const uint32_t bits = c ? c->scene_effect : 0;
  SetLensFlareSwitch(bits & 2u);
  if (bits & 1u) CloudCoverOn(); else CloudCoverOff();
  if (bits & 8u) HeadLightOn(); else HeadLightOff();
  if (bits & 16u) TailLightOn(); else TailLightOff();
  if (bits & 4u) RenderShadowOn(); else RenderShadowOff();
}
uint32_t GetScnEfcSwitch() {
  const TAG_model_info* c = Course();
  return c ? c->scene_effect : 0;
}

void GetCloudType(tagCloudInfo* info, int32_t which) {
  if (!info) return;
  const TAG_stage_table* e = which == 0 ? s.stg_tbl : s.stg_tbl_old;
  const TAG_model_info* c = e ? e->course : nullptr;
  if (!c) {
    info->sky_model[0] = info->sky_model[1] = 0xFFFFFFFFu;
  } else if (GetXmtLoadCondition(int32_t(c->sky_set)) == 1) {
    for (int i = 0; i < 3; ++i) info->sky_model[i] = uint32_t(c->sky_layer[i]);
    info->env_sky_model = uint32_t(c->sky_cloud);
  } else {
    for (uint32_t& m : info->sky_model) m = 0xFFFFFFFFu;
    info->env_sky_model = 0xFFFFFFFFu;
  }
  info->scroll[0] = info->scroll[1] = 0.0f;
}

void SetAreaStageEntriesForTest(const TAG_stage_table* current, const TAG_stage_table* previous) {
  s.stg_tbl = current;
  s.stg_tbl_old = previous;
}

int16_t GetSkyChangeCsLen() {
  const TAG_model_info* c = Course();
  return c && c->sky_change ? c->sky_change->cslen : 100;
}
int8_t GetSkyChangeTime() {
  const TAG_model_info* c = Course();
  return c && c->sky_change ? int8_t(c->sky_change->time) : 2;
}

int32_t GetDispCsLengthNumForEnvMap(const tagEVWORK_CAR* car) {
  if (!car) return 0;
  if (car->place.road == 0) return car->place.cslen;
  return s.disp_next_cs_on_branch ? 0 : GetMaxCsLen(0);
}

int32_t CalcStageDispScale() {
  const tagEVWORK_CAR& car = Player();
  if (car.place.road != 0 && car.place.cslen < 240) {
    if (car.place.cslen <= 132) {
      s.disp_scale = 0.0f;
      s.base_trip = -1.0f;
      return 1;
    }
    if (s.base_trip < 0.0f) s.base_trip = car.trip;
    s.disp_scale = (car.trip - s.base_trip) / (Versus() ? 0.08f : 0.2f);
    if (s.disp_scale < 0.0f) {
      s.disp_scale = 0.0f;
      return 1;
    }
    if (s.disp_scale > 1.0f) {
      s.disp_scale = 1.0f;
      return 0;
    }
    return 1;
  }
  s.disp_scale = 1.0f;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// 5. Stage streaming
// ---------------------------------------------------------------------------------------------

namespace {

// Steps 0 to 3: the next stage chosen by the fork taken, the old stage's sets, tables and start
// scene freed.
void FreeOldStage() {
  switch (s.load_stage_flag) {
    case 0: {
      s.stg_lv = CarLevel();
      s.branch = GetBranchRecord(s.stg_lv);
      if (s.branch == 2) return;
      const TAG_stage_table* next = GetStageTableEntry(GetNowStageNum(EV_CAR01), s.branch);
      if (!next) return;
      s.stg_tbl_old = s.stg_tbl;
      s.stg_tbl = next;
      InitFadeOutCloud();
      s.course_flags[0] = 0;
      FreeStep(&s.stg_obj, &s.load_stage_flag, 2);
      return;
    }
    case 1:
      FreeStep(&s.stg_obj, &s.load_stage_flag, 2);
      return;
    case 2:
      FreeStep(&s.stg_extra, &s.load_stage_flag, 3);
      return;
    case 3:
      Free(&s.stg_env);
      ClrCloudCoverTexture();
      s.old_sky = s.stg_sky;
      FreeCollision(0);
      FreeAreaTable();
      FreeScnEnvTable();
      FreeOsoTable(0);
      FreeOsoDynamics(0);
      InitLoadOthCar2Data(0);
      InitLoadOthcarPercentTbl(0);
      InitLoadOthcarRelativeVelocityTbl();
      NextStep(&s.load_stage_flag, 7);
      if (s.stg_lv == 0) {
        // The car leaves the first stage: the start scene goes.
        const int32_t ver = int32_t(GetGameVer());
        FreeObjectData(ver == 1 || ver == 4 ? kXmtChrDrM05 : kXmtChrAut04Cvt);
        FreeMotionData(23);
        FreeMotionData(33);
        EventClose(EV_ROB03);
      }
      return;
    default:
      return;
  }
}

// Steps 7 to 10: the new stage placed after the branch, its collision, area tables, traffic lanes,
// sky and scene environment.
void LoadStageRoad(const TAG_model_info* c) {
  switch (s.load_stage_flag) {
    case 7: {
      const int32_t bro = GetBranchRenditionLoadState();
      if (bro == 1 || bro == 2 || bro == 14) return;
      old_stg_matrix = stg_matrix;
      stg_matrix = Place(bra_matrix, s.stg_tbl->stage_origin, s.stg_tbl->stage_angle);
      _D3DMATRIX m = stg_matrix;
      SolveMatrixYXZ(&stg_angle, &m);
      NextStep(&s.load_stage_flag, 8);
      return;
    }
    case 8:
      if (!Polled(0, LoadCollision(c ? c->coli : nullptr, 0))) return;
      NextStep(&s.load_stage_flag, 9);
      InitLoadAreaTable();
      return;
    case 9: {
      const bool tables = Polled(0, LoadAreaTable(c ? c->area_table : nullptr, 0)) &
                          Polled(1, LoadAreaTable(c ? c->env_area_table : nullptr, 1));
      if (!tables) return;
      if (!Polled(2, LoadOthCar2Data(0, c ? int32_t(c->unique) : 0))) return;
      s.stg_sky = c ? int32_t(c->sky_set) : kNoSet;
      s.course_flags[1] = s.course_flags[0];
      LoadXmtsetObjectRequestOpen(s.stg_sky, HMM_CS);
      NextStep(&s.load_stage_flag, 10);
      InitLoadScnEnvTable();
      return;
    }
    case 10:
      if (LoadsBusy(!LoadXmtsetObjectRequestIsDoneAll())) return;
      if (!Polled(0, LoadScnEnvTable(c ? c->fog_table : nullptr, c ? c->sun_table : nullptr,
                                     c ? c->point_table : nullptr)))
        return;
      RebuildSkyPrograms(c);
      NextStep(&s.load_stage_flag, 16);
      return;
    default:
      return;
  }
}

// Steps 16 and 11 to 17: the stage's model sets grown in, its course objects and traffic tables.
void LoadStageScenery(const TAG_model_info* c) {
  switch (s.load_stage_flag) {
    case 16:
      FadeStep();
      vsSetStaticSceneEffect(1, c ? c->scene_effect : 0);
      s.stg_obj = c ? int32_t(c->objects_set) : kNoSet;
      s.stg_extra = c ? int32_t(c->extra_set) : kNoSet;
      s.stg_env = c ? int32_t(c->env_set) : kNoSet;
      LoadXmtsetObjectRequestOpen(s.stg_obj, HMM_CS);
      LoadXmtsetObjectRequestOpen(s.stg_extra, HMM_CS);
      NextStep(&s.load_stage_flag, 11);
      return;
    case 11:
      FadeStep();
      if (LoadsBusy(!LoadXmtsetObjectRequestIsDoneAll())) return;
      LoadXmtsetObjectRequestOpen(s.stg_env, HMM_CS);
      s.disp_next_cs_on_branch = 1;
      NextStep(&s.load_stage_flag, 12);
      return;
    case 12:
      FadeStep();
      CalcStageDispScale();
      if (LoadsBusy(!LoadXmtsetObjectRequestIsDoneAll())) return;
      vsSetStaticSceneEffect(0, 0);
      NextStep(&s.load_stage_flag, 13);
      return;
    case 13:
      FadeStep();
      CalcStageDispScale();
      SetScnEfcSwitch();
      NextStep(&s.load_stage_flag, 14);
      InitLoadOsoTable(0);
      InitLoadOsoDynamics(0);
      return;
    case 14: {
      FadeStep();
      CalcStageDispScale();
      const char* quest = Heart() ? getQuestOsoFileName(GetNowStageNum(EV_CAR01)) : nullptr;
      const char* table = quest ? quest : c ? c->oso_table : nullptr;
      if (!Polled(0, LoadOsoTable(table, 0))) return;
      if (!Polled(1, LoadOsoDynamics(c ? c->oso_dynamics : nullptr, 0))) return;
      EventOpenOso(0);
      if (c && c->unique == 28) {
        LoadXstsetSpriteRequestOpen(kXstEfctFlor, HMM_CS);
        LoadSpraniRequestOpen(kXstEfctFlor, HMM_CS);
      }
      NextStep(&s.load_stage_flag, 15);
      InitLoadOthcarPercentTbl(0);
      InitLoadOthcarRelativeVelocityTbl();
      return;
    }
    case 15: {
      FadeStep();
      CalcStageDispScale();
      const char* percent = c ? c->percent_table : nullptr;
      const char* rvt = c ? c->rvt_table : nullptr;
      if (Heart() && c) {
        const int32_t g = isSpecialQuest(GetNowStageNum(EV_CAR01));
        const bool ok = g >= 0 && g < 4;
        percent = ok && c->heart_percent[g] ? c->heart_percent[g] : c->heart_percent[0];
        rvt = ok && c->heart_rvt[g] ? c->heart_rvt[g] : c->heart_rvt[0];
      }
      const bool a = Polled(0, LoadOthcarPercentTbl(percent, 0));
      const bool b = Polled(1, LoadOthcarRelativeVelocityTbl(rvt));
      if (!a || !b) return;
      if (c) {
        if (Heart())
          LoadImminentLimitTbl(c->imm_name1, static_cast<const tagImminentLimitTbl*>(c->imm_table1));
        else
          LoadImminentLimitTbl(c->imm_name0, static_cast<const tagImminentLimitTbl*>(c->imm_table0));
      }
      if (LoadsBusy(!LoadXstsetSpriteRequestIsDoneAll() || !LoadSpraniRequestIsDoneAll())) return;
      NextStep(&s.load_stage_flag, 17);
      return;
    }
    case 17: {
      const int32_t growing = CalcStageDispScale();
      const int32_t fading = FadeStep();
      if (growing || fading) return;
      // Two stages in a row that share a sky set share its one load: freeing the previous
      // stage's would take the sky of the stage just loaded.
      if (s.old_sky != s.stg_sky) Free(&s.old_sky);
      s.lod_offset = c ? c->lod_offset : 0;
      NextStep(&s.load_stage_flag, kIdle);
      return;
    }
    default:
      return;
  }
}

}  // namespace

void LoadNextStage() {
  for (;;) {
    const int32_t f = s.load_stage_flag;
    if (f <= 3) return FreeOldStage();
    if (f >= 7 && f <= 10) return LoadStageRoad(Course());
    if (f >= 11 && f <= 17) return LoadStageScenery(Course());
    // Idle: 18 and above (4 to 6 have no step of their own: 3 runs through them).
    if (f < kIdle) return;
    if (!GetLoadStgOkFlag() || CarLevel() == s.stg_lv) return;
    s.load_counter = 0;
    s.disp_scale = 0.0f;
    s.base_trip = -1.0f;
    s.course_flags[0] = s.course_flags[1] = 0;
    StartLoad(&s.load_stage_flag, 0);  // state 0 runs at once
  }
}

// ---------------------------------------------------------------------------------------------
// 6. Branch streaming
// ---------------------------------------------------------------------------------------------

void LoadNextBranch() {
  if (GetLoadBraOkFlag()) s.branch_ok = 1;
  if (s.load_stage_flag != kIdle) return;
  const TAG_model_info* c = Course();
  const TAG_model_info* b = Branch();
  const bool last = CarLevel() >= LastLevel();
  switch (s.load_branch_flag) {
    case 1:
      FreeStep(&s.bra_obj, &s.load_branch_flag, 2);
      return;
    case 2:
      FreeStep(&s.bra_extra, &s.load_branch_flag, 3);
      return;
    case 3:
      FreeStep(&s.bra_env, &s.load_branch_flag, 4);
      return;
    case 4:
      for (LoadColiType slot : {1, 2, 3}) FreeCollision(slot);
      FreeOsoTable(1);
      FreeOsoDynamics(1);
      if (last) InitLoadOthCar2Data(1);
      InitLoadOthcarPercentTbl(1);
      NextStep(&s.load_branch_flag, !b || b->objects_set == uint32_t(kNoSet) ? kIdle : 7);
      return;
    case 7: {
      bra_matrix = Place(stg_matrix, s.stg_tbl->branch_origin, s.stg_tbl->branch_angle);
      vsSetStaticSceneEffect(1, c ? c->scene_effect : 0);
      s.bra_obj = int32_t(Versus() && !last ? b->versus_set : b->objects_set);
      s.bra_extra = int32_t(b->extra_set);
      s.bra_env = int32_t(b->env_set);
      LoadXmtsetObjectRequestOpen(s.bra_obj, HMM_BR);
      LoadXmtsetObjectRequestOpen(s.bra_extra, HMM_BR);
      LoadXmtsetObjectRequestOpen(s.bra_env, HMM_BR);
      NextStep(&s.load_branch_flag, 11);
      return;
    }
    case 11:
      if (LoadsBusy(!LoadXmtsetObjectRequestIsDoneAll())) return;
      s.disp_next_cs_on_branch = 0;
      vsSetStaticSceneEffect(0, 0);
      NextStep(&s.load_branch_flag, 8);
      for (LoadColiType slot : {1, 2, 3}) InitLoadCollision(slot);
      return;
    case 8: {
      if (Versus() && !last) {
        const bool a = Polled(0, LoadCollision("coli_lrbk_palm_bin.gz", 1));
        const bool l = Polled(1, LoadCollision(b->coli_left, 2));
        const bool r = Polled(2, LoadCollision(b->coli_right, 3));
        if (!a || !l || !r) return;
      } else if (!Polled(0, LoadCollision(b->coli, 1))) {
        return;
      }
      NextStep(&s.load_branch_flag, 14);
      InitLoadOsoTable(1);
      InitLoadOsoDynamics(1);
      LoadNextBranch();  // state 14 runs at once
      return;
    }
    case 14: {
      const bool t = Polled(0, LoadOsoTable(b->oso_table, 1));
      const bool d = Polled(1, LoadOsoDynamics(b->oso_dynamics, 1));
      if (!t || !d) return;
      if (!last) {
        if (!s.othcar_bra_loaded) {
          if (!Polled(2, LoadOthCar2Data(1, 0))) return;
          s.othcar_bra_loaded = 1;
        }
      } else {
        if (LoadsBusy(!LoadADVRequestIsDone())) return;
        if (!Polled(2, LoadOthCar2Data(1, 10))) return;
      }
      EventOpenOso(1);
      NextStep(&s.load_branch_flag, 15);
      return;
    }
    case 15:
      if (!Polled(0, LoadOthcarPercentTbl(Heart() ? b->heart_percent[0] : b->percent_table, 1))) return;
      NextStep(&s.load_branch_flag, kIdle);
      return;
    default:
      if (!s.branch_ok || !s.stg_tbl) return;
      s.branch_ok = 0;
      s.loaded_bra_lv = GetNowStageLevel(TAG_stage_name(s.stg_tbl->place));
      StartLoad(&s.load_branch_flag, 1);
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// 7. Drawing
// ---------------------------------------------------------------------------------------------

int32_t GetAreaReferenceUnit(const tagEVWORK_CAR* car) {
  if (GetPettyAutoSceneEnable()) {
    const int32_t ref = GetPettyAutoSceneAreaReferenceCsLengthNum();
    if (ref != 65535) return ref;
  }
  return GetDispCsLengthNumForEnvMap(car);
}

namespace {

int32_t VisibilityUnit(const tagEVWORK_CAR& car) { return GetAreaReferenceUnit(&car); }

// The set's objects drawn through a visibility table: one list for the single form, one per object.
void DrawListed(int32_t slot, int32_t first_id, int32_t set, int32_t unit, const uint32_t* const* tex, int32_t frame) {
  if (GetAreaTableForm(slot) == 0) {
    const int32_t* list = GetAreaTableCullList(slot, -1, unit);
    if (list) DrawObject_Internal(uint32_t(first_id), 0, list, nullptr, -1, 0);
    return;
  }
  XMTSET* x = GetXmtset(set);
  const int32_t count = x ? x->object_count : 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t* list = GetAreaTableCullList(slot, k, unit);
    if (list) DrawObject_Internal(uint32_t(set << 16 | k), 0, list, tex, frame, 0);
  }
}

int32_t CourseKind() {
  const int32_t v = int32_t(GetGameVer());
  return v == 2 ? 2 : (v == 3 || v == 4) ? 1 : 0;
}

void DrawId(int32_t id) {
  if (id != -1) DrawObject_Internal(uint32_t(id), 0, nullptr, nullptr, -1, 0);
}

}  // namespace

void DispStage(const tagEVWORK_CAR* car, const TAG_model_info* c) {
  if (!car || !c || s.load_stage_flag < 12 || s.disp_scale < 0.1f) return;
  mxLoadMatrix(&stg_matrix);
  if (s.disp_scale < 1.0f) mxScale(1.0f, s.disp_scale, 1.0f);
  const int32_t content = int32_t(c->unique);
  const bool on_stage = car->place.road == 0;
  if (IsAreaTableLoaded(0)) {
    const int32_t frame = int32_t(GetPowerOnTimer() % 40u) + 1;
    DrawListed(0, c->object_list ? c->object_list[0] : -1, int32_t(c->objects_set), VisibilityUnit(*car),
               c->tex_change ? c->tex_change->rows : nullptr, frame);
  }
  if (content < 0 || content >= kCourseRecords) return;
  DrawId(cs_kanban_obj_idx[content]);
  if (on_stage && s.load_branch_flag == kIdle && car->place.cslen > c->window_to)
    DrawId(cs_mark_obj_idx[content * 3 + CourseKind()]);
  if (content == 0 || content == 15) {
    const bool palm = content == 0;
    const int32_t timer = GetStartUpTimer();
    if (GetCurrentMode() == MODE_ADVERTISE || timer <= 60) DrawId(palm ? 88 << 16 | 7 : 254 << 16 | 5);
    else if (timer >= 121 && timer <= 180) DrawId(palm ? 88 << 16 | 5 : 254 << 16 | 3);
    else if (timer >= 61 && timer <= 120) DrawId(palm ? 88 << 16 | 6 : 254 << 16 | 4);
  }
  if (content == 11 && GetGoalFlag()) DrawId(99 << 16 | 4);
  if (content == 28 && !CheckRenVer()) {
    if (!GetGoalFlag()) {
      if (on_stage && car->place.cslen > 399) DrawId(257 << 16 | 4);
    } else if (s.goal_frames > 0) {
      --s.goal_frames;
      DrawId(257 << 16 | 4);
    }
    return;
  }
  s.goal_frames = 2;
  if (!IsAreaTableLoaded(0) && c->object_list)
    for (const int32_t* id = c->object_list; *id != -1; ++id) DrawObject_Internal(uint32_t(*id), 1, nullptr, nullptr, -1, 0);
}

void DispBranch(const tagEVWORK_CAR* car, const TAG_model_info* c) {
  if (!car || !c || s.load_branch_flag != kIdle) return;
  const int32_t level = GetNowStageLevel(TAG_stage_name(car->place.stage));
  const bool on_branch = car->place.road != 0;
  int32_t which = level;  // the branch of this level (ahead), or level - 1 (behind)
  bool ahead = true;
  if (!on_branch) {
    const int32_t cs = VisibilityUnit(*car);
    if (cs >= c->window_from && cs <= c->window_to) return;
    if (cs < c->window_from) {
      which = level - 1;
      ahead = false;
    }
  }
  if (which < 0) return;
  const int32_t fork = GetBranchRecord(which);
  mxLoadMatrix(&bra_matrix);
  const int32_t content = GetStageUniqueNum(TAG_stage_name(car->place.stage));
  const bool last = level >= LastLevel();
  if (!on_branch && ahead && !last && content >= 0 && content < kCourseRecords)
    DrawId(br_mark_obj_idx[content * 3 + CourseKind()]);
  if (s.bra_obj == kNoSet) return;
  const int32_t cslen = car->place.cslen;
  if ((on_branch && cslen <= 227) || (!on_branch && ahead)) DrawId(s.bra_obj << 16 | 0);
  if ((fork == 0 || fork == 1) && ((!on_branch && !ahead) || (on_branch && cslen > 28)))
    DrawId(s.bra_obj << 16 | (fork == 0 ? 1 : 2));
  if (Versus() && !last && (fork == 0 || fork == 1)) DrawId(87 << 16 | (fork == 0 ? 25 : 60));
}

void Area_DispEnvMapModel() {
  const tagEVWORK_CAR& car = Player();
  const TAG_model_info* c = Course();
  PushDetailCulling();
  SetDetailCulling(6);
  mxPushMatrix();
  if (car.place.road != 0) {
    if (s.load_branch_flag == kIdle && s.bra_env != kNoSet) {
      mxLoadMatrix(&bra_matrix);
      const int32_t cslen = car.place.cslen;
      if (cslen < 148) DrawId(s.bra_env << 16 | 0);
      const int32_t fork = GetBranchRecord(GetNowStageLevel(TAG_stage_name(car.place.stage)));
      if (cslen > 28 && (fork == 0 || fork == 1)) DrawId(s.bra_env << 16 | (fork == 1 ? 2 : 1));
    }
  } else if (c && s.load_stage_flag > 13 && IsAreaTableLoaded(1)) {
    mxLoadMatrix(&stg_matrix);
    DrawListed(1, int32_t(s.stg_env) << 16, s.stg_env, GetDispCsLengthNumForEnvMap(&car), nullptr, -1);
    const int32_t content = int32_t(c->unique);
    if (content >= 0 && content < kCourseRecords) DrawId(env_kanban_obj_idx[content]);
  }
  mxPopMatrix();
  PopDetailCulling();
}

// ---------------------------------------------------------------------------------------------
// 8. The task
// ---------------------------------------------------------------------------------------------

void Area_Init(void*) {
  s = AreaState{};
  s.stg_tbl = s.stg_tbl_old = GetStartUpTable();
  s.loaded_bra_lv = GetNowStageLevel(GetStartUpStagePlaceNum());
  const TAG_model_info* c = s.stg_tbl->course;
  const TAG_model_info* b = s.stg_tbl->branch;
  if (c) {
    s.stg_obj = int32_t(c->objects_set);
    s.stg_extra = int32_t(c->extra_set);
    s.stg_sky = int32_t(c->sky_set);
    s.stg_env = int32_t(c->env_set);
    s.lod_offset = c->lod_offset;
  }
  if (b) {
    s.bra_obj = int32_t(b->objects_set);
    s.bra_extra = int32_t(b->extra_set);
    s.bra_env = int32_t(b->env_set);
  }
  InitWarpDestStage();
  RebuildSkyPrograms(c);
  SetScnEfcSwitch();
  InitLoadOthCar2Data(1);
  s.bro_flag[6] = 1000;
  InitBranchRendition();
}

int32_t* GetBranchRenditionObservation() { return s.bro_flag; }

namespace {

// Where the player's car would see no road this frame: on the new stage's road (or past the point
// of the branch where the stage rises) before the stage's sets are in, or on the branch (or on the
// stage road past the window, where the branch ahead is drawn) before the branch is in.
bool StageMissing(const tagEVWORK_CAR& car) {
  const int32_t f = s.load_stage_flag;
  const bool drawn = f >= 13 && f != 16;  // 16 comes before 11 to 13
  return !drawn && (car.place.road == 0 || car.place.cslen > 132);
}
bool BranchMissing(const tagEVWORK_CAR& car) {
  const TAG_model_info* c = Course();
  if (s.load_branch_flag == kIdle || !c) return false;
  return car.place.road != 0 || VisibilityUnit(car) > c->window_to;
}

// The car has reached a stage or branch still loading: rather than leave it on bare ground, this
// frame runs the loads of the stage and branch machines and the file loader (its slices
// unlimited) until the road can be drawn. Only loads: the steps' animations (the sky's fade) have
// taken this frame's step already, and the rendition's observation and placement are not run.
// It stops when nothing the road waits on is loading any more (an undecided fork, a failed load)
// and when a stop signal has arrived, so that the frame loop can end the game. All the frames of
// one stage load spend at most kCatchUpMs on it, and those of one branch load as much on theirs;
// the loader's slices end at that bound too, between the inflater's steps, so that a round that
// would inflate a whole large file does not outlast it. Once a load's bound is spent its road is
// late: that is said once, and the load goes on at the pace of the frames.
void FinishLoadsTheCarHasReached() {
  const tagEVWORK_CAR& car = Player();
  auto stage_waits = [&car] { return StageMissing(car) && s.stage_catch_up_left > 0; };
  auto branch_waits = [&car] { return BranchMissing(car) && s.branch_catch_up_left > 0; };
  if (!stage_waits() && !branch_waits()) return;
  const int32_t unlimited = no_time_limit_bg;
  FileLoadSetNoTimeLimitBgFlag(1);
  s.catching_up = true;
  bool stage_spent = false, branch_spent = false;  // a bound ran out in this frame
  // Each round's time counts against the bound of every road that waited on it.
  auto spend = [](uint32_t* left, uint32_t ms, bool* spent) {
    *left = ms < *left ? *left - ms : 0;
    if (*left == 0) *spent = true;
  };
  uint32_t at = timeGetTime();
  int still = 0;  // rounds in a row in which nothing moved
  while (still < 64 && !platform::StopSignal()) {
    const bool stage = stage_waits(), branch = branch_waits();
    if (!stage && !branch) break;
    const uint32_t bound = std::max(stage ? s.stage_catch_up_left : 0u, branch ? s.branch_catch_up_left : 0u);
    FileLoadSetNoTimeLimitBound(at, bound);
    const int32_t before[3] = {s.load_stage_flag, s.load_branch_flag, GetBranchRenditionLoadState()};
    s.load_waits = false;
    FileLoad_Ctrl(nullptr);
    LoadNextStage();
    LoadNextBranch();
    // The stage waits in state 7 for the rendition's loads.
    const bool rendition_waits = StepBranchRenditionLoad() && s.load_stage_flag == 7;
    const bool moved = before[0] != s.load_stage_flag || before[1] != s.load_branch_flag ||
                       before[2] != GetBranchRenditionLoadState() || s.load_waits || rendition_waits;
    still = moved ? 0 : still + 1;
    const uint32_t now = timeGetTime();
    if (stage) spend(&s.stage_catch_up_left, now - at, &stage_spent);
    if (branch) spend(&s.branch_catch_up_left, now - at, &branch_spent);
    at = now;
    std::this_thread::yield();
  }
  FileLoadSetNoTimeLimitBound(0, 0);
  const bool late[2] = {stage_spent && StageMissing(car), branch_spent && BranchMissing(car)};
  const char* const road[2] = {"stage", "branch"};
  for (int i = 0; i < 2; ++i)
    if (late[i])
      std::printf("Area: the road is late: the %s is still loading after %u ms; the game goes on\n", road[i],
                  unsigned(kCatchUpMs));
  s.catching_up = false;
  FileLoadSetNoTimeLimitBgFlag(unlimited);
}

}  // namespace

void Area_Ctrl(void*) {
  s.faded = false;
  DriverChange_BranchObserver();
  LoadNextStage();
  LoadNextBranch();
  LoadBranchRenditionObject();
  FinishLoadsTheCarHasReached();
}

void Area_Disp(void*) {
  const tagEVWORK_CAR& car = Player();
  const TAG_model_info* c = Course();
  PushDetailCulling();
  SetDetailCulling(6);
  mxPushMatrix();
  if (car.place.road != 0) {
    DispBranch(&car, c);
    DispStage(&car, c);
  } else {
    DispStage(&car, c);
    DispBranch(&car, c);
  }
  mxPopMatrix();
  PopDetailCulling();
}

void Area_Dest(void*) { s.stg_tbl = nullptr; }

void AsArea_Disp(void*) {
  PushDetailCulling();
  SetDetailCulling(6);
  mxPushMatrix();
  mxUnitMatrix();
  DrawId(GetEndingStageObjname());
  mxPopMatrix();
  PopDetailCulling();
}
