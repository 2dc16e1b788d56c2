// The cars against the road's walls (push-out, rebound, crash, friction) and the wreck recovery
// that puts a car that lost the road back on it.
//
//  1. tables
//  2. faces and push-out
//  3. the wall check and response
//  4. wreck recovery
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "car/car_coli.h"
#include "car/car_drive.h"
#include "car/coli.h"
#include "car/drive_util.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "traffic/traffic.h"

using drive::Add;
using drive::Cross;
using drive::Dot;
using drive::Length;
using drive::Scale;
using drive::Sub;
using drive::Unit;

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

const uint32_t wall_coli_type[8] = {1u << 5, 1u << 6, 1u << 16, 1u << 17, 1u << 18, 1u << 19, 1u << 14, 1u << 24};
// Indexed by the low four wall bits of a polygon. WallFace reads the two nibbles separately: a low
// nibble of 2 sends a triangle to the single-edge case, and the high nibble then picks the edge.
const uint8_t cbw_bit_to_num_tri[16] = {0x00, 0x01, 0x01, 0xC2, 0x00, 0x01, 0x01, 0xC2,
                                        0x01, 0x42, 0x02, 0x03, 0x01, 0x42, 0x02, 0x03};
// Indexed by crash kind; CwCrushStatus passes 1, 2 or 5, which stay inside the seven entries.
const uint32_t se_list_player[7] = {0x1003E, 0x10037, 0x10036, 0x10036, 0x10037, 0x10037, 0x10036};

namespace {

constexpr float kPi = drive::kPi;
constexpr float kDeg25 = 0.43633232f;
constexpr float kDeg5 = 0.08726646f;
constexpr float kDeg10 = 0.17453292f;
constexpr float kDeg45 = 0.7853982f;
constexpr float kDeg20 = 0.34906584f;
constexpr float kDeg18 = 0.31415927f;
// 160 km/h is 44.44 m/s, and at the 60.2 frames a second used below that makes 0.7383 a frame.
constexpr float k160Kmh = 0.7382798f;  // units a frame

// Material sound lists by crash kind; fence, keep and wire mesh are silent.
struct SoundList {
  // How many entries of code are valid; WallMaterialSound answers 0 for a kind at or past it, so a
  // list with n = 0 is silent.
  int n;
  uint32_t code[7];
};
// The rows follow the order of wall_coli_type, because SetWallCollisionSound uses the index of the
// matching bit there as the material. Reorder both together.
const SoundList kMaterialSounds[8] = {
    {7, {0x10016, 0x10015, 0x10014, 0x10014, 0x10015, 0x10016, 0x10014}},
    {0, {}},
    {7, {0x10030, 0x1002F, 0x1002E, 0x1002F, 0x1002E, 0x10030, 0x1002E}},
    {6, {0x1002A, 0x10029, 0x10028, 0x10029, 0x10028, 0x1002A}},
    {6, {0x1002D, 0x1002C, 0x1002B, 0x1002C, 0x1002B, 0x1002D}},
    {6, {0x10027, 0x10026, 0x10025, 0x10026, 0x10025, 0x10027}},
    {0, {}},
    {0, {}},
};

int32_t Wrap16(int32_t a) { return drive::Wrap16(a); }


// A negative count becomes 0 here, so the callers' loops are skipped. PushOutposMatObsolete and
// ColiSetObsolete differ: they treat a count of 0 or less as one point.
int32_t PointCount(const COLI_POINT* points, int32_t most) {
  return std::min(std::max(points->count, 0), most);
}

// A vertical face through `at` whose normal is (cos a, 0, -sin a), a the direction from `from` to
// `to`.
FACE_WORK FaceAlong(const _D3DVECTOR3& at, const _D3DVECTOR3& from, const _D3DVECTOR3& to) {
  // Integer angles here have 32768 units to a half turn, hence the factor of pi / 32768.
  const float a = float(Cop2dGetDir(to.x, to.z, from.x, from.z)) * kPi / 32768.0f;
  FACE_WORK f;
  f.normal = _D3DVECTOR3{std::cos(a), 0.0f, -std::sin(a)};
  f.push_pos = at;
  // The test plane lies 0.01 in front of the push plane, so a point just short of the wall already
  // counts as touching although it needs no push.
  f.test_pos = Add(at, Scale(f.normal, 0.01f));
  return f;
}

// The wall face of one wall polygon as seen from a body point.
FACE_WORK WallFace(const tagCBW_GETY_WORK& look, const _D3DVECTOR3& point) {
  const LoadColiType slot = LoadColiType(look.slot);
  const int32_t pn = int32_t(look.poly);
  _D3DVECTOR3 c[4];
  CopColiPoint(pn, slot, &c[0], &c[1], &c[2], &c[3]);
  const uint32_t m = GetColiWallBits(slot, pn) & 15u;
  // A triangle is stored as four corners with the last two at the same x and z.
  const bool triangle = c[2].x == c[3].x && c[2].z == c[3].z;
  const uint8_t pick = cbw_bit_to_num_tri[m];
  if (triangle && (pick & 15u) == 2u) {
    // The edge by the high nibble: its first and second corner.
    int first = 0, second = 1;
    if ((pick >> 4) == 4) first = 3, second = 0;
    else if ((pick >> 4) == 12) first = 1, second = 2;
    return FaceAlong(c[second], c[second], c[first]);
  }
  // Quads, and triangles without both bits 1 and 3 set, have an edge chosen by where the body
  // point lies. The corners go in as 1, 0, 3, 2 to match the parameter order.
  if (!triangle || (m & 0x0Au) != 0x0Au) {
    FACE_WORK f;
    CalcColiWallFace(point.x, point.z, &c[1], &c[0], &c[3], &c[2], &f);
    return f;
  }
  return (m & 1u) ? FaceAlong(c[2], c[0], c[1]) : FaceAlong(c[1], c[1], c[0]);
}

bool InCrashRange(const tagEVWORK_CAR* ev) { return CheckCrushEntrapmentLength(ev, ev->place.cslen) != 0; }

// The body's rotation turned about the world's y axis.
void TurnBodyY(RIGID_BODY* body, int32_t units) {
  const float rad = float(units) * kPi / 32768.0f;
  const _D3DVECTOR3 up{0.0f, 1.0f, 0.0f};
  _D3DMATRIX& m = body->matrix;
  _D3DVECTOR3 rows[3] = {{m._11, m._12, m._13}, {m._21, m._22, m._23}, {m._31, m._32, m._33}};
  for (_D3DVECTOR3& r : rows) r = drive::Turn(r, up, rad);
  m._11 = rows[0].x, m._12 = rows[0].y, m._13 = rows[0].z;
  m._21 = rows[1].x, m._22 = rows[1].y, m._23 = rows[1].z;
  m._31 = rows[2].x, m._32 = rows[2].y, m._33 = rows[2].z;
}

int32_t InRangeTable(const CrushRange (&tbl)[kUniqueStages][kCrushRanges], const tagEVWORK_CAR* ev,
                     int32_t cslen) {
  // The tables cover the main road (road 0) alone. The stage check that follows keeps the index
  // inside the table.
  if (ev->place.road != 0) return 0;
  const int32_t stage = GetStageUniqueNum(TAG_stage_name(ev->place.stage));
  if (stage < 0 || stage >= kUniqueStages) return 0;
  return InCrushRangeList(tbl[stage], cslen);
}

}  // namespace

