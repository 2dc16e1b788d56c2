// Branch renditions: the table of the fourteen shows, the grade-to-show table, the grading of the
// stage just driven and the shows' sound schedules.
#include <cstdint>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "sound/sound.h"
#include "traffic/traffic.h"

namespace {

// Object records: every record but the ball's uses its x; placement fills the rest.
constexpr tagBranchRendObject kUseX{1, 0.0f, 0, {0, 0, 0}, {}};
constexpr tagBranchRendObject kBall{0, 0.0f, 0, {0, 0, 0}, {}};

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

constexpr float kApproach = 1.4814814f;

void Play(uint32_t code) { PrjSndRequest(code); }

bool Every(long t, long n) { return t % n == 0; }

}  // namespace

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

const int32_t br_step_tbl[6][7] = {
    {9, 0, 4, 5, 8, 3, 10}, {2, 1, 13, 12, 11, 7, 6}, {9, 0, 5, 4, 10, 8, 3},
    {1, 5, 13, 11, 4, 10, 12}, {9, 0, 5, 4, 10, 8, 3}, {9, 0, 5, 4, 10, 8, 3},
};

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
        const bool faster = mine < GetGhostCarSectorTime(level, 0, 2) && mine < GetGhostCarSectorTime(level, 1, 2);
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
      if (t < 1 || k < 1 || t > 6 || k > 7) return -1;
      return br_step_tbl[t - 1][k - 1];
    }
    default:
      return -1;
  }
}

void SndReq_DUMMY(long) {}
void SndOff_DUMMY() {}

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
void SndReq_PANZ(long t) {
  if (t >= 272) return;
  if (Every(t, 80)) Play(0x10081);
  if (Every(t, 140)) Play(0x10082);
}
void SndReq_PEGA(long t) {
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
void SndReq_HAWK(long t) {
  if (t >= 340) return;
  if (Every(t, 100)) Play(0x1008A);
  if (Every(t, 160)) Play(0x1008B);
}
void SndOff_BIRD_G() { Play(0x201008D); }
void SndOff_PEGA() { Play(0x2010086); }
void SndOff_UFOO() { Play(0x201007F); }
