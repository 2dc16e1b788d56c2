// The quests played with the course's props and marked cars: the slalom between pairs of poles
// (kind 17), the ball pushed along the road (soccer, 19), the three racks of pins (bowling, 22)
// and the marked cars to ram (bump, 23).
//
// Poles, ball and pins are physics props: a prop reports the first push by a car in its hit word
// (one frame) with the pushing car's event. Their "fallen timer" is the prop's frame count since
// the first push: 0 stands, above 0 has fallen. A prop with a lifetime closes at 900 frames, so a
// hit pole (timer 780) blinks out 120 frames later and the released ball (840) rolls on for 60
// frames; pins and the quest's ball have no lifetime and stay until the quest closes them.
//
// Sections:
//   1. works and tables
//   2. start set-ups
//   3. slalom
//   4. soccer
//   5. bowling
//   6. bump
//   7. finishes
#include <algorithm>
#include <cmath>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "car/physics.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "course/oso.h"
#include "race/heart_props.h"
#include "race/quest_traffic.h"
#include "race/quest_work.h"
#include "race/race.h"
#include "render/dx_math.h"
#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "sprite/sprani.h"

// ---------------------------------------------------------------------------------------------
// 1. Works and tables
// ---------------------------------------------------------------------------------------------

SlalomQuestWork slalom_work;
SccrQuestWork sccr_work;
BowlQuestWork bowl_work;
BumpQuestWork bump_work;
// Both are set again by HeartSetup_sccr. HAM_SCCR_LEN_DIV is the score that makes one step, and
// ten steps fill the soccer quest.
int32_t HAM_SCCR_LEN_MAX = 160;
int32_t HAM_SCCR_LEN_DIV = 16;
float heart_rot_y = 0.0f;

// Indexed by steps reached, 0 to 10, and giving whole hearts. The finishes divide the entry by 8
// to get the rank, so 42 and 45 both land on 5 and only 56 reaches 7.
const int32_t score_ABCDE1331111[11] = {0, 16, 24, 32, 40, 42, 45, 48, 50, 50, 56};
const int32_t score_ABCDE1222211[11] = {0, 16, 24, 28, 32, 36, 40, 44, 48, 52, 56};
const uint32_t vce_list[3] = {0x1006E, 0x1006F, 0x10070};

namespace {

constexpr int32_t kCourseFirst = 33;
constexpr int32_t kCourseLast = 308;
constexpr int32_t kCarFirst = 10;
constexpr int32_t kCarLast = 32;
constexpr CharType kHeroine = 1;
// Ten steps come to 560000, which is 56 whole hearts at kOneHeart each.
constexpr int32_t kStep = 56000;  // one step of the 56-heart scale
constexpr int32_t kOneHeart = 10000;
constexpr int32_t kFallen = 780;
constexpr int32_t kRolledAway = 840;
constexpr float kSpeedFigure = 216.72f * 0.6129707f;
// The low two bits hold the gate's outcome for good, 2 passed or 1 missed. The top bit asks once
// for the marker to be hidden, and HeartCtrl_slalom clears it when that is done.
constexpr uint32_t kPassedGate = 0x80000002u;
constexpr uint32_t kMissedGate = 0x80000001u;
constexpr uint32_t kGateMoved = 0x80000000u;

enum : uint32_t { kInfoPin = 13, kInfoPoleA = 14, kInfoBall = 17, kInfoPoleB = 22, kInfoHeadPin = 23 };

constexpr uint32_t kOpenGateAnim = 0x2C0003;
constexpr uint32_t kPassedGateAnim = 0x2C0004;
constexpr uint32_t kBumpMarker = 0x2C0006;
constexpr uint32_t kPinChart = 0x2C0008;
constexpr uint32_t kPinMark = 0x2C0009;
constexpr uint32_t kSoccerFull = 0x2C000E;

tagEVWORK_CAR& Player() { return evwork_car[0]; }

using quest::Count;
using quest::Running;

// The car work of a running car event (10 to 32), null otherwise.
tagEVWORK_CAR* RunningCar(int32_t ev) {
  if (!QuestOtherCarEvent(ev) || CheckEventOpen(ev) != 2) return nullptr;
  return &evwork_car[ev - EV_CAR01];
}

// Read as unsigned 16 bits and widened, so the position is never negative, while a difference of
// two positions still can be.
int32_t Cslen() { return uint16_t(Player().place.cslen); }

_D3DVECTOR3 PlayerPos() { return {Player().pos[0], Player().pos[1], Player().pos[2]}; }

// The factor is about 132.84 and the result is cut to a whole number. The 200 used in soccer needs
// a raw speed of about 1.51, and the 230 used in bowling about 1.73.
int32_t SpeedFigure() { return int32_t(kSpeedFigure * Player().speed); }

// The hit word lasts one frame, so a caller that checks once a frame counts a push once.
bool PushedByPlayer(const tagOsoPhysicsWork& w) { return w.hit == 1 && w.hit_car == EV_CAR01; }

D3DXMATRIX Translation(float x, float y, float z) {
  D3DXMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = x, m._42 = y, m._43 = z;
  return m;
}

// Soccer and bowling calls are drawn 50 above the screen's centre.
const D3DXMATRIX& CallMatrix() {
  // Static, so the pointer that PlayCall hands to the sprite list stays valid after the call
  // returns.
  static const D3DXMATRIX m = Translation(0.0f, 50.0f, 0.0f);
  return m;
}

void PlayCall(uint32_t anim) {
  const long l = sprani_add_list(anim, 5, SPRANI_ONCE_FREE);
  sprani_set_matrix(l, &CallMatrix());
}

// A prop comes to rest where it stands: no motion, back to waiting for a push.
void StandStill(int32_t event, tagOsoPhysicsWork* w) {
  // The resting place is read from body.matrix, so a caller that moves the prop must write that
  // matrix before calling this.
  RIGID_BODY& b = w->body;
  b.vel = b.ang_vel = b.mom = b.ang_mom = b.force = b.torque = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  b.active = 0;
  // Zero means standing, so a fallen pin that is set up again can be knocked down and counted
  // anew.
  w->frames = 0;
  w->hit = 0;
  w->hit_car = -1;
  w->head.pos = {b.matrix._41, b.matrix._42, b.matrix._43};
  w->head.world = b.matrix;
  ChangeCtrlFunc(event, OsoWaitPhysics);
}

}  // namespace