// Stretches where a car can be trapped against the walls: crashes are harder there but rebounds
// slower, and the walls rub harder.
const CrushRange crush_entrapment_tbl[kUniqueStages][kCrushRanges] = {
    {{-1, 0}},
    {{-1, 0}},
    {{274, 328}, {451, 505}, {-1, 0}},
    {{-1, 0}},
    {{271, 321}, {430, 494}, {551, 651}, {-1, 0}},
    {{265, 315}, {492, 530}, {-1, 0}},
    {{-1, 0}},
    {{378, 428}, {511, 606}, {-1, 0}},
    {{517, 596}, {-1, 0}},
    {{195, 227}, {337, 366}, {433, 479}, {-1, 0}},
    {{438, 500}, {557, 619}, {-1, 0}},
    {{341, 432}, {-1, 0}},
    {{555, 613}, {-1, 0}},
    {{88, 137}, {305, 331}, {373, 412}, {450, 571}, {-1, 0}},
    {{85, 128}, {376, 435}, {500, 572}, {-1, 0}},
    {{-1, 0}},
    {{-1, 0}},
    {{270, 330}, {-1, 0}},
    {{317, 350}, {470, 520}, {560, 638}, {-1, 0}},
    {{92, 137}, {211, 272}, {410, 460}, {536, 603}, {-1, 0}},
    {{465, 543}, {564, 602}, {-1, 0}},
    {{560, 588}, {-1, 0}},
    {{246, 331}, {354, 430}, {460, 606}, {-1, 0}},
    {{507, 577}, {-1, 0}},
    {{-1, 0}},
    {{445, 542}, {570, 642}, {-1, 0}},
    {{144, 200}, {336, 455}, {495, 574}, {-1, 0}},
    {{437, 457}, {494, 525}, {-1, 0}},
    {{164, 231}, {328, 347}, {399, 425}, {497, 561}, {-1, 0}},
    {{274, 326}, {455, 645}, {-1, 0}},
};
// Same layout as the table above, with {-1, 0} closing each list. The two can overlap: in row 26,
// position 350 lies in both 336-455 and 345-390, which gives the strongest rubbing in
// CalcFrictionStatus.
const CrushRange friction_entrapment_tbl[kUniqueStages][kCrushRanges] = {
    {{-1, 0}}, {{-1, 0}}, {{103, 147}, {531, 575}, {-1, 0}}, {{-1, 0}}, {{-1, 0}}, {{-1, 0}},
    {{-1, 0}}, {{-1, 0}}, {{-1, 0}}, {{-1, 0}}, {{-1, 0}},
    {{148, 183}, {210, 243}, {485, 522}, {540, 570}, {593, 622}, {-1, 0}},
    {{-1, 0}}, {{-1, 0}}, {{-1, 0}}, {{-1, 0}}, {{-1, 0}}, {{-1, 0}}, {{-1, 0}}, {{-1, 0}},
    {{292, 335}, {372, 445}, {-1, 0}},
    {{-1, 0}}, {{-1, 0}}, {{-1, 0}}, {{-1, 0}}, {{-1, 0}},
    {{345, 390}, {-1, 0}},
    {{-1, 0}}, {{-1, 0}}, {{-1, 0}},
};

// Returns 0 for an unknown material, a kind outside the list or a silent material; the caller
// takes 0 as nothing to play.
uint32_t WallMaterialSound(int32_t material, int32_t kind) {
  if (material < 0 || material >= 8) return 0;
  const SoundList& l = kMaterialSounds[material];
  return kind >= 0 && kind < l.n ? l.code[kind] : 0;
}

int32_t CheckCrushEntrapmentLength(const tagEVWORK_CAR* ev, int32_t cslen) {
  return InRangeTable(crush_entrapment_tbl, ev, cslen);
}
int32_t CheckFrictionEntrapmentLength(const tagEVWORK_CAR* ev, int32_t cslen) {
  return InRangeTable(friction_entrapment_tbl, ev, cslen);
}

