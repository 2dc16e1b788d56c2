// Quest course objects: the stage's quest-object file, the quest objects the scripts open, size,
// place and close, the count of course objects in a course-length window, and the adjustment that
// sets the course objects of course set 0 on the ground and on the road's slope.
//
// "Object kind" here is a course object's model-info index (oso_obj_info_tbl): the quests count
// coins, rings, stars, poles and the rest by the model they show. Only the records opened here
// carry an object kind of their own (2 physics prop, 8 star, 9 static).
//
// Sections:
//   1. tables
//   2. quest-object file names
//   3. counting and the course objects' records
//   4. opening, sizing, placing and closing quest objects
//   5. adjustment of the course objects
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "course/oso.h"
#include "race/quest_work.h"
#include "race/race.h"
#include "render/dx_math.h"
#include "render/dx_matrix.h"

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

const float hrd_tbl[kRingSizeRows][4] = {
    {0.748f, 0.561f, 0.374f, 0.5f},    {0.374f, 0.374f, 0.374f, 0.5f},   {0.374f, 0.561f, 0.374f, 0.33f},
    {0.561f, 0.561f, 0.561f, 0.5f},    {0.561f, 0.4675f, 0.4675f, 0.5f}, {0.561f, 0.374f, 0.2805f, 0.5f},
    {0.561f, 0.374f, 0.2805f, 0.25f},  {0.374f, 0.2805f, 0.2805f, 0.25f}, {0.561f, 0.374f, 0.2805f, 0.4f},
    {0.561f, 0.374f, 0.2805f, 0.35f},  {0.374f, 0.32725f, 0.2805f, 0.5f}, {0.561f, 0.2805f, 0.2805f, 0.5f},
    {0.374f, 0.374f, 0.2244f, 0.5f},   {0.374f, 0.2805f, 0.2244f, 0.5f}, {0.374f, 0.935f, 0.2244f, 0.33f},
};

// PlaceGates fills this table with pointers into the poles' own event works, so a row is valid
// only while those course objects stay open. The table is cleared at the start of each PlaceGates
// run.
HamSlalomGate hsd_tbl[kSlalomGates];
// Counts poles, not gates. Half of it, rounded down, is the number of complete rows in hsd_tbl,
// and CloseEventHamOso also takes its number of markers from it.
int32_t ham_slalom_pole_count = 0;

// Local offsets from the head pin in row 0, with the later rows running toward negative z. The
// rows are 2.0 apart and the side step is 1.1547, so neighbouring pins stand 2.3094 apart, since
// sqrt(1.1547² + 2²) = 2.3094.
const float ham_pin_pos[10][3] = {
    {0.0f, 0.0f, 0.0f},     {1.1547f, 0.0f, -2.0f},  {-1.1547f, 0.0f, -2.0f}, {2.3094f, 0.0f, -4.0f},
    {0.0f, 0.0f, -4.0f},    {-2.3094f, 0.0f, -4.0f}, {3.4641f, 0.0f, -6.0f},  {1.1547f, 0.0f, -6.0f},
    {-1.1547f, 0.0f, -6.0f}, {-3.4641f, 0.0f, -6.0f},
};

