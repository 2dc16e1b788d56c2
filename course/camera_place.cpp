// Camera placement: the car frames, the chase heading, the eye and look of a view, the slope
// correction of the chase eye, the blend between two views, the ground clearance and the matrices
// handed to the renderer.
#include <cmath>
#include <cstring>

#include "car/car.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "core/prj_math.h"
#include "course/camera.h"
#include "render/dx_matrix.h"

namespace {

constexpr float kKmh1 = 0.004614249f;  // 1 km/h in units a frame
// Exactly twice kKmh1, so the low-speed band in CalcPlCarMatrix_calc_car_ydir is kKmh1 wide and
// dividing by kKmh1 gives a 0 to 1 position in it.
constexpr float kKmh2 = 0.009228498f;
constexpr float kDegree = 0.017453292f;
constexpr float kEyeClearance = 0.75f;

// Half a turn, 32768, gives pi, so 16384 gives a quarter turn.
float Rad16(int32_t a) { return float(a) * 3.1415927f * 3.0517578e-5f; }

bool ChaseView(int32_t view) { return view >= kChaseViewFirst && view < kChaseViewFirst + kChaseViews; }

// The view must have passed ChaseView: the row index is view - 2 and is not checked here.
const TAG_vc3_camera_infomation_tbl& ChaseRecord(const tagEVWORK_CAR* car, int32_t view) {
  return vc3_cam_info_table[view - kChaseViewFirst][CameraCarKind(car)];
}

// The roll a view adds to its row's: the ground's bank in the chase frame, three quarters of it
// and the crash's own roll in the body frame of the two in-car views.
float ViewRoll(const tagEVWORK_CAR* car, int32_t view, uint32_t flag, float row_roll) {
  float roll = row_roll;
  if (flag == 0 && (ChaseView(view) || (view >= kViewCrash && view <= kViewAfterCrash))) {
    roll += Rad16(car->vel_roll);
  } else if (flag == 1 && (view == kViewBonnet || view == kViewDriver)) {
    // The quarter is an integer division that truncates toward zero, so a bank of 1000 becomes
    // 750. The crash roll is already in radians and is added unconverted.
    const int16_t bank = car->vel_roll;
    roll += Rad16(int16_t(bank - bank / 4)) + car->crash_ang[2];
  }
  return roll;
}

// Scales v to unit length in place and returns the length it had. A zero vector stays as it is,
// which avoids a division by zero.
float Norm(float* v) {
  const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= n;
  return n;
}

}  // namespace

// The pivot: (0, 0, p) turned by the car's heading and pitch.
_D3DVECTOR3 CameraPivotOffset(const tagEVWORK_CAR* car, float pivot) {
  mxPushUnitMatrix();
  mxRotateY(Rad16(car->yaw));
  mxRotateX(Rad16(car->pitch));
  const _D3DVECTOR3 p{0.0f, 0.0f, pivot};
  _D3DVECTOR3 d;
  mxCalcVector(&d, &p);
  mxPopMatrix();
  return d;
}

void CameraPlacePoint(const _D3DMATRIX& frame, const float* local, float* world) {
  mxPushLoadMatrix(&frame);
  const _D3DVECTOR3 p{local[0], local[1], local[2]};
  _D3DVECTOR3 w;
  mxCalcPoint(&w, &p);
  mxPopMatrix();
  world[0] = w.x;
  world[1] = w.y;
  world[2] = w.z;
}

