// Test-double cars (see testsupport/car_doubles.h).
#include "testsupport/car_doubles.h"

#include <algorithm>
#include <cmath>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "car/coli_car.h"
#include "core/testing.h"

namespace testsupport {

namespace {

constexpr EvFuncID kRolling = 94;
constexpr EvFuncID kStill = 95;
constexpr float kPi = 3.14159265358979f;

// One move on, the previous position and angles kept.
void Advance(tagEVWORK_CAR* c) {
  for (int i = 0; i < 3; ++i) {
    c->old_pos[i] = c->pos[i];
    c->pos[i] += c->move[i];
  }
  c->old_yaw = c->yaw;
  c->old_pitch = c->pitch;
  c->old_roll = c->roll;
  CalcDispMatrix(c);
}

// The rolling behaviour's Ctrl: on by its move, its course length kept as the traffic keeps it.
void Roll(void* work) {
  tagEVWORK_CAR* c = static_cast<tagEVWORK_CAR*>(work);
  Advance(c);
  _D3DVECTOR3 p{c->pos[0], c->pos[1], c->pos[2]};
  int32_t poly = -1;
  const int32_t road = GetYPositionProg(kYPosPlane, &p, &poly, nullptr, nullptr);
  if (poly >= 0) c->place.cslen = int16_t(GetCourseLength(road, poly));
}

void Identity(_D3DMATRIX* m) {
  *m = _D3DMATRIX{};
  m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
}

// A box corner (box frame, its front toward the car's -z) seen from above in the world.
void CornerXZ(const tagEVWORK_CAR& c, int k, float* x, float* z) {
  const COLI_SHAPE_BOX& b = c.coli_box.slot[0].shape.box;
  const float bx = k <= 1 ? b.right : b.left;
  const float bz = -(k == 0 || k == 3 ? b.front : b.back);
  const float a = float(c.yaw) * kPi / 32768.0f;
  *x = c.pos[0] + bx * std::cos(a) + bz * std::sin(a);
  *z = c.pos[2] - bx * std::sin(a) + bz * std::cos(a);
}

}  // namespace

CarDoubles::~CarDoubles() { Detach(); }

void CarDoubles::Attach(bool rolling) {
  Detach();
  saved_[0] = SetEvFuncTableForTest(kRolling, EVFUNC_TBL{nullptr, Roll, nullptr, nullptr, nullptr});
  saved_[1] = SetEvFuncTableForTest(kStill, EVFUNC_TBL{nullptr, nullptr, nullptr, nullptr, nullptr});
  attached_ = true;
  rolling_ = rolling;
}

void CarDoubles::Detach() {
  if (!attached_) return;
  for (EventID id : opened_) EventCloseImmediate(id);
  opened_.clear();
  SetEvFuncTableForTest(kRolling, saved_[0]);
  SetEvFuncTableForTest(kStill, saved_[1]);
  attached_ = false;
}

void CarDoubles::AreaTask(bool on) {
  if (on && CheckEventOpen(EV_AREA) != 2) {
    EventOpen(EV_AREA, kStill);
    EventControl();
    opened_.push_back(EV_AREA);
  } else if (!on && CheckEventOpen(EV_AREA)) {
    EventCloseImmediate(EV_AREA);
  }
}

tagEVWORK_CAR& CarDoubles::Put(int slot, int kind, float x, float z, int16_t yaw, float kmh, int16_t cslen) {
  const EventID id = EV_CAR01 + slot;
  if (CheckEventOpen(id) != 2) {
    EventOpen(id, rolling_ ? kRolling : kStill);
    if (std::find(opened_.begin(), opened_.end(), id) == opened_.end()) opened_.push_back(id);
  }
  tagEVWORK_CAR& c = evwork_car[slot];
  CarInit(&c);
  c.event_id = id;
  c.kind = int8_t(kind);
  c.flags = slot == 0 ? uint8_t(kCarPlayer) : uint8_t(kCarInView);
  InitCarCollision(&c);
  const float a = float(yaw) * kPi / 32768.0f;
  const float v = kmh * kKmhToUnits;
  c.pos[0] = x;
  c.pos[1] = 0.0f;
  c.pos[2] = z;
  c.yaw = c.old_yaw = yaw;
  c.move[0] = -std::sin(a) * v;
  c.move[2] = -std::cos(a) * v;
  c.speed = std::fabs(v);
  c.kmh = int32_t(std::fabs(kmh));
  for (int i = 0; i < 3; ++i) c.old_pos[i] = c.pos[i] - c.move[i];
  c.place.cslen = c.old_place.cslen = cslen;
  Identity(&c.trailer_matrix);
  if (c.box_count == 2) c.trailer_matrix._43 = 13.0f;  // the trailer's box behind the cab's
  c.traffic_fields.trailer_matrix_old = c.trailer_matrix;
  if (slot != 0) c.near_dist = 0.0f;
  CalcDispMatrix(&c);
  // A still double runs at once; a rolling one from the race's next frame.
  if (!rolling_ && CheckEventOpen(id) != 2) EventControl();
  return c;
}

void CarDoubles::Move() {
  for (int slot = 0; slot < EV_CAR24 - EV_CAR01 + 1; ++slot)
    if (CheckEventOpen(EV_CAR01 + slot) == 2) Advance(&evwork_car[slot]);
}

bool CarDoubles::CornerInside(const tagEVWORK_CAR& a, const tagEVWORK_CAR& b, float margin) {
  const COLI_SHAPE_BOX& box = a.coli_box.slot[0].shape.box;
  const float ang = float(a.yaw) * kPi / 32768.0f;
  for (int k = 0; k < 4; ++k) {
    float x, z;
    CornerXZ(b, k, &x, &z);
    // Into a's box frame: undo its place and heading, then the box's front toward -z.
    const float dx = x - a.pos[0], dz = z - a.pos[2];
    const float lx = dx * std::cos(ang) - dz * std::sin(ang);
    const float lz = -(dx * std::sin(ang) + dz * std::cos(ang));
    if (lx > box.left + margin && lx < box.right - margin && lz > box.back + margin && lz < box.front - margin)
      return true;
  }
  return false;
}

}  // namespace testsupport