namespace {

constexpr int32_t kCourseFirst = 33;     // course objects 33 to 308
constexpr int32_t kCourseLast = 308;
constexpr int32_t kCountLast = 282;      // the stage's own objects: 33 to 282
constexpr int32_t kMaxCount = 127;       // a count is a signed 8-bit number
constexpr int32_t kSlalomPoles = 2 * kSlalomGates;
constexpr int32_t kPinMarkerEvent = EV_HAM_OSO01 + 10;
// LineAt returns a point this far above the road, so code that stands an object on the road
// subtracts it from y.
constexpr float kLineAboveRoad = 4.0f;
// This floor and the next constant belong together: a ring is 3.0 wide to each side at scale 1,
// and 3.0 * 0.8333333 gives the 2.5 minimum. Change one and the other must follow.
constexpr float kMinRingHalfWidth = 2.5f;
constexpr float kMinRingScale = 0.8333333f;
constexpr float kRingHalfWidth = 3.0f;
// The lift for object kinds 5 to 9. AdjustOSO applies it after the rotations, so it runs along the
// object's own tilted up axis and not straight up.
const _D3DVECTOR3 vofs{0.0f, 0.65f, 0.0f};

// Behaviours of the quest objects.
constexpr int32_t kStaticFunc = 74;
constexpr int32_t kPhysicsFunc = 88;
constexpr int32_t kStarFunc = 92;

// Model-info indices the quests look for.
enum : uint32_t {
  kInfoCoin = 10,
  kInfoRing = 11,
  kInfoBall = 17,
  kInfoStar = 18,
  kInfoGate = 21,
  kInfoPoleA = 14,
  kInfoPoleB = 22,
  kInfoHeadPin = 23,
  kInfoPin = 13,
  kInfoPinMarker = 24,
  kInfoCoinB = 34,
  kInfoBigCoin = 57,
};

// The work of a running object, when it is at least `size` bytes; else null.
tagOsoWork* Running(int32_t event, uint32_t size = sizeof(tagOsoWork)) {
  // The size test comes before the cast because callers go on to read the result as a larger work,
  // such as tagOsoRingWork. An event with a smaller work is treated as not running.
  if (CheckEventOpen(event) != 2 || GetEventWorkSize(event) < size) return nullptr;
  return static_cast<tagOsoWork*>(GetEventWork(event));
}

// The record starts zeroed, so each field not set here, such as param, is 0 for the objects opened
// from it.
tgaOsoTable Record(_D3DVECTOR3 pos, uint32_t info, uint32_t kind, uint32_t work_kind) {
  tgaOsoTable r{};
  r.pos[0] = pos.x, r.pos[1] = pos.y, r.pos[2] = pos.z;
  r.info = info;
  r.kind = kind;
  r.work_kind = work_kind;
  return r;
}

// Slalom markers and stars have no place yet when they are opened. PlaceGates later moves the
// markers, and the star quest moves the stars when it throws them.
const _D3DVECTOR3 kHiddenPlace{kHamOsoHidden, kHamOsoHidden, kHamOsoHidden};

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Quest-object file names
// ---------------------------------------------------------------------------------------------

namespace {

// The key is a quest table number in the two special tables and a stage unique number in the plain
// one, so the same key means different things from table to table.
struct NameRow {
  int32_t key;
  const char* name;
};

const NameRow kSpecialSet0[] = {
    {15, "oso_qt_niag1.gz"}, {18, "oso_qt_mach1.gz"}, {20, "oso_qt_alas1.gz"}, {21, "oso_qt_amaz1.gz"},
    {23, "oso_qt_lasv2.gz"}, {26, "oso_qt_east1.gz"}, {27, "oso_qt_maya1.gz"}, {28, "oso_qt_prin1.gz"},
    {30, "oso_qt_newy1.gz"}, {31, "oso_qt_east2.gz"}, {32, "oso_qt_maya2.gz"}, {33, "oso_qt_prin2.gz"},
    {34, "oso_qt_flor2.gz"}, {35, "oso_qt_newy2.gz"}, {36, "oso_qt_east3.gz"}, {37, "oso_qt_maya3.gz"},
    {38, "oso_qt_prin3.gz"}, {39, "oso_qt_flor3.gz"}, {40, "oso_qt_newy3.gz"},
};
// The rows are not in key order (38 stands before 36). That does no harm because Find walks the
// rows one by one, and two keys may share a file, as 33 and 38 do.
const NameRow kSpecialOld[] = {
    {16, "oso_qt_4c.gz"},  {18, "oso_qt_3c.gz"},  {20, "oso_qt_3b.gz"},  {21, "oso_qt_4b.gz"},
    {22, "oso_qt_3c2.gz"}, {23, "oso_qt_2b2.gz"}, {24, "oso_qt_3b2.gz"}, {25, "oso_qt_4b2.gz"},
    {26, "oso_qt_5a.gz"},  {32, "oso_qt_5b2.gz"}, {33, "oso_qt_5c2.gz"}, {38, "oso_qt_5c2.gz"},
    {36, "oso_qt_5a3.gz"}, {37, "oso_qt_5b3.gz"}, {39, "oso_qt_5e3.gz"}, {40, "oso_qt_5d3.gz"},
};
const NameRow kPlainSet0[] = {
    {16, "oso_qt_sequ.gz"}, {17, "oso_qt_niag.gz"}, {18, "oso_qt_lasv.gz"}, {19, "oso_qt_alas.gz"},
    {21, "oso_qt_sanf.gz"}, {22, "oso_qt_amaz.gz"}, {23, "oso_qt_mach.gz"}, {24, "oso_qt_yose.gz"},
    {26, "oso_qt_newy.gz"}, {27, "oso_qt_prin.gz"}, {28, "oso_qt_flor.gz"},
};

// Taking the array by reference lets the compiler supply the row count. The first matching row
// wins, and a key without a row gives null.
template <size_t N>
const char* Find(const NameRow (&rows)[N], int32_t key) {
  for (const NameRow& r : rows)
    if (r.key == key) return r.name;
  return nullptr;
}

}  // namespace

// From table 15 up the quest table number alone picks the file and u is ignored. Below 15 only
// version 0 has files, picked by stage. In version 0, t = 20 gives oso_qt_alas1.gz, while t = 3
// with u = 22 gives oso_qt_amaz.gz. Null means there is no file for the combination.
const char* QuestOsoFileNameFor(int32_t game_ver, QuestCtrlTableNum t, int32_t u) {
  if (t >= 15) return game_ver == 0 ? Find(kSpecialSet0, t) : Find(kSpecialOld, t);
  return game_ver == 0 ? Find(kPlainSet0, u) : nullptr;
}

const char* getQuestOsoFileName(int32_t place) {
  const int32_t u = GetStageUniqueNum(TAG_stage_name(place));
  const QuestCtrlTableNum t = GetLevelQuestTable(place);
  return QuestOsoFileNameFor(int32_t(GetGameVer()), t, u);
}

// ---------------------------------------------------------------------------------------------
// 3. Counting and the course objects' records
// ---------------------------------------------------------------------------------------------

int8_t getObjNumByLength(short start, short end, int32_t kind) {
  int32_t n = 0;
  for (int32_t ev = kCourseFirst; ev <= kCountLast; ++ev) {
    tagOsoWork* w = Running(ev);
    // Both sides are widened to 64 bits so that a negative kind cannot match a large unsigned info
    // value.
    if (!w || int64_t(w->info) != int64_t(kind)) continue;
    _D3DVECTOR3 at = w->pos;
    // A star's pos changes while it falls or flies, so its fixed ground point decides whether it
    // lies in the window.
    if (kind == int32_t(kInfoStar)) {
      if (GetEventWorkSize(ev) < sizeof(tagOsoStarWork)) continue;
      at = reinterpret_cast<tagOsoStarWork*>(w)->ground;
    }
    // The length is read as unsigned, so one above 32767 stays large instead of turning negative.
    // Both ends of the window are included, and the count stops at 127 so that the int8_t return
    // cannot wrap.
    const int32_t len = uint16_t(GetCsLenByPos(&at));
    if (len >= start && len <= end && n < kMaxCount) ++n;
  }
  return int8_t(n);
}

namespace {

// The record a course object was opened from (null when its table is gone).
const tgaOsoTable* CourseRecord(int32_t event) {
  // Records lie in event order within a slot, so the index is the distance from the slot's first
  // event: if that is 33, event 40 has record 7. The bounds test rejects events that lie outside
  // the slot's table.
  const int32_t slot = GetLoadOsoType(event);
  int32_t first = 0;
  GetOsoEventInfo(slot, &first, nullptr);
  const tgaOsoTable* t = GetOsoTableTopAddress(slot);
  const int32_t index = event - first;
  if (!t || index < 0 || index >= GetOsoTableRecordCount(slot)) return nullptr;
  return &t[index];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 4. Opening, sizing, placing and closing quest objects
// ---------------------------------------------------------------------------------------------

namespace {

// A heart line at a course length, placed on the road (its centre 4.0 above the road).
HeartLineStruct LineAt(uint16_t len) {
  HeartLineStruct line{};
  line.len = len;
  search_len2(&line, -1);
  return line;
}

void OpenSlalomMarkers() {
  const QuestInfoWork& q = quest_work;
  if (!q.start_line || !q.end_line) return;
  const short s = short(q.start_line->len), e = short(q.end_line->len);
  // Two poles make a gate, so 9 poles give 4 markers. The sum is done in int, so two full counts
  // of 127 do not overflow.
  int32_t n = (getObjNumByLength(s, e, kInfoPoleA) + getObjNumByLength(s, e, kInfoPoleB)) / 2;
  n = std::min(n, kSlalomGates);  // the gate table's and the quest objects' limit
  // The markers are only opened here, out of sight. PlaceGates must run afterwards to stand them
  // between the poles, and it skips a marker that is not running.
  tgaOsoTable r = Record(kHiddenPlace, kInfoGate, 9, 0);
  for (int32_t g = 0; g < n; ++g) EventOpenOsoHam(kOsoHamFirst + g, kStaticFunc, &r);
}

void OpenBall(uint16_t len) {
  const HeartLineStruct line = LineAt(len);
  tgaOsoTable r = Record({line.pos[0], line.pos[1] - kLineAboveRoad, line.pos[2]}, kInfoBall, 2, 1);
  EventOpenOsoHam(kOsoHamFirst, kPhysicsFunc, &r);
}

void OpenStars() {
  // The whole pool of quest-object slots is opened at once, out of sight. Scatter in the star
  // quest then reuses these slots in turn.
  tgaOsoTable r = Record(kHiddenPlace, kInfoStar, 8, 7);
  for (int32_t k = 0; k < kOsoHamCount; ++k) EventOpenOsoHam(kOsoHamFirst + k, kStarFunc, &r);
}

void OpenPins(uint16_t len) {
  const HeartLineStruct line = LineAt(len);
  const _D3DVECTOR3 at{line.pos[0], line.pos[1], line.pos[2]};
  const _D3DVECTOR3 ang{line.ang[0], line.ang[1], line.ang[2]};
  // The matrix holds the line's place and angles, so the pin triangle turns with the road. The pop
  // after the loop must stay paired with this push.
  mxPushUnitMatrix();
  mxTranslateV(&at);
  mxRotateZYXV(&ang);
  for (int i = 0; i < 10; ++i) {
    const _D3DVECTOR3 local{ham_pin_pos[i][0], ham_pin_pos[i][1], ham_pin_pos[i][2]};
    _D3DVECTOR3 p;
    mxCalcPoint(&p, &local);
    // The drop is made in world y after the transform, so each pin goes straight down by the
    // line's height however the line is tilted.
    p.y -= kLineAboveRoad;
    // The marker shares the head pin's place but has an event of its own, which is why closing the
    // pins takes a second CloseRange call.
    if (i == 0) {
      tgaOsoTable marker = Record(p, kInfoPinMarker, 9, 0);
      EventOpenOsoHam(kPinMarkerEvent, kStaticFunc, &marker);
    }
    tgaOsoTable pin = Record(p, i == 0 ? kInfoHeadPin : kInfoPin, 2, 1);
    EventOpenOsoHam(kOsoHamFirst + i, kPhysicsFunc, &pin);
  }
  mxPopMatrix();
}

// The rings of the quest's window get their sizes along the row, and their edge points.
void SizeRings(short row) {
  const QuestInfoWork& q = quest_work;
  if (!q.start_line || !q.end_line) return;
  // The row comes straight from the caller's argument and indexes hrd_tbl, so it is checked before
  // use. A bad row leaves the rings at their size.
  if (row < 0 || row >= kRingSizeRows) {
    std::printf("quest objects: ring-size row %d does not exist, rings keep their size\n", row);
    return;
  }
  const float* R = hrd_tbl[row];
  const short s = short(q.start_line->len);
  int32_t n = getObjNumByLength(s, short(q.end_line->len), kInfoRing);
  const int32_t total = n;
  const int32_t u = GetStageUniqueNum(TAG_stage_name(evwork_car[0].place.stage));
  const bool dual = IsDualWay(TAG_stage_unique_name(u), uint16_t(s)) != 0;
  if (dual) n /= 2;  // the two roads' rings share one sequence
  // From here n is at least 1, so list[0] exists. The list cannot overflow either, because
  // getObjNumByLength never returns more than 127.
  if (n <= 0) return;
  float list[kMaxCount];
  int32_t i = 0;
  for (int32_t ev = kCourseFirst; ev <= kCourseLast && i < total; ++ev) {
    auto* ring = reinterpret_cast<tagOsoRingWork*>(Running(ev, sizeof(tagOsoRingWork)));
    if (!ring || ring->head.info != kInfoRing) continue;
    tagOsoWork& h = ring->head;
    // The first ring of a sequence sets the base size v from its record's parameter, or 1 without
    // a record. The whole list is then built from that one value.
    if (i == 0) {
      const tgaOsoTable* rec = CourseRecord(ev);
      const float v = float(rec ? int32_t(rec->param) : 1);
      h.scale = v;
      // R[3] is the share of rings in the first stretch, which runs from R[0] toward R[1]; the
      // rest run from R[1] toward R[2]. With row 0, n = 8 and v = 4, c1 is 4 and the sizes go
      // 2.992, 2.805, 2.618, 2.431, then 2.244, 2.057, 1.87, 1.683. With n = 1, c1 is 0 and the
      // first loop, with its division, is skipped.
      const int32_t c1 = int32_t(float(n) * R[3]);
      for (int32_t j = 0; j < c1; ++j) list[j] = (float(j) * (R[1] - R[0]) / float(c1) + R[0]) * v;
      for (int32_t j = 0; j < n - c1; ++j)
        list[c1 + j] = (float(j) * (R[2] - R[1]) / float(n - c1) + R[1]) * v;
    }
    float scale = list[i];
    // With v = 1 and a factor of 0.748 the half width would be 2.244, so the scale is raised to
    // 0.8333333 and the ring stays 2.5 wide to each side.
    if (kRingHalfWidth * scale < kMinRingHalfWidth) scale = kMinRingScale;
    h.scale = scale;
    const float half = kRingHalfWidth * scale;
    // The two ends of the opening lie on the ring's local x axis. After the transform only x and z
    // are kept, the positive end in gate[0] and gate[1], the negative end in gate[2] and gate[3].
    const _D3DVECTOR3 ends[2] = {{half, 0.0f, 0.0f}, {-half, 0.0f, 0.0f}};
    mxPushUnitMatrix();
    mxTranslateV(&h.pos);
    mxRotateZ(h.ang.z);
    mxRotateY(h.ang.y);
    mxRotateX(h.ang.x);
    for (int k = 0; k < 2; ++k) {
      _D3DVECTOR3 p;
      mxCalcPoint(&p, &ends[k]);
      ring->gate[2 * k] = p.x;
      ring->gate[2 * k + 1] = p.z;
    }
    mxPopMatrix();
    if (++i == n) {
      if (!dual) break;
      i = 0;  // the other road's rings start the sequence again from their own size
    }
  }
}

// The poles of the quest's window make gates, two poles a gate, and the gates' markers stand
// midway between their poles.
void PlaceGates() {
  // Table and count are cleared before the early return, so a quest without start or end line has
  // no gates rather than the previous quest's.
  std::memset(hsd_tbl, 0, sizeof hsd_tbl);
  ham_slalom_pole_count = 0;
  const QuestInfoWork& q = quest_work;
  if (!q.start_line || !q.end_line) return;
  const int32_t s = q.start_line->len, e = q.end_line->len;
  for (int32_t ev = kCourseFirst; ev <= kCourseLast && ham_slalom_pole_count < kSlalomPoles; ++ev) {
    tagOsoWork* w = Running(ev);
    if (!w || (w->info != kInfoPoleA && w->info != kInfoPoleB)) continue;
    const int32_t len = uint16_t(GetCsLenByPos(&w->pos));
    if (len < s || len > e) continue;
    // Poles pair up in event order and not by distance: the first and second found make gate 0,
    // the third and fourth gate 1. The course objects must therefore be laid out pole beside pole.
    hsd_tbl[ham_slalom_pole_count / 2].pole[ham_slalom_pole_count % 2] = w;
    ++ham_slalom_pole_count;
  }
  // An odd last pole has no partner and its row holds a null pole[1]. Halving the count keeps that
  // row out of this loop.
  for (int32_t g = 0; g < ham_slalom_pole_count / 2; ++g) {
    HamSlalomGate& gate = hsd_tbl[g];
    const _D3DVECTOR3 a = gate.pole[0]->pos, b = gate.pole[1]->pos;
    gate.width = mxLength(&a, &b);
    const _D3DVECTOR3 d{a.x - b.x, a.y - b.y, a.z - b.z};
    _D3DVECTOR3 ang{};
    VectorToAngleYXZ(&ang, &d);
    gate.ang[0] = ang.x, gate.ang[1] = ang.y, gate.ang[2] = 0.0f;
    gate.pole_xz[0][0] = a.x, gate.pole_xz[0][1] = a.z;
    gate.pole_xz[1][0] = b.x, gate.pole_xz[1][1] = b.z;
    // The gate's data is already complete here, so a missing marker costs only the marker.
    tagOsoWork* m = Running(kOsoHamFirst + g);
    if (!m) continue;
    // The marker stands 1.5 above the midpoint: poles at (0, 0, 0) and (6, 0, 0) put it at (3,
    // 1.5, 0).
    m->pos = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f + 1.5f, (a.z + b.z) * 0.5f};
    quest::TurnGateMarker(m, gate);
  }
}

// Events that are not open are passed over, so closing a range that was opened in part, or closing
// it twice, does nothing extra.
void CloseRange(int32_t first, int32_t count) {
  for (int32_t ev = first; ev < first + count; ++ev)
    if (CheckEventOpen(ev)) EventClose(ev);
}

}  // namespace

void OpenEventHamOso(short kind, short arg) {
  switch (kind) {
    case 17: OpenSlalomMarkers(); break;
    // The argument is a course length carried in a short. The cast turns a negative value back
    // into the length above 32767, for example -25536 into 40000.
    case 19: OpenBall(uint16_t(arg)); break;
    case 20: OpenStars(); break;
    case 22: OpenPins(uint16_t(arg)); break;
    default: break;
  }
}

// For kind 16 the argument is a row of hrd_tbl, not a course length as in OpenEventHamOso. Kind 17
// must have opened its markers before this call.
void SetHamOso(short kind, short arg) {
  if (kind == 16) SizeRings(arg);
  else if (kind == 17) PlaceGates();
}

void CloseEventHamOso(short kind, short) {
  switch (kind) {
    // The number of markers comes from the last PlaceGates run, so the pole count must still stand
    // when the quest closes. With a count of 0 nothing is closed.
    case 17: CloseRange(kOsoHamFirst, std::min(ham_slalom_pole_count / 2, kSlalomGates)); break;
    case 19: CloseRange(kOsoHamFirst, 1); break;
    case 20: CloseRange(kOsoHamFirst, kOsoHamCount); break;
    case 22:
      CloseRange(kOsoHamFirst, 10);
      CloseRange(kPinMarkerEvent, 1);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// 5. Adjustment of the course objects
// ---------------------------------------------------------------------------------------------

void AdjustObjAng(const _D3DVECTOR3* pos, _D3DVECTOR3* ang) {
  // The position gives a road polygon, the polygon a course length, and the two together the
  // road's frame. Each failed step returns with ang untouched, so an object off the road keeps its
  // angles.
  if (!pos || !ang) return;
  const int32_t poly = GetPolyNumByPos(pos);
  if (poly < 0) return;
  OnRoadPlace place{};
  place.cslen = int16_t(GetCourseLength(LoadColiType(0), poly));
  CS_ROAD_INFO info{};
  if (!GetLocalCsRoadInfoByCsLen(&info, &place, poly)) return;
  _D3DVECTOR3 road{};
  if (!CsRoadFrameYXZ(&info, &road)) return;
  // The road's angles are applied on top of the stage's display matrix, and the combined rotation
  // is then solved back into angles in the same Y, X, Z order that AdjustOSO uses to build its
  // matrices.
  mxPushLoadMatrix(GetStageDispMatrix());
  mxRotateY(road.y);
  mxRotateX(road.x);
  mxRotateZ(road.z);
  _D3DMATRIX m;
  mxGetMatrix(&m);
  mxPopMatrix();
  _D3DVECTOR3 out{};
  SolveMatrixYXZ(&out, &m);
  // A result that is not finite is dropped, since it would spread into the object's world matrix.
  if (std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z)) *ang = out;
}

void AdjustOSO() {
  if (GetGameVer() != 0) return;
  for (int32_t ev = kCourseFirst; ev <= kCourseLast; ++ev) {
    tagOsoWork* w = Running(ev);
    if (!w) continue;
    switch (w->info) {
      case kInfoCoin:
      case kInfoCoinB:
      case kInfoBigCoin: {
        // The probe starts far above the course so that the search downward meets the ground even
        // if the coin was placed beneath it.
        const _D3DVECTOR3 above{w->pos.x, 9999.9f, w->pos.z};
        w->pos.y = GetBelowYpos(&above);
        break;
      }
      // These kinds are raised 0.65 along their own up axis, and pos is read back from the
      // finished matrix so that both agree. The new pos is the start of a further run, so each run
      // adds another 0.65.
      case 5: case 6: case 7: case 8: case 9:
        AdjustObjAng(&w->pos, &w->ang);
        mxPushUnitMatrix();
        mxTranslateV(&w->pos);
        mxRotateY(w->ang.y);
        mxRotateX(w->ang.x);
        mxRotateZ(w->ang.z);
        mxTranslateV(&vofs);
        mxGetMatrix(&w->world);
        mxPopMatrix();
        w->pos = {w->world._41, w->world._42, w->world._43};
        break;
      // Rings and poles take the slope only. Their pos stays as it was, so unlike the kinds above
      // they do not move if this runs again.
      case kInfoRing:
      case kInfoPoleA:
      case kInfoPoleB:
        AdjustObjAng(&w->pos, &w->ang);
        mxPushUnitMatrix();
        mxTranslateV(&w->pos);
        mxRotateY(w->ang.y);
        mxRotateX(w->ang.x);
        mxRotateZ(w->ang.z);
        mxGetMatrix(&w->world);
        mxPopMatrix();
        break;
      default: break;
    }
  }
}
