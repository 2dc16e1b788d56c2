// The rival-car quest: a pack of up to seven rivals placed standing ahead of the player (command
// -12), their top-speed type (-19), set going (-18 or the quest's start); the quest's points follow
// the player's place in the pack, and markers show the cars just ahead.
#include <cstdlib>
#include <utility>

#include "chara/chara.h"
#include "core/event.h"
#include "core/mode.h"
#include "race/quest_traffic.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "traffic/traffic.h"

RivalcarQuestWork rivalcar_quest_work;
const int32_t rvlcar_rank_hearts[8] = {800000, 600000, 450000, 300000, 200000, 160000, 120000, 0};

namespace {

struct RivalRow {
  int16_t offset;  // course lengths from the base; negative ends the table
  uint8_t lane;
  OthcarModelKind model;
  uint8_t colour;
  uint8_t rival;  // the traffic AI's index into its rival speed table
};
// Each table needs its negative row: the rows after it are filled with zeros, and an offset of 0
// would be taken as one more car.
const RivalRow rival_data[2][10] = {
    {{2, 4, 2, 1, 1}, {4, 1, 2, 1, 2}, {6, 4, 2, 1, 3}, {8, 1, 5, 1, 4}, {10, 4, 8, 1, 5}, {12, 1, 8, 1, 6},
     {16, 4, 5, 1, 7}, {-1, 0, 0, 0, 0}},
    {{4, 1, 2, 1, 9}, {8, 4, 2, 1, 10}, {12, 1, 2, 1, 11}, {16, 4, 5, 1, 12}, {20, 1, 8, 1, 13}, {24, 4, 8, 1, 14},
     {28, 1, 5, 1, 15}, {-1, 0, 0, 0, 0}},
};

constexpr int32_t kFirstRivalSlot = EV_CAR01 + 5;
constexpr int32_t kMaxRivals = 8;
constexpr uint32_t kRivalClass = 6;
constexpr EvFuncID kBehaviourTraffic = 84;
constexpr uint8_t kAi3QuestCar = 1u << 2;
constexpr int16_t kQuestWait = 18;
constexpr float kLeastSpeed = 1.3842747f;  // 300 km/h in units a frame
constexpr uint32_t kSndOvertaken = 0x10067;
constexpr int16_t kHoldFrames = 15;
constexpr int16_t kMarkerWait = 20;
constexpr int32_t kHeroine = 1;

tagEVWORK_CAR& Player() { return evwork_car[0]; }
tagEVWORK_CAR& Car(int32_t ev) { return evwork_car[ev - EV_CAR01]; }
bool Running(int32_t ev) { return CheckEventOpen(ev) == 2; }
// Rivals are cars of the car events 10 to 32 (33 is a course object's).
bool RunningRival(int32_t ev) { return QuestOtherCarEvent(ev) && Running(ev) && Car(ev).info_c == kRivalClass; }

}  // namespace

// Copies the player's road place for each row, changes the length and lane, and opens a traffic
// car there with its speed cleared. A base_len of 100 with the first table puts cars at 102, 104,
// 106 and so on up to 116. When a free car event or a road sample is missing it stops, and the
// cars already placed stay.
void SetRivalcarHAM(short table, short base_len) {
  RecordQuestTrafficCall("SetRivalcarHAM %d %d", table, base_len);
  RivalcarQuestWork& w = rivalcar_quest_work;
  w.active = 0;
  if (table < 0 || table > 1) return;
  const tagEVWORK_CAR& pl = Player();
  int placed = 0;
  for (const RivalRow& r : rival_data[table]) {
    if (placed >= kMaxRivals || r.offset < 0) break;
    int32_t ev = -1;
    for (int32_t e = kFirstRivalSlot; e <= EV_CAR24 && ev < 0; ++e)
      if (CheckEventOpen(e) == 0) ev = e;
    if (ev < 0) break;
    OnRoadPlace place = pl.place;
    place.cslen = int16_t(base_len + r.offset);
    place.lane = int8_t(r.lane);
    _D3DVECTOR3 pos{}, angle{};
    float speed = 0.0f;
    // Sampled before EventOpen, so a length the road cannot answer for leaves no opened event
    // behind.
    if (GetSamplingData(&place, 0, &pos, &angle, &speed) != 1) break;
    EventOpen(ev, kBehaviourTraffic);
    tagEVWORK_CAR& car = Car(ev);
    SetOthcarWork(&car, ev, r.model, int8_t(r.colour), pos, angle, speed, &place, 0,
                  uint16_t(pl.cslen_offset + place.cslen));
    // This class is how RunningRival tells the pack from other traffic, so a car without it is
    // neither started nor counted.
    car.info_c = kRivalClass;
    car.cslen_offset = pl.cslen_offset;
    tagOthCarCtrlInfo& ai = car.othcar_ctrl;
    ai.ai_flags3 |= kAi3QuestCar;
    ai.ai_flags &= uint8_t(~kOthAiVanish);
    ai.vanish_timer = 0;
    GetQuestCarCounters(ev).wait[0] = GetQuestCarCounters(ev).wait[1] = kQuestWait;
    ai.quest_rival = r.rival;
    // SetOthcarWork was handed the road's sampled speed; the car must stand until ActivateRivalcar
    // gives it one and clears wait[0].
    car.speed = 0.0f;
    car.kmh = 0;
    ++placed;
  }
}

