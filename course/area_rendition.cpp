// Branch renditions: the table of the fourteen shows, the grade-to-show table, the observation of
// the driving on each stage and its grading, the load machine that brings a show's models and
// motions in while the next stage streams, the placement of its objects around the car on the
// branch, and the shows' sound schedules.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "car/car_work.h"
#include "core/event.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/oso.h"
#include "course/testing.h"
#include "link/link.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "render/xmtset.h"
#include "sound/sound.h"
#include "traffic/traffic.h"

namespace {

// Object records: every record but the ball's uses its x; placement fills the rest.
constexpr tagBranchRendObject kUseX{1, 0.0f, 0, {0, 0, 0}, {}};
constexpr tagBranchRendObject kBall{0, 0.0f, 0, {0, 0, 0}, {}};

// Place writes position and placed state into these records and brd_tbl points at them, so they
// cannot be const. OpenObjects clears both for a row without its own table before it opens the
// objects again.
tagBranchRendObject bo_ball_rend_tbl[1] = {kBall};
tagBranchRendObject bo_bird_group_rend_tbl[3] = {kUseX, kUseX, kUseX};
tagBranchRendObject bo_bird_minority_rend_tbl[1] = {kUseX};
tagBranchRendObject bo_figh_rend_tbl[1] = {kUseX};
tagBranchRendObject bo_hang_rend_tbl[3] = {kUseX, kUseX, kUseX};
tagBranchRendObject bo_jetl_rend_tbl[2] = {kUseX, kUseX};
tagBranchRendObject bo_panz_rend_tbl[1] = {kUseX};
tagBranchRendObject bo_pega_rend_tbl[2] = {kUseX, kUseX};
tagBranchRendObject bo_prop_rend_tbl[2] = {kUseX, kUseX};
tagBranchRendObject bo_ship_rend_tbl[1] = {kUseX};
tagBranchRendObject bo_ufoo_rend_tbl[3] = {kUseX, kUseX, kUseX};
tagBranchRendObject bo_waib_rend_tbl[1] = {kUseX};
tagBranchRendObject bo_fram_rend_tbl[1] = {kUseX};
tagBranchRendObject bo_hawk_rend_tbl[3] = {kUseX, kUseX, kUseX};

// Distance per Place call, not per second. It moves an object only when flag 4 is set in its
// record and the car is slower than this along the branch.
constexpr float kApproach = 1.4814814f;

void Play(uint32_t code) { PrjSndRequest(code); }

// True at t = 0 as well, so a repeating sound also starts on the first frame of its show.
bool Every(long t, long n) { return t % n == 0; }

}  // namespace

// The row index is the show's number throughout: br_step_tbl holds it, and load_row and shown_row
// store it. The object array must have at least as many records as the row's count, because
// OpenObjects and Place index it up to that count.
tagBranchRend brd_tbl[kBranchRends] = {
    {310, nullptr, nullptr, 1, 60, kApproach, SndReq_DUMMY, SndOff_DUMMY, bo_ball_rend_tbl},
    {311, nullptr, "oso_dyn_bo_bird_group_bin.gz", 3, 100, kApproach, SndReq_BIRD_G, SndOff_BIRD_G, bo_bird_group_rend_tbl},
    {312, nullptr, "oso_dyn_bo_bird_minority_bin.gz", 1, 100, kApproach, SndReq_BIRD_M, SndOff_DUMMY, bo_bird_minority_rend_tbl},
    {313, nullptr, "oso_dyn_bo_figh_bin.gz", 1, 100, kApproach, SndReq_FIGH, SndOff_DUMMY, bo_figh_rend_tbl},
    {314, nullptr, "oso_dyn_bo_hang_bin.gz", 3, 100, kApproach, SndReq_DUMMY, SndOff_DUMMY, bo_hang_rend_tbl},
    {315, nullptr, "oso_dyn_bo_jetl_bin.gz", 2, 100, kApproach, SndReq_JETL, SndOff_DUMMY, bo_jetl_rend_tbl},
    {316, nullptr, "oso_dyn_bo_panz_bin.gz", 1, 100, kApproach, SndReq_PANZ, SndOff_DUMMY, bo_panz_rend_tbl},
    {317, nullptr, "oso_dyn_bo_pega_bin.gz", 2, 100, kApproach, SndReq_PEGA, SndOff_PEGA, bo_pega_rend_tbl},
    {318, nullptr, "oso_dyn_bo_prop_bin.gz", 2, 100, kApproach, SndReq_PROP, SndOff_DUMMY, bo_prop_rend_tbl},
    {319, nullptr, "oso_dyn_bo_ship_bin.gz", 1, 60, kApproach, SndReq_DUMMY, SndOff_DUMMY, bo_ship_rend_tbl},
    {320, nullptr, "oso_dyn_bo_ufoo_bin.gz", 3, 60, kApproach, SndReq_UFOO, SndOff_UFOO, bo_ufoo_rend_tbl},
    {321, nullptr, "oso_dyn_bo_waib_bin.gz", 1, 100, kApproach, SndReq_WAIB, SndOff_DUMMY, bo_waib_rend_tbl},
    {322, nullptr, "oso_dyn_bo_fram_bin.gz", 1, 100, 0.7407407f, SndReq_FRAM, SndOff_DUMMY, bo_fram_rend_tbl},
    {323, nullptr, "oso_dyn_bo_hawk_bin.gz", 3, 100, kApproach, SndReq_HAWK, SndOff_DUMMY, bo_hawk_rend_tbl},
};

