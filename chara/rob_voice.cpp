// The heroine's race voice lines: the reaction-cry tables, and the comment lines on time extends
// and on driving off the road, which go through a ring of eight that sends one line at a time and
// holds it before the next.
#include <cstdlib>

#include "car/car.h"
#include "car/car_work.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/mode.h"
#include "race/race.h"
#include "sound/sound.h"

// Decides each frame which race comments to queue and hands them on to the sound queue.
// sp_voice_frame runs the checks first, then sp_request_voice, then sp_update_info, all working on
// sp_vo. A line queued by a check can therefore be sent in the same frame, while the off-road
// counters the checks read are those left by the frame before. Lines enter the ring through
// sp_entry_voice, which may drop them, and the checks do not try a dropped line again.
const uint32_t heroine_hit_voice_listG[3] = {0x30011, 0x30012, 0x30013};
const uint32_t heroine_hit_voice_listL[3] = {0x30014, 0x30014, 0x30015};
const uint32_t heroine_spin_voice_listG[4] = {0x30004, 0x3000C, 0x3000F, 0x3000D};
const uint32_t heroine_spin_voice_listL[4] = {0x30003, 0x3000B, 0x3000E, 0x3000D};
const uint32_t heroine_crush_voice_listG[2] = {0x30006, 0x30006};
const uint32_t heroine_crush_voice_listL[2] = {0x30005, 0x30005};
const uint32_t heroine_voice_tbl[4] = {0x50005, 0x50006, 0x50007, 0x50008};
const uint32_t collied_voice[5] = {0x30011, 0x30012, 0x30013, 0x30014, 0x30015};

const SpVoEntryBuf sp_vo_extend[5] = {
    {0x50014, 120, 0, 1}, {0x50015, 120, 0, 2}, {0x50016, 120, 0, 3}, {0x50017, 120, 0, 4}, {0, 0, -1, -1}};
// Order matters: the exact counts 1, 7 and 10 stand before the ranges, so the 7th episode takes
// the second row and not the 6 to 13 row. From 14 on, the three open-ended rows compete at random.
const SpVoRoadRow sp_vo_road[9] = {
    {{0x50009, 120, 0, 1}, -1, -1},  {{0x5000F, 120, 0, 7}, -1, -1},  {{0x5000F, 120, 0, 10}, -1, -1},
    {{0x5000A, 120, 0, -1}, 2, 5},   {{0x5000B, 120, 0, -1}, 6, 13},  {{0x50010, 120, 0, -1}, 14, -1},
    {{0x50011, 120, 0, -1}, 14, -1}, {{0x50012, 120, 0, -1}, 14, -1}, {{0, 0, -1, -1}, -1, -1}};
const SpVoEntryBuf sp_vo_road_time[3] = {{0x5000D, 120, 0, 360}, {0x5000E, 120, 0, 600}, {0, 0, -1, -1}};

SpVoState sp_vo;

namespace {

constexpr int32_t kMainMode = 1, kVersus = 3;
constexpr uint32_t kEpisodeFrames = 120;  // an off-road episode counts from two seconds
constexpr int32_t kExtendDistance = 40;   // course length into the new stage before its line

void AddCandidate(const SpVoEntryBuf* e) {
  if (sp_vo.rand_count < int32_t(sizeof sp_vo.rand_buf / sizeof sp_vo.rand_buf[0]))
    sp_vo.rand_buf[sp_vo.rand_count++] = e;
}

// A waiting candidate picked at random is queued, and the candidates cleared.
void PlayCandidate() {
  if (sp_vo.rand_count <= 0) return;
  sp_entry_voice(sp_vo.rand_buf[std::rand() % sp_vo.rand_count]);
  sp_vo.rand_count = 0;
}

int32_t CurrentLevel() { return GetNowStageLevel(GetNowStageNum(EV_CAR01)); }

}  // namespace

void sp_voice_reset() { sp_vo = SpVoState{}; }

void sp_entry_voice(const SpVoEntryBuf* e) {
  if (!e) return;
  // The newest entry is one slot behind write; adding kSpVoRing first keeps the index from going
  // negative when write is 0.
  const SpVoPlay& last = sp_vo.ring[(sp_vo.write + kSpVoRing - 1) % kSpVoRing];
  // Until the newest line has run out its hold, only a higher priority gets in. The rows above all
  // have priority 0, so a second line is dropped.
  if (last.hold > 0 && last.priority >= e->priority) return;
  const int32_t next = (sp_vo.write + 1) % kSpVoRing;
  // One slot stays empty, because write equal to read means an empty ring.
  if (next == sp_vo.read) return;
  sp_vo.ring[sp_vo.write] = SpVoPlay{e->code, int32_t(e->hold), e->priority, 1};
  sp_vo.write = next;
}

