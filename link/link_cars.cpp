// Link play's car records: this cabinet's player car and the traffic it drives go out in its
// datagram; the other cabinets' player cars and the traffic they drive move by theirs.
//
// Sections:
//   1. range checks
//   2. the player-car record
//   3. traffic records out, and the owner's table
//   4. traffic records into the cars
//   5. local or remote control of each traffic car
//   6. the plain functions and the test double
#include <cmath>
#include <cstring>

#include "car/car.h"
#include "car/car_coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "link/link.h"
#include "link/link_exchange.h"
#include "link/link_exchange_internal.h"
#include "link/testing.h"
#include "traffic/traffic.h"

using namespace link_internal;

namespace {

// Each member is tested on its own, so a double may replace some functions and leave the rest to
// the real code. The pointer is kept, not a copy, so the double must outlive its use.
const LinkCarRecordDouble* s_double = nullptr;
// The cabinet the plain functions work on: the game's own, or, while a car is set up anew from a
// test cabinet's record (SetOthcarWorkForVS calls the plain unpacking), that cabinet.
LinkContext* s_current = nullptr;
LinkContext& Current() { return s_current ? *s_current : LinkDefault(); }

constexpr float kPi = 3.14159265358979f;
// Event number of the first traffic car. Slot i of the traffic table and of a datagram's traffic
// records belongs to event 13 + i.
constexpr int32_t kFirstTraffic = 13;

bool Finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool PathOk(uint32_t path_id) { return path_id == 0 || (path_id >= 100 && path_id <= 103); }

// Colours a car kind has: a rival's colour is one of four, the camper has two, other traffic three.
int32_t ColoursOf(int32_t kind) { return kind < 10 ? 4 : kind == 18 ? 2 : 3; }

uint32_t DriveOf(const LinkOthCarRecord& r) { return (r.bits >> kOthRecDriveShift) & 7u; }
uint32_t TargetOf(const LinkOthCarRecord& r) { return (r.bits >> kOthRecTargetShift) & 7u; }
int32_t KindOf(const LinkOthCarRecord& r) { return (r.bits >> kOthRecKindShift) & 31; }
int32_t ColourOf(const LinkOthCarRecord& r) { return (r.bits >> kOthRecColourShift) & 3; }

bool NodeOrNone(uint32_t n) { return n < 4 || n == kLinkNoNode; }

}  // namespace

// ---- 1. range checks --------------------------------------------------------------------------

bool LinkPlCarRecordSound(const LinkPlCarRecord& r) {
  // One bad field refuses the whole record. NaN and infinity are ruled out here because the
  // receiver copies these floats straight into the car's position, motion and progress.
  return Finite3(r.pos) && Finite3(r.move) && std::isfinite(r.speed) && std::isfinite(r.crash_time) &&
         std::isfinite(r.stiff_left) && std::isfinite(r.handi_speed) && std::isfinite(r.stage_progress) &&
         r.place.road <= 3 && r.place.stage < 15 && PathOk(r.place.path_id) && r.crash_code < kCrushKinds &&
         r.crash_variant <= 7 && r.transmission <= 1 && r.gear <= 7 && r.driver <= 1 &&
         (r.target_car == kEventNone || (r.target_car >= EV_CAR01 && r.target_car <= EV_CAR24));
}

bool LinkOthCarRecordSound(const LinkOthCarRecord& r) {
  // The node fields are checked even when the record holds no car, because ReceiveOthCarDataSub1
  // copies the driver from such records too.
  if (!NodeOrNone(DriveOf(r)) || !NodeOrNone(TargetOf(r))) return false;
  if (!(r.bits & kOthRecValid)) return true;
  const int32_t kind = KindOf(r);
  // Any road other than 0 or 1 gets a lane count of 0, so the lane test below fails and the record
  // is refused.
  const int32_t lanes = r.road == 0 ? 6 : r.road == 1 ? 12 : 0;
  // The lane travels as a raw byte: 255 reads back as -1 and is refused by the lower bound.
  const int8_t lane = int8_t(r.lane);
  // Bits 1 to 5 of flags hold the crash code, as FillOthCarRecord packs them. Identity 255 is the
  // one LinkFillerRecord carries, so a filler can't pass for a real car.
  return kind < kCarKinds && ColourOf(r) < ColoursOf(kind) && lane >= 0 && lane < lanes && r.stage < 15 &&
         PathOk(r.path_id) && ((r.flags >> 1) & 31) < kCrushKinds && r.identity != 255 && Finite3(r.pos);
}

