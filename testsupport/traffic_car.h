// Traffic cars for tests: the lane paths of a fixture road, a car work set up at a road place
// and speed as the appearance step sets it up (SetOthcarWork), and a scripted stand-in for link
// play's traffic records and the hits linked player cars report.
//
// Example: a saloon on lane 2 of the course road, course length 10, at 100 km/h, opened as
// traffic (behaviour 84) in traffic slot 0 (event 13):
//   TrafficCarDesc d;
//   d.place.cslen = 10;
//   d.place.lane = 2;
//   d.kmh = 100.0f;
//   tagEVWORK_CAR* car = OpenTrafficCar(0, d);
#pragma once

#include <cstdint>
#include <vector>

#include "car/car_work.h"
#include "testsupport/coli_writer.h"
#include "testsupport/traffic_writer.h"

namespace testsupport {

// Lane `lane` of a road built by BuildRoad: one sample a cross-section, at its middle, `4 lane + 2`
// units from the road's left edge, in the road's own frame.
LanePathDesc RoadLane(const RoadDesc& road, int lane, float speed = 1.0f);

// The horizontal distance from `pos` to the lane of `place` (its road and lane): to the nearest
// stretch between consecutive samples from three before the place's course length to three after
// it (across a join onto the next road), in the world. 1e9 when there are none.
float LaneDistance(const OnRoadPlace& place, const float* pos);

struct TrafficCarDesc {
  int32_t kind = 13;       // model kind (10 to 23 traffic, 0 to 9 rivals)
  int8_t colour = 0;
  OnRoadPlace place{};     // road, course length and lane; the stage as given
  float kmh = 100.0f;
  int8_t path_set = 0;
  uint16_t total_len = 0;  // total course length; 0: the place's course length
  int32_t behaviour = 84;  // 84 traffic, 81 rival, 82 ghost rival, 85 linked traffic
};

// The car's position and heading from the lane sample at its place (towards the next sample) and
// its work set up through SetOthcarWork; false when the lane has no sample there.
bool BuildTrafficCar(tagEVWORK_CAR* car, int32_t event, const TrafficCarDesc& d);
// The same into traffic slot `slot` (event 13 + slot), then the event opened with the behaviour
// (its Init runs in the next frame's event pass, before its first Ctrl); null on failure.
tagEVWORK_CAR* OpenTrafficCar(int32_t slot, const TrafficCarDesc& d);

// Link play as the traffic sees it: the number of cabinets in the race, one traffic record per
// traffic slot (what ReceiveOthCarData and ReceiveOthCarDataSub1 apply), and the hits that linked
// cabinets' player cars (events 10 to 12) report. Attach installs it, Detach (and the destructor)
// puts back the single cabinet.
class TrafficLinkDouble {
 public:
  struct Record {
    bool alive = false;          // the slot's record is marked alive
    uint16_t identity = 0;
    uint32_t counter = 0;
    uint8_t owner = 0;
    bool reason18 = false;       // the record's lane-change bit: reason 18
    bool apply = false;          // ReceiveOthCarData applies `pos` and `move` and answers 1
    float pos[3] = {0, 0, 0};
    float move[3] = {0, 0, 0};
    // The traffic table's side: the slot holds a record (CheckReceiveOthDataOpen), and what
    // ReceiveOthCarDataSub2 unpacks from it (with pos, move, identity and owner above).
    bool present = false;
    int8_t kind = 13;
    uint8_t colour = 0;
    OnRoadPlace place{};
    uint16_t total_cslen = 0;
    int16_t yaw = 0;
  };

  TrafficLinkDouble() = default;
  ~TrafficLinkDouble();
  TrafficLinkDouble(const TrafficLinkDouble&) = delete;
  TrafficLinkDouble& operator=(const TrafficLinkDouble&) = delete;

  // Attach also makes this cabinet link id 1 (node 0), the leader, with no player-only vote.
  void Attach(int32_t nodes);
  void Detach();
  // This cabinet's link id (1 to 4; its node is the id - 1).
  void SetLinkId(int32_t id);
  // The link node id of race entrant n.
  void SetNodeId(int32_t n, int32_t id);
  // The linked cabinets voted for racing without traffic.
  void SetPlayerOnly(bool on);
  // The car event of the leading cabinet's player (9: this cabinet's).
  void SetLeader(int32_t event);
  Record& Slot(int32_t n);  // traffic slot n (event 13 + n)
  int32_t received() const { return received_; }

  // A linked cabinet's player car (a running car event 9 to 12) reports that it hit `traffic`
  // with crash-motion kind `kind`.
  static void ReportHit(tagEVWORK_CAR* player_car, int32_t traffic_event, int32_t kind);

 private:
  static int32_t Receive(tagEVWORK_CAR* car);
  static void ReceiveSub1(tagEVWORK_CAR* car);
  static void ReceiveSub2(tagEVWORK_CAR* car);
  static void RemoteOrLocal();
  static int32_t Open(int32_t slot);
  static int32_t Identify(int32_t slot, uint16_t identity);

  bool attached_ = false;
  int32_t saved_link_id_ = 1;
  Record slots_[20];
  int32_t received_ = 0;
};

}  // namespace testsupport
