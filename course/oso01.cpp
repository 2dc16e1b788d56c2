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
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "car/physics.h"
#include "chara/zr4m.h"
#include "core/event.h"
#include "core/game_main.h"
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
#include "race/race.h"
#include "sprite/sprani.h"
#include "traffic/traffic.h"
#include "sound/sound.h"

namespace {

// Packs the set into the upper 16 bits and the object into the lower 16, the form in which
// tagOsoWork::model is compared and drawn. Model(87, 29) gives 0x57001D, and Model(0, 0) is plain
// 0, the value a zeroed work also holds.
constexpr uint32_t Model(uint32_t set, uint32_t object) { return set << 16 | object; }

tagOsoWork* Head(void* work) { return static_cast<tagOsoWork*>(work); }

// Two separate bits, because OsoManage rewrites VISIBLE every frame: a blink kept in that bit
// would be lost, so the behaviours blink through HIDDEN and both must agree here.
bool Shown(const tagOsoWork* w) { return (w->flags & OSO_FLAG_VISIBLE) && !(w->flags & OSO_FLAG_HIDDEN); }

// world := unit, translate to pos, rotate Y, X, Z.
void PlaceYXZ(const _D3DVECTOR3& pos, float x, float y, float z, _D3DMATRIX* out) {
  // Working on a pushed matrix leaves the caller's current matrix as it was. The translation comes
  // before the turns so that pos stays the object's origin in the world whatever the angles are.
  mxPushUnitMatrix();
  mxTranslateV(&pos);
  mxRotateY(y);
  mxRotateX(x);
  mxRotateZ(z);
  mxGetMatrix(out);
  mxPopMatrix();
}

// Slot 0, the course table, lives in the stage's frame; any other slot value, so both the branch
// and the rendition slot, takes the branch's frame.
_D3DMATRIX* SlotDisplayMatrix(uint32_t slot) { return slot == 0 ? GetStageDispMatrix() : GetBranchDispMatrix(); }

// Shared by the plain and the dynamic objects. Matrix and detail culling are both pushed and
// popped, so the next draw finds the state it had before; one model is drawn at culling level 9,
// the others at 8.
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
  // A failed allocation leaves the event without a work, which is why the control and draw
  // functions test for null. Zeroing matters too: with VISIBLE clear, functions such as
  // OsoTest_Ctrl and OsoWaitPhysics do nothing until the work has been filled.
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
  // Info 56 is exempt from both flags, so it is drawn even while the manager finds it out of view
  // or a behaviour hides it.
  if (w->info != kOsoInfoAlwaysDrawn && !Shown(w)) return;
  DrawModel(w, 0);
}

void OsoCommonFunc_Dest(void*) { FreeNowEventWork(); }

// These three starts allocate without placing anything. Each size has to cover the struct its
// behaviour casts the work to: 144 bytes for plain objects, 224 for dynamic ones, 1040 for props.
void OsoHAMCommonFunc_Init(void*) { MallocZeroed(kOsoCommonWorkSize); }
void OsoHAMDynamics_Init(void*) { MallocZeroed(sizeof(tagOsoDynamicsWork)); }
void OsoHAMPhysics_Init(void*) { MallocZeroed(kOsoPhysicsWorkSize); }

// ---------------------------------------------------------------------------------------------
// 2. Placed objects and billboards
// ---------------------------------------------------------------------------------------------

void OsoTest_Ctrl(void* work) {
  tagOsoWork* w = Head(work);
  // While the object is out of view its matrix is left as last built; it is rebuilt from pos and
  // ang in the first frame that finds it visible again.
  if (!w || !(w->flags & OSO_FLAG_VISIBLE)) return;
  PlaceYXZ(w->pos, w->ang.x, w->ang.y, w->ang.z, &w->world);
}

namespace {
// Turns the vector from the object to the camera's eye into yaw and pitch in the same Y, X, Z
// order that PlaceYXZ applies. Roll is fixed at 0, so the picture does not lean, and the angles
// stored in the work are neither used nor changed.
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
// An offset in the stage's own frame, not in the world: OsoFlorMoon_Ctrl adds it after taking the
// car's position into that frame.
const _D3DVECTOR3 vofs_moon{1074.0f, 493.0f, 543.0f};
// One thirtieth a frame, so the moon goes from unseen to full in about 30 frames, half a second at
// 60 frames a second.
constexpr float kMoonFadeStep = 0.033333335f;
constexpr int32_t kMoonStage = 28;
constexpr uint32_t kMoonScene = 64;
}  // namespace

void OsoFlorMoon_Init(void*) {
  tagOsoWork* w = InitOsoEventCommon();
  // Done before the null test, so the event changes its display scene even when no work could be
  // allocated.
  ChangeDispScene(GetNowEventId(), kMoonScene);
  if (!w) return;
  auto* m = reinterpret_cast<tagOsoMoonWork*>(w);
  m->fade = 0;
  m->alpha = 0.0f;
}

// Keeps the moon at a fixed offset from the player's car, so driving toward it never brings it
// closer. The car's position is taken into the stage's frame, shifted there and taken back to the
// world, which lets the offset turn with the stage.
void OsoFlorMoon_Ctrl(void* work) {
  auto* m = static_cast<tagOsoMoonWork*>(work);
  if (!m) return;
  const tagEVWORK_CAR& car = evwork_car[0];
  const _D3DVECTOR3 at{car.pos[0], car.pos[1], car.pos[2]};
  _D3DVECTOR3 local;
  mxPushLoadMatrix(GetStageDispMatrix());
  mxCalcInvertPoint(&local, &at);
  // With the car at local (100, 10, -50) the moon stands at local (1174, 503, 493).
  local = {local.x + vofs_moon.x, local.y + vofs_moon.y, local.z + vofs_moon.z};
  mxCalcPoint(&m->head.pos, &local);
  mxPopMatrix();
  // Has to follow the new position, since the facing angles are measured from head.pos.
  FaceCamera(&m->head);
  m->head.flags |= OSO_FLAG_VISIBLE;
  m->fade = car.place.road == 0 && GetStageUniqueNum(TAG_stage_name(car.place.stage)) == kMoonStage ? 1 : 0;
  // Alpha only rises. When the car leaves road 0 or the stage, fade drops to 0 and alpha holds its
  // value, so coming back continues from there instead of starting again at 0.
  if (m->fade) m->alpha = std::min(m->alpha + kMoonFadeStep, 1.0f);
}

void OsoFlorMoon_Disp(void* work) {
  const auto* m = static_cast<const tagOsoMoonWork*>(work);
  Light* light = GetLightWorkAddress(2, 0, 0);
  if (!m || !light) return;
  float diffuse[4], ambient[4];
  // The light work is shared, so its colours are saved, replaced for this one model and copied
  // back after the draw. Only the first three components are replaced; the fourth keeps its value.
  std::memcpy(diffuse, light->diffuse, sizeof diffuse);
  std::memcpy(ambient, light->ambient, sizeof ambient);
  for (int i = 0; i < 3; ++i) {
    // With no diffuse light, the brightness does not depend on which way the model faces; an even
    // ambient of 0.18 is all this light adds.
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
  // The kept place g->pos and g->ang is relative to the slot's display matrix, so the world matrix
  // is built from that frame each time and follows it if it changes.
  mxPushLoadMatrix(SlotDisplayMatrix(g->head.slot));
  if (spin) mxScale(1.0f, GetStageDispScale(), 1.0f);
  mxTranslateV(&g->pos);
  mxRotateZYX(g->ang.x, g->ang.y, g->ang.z);
  // The running angle comes last, so the wing spins about its own z axis after it has been set up
  // in its resting pose.
  if (spin) mxRotateZ(g->head.ang.z);
  mxGetMatrix(&g->head.world);
  mxPopMatrix();
  // head.pos now holds a world position. That is why the local place is kept separately in g->pos:
  // feeding head.pos back in would apply the display matrix a second time next frame.
  g->head.pos = {g->head.world._41, g->head.world._42, g->head.world._43};
}

}  // namespace

