// The drivetrain and tyre model: controls to wheel angles, gears, clutch and throttle; a
// single-block engine with friction and a rev limiter; per tyre the road friction, grip, side
// force, wheel spin and the friction circle; and the force vectors the body step applies.
//
// Sections:
//   1. helpers
//   2. wheel velocities, steering and wheel axes
//   3. gears, throttle, brakes and clutch
//   4. engine
//   5. road friction, grip and side force
//   6. wheel spin, clutch and engine coupling
//   7. friction circle, slip ratio, resistances, force vectors
//   8. the step
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_drive.h"
#include "car/drive_util.h"
#include "car/physics.h"
#include "render/dx_matrix.h"

using namespace drive;

// Drag in SetRunningResistance is this factor times km/h squared, so 100 km/h gives 225. It
// reaches a tyre only through the off-road branches there.
const float RESIST_BASE = 0.0225f;
// The three RESIST_HC values are the share of that drag removed at a handi_rate of 1: a fifth
// here, all of it for ASSIST1, nine tenths for ASSIST2.
const float RESIST_HC = 0.2f;
const float RESIST_HC_ASSIST1 = 1.0f;
const float RESIST_HC_ASSIST2 = 0.9f;
const float RESIST_CENTER = 0.175f;
const float RESIST_TIRE = 0.175f;

// ---------------------------------------------------------------------------------------------
// 1. Helpers
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kOffRoadKinds = 0x801Cu;  // kinds 2, 3, 4 and 15
constexpr float kSpinPerRadian = 173.26208f;

tagTIRE_WORK& Tyre(tagCAR_WORK* cw, int i) { return cw->tyres[i]; }
float Radius(const tagEVWORK_CAR* ev, int i) { return P(ev, 38, Rear(i)); }
float WheelInertia(const tagEVWORK_CAR* ev, int i) { return P(ev, 42, Rear(i)); }
int32_t TopGear(const tagEVWORK_CAR* ev) { return ClampI(CarSpecInt(ev->spec, 56), 1, 6); }
bool Standing(const tagEVWORK_CAR* ev) { return ev->kmh == 0; }

// The torque curve the engine runs on: the automatic one unless a manual car shifts by hand.
const float* TorqueTable(const tagEVWORK_CAR* ev) {
  // auto_shift can change while driving, so a manual car changes curve when CheckShiftWarning sets
  // the flag and again when a hand shift clears it.
  return GetEngineTorqueTable(ev->auto_shift || ev->transmission == 0 ? 0 : 1);
}

// The engine speed the rear wheels turn it at in gear g.
float RearEngineSpeed(const tagEVWORK_CAR* ev, tagCAR_WORK* cw, int32_t g) {
  const tagTIRE_WORK& a = Tyre(cw, 2);
  const tagTIRE_WORK& b = Tyre(cw, 3);
  // Takes the ground speed along each tyre's heading, not wheel_speed, so a locked or spinning
  // wheel does not disturb the shift decisions made from it.
  const float sum = std::cos(Rad(a.slip_angle)) * a.ground_speed + std::cos(Rad(b.slip_angle)) * b.ground_speed;
  return std::fabs(sum) * 0.5f / P(ev, 39) * GetGearRatio(ev, g);
}

// A wheel's rolling speed over the ground (radians a second).
float GroundSpin(const tagEVWORK_CAR* ev, const tagTIRE_WORK& t, int i) {
  return std::cos(Rad(t.slip_angle)) * t.ground_speed / Radius(ev, i);
}

// The speed a wheel and the ground under it share, less the brake; the brake torque takes the
// sign of the shared speed.
float BrakedSpeed(const tagEVWORK_CAR* ev, tagTIRE_WORK* t, int i, float j) {
  // Wheel and ground are joined as two flywheels: with inertia 1 at 60 and j = 3 at 100, the
  // shared speed is (300 + 60) / 4 = 90.
  const float inertia = WheelInertia(ev, i);
  const float common = (j * GroundSpin(ev, *t, i) + inertia * t->wheel_speed) / (inertia + j);
  t->brake_torque = common < 0.0f ? -std::fabs(t->brake_torque) : std::fabs(t->brake_torque);
  const float d = t->brake_torque / (inertia + j) / kFrameRate;
  // A brake strong enough to pass zero stops the wheel instead of reversing it. The sign given to
  // brake_torque above stays in the tyre, and CalcFrontWheels and CalcRearWheels rely on it.
  return std::fabs(common) > std::fabs(d) ? common - d : 0.0f;
}

// The ground's inertia seen by a wheel: its static load as a mass at the radius.
float GroundInertia(const tagEVWORK_CAR* ev, const tagTIRE_WORK& t, int i) {
  const float r = Radius(ev, i);
  return t.static_load / kGravity * r * r;
}

void AddSpin(tagTIRE_WORK* t) {
  // The cast to uint16_t wraps the angle at a full turn, so the counter can run on in either
  // direction.
  t->spin = uint16_t(int32_t(t->spin) - int32_t(t->wheel_speed * kSpinPerRadian));
}