// ---- 2. the player-car record -----------------------------------------------------------------

void TransPlCarData(LinkContext& c) {
  if (!RaceMode(Mode(c)) || Entrants(c) < 2) return;
  const tagEVWORK_CAR* car = Car(c, EV_CAR01);
  if (!car) return;
  LinkPlCarRecord r{};
  r.flags = GetCarCondFlag(car);
  // In a scripted crash the place and angles come from the crash fields. The same bit travels in
  // r.flags, so ApplyPlCarGame writes them back to the matching fields.
  if (r.flags & kCarColiScripted) {
    std::memcpy(r.pos, car->crash_ofs, sizeof r.pos);
    // Radians become 16-bit angles with 32768 for half a turn: -pi/2 gives -16384, sent as 0xC000.
    // The step through int32_t lets +pi, which rounds to 32768, wrap to 0x8000; it reads back as
    // -pi, the same direction.
    for (int i = 0; i < 3; ++i) r.ang[i] = uint16_t(int32_t(std::lround(car->crash_ang[i] * 32768.0f / kPi)));
  } else {
    std::memcpy(r.pos, car->pos, sizeof r.pos);
    r.ang[0] = uint16_t(car->pitch);
    r.ang[1] = uint16_t(car->yaw);
    r.ang[2] = uint16_t(car->roll);
  }
  std::memcpy(r.move, car->move, sizeof r.move);
  r.steer_angle = uint16_t(car->steer_angle);
  r.accel = uint32_t(car->accel);
  r.brake = uint32_t(car->brake);
  std::memcpy(r.wheel_spin, car->wheel_spin, sizeof r.wheel_spin);
  r.rpm = car->rpm;
  r.steer_input = car->steer_input;
  r.slip_yaw = car->slip_yaw;
  r.speed = car->speed;
  r.crash_time = car->crash_time;
  r.stiff_left = car->stiff_left;
  r.handi_speed = car->handi_speed;
  r.contact = car->wall_contact;
  r.total_cslen = car->total_cslen;
  r.gear = uint8_t(car->gear);
  r.crash_code = uint8_t((car->crash_flags & kCrushKindMask) >> kCrushKindShift);
  r.crash_variant = uint8_t((car->crash_flags & kCrushMirrorMask) >> kCrushMirrorShift);
  r.transmission = car->transmission;
  r.driver = uint8_t(car->driver);
  r.rank = car->rank;
  r.place = car->place;
  r.branch_state = car->path_counters[0];
  r.target_car = car->target_car;
  r.stage_progress = car->stage_progress;
  Tx(c)->pl = r;
}

