// Scene-environment task and tables.
//
// Sections:
//   1. state
//   2. the task and the hand-over
//   3. loading and checking the table files
//   4. course and cross-fade control
//   5. stage point lights
#include "render/scnenv.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "render/dx_fog.h"
#include "render/dx_matrix.h"
#include "render/vs_const.h"

// ---------------------------------------------------------------------------------------------
// 1. State
// ---------------------------------------------------------------------------------------------

int32_t scn_env_cmp_mode = 3;
// Frames left of the cross-fade. CtrlScnEnvCmpliment counts it down to -1, and 0 is still a
// blending frame, the one in which the new settings have full weight.
int16_t scn_env_cmp_timer = 0;
// The divisor that turns the timer into the old settings' weight. At 60.2 per second against the
// timer's 60 it is slightly longer than the count, so the weight stays below 1 from the first
// blended frame.
float scn_env_cmp_timer_f = 0.0f;

namespace {

constexpr float kEps = 1.1920929e-7f;
constexpr float kFloatMax = 3.4028235e38f;
constexpr float kDegToRad = 0.017453292f;
// Index into the per-file arrays below. kFileKind must keep the same order, because the messages
// look their word up by this number.
enum { kFileFog = 0, kFileSun = 1, kFileLight = 2, kFiles = 3 };
const char* const kFileKind[kFiles] = {"fog", "sun", "point-light"};

void* scn_env_top_adr_tbl[kFiles];
uint32_t scn_env_size[kFiles];
// Load state of each file: 0 not requested yet, 1 request open, 3 finished. Finished also covers a
// file without a name and one that could not be read; both leave the top address null.
int32_t selt_load_mode[kFiles];
TAG_fld_node* selt_fld_node[kFiles];
void** selt_handle[kFiles];
char selt_path[kFiles][256];
bool s_modified = false;  // the loaded tables were placed; polling again changes nothing

ScnPointLight* stage_point_light_tbl = nullptr;
// Indexed by kind (0 fog, 1 sun) and environment. While a flag is set, CtrlScnEnvTblOnCourse takes
// the first usable record wherever the car is, so that settings exist before the car enters a
// record's span. Using a record clears the flag.
int32_t InitialFlag[2][kScnenvCount];
// Fog and sun settings as they stood when the new tables came in. They are captured in mode 0 and
// are the starting point of the cross-fade in mode 2.
FogWork old_fog_work[kScnenvCount];
Light old_glight_work[kScnenvCount];

struct SplEntry {
  float distance;
  int32_t index;
};
// The two nearest point lights of the current frame, nearest first. An index of -1 marks an empty
// slot.
SplEntry spl_buffer[2];

// Replaces the course's own road lookup in RoadPoint when set; null goes back to that lookup.
ScnEnvRoadQuery s_road_query = nullptr;

tagEVWORK_CAR& PlayerCar() { return evwork_car[0]; }

// A table of a caller's own that fog or sun pointers may point at.
const ScnEnvTbl* s_own_table = nullptr;
uint32_t s_own_records = 0;

// Whole records of `bytes` each from `p` to the end of the loaded table that holds it; 0 when no
// loaded table holds it. Walks stop there even when a list's end record is gone, whatever wrote
// over it.
uint32_t RecordsLeft(const void* p, uint32_t bytes) {
  // A null pointer lies in no table and gives 0, so the walks built on this count accept a missing
  // list without a test of their own. The division drops a partial record at the end: 100 bytes
  // left with 48-byte records count as 2.
  const uint8_t* at = static_cast<const uint8_t*>(p);
  const uint8_t* own = reinterpret_cast<const uint8_t*>(s_own_table);
  const size_t own_size = size_t(s_own_records) * sizeof(ScnEnvTbl);
  if (own && at >= own && at < own + own_size) return uint32_t(own + own_size - at) / bytes;
  for (int f = 0; f < kFiles; ++f) {
    const uint8_t* top = static_cast<const uint8_t*>(scn_env_top_adr_tbl[f]);
    if (top && at >= top && at < top + scn_env_size[f]) return uint32_t(top + scn_env_size[f] - at) / bytes;
  }
  return 0;
}

uint32_t RecordsLeft(const ScnEnvTbl* r) { return RecordsLeft(r, sizeof(ScnEnvTbl)); }
uint32_t RecordsLeft(const ScnPointLight* p) { return RecordsLeft(p, sizeof(ScnPointLight)); }

float Lerp(float a, float b, float w) { return a * (1.0f - w) + b * w; }

void SetAllInitialFlags() {
  for (auto& kind : InitialFlag)
    for (int32_t& f : kind) f = 1;
}

}  // namespace