// ---------------------------------------------------------------------------------------------
// 2. Faces and push-out
// ---------------------------------------------------------------------------------------------

void CalcColiWallFace(float x, float z, const _D3DVECTOR3* c1, const _D3DVECTOR3* c0, const _D3DVECTOR3* c3,
                      const _D3DVECTOR3* c2, FACE_WORK* face) {
  // The middle line joins the midpoints of edges 0-1 and 2-3. Example in (x, z): corners 0 to 3 at
  // (-1,0), (1,0), (1,10), (-1,10) and a point at (0.5,5) give side = -5, so the edge from 2 to 1
  // is taken. Its normal is (1,0,0), and the push-out then moves the point 0.5 to x = 1.
  const float m1x = (c0->x + c1->x) / 2.0f, m1z = (c0->z + c1->z) / 2.0f;
  const float m2x = (c2->x + c3->x) / 2.0f, m2z = (c2->z + c3->z) / 2.0f;
  // Which side of the polygon's middle line, in the road's plane: the edge on the point's side.
  const float side = (m2x - m1x) * (z - m1z) - (m2z - m1z) * (x - m1x);
  const _D3DVECTOR3& from = side >= 0.0f ? *c3 : *c2;
  const _D3DVECTOR3& to = side >= 0.0f ? *c0 : *c1;
  const float dx = to.x - from.x, dz = to.z - from.z;
  const float len = std::sqrt(dx * dx + dz * dz);
  // An edge of no length gets a zero normal. All distances to such a face come out as 0, so the
  // push-out neither marks a point nor moves the car.
  face->normal = len > 0.0f ? _D3DVECTOR3{-dz / len, 0.0f, dx / len} : _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  face->push_pos = to;
  face->test_pos = Add(to, Scale(face->normal, 0.01f));
}

// Tests all body points against one face, then moves the body once, along the normal, by the
// deepest penetration. The points are transformed by the current matrix of the stack, so the
// caller must have loaded the body's matrix there first.
uint32_t PushOutposMatObsolete(tagCAR_WORK* cw, const FACE_WORK* face, COLI_POINT* points, uint32_t* mask,
                               float* depth) {
  const int32_t n = points->count > 0 ? std::min(points->count, int32_t(kColiPointMax)) : 1;
  uint32_t m = 0;
  float deepest = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    mxCalcPoint(&points->world[i], &points->pos[i]);
    if (Dot(Sub(points->world[i], face->test_pos), face->normal) >= 0.0f) continue;
    // Point 0 is the top bit, point 1 the next and so on; ColiSetObsolete and the mirrored test in
    // CwCrushStatus rely on this order.
    m |= 1u << (31 - i);
    // Depth is measured from the push plane, not the test plane. A point 0.005 in front of the
    // wall sets its mask bit but adds no depth.
    deepest = std::max(deepest, -Dot(Sub(points->world[i], face->push_pos), face->normal));
  }
  if (deepest > 0.0f) {
    _D3DMATRIX& b = cw->body.matrix;
    const _D3DVECTOR3 pos = Add(_D3DVECTOR3{b._41, b._42, b._43}, Scale(face->normal, deepest));
    b._41 = pos.x, b._42 = pos.y, b._43 = pos.z;
    // The stack's matrix must follow the body, or the next face would be tested against points
    // from before this push. The world points themselves stay as they were until that next call
    // recalculates them.
    mxSetTranslate(&pos);
  }
  if (mask) *mask = m;
  if (depth) *depth = deepest;
  return m;
}

// Finds the contact point in body space as an average of the masked points, weighted by how far
// each lies from the body origin towards the wall. Distances of -1 and -3 give weights of 1/4 and
// 3/4. Returns 0 and a zero point when no masked point lies on the wall's side.
int32_t ColiSetObsolete(tagCAR_WORK*, const FACE_WORK* face, const COLI_POINT* points, uint32_t mask,
                        _D3DVECTOR3* out) {
  _D3DVECTOR3 nb;
  mxCalcInvertVector(&nb, &face->normal);
  const int32_t n = points->count > 0 ? std::min(points->count, int32_t(kColiPointMax)) : 1;
  _D3DVECTOR3 sum{0.0f, 0.0f, 0.0f};
  float weight = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    if (!(mask & (1u << (31 - i)))) continue;
    const float s = Dot(nb, points->pos[i]);
    // Skipping zero and positive distances keeps the total weight strictly negative once a point
    // is added, so the exact comparison with zero below is a sound test for no contact.
    if (s >= 0.0f) continue;
    sum = Add(sum, Scale(points->pos[i], s));
    weight += s;
  }
  if (weight == 0.0f) {
    *out = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
    return 0;
  }
  *out = Scale(sum, 1.0f / weight);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 3. The wall check and response
// ---------------------------------------------------------------------------------------------

