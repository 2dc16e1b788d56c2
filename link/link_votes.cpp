// The choices the entrants of a linked race agree on (course set, performance mode, no catch-up
// handicap, player cars only), the catch-up handicap of a car that falls behind, driver-change
// requests, the loss time through the owner, and the steps the cabinets take together (race start,
// game over, the attract loop, leaving a replay).
//
// Every vote is carried in the node blocks; the owner's result counts. Alone, or once the link has
// dropped, every decision answers decided and every step goes on at once.
//
// Sections:
//   1. helpers
//   2. votes
//   3. loss time
//   4. steps together
//   5. the attract loop
//   6. driver change
//   7. the catch-up handicap
//   8. the own block's votes
//   9. the plain functions on the game's own cabinet
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "car/coli.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "link/link_exchange.h"
#include "link/link_exchange_internal.h"
#include "link/testing.h"
#include "race/race.h"

namespace {

using namespace link_internal;

// ---- 1. helpers -------------------------------------------------------------------------------

constexpr uint8_t kVoteNoHandi = 0x01;
constexpr uint8_t kVotePlayerOnly = 0x02;
constexpr uint8_t kVoteCourseCast = 0x04;
constexpr uint8_t kVoteSelCarEnd = 0x08;
constexpr uint8_t kVoteReplaySelected = 0x40;
constexpr uint8_t kVoteLoopRestart = 0x80;
constexpr uint8_t kVoteBits = kVoteNoHandi | kVotePlayerOnly | kVoteCourseCast | kVoteSelCarEnd |
                              kVoteReplaySelected | kVoteLoopRestart;

constexpr uint8_t kSyncRaceStart = 2;
constexpr uint8_t kSyncGameOver = 3;
constexpr uint8_t kSyncAttractLoop = 4;
constexpr uint8_t kSyncReplayExit = 5;

constexpr int kCourseSets = 5;

int32_t Nodes(const LinkContext& c) {
  const int32_t n = c.nl.rec.stat.totalnode;
  return n < 0 ? 0 : (n > 4 ? 4 : n);
}

int32_t EntrantCount(const LinkContext& c) {
  return c.link.entrants < 0 ? 0 : (c.link.entrants > 4 ? 4 : c.link.entrants);
}

// The link runs and has not dropped.
bool Running(const LinkContext& c) { return LinkRaceLinked(c) && !c.link.dropped; }
// ... with at least two entrants in this cabinet's race.
bool Together(const LinkContext& c) { return Running(c) && EntrantCount(c) >= 2; }

LinkNodeBlock& Own(LinkContext& c) { return *c.link.tx_block; }

bool IsOwn(const LinkContext& c, int32_t e) { return c.link.entrant_node[e] == c.link.node_id; }

// Entrant e's block as received; null when its node is no cabinet's.
const LinkNodeBlock* EntrantBlock(LinkContext& c, int32_t e) {
  const uint8_t node = c.link.entrant_node[e];
  return NodeOk(node, c) ? &Slot(c, node)->block : nullptr;
}

uint8_t OwnVoteBits(const LinkContext& c) {
  const LinkVotes& v = c.link.v;
  uint8_t bits = 0;
  if (v.no_handi) bits |= kVoteNoHandi;
  if (v.player_only) bits |= kVotePlayerOnly;
  if (v.course_cast) bits |= kVoteCourseCast;
  if (v.sel_car_end) bits |= kVoteSelCarEnd;
  if (c.board ? AdvReplaySelectIsEnable() != 0 : v.replay_selected != 0) bits |= kVoteReplaySelected;
  if (v.loop_restart) bits |= kVoteLoopRestart;
  return bits;
}

// Entrant e's vote bits: this cabinet's from its own state, the others' from their blocks.
uint8_t EntrantVoteBits(LinkContext& c, int32_t e) {
  if (IsOwn(c, e)) return OwnVoteBits(c);
  const LinkNodeBlock* b = EntrantBlock(c, e);
  return b ? b->flags19 : 0;
}

int32_t EntrantCourse(LinkContext& c, int32_t e) {
  if (IsOwn(c, e)) return c.link.v.course;
  const LinkNodeBlock* b = EntrantBlock(c, e);
  return b ? b->course_vote : -1;
}

int32_t EntrantPerf(LinkContext& c, int32_t e) {
  if (IsOwn(c, e)) return c.link.v.perf;
  const LinkNodeBlock* b = EntrantBlock(c, e);
  return b ? b->perf_vote : -1;
}

// The owner's entrant index (0 when the owner is not among the entrants).
int32_t OwnerEntrant(const LinkContext& c) {
  for (int32_t e = 0; e < EntrantCount(c); ++e) {
    if (c.link.entrant_node[e] == c.link.owner_id) return e;
  }
  return 0;
}

bool AttractMode(int32_t mode) { return mode >= MODE_WARNING && mode <= MODE_RATING; }

int32_t NodeMode(LinkContext& c, int32_t n) { return n == c.link.node_id ? Mode(c) : Slot(c, n)->block.mode; }
uint8_t NodeSync(LinkContext& c, int32_t n) {
  return n == c.link.node_id ? Own(c).sync_state : Slot(c, n)->block.sync_state;
}
uint8_t NodeVoteBits(LinkContext& c, int32_t n) {
  return n == c.link.node_id ? OwnVoteBits(c) : Slot(c, n)->block.flags19;
}

// ---- 2. votes ---------------------------------------------------------------------------------

// The yes-or-no votes: every entrant voted yes. Decided when all or none did.
int32_t DecideAll(LinkContext& c, uint8_t bit, uint8_t& own) {
  if (!Together(c)) return 1;
  const int32_t n = EntrantCount(c);
  int32_t yes = 0;
  for (int32_t e = 0; e < n; ++e) {
    if (EntrantVoteBits(c, e) & bit) ++yes;
  }
  const uint8_t result = yes == n ? 1 : 0;
  if (LinkIsOwner(c)) {
    own = result;
  } else if (result == ((EntrantVoteBits(c, OwnerEntrant(c)) & bit) ? 1 : 0)) {
    own = result;
  }
  return yes == n || yes == 0 ? 1 : 0;
}

int32_t ChkAll(LinkContext& c, uint8_t bit) {
  if (!Together(c)) return 0;
  for (int32_t e = 0; e < EntrantCount(c); ++e) {
    if (!(EntrantVoteBits(c, e) & bit)) return 0;
  }
  return 1;
}

// Course sets and performance mode are voted on once the entry has closed.
bool Deciding(const LinkContext& c) { return Together(c) && c.link.m.completed; }

}  // namespace

