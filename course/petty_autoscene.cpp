// The petty-autoscene task (PETTY_AS, slot 7): runs the command table of the scene a mode handler
// started, drives the player car and the camera from the scene's curves, and answers what the
// car, the camera, the particles and the stage drawing ask of the running scene.
#include <cmath>
#include <cstdint>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "course/petty_autoscene.h"
#include "race/race.h"
#include "render/particle.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "traffic/traffic.h"

namespace {

constexpr float kPi = 3.1415927f;
// The largest float, paired with the largest int16_t below, so a stopped scene does not read as
// being at an early frame.
constexpr float kStoppedFrame = 3.4028235e38f;
constexpr int16_t kStoppedFrame16 = 32767;
constexpr int32_t kNoUnit = 65535;

// The a1 of a kPasReference command is stored unchecked as one of these. A value outside the list
// is answered like kRefNone.
enum : int32_t { kRefCar = 0, kRefCamera = 1, kRefNone = 2, kRefFixed = 3 };

// One instance is shared by the task, the commands and the getters. enable and list are separate:
// kPasEnd clears just enable, while SetStopped also drops the list and the frame.
struct PettyState {
  int32_t enable = 0;
  float frame = kStoppedFrame;
  int16_t frame16 = kStoppedFrame16;
  float time = 0.0f;
  uint8_t list = kPettyNone;
  int32_t drift = 0;
  // The result of the last curve pass. Starting a scene does not reset it, so it changes at the
  // first control call after the start.
  int32_t calc_fcurv = 0;
  int32_t ref_kind = kRefNone;
  uint16_t ref_cslen = 0;
  int32_t camera_curves = 1;
  int32_t smoke_kind = 1;
  int16_t tire_angle = 0;
  // The blink flag, phase and transparency are left alone by both StartPettyAutoScene and
  // SetStopped, so a blink carries over until a blink command or the task's init resets it.
  uint8_t blink = 0;
  float blink_phase = 0.0f;
  float transparency = 1.0f;
};
PettyState ps;

tagEVWORK_CAR* PlayerCar() { return &evwork_car[0]; }

// kPettyNone (255) lies above the 37 scenes, so a stopped task gets null here. Callers must check
// for it.
PETTY_AS_CMD* Table() { return ps.list < kPettyScenes ? pa_table_list[ps.list] : nullptr; }

void SetStopped() {
  ps.enable = 0;
  ps.frame = kStoppedFrame;
  ps.frame16 = kStoppedFrame16;
  ps.list = kPettyNone;
  ps.drift = 0;
  ps.calc_fcurv = 0;
  ps.ref_kind = kRefNone;
  ps.ref_cslen = 0;
  ps.camera_curves = 1;
  ps.smoke_kind = 1;
  ps.tire_angle = 0;
}

// The events a scene holds still: the player's car, the camera, the particles, the sky, the
// course objects and the characters.
struct EventRange {
  EventID first;
  long count;
};
// Suspend and resume walk this same table, so an added range is covered by both. The 250 events
// from 33 end at 282, right where the next range begins.
constexpr EventRange kSceneStill[] = {
    {EV_CAR01, 1}, {EV_CAMERA, 1}, {EV_PART_EFC, 1}, {EV_SKY, 1},
    {33, 250},     {283, 26},      {349, 10},        {EV_ROB01, 21},
};

// The player car at the origin of a display matrix, with its angles.
void CarToOrigin(int32_t road) {
  tagEVWORK_CAR* car = PlayerCar();
  // Road 0 takes the stage matrix and any other value the branch matrix. The fourth row, _41 to
  // _43, holds the translation.
  _D3DMATRIX m = road == 0 ? *GetStageDispMatrix() : *GetBranchDispMatrix();
  _D3DVECTOR3 a;
  SolveMatrixYXZ(&a, &m);
  car->pos[0] = m._41;
  car->pos[1] = m._42;
  car->pos[2] = m._43;
  car->pitch = PettyAngle16(a.x);
  car->yaw = PettyAngle16(a.y);
  car->roll = PettyAngle16(a.z);
}

// The sprite-animation, music and sound commands; false for a command of the scene.
bool RunPresentationCommand(const PETTY_AS_CMD& c) {
  const bool country = asgGetCountryCode() != 0;
  // The country variants hold two sprite ids, a1 and a2, so their remaining arguments sit one
  // field later than in the plain commands.
  switch (c.op) {
    case kPasSprani:
      sprani_add_list(uint32_t(c.a1), c.a2, TAG_sprani_type(c.a3));
      return true;
    case kPasMusicPlay:
      adxPlay(c.a1, c.a2, c.a3);
      return true;
    case kPasMusicVolume:
      adxSetVolume(c.a1, c.f1, c.a2);
      return true;
    case kPasMusicStop:
      // Channel value 3 stands for all channels.
      if (c.a1 == 3)
        adxStopAll();
      else
        adxStop(c.a1);
      return true;
    case kPasMusicChosen: {
      const int32_t music = GetSelBgmKind();
      adxPlay(c.a1, music, 1);
      adxSetVolume(c.a1, GetSoftwareVolumeBGM(music), 0);
      return true;
    }
    case kPasSound:
      PrjSndRequest(uint32_t(c.a1));
      return true;
    case kPasSpraniCountry:
      sprani_add_list(uint32_t(country ? c.a2 : c.a1), c.a3, TAG_sprani_type(c.a4));
      return true;
    case kPasSpraniSection:
      sprani_add_list_section(uint32_t(c.a1), c.a2, TAG_sprani_type(c.a3), long(c.f1), long(c.f2));
      return true;
    case kPasSpraniSectionCountry:
      sprani_add_list_section(uint32_t(country ? c.a2 : c.a1), c.a3, TAG_sprani_type(c.a4), long(c.f1), long(c.f2));
      return true;
    default:
      return false;
  }
}

void RunCommand(const PETTY_AS_CMD& c) {
  if (RunPresentationCommand(c)) return;
  tagEVWORK_CAR* car = PlayerCar();
  switch (c.op) {
    case kPasCarControl:
      // The control function and bit 0x80 of coli_flags change together and must stay in step. An
      // a1 other than 0 or 1 leaves both as they are.
      if (c.a1 == 0) {
        ChangeCtrlFunc(EV_CAR01, GamePlCar_Ctrl);
        car->coli_flags &= uint8_t(~0x80u);
      } else if (c.a1 == 1) {
        ChangeCtrlFunc(EV_CAR01, PasPlCar_Ctrl);
        car->coli_flags |= 0x80u;
      }
      break;
    case kPasCarToOrigin:
      CarToOrigin(c.a1);
      break;
    case kPasDrift:
      ps.drift = c.a1;
      break;
    case kPasSuspend:
      for (const EventRange& r : kSceneStill) EventSuspend(r.first, r.count);
      break;
    case kPasResume:
      for (const EventRange& r : kSceneStill) EventResume(r.first, r.count);
      break;
    case kPasCarHold:
      // Any a1 other than 1 zeroes both fields, so a release also leaves the car's kmh at 0, not
      // at an earlier speed.
      car->brake = c.a1 == 1 ? 255 : 0;
      car->kmh = c.a1 == 1 ? 480 : 0;
      break;
    case kPasReference:
      ps.ref_kind = c.a1;
      ps.ref_cslen = uint16_t(c.a2);
      break;
    case kPasMotion:
      // The range check must come before the cast, since the work of an event outside the
      // characters is not a tagEvWorkRobot.
      if (c.a1 >= EV_ROB01 && c.a1 <= EV_ROB21)
        SetMotionSpecificParam(static_cast<tagEvWorkRobot*>(GetEventWork(c.a1)), c.a2, 0);
      break;
    case kPasCameraCurves:
      ps.camera_curves = c.a1;
      break;
    case kPasSmokeKind:
      ps.smoke_kind = c.a1;
      break;
    case kPasTireMarkReset:
      tire_mark_init();
      tire_mark_free_quere();
      break;
    case kPasChrset:
      robSwitchChrset(EV_ROB01, c.a1);
      robSwitchChrset(EV_ROB02, c.a1);
      break;
    case kPasNear:
      evwork_camera.near_dist = c.f1;
      break;
    case kPasFar:
      evwork_camera.far_dist = c.f1;
      break;
    case kPasReplayFrame:
      // Tire marks and smoke belong to the position before the jump, so they are reinitialised
      // before the replay moves to its new frame.
      tire_mark_init();
      tire_mark_free_quere();
      PcTireSmokeInit();
      SetReplayFrame(c.a1, uint32_t(c.a2));
      break;
    case kPasReplayInitFrame:
      // The command names a car event; the replays count their slots from the player's car.
      SetReplayInitFrame(c.a1 - EV_CAR01, c.a2);
      break;
    case kPasEventSuspend:
      EventSuspend(c.a1, c.a2);
      break;
    case kPasEventResume:
      EventResume(c.a1, c.a2);
      break;
    case kPasReplayReset:
      ResetReplayData(c.a1, c.a2);
      break;
    case kPasForceLoadStage:
    case kPasForceLoadBranch:
      SetForceLoad(c.a1);
      break;
    case kPasEnd:
      // The control call in progress still finishes: later due commands run, the curves are
      // evaluated and the frame advances. The next call returns at once, with the list and last
      // values still readable.
      ps.enable = 0;
      break;
    case kPasBlinkOn:
      ps.blink = 1;
      ps.transparency = 1.0f;
      ps.blink_phase = 0.0f;
      break;
    case kPasBlinkOff:
      ps.blink = 0;
      ps.transparency = 1.0f;
      ps.blink_phase = 0.0f;
      break;
    default:
      break;
  }
}

// The course length of the stage polygon whose centre is nearest to `p` (a later polygon at the
// same distance wins); 65535 without a stage collision set.
int32_t NearestStagePolygonLength(const _D3DVECTOR3& p) {
  if (GetCollisionLoadState(0) != 3) return kNoUnit;
  const int32_t last = GetMaxPnum(0);
  int32_t best = -1;
  float best_d = 0.0f;
  // GetMaxPnum is used as the last index, not as a count, so the loop includes it.
  for (int32_t i = 0; i <= last; ++i) {
    const ColiPolygon* poly = GetPolfm(0, i);
    if (!poly) continue;
    const float dx = poly->centre[0] - p.x, dy = poly->centre[1] - p.y, dz = poly->centre[2] - p.z;
    // The squared distance is enough, as it is only compared with other squared distances.
    const float d = dx * dx + dy * dy + dz * dz;
    if (best < 0 || d <= best_d) {
      best = i;
      best_d = d;
    }
  }
  if (best < 0) return kNoUnit;
  return int32_t(GetCourseLength(0, best));
}

}  // namespace

