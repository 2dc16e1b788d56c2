// Traffic cars for tests (see testsupport/traffic_car.h).
#include "testsupport/traffic_car.h"

#include <cmath>

#include "cabinet/bookkeeping.h"
#include "core/event.h"
#include "course/course.h"
#include "link/link.h"
#include "link/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"
#include "traffic/traffic.h"

namespace testsupport {

namespace {
// The attached double. The callbacks are static and have no object of their own, so they reach its
// slots through this pointer; it is null while none is attached.
TrafficLinkDouble* s_link = nullptr;
// Turns km/h into the speed SetOthcarWork is given: 100 km/h becomes about 0.461.
constexpr float kKmh = 0.004614249f;
}  // namespace

// Each lane point lies midway between two neighbouring centre points and is then moved sideways,
// so n centre points give n - 1 lane points.
LanePathDesc RoadLane(const RoadDesc& road, int lane, float speed) {
  std::vector<float> heading;
  const std::vector<Vec3f> centre = RoadCentreLine(road, &heading);
  LanePathDesc d;
  d.speed = speed;
  // Lanes are 4 units apart and lane 0 is the leftmost: on three lanes the offsets are 4, 0 and
  // -4.
  const float across = 2.0f * float(road.lanes) - (4.0f * float(lane) + 2.0f);  // left of the centre
  for (size_t i = 0; i + 1 < centre.size(); ++i) {
    const float h = 0.5f * (heading[i] + heading[i + 1]);
    // A vector of length 1, so across stays in road units. Heading 0 gives (-1, 0, 0).
    const Vec3f left{-std::cos(h), 0.0f, std::sin(h)};
    Vec3f p;
    for (int k = 0; k < 3; ++k) p[size_t(k)] = 0.5f * (centre[i][size_t(k)] + centre[i + 1][size_t(k)]) + left[size_t(k)] * across;
    d.points.push_back(p);
  }
  d.samples = int(d.points.size());
  d.at_points = true;
  return d;
}

// Measures in the x-z plane from pos to the nearest of the stretches joining neighbouring samples;
// height is ignored. The result stays 1e9 when no two samples in a row could be read.
float LaneDistance(const OnRoadPlace& place, const float* pos) {
  // The samples from three before the place to three after it, across a join onto the next road.
  OnRoadPlace p = place;
  // Seven samples are tried from here: a cslen of 5 covers 2 to 8. Below 3 the start is held at 0,
  // so the window reaches further ahead instead.
  p.cslen = int16_t(place.cslen >= 3 ? place.cslen - 3 : 0);
  float best = 1e9f;
  bool have = false;
  // A road's first stretch reaches back over the join behind it.
  bool first = p.cslen == 0;
  _D3DVECTOR3 prev{};
  for (int n = 0; n < 7; ++n) {
    if (n > 0 && !CheckNextPlace(&p, 1)) break;
    OthCar2SmpData_t s{};
    if (p.road > 1 || !GetOthCar2Data(int32_t(p.road), 0, p.lane, p.cslen, &s)) {
      // Forgetting the previous sample keeps a stretch from being drawn across the gap.
      have = false;
      continue;
    }
    const _D3DVECTOR3 local{s.x, s.y, s.z};
    _D3DVECTOR3 w;
    // Samples are brought into world coordinates, the same as pos, so those on either side of a
    // join can be linked.
    D3DXVec3TransformCoord(&w, &local, GetAreaDispMatrix(LoadColiType(p.road)));
    if (have) {
      const float ax = w.x - prev.x, az = w.z - prev.z;
      const float px = pos[0] - prev.x, pz = pos[2] - prev.z;
      const float len2 = ax * ax + az * az;
      // The share of the stretch at which pos lies, 0 at prev and 1 at w. Two samples on one spot
      // give 0 instead of a division by zero.
      const float along = len2 > 0.0f ? (px * ax + pz * az) / len2 : 0.0f;
      // Held to the stretch's ends, except that a road's first stretch may run backwards. From z =
      // 0 to z = -10, a pos at z = 2 gives -0.2: kept on the first stretch, raised to 0 on the
      // others.
      const float t = std::fmin(1.0f, first ? along : std::fmax(0.0f, along));
      best = std::fmin(best, std::hypot(px - t * ax, pz - t * az));
      first = false;
    }
    prev = w;
    have = true;
  }
  return best;
}

// When the place has no sampling data the answer is false and the car is left untouched.
bool BuildTrafficCar(tagEVWORK_CAR* car, int32_t event, const TrafficCarDesc& d) {
  OnRoadPlace place = d.place;
  _D3DVECTOR3 pos, angle;
  // The speed sampled from the path is not used; the car gets d.kmh.
  float speed = 0.0f;
  if (!GetSamplingData(&place, 0, &pos, &angle, &speed)) return false;
  angle.z = 0.0f;
  // Always derived from road and lane, so a path_id set in d.place has no effect.
  place.path_id = uint32_t(othcar2GetRoadPathID(OthCarSmpLCT_e(place.road), place.lane));
  // A total_len of 0 stands for the place's own cslen.
  const uint16_t total = d.total_len ? d.total_len : uint16_t(place.cslen);
  SetOthcarWork(car, event, d.kind, d.colour, pos, angle, d.kmh * kKmh, &place, d.path_set, total);
  return true;
}

tagEVWORK_CAR* OpenTrafficCar(int32_t slot, const TrafficCarDesc& d) {
  if (slot < 0 || slot >= 20) return nullptr;
  // Slots 0 to 19 are events 13 to 32; RecordOf turns them back.
  const EventID ev = EventID(13 + slot);
  tagEVWORK_CAR* car = &evwork_car[ev - EV_CAR01];
  if (!BuildTrafficCar(car, ev, d)) return nullptr;
  // Opened only once the car's work is filled, so a failed build opens nothing.
  EventOpen(ev, d.behaviour);
  return car;
}

// Without this the static callbacks could reach a destroyed object through s_link.
TrafficLinkDouble::~TrafficLinkDouble() { Detach(); }

void TrafficLinkDouble::Attach(int32_t nodes) {
  // Undoes an earlier Attach first; otherwise the LinkId saved below would be the 1 set by that
  // call and the real one would be lost.
  Detach();
  attached_ = true;
  s_link = this;
  received_ = 0;
  SetLinkedEntrantsForTest(nodes);
  // Static, so the pointer handed over below stays valid after Attach returns. The entries must
  // keep the field order of LinkCarRecordDouble.
  static const LinkCarRecordDouble records = {nullptr,
                                              &TrafficLinkDouble::Receive,
                                              &TrafficLinkDouble::ReceiveSub1,
                                              &TrafficLinkDouble::ReceiveSub2,
                                              &TrafficLinkDouble::Open,
                                              &TrafficLinkDouble::Identify,
                                              &TrafficLinkDouble::RemoteOrLocal};
  SetLinkCarRecordDoubleForTest(&records);
  // Saved before it is overwritten, for Detach to put back.
  saved_link_id_ = px2_config.LinkId;
  px2_config.LinkId = 1;
  SetTopPlCarEventForTest(EV_CAR01);
  SetPlayerOnlyMode(0);
}

void TrafficLinkDouble::SetLinkId(int32_t id) { px2_config.LinkId = id; }
void TrafficLinkDouble::SetNodeId(int32_t n, int32_t id) {
  // Ignored when no link race is running or n is outside 0 to 3.
  if (CurrentLinkRace() && n >= 0 && n < 4) CurrentLinkRace()->state().entrant_node[n] = uint8_t(id);
}
void TrafficLinkDouble::SetPlayerOnly(bool on) { SetPlayerOnlyMode(on ? 1 : 0); }
void TrafficLinkDouble::SetLeader(int32_t event) { SetTopPlCarEventForTest(event); }

// Does nothing unless attached. LinkId gets its saved value back; the entrant count, leader and
// player-only mode are set to fixed values, not to what they were before Attach.
void TrafficLinkDouble::Detach() {
  if (!attached_) return;
  attached_ = false;
  // Another double may have attached since, and its pointer must stay.
  if (s_link == this) s_link = nullptr;
  SetLinkedEntrantsForTest(1);
  SetLinkCarRecordDoubleForTest(nullptr);
  SetTopPlCarEventForTest(EV_CAR01);
  SetPlayerOnlyMode(0);
  px2_config.LinkId = saved_link_id_;
}

// An index outside 0 to 19 gives slot 0, so the reference is valid for any n.
TrafficLinkDouble::Record& TrafficLinkDouble::Slot(int32_t n) { return slots_[n < 0 || n >= 20 ? 0 : n]; }

void TrafficLinkDouble::ReportHit(tagEVWORK_CAR* player_car, int32_t traffic_event, int32_t kind) {
  player_car->flags |= 1u;
  player_car->bump_partner = traffic_event;
  player_car->bump_request = int8_t(kind);
}

namespace {

// Event 13 is slot 0, so event 20 gives slot 7. Null means no double is attached or the event is
// no traffic slot, and callers must check for it.
TrafficLinkDouble::Record* RecordOf(const tagEVWORK_CAR* car, TrafficLinkDouble* link) {
  const int32_t n = car->event_id - 13;
  if (!link || n < 0 || n >= 20) return nullptr;
  return &link->Slot(n);
}

}  // namespace

// Answers 1 only when it has moved the car; a record that is not alive or not marked apply leaves
// the car as it is. received_ counts just the moves made here.
int32_t TrafficLinkDouble::Receive(tagEVWORK_CAR* car) {
  TrafficLinkDouble::Record* r = RecordOf(car, s_link);
  if (!r || !r->alive || !r->apply) return 0;
  ++s_link->received_;
  for (int k = 0; k < 3; ++k) {
    car->pos[k] = r->pos[k];
    car->move[k] = r->move[k];
  }
  return 1;
}

// Copies who the car is, not where it is, and does so even for a record that is not alive.
void TrafficLinkDouble::ReceiveSub1(tagEVWORK_CAR* car) {
  TrafficLinkDouble::Record* r = RecordOf(car, s_link);
  if (!r) return;
  car->link_half = r->identity;
  car->link_word = r->counter;
  car->link_bytes[0] = r->owner;
  if (r->alive) {
    // Cleared as well as set, so a record that comes alive again takes the vanish mark off its
    // car.
    car->othcar_ctrl.ai_flags &= uint8_t(~kOthAiVanish);
  } else {
    car->othcar_ctrl.ai_flags |= kOthAiVanish;
  }
  if (r->reason18) car->othcar_ctrl.lane_change_reason = 18;
}

int32_t TrafficLinkDouble::Open(int32_t slot) {
  // s_link is tested first because the slots belong to it; with no double attached every slot
  // reads as closed.
  return s_link && slot >= 0 && slot < 20 && s_link->slots_[slot].present ? 1 : 0;
}

int32_t TrafficLinkDouble::Identify(int32_t slot, uint16_t identity) {
  // Open has to come first: it checks the pointer and the index that the second test uses.
  return Open(slot) && s_link->slots_[slot].identity == identity ? 1 : 0;
}

// A traffic car whose control node is this cabinet's is driven here, any other from link data.
void TrafficLinkDouble::RemoteOrLocal() {
  // Link ids count from 1 and node numbers from 0, so link id 1 matches node 0.
  const uint8_t own = uint8_t(asgGetLinkId() - 1);
  for (EventID ev = 13; ev <= EV_CAR24; ++ev) {
    if (CheckEventOpen(ev) != 2) continue;
    const tagEVWORK_CAR& car = evwork_car[ev - EV_CAR01];
    // Compares link_bytes[1]; the receive callbacks here write link_bytes[0], so they do not
    // change who drives the car.
    ChangeCtrlFunc(ev, car.link_bytes[1] == own ? GameOthCar_Ctrl : LinkOthCar_Ctrl);
  }
}

// Takes over the record's place and looks without asking for alive or apply, and adds nothing to
// received_. The counter is copied only by ReceiveSub1.
void TrafficLinkDouble::ReceiveSub2(tagEVWORK_CAR* car) {
  TrafficLinkDouble::Record* r = RecordOf(car, s_link);
  if (!r) return;
  for (int k = 0; k < 3; ++k) {
    car->pos[k] = r->pos[k];
    car->move[k] = r->move[k];
  }
  car->yaw = r->yaw;
  car->kind = r->kind;
  car->colour = r->colour;
  car->place = r->place;
  car->total_cslen = r->total_cslen;
  car->link_half = r->identity;
  car->link_bytes[0] = r->owner;
}

}  // namespace testsupport
