// The player car's drivetrain and tyre model, its kinematic drift model and the driving assists.
//
// Sections:
//   1. drivetrain and tyres (DrivingControl and the steps it runs, in its order)
//   2. drift model (RearGripCtrl, SlipAngleCtrl, CorneringCtrl)
//   3. driving assists
//
// Every function works on the car's event work and the player's physics work (car/car_work.h);
// the ones that read the controls take them from the cabinet's volumes and switches. Angles are
// 16-bit angle units (65536 a turn) unless a name says radians; speeds are units a frame in the car
// record and units a second in the tyres.
#pragma once

#include <cstdint>

#include "car/car_work.h"

// ---------------------------------------------------------------------------------------------
// 1. Drivetrain and tyres
// ---------------------------------------------------------------------------------------------

// The whole step: controls to wheel angles, gears, clutch, engine, tyre forces and the four force
// vectors per tyre that the body step applies.
void DrivingControl(tagEVWORK_CAR* ev, tagCAR_WORK* cw);

void CalcTireVelocity(tagCAR_WORK* cw);
void SteeringOperation(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CalcToeAngle(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CalcTireDirection(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void AutoTransmission(tagEVWORK_CAR* ev);
void ManuTransmission(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void AccelOperation(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void AutoClutchControl(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CalcEngineTorque(tagEVWORK_CAR* ev);
// The engine's friction torque at speed w (radians a second).
float CalcEngineFriction(tagEVWORK_CAR* ev, float w);
void GetRoadMu(tagCAR_WORK* cw);
void assMuControl(tagCAR_WORK* cw);
void CalcTireGrip(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CalcCorneringPower(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CalcSideForce(tagCAR_WORK* cw);
void CalcFDrivingForce(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CalcFrontWheels(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CalcRDrivingForce(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CalcRearWheels(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CalcFrictionCircle(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// The grip a tyre keeps under a combined force f: p itself up to f = p / 4 and from f = 4p on.
float CalcApproximateGripPower(float grip, float force);
void CalcSlipRatio(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CalcRollingResistance(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void SetRunningResistance(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CopyPhysicalWork(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void SetCarShiftTbl(tagEVWORK_CAR* ev);
void CheckShiftWarning(tagEVWORK_CAR* ev);
void DebugDisp(tagEVWORK_CAR* ev, tagCAR_WORK* cw);

// The brake torque split: the rear axle's share at pedal response b (0 to 1).
float GetRearBrakeShare(const tagEVWORK_CAR* ev, float b);
// The overall ratio of gear g (0 in neutral).
float GetGearRatio(const tagEVWORK_CAR* ev, int32_t g);

// Named constants of the off-road resistance.
extern const float RESIST_BASE;
extern const float RESIST_HC;
extern const float RESIST_HC_ASSIST1;
extern const float RESIST_HC_ASSIST2;
extern const float RESIST_CENTER;
extern const float RESIST_TIRE;

// ---------------------------------------------------------------------------------------------
// 2. Drift model
// ---------------------------------------------------------------------------------------------

void RearGripCtrl(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void SlipAngleCtrl(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CorneringCtrl(tagEVWORK_CAR* ev, tagCAR_WORK* cw);

// ---------------------------------------------------------------------------------------------
// 3. Driving assists
// ---------------------------------------------------------------------------------------------

// Kinds of an accident report: 0 and 1 a crash, 2 a lighter hit.
typedef int32_t tagAccidentReport;

extern const int32_t unskill_level_tbl[8];

void assCancelInclineResistance(tagCAR_WORK* cw);
void assPressDownAgainstRoad(tagCAR_WORK* cw);
float assGetPressDown();
void assSpecificAmountOfTireLoad(tagCAR_WORK* cw);
void assDiagonalTireLoad(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void assSuppressLoadShift(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void assInduceSpin(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void assCompulsiveMove(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void CheckWanderer(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void AssistWanderer(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void SetSkillCheckTimer(tagEVWORK_CAR* ev, tagAccidentReport report);
void CheckDrivingSkill(tagEVWORK_CAR* ev);
void CheckChickenDriver(tagEVWORK_CAR* ev);
void AssistChickenDriver(tagEVWORK_CAR* ev);
