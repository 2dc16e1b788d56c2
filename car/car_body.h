// The body half of the player car's frame: suspension, the extra resistance after a wall hit.
// The rest of the body step (force gathering, limits, copy back, rebounds, wreck move) is to come.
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