void LinkResetVotes(LinkContext& c) {
  LinkVotes& v = c.link.v;
  const uint8_t replay = v.replay_selected;
  uint8_t adv[5];
  std::memcpy(adv, v.adv, sizeof adv);
  v = LinkVotes{};
  v.replay_selected = replay;  // the attract's state, not a vote
  std::memcpy(v.adv, adv, sizeof adv);
  LinkState& l = c.link;
  l.dc_target = kLinkNoNode;
  l.dc_blocks_left = 0;
  l.dc_received = l.dc_seen = 0;
  l.dc_in_from = kLinkNoNode;
}

void SetNoHandiMode(LinkContext& c, int32_t on) { c.link.v.no_handi = on ? 1 : 0; }
int32_t GetNoHandiMode(LinkContext& c) { return c.link.v.no_handi; }
int32_t ChkNoHandiMode(LinkContext& c) { return ChkAll(c, kVoteNoHandi); }
int32_t DecideNoHandiMode(LinkContext& c) { return DecideAll(c, kVoteNoHandi, c.link.v.no_handi); }

void SetPlayerOnlyMode(LinkContext& c, int32_t on) { c.link.v.player_only = on ? 1 : 0; }
int32_t GetPlayerOnlyMode(LinkContext& c) { return c.link.v.player_only; }
int32_t ChkPlayerOnlyMode(LinkContext& c) { return ChkAll(c, kVotePlayerOnly); }
int32_t DecidePlayerOnlyMode(LinkContext& c) { return DecideAll(c, kVotePlayerOnly, c.link.v.player_only); }