// Pi / 2 gives 16384, and pi gives 32768, which wraps to -32768. Going through int32_t first lets
// angles of several turns wrap to the same direction.
int16_t PettyAngle16(float radians) { return int16_t(int32_t(radians * 32768.0f / kPi)); }

// ---------------------------------------------------------------------------------------------
// Starting and stopping
// ---------------------------------------------------------------------------------------------

void StartPettyAutoScene(int32_t n) {
  ps.tire_angle = 0;
  // The narrowing turns -1 into 255, which is kPettyNone. The task is still enabled then and
  // counts frames, but has no table to run.
  ps.list = uint8_t(n);
  ps.frame = 0.0f;
  ps.frame16 = 0;
  ps.time = 0.0f;
  ps.enable = 1;
  ps.drift = 0;
  ps.ref_kind = kRefNone;
  ps.ref_cslen = 0;
  ps.camera_curves = 1;
  ps.smoke_kind = 1;
  if (PETTY_AS_CMD* t = Table()) {
    // This scan stops only at an entry with both op kPasTableEnd and frame -1, whereas the
    // interpreter stops at any negative frame. Each table must therefore close with exactly that
    // entry, or the scan runs past its end.
    for (PETTY_AS_CMD* c = t; !(c->op == kPasTableEnd && c->frame == -1); ++c) c->pending = 1;
  }
  // A crash-motion kind without motion (14): bits 3 to 5 set, bits 1, 2 and 6 cleared.
  tagEVWORK_CAR* car = PlayerCar();
  // Bit 5 is in both masks, so it ends up set, and bits outside them are kept: 0x0047 becomes
  // 0x0039.
  car->crash_flags = uint16_t((car->crash_flags & ~0x66u) | 0x38u);
}