// The free engine speed, and in gear its speed at the wheels and the engine's inertia there.
struct FreeEngine {
  // Shared by CalcRDrivingForce and CalcRearWheels. Both get the same values because engine_speed
  // is not written until the end of CalcRearWheels.
  float free;   // engine speed after this frame's torque alone
  float at_wheels;
  float ratio;  // 0 in neutral
  float reflected;
};
FreeEngine Free(const tagEVWORK_CAR* ev) {
  FreeEngine e;
  const float ie = P(ev, 77);
  e.free = ev->engine_speed + ev->engine_torque / ie / kFrameRate;
  e.ratio = GetGearRatio(ev, ev->gear);
  e.at_wheels = e.free;
  e.reflected = 0.0f;
  if (e.ratio != 0.0f) {
    e.at_wheels /= e.ratio;
    // Inertia seen through gears grows with the square of the ratio: an engine inertia of 0.2
    // behind a ratio of 10 weighs 20 at the wheels, while its speed there is a tenth.
    e.reflected = e.ratio * e.ratio * ie;
  }
  return e;
}

// How much speed the clutch lets through this frame (0 in neutral).
float ClutchLimit(const tagEVWORK_CAR* ev, const FreeEngine& e) {
  // The clutch torque, multiplied by the gear, is divided by the reflected inertia to give a
  // change of speed at the wheels in one step. The test also avoids dividing by zero in neutral.
  return e.reflected > 0.0f ? e.ratio * ev->clutch_torque / e.reflected / kFrameRate : 0.0f;
}

}  // namespace

float GetGearRatio(const tagEVWORK_CAR* ev, int32_t g) {
  // Gears outside the table give 0, which Free treats as neutral.
  if (g < 0 || g > 6) return 0.0f;
  return P(ev, 57) * P(ev, 58 + g) * P(ev, 65);
}

float GetRearBrakeShare(const tagEVWORK_CAR* ev, float b) {
  // Parameters 81 and 82 are front-to-rear ratios at no pressure and at b = 1: a ratio of 1.5
  // gives the rear 1 / 2.5 = 0.4 of the braking. Pressures between blend the two shares linearly.
  const float at_rest = 1.0f / (P(ev, 81) + 1.0f);
  return at_rest + (1.0f / (P(ev, 82) + 1.0f) - at_rest) * b;
}

// ---------------------------------------------------------------------------------------------
// 2. Wheel velocities, steering and wheel axes
// ---------------------------------------------------------------------------------------------

void CalcTireVelocity(tagCAR_WORK* cw) {
  const _D3DVECTOR3 n = cw->ground.normal;
  mxPushLoadMatrix(&cw->body.matrix);
  mxMultiMatrix(&cw->contact);  // the contact frame acts first
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    t.normal = n;
    const _D3DVECTOR3 point{t.mount.x, t.contact_y, t.mount.z};
    _D3DVECTOR3 v;
    CalcPosVelocity(&cw->body, &point, &v);
    v = OnPlane(v, n);
    t.ground_speed = Length(v);
    // A near-zero velocity has no usable direction, so the tyre's heading from the last
    // CalcTireDirection stands in and the division is avoided.
    t.vel_dir = t.ground_speed < 0.0001f ? t.fwd : Scale(v, 1.0f / t.ground_speed);
    t.vel_side = Unit(Cross(n, t.vel_dir));
    _D3DVECTOR3 local;
    // Brings the direction into the car's own frame, so vel_angle is measured from the car's
    // heading and can be compared with the steering angle.
    mxCalcInvertVector(&local, &t.vel_dir);
    t.vel_angle = DirAngle(local.x, local.z);
  }
  mxPopMatrix();
}

void SteeringOperation(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const float p4 = P(ev, 4), p85 = P(ev, 85);
  // Full lock follows from the turning circle: with wheel base 3, parameter 85 at 5 and parameter
  // 5 at 2, it is atan(3 / (4 - 1)) = 45 degrees, or 8192 units. Parameter 85 must exceed the
  // wheel base for the root to exist.
  const int32_t largest = Units(std::atan(p4 / (std::sqrt(p85 * p85 - p4 * p4) - P(ev, 5) / 2.0f)));
  int32_t angle = -int32_t(float(ev->steer_input) * P(ev, 83) * float(largest) / (P(ev, 84) * 32768.0f));
  // The int16_t casts below read an angle such as 65000 as -536, so directions on both sides of
  // straight ahead average correctly.
  if (ev->kmh > 20) {
    // Follow the rear's slide: the wheels turn toward the rear tyres' travel.
    int32_t a = (int32_t(int16_t(Tyre(cw, 2).vel_angle)) + int32_t(int16_t(Tyre(cw, 3).vel_angle))) / 2 +
                8 * ev->rear_slip_rate;
    // Limits the followed angle to an eighth of a turn either way.
    a = ClampI(a, -8192, 8192);
    if ((a > 0 && angle > 0) || (a < 0 && angle < 0)) {
      // The input sets how far the wheels move toward a: with a = 4000, angle = 1000 and half of
      // 28672 as input, the step is 1500 and the result 2500. The sign test below lets this add
      // lock but not take it off.
      const int32_t step = std::min(std::abs(int32_t(ev->steer_input)), 28672) * (a - angle) / 28672;
      if ((a > 0 && step > 0) || (a < 0 && step < 0)) angle += step;
    } else if (ev->drift_timer >= 1) {
      // Reached when the steering and the slide do not point the same way. A running drift then
      // adds the change of rear slip to the wheels.
      angle += ev->rear_slip_rate;
    }
  }
  ev->steer_angle = int16_t(angle);
}

