// The behaviours of the cars that the cabinet's inputs do not drive: rivals, ghost rivals,
// traffic, linked traffic, the selection-screen turntable car, the attract demo car and the
// player's car under a scripted scene; a truck's trailer; and the reaction of a traffic car that
// another car hits.
//
//  1. tables and small hooks
//  2. Init callbacks
//  3. the traffic car's frame (GameOthCar_Ctrl) and the linked traffic car's (LinkOthCar_Ctrl)
//  4. the player-model cars moved without the inputs
//  5. the trailer
//  6. hits
#include <cmath>
#include <cstring>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "render/dx_math.h"
#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "traffic/traffic.h"

extern float othcar_near_velocity_offset;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kEps = 1.1920929e-7f;
constexpr float kTowBar = 12.0f;
constexpr float kLinkFloor = 0.9228498f;  // 200 km/h
constexpr uint8_t kCarFlagPlayer = 1u << 0, kCarFlagRival = 1u << 5;
constexpr M_SceneID kSceneOtherCars = 16, kSceneCar = 64;
constexpr int32_t kVersus = 3;
constexpr HeartCalcMode kQuestWeave = 23, kQuestPlainHit = 14;

tagEVWORK_CAR* Car(void* work) { return static_cast<tagEVWORK_CAR*>(work); }
float Rad(int32_t a) { return float(a) * kPi / 32768.0f; }
int16_t Units(float rad) { return int16_t(Float2Long(rad * 32768.0f / kPi)); }
_D3DVECTOR3 V(const float* p) { return {p[0], p[1], p[2]}; }
void Put(float* p, const _D3DVECTOR3& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}
using vec::Length;

void Identity(_D3DMATRIX* m) {
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
}

// The car's world matrix: its position, then yaw, pitch and roll.
void PushCarMatrix(const tagEVWORK_CAR* car) {
  mxPushUnitMatrix();
  mxTranslate(car->pos[0], car->pos[1], car->pos[2]);
  mxRotateY(Rad(car->yaw));
  mxRotateX(Rad(car->pitch));
  mxRotateZ(Rad(car->roll));
}

void KeepPrevious(tagEVWORK_CAR* car) {
  std::memcpy(car->old_pos, car->pos, sizeof car->old_pos);
  car->old_speed = car->speed;
  car->old_pitch = car->pitch;
  car->old_yaw = car->yaw;
  car->old_roll = car->roll;
  car->old_place = car->place;
}

// Engine revs, accelerator, sound hold-offs, wheel spin, lamps and trailer: the middle of both
// traffic frames.
void EngineAndWheels(tagEVWORK_CAR* car) {
  const tagOthcarInfo* info = GetOthcarInfoTable(car->kind);
  const uint32_t c = car->info_c < uint32_t(kOthcarSpeedClasses) ? car->info_c : 0u;
  // 5.
  int32_t revs = info ? Float2Long(float(info->base_revs) * (float(car->kmh) / othcar_decide_speed_by_kind_tbl[c].ref_kmh))
                      : 1500;
  if (revs < 1500) revs = 1500;  // INT32_MIN from a NaN too
  if (revs > 10000) revs = 10000;
  car->rpm = revs;
  // 6.
  car->accel = (car->flags & kCarFlagRival) && !(car->othcar_ctrl.ai_flags2 & kOthAi2SlowRival) ? 128 : 256;
  // 7.
  if (car->skid_timer > 0) car->skid_timer = int8_t(car->skid_timer - 1);
  if (car->hit_timer > 0) car->hit_timer = int8_t(car->hit_timer - 1);
  // 8. A model without a tyre radius shows no wheel spin.
  if (info && info->tyre_radius > 0.0f) {
    const int32_t d = Float2Long(car->speed / info->tyre_radius * 32768.0f / kPi);
    for (uint16_t& w : car->wheel_spin) w = uint16_t(w + uint32_t(d));
  }
  // 9.
  CheckNightAndTunnel(car);
  if (GetOthcarTrailerRecord(car->kind)) OthcarTrailerControl(car);
}

