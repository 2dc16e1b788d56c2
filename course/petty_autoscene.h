// Petty autoscenes: the short scripted scenes that run inside the race world (the start swoop and
// countdown, the goal run, the restart countdown, the versus start, the attract demos and replays).
//
// A scene is a command table of timed commands plus, for most scenes, a set of 20 key-frame
// curves that drive the player car's placement, body and wheels and the game camera. The task
// PETTY_AS (slot 7, opened at start-up) runs the scene a mode handler starts; the car, the camera,
// the particles and the stage drawing read its state through the getters in course/course.h.
//
// Sections:
//   1. commands and tables (course/petty_as_data.cpp)
//   2. curve sets
//   3. the interpreter (course/petty_autoscene.cpp)
#pragma once

#include <cstdint>

#include "core/prj_math.h"

// ---------------------------------------------------------------------------------------------
// 1. Commands and tables
// ---------------------------------------------------------------------------------------------

// One timed command. The tables are writable: each command carries its own pending flag, set for
// the whole table at the scene's start and cleared as the command runs.
struct PETTY_AS_CMD {
  uint32_t op;
  int32_t a1, a2, a3, a4;
  float f1, f2;
  uint32_t unread[2];
  int16_t frame;     // trigger frame; a negative frame ends the table
  uint16_t unread2;
  uint32_t pending;
};
static_assert(sizeof(PETTY_AS_CMD) == 44, "a command is 11 words");

enum : uint32_t {
  kPasSprani = 0,
  kPasMusicPlay = 1,
  kPasMusicVolume = 2,
  kPasMusicStop = 3,
  kPasMusicChosen = 4,
  kPasSound = 5,
  kPasCarControl = 6,
  kPasCarToOrigin = 7,
  kPasDrift = 8,
  kPasSuspend = 9,
  kPasResume = 10,
  kPasCarHold = 11,
  kPasReference = 12,
  kPasMotion = 13,
  kPasCameraCurves = 14,
  kPasSmokeKind = 15,
  kPasTireMarkReset = 16,
  kPasSpraniCountry = 17,
  kPasChrset = 18,
  kPasNear = 19,
  kPasFar = 20,
  kPasReplayFrame = 21,
  kPasReplayInitFrame = 22,
  kPasSpraniSection = 23,
  kPasSpraniSectionCountry = 24,
  kPasEventSuspend = 25,
  kPasEventResume = 26,
  kPasReplayReset = 27,
  kPasForceLoadStage = 28,
  kPasForceLoadBranch = 29,
  kPasEnd = 30,
  kPasBlinkOn = 31,
  kPasBlinkOff = 32,
  kPasTableEnd = 33,
};

constexpr int kPettyScenes = 37;
constexpr uint8_t kPettyNone = 255;

extern PETTY_AS_CMD pat_single_mode_start[];
extern PETTY_AS_CMD pat_goal_common[];
extern PETTY_AS_CMD pat_single_mode_restart[];
extern PETTY_AS_CMD pat_start_vs_4p[];
extern PETTY_AS_CMD pat_advertise02_cvt[];
extern PETTY_AS_CMD pat_advertise02_2_cvt[];
extern PETTY_AS_CMD pat_advertise02_driverchange[];
// The replay tables of the fifteen areas, in scene order 18 to 32.
constexpr int kPettyReplayAreas = 15;
extern PETTY_AS_CMD* const pat_replay_tables[kPettyReplayAreas];

// The command table of each scene. Writable so that a test can put its own table in a scene's row.
extern PETTY_AS_CMD* pa_table_list[kPettyScenes];

// ---------------------------------------------------------------------------------------------
// 2. Curve sets
// ---------------------------------------------------------------------------------------------

// The 20 curves of a set, in this order.
enum : int {
  kPasCurveCarX = 0,      // the car's scene placement (its crash offset), x y z
  kPasCurveCarHeading = 3,  // radians: heading (y), pitch (x), roll (z)
  kPasCurveCarPitch = 4,
  kPasCurveCarRoll = 5,
  kPasCurveSteerFL = 6,   // front steering (y), radians
  kPasCurveSteerFR = 7,
  kPasCurveSpin = 8,      // wheel spins (x) front left, front right, rear left, rear right
  kPasCurveEye = 12,      // camera eye x y z, look-at x y z
  kPasCurveLook = 15,
  kPasCurveRoll = 18,
  kPasCurveFocal = 19,    // focal length, mm
  kPasCurves = 20,
};

struct PAS_FCRV_TBL {
  const FCDATA* curves;  // 20 curves, or null
  float end_time;        // seconds
};
extern const PAS_FCRV_TBL fcrv_tbl[kPettyScenes];

// The named sets (each kPasCurves curves).
extern FCDATA PAS_start_fcrv_tbl[kPasCurves];
extern FCDATA PAS_start01_fcrv_tbl[kPasCurves];
extern FCDATA PAS_start02_fcrv_tbl[kPasCurves];
extern FCDATA PAS_start03_fcrv_tbl[kPasCurves];
extern FCDATA PAS_start04_fcrv_tbl[kPasCurves];
extern FCDATA PAS_goal_5a_fcrv_tbl[kPasCurves];
extern FCDATA PAS_goal_5b_fcrv_tbl[kPasCurves];
extern FCDATA PAS_goal_5c_fcrv_tbl[kPasCurves];
extern FCDATA PAS_goal_5d_fcrv_tbl[kPasCurves];
extern FCDATA PAS_goal_5e_fcrv_tbl[kPasCurves];
extern FCDATA PAS_goal_east_fcrv_tbl[kPasCurves];
extern FCDATA PAS_goal_maya_fcrv_tbl[kPasCurves];
extern FCDATA PAS_goal_ny_fcrv_tbl[kPasCurves];
extern FCDATA PAS_goal_fro_fcrv_tbl[kPasCurves];
extern FCDATA PAS_adv_fcrv_tbl[kPasCurves];
extern FCDATA PAS_start_vs_2p_fcrv_tbl[kPasCurves];
extern FCDATA PAS_start_vs_3p_fcrv_tbl[kPasCurves];
extern FCDATA PAS_start_vs_4p_fcrv_tbl[kPasCurves];

// The curve set and end time of a scene (null and 0 for a scene without curves or out of range).
const FCDATA* GetPettyAsTbl(signed char scene);
float GetPettyAsTime(signed char scene);

// ---------------------------------------------------------------------------------------------
// 3. The interpreter
// ---------------------------------------------------------------------------------------------

// Runs the pending commands of the current table whose frame has come, in table order.
void PettyAutosceneCmdTblAnalysis();
// Places the car, its wheels and (with camera curves on) the camera from the scene's curves at
// the current time: 1, or 0 without curves or past the scene's end time.
int32_t PettyAutosceneCalcFcurv();
int16_t GetPettyAutosceneFrame();
float GetPettyAutoscenePlcarTransparency();
// The 16-bit angle of a curve value in radians (32768 / pi units a radian).
int16_t PettyAngle16(float radians);