void CarBodyWallColiCheck(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  mxPushLoadMatrix(&cw->body.matrix);
  // While this flag is set, the crash's own yaw is added to the stack's matrix alone; the body's
  // matrix keeps its rotation without it.
  if (ev->branch_flags & (kCarCrashRan >> 24)) mxRotateY(ev->crash_ang[1]);
  cw->coli_state &= ~(kColiWallFriction | kColiEntrapment | kColiWallPushed);
  ev->coli_flags &= uint8_t(~(kCarColiWall >> 16));
  tagCBW_GETY_WORK look[kColiPointMax];
  const int32_t n = PointCount(&cw->coli, kColiPointMax);
  // `all` starts with every bit set so that ANDing the masks leaves what the points have in
  // common.
  uint32_t any = 0, all = 0xFFFFFFFFu;
  bool all_road = true;
  for (int32_t i = 0; i < n; ++i) {
    _D3DVECTOR3 w;
    mxCalcPoint(&w, &cw->coli.pos[i]);
    cw->coli.world[i] = w;
    int32_t pn = -1, rp = -1;
    // Bit 0 is the value a point starts with, so a lookup that leaves the mask untouched counts as
    // off the road.
    uint32_t mask = 1;
    const int32_t slot = (ev->flags & kCarPlayer) ? GetYPositionProg_BK(kYPosCorner, &w, &pn, &rp, &mask)
                                                  : GetYPositionProg(kYPosCorner, &w, &pn, &rp, &mask);
    look[i] = tagCBW_GETY_WORK{uint32_t(pn), uint32_t(rp), mask, uint32_t(slot)};
    any |= mask;
    all &= mask;
    if (mask != (1u << 1)) all_road = false;
  }
  ev->wall_contact = any;
  // Without the n > 0 test a car with no points would keep `all` at its starting value and be sent
  // to recovery. The matrix is popped first because this path returns early.
  if (n > 0 && (all & 1u)) {
    mxPopMatrix();
    PlWrecker(ev, cw, 1);
    return;
  }
  if (!all_road && (any & kWallKindMask)) {
    CbwColiWall(ev, cw, look);
    ev->coli_flags |= uint8_t(kCarColiWall >> 16);
    EventOpenDriverChange((any & kHardWallKindMask) ? 1 : 0);
  } else {
    // CbwColiWall writes this mask itself; clearing it here keeps an earlier contact from
    // lingering after the car has left the wall.
    cw->wall_push_mask = 0;
  }
  mxPopMatrix();
}

// Pushes the body out of the wall under each touching point in turn, then answers with a rebound,
// a crash or plain friction. The pushes add up over the faces, but the response uses the face of
// the first touching point alone.
void CbwColiWall(tagEVWORK_CAR* ev, tagCAR_WORK* cw, const tagCBW_GETY_WORK* lookups) {
  const int32_t n = PointCount(&cw->coli, 32);
  uint32_t pushed = 0, first_mask = 0;
  float deepest = 0.0f;
  bool first = true;
  uint32_t touched = 0;
  for (int32_t i = 0; i < n; ++i) {
    touched |= lookups[i].mask;
    if (!(lookups[i].mask & kWallKindMask)) continue;
    const FACE_WORK face = WallFace(lookups[i], cw->coli.world[i]);
    uint32_t mask = 0;
    float depth = 0.0f;
    // The whole set of body points is tested against this face, not just point i, so one call can
    // clear several corners from the same wall.
    PushOutposMatObsolete(cw, &face, &cw->coli, &mask, &depth);
    if (mask) cw->coli_state |= kColiWallPushed;
    pushed |= mask;
    deepest = std::max(deepest, depth);
    if (first) {
      cw->wall_face = face;
      first_mask = mask;
      first = false;
    }
  }
  cw->wall_push_mask = pushed;
  if (first) return;
  _D3DVECTOR3 at;
  if (!ColiSetObsolete(cw, &cw->wall_face, &cw->coli, first_mask, &at)) return;
  // The quarter of the body that was hit. The car drives towards its own negative z, so 1 and 2
  // are the front corners on the -x and +x sides, and 0 and 3 the rear ones.
  ev->wall_hit = uint8_t(at.x > 0.0f ? (at.z > 0.0f ? 3 : 2) : (at.z > 0.0f ? 0 : 1));
  const _D3DVECTOR3 n0 = cw->wall_face.normal;
  // Lays the wall normal in the ground plane: the normal turned a quarter about y runs along the
  // wall, and its cross product with the ground normal points off the wall again. On level ground
  // (1,0,0) comes back unchanged.
  cw->wall_face.normal = Cross(_D3DVECTOR3{n0.z, n0.y, -n0.x}, cw->ground.normal);

  // Rebounds and crashes are for a moving player car that is not remote and touches a hard wall.
  // Other cars go straight to friction.
  if (ev->kmh != 0 && (ev->flags & (kCarPlayer | kCarRemote)) == kCarPlayer && (touched & kHardWallKindMask)) {
    const _D3DMATRIX& b = cw->body.matrix;
    // At a standstill the velocity has no direction, so the body's forward axis, its negative
    // third row, is used.
    _D3DVECTOR3 d = Length(cw->body.vel) > 0.0f ? Unit(cw->body.vel) : _D3DVECTOR3{-b._31, -b._32, -b._33};
    // Rounding can carry the product just above 1, where acos is undefined.
    const float c = std::min(std::fabs(Dot(d, cw->wall_face.normal)), 1.0f);
    // The angle between the travel and the wall's surface: 0 when grazing, a right angle head-on.
    // A cosine of 0.5 gives 90 - 60 = 30 degrees.
    const float e = kPi / 2.0f - std::acos(c);
    // How far the road turns ahead; 1025 units are about 5.6 degrees.
    const int32_t r = Wrap16(int32_t(ev->road_dir_ahead) - int32_t(ev->road_dir));
    float rebound_at;
    // A slow car, or one still in a rebound, needs a steeper hit of 25 degrees before it rebounds
    // again.
    if (ev->kmh < 50 || (cw->coli_state & kColiWallFriction) || ev->rebound_frames != 0) {
      rebound_at = kDeg25;
    } else if (std::abs(r) < 1025) {
      rebound_at = kDeg5;
    } else if ((r > 0 && ev->ofs_center < 0.0f) || (r < 0 && ev->ofs_center > 0.0f)) {
      rebound_at = kDeg10;
    } else {
      rebound_at = kDeg5;
    }
    float crash_at;
    // Stage level 0 needs 45 degrees to crash. Other levels need 25, or 18 where the road ahead
    // bends by more than 20 degrees.
    if (GetNowStageLevel(int32_t(ev->place.stage)) == 0) crash_at = kDeg45;
    else crash_at = float(std::abs(r)) * kPi / 32768.0f <= kDeg20 ? kDeg25 : kDeg18;
    if (e >= rebound_at) {
      EventOpenDriverChange(2);
      CwReboundStatus(ev, cw, &cw->wall_face);
      if (e >= crash_at && CwCrushStatus(ev, cw, e, lookups)) EventOpenDriverChange(3);
      return;
    }
    // Reached when the crash angle is the smaller one, as with a 20 degree hit where rebounding
    // needs 25 and crashing 18. The crash goes first, so its sound takes hit_timer and the rebound
    // sound stays quiet. If the crash is refused, friction follows.
    if (e >= crash_at && CwCrushStatus(ev, cw, e, lookups)) {
      EventOpenDriverChange(3);
      CwReboundStatus(ev, cw, &cw->wall_face);
      return;
    }
  }
  CalcFrictionStatus(ev, cw, deepest);
}