void CalcToeAngle(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const float s = Clamp(std::fabs(float(ev->steer_input)) / 32512.0f, 0.0f, 1.0f);
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    const bool rear = Rear(i);
    // Even and odd tyres get opposite signs, so the toe of an axle is mirrored left to right.
    t.toe = (i % 2 == 0 ? 1.0f : -1.0f) * P(ev, 26, rear);
    // This is still the previous step's force, because the driving forces are computed later in
    // DrivingControl.
    const float f = t.drive_force;
    const int o = rear ? 1 : 0;
    // The sum of a fixed part and parts for drive, braking, steering and a lifted throttle.
    // CalcCorneringPower adds it to the tyre's compliance, so a larger value softens the tyre.
    t.toe_comp = std::max(f, 0.0f) * P(ev, 30 + o) + P(ev, 28 + o) - std::min(f, 0.0f) * P(ev, 32 + o) +
                 s * P(ev, 34 + o) + (1.0f - float(ev->accel) / 255.0f) * P(ev, 36 + o);
  }
}

void CalcTireDirection(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  int32_t slip[4];
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    // Only the front pair steers; the rear tyres turn by their toe alone.
    t.steer = int16_t((i < 2 ? ev->steer_angle : 0) + Units(t.toe));
    t.slip_angle = int16_t(Wrap16(int32_t(t.vel_angle) - t.steer));
    slip[i] = t.slip_angle;
  }
  const int16_t front = int16_t((slip[0] + slip[1]) / 2), rear = int16_t((slip[2] + slip[3]) / 2);
  // The rates are changes per step, so they must be taken before the stored slips are overwritten
  // below.
  ev->front_slip_rate = int16_t(front - ev->front_slip);
  ev->rear_slip_rate = int16_t(rear - ev->rear_slip);
  ev->front_slip = front;
  ev->rear_slip = rear;
  const _D3DMATRIX& m = cw->body.matrix;
  // The car faces along the negative of its matrix's third row.
  const _D3DVECTOR3 ahead{-m._31, -m._32, -m._33};
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    t.fwd = Unit(OnPlane(Turn(ahead, t.normal, Rad(t.steer)), t.normal));
    t.side = Unit(Cross(t.normal, t.fwd));
  }
}

// ---------------------------------------------------------------------------------------------
// 3. Gears, throttle, brakes and clutch
// ---------------------------------------------------------------------------------------------

void SetCarShiftTbl(tagEVWORK_CAR* ev) {
  // Turns engine speed into distance per step for a gear ratio of 1. Dividing by a gear's ratio
  // gives the speed in that gear, in the same unit as ev->speed.
  const float k = P(ev, 39) / (P(ev, 65) * P(ev, 57) * kFrameRate);
  const int32_t top = TopGear(ev);
  // The extreme values stand for fixed decisions: neutral shifts up at any real speed, the top
  // gear does not shift up, and gears 0 and 1 do not shift down.
  ev->shift_up[0] = -9999.0f;
  for (int g = 1; g <= 6; ++g) ev->shift_up[g] = 9999.0f;
  for (int g = 1; g <= top - 1; ++g) ev->shift_up[g] = k / P(ev, 58 + g) * P(ev, 70);
  for (float* t : {ev->shift_down, ev->shift_down_brake}) {
    for (int g = 0; g <= 6; ++g) t[g] = g <= 1 ? -9999.0f : 9999.0f;
  }
  for (int g = 2; g <= top; ++g) {
    // 57 + g is the ratio of the gear below, so the threshold is the speed at which the lower gear
    // would turn the engine at the chosen parameter.
    const float base = k / P(ev, 57 + g);
    ev->shift_down[g] = base * (g == 2 ? P(ev, 66) : (g == top ? P(ev, 68) : P(ev, 67)));
    ev->shift_down_brake[g] = base * (g == 2 ? P(ev, 66) : P(ev, 69));
  }
  ev->top_speed = k / P(ev, 64) * P(ev, 75);
}

// Moves at most one gear a step. Braking above 127 blocks up-shifts and picks the braking table
// for down-shifts; wall_resist blocks down-shifts. shift_state 1 or 3 tells AccelOperation and
// AutoClutchControl which kind of shift has begun.
void AutoTransmission(tagEVWORK_CAR* ev) {
  const int32_t g = ClampI(ev->gear, 0, 6);
  const int32_t top = TopGear(ev);
  if (ev->speed > ev->shift_up[g] && ev->brake <= 127) {
    if (g < top) {
      ev->gear = g + 1;
      ev->shift_state = 1;
    }
  } else if (ev->speed < (ev->brake > 127 ? ev->shift_down_brake[g] : ev->shift_down[g]) && ev->wall_resist == 0) {
    if (g > 0) {
      ev->gear = g - 1;
      ev->shift_state = 3;
    }
  }
  ev->gear = std::min(ev->gear, top);
}

