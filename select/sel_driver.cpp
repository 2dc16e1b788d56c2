// The steps of a twin cabinet that settle who drives: the main driver (which seat drives, the
// logical inputs switched to its side), the driver count (one driver or two sharing the car, which
// may cost the second driver's credit) and its confirmation, on the screen or through the entry
// tower's signal.
//
// Sections:
//   1. shared helpers: the seat lamps and the two-choice screens
//   2. main driver
//   3. driver count
//   4. confirmation
#include <cstdio>

#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/credit.h"
#include "cabinet/io.h"
#include "core/mode.h"
#include "select/sel_car.h"
#include "select/sel_common.h"
#include "sound/sound.h"
#include "sprite/sprani.h"

// ---------------------------------------------------------------------------------------------
// 1. Shared helpers
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t Ani(uint32_t set, uint32_t n) { return set * 65536u + n; }

constexpr uint32_t kSoundMove = 0x10004;
constexpr uint32_t kSoundDecide = 0x10034;
constexpr int32_t kStepPrio = 4;

evwork_sel_t* Work(void* w) { return static_cast<evwork_sel_t*>(w); }
bool Versus() { return GetGameMode() == 3; }

// The seat lamp of the seat that is not the main driver's.
uint32_t OtherSeatLamp(const evwork_sel_t* work) { return work->main_driver == 1 ? LAMP_SEAT0 : LAMP_SEAT1; }

// The step after the driver count: the course-set vote in a versus race, else the car.
void HandOverToCarChoice(evwork_sel_t* work) { sel_HandOverSearch(work, Versus() ? SEL_CONTINENTAL : SEL_CAR); }

// The driver-count and on-screen confirmation steps share one layout of sections from a base b:
// b title, b + 1 and b + 2 the choices' intros, b + 3 and b + 4 their idle loops, b + 5 the move
// between them, b + 6 and b + 7 the decisions, b + 8 the closing. Their step area: [0] intro
// played, [1] choice, [2] what plays on the step's handle.
enum Playing : uint8_t { kTitle = 0, kIntro, kIdle, kMove, kDecision, kClosing, kBack };

uint8_t& IntroDone(evwork_sel_t* w) { return w->step_area[0]; }
uint8_t& Choice(evwork_sel_t* w) { return w->step_area[1]; }
uint8_t& Plays(evwork_sel_t* w) { return w->step_area[2]; }

void SetPlaying(evwork_sel_t* w, int32_t role, int32_t row, int32_t type, Playing what) {
  sel_PlaySection(role, row, kStepPrio, type);
  Plays(w) = what;
}

// Input waits while the title or a move plays.
bool Busy(evwork_sel_t* w, int32_t role) { return (Plays(w) == kTitle || Plays(w) == kMove) && !sel_Ended(role); }

// Once the title, the intro or a move has ended: the choice's intro the first time, afterwards its
// idle loop, which lets input in.
void TwoChoiceAnimate(evwork_sel_t* w, int32_t role, int32_t base) {
  if (Plays(w) != kTitle && Plays(w) != kIntro && Plays(w) != kMove) return;
  if (!sel_Ended(role)) return;
  const int32_t choice = Choice(w) ? 1 : 0;
  if (!IntroDone(w)) {
    SetPlaying(w, role, base + 1 + choice, SPRANI_ONCE, kIntro);
    IntroDone(w) = 1;
  } else {
    SetPlaying(w, role, base + 3 + choice, SPRANI_LOOP, kIdle);
    first_sel = 0;
  }
}

void TwoChoiceMove(evwork_sel_t* w, int32_t role, int32_t base, int32_t to) {
  w->prev_cursor = w->cursor;
  w->cursor = int8_t(to);
  Choice(w) = uint8_t(to);
  w->cursor_moved = 1;
  if (to == 1) {
    SetPlaying(w, role, base + 5, SPRANI_ONCE, kMove);
    sel_SetRate(role, 3.0f);
  } else {
    sel_PlaySectionBackwards(role, base + 5, kStepPrio, -3.0f);
    Plays(w) = kMove;
  }
  SetSndQueue(kSoundMove);
}

void TwoChoiceDecide(evwork_sel_t* w, int32_t role, int32_t base) {
  SetPlaying(w, role, base + 6 + (Choice(w) ? 1 : 0), SPRANI_ONCE, kDecision);
  w->timer = 0;
  w->flags |= kSelDecided;
  SetSndQueue(kSoundDecide);
}