void OsoWing_Init(void*) {
  tagOsoWork* w = InitOsoEventCommon();
  if (!w) return;
  auto* g = reinterpret_cast<tagOsoWingWork*>(w);
  // Must be copied before PlaceWing runs, because that call overwrites head.pos with the world
  // position.
  g->pos = w->pos;
  g->ang = w->ang;
  // One turn lasts 6.01 to 7.99 seconds, set by where the wing stands.
  const int32_t r = Float2Long(g->pos.z * g->pos.x) % 100;
  // The remainder keeps its sign, so r runs from -99 to 99. With r = 50 a turn takes 7.5 seconds,
  // which is 450 frames or about 0.01396 radians a frame; the spread keeps wings at different
  // places from turning in step.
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
// A quarter of pi, a pitch of 45 degrees.
constexpr float kDoveTakeOffPitch = 0.7853982f;
constexpr float kDoveSpeed = -0.13842747f;
constexpr int32_t kDoveCars = 5;  // the player's car and the next four
}  // namespace

void OsoDove_Init(void*) {
  tagOsoWork* w = InitOsoEventCommon();
  // The world matrix is built once, here; neither OsoDove_Wait nor OsoDove_Fly builds it again.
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
    // Compared as squares, 400 against the sum, so no root is needed. The first car within reach
    // ends the search and the later ones are not looked at.
    if (dx * dx + dy * dy + dz * dz > kDoveReach * kDoveReach) continue;
    d->head.ang.x = kDoveTakeOffPitch;
    const _D3DVECTOR3 v{0.0f, 0.0f, kDoveSpeed};
    mxPushUnitMatrix();
    mxRotateY(d->head.ang.y);
    mxRotateX(d->head.ang.x);
    mxRotateZ(d->head.ang.z);
    mxCalcVector(&d->velocity, &v);
    mxPopMatrix();
    // From the next frame the event runs OsoDove_Fly, so the take-off happens once however many
    // cars pass later.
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
  // The motion number can come straight from a table record's parameter, so it is checked against
  // the list's count before it is used as an index.
  if (!list || w->motion >= uint32_t(GetOsoDynamicsMotionCount(int32_t(w->head.slot)))) return nullptr;
  return &list[w->motion];
}

}  // namespace

// Takes null so that OsoDynamics_Init can pass on a failed allocation unchecked. The slot and the
// motion number must already be in the work, because the length is read from that motion here.
void OsoDynamics_InitSub(tagOsoDynamicsWork* w) {
  if (!w) return;
  w->time = 0.0f;
  w->stopped = 0;
  const OsoDynMotion* m = Motion(w);
  w->length = m ? m->length : 0.0f;
  w->running = 1;
  // The unit matrix stored in base has no effect until own_base is set; until then the slot's
  // display matrix is the parent.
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
  // The curves are sampled before the time moves on, so the first frame shows the pose at time 0.
  // The lower bound keeps a negative time from being looked up.
  CalcPositionAndAngleFromFcSpline(m->curves->track, std::max(w->time, 0.0f), &w->head.pos, &w->head.ang);
  w->time += kMotionStep;
  // A loop restarts at exactly 0 and drops the overshoot. With a length of 0.05 the sampled times
  // are 0, 0.0166, 0.0332 and 0.0498, then 0 again. Without the loop the time stays at the length
  // and the last pose is held.
  if (w->length < w->time) w->time = w->loop ? 0.0f : w->length;
  mxPushLoadMatrix(w->own_base ? &w->base : SlotDisplayMatrix(w->head.slot));
  mxTranslateV(&w->head.pos);
  mxRotateZYX(w->head.ang.x, w->head.ang.y, w->head.ang.z);
  mxGetMatrix(&w->head.world);
  mxPopMatrix();
  // The sampled position was relative to the parent frame; it is replaced by the world position.
  // This does not build up, since the next frame's sample overwrites it first.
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
// The 1000 for y becomes an inverse inertia of 0.001, against 0.25 for x and z, so the prop can
// fall over but hardly turns about its upright axis.
const tagPhysicsData phydata_flag{2.0f, {4.0f, 1000.0f, 4.0f}, 0.1f, 0.8f};

// The count comes first and the points are in the body's frame: a tip at y 2 and four base corners
// at -0.6. These points, not the drawn model, are what meets the ground and the cars' faces.
const tagPhysicsColi phycoli_pylon{
    5, {{0, 2, 0}, {-0.7f, -0.6f, -0.7f}, {-0.7f, -0.6f, 0.7f}, {0.7f, -0.6f, 0.7f}, {0.7f, -0.6f, -0.7f}}};
// The lowest corners lie at y -0.45, matching the lift of 0.45 given with this set in
// OsoPhysics_InitSub, so an upright board starts with its lower edge at ground height.
const tagPhysicsColi phycoli_board{8,
                                   {{-0.35f, -0.45f, -0.03f}, {0.35f, -0.45f, -0.03f}, {0.35f, -0.45f, 0.03f},
                                    {-0.35f, -0.45f, 0.03f}, {-0.35f, 0.45f, -0.03f}, {0.35f, 0.45f, -0.03f},
                                    {0.35f, 0.45f, 0.03f}, {-0.35f, 0.45f, 0.03f}}};
// Unlike the board, this set has its base at y 0, which goes with the lift of 0 chosen for it.
const tagPhysicsColi phycoli_flag{8,
                                  {{-0.48f, 0.0f, -0.32f}, {0.48f, 0.0f, -0.32f}, {0.48f, 0.0f, 0.32f},
                                   {-0.48f, 0.0f, 0.32f}, {-0.48f, 4.4f, -0.32f}, {0.48f, 4.4f, -0.32f},
                                   {0.48f, 4.4f, 0.32f}, {-0.48f, 4.4f, 0.32f}}};

namespace {
// The x and z half sizes widen the car's box in the touch test, so a prop is hit by its extent and
// not just its origin. The lift of 0.1 keeps a tenth of the height difference in the push
// direction, so shoves stay mostly level.
constexpr tagPhysicsScale kPushLight{{0.7f, 0.7f, 0.7f}, 0.1f, 1.0f};
constexpr tagPhysicsScale kPushTall{{0.48f, 1.5f, 0.48f}, 0.1f, 2.0f};
constexpr tagPhysicsScale kPushBall{{2.0f, 2.0f, 2.0f}, 0.1f, 7.0f};
constexpr tagPhysicsScale kPushNone{{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f};
}  // namespace

// Indexed by the model-info index, so the order is the meaning: 13 and 23 are the tall rows, 17 is
// the ball, and from 24 on the rows are zero, which means no added margin, no lift and no gravity.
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
// Frames from the first push to the closing, 15 seconds at 60 frames a second.
constexpr int32_t kPropLife = 900;
constexpr float kPropBlink = 60.2f;

// An index past the table falls back to row 0, so a reference can always be returned.
const tagPhysicsScale& ScaleRow(const tagOsoWork& w) { return phy_scl_tbl[w.info < uint32_t(kOsoInfos) ? w.info : 0]; }

// The body's matrix is the master while the prop is simulated; the head's position and matrix are
// copies for drawing and the visibility test and must be refreshed after each step.
void FromBody(tagOsoPhysicsWork* w) {
  w->head.pos = {w->body.matrix._41, w->body.matrix._42, w->body.matrix._43};
  w->head.world = w->body.matrix;
}

}  // namespace

void InitRigidData(tagOsoPhysicsWork* w, const tagPhysicsData* data, const tagPhysicsColi* points, float lift) {
  RIGID_BODY& b = w->body;
  InitRigidBody(&b);
  // The prop starts asleep. GetForceFromCar sets active at the first touch, and until then no
  // gravity or ground test runs on it.
  b.active = 0;
  _D3DVECTOR3 pos = w->head.pos;
  // A height of exactly 0 or 1000 stands for "not given" and is replaced by the ground below; any
  // other height is taken as it is.
  if (pos.y == 0.0f || pos.y == 1000.0f) {
    int32_t poly = -1;
    GetYPositionProg(kYPosPlane, &pos, &poly, nullptr, nullptr);
  }
  // Applied to the local copy, so head.pos keeps the record's value here and the body's matrix
  // gets the raised one.
  pos.y += lift;
  PlaceYXZ(pos, w->head.ang.x, w->head.ang.y, w->head.ang.z, &b.matrix);
  b.mass = data->mass;
  b.inv_mass = 1.0f / data->mass;
  b.inertia = {data->inertia[0], data->inertia[1], data->inertia[2]};
  // The solver works with inverses, so mass and all three inertias in the data must not be zero.
  // For the pylon set they become 1/3 for the mass and 0.25, 0.1667 and 0.25 for the axes.
  b.inv_inertia = {1.0f / data->inertia[0], 1.0f / data->inertia[1], 1.0f / data->inertia[2]};
  b.restitution = data->restitution;
  b.friction = data->friction;
  if (w->head.info == 14 || w->head.info == 22) b.cg.y = -2.2f;
  w->points.count = points->count;
  for (int i = 0; i < points->count; ++i) w->points.pos[i] = points->points[i];
}

// Starts from the pylon's data, points, lift and sound and lets the model replace them, so an
// unlisted model behaves as a pylon without a shadow. Position, angles and info must be in the
// head already, since InitRigidData reads them.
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
  // The quests' pins (13, 23) and ball (17) stay until their quest closes them: a knocked pin
  // is set up again with the next rack, and the ball is released to vanish at the quest's end.
  const uint32_t info = w->head.info;
  w->lifetime = info == 13 || info == 17 || info == 23 ? 0 : 1;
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
  // ExecPhysics takes over from the next frame, so the first step is done here; otherwise the prop
  // would stand still in the frame of the impact.
  ChangeNowEventCtrlFunc(ExecPhysics);
  CalcPhysics(w);
  FromBody(w);
  ++w->frames;
}