void HAM_SetRivalCarMaxSpdType(int8_t type) { rivalcar_quest_work.max_speed_type = type; }
int32_t HAM_GetRivalCarMaxSpdType() { return rivalcar_quest_work.max_speed_type; }
int32_t HAM_IsRivalcarActive() { return rivalcar_quest_work.active; }

void ActivateRivalcar() {
  RecordQuestTrafficCall("ActivateRivalcar");
  quest_work.traffic_active = 1;
  rivalcar_quest_work.active = 1;
  // The pack leaves at the player's speed but at no less than about 300 km/h: a player at 250 gets
  // rivals at 300, one at 320 gets rivals at 320.
  const float s = Player().speed < kLeastSpeed ? kLeastSpeed : Player().speed;
  for (int32_t ev = EV_CAR01 + 1; ev <= EV_CAR24; ++ev) {
    if (!RunningRival(ev)) continue;
    tagEVWORK_CAR& car = Car(ev);
    car.speed = s;
    car.kmh = int32_t(s * 216.72f);
    GetQuestCarCounters(ev).wait[0] = 0;
  }
}

// The three arguments are only recorded. The pack is listed once here, so a rival opened later in
// the quest is not ranked.
void HeartInit_rivalcar(short start, short end, short unused) {
  RecordQuestTrafficCall("HeartInit_rivalcar %d %d %d", start, end, unused);
  RivalcarQuestWork& w = rivalcar_quest_work;
  w.rival_count = 0;
  for (int32_t ev = EV_CAR01 + 1; ev <= EV_CAR24 && w.rival_count < kRivalEvents; ++ev)
    if (RunningRival(ev)) w.rival_event[w.rival_count++] = ev;
  // The player starts behind the whole pack: 8th with seven rivals. HeartCtrl_rivalcar copies
  // place into prev_place, so this is what the first overtaking is measured against.
  w.prev_place = w.place = int16_t(w.rival_count + 1);
  w.marker_wait = 0;
  w.hold = 0;
  ActivateRivalcar();
  disp_temp_heart_point = now_disp_heart_drift_point = 0;
}

