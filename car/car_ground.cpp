// Ground contact and suspension collision of the player's car, and the collision shapes and boxes
// of every car kind.
#include <cmath>
#include <cstring>

#include "car/car_coli.h"
#include "car/car_place.h"
#include "car/coli.h"
#include "car/drive_util.h"
#include "render/dx_matrix.h"

using drive::Add;
using drive::Cross;
using drive::Dot;
using drive::Scale;
using drive::Sub;
using drive::Unit;

namespace {

// Smallest display offset that counts. CalcDispMatrix treats a zero, tiny or negative disp_offset
// as no shift.
constexpr float kMiss = 1.1920929e-7f;

// Per axle: the wheel radius and the bump allowance.
float WheelRadius(const tagEVWORK_CAR* ev, int wheel) { return drive::P(ev, 38, drive::Rear(wheel)); }
float BumpAllowance(const tagEVWORK_CAR* ev, int wheel) { return drive::P(ev, 16, drive::Rear(wheel)); }

// Applies whatever matrix is current on the mx stack, so the body matrix has to be current before
// the wheel checks below call this.
_D3DVECTOR3 ToWorld(_D3DVECTOR3 p) {
  _D3DVECTOR3 w;
  mxCalcPoint(&w, &p);
  return w;
}

// The wheel's contact point in the body frame.
_D3DVECTOR3 ContactPoint(const tagEVWORK_CAR* ev, const tagTIRE_WORK& t, int wheel) {
  return _D3DVECTOR3{t.mount.x, t.wheel_y - WheelRadius(ev, wheel), t.mount.z};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Collision shapes. Kinds 0 to 9 are the sports cars, 10 to 23 the traffic: 11 the bus, 19, 21
// and 23 the trucks whose trailer is a second section, 20 and 22 the short trailer trucks, 14, 15
// and 18 the vans. Columns: right, top, front, left, bottom, back, side-arc radius.
// ---------------------------------------------------------------------------------------------

const COLI_SHAPE coli_shape_tbl[kCarKinds] = {
    {1, {{1.0f, 1.12f, 2.18f, -1.0f, 0.0f, -2.3f, 16.0f}, {}}},
    {1, {{0.98f, 1.15f, 2.2f, -0.98f, 0.0f, -2.25f, 16.0f}, {}}},
    {1, {{1.0f, 1.1f, 2.25f, -1.0f, 0.0f, -2.3f, 16.0f}, {}}},
    {1, {{0.95f, 1.18f, 2.1f, -0.95f, 0.0f, -2.2f, 15.0f}, {}}},
    {1, {{1.02f, 1.12f, 2.3f, -1.02f, 0.0f, -2.35f, 17.0f}, {}}},
    {1, {{0.99f, 1.14f, 2.15f, -0.99f, 0.0f, -2.25f, 16.0f}, {}}},
    {1, {{1.0f, 1.08f, 2.28f, -1.0f, 0.0f, -2.32f, 16.0f}, {}}},
    {1, {{0.97f, 1.2f, 2.05f, -0.97f, 0.0f, -2.15f, 15.0f}, {}}},
    {1, {{1.03f, 1.1f, 2.35f, -1.03f, 0.0f, -2.4f, 17.0f}, {}}},
    {1, {{1.0f, 1.25f, 2.2f, -1.0f, 0.0f, -2.3f, 16.0f}, {}}},
    {1, {{0.9f, 1.45f, 2.2f, -0.9f, 0.0f, -2.2f, 16.0f}, {}}},
    {1, {{1.239f, 3.204f, 5.587f, -1.239f, 0.0f, -5.587f, 25.0f}, {}}},
    {1, {{0.88f, 1.4f, 2.1f, -0.88f, 0.0f, -2.1f, 15.0f}, {}}},
    {1, {{0.92f, 1.5f, 2.3f, -0.92f, 0.0f, -2.3f, 16.0f}, {}}},
    {1, {{0.95f, 1.9f, 2.4f, -0.95f, 0.0f, -2.4f, 17.0f}, {}}},
    {1, {{0.95f, 1.95f, 2.5f, -0.95f, 0.0f, -2.5f, 18.0f}, {}}},
    {1, {{0.9f, 1.42f, 2.25f, -0.9f, 0.0f, -2.25f, 16.0f}, {}}},
    {1, {{0.87f, 1.38f, 2.05f, -0.87f, 0.0f, -2.05f, 15.0f}, {}}},
    {1, {{1.0f, 2.1f, 2.6f, -1.0f, 0.0f, -2.6f, 18.0f}, {}}},
    {2, {{1.244f, 3.175f, 3.0f, -1.244f, 0.0f, -3.519f, 20.0f}, {1.244f, 2.906f, 11.335f, -1.244f, -1.4f, 1.2f, 20.0f}}},
    {1, {{1.2f, 3.0f, 4.2f, -1.2f, 0.0f, -4.2f, 20.0f}, {}}},
    {2, {{1.244f, 3.1f, 2.9f, -1.244f, 0.0f, -3.4f, 20.0f}, {1.244f, 3.3f, 10.8f, -1.244f, -1.4f, 1.2f, 20.0f}}},
    {1, {{1.2f, 2.9f, 4.0f, -1.2f, 0.0f, -4.0f, 20.0f}, {}}},
    {2, {{1.25f, 3.2f, 3.1f, -1.25f, 0.0f, -3.6f, 20.0f}, {1.25f, 3.0f, 12.0f, -1.25f, -1.4f, 1.2f, 20.0f}}},
};

// Returns null for a kind outside the table, which callers have to test before reading the shape.
const COLI_SHAPE* GetColiShape(long kind) {
  return kind >= 0 && kind < kCarKinds ? &coli_shape_tbl[kind] : nullptr;
}

// Copies the kind's boxes into the car's collision block and works out the centres of the arcs
// that bound its sides. The block is cleared first, so the second slot of a one-box car stays zero
// apart from its edge marks. A kind without a shape gets a box count of 0.
void InitCarCollision(tagEVWORK_CAR* ev) {
  tagCarColiBox& block = ev->coli_box;
  std::memset(static_cast<void*>(&block), 0, sizeof block);
  const COLI_SHAPE* shape = GetColiShape(ev->kind);
  ev->shape_index = uint8_t(ev->kind);
  ev->box_count = shape ? shape->count : 0;
  for (int b = 0; b < 2; ++b) {
    tagCarColiBoxSlot& slot = block.slot[b];
    if (shape && b < shape->count) {
      const COLI_SHAPE_BOX& box = shape->box[b];
      slot.shape.box = box;
      const float half = (box.front - box.back) / 2.0f;
      // Distance from the arc's centre to the straight side of the box, for an arc of radius r
      // through the front and back corners. For kind 0, half is (2.18 + 2.3) / 2 = 2.24 and r is
      // 16, so h is about 15.84: the right arc's centre lies at x = 1.0 - 15.84 = -14.84 and the
      // side bulges about 0.16 at its middle. The absolute value keeps the root real if r is
      // shorter than half the box.
      const float h = std::sqrt(std::fabs(box.r * box.r - half * half));
      const float y = (box.top + box.bottom) / 2.0f, z = (box.front + box.back) / 2.0f;
      slot.shape.arc_right[0] = box.right - h;
      slot.shape.arc_left[0] = box.left + h;
      slot.shape.arc_right[1] = slot.shape.arc_left[1] = y;
      slot.shape.arc_right[2] = slot.shape.arc_left[2] = z;
    }
    // Done for both slots, used or not, and after the memset, which would otherwise leave every
    // edge at 0 instead of -1.
    for (COLI_SHAPE_COLI_RES_SQUARE& square : slot.result)
      for (COLI_SHAPE_COLI_RES& res : square.res) res.edge = -1;
  }
}

// ---------------------------------------------------------------------------------------------
// Ground lookups
// ---------------------------------------------------------------------------------------------

int32_t GetYPositionSplChk(_D3DVECTOR3* pos, int32_t* poly, int32_t* road_poly, uint32_t* mask) {
  // The exact position is tried first, then nudges of 0.001 in x, in z and in both, so that a
  // point falling on a seam between polygons can still find ground.
  static const float kRetry[4][2] = {{0.0f, 0.0f}, {0.001f, 0.0f}, {0.0f, 0.001f}, {0.001f, 0.001f}};
  int32_t pn = -1, rp = road_poly ? *road_poly : -1, slot = 0;
  uint32_t m = 1;
  _D3DVECTOR3 q = *pos;
  for (const auto& d : kRetry) {
    q = _D3DVECTOR3{pos->x + d[0], pos->y, pos->z + d[1]};
    // Bit 0 stands for no ground found. It is set again before each try so that an earlier result
    // cannot carry over.
    m = 1;
    slot = GetYPositionProg(kYPosSmooth2, &q, &pn, &rp, &m);
    if (!(m & 1u)) break;
  }
  // Only the height goes back to the caller; the nudge in x and z is dropped. If all four tries
  // miss, the last try's height, polygon and slot are still returned, so a caller that cares has
  // to pass mask and test it.
  pos->y = q.y;
  if (poly) *poly = pn;
  if (mask) *mask = m;
  // The road polygon is both input and output, and keeps its old value unless the ground found is
  // of a road kind.
  if (road_poly && (m & kColiRoadKindMask)) *road_poly = rp;
  return slot;
}

// Sets up the ground state from the body matrix itself, not from the mx stack. Course length and
// attribute word are only zeroed here, and the tyres are left alone; CalcGroundColiFace fills
// these in.
int16_t CalcGroundColiFaceInit(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const _D3DMATRIX& b = cw->body.matrix;
  _D3DVECTOR3 p{b._41, b._42, b._43};
  ev->place.road = uint32_t(GetYPositionSplChk(&p, &ev->ground_poly, &ev->road_pnum, nullptr));
  ev->place.cslen = 0;
  ev->road_attr = 0;
  const float y0 = p.y;
  cw->ground.push_pos = _D3DVECTOR3{b._41, y0, b._43};
  _D3DVECTOR3 px{b._41 + 0.5f, b._42, b._43}, pz{b._41, b._42, b._43 + 0.5f};
  GetYPositionSplChk(&px, nullptr, nullptr, nullptr);
  GetYPositionSplChk(&pz, nullptr, nullptr, nullptr);
  // Surface normal from the height differences to two points 0.5 away in x and z, scaled by 0.25
  // (the step squared) to avoid a division. Ground that rises 0.05 over the step in x gives
  // (-0.025, 0.25, 0), a slope of 1 in 10. The positive y makes the normal point upward.
  cw->ground.normal = Unit(_D3DVECTOR3{(y0 - px.y) * 0.5f, 0.25f, (y0 - pz.y) * 0.5f});
  cw->ground.test_pos = Add(cw->ground.push_pos, Scale(cw->ground.normal, 0.01f));
  ev->road_dir_at_car = CopGetOfsDir(ev->road_pnum, LoadColiType(ev->place.road));
  return ev->road_dir_at_car;
}

int16_t CalcGroundColiFace(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  _D3DVECTOR3 p;
  mxGetTranslate(&p);
  const uint32_t old_road = ev->place.road;
  int32_t poly = ev->ground_poly, road_poly = ev->road_pnum;
  uint32_t mask = ev->body_kind;
  _D3DVECTOR3 q = p;
  const int32_t slot = GetYPositionSplChk(&q, &poly, &road_poly, &mask);
  _D3DVECTOR3 ground = p;
  // On a miss the car keeps its last polygon, road and kind, and the body's own height stands in
  // for the ground.
  if (mask != 1u) {
    ev->ground_poly = poly;
    ev->place.road = uint32_t(slot);
    ev->road_pnum = road_poly;
    ev->body_kind = mask;
    ground = _D3DVECTOR3{p.x, q.y, p.z};
  }
  const LoadColiType road = LoadColiType(ev->place.road);
  ev->place.cslen = int16_t(GetCourseLength(road, ev->ground_poly));

  if (ev->road_pnum == ev->ground_poly) {
    ev->road_attr = GetCourseExtFlag(road, ev->ground_poly);
  } else {
    // A polygon beside the road (or over the other road of a split stretch): the attribute word
    // takes the split bits of the ground itself and the rest from the middle of the road.
    if (ev->place.road != old_road) ev->road_pnum = 0;
    // Takes the middle polygon of the range found for the car's course length, or stays with the
    // current road polygon if the lookup fails.
    int32_t first = 0, last = 0;
    const int32_t m = GetColiPnumByCsLen(&first, &last, &ev->place, ev->road_pnum) ? (first + last) / 2
                                                                                    : ev->road_pnum;
    const uint16_t e = GetCourseExtFlag(road, m);
    const uint16_t d = GetCourseExtFlag(road, ev->ground_poly) & 0x0C00u;
    ev->road_attr = uint16_t((e & ~0x0C00u) | d);
    // The road polygon moves on only if the split bits agree. With e = 0x0412 and d = 0x0800 the
    // attribute word becomes 0x0812, but road_pnum stays, since that middle polygon belongs to the
    // other road.
    if ((e & 0x0C00u) == d) ev->road_pnum = m;
  }
  cw->ground.push_pos = ground;

  // After the lookup each point keeps its wheel's x and z but has the ground's height, so the four
  // points describe the surface under the car, not the wheels themselves.
  _D3DVECTOR3 w[4];
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = cw->tyres[i];
    w[i] = ToWorld(ContactPoint(ev, t, i));
    int32_t pn = int32_t(t.poly);
    GetYPositionSplChk(&w[i], &pn, nullptr, &t.kind_mask);
    t.poly = uint32_t(pn);
    t.ground_y = w[i].y;
  }
  // The plane of the two diagonals. Its winding follows the wheels, so on a car lying on its roof
  // the cross product points into the ground: the face is turned to look out of it, or the car
  // would count as upright there.
  cw->ground.normal = Unit(Cross(Sub(w[1], w[2]), Sub(w[0], w[3])));
  if (cw->ground.normal.y < 0.0f) cw->ground.normal = Scale(cw->ground.normal, -1.0f);
  cw->ground.test_pos = Add(ground, Scale(cw->ground.normal, 0.01f));
  ev->road_dir_at_car = CopGetOfsDir(ev->road_pnum, road);
  return ev->road_dir_at_car;
}

// Decides for each wheel whether it touches the ground, and lifts it in the body frame if it has
// sunk in. Needs the tyre ground heights and the normal from CalcGroundColiFace of the same step.
void CarSusColiCheck(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  _D3DMATRIX m;
  mxGetMatrix(&m);
  const _D3DVECTOR3 up{m._21, m._22, m._23};
  // The matrix's second row is the body's up axis in the world. If it points away from the ground
  // normal, all four wheels count as airborne whatever their heights.
  const bool upright = Dot(cw->ground.normal, up) >= 0.0f;
  int in_air = 0;
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = cw->tyres[i];
    const _D3DVECTOR3 c = ToWorld(ContactPoint(ev, t, i));
    // Touching counts as contact. With ground at 10.02 and the contact point at 10.00 the wheel
    // rises by 0.02; a wheel in the air keeps its height and gets flag bit 0.
    if (upright && t.ground_y >= c.y) {
      t.wheel_y += t.ground_y - c.y;
      t.flags &= ~1u;
    } else {
      t.flags |= 1u;
      ++in_air;
    }
    t.contact_y = t.wheel_y - WheelRadius(ev, i);
    t.normal = cw->ground.normal;
  }
  // Has to be read before the bits are cleared: the take-off bit is set only in the step in which
  // the last wheel leaves the ground. With one to three wheels in the air none of the three bits
  // is set.
  const bool was_in_air = (cw->wheel_state & kWheelAllInAir) != 0;
  cw->wheel_state &= ~(kWheelAllOnGround | kWheelAllInAir | kWheelTookOff);
  if (in_air == 0) cw->wheel_state |= kWheelAllOnGround;
  if (in_air == 4) {
    cw->wheel_state |= kWheelAllInAir;
    if (!was_in_air) cw->wheel_state |= kWheelTookOff;
  }
}

