// The game camera task (slot 386 "CAMERA", behaviour 19): its tables, the choice of view by main
// mode (the player's view button, the start, crash, time-up and attract cameras) and the
// operations the rest of the game reads the camera through. The geometry is in camera_place.cpp.
#include <cmath>
#include <cstring>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "car/car_work.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/camera.h"
#include "render/dx_matrix.h"

// Each frame Camera_Ctrl picks one control function by main mode, and that function turns the
// local eye and look in this shared work block into a world eye, look, angles and matrices. Views
// driven by the tables go through CalcEyeLookPos; scripted and start cameras use the local eye and
// look that a scene has written, either as world positions or in the car's frame. Crash,
// after-crash and button changes all pass through BeginViewChange, which saves the outgoing view
// so that the new one can blend from it. Camera_Init must run first, since it fills the writable
// tables from the constant ones.
tgaEvWorkCamera evwork_camera;

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

namespace {

// Degrees to radians, constexpr so that the tables can use it: Deg(60) is about 1.0472.
constexpr float Deg(float d) { return d * 3.14159265f / 180.0f; }

// A view whose eye and look come from elsewhere (the chase and driver-eye tables) or that is
// never selected.
constexpr TAG_camera_infomation_tbl ChaseRow(float roll, float fov, float flare) {
  return {{0, 0, 0}, {0, 0, 0}, 0, 0, roll, fov, flare, -1.0f, 0};
}

}  // namespace

// Rows 3 to 25 are never selected; they carry the chase view's lens.
const TAG_camera_infomation_tbl cam_org_info_table[kCameraViews] = {
    {{0, 1.25f, 0}, {0, 0.86f, -3}, 0, 0, 0, Deg(85), 0.7f, -1.0f, 1},
    {{-0.36f, 0.9f, -0.2f}, {-0.36f, 0.9f, -1}, 0, 0, 0, Deg(85), 0.8f, -1.0f, 1},
    {{0, 2.05f, 5.5f}, {0, 2, 0}, 0, 0, 0, Deg(80), 1, -1.0f, 0},
    ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1),
    ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1),
    ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1),
    ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1),
    ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1),
    ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1), ChaseRow(0, Deg(80), 1),
    {{0, 1.6f, 3.9f}, {0, 1.1f, 0}, 0, 0, 0, Deg(60), 1, -1.0f, 1},
    {{0, 2, 10}, {0, 0, 0}, 0, 0, 0, Deg(70), 1, -1.0f, 0},
    {{0, 1, 10}, {0, 0, 0}, 0, 0, 0, Deg(70), 1, -1.0f, 0},
    {{0, 1.6f, 3.9f}, {0, 1.1f, 0}, 0, 0, 0, Deg(60), 1, -1.0f, 1},
    {{0, 1.775f, 6.4f}, {0, 1.75f, 0}, 0, 0, 0, Deg(70), 1, -1.0f, 0},
};
// The working copy that the control functions index by view_no; Camera_Init restores it from
// cam_org_info_table, so a change made here lasts until the next init.
TAG_camera_infomation_tbl cam_info_table[kCameraViews];