int32_t CwCrushStatus(tagEVWORK_CAR* ev, tagCAR_WORK* cw, float incidence, const tagCBW_GETY_WORK* lookups) {
  // A crash still running, its stiff time or a car marked as needing help refuses a new crash, and
  // the 0 tells CbwColiWall that nothing was started.
  if (ev->crash_left > 0.0f || ev->stiff_left > 0.0f || ev->needs_help) return 0;
  SetSkillCheckTimer(ev, 2);
  const float h = ev->handi_rate;
  int32_t lo, hi;
  if (InCrashRange(ev)) {
    // Above lo the car crashes, above hi it takes kind 1. As the handicap rate goes from 0 to 1,
    // lo rises from 180 to 350 km/h and hi from 350 to 480.
    lo = int32_t(170.0f * h) + 180;
    hi = int32_t(130.0f * h) + 350;
  } else {
    // 216.72 is 60.2 * 3.6, from units a frame to km/h. A top speed of 1.0 gives b = 216, so with
    // no handicap the limits are 146 and 196 km/h.
    const int32_t b = int32_t(216.72f * ev->top_speed);
    lo = int32_t(20.0f * h) + b - 70;
    hi = int32_t(33.0f * h) + b - 20;
  }
  if (ev->kmh <= lo) return 0;
  const int32_t kind = ev->kmh > hi ? 1 : (incidence >= kDeg10 ? 5 : 2);
  // These bits belong to body points 0 and 2.
  const bool mirrored = (cw->wall_push_mask & ((1u << 31) | (1u << 29))) != 0;
  SetCrushMotion(ev, kind, mirrored ? 1 : 0, 1);
  // Must come before SetWallCollisionSound, which sets hit_timer; a running timer makes the
  // bookkeeping return without counting.
  SetWallCollisionBookkeeping(ev, kind);
  SetSndQueue(se_list_player[kind]);
  SetWallCollisionSound(ev, cw, lookups, kind);
  return 1;
}

// Chooses the heading the car should leave the wall with and stores it with the speed and a frame
// count. Besides these it changes the velocity only in the entrapment ranges, where up to a
// quarter is lost.
void CwReboundStatus(tagEVWORK_CAR* ev, tagCAR_WORK* cw, const FACE_WORK* wall) {
  SetSkillCheckTimer(ev, 1);
  const float h = ev->handi_rate;
  const _D3DVECTOR3& n = wall->normal;
  // Recovers the wall's heading from a normal of the form (cos a, 0, -sin a), then flips it by a
  // half turn if needed so that it runs with the road. With road_dir 0, a heading of 30000 becomes
  // -2768.
  int32_t w = Wrap16(drive::Units(std::atan2(-n.z, n.x)));
  if (std::abs(Wrap16(w - int32_t(ev->road_dir))) >= 16384) w = Wrap16(w - 32768);
  const int32_t travel = int32_t(ev->travel_yaw);
  const int32_t rel = Wrap16(travel - w);
  if (InCrashRange(ev)) {
    const float keep = 1.0f - (1.0f - h) * 0.25f;
    cw->body.vel = Scale(cw->body.vel, keep);
    ev->speed *= keep;
  }
  if (ev->rebound_cooldown == 0)
    ev->wall_resist = uint8_t(std::max(int32_t(ev->wall_resist), int32_t((1.0f - h) * 24.0f)));
  int32_t target, kind;
  if (ev->needs_help) {
    kind = 2;
    const float s = ev->handi_speed * ev->speed * 30.0f;
    // s is the distance covered in 30 frames. When it does not exceed the offset from the centre,
    // the centre cannot be reached in that time and the root below would have no real value, so an
    // ordinary bounce is used.
    if (s <= std::fabs(ev->ofs_center)) {
      kind = 0;
      ev->wall_resist = 0;
      target = travel - rel * 5 / 4;
    } else {
      // The angle whose sine is ofs_center / s, added to the road's direction. An offset of 5 with
      // s = 10 gives 30 degrees.
      target = int32_t(ev->road_dir) +
               drive::Units(std::atan2(ev->ofs_center, std::sqrt(s * s - ev->ofs_center * ev->ofs_center)));
    }
  } else if (ev->kmh < 100 || ev->rebound_cooldown > 0 ||
             (ev->place.road != 0 && GetBranchRecord(GetNowStageLevel(int32_t(ev->place.stage))) == 2)) {
    kind = 0;
    // travel is wall heading plus rel, so this leaves the wall at a quarter of the approach angle
    // on the other side: rel = 4000 gives the wall heading minus 1000.
    target = travel - rel * 5 / 4;
  } else {
    kind = 1;
    const int32_t q = -rel / 4;
    int32_t g = Wrap16(int32_t(ev->road_dir_ahead) - int32_t(ev->road_dir)) / 2;
    // Half the road's bend is added to the bounce, but must not turn it back into the wall. With
    // rel = 4000, q is -1000; a g of 1500 would reverse it, so g becomes 500 and the car still
    // leaves at -500.
    if ((g + q) * q < 0) g = -q / 2;
    target = travel - rel + q + g;
  }
  ev->rebound_kind = kind;
  ev->rebound_frames = 30;
  // Longer than the 30 rebound frames. A hit while it is above zero takes the simple bounce and
  // does not raise wall_resist.
  ev->rebound_cooldown = 36;
  ev->rebound_speed = ev->speed;
  ev->rebound_dir = int16_t(Wrap16(target));
  ev->rebound_turn = int16_t(Wrap16(target - int32_t(ev->yaw)));
  // hit_timer is shared with the wall crash sounds, so a hit sounded by one of them silences the
  // other until it runs out.
  if (ev->hit_timer <= 0) {
    ev->hit_timer = 60;
    SetSndQueue(kWallReboundSound);
  }
}