// Rebuilds the three frames from the car's present state. CalcEyeLookPos reads body_frame and
// chase_frame, so this has to run before it in the same frame.
void CalcPlCarMatrix(const tagEVWORK_CAR* car, tgaEvWorkCamera* cam) {
  mxPushMatrix();
  // The offset turns with the car's own yaw, while the frames below turn by `heading`.
  // CalcEyeLookPos takes the same pivot off the eye's z, so with both angles equal the eye ends
  // where the row puts it. The row given there must therefore carry this view's pivot.
  const _D3DVECTOR3 d = CameraPivotOffset(car, cam_info_table[cam->view_no].pivot);
  const float heading = CalcPlCarMatrix_calc_car_ydir(car, cam);
  const bool with_roll = cam->view_no <= 21;

  mxUnitMatrix();
  mxTranslate(car->pos[0], car->pos[1], car->pos[2]);
  mxRotateY(Rad16(car->yaw));
  mxRotateX(Rad16(car->pitch));
  if (with_roll) mxRotateZ(Rad16(car->roll));
  mxGetMatrix(&cam->car_frame);

  mxUnitMatrix();
  mxTranslateV(&d);
  mxTranslate(car->pos[0], car->pos[1], car->pos[2]);
  mxRotateY(heading);
  mxRotateX(Rad16(car->pitch));
  if (with_roll) mxRotateZ(Rad16(car->roll));
  // Crash motion comes after the car's rotations, so the offset runs along the car's turned axes.
  // The chase and car frames leave it out, and so do not shake with the body.
  if (car->crash_left > 0.0f) {
    mxTranslate(car->crash_ofs[0], car->crash_ofs[1], car->crash_ofs[2]);
    mxRotateZ(car->crash_ang[2]);
    mxRotateY(car->crash_ang[1]);
    mxRotateX(car->crash_ang[0]);
  }
  mxGetMatrix(&cam->body_frame);

  mxUnitMatrix();
  mxTranslateV(&d);
  mxTranslate(car->pos[0], car->pos[1], car->pos[2]);
  mxRotateY(heading);
  mxRotateX(Rad16(car->pitch));
  mxRotateZ(Rad16(car->vel_roll));
  mxGetMatrix(&cam->chase_frame);
  mxPopMatrix();
}

// Picks the heading for the body and chase frames. The swing back after a wreck comes first, then
// speed decides between the travel direction and the body's yaw.
float CalcPlCarMatrix_calc_car_ydir(const tagEVWORK_CAR* car, const tgaEvWorkCamera* cam) {
  int16_t b = car->vel_yaw;
  if (cam->view_no == kViewBonnet || cam->view_no == kViewDriver) {
    // A sliding car turns the in-car frames part of the way from the travel direction to its body.
    const int16_t s = int16_t(car->yaw - car->vel_yaw);
    const float share = cam->view_no == kViewBonnet ? 0.6f : 0.8f;
    // With the slip at a quarter turn the sine is 1, so a difference of 1000 turns the bonnet view
    // by 600 and the driver view by 800. Without slip the travel direction stands.
    b = int16_t(int32_t(car->vel_yaw) + int32_t(std::fabs(Sinf(Rad16(car->slip_yaw))) * float(s) * share));
  }
  const float heading = Rad16(car->yaw);
  if (cam->hold_left > 0) {
    // Runs from 0 when hold_left equals hold_len towards 1 as it counts down, moving from the
    // wreck's travel yaw to the body's heading. hold_len must not be zero here.
    const float t = 1.0f - float(cam->hold_left) / float(cam->hold_len);
    return CompAngle(Rad16(car->crash_vel_yaw), heading, t);
  }
  const float v = car->speed;
  if (v > kKmh2) return Rad16(b);
  if (v > kKmh1) {
    // At 1.5 km/h t is 0.5. It reaches 0 at 2 km/h and nears 1 at 1 km/h, so the heading meets the
    // cases on either side without a jump.
    float t = 1.0f - (v - kKmh1) / kKmh1;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return CompAngle(Rad16(b), heading, t);
  }
  return heading;
}

