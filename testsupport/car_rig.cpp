// A player car on a fixture road (see testsupport/car_rig.h).
#include "testsupport/car_rig.h"
#include "testsupport/sound_boot.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "core/event.h"
#include "car/car_drive.h"
#include "car/coli.h"
#include "car/physics.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "platform/kit/adxf.h"
#include "render/dx_matrix.h"

namespace testsupport {

namespace {

// Car record speeds are units a frame and body velocities are units a second, and this factor
// stands between them: 0.5 a frame is 30.1 a second, or 108 km/h.
constexpr float kRate = 60.2f;
constexpr float kG = 9.80665f;

float Spec(const tagEVWORK_CAR* car, int n) { return CarSpec(car->spec, n); }
_D3DVECTOR3 Scaled(_D3DVECTOR3 a, float s) { return _D3DVECTOR3{a.x * s, a.y * s, a.z * s}; }
_D3DVECTOR3 Plus(_D3DVECTOR3 a, _D3DVECTOR3 b) { return _D3DVECTOR3{a.x + b.x, a.y + b.y, a.z + b.z}; }
// A full turn is 65536, with 0 toward -z and 16384 toward -x. The cast goes through int32_t
// because a negative float has no defined conversion to an unsigned type: (1, 0) gives -16384,
// which wraps to 49152.
uint16_t Heading(float x, float z) {
  return uint16_t(uint32_t(int32_t(std::atan2(-x, -z) * 32768.0f / 3.14159265358979f)));
}

_D3DVECTOR3 ToWorld(const RIGID_BODY& b, _D3DVECTOR3 p) {
  _D3DVECTOR3 w;
  mxPushLoadMatrix(&b.matrix);
  mxCalcPoint(&w, &p);
  mxPopMatrix();
  return w;
}

}  // namespace

void StartRoadServices(const TempDir& dir) {
  testsupport::StartLoader(dir.path());
  FileLoadSetNoTimeLimitBgFlag(1);
  mxInitMatrix();
}

// Writes the road to disk, then pumps the loader by hand until LoadCollision stops asking for more
// or 2000 passes are used up. Success is judged by what GetPolfm finds in slot 0, not by how the
// loop ended.
bool LoadRoadSlot0(const TempDir& dir, const ColiSetDesc& road, const char* file, std::string* why) {
  dir.Write(std::string("data/") + file, ColiSetBytes(road));
  InitLoadCollision(0);
  for (int i = 0; i < 2000 && LoadCollision(file, 0); ++i) FileLoad_Ctrl(nullptr);
  if (GetPolfm(0, 0)) return true;
  *why = "the road did not load";
  return false;
}

void StopRoadServices() {
  // The physics work is the program's one global: leave it as the program starts it.
  std::memset(static_cast<void*>(&car_work), 0, sizeof car_work);
  // The clearing wiped these pointers too; they must lead to the work's own tyres again before
  // anything reads through tyre[i].
  for (int i = 0; i < 4; ++i) car_work.tyre[i] = &car_work.tyres[i];
  FreeCollision(0);
  FileLoadRequestCancelAll();
  FileLoadSetNoTimeLimitBgFlag(0);
  testsupport::StopLoader();
}

CarRig::CarRig() : car_(new tagEVWORK_CAR) {}
CarRig::~CarRig() {
  Stop();
  delete car_;
}

tagCAR_WORK& CarRig::work() { return car_work; }

// Ends an earlier run first, so a rig can be started again. started_ is set before the steps that
// can fail, which lets Stop or the destructor undo a start that got only halfway; until then the
// services stay up.
bool CarRig::Start(const ColiSetDesc& road, int32_t kind, int32_t transmission, int32_t cslen, RigBody body) {
  Stop();
  body_ = body;
  StartRoadServices(dir_);
  started_ = true;
  if (!io_.Start()) {
    why_ = "the board layer did not start";
    return false;
  }
  if (!LoadRoadSlot0(dir_, road, "rig_coli.bin", &why_)) return false;
  tagEVWORK_CAR* car = car_;
  if (body == RigBody::kFull) return StartFull(road, kind, transmission, cslen);
  CarInit(car);
  car->kind = int8_t(kind);
  car->transmission = uint8_t(transmission);
  car->flags = 1;  // the player's car
  SetCarSpecTbl(car);
  if (!car->spec) {
    why_ = "no specification for kind " + std::to_string(kind);
    return false;
  }
  SetCarShiftTbl(car);
  car->gear = 1;
  car->engine_speed = Spec(car, 74);
  // 9.549296 is 60 / (2 pi), from radians a second to turns a minute: 100 rad/s is stored as 954.
  car->rpm = car->rpm_disp = car->rpm_old = int32_t(Spec(car, 74) * 9.549296f);
  car->rev_limiter = 1.0f;
  car->return_time = FLT_MAX;
  car->straightness = 1.0f;
  car->handi_speed = car->handi_drive = car->handi_turn = 1.0f;

  tagCAR_WORK& cw = car_work;
  std::memset(static_cast<void*>(&cw), 0, sizeof cw);
  for (int i = 0; i < 4; ++i) cw.tyre[i] = &cw.tyres[i];
  InitRigidBody(&cw.body);
  const float m = Spec(car, 0), p7 = Spec(car, 7);
  cw.body.mass = m;
  cw.body.inv_mass = 1.0f / m;
  cw.body.inertia = _D3DVECTOR3{m * Spec(car, 1), m * Spec(car, 2), m * Spec(car, 3)};
  cw.body.inv_inertia = _D3DVECTOR3{1.0f / cw.body.inertia.x, 1.0f / cw.body.inertia.y, 1.0f / cw.body.inertia.z};
  // p7 is the front to rear load ratio and Spec 4 the wheelbase. With a ratio of 1.5 and a
  // wheelbase of 2.5, z is 0.09 + 1.0 - 1.25 = -0.16: a heavier front moves the centre forward,
  // toward -z.
  cw.cg = _D3DVECTOR3{0.0f, Spec(car, 8), 0.09f + Spec(car, 4) / (1.0f + p7) - Spec(car, 4) / 2.0f};
  // The body's extents and its four corners as collision points, relative to the centre of
  // gravity.
  const float half_width = std::fabs(Spec(car, 90));
  cw.body_left = -half_width;
  cw.body_right = half_width;
  cw.body_y0 = Spec(car, 91);
  cw.body_y1 = Spec(car, 92);
  cw.body_front = Spec(car, 93);
  cw.body_rear = Spec(car, 94);
  cw.coli.count = 4;
  const float corner_z[4] = {cw.body_front, cw.body_front, cw.body_rear, cw.body_rear};
  for (int i = 0; i < 4; ++i)
    cw.coli.pos[i] = _D3DVECTOR3{(i % 2 == 0 ? -half_width : half_width) - cw.cg.x, cw.body_y0 - cw.cg.y,
                                 corner_z[i] - cw.cg.z};
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = cw.tyres[i];
    const bool rear = i >= 2;
    // Each axle's share, halved between its two wheels. With a mass of 1000 and p7 of 1.5 the
    // front tyres carry 300 each and the rear ones 200, which adds up to the mass again.
    t.static_load = t.load = t.sus_force = rear ? m / (p7 + 1.0f) / 2.0f : m / (1.0f / p7 + 1.0f) / 2.0f;
    t.circle_rate = 1.0f;
    t.fwd = _D3DVECTOR3{0.0f, 0.0f, -1.0f};
    const float track = Spec(car, rear ? 6 : 5);
    t.mount = _D3DVECTOR3{(i % 2 == 0 ? -0.5f : 0.5f) * track, 0.0f, (rear ? 0.5f : -0.5f) * Spec(car, 4)};
    t.wheel_y = -Spec(car, 8) + Spec(car, rear ? 39 : 38);
    t.contact_y = -Spec(car, 8);
  }
  cw.contact._11 = cw.contact._22 = cw.contact._33 = cw.contact._44 = 1.0f;
  cw.ground.normal = _D3DVECTOR3{0.0f, 1.0f, 0.0f};
  OnRoadPlace place{};
  CS_ROAD_INFO info;
  if (!CrossSection(cslen, &place, &info)) return false;
  cw.body.matrix._41 = info.centre[0];
  // Spec 8 is the height of the body's origin over the road, so the tyres' contact_y, which is
  // minus that height, falls on the surface.
  cw.body.matrix._42 = info.centre[1] + Spec(car, 8);
  cw.body.matrix._43 = info.centre[2];
  cw.predict = cw.body;
  car->place = place;
  car->road_pnum = info.first_polygon;
  Place();
  return true;
}

