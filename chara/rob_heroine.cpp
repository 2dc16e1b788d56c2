// The heroine in the passenger seat: in a race (behaviour 55) she reacts to what the car does,
// plays the heart quests' motions and says her lines; in the attract demos (behaviour 56) she
// plays a calm loop.
//
// Sections:
//   1. lists
//   2. helpers
//   3. race heroine: set-up and the rules of a frame
//   4. per-state steps, multi-motions, goal and checkpoint
//   5. attract heroine, draw and end
#include <cstdlib>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "chara/chara.h"
#include "chara/rob_motion.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/oso.h"
#include "link/link.h"
#include "race/race.h"
#include "sound/sound.h"

// ---------------------------------------------------------------------------------------------
// 1. Lists
// ---------------------------------------------------------------------------------------------

HEROINE_WORK heroine_work;

namespace {

const int32_t kIdleG[] = {0x6002B};
const int32_t kPassG[] = {0x6003D};
// Two equal entries: the position still alternates, the motion does not.
const int32_t kPassedG[] = {0x60025, 0x60025};
// StateStep reads entry 1 of the collision row without a bounds check, so each collision list
// needs at least two entries.
const int32_t kCollisionG[] = {0x240000, 0x240001};
const int32_t kCollisionG2[] = {0x240000, 0x240000};
const int32_t kDriftG[] = {0x60070};
const int32_t kDrift2[] = {0x6006E};
const int32_t kSpinG[] = {0x60022, 0x6006D};
const int32_t kCrashG[] = {0x230001, 0x6006D};
const int32_t kCrashG2[] = {0x6006D, 0x6006D};
const int32_t kIdleL[] = {0x60037, 0x6002B, 0x250004, 0x25000C};
const int32_t kPassL[] = {0x6003E, 0x6003F};
const int32_t kPassedL[] = {0x60024, 0x60026};
const int32_t kCollisionL[] = {0x230003, 0x230004};
const int32_t kCollisionL2[] = {0x230003, 0x230003};
const int32_t kDriftL[] = {0x60070};
const int32_t kSpinL[] = {0x60048, 0x6006C};
// The doubled entry keeps the count at 2. The row position also picks the spin voice, so with a
// single entry the voice would stay on the first line.
const int32_t kSpinL2[] = {0x60048, 0x60048};
const int32_t kCrashL[] = {0x230000, 0x230000};
const int32_t kCrashL2[] = {0x60048, 0x60048};

// Takes the count from sizeof, so the argument must be a real array and not a pointer; kIdleL
// gives 16 / 4 = 4.
#define ROW(a) HeroineMotRow{a, int32_t(sizeof(a) / sizeof(a[0]))}

}  // namespace

// The order has to follow the kHeroineRow constants that index it. Row 0 is empty, and TakeRow
// answers kNoMotion for such a row. Rows picks the two tableG variants in heart mode and the two
// tableL variants otherwise.
const HeroineMotRow heroine_mot_list_tableG[kHeroineRows] = {
    {nullptr, 0}, ROW(kIdleG), ROW(kPassG), ROW(kPassedG), ROW(kCollisionG), ROW(kDriftG), ROW(kSpinG), ROW(kCrashG)};
const HeroineMotRow heroine_mot_list_tableG_roof[kHeroineRows] = {
    {nullptr, 0}, ROW(kIdleG), ROW(kPassG), ROW(kPassedG), ROW(kCollisionG2), ROW(kDrift2), ROW(kSpinG), ROW(kCrashG2)};
const HeroineMotRow heroine_mot_list_tableL[kHeroineRows] = {
    {nullptr, 0}, ROW(kIdleL), ROW(kPassL), ROW(kPassedL), ROW(kCollisionL), ROW(kDriftL), ROW(kSpinL), ROW(kCrashL)};
const HeroineMotRow heroine_mot_list_tableL_roof[kHeroineRows] = {
    {nullptr, 0}, ROW(kIdleL), ROW(kPassL), ROW(kPassedL), ROW(kCollisionL2), ROW(kDrift2), ROW(kSpinL2), ROW(kCrashL2)};

#undef ROW

const int32_t heroine_pass_large_mot_list[2] = {0x6003E, 0x6003D};
// Each triple is start, loop and end, as MultiStep plays them. With a roof model RequestRule uses
// row 1 whatever was asked for.
const int32_t heroine_quest_mot_tbl[kQuestMultiMotions][3] = {
    {0x26000A, 0x260013, 0x260006}, {0x25000B, 0x250006, 0x250005}, {0x270003, 0x270002, 0x270001},
    {0x26000E, 0x260001, 0x26000C}, {0x25000E, 0x250008, 0x250007}, {0x25000D, 0x250009, 0x25000A}};

namespace {
constexpr int32_t kCheckA[3] = {0x26000A, 0x260013, 0x260006};
constexpr int32_t kCheckB[3] = {0x220005, 0x220004, 0x220002};
constexpr int32_t kCheckC[3] = {0x260008, 0x260008, 0x260008};
constexpr int32_t kCheckD[3] = {0x22000B, 0x220008, 0x220009};
}  // namespace