int32_t CalcEyeLookPos(const tagEVWORK_CAR* car, tgaEvWorkCamera* cam, TAG_camera_infomation_tbl* row,
                       int32_t blend_length) {
  // The row is only borrowed: the view's own points are placed from a copy.
  TAG_camera_infomation_tbl r = *row;
  const int32_t view = cam->view_no;
  if (view == kViewDriver) {
    const TAG_special_camera_infomation_tbl& d = special_cam_info_table[CameraCarKind(car)];
    std::memcpy(r.eye, d.eye, sizeof r.eye);
    std::memcpy(r.look, d.eye, sizeof r.look);
    // Forward is -z, so the driver looks straight ahead from the eye's own height.
    r.look[2] -= 1.0f;
  } else if (ChaseView(view)) {
    const TAG_vc3_camera_infomation_tbl& c = ChaseRecord(car, view);
    std::memcpy(r.eye, c.eye, sizeof r.eye);
    std::memcpy(r.look, c.look, sizeof r.look);
  } else if (view == kViewCrash || view == kViewCrashRoll) {
    r.look[1] += car->crash_ofs[1];
  }
  // Has to come before CorrectEyePos, which measures the chase eye's distance from this z.
  r.eye[2] -= r.pivot;
  CorrectEyePos(car, cam, &r);
  if (cam->view_change_left != 0) {
    // The old view's weight, taken before the count drops: 30 of 30 gives 1, the old view alone,
    // and the last blended frame gives 1/30. blend_length must be the length the blend began with,
    // and not zero.
    const float ratio = float(cam->view_change_left) / float(blend_length);
    cam->blend_ratio = ratio;
    ComplementCameraChgMatrix(car, cam, &r, ratio);
    cam->view_change_left = int16_t(cam->view_change_left - 1);
  } else {
    CalcEyeLookPosInternal(car, cam, &r);
  }
  _D3DVECTOR3 ground{cam->eye[0], cam->eye[1], cam->eye[2]};
  const int32_t found = GetYPositionProg(kYPosPlane, &ground, nullptr, nullptr, nullptr);
  // Written as a negated test so that an eye height that is not a number is replaced too. Only the
  // world eye is raised, so angles taken from eye and look must be worked out after this.
  if (!(cam->eye[1] > ground.y + kEyeClearance)) cam->eye[1] = ground.y + kEyeClearance;
  return found;
}

// Averages the ground pitch over 30 frames, so that bumps reach the chase eye smoothed. The
// history moves on in every view, before the early return, and so is already current when a chase
// view begins.
void CorrectEyePos(const tagEVWORK_CAR* car, tgaEvWorkCamera* cam, TAG_camera_infomation_tbl* row) {
  int32_t sum = car->vel_pitch;
  // Goes from the oldest entry down so that no value is overwritten before it is moved. The sum
  // takes the new pitch and the 29 kept ones; the oldest drops out.
  for (int i = kCameraPitchHistory - 1; i > 0; --i) {
    cam->pitch_hist[i] = cam->pitch_hist[i - 1];
    sum += cam->pitch_hist[i];
  }
  cam->pitch_hist[0] = car->vel_pitch;
  // Only the chase eye rises and sinks with the road: the in-car and scripted views keep their
  // eye where the row puts it.
  if (!ChaseView(cam->view_no)) return;
  const TAG_vc3_camera_infomation_tbl& c = ChaseRecord(car, cam->view_no);
  // An average of 910 units is about 5 degrees; a gain of 0.5 makes it 2.5 before the limits,
  // which are in degrees.
  float a = Rad16(int32_t(float(sum) / 30.0f)) * c.pitch_gain;
  a = std::fmin(a, c.pitch_upper * kDegree);
  a = std::fmax(a, c.pitch_lower * kDegree);
  // The eye swings on an arc of this radius: at zero slope its height is unchanged and its z
  // becomes the full distance.
  const float r = std::fabs(row->look[2] - row->eye[2]);
  row->eye[1] += Sinf(a) * r;
  row->eye[2] = Cosf(a) * r;
}

// Places a view with no blend running. The local points, flag and lens values are stored as well
// as the world points, since they describe the view a later change would leave.
void CalcEyeLookPosInternal(const tagEVWORK_CAR* car, tgaEvWorkCamera* cam, const TAG_camera_infomation_tbl* row) {
  cam->frame = row->body_flag ? cam->body_frame : cam->chase_frame;
  std::memcpy(cam->local_eye, row->eye, sizeof cam->local_eye);
  std::memcpy(cam->local_look, row->look, sizeof cam->local_look);
  cam->body_flag = row->body_flag;
  CameraPlacePoint(cam->frame, cam->local_eye, cam->eye);
  CameraPlacePoint(cam->frame, cam->local_look, cam->look);
  cam->roll = ViewRoll(car, cam->view_no, row->body_flag, row->roll);
  cam->fov = row->fov;
  cam->lens_shift[0] = row->shift_x;
  cam->lens_shift[1] = row->shift_y;
  cam->flare_factor = row->flare;
  cam->blend_ratio = 0.0f;
}

