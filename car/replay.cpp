// Replays of the attract mode: the replay store of four ghost records, the play demo of the
// player's car, the attract run with three ghost cars and the versus demo of four recorded cars.
// A replayed player car is not driven by the tyre model: its position and heading come from the
// record and a reduced body step builds the suspension, wheels, lights and crash motions around it.
//
// Sections:
//   1. the store and its loaders
//   2. seeking and rebinding
//   3. the replay frame of the player's car
//   4. behaviours 39 and 40 (play demo), 41 (attract run), 86 (versus demo)
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "car/car_body.h"
#include "car/car_coli.h"
#include "car/car_drive.h"
#include "car/drive_util.h"
#include "car/physics.h"
#include "car/replay.h"
#include "car/testing.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "traffic/traffic.h"

GhostCarStageData replay_storage[kReplaySlots];
uint32_t replay_frame_count[kReplaySlots];
uint32_t replay_init_frame[kReplaySlots];

const char* const replay_adv_file_name[kReplaySlots] = {
    "media/gc_advctrl.rec",
    "media/gc_advctrl_tam_l.rec",
    "media/gc_default_cvt_nml_00_1.rec",
    "media/gc_advctrl_tam_r.rec",
};
const char* const replay_vs_file_name[kReplaySlots] = {
    "media/gc_advctrl_vs_01_0.rec",
    "media/gc_advctrl_vs_01_1.rec",
    "media/gc_advctrl_vs_01_2.rec",
    "media/gc_advctrl_vs_01_3.rec",
};

namespace {

constexpr float kAirDensity = 1.177238f;
constexpr float kFadeStep = 0.006644518f;

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kReplaySlots; }

bool HasRecord(const GhostCarStageData& r) { return std::memcmp(r.magic, "QHOT", 4) == 0; }

// A record of the store counts only with its mark and this version: the attract and default
// records are read with their CRC checked only.
bool ValidRecord(const GhostCarStageData& r) { return HasRecord(r) && r.version == kGhostVersion; }

void LoadReplayRecord(int32_t slot, const char* path) {
  GhostCarStageData& r = replay_storage[slot];
  LoadGhostCarPlayDataFname(&r, path);
  if (HasRecord(r) && !ValidRecord(r)) {
    std::printf("replay record %s refused: not version %d\n", path, int(kGhostVersion));
    std::memset(r.magic, 0, sizeof r.magic);
  }
}

// The versus demo runs in the attract mode with the game mode of a versus race.
bool VersusAttract() { return GetCurrentMode() == MODE_ADVERTISE && GetGameMode() == 3; }

tagEVWORK_CAR* Car(void* work) { return static_cast<tagEVWORK_CAR*>(work); }

tagEVWORK_CAR* PlayerCar() { return static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01)); }

// The replay slot of a car of the play demo and the attract run: its event's place among 9 to 12.
int32_t EventSlot(const tagEVWORK_CAR* car) { return car->event_id - EV_CAR01; }

// Plays the slot's next frame; nothing for a slot outside the store.
void PlayNext(tagEVWORK_CAR* car, int32_t slot, bool automatic) {
  if (!ValidSlot(slot)) return;
  const int32_t frame = int32_t(replay_frame_count[slot]++);
  if (automatic) {
    PlayGhostCarAuto(car, slot, frame);
  } else {
    PlayGhostCar(car, slot, frame);
  }
}

}  // namespace

// ---- 1. the store and its loaders -------------------------------------------------------------------

void ResetReplayStoreForTest() {
  std::memset(replay_storage, 0, sizeof replay_storage);
  std::memset(replay_frame_count, 0, sizeof replay_frame_count);
  std::memset(replay_init_frame, 0, sizeof replay_init_frame);
}