// Returns a reference so that callers can both read and advance the counter. An event outside 10
// to 32 gets a shared spare slot, zeroed on each such call, so a write there touches no car's
// counter.
int32_t& BumpMarkerFrame(int32_t event) {
  static int32_t frames[kCarLast - kCarFirst + 1];
  static int32_t none;
  if (event < kCarFirst || event > kCarLast) return none = 0;
  return frames[event - kCarFirst];
}

void InitHeartPropWorks() {
  slalom_work = SlalomQuestWork{};
  sccr_work = SccrQuestWork{};
  bowl_work = BowlQuestWork{};
  bump_work = BumpQuestWork{};
  HAM_SCCR_LEN_MAX = 160;
  HAM_SCCR_LEN_DIV = 16;
  heart_rot_y = 0.0f;
  for (int32_t ev = kCarFirst; ev <= kCarLast; ++ev) BumpMarkerFrame(ev) = 0;
}

// ---------------------------------------------------------------------------------------------
// 2. Start set-ups
// ---------------------------------------------------------------------------------------------

namespace {
// The gate count comes from the quest objects' set-up and stays.
void ArmSlalom(short start, short end) {
  SlalomQuestWork& s = slalom_work;
  s.start_len = start;
  s.end_len = end;
  s.gates_passed = 0;
  s.poles_hit = 0;
  // The first gate test draws a line from last_pos. Without this it would start at a position left
  // from an earlier run and could cross gates the player never drove through.
  s.last_pos = PlayerPos();
  heart_rot_y = 0.0f;
}
}  // namespace

void HeartSetup_slalom(const QuestCommand* r) { ArmSlalom(r->start_len, r->end_len); }

void SetSlalomWorkBackground(short start, short end) { ArmSlalom(start, end); }

void HeartSetup_sccr(const QuestCommand* r) {
  SccrQuestWork& s = sccr_work;
  s.start_len = r->start_len;
  s.end_len = r->end_len;
  s.ball_len = r->start_len;
  s.score = 0;
  s.ball_kind = r->param1;
  s.blink = 0;
  // A stretch from 1000 to 1162 gives a maximum of 160 and a step of 16. The step is derived from
  // the maximum, so this line must come first.
  HAM_SCCR_LEN_MAX = r->end_len - r->start_len - 2;
  // A stretch under 12 would leave no step at all: every step is at least 1.
  HAM_SCCR_LEN_DIV = std::max(HAM_SCCR_LEN_MAX / 10, 1);
}

void HeartSetup_bowl(const QuestCommand* r) {
  BowlQuestWork& b = bowl_work;
  b = BowlQuestWork{};
  b.start_len = r->start_len;
  b.end_len = r->end_len;
  // The first rack stands at the start of the stretch, and the command's two parameters place the
  // second and third.
  b.rack_len[0] = r->start_len;
  b.rack_len[1] = r->param1;
  b.rack_len[2] = r->param2;
}