void StopPettyAutoScene() {
  // The flags must be cleared before SetStopped, which drops the list and would make Table()
  // return null.
  if (PETTY_AS_CMD* t = Table()) {
    for (PETTY_AS_CMD* c = t; !(c->op == kPasTableEnd && c->frame == -1); ++c) c->pending = 0;
  }
  SetStopped();
}

// ---------------------------------------------------------------------------------------------
// The task
// ---------------------------------------------------------------------------------------------

void PettyAutoscene_Init(void*) {
  SetStopped();
  ps.transparency = 1.0f;
  ps.blink = 0;
  ps.blink_phase = 0.0f;
}

// Commands run first, so a camera or end command of this frame acts before the curves are
// evaluated. The frame steps last, so the first call after a start handles frame 0 at time 0.
void PettyAutoscene_Ctrl(void*) {
  if (!ps.enable) return;
  PettyAutosceneCmdTblAnalysis();
  ps.calc_fcurv = PettyAutosceneCalcFcurv();
  ps.frame += 1.0f;
  ps.frame16 = int16_t(int32_t(ps.frame));
  // Time is derived from the frame at 60 frames a second and not summed up, so frame 90 is exactly
  // 1.5 seconds.
  ps.time = ps.frame / 60.0f;
  if (ps.blink) {
    // A step of 32 degrees makes one blink cycle last 11.25 frames. The first step gives about
    // 0.924, and the factor 0.499999 keeps the result strictly between 0 and 1.
    ps.blink_phase += 32.0f;
    ps.transparency = std::cos(ps.blink_phase * kPi / 180.0f) * 0.499999f + 0.5f;
  }
}