void SetContinentalCourse(LinkContext& c, int32_t ver) {
  LinkVotes& v = c.link.v;
  if (v.course_cast) return;
  v.course = int8_t(ver >= 0 && ver < kCourseSets ? ver : -1);
}

void VoteContinentalCourse(LinkContext& c, int32_t ver) {
  LinkVotes& v = c.link.v;
  if (v.course_cast) return;
  SetContinentalCourse(c, ver);
  v.course_cast = 1;
}

int32_t CheckContinentalCourseOfOthers(LinkContext& c, int32_t n) {
  if (!Running(c) || n < 0 || n >= EntrantCount(c)) return 0;
  return (EntrantVoteBits(c, n) & kVoteCourseCast) ? 1 : 0;
}

int32_t GetContinentalCourseOfOthers(LinkContext& c, int32_t n) {
  if (!Running(c) || n < 0 || n >= EntrantCount(c)) return -1;
  return EntrantCourse(c, n);
}

int32_t GetContinentalCourse(LinkContext& c) { return c.link.v.course; }

int32_t DecideContinentalCourse(LinkContext& c) {
  if (!Deciding(c)) return 1;
  const int32_t n = EntrantCount(c);
  int32_t score[kCourseSets] = {2, 1, 3, 2, 1};
  int32_t vote[4];
  for (int32_t e = 0; e < n; ++e) {
    if (!(EntrantVoteBits(c, e) & kVoteCourseCast)) return 0;
    vote[e] = EntrantCourse(c, e);
    // The byte is signed: a vote outside the sets (a peer's -3 as well as a 7) scores nothing.
    if (vote[e] >= 0 && vote[e] < kCourseSets) score[vote[e]] += 10;
  }
  if (score[0] > 9 || score[1] > 9 || score[2] > 9) score[3] = score[4] = 0;
  int32_t win = 0;
  for (int32_t s = 1; s < kCourseSets; ++s) {
    if (score[s] > score[win]) win = s;
  }
  if (LinkIsOwner(c) || win == EntrantCourse(c, OwnerEntrant(c))) c.link.v.course = int8_t(win);
  for (int32_t e = 0; e < n; ++e) {
    if (vote[e] != win) return 0;
  }
  return 1;
}

void SetActualPerformanceMode(LinkContext& c, int32_t on) { c.link.v.perf = on ? 1 : 0; }
int32_t GetActualPerformanceMode(LinkContext& c) { return c.link.v.perf == 1 ? 1 : 0; }

int32_t GetActualPerformanceModeOfOthers(LinkContext& c, int32_t n) {
  if (!Running(c) || n < 0 || n >= EntrantCount(c)) return -1;
  const int32_t vote = EntrantPerf(c, n);
  return vote == 0 || vote == 1 ? vote : -1;
}

int32_t DecideActualPerformanceMode(LinkContext& c) {
  if (!Deciding(c)) return 1;
  const int32_t n = EntrantCount(c);
  int32_t ones = 0;
  for (int32_t e = 0; e < n; ++e) {
    const int32_t vote = EntrantPerf(c, e);
    if (vote != 0 && vote != 1) return 0;  // undecided, or no vote at all
    ones += vote;
  }
  const int8_t result = ones * 2 > n ? 1 : 0;
  if (LinkIsOwner(c) || result == EntrantPerf(c, OwnerEntrant(c))) c.link.v.perf = result;
  return ones == 0 || ones == n ? 1 : 0;
}

void SetSelCarEndFlag(LinkContext& c, int32_t on) { c.link.v.sel_car_end = on ? 1 : 0; }