// Columns are grades 0 to 6 and values are rows of brd_tbl. Time attack reads the first row and
// the main race the second, while versus may pick any of the six.
const int32_t br_step_tbl[6][7] = {
    {9, 0, 4, 5, 8, 3, 10}, {2, 1, 13, 12, 11, 7, 6}, {9, 0, 5, 4, 10, 8, 3},
    {1, 5, 13, 11, 4, 10, 12}, {9, 0, 5, 4, 10, 8, 3}, {9, 0, 5, 4, 10, 8, 3},
};

// Turns the observation into a row of brd_tbl, or -1 for no show. The tests run from worst to best
// and the first match wins, so a crash outweighs any later merit. Words are numbered from 1, hence
// the n - 1 in the accessor.
int32_t GetBranchRenditionType() {
  const int32_t* w = GetBranchRenditionObservation();
  auto word = [w](int n) { return w[n - 1]; };
  // A stage never observed (word 9 is 0) drove no share of its curves.
  const float r = word(9) != 0 ? float(word(6)) / float(word(9)) : 0.0f;
  const tagEVWORK_CAR& car = evwork_car[0];
  const int32_t level = GetNowStageLevel(int32_t(car.place.stage));
  switch (GetGameMode()) {
    case 0: {  // time attack
      int32_t g;
      if (word(1) || word(2)) g = 0;
      else if (word(3) || r >= 0.1f) g = 1;
      else if (word(8) == 0) g = 2;
      else if (word(7) <= 259) g = 3;
      else if (word(7) <= 274 || word(8) <= 59 || level == 0) g = 4;
      else {
        const int32_t mine = GetSectorTimeGC(level, 2);
        // Grade 6 needs a sector time below both ghost times; a tie with either one gives 5. Level
        // 0 never gets here, as the test above stops it at 4.
        const bool faster = mine < GetGhostCarSectorTime(level, 2, 0) && mine < GetGhostCarSectorTime(level, 2, 1);
        g = faster ? 6 : 5;
      }
      return br_step_tbl[0][g];
    }
    case 1: {  // main race
      int32_t g;
      if (word(1) || word(2)) g = 0;
      else if (word(3) || r >= 0.1f) g = 1;
      else if (r != 0.0f) g = 2;
      else if (word(4) || word(5)) g = 3;
      else if (word(13) <= 599 || level == 0) g = 4;
      else if (word(7) <= 274) g = 5;
      else g = 6;
      return br_step_tbl[1][g];
    }
    case 3: {  // versus: as the link says, checked before it picks a row
      const int32_t t = CommRace_GetBraRendType(level), k = CommRace_GetBraRendRank(level);
      // Both link values count from 1, so they are checked before 1 is taken off. Type 3 with rank
      // 5 reads br_step_tbl[2][4], which is row 10. Out-of-range values give -1, which StepLoad
      // answers by grading again for a while.
      if (t < 1 || k < 1 || t > 6 || k > 7) return -1;
      return br_step_tbl[t - 1][k - 1];
    }
    default:
      return -1;
  }
}