void ComplementCameraChgMatrix(const tagEVWORK_CAR* car, tgaEvWorkCamera* cam,
                               const TAG_camera_infomation_tbl* row, float ratio) {
  const float x = ratio, c = 1.0f - ratio;
  // Both frames are this frame's, so the view being left keeps following the car while it fades
  // out.
  const _D3DMATRIX& from = cam->body_flag_prev ? cam->body_frame : cam->chase_frame;
  const _D3DMATRIX& to = row->body_flag ? cam->body_frame : cam->chase_frame;
  // Rotations are not interpolated: the mixed axes are made orthonormal again.
  _D3DMATRIX m = from;
  float ax[3][3];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) ax[r][k] = c * to.m[r][k] + x * from.m[r][k];
  // The z axis keeps its mixed direction. The x axis loses its part along z, and y is the cross
  // product of z and x, which keeps the axes at right angles.
  float* zr = ax[2];
  Norm(zr);
  const float d = ax[0][0] * zr[0] + ax[0][1] * zr[1] + ax[0][2] * zr[2];
  float xr[3] = {ax[0][0] - d * zr[0], ax[0][1] - d * zr[1], ax[0][2] - d * zr[2]};
  Norm(xr);
  float yr[3] = {zr[1] * xr[2] - zr[2] * xr[1], zr[2] * xr[0] - zr[0] * xr[2], zr[0] * xr[1] - zr[1] * xr[0]};
  Norm(yr);
  for (int k = 0; k < 3; ++k) {
    m.m[0][k] = xr[k];
    m.m[1][k] = yr[k];
    m.m[2][k] = zr[k];
    // Row 3 is the position, which can be mixed linearly. The fourth column stays as copied from
    // `from`.
    m.m[3][k] = x * from.m[3][k] + c * to.m[3][k];
  }
  cam->frame = m;
  for (int k = 0; k < 3; ++k) {
    cam->local_eye[k] = x * cam->local_eye_prev[k] + c * row->eye[k];
    cam->local_look[k] = x * cam->local_look_prev[k] + c * row->look[k];
  }
  CameraPlacePoint(m, cam->local_eye, cam->eye);
  CameraPlacePoint(m, cam->local_look, cam->look);
  // Only the new view's roll is worked out here; roll_prev is already a complete roll.
  const float roll = ViewRoll(car, cam->view_no, row->body_flag, row->roll);
  cam->roll = x * cam->roll_prev + c * roll;
  cam->fov = x * cam->fov_prev + c * row->fov;
  cam->lens_shift[0] = x * cam->lens_shift_prev[0] + c * row->shift_x;
  cam->lens_shift[1] = x * cam->lens_shift_prev[1] + c * row->shift_y;
  cam->flare_factor = x * cam->flare_factor_start + c * row->flare;
}

void CalcCameraMatrix(tgaEvWorkCamera* cam) {
  mxPushMatrix();
  // Turns the horizontal angle into the vertical one for a 4:3 picture: 90 degrees has a half
  // tangent of 1, times 0.75, which gives about 73.7 degrees.
  cam->proj_fov = 2.0f * ATanf(0.75f * Tanf(cam->fov / 2.0f));
  mxPerspective(cam->proj_fov, cam->aspect, cam->near_dist, cam->far_dist, cam->lens_shift[0], cam->lens_shift[1]);
  mxSetTransform(D3DTS_PROJECTION);
  mxSetD3DTransform(D3DTS_PROJECTION);
  mxUnitMatrix();
  // The view is the inverse of the camera's placement, hence the negated angles, with roll first
  // and the eye's translation last. Pitch and yaw must already match the final eye and look.
  mxRotateZ(-cam->roll);
  mxRotateX(-cam->pitch);
  mxRotateY(-cam->yaw);
  const _D3DVECTOR3 eye{cam->eye[0], cam->eye[1], cam->eye[2]};
  mxTranslateNV(&eye);
  // Saved before the new view overwrites it. A second call in one frame would lose the previous
  // frame's matrix.
  cam->view_last = cam->view;
  mxGetMatrix(&cam->view);
  mxSetTransform(D3DTS_VIEW);
  mxSetD3DTransform(D3DTS_VIEW);
  mxPopMatrix();
  D3DXMatrixInverse(&cam->view_inv, nullptr, &cam->view);
  // For the 90 degree view above the half tangent is 0.75, so the scale is 320.
  cam->proj_scale = float(240.0 / std::tan(double(cam->proj_fov) / 2.0));
}