// The four tyre points onto the ground under the display matrix, for the player-car model drawn
// on a car the traffic logic moves.
void TyresOnGround(tagEVWORK_CAR* car) {
  for (int i = 0; i < 4; ++i) {
    const _D3DVECTOR3 local = V(car->wheel_pos[i]);
    _D3DVECTOR3 w;
    D3DXVec3TransformCoord(&w, &local, &car->disp_matrix);
    const float before = w.y;
    tagTIRE_WORK& t = car_work.tyres[i];
    int32_t poly = int32_t(t.poly);
    uint32_t attr = 1;
    const int32_t slot = GetYPositionProg(kYPosSmooth2, &w, &poly, nullptr, &attr);
    if (attr == 1) continue;
    car->wheel_kind[i] = attr;
    t.poly = uint32_t(poly);
    t.slip_angle = 0;
    t.ground_y = w.y;
    car->wheel_pos[i][1] += w.y + GetTirePosition(car, i).y - before;
    GetPolNormal(poly, LoadColiType(slot), &t.normal);
  }
}

// The mean of a 21-sample angle history; with `unwrap`, samples either side of the half turn are
// summed as unsigned angles while the current value lies in the back half.
int16_t MeanAngle(const int16_t* h, bool unwrap, int16_t now) {
  bool neg = false, pos = false;
  for (int i = 0; i < 21; ++i) (h[i] < 0 ? neg : pos) = true;
  const uint16_t u = uint16_t(now);
  int32_t sum = 0;
  if (unwrap && neg && pos && u >= 16384 && u <= 49152) {
    for (int i = 0; i < 21; ++i) sum += int32_t(uint16_t(h[i]));
  } else {
    for (int i = 0; i < 21; ++i) sum += h[i];
  }
  return int16_t(uint16_t(uint32_t(sum / 21)));
}

}  // namespace

// ---- 1. tables and small hooks ----------------------------------------------------------------------

const OtherSpec othcar_decide_speed_by_kind_tbl[kOthcarSpeedClasses] = {
    {300.0f, 0.009228498f, 0.003691399f, 0.12735327f, 0.036913991f},
    {300.0f, 0.009228498f, 0.005537099f, 0.12735327f, 0.055370986f},
    {300.0f, 0.009228498f, 0.005537099f, 0.12735327f, 0.055370986f},
    {300.0f, 0.009228498f, 0.007382798f, 0.12735327f, 0.073827982f},
    {300.0f, 0.009228498f, 0.009228498f, 0.12735327f, 0.092284977f},
    {300.0f, 0.009228498f, 0.011074197f, 0.12735327f, 0.11074197f},
    {520.0f, 0.0023071244f, 0.16611296f, 0.031838316f, 1.6611296f},
};

void Othcar_SetVelocityNearOffset(float v) { othcar_near_velocity_offset = v; }
void InitOthCarCtrlVariables() {}
void RecordOthCar2(tagEVWORK_CAR*) {}

// ---- 2. Init callbacks --------------------------------------------------------------------------------

void GameRvlCar_Init(void* work) {
  tagEVWORK_CAR* car = Car(work);
  othcarInitializeCommonWork(car);
  car->othcar_ctrl.vanish_timer = 0;
  car->othcar_ctrl.blink_count = 60;
  car->disp_offset = 0.0f;
  car->flags = 0xA0;
  std::memcpy(car->disp_pos, car->pos, sizeof car->disp_pos);
  ChangeDispScene(car->event_id, kSceneOtherCars);
}

void GameGhostRvlCar_Init(void* work) {
  tagEVWORK_CAR* car = Car(work);
  othcarInitializeCommonWork(car);
  car->othcar_ctrl.vanish_timer = 0;
  car->othcar_ctrl.blink_count = 60;
  car->disp_offset = 0.0f;
  car->othcar_ctrl.ai_flags2 |= kOthAi2GhostShown;
  car->flags = 0xE0;
  std::memcpy(car->disp_pos, car->pos, sizeof car->disp_pos);
  ChangeDispScene(car->event_id, kSceneCar);
}

namespace {

void TrafficInit(tagEVWORK_CAR* car, uint8_t flags) {
  othcarInitializeCommonWork(car);
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  ai.vanish_timer = 0;
  ai.blink_count = 60;
  ai.hit_flag = 0;
  ai.hit_count = 0;
  ai.ai_flags &= uint8_t(~kOthAiVanish);
  car->flags = flags;
  Identity(&car->trailer_matrix);
  Identity(&car->traffic_fields.trailer_matrix_old);
  std::memcpy(car->disp_pos, car->pos, sizeof car->disp_pos);
  ChangeDispScene(car->event_id, kSceneOtherCars);
}

}  // namespace

