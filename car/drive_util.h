// Small helpers shared by the drivetrain, drift and assist code: car-table values per axle,
// 16-bit angles and plain vector arithmetic.
#pragma once

#include <cmath>
#include <cstdint>

#include "car/car.h"
#include "render/dx_math.h"
#include "render/dx_matrix.h"

namespace drive {

constexpr float kPi = 3.14159265358979f;
constexpr float kFrameRate = 60.2f;   // physics steps a second
constexpr float kGravity = 9.80665f;

// Pn of the car; for an axle pair the rear value when `rear` is set.
inline float P(const tagEVWORK_CAR* ev, int n, bool rear = false) { return CarSpec(ev->spec, n + (rear ? 1 : 0)); }
inline bool Rear(int tyre) { return tyre >= 2; }

inline float Rad(int32_t a) { return float(a) * kPi / 32768.0f; }
// Radians to 16-bit angle units, truncated, as a signed 32-bit value (not wrapped).
inline int32_t Units(float rad) { return int32_t(rad * 32768.0f / kPi); }
// A 16-bit angle difference wrapped into -32768..32767.
inline int32_t Wrap16(int32_t a) { return int32_t(int16_t(uint16_t(uint32_t(a)))); }
// The 16-bit angle of the direction (x, z): atan2(-x, -z).
inline uint16_t DirAngle(float x, float z) { return uint16_t(uint32_t(Units(std::atan2(-x, -z)))); }

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int32_t ClampI(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

using vec::Add;
using vec::Cross;
using vec::Dot;
using vec::Length;
using vec::Scale;
using vec::Sub;
using vec::Unit;
// a without its part along the unit normal n.
inline _D3DVECTOR3 OnPlane(_D3DVECTOR3 a, _D3DVECTOR3 n) { return Sub(a, Scale(n, Dot(a, n))); }
// a turned by `rad` about the unit axis k (positive turns -z toward -x about +y).
inline _D3DVECTOR3 Turn(_D3DVECTOR3 a, _D3DVECTOR3 k, float rad) {
  const float c = std::cos(rad), s = std::sin(rad);
  return Add(Add(Scale(a, c), Scale(Cross(k, a), s)), Scale(k, Dot(k, a) * (1.0f - c)));
}

// The car's rotation from its angles: Y(yaw), then X(pitch), then Z(roll).
inline void AngleMatrix(int16_t yaw, int16_t pitch, int16_t roll, _D3DMATRIX* out) {
  mxPushUnitMatrix();
  mxRotateY(Rad(yaw));
  mxRotateX(Rad(pitch));
  mxRotateZ(Rad(roll));
  mxGetMatrix(out);
  mxPopMatrix();
}

}  // namespace drive