void RepPlCar_PreLoad(EventID, uint8_t* kind, uint8_t* colour) {
  InitGhostCarGameInfo();
  GhostCarStageData& best = replay_storage[0];
  GhostCarStageData& next = replay_storage[1];
  // A candidate replaces the one kept when it is valid and faster; a kept record that failed its
  // checks counts as no record at all, so any valid candidate replaces it.
  auto consider = [&] {
    if (ValidRecord(next) && (!ValidRecord(best) || next.goal_time < best.goal_time)) best = next;
  };
  if (AdvReplaySelectIsEnable()) {
    const int32_t stage = GetAdvReplaySelectStage();
    const int32_t setting = GetAdvReplaySelectSetting(), mission = GetAdvReplaySelectMission();
    LoadGhostCarPlayDataOne(&best, stage, setting, mission, 0);
    LoadGhostCarPlayDataOne(&next, stage, setting, mission, 1);
    consider();
  } else {
    const int32_t stage = GetAdvStage();
    // (ability, mission, index): the first is kept, the others compete with it in turn.
    static const int8_t kCandidates[8][3] = {{1, 1, 0}, {1, 1, 1}, {1, 0, 0}, {1, 0, 1},
                                             {0, 1, 0}, {0, 1, 1}, {0, 0, 0}, {0, 0, 1}};
    LoadGhostCarPlayDataOne(&best, stage, kCandidates[0][0], kCandidates[0][1], kCandidates[0][2]);
    for (int i = 1; i < 8; ++i) {
      LoadGhostCarPlayDataOne(&next, stage, kCandidates[i][0], kCandidates[i][1], kCandidates[i][2]);
      consider();
    }
  }
  replay_frame_count[0] = 0;
  const bool valid = ValidRecord(best);
  if (!valid) std::memset(best.magic, 0, sizeof best.magic);
  if (kind) *kind = valid ? best.car_kind : 0;
  if (colour) *colour = valid ? best.colour : 1;
}

void RepVsCar_LoadGc() {
  for (int32_t slot = 0; slot < kReplaySlots; ++slot) {
    LoadReplayRecord(slot, replay_vs_file_name[slot]);
    replay_frame_count[slot] = 0;
  }
}

GhostCarStageData* RepVsCar_GetGcData(long slot) {
  return ValidSlot(int32_t(slot)) ? &replay_storage[slot] : nullptr;
}

// ---- 2. seeking and rebinding -----------------------------------------------------------------------

void SetReplayInitFrame(int32_t slot, uint32_t frame) {
  if (!ValidSlot(slot)) {
    std::printf("SetReplayInitFrame: replay slot %d out of range\n", slot);
    return;
  }
  replay_init_frame[slot] = frame;
}

void SetReplayFrame(int32_t event, uint32_t frame) {
  const int32_t slot = event - EV_CAR01;
  if (!ValidSlot(slot)) {
    std::printf("SetReplayFrame: event %d is not a replay car\n", event);
    return;
  }
  tagEVWORK_CAR* car = static_cast<tagEVWORK_CAR*>(GetEventWork(event));
  std::memset(car->pos, 0, sizeof car->pos);
  std::memset(car->old_pos, 0, sizeof car->old_pos);
  car->old_speed = car->speed = 0.0f;
  car->pitch = car->yaw = car->roll = 0;
  replay_frame_count[slot] = 0;
  for (uint32_t i = 0; i <= frame; ++i) RepCarAdvCtrl_Ctrl(car);
}

void ResetReplayData(int32_t event, int32_t slot) {
  if (!ValidSlot(slot)) {
    std::printf("ResetReplayData: replay slot %d out of range\n", slot);
    return;
  }
  GhostCarSetPlayData(event, slot, 0, &replay_storage[slot]);
  replay_frame_count[slot] = 0;
}

// ---- 3. the replay frame of the player's car ---------------------------------------------------------