namespace {

constexpr TAG_vc3_camera_infomation_tbl kChaseLow = {{0, 2.05f, 5.5f}, {0, 2, 0}, 2, 16, -1};
constexpr TAG_vc3_camera_infomation_tbl kChaseFlat = {{0, 2.05f, 5.5f}, {0, 2, 0}, 1, 15, 0};
constexpr TAG_vc3_camera_infomation_tbl kChaseHigh = {{0, 3, 8}, {0, 3, 0}, 1, 15, 0};

// View 2's block by car kind; the blocks of views 3 to 21 are never selected and copy it.
struct ChaseTable {
  TAG_vc3_camera_infomation_tbl rows[kChaseViews][kCameraCarKinds];
  // Being constexpr, this fills the whole table at compile time, so the reference to its rows
  // below is valid before any run-time initialisation.
  constexpr ChaseTable() : rows() {
    const TAG_vc3_camera_infomation_tbl block[kCameraCarKinds] = {
        kChaseLow,  kChaseLow,  kChaseFlat, kChaseFlat, kChaseFlat, kChaseLow,  kChaseLow,  kChaseLow,
        kChaseFlat, kChaseFlat, kChaseHigh, kChaseHigh, kChaseHigh, kChaseHigh, kChaseHigh, kChaseHigh};
    for (int v = 0; v < kChaseViews; ++v)
      for (int k = 0; k < kCameraCarKinds; ++k) rows[v][k] = block[k];
  }
};
constexpr ChaseTable kChaseTable;

// Only the values that differ by car kind. DriverTable adds the rest: x from the view mode, and a
// box from -0.5 to 0.5 wide with its top at 1.26.
struct DriverEye {
  float y, z, box_max_z, box_min_y, box_min_z;
};
// Block 0's driver eyes (centred) and boxes of car kinds 0 to 9; kinds 10 to 15 share one row.
constexpr DriverEye kDriverEyes[10] = {
    {0.99f, -0.345f, 0.325f, 0, -0.35f},     {0.995f, -0.32f, 0.5f, -0.05f, -0.5f},
    {0.985f, -0.35f, 0.7f, -0.05f, -0.7f},   {0.99f, -0.24f, 0.464f, 0, -0.25f},
    {1.17f, -0.04f, 0.7f, -0.15f, -0.7f},    {1.04f, -0.382f, 0.5f, 0, -0.5f},
    {0.995f, -0.42f, 0.6f, -0.1f, -0.6f},    {1.01f, -0.48f, 0.6f, -0.1f, -0.6f},
    {1.0f, -0.42f, 0.6f, -0.1f, -0.6f},      {1.065f, 0.165f, 0.805f, 0, 0},
};
// Block 1 puts the eye on the driver's side.
constexpr float kDriverSideX[10] = {-0.353f, -0.331f, -0.357f, -0.282f, -0.345f,
                                    -0.332f, -0.33f,  -0.33f,  -0.33f,  -0.322f};

struct DriverTable {
  TAG_special_camera_infomation_tbl rows[kDriverViewModes][kCameraCarKinds];
  // Joins the two lists above into full rows. Car kind 0 in mode 1 gets eye {-0.353, 0.99, -0.345}
  // and a box from {-0.5, 0, -0.35} to {0.5, 1.26, 0.325}; in mode 0 only the eye's x changes, to
  // 0. The k < 10 test also keeps the index inside the two ten-entry lists.
  constexpr DriverTable() : rows() {
    for (int mode = 0; mode < kDriverViewModes; ++mode) {
      for (int k = 0; k < kCameraCarKinds; ++k) {
        TAG_special_camera_infomation_tbl& r = rows[mode][k];
        if (k < 10) {
          const DriverEye& e = kDriverEyes[k];
          r = {{mode ? kDriverSideX[k] : 0.0f, e.y, e.z}, {0.5f, 1.26f, e.box_max_z}, {-0.5f, e.box_min_y, e.box_min_z}};
        } else {
          r = {{mode ? -0.353f : 0.0f, 0.95f, -0.2f}, {2, 2, 2}, {-2, 0, -2}};
        }
      }
    }
  }
};
constexpr DriverTable kDriverTable;

}  // namespace

const TAG_vc3_camera_infomation_tbl (&vc3_cam_org_info_table)[kChaseViews][kCameraCarKinds] = kChaseTable.rows;
const TAG_special_camera_infomation_tbl (&special_cam_org_info_table)[kDriverViewModes][kCameraCarKinds] =
    kDriverTable.rows;
TAG_vc3_camera_infomation_tbl vc3_cam_info_table[kChaseViews][kCameraCarKinds];
// Holds one mode's rows only, the block last copied in by Camera_SetDriverViewMode, so it is
// indexed by car kind alone.
TAG_special_camera_infomation_tbl special_cam_info_table[kCameraCarKinds];

// The fixed camera of the selector mode: 4.65 up, pitched down 11 degrees (-0.19198622 rad), with
// a field of view of 35 degrees.
const float init_cam_pos[3] = {0.0f, 4.65f, 0.0f};
const float init_cam_ang[3] = {-0.19198622f, 0.0f, 0.0f};
const float init_cam_fov = 0.61086524f;