void ExecPhysics(void* work) {
  auto* w = static_cast<tagOsoPhysicsWork*>(work);
  if (!w) return;
  w->hit = 0;
  // Both hit marks are cleared before the cars are tested again, so they describe this frame
  // alone; hit_car is set again if a car still touches the prop.
  w->hit_car = -1;
  mxPushMatrix();
  // Called for a sleeping prop as well, because a new touch is what sets active again after
  // DecreaseForce has put it to rest.
  GetForceFromCar(w);
  ++w->frames;
  if (w->body.active) CalcPhysics(w);
  if (w->lifetime) {
    // Counted from the first push. At frame 840, 60 remain and the blink begins: even counts show
    // the prop, odd ones hide it, and at 900 the event closes.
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
// Surface kinds, as bits, for which GetYposNormal builds the face with CalcColiWallFace instead of
// taking the plane of the polygon.
constexpr uint32_t kWallKinds = 1u << 5 | 1u << 6 | 1u << 14 | 1u << 16 | 1u << 17 | 1u << 18 | 1u << 19 | 1u << 24;

// Models in this list react to the first car alone; for the others GetForceFromCar goes through
// the whole range of car events.
bool PlayerOnly(uint32_t model) {
  static const uint32_t kModels[] = {Model(87, 29), Model(87, 31), Model(87, 32), Model(87, 34),
                                     Model(87, 35), Model(87, 36), Model(87, 40), Model(87, 46)};
  return std::find(std::begin(kModels), std::end(kModels), model) != std::end(kModels);
}

_D3DVECTOR3 Unit(const _D3DVECTOR3& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Vectors too short to have a direction give zero, so a push along them vanishes instead of
  // dividing by nearly nothing. Written as a negation, the test also catches a length that is not
  // a number.
  if (!(l > kPrjEps)) return {0.0f, 0.0f, 0.0f};
  return {v.x / l, v.y / l, v.z / l};
}

using vec::Length;

// The car's box frame: its display matrix turned about the box centre, the half extents in x and
// z. False when the car has no collision box.
bool CarBox(const tagEVWORK_CAR& car, _D3DMATRIX* frame, float* hx, float* hz) {
  if (car.box_count < 1) return false;
  // The box need not be centred on the car. With front 2.5 and back -1.5 the half length is 2 and
  // the centre lies at local z -0.5.
  const COLI_SHAPE_BOX& b = car.coli_box.slot[0].shape.box;
  *hx = (b.right - b.left) * 0.5f;
  *hz = (b.front - b.back) * 0.5f;
  // CarFace divides by hx, so a box without width or length is refused here.
  if (!(*hx > 0.0f) || !(*hz > 0.0f)) return false;
  // Box z runs toward the car's front, which is -z in the car's frame.
  const _D3DVECTOR3 local{(b.right + b.left) * 0.5f, 0.0f, -(b.front + b.back) * 0.5f};
  _D3DVECTOR3 centre;
  mxPushLoadMatrix(&car.disp_matrix);
  mxCalcPoint(&centre, &local);
  mxPopMatrix();
  *frame = car.disp_matrix;
  // Only the translation is replaced; the axes stay those of the car, so local x and z measured in
  // this frame run along the sides of the box.
  frame->_41 = centre.x;
  frame->_42 = centre.y;
  frame->_43 = centre.z;
  return true;
}

// A point touching a car's box: the box frame, its half extents and the point in that frame.
struct CarContact {
  _D3DMATRIX frame;
  float hx, hz;
  _D3DVECTOR3 local;
};

// Whether `at` touches the car's box grown by gx and gz: within 3 units of the box centre and
// inside the grown box in the box's own frame.
bool TouchesCarBox(const tagEVWORK_CAR& car, const _D3DVECTOR3& at, float gx, float gz, CarContact* c) {
  if (!CarBox(car, &c->frame, &c->hx, &c->hz)) return false;
  const float dx = at.x - c->frame._41, dy = at.y - c->frame._42, dz = at.z - c->frame._43;
  // A cheap test before the matrix work. It also limits the height: the box test below looks at x
  // and z alone, so a point far above or below the car is refused here.
  if (!(dx * dx + dy * dy + dz * dz <= 9.0f)) return false;
  mxPushLoadMatrix(&c->frame);
  mxCalcInvertPoint(&c->local, &at);
  mxPopMatrix();
  return std::fabs(c->local.z) <= c->hz + gz && std::fabs(c->local.x) <= c->hx + gx;
}

// The face of the car's box that the prop at local (lx, ly, lz) touches, in the world.
FACE_WORK CarFace(const _D3DMATRIX& frame, float lx, float ly, float lz, float hx, float hz, float sx, float sz) {
  _D3DVECTOR3 n, p;
  // Scaling by the box's proportions picks the face relative to the corners. With hx 1, hz 2.5 and
  // a prop at x 0.9, z 2.0, 2.25 beats 2.0 and the side is chosen, although z is the larger
  // number.
  if (hz / hx * std::fabs(lx) > std::fabs(lz)) {
    const float s = lx < 0.0f ? -1.0f : 1.0f;
    // The face is moved out by the prop's own half size, the same margin that the touch test added
    // to the box.
    p = {s * (hx + sx), ly, lz};
    n = {s, 0.0f, 0.0f};
  } else {
    const float s = lz < 0.0f ? -1.0f : 1.0f;
    p = {lx, ly, s * (hz + sz)};
    n = {0.0f, 0.0f, s};
  }
  // A second point 0.01 behind the face along its normal, stored as the push position beside the
  // test position on the face itself.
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
  // Zero when the car has not moved since the last frame; the ball is then not displaced by the
  // depth below.
  const _D3DVECTOR3 m = Unit({car.pos[0] - car.old_pos[0], car.pos[1] - car.old_pos[1], car.pos[2] - car.old_pos[2]});
  b.matrix._41 += m.x * depth;
  b.matrix._42 += m.y * depth;
  b.matrix._43 += m.z * depth;
  _D3DVECTOR3 at;
  if (!GetColiPos(&b, &face.normal, &w->points, mask, &at)) at = {b.matrix._41, b.matrix._42, b.matrix._43};
  const float lift = ScaleRow(w->head).lift;
  _D3DVECTOR3 dir = Unit({b.matrix._41 - centre.x, (b.matrix._42 - centre.y) * lift, b.matrix._43 - centre.z});
  const float d = dir.x * m.x + dir.y * m.y + dir.z * m.z;
  // Bends the push toward the car's travel when they differ by more than about 41 degrees (cosine
  // 0.75). The weight is 1 at d = 0.75, 0.25 at d = 0 and 0.125 at d = -1, and d below 0.75 keeps
  // the divisor above 0.25.
  if (d < LIMIT) utiCalcLinearVector3(&dir, &m, &dir, 0.25f / (1.0f - d));
  dir = Unit({dir.x + m.x, dir.y + m.y, dir.z + m.z});
  // Speed of the car relative to the ball, with the ball's velocity first brought to the unit of
  // car.move. A ball already rolling as fast as the car gets almost no push.
  const _D3DVECTOR3 u{car.move[0] - b.vel.x * kUnitsToKmhFactor, car.move[1] - b.vel.y * kUnitsToKmhFactor,
                      car.move[2] - b.vel.z * kUnitsToKmhFactor};
  const bool still = std::fabs(b.vel.x) < kPrjEps && std::fabs(b.vel.y) < kPrjEps && std::fabs(b.vel.z) < kPrjEps;
  // A resting ball takes the full power; one that already moves takes 0.6 of it, so a contact
  // lasting several frames does not add the full push each time.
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
  // From the box centre to the prop with the height scaled down: an offset of (3, 2, 4) with lift
  // 0.1 becomes (3, 0.2, 4) and gives a direction of about (0.60, 0.04, 0.80).
  const _D3DVECTOR3 dir = Unit({b.matrix._41 - centre.x, (b.matrix._42 - centre.y) * lift, b.matrix._43 - centre.z});
  // Proportional to the car's speed, so a standing car adds no shove and only the contact force
  // above acts.
  const float power = car.speed * POWER;
  const _D3DVECTOR3 force{dir.x * power, dir.y * power, dir.z * power};
  SetForceSI(&b, &force, &at);
}

}  // namespace

// Tests the cars in event order and lets every touching one push, so forces from several cars add
// up in the body, while hit_car ends as the last of them. Returns 1 when at least one touched.
int32_t GetForceFromCar(tagOsoPhysicsWork* w) {
  if (!w) return 0;
  const tagPhysicsScale& row = ScaleRow(w->head);
  const int32_t last = PlayerOnly(w->head.model) ? EV_CAR01 : EV_CAR24;
  int32_t pushed = 0;
  for (int32_t ev = EV_CAR01; ev <= last; ++ev) {
    if (CheckEventOpen(ev) != 2) continue;
    const tagEVWORK_CAR& car = evwork_car[ev - EV_CAR01];
    // Read anew for each car, because the push of an earlier car may already have moved the body.
    const _D3DVECTOR3 at{w->body.matrix._41, w->body.matrix._42, w->body.matrix._43};
    CarContact t;
    if (!TouchesCarBox(car, at, row.half[0], row.half[2], &t)) continue;
    const _D3DVECTOR3 c{t.frame._41, t.frame._42, t.frame._43};
    const FACE_WORK face = CarFace(t.frame, t.local.x, t.local.y, t.local.z, t.hx, t.hz, row.half[0], row.half[2]);
    w->body.active = 1;
    if (GetCurrentMode() == MODE_GAME && (car.flags & 3) == 1) SetSndQueue(w->sound);
    if (w->head.info == 17) PushBall(w, car, face, c);
    else PushProp(w, car, face, c);
    pushed = 1;
    w->hit_car = ev;
  }
  return pushed;
}

// One step of the simulation: gravity and ground contact are gathered as forces on the body,
// ActionForce applies them, and DecreaseForce damps the result and may put the prop to sleep.
void CalcPhysics(tagOsoPhysicsWork* w) {
  if (!w) return;
  RIGID_BODY& b = w->body;
  const tagPhysicsScale& row = ScaleRow(w->head);
  // For a mass of 3 and a gravity factor of 1 this is about -29.4; the ball's factor of 7 makes it
  // drop and settle much faster than real weight would.
  const _D3DVECTOR3 gravity{0.0f, -b.mass * kGravity * row.gravity, 0.0f};
  const _D3DVECTOR3 at{b.matrix._41, b.matrix._42, b.matrix._43};
  SetForceSI(&b, &gravity, &at);
  const int32_t n = std::clamp<int32_t>(w->points.count, 0, kColiPointMax);
  uint32_t mask = 0;
  if (n > 0) {
    // One collision point a step is used to look up the ground, in turn: with 5 points, frame 7
    // samples point 2. The face found is then used for the whole set. The second remainder keeps
    // the index in range should the count be negative.
    const int32_t i = ((w->frames % n) + n) % n;
    _D3DVECTOR3 p;
    mxPushLoadMatrix(&b.matrix);
    mxCalcPoint(&p, &w->points.pos[i]);
    mxPopMatrix();
    FACE_WORK ground;
    if (!GetYposNormal(&p, &ground)) {
      // When ExecPhysics made the call, its lifetime test follows and sees 0 frames left. Props
      // without a lifetime are not closed by this.
      w->frames = kPropLife;  // off the road: it closes at its next step
      return;
    }
    float depth = 0.0f;
    mask = PushOutpos(&b, &ground, &w->points, &depth);
    _D3DVECTOR3 cp;
    if (GetColiPos(&b, &ground.normal, &w->points, mask, &cp)) {
      _D3DVECTOR3 f;
      GetColiForce(&b, &ground.normal, &cp, &f);
      // Caps the upward contact force for infos 13 and 23, so that they are not thrown into the
      // air when they meet the ground hard.
      if (w->head.info == 13 || w->head.info == 23) f.y = std::min(f.y, limit);
      SetForceSI(&b, &f, &cp);
    }
  }
  ActionForce(&b);
  DecreaseForce(&b, mask, n);
}

void DecreaseForce(RIGID_BODY* body, uint32_t mask, int32_t count) {
  // Damping per step, not per second: over 60 steps about 55 percent of the spin and 89 percent of
  // the speed remain.
  body->ang_vel = {body->ang_vel.x * 0.99f, body->ang_vel.y * 0.99f, body->ang_vel.z * 0.99f};
  body->vel = {body->vel.x * 0.998f, body->vel.y * 0.998f, body->vel.z * 0.998f};
  const int32_t n = std::clamp<int32_t>(count, 0, 32);
  // Keeps the bits of points that exist; 5 points give the mask 0x1F. Shifting a 32-bit value by
  // 32 is undefined, hence the separate case.
  const uint32_t low = n >= 32 ? mask : mask & ((1u << n) - 1u);
  int32_t touching = 0;
  // Clearing the lowest set bit each round counts the touching points; 10110 in binary takes three
  // rounds.
  for (uint32_t m = low; m; m &= m - 1) ++touching;
  const float spin = body->ang_vel.x * body->ang_vel.x + body->ang_vel.y * body->ang_vel.y +
                     body->ang_vel.z * body->ang_vel.z;
  // Three touching points mean the prop lies on a face and not on an edge or a tip. spin is the
  // squared length of the angular velocity. Momenta are cleared together with velocities, so
  // nothing carries over when a car wakes the prop.
  if (touching > 2 && spin < 0.31622776f) {
    body->active = 0;
    body->vel = body->ang_vel = body->mom = body->ang_mom = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  }
}

// Fills the face below a point and returns 1, or returns 0 and leaves the face untouched when
// there is no polygon, which CalcPhysics treats as having left the road.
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
  // Three of the four corners give the plane's normal; the test point is the ground at the queried
  // x and z, with the push point 0.01 below it.
  mxUnitNormalVectorCW(&face->normal, &c[0], &c[1], &c[2]);
  face->test_pos = p;
  face->push_pos = {p.x, p.y - 0.01f, p.z};
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 7. Quest pickups: coins, rings, stars, bombs and nitro
// ---------------------------------------------------------------------------------------------

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
// The fly-up height is 25t - 39.2t², whose top is at 25 / 78.4 seconds, about 4 units up. A change
// to either number in FlyUp needs a new value here.
constexpr float kJumpTop = 0.31887755f;  // seconds to the top of the fly-up
constexpr uint32_t kPickupSound = 0x10046;
constexpr uint32_t kBombSound = 0x1004E;
constexpr uint32_t kPostSound = 0x10065;
constexpr uint32_t kStarFall = 0x10068;
constexpr uint32_t kStarFallReversed = 0x10069;
constexpr int32_t kQuestCoins = 15;
constexpr int32_t kQuestRings = 16;
constexpr int32_t kQuestRingsDrift = 28;
constexpr int32_t kDualWayStage = 28;
constexpr float kRingLife = 3.0f;

// Ring constants.
constexpr float VS_R = 0.3f;
constexpr float GATE_CAM_X = 0.7f;
constexpr float GATE_SCALE_SPRASH = 0.1f;
constexpr float GATE_SCALE_POS = 3.0f;
// Five points on a half circle of radius about 3 from one end of the gate over the top to the
// other, where RingSplash plays its sprites.
const _D3DVECTOR3 eff_pos_lcl[5] = {{3, 0, 0}, {2.1f, 2.1f, 0}, {0, 3, 0}, {-2.1f, 2.1f, 0}, {-3, 0, 0}};

// The list of PlayerOnly with Model(87, 30) added.
bool PlayerOnlyPickup(uint32_t model) {
  static const uint32_t kModels[] = {Model(87, 29), Model(87, 30), Model(87, 31), Model(87, 32), Model(87, 34),
                                     Model(87, 35), Model(87, 36), Model(87, 40), Model(87, 46)};
  return std::find(std::begin(kModels), std::end(kModels), model) != std::end(kModels);
}

const tagEVWORK_CAR& Player() { return evwork_car[0]; }

// A full turn is 65536 steps, so 16384 is a quarter turn and -32768 is minus half a turn.
float AngleOf(int16_t a) { return float(a) * (kPrjPi / 32768.0f); }

void Frames(uint32_t anim, int32_t* frame, int32_t* first, int32_t* last) {
  long s = 0, e = 0;
  sprani_get_frame_by_anidef(anim, &s, &e);
  *first = int32_t(s);
  *last = int32_t(e);
  *frame = int32_t(s);
}

// The screen point of a world point seen by the game camera (design units, y up), its view depth
// and the scale at that depth (0 at depth 0).
float Project(const _D3DVECTOR3& p, _D3DVECTOR3* out) {
  mxPushLoadMatrix(&evwork_camera.view);
  const float s = Calc3D2D(evwork_camera.proj_scale, &p, out);
  mxPopMatrix();
  return s;
}

// Stops one past the last frame. That value marks the end, since the callers test frame <= last:
// with last = 20 and a step of 2, both 19 and 20 go to 21.
void NextFrame(int32_t* frame, int32_t last, int32_t step) { *frame = std::min(*frame + step, last + 1); }

// world := unit, [translate lift], translate to pos, rotate Y, X, Z, scale s.
void PlacePickup(tagOsoWork* w, float lift, float s) {
  mxPushUnitMatrix();
  // The lift raises the drawn model only; pos is unchanged, so IsHitCar still tests at the
  // unlifted place.
  if (lift != 0.0f) mxTranslate(0.0f, lift, 0.0f);
  mxTranslateV(&w->pos);
  mxRotateY(w->ang.y);
  mxRotateX(w->ang.x);
  mxRotateZ(w->ang.z);
  mxScale(s, s, s);
  mxGetMatrix(&w->world);
  mxPopMatrix();
}

// world := world, translate (0, lift, 0), scale s.
void LiftWorld(tagOsoWork* w, float lift, float s) {
  mxPushLoadMatrix(&w->world);
  mxTranslate(0.0f, lift, 0.0f);
  mxScale(s, s, s);
  mxGetMatrix(&w->world);
  mxPopMatrix();
}

void StartPickup(tagOsoPickupWork* p, uint32_t sound, float radius, uint32_t anim) {
  p->hit_radius = radius;
  p->sound = sound;
  p->hit = 0;
  p->hit_car = -1;
  p->head.shadow = -1;
  p->time = 0.0f;
  p->available = 1;
  Frames(anim, &p->frame, &p->first_frame, &p->last_frame);
}

// After the hit: the pickup flies up from the player's car, spinning, and shrinks from the top
// of its jump; the sparkle plays where it is.
void FlyUp(tagOsoPickupWork* p, float shrink, float lift) {
  const tagEVWORK_CAR& car = Player();
  // The touching car is reported for the frame of the hit and cleared from the first fly-up frame
  // on.
  p->hit_car = -1;
  p->time += kFrameTime;
  const float t = p->time;
  if (t > kJumpTop) {
    // Runs down from whatever scale the hit left: a coin at 0.3 losing 0.015 a frame is gone about
    // 20 frames after the top, and available then becomes 0 to mark the end.
    p->head.scale -= shrink;
    if (p->head.scale < 0.0f) {
      p->head.scale = 0.0f;
      p->available = 0;
    }
  }
  // Measured from where the car is now, so the pickup travels with it. At t = 0.2 it is 5 - 1.568
  // = 3.432 units above the car.
  p->head.pos = {car.pos[0], 25.0f * t - 39.2f * t * t + car.pos[1], car.pos[2]};
  p->head.ang.y += 20.0f;
  PlacePickup(&p->head, lift, p->head.scale);
  _D3DVECTOR3 s;
  Project(p->head.pos, &s);
  // Project gives y upward from the centre while the sprites count it downward, hence the sign
  // change.
  sprani_play_ae_auth(kSpraniSparkle, s.x, -s.y, 5, p->frame);
  NextFrame(&p->frame, p->last_frame, 1);
}

void TakenAtCar(tagOsoPickupWork* p) {
  const tagEVWORK_CAR& car = Player();
  p->head.pos = {car.pos[0], car.pos[1], car.pos[2]};
  p->hit_pos = p->head.pos;
}

}  // namespace