void GameOthCar_Init(void* work) { TrafficInit(Car(work), 0x80); }

void LinkOthCar_Init(void* work) {
  tagEVWORK_CAR* car = Car(work);
  TrafficInit(car, 0x82);
  car->lead_target = car->lead_time = 1.5f;
  car->handi_speed = car->handi_drive = car->handi_turn = 1.0f;
}

void GameOthCar_Dest(void*) {}

// ---- 3. the traffic car's frame -----------------------------------------------------------------------

void GameOthCar_Ctrl(void* work) {
  tagEVWORK_CAR* car = Car(work);
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // 1.
  KeepPrevious(car);
  ai.ai_flags &= uint8_t(~(kOthAiNotMoved | (1u << 5)));
  const bool game = GetCurrentMode() == MODE_GAME;
  // 2.
  if (game && CommRace_GetEntryNodes() > 1) ReceiveOthCarDataSub1(car);
  // 3. Hits that the cabinets' own cars report for this car. A crash-motion kind other than the
  // four traffic reactions (a bad record from another cabinet) gets no reaction.
  if (game && GetGameMode() == kVersus) {
    for (EventID ev = EV_CAR01; ev <= EV_CAR01 + 3; ++ev) {
      if (CheckEventOpen(ev) != 2) continue;
      tagEVWORK_CAR* pl = &evwork_car[ev - EV_CAR01];
      if (pl == car || !(pl->flags & kCarFlagPlayer) || pl->bump_partner != car->event_id) continue;
      if (pl->bump_request < 16 || pl->bump_request > 19) continue;
      OthCarLaneChangeComm(pl, car, pl->bump_request);
    }
  }
  // 4.
  bool moved = false;
  if (car->place.road <= 1 && IsAreaInCanRunOthCar(int32_t(car->place.road))) {
    GetRoadOfs(car);
    OthcarThink(car);
    moved = OthcarMove(car) != 0;
  }
  if (!moved) {
    ai.ai_flags |= kOthAiVanish | kOthAiNotMoved;
    return;
  }
  // 5. - 9.
  EngineAndWheels(car);
  // 10.
  car->kmh = Float2Long(216.72f * car->speed);
  // 11.
  CheckCameraCollision(car);
  // 12.
  car->lane_hint = car->out_side != 0 ? int8_t(-1) : int8_t(Float2Long(car->ofs_left) / 4);
  // 13.
  CtrlOthCarSteering(car);
  CalcCrushMotion(car);
  CalcDispMatrix(car);
  CalcVibrateMatrix(car);
  // 14.
  mxPushUnitMatrix();
  mxRotateY(Rad(car->yaw));
  mxRotateX(Rad(car->pitch));
  mxRotateZ(Rad(car->roll));
  mxGetMatrix(&car->rot);
  mxPopMatrix();
  // 15.
  CarCalcTotalCsLen(car);
  SetOldParamBuffer(car);
  // 16.
  if (ai.blink_count > 0) --ai.blink_count;
  if (ai.vanish_timer > 0) --ai.vanish_timer;
}