// Ranks the player afresh on each call: list the rivals, sort them by distance, find the player,
// then apply the hold. The place gives the points, and lost_heart is taken off them.
void HeartCtrl_rivalcar() {
  RivalcarQuestWork& w = rivalcar_quest_work;
  const bool heroine_busy = HeroineUnderRoof();
  Heart_calc_crush_cvt(&quest_fail_points[kFailRivalcar]);
  tagEVWORK_CAR& pl = Player();
  // 2-3. The pack on the player's stage; rivals gone or on another stage count as ahead.
  int32_t n = 0;
  w.order[n++] = EV_CAR01;
  w.gone = 0;
  w.prev_place = w.place;
  const int32_t listed = w.rival_count < 0 ? 0 : w.rival_count > kRivalEvents ? kRivalEvents : w.rival_count;
  for (int32_t i = 0; i < listed; ++i) {
    const int32_t ev = w.rival_event[i];
    if (!QuestOtherCarEvent(ev) || !Running(ev)) {
      ++w.gone;
      continue;
    }
    const tagEVWORK_CAR& car = Car(ev);
    if (car.info_c != kRivalClass) continue;
    if (car.place.stage != pl.place.stage) {
      ++w.gone;
    } else if (n < kRivalOrder) {
      w.order[n++] = ev;
    }
  }
  for (int32_t i = n; i < kRivalOrder; ++i) w.order[i] = kEventNone;
  // 4. Farthest first.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      if (Car(w.order[i]).total_cslen < Car(w.order[j]).total_cslen) std::swap(w.order[i], w.order[j]);
  // 5.
  int32_t k = 0;
  while (k < n && w.order[k] != EV_CAR01) ++k;
  // Rivals counted as gone come before the sorted order: with one gone and the player third in the
  // order (k = 2), the place is 4.
  w.place = int16_t(w.gone + k + 1);
  // 6. For a while after an overtaking the place cannot get worse: the player keeps the place
  // it had in the order.
  if (w.hold > 0) {
    if (w.place > w.prev_place) {
      w.place = w.prev_place;
      // Turns the kept place back into an order index: place 3 with none gone gives 2, the cars
      // from there to the player move one back, and the player takes index 2.
      const int32_t at = w.prev_place - w.gone - 1;
      if (at >= 0 && at < k) {
        for (int32_t i = k; i > at; --i) w.order[i] = w.order[i - 1];
        w.order[at] = EV_CAR01;
      }
    }
    w.hold -= 1;
  }
  // 7-8. Markers over the cars in the pack's first three places.
  if (w.marker_wait > 0) {
    w.marker_wait -= 1;
  } else {
    for (int32_t d = 0; d < 3; ++d) w.marker[d] = d < n ? w.order[d] : kEventNone;
    w.marker_wait = kMarkerWait;
  }
  for (int32_t d = 0; d < 3; ++d) {
    const int32_t ev = w.marker[d];
    // The marker number is w.gone + d, so with two rivals gone only the first car of the order is
    // in the top three.
    if (ev == kEventNone || w.gone + d > 2) break;
    if (ev == EV_CAR01 || !QuestOtherCarEvent(ev) || !Running(ev)) continue;
    DispMarker_RIVALCAR_HAM(&pl, &Car(ev), w.gone + d);
  }
  // 9-10.
  const bool overtook = w.place < w.prev_place;
  if (overtook) {
    SetSndQueue(kSndOvertaken);
    w.hold = kHoldFrames;
  }
  w.points = w.place >= 1 && w.place <= 8 ? rvlcar_rank_hearts[w.place - 1] : 0;
  disp_temp_heart_point = w.points - quest_work.lost_heart;
  // 11.
  if (heroine_busy || !IsRobMotionEnd(kHeroine)) return;
  // Reached only once the last motion has ended, so an overtaking during one has its sound but no
  // motion.
  if (overtook) {
    SetRobMotion(kHeroine, std::rand() % 2 == 0 ? 0x220000 : 0x220003);
  } else if (w.place != 1) {
    SetRobMotion(kHeroine, 0x220011);
  }
}

void HeartDisp_rivalcar() {
  sprani_play_ae_auth(kRivalPanel, 0.0f, 0.0f, 1, 0);
  sprani_play_ae_auth(kRivalPlace, 0.0f, 0.0f, 1, rivalcar_quest_work.place - 1);
}

void HeartFinish_rivalcar(long) {
  RecordQuestTrafficCall("HeartFinish_rivalcar");
  const QuestInfoWork& q = quest_work;
  int64_t v = 800000;
  if (q.fail_count == 0) v += 200000;
  // The bonus shrinks evenly with the count: 15 contacts leave 45 / 60 of 200000, or 150000, and
  // 60 or more leave none.
  if (q.contact_count <= 59) v += int64_t((60.0 - q.contact_count) / 60.0 * 200000.0);
  if (q.wheel_out_count <= 59) v += int64_t((60.0 - q.wheel_out_count) / 60.0 * 300000.0);
  const int32_t h = (disp_temp_heart_point > 0 ? disp_temp_heart_point : 0) / 10000;
  QuestValuationRule rule;
  rule.whole_hearts = true;
  rule.rank7_counts_80 = true;
  rule.sound_rule_b = true;
  // For rank 7 HeartValueQuest adds this to h * 10000 unless rank7_from_full is set, so the
  // difference brings the total to v: with h = 80 and v = 1500000 the bonus is 700000. Lower ranks
  // do not get it.
  rule.rank7_bonus = int32_t(v - int64_t(h) * 10000);
  HeartValueQuest(q.calc_mode, rule);
}

void ResetRivalQuestForTest() { rivalcar_quest_work = RivalcarQuestWork{}; }