// Makes a car's kind fit to index the per-kind tables: a negative or too large kind, such as -1,
// uses row 0.
int32_t CameraCarKind(const tagEVWORK_CAR* car) {
  return car->kind >= 0 && car->kind < kCameraCarKinds ? car->kind : 0;
}

// ---------------------------------------------------------------------------------------------
// 2. The choice of view
// ---------------------------------------------------------------------------------------------

namespace {

tagEVWORK_CAR* PlayerCar() { return static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01)); }

void CameraLampOff() { CabinetLampOff(LAMP_VIEW_CHANGE); }

// The two in-car characters change to their set's second variant while a crash or the time up
// shows the car from outside.
void SwitchInCarCharacters(int32_t variant) {
  robSwitchChrset(EV_ROB01, variant);
  robSwitchChrset(EV_ROB01 + 1, variant);
}

// Turns a crash motion's length into a frame count: the product is truncated and one is added, so
// 2.0 gives 120.4, then 120, then 121.
int16_t CrashFrames(int32_t kind) { return int16_t(int32_t(GetCrushMotionTime(char(kind)) * 60.2f) + 1); }

}  // namespace

// Call this before writing the new view_no, because it saves the current view, lens and local
// positions as the ones to blend from. It leaves view_no itself alone. A blend of 0 makes a cut.
void BeginViewChange(tgaEvWorkCamera* cam, int16_t blend) {
  cam->view_no_prev = cam->view_no;
  std::memcpy(cam->local_eye_prev, cam->local_eye, sizeof cam->local_eye_prev);
  std::memcpy(cam->local_look_prev, cam->local_look, sizeof cam->local_look_prev);
  cam->roll_prev = cam->roll;
  cam->body_flag_prev = cam->body_flag;
  cam->fov_prev = cam->fov;
  cam->lens_shift_prev[0] = cam->lens_shift[0];
  cam->lens_shift_prev[1] = cam->lens_shift[1];
  cam->flare_factor_start = cam->flare_factor;
  // Counts changes made while an earlier blend is still running: the first sets 0, a second one
  // during its blend sets 1. It has to read view_change_left before the next line replaces it.
  cam->view_change_count = cam->view_change_left > 0 ? int16_t(cam->view_change_count + 1) : 0;
  cam->view_change_left = blend;
}

// Starts the counts for a crash that the car reports. Bit 0 of crash_flags says there is one and
// bits 2 to 6 hold its kind: 0x0B has bit 0 set and gives kind 2. Kinds 1, 2 and 5 start the crash
// view, while the hold depends only on wreck_frames.
void CheckCrushCamera(tagEVWORK_CAR* car, tgaEvWorkCamera* cam) {
  if (!(car->crash_flags & 1u)) return;
  const int32_t kind = (car->crash_flags & 0x7C) >> 2;
  const int16_t frames = CrashFrames(kind);
  if (car->wreck_frames > 2) cam->hold_left = cam->hold_len = frames;
  if (kind == 1 || kind == 2 || kind == 5) {
    cam->crash_kind = uint8_t(kind);
    cam->crash_left = cam->crash_len = frames;
    // In game mode 0 there is no after-crash view, and the crash view returns straight to the
    // player's own.
    cam->after_crash_left = GetGameMode() != 0 ? 90 : 0;
  }
}