void ManuTransmission(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  if (ev->auto_shift) AutoTransmission(ev);
  if (SwitchOn(SW_SHIFT_UP)) {
    // Either shift switch returns control to the driver, even at the end of the gear range where
    // no gear changes.
    ev->auto_shift = 0;
    if (ev->gear < TopGear(ev)) {
      ev->gear += 1;
      ev->shift_state = 1;
    }
  } else if (SwitchOn(SW_SHIFT_DOWN)) {
    ev->auto_shift = 0;
    if (ev->gear > 1) {
      ev->gear -= 1;
      // ev->gear is already the lower gear, so this is the engine speed the shift would force.
      if (RearEngineSpeed(ev, cw, ev->gear) >= P(ev, 75) && ev->brake < 128 && ev->accel > 16) {
        // The down-shift over-revs: no blip, the rear breaks loose instead.
        ev->overrev_timer = 180;
        // The old drift_timer must be tested before it is set to 80 below, or this condition could
        // not hold.
        if (ev->drift_timer < 12) ev->overrev_timer2 = 60;
        ev->overrev_sound = 60;
        ev->drift_timer = 80;
        ev->shift_state = 0;
      } else {
        ev->shift_state = 3;
      }
    }
  }
}

void CheckShiftWarning(tagEVWORK_CAR* ev) {
  // While one of these conditions holds, the timer and the warning keep their values.
  if (ev->transmission != 1 || ev->wall_resist || ev->rebound_frames || ev->crash_left > 0.0001f ||
      ev->stiff_left > 0.0f || ev->auto_shift)
    return;
  const int32_t g = ClampI(ev->gear, 0, 6);
  const bool due = ev->clutch > 254 && ev->speed > ev->shift_up[g] && ev->gear < TopGear(ev) &&
                   GetVolume(9) >= 175 && GetVolume(10) < 1 && ev->drift_timer < 1;
  if (due) {
    ev->shift_warn_timer += 1;
  } else {
    // Once the conditions lapse, the count falls to 180 at most, then by one a step. From 300 it
    // goes to 180 with the warning still shown, and to 179 on the next step, which turns it off.
    ev->shift_warn_timer = std::min(std::max(ev->shift_warn_timer - 1, 0), 180);
  }
  if (ev->shift_state == 1) ev->shift_warn_timer = 0;
  ev->shift_warn_timer = ClampI(ev->shift_warn_timer, 0, 480);
  if (ev->shift_warn_timer < 480) {
    ev->shift_warn = ev->shift_warn_timer >= 180 ? 1 : 0;
  } else {
    ev->shift_warn_timer = 0;
    ev->shift_warn = 0;
    // After 480 steps of ignored warning the gearbox shifts by itself until a shift switch is
    // used.
    ev->auto_shift = 1;
  }
}

// Overrides the pedal during a shift. State 1 closes the throttle for an up-shift, 2 keeps it
// closed while the clutch returns, 3 raises the engine to the lower gear's speed, and 4 holds the
// throttle while that speed is above the limit. State 0 records the pedal so that state 1 starts
// from it.
void AccelOperation(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const float w = ev->gear != 0 ? RearEngineSpeed(ev, cw, ev->gear) : ev->engine_speed;
  const float idle = P(ev, 74), limit = P(ev, 75);
  switch (ev->shift_state) {
    case 1: {
      const bool was_closed = ev->shift_accel == 0;
      // From 255 the throttle goes 191, 127, 63, 0; was_closed then ends the phase on the
      // following step.
      ev->shift_accel = std::max(ev->shift_accel - 64, 0);
      ev->accel = ev->shift_accel;
      if ((ev->clutch == 0 && Standing(ev)) || was_closed || ev->engine_speed < idle) ev->shift_state = 2;
      break;
    }
    case 2:
      if (ev->clutch < 255) {
        ev->accel = ev->shift_accel = 0;
      } else {
        ev->shift_state = 0;
      }
      if (ev->engine_speed < idle || Standing(ev)) ev->shift_state = 0;
      break;
    case 3:
      // In neutral w is the engine's own speed, so the blip ends at once.
      if (w > ev->engine_speed) {
        ev->accel = 237;  // the blip
        if (ev->engine_speed >= limit) ev->shift_state = 4;
      } else {
        ev->shift_state = 0;
      }
      break;
    case 4:
      if (w < limit) {
        ev->shift_state = 0;
      } else {
        ev->accel = 237;
      }
      break;
    default:
      ev->shift_accel = ev->accel;
      break;
  }
}

namespace {
void BrakeForces(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const float b = GetBrekePressure(ev->brake);
  const float w = P(ev, 0) * P(ev, 80);
  const float q = GetRearBrakeShare(ev, b);
  for (int i = 0; i < 4; ++i) {
    // Stored as positive torques for each wheel; BrakedSpeed gives them their sign later in the
    // step. With w * b = 10000 and q = 0.4, each rear wheel gets 2000 times its radius and each
    // front wheel 3000 times.
    Tyre(cw, i).brake_torque = Rear(i) ? P(ev, 39) * w * b * q / 2.0f : (1.0f - q) * P(ev, 38) * w * b / 2.0f;
  }
}
}  // namespace