// An array cannot initialise another array, so the three elements are spelled out.
#define TRIPLE(t) {t[0], t[1], t[2]}
// Indexed by stage level, with level 0 left empty. The four triples run A, B, C, D from level 1,
// again from 5 and again from 10; levels 9 and 14 repeat the D of the level before them.
const int32_t heroine_checkpoint_mot_list[kHeroineCheckpointLevels][3] = {
    {-1, -1, -1},     TRIPLE(kCheckA), TRIPLE(kCheckB), TRIPLE(kCheckC), TRIPLE(kCheckD),
    TRIPLE(kCheckA),  TRIPLE(kCheckB), TRIPLE(kCheckC), TRIPLE(kCheckD), TRIPLE(kCheckD),
    TRIPLE(kCheckA),  TRIPLE(kCheckB), TRIPLE(kCheckC), TRIPLE(kCheckD), TRIPLE(kCheckD)};
#undef TRIPLE

// RobHeroine_Ctrl's rules use this list in versus and the next one in the other modes outside
// heart mode, both indexed by rendition type.
const int32_t heroine_bra_rend_mot_listG[kBranchRenditionTypes] = {
    0x22000E, 0x260005, 0x22000E, 0x260007, 0x6002B,  0x6002B, 0x60070,
    0x220011, 0x250000, 0x260005, 0x220011, 0x260008, 0x220011, 0x260005};
const int32_t heroine_bra_rend_mot_listL[kBranchRenditionTypes] = {
    0x22000E, 0x260005, 0x22000E, 0x260005, 0x6002B,  0x6002B, 0x220011,
    0x220011, 0x250004, 0x260005, 0x220011, 0x250003, 0x25000C, 0x250004};
// Entries 0 to 3 are ranks for link ids 1 and 4, entries 4 to 7 the same ranks for other ids.
// TimeUpMotion takes the second list for models 3, 5 and 9.
const int32_t heroine_timeup_mot_list[8] = {0x60049, 0x260009, 0x60012, 0x60036,
                                            0x60071, 0x6004E,  0x6001A, 0x60006};
const int32_t heroine_timeup_mot_list2[8] = {0x6003F, 0x260009, 0x60012, 0x60006,
                                             0x6003F, 0x6004E,  0x6001A, 0x60006};
// By heart rank: first motion, loop, closing motion, in the order GoalStep plays them.
const int32_t heroine_goal_motL[kHeartRanks][3] = {
    {0x260002, 0x26000B, 0x260000}, {0x260002, 0x26000B, 0x260000}, {0x260002, 0x26000B, 0x260000},
    {0x26000A, 0x260013, 0x260006}, {0x26000A, 0x260013, 0x260006}, {0x26000A, 0x260013, 0x260006},
    {0x25000E, 0x250008, 0x250007}, {0x25000E, 0x250008, 0x250007}};
const int32_t heroine_goal_motL_roof[3] = {0x260002, 0x26000B, 0x260000};
const int32_t heroine_adv_mot_list[2] = {0x6004B, 0x6002B};

// A rank outside the table counts as rank 0; a roof model ignores the rank altogether. The result
// is never null, so GoalStep can index it directly.
const int32_t* HeroineGoalTriple(int32_t rank, bool roof) {
  if (roof) return heroine_goal_motL_roof;
  if (rank < 0 || rank >= kHeartRanks) rank = 0;
  return heroine_goal_motL[rank];
}

// Null for level 0, negative levels and levels past the table; CheckpointStep puts an empty triple
// in its place.
const int32_t* HeroineCheckpointTriple(int32_t level) {
  if (level <= 0 || level >= kHeroineCheckpointLevels) return nullptr;
  return heroine_checkpoint_mot_list[level];
}