bool CarRig::CrossSection(int32_t cslen, OnRoadPlace* place, CS_ROAD_INFO* info) {
  *place = OnRoadPlace{};
  place->cslen = int16_t(cslen);
  if (GetCsRoadInfoByCsLen(info, place, -1)) return true;
  why_ = "no cross-section at course length " + std::to_string(cslen);
  return false;
}

bool CarRig::StartFull(const ColiSetDesc&, int32_t kind, int32_t transmission, int32_t cslen) {
  tagEVWORK_CAR* car = car_;
  OnRoadPlace place{};
  CS_ROAD_INFO info;
  if (!CrossSection(cslen, &place, &info)) return false;
  // As the race start opens the player's car, on the road's centre facing along it.
  InitPlCarInitValTblPtr();
  SetEvPlCarInitValTbl(EV_CAR01, 0, kind, 1, kCarPlayer);
  CommonPlCarInit(car);
  if (!car->spec) {
    why_ = "no specification for kind " + std::to_string(kind);
    return false;
  }
  car->transmission = uint8_t(transmission);
  car->pos[0] = info.centre[0];
  car->pos[2] = info.centre[2];
  // Radians to a 16-bit angle: half pi gives 16384, and pi gives 32768, which wraps to -32768, the
  // same heading.
  car->yaw = int16_t(int32_t(info.direction * 32768.0f / 3.14159265358979f));
  car->place = place;
  car->road_pnum = info.first_polygon;
  PlCarPhWorkInit(car, &car_work);
  CalcGroundColiFaceInit(car, &car_work);
  InitCarCollision(car);
  car->travel_yaw = uint16_t(car->yaw);
  return true;
}