// A steering step or a shift lever's new press: -1, 0 or 1.
int32_t TwoChoiceInput() {
  const int32_t r = handleInputScan(8, 1);
  return r != 0 ? r : sel_LeverEdge();
}

void InitTwoChoice(evwork_sel_t* w, int32_t choice) {
  sel_input_count = 0;
  w->flags &= uint8_t(~kSelFlagsStep);
  Choice(w) = uint8_t(choice);
  w->cursor = w->prev_cursor = int8_t(choice);
  sel_arrow_flag = 3;
  IntroDone(w) = 0;
  Plays(w) = kTitle;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Main driver (step_area: [0] intro played, [1] choice 0 seat 0 / 1 seat 1)
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kMainIdle = 149, kMainSeat0 = 150, kMainSeat1 = 151;

void MainDriverDecide(evwork_sel_t* work) {
  const int32_t choice = Choice(work) ? 1 : 0;
  work->main_driver = int8_t(choice);
  hardioSetDriverId(choice);
  CabinetLampBlink(choice ? LAMP_SEAT1 : LAMP_SEAT0, 0);
  sel_PlaySection(SEL_ANI_MAINDRIVER_TITLE, choice ? kMainSeat1 : kMainSeat0, kStepPrio, SPRANI_ONCE);
  work->timer = 0;
  work->flags |= kSelDecided;
  SetSndQueue(kSoundDecide);
  sel_EndGuide();
}

}  // namespace

void Sel_MainDriver_Init(void* w) {
  evwork_sel_t* work = Work(w);
  work->flags &= uint8_t(~kSelFlagsStep);
  sel_input_count = 0;
  Choice(work) = 0;
  work->cursor = work->prev_cursor = 0;
  work->timer = kSelLimitShort;
  work->post_wait = 60;
  sel_arrow_flag = 3;
  IntroDone(work) = 0;
}

void Sel_MainDriver_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  const bool decided = (work->flags & kSelDecided) != 0;
  if (!decided && first_sel && sel_Ended(SEL_ANI_MAINDRIVER_TITLE)) {
    sel_PlaySection(SEL_ANI_MAINDRIVER_TITLE, kMainIdle, kStepPrio, SPRANI_LOOP);
    first_sel = 0;
  }
  if (first_sel) return;

  if (decided) {
    if (!(work->flags & kSelHandOver) && sel_Ended(SEL_ANI_MAINDRIVER_TITLE)) sel_HandOverSearch(work, SEL_DRIVERNUM);
    return;
  }

  work->cursor_moved = 0;
  const int32_t pressed = VolumeSwitch(1) ? 0 : VolumeSwitch(5) ? 1 : -1;
  if (pressed >= 0) {
    work->prev_cursor = work->cursor;
    work->cursor = int8_t(pressed);
    Choice(work) = uint8_t(pressed);
    work->cursor_moved = 1;
    work->flags |= kSelTimeOut;  // decides at once
  }
  sel_CalcGuide();
  sel_TimeLimit(work);
  // Until a seat is chosen the hidden shortcut command may end the step.
  if (!(work->flags & kSelTimeOut)) {
    _Sel_checkShortcut(work);
    return;
  }
  MainDriverDecide(work);
}

void Sel_MainDriver_Disp(void* w) { draw_selector_world(Work(w)); }
void Sel_MainDriver_Dest(void*) {}

// ---------------------------------------------------------------------------------------------
// 3. Driver count (step_area: [0] intro played, [1] choice 0 one driver / 1 two, [2] playing)
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kDriverNumBase = 152;
constexpr int32_t kMaskedOffset = 9;

// A second driver is not allowed: the driver-change setting 1, the operation mode off and the
// second driver's credit not in.
bool SecondDriverMasked() {
  return asgGetDriverChangeMode() == 1 && asgGetOperationMode() == 0 && getCreditStatus(CREDIT_SEQ_BUY2) != 2;
}

int32_t DriverNumBase() { return kDriverNumBase + (maskIndex > 0 ? kMaskedOffset : 0); }
bool TowerType() { return asgGetOperationType() == 1; }

}  // namespace