void sp_request_voice() {
  if (sp_vo.write == sp_vo.read) return;
  SpVoPlay& p = sp_vo.ring[sp_vo.read];
  if (p.state == 1) {
    SetSndQueue(p.code);
    p.state = 2;
    return;
  }
  // A hold of 120 is counted down on the 120 calls after the one that sent the line; the slot is
  // then released, and the next line goes out on the following call.
  if (--p.hold <= 0) {
    p.hold = 0;
    sp_vo.read = (sp_vo.read + 1) % kSpVoRing;
  }
}

void check_extend_time(const tagEVWORK_CAR* car) {
  if (GetGameMode() != kMainMode || !car) return;
  // The extend is only remembered while the flag is up; its line waits until the flag drops and
  // the car is far enough on.
  if (GetTimeExtendFlag()) {
    sp_vo.extend_check = 1;
  } else if (sp_vo.extend_check && int32_t(car->total_cslen) - int32_t(car->cslen_offset) > kExtendDistance) {
    // The line of the level is found by its match value: levels without a row say nothing.
    const int32_t level = CurrentLevel();
    for (const SpVoEntryBuf* e = sp_vo_extend; e->priority != -1; ++e) {
      if (e->match == level) {
        sp_entry_voice(e);
        break;
      }
    }
    sp_vo.extend_check = 0;
  }
  PlayCandidate();
}

void check_green_out() {
  if (sp_vo.road_out_time_check && !sp_vo.road_out_play_once) {
    const int32_t n = sp_vo.green_out_cnt;
    bool marked = false;
    for (const SpVoRoadRow* r = sp_vo_road; r->entry.priority != -1; ++r) {
      if (r->entry.match != -1) {
        if (r->entry.match == n) {
          sp_entry_voice(&r->entry);
          marked = true;
          break;
        }
      } else if (r->min != -1 && r->max != -1) {
        if (n >= r->min && n <= r->max) {
          sp_entry_voice(&r->entry);
          marked = true;
          break;
        }
      } else if (r->min != -1 && n >= r->min) {
        // No break here: each open-ended row that fits is gathered, and PlayCandidate picks one.
        AddCandidate(&r->entry);
        marked = true;
      }
    }
    if (marked) sp_vo.road_out_play_once = 1;
  }
  PlayCandidate();
}

void check_road_out_timr() {
  for (const SpVoEntryBuf* e = sp_vo_road_time; e->priority != -1; ++e) {
    if (e->match < 0) continue;
    // The first row to match sets the six flag and the later one the ten flag, at 360 and then 600
    // frames off the road.
    if (!sp_vo.road_out_time_six && sp_vo.road_out_time == uint32_t(e->match)) {
      sp_entry_voice(e);
      sp_vo.road_out_time_six = 1;
    } else if (!sp_vo.road_out_time_ten && sp_vo.road_out_time == uint32_t(e->match)) {
      sp_entry_voice(e);
      sp_vo.road_out_time_ten = 1;
    }
  }
}

void sp_update_info(const tagEVWORK_CAR* car) {
  if (car && (car->body_kind & kGroundOffRoad)) {
    sp_vo.road_out_check = 1;
    if (sp_vo.road_out_time < 0xFFFFFFFFu) ++sp_vo.road_out_time;
    // Testing for equality counts each episode once, on its 120th frame.
    if (sp_vo.road_out_time == kEpisodeFrames) {
      sp_vo.road_out_time_check = 1;
      ++sp_vo.green_out_cnt;
    }
    return;
  }
  // Back on the road, or with no car, the episode ends. green_out_cnt is left alone, so it goes on
  // counting until sp_voice_reset.
  sp_vo.road_out_check = sp_vo.road_out_time = sp_vo.road_out_time_check = sp_vo.road_out_play_once = 0;
  sp_vo.road_out_time_six = sp_vo.road_out_time_ten = 0;
}

void sp_voice_frame(const tagEVWORK_CAR* car) {
  if (GetStartUpTimer() >= 61) return;
  const int32_t last = CheckRenVer() ? 14 : 4;
  if (GetGoalFlag() && CurrentLevel() == last) return;
  const int32_t mode = GetGameMode();
  check_extend_time(car);
  if (mode == kMainMode || mode == kVersus) {
    check_green_out();
    check_road_out_timr();
  }
  sp_request_voice();
  sp_update_info(car);
}