void PettyAutoscene_Disp(void*) {}

void PettyAutosceneCmdTblAnalysis() {
  PETTY_AS_CMD* t = Table();
  if (!t || t->frame < 0) return;
  for (PETTY_AS_CMD* c = t; c->frame >= 0; ++c) {
    // A command that is not yet due is skipped without ending the loop, so tables need not be
    // sorted by frame. One whose frame has already passed still runs, once.
    if (!c->pending || c->frame > ps.frame16) continue;
    c->pending = 0;
    RunCommand(*c);
  }
}

int32_t PettyAutosceneCalcFcurv() {
  const signed char scene = ps.list < kPettyScenes ? static_cast<signed char>(ps.list) : -1;
  const FCDATA* fc = GetPettyAsTbl(scene);
  // The end time itself is still evaluated. After it nothing is written here, so the car and
  // camera fields keep whatever they last held.
  if (!fc || ps.time > GetPettyAsTime(scene)) return 0;
  const float t = ps.time;
  tagEVWORK_CAR* car = PlayerCar();
  for (int i = 0; i < 3; ++i) car->crash_ofs[i] = CalcFcSpline(&fc[kPasCurveCarX + i], t);
  // The curves run heading, pitch, roll, but crash_ang is indexed x, y, z, hence the order 1, 0,
  // 2.
  car->crash_ang[1] = CalcFcSpline(&fc[kPasCurveCarHeading], t);
  car->crash_ang[0] = CalcFcSpline(&fc[kPasCurveCarPitch], t);
  car->crash_ang[2] = CalcFcSpline(&fc[kPasCurveCarRoll], t);
  const int16_t steer_l = PettyAngle16(CalcFcSpline(&fc[kPasCurveSteerFL], t));
  const int16_t steer_r = PettyAngle16(CalcFcSpline(&fc[kPasCurveSteerFR], t));
  car_work.tyres[0].steer = steer_l;
  car_work.tyres[1].steer = steer_r;
  // Spin is stored unsigned, so a quarter turn backwards, -16384, becomes 49152.
  for (int i = 0; i < 4; ++i)
    car_work.tyres[i].spin = uint16_t(PettyAngle16(CalcFcSpline(&fc[kPasCurveSpin + i], t)));
  // The car's single steering angle and the tire angle getter both follow the front left wheel.
  car->steer_angle = steer_l;
  ps.tire_angle = steer_l;
  if (ps.camera_curves) {
    float eye[3], look[3];
    for (int i = 0; i < 3; ++i) {
      eye[i] = CalcFcSpline(&fc[kPasCurveEye + i], t);
      look[i] = CalcFcSpline(&fc[kPasCurveLook + i], t);
    }
    const float roll = CalcFcSpline(&fc[kPasCurveRoll], t);
    // 0.03937 converts the focal length from millimetres to inches, and 0.70865 inch is 18 mm,
    // half the width of a 36 mm frame. A 50 mm lens gives 2 * atan(0.36), about 0.69 radians or
    // 39.6 degrees.
    const float fov = 2.0f * std::atan(0.70865f / (CalcFcSpline(&fc[kPasCurveFocal], t) * 0.03937f));
    SetCameraParam(eye, look, &roll, &fov);
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Getters
// ---------------------------------------------------------------------------------------------

int32_t GetPettyAutoSceneEnable() { return ps.enable; }
int32_t GetPettyAutoSceneList() { return ps.list; }
int32_t GetPettyAutoSceneDrift() { return ps.drift; }
int32_t GetPettyAutoSceneCalcFcurv() { return ps.calc_fcurv; }
int32_t GetPettyAutosceneSmokeKind() { return ps.smoke_kind; }
int32_t GetPettyAutosceneTireAngle() { return ps.tire_angle; }
int16_t GetPettyAutosceneFrame() { return ps.frame16; }
// Sets the scene and frame directly. The pending flags and the curve time stay as they were, so
// this does not replace StartPettyAutoScene.
void SetPettyAutoSceneForTest(int32_t list, int16_t frame) {
  ps.enable = list >= 0 ? 1 : 0;
  ps.list = list < 0 ? uint8_t(kPettyNone) : uint8_t(list);
  ps.frame = float(frame);
  ps.frame16 = frame;
}
float GetPettyAutoscenePlcarTransparency() { return ps.transparency; }

int32_t GetPettyAutoSceneAreaReferenceCsLengthNum() {
  switch (ps.ref_kind) {
    case kRefCar:
      return GetDispCsLengthNumForEnvMap(PlayerCar());
    case kRefCamera: {
      _D3DVECTOR3 eye{evwork_camera.eye[0], evwork_camera.eye[1], evwork_camera.eye[2]};
      // Keeps the camera position apart, because GetYPositionProg receives eye through a writable
      // pointer and the fallback search needs the original point.
      const _D3DVECTOR3 at = eye;
      int32_t pnum = -1;
      uint32_t mask = 1;
      GetYPositionProg(kYPosPlane, &eye, &pnum, nullptr, &mask);
      // The mask goes in as 1. Any other value coming back means pnum is used as the stage
      // polygon, while an unchanged 1 falls back to the nearest polygon centre.
      if (mask != 1) return int32_t(GetCourseLength(0, pnum));
      return NearestStagePolygonLength(at);
    }
    case kRefFixed:
      return ps.ref_cslen;
    default:
      return kNoUnit;
  }
}