void CarRig::Stop() {
  if (!started_) return;
  io_.Stop();
  StopRoadServices();
  started_ = false;
}

void CarRig::Controls(int32_t accel, int32_t brake, int32_t steer, uint32_t switches) {
  io_.SetControls(accel, brake, steer, switches);
  CabinetIoSettle();
}

void CarRig::Frame() {
  CabinetIoFrame();
  Step();
}

void CarRig::Frames(int n) {
  for (int i = 0; i < n; ++i) Frame();
}

void CarRig::ReadControls() {
  car_->accel = GetVolume(9);
  car_->brake = GetVolume(10);
  // Stretches -127..127 to -32512..32512, which still fits 16 bits.
  car_->steer_input = int16_t(GetVolume(8) * 256);
}

// With the full body, GamePlCar_Ctrl is the whole frame and ReadControls is not called. Otherwise
// the controls are read first, DrivingControl runs before Move turns the tyre forces into motion,
// and the last three calls work on the speed and place Move left.
void CarRig::Step() {
  tagEVWORK_CAR* car = car_;
  if (body_ == RigBody::kFull) {
    GamePlCar_Ctrl(car);
    return;
  }
  tagCAR_WORK* cw = &car_work;
  ReadControls();
  CheckShiftWarning(car);
  CheckWanderer(car, cw);
  DrivingControl(car, cw);
  Move();
  CheckDrivingSkill(car);
  CheckChickenDriver(car);
  AssistChickenDriver(car);
}

// The body, its prediction, the wheels and the car record each hold the speed, so they are set
// together; one left out would disagree with the rest on the next step.
void CarRig::SetSpeed(float speed) {
  tagCAR_WORK& cw = car_work;
  const _D3DMATRIX& m = cw.body.matrix;
  const _D3DVECTOR3 ahead{-m._31, 0.0f, -m._33};
  cw.body.vel = Scaled(ahead, speed * kRate);
  cw.predict = cw.body;
  for (int i = 0; i < 4; ++i) {
    cw.tyres[i].ground_speed = speed * kRate;
    cw.tyres[i].wheel_speed = speed * kRate / Spec(car_, i >= 2 ? 39 : 38);
  }
  car_->speed = speed;
  car_->kmh = int32_t(speed * kRate * 3.6f);
  // The car's own frame takes the body's velocity from the move.
  car_->move[0] = ahead.x * speed;
  car_->move[1] = 0.0f;
  car_->move[2] = ahead.z * speed;
}