// The order of the tests is the priority: the start hold and stiffness open the clutch whatever
// the shift state. clutch_state remembers why it was opened, which sets how fast the last branch
// closes it.
void AutoClutchControl(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  if (ev->flags & 0x08) {  // held at the start
    ev->clutch = 0;
    ev->shift_state = 0;
    ev->clutch_state = 1;
  } else if (ev->stiff_left > 0.0f) {
    ev->clutch = 0;
    ev->clutch_state = 1;
  } else if ((Standing(ev) || std::abs(int32_t(ev->rear_slip)) >= 28673) && (ev->brake > 50 || ev->rpm < 4500)) {
    ev->clutch_state = 1;
    ev->clutch = std::min(ev->kmh, 255);
  } else if (ev->shift_state == 4) {
    // circle_rate comes from the previous step. Below 1 the rear tyres are past their grip, so the
    // clutch eases off by 4; otherwise it closes by 4.
    const float rate = (Tyre(cw, 2).circle_rate + Tyre(cw, 3).circle_rate) * 0.5f;
    ev->clutch = ClampI(ev->clutch + (rate < 1.0f ? -4 : 4), 0, 255);
    ev->clutch_state = 4;
  } else if (ev->shift_state == 1) {
    ev->clutch = 0;
    ev->clutch_state = 2;
  } else if (ev->shift_state == 3) {
    ev->clutch = 0;
    ev->clutch_state = 3;
  } else {
    switch (ev->clutch_state) {
      case 1:
        // Pulling away, the clutch closes quickly while the engine gains speed and creeps by 1
        // when it does not, which gives the engine time to recover.
        ev->clutch += ev->rpm_old < ev->rpm ? 16 : 1;
        if (ev->clutch >= 256) {
          ev->clutch = 255;
          ev->clutch_state = 0;
        }
        break;
      case 2:
      case 3: ev->clutch += 32; break;
      case 4: ev->clutch += 16; break;
      default: ev->clutch += 10; break;
    }
    ev->clutch = std::min(ev->clutch, 255);
  }
  ev->clutch_rate = float(ev->clutch) / 255.0f;
  ev->clutch_torque = ev->clutch_rate * P(ev, 79);
}

// ---------------------------------------------------------------------------------------------
// 4. Engine
// ---------------------------------------------------------------------------------------------

float CalcEngineFriction(tagEVWORK_CAR* ev, float w) {
  const float* t = TorqueTable(ev);
  w = Clamp(w, 0.0f, P(ev, 75));
  const float bore = P(ev, 72);
  // Bore squared times pi / 4 is the area of one cylinder.
  const float displacement = bore * bore * 0.7853982f * P(ev, 73) * P(ev, 71);
  // The factors convert w to rpm: in rpm n the bracket is 97000 + 15 n + 0.005 n squared, so 1000
  // rpm gives 117000. The last factor is 1 / (4 pi).
  return (w * 143.23946f + 97000.0f + w * w * 0.45594528f) * 0.10204081f * t[1] * displacement * 0.07957747f;
}

void CalcEngineTorque(tagEVWORK_CAR* ev) {
  const float* t = TorqueTable(ev);
  const float w = Clamp(ev->engine_speed, 0.0f, P(ev, 76));
  const float friction = CalcEngineFriction(ev, w);
  const int32_t a = ev->accel * 16384 / 255;  // a quarter turn at full throttle
  float throttle = std::sin(Rad(a));
  if (ev->gear != 0) {
    const float open = float(ev->accel) / 255.0f;
    // The clutch blends two pedal curves: at half pedal a closed clutch gives 0.25, while an open
    // one gives the sine of 45 degrees, about 0.71.
    throttle = open * open * ev->clutch_rate + (1.0f - ev->clutch_rate) * throttle;
  }
  const float limiter = ev->rev_limiter;
  if (throttle > limiter) {
    // The square root undoes the squared pedal curve: throttle 1 against a limiter of 0.6 gives
    // sqrt(0.8) * 255, so accel becomes 228.
    ev->accel = int32_t(std::sqrt((throttle + limiter) / 2.0f) * 255.0f);
    throttle = limiter;
  }
  const bool top = ev->gear == TopGear(ev);
  const float step = ev->clutch < 128 ? 0.8f : (top ? 0.2f : 0.4f);
  const float cut_at = P(ev, 75) * (top ? 1.0f + 0.065f * ev->slipstream : 1.0f);
  // The new limiter value acts from the next step. Above the cut it falls by step and below it
  // recovers, so the engine hovers around cut_at; the smaller top-gear step makes that gentler.
  ev->rev_limiter = Clamp(w >= cut_at ? limiter - step : limiter + step, 0.0f, 1.0f);
  // Twice the idle friction less the friction itself leaves a positive torque with the throttle
  // closed, which lifts the engine back to idle.
  ev->idle_boost = w <= P(ev, 74) ? 2.0f * CalcEngineFriction(ev, P(ev, 74)) : 0.0f;
  // Past the last sample (a manual down-shift at speed can spin the engine that far) the curve
  // holds its last sample.
  const int32_t index = std::min(int32_t(t[0] * w), int32_t(kTorqueSamples - 1));
  // Friction is added inside the throttle term and taken off outside: above idle, full throttle
  // gives exactly the curve's torque and a closed throttle gives pure engine braking.
  ev->engine_torque = throttle * (friction + P(ev, 78) * t[1] * t[2 + index]) + ev->idle_boost - friction;
}

// ---------------------------------------------------------------------------------------------
// 5. Road friction, grip and side force
// ---------------------------------------------------------------------------------------------

void GetRoadMu(tagCAR_WORK* cw) {
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    t.mu = t.kind_mask == 1 ? 0.0f : ((t.kind_mask & kOffRoadKinds) ? 0.7f : 1.0f);
  }
  assMuControl(cw);
}