namespace {

// The body step of the player's car without the tyre model: suspension, drag, gravity and the
// road assists integrated plainly, then the ground and wall contact and the copy back.
void ReplayBodyStep(tagEVWORK_CAR* car, tagCAR_WORK* cw) {
  RIGID_BODY& body = cw->body;
  const MainMode mode = GetCurrentMode();
  const bool active = mode != MODE_START && !(mode == MODE_GAME && GetStartUpTimer() >= 61);
  body.active = active ? 1 : 0;
  car->flags = uint8_t(active ? (car->flags & ~kCarHeld) : (car->flags | kCarHeld));
  GetRoadOfs(car);
  body.force = body.torque = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  MakeForceWorkSus(car, cw);
  car->resist_scale = 1.0f;
  const _D3DVECTOR3 at{body.matrix.m[3][0], body.matrix.m[3][1], body.matrix.m[3][2]};
  const float q = drive::Dot(body.vel, body.vel) * 0.5f * drive::P(car, 86) * drive::P(car, 87) * kAirDensity /
                  drive::kGravity * (1.0f - car->slipstream);
  if (q > 0.0f) {
    const _D3DVECTOR3 drag = drive::Scale(drive::Unit(body.vel), -q);
    SetForce_obsolete(&body, &drag.x, &at, 1u);
  }
  CalcGameResist(car, cw);
  const _D3DVECTOR3 weight{0.0f, -body.mass, 0.0f};
  SetForce_obsolete(&body, &weight.x, &at, 3u);
  assCancelInclineResistance(cw);
  assPressDownAgainstRoad(cw);
  cw->pre_force = body.force;
  cw->pre_torque = body.torque;
  ActionForce(&body);
  for (int i = 0; i < 4; ++i) cw->tyre[i]->wheel_y = cw->tyre[i]->mount.y - drive::P(car, 18, drive::Rear(i));
  mxPushLoadMatrix(&body.matrix);
  ColiCar(car, cw);
  mxPopMatrix();
  if (GetAdvMode() != 2) car->road_attr = uint16_t(car->road_attr & ~0x80u);
  CalcSuspensionForce(car, cw);
  CalcTireLoad(car, cw);
  CalcContactMatrix(cw);
  MaximumVelocityCheck(cw);
  CopyCarWork(car, cw);
  SetCarCamera(car, cw);
}

}  // namespace

void RepPlCar_Ctrl_sub(void* work, long automatic, long slot_arg) {
  tagEVWORK_CAR* car = Car(work);
  const int32_t slot = int32_t(slot_arg);
  // A slot from link or replay data outside the store: the car plays nothing.
  if (!ValidSlot(slot) || !car->spec) return;
  tagCAR_WORK* cw = &car_work;
  // 1.
  std::memcpy(car->old_pos, car->pos, sizeof car->old_pos);
  car->old_pitch = car->pitch;
  car->old_yaw = car->yaw;
  car->old_roll = car->roll;
  car->old_place = car->place;
  const _D3DVECTOR3 old_move{car->move[0], car->move[1], car->move[2]};
  car->crash_flags = uint16_t(car->crash_flags & ~1u);
  mxPushMatrix();
  car->flash_timer = 0;
  car->brake = 0;
  car->flash_button = 0;
  // 2.
  const bool versus_follower = VersusAttract() && car->node != 0;
  if (versus_follower || GetStartUpTimer() <= 59 || replay_init_frame[slot] != 0) {
    PlayNext(car, slot, automatic != 0);
  }
  // 3. The record gives the heading and the way along the ground; the body keeps its own lean
  // and its motion along the ground normal.
  car->pitch = car->old_pitch;
  car->roll = car->old_roll;
  const _D3DVECTOR3 n = cw->ground.normal;
  _D3DVECTOR3 d{car->pos[0] - car->old_pos[0], car->pos[1] - car->old_pos[1], car->pos[2] - car->old_pos[2]};
  d = drive::Add(drive::OnPlane(d, n), drive::Scale(n, drive::Dot(old_move, n)));
  car->move[0] = d.x;
  car->move[1] = d.y;
  car->move[2] = d.z;
  std::memcpy(car->pos, car->old_pos, sizeof car->pos);
  // 4.
  drive::AngleMatrix(car->yaw, car->pitch, car->roll, &car->rot);
  RIGID_BODY& body = cw->body;
  body.matrix = car->rot;
  const _D3DMATRIX& r = car->rot;
  body.matrix.m[3][0] = car->pos[0] + cw->cg.x * r.m[0][0] + cw->cg.y * r.m[1][0] + cw->cg.z * r.m[2][0];
  body.matrix.m[3][1] = car->pos[1] + cw->cg.x * r.m[0][1] + cw->cg.y * r.m[1][1] + cw->cg.z * r.m[2][1];
  body.matrix.m[3][2] = car->pos[2] + cw->cg.x * r.m[0][2] + cw->cg.y * r.m[1][2] + cw->cg.z * r.m[2][2];
  body.matrix.m[3][3] = 1.0f;
  body.vel = drive::Scale(d, drive::kFrameRate);
  body.mom = drive::Scale(body.vel, body.mass);
  car->accel = 255;
  // 5. The record's steering stands.
  const int16_t steer = car->steer_angle;
  DrivingControl(car, cw);
  car->steer_angle = steer;
  cw->tyre[0]->steer = cw->tyre[1]->steer = steer;
  car->rebound_frames = 0;
  // 6.
  ReplayBodyStep(car, cw);
  // 7.
  car->vel_pitch = car->pitch;
  if (!VersusAttract()) CalcCrushMotion(car);
  CheckNightAndTunnel(car);
  CalcDispMatrix(car);
  CalcVibrateMatrix(car);
  CalcLightRate(car);
  CalcDispSteeringAngle(car);
  for (int i = 0; i < 4; ++i) car->wheel_spin[i] = cw->tyre[i]->spin;
  if (car->assist_timer > 0) car->assist_timer = int8_t(car->assist_timer - 1);
  if (car->recover_frames > 0) car->recover_frames -= 1;
  if (car->skid_timer > 0) car->skid_timer = int8_t(car->skid_timer - 1);
  if (car->hit_timer > 0) car->hit_timer = int8_t(car->hit_timer - 1);
  SetOldParamBuffer(car);
  mxPopMatrix();
}