void SndReq_DUMMY(long) {}
void SndOff_DUMMY() {}

// The schedules get the frame count of the show from Place, which steps by one, so tests for an
// exact frame match once per show. The code sent at frame 400 is the one SndOff_BIRD_G sends when
// the car leaves the branch.
void SndReq_BIRD_G(long t) {
  if (t == 0) Play(0x101008C);
  if (t == 400) Play(0x201008D);
}
void SndReq_BIRD_M(long t) {
  if (Every(t, 25)) Play(0x1008E);
}
void SndReq_FIGH(long t) {
  if (t == 0) Play(0x10089);
}
void SndReq_JETL(long t) {
  if (t == 0) Play(0x1008F);
}
// The two periods overlap: the first sound plays at 0, 80, 160 and 240, the second at 0 and 140,
// and nothing plays from 272 on.
void SndReq_PANZ(long t) {
  if (t >= 272) return;
  if (Every(t, 80)) Play(0x10081);
  if (Every(t, 140)) Play(0x10082);
}
void SndReq_PEGA(long t) {
  // Frame 0 sends two requests, this one and the repeating one below. The repeating sound falls on
  // 0, 200, 320 and 400, and frame 600 sends the same code as SndOff_PEGA.
  if (t == 0) Play(0x1010085);
  if (t < 600 && (Every(t, 200) || Every(t, 320))) Play(0x10087);
  if (t == 600) Play(0x2010086);
}
void SndReq_PROP(long t) {
  if (t == 0) Play(0x10084);
}
void SndReq_UFOO(long t) {
  if (t == 0) Play(0x101007E);
  if (t == 200 || t == 300) Play(0x10080);
}
void SndReq_WAIB(long t) {
  if (t >= 300) return;
  if (Every(t, 100)) Play(0x10081);
  if (Every(t, 160)) Play(0x10088);
}
void SndReq_FRAM(long t) {
  if (t == 0) Play(0x10083);
}
// Plays the first sound at 0, 100, 200 and 300 and the second at 0, 160 and 320.
void SndReq_HAWK(long t) {
  if (t >= 340) return;
  if (Every(t, 100)) Play(0x1008A);
  if (Every(t, 160)) Play(0x1008B);
}
void SndOff_BIRD_G() { Play(0x201008D); }
void SndOff_PEGA() { Play(0x2010086); }
void SndOff_UFOO() { Play(0x201007F); }

// ---------------------------------------------------------------------------------------------
// Observation, the load machine and placement
// ---------------------------------------------------------------------------------------------