void assMuControl(tagCAR_WORK* cw) {
  tagTIRE_WORK* t = cw->tyres;
  // The two fronts are evened out downward when the rear slides, so the better front tyre does not
  // pull the car further round. For example 0.7 and 1.0 become 0.7 each.
  if (t[2].slip_angle < 0 && t[1].mu > t[0].mu) t[1].mu = t[0].mu;
  if (t[3].slip_angle > 0 && t[0].mu > t[1].mu) t[0].mu = t[1].mu;
  // Runs after the fronts are lowered, so each rear tyre has at least the final friction of the
  // front tyre on its side.
  t[2].mu = std::max(t[2].mu, t[0].mu);
  t[3].mu = std::max(t[3].mu, t[1].mu);
}

void CalcTireGrip(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    const bool rear = Rear(i);
    const float share = t.static_load > 0.0f ? t.load / t.static_load : 0.0f;
    const float unloaded = P(ev, 48, rear), loaded = P(ev, 50, rear);
    // The coefficient falls with the square of the load share: with 2.4 unloaded and 2.0 loaded,
    // half the static load gives 2.3 and the full static load 2.0.
    const float c = std::min(std::max(unloaded - (unloaded - loaded) * share * share, 0.0f), unloaded);
    t.grip = (ev->coli_flags & 0x10 ? t.static_load : t.load) * c * t.mu;
    if (ev->rebound_frames != 0) t.grip = 0.0f;
  }
  assInduceSpin(ev, cw);
}

void CalcCorneringPower(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    float k = P(ev, 52, Rear(i));
    // A hundredth of the stiffness lets the car slip sideways easily while it is recovering at low
    // speed.
    if (ev->kmh < 20 && ev->recover_frames > 0) k *= 0.01f;
    t.compliance = std::max(1.0f / k + t.toe_comp, 0.0f);
  }
}