// ---- 3. loss time -----------------------------------------------------------------------------

int32_t CommRace_CheckLossTime(LinkContext& c) {
  if (!Together(c)) return c.board ? GetGoalFlag() : c.input.goal_flag;
  // The owner reads its own byte as it came back from the network, as the others see it.
  const LinkNodeBlock* o = LinkIsOwner(c) ? c.link.echo_block : c.link.owner_block;
  return o && o->loss_time == 1 ? 1 : 0;
}

int32_t CommRace_RequestLossTime(LinkContext& c) {
  if (!Together(c)) return 1;
  Own(c).loss_time = 1;
  return CommRace_CheckLossTime(c);
}

int32_t CommRace_SearchLossTimeRequest(LinkContext& c) {
  if (!Together(c) || !LinkIsOwner(c)) return 0;
  for (int32_t e = 0; e < EntrantCount(c); ++e) {
    const LinkNodeBlock* b = IsOwn(c, e) ? &Own(c) : EntrantBlock(c, e);
    if (b && b->loss_time == 1) return 1;
  }
  return 0;
}

// ---- 4. steps together ------------------------------------------------------------------------

namespace {

// The game's own cabinet says when a step goes ahead, with the common clock (the master's frame
// count), once each time it waited for it.
void SayInStep(LinkContext& c, uint8_t state, bool released) {
  LinkVotes& v = c.link.v;
  if (released && c.board && v.waiting == state) {
    static const char* const kSteps[6] = {"", "", "race start", "game over", "attract loop", "replay exit"};
    std::printf("link %s: in step at common frame %u\n", kSteps[state], c.link.clock);
  }
  v.waiting = released ? 0 : state;
}

// Publishes the state; 1 once every other entrant shows it too.
int32_t SyncEntrants(LinkContext& c, uint8_t state) {
  if (!Together(c)) return 1;
  if (Own(c).sync_state != state) c.link.v.waiting = state;  // the first call waits, alone or not
  Own(c).sync_state = state;
  bool all = true;
  for (int32_t e = 0; e < EntrantCount(c) && all; ++e) {
    if (IsOwn(c, e)) continue;
    const LinkNodeBlock* b = EntrantBlock(c, e);
    all = b && b->sync_state == state;
  }
  SayInStep(c, state, all);
  return all ? 1 : 0;
}

}  // namespace

int32_t CommRace_SyncRaceStart(LinkContext& c) { return SyncEntrants(c, kSyncRaceStart); }
int32_t CommRace_SyncGameOver(LinkContext& c) { return SyncEntrants(c, kSyncGameOver); }

int32_t CommSyncExitReplay(LinkContext& c, int32_t leaving) {
  if (!Running(c)) return leaving;
  LinkVotes& v = c.link.v;
  int32_t showing = 0;
  for (int32_t n = 0; n < Nodes(c); ++n) {
    if (n != c.link.node_id && Slot(c, n)->block.sync_state == kSyncReplayExit) ++showing;
  }
  if (!leaving) {
    // Someone left since the last look: this cabinet leaves too.
    const bool left = Own(c).sync_state == kSyncReplayExit && showing < v.replay_exit;
    Own(c).sync_state = kSyncReplayExit;
    v.replay_exit = showing;
    return left ? 1 : 0;
  }
  Own(c).sync_state = 0;
  v.replay_exit = 0;
  return c.link.echo_block->sync_state == 0 ? 1 : 0;
}

// ---- 5. the attract loop ----------------------------------------------------------------------