// Pushes the whole body out of the ground when a wheel at its bump limit would still be below the
// surface. The limit is measured from the mount, so the current wheel height plays no part.
void CarSusBumpPush(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  float depth = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const tagTIRE_WORK& t = cw->tyres[i];
    const _D3DVECTOR3 low =
        ToWorld(_D3DVECTOR3{t.mount.x, t.mount.y - (WheelRadius(ev, i) + BumpAllowance(ev, i)), t.mount.z});
    // Depth below the ground plane, positive when under it. The deepest wheel decides: depths of
    // 0.01, 0.03, -0.2 and -0.1 move the body 0.03 along the normal.
    const float d = -Dot(Sub(low, cw->ground.push_pos), cw->ground.normal);
    if (d > depth) depth = d;
  }
  if (depth <= 0.0f) return;
  _D3DMATRIX& b = cw->body.matrix;
  const _D3DVECTOR3 pos = Add(_D3DVECTOR3{b._41, b._42, b._43}, Scale(cw->ground.normal, depth));
  b._41 = pos.x;
  b._42 = pos.y;
  b._43 = pos.z;
  // The mx stack has to follow the body matrix, or later transforms in this step would use the
  // position before the push.
  mxSetTranslate(&pos);
}

// The order matters: the ground lookup supplies the heights and plane for the two suspension
// steps, and the wall check comes last so that it works on the body after it was pushed out of the
// ground.
void ColiCar(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  CalcGroundColiFace(ev, cw);
  CarSusColiCheck(ev, cw);
  CarSusBumpPush(ev, cw);
  CarBodyWallColiCheck(ev, cw);
}