namespace {

// Load states run kGrade, kRequest, kLoading, kWaitAppear and back to kIdle. In kIdle the shown
// objects are moved and the next branch entry is watched for. GetBranchRenditionLoadState hands
// these numbers to callers, so changing one changes what they see.
constexpr int32_t kIdle = 18;
constexpr int32_t kGrade = 1;
constexpr int32_t kRequest = 2;
constexpr int32_t kLoading = 14;
constexpr int32_t kWaitAppear = 15;
constexpr int32_t kModelSetNone = -1;
constexpr float kLowZ = -690.0f;

struct RendState {
  int32_t load_bro_flag = kIdle;
  int32_t area_bra_rend_type = -1;  // chosen row, -1 none
  int32_t load_row = -1;            // the row being loaded
  int32_t shown_row = -1;           // the row whose objects are out
  // Frames of the current show, counted by Place and passed to the row's sound schedule. It is
  // zeroed when a load is requested and when a show is removed.
  long timer = 0;
  _D3DVECTOR3 car_local{0, 0, 0};  // the car in the branch's frame, kept between frames
};

RendState r;

tagEVWORK_CAR& Player() { return evwork_car[0]; }
bool OnBranch(const OnRoadPlace& p) { return p.road != 0; }
// The level at which entering a branch no longer starts a show, and from which the versus status
// bits are no longer raised.
int32_t LastLevel() { return CheckRenVer() ? 14 : 4; }
int32_t Level(const tagEVWORK_CAR& car) { return GetNowStageLevel(int32_t(car.place.stage)); }
bool InGame() { return GetCurrentMode() == MODE_GAME; }
bool ValidRow(int32_t row) { return row >= 0 && row < kBranchRends; }

// The body's ground kinds: bit 1 on the course, bits 2, 3, 4 and 7 the kinds that stop the car
// (verges, sand, gravel and the like).
constexpr uint32_t kStopKinds = 0x9Cu;
bool StopKinds(const tagEVWORK_CAR& car) { return (car.body_kind & kStopKinds) != 0; }
// Tyre kinds that mark a curve slide, and the wall kinds that spoil one.
constexpr uint32_t kSlideTyreKinds = 1u << 8 | 1u << 9 | 1u << 11 | 1u << 12 | 1u << 13 | 1u << 25;
// Covers bits 2 to 6, 14, 16 to 19 and 24 of wall_contact. Any one of them keeps a frame from
// counting as a curve slide in word 8.
constexpr uint32_t kSpoilingWalls = 0x7Cu | 1u << 14 | 0xFu << 16 | 1u << 24;
constexpr uint32_t kCrashActive = 1u << 0;
constexpr uint8_t kContactCar = 1u << 0, kContactWall = 1u << 1, kImpact = 1u << 3, kHardImpact = 1u << 6;

bool InCurve(const tagEVWORK_CAR& car) { return std::fabs(car.othcar_ctrl.curve_r) < 400.0f; }
// Both slip limits are inclusive, and the sign is dropped so slides to either side count.
// ObserveBranchRendition uses this to excuse a sliding car from the off-line count in word 6.
bool SlidingAtSpeed(const tagEVWORK_CAR& car) {
  const int32_t a = std::abs(int32_t(car.rear_slip));
  return car.kmh >= 100 && a >= 6145 && a <= 16383;
}

// The model-info entry of object k of a row: its own model when the table has it, else the row's
// first object.
uint32_t ObjectInfo(int32_t row, int32_t k) {
  // A model id is the set in the upper 16 bits and the object in the lower. Set 311 with object 2
  // looks for 0x01370002 through the whole table, then for 0x01370000. If neither is there the
  // result is entry 0.
  const uint32_t set = uint32_t(brd_tbl[row].model_set);
  for (uint32_t want : {set << 16 | uint32_t(k), set << 16})
    for (int32_t i = 0; i < kOsoInfos; ++i)
      if (oso_obj_info_tbl[i].model == want) return uint32_t(i);
  return 0;
}

// Closes the shown rendition's objects and frees its slot and models.
void RemoveShown(bool sound_off) {
  if (!ValidRow(r.shown_row)) return;
  const tagBranchRend& row = brd_tbl[r.shown_row];
  // The objects' events are closed before the motions, table and models they draw on are freed.
  // Clearing shown_row at the end makes a second call do nothing.
  EventCloseSerialEv(kOsoRendFirst, row.count);
  FreeOsoDynamics(OSO_LOAD_REND);
  FreeOsoTable(OSO_LOAD_REND);
  FreeObjectData(row.model_set);
  // The stop sound is sent when the car leaves the branch, but not when StepLoad clears the slot
  // for a new show.
  if (sound_off && InGame() && row.sound_off) row.sound_off();
  r.shown_row = -1;
  r.timer = 0;
}

// Opens the objects of a loaded row. A row with its own table leaves the opening to EventOpenOso;
// otherwise a record is built here for each object, up to the number of event slots.
void OpenObjects(int32_t row_index) {
  tagBranchRend& row = brd_tbl[row_index];
  if (row.table) {
    EventOpenOso(OSO_LOAD_REND);
    return;
  }
  // The load type is global state, so it is switched to the rendition slot for the opening and put
  // back afterwards.
  const int32_t old = SetHamLoadOsoType(OSO_LOAD_REND);
  for (int32_t k = 0; k < row.count && k < kOsoRendCount; ++k) {
    tagBranchRendObject& o = row.objects[k];
    // Clearing placed makes Place start the object from the car's position again instead of from
    // where the last show left it.
    o.placed = 0;
    o.pos[0] = o.pos[1] = o.pos[2] = 0.0f;
    // Object k plays motion k of the row's dynamics file.
    tgaOsoTable rec{};
    rec.info = ObjectInfo(row_index, k);
    rec.work_kind = 2;
    rec.param = uint32_t(k);
    EventOpenOsoRend(kOsoRendFirst + k, 76, &rec);
  }
  SetHamLoadOsoType(old);
}

// The shown objects follow the car along the branch, in the frame of its fork.
void Place() {
  if (!ValidRow(r.shown_row)) return;
  tagEVWORK_CAR& car = Player();
  const int32_t fork = GetBranchRecord(Level(car));
  if (fork != 0 && fork != 1) return;
  // The shows are laid out for fork 0. Fork 1 mirrors them across x, which also turns the approach
  // direction round.
  const float mirror = fork == 1 ? -1.0f : 1.0f;
  tagBranchRend& row = brd_tbl[r.shown_row];
  const _D3DMATRIX* branch = GetBranchDispMatrix();
  const _D3DVECTOR3 pos{car.pos[0], car.pos[1], car.pos[2]};
  const _D3DVECTOR3 move{car.move[0], car.move[1], car.move[2]};
  _D3DVECTOR3 vel;
  mxPushLoadMatrix(branch);
  // With the branch matrix on the stack, the inverse calls bring the car's world position and its
  // per-frame movement into the branch's frame, where x is the axis the objects travel along.
  mxCalcInvertPoint(&r.car_local, &pos);
  mxCalcInvertVector(&vel, &move);
  mxPopMatrix();
  for (int32_t k = 0; k < row.count && k < kOsoRendCount; ++k) {
    const int32_t event = kOsoRendFirst + k;
    // An object whose event or work is not ready is skipped with placed still 0, so it takes the
    // car's position on the frame it becomes ready, not on the frame it was opened.
    if (CheckEventOpen(event) != 2 || oso_rend_tbl[k].state != 2) continue;
    if (GetEventWorkSize(event) < sizeof(tagOsoDynamicsWork)) continue;
    auto* w = static_cast<tagOsoDynamicsWork*>(GetEventWork(event));
    if (!w) continue;
    tagBranchRendObject& o = row.objects[k];
    if (o.placed) {
      const bool approach = (o.flags & 4u) && std::fabs(row.speed) > std::fabs(vel.x);
      // Normally the object gains the car's own x movement and so keeps pace with it. With flag 4
      // and a slower car it moves by the row's speed: for 1.4814814 that is -1.4814814 per frame
      // on fork 0 and +1.4814814 on fork 1.
      o.pos[0] += approach ? -(row.speed * mirror) : vel.x;
    } else {
      o.pos[0] = r.car_local.x;
      o.pos[1] = r.car_local.y;
      o.pos[2] = r.car_local.z;
    }
    mxPushLoadMatrix(branch);
    // Only x can come from the stored position; y stays at the branch's height. Without flag 1, as
    // for the ball, the object sits at the branch's x origin, and flag 2 drops z to kLowZ.
    mxTranslate((o.flags & 1u) ? o.pos[0] : 0.0f, 0.0f, (o.flags & 2u) ? kLowZ : 0.0f);
    mxScale(mirror, 1.0f, 1.0f);
    mxGetMatrix(&w->base);
    mxPopMatrix();
    w->own_base = 1;
    // A negative x scale reverses triangle winding, and draw_flag is raised in just that case.
    w->draw_flag = mirror < 0.0f ? 1u : 0u;
    w->loop = (o.flags >> 3) & 1u;
    if (!o.placed) {
      // Applied once, on the first placement, to shift the motion's clock by the record's start
      // value.
      w->time -= o.start;
      o.placed = 1;
    }
  }
  // Called before the increment so that the schedule sees frame 0, on which many of the sounds
  // start. The count goes on outside game mode, though no sound is requested there.
  if (InGame() && row.sound) row.sound(r.timer);
  ++r.timer;
}

}  // namespace