void SetScnEnvRoadQuery(ScnEnvRoadQuery query) { s_road_query = query; }

void SetScnEnvOwnTable(const ScnEnvTbl* table, uint32_t records) {
  // Pointer and count are cleared together, so a null table or a count of zero both mean that no
  // own table is registered.
  s_own_table = records ? table : nullptr;
  s_own_records = table ? records : 0;
}

// ---------------------------------------------------------------------------------------------
// 2. The task and the hand-over
// ---------------------------------------------------------------------------------------------

void ScnEnv_Init(void*) {
  // Fog and lights go back to their defaults first. With the flags set and mode 3, the next table
  // walk applies a first record at once instead of fading from those defaults.
  InitFog();
  InitLight();
  SetAllInitialFlags();
  scn_env_cmp_mode = 3;
}

// Runs the fog and light control only in the modes where the scene follows the course. Other modes
// switch the fog off, and so does advertise sub-mode 1. The sun direction is set in every case,
// even when control was held back.
void ScnEnv_Ctrl(void*) {
  const MainMode mode = GetCurrentMode();
  bool control = false;
  switch (mode) {
    case MODE_SELECTOR:
    case MODE_RESTART:
    case MODE_GAME:
    case MODE_GIVEUP:
    case MODE_GOAL:
    case MODE_TIMEUP:
    case MODE_CONTINUE:
    case MODE_ENDING:
    case MODE_GAMEOVER:
      control = true;
      break;
    case MODE_START:
    case MODE_ADVERTISE:
      if (mode == MODE_ADVERTISE && GetAdvMode() == 1) {
        DisableAllFog();
        break;
      }
      {
        // The start-up countdown's frame that switches the scene: leave the settings alone.
        const int16_t timer = int16_t(GetStartUpTimer() & 0xFFFF);
        // The held frame comes at timer value 360 in game mode 3 and at 300 otherwise. On that
        // single frame control stays false, so neither the settings nor the cross-fade timer move.
        const int16_t hold = GetGameMode() == 3 ? 360 : 300;
        control = timer != hold;
      }
      break;
    default:
      DisableAllFog();
      break;
  }
  if (control) {
    CtrlFogInGame();
    CtrlLightInGame();
    // The cross-fade state steps last. A mode 0 left by the loader therefore stays visible to the
    // fog and light calls of this frame, and old settings can be captured before the mode moves on
    // to 1.
    CtrlScnEnvCmpliment();
  }
  SetSunDirection();
}

void SceneEnvironment(ScnenvID env) {
  // An environment outside the range would index past the light tables, and without the task in
  // state 2 the render state is left as it was.
  if (env < 0 || env >= kScnenvCount || CheckEventOpen(EV_SCN_ENV) != 2) return;
  SetFogState(env);
  // The hemisphere ambient colours are stored with the environment's sun light, so both shader
  // constants are read from there, with a fourth component of 1.
  const Light* sun = GetLightWorkAddress(env, LIGHT_SUN, 0);
  const float up[4] = {sun->ambient_up[0], sun->ambient_up[1], sun->ambient_up[2], 1.0f};
  const float down[4] = {sun->ambient_down[0], sun->ambient_down[1], sun->ambient_down[2], 1.0f};
  vsSetUpwardHemisphere(up);
  vsSetDownwardHemisphere(down);
  SetLightState(env);
}

int32_t GetNowSecMode() { return scn_env_cmp_mode; }
int16_t GetNowSecTimer() { return scn_env_cmp_timer; }
ScnPointLight* GetStagePointLightTbl() { return stage_point_light_tbl; }

// ---------------------------------------------------------------------------------------------
// 3. Loading and checking the table files
// ---------------------------------------------------------------------------------------------