void LinkOthCar_Ctrl(void* work) {
  tagEVWORK_CAR* car = Car(work);
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // 1.
  KeepPrevious(car);
  ai.ai_flags &= uint8_t(~(kOthAiNotMoved | (1u << 5)));
  // 2. The move histories, newest last.
  for (int k = 0; k < 3; ++k) {
    std::memmove(car->path_blocks[k], car->path_blocks[k] + 1, sizeof(float) * 29);
    car->path_blocks[k][29] = car->move[k];
  }
  // 3.
  if (!ReceiveOthCarData(car)) {
    for (int k = 0; k < 3; ++k) car->pos[k] += car->move[k];
  }
  // 4. A moving linked car never runs slower than 200 km/h here.
  car->speed = Length(V(car->move));
  if (car->speed > kEps && car->speed < kLinkFloor) {
    const float s = kLinkFloor / car->speed;
    for (float& m : car->move) m *= s;
    car->speed = kLinkFloor;
  }
  car->kmh = Float2Long(216.72f * car->speed);
  // 5. The prediction on the mean move of the last 30 frames.
  float kept[3];
  std::memcpy(kept, car->move, sizeof kept);
  for (int k = 0; k < 3; ++k) {
    float sum = 0.0f;
    for (float m : car->path_blocks[k]) sum += m;
    car->move[k] = sum / 30.0f;
  }
  ExpectFuturePos(car);
  std::memcpy(car->move, kept, sizeof kept);
  // 6.
  if (ai.ai_flags2 & (kOthAi2ToLeft | kOthAi2ToRight)) {
    ai.ai_flags |= kOthAiLaneChanging;
    ++ai.lane_change_count;
  } else {
    ai.ai_flags &= uint8_t(~kOthAiLaneChanging);
    ai.lane_change_count = 0;
  }
  // 7.
  EngineAndWheels(car);
  // 8.
  car->coli_flags &= uint8_t(~2u);
  OthcarBodyWallColiCheck(car);
  OthcarGroundPitchRoll(car, &car->place);
  // 9.
  CheckCameraCollision(car);
  CtrlOthCarSteering(car);
  CalcCrushMotion(car);
  CalcDispMatrix(car);
  CalcVibrateMatrix(car);
  SetOldParamBuffer(car);
  // 10. A hit car's vanish timer runs on below 0.
  if (ai.blink_count > 0) --ai.blink_count;
  if (ai.vanish_timer > 0 || ai.hit_flag) --ai.vanish_timer;
}

// ---- 4. the player-model cars moved without the inputs ------------------------------------------------

namespace {

void StandStill(tagEVWORK_CAR* car) {
  car->coli_flags &= uint8_t(~2u);
  OthcarBodyWallColiCheck(car);
  OthcarGroundPitchRoll(car, &car->place);
  CalcDispMatrix(car);
  CalcVibrateMatrix(car);
  CalcDispSteeringAngle(car);
}

}  // namespace

void SelPlCar_Ctrl(void* work) {
  tagEVWORK_CAR* car = Car(work);
  car->pos[0] = 0.0f;
  car->pos[1] = 2.5f;
  car->pos[2] = -11.0f;
  car->yaw = int16_t(car->yaw + 100);
  StandStill(car);
}

void AdvPlCar_Ctrl(void* work) {
  tagEVWORK_CAR* car = Car(work);
  // 1.
  if (GetStartUpTimer() > 0) {
    StandStill(car);
    return;
  }
  // 2.
  const float limit = GetAdvStage() != 0 ? 1.6149871f : 1.4765596f;
  if (car->speed < limit) {
    car->speed += 0.0027685494f;
  } else {
    car->speed = limit;
  }
  car->kmh = Float2Long(216.72f * car->speed);
  // 3.
  GameOthCar_Ctrl(car);
  CalcDispSteeringAngle(car);
  car->light_flags = uint8_t((car->light_flags & 0x3Fu) | 0x40u);
  car->disp_offset = 0.0f;
  // 4.
  const _D3DVECTOR3 back{-car->move[0], -car->move[1], -car->move[2]};
  car->speed = Length(back);
  _D3DVECTOR3 a;
  VectorToAngleYXZ(&a, &back);
  car->vel_pitch = Units(a.x);
  car->vel_yaw = Units(a.y);
  car->vel_roll = Units(a.z);
  // 5.
  car_work.tyres[0].spin = car_work.tyres[1].spin = car->wheel_spin[0];
  car_work.tyres[2].spin = car_work.tyres[3].spin = car->wheel_spin[2];
  car_work.tyres[0].steer = car_work.tyres[1].steer = car->steer_angle;
  // 6.
  TyresOnGround(car);
  // 7.
  SetOldParamBuffer(car);
  car->vel_pitch = MeanAngle(car->hist_pitch, false, car->vel_pitch);
  car->vel_yaw = MeanAngle(car->hist_vel_yaw, true, car->vel_yaw);
  car->vel_roll = MeanAngle(car->hist_vel_roll, false, car->vel_roll);
}

void PasPlCar_Ctrl(void* work) {
  tagEVWORK_CAR* car = Car(work);
  car->coli_flags |= 0x80u;
  const int32_t list = GetPettyAutoSceneList();
  if (list != 0 && (list < 8 || list > 14)) {
    // The scene moves the car itself.
    CalcDispMatrix(car);
    Identity(&car->vibrate_matrix);
    SetOldParamBuffer(car);
    CalcDispSteeringAngle(car);
  } else {
    GamePlCar_Ctrl(car);
  }
  TyresOnGround(car);
}

