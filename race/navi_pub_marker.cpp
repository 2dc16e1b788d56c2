// The head-up display's car markers: arrows over the linked rivals (and the heart quest's rival),
// the marker over rival traffic in the main mode, the fastest ghost's marker in time attack, and
// the vote icons of the versus mode. A marker shows only over a car the ground leaves in sight.
//
//   1. marker tables and the per-slot phases
//   2. the two cover tests
//   3. rival markers
//   4. the ghost marker, rival traffic markers, vote icons
#include <algorithm>
#include <cmath>
#include <cstring>

#include "car/car.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_matrix.h"
#include "sprite/sprani.h"
#include "traffic/othcar_rules.h"
#include "traffic/traffic.h"

namespace {

constexpr uint32_t Anim(uint32_t set, uint32_t n) { return (set << 16) | n; }

// ---------------------------------------------------------------------------------------------
// 1. Tables and phases
// ---------------------------------------------------------------------------------------------

// Slots 0-3 the link nodes, 4 a ghost, 5-7 the heart quest's rival kinds.
constexpr int32_t kMarkerSlots = 8;
const uint32_t mark_ahead[kMarkerSlots] = {Anim(44, 217), Anim(44, 219), Anim(44, 221), Anim(44, 223),
                                           Anim(43, 1),   Anim(43, 75),  Anim(43, 76),  Anim(43, 77)};
const uint32_t mark_behind[kMarkerSlots] = {Anim(44, 218), Anim(44, 220), Anim(44, 222), Anim(44, 224),
                                            Anim(43, 1),   Anim(43, 75),  Anim(43, 76),  Anim(43, 77)};
const int32_t behind_prio[4] = {3, 2, 1, 0};
constexpr uint32_t kClosingArrow = Anim(44, 225), kGhostMarker = Anim(44, 36), kRivalTraffic = Anim(44, 205);
constexpr uint32_t kVoteNoHandi = Anim(44, 226), kVotePlayerOnly = Anim(44, 227);
constexpr int32_t kRivalSpeedClass = 5;
constexpr uint8_t kCarFlagGhost = 1u << 6;
constexpr uint32_t kCoverMask = 0xF00002u;

MarkDisp mark_disp[kMarkerSlots] = {};
MarkerGroundQuery ground_query = nullptr;

int32_t Ground(_D3DVECTOR3* p, uint32_t* mask) {
  *mask = 0;
  return (ground_query ? ground_query : GetYPositionProg)(kYPosPlane, p, nullptr, nullptr, mask);
}

tagEVWORK_CAR* RunningCar(int32_t ev) {
  if (CheckEventOpen(ev) != 2) return nullptr;
  return static_cast<tagEVWORK_CAR*>(GetEventWork(ev));
}

_D3DVECTOR3 Eye() { return {evwork_camera.eye[0], evwork_camera.eye[1], evwork_camera.eye[2]}; }
_D3DVECTOR3 CarPos(const tagEVWORK_CAR* car) { return {car->pos[0], car->pos[1], car->pos[2]}; }

// The screen point of a world point seen by the game camera (design units from the centre, y
// up), with its view depth in z.
void ScreenPoint(const _D3DVECTOR3& p, _D3DVECTOR3* out) {
  mxPushLoadMatrix(&evwork_camera.view);
  Calc3D2D(evwork_camera.proj_scale, &p, out);
  mxPopMatrix();
}

float ViewZ(const tgaEvWorkCamera* camera, const _D3DVECTOR3& p) {
  const _D3DMATRIX& v = camera->view;
  return p.x * v._13 + p.y * v._23 + p.z * v._33 + v._43;
}

}  // namespace

void InitCarMarkers() { std::memset(mark_disp, 0, sizeof mark_disp); }

namespace {
const MarkDisp kNoMarkDisp = {0.0f, 0.0f};  // what a slot outside the markers' reads as
}  // namespace

const MarkDisp& GetMarkDispForTest(int32_t slot) {
  return slot >= 0 && slot < kMarkerSlots ? mark_disp[slot] : kNoMarkDisp;
}

void SetMarkerGroundQueryForTest(MarkerGroundQuery q) { ground_query = q; }

// ---------------------------------------------------------------------------------------------
// 2. Cover tests
// ---------------------------------------------------------------------------------------------

int32_t DispMarkerCheck(const tgaEvWorkCamera* camera, const tagEVWORK_CAR* car) {
  if (!camera || !car) return 0;
  const _D3DVECTOR3 c = CarPos(car);
  if (ViewZ(camera, c) > 0.0f) return 0;
  const _D3DVECTOR3 e = {camera->eye[0], camera->eye[1], camera->eye[2]};
  for (int32_t i = 1; i <= 10; ++i) {
    const float k = 0.1f * float(i);
    const float y = e.y + (c.y - e.y) * k + 2.0f;
    _D3DVECTOR3 p = {e.x + (c.x - e.x) * k, y, e.z + (c.z - e.z) * k};
    uint32_t mask = 0;
    Ground(&p, &mask);
    if (mask & 1u) continue;
    if (p.y > y) return 0;
  }
  return 1;
}