// Counts the doves on the branch that have been set flying. Gives 0 when the branch table is not
// there.
int32_t CountHitBranchObjects() {
  const tgaOsoTable* t = GetOsoTableTopAddress(OSO_LOAD_BRANCH);
  if (!t) return 0;
  const tagOsoEventInfo& e = oso_event_info_tbl[OSO_LOAD_BRANCH];
  const int32_t records = GetOsoTableRecordCount(OSO_LOAD_BRANCH);
  int32_t n = 0;
  // Record i belongs to event e.first + i, so the index has to stay inside both the event range
  // and the record count.
  for (int32_t i = 0; i < e.count && i < records; ++i) {
    const EventID ev = e.first + i;
    if (t[i].kind != 4 || CheckEventOpen(ev) != 2) continue;
    // The size is checked before the cast, so an event with a smaller work area is not read as a
    // dove.
    if (GetEventWorkSize(ev) < sizeof(tagOsoDoveWork)) continue;
    const auto* d = static_cast<const tagOsoDoveWork*>(GetEventWork(ev));
    // A dove that took off has its flight velocity.
    if (d && (d->velocity.x != 0.0f || d->velocity.y != 0.0f || d->velocity.z != 0.0f)) ++n;
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// 2. Helpers
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kTimeAttack = 0, kMainMode = 1, kHeartMode = 2, kVersus = 3;
constexpr int32_t kNoQuest = 3;
constexpr int32_t kNoMotion = -1;
constexpr int32_t kCalmLoop = 0x6004B;
// The fidget rule tests for more than this, so the idle count has to reach 181.
constexpr int kIdleFrames = 180;
constexpr int32_t kPassVoiceWait = 90, kPassedVoiceWait = 150, kBrushVoiceWait = 90;

tagEVWORK_CAR& PlayerCar() { return evwork_car[0]; }
RobMotion& Player(const tagEvWorkRobot* robot) { return rob_motion[robot->index]; }

// Starts a motion the state waits for; a refused one counts as ended at once.
void Play(tagEvWorkRobot* robot, int32_t id, float blend, uint32_t loops) {
  // The flag describes the latest Play alone. Without it, a state that waits for a refused motion
  // would be watching whatever motion was playing before.
  heroine_work.wait_refused = RobChangeMotion(robot, uint32_t(id), 0.0f, blend, loops) ? 0 : 1;
}
// The usual change: a 10-frame blend.
void Play(tagEvWorkRobot* robot, int32_t id, uint32_t loops = 0) { Play(robot, id, 10.0f, loops); }

bool Ended(const tagEvWorkRobot* robot) { return heroine_work.wait_refused || Player(robot).IsMotionEnd(); }

// The idle count is left as it is, so after a pass or a contact the wait for the next fidget goes
// on from where it stopped. Callers that want a fresh wait clear it themselves.
void BackToIdle(tagEvWorkRobot* robot) {
  Play(robot, kCalmLoop, kRobLoopForever);
  heroine_work.state = kHeroineIdle;
}

// Entry `pos` of a row, the position then advanced and wrapped at `wrap` (the row's count when 0).
int32_t TakeRow(const HeroineMotRow& row, int8_t* pos, int32_t wrap = 0) {
  // A wrap limits the row when it is shorter than the row, and is ignored otherwise. For the four
  // entries of kIdleL, position 3 yields 0x25000C and moves on to 0; a position outside the range
  // is read as 0 first.
  const int32_t n = wrap > 0 && wrap < row.count ? wrap : row.count;
  if (n <= 0) return kNoMotion;
  if (*pos < 0 || *pos >= n) *pos = 0;
  const int32_t id = row.list[*pos];
  *pos = int8_t((*pos + 1) % n);
  return id;
}

uint32_t Flags(const tagEVWORK_CAR& car) { return GetCarCondFlag(&car); }
bool OffRoad(const tagEVWORK_CAR& car) { return (car.body_kind & kGroundOffRoad) != 0; }
bool Contact(const tagEVWORK_CAR& car) { return (Flags(car) & (kCarColiCarPushed | kCarColiWall)) != 0; }
bool Drifting(const tagEVWORK_CAR& car) {
  // The sign is dropped, so slides to both sides count alike: -9000 passes as 9000 does, while
  // 8192 and 16384 fall just outside.
  const int32_t a = car.slip_yaw < 0 ? -int32_t(car.slip_yaw) : car.slip_yaw;
  return a >= 8193 && a <= 16383;
}
// The car's first crash-motion time (the stiff time after its crash motion) and its second (the
// crash motion itself, as the driver reads it).
float FirstCrashTime(const tagEVWORK_CAR& car) { return car.stiff_left; }
float SecondCrashTime(const tagEVWORK_CAR& car) { return car.crash_left; }

int32_t StageLevel() { return GetNowStageLevel(GetNowStageNum(EV_CAR01)); }

void Cry(uint32_t code) { SetSndQueue(code); }

// The tables of this frame.
const HeroineMotRow* Rows(bool heart, bool roof) {
  if (heart) return roof ? heroine_mot_list_tableG_roof : heroine_mot_list_tableG;
  return roof ? heroine_mot_list_tableL_roof : heroine_mot_list_tableL;
}

// What the rules and steps need to know about one frame. RobHeroine_Ctrl builds it anew each time;
// heart follows from mode and rows from heart and roof, so these must be filled in together. The
// car is a reference, not a copy.
struct Frame {
  tagEvWorkRobot* robot;
  const tagEVWORK_CAR& car;
  int32_t model;
  bool roof;
  int32_t mode;
  bool heart;
  const HeroineMotRow* rows;
};

void PassVoice(Frame& f) {
  tagEvWorkRobot* r = f.robot;
  // voice_wait is shared with PassedVoice and the brushing cry, so each of the three holds back
  // the others.
  if (r->voice_wait > 0) return;
  if (f.mode == kVersus) {
    Cry(heroine_voice_tbl[r->voice_sel & 1]);
  } else if (f.mode == kMainMode) {
    Cry(heroine_voice_tbl[std::rand() % 2]);
  } else {
    // Modes without a pass line leave before the wait is set, so they do not block another voice.
    return;
  }
  r->voice_sel ^= 1;
  // RobHeroine_Ctrl lowers this at the end of the same frame, so the next cry can come 90 frames
  // later.
  r->voice_wait = kPassVoiceWait;
}

void PassedVoice(Frame& f) {
  tagEvWorkRobot* r = f.robot;
  if (r->voice_wait > 0 || f.mode != kVersus) return;
  // Entries 2 and 3 hold the lines for being passed, after the two for passing; they alternate
  // through a selector of their own.
  Cry(heroine_voice_tbl[2 + (r->voice_sel2 & 1)]);
  r->voice_sel2 ^= 1;
  r->voice_wait = kPassedVoiceWait;
}

void CrashVoice(const Frame& f, int pos) {
  const uint32_t* list = f.heart ? heroine_crush_voice_listG : heroine_crush_voice_listL;
  // Masked to two entries, the length of the crash rows the position comes from.
  Cry(list[pos & 1]);
}

int32_t TimeUpMotion(const Frame& f) {
  switch (f.mode) {
    case kMainMode: return 0x60036;
    case kHeartMode:
    case kTimeAttack: return 0x60006;
    default: break;
  }
  // A rank from link play is bounded both ways before it picks an entry.
  int32_t r = CommRace_GetPlayerRank();
  if (r < 0) r = 0;
  if (r > 3) r = 3;
  // The caller starts nothing on kNoMotion, so in this case the current motion simply goes on.
  if (r == 0 && f.roof) return kNoMotion;
  const int32_t link = asgGetLinkId();
  const bool second = f.model == 3 || f.model == 5 || f.model == 9;
  // Rank 2 with link id 1 reads entry 2, 0x60012; with link id 2 it reads entry 6, 0x6001A.
  return (second ? heroine_timeup_mot_list2 : heroine_timeup_mot_list)[r + (link == 1 || link == 4 ? 0 : 4)];
}

// ---------------------------------------------------------------------------------------------
// 3. The rules of a frame
// ---------------------------------------------------------------------------------------------

enum class Rule { kNone, kRow, kRequestStart, kRendition };

// Once goal or time up is reached, this answers kRow on every later frame, so no other rule can
// interrupt the ending.
Rule RefereeRule(Frame& f) {
  HEROINE_WORK& w = heroine_work;
  if (w.state == kHeroineGoal || w.state == kHeroineTimeUp) return Rule::kRow;
  if (!RobRefereeRuns()) return Rule::kNone;
  if (GetGoalFlag()) {
    // No motion is started here: step 0 makes GoalStep choose one later in this same frame. Time
    // up has no step of its own, so its motion starts below.
    w.state = kHeroineGoal;
    w.step = 0;
    return Rule::kRow;
  }
  if (GetTimeUpFlag() || GetGameOverState() == 4) {
    w.state = kHeroineTimeUp;
    const int32_t id = TimeUpMotion(f);
    if (id != kNoMotion) Play(f.robot, id, kRobLoopForever);
    return Rule::kRow;
  }
  return Rule::kNone;
}

// Requests of the heart system (part of rule k).
Rule RequestRule(Frame& f) {
  HEROINE_WORK& w = heroine_work;
  tagEvWorkRobot* r = f.robot;
  // A single request is served before a multi-motion. If both are pending, the multi-motion keeps
  // its place and is taken on a later frame.
  if (r->req_mot >= 0) {
    w.state = kHeroineRequest;
    // Asking again for the request already started does not restart it. kRequestStart tells
    // RobHeroine_Ctrl to keep this memory.
    if (r->req_mot != r->cur_req_mot) {
      Play(r, r->req_mot, 20.0f, 0);
      r->cur_req_mot = r->req_mot;
    }
    // Consumed even when nothing was started, otherwise the same request would be answered every
    // frame.
    r->req_mot = -1;
    return Rule::kRequestStart;
  }
  if (r->req_multi >= 0) {
    const int32_t id = r->req_multi;
    r->req_multi = -1;
    // A multi-motion the table does not hold is dropped.
    if (id >= kQuestMultiMotions) return Rule::kNone;
    // A request for id 4 with a roof model therefore plays the triple that begins with 0x25000B,
    // and cur_multi records 1, not 4.
    const int32_t multi = f.roof ? 1 : id;
    w.state = kHeroineRequest;
    if (multi != r->cur_multi) {
      Play(r, heroine_quest_mot_tbl[multi][0], 20.0f, 0);
      r->cur_multi = multi;
    }
    return Rule::kRequestStart;
  }
  return Rule::kNone;
}

// Tried in the order pass, passed, drift, fidget. Each test excludes its own state, so a running
// reaction is not restarted, though a different one can cut it short.
Rule PassRules(Frame& f) {
  HEROINE_WORK& w = heroine_work;
  tagEvWorkRobot* r = f.robot;
  const uint32_t flags = Flags(f.car);
  const uint8_t ps = f.car.pass_state;
  // The upper four bits are the kind and bit 0 must be set for it to count. 0x51 is kind 5 and
  // takes the normal pass row below; 0x21 is kind 2 and takes the large list.
  const uint32_t kind = ps >> 4;
  const bool passing = (flags & kCarRankUp) || ((ps & 1) && (kind == 5 || kind < 3));
  if (passing && w.state != kHeroinePass) {
    w.state = kHeroinePass;
    int32_t id;
    if ((flags & kCarRankUp) || (ps & 0xF1) == 0x51) {
      // Taken before the model is looked at, so the position advances even when model 9 or a roof
      // replaces the motion.
      const int32_t row = TakeRow(f.rows[kHeroineRowPass], &w.pass_pos);
      id = f.model == 9 ? 0x6003D : (f.roof ? kCalmLoop : row);
    } else {
      id = f.model == 9 ? 0x6003D : heroine_pass_large_mot_list[std::rand() < (1 << 30) ? 0 : 1];
    }
    Play(r, id);
    PassVoice(f);
    return Rule::kRow;
  }
  if ((flags & kCarRankDown) && w.state != kHeroinePassed) {
    w.state = kHeroinePassed;
    Play(r, TakeRow(f.rows[kHeroineRowPassed], &w.passed_pos, f.roof ? 2 : 0));
    PassedVoice(f);
    return Rule::kRow;
  }
  if (!f.roof && f.car.kmh > 99 && Drifting(f.car) && w.state != kHeroineDrift) {
    w.state = kHeroineDrift;
    const HeroineMotRow& row = f.rows[kHeroineRowDrift];
    // The position is not advanced here; StateStep does that when the drift is over.
    Play(r, row.list[(w.drift_pos >= 0 && w.drift_pos < row.count) ? w.drift_pos : 0]);
    return Rule::kRow;
  }
  if (w.idle > kIdleFrames) {
    w.state = kHeroineFidget;
    Play(r, TakeRow(f.rows[kHeroineRowIdle], &w.idle_pos));
    // Cleared as the fidget starts, since the count outlives the other states and would trigger
    // the next fidget as soon as she is idle.
    w.idle = 0;
    return Rule::kRow;
  }
  return Rule::kNone;
}

// The order is the priority: the first rule that matches returns. The result tells RobHeroine_Ctrl
// whether to forget the last requests, and StateStep then acts on whatever state was set here.
Rule Rules(Frame& f, bool five_now) {
  HEROINE_WORK& w = heroine_work;
  tagEvWorkRobot* r = f.robot;
  const tagEVWORK_CAR& car = f.car;
  // a. goal and time up
  Rule a = RefereeRule(f);
  if (a != Rule::kNone) return a;
  // b. the crash's first reaction
  if (FirstCrashTime(car) > 0.0f && w.state != kHeroineHit) {
    const int32_t kind = CrushKindOf(&car);
    // These three kinds react at once. Kind 7 just enters the hit state, and StateStep starts its
    // motion when the first time has run out. Other kinds fall through to the rules below.
    if (kind == 1 || kind == 2 || kind == 5) {
      Play(r, 0x6005F);
      w.state = kHeroineHit;
      if (!f.heart) {
        const bool l = r->chara == 9 || r->chara == 10;
        // Kinds 1, 2 and 5 map to voice entries 0, 1 and 2.
        Cry((l ? heroine_hit_voice_listL : heroine_hit_voice_listG)[kind == 1 ? 0 : (kind == 2 ? 1 : 2)]);
      }
      return Rule::kRow;
    }
    if (kind == 7) {
      w.state = kHeroineHit;
      return Rule::kRow;
    }
  }
  // c. crash or spin
  if (SecondCrashTime(car) > 0.0f && w.state != kHeroineSpin && w.state != kHeroineCrash) {
    const int32_t kind = CrushKindOf(&car);
    const bool crash = kind == 1 || kind == 3 || kind == 4 || kind == 6 || kind == 7;
    // These positions live in common_work and not in heroine_work, so resetting the heroine does
    // not rewind them.
    int8_t* pos = crash ? &common_work.crush : &common_work.spin;
    const HeroineMotRow& row = f.rows[crash ? kHeroineRowCrash : kHeroineRowSpin];
    // One position serves rows from four tables, so it is checked against the row in use.
    const int8_t at = (*pos >= 0 && *pos < row.count) ? *pos : 0;
    Play(r, row.list[at]);
    w.state = crash ? kHeroineCrash : kHeroineSpin;
    if (crash) {
      // The motion and the voice use the same position, which keeps them in step as both
      // alternate.
      CrashVoice(f, at);
    } else {
      Cry((f.heart ? heroine_spin_voice_listG : heroine_spin_voice_listL)[at]);
    }
    *pos = int8_t((at + 1) % row.count);
    return Rule::kRow;
  }
  // d.
  if (w.state == kHeroineSpin || w.state == kHeroineCrash) return Rule::kRow;
  // e. contact
  if (Contact(car) && w.state != kHeroineContact) {
    int32_t id = 0x250003;
    // In a heart quest the push by a car is tested first, so it wins over a wall touched at the
    // same time.
    if (f.heart && GetNowHeartCalcMode() != kNoQuest)
      id = (Flags(car) & kCarColiCarPushed) ? 0x60024 : 0x60026;
    Play(r, id);
    w.state = kHeroineContact;
    return Rule::kRow;
  }
  // f. off the road
  if (OffRoad(car) && w.state != kHeroineOffRoad) {
    int32_t id = 0x220007;
    // This ground bit selects a motion that depends on mode and model; other off-road ground uses
    // 0x220007 for everyone.
    if (car.body_kind & 0x4u) {
      if (!f.heart) id = 0x230003;
      else id = (f.model == 3 || f.model == 9) ? 0x220007 : 0x22000D;
    }
    Play(r, id);
    w.state = kHeroineOffRoad;
    return Rule::kRow;
  }
  // g. a time extend: the checkpoint sequence
  if (GetTimeExtendFlag() && !f.roof) {
    // There is no test for the current state, so the flag puts the sequence back to step 1 even
    // when it is already running. CheckpointStep plays the first part in this same frame.
    w.state = kHeroineCheckpoint;
    w.step = 1;
    return Rule::kRow;
  }
  // h. onto the branch road after a fork in versus
  if (car.old_place.road == 0 && car.place.road == 1 && w.state != kHeroineFork && f.mode == kVersus) {
    // Road 0 before and road 1 now is true just at the crossing. A branch record other than 0 or 1
    // matches nothing here and the later rules are tried.
    const int32_t fork = GetBranchRecord(StageLevel());
    if (fork == 0 || fork == 1) {
      Play(r, fork == 1 ? 0x60030 : 0x60075);
      w.state = kHeroineFork;
      return Rule::kRow;
    }
  }
  // i. a branch rendition
  if (!f.heart && AreaIsBranchRenditionPlaying() && w.state != kHeroineRendition && !w.bra_shown) {
    const int32_t type = AreaGetBranchRenditionType();
    if (type >= 0 && type < kBranchRenditionTypes) {
      const int32_t id = (f.mode == kVersus ? heroine_bra_rend_mot_listG : heroine_bra_rend_mot_listL)[type];
      if (id != kNoMotion) {
        Play(r, id);
        w.state = kHeroineRendition;
      }
    }
    // Set even when no motion was found, so a rendition is tried once per visit to the branch.
    // RobHeroine_Ctrl clears it on road 0.
    w.bra_shown = 1;
    return Rule::kRendition;
  }
  // j. five hit objects on the branch
  if (five_now && f.mode == kMainMode && w.state != kHeroineFork) {
    Play(r, 0x60070);
    // The fork state is borrowed so that rule l ends this motion too, and passes or requests
    // cannot cut it off.
    w.state = kHeroineFork;
    return Rule::kRow;
  }
  // k. requests, passes, drift, idle
  if (w.state != kHeroineFork) {
    const Rule q = RequestRule(f);
    if (q != Rule::kNone) return q;
    // While a request runs, passes, drifts and fidgets are not looked at.
    if (w.state != kHeroineRequest) return PassRules(f);
    // An ended motion is not enough, because each part of a multi-motion ends before the next
    // begins; the sequence must also have reached its end step.
    if (Ended(r) && r->multi_step == kRobMultiEnd) {
      w.state = kHeroineIdle;
      w.idle = 0;
      return Rule::kRow;
    }
    return Rule::kNone;
  }
  // l. the fork's motion
  if (Ended(r) || car.place.road != 1) {
    // Leaving the branch cuts the motion off even if it has not finished.
    BackToIdle(r);
    w.idle = 0;
    return Rule::kRow;
  }
  return Rule::kNone;
}

// ---------------------------------------------------------------------------------------------
// 4. Per-state steps
// ---------------------------------------------------------------------------------------------

void MultiStep(Frame& f) {
  tagEvWorkRobot* r = f.robot;
  // Each part has to finish before the next starts. At the end step nothing more is played, and
  // rule k returns her to idle once the last part is over.
  if (!Ended(r) || r->multi_step == kRobMultiEnd) return;
  if (r->cur_multi < 0 || r->cur_multi >= kQuestMultiMotions) return;
  const int32_t* t = heroine_quest_mot_tbl[r->cur_multi];
  // For triple 0: 0x26000A ends and 0x260013 plays at least once, then repeats while multi_on is
  // 1; after that 0x260006 closes the sequence.
  if (r->multi_step == kRobMultiStart) {
    r->multi_step = kRobMultiLoop;
    Play(r, t[1], 2.0f, 0);
  } else if (r->multi_on == 1) {
    Play(r, t[1], 2.0f, 0);
  } else {
    Play(r, t[2], 2.0f, 0);
    r->multi_step = kRobMultiEnd;
  }
}

// Step 0 chooses, 1 starts the first motion, 2 holds the loop, 3 plays the closing motion, and 8
// does nothing, so whatever was last started stays. Outside heart mode it goes straight from 0 to
// 8 with one endless motion.
void GoalStep(Frame& f) {
  HEROINE_WORK& w = heroine_work;
  tagEvWorkRobot* r = f.robot;
  switch (w.step) {
    case 0:
      if (f.heart) {
        w.goal = HeroineGoalTriple(getHeartTotalRank(4), f.roof);
        w.goal_looping = 0;
        if (w.goal[0] == kNoMotion) {
          // A negative timer tells step 2 to loop forever, which skips the closing motion.
          w.goal_timer = -1;
          w.step = 2;
        } else {
          w.step = 1;
        }
      } else {
        int32_t id = 0x60049;
        if (f.roof) {
          id = 0x25000C;
        } else if (f.mode == kVersus) {
          const int32_t link = asgGetLinkId();
          if (link != 1 && link != 4) id = 0x60071;
        }
        Play(r, id, kRobLoopForever);
        w.step = 8;
      }
      break;
    case 1:
      Play(r, w.goal[0]);
      w.goal_timer = 360;
      w.step = 2;
      break;
    case 2:
      if (w.goal_timer < 0) {
        Play(r, w.goal[1], kRobLoopForever);
        w.step = 8;
      } else if (!w.goal_looping) {
        // The timer stands still until the first motion has ended, so the 360 frames cover the
        // loop alone.
        if (Ended(r)) {
          Play(r, w.goal[1], kRobLoopForever);
          w.goal_looping = 1;
        }
      } else if (--w.goal_timer <= 0) {
        w.step = 3;
      }
      break;
    case 3:
      Play(r, w.goal[2]);
      w.step = 8;
      break;
    default:
      break;
  }
}

void CheckpointStep(Frame& f) {
  HEROINE_WORK& w = heroine_work;
  tagEvWorkRobot* r = f.robot;
  static const int32_t kNone[3] = {kNoMotion, kNoMotion, kNoMotion};
  // Looked up again every frame, so the parts follow the stage level of the moment.
  const int32_t* t = HeroineCheckpointTriple(StageLevel());
  if (!t) t = kNone;
  switch (w.step) {
    case 1:
      // With no motion for this level she finishes the current one and goes back to the calm loop.
      if (t[0] == kNoMotion) {
        if (Ended(r)) BackToIdle(r);
        return;
      }
      Play(r, t[0]);
      w.step = 2;
      break;
    case 2:
      if (Ended(r)) {
        // No blend: the second part takes over directly from the end of the first.
        Play(r, t[1], 0.0f, 0);
        w.step = 3;
      }
      break;
    case 3:
      if (Ended(r)) {
        if (t[2] == kNoMotion) {
          BackToIdle(r);
          return;
        }
        Play(r, t[2]);
        w.step = 8;
      }
      break;
    default:
      if (Ended(r)) BackToIdle(r);
      break;
  }
}

void StateStep(Frame& f) {
  HEROINE_WORK& w = heroine_work;
  tagEvWorkRobot* r = f.robot;
  const tagEVWORK_CAR& car = f.car;
  switch (w.state) {
    case kHeroineIdle:
      // Counts in this state alone, and stops at 0x7FFF so that it cannot wrap to a negative
      // value.
      if (w.idle < 0x7FFF) ++w.idle;
      break;
    case kHeroineContact:
      if (!Ended(r)) break;
      // Contact is checked again only when the motion has ended. If it goes on, the same motion is
      // played once more; if not, the state turns idle without a new motion.
      if (!Contact(car)) w.state = kHeroineIdle;
      else Play(r, int32_t(Player(r).GetMotNum()));
      break;
    case kHeroineDrift:
      if (!Ended(r)) break;
      if (car.kmh > 99 && Drifting(car)) {
        Play(r, int32_t(Player(r).GetMotNum()));
      } else {
        // The row moves on here, once per finished drift, so the repeats within one drift keep the
        // same motion.
        BackToIdle(r);
        const int32_t n = f.rows[kHeroineRowDrift].count;
        w.drift_pos = int8_t(n > 0 ? (w.drift_pos + 1) % n : 0);
      }
      break;
    case kHeroineSpin:
    case kHeroineCrash:
      if (!Ended(r)) break;
      // In heart mode without a roof she loops 0x60055 after a crash in place of the calm loop.
      if (f.heart && !f.roof) {
        Play(r, 0x60055, kRobLoopForever);
        w.state = kHeroineIdle;
      } else {
        BackToIdle(r);
      }
      break;
    case kHeroineHit:
      // Kind 7 alone is carried on from here; after the other kinds a rule has to end this state.
      // If the second crash time is already running, rule c has moved the state on before this
      // step.
      if (FirstCrashTime(car) == 0.0f && CrushKindOf(&car) == 7) {
        // Read without advancing, so the next crash starts from the same position.
        const int8_t at = common_work.crush >= 0 && common_work.crush < 2 ? common_work.crush : 0;
        Play(r, f.rows[kHeroineRowCollision].list[1]);
        CrashVoice(f, at);
        w.state = kHeroineCrash;
      }
      break;
    case kHeroineRequest:
      MultiStep(f);
      break;
    case kHeroineGoal:
      GoalStep(f);
      break;
    case kHeroineOffRoad:
      if (!Ended(r)) break;
      if (!OffRoad(car)) {
        w.state = kHeroineIdle;
      } else if (car.body_kind & 0x4u) {
        // The ground is read again at each repeat, so the motion follows a change of surface while
        // she is still off the road.
        Play(r, f.heart && !f.roof ? 0x22000D : 0x230003);
      } else {
        Play(r, 0x220007);
      }
      break;
    case kHeroineCheckpoint:
      CheckpointStep(f);
      break;
    case kHeroineFidget:
    case kHeroinePass:
    case kHeroinePassed:
      if (Ended(r)) BackToIdle(r);
      break;
    case kHeroineRendition:
      // Leaving the branch road ends the rendition early.
      if (Ended(r) || car.place.road != 1) BackToIdle(r);
      break;
    default:
      break;
  }
}

// The brushing cry (main mode) and the comment lines.
void VoiceStep(Frame& f) {
  tagEvWorkRobot* r = f.robot;
  // All of these must hold: main mode, no voice in its waiting time, a speed exchange and an
  // active crash flag. collied_voice is indexed from 0 to 4.
  if (f.mode == kMainMode && r->voice_wait <= 0 && (Flags(f.car) & kCarSpeedExchanged) &&
      (f.car.crash_flags & kCrushFlagActive)) {
    Cry(collied_voice[std::rand() % 5]);
    r->voice_sel ^= 1;
    r->voice_wait = kBrushVoiceWait;
  }
  // Runs every frame in every mode, whether or not a cry was queued above.
  sp_voice_frame(&f.car);
}

}  // namespace

void RobHeroine_Init(void* work) {
  auto* robot = static_cast<tagEvWorkRobot*>(work);
  Rob_Init(work);
  if (robot->index >= uint32_t(kRobMotionPlayers)) return;
  robSetChara(robot, int8_t(get_load_heroine_chrset()));
  const bool roof = DriverRoofModel(RobCarModel(PlayerCar()));
  int32_t id = 0x25000C;
  if (GetGameMode() == kHeartMode) id = roof ? kCalmLoop : 0x260012;
  heroine_work = HEROINE_WORK{};
  // The first RobHeroine_Ctrl turns this into idle without trying any rule, while the demo's
  // control starts its first motion on it.
  heroine_work.state = kHeroineSetUp;
  RobChangeMotion(robot, uint32_t(id), 0.0f, 0.0f, kRobLoopForever);
  // Called after the motion change so that the hands are set from the new motion.
  SetHandByMotion(robot);
  sp_voice_reset();
}

void RobHeroine_Ctrl(void* work) {
  auto* robot = static_cast<tagEvWorkRobot*>(work);
  if (robot->index >= uint32_t(kRobMotionPlayers)) return;
  HEROINE_WORK& w = heroine_work;
  const tagEVWORK_CAR& car = PlayerCar();
  const int32_t model = RobCarModel(car);
  const bool roof = DriverRoofModel(model);
  const int32_t mode = GetGameMode();
  const bool heart = mode == kHeartMode;
  Frame f{robot, car, model, roof, mode, heart, Rows(heart, roof)};

  // 1. The five objects on the branch road; both branch flags cleared on the course road.
  bool five_now = false;
  // Road 0 ends a visit to the branch, and with it both of its one-time flags.
  if (car.place.road == 0) {
    w.five_objects = 0;
    w.bra_shown = 0;
  } else if (mode == kMainMode && !roof && car.place.road == 1 && !w.five_objects) {
    // Exactly five is needed. five_now is true for this single frame, while five_objects stops the
    // count from being made again until road 0.
    if (CountHitBranchObjects() == 5) {
      w.five_objects = 1;
      five_now = true;
    }
  }
  RobSeatMatrix(robot, car, 1);

  // 2. The rules, first match wins.
  if (w.state == kHeroineSetUp) {
    w.state = kHeroineIdle;
  } else {
    const Rule rule = Rules(f, five_now);
    // Any row other than a rendition or a request start forgets the requests last started, so
    // that the same request made again later starts again.
    if (rule == Rule::kRow) robot->cur_req_mot = robot->cur_multi = -1;
  }

  // 3. Voices; 4. the state's own step.
  VoiceStep(f);
  // Runs after the rules, so a state set this frame takes its first step at once.
  StateStep(f);

  // 5.
  if (!(Player(robot).flag & kRobMotEvaluated)) SetHandByMotion(robot);
  if (robot->voice_wait > 0) --robot->voice_wait;
  // Last, so the motion chosen above is the one the robot's own control works with.
  Rob_Ctrl(work);
}

// ---------------------------------------------------------------------------------------------
// 5. Attract heroine, draw and end
// ---------------------------------------------------------------------------------------------

void RobPasHeroine_Ctrl(void* work) {
  auto* robot = static_cast<tagEvWorkRobot*>(work);
  if (robot->index >= uint32_t(kRobMotionPlayers)) return;
  HEROINE_WORK& w = heroine_work;
  RobSeatMatrix(robot, PlayerCar(), 1);
  // The demo has no rules: it plays 0x6004B once, then 0x6002B, and keeps alternating as each
  // ends.
  if (w.state == kHeroineSetUp) {
    Play(robot, heroine_adv_mot_list[0]);
    w.idle_pos = 1;
    w.state = kHeroineIdle;
  } else if (Ended(robot)) {
    Play(robot, heroine_adv_mot_list[w.idle_pos & 1]);
    w.idle_pos = int8_t((w.idle_pos + 1) & 1);
  }
  if (w.state == kHeroineIdle && w.idle < 0x7FFF) ++w.idle;
  Rob_Ctrl(work);
}

void RobHeroine_Disp(void* work) {
  // Drawn only while the car shows its exterior body.
  const CarCondFlag flags = GetCarCondFlag(&PlayerCar());
  // The body mode is a field inside the condition flags, so it is masked and shifted down before
  // the comparison.
  if (((flags & kCarBodyModeMask) >> kCarBodyModeShift) != 1) return;
  RobDispLit(static_cast<tagEvWorkRobot*>(work));
}

// heroine_work is static and is cleared by RobHeroine_Init, so the robot is all there is to
// release.
void RobHeroine_Dest(void* work) { Rob_Dest(work); }