void InitBranchRendition() { r = RendState{}; }

int32_t GetBranchRenditionLoadState() { return r.load_bro_flag; }

// Tallies the driving into 13 words, mostly as counts of frames. On a branch it returns before the
// tallies, so driving there does not alter the result of the stage just driven.
void ObserveBranchRendition() {
  tagEVWORK_CAR& car = Player();
  int32_t* w = GetBranchRenditionObservation();
  auto word = [w](int n) -> int32_t& { return w[n - 1]; };
  const bool sliding = SlidingAtSpeed(car);
  if (GetStageClearFlag()) {
    for (int n = 1; n <= 13; ++n) word(n) = 0;
    // Word 7 keeps the lowest meter speed, so it restarts high for the first lower reading to
    // replace it.
    word(7) = 1000;
  }
  const int32_t level = Level(car);
  if (InGame() && !(car.flags & 8u)) {
    uint8_t& stat = car.path_counters[0];
    // A linked machine that is not the race owner takes the status byte from the link and keeps
    // the previous one in the next counter. Otherwise, in versus, the bits are only ever added
    // here: 1 for crashes, 2 for stopping ground or contact.
    if (CommRace_GetTotalRaceBoard() >= 2 && !IsRaceOwner()) {
      car.path_counters[1] = stat;
      stat = uint8_t(CommRace_GetBraRendStat(car.node));
    } else if (GetGameMode() == 3 && level < LastLevel()) {
      if (word(1) || word(2)) stat |= 1u;
      if (StopKinds(car) || word(3) || word(4)) stat |= 2u;
    }
  }
  if (OnBranch(car.place)) return;
  const bool curve = InCurve(car);
  const bool forward = car.place.cslen > car.old_place.cslen;
  const int32_t count = GetMaxCsLenByTbl(TAG_stage_name(car.place.stage), 0);
  // On the first 160 of level 0, neither the lowest speed nor the curve counts are updated, so a
  // slow start does not pull word 7 down.
  if (level == 0 && car.place.cslen < 160) {
    word(9) = count - 160;
  } else {
    word(9) = count;
    const int32_t meter = int32_t(car.meter_kmh);
    if (meter < word(7)) word(7) = meter;
    if (curve && forward) {
      ++word(10);
      if (!sliding && StopKinds(car)) ++word(6);
    }
  }
  word(11) = car.place.cslen - car.old_place.cslen;
  const bool impact = (car.coli_flags & kImpact) != 0;
  if (impact || (car.crash_flags & kCrashActive)) {
    // The crash type is the five bits above the lowest two: flags of 9 mean active with type 2,
    // which adds to word 2. This repeats while the crash lasts, so the words count frames; the
    // grading just asks whether they are nonzero.
    switch ((car.crash_flags >> 2) & 0x1F) {
      case 1: ++word(1); break;
      case 2: case 5: case 6: case 12: case 13: ++word(2); break;
      default: break;
    }
  }
  if (car.coli_flags & kContactWall) ++word(3);
  if (car.coli_flags & kContactCar) ++word(4);
  if (car.coli_flags & kHardImpact) ++word(5);
  if (curve && !impact) {
    bool tyres = false;
    for (uint32_t k : car.wheel_kind) tyres = tyres || (k & kSlideTyreKinds);
    const float r_c = car.othcar_ctrl.curve_r;
    // A slide counts when the slip angle and the curve radius have the same sign. A zero on either
    // side does not count.
    const bool same_side = (car.slip_angle > 0 && r_c > 0.0f) || (car.slip_angle < 0 && r_c < 0.0f);
    if (tyres && !(car.wall_contact & kSpoilingWalls) && same_side) ++word(8);
  }
  if (car.slipstream > 0.18f && std::abs(int32_t(car.slip_yaw)) <= 1499) ++word(13);
}

