// The game camera's tables and its placement steps: what course/camera.cpp chooses a view with and
// course/camera_place.cpp turns into an eye, a look-at point and the frame's matrices. The task
// itself and the camera's public operations are declared in course/course.h.
//
// Sections:
//   1. tables (constant originals and the working copies Camera_Init makes)
//   2. the choice of view
//   3. placement
#pragma once

#include <cstdint>

#include "course/course.h"

struct tagEVWORK_CAR;

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

// One view: eye and look in the frame the flag names, lens, flare scale, and the pivot: the car's
// frames move this far along its own z and the eye moves back as far, so the frames turn about a
// point ahead of the car's origin.
struct TAG_camera_infomation_tbl {
  float eye[3];
  float look[3];
  float shift_x, shift_y;
  float roll;
  float fov;
  float flare;
  float pivot;
  uint32_t body_flag;  // 1: body frame, 0: chase frame
};
static_assert(sizeof(TAG_camera_infomation_tbl) == 52, "a view row is 13 words");

// The chase eye of one car kind in one view, and how far it follows the slope of the road.
struct TAG_vc3_camera_infomation_tbl {
  float eye[3];
  float look[3];
  float pitch_gain;
  float pitch_upper;  // degrees
  float pitch_lower;  // degrees
};
static_assert(sizeof(TAG_vc3_camera_infomation_tbl) == 36, "a chase record is 9 words");

// The driver's eye of one car kind, and the box around it that counts as inside the car.
struct TAG_special_camera_infomation_tbl {
  float eye[3];
  float box_max[3];
  float box_min[3];
};
static_assert(sizeof(TAG_special_camera_infomation_tbl) == 36, "a driver-eye record is 9 words");

constexpr int kCameraViews = 31;
constexpr int kCameraCarKinds = 16;
constexpr int kChaseViewFirst = 2;
constexpr int kChaseViews = 20;  // views 2 to 21
constexpr int kDriverViewModes = 2;
constexpr int kCameraBlendFrames = 30;

enum : int8_t {
  kViewBonnet = 0,
  kViewDriver = 1,
  kViewChase = 2,
  kViewTimeUp = 26,
  kViewCrash = 27,
  kViewCrashRoll = 28,  // the crash view of crash kind 1
  kViewAfterCrash = 29,
  kViewStart = 30,
};

extern const TAG_camera_infomation_tbl cam_org_info_table[kCameraViews];
extern TAG_camera_infomation_tbl cam_info_table[kCameraViews];
extern const TAG_vc3_camera_infomation_tbl (&vc3_cam_org_info_table)[kChaseViews][kCameraCarKinds];
extern TAG_vc3_camera_infomation_tbl vc3_cam_info_table[kChaseViews][kCameraCarKinds];
extern const TAG_special_camera_infomation_tbl (&special_cam_org_info_table)[kDriverViewModes][kCameraCarKinds];
extern TAG_special_camera_infomation_tbl special_cam_info_table[kCameraCarKinds];

// The statics of the car-selection camera.
extern const float init_cam_pos[3];
extern const float init_cam_ang[3];  // pitch, yaw, roll
extern const float init_cam_fov;

// The car's kind as a row of the per-kind tables (0 for a kind out of range).
int32_t CameraCarKind(const tagEVWORK_CAR* car);

// ---------------------------------------------------------------------------------------------
// 2. The choice of view
// ---------------------------------------------------------------------------------------------

// Starts a change of view: the current values become the blend's source, then the blend runs for
// `blend` frames (0: a cut). The caller sets the new view number.
void BeginViewChange(tgaEvWorkCamera* cam, int16_t blend);
void CheckCrushCamera(tagEVWORK_CAR* car, tgaEvWorkCamera* cam);
void CheckViewChange(tgaEvWorkCamera* cam);
// Pitch and yaw from the world eye and look.
void CalcCameraAngles(tgaEvWorkCamera* cam);

// ---------------------------------------------------------------------------------------------
// 3. Placement (car angles are 16-bit units, a turn is 65536)
// ---------------------------------------------------------------------------------------------

// The pivot (0, 0, pivot) turned by the car's heading and pitch.
_D3DVECTOR3 CameraPivotOffset(const tagEVWORK_CAR* car, float pivot);
// `local` (x, y, z) placed through `frame` into `world`.
void CameraPlacePoint(const _D3DMATRIX& frame, const float* local, float* world);
void CalcPlCarMatrix(const tagEVWORK_CAR* car, tgaEvWorkCamera* cam);
float CalcPlCarMatrix_calc_car_ydir(const tagEVWORK_CAR* car, const tgaEvWorkCamera* cam);
int32_t CalcEyeLookPos(const tagEVWORK_CAR* car, tgaEvWorkCamera* cam, TAG_camera_infomation_tbl* row,
                       int32_t blend_length);
void CorrectEyePos(const tagEVWORK_CAR* car, tgaEvWorkCamera* cam, TAG_camera_infomation_tbl* row);
void CalcEyeLookPosInternal(const tagEVWORK_CAR* car, tgaEvWorkCamera* cam, const TAG_camera_infomation_tbl* row);
void ComplementCameraChgMatrix(const tagEVWORK_CAR* car, tgaEvWorkCamera* cam,
                               const TAG_camera_infomation_tbl* row, float ratio);
void CalcCameraMatrix(tgaEvWorkCamera* cam);