int32_t CommAdvLoopRestart(LinkContext& c) {
  if (!Running(c)) return 0;
  LinkVotes& v = c.link.v;
  int32_t outside = 0, changed = 0, restart = 0;
  for (int32_t n = 0; n < Nodes(c); ++n) {
    if (!AttractMode(NodeMode(c, n))) ++outside;
    const uint8_t bits = NodeVoteBits(c, n);
    if (bits & kVoteReplaySelected) ++changed;
    if (bits & kVoteLoopRestart) ++restart;
  }
  const int32_t was_outside = v.outside;
  v.outside = outside;
  int32_t answer = 0;
  if (outside == 0) {
    if (was_outside > 0) {
      // The last race is over: the loop starts again together, unless someone watches a replay
      // of their choosing; then the flag asks for the restart once nobody does.
      if (changed) {
        v.loop_restart = 1;
      } else {
        answer = 1;
      }
    } else if (!changed && restart) {
      answer = 1;
    }
  }
  if (answer || outside != 0) v.loop_restart = 0;
  return answer;
}

namespace {

void OwnAdvRecord(LinkContext& c, uint8_t out[5]) {
  if (!c.board) {
    std::memcpy(out, c.link.v.adv, 5);
    return;
  }
  CommAdvSync s{};
  GetAdvSyncData(&s);
  std::memcpy(out, &s, 5);
}

void TakeAdvRecord(LinkContext& c, const uint8_t in[5]) {
  if (!c.board) {
    std::memcpy(c.link.v.adv, in, 5);
    return;
  }
  CommAdvSync s{};
  std::memcpy(&s, in, 5);
  SetAdvSyncData(&s);  // refuses a record out of range
}

}  // namespace

int32_t CommAdvModeSync(LinkContext& c) {
  if (!Running(c)) return 1;
  uint8_t own[5];
  OwnAdvRecord(c, own);
  bool same = true;
  int32_t lowest = -1;
  for (int32_t n = Nodes(c) - 1; n >= 0; --n) {
    if (n == c.link.node_id) continue;
    const LinkNodeBlock& b = Slot(c, n)->block;
    if (b.mode != MODE_INFO) continue;
    if (std::memcmp(b.adv_sync, own, 5) != 0) same = false;
    lowest = n;
  }
  if (lowest >= 0 && lowest < c.link.node_id && !same) TakeAdvRecord(c, Slot(c, lowest)->block.adv_sync);
  return same ? 1 : 0;
}

int32_t CommAdvLoopSync(LinkContext& c) {
  if (!Running(c)) return 1;
  if (Own(c).sync_state != kSyncAttractLoop) c.link.v.waiting = kSyncAttractLoop;
  if (!CommAdvModeSync(c)) return 0;
  Own(c).sync_state = kSyncAttractLoop;
  int32_t not_showing = 0, outside = 0;
  for (int32_t n = 0; n < Nodes(c); ++n) {
    if (NodeSync(c, n) != kSyncAttractLoop) ++not_showing;
    if (!AttractMode(NodeMode(c, n))) ++outside;
  }
  SayInStep(c, kSyncAttractLoop, not_showing == outside);
  return not_showing == outside ? 1 : 0;
}

int32_t CommRace_GetTotalRaceBoard(LinkContext& c) { return Running(c) ? c.link.v.outside : 0; }

// ---- 6. driver change -------------------------------------------------------------------------

void CommRace_SetDriverChgReq(LinkContext& c, int32_t node, int32_t hit, int32_t oth_hit, int32_t effect) {
  if (!Together(c) || node < 0 || node >= Nodes(c) || node == c.link.node_id) return;
  LinkState& l = c.link;
  l.dc_target = uint8_t(node);
  l.dc_hit = uint8_t(hit & 0x0F);
  l.dc_oth_hit = uint8_t(oth_hit & 0x0F);
  l.dc_effect = uint8_t(effect & 0x0F);
  l.dc_blocks_left = 3;
}

int32_t CommRace_IsDriverChg(LinkContext& c) { return c.link.dc_seen; }

// ---- 7. the catch-up handicap -----------------------------------------------------------------

// Level per course-length unit behind, by entrant count (2, 3, 4).
const float group_handi_tbl[3] = {1.0f, 0.875f, 0.75f};