int32_t IsHitCar(tagOsoPickupWork* hit) {
  if (!hit) return 0;
  const int32_t last = PlayerOnlyPickup(hit->head.model) ? EV_CAR01 : EV_CAR24;
  int32_t touched = 0;
  for (int32_t ev = EV_CAR01; ev <= last; ++ev) {
    if (CheckEventOpen(ev) != 2) continue;
    const tagEVWORK_CAR& car = evwork_car[ev - EV_CAR01];
    CarContact t;
    if (!TouchesCarBox(car, hit->head.pos, hit->hit_radius, hit->hit_radius, &t)) continue;
    if (GetCurrentMode() == MODE_GAME && (car.flags & 3) == 1) SetSndQueue(hit->sound);
    hit->hit_car = ev;
    touched = 1;
  }
  return touched;
}

// ---- coin ----

void OsoCoin_Init(void*) {
  auto* c = reinterpret_cast<tagOsoCoinWork*>(InitOsoEventCommon());
  if (!c) return;
  LiftWorld(&c->p.head, 1.0f, 1.0f);
  StartPickup(&c->p, kPickupSound, c->p.head.info == 10 ? 3.0f : 1.0f, kSpraniSparkle);
  c->effect = 0;
}

namespace {
// A coin whose fly-up is running and which has not ended yet, among the course objects.
bool CoinEffectRunning() {
  const tagOsoEventInfo& e = oso_event_info_tbl[OSO_LOAD_COURSE];
  for (int32_t ev = e.first; ev < e.first + e.count; ++ev) {
    // The course range holds objects of every behaviour, so the work's size is checked before it
    // is read as a coin; the info test below then confirms that it is one.
    if (CheckEventOpen(ev) != 2 || GetEventWorkSize(ev) < sizeof(tagOsoCoinWork)) continue;
    const auto* c = static_cast<const tagOsoCoinWork*>(GetEventWork(ev));
    if (!c) continue;
    const uint32_t info = c->p.head.info;
    if ((info == 10 || info == 34 || info == 57) && c->effect && c->p.available) return true;
  }
  return false;
}
}  // namespace