// Slows the car through wall_resist, turns the body by the depth of the push and bends the
// velocity along the wall.
void CalcFrictionStatus(tagEVWORK_CAR* ev, tagCAR_WORK* cw, float depth) {
  SetSkillCheckTimer(ev, 0);
  const bool a = CheckCrushEntrapmentLength(ev, ev->place.cslen) != 0;
  const bool b = CheckFrictionEntrapmentLength(ev, ev->place.cslen) != 0;
  cw->coli_state |= kColiWallFriction;
  if (a || b) cw->coli_state |= kColiEntrapment;
  const int32_t k = std::max(ev->kmh, 0);
  int32_t e, f;
  // At 200 km/h the pair (e, f) is (25, 1) where both ranges overlap, (3, 1) in one of them and
  // (1, 0) elsewhere.
  if (a && b) e = k >> 3, f = k >> 7;
  else if (a || b) e = k >> 6, f = k >> 7;
  else e = k >> 7, f = k >> 8;
  int32_t v = (ev->wall_contact & kHardWallKindMask) ? e : f;
  // The handicap rate moves the hard wall's value towards the soft one: at 1 only f is left.
  v -= int32_t(float(v - f) * ev->handi_rate);
  if (ev->needs_help) v /= 3;
  // Keeps a stronger resistance already set, such as by a rebound, and caps the value so it fits
  // the byte.
  ev->wall_resist = uint8_t(std::min(std::max(int32_t(ev->wall_resist), v), 255));
  const int32_t q = ev->wall_hit;
  // A depth of 0.1 turns the body by 260 units, about 1.4 degrees. Diagonally opposite corners
  // turn it the same way.
  TurnBodyY(&cw->body, int32_t(depth * ((q == 1 || q == 3) ? 2608.0f : -2608.0f)));
  const _D3DVECTOR3 vel = cw->body.vel;
  const _D3DVECTOR3& nw = cw->wall_face.normal;
  // Removes the part of the velocity across the wall, then stretches the rest to the old length,
  // so the direction changes but not the speed.
  _D3DVECTOR3 u = Sub(vel, Scale(nw, Dot(vel, nw)));
  const float lu = Length(u);
  if (lu > 0.0f) u = Scale(u, Length(vel) / lu);
  const float turn = Cross(vel, u).y;
  // The new direction is taken only if it bends away from the side that was hit; otherwise the
  // velocity would be steered into the wall.
  if (((q == 2 || q == 3) && turn > 0.0f) || ((q == 0 || q == 1) && turn < 0.0f)) cw->body.vel = u;
}

void SetWallCollisionSound(tagEVWORK_CAR* ev, tagCAR_WORK*, const tagCBW_GETY_WORK*, int32_t kind) {
  if (ev->hit_timer > 0) return;
  ev->hit_timer = 60;
  int32_t material = 0;
  // When several wall kinds touch, the first in table order gives the sound; with no match
  // material 0 is used.
  for (int32_t i = 0; i < 8; ++i)
    if (ev->wall_contact & wall_coli_type[i]) {
      material = i;
      break;
    }
  const uint32_t code = WallMaterialSound(material, kind);
  if (code) SetSndQueue(code);
}

void SetWallCollisionBookkeeping(tagEVWORK_CAR* ev, int32_t kind) {
  if (ev->event_id != 9 || ev->hit_timer > 0) return;
  const LoadColiType road = LoadColiType(ev->place.road);
  const int32_t max = GetMaxCsLen(road);
  // Position along the road as a percentage; the test avoids dividing by zero when the road has no
  // length.
  const int32_t percent = max > 0 ? int32_t(ev->place.cslen) * 100 / max : 0;
  const int32_t mode = GetGameMode(), ver = int32_t(GetGameVer()), stage = int32_t(ev->place.stage);
  const int32_t on_course = ev->place.road == 0 ? 1 : 0;
  if (kind == 1 || kind == 6) Book_inc_crush_place(mode, ver, stage, on_course, percent);
  if (kind == 2 || kind == 5 || kind == 12 || kind == 13) Book_inc_spin_place(mode, ver, stage, on_course, percent);
  Book_inc_touch_wall(mode, ver, stage, on_course, percent);
}