namespace {

constexpr uint8_t kNoCatchUp = 0x20;              // flag byte 6 bit 5
constexpr float kFullEffectSpeed = 0.13842747f;  // 30 km/h in units a frame
constexpr int16_t kBehindFrames = 1200;
constexpr int16_t kStartDelay = 1800;

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// How far into the last stage the car is: 0 up to half its length, 1 at its end.
float FinalStageRamp(LinkContext& c, const tagEVWORK_CAR& car) {
  const int32_t level = GetNowStageLevel(int32_t(car.place.stage));
  if (level != (c.board ? GetLastStageLevel() : c.input.last_level)) return 0.0f;
  const float length = float(c.board ? GetMaxCsLen(LoadColiType(0)) : c.input.max_cs_len);
  if (length <= 0.0f) return 0.0f;
  const float half = length / 2.0f;
  return Clamp01((float(car.place.cslen) - half) / (length - half));
}

}  // namespace

void InitHandicap(tagEVWORK_CAR* car) {
  if (!car) return;
  car->handi_level = 0;
  car->handi_timer = 0;
  car->handi_limit = kStartDelay;
}

void HandicapControl(LinkContext& c, tagEVWORK_CAR* car) {
  if (!car) return;
  car->handi_level = 0;
  car->handi_rate = 0.0f;
  car->handi_speed = car->handi_drive = car->handi_turn = 1.0f;
  // The table has rows for 2 to 4 entrants only.
  const int32_t entrants = c.link.entrants;
  if (!Running(c) || entrants < 2 || entrants > 4 || c.link.v.no_handi) return;
  // 1. The level from the distance to the leading car.
  int32_t behind = 0;
  if (!(car->coli_flags & kNoCatchUp)) {
    const uint32_t lead = c.link.owner_block ? c.link.owner_block->course_length : 0;
    behind = int32_t(lead) - int32_t(car->total_cslen);
    const int32_t level = int32_t(float(behind) * group_handi_tbl[entrants - 2]);
    car->handi_level = uint8_t(std::clamp(level, 0, 15));
    car->handi_rate = float(car->handi_level) / 15.0f;
  }
  // 2. How long the car has been behind.
  car->handi_timer = int16_t(std::clamp(car->handi_timer + (behind > 0 ? 1 : -1), 0, int32_t(kBehindFrames)));
  // 3, 4.
  const float p = FinalStageRamp(c, *car);
  const float level = float(car->handi_level);
  const float s = 1.0f + float(car->handi_timer) * 0.015f / 1200.0f + level * 0.185f / 15.0f;
  const float t = 1.0f + level * 0.2f / 15.0f;
  float v = s + (t - s) * p;
  // 5. Nothing at the start, then phased in.
  if (car->handi_limit > 0) --car->handi_limit;
  if (car->handi_limit > kBehindFrames) {
    v = 1.0f;
  } else if (car->handi_limit > 0) {
    v -= (v - 1.0f) * float(car->handi_limit) / 1200.0f;
  }
  // 6.
  car->handi_drive = v - (v - 1.0f) * p;
  // 7. Less while the car slows, and in full from 30 km/h.
  const float g = (car->old_speed - car->speed) * 369.5492f / 3.0f;
  const float brake = g < 0.0f ? 1.0f : (g <= 1.0f ? 1.0f - g : 0.0f);
  const float speed = std::min(std::max(car->speed, 0.0f), kFullEffectSpeed);
  car->handi_speed = 1.0f + (v - 1.0f) * brake * speed / kFullEffectSpeed;
  // 8. Less while the car spins.
  const float q = Clamp01(1.0f - float(car->spin_frames) / 12.0f);
  car->handi_turn = 1.0f + (car->handi_speed * car->handi_speed - 1.0f) * q;
}

// ---- 8. the own block's votes -----------------------------------------------------------------

void LinkWriteVotes(LinkContext& c, LinkNodeBlock& b) {
  const LinkVotes& v = c.link.v;
  b.flags19 = uint8_t((b.flags19 & ~kVoteBits) | OwnVoteBits(c));
  b.course_vote = v.course;
  b.perf_vote = v.perf;
  OwnAdvRecord(c, b.adv_sync);
}