void OsoWaitCoinHit(void* work) {
  auto* c = static_cast<tagOsoCoinWork*>(work);
  if (!c) return;
  tagOsoWork& h = c->p.head;
  h.ang.y += 0.05f;
  const float lift = h.info == 57 ? 1.0f : 1.2f;
  PlacePickup(&h, lift, 1.0f);
  // IsHitCar comes last because it queues the hit sound; a coin that is out of view or already
  // used up must not reach it.
  if (!(h.flags & OSO_FLAG_VISIBLE) || !c->p.available || !IsHitCar(&c->p)) return;
  c->p.hit = 1;
  ChangeNowEventCtrlFunc(OsoCoin_Ctrl);
  h.ang = {0.0f, 0.0f, 0.0f};
  TakenAtCar(&c->p);
  h.scale = 0.3f;
  // This coin's own effect is still 0 here, so the search can find only other coins. It keeps a
  // row of coins taken in quick succession from stacking their effects.
  if (CoinEffectRunning() && OsoGetCoinEfxWait() <= 5) {
    // Another coin's effect began less than six frames ago: this one only vanishes.
    c->p.available = 0;
    h.scale = 0.0f;
    return;
  }
  OsoSetCoinEfxWait(0);
  c->effect = 1;
  PlacePickup(&h, lift, 0.3f);
}

