// The body half of the player car's frame: every force on the body, the drift model and the
// integration, the suspension on the ground, the body's limits, the copy back into the car's
// event work, and the two scripted wall reactions (rebound and wreck recovery).
//
// Forces go to the body in kilogram-force through SetForce_obsolete: mode 1 the force alone,
// mode 3 the force and its torque about the centre of gravity.
#pragma once

#include "car/car.h"
#include "car/car_work.h"

// Extra resistance after a wall hit: one step down game_reg_tbl each of the last four frames.
extern const float game_reg_tbl[5];

// Places the four suspension mounts (tyre 0 front left, 1 front right, 2 rear left, 3 rear right)
// relative to the centre of gravity.
void CalcSusPosition(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// Spring, bump and full-travel stops, anti-roll and damper of each tyre, into `sus_force` (kgf).
void CalcSuspensionForce(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// Each tyre's ground load from its suspension force, then the load-sharing assists.
void CalcTireLoad(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// Adds the wall resistance of the frames after a hit and counts `wall_resist` down.
void CalcGameResist(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// The contact frame: turns the body's up axis onto the ground normal, with the ground point's
// part along the normal as its translation, all in the body frame.
void CalcContactMatrix(tagCAR_WORK* cw);
// Speed at most 600 km/h, turn rate at most 60.2 radians a second, lean at most 12.66 degrees
// from the ground, height at most 10 units above it. 1 when it changed something.
int32_t MaximumVelocityCheck(tagCAR_WORK* cw);

// One body step of the player's car, with the body matrix and velocity already taken from the
// car's pose and move.
void CommonPlCar(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// The four suspension forces at their mounts, through the contact frame.
void MakeForceWorkSus(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// The tyres' force vectors and, in gear, the drive boost of the gear.
void MakeForceWorkTire(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// The second force stage: drift kinematics share, lateral limit, road following, the tyre forces
// again, the rebound or wreck move, then the body's integration.
void CalcPlBody_2nd(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// The body back into the event work: rotation, position, angles, move, speeds, wheels.
void CopyCarWork(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// The ground frame the game camera follows, halfway between the travel direction and the heading.
void SetCarCamera(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// A car facing against the road is nudged along it and its heading held within the threshold.
void CheckReverseCar(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// The wall rebound of the frame (kinds 0 plain, 1 along the wall, 2 sliding).
void RebPlBody(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void RebPlBody_Sub2(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
void RebPlBody_Sub3(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// The wreck recovery move: equal steps to the wreck target, then PlWrecker(ev, cw, 1).
void WrecPlBody(tagEVWORK_CAR* ev, tagCAR_WORK* cw);
// Multiplies onto the stack's top a rotation whose -z axis is `dir` and whose y axis is `up`.
void CopLookatv(const _D3DVECTOR3* dir, const _D3DVECTOR3* up);

// The speed-change samples of the player's car and its replays, one row an event slot 9 to 12.
extern float d_spd_buffer[4][30];