namespace {

// The fog and sun list pointers are kept outside this unit and reached through their address
// getters. They have to be cleared together with the file blocks, or they would point into freed
// memory.
void ForgetLists() {
  for (int e = 0; e < kScnenvCount; ++e) {
    *GetScnFogTblAdr(e) = nullptr;
    *GetScnSunTblAdr(e) = nullptr;
  }
  stage_point_light_tbl = nullptr;
}

// A list must lie inside its file, on a word boundary, and end with its end record.
ScnEnvTbl* CheckedList(int file, int env) {
  // The file opens with one 4-byte offset per environment, counted from the start of the file; 12
  // bytes hold three of them. The values are copied out with memcpy, and the walk then looks for
  // the end record without reading beyond the file size.
  const uint8_t* top = static_cast<const uint8_t*>(scn_env_top_adr_tbl[file]);
  const uint32_t size = scn_env_size[file];
  if (size < 12) return nullptr;  // said once for the file, before the lists are checked
  uint32_t offset;
  std::memcpy(&offset, top + 4 * env, 4);
  if (offset % 4 != 0 || offset > size) {
    std::printf("scene environment: %s table \"%s\" list %d at a bad offset\n", kFileKind[file], selt_path[file],
                env);
    return nullptr;
  }
  for (uint32_t at = offset; at + sizeof(ScnEnvTbl) <= size; at += sizeof(ScnEnvTbl)) {
    uint16_t cslen;
    std::memcpy(&cslen, top + at, 2);
    if (cslen == kScnEnvEnd) return reinterpret_cast<ScnEnvTbl*>(const_cast<uint8_t*>(top + offset));
  }
  std::printf("scene environment: %s table \"%s\" list %d runs past the end of the file\n", kFileKind[file],
              selt_path[file], env);
  return nullptr;
}

ScnPointLight* CheckedPointLights() {
  uint8_t* top = static_cast<uint8_t*>(scn_env_top_adr_tbl[kFileLight]);
  // This file has no offset table: its records start at byte 0. The intensity is read at byte 12,
  // behind the three position floats, and marks the end of the list.
  for (uint32_t at = 0; at + sizeof(ScnPointLight) <= scn_env_size[kFileLight]; at += sizeof(ScnPointLight)) {
    float intensity;
    std::memcpy(&intensity, top + at + 12, 4);
    if (intensity == kPointLightEnd) return reinterpret_cast<ScnPointLight*>(top);
  }
  std::printf("scene environment: point-light table \"%s\" has no end record\n", selt_path[kFileLight]);
  return nullptr;
}

// The blend writes computed road points into the records it walks, so a record must belong to one
// list only: lists that overlap or share records (end records included) drop the whole table.
void RefuseSharedRecords(int file, ScnEnvTbl** (*list_of)(int32_t)) {
  const uint8_t* top = static_cast<const uint8_t*>(scn_env_top_adr_tbl[file]);
  // Each list becomes a half-open byte range that includes its end record. An absent list is the
  // empty range 0 to 0 and takes no part in the comparison.
  uint64_t begin[kScnenvCount], end[kScnenvCount];
  for (int e = 0; e < kScnenvCount; ++e) {
    const ScnEnvTbl* list = *list_of(e);
    begin[e] = end[e] = 0;
    if (!list) continue;
    begin[e] = uint64_t(reinterpret_cast<const uint8_t*>(list) - top);
    const ScnEnvTbl* r = list;
    while (r->start_cslen != kScnEnvEnd) ++r;  // CheckedList found the end record inside the file
    end[e] = uint64_t(reinterpret_cast<const uint8_t*>(r + 1) - top);
  }
  for (int a = 0; a < kScnenvCount; ++a)
    for (int b = a + 1; b < kScnenvCount; ++b) {
      // Ranges that merely touch are fine: 12 to 500 and 500 to 900 share nothing, since the
      // second begins at the first one's end. Two lists ending on one common end record do overlap
      // and are refused.
      if (!*list_of(a) || !*list_of(b) || begin[a] >= end[b] || begin[b] >= end[a]) continue;
      std::printf("scene environment: %s table \"%s\" lists %d and %d share records\n", kFileKind[file],
                  selt_path[file], a, b);
      for (int e = 0; e < kScnenvCount; ++e) *list_of(e) = nullptr;
      return;
    }
}

// Turns the loaded blocks into usable lists: check them, refuse shared records, mark road points
// as not computed, and move the point lights into world space. It must run once per load, because
// the lights are transformed in place and a second pass would move them again.
void ModifyScnEnvTable() {
  for (int file : {kFileFog, kFileSun})
    if (scn_env_top_adr_tbl[file] && scn_env_size[file] < 12)
      std::printf("scene environment: %s table \"%s\" has no list offsets\n", kFileKind[file], selt_path[file]);
  for (int e = 0; e < kScnenvCount; ++e) {
    if (scn_env_top_adr_tbl[kFileFog]) *GetScnFogTblAdr(e) = CheckedList(kFileFog, e);
    if (scn_env_top_adr_tbl[kFileSun]) *GetScnSunTblAdr(e) = CheckedList(kFileSun, e);
  }
  if (scn_env_top_adr_tbl[kFileFog]) RefuseSharedRecords(kFileFog, GetScnFogTblAdr);
  if (scn_env_top_adr_tbl[kFileSun]) RefuseSharedRecords(kFileSun, GetScnSunTblAdr);
  if (scn_env_top_adr_tbl[kFileLight]) stage_point_light_tbl = CheckedPointLights();

  mxPushLoadMatrix(GetStageDispMatrix());
  for (int e = 0; e < kScnenvCount; ++e) {
    // The marker in start_point[1] makes CtrlScnEnvTblOnCourse compute a record's road points on
    // first use. Skipped records are marked as well, which does no harm as they are never
    // measured.
    for (ScnEnvTbl* list : {*GetScnFogTblAdr(e), *GetScnSunTblAdr(e)}) {
      if (!list) continue;
      uint32_t n = RecordsLeft(list);
      for (ScnEnvTbl* r = list; n > 0 && r->start_cslen != kScnEnvEnd; ++r, --n)
        r->start_point[1] = kScnEnvNotComputed;
    }
  }
  uint32_t left = RecordsLeft(stage_point_light_tbl);
  for (ScnPointLight* p = stage_point_light_tbl; left > 0 && p->intensity != kPointLightEnd; ++p, --left) {
    if (p->intensity == kPointLightSkip) continue;
    const _D3DVECTOR3 in = {p->position[0], p->position[1], p->position[2]};
    _D3DVECTOR3 out;
    mxCalcPoint(&out, &in);
    p->position[0] = out.x;
    p->position[1] = out.y;
    p->position[2] = out.z;
  }
  mxPopMatrix();

  // At a start, in the selector or in advertise there is no earlier scenery to fade from, so the
  // first records apply directly. In other modes the new tables arrive during play, and mode 0
  // begins the hand-over from the present settings.
  const MainMode mode = GetCurrentMode();
  if (mode == MODE_START || mode == MODE_SELECTOR || mode == MODE_ADVERTISE) {
    scn_env_cmp_mode = 3;
    SetAllInitialFlags();
  } else {
    scn_env_cmp_mode = 0;
  }
}

// One polling step for one file; returns 1 while it is still busy and 0 once it is finished. A
// failed read also returns 0, so a missing table never holds up the caller and only leaves that
// kind of setting without lists.
int32_t LoadScnEnvTableInternal(const char* name, int file) {
  switch (selt_load_mode[file]) {
    case 0:
      if (!name) {
        selt_load_mode[file] = 3;
        return 0;
      }
      std::snprintf(selt_path[file], sizeof(selt_path[file]), "data/%s", name);
      selt_fld_node[file] = FileLoadRequestOpen(selt_path[file], HMM_CS);
      if (!selt_fld_node[file]) return 1;  // every loader node busy: ask again next frame
      selt_load_mode[file] = 1;
      return 1;
    case 1: {
      if (!FileLoadRequestIsDone(selt_fld_node[file])) return 1;
      const bool failed = FileLoadRequestIsFailed(selt_fld_node[file]);
      void* addr = nullptr;
      uint32_t size = 0;
      // Closing the request hands over the buffer's handle, so the node pointer is dropped here
      // and the block belongs to this unit until FreeScnEnvTable. The failure state was asked for
      // before the close because it needs the open node.
      FileLoadRequestCloseGetBufAddr(selt_fld_node[file], &addr, &size, &selt_handle[file]);
      selt_fld_node[file] = nullptr;
      selt_load_mode[file] = 3;
      if (failed || !selt_handle[file] || !addr) {
        std::printf("scene environment: %s table \"%s\" cannot be read\n", kFileKind[file], selt_path[file]);
        if (selt_handle[file]) hmmFreeH(&selt_handle[file]);
        return 0;
      }
      // The lists are reached by address from now on: the block must not move.
      hmmLockH(selt_handle[file]);
      // The address is read through the handle only after the lock, when it can no longer change.
      scn_env_top_adr_tbl[file] = *selt_handle[file];
      scn_env_size[file] = size;
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

// Forgets pointers without releasing anything. It suits a first start or the end of
// FreeScnEnvTable; called while files are held, it would lose their handles.
void InitLoadScnEnvTable() {
  for (int f = 0; f < kFiles; ++f) {
    scn_env_top_adr_tbl[f] = nullptr;
    scn_env_size[f] = 0;
    selt_load_mode[f] = 0;
    selt_fld_node[f] = nullptr;
    selt_handle[f] = nullptr;
  }
  s_modified = false;
  ForgetLists();
}

// Meant to be called each frame until it returns 0. The files load one after another, as the loop
// returns at the first busy one. A name is read only while its file is in state 0, so other names
// have no effect until the tables are freed.
int32_t LoadScnEnvTable(const char* fog, const char* sun, const char* light) {
  const char* names[kFiles] = {fog, sun, light};
  for (int f = 0; f < kFiles; ++f)
    if (LoadScnEnvTableInternal(names[f], f)) return 1;
  if (!s_modified) {
    s_modified = true;
    ModifyScnEnvTable();
  }
  return 0;
}

void FreeScnEnvTable() {
  for (int f = 0; f < kFiles; ++f) {
    // A request still open is cancelled and a finished block is unlocked before it is freed. The
    // reset afterwards clears the list pointers that led into those blocks.
    if (selt_fld_node[f]) FileLoadRequestCancel(selt_fld_node[f]);
    if (selt_handle[f]) {
      hmmUnlockH(selt_handle[f]);
      hmmFreeH(&selt_handle[f]);
    }
  }
  InitLoadScnEnvTable();
}

// ---------------------------------------------------------------------------------------------
// 4. Course and cross-fade control
// ---------------------------------------------------------------------------------------------

namespace {

// Centre of the road at a course length, in world space. The lookup yields a point in the stage's
// own frame, and the stage display matrix carries it over, so that it can be compared with the
// car's position.
_D3DVECTOR3 RoadPoint(uint16_t cslen) {
  CS_ROAD_INFO info;
  std::memset(&info, 0, sizeof(info));
  OnRoadPlace place;
  std::memset(&place, 0, sizeof(place));
  place.cslen = int16_t(cslen);
  if (s_road_query)
    s_road_query(&info, &place, -1);
  else
    GetLocalCsRoadInfoByCsLen(&info, &place, -1);
  const _D3DVECTOR3 c = {info.centre[0], info.centre[1], info.centre[2]};
  _D3DVECTOR3 out;
  mxPushLoadMatrix(GetStageDispMatrix());
  mxCalcPoint(&out, &c);
  mxPopMatrix();
  return out;
}

// Angles of a table setting (degrees, stage frame) as world pitch and yaw.
void StageAngles(float pitch_deg, float yaw_deg, float* pitch, float* yaw) {
  _D3DVECTOR3 v, w;
  // Pitch and yaw cannot be put through a matrix themselves, so they become a direction vector,
  // are turned with the stage and are read back as angles.
  Rad2Vec(&v, pitch_deg * kDegToRad, yaw_deg * kDegToRad);
  mxPushLoadMatrix(GetStageDispMatrix());
  mxCalcVector(&w, &v);
  mxPopMatrix();
  Vec2Rad(pitch, yaw, &w);
}

void ApplySun(int e, const ScnSunSetting& s) {
  float pitch, yaw;
  StageAngles(s.pitch, s.yaw, &pitch, &yaw);
  SetLightDirection(e, LIGHT_SUN, 0, pitch, yaw);
  SetLightDistance(e, LIGHT_SUN, 0, s.distance);
  SetLightDiffuseColor(e, LIGHT_SUN, 0, s.diffuse[0], s.diffuse[1], s.diffuse[2]);
  SetLightSpecularColor(e, LIGHT_SUN, 0, s.specular[0], s.specular[1], s.specular[2]);
  SetLightIntensity(e, LIGHT_SUN, 0, s.intensity);
  SetAmbientColorU(e, s.ambient_up[0], s.ambient_up[1], s.ambient_up[2]);
  SetAmbientColorD(e, s.ambient_down[0], s.ambient_down[1], s.ambient_down[2]);
}

// The first record of a list that is not skipped; null when the list is empty.
const ScnEnvTbl* FirstRecord(const ScnEnvTbl* list) {
  // The cross-fade blends toward this record's start settings, whatever the car's position. Only
  // once the fade is over does the walk pick the record around the car.
  uint32_t n = RecordsLeft(list);
  for (const ScnEnvTbl* r = list; n > 0 && r->start_cslen != kScnEnvEnd; ++r, --n)
    if (r->start_cslen != kScnEnvSkip) return r;
  return nullptr;
}

}  // namespace

void CalcScnEnvTbl(ScnEnvTbl* r) {
  if (!r) return;
  // Fills in the road points and the two values needed to measure progress along the record.
  // Overwriting start_point also removes the not-computed marker, so this work is done once per
  // record.
  const _D3DVECTOR3 s = RoadPoint(r->start_cslen);
  std::memcpy(r->start_point, &s, sizeof(r->start_point));
  const _D3DVECTOR3 e = r->end_cslen == r->start_cslen ? s : RoadPoint(r->end_cslen);
  std::memcpy(r->end_point, &e, sizeof(r->end_point));
  // The direction points from end to start. CtrlScnEnvTblOnCourse takes its vector from car to
  // start in the same sense, so the product is positive once the car is past the start.
  const float d[3] = {s.x - e.x, s.y - e.y, s.z - e.z};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Two course lengths at one road point are treated like equal lengths: no direction to
  // measure along, so the start settings hold.
  if (r->end_cslen == r->start_cslen || len <= kEps) {
    // With a zero direction the projection comes out as 0 and the weight stays 0, so this large
    // factor is never multiplied in.
    r->inv_distance = kFloatMax;
    r->direction[0] = r->direction[1] = r->direction[2] = 0.0f;
    return;
  }
  r->inv_distance = 1.0f / len;
  for (int i = 0; i < 3; ++i) r->direction[i] = d[i] / len;
}

// Table handling outside mode 3. Mode 0 stores the current settings, mode 1 changes nothing so
// that the old scenery holds up to the change point, and mode 2 blends. The lists are not read in
// mode 0.
void CtrlScnEnvTblOnBranch(ScnEnvTbl** lists, int32_t kind) {
  if (!lists) return;
  if (scn_env_cmp_mode == 0) {
    for (int e = 0; e < kScnenvCount; ++e) {
      if (kind == 0)
        old_fog_work[e] = *GetFogWorkAddress(e);
      else
        old_glight_work[e] = *GetLightWorkAddress(e, LIGHT_SUN, 0);
    }
    return;
  }
  if (scn_env_cmp_mode != 2) return;
  // A fade of no length has already ended: the new settings hold.
  const float a = scn_env_cmp_timer_f > 0.0f ? float(scn_env_cmp_timer) / scn_env_cmp_timer_f : 0.0f;
  const float b = 1.0f - a;
  for (int e = 0; e < kScnenvCount; ++e) {
    if (!lists[e]) continue;
    const ScnEnvTbl* r = FirstRecord(lists[e]);
    if (!r) continue;
    if (kind == 0) {
      const FogWork& o = old_fog_work[e];
      const ScnFogSetting& n = *r->FogStart();
      SetFogColor(e, int32_t(o.red * a + n.red * b), int32_t(o.green * a + n.green * b),
                  int32_t(o.blue * a + n.blue * b));
      // The mode cannot be blended, so the new one applies from the first fading frame, while the
      // distances and density move gradually.
      SetFogMode(e, n.mode, o.start * a + n.start * b, o.end * a + n.end * b, o.density * a + n.density * b);
    } else {
      const Light& o = old_glight_work[e];
      const ScnSunSetting& n = *r->SunStart();
      float pitch, yaw;
      // The table's angles are turned to world space before blending, because SetLightDirection is
      // given world angles and the old light's pitch and yaw are used beside them unconverted.
      StageAngles(n.pitch, n.yaw, &pitch, &yaw);
      SetLightDirection(e, LIGHT_SUN, 0, o.pitch * a + pitch * b, o.yaw * a + yaw * b);
      SetLightDistance(e, LIGHT_SUN, 0, o.distance * a + n.distance * b);
      float c[6][3];
      for (int i = 0; i < 3; ++i) {
        c[0][i] = o.diffuse[i] * a + n.diffuse[i] * b;
        c[1][i] = o.specular[i] * a + n.specular[i] * b;
        c[2][i] = o.ambient_up[i] * a + n.ambient_up[i] * b;
        c[3][i] = o.ambient_down[i] * a + n.ambient_down[i] * b;
      }
      SetLightDiffuseColor(e, LIGHT_SUN, 0, c[0][0], c[0][1], c[0][2]);
      SetLightSpecularColor(e, LIGHT_SUN, 0, c[1][0], c[1][1], c[1][2]);
      SetLightIntensity(e, LIGHT_SUN, 0, o.intensity * a + n.intensity * b);
      SetAmbientColorU(e, c[2][0], c[2][1], c[2][2]);
      SetAmbientColorD(e, c[3][0], c[3][1], c[3][2]);
    }
  }
}

// Applies the record around the car for each environment, blended between its start and end
// settings. The kind is 0 for fog and 1 for sun and also indexes InitialFlag, so no other value is
// allowed.
void CtrlScnEnvTblOnCourse(ScnEnvTbl** lists, int32_t kind) {
  if (!lists) return;
  if (scn_env_cmp_mode != 3) {
    CtrlScnEnvTblOnBranch(lists, kind);
    return;
  }
  const tagEVWORK_CAR& car = PlayerCar();
  const int cslen = car.place.cslen;
  for (int e = 0; e < kScnenvCount; ++e) {
    ScnEnvTbl* r = lists[e];
    if (!r) continue;
    uint32_t n = RecordsLeft(r);
    for (; n > 0 && r->start_cslen != kScnEnvEnd; ++r, --n) {
      if (r->start_cslen == kScnEnvSkip) continue;
      // The first matching record wins, with both ends of its span included. Where spans meet at
      // one course length, the earlier record is used.
      if ((r->start_cslen <= cslen && r->end_cslen >= cslen) || InitialFlag[kind][e]) break;
    }
    // No record covers the car: the environment keeps its last settings, and its initial flag
    // stays as it is.
    if (n == 0 || r->start_cslen == kScnEnvEnd) continue;
    InitialFlag[kind][e] = 0;

    float w = 0.0f;
    if (r->start_cslen != r->end_cslen) {
      if (r->start_point[1] == kScnEnvNotComputed) CalcScnEnvTbl(r);
      // Progress is the car's distance from the start, projected on the record's line. For a start
      // at x 0, an end at x 100 and a car at x 25, 10 to the side, the length is 26.9, the
      // projected part 25 and the weight 0.25. A car before the start gives a negative projection
      // and weight 0; beyond the end it is held at 1.
      const float t[3] = {r->start_point[0] - car.pos[0], r->start_point[1] - car.pos[1],
                          r->start_point[2] - car.pos[2]};
      const float l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
      if (l > kEps) {
        const float proj = (r->direction[0] * t[0] + r->direction[1] * t[1] + r->direction[2] * t[2]) / l;
        if (proj > kEps) w = std::fmin(l * proj * r->inv_distance, 1.0f);
      }
    }
    if (kind == 0) {
      const ScnFogSetting& s = *r->FogStart();
      const ScnFogSetting& n = *r->FogEnd();
      SetFogColor(e, int32_t(Lerp(s.red, n.red, w)), int32_t(Lerp(s.green, n.green, w)),
                  int32_t(Lerp(s.blue, n.blue, w)));
      SetFogMode(e, s.mode, Lerp(s.start, n.start, w), Lerp(s.end, n.end, w), Lerp(s.density, n.density, w));
    } else {
      const ScnSunSetting& s = *r->SunStart();
      const ScnSunSetting& n = *r->SunEnd();
      ScnSunSetting m;
      // Blends the whole setting as 16 consecutive floats starting at diffuse. The fields of
      // ScnSunSetting must therefore stay floats without gaps, and a change to the structure has
      // to be matched here. Angles are blended as plain numbers: 350 and 10 meet at 180, not at 0.
      const float* sv = &s.diffuse[0];
      const float* nv = &n.diffuse[0];
      float* mv = &m.diffuse[0];
      for (int i = 0; i < 16; ++i) mv[i] = Lerp(sv[i], nv[i], w);
      ApplySun(e, m);
    }
  }
}

// Steps the hand-over: 0 sets up the timer, 1 waits for the change point, 2 fades, and 3 is normal
// course control, where nothing happens here.
void CtrlScnEnvCmpliment() {
  switch (scn_env_cmp_mode) {
    case 0: {
      const int t = GetSkyChangeTime();
      // The change time is in seconds at 60 frames each; the 16-bit timer holds up to 546 of them.
      scn_env_cmp_timer = int16_t(t * 60);
      scn_env_cmp_timer_f = float(t) * 60.2f;
      scn_env_cmp_mode = 1;
      break;
    }
    case 1:
      if (PlayerCar().place.cslen < GetSkyChangeCsLen()) break;
      scn_env_cmp_mode = 2;
      [[fallthrough]];
    case 2:
      // The frame that reaches the change point falls through and already counts. A time of 0 goes
      // from 0 to -1 there and enters mode 3 without a blended frame.
      if (--scn_env_cmp_timer < 0) scn_env_cmp_mode = 3;
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// 5. Stage point lights
// ---------------------------------------------------------------------------------------------

void CtrlStagePointLight() {
  const float* eye = evwork_camera.eye;
  // The view direction is not normalised, which is enough because only the sign of its product
  // with the light's offset is used.
  const float v[3] = {evwork_camera.look[0] - eye[0], evwork_camera.look[1] - eye[1], evwork_camera.look[2] - eye[2]};
  spl_buffer[0] = spl_buffer[1] = SplEntry{kFloatMax, -1};
  int32_t i = 0;
  uint32_t left = RecordsLeft(stage_point_light_tbl);
  // The index also counts skipped records, so it can be used directly on the table afterwards.
  for (const ScnPointLight* p = stage_point_light_tbl; left > 0 && p->intensity != kPointLightEnd;
       ++p, ++i, --left) {
    if (p->intensity == kPointLightSkip) continue;
    const float d3[3] = {p->position[0] - eye[0], p->position[1] - eye[1], p->position[2] - eye[2]};
    const float d = std::sqrt(d3[0] * d3[0] + d3[1] * d3[1] + d3[2] * d3[2]);
    // Lights 500 or more units away are left out, as are those no nearer than the second one held.
    // Written as a negated comparison, the test also rejects a distance that is not a number.
    if (d >= 500.0f || !(d < spl_buffer[1].distance)) continue;
    // A light behind the camera is dropped unless the eye is inside its range, where it can still
    // light what is in view.
    if (v[0] * d3[0] + v[1] * d3[1] + v[2] * d3[2] < kEps && !(d <= p->range)) continue;
    // A new nearest light pushes the former one to second place. Distances 80, 30 and 50 in that
    // order leave 30 and 50.
    if (d < spl_buffer[0].distance) {
      spl_buffer[1] = spl_buffer[0];
      spl_buffer[0] = SplEntry{d, i};
    } else {
      spl_buffer[1] = SplEntry{d, i};
    }
  }
  for (int n = 0; n < 2; ++n) {
    // Only environments 1 and 2 receive these lights. An empty slot is switched off explicitly, or
    // the light of an earlier frame would stay on.
    for (int e = 1; e <= 2; ++e) {
      if (spl_buffer[n].index < 0) {
        SetLightEnable(e, LIGHT_POINT, n, 0);
        continue;
      }
      const ScnPointLight& p = stage_point_light_tbl[spl_buffer[n].index];
      SetLightEnable(e, LIGHT_POINT, n, 1);
      SetLightDiffuseColor(e, LIGHT_POINT, n, p.diffuse[0], p.diffuse[1], p.diffuse[2]);
      SetLightPosition(e, LIGHT_POINT, n, p.position[0], p.position[1], p.position[2]);
      SetLightRange(e, LIGHT_POINT, n, p.range);
      SetLightAttenuation(e, LIGHT_POINT, n, p.attenuation[0], p.attenuation[1], p.attenuation[2]);
      SetLightIntensity(e, LIGHT_POINT, n, p.intensity);
    }
  }
}
