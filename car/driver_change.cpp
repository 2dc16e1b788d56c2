// The driver change of a two-driver game: the seat-change animation, the switch of the active
// driver, the cabinet's driver controls and lamp, and the blink of the driver display.
#include <cmath>

#include "cabinet/cabinet.h"
#include "cabinet/io.h"
#include "car/car.h"
#include "car/testing.h"
#include "core/event.h"
#include "core/mode.h"
#include "link/link.h"
#include "race/race.h"
#include "render/particle.h"
#include "sound/sound.h"
#include "sprite/sprani.h"

// A change runs through the record's state: 0 plays the first section, 1 the second and 2 the
// loop, which lasts until counter falls below zero.
tagEvWorkDriverChange evwork_driverchange;

namespace {

// One row of the animation table: the animations of a change to driver 0 and to driver 1, the
// first, second and loop sections' frames, and the sound effect.
struct DriverChangeAnim {
  uint32_t to_driver[2];
  int32_t first[2], second[2], loop[2];
  uint32_t sound;
};
constexpr DriverChangeAnim driverchange_animTbl[] = {
    {{0x440000, 0x440001}, {75, 128}, {129, 173}, {174, 351}, 0x80007}};
constexpr int32_t kAnimRows = int32_t(sizeof driverchange_animTbl / sizeof driverchange_animTbl[0]);
constexpr int32_t kLevels = 6;
constexpr long kPrio = 11;
constexpr int32_t kLoopFrames = 180;
constexpr float kBlinkStep = 32.0f;  // degrees a frame
constexpr int kGameMain = 1, kGameHeart = 2, kGameVersus = 3;

DRIVERCHANGE_LEVEL driverchange_level = 0;
int32_t driverchange_animType = 0;
float driverchange_transparency = 1.0f;
float driverchange_transparency_time = 0.0f;

void (*occasion_hook)(DRIVERCHANGE_LEVEL) = nullptr;

tagEVWORK_CAR& PlayerCar() { return evwork_car[0]; }

// DriverChange_setAnimNo refuses rows outside the table, so the index needs no check here.
const DriverChangeAnim& Anim() { return driverchange_animTbl[driverchange_animType]; }

// The animation toward the driver who takes over.
uint32_t ChangeAnimation() { return Anim().to_driver[PlayerCar().driver == 1 ? 0 : 1]; }

// A negative handle means there is no list; resetting it to -1 lets Ctrl and Dest both call this
// without deleting a list twice.
void DeleteAnimation(tagEvWorkDriverChange* w) {
  if (w->anim >= 0) sprani_delete_list(w->anim);
  w->anim = -1;
}

}  // namespace

void DriverChange_setLevel(DRIVERCHANGE_LEVEL level) {
  if (level >= 0 && level < kLevels) driverchange_level = level;
}
DRIVERCHANGE_LEVEL DriverChange_getLevel() { return driverchange_level; }
void DriverChange_setAnimNo(int32_t row) {
  if (row >= 0 && row < kAnimRows) driverchange_animType = row;
}
int32_t DriverChange_getAnimNo() { return driverchange_animType; }
float DriverChange_getTransparency() { return driverchange_transparency; }

void SetDriverChangeOccasionHookForTest(void (*hook)(DRIVERCHANGE_LEVEL level)) { occasion_hook = hook; }

// The hook runs before the checks and so hears refused requests too. A game must be under way with
// two drivers and no goal reached, and a change that is already open is not restarted.
void EventOpenDriverChange(DRIVERCHANGE_LEVEL level) {
  if (occasion_hook) occasion_hook(level);
  if (GetCurrentMode() != MODE_GAME || !PlayerCar().two_drivers || GetGoalFlag()) return;
  if (CheckEventOpen(EV_DRIVER_CHANGE) != 0) return;
  const game_mode_t game = GetGameMode();
  if (game == kGameHeart) {
    // This mode ignores the set level and answers to 5 alone.
    if (level == 5) EventOpen(EV_DRIVER_CHANGE, 95);
  } else if (game == kGameMain || game == kGameVersus) {
    // The set level is the lowest that passes: with 3 set, the branch observer's 4 opens a change
    // and 2 does not.
    if (level < driverchange_level) return;
    EventOpen(EV_DRIVER_CHANGE, 95);
    if (CommRace_IsDriverChg()) {
      hardacuReqAction(CommRace_GetDriverChgHit(), CommRace_GetDriverChgOthHit());
      ParticleEfc_setHitSpark(CommRace_GetDriverChgEff());
    }
  }
}