void OsoCoin_Ctrl(void* work) {
  auto* c = static_cast<tagOsoCoinWork*>(work);
  if (!c || GetNowHeartCalcMode() != kQuestCoins) return;
  // A fresh hit gets its first step even when the coin is out of view; after that the fly-up goes
  // on only while the coin is shown and not finished.
  if (c->p.hit != 1 && !(Shown(&c->p.head) && c->p.available)) return;
  c->p.hit = 0;
  FlyUp(&c->p, 0.015f, 0.0f);
}

// ---- ring ----

void OsoRing_Init(void*) {
  auto* r = reinterpret_cast<tagOsoRingWork*>(InitOsoEventCommon());
  if (!r) return;
  r->time = 0.0f;
  r->sound = kPickupSound;
  r->hit = 0;
  r->hit_car = -1;
  r->head.shadow = -1;
  r->active = 1;
  r->spin = 0.0f;
  Frames(kSpraniSplash, &r->frame, &r->first_frame, &r->last_frame);
  r->head.scale = 1.0f;
  const _D3DVECTOR3 ends[2] = {{3.0f, 0.0f, 0.0f}, {-3.0f, 0.0f, 0.0f}};
  // The gate's ends are taken from the starting matrix and kept as x, z pairs, so the crossing
  // test does not depend on how the ring is turned or drawn later.
  mxPushLoadMatrix(&r->head.world);
  for (int i = 0; i < 2; ++i) {
    _D3DVECTOR3 p;
    mxCalcPoint(&p, &ends[i]);
    r->gate[2 * i] = p.x;
    r->gate[2 * i + 1] = p.z;
  }
  mxPopMatrix();
  const _D3DVECTOR3 at{r->head.world._41, r->head.world._42, r->head.world._43};
  r->lanes = GetLaneNumByCsLen(GetCsLenByPos(&at));
}

void OsoWaitRingHit(void* work) {
  auto* r = static_cast<tagOsoRingWork*>(work);
  if (!r) return;
  tagOsoWork& h = r->head;
  PlacePickup(&h, 0.0f, h.scale);
  if (!(h.flags & OSO_FLAG_VISIBLE) || !r->active) return;
  const tagEVWORK_CAR& car = Player();
  // The car's path over the last frame as a line, not its position, so a fast car cannot jump
  // across the gate between two frames.
  const tagLINE path{car.old_pos[0], car.old_pos[2], car.pos[0], car.pos[2]};
  const tagLINE gate{r->gate[0], r->gate[1], r->gate[2], r->gate[3]};
  r->car_pos = {car.pos[0], car.pos[1], car.pos[2]};
  // Crossing is judged from above, so the height is checked separately: a car passing over the
  // ring's top does not count. As this comes before the posts, going through wins over touching
  // one in the same frame.
  if (IsGradeCorssing(&path, &gate) == 1 && car.pos[1] < h.pos.y + 3.0f * h.scale) {
    r->hit = GetNowHeartCalcMode() == kQuestRingsDrift && !HamIsDrift(&car) ? 1 : 3;
    ChangeNowEventCtrlFunc(OsoRing_Ctrl);
    return;
  }
  // The posts: records at the gate's ends laid out as a pickup.
  for (int k = 0; k < 2; ++k) {
    const int i = k == 0 ? 1 : 0;  // the end at local x -3 first
    // Only the fields that IsHitCar reads are filled. The model is one from PlayerOnlyPickup's
    // list, which limits the test to the player's car.
    tagOsoPickupWork post{};
    post.head.pos = {r->gate[2 * i], h.pos.y + 0.3f, r->gate[2 * i + 1]};
    post.head.model = Model(87, 40);
    post.sound = kPostSound;
    post.hit_car = -1;
    post.hit_radius = VS_R * h.scale;
    if (IsHitCar(&post)) {
      r->hit = k + 1;
      r->hit_car = post.hit_car;
      ChangeNowEventCtrlFunc(OsoRing_Ctrl);
      return;
    }
  }
}