void CalcSideForce(tagCAR_WORK* cw) {
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    int32_t a = Wrap16(int32_t(t.steer) - int32_t(t.vel_angle));
    // Folds the angle to within a quarter turn of the rolling line: 30000 becomes 2768 and -30000
    // becomes -2768.
    if (a < -16384 || a > 16384) a = Wrap16(32768 - a);  // rolling backwards
    // The force that would take away the tyre's whole ground speed in one step. Adding 1 / n to
    // the compliance and clamping to n keep the side force from overshooting and shaking the car
    // at low speed.
    const float n = t.load / kGravity * kFrameRate * t.ground_speed;
    if (n >= 0.0001f) {
      const float f = Rad(a) / (t.compliance + 1.0f / n);
      t.side_force = Clamp(f, -std::fabs(n), std::fabs(n));
    } else {
      t.side_force = 0.0f;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// 6. Wheel spin, clutch and engine coupling
// ---------------------------------------------------------------------------------------------

void CalcFDrivingForce(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  for (int i = 0; i < 2; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    const float j = GroundInertia(ev, t, i);
    // wheel_speed_f is a trial speed with full grip; wheel_speed itself is left alone.
    // CalcFrictionCircle first limits the resulting force, and CalcFrontWheels then applies the
    // limited force to the wheel.
    t.wheel_speed_f = BrakedSpeed(ev, &t, i, j);
    t.drive_force = j * (t.wheel_speed_f - GroundSpin(ev, t, i)) * kFrameRate / Radius(ev, i);
  }
}

void CalcFrontWheels(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  for (int i = 0; i < 2; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    const float inertia = WheelInertia(ev, i);
    const float e = t.wheel_speed - Radius(ev, i) * t.drive_force / inertia / kFrameRate;
    const float b = t.brake_torque / inertia / kFrameRate;
    // If the brake would carry the wheel through zero it locks: e = 5 with b = 8 gives 0, while e
    // = 20 gives 12.
    t.wheel_speed = e * (e - b) <= 0.0f ? 0.0f : e - b;
    AddSpin(&t);
  }
}

void CalcRDrivingForce(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const FreeEngine e = Free(ev);
  const float inertia = P(ev, 43);
  float braked[2], j[2];
  for (int k = 0; k < 2; ++k) {
    tagTIRE_WORK& t = Tyre(cw, 2 + k);
    j[k] = GroundInertia(ev, t, 2 + k);
    braked[k] = BrakedSpeed(ev, &t, 2 + k, j[k]);
  }
  const float w0 = inertia + j[0], w1 = inertia + j[1];
  const float mean = (w0 * braked[0] + w1 * braked[1]) / (w0 + w1);
  const float limit = ClutchLimit(ev, e);
  // The engine can pull the wheels only as far as the clutch allows, in either direction. In
  // neutral both limit and half are 0, so each wheel keeps its braked speed.
  const float through = Clamp(e.at_wheels - mean, -limit, limit);
  const float half = e.reflected / 2.0f;
  for (int k = 0; k < 2; ++k) {
    tagTIRE_WORK& t = Tyre(cw, 2 + k);
    const float wk = inertia + j[k];
    // Each wheel meets half the engine's inertia: braked 50, through 4, half 10 and wk 30 give (54
    // * 10 + 30 * 50) / 40 = 51.
    t.wheel_speed_f = ((braked[k] + through) * half + wk * braked[k]) / (wk + half);
    t.drive_force = (t.wheel_speed_f - GroundSpin(ev, t, 2 + k)) * j[k] * kFrameRate / P(ev, 39);
  }
}

void CalcRearWheels(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const FreeEngine e = Free(ev);
  const float inertia = P(ev, 43), r = P(ev, 39), ie = P(ev, 77);
  float after[2];
  for (int k = 0; k < 2; ++k) {
    const tagTIRE_WORK& t = Tyre(cw, 2 + k);
    // drive_force must already be limited by the friction circle here; what the road could not
    // take stays in the wheel as spin.
    after[k] = t.wheel_speed - r * t.drive_force / inertia / kFrameRate - t.brake_torque / inertia / kFrameRate;
  }
  const float m = (after[0] + after[1]) * 0.5f;
  const float ir = e.reflected;
  // The speed engine and wheels would share with a locked clutch. With ir = 20, both wheels
  // together 20, the engine at 60 and the wheels at 50, it is 55.
  const float combined = (ir * e.at_wheels + 2.0f * inertia * m) / (ir + 2.0f * inertia);
  const float limit = ClutchLimit(ev, e);
  const float d = Clamp(combined - e.at_wheels, -limit, limit);
  for (int k = 0; k < 2; ++k) {
    tagTIRE_WORK& t = Tyre(cw, 2 + k);
    // The wheels receive what the engine gives up. In the same case a limit of 2 leaves the engine
    // at 58 and brings the wheel mean to 52. Both wheels shift equally, so their difference
    // survives.
    t.wheel_speed = after[k] + ((ir + 2.0f * inertia) * combined - ir * (e.at_wheels + d)) / (2.0f * inertia) - m;
    AddSpin(&t);
  }
  // The engine follows the clutch; in neutral it runs free.
  const float coupled = e.ratio != 0.0f ? (e.at_wheels + d) * e.ratio : ev->engine_speed;
  const float x = e.ratio != 0.0f ? coupled - e.free : 0.0f;
  // Must be saved before rpm changes, since AutoClutchControl compares the two to see whether the
  // engine is gaining speed.
  ev->rpm_old = ev->rpm;
  ev->engine_speed = std::max(e.free + x, 0.0f);
  ev->engine_accel = x * ie * kFrameRate;
  ev->rpm = int32_t(std::min(ev->engine_speed, P(ev, 76)) * 9.549296f);
  const int32_t diff = ev->rpm - ev->rpm_disp;
  const int32_t step = ev->engine_speed < P(ev, 75) ? diff / 8 : diff / 4;
  // The displayed value closes an eighth of the gap per step, a quarter at the limit, but trails
  // by no more than 1500: from 4000 toward 8000 it jumps to 6500.
  ev->rpm_disp = ev->rpm - ClampI(diff - step, -1500, 1500);
}

// ---------------------------------------------------------------------------------------------
// 7. Friction circle, slip ratio, resistances, force vectors
// ---------------------------------------------------------------------------------------------

float CalcApproximateGripPower(float grip, float force) {
  // No grip also means no division by it.
  if (grip == 0.0f) return grip;
  const float x = force / grip;
  if (x > 0.25f && x < 4.0f) {
    // Between a quarter of the grip and four times it, the usable force rises along a cubic from
    // 0.25 to 1 times the grip. A force equal to the grip has y = 0.8 and yields about 0.62 of it.
    const float y = 1.0f - (x - 0.25f) / 3.75f;
    return grip * ((1.0f - y * y * y) * 0.75f + 0.25f);
  }
  return grip;
}

void CalcFrictionCircle(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    const float slip = Rad(t.slip_angle);
    t.force_angle = uint16_t(uint32_t(Units(std::atan2(std::sin(slip) * t.ground_speed,
                                                       t.ground_speed * std::cos(slip) - Radius(ev, i) * t.wheel_speed_f))));
    // The unlimited forces are kept, because both limits below are worked out from them.
    const float d = t.drive_force, s = t.side_force;
    const float f = std::sqrt(d * d + s * s);
    // Neutral and first gear use the full grip instead of the softer curve.
    const float p = ev->gear > 1 ? CalcApproximateGripPower(t.grip, f) : t.grip;
    t.circle_rate = f > p ? p / f : 1.0f;
    const float lost = 1.0f - t.circle_rate;
    // Braking force is cut far less than drive: at a circle_rate of 0.6 drive keeps 0.6, but
    // braking keeps 1 - 0.4 cubed = 0.936.
    t.drive_force = d >= 0.0f ? d * t.circle_rate : d * (1.0f - lost * lost * lost);
    // The side force is normally limited by its own size. Near full braking the combined force
    // counts, so the brakes take side grip away.
    const float side_load = ev->brake > 250 ? f : std::fabs(s);
    const float kept = CalcApproximateGripPower(t.grip, side_load);
    t.side_force = side_load > kept ? s * kept / side_load : s;
  }
}

namespace {
// The tyre forces turned into the frame of the tyre's travel.
void ForceFrame(tagCAR_WORK* cw) {
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    const float c = std::cos(Rad(t.slip_angle)), s = std::sin(Rad(t.slip_angle));
    // A plain rotation by the slip angle: without slip the two forces pass unchanged, and a
    // sideways tyre turns its side force into force along the travel.
    t.lon_force = t.side_force * s + t.drive_force * c;
    t.lat_force = c * t.side_force - t.drive_force * s;
  }
}
}  // namespace