// Runs CbwColiWall for a car without a tagCAR_WORK of its own: a temporary one is built from the
// car's box and movement, and position and yaw are copied back. Velocity changes made there are
// dropped.
void OthcarBodyWallColiCheck(tagEVWORK_CAR* ev) {
  if (ev->place.road == 0 && ev->ofs_left >= 1.5f && ev->ofs_right <= -1.5f) return;
  if (ev->box_count == 0) return;
  // Shared by all calls, so it is cleared each time and the function must not run twice at once.
  // The tyre pointers have to be set again after the clearing.
  static tagCAR_WORK tmp;
  std::memset(static_cast<void*>(&tmp), 0, sizeof tmp);
  for (int i = 0; i < 4; ++i) tmp.tyre[i] = &tmp.tyres[i];
  tmp.ground.normal = _D3DVECTOR3{0.0f, 1.0f, 0.0f};
  const COLI_SHAPE_BOX& box = ev->coli_box.slot[0].shape.box;
  const float fwd = ev->disp_offset;
  tmp.coli.count = 4;
  tmp.coli.pos[0] = _D3DVECTOR3{box.left, box.bottom, box.back + fwd};
  tmp.coli.pos[1] = _D3DVECTOR3{-box.left, box.bottom, box.back + fwd};
  tmp.coli.pos[2] = _D3DVECTOR3{-box.right, 0.0f, box.front + fwd};
  tmp.coli.pos[3] = _D3DVECTOR3{box.right, 0.0f, box.front + fwd};
  const float crash_yaw = ev->crash_left > 0.0f ? ev->crash_ang[1] : 0.0f;
  mxPushUnitMatrix();
  mxTranslate(ev->pos[0], ev->pos[1], ev->pos[2]);
  // The crash yaw is part of the tested pose and is taken off again when the yaw is stored, so the
  // crash turn does not build up in ev->yaw.
  mxRotateY(float(ev->yaw) * kPi / 32768.0f + crash_yaw);
  mxGetMatrix(&tmp.body.matrix);
  tagCBW_GETY_WORK look[4];
  uint32_t any = 0;
  for (int i = 0; i < 4; ++i) {
    _D3DVECTOR3 w;
    mxCalcPoint(&w, &tmp.coli.pos[i]);
    tmp.coli.world[i] = w;
    int32_t pn = -1, rp = -1;
    uint32_t mask = 1;
    const int32_t slot = GetYPositionProg(kYPosCorner, &w, &pn, &rp, &mask);
    // One corner off the road is enough to give up, before anything in ev has changed.
    if (mask & 1u) {
      mxPopMatrix();
      return;
    }
    look[i] = tagCBW_GETY_WORK{uint32_t(pn), uint32_t(rp), mask, uint32_t(slot)};
    any |= mask;
  }
  if (any & kWallKindMask) {
    // Turns the movement of a frame into a velocity per second, the form body.vel has elsewhere.
    tmp.body.vel = Scale(_D3DVECTOR3{ev->move[0], ev->move[1], ev->move[2]}, 1.0f / delta_time);
    ev->wall_contact = any;
    CbwColiWall(ev, &tmp, look);
    ev->coli_flags |= uint8_t(kCarColiWall >> 16);
    ev->pos[0] = tmp.body.matrix._41;
    ev->pos[1] = tmp.body.matrix._42;
    ev->pos[2] = tmp.body.matrix._43;
    _D3DVECTOR3 ang;
    SolveMatrixYXZ(&ang, &tmp.body.matrix);
    ev->yaw = int16_t(Wrap16(drive::Units(ang.y - crash_yaw)));
    ev->travel_yaw = uint16_t(ev->yaw);
  }
  mxPopMatrix();
}

// ---------------------------------------------------------------------------------------------
// 4. Wreck recovery
// ---------------------------------------------------------------------------------------------

int32_t PlWrecker_Sub(tagEVWORK_CAR* ev, OnRoadPlace* place, CS_ROAD_INFO* info) {
  // Near the start of a branch both paths are tried and the one whose centre is nearest in x and z
  // wins. Its id is written to the caller's place, even though the function mainly fills info.
  if (place->road != 0 && place->cslen < 40) {
    CS_ROAD_INFO best;
    float best_d = 0.0f;
    bool found = false;
    for (uint32_t path : {100u, 101u}) {
      OnRoadPlace p = *place;
      p.path_id = path;
      CS_ROAD_INFO ci;
      if (!GetCsRoadInfoByCsLen(&ci, &p, ev->road_pnum)) continue;
      const float dx = ci.centre[0] - ev->pos[0], dz = ci.centre[2] - ev->pos[2];
      const float d = dx * dx + dz * dz;
      if (!found || d < best_d) {
        best = ci, best_d = d, found = true;
        place->path_id = path;
      }
    }
    if (found) *info = best;
    return found ? 1 : 0;
  }
  return GetCsRoadInfoByCsLen(info, place, ev->road_pnum);
}