// ---------------------------------------------------------------------------------------------
// Display matrix and directions
// ---------------------------------------------------------------------------------------------

int16_t Cop2dGetDir(float x1, float z1, float x2, float z2) {
  // Direction from point 2 toward point 1, with 0 along +z; a point 1 straight toward +x gives a
  // quarter turn, 16384.
  return int16_t(drive::Units(std::atan2(x1 - x2, z1 - z2)));
}

// Builds the matrix the car is drawn with on a pushed unit matrix, so the caller's current matrix
// is untouched. The crash offset and angles go on last, in the car's own axes; disp_pos does not
// include them.
void CalcDispMatrix(tagEVWORK_CAR* car) {
  const float k = drive::kPi / 32768.0f;
  mxPushUnitMatrix();
  mxTranslate(car->pos[0], car->pos[1], car->pos[2]);
  mxRotateY(float(car->yaw) * k);
  mxRotateX(float(car->pitch) * k);
  mxRotateZ(float(car->roll) * k);
  // Shifts the drawn car along its own z axis, after the rotations, so the shift follows yaw and
  // pitch.
  if (car->disp_offset > kMiss) {
    _D3DVECTOR3 p{0.0f, 0.0f, car->disp_offset}, w;
    mxCalcPoint(&w, &p);
    mxSetTranslate(&w);
    car->disp_pos[0] = w.x;
    car->disp_pos[1] = w.y;
    car->disp_pos[2] = w.z;
  } else {
    std::memcpy(car->disp_pos, car->pos, sizeof car->disp_pos);
  }
  const float* o = car->crash_ofs;
  const float* a = car->crash_ang;
  if (car->coli_flags & (kCarColiScripted >> 16)) {
    mxTranslate(o[0], o[1], o[2]);
    const int scene = GetPettyAutoSceneList();
    // Rotations do not commute, so these scenes need z before y to reproduce their poses; the
    // others turn y first. The crash angles are already in radians, unlike yaw, pitch and roll.
    if (scene == 6 || scene == 15 || scene == 17) {
      mxRotateZ(a[2]);
      mxRotateY(a[1]);
    } else {
      mxRotateY(a[1]);
      mxRotateZ(a[2]);
    }
    mxRotateX(a[0]);
  } else if (car->branch_flags & (kCarCrashRan >> 24)) {
    mxTranslate(o[0], o[1], o[2]);
    mxRotateZ(a[2]);
    mxRotateY(a[1]);
    mxRotateX(a[0]);
  }
  mxGetMatrix(&car->disp_matrix);
  mxPopMatrix();
}

// Holds the road of the last successful ground lookup, since a miss in CalcGroundColiFace leaves
// it unchanged.
uint32_t GetPlayerCarRoad() { return evwork_car[0].place.road; }