namespace {

// The load steps: grading, freeing and requesting, loading. True while it waits on a load.
bool StepLoad(const tagEVWORK_CAR& car) {
  switch (r.load_bro_flag) {
    case kGrade:
      // The entry frame has normally graded already. A result of -1 is tried again on later calls
      // until the car reaches 60 on the branch, which gives versus values from the link time to
      // become valid; then the show is given up.
      if (r.area_bra_rend_type == -1) r.area_bra_rend_type = GetBranchRenditionType();
      if (!ValidRow(r.area_bra_rend_type)) {
        r.area_bra_rend_type = -1;
        if (car.place.cslen < 60) return false;
        r.load_bro_flag = kIdle;
        return false;
      }
      r.load_bro_flag = kRequest;
      r.timer = 0;
      r.load_row = r.area_bra_rend_type;
      [[fallthrough]];
    case kRequest: {
      const int32_t stage = GetStageLoadState();
      // Waits for the stage's own load to be within these states. Nothing has been freed or
      // requested yet, so repeated calls are harmless.
      if (stage < 7 || stage > 17) return false;
      // The old show must go first, because the new one loads into the same OSO_LOAD_REND slot.
      RemoveShown(false);
      LoadXmtsetObjectRequestOpen(brd_tbl[r.load_row].model_set, HMM_BR);
      InitLoadOsoTable(OSO_LOAD_REND);
      InitLoadOsoDynamics(OSO_LOAD_REND);
      r.load_bro_flag = kLoading;
      return false;
    }
    case kLoading: {
      // Models, table and motions are polled in that order, and a pending one ends the call. The
      // next call starts again from the top, so the objects cannot be opened before all three are
      // done.
      if (!LoadXmtsetObjectRequestIsDoneAll()) return true;
      const tagBranchRend& row = brd_tbl[r.load_row];
      if (LoadOsoTable(row.table, OSO_LOAD_REND)) return true;
      if (LoadOsoDynamics(row.dynamics, OSO_LOAD_REND)) return true;
      r.load_bro_flag = kWaitAppear;
      return false;
    }
    default:
      return false;
  }
}

}  // namespace

