// Course-object behaviours: the common drawing, placed, static and billboard objects, the moon,
// the wing, the dove, dynamic objects and the physics props that cars push (see course/oso.h).
//
// Sections:
//   1. common start, drawing and end
//   2. placed objects and billboards
//   3. the moon, the wing and the dove
//   4. dynamic objects
//   5. physics props: data, start, the frame steps
//   6. physics props: the push of a car, one step, the ground below a point
#include <algorithm>
#include <cmath>
#include <cstring>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "car/physics.h"
#include "chara/zr4m.h"
#include "core/event.h"
#include "core/memory.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "course/oso.h"
#include "render/draw_queue.h"
#include "render/dx_draw.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/vs_const.h"
#include "sound/sound.h"

namespace {

constexpr uint32_t Model(uint32_t set, uint32_t object) { return set << 16 | object; }

tagOsoWork* Head(void* work) { return static_cast<tagOsoWork*>(work); }

bool Shown(const tagOsoWork* w) { return (w->flags & OSO_FLAG_VISIBLE) && !(w->flags & OSO_FLAG_HIDDEN); }

// world := unit, translate to pos, rotate Y, X, Z.
void PlaceYXZ(const _D3DVECTOR3& pos, float x, float y, float z, _D3DMATRIX* out) {
  mxPushUnitMatrix();
  mxTranslateV(&pos);
  mxRotateY(y);
  mxRotateX(x);
  mxRotateZ(z);
  mxGetMatrix(out);
  mxPopMatrix();
}

_D3DMATRIX* SlotDisplayMatrix(uint32_t slot) { return slot == 0 ? GetStageDispMatrix() : GetBranchDispMatrix(); }

void DrawModel(const tagOsoWork* w, int32_t flag) {
  mxPushLoadMatrix(&w->world);
  PushDetailCulling();
  SetDetailCulling(w->model == Model(87, 29) ? 9 : 8);
  DrawObject_Internal(w->model, 0, nullptr, nullptr, -1, flag);
  PopDetailCulling();
  mxPopMatrix();
}

// A work of the quest and rendition objects: allocated and zeroed here, filled by the manager.
void MallocZeroed(uint32_t size) {
  void* w = MallocNowEventWork(size, HMM_CS);
  if (w) std::memset(w, 0, size);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. Common start, drawing and end
// ---------------------------------------------------------------------------------------------

void OsoCommonFunc_Init(void*) { InitOsoEventCommon(); }

void OsoCommonFunc_Disp(void* work) {
  const tagOsoWork* w = Head(work);
  if (!w) return;
  if (w->info != kOsoInfoAlwaysDrawn && !Shown(w)) return;
  DrawModel(w, 0);
}

void OsoCommonFunc_Dest(void*) { FreeNowEventWork(); }

void OsoHAMCommonFunc_Init(void*) { MallocZeroed(kOsoCommonWorkSize); }
void OsoHAMDynamics_Init(void*) { MallocZeroed(sizeof(tagOsoDynamicsWork)); }
void OsoHAMPhysics_Init(void*) { MallocZeroed(kOsoPhysicsWorkSize); }

// ---------------------------------------------------------------------------------------------
// 2. Placed objects and billboards
// ---------------------------------------------------------------------------------------------

void OsoTest_Ctrl(void* work) {
  tagOsoWork* w = Head(work);
  if (!w || !(w->flags & OSO_FLAG_VISIBLE)) return;
  PlaceYXZ(w->pos, w->ang.x, w->ang.y, w->ang.z, &w->world);
}

namespace {
void FaceCamera(tagOsoWork* w) {
  const _D3DVECTOR3 d{evwork_camera.eye[0] - w->pos.x, evwork_camera.eye[1] - w->pos.y,
                      evwork_camera.eye[2] - w->pos.z};
  _D3DVECTOR3 a;
  VectorToAngleYXZ(&a, &d);
  PlaceYXZ(w->pos, a.x, a.y, 0.0f, &w->world);
}
}  // namespace

void OsoBillboard_Ctrl(void* work) {
  tagOsoWork* w = Head(work);
  if (!w || !(w->flags & OSO_FLAG_VISIBLE)) return;
  FaceCamera(w);
}

// ---------------------------------------------------------------------------------------------
// 3. The moon, the wing and the dove
// ---------------------------------------------------------------------------------------------

namespace {
const _D3DVECTOR3 vofs_moon{1074.0f, 493.0f, 543.0f};
constexpr float kMoonFadeStep = 0.033333335f;
constexpr int32_t kMoonStage = 28;
constexpr uint32_t kMoonScene = 64;
}  // namespace

void OsoFlorMoon_Init(void*) {
  tagOsoWork* w = InitOsoEventCommon();
  ChangeDispScene(GetNowEventId(), kMoonScene);
  if (!w) return;
  auto* m = reinterpret_cast<tagOsoMoonWork*>(w);
  m->fade = 0;
  m->alpha = 0.0f;
}

void OsoFlorMoon_Ctrl(void* work) {
  auto* m = static_cast<tagOsoMoonWork*>(work);
  if (!m) return;
  const tagEVWORK_CAR& car = evwork_car[0];
  const _D3DVECTOR3 at{car.pos[0], car.pos[1], car.pos[2]};
  _D3DVECTOR3 local;
  mxPushLoadMatrix(GetStageDispMatrix());
  mxCalcInvertPoint(&local, &at);
  local = {local.x + vofs_moon.x, local.y + vofs_moon.y, local.z + vofs_moon.z};
  mxCalcPoint(&m->head.pos, &local);
  mxPopMatrix();
  FaceCamera(&m->head);
  m->head.flags |= OSO_FLAG_VISIBLE;
  m->fade = car.place.road == 0 && GetStageUniqueNum(TAG_stage_name(car.place.stage)) == kMoonStage ? 1 : 0;
  if (m->fade) m->alpha = std::min(m->alpha + kMoonFadeStep, 1.0f);
}

void OsoFlorMoon_Disp(void* work) {
  const auto* m = static_cast<const tagOsoMoonWork*>(work);
  Light* light = GetLightWorkAddress(2, 0, 0);
  if (!m || !light) return;
  float diffuse[4], ambient[4];
  std::memcpy(diffuse, light->diffuse, sizeof diffuse);
  std::memcpy(ambient, light->ambient, sizeof ambient);
  for (int i = 0; i < 3; ++i) {
    light->diffuse[i] = 0.0f;
    light->ambient[i] = 0.18f;
  }
  vsResetLight();
  vsSetLight(light);
  mxPushLoadMatrix(&m->head.world);
  PushDetailCulling();
  SetDetailCulling(8);
  DrawObjectAlpha_Internal(m->head.model, m->alpha, nullptr, -1);
  PopDetailCulling();
  mxPopMatrix();
  std::memcpy(light->diffuse, diffuse, sizeof diffuse);
  std::memcpy(light->ambient, ambient, sizeof ambient);
}

namespace {

// The wing's frame: the display matrix of its slot, the kept place, and optionally the spin.
void PlaceWing(tagOsoWingWork* g, bool spin) {
  mxPushLoadMatrix(SlotDisplayMatrix(g->head.slot));
  if (spin) mxScale(1.0f, GetStageDispScale(), 1.0f);
  mxTranslateV(&g->pos);
  mxRotateZYX(g->ang.x, g->ang.y, g->ang.z);
  if (spin) mxRotateZ(g->head.ang.z);
  mxGetMatrix(&g->head.world);
  mxPopMatrix();
  g->head.pos = {g->head.world._41, g->head.world._42, g->head.world._43};
}

}  // namespace

void OsoWing_Init(void*) {
  tagOsoWork* w = InitOsoEventCommon();
  if (!w) return;
  auto* g = reinterpret_cast<tagOsoWingWork*>(w);
  g->pos = w->pos;
  g->ang = w->ang;
  // One turn lasts 6.01 to 7.99 seconds, set by where the wing stands.
  const int32_t r = Float2Long(g->pos.z * g->pos.x) % 100;
  g->spin = kPrj2Pi / ((float(r) * 0.01f + 7.0f) * 60.0f);
  g->event = GetNowEventId();
  PlaceWing(g, false);
}

void OsoWing_Ctrl(void* work) {
  auto* g = static_cast<tagOsoWingWork*>(work);
  if (!g) return;
  g->head.ang.z += g->spin;
  PlaceWing(g, true);
}

namespace {
constexpr float kDoveReach = 20.0f;
constexpr float kDoveTakeOffPitch = 0.7853982f;
constexpr float kDoveSpeed = -0.13842747f;
constexpr int32_t kDoveCars = 5;  // the player's car and the next four
}  // namespace

void OsoDove_Init(void*) {
  tagOsoWork* w = InitOsoEventCommon();
  if (w) PlaceYXZ(w->pos, w->ang.x, w->ang.y, w->ang.z, &w->world);
}

void OsoDove_Wait(void* work) {
  auto* d = static_cast<tagOsoDoveWork*>(work);
  if (!d) return;
  for (int32_t k = 0; k < kDoveCars; ++k) {
    if (CheckEventOpen(EV_CAR01 + k) != 2) continue;
    const tagEVWORK_CAR& car = evwork_car[k];
    if (!(car.flags & 0x21)) continue;
    const float dx = car.pos[0] - d->head.pos.x, dy = car.pos[1] - d->head.pos.y, dz = car.pos[2] - d->head.pos.z;
    if (dx * dx + dy * dy + dz * dz > kDoveReach * kDoveReach) continue;
    d->head.ang.x = kDoveTakeOffPitch;
    const _D3DVECTOR3 v{0.0f, 0.0f, kDoveSpeed};
    mxPushUnitMatrix();
    mxRotateY(d->head.ang.y);
    mxRotateX(d->head.ang.x);
    mxRotateZ(d->head.ang.z);
    mxCalcVector(&d->velocity, &v);
    mxPopMatrix();
    ChangeNowEventCtrlFunc(OsoDove_Fly);
    return;
  }
}

// The dove stands where it took off.
void OsoDove_Fly(void*) {}

// ---------------------------------------------------------------------------------------------
// 4. Dynamic objects
// ---------------------------------------------------------------------------------------------

namespace {

constexpr float kMotionStep = 0.016611295f;  // 1 / 60.2 s

// The motion of a dynamic object; null without dynamics data or past the motion list.
const OsoDynMotion* Motion(const tagOsoDynamicsWork* w) {
  const OsoDynMotion* list = GetOsoDymanicsTopAddress(int32_t(w->head.slot));
  if (!list || w->motion >= uint32_t(GetOsoDynamicsMotionCount(int32_t(w->head.slot)))) return nullptr;
  return &list[w->motion];
}

}  // namespace

void OsoDynamics_InitSub(tagOsoDynamicsWork* w) {
  if (!w) return;
  w->time = 0.0f;
  w->stopped = 0;
  const OsoDynMotion* m = Motion(w);
  w->length = m ? m->length : 0.0f;
  w->running = 1;
  w->own_base = 0;
  w->loop = 1;
  mxGetUnitMatrix(&w->base);
}

void OsoDynamics_Init(void*) {
  OsoDynamics_InitSub(reinterpret_cast<tagOsoDynamicsWork*>(InitOsoEventCommon()));
}

void OsoDynamics_Ctrl(void* work) {
  auto* w = static_cast<tagOsoDynamicsWork*>(work);
  if (!w || w->stopped || !w->running) return;
  const OsoDynMotion* m = Motion(w);
  // Without its motion the object stands where its record (or its opener) put it.
  if (!m || m->curves.IsNull()) return;
  CalcPositionAndAngleFromFcSpline(m->curves->track, std::max(w->time, 0.0f), &w->head.pos, &w->head.ang);
  w->time += kMotionStep;
  if (w->length < w->time) w->time = w->loop ? 0.0f : w->length;
  mxPushLoadMatrix(w->own_base ? &w->base : SlotDisplayMatrix(w->head.slot));
  mxTranslateV(&w->head.pos);
  mxRotateZYX(w->head.ang.x, w->head.ang.y, w->head.ang.z);
  mxGetMatrix(&w->head.world);
  mxPopMatrix();
  w->head.pos = {w->head.world._41, w->head.world._42, w->head.world._43};
}

void OsoDynamics_Disp(void* work) {
  const auto* w = static_cast<const tagOsoDynamicsWork*>(work);
  if (!w || !Shown(&w->head)) return;
  DrawModel(&w->head, int32_t(w->draw_flag));
}

// ---------------------------------------------------------------------------------------------
// 5. Physics props: data, start, the frame steps
// ---------------------------------------------------------------------------------------------

const tagPhysicsData phydata_pylon{3.0f, {4.0f, 6.0f, 4.0f}, 0.1f, 0.8f};
const tagPhysicsData phydata_board{3.5f, {2.0f, 2.0f, 1.0f}, 0.1f, 0.8f};
const tagPhysicsData phydata_flag{2.0f, {4.0f, 1000.0f, 4.0f}, 0.1f, 0.8f};

const tagPhysicsColi phycoli_pylon{
    5, {{0, 2, 0}, {-0.7f, -0.6f, -0.7f}, {-0.7f, -0.6f, 0.7f}, {0.7f, -0.6f, 0.7f}, {0.7f, -0.6f, -0.7f}}};
const tagPhysicsColi phycoli_board{8,
                                   {{-0.35f, -0.45f, -0.03f}, {0.35f, -0.45f, -0.03f}, {0.35f, -0.45f, 0.03f},
                                    {-0.35f, -0.45f, 0.03f}, {-0.35f, 0.45f, -0.03f}, {0.35f, 0.45f, -0.03f},
                                    {0.35f, 0.45f, 0.03f}, {-0.35f, 0.45f, 0.03f}}};
const tagPhysicsColi phycoli_flag{8,
                                  {{-0.48f, 0.0f, -0.32f}, {0.48f, 0.0f, -0.32f}, {0.48f, 0.0f, 0.32f},
                                   {-0.48f, 0.0f, 0.32f}, {-0.48f, 4.4f, -0.32f}, {0.48f, 4.4f, -0.32f},
                                   {0.48f, 4.4f, 0.32f}, {-0.48f, 4.4f, 0.32f}}};

namespace {
constexpr tagPhysicsScale kPushLight{{0.7f, 0.7f, 0.7f}, 0.1f, 1.0f};
constexpr tagPhysicsScale kPushTall{{0.48f, 1.5f, 0.48f}, 0.1f, 2.0f};
constexpr tagPhysicsScale kPushBall{{2.0f, 2.0f, 2.0f}, 0.1f, 7.0f};
constexpr tagPhysicsScale kPushNone{{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f};
}  // namespace

const tagPhysicsScale phy_scl_tbl[kOsoInfos] = {
    kPushLight, kPushLight, kPushLight, kPushLight, kPushLight, kPushLight, kPushLight, kPushLight,
    kPushLight, kPushLight, kPushLight, kPushLight, kPushLight, kPushTall,  kPushLight, kPushLight,
    kPushLight, kPushBall,  kPushLight, kPushLight, kPushLight, kPushLight, kPushLight, kPushTall,
    kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,
    kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,
    kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,
    kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,  kPushNone,
    kPushNone,  kPushNone,  kPushNone,  kPushNone,
};

namespace {

constexpr float kGravity = 9.80665f;
constexpr int32_t kPropLife = 900;
constexpr float kPropBlink = 60.2f;

const tagPhysicsScale& ScaleRow(const tagOsoWork& w) { return phy_scl_tbl[w.info < uint32_t(kOsoInfos) ? w.info : 0]; }

void FromBody(tagOsoPhysicsWork* w) {
  w->head.pos = {w->body.matrix._41, w->body.matrix._42, w->body.matrix._43};
  w->head.world = w->body.matrix;
}

}  // namespace

void InitRigidData(tagOsoPhysicsWork* w, const tagPhysicsData* data, const tagPhysicsColi* points, float lift) {
  RIGID_BODY& b = w->body;
  InitRigidBody(&b);
  b.active = 0;
  _D3DVECTOR3 pos = w->head.pos;
  if (pos.y == 0.0f || pos.y == 1000.0f) {
    int32_t poly = -1;
    GetYPositionProg(kYPosPlane, &pos, &poly, nullptr, nullptr);
  }
  pos.y += lift;
  PlaceYXZ(pos, w->head.ang.x, w->head.ang.y, w->head.ang.z, &b.matrix);
  b.mass = data->mass;
  b.inv_mass = 1.0f / data->mass;
  b.inertia = {data->inertia[0], data->inertia[1], data->inertia[2]};
  b.inv_inertia = {1.0f / data->inertia[0], 1.0f / data->inertia[1], 1.0f / data->inertia[2]};
  b.restitution = data->restitution;
  b.friction = data->friction;
  if (w->head.info == 14 || w->head.info == 22) b.cg.y = -2.2f;
  w->points.count = points->count;
  for (int i = 0; i < points->count; ++i) w->points.pos[i] = points->points[i];
}

void OsoPhysics_InitSub(tagOsoPhysicsWork* w) {
  if (!w) return;
  const uint32_t model = w->head.model;
  const tagPhysicsData* data = &phydata_pylon;
  const tagPhysicsColi* points = &phycoli_pylon;
  float lift = 0.3f;
  w->sound = 0x10005;
  w->head.shadow = -1;
  if (model == Model(0, 0)) {
    data = &phydata_board;
    points = &phycoli_board;
    w->sound = 0x10001;
    lift = 0.45f;
  } else if (model == Model(87, 26) || model == Model(87, 28) || model == Model(87, 31) || model == Model(87, 32)) {
    w->sound = 0x10044;
    w->head.shadow = int32_t(model);
  } else if (model == Model(87, 34) || model == Model(87, 35)) {
    data = &phydata_flag;
    points = &phycoli_flag;
    w->sound = 0x10044;
    w->head.shadow = int32_t(model);
    lift = 0.0f;
  }
  w->hit = 0;
  w->hit_car = -1;
  w->lifetime = 1;
  w->frames = 0;
  w->head.scale = 1.0f;
  InitRigidData(w, data, points, lift);
}

void OsoPhysics_Init(void*) {
  OsoPhysics_InitSub(reinterpret_cast<tagOsoPhysicsWork*>(InitOsoEventCommon()));
}

void OsoWaitPhysics(void* work) {
  auto* w = static_cast<tagOsoPhysicsWork*>(work);
  // A quest prop's work is zeroed until the manager fills it: not visible.
  if (!w || !(w->head.flags & OSO_FLAG_VISIBLE) || !GetForceFromCar(w)) return;
  w->hit = 1;
  ChangeNowEventCtrlFunc(ExecPhysics);
  CalcPhysics(w);
  FromBody(w);
  ++w->frames;
}

void ExecPhysics(void* work) {
  auto* w = static_cast<tagOsoPhysicsWork*>(work);
  if (!w) return;
  w->hit = 0;
  w->hit_car = -1;
  mxPushMatrix();
  GetForceFromCar(w);
  ++w->frames;
  if (w->body.active) CalcPhysics(w);
  if (w->lifetime) {
    const int32_t remaining = kPropLife - w->frames;
    if (remaining <= 0) {
      EventClose(GetNowEventId());
    } else if (float(remaining) <= kPropBlink) {
      w->head.flags = (w->head.flags & ~OSO_FLAG_HIDDEN) | ((uint32_t(remaining) & 1u) ? OSO_FLAG_HIDDEN : 0u);
    }
  }
  mxPopMatrix();
  FromBody(w);
}

void OsoPhysics_Shadow(void* work) {
  const tagOsoWork* w = Head(work);
  if (!w || !Shown(w) || w->shadow < 0) return;
  mxPushLoadMatrix(&w->world);
  DrawObject_Internal(uint32_t(w->shadow), 1, nullptr, nullptr, -1, 0);
  mxPopMatrix();
}

// ---------------------------------------------------------------------------------------------
// 6. Physics props: the push of a car, one step, the ground below a point
// ---------------------------------------------------------------------------------------------

namespace {

constexpr float limit = 500.0f;
constexpr float LIMIT = 0.75f;
constexpr float POWER = 13000.0f;
constexpr float POWER_SCL = 0.6f;
constexpr float kUnitsToKmhFactor = 0.004614249f;
constexpr uint32_t kWallKinds = 1u << 5 | 1u << 6 | 1u << 14 | 1u << 16 | 1u << 17 | 1u << 18 | 1u << 19 | 1u << 24;

bool PlayerOnly(uint32_t model) {
  static const uint32_t kModels[] = {Model(87, 29), Model(87, 31), Model(87, 32), Model(87, 34),
                                     Model(87, 35), Model(87, 36), Model(87, 40), Model(87, 46)};
  return std::find(std::begin(kModels), std::end(kModels), model) != std::end(kModels);
}

_D3DVECTOR3 Unit(const _D3DVECTOR3& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(l > kPrjEps)) return {0.0f, 0.0f, 0.0f};
  return {v.x / l, v.y / l, v.z / l};
}

float Length(const _D3DVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The car's box frame: its display matrix turned about the box centre, the half extents in x and
// z. False when the car has no collision box.
bool CarBox(const tagEVWORK_CAR& car, _D3DMATRIX* frame, float* hx, float* hz) {
  if (car.box_count < 1) return false;
  const COLI_SHAPE_BOX& b = car.coli_box.slot[0].shape.box;
  *hx = (b.right - b.left) * 0.5f;
  *hz = (b.front - b.back) * 0.5f;
  if (!(*hx > 0.0f) || !(*hz > 0.0f)) return false;
  // Box z runs toward the car's front, which is -z in the car's frame.
  const _D3DVECTOR3 local{(b.right + b.left) * 0.5f, 0.0f, -(b.front + b.back) * 0.5f};
  _D3DVECTOR3 centre;
  mxPushLoadMatrix(&car.disp_matrix);
  mxCalcPoint(&centre, &local);
  mxPopMatrix();
  *frame = car.disp_matrix;
  frame->_41 = centre.x;
  frame->_42 = centre.y;
  frame->_43 = centre.z;
  return true;
}

// The face of the car's box that the prop at local (lx, ly, lz) touches, in the world.
FACE_WORK CarFace(const _D3DMATRIX& frame, float lx, float ly, float lz, float hx, float hz, float sx, float sz) {
  _D3DVECTOR3 n, p;
  if (hz / hx * std::fabs(lx) > std::fabs(lz)) {
    const float s = lx < 0.0f ? -1.0f : 1.0f;
    p = {s * (hx + sx), ly, lz};
    n = {s, 0.0f, 0.0f};
  } else {
    const float s = lz < 0.0f ? -1.0f : 1.0f;
    p = {lx, ly, s * (hz + sz)};
    n = {0.0f, 0.0f, s};
  }
  const _D3DVECTOR3 q{p.x - n.x * 0.01f, p.y - n.y * 0.01f, p.z - n.z * 0.01f};
  FACE_WORK f;
  mxPushLoadMatrix(&frame);
  mxCalcVector(&f.normal, &n);
  mxCalcPoint(&f.test_pos, &p);
  mxCalcPoint(&f.push_pos, &q);
  mxPopMatrix();
  return f;
}

// The heavy ball: carried along the car's travel, pushed without turning.
void PushBall(tagOsoPhysicsWork* w, const tagEVWORK_CAR& car, const FACE_WORK& face, const _D3DVECTOR3& centre) {
  RIGID_BODY& b = w->body;
  float depth = 0.0f;
  const uint32_t mask = CheckCollision2(&b, &face, &w->points, &depth);
  const _D3DVECTOR3 m = Unit({car.pos[0] - car.old_pos[0], car.pos[1] - car.old_pos[1], car.pos[2] - car.old_pos[2]});
  b.matrix._41 += m.x * depth;
  b.matrix._42 += m.y * depth;
  b.matrix._43 += m.z * depth;
  _D3DVECTOR3 at;
  if (!GetColiPos(&b, &face.normal, &w->points, mask, &at)) at = {b.matrix._41, b.matrix._42, b.matrix._43};
  const float lift = ScaleRow(w->head).lift;
  _D3DVECTOR3 dir = Unit({b.matrix._41 - centre.x, (b.matrix._42 - centre.y) * lift, b.matrix._43 - centre.z});
  const float d = dir.x * m.x + dir.y * m.y + dir.z * m.z;
  if (d < LIMIT) utiCalcLinearVector3(&dir, &m, &dir, 0.25f / (1.0f - d));
  dir = Unit({dir.x + m.x, dir.y + m.y, dir.z + m.z});
  const _D3DVECTOR3 u{car.move[0] - b.vel.x * kUnitsToKmhFactor, car.move[1] - b.vel.y * kUnitsToKmhFactor,
                      car.move[2] - b.vel.z * kUnitsToKmhFactor};
  const bool still = std::fabs(b.vel.x) < kPrjEps && std::fabs(b.vel.y) < kPrjEps && std::fabs(b.vel.z) < kPrjEps;
  const float power = Length(u) * POWER * (still ? 1.0f : POWER_SCL);
  const _D3DVECTOR3 force{dir.x * power, dir.y * power, dir.z * power};
  const _D3DVECTOR3 none{0.0f, 0.0f, 0.0f};
  SetForceSI2(&b, &force, &none, &at);
}

// Every other prop: pushed out of the face with its contact force, then shoved away from the car.
void PushProp(tagOsoPhysicsWork* w, const tagEVWORK_CAR& car, const FACE_WORK& face, const _D3DVECTOR3& centre) {
  RIGID_BODY& b = w->body;
  float depth = 0.0f;
  const uint32_t mask = PushOutpos(&b, &face, &w->points, &depth);
  _D3DVECTOR3 at;
  if (GetColiPos(&b, &face.normal, &w->points, mask, &at)) {
    _D3DVECTOR3 f;
    GetColiForce(&b, &face.normal, &at, &f);
    SetForceSI(&b, &f, &at);
  } else {
    // No point lies against the face: the shove acts at the body's own position.
    at = {b.matrix._41, b.matrix._42, b.matrix._43};
  }
  const float lift = ScaleRow(w->head).lift;
  const _D3DVECTOR3 dir = Unit({b.matrix._41 - centre.x, (b.matrix._42 - centre.y) * lift, b.matrix._43 - centre.z});
  const float power = car.speed * POWER;
  const _D3DVECTOR3 force{dir.x * power, dir.y * power, dir.z * power};
  SetForceSI(&b, &force, &at);
}

}  // namespace

int32_t GetForceFromCar(tagOsoPhysicsWork* w) {
  if (!w) return 0;
  const tagPhysicsScale& row = ScaleRow(w->head);
  const int32_t last = PlayerOnly(w->head.model) ? EV_CAR01 : EV_CAR24;
  int32_t pushed = 0;
  for (int32_t ev = EV_CAR01; ev <= last; ++ev) {
    if (CheckEventOpen(ev) != 2) continue;
    const tagEVWORK_CAR& car = evwork_car[ev - EV_CAR01];
    _D3DMATRIX frame;
    float hx, hz;
    if (!CarBox(car, &frame, &hx, &hz)) continue;
    const _D3DVECTOR3 c{frame._41, frame._42, frame._43};
    const _D3DVECTOR3 at{w->body.matrix._41, w->body.matrix._42, w->body.matrix._43};
    const float dx = at.x - c.x, dy = at.y - c.y, dz = at.z - c.z;
    if (!(dx * dx + dy * dy + dz * dz <= 9.0f)) continue;
    _D3DVECTOR3 l;
    mxPushLoadMatrix(&frame);
    mxCalcInvertPoint(&l, &at);
    mxPopMatrix();
    if (!(std::fabs(l.z) <= hz + row.half[2] && std::fabs(l.x) <= hx + row.half[0])) continue;
    const FACE_WORK face = CarFace(frame, l.x, l.y, l.z, hx, hz, row.half[0], row.half[2]);
    w->body.active = 1;
    if (GetCurrentMode() == MODE_GAME && (car.flags & 3) == 1) SetSndQueue(w->sound);
    if (w->head.info == 17) PushBall(w, car, face, c);
    else PushProp(w, car, face, c);
    pushed = 1;
    w->hit_car = ev;
  }
  return pushed;
}

void CalcPhysics(tagOsoPhysicsWork* w) {
  if (!w) return;
  RIGID_BODY& b = w->body;
  const tagPhysicsScale& row = ScaleRow(w->head);
  const _D3DVECTOR3 gravity{0.0f, -b.mass * kGravity * row.gravity, 0.0f};
  const _D3DVECTOR3 at{b.matrix._41, b.matrix._42, b.matrix._43};
  SetForceSI(&b, &gravity, &at);
  const int32_t n = std::clamp<int32_t>(w->points.count, 0, kColiPointMax);
  uint32_t mask = 0;
  if (n > 0) {
    const int32_t i = ((w->frames % n) + n) % n;
    _D3DVECTOR3 p;
    mxPushLoadMatrix(&b.matrix);
    mxCalcPoint(&p, &w->points.pos[i]);
    mxPopMatrix();
    FACE_WORK ground;
    if (!GetYposNormal(&p, &ground)) {
      w->frames = kPropLife;  // off the road: it closes at its next step
      return;
    }
    float depth = 0.0f;
    mask = PushOutpos(&b, &ground, &w->points, &depth);
    _D3DVECTOR3 cp;
    if (GetColiPos(&b, &ground.normal, &w->points, mask, &cp)) {
      _D3DVECTOR3 f;
      GetColiForce(&b, &ground.normal, &cp, &f);
      if (w->head.info == 13 || w->head.info == 23) f.y = std::min(f.y, limit);
      SetForceSI(&b, &f, &cp);
    }
  }
  ActionForce(&b);
  DecreaseForce(&b, mask, n);
}

void DecreaseForce(RIGID_BODY* body, uint32_t mask, int32_t count) {
  body->ang_vel = {body->ang_vel.x * 0.99f, body->ang_vel.y * 0.99f, body->ang_vel.z * 0.99f};
  body->vel = {body->vel.x * 0.998f, body->vel.y * 0.998f, body->vel.z * 0.998f};
  const int32_t n = std::clamp<int32_t>(count, 0, 32);
  const uint32_t low = n >= 32 ? mask : mask & ((1u << n) - 1u);
  int32_t touching = 0;
  for (uint32_t m = low; m; m &= m - 1) ++touching;
  const float spin = body->ang_vel.x * body->ang_vel.x + body->ang_vel.y * body->ang_vel.y +
                     body->ang_vel.z * body->ang_vel.z;
  if (touching > 2 && spin < 0.31622776f) {
    body->active = 0;
    body->vel = body->ang_vel = body->mom = body->ang_mom = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  }
}

int32_t GetYposNormal(const _D3DVECTOR3* point, FACE_WORK* face) {
  _D3DVECTOR3 p = *point;
  int32_t poly = -1;
  uint32_t kinds = 0;
  const int32_t slot = GetYPositionProg(kYPosPlane, &p, &poly, nullptr, &kinds);
  if (poly < 0) return 0;
  _D3DVECTOR3 c[4];
  CopColiPoint(poly, slot, &c[0], &c[1], &c[2], &c[3]);
  if (kinds & kWallKinds) {
    CalcColiWallFace(point->x, point->z, &c[1], &c[0], &c[3], &c[2], face);
    return 1;
  }
  mxUnitNormalVectorCW(&face->normal, &c[0], &c[1], &c[2]);
  face->test_pos = p;
  face->push_pos = {p.x, p.y - 0.01f, p.z};
  return 1;
}