// Runs one frame of the view sequence, where a crash comes before the after-crash view and both
// come before the button. With the player in view 2, a crash saves 2 in view_no_prev and shows a
// crash view; its last frame changes to kViewAfterCrash, still keeping 2; when that count ends,
// view 2 comes back. A count equal to its length marks the first frame, so the test must come
// before the decrement.
void CheckViewChange(tgaEvWorkCamera* cam) {
  if (cam->crash_left != 0) {
    if (cam->crash_left == cam->crash_len) {
      // A crash during the after-crash view still returns to the player's own view.
      const int8_t before = cam->view_no == kViewAfterCrash ? cam->view_no_prev : cam->view_no;
      BeginViewChange(cam, kCameraBlendFrames);
      // BeginViewChange has just stored the current view here, which may be the after-crash one,
      // so the view to return to is written over it.
      cam->view_no_prev = before;
      cam->view_no = cam->crash_kind == 1 ? kViewCrashRoll : kViewCrash;
    } else if (cam->crash_left == 1) {
      // Read first, because BeginViewChange overwrites view_no_prev with the crash view.
      const int8_t before = cam->view_no_prev;
      BeginViewChange(cam, kCameraBlendFrames);
      SwitchInCarCharacters(1);
      if (cam->after_crash_left != 0) {
        cam->view_no = kViewAfterCrash;
        cam->view_no_prev = before;
      } else {
        cam->view_no = before;
      }
    }
    cam->crash_left = int16_t(cam->crash_left - 1);
  } else if (cam->after_crash_left != 0) {
    if (cam->after_crash_left == 1) {
      // The player's own view, again taken before BeginViewChange replaces it with the after-crash
      // view.
      const int8_t before = cam->view_no_prev;
      BeginViewChange(cam, kCameraBlendFrames);
      SwitchInCarCharacters(0);
      cam->view_no = before;
    }
    cam->after_crash_left = int16_t(cam->after_crash_left - 1);
  } else {
    // Camera_Ctrl turns the lamp off at the start of each frame, so it is lit only on frames where
    // the button works.
    CabinetLampOn(LAMP_VIEW_CHANGE);
    if (SwitchOn(SW_VIEW_CHANGE)) {
      BeginViewChange(cam, kCameraBlendFrames);
      // The button steps down through the views and goes from 0 back to kViewChase.
      cam->view_no = cam->view_no >= 1 ? int8_t(cam->view_no - 1) : int8_t(kViewChase);
    }
  }
  // Outside the branches, so the hold runs down whichever view is showing.
  if (cam->hold_left > 0) cam->hold_left = int16_t(cam->hold_left - 1);
}

// Derives the angles from the world eye and look, which must be set already. Yaw is 0 when looking
// along -z, and pitch is negative when looking down: eye {0, 2, 2} and look {0, 0, 0} give yaw 0
// and pitch -45 degrees.
void CalcCameraAngles(tgaEvWorkCamera* cam) {
  const float dx = cam->eye[0] - cam->look[0], dz = cam->eye[2] - cam->look[2];
  cam->pitch = ATan2f(cam->look[1] - cam->eye[1], Sqrtf(dx * dx + dz * dz));
  cam->yaw = ATan2f(dx, dz);
}