namespace {

// What START and GOAL carry as well as GAME.
void ApplyPlCarCommon(tagEVWORK_CAR* car, const LinkPlCarRecord& r) {
  // The angle is sent unsigned; the cast brings its sign back, so 0xFFFF becomes -1.
  car->steer_angle = int16_t(r.steer_angle);
  car->transmission = r.transmission;
  car->gear = r.gear;
  car->driver = r.driver;
  car->rank = r.rank;
  car->total_cslen = r.total_cslen;
  car->wall_contact = r.contact;
  car->place = r.place;
  // The record has 32 bits for each pedal, but just the low byte is taken, which bounds the value
  // to 0..255 whatever was sent.
  car->accel = int32_t(r.accel & 0xFF);
  car->brake = int32_t(r.brake & 0xFF);
  car->rpm = r.rpm;
  car->steer_input = r.steer_input;
  car->slip_yaw = r.slip_yaw;
  car->target_car = r.target_car;
  car->stage_progress = r.stage_progress;
  car->handi_speed = r.handi_speed;
  car->path_counters[0] = r.branch_state;
}

// Position, motion and crash state, taken in MODE_GAME alone; in START and GOAL the remote car
// keeps the place this cabinet gave it.
void ApplyPlCarGame(tagEVWORK_CAR* car, const LinkPlCarRecord& r) {
  // The flags byte says what the car is to this cabinet (a remote racer); the other three bytes
  // are the sender's.
  const CarCondFlag own = GetCarCondFlag(car) & 0xFFu;
  // With an own value of 0x02 and 0x00010401 received, the car ends up with 0x00010402.
  SetCarCondFlag(car, own | (r.flags & ~0xFFu));
  if (r.flags & kCarColiScripted) {
    std::memcpy(car->crash_ofs, r.pos, sizeof car->crash_ofs);
    for (int i = 0; i < 3; ++i) car->crash_ang[i] = float(int16_t(r.ang[i])) * kPi / 32768.0f;
  } else {
    std::memcpy(car->pos, r.pos, sizeof car->pos);
    car->pitch = int16_t(r.ang[0]);
    car->yaw = int16_t(r.ang[1]);
    car->roll = int16_t(r.ang[2]);
  }
  std::memcpy(car->move, r.move, sizeof car->move);
  std::memcpy(car->wheel_spin, r.wheel_spin, sizeof car->wheel_spin);
  car->speed = r.speed;
  car->stiff_left = r.stiff_left;
  // Records keep coming while the sender's crash flag is set, so a motion already active here must
  // not be started again by each of them.
  if ((r.flags & kCarCrashRan) && !(car->crash_flags & kCrushFlagActive)) {
    // SetCrushMotion takes the motion's length (GetCrushMotionTime) as the crash time.
    SetCrushMotion(car, r.crash_code, r.crash_variant, 0);
  }
}

}  // namespace

void ReceiveEntryCarData(LinkContext& c, tagEVWORK_CAR* car) {
  if (s_double && s_double->receive_entry_car) {
    s_double->receive_entry_car(car);
    return;
  }
  if (!car || !c.link.up || c.link.dropped || c.link.checksum_error) return;
  const int32_t mode = Mode(c);
  if (!RaceMode(mode) || Entrants(c) < 2) return;
  // car->node is a position in the entry order, not a node id; entrant_node translates it. With
  // entrant_node {2, 0, 1}, a car with node 1 takes its record from cabinet 0.
  if (car->node >= Entrants(c)) return;
  const uint8_t node = c.link.entrant_node[car->node];
  // The player car driven here is the source of its own record and must not be overwritten by an
  // echo of it.
  if (node == c.link.node_id) return;
  if (!NodeOk(node, c)) {
    ++c.link.refused;
    return;
  }
  const LinkPlCarRecord& r = Slot(c, node)->pl;
  // A refused record changes nothing: the car keeps the values of the last good one.
  if (!LinkPlCarRecordSound(r)) {
    ++c.link.refused;
    return;
  }
  ApplyPlCarCommon(car, r);
  if (mode == MODE_GAME) ApplyPlCarGame(car, r);
}

// ---- 3. traffic records out, and the owner's table --------------------------------------------