// ---- 9. the plain functions on the game's own cabinet -----------------------------------------

namespace {
LinkContext& D() { return LinkDefault(); }
}  // namespace

void SetNoHandiMode(int32_t on) { SetNoHandiMode(D(), on); }
int32_t GetNoHandiMode() { return GetNoHandiMode(D()); }
int32_t ChkNoHandiMode() { return ChkNoHandiMode(D()); }
int32_t DecideNoHandiMode() { return DecideNoHandiMode(D()); }
void SetPlayerOnlyMode(int32_t on) { SetPlayerOnlyMode(D(), on); }
int32_t GetPlayerOnlyMode() { return GetPlayerOnlyMode(D()); }
int32_t ChkPlayerOnlyMode() { return ChkPlayerOnlyMode(D()); }
int32_t DecidePlayerOnlyMode() { return DecidePlayerOnlyMode(D()); }
void SetContinentalCourse(int32_t ver) { SetContinentalCourse(D(), ver); }
void VoteContinentalCourse(int32_t ver) { VoteContinentalCourse(D(), ver); }
int32_t CheckContinentalCourseOfOthers(int32_t n) { return CheckContinentalCourseOfOthers(D(), n); }
int32_t GetContinentalCourseOfOthers(int32_t n) { return GetContinentalCourseOfOthers(D(), n); }
int32_t GetContinentalCourse() { return GetContinentalCourse(D()); }
int32_t DecideContinentalCourse() { return DecideContinentalCourse(D()); }
void SetActualPerformanceMode(int32_t on) { SetActualPerformanceMode(D(), on); }
int32_t GetActualPerformanceMode() { return GetActualPerformanceMode(D()); }
void SetActualPerformanceModeForTest(int32_t mode) { D().link.v.perf = int8_t(mode == 0 || mode == 1 ? mode : -1); }
int32_t GetActualPerformanceModeOfOthers(int32_t n) { return GetActualPerformanceModeOfOthers(D(), n); }
int32_t DecideActualPerformanceMode() { return DecideActualPerformanceMode(D()); }
void SetSelCarEndFlag(int32_t on) { SetSelCarEndFlag(D(), on); }
int32_t CommRace_RequestLossTime() { return CommRace_RequestLossTime(D()); }
int32_t CommRace_SearchLossTimeRequest() { return CommRace_SearchLossTimeRequest(D()); }
int32_t CommRace_CheckLossTime() { return CommRace_CheckLossTime(D()); }
int32_t CommRace_SyncRaceStart() { return CommRace_SyncRaceStart(D()); }
int32_t CommRace_SyncGameOver() { return CommRace_SyncGameOver(D()); }
int32_t CommAdvLoopRestart() { return CommAdvLoopRestart(D()); }
int32_t CommAdvLoopSync() { return CommAdvLoopSync(D()); }
int32_t CommAdvModeSync() { return CommAdvModeSync(D()); }
int32_t CommSyncExitReplay(int32_t leaving) { return CommSyncExitReplay(D(), leaving); }
int32_t CommRace_GetTotalRaceBoard() { return CommRace_GetTotalRaceBoard(D()); }
void CommRace_SetDriverChgReq(int32_t node, int32_t hit, int32_t oth_hit, int32_t effect) {
  CommRace_SetDriverChgReq(D(), node, hit, oth_hit, effect);
}
int32_t CommRace_IsDriverChg() { return CommRace_IsDriverChg(D()); }
uint8_t CommRace_GetDriverChgHit() { return D().link.dc_in_hit; }
uint8_t CommRace_GetDriverChgOthHit() { return D().link.dc_in_oth_hit; }
uint8_t CommRace_GetDriverChgEff() { return D().link.dc_in_effect; }
void HandicapControl(tagEVWORK_CAR* car) { HandicapControl(D(), car); }