namespace {

// A probe is covered when it lies off the road (none of the road kinds' attribute bits) or under
// the ground. The sight line counts as open only while every probe is clear: a covered probe
// hides the car (1 means visible, as for DispMarkerCheck).
bool Covered(_D3DVECTOR3 p) {
  const float y = p.y;
  uint32_t mask = 0;
  Ground(&p, &mask);
  return !(mask & kCoverMask) || p.y > y;
}

}  // namespace

int32_t dispMarkerCheck(const tagEVWORK_CAR*, const tagEVWORK_CAR* car) {
  if (!car) return 0;
  const _D3DVECTOR3 e = Eye(), c = CarPos(car);
  const float dx = c.x - e.x, dy = c.y - e.y, dz = c.z - e.z;
  const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (dist > 200.0f) {
    for (int32_t i = 1; i <= 10; ++i) {
      const float k = 2.5f * float(i) / dist;
      if (Covered({e.x + dx * k, e.y + dy * k, e.z + dz * k})) return 0;
    }
    return 1;
  }
  return Covered({(e.x + c.x) * 0.5f, (e.y + c.y) * 0.5f + 2.0f, (e.z + c.z) * 0.5f}) ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// 3. Rival markers
// ---------------------------------------------------------------------------------------------

namespace {

// The marker's place on the screen's edge for a car behind the camera or off the sides.
float EdgePlace(_D3DVECTOR3* s) {
  bool edge = false;
  if (s->z > 0.0f) {
    s->x = -s->x;
    s->y = -240.0f;
    edge = true;
  }
  if (s->x > 250.0f) s->x = 290.0f, edge = true;
  if (s->x < -250.0f) s->x = -290.0f, edge = true;
  if (s->y < -200.0f) s->y = -240.0f, edge = true;
  return edge ? 0.4f : 1.0f;
}

// The ahead-marker's alpha by the blink of node n at timer t.
float BlinkAlpha(int32_t t, int32_t n, float alpha) {
  const int32_t p = ((t % 60) + 60) % 60;
  const int32_t b = 15 * n;
  if ((p >= b && p < b + 3) || (p >= b + 12 && p < b + 15)) return alpha * 0.5f;
  if (p >= b + 3 && p < b + 12) return 0.0f;
  return alpha;
}

void ClosingArrow(float x, float y, float d, int32_t t) {
  int32_t s = 0;
  float alpha = 0.0f;
  if (d > -3.0f) s = 4, alpha = 1.0f;
  else if (d >= -5.0f) s = 4, alpha = 0.3f;
  else if (d >= -11.0f) s = 1, alpha = 0.3f;
  if (alpha <= 0.0f) return;
  const int32_t frame = 29 - int32_t((int64_t(t) * s % 30 + 30) % 30);
  sprani_play_ae_auth_alpha(kClosingArrow, x, y, 3, frame, alpha);
}

bool AheadInRank(const tagEVWORK_CAR* player, const tagEVWORK_CAR* rival) { return rival->rank < player->rank; }

}  // namespace

void dispMarker_RIVALCAR_SUB(tagEVWORK_CAR* player, tagEVWORK_CAR* rival, int32_t slot) {
  if (!player || !rival) return;
  // The slot comes from a car's colour or kind, the rank from another cabinet: a marker only for
  // the slots and ranks that have one.
  if (slot < 0 || slot >= kMarkerSlots || rival->rank > 3 || player->rank > 3) return;
  const _D3DVECTOR3 origin = {rival->disp_matrix._41, rival->disp_matrix._42, rival->disp_matrix._43};
  _D3DVECTOR3 s{};
  ScreenPoint(origin, &s);
  const float alpha = EdgePlace(&s);
  const float d = float(int32_t(rival->total_cslen) - int32_t(player->total_cslen));
  MarkDisp& md = mark_disp[slot];
  md.step = (1000.0f - d) / 500.0f;
  md.phase += md.step;
  while (md.phase >= 30.0f) md.phase -= 30.0f;
  if (d < -30.0f) return;
  const float x = 320.0f + s.x, y = 240.0f - s.y - 32.0f;
  const int32_t frame = int32_t(md.phase);
  const int32_t t = GetGameTimer();
  if (AheadInRank(player, rival)) {
    float a = alpha;
    if (GetCurrentMode() != MODE_START) a = BlinkAlpha(t, slot, alpha);
    if (a > 0.0f) sprani_play_ae_auth_alpha(mark_ahead[slot], x, y, 4, frame, a);
    return;
  }
  sprani_play_ae_auth_alpha(mark_behind[slot], x, y, behind_prio[rival->rank], frame, d > -3.0f ? 1.0f : 0.3f);
  if (GetGameMode() != 2 && t < 5994) ClosingArrow(x, y, d, t);
}

void DispMarker_RIVALCAR(tagEVWORK_CAR* player) {
  if (!player) return;
  const bool demo = GetCurrentMode() == MODE_ADVERTISE;
  for (int32_t ev = EV_CAR01 + 1; ev <= EV_CAR01 + 3; ++ev) {
    tagEVWORK_CAR* car = RunningCar(ev);
    if (!car || !dispMarkerCheck(player, car)) continue;
    int32_t slot = demo ? int32_t(car->colour) - 1 : int32_t(car->node);
    if (slot > 3) slot = 3;
    dispMarker_RIVALCAR_SUB(player, car, slot);
  }
}

void DispMarker_RIVALCAR_HAM(tagEVWORK_CAR* player, tagEVWORK_CAR* car, int32_t kind) {
  if (!player || !car || !dispMarkerCheck(player, car)) return;
  dispMarker_RIVALCAR_SUB(player, car, kind + 5);
}

void DispMarker_GHOSTCAR_HAM(tagEVWORK_CAR* player) {
  if (!player) return;
  for (int32_t ev = EV_CAR01 + 1; ev <= EV_CAR24; ++ev) {
    tagEVWORK_CAR* car = RunningCar(ev);
    if (car && (car->flags & kCarFlagGhost)) dispMarker_RIVALCAR_SUB(player, car, 4);
  }
}

// ---------------------------------------------------------------------------------------------
// 4. Ghost marker, rival traffic, vote icons
// ---------------------------------------------------------------------------------------------

void DispMarker_GHOSTCAR(tagEVWORK_CAR* player, tagEVWORK_CAR* ghost, float* alpha) {
  if (!player || !ghost || !alpha) return;
  if (!(ghost->othcar_ctrl.ai_flags2 & kOthAi2GhostShown)) return;
  float target = dispMarkerCheck(player, ghost) ? GetGhostCar_Transparency(ghost) : 0.0f;
  if (ghost->near_dist > 10.0f || ghost->near_dist < -700.0f) target = 0.0f;
  const _D3DVECTOR3 origin = {ghost->disp_matrix._41, ghost->disp_matrix._42, ghost->disp_matrix._43};
  _D3DVECTOR3 s{};
  ScreenPoint(origin, &s);
  if (s.z > 0.0f) s.y = -240.0f;
  if (*alpha < target) *alpha = *alpha + 0.05f >= target ? target : *alpha + 0.05f;
  else if (*alpha > target) *alpha = *alpha - 0.05f <= target ? target : *alpha - 0.05f;
  sprani_play_ae_auth_alpha(kGhostMarker, 320.0f + s.x, 240.0f - s.y - 32.0f, 0, 0, *alpha);
}

void DispRivalCarMarkerORM() {
  bool first = true;
  float first_z = 0.0f;
  for (int32_t ev = EV_CAR01 + 1; ev <= EV_CAR24; ++ev) {
    tagEVWORK_CAR* car = RunningCar(ev);
    if (!car || int32_t(car->info_c) != kRivalSpeedClass) continue;
    if (car->traffic_bytes[kTrafficByteScore] & kScoreCrashedInto) continue;
    if (!DispMarkerCheck(&evwork_camera, car)) continue;
    _D3DVECTOR3 s{};
    ScreenPoint(CarPos(car), &s);
    const int32_t lift = std::max(32, int32_t(2.0f * s.z) + 96);
    int32_t prio = 1;
    if (first) {
      first = false;
      first_z = s.z;
    } else {
      prio = first_z < s.z ? 2 : 0;
    }
    sprani_play_ae_auth_alpha(kRivalTraffic, s.x + 320.0f, 240.0f - s.y - float(lift), prio, 0, 0.8f);
  }
}

void DispPoNhIcon() {
  const int32_t n = CommRace_GetEntryNodes();
  for (int32_t i = 0; i < n && i < 4; ++i) {
    // A node id from the link places the icons: one outside the four nodes has none.
    const int32_t node = CommRace_GetNodeID(i);
    if (node < 0 || node > 3) continue;
    if (CommRace_GetNoHandiFlag(i)) sprani_play_ae_auth(kVoteNoHandi, 8.0f, float(24 * node + 81), 5, node);
    if (CommRace_GetPlayerOnlyFlag(i)) sprani_play_ae_auth(kVotePlayerOnly, 8.0f, float(24 * node + 93), 5, node);
  }
}