namespace {
void RingSplash(tagOsoRingWork* r) {
  const tagEVWORK_CAR& car = Player();
  const float travel = std::atan2(car.move[0], car.move[2]);
  // The arc starts wide and closes in: 2.1 times its size at frame 0, 1.5 from frame 6 on.
  const float grow = r->frame <= 6 ? float(6 - r->frame) * GATE_SCALE_SPRASH + 1.5f : 1.5f;
  for (const _D3DVECTOR3& e : eff_pos_lcl) {
    const _D3DVECTOR3 l{e.x * grow, e.y * grow, e.z * grow};
    _D3DVECTOR3 p;
    mxPushUnitMatrix();
    mxRotateY(AngleOf(car.yaw));
    mxRotateX(AngleOf(car.pitch));
    mxRotateZ(AngleOf(car.roll));
    mxCalcVector(&p, &l);
    mxPopMatrix();
    // Moved back 3 units against the direction of travel, so the splash trails the car.
    p = {p.x + car.pos[0] - GATE_SCALE_POS * std::sin(travel), p.y + car.pos[1],
         p.z + car.pos[2] - GATE_SCALE_POS * std::cos(travel)};
    _D3DVECTOR3 s;
    Project(p, &s);
    // Size falls with distance; points in front of the camera have negative depth, hence the
    // minus, and a depth of about 0 gives size 0 instead of a division by zero.
    const float size = std::fabs(s.z) < kPrjEps ? 0.0f : evwork_camera.proj_scale * GATE_CAM_X / -s.z / 32.0f;
    D3DXMATRIX m;
    mxGetUnitMatrix(&m);
    m._41 = s.x;
    m._42 = -s.y;
    put_sprani_frame_scale(kSpraniSplash, 5, &m, r->frame, size);
  }
  NextFrame(&r->frame, r->last_frame, 1);
}
}  // namespace

void OsoRing_Ctrl(void* work) {
  auto* r = static_cast<tagOsoRingWork*>(work);
  if (!r) return;
  const int32_t mode = GetNowHeartCalcMode();
  if (mode != kQuestRings && mode != kQuestRingsDrift) return;
  tagOsoWork& h = r->head;
  if (r->frame == r->last_frame && r->hit == 0 && !(r->active && (h.flags & OSO_FLAG_VISIBLE))) return;
  // The two posts turn the ring in opposite directions. Result 3 leaves the spin at 0, which is
  // what selects the splash below.
  if (r->hit == 1) r->spin = -0.2f;
  else if (r->hit == 2) r->spin = 0.2f;
  r->time += kFrameTime;
  h.ang.y += r->spin;
  // Cleared once the spin has been taken from it, so the result can be read for one frame while
  // the spin goes on.
  r->hit = 0;
  r->hit_car = -1;
  if (r->spin == 0.0f && r->frame <= r->last_frame) RingSplash(r);
  const float remaining = kRingLife - r->time;
  // Leaves at once after closing, so nothing below is done for a finished ring. In the last second
  // it blinks on odd sixtieths.
  if (remaining <= 0.0f) {
    EventClose(GetNowEventId());
    return;
  }
  if (remaining <= 1.0f)
    h.flags = (h.flags & ~OSO_FLAG_HIDDEN) | ((uint32_t(Float2Long(remaining * 60.0f)) & 1u) ? OSO_FLAG_HIDDEN : 0u);
  // The yaw comes after the tilt here, unlike in PlacePickup, so a struck ring spins about its own
  // upright axis even on a slope.
  mxPushUnitMatrix();
  mxTranslateV(&h.pos);
  mxRotateX(h.ang.x);
  mxRotateZ(h.ang.z);
  mxRotateY(h.ang.y);
  mxScale(h.scale, h.scale, h.scale);
  mxGetMatrix(&h.world);
  mxPopMatrix();
}

// ---- star ----

namespace {

// The road's direction at a course length of the stage's course road, in the world, made unit,
// then tipped down by a random amount. The road centres at cslen, cslen + 1 and cslen + 2 are
// kept for the bend test.
_D3DVECTOR3 StarDirection(int32_t cslen, _D3DVECTOR3 centres[3]) {
  for (int k = 0; k < 3; ++k) {
    OnRoadPlace place{};
    place.cslen = int16_t(cslen + k);
    place.stage = uint32_t(GetLoadedStageNum());
    CS_ROAD_INFO info{};
    const _D3DVECTOR3 local = GetLocalCsRoadInfoByCsLen(&info, &place, 0)
                                  ? _D3DVECTOR3{info.centre[0], info.centre[1], info.centre[2]}
                                  : _D3DVECTOR3{0.0f, 0.0f, -float(k)};
    mxPushLoadMatrix(GetStageDispMatrix());
    mxCalcPoint(&centres[k], &local);
    mxPopMatrix();
  }
  _D3DVECTOR3 d = Unit({centres[1].x - centres[0].x, centres[1].y - centres[0].y, centres[1].z - centres[0].z});
  srand(GetVsyncTimer());
  // Replaces y after the vector was made unit, so the length is no longer 1 and both callers pass
  // the result through Unit again.
  d.y = -0.5f - float(rand()) / 2147483648.0f;
  return d;
}

// Turns the heading round but leaves y alone, so the star still falls. kept also picks which
// falling sound OsoWaitStarHit queues.
void Reverse(tagOsoStarWork* s, _D3DVECTOR3* d) {
  d->x = -d->x;
  d->z = -d->z;
  s->kept = 0;
}

void StartStar(tagOsoStarWork* s) {
  LiftWorld(&s->p.head, 2.0f, 1.5f);
  StartPickup(&s->p, kPickupSound, 1.5f, kSpraniTrail);
  s->draw_own = 1;
  s->falling = 0;
  s->trail_on = 1;
  s->p.head.scale = 1.0f;
}

}  // namespace

void OsoStar_Init(void*) {
  auto* s = reinterpret_cast<tagOsoStarWork*>(InitOsoEventCommon());
  if (!s) return;
  tagOsoWork& h = s->p.head;
  _D3DVECTOR3 g = h.pos;
  int32_t poly = -1;
  GetYPositionProg(kYPosPlane, &g, &poly, nullptr, nullptr);
  s->ground = g;
  const int32_t cslen = GetCsLenByPos(&g);
  int32_t lane = GetLaneByPos(&g);
  // Bit 15 marks a place off the lanes; it is folded into lane number 4.
  if (lane & 0x8000) lane = 4;
  s->cslen = int16_t(cslen);
  s->lane = int16_t(lane);
  _D3DVECTOR3 c[3];
  _D3DVECTOR3 d = StarDirection(cslen, c);
  s->kept = 1;
  if (poly < 0) {
    if (rand() <= 0x3FFFFFFE) Reverse(s, &d);
  } else if (GetStageUniqueNum(GetLoadedStageNum()) == kDualWayStage) {
    const int32_t opposite = GetDualWayPolyNum(TAG_stage_unique_name(kDualWayStage), uint16_t(cslen));
    // On this stage the polygons from the returned number on belong to the opposite carriageway,
    // so a star above them falls the other way; -1 means there is no such number.
    if (opposite != -1 && poly >= opposite) Reverse(s, &d);
  }
  d = Unit(d);
  s->trail = {6.0f * d.x, 6.0f * d.y, 6.0f * d.z};
  // Sets the star back along its path, above the ground. On a level road along -z with y at -0.5
  // the unit direction is (0, -0.447, -0.894), so it starts 89.4 units higher and 178.9 units
  // back.
  h.pos = {h.pos.x - 200.0f * d.x, h.pos.y - 200.0f * d.y, h.pos.z - 200.0f * d.z};
  StartStar(s);
}