void CarRig::Move() {
  tagEVWORK_CAR* car = car_;
  tagCAR_WORK* cw = &car_work;
  RIGID_BODY& b = cw->body;
  // The tyre forces are kilogram-force.
  for (const tagTIRE_WORK& t : cw->tyres) {
    const _D3DVECTOR3 f = Scaled(Plus(Plus(t.drive_vec, t.side_vec), Plus(t.offroad_vec, t.side_fix_vec)), kG);
    const _D3DVECTOR3 at = ToWorld(b, _D3DVECTOR3{t.mount.x, t.contact_y, t.mount.z});
    SetForceSI(&b, &f, &at);
  }
  assCancelInclineResistance(cw);
  // The prediction takes the body with the tyre forces at full strength and is stepped before the
  // drift functions run; the scaling further down touches only b.
  cw->predict = b;
  ActionForce2(&cw->predict, car->handi_speed);
  RearGripCtrl(car, cw);
  SlipAngleCtrl(car, cw);
  CorneringCtrl(car, cw);
  // The drift kinematics take over by the rear's slide, faded in between 50 and 150 km/h.
  const float share = std::fabs(std::sin(float(car->rear_slip) * 3.14159265f / 32768.0f)) *
                      std::fmin(std::fmax((car->speed - 0.23071244f) / 0.46142492f, 0.0f), 1.0f);
  // At 100 km/h with the rear sliding by 30 degrees the share is 0.5 * 0.5 = 0.25. Below 50 km/h,
  // or with no slide, it is 0 and the accelerations gathered so far are dropped. The two assists
  // run after the scaling, so it does not weaken them.
  b.accel = Scaled(b.accel, share);
  b.ang_accel = Scaled(b.ang_accel, share);
  assCompulsiveMove(car, cw);
  AssistWanderer(car, cw);
  ActionForce(&b);
  // Level on the road: no pitch, roll or vertical motion.
  _D3DVECTOR3 ahead{-b.matrix._31, 0.0f, -b.matrix._33};
  const float len = std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z);
  ahead = len > 0.0f ? Scaled(ahead, 1.0f / len) : _D3DVECTOR3{0.0f, 0.0f, -1.0f};
  b.matrix._11 = -ahead.z;
  b.matrix._12 = 0.0f;
  b.matrix._13 = ahead.x;
  b.matrix._21 = 0.0f;
  b.matrix._22 = 1.0f;
  b.matrix._23 = 0.0f;
  b.matrix._31 = -ahead.x;
  b.matrix._32 = 0.0f;
  b.matrix._33 = -ahead.z;
  b.vel.y = 0.0f;
  b.ang_vel.x = b.ang_vel.z = 0.0f;
  _D3DVECTOR3 pos{b.matrix._41, 0.0f, b.matrix._43};
  int32_t pn = -1;
  GetYPositionProg(kYPosPlane, &pos, &pn, nullptr, nullptr);
  // With no polygon below, the body keeps its last height.
  if (pn >= 0) b.matrix._42 = pos.y + Spec(car, 8);
  const float v = std::sqrt(b.vel.x * b.vel.x + b.vel.z * b.vel.z);
  car->old_speed = car->speed;
  car->speed = v / kRate;
  car->kmh = int32_t(v * 3.6f);
  car->yaw = int16_t(Heading(ahead.x, ahead.z));
  // 0.018456995 is 4 km/h in units a frame. At or below it the velocity's direction means little,
  // so the travel heading follows the yaw.
  car->travel_yaw = car->speed > 0.018456995f ? Heading(b.vel.x, b.vel.z) : uint16_t(car->yaw);
  Place();
}

void CarRig::Place() {
  tagEVWORK_CAR* car = car_;
  tagCAR_WORK& cw = car_work;
  const RIGID_BODY& b = cw.body;
  _D3DVECTOR3 pos{b.matrix._41, b.matrix._42, b.matrix._43};
  car->pos[0] = pos.x;
  car->pos[1] = pos.y;
  car->pos[2] = pos.z;
  _D3DVECTOR3 under = pos;
  // road goes in as the last polygon number and may be changed by the lookup; it is stored back
  // even when pn stays -1.
  int32_t pn = -1, road = car->road_pnum;
  uint32_t mask = 1;
  GetYPositionProg(kYPosPlane, &under, &pn, &road, &mask);
  car->ground_poly = pn;
  car->body_kind = mask;
  car->road_pnum = road;
  car->old_total_cslen = car->total_cslen;
  // Off the road the last course length stays, so the place does not jump.
  if (pn >= 0) car->place.cslen = int16_t(GetCourseLength(0, pn));
  car->total_cslen = uint16_t(car->place.cslen);
  car->wheel_kinds = 0;
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = cw.tyres[i];
    _D3DVECTOR3 w = ToWorld(b, _D3DVECTOR3{t.mount.x, t.contact_y, t.mount.z});
    int32_t tp = -1;
    uint32_t tm = 1;
    GetYPositionProg(kYPosPlane, &w, &tp, nullptr, &tm);
    // A wheel over no polygon stores -1 as 0xFFFFFFFF.
    t.poly = uint32_t(tp);
    t.kind_mask = tm;
    t.ground_y = w.y;
    car->wheel_poly[i] = uint32_t(tp);
    car->wheel_kind[i] = tm;
    car->wheel_kinds |= tm;
  }
  GetRoadOfs(car);
}

}  // namespace testsupport