// With frames above 1 it only stores a target pose and a countdown; with exactly 1 it puts the car
// on the road at once.
void PlWrecker(tagEVWORK_CAR* ev, tagCAR_WORK* cw, int32_t frames) {
  if (frames <= 0) return;
  if (frames > 1) {
    ev->wreck_place = ev->place;
    CheckNextPlace(&ev->wreck_place, 10);
    CS_ROAD_INFO info;
    if (PlWrecker_Sub(ev, &ev->wreck_place, &info)) {
      std::memcpy(ev->wreck_pos, info.centre, sizeof ev->wreck_pos);
      ev->wreck_yaw = int16_t(int32_t(32768.0f * info.direction / kPi));
    } else {
      // Without road data the target is the car's own position and yaw.
      std::memcpy(ev->wreck_pos, ev->pos, sizeof ev->wreck_pos);
      ev->wreck_yaw = ev->yaw;
    }
    ev->wreck_frames = ev->wreck_total = int16_t(std::min(frames + 1, 32767));
    return;
  }
  const int32_t kind = CrushKindOf(ev);
  const float old = ev->speed;
  // Kinds 2 and 5 keep 67 percent of the speed up to 160 km/h, other kinds none; the handicap rate
  // gives back part of the loss. For kind 2 at rate 0, a speed of 1.0 becomes 0.67 and 1.2 is
  // capped at 0.738.
  const float kept = (kind == 2 || kind == 5) ? std::min(0.67f * old, k160Kmh) : 0.0f;
  ev->speed = kept + (old - kept) * ev->handi_rate;
  ev->old_speed = ev->speed;
  CS_ROAD_INFO info;
  if (!PlWrecker_Sub(ev, &ev->place, &info)) return;
  for (int i = 0; i < 3; ++i) ev->pos[i] = ev->old_pos[i] = info.centre[i];
  const int16_t dir = int16_t(int32_t(32768.0f * info.direction / kPi));
  ev->yaw = ev->old_yaw = dir;
  ev->travel_yaw = uint16_t(dir);
  ev->pitch = int16_t(-ev->pitch);
  ev->roll = int16_t(-ev->roll);
  ev->old_pitch = int16_t(-ev->old_pitch);
  ev->old_roll = int16_t(-ev->old_roll);
  const float yaw = float(dir) * kPi / 32768.0f;
  ev->move[0] = -std::sin(yaw) * ev->speed;
  ev->move[1] = 0.0f;
  ev->move[2] = -std::cos(yaw) * ev->speed;
  ev->steer_angle = 0;
  for (tagTIRE_WORK& t : cw->tyres) t.steer = 0;
  ev->front_slip = ev->rear_slip = 0;
  CalcDispMatrix(ev);
  cw->body.ang_vel = cw->body.accel = cw->body.ang_accel = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  ReconstructPostureMatrixAndFaceWork(ev, cw);
  // Must follow the rebuild above, which leaves its own small forward velocity in the body.
  cw->body.vel = Scale(_D3DVECTOR3{ev->move[0], ev->move[1], ev->move[2]}, 60.2f);
  if (ev->spec) ev->engine_speed = CarSpec(ev->spec, 74);
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = cw->tyres[i];
    t.ground_speed = ev->speed * 60.2f;
    t.spin = 0;
    const float r = drive::P(ev, 38, drive::Rear(i));
    t.wheel_speed = r > 0.0f ? t.ground_speed / r : 0.0f;
  }
}

// Rebuilds the body's matrix and ground plane from ev's position and angles. Set those first, and
// set any wanted velocity afterwards.
void ReconstructPostureMatrixAndFaceWork(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const float k = kPi / 32768.0f;
  _D3DMATRIX rot;
  drive::AngleMatrix(ev->yaw, ev->pitch, ev->roll, &rot);
  mxCopyRotation(&ev->disp_matrix, &rot);
  mxCopyRotation(&ev->rot, &rot);
  mxCopyRotation(&cw->body.matrix, &rot);

  _D3DVECTOR3 p{ev->pos[0], ev->pos[1], ev->pos[2]};
  int32_t pn = -1;
  const int32_t slot = GetYPositionProg(kYPosSmooth2, &p, &pn, nullptr, nullptr);
  ev->pos[1] = p.y;
  cw->ground.push_pos = p;
  const float ride = ev->spec ? CarSpec(ev->spec, 8) : 0.0f;
  cw->body.matrix._41 = p.x;
  cw->body.matrix._42 = p.y + ride;
  cw->body.matrix._43 = p.z;
  _D3DVECTOR3 c[4];
  CopColiPoint(pn, slot, &c[0], &c[1], &c[2], &c[3]);
  _D3DVECTOR3 n = Unit(Cross(Sub(c[1], c[2]), Sub(c[0], c[2])));
  // Corners that span no area give no normal, so straight up stands in.
  if (Length(n) == 0.0f) n = _D3DVECTOR3{0.0f, 1.0f, 0.0f};
  cw->ground.normal = n;
  cw->ground.test_pos = Add(p, Scale(n, 0.01f));
  const float t = float(ev->travel_yaw) * k;
  // Laying the travel direction in the ground plane makes it perpendicular to n, so the cross
  // product is already of unit length and the three rows form a proper rotation.
  _D3DVECTOR3 fwd = Unit(drive::OnPlane(_D3DVECTOR3{std::sin(t), 0.0f, std::cos(t)}, n));
  const _D3DVECTOR3 right = Cross(n, fwd);
  _D3DMATRIX& b = cw->body.matrix;
  b._11 = right.x, b._12 = right.y, b._13 = right.z;
  b._21 = n.x, b._22 = n.y, b._23 = n.z;
  b._31 = fwd.x, b._32 = fwd.y, b._33 = fwd.z;
  cw->body.vel = Scale(fwd, -1.3f);
  ReinitSuspension(ev, cw);
}

void ReinitSuspension(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  // The body origin sits the centre of gravity's height above the ground under the car.
  const float o = cw->cg.y;
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK& t = cw->tyres[i];
    // Value 38 serves as the wheel's radius, so the wheel centre sits that far above the ground at
    // -o. With o = 0.5, radius 0.3 and a mount at 0.1, wheel_y is -0.2 and the stroke 0.3.
    t.wheel_y = drive::P(ev, 38, drive::Rear(i)) - o;
    t.contact_y = -o;
    t.stroke = t.mount.y - t.wheel_y;
  }
}