void RepPlCar_Ctrl(void* work) { RepPlCar_Ctrl_sub(work, 0, 0); }
void RepCarAdv_Ctrl(void* work) { RepPlCar_Ctrl_sub(work, 1, 0); }
void RepVsPlCar_Ctrl(void* work, long slot) { RepPlCar_Ctrl_sub(work, 0, slot); }

// ---- 4. behaviours ----------------------------------------------------------------------------------

namespace {

// The player's car of a replay bound to `slot` (-1: the slot its node names), standing at the
// record's first sample; answers the slot.
int32_t ReplayPlCarInit(tagEVWORK_CAR* car, int32_t slot) {
  std::memset(static_cast<void*>(&car_work), 0, sizeof car_work);
  CommonPlCarInit(car);
  if (slot < 0) slot = car->node;
  PlCarPhWorkInit(car, &car_work);
  CalcGroundColiFaceInit(car, &car_work);
  if (ValidSlot(slot)) {
    GhostCarSetPlayData(EV_CAR01, slot, 0, &replay_storage[slot]);
  } else {
    std::printf("replay car: slot %d out of range, nothing to play\n", slot);
  }
  car->transmission = 0;
  car->place.stage = uint32_t(GetStartUpStagePlaceNum());
  PlayNext(car, slot, false);
  std::memcpy(car->disp_pos, car->pos, sizeof car->disp_pos);
  InitCarCollision(car);
  InitPlCarShadow(car);
  InitPlCarEnvMap(car);
  SetOldParamBuffer(car);
  return slot;
}

// A replay car opening late runs its Ctrl the frames it missed at once.
void RunAhead(tagEVWORK_CAR* car, int32_t slot, void (*ctrl)(void*)) {
  if (!ValidSlot(slot) || replay_init_frame[slot] == 0) return;
  for (uint32_t i = 1; i <= replay_init_frame[slot]; ++i) ctrl(car);
  replay_init_frame[slot] = 0;
}

}  // namespace

float RepGhostTransparencyStep(float now, int32_t ahead) {
  if (ahead > 2) return now >= 0.8f ? 0.8f : (now + kFadeStep > 0.8f ? 0.8f : now + kFadeStep);
  return now <= 0.4f ? 0.4f : (now - kFadeStep < 0.4f ? 0.4f : now - kFadeStep);
}

void RepPlCar_Init(void* work) { ReplayPlCarInit(Car(work), 0); }

void RepPlCar_Disp(void* work) { DispPlCar(Car(work)); }

void RepPlCar_Dest(void* work) {
  ExitPlCarEnvMap(Car(work));
  ExitPlCarShadow(Car(work));
}

namespace {

void AdvInit(tagEVWORK_CAR* car, bool game_info) {
  const int32_t slot = GetNowEventId() - EV_CAR01;
  if (!ValidSlot(slot)) return;
  if (game_info) InitGhostCarGameInfo();
  LoadReplayRecord(slot, replay_adv_file_name[slot]);
  GhostCarSetPlayData(EV_CAR01 + slot, slot, 0, &replay_storage[slot]);
  replay_frame_count[slot] = 0;
  if (slot == 0) {
    ReplayPlCarInit(car, 0);
  } else {
    GameGhostCar_Init(car);
  }
  RunAhead(car, slot, game_info ? RepPlCar_Ctrl : RepCarAdvCtrl_Ctrl);
}

}  // namespace