namespace {

// For local positions given relative to the car. The callers run CalcPlCarMatrix first, so that
// the car's frame is this frame's.
void PlaceInCarFrame(tgaEvWorkCamera* cam) {
  CameraPlacePoint(cam->car_frame, cam->local_eye, cam->eye);
  CameraPlacePoint(cam->car_frame, cam->local_look, cam->look);
}

// The last step of every control function here, after eye and look are final. The selector sets
// its angles directly and so calls CalcCameraMatrix alone.
void Finish(tgaEvWorkCamera* cam) {
  CalcCameraAngles(cam);
  CalcCameraMatrix(cam);
}

void SetTargetToCar(tgaEvWorkCamera* cam, const tagEVWORK_CAR* car) { std::memcpy(cam->target, car->pos, sizeof cam->target); }

// The scene has written world positions into the local eye and look.
void Camera_Ctrl_Scripted(tgaEvWorkCamera* cam) {
  std::memcpy(cam->eye, cam->local_eye, sizeof cam->eye);
  std::memcpy(cam->look, cam->local_look, sizeof cam->look);
  std::memcpy(cam->target, cam->eye, sizeof cam->target);
  cam->body_flag = 1;
  Finish(cam);
}

// Runs while the countdown is above 180. The local eye and look are taken in the car's frame, so
// the shot moves with the car.
void Camera_Ctrl_SingleStart(tgaEvWorkCamera* cam, tagEVWORK_CAR* car, int16_t countdown) {
  SetTargetToCar(cam, car);
  CalcPlCarMatrix(car, cam);
  cam->body_flag = 1;
  PlaceInCarFrame(cam);
  Finish(cam);
  // Set without BeginViewChange, since this function places the camera from the local eye and look
  // and not from a view's table row.
  if (countdown == 299) cam->view_no = kViewChase;
  // A cut: the race camera takes over at 180 without a blend.
  if (countdown == 181) BeginViewChange(cam, 0);
}

// The same countdown for game mode 3, but the local eye and look are world positions here: the
// target is the origin and the car, body and chase frames are all unit matrices.
void Camera_Ctrl_VsStart(tgaEvWorkCamera* cam, int16_t countdown) {
  static const float kZero[3] = {0, 0, 0};
  std::memcpy(cam->target, kZero, sizeof cam->target);
  mxGetUnitMatrix(&cam->car_frame);
  cam->body_frame = cam->chase_frame = cam->car_frame;
  cam->body_flag = 1;
  std::memcpy(cam->eye, cam->local_eye, sizeof cam->eye);
  std::memcpy(cam->look, cam->local_look, sizeof cam->look);
  Finish(cam);
  if (countdown == 359) cam->view_no = kViewChase;
  if (countdown == 181) BeginViewChange(cam, 0);
}

// The order matters: a new crash is noted before CheckViewChange, which then sees the full count
// and changes view in the same frame, and CalcEyeLookPos uses the view just chosen. A crash
// already being shown is not restarted, and while a scene drives the car the view and its counts
// stand still.
void Camera_Ctrl_Race(tgaEvWorkCamera* cam, tagEVWORK_CAR* car) {
  SetTargetToCar(cam, car);
  CalcPlCarMatrix(car, cam);
  if (cam->crash_left == 0) CheckCrushCamera(car, cam);
  if (!GetPettyAutoSceneCalcFcurv()) CheckViewChange(cam);
  CalcEyeLookPos(car, cam, &cam_info_table[cam->view_no], kCameraBlendFrames);
  Finish(cam);
}

// Places the scene's eye and look in the car's frame, then moves the target from the car to the
// finished eye.
void Camera_Ctrl_Goal(tgaEvWorkCamera* cam, tagEVWORK_CAR* car) {
  SetTargetToCar(cam, car);
  CalcPlCarMatrix(car, cam);
  cam->body_flag = 1;
  PlaceInCarFrame(cam);
  std::memcpy(cam->target, cam->eye, sizeof cam->target);
  Finish(cam);
}

// The view test starts the blend once: from the next frame view_no is kViewTimeUp, which lies
// inside the range, so the blend and the character change are not repeated.
void Camera_Ctrl_TimeUp(tgaEvWorkCamera* cam, tagEVWORK_CAR* car) {
  SetTargetToCar(cam, car);
  CalcPlCarMatrix(car, cam);
  // A crash or after-crash view that is showing stays.
  if (cam->view_no < kViewTimeUp || cam->view_no > kViewAfterCrash) {
    BeginViewChange(cam, kCameraBlendFrames);
    cam->view_no = kViewTimeUp;
    SwitchInCarCharacters(1);
  }
  CalcEyeLookPos(car, cam, &cam_info_table[cam->view_no], kCameraBlendFrames);
  Finish(cam);
}

// The attract replays follow the car in the chase view with the button dead. A crash still starts
// the chase heading's hold after a wreck; its counts run down here, since the view-change step
// that counts them in a race does not run.
void Camera_Ctrl_AdvCam(tgaEvWorkCamera* cam, tagEVWORK_CAR* car) {
  cam->view_no = kViewChase;
  SetTargetToCar(cam, car);
  // Angle units to radians, with 32768 as half a turn: 16384 becomes pi / 2.
  const float k = 3.1415927f * 3.0517578e-5f;
  const _D3DVECTOR3 d = CameraPivotOffset(car, cam_info_table[kViewChase].pivot);
  // Builds the chase frame on the matrix stack from the car's position, the pivot offset and the
  // vel_ angles. The translations and rotations do not commute, so keep their order, and keep the
  // push matched by the pop below.
  mxPushUnitMatrix();
  mxTranslateV(&d);
  mxTranslate(car->pos[0], car->pos[1], car->pos[2]);
  mxRotateY(float(car->vel_yaw) * k);
  mxRotateX(float(car->vel_pitch) * k);
  mxRotateZ(float(car->vel_roll) * k);
  mxGetMatrix(&cam->chase_frame);
  mxPopMatrix();
  cam->body_frame = cam->chase_frame;
  if (cam->crash_left == 0) CheckCrushCamera(car, cam);
  for (int16_t* left : {&cam->crash_left, &cam->after_crash_left, &cam->hold_left})
    if (*left > 0) *left = int16_t(*left - 1);
  CalcEyeLookPos(car, cam, &cam_info_table[kViewChase], kCameraBlendFrames);
  Finish(cam);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 3. The task and the camera's operations
// ---------------------------------------------------------------------------------------------

void Camera_Init(void* work) {
  // Sets up the start view with no blend, crash or hold pending, so current and previous values
  // are made equal. The lens is set apart from the eye and look of a scene that may already be
  // running.
  auto* cam = static_cast<tgaEvWorkCamera*>(work);
  const TAG_camera_infomation_tbl& start = cam_org_info_table[kViewStart];
  cam->near_dist = 0.1f;
  cam->far_dist = 4000.0f;
  cam->aspect = 1.6666666f;
  cam->view_no = cam->view_no_prev = kViewStart;
  // A scripted scene that drives the car keeps the eye, look and lens it has set.
  if (!(GetPettyAutoSceneEnable() && GetPettyAutoSceneCalcFcurv())) {
    cam->fov = cam->fov_prev = 0.87266463f;
    // Scales the tangent of the half angle by 0.75, not the angle itself: 50 degrees becomes about
    // 38.55.
    cam->proj_fov = 2.0f * ATanf(0.75f * Tanf(0.87266463f / 2.0f));
    for (float* v : {cam->local_eye, cam->local_eye_prev}) std::memcpy(v, start.eye, sizeof start.eye);
    for (float* v : {cam->local_look, cam->local_look_prev}) std::memcpy(v, start.look, sizeof start.look);
  }
  cam->view_change_left = cam->view_change_count = 0;
  cam->crash_left = cam->crash_len = cam->after_crash_left = 0;
  cam->hold_left = cam->hold_len = 0;
  cam->lens_shift[0] = cam->lens_shift_prev[0] = start.shift_x;
  cam->lens_shift[1] = cam->lens_shift_prev[1] = start.shift_y;
  cam->body_flag = start.body_flag;
  cam->flare_factor = cam->flare_factor_start = start.flare;
  for (_D3DMATRIX* m : {&cam->view, &cam->view_last, &cam->view_inv, &cam->body_frame, &cam->chase_frame,
                        &cam->car_frame, &cam->frame})
    mxGetUnitMatrix(m);
  // Restores the working tables, dropping changes made to them since the last init. The driver-eye
  // table is filled through Camera_SetDriverViewMode, which also resets the stored mode to 0.
  std::memcpy(cam_info_table, cam_org_info_table, sizeof cam_info_table);
  Camera_SetDriverViewMode(0);
  std::memcpy(vc3_cam_info_table, vc3_cam_org_info_table, sizeof vc3_cam_info_table);
  std::memset(cam->pitch_hist, 0, sizeof cam->pitch_hist);
  cam->inside_car = 0;
  CalcCameraMatrix(cam);
}

void Camera_Ctrl(void* work) {
  auto* cam = static_cast<tgaEvWorkCamera*>(work);
  // Comes before the pause test, so the lamp is dark during a pause; CheckViewChange lights it
  // again when the button is live.
  CameraLampOff();
  if (GetPauseFlag()) return;
  // Runs before the mode's camera moves, so it tests the local eye as it stood at the end of the
  // last frame or as a scene has since set it.
  CheckInOut(cam);
  tagEVWORK_CAR* car = PlayerCar();
  switch (GetCurrentMode()) {
    case MODE_ADVERTISE: {
      const int32_t step = GetAdvMode();
      if ((step == 3 || step == 4) && GetPettyAutoSceneEnable())
        Camera_Ctrl_Scripted(cam);
      else
        Camera_Ctrl_AdvCam(cam, car);
      break;
    }
    case MODE_SELECTOR:
      // Fixed position, angles and lens, written every frame; the local eye and look are not used.
      std::memcpy(cam->eye, init_cam_pos, sizeof cam->eye);
      cam->pitch = init_cam_ang[0];
      cam->yaw = init_cam_ang[1];
      cam->roll = init_cam_ang[2];
      cam->fov = cam->proj_fov = init_cam_fov;
      CalcCameraMatrix(cam);
      break;
    case MODE_START:
    case MODE_GAME:
    case MODE_GIVEUP: {
      // The start cameras run down to 181 and the race camera takes over at 180, which is why both
      // of them prepare the cut on 181.
      const int16_t countdown = GetStartUpTimer();
      if (countdown > 180) {
        if (GetGameMode() == 3)
          Camera_Ctrl_VsStart(cam, countdown);
        else
          Camera_Ctrl_SingleStart(cam, car, countdown);
      } else {
        Camera_Ctrl_Race(cam, car);
      }
      break;
    }
    case MODE_GOAL:
      Camera_Ctrl_Goal(cam, car);
      break;
    case MODE_TIMEUP:
    case MODE_LINK_TIMEUP:
    case MODE_RESULT:
      Camera_Ctrl_TimeUp(cam, car);
      break;
    case MODE_ENDING:
      Camera_Ctrl_Scripted(cam);
      break;
    // In other modes the camera keeps its last position and matrices.
    default:
      break;
  }
}

void Camera_Disp(void*) {}

void Camera_Dest(void*) { CameraLampOff(); }

// Lets a scene set the camera; a null pointer leaves that value as it was. Eye and look go to the
// local fields, so the mode's control function decides whether they are world or car positions.
// The target follows the local eye even when no eye is given.
void SetCameraParam(const float* eye, const float* look, const float* roll, const float* fov) {
  tgaEvWorkCamera* cam = &evwork_camera;
  if (eye) std::memcpy(cam->local_eye, eye, sizeof cam->local_eye);
  if (look) std::memcpy(cam->local_look, look, sizeof cam->local_look);
  if (roll) cam->roll = *roll;
  if (fov) cam->fov = *fov;
  std::memcpy(cam->target, cam->local_eye, sizeof cam->target);
}

// The world eye from the last control step, not the local one that SetCameraParam writes.
void GetCameraPosition(_D3DVECTOR3* out) { *out = {evwork_camera.eye[0], evwork_camera.eye[1], evwork_camera.eye[2]}; }

int32_t GetEyePosMode() { return evwork_camera.view_no; }

// Selects centred (0) or driver's side (1) eyes for all car kinds at once. A mode out of range is
// ignored, leaving both the table and the stored mode unchanged.
void Camera_SetDriverViewMode(uint32_t mode) {
  if (mode >= uint32_t(kDriverViewModes)) return;
  evwork_camera.driver_view_mode = mode;
  std::memcpy(special_cam_info_table, special_cam_org_info_table[mode], sizeof special_cam_info_table);
}

uint32_t Camera_GetDriverViewMode() { return evwork_camera.driver_view_mode; }

// Decides afresh each frame whether the eye is inside the car, so the flag and inside_car are
// cleared first and set again only on a hit.
void CheckInOut(void* work) {
  auto* cam = static_cast<tgaEvWorkCamera*>(work);
  tagEVWORK_CAR* car = PlayerCar();
  car->flags &= uint8_t(~kCarCockpitView);
  cam->inside_car = 0;
  const TAG_special_camera_infomation_tbl& box = special_cam_info_table[CameraCarKind(car)];
  // The box is tested with z moved by -1: a local eye at z 1.0 is compared as 0.0, which is inside
  // car kind 0's range of -0.35 to 0.325, while the chase eye at 5.5 becomes 4.5 and is outside. A
  // point exactly on a face counts as inside.
  const float p[3] = {cam->local_eye[0], cam->local_eye[1], cam->local_eye[2] - 1.0f};
  bool inside = true;
  for (int i = 0; i < 3; ++i) inside = inside && !(p[i] > box.box_max[i]) && !(p[i] < box.box_min[i]);
  if (inside) {
    car->flags |= uint8_t(kCarCockpitView);
    cam->inside_car = 1;
  }
  // Last, so that it is called with this frame's cockpit flag already in place.
  CheckDispBodyParts(car);
}