void CalcSlipRatio(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    const float wheel = std::fabs(t.wheel_speed);
    const float ground = std::fabs(GroundSpin(ev, t, i));
    // Positive when the wheel lags the ground and negative when it spins faster: ground 100 gives
    // 0.2 with wheel 80 and -0.2 with wheel 125. Equal speeds, including a standstill, give 0
    // without a division.
    t.slip_ratio = ground > wheel ? (ground - wheel) / ground : (wheel > ground ? (ground - wheel) / wheel : 0.0f);
  }
}

void CalcRollingResistance(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    const bool rear = Rear(i);
    const float f = t.drive_force, k = P(ev, 46, rear), c = t.load * P(ev, 44, rear);
    float r = f * f / k + c;
    if (ev->gear == 1) {
      // First gear must not net less than second would. g is the force at second gear's ratio:
      // with f = 1000, k = 1000, c = 0 and a ratio of 0.5, r drops from 1000 to 750, leaving
      // second gear's 250.
      const float g = f * P(ev, 60) / P(ev, 59);
      const float x = g - c - g * g / k;
      if (x > f - r) r = f - x;
    }
    t.roll_resist = -r;
    if (ev->handi_drive > 1.0f) t.roll_resist /= ev->handi_drive * ev->handi_drive;
  }
}

void SetRunningResistance(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  float r = ev->rebound_frames != 0 ? 0.0f : -float(ev->kmh) * float(ev->kmh) * RESIST_BASE;
  const float help = ev->needs_help ? (ev->wall_resist ? RESIST_HC_ASSIST2 : RESIST_HC_ASSIST1) : RESIST_HC;
  // r is negative, so this moves it toward zero.
  r -= r * help * ev->handi_rate;
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    const float along = std::fabs(std::cos(Rad(t.slip_angle)));
    float f = 0.0f;
    // The body being off the road slows all four tyres, and is tested first so that the two drags
    // do not add up.
    if (ev->body_kind & kOffRoadKinds) {
      f = along * RESIST_CENTER * r;
    } else if (t.kind_mask & kOffRoadKinds) {
      f = along * RESIST_TIRE * r;
    }
    t.offroad_vec = Scale(t.vel_dir, f);
  }
}

void CopyPhysicalWork(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  // Falls to 0 from a drift_timer of 12 upward; at 6 it is half of parameter 110.
  const float k = P(ev, 110) * Clamp(1.0f - float(ev->drift_timer) / 12.0f, 0.0f, 1.0f);
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = Tyre(cw, i);
    t.drive_vec = Scale(t.vel_dir, t.roll_resist + t.lon_force);
    t.side_vec = Scale(t.vel_side, t.lat_force);
    // The side force's part along the travel is scaled by k, keeping its size.
    const _D3DVECTOR3 side = Scale(t.side, t.side_force);
    const _D3DVECTOR3 along = Scale(t.vel_dir, Dot(side, t.vel_dir));
    _D3DVECTOR3 fixed = Add(Sub(side, along), Scale(along, k));
    const float len = Length(fixed);
    // With k at 0 only the part across the travel remains, stretched back to the full side force,
    // so the side force turns the car without slowing it.
    if (len > 0.0f) fixed = Scale(fixed, std::fabs(t.side_force) / len);
    // Stored as a difference from the plain side force, not as a whole force.
    t.side_fix_vec = Sub(fixed, side);
  }
}

void DebugDisp(tagEVWORK_CAR*, tagCAR_WORK*) {}

// ---------------------------------------------------------------------------------------------
// 8. The step
// ---------------------------------------------------------------------------------------------

void DrivingControl(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  // The order carries the data: tyre directions feed the steering, the steering feeds the slip
  // angles, and those feed the gears, grip and forces that follow.
  CalcTireVelocity(cw);
  SteeringOperation(ev, cw);
  CalcToeAngle(ev, cw);
  CalcTireDirection(ev, cw);
  if (ev->transmission == 1) {
    ManuTransmission(ev, cw);
  } else {
    AutoTransmission(ev);
  }
  // Runs after the gear change so that a new shift acts on the throttle in the same step, and
  // before the clutch and engine, which read its result.
  AccelOperation(ev, cw);
  BrakeForces(ev, cw);
  AutoClutchControl(ev, cw);
  CalcEngineTorque(ev);
  GetRoadMu(cw);
  CalcTireGrip(ev, cw);
  CalcCorneringPower(ev, cw);
  CalcSideForce(cw);
  CalcFDrivingForce(ev, cw);
  CalcRDrivingForce(ev, cw);
  // Must stand between the trial forces above and the wheel updates below, which feed the limited
  // forces back into wheel and engine speed.
  CalcFrictionCircle(ev, cw);
  ForceFrame(cw);
  CalcFrontWheels(ev, cw);
  CalcRearWheels(ev, cw);
  CalcRollingResistance(ev, cw);
  // Needs the wheel speeds just updated; the axle means at the end are taken from these ratios.
  CalcSlipRatio(ev, cw);
  SetRunningResistance(ev, cw);
  CopyPhysicalWork(ev, cw);
  ev->front_slip_ratio = (cw->tyres[0].slip_ratio + cw->tyres[1].slip_ratio) * 0.5f;
  ev->rear_slip_ratio = (cw->tyres[2].slip_ratio + cw->tyres[3].slip_ratio) * 0.5f;
}