// ---- 5. the trailer -------------------------------------------------------------------------------------

void OthcarTrailerControl(tagEVWORK_CAR* car) {
  // 1. The trailer point in the car's frame, and the trailer's angles towards it.
  _D3DMATRIX world, inv;
  PushCarMatrix(car);
  mxGetMatrix(&world);
  mxPopMatrix();
  if (!D3DXMatrixInverse(&inv, nullptr, &world)) return;
  const _D3DVECTOR3 tw = V(car->trailer_pos);
  _D3DVECTOR3 local, ang;
  D3DXVec3TransformCoord(&local, &tw, &inv);
  VectorToAngleYXZ(&ang, &local);
  if (std::isnan(ang.x) || std::isnan(ang.y)) ang = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  Put(car->traffic_fields.trailer_ang, ang);
  // 2. The tow bar's end, 12 units along the trailer's direction.
  PushCarMatrix(car);
  mxRotateY(ang.y);
  mxRotateX(ang.x);
  mxRotateZ(ang.z);
  _D3DMATRIX bar;
  mxGetMatrix(&bar);
  mxPopMatrix();
  const _D3DVECTOR3 end{0.0f, 0.0f, kTowBar};
  _D3DVECTOR3 np;
  D3DXVec3TransformCoord(&np, &end, &bar);
  Put(car->trailer_pos, np);
  // 3. The trailer hangs at the hitch, turned by its angles, facing back along the tow bar.
  car->traffic_fields.trailer_matrix_old = car->trailer_matrix;
  const CarModelOthcarContCmn* t = GetOthcarTrailerRecord(car->kind);
  mxPushUnitMatrix();
  if (t) mxTranslate(t->hitch[0], t->hitch[1], t->hitch[2]);
  mxRotateY(ang.y);
  mxRotateX(ang.x);
  mxRotateZ(ang.z);
  mxRotateY(kPi);
  mxGetMatrix(&car->trailer_matrix);
  mxPopMatrix();
}

// ---- 6. hits --------------------------------------------------------------------------------------------

int32_t OthCarGetBumpedMotion(tagEVWORK_CAR* hitter, tagEVWORK_CAR* car) {
  double v[3], d[3], dd = 0.0, vd = 0.0;
  for (int k = 0; k < 3; ++k) {
    v[k] = double(hitter->move[k]) - double(car->move[k]);
    d[k] = double(car->pos[k]) - double(hitter->pos[k]);
    dd += d[k] * d[k];
    vd += v[k] * d[k];
  }
  const double p = dd > 0.0 ? std::fabs(vd) / std::sqrt(dd) : 0.0;
  const bool heavy = car->info_c < 3;
  if (p >= double(0.3691399f)) return heavy ? 19 : 16;
  return heavy ? 18 : 17;
}

void OthCarLaneChange(tagEVWORK_CAR* hitter, tagEVWORK_CAR* car) {
  OthCarLaneChangeComm(hitter, car, OthCarGetBumpedMotion(hitter, car));
}

void OthCarLaneChangeComm(tagEVWORK_CAR* hitter, tagEVWORK_CAR* car, long kind) {
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // 1.
  ai.lane_change_reason = hitter->ofs_center > 0.0f ? 11 : 12;
  ai.hit_flag = 1;
  ai.hit_count = uint8_t(ai.hit_count + 1);
  // 2.
  if (car->info_c != 6) {
    ai.drift_timer = 120;
    car->speed = 1.5f * hitter->speed;
  }
  // 3.
  const HeartCalcMode quest = GetNowHeartCalcMode();
  if (quest == kQuestWeave) {
    SetCrushMotion(car, 16, 0, 0);
    SetSndQueue(0x1006B);
    SetSndQueue((GetGameTimer() & 1) ? 0x1006D : 0x1006C);
    return;
  }
  // 4.
  SetCrushMotion(car, tagCrushMotionKind(kind), 0, 0);
  static const uint32_t kSound[4] = {0x10099, 0x1009E, 0x1009C, 0x1009D};
  if (kind >= 16 && kind <= 19) SetSndQueue(kSound[kind - 16]);
  if (quest != kQuestPlainHit) {
    ai.vanish_timer = 120;
    if (GetGameMode() != kVersus) ai.ai_flags |= kOthAiVanish;
  }
}