void RepPlCarAdvCtrl_Init(void* work) { AdvInit(Car(work), true); }

void RepCarAdvCtrl_Init(void* work) { AdvInit(Car(work), false); }

void RepCarAdvCtrl_Ctrl(void* work) {
  tagEVWORK_CAR* car = Car(work);
  const int32_t slot = EventSlot(car);
  if (slot == 0) {
    RepPlCar_Ctrl_sub(car, 1, 0);
    return;
  }
  if (!ValidSlot(slot)) return;
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  const int16_t countdown = GetStartUpTimer();
  if (countdown >= 61) {
    ai.ai_flags2 &= uint8_t(~kOthAi2GhostShown);
    ai.ghost_alpha = 0.0f;
    return;
  }
  if (countdown == 60) ai.ai_flags2 |= kOthAi2GhostShown;
  PlayNext(car, slot, false);
  CalcDispMatrix(car);
  mxGetUnitMatrix(&car->vibrate_matrix);
  const tagEVWORK_CAR* player = PlayerCar();
  const int32_t ahead = player ? int32_t(int16_t(uint16_t(car->total_cslen - player->total_cslen))) : 0;
  ai.ghost_alpha = RepGhostTransparencyStep(ai.ghost_alpha, ahead);
}

void RepCarAdvCtrl_Disp(void* work) {
  tagEVWORK_CAR* car = Car(work);
  if (EventSlot(car) == 0) {
    DispPlCar(car);
  } else {
    GameOthCar_Disp(car);
  }
}

void RepCarAdvCtrl_Dest(void* work) {
  tagEVWORK_CAR* car = Car(work);
  if (EventSlot(car) == 0) {
    RepPlCar_Dest(car);
  } else {
    GameOthCar_Dest(car);
  }
}

void RepVsCar_Init(void* work) {
  tagEVWORK_CAR* car = Car(work);
  if (GetNowEventId() == EV_CAR01) {
    // The player's car takes its row in the common set-up; its node is the slot it plays.
    RunAhead(car, ReplayPlCarInit(car, -1), RepVsCar_Ctrl);
    return;
  }
  GameOthCar_Init(car);
  TAG_Car_Initial_Value_TaBLe row;
  if (TakePlCarInitValRow(&row)) {
    car->event_id = row.event_id;
    SetCarCondFlag(car, row.flags);
    car->node = row.node;
    car->kind = int8_t(row.kind);
    car->colour = row.colour;
  } else {
    car->event_id = GetNowEventId();
  }
  if (ValidSlot(car->node)) {
    GhostCarSetPlayData(car->event_id, car->node, 0, &replay_storage[car->node]);
  } else {
    std::printf("RepVsCar_Init: node %d out of range, nothing to play\n", car->node);
  }
  car->info_c = 5;
  car->traffic_bytes[0] = 0;
  InitCarCollision(car);
  RunAhead(car, car->node, RepVsCar_Ctrl);
}

void RepVsCar_Ctrl(void* work) {
  tagEVWORK_CAR* car = Car(work);
  if (car->event_id == EV_CAR01) {
    RepPlCar_Ctrl_sub(car, 0, car->node);
    return;
  }
  if (!ValidSlot(car->node)) return;
  PlayNext(car, car->node, false);
  const _D3DVECTOR3 back{car->old_pos[0] - car->pos[0], car->old_pos[1] - car->pos[1], car->old_pos[2] - car->pos[2]};
  _D3DVECTOR3 ang;
  VectorToAngleYXZ(&ang, &back);
  car->travel_yaw = uint16_t(int32_t(ang.y * 32768.0f / drive::kPi));
  car->slip_yaw = int16_t(uint16_t(car->travel_yaw - uint16_t(car->yaw)));
  CalcDispMatrix(car);
  mxGetUnitMatrix(&car->vibrate_matrix);
  SetOldParamBuffer(car);
}

void RepVsCar_Disp(void* work) { RepCarAdvCtrl_Disp(work); }

void RepVsCar_Dest(void* work) { RepCarAdvCtrl_Dest(work); }