void pre_DriverNum_Init(evwork_sel_t* work) {
  maskIndex = SecondDriverMasked() ? kMaskedOffset : 0;
  const int32_t base = DriverNumBase();
  if (work && (work->driver_count == 0 || work->driver_count == 1)) {
    // Back from the confirmation: the chosen count's idle loop at once.
    sel_PlaySection(SEL_ANI_DRIVERNUM0, base + 3 + work->driver_count, kStepPrio, SPRANI_LOOP);
    first_sel = 0;
    return;
  }
  sel_PlaySection(SEL_ANI_DRIVERNUM0, base, kStepPrio, SPRANI_ONCE);
  SetSndQueue(kSelEntrySound);
  sel_RestartGuide(0);
  first_sel = 1;
}

void Sel_DriverNum_Init(void* w) {
  evwork_sel_t* work = Work(w);
  const bool back = work->driver_count == 0 || work->driver_count == 1;
  InitTwoChoice(work, back ? work->driver_count : handle_volume() > 0 ? 1 : 0);
  if (!TowerType()) {
    work->timer = kSelLimitLong;
    work->post_wait = 60;
  }
  // Back from the confirmation the set-up has put the idle loop on already.
  if (back) {
    IntroDone(work) = 1;
    Plays(work) = kIdle;
  }
}

void Sel_DriverNum_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  const bool decided = (work->flags & kSelDecided) != 0;
  if (!decided && !Busy(work, SEL_ANI_DRIVERNUM0)) {
    if (maskIndex > 0 && !SecondDriverMasked()) {
      maskIndex = 0;
      sel_DeleteHandle(SEL_ANI_DRIVERNUM0);
      sprani_idx_list[SEL_ANI_DRIVERNUM0] = int32_t(sprani_add_list_LOOP(Ani(69, 9), kStepPrio, 99, 118));
      Plays(work) = kIdle;
      IntroDone(work) = 1;
      first_sel = 0;
    }
    TwoChoiceAnimate(work, SEL_ANI_DRIVERNUM0, DriverNumBase());
  }
  calc_anim_background();
  if (first_sel) return;

  const int32_t base = DriverNumBase();
  if (decided) {
    if (work->flags & kSelHandOver) return;
    if (!sel_Ended(SEL_ANI_DRIVERNUM0)) return;
    if (asgGetOperationType() != 0) {
      sel_HandOverSearch(work, SEL_DRIVERNUMCONFIRM);
      return;
    }
    CabinetLampOff(OtherSeatLamp(work));
    constexpr uint8_t kBoth = kSelTimeOut | kSelDecided;
    if ((work->flags & kBoth) != kBoth) {
      work->flags |= kBoth;
      SetPlaying(work, SEL_ANI_DRIVERNUM0, base + 8, SPRANI_ONCE, kClosing);
      sel_EndGuide();
      return;
    }
    if (asgGetDriverChangeMode() == 1 && work->driver_count == 1) CheckSpendCredit(CREDIT_SEQ_BUY2);
    HandOverToCarChoice(work);
    return;
  }

  const int32_t r = Busy(work, SEL_ANI_DRIVERNUM0) ? 0 : TwoChoiceInput();
  sel_CalcGuide();
  if (!TowerType()) sel_TimeLimit(work);
  if (sel_DecisionAsked(work)) {
    const int32_t choice = Choice(work) ? 1 : 0;
    work->driver_count = int8_t(choice);
    TwoChoiceDecide(work, SEL_ANI_DRIVERNUM0, base);
    Tmp_inc_play_num(choice);
    return;
  }
  work->cursor_moved = 0;
  const int32_t choice = Choice(work) ? 1 : 0;
  if (r == -1 && choice == 1) {
    TwoChoiceMove(work, SEL_ANI_DRIVERNUM0, base, 0);
    CabinetLampOff(OtherSeatLamp(work));
  } else if (r == 1 && choice == 0 && maskIndex <= 0) {
    TwoChoiceMove(work, SEL_ANI_DRIVERNUM0, base, 1);
    CabinetLampBlink(LAMP_SEAT0 | LAMP_SEAT1, 0);
  }
}

void Sel_DriverNum_Disp(void* w) {
  evwork_sel_t* work = Work(w);
  draw_selector_world(work);
  if (!(work->flags & kSelDecided)) disp_driver_num_credit();
}
void Sel_DriverNum_Dest(void*) {}

// ---------------------------------------------------------------------------------------------
// 4. Confirmation (step_area: [0] intro played, [1] choice 0 back / 1 go on, [2] playing)
// ---------------------------------------------------------------------------------------------