namespace {

// Fixed point with 4096 steps to the unit. The limit has to stay below 8, or the product would not
// fit an int16_t: 1.5 gives 6144, while 9 with the limit used for movement gives 32767.
int16_t Pack4096(float v, float limit) {
  if (!std::isfinite(v)) return 0;
  const float x = std::fmax(-limit, std::fmin(limit, v));
  return int16_t(std::lround(x * 4096.0f));
}

// Adds the car to a record whose driver and target bits the caller has already set. The bits are
// ORed in, so the record must start out clean.
void FillOthCarRecord(LinkOthCarRecord& r, const tagEVWORK_CAR* car) {
  const tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  r.bits = uint16_t(r.bits | kOthRecValid);
  if (ai.ai_flags & kOthAiVanish) r.bits |= kOthRecRemoving;
  r.bits = uint16_t(r.bits | (uint32_t(car->colour & 3) << kOthRecColourShift) |
                    (uint32_t(car->kind & 31) << kOthRecKindShift));
  const uint32_t code = uint32_t(car->crash_flags & kCrushKindMask) >> kCrushKindShift;
  const uint32_t variant = uint32_t(car->crash_flags & kCrushMirrorMask) >> kCrushMirrorShift;
  // Bit 0 is a running crash, bits 1 to 4 the hit count capped at 15, and the variant starts at
  // bit 5. An active crash with 20 hits and variant 2 packs to 1 + 30 + 64 = 95.
  r.state = uint8_t(((car->crash_flags & kCrushFlagActive) ? 1u : 0u) |
                    (uint32_t(ai.hit_count < 15 ? ai.hit_count : 15) << 1) | (variant << 5));
  // Bit 0 is the hit flag, bits 1 to 5 the crash code, bits 6 and 7 the lane-change side. A hit
  // with code 4 moving left packs to 0x49.
  r.flags = uint8_t((ai.hit_flag ? 1u : 0u) | ((code & 31u) << 1) |
                    ((ai.ai_flags2 & kOthAi2ToLeft) ? 0x40u : 0u) | ((ai.ai_flags2 & kOthAi2ToRight) ? 0x80u : 0u));
  std::memcpy(r.pos, car->pos, sizeof r.pos);
  r.ang[0] = uint16_t(car->pitch);
  r.ang[1] = uint16_t(car->yaw);
  r.ang[2] = uint16_t(car->roll);
  for (int i = 0; i < 3; ++i) r.move[i] = Pack4096(car->move[i], 32767.0f / 4096.0f);
  r.identity = car->link_half;
  r.total_cslen = car->total_cslen;
  // A fifth of the speed is sent, so the limit of 7 covers speeds up to 35 either way. Speed 10
  // goes out as 8192, and ReceiveOthCarDataSub2 turns it back into 10.
  r.drive = Pack4096(car->speed * 0.2f, 7.0f);
  r.cslen = uint16_t(car->place.cslen);
  r.road = uint8_t(car->place.road);
  r.lane = uint8_t(car->place.lane);
  r.path_id = uint8_t(car->place.path_id);
  r.stage = uint8_t(car->place.stage);
}

}  // namespace

void TransOthCarData(LinkContext& c) {
  LinkDatagram* d = Tx(c);
  if (!RaceMode(Mode(c)) || Entrants(c) < 2) {
    // Zeroed records lack the driver's bit, so MergeEntrant passes over them.
    std::memset(d->oth, 0, sizeof d->oth);
    return;
  }
  const bool owner = LinkIsOwner(c);
  const uint8_t own = uint8_t(c.link.node_id);
  // The owner sends the whole merged table, which the other cabinets copy. The loop then replaces
  // the records of the cars it drives itself with fresh ones.
  if (owner) std::memcpy(d->oth, c.link.table, sizeof d->oth);
  for (int32_t i = 0; i < kLinkTrafficCars; ++i) {
    const tagEVWORK_CAR* car = Car(c, kFirstTraffic + i);
    LinkOthCarRecord& r = d->oth[i];
    // Records merged into the table still carry their driver's bit. It is cleared so that a
    // relayed record can't be taken for one written by the car's driver, and set again below for
    // the cars driven here.
    r.bits = uint16_t(r.bits & ~kOthRecByDriver);
    if (!car) continue;
    if (car->link_bytes[0] != own) {
      if (!owner) r = LinkFillerRecord();
      continue;
    }
    const uint32_t target = car->link_bytes[1] & 7u;
    // A car with no target cabinet also names no driver; MergeEntrant accepts that form from the
    // cabinet that drove it.
    const uint32_t drive = target == kLinkNoNode ? kLinkNoNode : own;
    r = LinkOthCarRecord{};
    r.stamp = CommRace_GetTimeStampTimer(c);
    r.bits = uint16_t(kOthRecByDriver | (drive << kOthRecDriveShift) | (target << kOthRecTargetShift));
    const bool kept = (car->othcar_ctrl.ai_flags2 & kOthAi2LinkPending) != 0;
    // A closed car still goes out with its stamp and nodes but without the valid bit, which is how
    // the table learns that the slot is free. A car with its link pending is sent in full although
    // its event is closed.
    if (EventState(c, kFirstTraffic + i) == 0 && !kept) continue;
    FillOthCarRecord(r, car);
  }
}