void DriverChange_BranchObserver() {
  const tagEVWORK_CAR& car = PlayerCar();
  // This holds on every call past that point, and the open check in EventOpenDriverChange absorbs
  // the repeats.
  if (car.place.road != 0 && car.place.cslen > 120) EventOpenDriverChange(4);
}

void DriverChange_Init(void* work) {
  auto* w = static_cast<tagEvWorkDriverChange*>(work);
  const DriverChangeAnim& a = Anim();
  w->anim = int32_t(sprani_add_list_section(ChangeAnimation(), kPrio, SPRANI_ONCE, a.first[0], a.first[1]));
  w->state = 0;
  w->counter = 0;
  w->blink_pending = 0;
  SetSndQueue(a.sound);
  driverchange_transparency_time = 0.0f;
  driverchange_transparency = 1.0f;
}

void DriverChange_Ctrl(void* work) {
  auto* w = static_cast<tagEvWorkDriverChange*>(work);
  const MainMode mode = GetCurrentMode();
  // Giving up does not end a change in progress, although a new one can open only in MODE_GAME.
  if ((mode != MODE_GAME && mode != MODE_GIVEUP) || GetGoalFlag()) {
    EventClose(EV_DRIVER_CHANGE);
    return;
  }
  tagEVWORK_CAR& car = PlayerCar();
  const DriverChangeAnim& a = Anim();
  // The blink below tests the state at entry, so it starts one call after the switch to state 1.
  const int32_t state = w->state;
  switch (state) {
    case 0:
      // Without a list there is nothing to wait for, and the change goes straight on.
      if (w->anim >= 0 && sprani_get_end_flag(w->anim) != 3) break;
      DeleteAnimation(w);
      // The animation was started toward the other driver: the seats change now.
      if (car.driver == 1) {
        car.driver = 0;
        hardioSetDriverId(0);
      } else {
        car.driver = 1;
        hardioSetDriverId(1);
      }
      // The driver field already names the new driver, so its own index gives the same animation
      // that Init chose from the old one.
      w->anim = int32_t(sprani_add_list_section(Anim().to_driver[car.driver == 1 ? 1 : 0], kPrio, SPRANI_ONCE,
                                                a.second[0], a.second[1]));
      w->state = 1;
      w->blink_pending = 1;
      break;
    case 1:
      if (w->blink_pending) {
        hardioSetDriverBlink(1);
        w->blink_pending = 0;
      }
      if (w->anim >= 0 && sprani_get_end_flag(w->anim) != 3) break;
      {
        // The id has to be read before the list is deleted; without a list it comes from the
        // table.
        const uint32_t id = w->anim >= 0 ? uint32_t(sprani_get_sprani(w->anim)) : a.to_driver[car.driver == 1 ? 1 : 0];
        DeleteAnimation(w);
        w->anim = int32_t(sprani_add_list_LOOP(id, kPrio, a.loop[0], a.loop[1]));
      }
      w->state = 2;
      w->counter = kLoopFrames;
      break;
    default:
      // On a branch road the counter is held at 0, so the display stays up until the first counted
      // frame back on the course takes it to -1 and closes the event. Elsewhere 180 lasts 181
      // calls, and giving up stops the count.
      if (car.place.road != 0 && GetGameMode() != kGameHeart) {
        w->counter = 0;
      } else if (mode != MODE_GIVEUP) {
        --w->counter;
      }
      if (w->counter < 0) EventClose(EV_DRIVER_CHANGE);
      break;
  }
  if (state >= 1) {
    driverchange_transparency_time += kBlinkStep;
    // The cosine is squeezed into 0.000001 to 0.999999, so the value never quite reaches 0 or 1.
    driverchange_transparency =
        std::cos(driverchange_transparency_time * 3.14159265358979f / 180.0f) * 0.499999f + 0.5f;
  }
}

void DriverChange_Disp(void*) {}

void DriverChange_Dest(void* work) {
  auto* w = static_cast<tagEvWorkDriverChange*>(work);
  DeleteAnimation(w);
  hardioSetDriverBlink(0);
  driverchange_transparency = 1.0f;
}