// Per-frame entry. Observation comes first so that a grade taken on this frame reads up-to-date
// words. Mode 2 has no renditions and skips everything.
void LoadBranchRenditionObject() {
  if (GetGameMode() == 2) return;
  ObserveBranchRendition();
  const tagEVWORK_CAR& car = Player();
  const bool now = OnBranch(car.place), before = OnBranch(car.old_place);
  switch (r.load_bro_flag) {
    case kGrade:
    case kRequest:
    case kLoading:
      StepLoad(car);
      return;
    case kWaitAppear:
      // The show opens strictly past the row's distance: a row with 60 opens from 61 on.
      if (car.place.cslen <= brd_tbl[r.load_row].appear) return;
      OpenObjects(r.load_row);
      r.shown_row = r.load_row;
      r.load_bro_flag = kIdle;
      return;
    default:
      // Entry is the frame on which the car is on a branch and was not on the frame before, so a
      // show is graded once per branch.
      if (now && !before && Level(car) < LastLevel()) {
        r.area_bra_rend_type = GetBranchRenditionType();
        r.load_bro_flag = kGrade;
      } else if (!now && before && ValidRow(r.shown_row)) {
        RemoveShown(true);
        r.area_bra_rend_type = 0;
      }
      Place();
      return;
  }
}

// Advances the same state as LoadBranchRenditionObject but without observing or placing. Returns 1
// while a requested load is pending, so a caller can wait on it.
int32_t StepBranchRenditionLoad() {
  if (GetGameMode() == 2) return 0;
  return StepLoad(Player()) ? 1 : 0;
}

// Idle alone is not enough, since a failed grade also ends there; the type check tells the two
// apart. Needing both places on the branch leaves out the frames of entry and exit.
int32_t AreaIsBranchRenditionPlaying() {
  const tagEVWORK_CAR& car = Player();
  return OnBranch(car.place) && OnBranch(car.old_place) && r.load_bro_flag == kIdle && r.area_bra_rend_type != -1;
}

int32_t AreaGetBranchRenditionType() { return AreaIsBranchRenditionPlaying() ? r.area_bra_rend_type : -1; }

// Sets the reported type without loading or opening anything. The next branch entry graded by
// LoadBranchRenditionObject overwrites it.
void SetAreaBranchRenditionForTest(int32_t type) {
  r.area_bra_rend_type = type;
  r.load_bro_flag = kIdle;
}