namespace {

// Driver and target are both no node, so no hand-over is seen in the slot, and stamp 0 lets any
// record with a later stamp replace it.
LinkOthCarRecord EmptyRecord() {
  LinkOthCarRecord r{};
  r.bits = uint16_t((kLinkNoNode << kOthRecDriveShift) | (kLinkNoNode << kOthRecTargetShift));
  return r;
}

void MergeEntrant(LinkContext& c, uint8_t node) {
  const LinkDatagram* d = Slot(c, node);
  for (int32_t i = 0; i < kLinkTrafficCars; ++i) {
    const LinkOthCarRecord& r = d->oth[i];
    if (!(r.bits & kOthRecByDriver)) continue;
    if (!LinkOthCarRecordSound(r)) {
      ++c.link.refused;
      continue;
    }
    const uint32_t drive = DriveOf(r);
    // A driver's record of a car being removed names no node.
    if (drive != node && drive != kLinkNoNode) continue;
    LinkOthCarRecord& t = c.link.table[i];
    // While the slot holds a car, just its driver and the cabinet it is being handed to may change
    // it. With driver 1 and target 2, a record from cabinet 3 is skipped; once the valid bit is
    // gone, any entrant may claim the slot.
    if ((t.bits & kOthRecValid) && DriveOf(t) != node && TargetOf(t) != node) continue;
    // The stamp must be strictly newer, so reading the same block twice changes nothing.
    if (r.stamp > t.stamp) t = r;
  }
}

}  // namespace

void ReceiveOthCarDataArray(LinkContext& c) {
  LinkState& l = c.link;
  // Emptying the table outside MODE_GAME also resets the stamps; old high ones would otherwise
  // block the next race's records.
  if (Mode(c) != MODE_GAME) {
    for (LinkOthCarRecord& r : l.table) r = EmptyRecord();
    return;
  }
  // The table stays as the last good frame left it.
  if (l.dropped || l.checksum_error) return;
  if (!LinkIsOwner(c)) {
    if (!NodeOk(uint32_t(l.owner_id), c)) return;
    const LinkDatagram* d = Slot(c, l.owner_id);
    for (int32_t i = 0; i < kLinkTrafficCars; ++i) {
      if (LinkOthCarRecordSound(d->oth[i])) {
        // No stamp is compared here: the owner has already settled which record holds, and the
        // others follow its table.
        l.table[i] = d->oth[i];
      } else {
        ++l.refused;
        l.table[i] = EmptyRecord();
      }
    }
    return;
  }
  const int32_t entrants = Entrants(c);
  // The owner is among the entrants, so the cars it drives enter the table through its own
  // received block, under the same rules as the others'.
  for (int32_t e = 0; e < entrants; ++e) {
    const uint8_t node = l.entrant_node[e];
    if (!NodeOk(node, c)) {
      ++l.refused;
      continue;
    }
    MergeEntrant(c, node);
  }
}

// ---- 4. traffic records into the cars ---------------------------------------------------------

namespace {

const LinkOthCarRecord* RecordOf(LinkContext& c, const tagEVWORK_CAR* car) {
  const int32_t i = car->event_id - kFirstTraffic;
  return i >= 0 && i < kLinkTrafficCars ? &c.link.table[i] : nullptr;
}

bool Receiving(LinkContext& c) {
  return c.link.up && !c.link.dropped && !c.link.checksum_error && Mode(c) == MODE_GAME;
}

}  // namespace