void OsoHAMStar_Init(void*) { MallocZeroed(224); }

void PlaceOsoHamStar(void* work) {
  auto* s = static_cast<tagOsoStarWork*>(work);
  if (!s) return;
  tagOsoWork& h = s->p.head;
  // Takes the opened position as the ground as it stands, without the height lookup that
  // OsoStar_Init makes.
  s->ground = h.pos;
  _D3DVECTOR3 at = h.pos;
  const int32_t cslen = GetCsLenByPos(&at);
  _D3DVECTOR3 c[3];
  _D3DVECTOR3 d = StarDirection(cslen, c);
  s->kept = 1;
  const float bend = othcarCalcR(&c[0], &c[1], &c[2]);
  // The direction follows the bend through three neighbouring road centres; a positive result
  // reverses it, and a straight road leaves it to chance.
  if (bend > 0.0f || (bend == 0.0f && rand() <= 0x3FFFFFFE)) Reverse(s, &d);
  d = Unit(d);
  s->trail = {3.0f * d.x, 3.0f * d.y, 3.0f * d.z};
  h.pos = {h.pos.x - 100.0f * d.x, h.pos.y - 100.0f * d.y, h.pos.z - 100.0f * d.z};
}

void OsoStar_InitSub(void* work) {
  if (work) StartStar(static_cast<tagOsoStarWork*>(work));
}

void OsoWaitStarHit(void* work) {
  auto* s = static_cast<tagOsoStarWork*>(work);
  if (!s) return;
  tagOsoWork& h = s->p.head;
  h.ang.y += 0.1f;
  PlacePickup(&h, 2.0f, 1.5f * h.scale);
  if (!(h.flags & OSO_FLAG_VISIBLE) || !s->p.available) return;
  if (s->falling && s->trail_on && s->p.frame <= s->p.last_frame) {
    // Queued once: the frame moves on below in the same call, so this equality does not hold
    // again.
    if (s->p.frame == s->p.first_frame) SetSndQueue(s->kept ? kStarFall : kStarFallReversed);
    const _D3DVECTOR3 a = s->draw_own ? h.pos : s->ground;
    const _D3DVECTOR3 b{a.x + s->trail.x, a.y + s->trail.y, a.z + s->trail.z};
    _D3DVECTOR3 sa, sb;
    Project(a, &sa);
    Project(b, &sb);
    // The sprite is turned to the fall as it looks on screen, by projecting the star and a point
    // one trail step ahead and taking the angle between them.
    const float rot = std::atan2(sa.x - sb.x, sa.y - sb.y);
    const float size = std::fabs(sa.z) < kPrjEps ? 0.0f : 3.0f * evwork_camera.proj_scale / -sa.z / 32.0f;
    // The screen point's depth in the projection's space.
    _D3DVECTOR3 depth;
    const _D3DVECTOR3 v{sa.x, sa.y, sa.z};
    D3DXVec3TransformCoord(&depth, &v, vsGetTransform(1));
    D3DXMATRIX m;
    mxGetUnitMatrix(&m);
    m._41 = sa.x;
    m._42 = -sa.y;
    m._43 = depth.z;
    put_sprani3d_frame_scale_rot(kSpraniTrail, &m, s->p.frame, size, rot);
    NextFrame(&s->p.frame, s->p.last_frame, 2);
  }
  if (!IsHitCar(&s->p)) return;
  s->p.hit = 1;
  ChangeNowEventCtrlFunc(OsoStar_Ctrl);
  TakenAtCar(&s->p);
  h.scale *= 0.7f;
  h.ang = {0.0f, 0.0f, 0.0f};
  PlacePickup(&h, 2.0f, 1.5f * h.scale);
}

void OsoStar_Ctrl(void* work) {
  auto* s = static_cast<tagOsoStarWork*>(work);
  if (!s) return;
  if (s->p.hit == 2 && !(Shown(&s->p.head) && s->p.available)) return;
  // On the first call after the hit, the frame counters still belong to the trail; they are
  // switched to the sparkle once, and hit = 2 keeps later calls from restarting it.
  if (s->p.hit == 1) Frames(kSpraniSparkle, &s->p.frame, &s->p.first_frame, &s->p.last_frame);
  s->p.hit = 2;
  FlyUp(&s->p, 0.03f, 0.0f);
}

// ---- bomb ----

void OsoBomb_Init(void*) {
  auto* b = reinterpret_cast<tagOsoPickupWork*>(InitOsoEventCommon());
  if (!b) return;
  // Position and matrix are both raised, so the bomb is tested for hits at the height where it is
  // drawn.
  b->head.pos.y += 1.5f;
  mxPushLoadMatrix(&b->head.world);
  mxTranslate(0.0f, 1.5f, 0.0f);
  mxGetMatrix(&b->head.world);
  mxPopMatrix();
  StartPickup(b, kBombSound, 1.0f, kSpraniSparkle);
  b->head.scale = 0.01f;  // the pulse step
}

void OsoWaitBombHit(void* work) {
  auto* b = static_cast<tagOsoPickupWork*>(work);
  if (!b) return;
  tagOsoWork& h = b->head;
  // head.scale serves as the step of the pulse, not as a size. hit_radius swings between 1.0 and
  // 0.75 in steps of 1/128, 32 frames each way, and is both the drawn size and the hit margin.
  if (b->hit_radius >= 1.0f) h.scale = -0.0078125f;
  else if (b->hit_radius <= 0.75f) h.scale = 0.0078125f;
  b->hit_radius += h.scale;
  PlacePickup(&h, 0.0f, b->hit_radius);
  if (!(h.flags & OSO_FLAG_VISIBLE) || !b->available || !IsHitCar(b)) return;
  b->hit = 1;
  ChangeNowEventCtrlFunc(OsoBomb_Ctrl);
  b->hit_radius = 0.0f;
  mxPushUnitMatrix();
  mxTranslateV(&h.pos);
  // A zero scale collapses the model to a point, so nothing of the bomb is seen after the hit.
  mxScale(0.0f, 0.0f, 0.0f);
  mxGetMatrix(&h.world);
  mxPopMatrix();
}

void OsoBomb_Ctrl(void* work) {
  auto* b = static_cast<tagOsoPickupWork*>(work);
  if (!b) return;
  // Turns the 1 set at the hit into 2, so the fresh hit can be read for one frame.
  b->hit = 2;
  b->hit_car = -1;
}

// ---- nitro ----

void OsoHAMNtro_Init(void*) {
  MallocZeroed(144);
  auto* w = static_cast<uint8_t*>(GetEventWork(GetNowEventId()));
  if (!w) return;
  const float one = 1.0f;
  // Sets the first word after the head to 1.0; the remaining three spare words stay zero.
  std::memcpy(w + sizeof(tagOsoWork), &one, sizeof one);
}