void HeartInit_bump(short start, short end, short target, short full) {
  BumpQuestWork& b = bump_work;
  b = BumpQuestWork{};
  b.start_len = start;
  b.end_len = end;
  b.target = target;
  b.full = full;
  long first = 0, last = 0;
  sprani_get_frame_by_anidef(kBumpMarker, &first, &last);
  b.marker_first = int32_t(first);
  b.marker_frames = int32_t(last);
  for (int32_t ev = kCarFirst; ev <= kCarLast; ++ev) {
    const tagEVWORK_CAR* car = RunningCar(ev);
    // Cars with flag bit 0 set are passed over here, as they are in HeartDisp_bump.
    if (!car || (car->flags & 1u)) continue;
    const int32_t len = uint16_t(car->place.cslen);
    // Only cars inside the stretch, both ends included, start their marker animation over. The
    // others keep the frame they had.
    if (len >= start && len <= end) BumpMarkerFrame(ev) = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// 3. Slalom
// ---------------------------------------------------------------------------------------------

namespace {

// Two poles make a gate and an odd one is dropped, so 7 poles give 3 gates. The clamp keeps the
// index inside marker_frame and pole_hit.
int32_t Gates() { return std::clamp(ham_slalom_pole_count / 2, 0, kSlalomGates); }

}  // namespace

// The order matters: crossings are settled first, then pole hits, then markers. A gate crossed in
// the same frame as its pole is hit therefore stays passed, though the pole still costs half a
// step.
void HeartCtrl_slalom() {
  SlalomQuestWork& s = slalom_work;
  const _D3DVECTOR3 now = PlayerPos();
  // The path driven since the last frame is tested as a line on the ground plane, so a fast car
  // cannot jump over a gate between two frames.
  const tagLINE move{s.last_pos.x, s.last_pos.z, now.x, now.z};
  s.last_pos = now;
  const int32_t gates = Gates();
  for (int32_t g = 0; g < gates; ++g) {
    HamSlalomGate& gate = hsd_tbl[g];
    // A gate that is already passed or missed is closed for good, so driving back through it
    // counts nothing.
    if (gate.state != 0) continue;
    const tagLINE across{gate.pole_xz[0][0], gate.pole_xz[0][1], gate.pole_xz[1][0], gate.pole_xz[1][1]};
    if (IsGradeCorssing(&move, &across)) {
      Count(&s.gates_passed);
      gate.state = kPassedGate;
    }
  }
  bool pole_hit[kSlalomGates] = {};
  for (int32_t ev = kCourseFirst; ev <= kCourseLast; ++ev) {
    auto* p = Running<tagOsoPhysicsWork>(ev);
    if (!p || (p->head.info != kInfoPoleA && p->head.info != kInfoPoleB) || !PushedByPlayer(*p)) continue;
    Count(&s.poles_hit);
    // Moves the pole's timer straight to the fallen value, which also sets how soon it disappears.
    p->frames = kFallen;
    // Matched by address only: a gate's pole may have closed since.
    for (int32_t g = 0; g < gates; ++g)
      if (hsd_tbl[g].pole[0] == &p->head || hsd_tbl[g].pole[1] == &p->head) pole_hit[g] = true;
  }
  // Four gates and one pole give 3.5 steps, or 196000. With more than two poles hit for each gate
  // passed the figure goes below zero.
  disp_temp_heart_point = int32_t((float(s.gates_passed) - 0.5f * float(s.poles_hit)) * float(kStep));
  for (int32_t g = 0; g < gates; ++g) {
    HamSlalomGate& gate = hsd_tbl[g];
    // Only a gate that is still open can become missed, so hitting a pole of a passed gate does
    // not take the gate back.
    if (gate.state == 0 && pole_hit[g]) gate.state = kMissedGate;
    tagOsoWork* m = Running<tagOsoWork>(kOsoHamFirst + g);
    if (!m) continue;
    if (gate.state == 0) {
      // Midway between the poles as placed (a pole's own work may be gone), at the height set then.
      m->pos.x = (gate.pole_xz[0][0] + gate.pole_xz[1][0]) * 0.5f;
      m->pos.z = (gate.pole_xz[0][1] + gate.pole_xz[1][1]) * 0.5f;
      quest::TurnGateMarker(m, gate);
    } else if (gate.state & kGateMoved) {
      // Done once, in the frame where the gate is settled. Both the position and the world matrix
      // are changed so that they agree.
      m->pos.y = kHamOsoHidden;
      m->world._42 = kHamOsoHidden;
      // The counter has been looping for the open marker. It restarts here so that the passed
      // animation plays from its first frame.
      s.marker_frame[g] = 0;
      gate.state &= ~kGateMoved;
    }
  }
}

void HeartDisp_slalom() {
  SlalomQuestWork& s = slalom_work;
  const int32_t gates = Gates();
  for (int32_t g = 0; g < gates; ++g) {
    const HamSlalomGate& gate = hsd_tbl[g];
    // A missed gate shows nothing more. The mask ignores the top bit, so the test holds whether or
    // not the marker has been hidden yet.
    if ((gate.state & 3u) == 1u) continue;
    const tagOsoWork* m = Running<tagOsoWork>(kOsoHamFirst + g);
    if (!m) continue;
    const bool open = gate.state == 0;
    const uint32_t anim = open ? kOpenGateAnim : kPassedGateAnim;
    long first = 0, last = 0;
    sprani_get_frame_by_anidef(anim, &first, &last);
    int32_t& f = s.marker_frame[g];
    if (open) {
      if (++f > last) f = 0;
      continue;  // the open gate's marker is the course object itself
    }
    // The counter stops one past the last frame, so the passed animation plays once and is not
    // drawn again.
    if (f > last) continue;
    // The passed animation is shown 1.5 above the player's car, not at the gate, which is already
    // behind.
    const _D3DVECTOR3 at{Player().pos[0], Player().pos[1] + 1.5f, Player().pos[2]};
    _D3DVECTOR3 out{};
    // The camera's view matrix is loaded only for the projection and popped at once, so the matrix
    // stack is left as it was.
    mxPushLoadMatrix(&evwork_camera.view);
    Calc3D2D(evwork_camera.proj_scale, &at, &out);
    mxPopMatrix();
    // The size shrinks with depth: a projection scale of 640 at depth 10 gives 0.4 * 640 / 10 / 32
    // = 0.8. A depth of almost zero gives size 0 instead of a division by zero.
    const float scale = std::fabs(out.z) < 1.1920929e-7f ? 0.0f : 0.4f * evwork_camera.proj_scale / -out.z * 0.03125f;
    const D3DXMATRIX t = Translation(out.x, -out.y, 0.0f);
    put_sprani_frame_scale(anim, 5, &t, long(f), scale);
    ++f;
  }
}

// ---------------------------------------------------------------------------------------------
// 4. Soccer
// ---------------------------------------------------------------------------------------------

namespace {

// Returns the event of the first running prop of that kind, or -1 if there is none, so callers
// must check before using it. Both sides are compared in 64 bits so that a negative kind cannot
// match a large unsigned number.
int32_t FindBall(int32_t kind) {
  for (int32_t ev = kOsoHamFirst; ev < kOsoHamFirst + kOsoHamCount; ++ev) {
    const auto* w = Running<tagOsoPhysicsWork>(ev);
    if (w && int64_t(w->head.info) == int64_t(kind)) return ev;
  }
  return -1;
}

// The ball is put back on the road ahead of the player, blinking.
void PutBallBack(int32_t ev, tagOsoPhysicsWork* w) {
  SccrQuestWork& s = sccr_work;
  // The ball lands 30 ahead of the player but at least 2 short of the end. With an end of 1162, a
  // player at 1100 gets it at 1130 and one at 1140 gets it at 1160.
  s.ball_len = int16_t(std::min(Cslen() + 30, s.end_len - 2));
  s.blink = 60;
  HeartLineStruct line{};
  line.len = uint16_t(s.ball_len);
  search_len2(&line, -1);
  // This must come before StandStill, which copies the prop's position from this matrix.
  w->body.matrix = Translation(line.pos[0], line.pos[1] - 2.0f, line.pos[2]);
  StandStill(ev, w);
  SetRobMotion(kHeroine, 0x22000E);
}

}  // namespace

void HeartCtrl_sccr() {
  SccrQuestWork& s = sccr_work;
  const int32_t div = std::max(HAM_SCCR_LEN_DIV, 1);
  const int32_t ev = FindBall(s.ball_kind);
  if (ev >= 0) {
    auto* w = Running<tagOsoPhysicsWork>(ev);
    const int32_t b = uint16_t(GetCsLenByPos(&w->head.pos));
    // Once the player has overtaken the ball it is put back, and that frame scores nothing.
    // StandStill also clears hit_car, so the ball has to be pushed again before it scores.
    if (b < Cslen()) {
      PutBallBack(ev, w);
    } else if (w->hit_car == EV_CAR01) {
      // Only hit_car is tested, not the one-frame hit word, so points are added in each frame in
      // which it names the player.
      const int32_t k = SpeedFigure();
      // A speed figure of 200 or more earns a full step. Below that the gain is far smaller: with
      // a step of 16, 199 gives 3 and 100 gives 2.
      s.score = int16_t(s.score + (k >= 200 ? div : div * k / 800));
      s.ball_len = int16_t(b);
    }
    if (s.blink > 0) {
      // Even counts hide the ball and odd ones show it. It starts hidden at 60 and ends visible at
      // 1.
      w->head.flags = (w->head.flags & ~OSO_FLAG_HIDDEN) | ((s.blink & 1) ? 0u : OSO_FLAG_HIDDEN);
      --s.blink;
    } else {
      w->head.flags &= ~OSO_FLAG_HIDDEN;
    }
  }
  s.score = int16_t(std::min<int32_t>(s.score, 10 * div));
  // Only whole steps show: a score of 50 with a step of 16 is 3 steps, or 168000, less the hearts
  // lost.
  disp_temp_heart_point = (s.score / div) * kStep - quest_work.lost_heart;
}

// ---------------------------------------------------------------------------------------------
// 5. Bowling
// ---------------------------------------------------------------------------------------------

namespace {

constexpr float PIN_DIST = 1.4f;
// The call for clearing rack 1, 2 or 3 with the full total, used as an index into bowl_aeauth.
// Entry 0 there means no call.
const int32_t strike_stat[3] = {1, 2, 3};
const float pin_pos[10][2] = {{580, 147}, {588, 135}, {572, 135}, {595, 122}, {580, 122},
                              {565, 122}, {602, 109}, {587, 109}, {572, 109}, {557, 109}};
struct BowlCall {
  uint32_t anim, voice;
};
const BowlCall bowl_aeauth[5] = {
    {0, 0}, {0x2C000C, 0x40038}, {0x2C000A, 0x40039}, {0x2C000D, 0x4003A}, {0x2C000B, 0x4003B}};

// Null when the slot is not running or holds something other than a pin, so each loop over the ten
// slots has to skip nulls.
tagOsoPhysicsWork* Pin(int32_t i) {
  auto* w = Running<tagOsoPhysicsWork>(kOsoHamFirst + i);
  if (!w || (w->head.info != kInfoPin && w->head.info != kInfoHeadPin)) return nullptr;
  return w;
}

bool Unit(_D3DVECTOR3* v) {
  const float n = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  // Written as a negated test so that NaN fails too. On failure the vector is left unchanged and
  // callers must not use it as a direction.
  if (!(n > 1e-6f) || !std::isfinite(n)) return false;
  v->x /= n, v->y /= n, v->z /= n;
  return true;
}

// Knocks pin `i` over by a force along `dir` (unit) of `size`: it takes its physics behaviour and
// one step. The force acts at the pin's collision point `point` (its centre where it has none).
void KnockOver(int32_t i, tagOsoPhysicsWork* w, const _D3DVECTOR3& dir, float size, int32_t point) {
  RIGID_BODY& b = w->body;
  ChangeCtrlFunc(kOsoHamFirst + i, ExecPhysics);
  b.active = 1;
  // The upward part is capped at 500 however hard the knock is, while the push along the ground
  // has no limit.
  _D3DVECTOR3 f{dir.x * size, std::min(dir.y * size, 500.0f), dir.z * size};
  _D3DVECTOR3 at{b.matrix._41, b.matrix._42, b.matrix._43};
  if (point >= 0 && point < w->points.count && point < kColiPointMax) {
    // The collision point is stored in the pin's own space, so it is carried to world space
    // through the pin's matrix before the force is applied there.
    mxPushLoadMatrix(&b.matrix);
    mxCalcPoint(&at, &w->points.pos[point]);
    mxPopMatrix();
  }
  SetForceSI(&b, &f, &at);
  CalcPhysics(w);
  w->head.pos = {b.matrix._41, b.matrix._42, b.matrix._43};
  w->head.world = b.matrix;
  // Marks the pin as fallen, so Topple will not pick it again as a standing neighbour.
  w->frames = kFallen;
}

bool RackUntouched(const BowlQuestWork& b) {
  // The count runs over all racks. Ten down on rack 1 or 2, or twenty on rack 2, means a fresh set
  // of ten is standing, whereas 7 on rack 1 means only the 3 leftovers are.
  return (b.pins == 0 && b.rack == 0) || (b.pins == 10 && (b.rack == 1 || b.rack == 2)) ||
         (b.pins == 20 && b.rack == 2);
}

void Strike(BowlQuestWork& b, int32_t i) {
  // All ten pins are booked at once, so the knocks below must not add to the count.
  b.pins = int8_t(std::min(b.pins + 10, 127));
  const tagEVWORK_CAR& car = Player();
  const _D3DVECTOR3 from{car.pos[0], car.pos[1], car.pos[2]};
  for (int32_t j = i + 1; j < 10; ++j) {
    tagOsoPhysicsWork* w = Pin(j);
    if (!w) continue;
    // Each pin is pushed away from the car, with the height difference cut to a tenth so that the
    // push stays mostly level.
    _D3DVECTOR3 d{w->body.matrix._41 - from.x, (w->body.matrix._42 - from.y) * 0.1f, w->body.matrix._43 - from.z};
    if (!Unit(&d)) continue;
    KnockOver(j, w, d, car.speed * 13000.0f, j);
  }
}

// A falling pin knocks the standing ones near it.
void Topple(BowlQuestWork& b, const tagOsoPhysicsWork& from) {
  _D3DVECTOR3 d{from.body.vel.x, from.body.vel.y * 0.1f, from.body.vel.z};
  const float speed = std::sqrt(from.body.vel.x * from.body.vel.x + from.body.vel.y * from.body.vel.y +
                                from.body.vel.z * from.body.vel.z);
  if (!Unit(&d)) return;
  _D3DVECTOR3 f{d.x * speed * 300.0f, std::min(d.y * speed * 300.0f, 500.0f), d.z * speed * 300.0f};
  const float size = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  // The force is 300 times the speed, so a pin falling slower than about 1 knocks nothing over.
  if (!(size >= 300.0f)) return;
  for (int32_t m = 0; m < 10; ++m) {
    tagOsoPhysicsWork* w = Pin(m);
    // Fallen pins are skipped, so a pin is counted once however many others touch it.
    if (!w || w == &from || w->frames != 0) continue;
    const _D3DVECTOR3 a = from.head.pos, c = w->head.pos;
    if (mxLength(&a, &c) > PIN_DIST) continue;
    KnockOver(m, w, d, speed * 300.0f, m);
    b.pins = int8_t(std::min(b.pins + 1, 127));
    SetBowlStatus(&b);
  }
}

}  // namespace

void SetBowlStatus(BowlQuestWork* w) {
  if (!w) return;
  const int32_t r = std::clamp(w->rack, 0, 2);
  // The total is up to date with no pin left behind: 10 on rack 0, 20 on rack 1 or 30 on rack 2.
  if (w->pins == 10 * r + 10) {
    w->rack_status[r] = w->status = strike_stat[r];
  } else if (r > 0 && w->pins == 10 * r) {
    // One rack's worth behind the full total. If 7 fell on the first rack, the 3 left over make 10
    // on rack 1; the first rack had no call of its own, so this is call 4.
    w->status = w->rack_status[r] = w->rack_status[r - 1] == 0 ? 4 : 1;
  }
}

void SetBowlNextPin(BowlQuestWork* w, QuestInfoWork*) {
  if (!w) return;
  const int32_t r = std::clamp(w->rack, 0, 2);
  // The third rack is set only once at least ten pins are down.
  if (r == 2 && w->pins < 10) return;
  HeartLineStruct line{};
  line.len = uint16_t(w->rack_len[r]);
  search_len2(&line, -1);
  const _D3DVECTOR3 at{line.pos[0], line.pos[1] - 4.0f, line.pos[2]};
  const _D3DVECTOR3 ang{line.ang[0], line.ang[1], line.ang[2]};
  mxPushUnitMatrix();
  mxTranslateV(&at);
  mxRotateZYXV(&ang);
  _D3DMATRIX rack{};
  mxGetMatrix(&rack);
  // True when the earlier pins were all cleared, which brings back a full ten. Otherwise only the
  // pins still standing are moved on to the next rack and the fallen ones stay down.
  const bool all = (w->pins == 10 && (r == 1 || r == 2)) || (w->pins == 20 && r == 2);
  for (int32_t i = 0; i < 10; ++i) {
    tagOsoPhysicsWork* p = Pin(i);
    if (!p || (!all && p->frames != 0)) continue;
    const _D3DVECTOR3 local{ham_pin_pos[i][0], ham_pin_pos[i][1], ham_pin_pos[i][2]};
    // Each pin is placed relative to the rack's matrix. The push and pop keep one pin's offset
    // from adding to the next.
    mxPushMatrix();
    mxTranslateV(&local);
    mxGetMatrix(&p->body.matrix);
    mxPopMatrix();
    StandStill(kOsoHamFirst + i, p);
  }
  if (tagOsoWork* marker = Running<tagOsoWork>(319)) {
    marker->world = rack;
    marker->pos = at;
  }
  mxPopMatrix();
  SetRobMotion(kHeroine, 0x220011);
}

void HeartCtrl_bowl() {
  BowlQuestWork& b = bowl_work;
  // Cleared each frame, so a call set below lasts one frame and HeartDisp_bowl starts its
  // animation and voice only once.
  b.status = 0;
  const int32_t k = SpeedFigure();
  int32_t f = 0;
  for (int32_t i = 0; i < 10; ++i) {
    tagOsoPhysicsWork* w = Pin(i);
    if (!w) continue;
    if (PushedByPlayer(*w)) {
      w->frames = kFallen;
      // Only the first pin pushed in a frame can make a strike, and only with a speed figure of at
      // least 230 on an untouched set.
      if (f % 10 == 0 && k >= 230 && RackUntouched(b)) {
        Strike(b, i);
        SetBowlStatus(&b);
        // The ten are already booked, so leaving the loop keeps other pins pushed in this same
        // frame from being counted again.
        break;
      }
      b.pins = int8_t(std::min(b.pins + 1, 127));
      SetBowlStatus(&b);
      ++f;
    } else if (w->frames > 0) {
      // Pins knocked here that have a higher index are reached later in this same loop, so a chain
      // can run on within one frame.
      Topple(b, *w);
    }
  }
  disp_temp_heart_point = b.pins * kStep;
  // The racks move on by distance driven since the quest's start, past 20 and then past 80,
  // whether or not the pins were hit.
  const int32_t d = Cslen() - quest_work.quest_start_len;
  if (d > 20 && b.rack == 0) {
    b.rack = 1;
    SetBowlNextPin(&b, &quest_work);
  } else if (d > 80 && b.rack == 1) {
    b.rack = 2;
    SetBowlNextPin(&b, &quest_work);
  }
}

void HeartDisp_bowl() {
  const BowlQuestWork& b = bowl_work;
  const D3DXMATRIX chart = Translation(0.0f, 0.0f, 0.0f);
  put_sprani(kPinChart, 5, &chart);
  for (int32_t i = 0; i < 10; ++i) {
    const tagOsoPhysicsWork* w = Pin(i);
    if (!w || w->frames == 0) continue;
    const D3DXMATRIX m = Translation(pin_pos[i][0], pin_pos[i][1], 0.0f);
    put_sprani(kPinMark, 5, &m);
  }
  if (b.status >= 1 && b.status <= 4) {
    PlayCall(bowl_aeauth[b.status].anim);
    SetSndQueue(bowl_aeauth[b.status].voice);
  }
}

// ---------------------------------------------------------------------------------------------
// 6. Bump
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kNear = 7;

bool Bumped(const tagEVWORK_CAR& car) {
  // A car whose crash is already running is left out, so one ram is not counted again while the
  // crash plays.
  return car.othcar_ctrl.hit_flag && !(car.crash_flags & kCrushFlagActive);
}

}  // namespace

void HeartCtrl_bump() {
  BumpQuestWork& w = bump_work;
  const bool busy = HeroineUnderRoof();
  Heart_calc_crush_cvt(&quest_fail_points[kFailBump]);
  const int32_t len = Cslen();
  bool near = false, behind = false, bumped = false;
  for (int32_t ev = kCarFirst; ev <= kCarLast; ++ev) {
    const tagEVWORK_CAR* car = RunningCar(ev);
    if (!car || !(car->othcar_ctrl.ai_flags3 & kAi3QuestFigure)) continue;
    const int32_t d = int32_t(uint16_t(car->place.cslen)) - len;
    if (d == kNear) {
      near = true;
      // At least 60 frames pass between two calls. The counter goes up once a frame, after the
      // loop, however many cars are near.
      if (w.voice_wait > 59) {
        // The game timer runs below 0 after time up and at a give-up.
        SetSndQueue(vce_list[((GetGameTimer() % 3) + 3) % 3]);
        w.voice_wait = 0;
      }
    }
    if (Bumped(*car)) {
      if (w.bumped < 0x7FFF) ++w.bumped;
      bumped = true;
      // The target number of cars is worth 800000, or 80 hearts. With a target of 3, the first car
      // gives 266666 before lost hearts are taken off. A target of 0 gives nothing.
      const float share = w.target > 0 ? float(w.bumped) / float(w.target) * 800000.0f : 0.0f;
      disp_temp_heart_point = int32_t(share) - quest_work.lost_heart;
    }
    if (d < 0) behind = true;
  }
  ++w.voice_wait;
  // A ram comes first and cuts into the current motion, while the other two reactions wait for it
  // to end. Being under a roof holds back the first two but not the last.
  if (bumped && !busy) {
    SetRobMotion(kHeroine, 0x260007);
  } else if (near && !busy && IsRobMotionEnd(kHeroine)) {
    SetRobMotion(kHeroine, 0x60025);
  } else if (behind && IsRobMotionEnd(kHeroine)) {
    SetRobMotion(kHeroine, 0x250003);
  }
}

void HeartDisp_bump() {
  const BumpQuestWork& w = bump_work;
  const int32_t len = Cslen();
  for (int32_t ev = kCarFirst; ev <= kCarLast; ++ev) {
    tagEVWORK_CAR* car = RunningCar(ev);
    if (!car || (car->flags & 1u) || car->othcar_ctrl.hit_flag || (car->crash_flags & kCrushFlagActive)) continue;
    if (int32_t(uint16_t(car->place.cslen)) - len >= HAM_BUMP_LOCK_LEN) continue;
    int32_t& c = BumpMarkerFrame(ev);
    float scale = HAM_BUMP_SCALE;
    // Full size up to HAM_BUMP_SCALE_TIME frames, then smaller by a fixed amount each frame,
    // stopping at zero.
    if (c > HAM_BUMP_SCALE_TIME) scale = std::max(0.0f, HAM_BUMP_SCALE - HAM_BUMP_SCALE_DEC * float(c - HAM_BUMP_SCALE_TIME));
    D3DVECTOR3 at{car->pos[0], car->pos[1], car->pos[2]};
    sprani_play_ae_auth_3dpos_pers(kBumpMarker, &at, -1, long(c), scale, HAM_BUMP_ZBIAS);
    // The counter holds at this limit, so the animation stays on that frame and the size, which
    // uses the same counter, stops changing too.
    if (c < w.marker_frames - 1) ++c;
  }
}

// ---------------------------------------------------------------------------------------------
// 7. Finishes
// ---------------------------------------------------------------------------------------------

void HeartFinish_slalom(QuestInfoWork*, int32_t, int32_t, int32_t) {
  const int32_t v = CalcHeartSpecialRateCVT(0, 0);
  heart_se_count = 0;
  rank_disp_count = 120;
  HeartFinishCommon(quest_work.calc_mode, 0, v / kOneHeart);
}

void HeartFinish_sccr(QuestInfoWork* q, int32_t, int32_t, int32_t) {
  const SccrQuestWork& s = sccr_work;
  const QuestInfoWork& work = q ? *q : quest_work;
  const int32_t div = std::max(HAM_SCCR_LEN_DIV, 1);
  // A score of 120 with a step of 16 is 7 steps. Lost hearts of 112000 take off 2, leaving 5,
  // which the table turns into 42 hearts and rank 5.
  const int32_t n = std::clamp(s.score / div - work.lost_heart / kStep, 0, 10);
  const int32_t table = score_ABCDE1331111[n];
  int32_t hearts = table;
  const int32_t r = hearts / 8;
  // Only a full ten steps reaches rank 7 and the speed bonus. A lowest speed of 240 adds 60 / 120
  // * 50 = 25 hearts, and 180 or less adds none.
  if (r > 6) hearts += std::max(0, int32_t((work.min_speed - 180.0f) / 120.0f * 50.0f));
  heart_se_count = table * 20 / 7;
  rank_disp_count = 120;
  const int32_t a = CalcHeartSpecialRateCVT(short(r), hearts) / kOneHeart;
  const int32_t ev = FindBall(s.ball_kind);
  HeartFinishCommon(quest_work.calc_mode, std::clamp(r, 0, 7), a);
  if (auto* w = ev >= 0 ? Running<tagOsoPhysicsWork>(ev) : nullptr) {
    // The quest's ball has no lifetime of its own, so it is given one here; the late timer value
    // then closes it after a short roll.
    w->lifetime = 1;
    w->body.active = 1;
    w->frames = kRolledAway;
    ChangeCtrlFunc(ev, ExecPhysics);
  }
  if (n == 10) PlayCall(kSoccerFull);
}

void HeartFinish_bowl(QuestInfoWork*, int32_t, int32_t, int32_t) {
  // Pins beyond ten from later racks earn nothing more here. Five pins give 36 hearts and rank 4.
  const int32_t hearts = score_ABCDE1222211[std::clamp<int32_t>(bowl_work.pins, 0, 10)];
  heart_se_count = hearts * 20 / 7;
  rank_disp_count = 120;
  HeartFinishCommon(quest_work.calc_mode, std::clamp(hearts / 8, 0, 7), 0);
}

void HeartFinish_bump(long) {
  const BumpQuestWork& w = bump_work;
  // The extra is nothing up to the target, rises evenly to 700000 at the full count, then adds
  // 50000 for each car beyond. With a target of 3 and a full count of 5, 4 cars give 350000 and 7
  // give 800000.
  int64_t b = 0;
  if (w.bumped <= w.target) b = 0;
  else if (w.bumped < w.full) b = w.full != w.target ? int64_t(w.bumped - w.target) * 700000 / (w.full - w.target) : 0;
  else b = int64_t(w.bumped - w.full) * 50000 + 700000;
  const int32_t p = disp_temp_heart_point > 0 ? disp_temp_heart_point : 0;
  QuestValuationRule rule;
  rule.whole_hearts = true;
  rule.rank7_counts_80 = true;
  // The whole hearts already on display are taken off. In the 4-car case with nothing lost, the
  // display shows 1066666, so 800000 + 350000 - 1060000 leaves 90000.
  rule.rank7_bonus = int32_t(800000 + b - int64_t(p / kOneHeart) * kOneHeart);
  HeartValueQuest(quest_work.calc_mode, rule);
}