void ReceiveOthCarDataSub2(LinkContext& c, tagEVWORK_CAR* car) {
  if (s_double && s_double->receive_oth_car_sub2) {
    s_double->receive_oth_car_sub2(car);
    return;
  }
  const LinkOthCarRecord* rp = car ? RecordOf(c, car) : nullptr;
  if (!rp) return;
  const LinkOthCarRecord& r = *rp;
  if (!LinkOthCarRecordSound(r)) {
    ++c.link.refused;
    // The car keeps its last position and motion and is marked to vanish.
    car->othcar_ctrl.ai_flags |= kOthAiVanish;
    return;
  }
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // Kept for the comparison at the end: the collision setup is redone only when the record changes
  // the car's kind.
  const int8_t old_kind = car->kind;
  car->link_half = r.identity;
  car->link_word = r.stamp;
  std::memcpy(car->pos, r.pos, sizeof car->pos);
  car->total_cslen = r.total_cslen;
  for (int i = 0; i < 3; ++i) car->move[i] = float(r.move[i]) / 4096.0f;
  car->pitch = int16_t(r.ang[0]);
  car->yaw = int16_t(r.ang[1]);
  car->roll = int16_t(r.ang[2]);
  // Only the driver is stored. The target byte is set by CheckRemoteOrLocalEvent when a hand-over
  // shows in the table.
  car->link_bytes[0] = uint8_t(DriveOf(r));
  car->colour = uint8_t(ColourOf(r));
  car->kind = int8_t(KindOf(r));
  ai.hit_count = uint8_t((r.state >> 1) & 15);
  if ((r.state & 1) && !(car->crash_flags & kCrushFlagActive)) {
    SetCrushMotion(car, (r.flags >> 1) & 31, (r.state >> 5) & 7, 0);
  }
  ai.hit_flag = uint8_t(r.flags & 1);
  // Both sides are cleared first so that a lane change the driver has ended, or reversed, does not
  // linger here.
  ai.ai_flags2 = uint8_t(ai.ai_flags2 & ~(kOthAi2ToLeft | kOthAi2ToRight));
  if (r.flags & 0x40) ai.ai_flags2 |= kOthAi2ToLeft;
  if (r.flags & 0x80) ai.ai_flags2 |= kOthAi2ToRight;
  if (r.bits & kOthRecRemoving) ai.lane_change_reason = 18;
  car->place.cslen = int16_t(r.cslen);
  car->place.road = r.road;
  car->place.lane = int8_t(r.lane);
  car->place.path_id = r.path_id;
  car->place.stage = r.stage;
  car->speed = float(r.drive) * 5.0f / 4096.0f;
  if (car->kind != old_kind) InitCarCollision(car);
}

// Takes identity, stamp, driver and the removal marks, but no position or movement. The valid bit
// sets or clears the vanish mark, so a car that is back in the table is no longer removed.
void ReceiveOthCarDataSub1(LinkContext& c, tagEVWORK_CAR* car) {
  if (s_double && s_double->receive_oth_car_sub1) {
    s_double->receive_oth_car_sub1(car);
    return;
  }
  const LinkOthCarRecord* rp = car ? RecordOf(c, car) : nullptr;
  if (!rp) return;
  const LinkOthCarRecord& r = *rp;
  car->link_half = r.identity;
  car->link_word = r.stamp;
  car->link_bytes[0] = uint8_t(DriveOf(r));
  if (r.bits & kOthRecValid) {
    car->othcar_ctrl.ai_flags &= uint8_t(~kOthAiVanish);
  } else {
    car->othcar_ctrl.ai_flags |= kOthAiVanish;
  }
  if (r.bits & kOthRecRemoving) car->othcar_ctrl.lane_change_reason = 18;
}

int32_t ReceiveOthCarData(LinkContext& c, tagEVWORK_CAR* car) {
  if (s_double && s_double->receive_oth_car) return s_double->receive_oth_car(car);
  if (!car || !Receiving(c)) return 0;
  const LinkOthCarRecord* r = RecordOf(c, car);
  if (!r || !(r->bits & kOthRecValid)) return 0;
  // The same identity means the car is already set up here and needs just an update. A different
  // one means the slot now holds another car, which is set up from scratch.
  if (r->identity == car->link_half) {
    // An equal stamp is still applied; only an older record is turned down.
    if (r->stamp < car->link_word) return 0;
    ReceiveOthCarDataSub2(c, car);
    return 1;
  }
  LinkContext* kept = s_current;
  s_current = &c;
  SetOthcarWorkForVS(car);
  // Puts back the earlier context rather than null, so a call made inside another one leaves the
  // outer one's cabinet in place.
  s_current = kept;
  return 1;
}

