// Placeholder for the traffic-and-ghosts subsystem: the lane and speed rules leave a car's lane
// and speed as they are.
#include "traffic/traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "car/coli.h"
#include "car/coli_car.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "race/race.h"

// Until the lane choice and the speed control exist: a car keeps its speed and its lane.
void OthcarCalcPralixSpeed(tagEVWORK_CAR*, tagOthcarPercentTable*, tagRelativeVelocityTable*) {}
void OthcarCalcHamRivalSpeed(tagEVWORK_CAR*, tagOthcarPercentTable*, tagRelativeVelocityTable*) {}
void OthcarGetObakeAction(tagEVWORK_CAR*, tagOthcarPercentTable*, tagRelativeVelocityTable*) {}
void OthcarClacLane(tagEVWORK_CAR*, tagOthcarPercentTable*, tagRelativeVelocityTable*) {}
void OthcarCrushLaneChange(tagEVWORK_CAR*) {}