namespace {

int32_t ConfirmScreenBase(const evwork_sel_t* w) { return w->driver_count ? 179 : 170; }
int32_t ConfirmTowerBase(const evwork_sel_t* w) { return w->driver_count ? 191 : 188; }

// After the decision: go on to the car choice, or back to the driver count.
void ConfirmLeave(evwork_sel_t* work) {
  if (Choice(work)) HandOverToCarChoice(work);
  else sel_HandOverSearch(work, SEL_DRIVERNUM);
}

void BackToDriverNum(evwork_sel_t* work, int32_t title) {
  sel_PlaySectionBackwards(SEL_ANI_CONFIRM_TITLE, title, kStepPrio, -1.0f);
  Plays(work) = kBack;
}

}  // namespace

void Sel_DriverNumConfirm2_Ctrl(evwork_sel_t* work) {
  const int32_t base = ConfirmScreenBase(work);
  const bool decided = (work->flags & kSelDecided) != 0;
  if (!decided) TwoChoiceAnimate(work, SEL_ANI_CONFIRM_TITLE, base);
  if (first_sel) return;

  if (decided) {
    if (work->flags & kSelHandOver) return;
    if (!sel_Ended(SEL_ANI_CONFIRM_TITLE)) return;
    if (Plays(work) == kDecision) {
      if (Choice(work)) {
        CabinetLampOff(OtherSeatLamp(work));
        SetPlaying(work, SEL_ANI_CONFIRM_TITLE, base + 8, SPRANI_ONCE, kClosing);
        sel_EndGuide();
      } else {
        BackToDriverNum(work, base);
      }
      return;
    }
    ConfirmLeave(work);
    return;
  }

  const int32_t r = Busy(work, SEL_ANI_CONFIRM_TITLE) ? 0 : TwoChoiceInput();
  sel_CalcGuide();
  sel_TimeLimit(work);
  if (work->flags & kSelTimeOut) Choice(work) = 1;  // left alone: go on
  if (sel_DecisionAsked(work)) {
    work->prev_cursor = work->cursor;
    work->cursor = int8_t(Choice(work));
    TwoChoiceDecide(work, SEL_ANI_CONFIRM_TITLE, base);
    return;
  }
  work->cursor_moved = 0;
  const int32_t choice = Choice(work) ? 1 : 0;
  if (r == -1 && choice == 1) TwoChoiceMove(work, SEL_ANI_CONFIRM_TITLE, base, 0);
  else if (r == 1 && choice == 0) TwoChoiceMove(work, SEL_ANI_CONFIRM_TITLE, base, 1);
}

void Sel_DriverNumConfirm1_Ctrl(evwork_sel_t* work) {
  const int32_t base = ConfirmTowerBase(work);
  const bool decided = (work->flags & kSelDecided) != 0;
  if (!decided && first_sel && sel_Ended(SEL_ANI_CONFIRM_TITLE)) {
    SetPlaying(work, SEL_ANI_CONFIRM_TITLE, base + 1, SPRANI_LOOP, kIdle);
    first_sel = 0;
  }
  if (first_sel) return;

  if (decided) {
    if (work->flags & kSelHandOver) return;
    if (!sel_Ended(SEL_ANI_CONFIRM_TITLE)) return;
    if (Choice(work)) CabinetLampOff(OtherSeatLamp(work));
    ConfirmLeave(work);
    return;
  }

  // The tower's entry signal: 1 go on, 2 (held over 60 frames) back; any other value is none.
  const uint32_t signal = hardacuGetEntry();
  if (signal != 1 && signal != 2) return;
  Choice(work) = signal == 1 ? 1 : 0;
  work->cursor = int8_t(Choice(work));
  if (signal == 1) SetPlaying(work, SEL_ANI_CONFIRM_TITLE, base + 2, SPRANI_ONCE, kDecision);
  else BackToDriverNum(work, base);
  work->timer = 0;
  work->flags |= kSelDecided;
  SetSndQueue(kSoundDecide);
}

void Sel_DriverNumConfirm_Init(void* w) {
  evwork_sel_t* work = Work(w);
  InitTwoChoice(work, 0);
  if (!TowerType()) work->timer = kSelLimitShort;
}

void Sel_DriverNumConfirm_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (TowerType()) Sel_DriverNumConfirm1_Ctrl(work);
  else Sel_DriverNumConfirm2_Ctrl(work);
}

void Sel_DriverNumConfirm_Disp(void* w) {
  if (!TowerType()) draw_selector_world(Work(w));
}
void Sel_DriverNumConfirm_Dest(void*) {}