// The slot is a table index, not an event number: event 13 is slot 0. Out-of-range slots answer 0.
int32_t CheckReceiveOthDataOpen(LinkContext& c, int32_t slot) {
  if (s_double && s_double->open) return s_double->open(slot);
  if (slot < 0 || slot >= kLinkTrafficCars) return 0;
  return (c.link.table[slot].bits & kOthRecValid) ? 1 : 0;
}

int32_t CheckReceiveOthDataDevolution(LinkContext& c, int32_t slot) {
  if (slot < 0 || slot >= kLinkTrafficCars) return 0;
  const LinkOthCarRecord& r = c.link.table[slot];
  // Driver and target differ while a car is being handed over. An empty record names no node in
  // both, so it answers 0.
  return DriveOf(r) != TargetOf(r) ? 1 : 0;
}

int32_t CheckReceiveOthDataIdentify(LinkContext& c, int32_t slot, uint16_t identity) {
  if (s_double && s_double->identify) return s_double->identify(slot, identity);
  // An empty record has identity 0 and would match a car of identity 0 without this check.
  if (!CheckReceiveOthDataOpen(c, slot)) return 0;
  return c.link.table[slot].identity == identity ? 1 : 0;
}

// ---- 5. local or remote control of each traffic car -------------------------------------------

void CheckRemoteOrLocalEvent(LinkContext& c) {
  if (s_double && s_double->remote_or_local) {
    s_double->remote_or_local();
    return;
  }
  const uint32_t own = uint32_t(c.link.node_id);
  for (int32_t i = 0; i < kLinkTrafficCars; ++i) {
    const int32_t ev = kFirstTraffic + i;
    tagEVWORK_CAR* car = Car(c, ev);
    if (!car || EventState(c, ev) == 0) continue;
    const LinkOthCarRecord& r = c.link.table[i];
    // Without a valid record there is no target to go by, so the car keeps the control it has.
    if (!(r.bits & kOthRecValid)) continue;
    const uint32_t drive = DriveOf(r), target = TargetOf(r);
    // During a hand-over the cabinet it goes to already drives it.
    if (drive != target) car->link_bytes[0] = car->link_bytes[1] = uint8_t(target);
    // The target decides, not the driver: with driver 1 and target 2, cabinet 2 runs the car with
    // GameOthCar_Ctrl and the others, cabinet 1 included, with LinkOthCar_Ctrl.
    const bool local = target == own;
    c.traffic_local[i] = local ? 1 : 0;
    // Only the game's own cabinet has control functions to switch; for a test cabinet the result
    // is read from traffic_local.
    if (c.board) ChangeCtrlFunc(ev, local ? GameOthCar_Ctrl : LinkOthCar_Ctrl);
  }
}

// ---- 6. the plain functions and the test double -----------------------------------------------

void SetLinkCarRecordDoubleForTest(const LinkCarRecordDouble* d) { s_double = d; }

// These go through Current() and not straight to LinkDefault(), so a call from within
// SetOthcarWorkForVS reads the table of the cabinet being served.
void TransPlCarData() { TransPlCarData(Current()); }
void ReceiveEntryCarData(tagEVWORK_CAR* car) { ReceiveEntryCarData(Current(), car); }
void TransOthCarData() { TransOthCarData(Current()); }
void ReceiveOthCarDataArray() { ReceiveOthCarDataArray(Current()); }
int32_t ReceiveOthCarData(tagEVWORK_CAR* car) { return ReceiveOthCarData(Current(), car); }
void ReceiveOthCarDataSub1(tagEVWORK_CAR* car) { ReceiveOthCarDataSub1(Current(), car); }
void ReceiveOthCarDataSub2(tagEVWORK_CAR* car) { ReceiveOthCarDataSub2(Current(), car); }
int32_t CheckReceiveOthDataOpen(int32_t slot) { return CheckReceiveOthDataOpen(Current(), slot); }
int32_t CheckReceiveOthDataDevolution(int32_t slot) { return CheckReceiveOthDataDevolution(Current(), slot); }
int32_t CheckReceiveOthDataIdentify(int32_t slot, uint16_t identity) {
  return CheckReceiveOthDataIdentify(Current(), slot, identity);
}
void CheckRemoteOrLocalEvent() { CheckRemoteOrLocalEvent(Current()); }
