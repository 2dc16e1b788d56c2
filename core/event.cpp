// Event (task) system.
//
// Sections:
//   1. static work areas held here, the slot table and the behaviour table
//   2. run-time slots and start-up
//   3. per-frame run and drawing
//   4. opening, closing, pause and suspend
//   5. work areas and callback changes
//   6. car and character opening helpers
//   7. inspection
#include "core/event.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cabinet/cabinet.h"
#include "car/car.h"
#include "chara/chara.h"
#include "core/file_load.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "core/clock.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_light.h"
#include "render/particle.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/vs_const.h"
#include "select/select.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. Static work areas, slot table, behaviour table
// ---------------------------------------------------------------------------------------------

tagEVWORK_CAR evwork_car[24];

namespace {

// The fixed description of one slot. InitEventControl copies it into the run-time slot, and
// EventOpen and FreeNowEventWork come back to it for the default scene mask and work area, so
// run-time changes are never written here.
struct EventTableRow {
  const char* name;
  void* work;
  int32_t pausable;
  int32_t auto_open;
  EvFuncID def_func;
  M_SceneID scene;
};

// Pastes the callback names from one stem: EV_REGULAR(Camera) gives Camera_Init, Camera_Ctrl,
// Camera_Disp, no shadow callback, Camera_Dest. Rows that share or lack a callback are written out
// in full.
#define EV_REGULAR(stem) {stem##_Init, stem##_Ctrl, stem##_Disp, nullptr, stem##_Dest}

// The index is the behaviour number that EventOpen takes, and callers and the slot table write it
// as a plain number (52, 37, 94), so a row cannot move without changing them. A null entry means
// that step is skipped for the slot. The table is not const because SetEvFuncTableForTest swaps
// rows.
EVFUNC_TBL s_EvFuncTable[kEvFuncCount] = {
    /* 0 */ {nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 1 */ EV_REGULAR(Sel_Start),
    /* 2 */ EV_REGULAR(Sel_RouteSel),
    /* 3 */ EV_REGULAR(Sel_AbilitySel),
    /* 4 */ EV_REGULAR(Sel_NameEntry),
    /* 5 */ EV_REGULAR(Sel_ModeSel),
    /* 6 */ EV_REGULAR(Sel_Car),
    /* 7 */ EV_REGULAR(Sel_Mission),
    /* 8 */ EV_REGULAR(Sel_CarRank),
    /* 9 */ EV_REGULAR(Sel_Bgm),
    /* 10 */ EV_REGULAR(Sel_Vol),
    /* 11 */ EV_REGULAR(Sel_Finish),
    /* 12 */ EV_REGULAR(Sel_Entry),
    /* 13 */ EV_REGULAR(Sel_VsGameMode),
    /* 14 */ EV_REGULAR(Sel_Continental),
    /* 15 */ EV_REGULAR(Sel_ShortCut),
    /* 16 */ EV_REGULAR(Sel_MainDriver),
    /* 17 */ EV_REGULAR(Sel_DriverNum),
    /* 18 */ EV_REGULAR(Sel_DriverNumConfirm),
    /* 19 */ EV_REGULAR(Camera),
    /* 20 */ EV_REGULAR(NaviPub),
    /* 21 */ EV_REGULAR(GADispPub),
    /* 22 */ EV_REGULAR(EntryWait),
    /* 23 */ EV_REGULAR(Adv01),
    /* 24 */ EV_REGULAR(Adv02),
    /* 25 */ EV_REGULAR(Adv03),
    /* 26 */ EV_REGULAR(Sky),
    /* 27 */ EV_REGULAR(Route),
    /* 28 */ EV_REGULAR(Ranking),
    /* 29 */ EV_REGULAR(Sound),
    /* 30 */ EV_REGULAR(EvMovie),
    /* 31 */ EV_REGULAR(Autoscene),
    /* 32 */ EV_REGULAR(Sprani),
    /* 33 */ EV_REGULAR(ParticleEfc),
    /* 34 */ EV_REGULAR(GamePlayTime),
    /* 35 */ EV_REGULAR(EfctMovie),
    /* 36 */ EV_REGULAR(GhostCarNameEntry),
    /* 37 */ EV_REGULAR(GamePlCar),
    /* 38 */ EV_REGULAR(AdvPlCar),
    /* 39 */ EV_REGULAR(RepPlCar),
    /* 40 */ {RepPlCarAdvCtrl_Init, RepPlCar_Ctrl, RepPlCar_Disp, nullptr, RepPlCar_Dest},
    /* 41 */ EV_REGULAR(RepCarAdvCtrl),
    /* 42 */ EV_REGULAR(SelPlCar),
    /* 43 */ {AutoscenePlCar_Init, nullptr, AutoscenePlCar_Disp, nullptr, AutoscenePlCar_Dest},
    /* 44 */ {AdvOthers_Init, AdvOthersWarning_Ctrl, AdvOthersWarning_Disp, nullptr, AdvOthers_Dest},
    /* 45 */ EV_REGULAR(AdvOthersLogo),
    /* 46 */ EV_REGULAR(AdvOthersTitle),
    /* 47 */ {AdvOthers_Init, AdvOthersRating_Ctrl, AdvOthersRating_Disp, nullptr, AdvOthers_Dest},
    /* 48 */ EV_REGULAR(Observer),
    /* 49 */ {ScnEnv_Init, ScnEnv_Ctrl, nullptr, nullptr, nullptr},
    /* 50 */ EV_REGULAR(ScnEfc),
    /* 51 */ {nullptr, nullptr, DrawStoredModel_Execute, nullptr, nullptr},
    /* 52 */ {GlobalTime_Init, GlobalTime_Ctrl, nullptr, nullptr, nullptr},
    /* 53 */ EV_REGULAR(RobDriver),
    /* 54 */ {RobDriver_Init, RobPasDriver_Ctrl, RobDriver_Disp, nullptr, RobDriver_Dest},
    /* 55 */ EV_REGULAR(RobHeroine),
    /* 56 */ {RobHeroine_Init, RobPasHeroine_Ctrl, RobHeroine_Disp, nullptr, RobHeroine_Dest},
    /* 57 */ EV_REGULAR(RobFlagMan),
    /* 58 */ EV_REGULAR(VoiceFight),
    /* 59 */ {OsoCommonFunc_Init, OsoTest_Ctrl, OsoCommonFunc_Disp, nullptr, OsoCommonFunc_Dest},
    /* 60 */ {OsoCommonFunc_Init, nullptr, OsoCommonFunc_Disp, nullptr, OsoCommonFunc_Dest},
    /* 61 */ {OsoCommonFunc_Init, OsoBillboard_Ctrl, OsoCommonFunc_Disp, nullptr, OsoCommonFunc_Dest},
    /* 62 */ {OsoDynamics_Init, OsoDynamics_Ctrl, OsoDynamics_Disp, nullptr, OsoCommonFunc_Dest},
    /* 63 */ {OsoDove_Init, OsoDove_Wait, OsoCommonFunc_Disp, nullptr, OsoCommonFunc_Dest},
    /* 64 */ {OsoWing_Init, OsoWing_Ctrl, OsoCommonFunc_Disp, nullptr, OsoCommonFunc_Dest},
    /* 65 */ {CabinetCtrl_Init, CabinetCtrl_Check, nullptr, nullptr, nullptr},
    /* 66 */ EV_REGULAR(Area),
    /* 67 */ {Area_Init, nullptr, AsArea_Disp, nullptr, nullptr},
    /* 68 */ {AsSky_Init, AsSky_Ctrl, AsSky_Disp, nullptr, nullptr},
    /* 69 */ {PettyAutoscene_Init, PettyAutoscene_Ctrl, PettyAutoscene_Disp, nullptr, nullptr},
    /* 70 */ {nullptr, nullptr, FileLoad_Disp, nullptr, nullptr},
    /* 71 */ {nullptr, LinkControlTrans, nullptr, nullptr, nullptr},
    /* 72 */ {nullptr, ErrorMessage_Ctrl, ErrorMessage_Disp, nullptr, nullptr},
    /* 73 */ {OsoHAMCommonFunc_Init, OsoTest_Ctrl, OsoCommonFunc_Disp, nullptr, OsoCommonFunc_Dest},
    /* 74 */ {OsoHAMCommonFunc_Init, nullptr, OsoCommonFunc_Disp, nullptr, OsoCommonFunc_Dest},
    /* 75 */ {OsoHAMCommonFunc_Init, OsoBillboard_Ctrl, OsoCommonFunc_Disp, nullptr, OsoCommonFunc_Dest},
    /* 76 */ {OsoHAMDynamics_Init, OsoDynamics_Ctrl, OsoDynamics_Disp, nullptr, OsoCommonFunc_Dest},
    /* 77 */ {OsoHAMNtro_Init, nullptr, OsoCommonFunc_Disp, nullptr, OsoCommonFunc_Dest},
    /* 78 */ {OsoFlorMoon_Init, OsoFlorMoon_Ctrl, OsoFlorMoon_Disp, nullptr, OsoCommonFunc_Dest},
    /* 79 */ EV_REGULAR(Route15),
    /* 80 */ {LinkPlCar_Init, LinkPlCar_Ctrl, GameOthCar_Disp, GameOthCar_Shadow, LinkPlCar_Dest},
    /* 81 */ {GameRvlCar_Init, GameOthCar_Ctrl, GameOthCar_Disp, GameOthCar_Shadow, GameOthCar_Dest},
    /* 82 */ {GameGhostRvlCar_Init, GameOthCar_Ctrl, GameOthCar_Disp, GameOthCar_Shadow, GameOthCar_Dest},
    /* 83 */ {GameGhostCar_Init, GameGhostCar_Ctrl, GameOthCar_Disp, GameOthCar_Shadow, GameOthCar_Dest},
    /* 84 */ {GameOthCar_Init, GameOthCar_Ctrl, GameOthCar_Disp, GameOthCar_Shadow, GameOthCar_Dest},
    /* 85 */ {LinkOthCar_Init, LinkOthCar_Ctrl, GameOthCar_Disp, GameOthCar_Shadow, GameOthCar_Dest},
    /* 86 */ {RepVsCar_Init, RepVsCar_Ctrl, RepVsCar_Disp, GameOthCar_Shadow, RepVsCar_Dest},
    /* 87 */ {OsoPhysics_Init, OsoWaitPhysics, OsoCommonFunc_Disp, OsoPhysics_Shadow, OsoCommonFunc_Dest},
    /* 88 */ {OsoHAMPhysics_Init, OsoWaitPhysics, OsoCommonFunc_Disp, OsoPhysics_Shadow, OsoCommonFunc_Dest},
    /* 89 */ {OsoCoin_Init, OsoWaitCoinHit, OsoCommonFunc_Disp, OsoPhysics_Shadow, OsoCommonFunc_Dest},
    /* 90 */ {OsoRing_Init, OsoWaitRingHit, OsoCommonFunc_Disp, OsoPhysics_Shadow, OsoCommonFunc_Dest},
    /* 91 */ {OsoStar_Init, OsoWaitStarHit, OsoCommonFunc_Disp, OsoPhysics_Shadow, OsoCommonFunc_Dest},
    /* 92 */ {OsoHAMStar_Init, OsoWaitStarHit, OsoCommonFunc_Disp, OsoPhysics_Shadow, OsoCommonFunc_Dest},
    /* 93 */ {OsoBomb_Init, OsoWaitBombHit, OsoCommonFunc_Disp, OsoPhysics_Shadow, OsoCommonFunc_Dest},
    /* 94 */ {nullptr, Rob_Ctrl, Rob_Disp, Rob_Shadow_Disp, Rob_Dest},
    /* 95 */ EV_REGULAR(DriverChange),
};

#undef EV_REGULAR

// Names of the runs of like slots ("CAR02" ... "REND_OSO10"), made once at start-up.
char s_RunNames[kEventCount][12];

// Fills the static slot table. Runs of like slots share a name prefix and take consecutive
// elements of one work array.
void BuildEventTable(EventTableRow* t) {
  auto one = [&](EventID id, const char* name, void* work, int pausable, int auto_open,
                 EvFuncID func, M_SceneID scene) {
    t[id] = EventTableRow{name, work, pausable, auto_open, func, scene};
  };
  // Both ends are included, and every slot starts pausable, closed and without a work area. The
  // digits are a minimum width: slot 33 becomes "CS_OSO01", while slot 282 has number 1 + 249 and
  // becomes "CS_OSO250".
  auto run = [&](EventID first, EventID last, const char* prefix, int number_from, int digits,
                 M_SceneID scene) {
    for (EventID id = first; id <= last; ++id) {
      // The row keeps only a pointer to its name, so the text has to live in static storage. An
      // element holds 11 characters and the terminator, which a longer prefix or number must still
      // fit.
      snprintf(s_RunNames[id], sizeof(s_RunNames[id]), "%s%0*d", prefix, digits,
               number_from + (id - first));
      one(id, s_RunNames[id], nullptr, 1, 0, 0, scene);
    }
  };
  // Slot 0 has the first turn in EventControl, so the time is advanced before any other slot's
  // ctrl runs. It is not pausable and therefore keeps running under SetEvPauseFlag.
  one(0, "G_TIME", nullptr, 0, 1, 52, 0);
  one(1, "GAMEPLAYTIME", nullptr, 1, 0, 0, 0);
  one(2, "MOVIE", nullptr, 1, 0, 0, 0x8);
  one(3, "ADV", nullptr, 1, 0, 0, 0x8);
  one(4, "SEL", &evwork_sel, 1, 0, 0, 0x8);
  one(5, "ENTRY", nullptr, 1, 0, 0, 0x8);
  one(6, "AUTOSCENE", nullptr, 1, 0, 0, 0x40);
  one(7, "PETTY_AS", nullptr, 1, 1, 69, 0x8);
  one(8, "DRIVER_CHANGE", &evwork_driverchange, 1, 0, 0, 0x8);
  run(9, 32, "CAR", 1, 2, 0x10);
  // The first car is drawn in scene 6 (0x40), the other 23 in scene 4 (0x10). This line and the
  // loop below must follow the run call, which writes the common mask and a null work pointer into
  // these rows.
  t[9].scene = 0x40;
  for (int i = 0; i < 24; ++i) t[9 + i].work = &evwork_car[i];
  run(33, 282, "CS_OSO", 1, 2, 0x8);
  run(283, 308, "BR_OSO", 1, 2, 0x8);
  run(309, 348, "HAM_OSO", 1, 2, 0x8);
  run(349, 358, "REND_OSO", 1, 2, 0x8);
  one(359, "EFCT_MOV", nullptr, 1, 0, 0, 0x8);
  one(360, "OBSERVER", nullptr, 1, 0, 0, 0x8);
  one(361, "COMM_TRANS", nullptr, 0, 1, 71, 0);
  // The 21 character slots are drawn in scene 5 (0x20). Their work areas are attached afterwards,
  // because the run call sets them to null.
  run(362, 382, "ROB", 1, 2, 0x20);
  for (int i = 0; i < 21; ++i) t[362 + i].work = &evwork_rob[i];
  one(383, "SOUND", nullptr, 0, 0, 0, 0x8);
  one(384, "CABINET", &evwork_cabinet, 0, 1, 65, 0x8);
  one(385, "OC_EDIT", nullptr, 0, 0, 0, 0x8);
  one(386, "CAMERA", &evwork_camera, 0, 0, 0, 0x8);
  one(387, "SCN_ENV", nullptr, 1, 1, 49, 0);
  one(388, "SCN_EFC", &evwork_scnefc, 1, 0, 0, 0x8);
  one(389, "NAVI_PUB", nullptr, 1, 0, 0, 0x8);
  one(390, "GAD_PUB", nullptr, 1, 0, 0, 0x8);
  one(391, "AREA", nullptr, 1, 0, 0, 0x8);
  one(392, "SKY", &evwork_sky, 1, 0, 0, 0x4);
  one(393, "ROUTE", nullptr, 1, 0, 0, 0x8);
  one(394, "RANKING", nullptr, 1, 0, 0, 0x8);
  one(395, "VOICE_FIGHT", nullptr, 1, 0, 0, 0x8);
  one(396, "G_NAMEENTRY", nullptr, 1, 0, 0, 0x8);
  // The mask 0x78 covers scenes 3 to 6. Slots are drawn in ascending order, so within a pass this
  // one comes after the cars, course objects and characters; only slots 398 to 400 can follow it.
  one(397, "EXEC_DRAW", nullptr, 1, 1, 51, 0x78);
  one(398, "PART_EFC", nullptr, 1, 0, 0, 0x40);
  one(399, "SPRANI", nullptr, 1, 1, 32, 0x8);
  one(400, "F_LOAD", nullptr, 0, 1, 70, 0x8);
}

// ---------------------------------------------------------------------------------------------
// 2. Run-time slots
// ---------------------------------------------------------------------------------------------

struct EventWork {
  const char* name;
  // Either the static area from the slot table or the heap block of MallocNowEventWork. It is
  // passed to every callback and may be null.
  void* work;
  int32_t pausable;
  int32_t auto_open;
  EvFuncID def_func;
  M_SceneID scene;
  // Copied from the behaviour table by EventOpen. The Change functions may replace them one by
  // one, and the next EventOpen overwrites such replacements.
  EvFunc init, ctrl, disp, shadow, dest;
  EventID id;
  // Set only while the slot owns a heap block from MallocNowEventWork; null for slots that use a
  // static area or none.
  void** work_handle;
  // A set of EVST bits, 0 for a closed slot. Several can be set together, for example close
  // pending and open pending when a slot is closed and opened again before its next turn.
  uint32_t state;
};

EventTableRow s_EventTable[kEventCount];
bool s_TableBuilt = false;
EventWork s_EventWork[kEventCount];
// The slot whose callback is being run, which the "Now" functions act on. The run and drawing
// loops set it and do not clear it, so after a loop it still points at the last slot visited.
EventWork* s_pCurrentEvent = nullptr;
// Angle in radians, kept between calls so that the tint goes on from where the previous drawing
// pass left it.
float s_HeartPulsePhase = 0.0f;

inline bool ValidId(EventID id) { return id >= 0 && id < kEventCount; }

// Builds the table on first use, so GetEventId and GetEventName work even before InitEventControl.
// The id is not checked here; callers pass a valid one.
const EventTableRow& TableRow(EventID id) {
  if (!s_TableBuilt) {
    BuildEventTable(s_EventTable);
    s_TableBuilt = true;
  }
  return s_EventTable[id];
}

}  // namespace

// Puts every slot back to its table row. Slots are wiped without running their dest, so anything
// still open has to be closed beforehand. The auto-open slots are only marked here; their init
// runs in the next EventControl.
void InitEventControl() {
  s_pCurrentEvent = nullptr;
  for (EventID id = 0; id < kEventCount; ++id) {
    const EventTableRow& row = TableRow(id);
    EventWork& e = s_EventWork[id];
    e = EventWork{};
    e.name = row.name;
    e.work = row.work;
    e.pausable = row.pausable;
    e.auto_open = row.auto_open;
    e.def_func = row.def_func;
    e.scene = row.scene;
    e.id = id;
    // Has to come after the slot is wiped and filled, since the wipe would erase the open-pending
    // bit and the callbacks that EventOpen sets.
    if (e.auto_open) EventOpen(id, e.def_func);
  }
}

// ---------------------------------------------------------------------------------------------
// 3. Per-frame run and drawing
// ---------------------------------------------------------------------------------------------

void EventControl() {
  // Slots take their turns in ascending order, which decides when a request made in a callback is
  // served: a slot with a higher id is opened or closed later in this same pass, one with a lower
  // id waits for the next frame.
  for (EventID id = 0; id < kEventCount; ++id) {
    EventWork& e = s_EventWork[id];
    s_pCurrentEvent = &e;
    // The state is read again after every callback: a callback may open, close or suspend any
    // slot, its own included.
    if (e.state & EVST_CLOSE_PENDING) {
      // Closing is served before opening, so a slot that carries both requests has its teardown
      // finished before init prepares it again; the other way round, dest would undo the fresh
      // init.
      if (e.dest) e.dest(e.work);
      e.state &= ~EVST_CLOSE_PENDING;
    }
    if (e.state & EVST_OPEN_PENDING) {
      // While init runs the slot still counts as open pending, so CheckEventOpen gives 1. The
      // first ctrl follows in the same turn, unless init paused or suspended the slot.
      if (e.init) e.init(e.work);
      e.state = (e.state & ~EVST_OPEN_PENDING) | EVST_RUNNING;
    }
    // Pause and suspend hold back ctrl alone. Pending dest and init calls above are still served,
    // and the slot goes on being drawn.
    if ((e.state & (EVST_PAUSED | EVST_SUSPENDED)) == 0 && (e.state & EVST_RUNNING)) {
      if (e.ctrl) e.ctrl(e.work);
    }
  }
}

namespace {

// The heart-mode quests tint the sun of environment 2 while the other cars are drawn.
struct HeartPulse {
  Light* light = nullptr;
  // Diffuse, specular and ambient, in that order, four floats each.
  float saved[3][4];
  // True only once the light has really been changed, so that EndHeartPulse knows whether there is
  // something to restore.
  bool applied = false;
};

// Saves the light's colours and, for scene 4 in game mode 2, replaces them with a pulsing red
// (modes 2 and 6) or blue (mode 23). In each other case it returns with `applied` false. It must
// be paired with EndHeartPulse on the same HeartPulse.
void BeginHeartPulse(SceneID scene, HeartPulse* p) {
  if (GetGameMode() != 2) return;
  p->light = GetLightWorkAddress(2, 0, 0);
  if (p->light == nullptr) return;
  memcpy(p->saved[0], p->light->diffuse, sizeof(p->saved[0]));
  memcpy(p->saved[1], p->light->specular, sizeof(p->saved[1]));
  memcpy(p->saved[2], p->light->ambient, sizeof(p->saved[2]));
  if (scene != 4) return;
  int kind = GetNowHeartCalcMode();
  bool red = (kind == 2 || kind == 6);
  bool blue = (kind == 23);
  if (!red && !blue) return;
  // Wrapped to one turn: the sine is unchanged and the phase keeps its precision on long runs.
  s_HeartPulsePhase = std::fmod(s_HeartPulsePhase + 0.10471975f, 6.2831853f);
  // The step of 0.10471975 is a sixtieth of a full turn, so the pulse repeats after 60 tinted
  // passes. It counts calls, not time: a second scene 4 pass in a frame would double its speed.
  // The sine runs from -1 to 1, so half of each pulse is negative.
  float s = Sinf(s_HeartPulsePhase);
  float rgb[3] = {red ? s : 0.0f, 0.0f, blue ? s : 0.0f};
  float* colours[3] = {p->light->diffuse, p->light->specular, p->light->ambient};
  // Only the first three components are replaced; the fourth keeps its value.
  for (float* c : colours) {
    c[0] = rgb[0];
    c[1] = rgb[1];
    c[2] = rgb[2];
  }
  vsResetLight();
  vsSetLight(p->light);
  p->applied = true;
}

void EndHeartPulse(HeartPulse* p) {
  if (!p->applied) return;
  memcpy(p->light->diffuse, p->saved[0], sizeof(p->saved[0]));
  memcpy(p->light->specular, p->saved[1], sizeof(p->saved[1]));
  memcpy(p->light->ambient, p->saved[2], sizeof(p->saved[2]));
}

}  // namespace

// Draws the running slots from `first` to `last`, both included, whose mask contains the scene.
// The range is clamped to the table, and nothing is drawn if it is then empty. Paused and
// suspended slots are drawn too, so a paused picture stays complete.
void EventDisplay(SceneID scene, EventID first, EventID last) {
  HeartPulse pulse;
  BeginHeartPulse(scene, &pulse);
  if (first < 0) first = 0;
  if (last >= kEventCount) last = kEventCount - 1;
  for (EventID id = first; id <= last; ++id) {
    EventWork& e = s_EventWork[id];
    s_pCurrentEvent = &e;
    // Scene 3 tests bit 0x8. The range check on the scene comes before the shift, because shifting
    // a 32-bit value by a negative amount or by 32 and more is undefined.
    if ((e.state & EVST_RUNNING) && scene >= 0 && scene < 32 && (e.scene & (1u << scene))) {
      if (e.disp) e.disp(e.work);
    }
  }
  EndHeartPulse(&pulse);
}

// Shadows ignore the scene mask: every running slot with a shadow callback is called, whatever
// scenes it is drawn in.
void EventDisplayShadow() {
  if (!GetRenderShadowFlag()) return;
  for (EventID id = 0; id < kEventCount; ++id) {
    EventWork& e = s_EventWork[id];
    s_pCurrentEvent = &e;
    if ((e.state & EVST_RUNNING) && e.shadow) e.shadow(e.work);
  }
}

// ---------------------------------------------------------------------------------------------
// 4. Opening, closing, pause and suspend
// ---------------------------------------------------------------------------------------------

void EventOpen(EventID id, EvFuncID func) {
  if (!ValidId(id)) return;
  // Checked before the slot is touched, so a bad behaviour number leaves it as it was. Behaviour 0
  // is valid and opens a slot without callbacks.
  if (func < 0 || func >= kEvFuncCount) {
    printf("EventOpen: behaviour %d out of range (EventID %d)\n", func, id);
    return;
  }
  EventWork& e = s_EventWork[id];
  // Opening a running slot is reported but not refused.
  if (e.state & EVST_RUNNING) {
    printf("##############################\n");
    printf("Reopen EventID : %d\n", id);
    printf("##############################\n");
  }
  // Only a request: init runs at the slot's next turn in EventControl, which lets a caller fill in
  // initial values after this call. Clearing pause and suspend means a slot opened during a pause
  // runs at once, while the others stay halted.
  e.state = (e.state | EVST_OPEN_PENDING) & ~(EVST_PAUSED | EVST_SUSPENDED);
  const EVFUNC_TBL& f = s_EvFuncTable[func];
  e.init = f.init;
  e.ctrl = f.ctrl;
  e.disp = f.disp;
  e.shadow = f.shadow;
  e.dest = f.dest;
  // Brings back the table's mask, so a ChangeDispScene made before the opening is lost; call it
  // afterwards.
  e.scene = TableRow(id).scene;
}

// A slot that is only waiting to open is simply cancelled, without dest, since its init never ran.
// A running one stops being drawn at once, but its dest waits for its next turn in EventControl.
void EventClose(EventID id) {
  if (!ValidId(id)) return;
  EventWork& e = s_EventWork[id];
  if (e.state & EVST_OPEN_PENDING) {
    e.state &= ~EVST_OPEN_PENDING;
  } else if (e.state & EVST_RUNNING) {
    e.state = (e.state & ~EVST_RUNNING) | EVST_CLOSE_PENDING;
  }
}

// Like EventClose, but dest runs before this returns. A slot already waiting for its dest is left
// alone, and EventControl still runs it.
void EventCloseImmediate(EventID id) {
  if (!ValidId(id)) return;
  EventWork& e = s_EventWork[id];
  if (e.state & EVST_OPEN_PENDING) {
    e.state &= ~EVST_OPEN_PENDING;
  } else if (e.state & EVST_RUNNING) {
    // Cleared before the call, so dest already sees its slot as closed. This also drops pause and
    // suspend.
    e.state = 0;
    if (e.dest) e.dest(e.work);
  }
}

// Spares the slots that InitEventControl opened by itself, such as the global time and the
// cabinet, since nothing here would open them again.
void EventCloseAll() {
  for (EventID id = 0; id < kEventCount; ++id) {
    if (!s_EventWork[id].auto_open) EventClose(id);
  }
}

void EventCloseSerialEv(EventID first, long count) {
  for (long i = 0; i < count; ++i) EventClose(static_cast<EventID>(first + i));
}

// Gives 1 for waiting to open, 2 for running, 0 for closed or invalid. A running slot that was
// reopened gives 1 until its turn. A slot still waiting for its dest gives 0;
// CheckEventDestructing tells it apart.
int32_t CheckEventOpen(EventID id) {
  if (!ValidId(id)) return 0;
  uint32_t s = s_EventWork[id].state;
  if (s & EVST_OPEN_PENDING) return 1;
  if (s & EVST_RUNNING) return 2;
  return 0;
}

int32_t CheckEventDestructing(EventID id) {
  if (!ValidId(id)) return 0;
  return (s_EventWork[id].state & EVST_CLOSE_PENDING) ? 1 : 0;
}

// Closed slots are marked as well, which does no harm because EventOpen clears the bit.
void SetEvPauseFlag() {
  for (EventWork& e : s_EventWork) {
    if (e.pausable) e.state |= EVST_PAUSED;
  }
}

void ClrEvPauseFlag() {
  for (EventWork& e : s_EventWork) e.state &= ~EVST_PAUSED;
}

// Independent of the pause flag: ctrl runs only when both bits are clear, so ClrEvPauseFlag does
// not wake a suspended slot. Ids outside the table are skipped.
void EventSuspend(EventID first, long count) {
  for (long i = 0; i < count; ++i) {
    EventID id = static_cast<EventID>(first + i);
    if (ValidId(id)) s_EventWork[id].state |= EVST_SUSPENDED;
  }
}

void EventResume(EventID first, long count) {
  for (long i = 0; i < count; ++i) {
    EventID id = static_cast<EventID>(first + i);
    if (ValidId(id)) s_EventWork[id].state &= ~EVST_SUSPENDED;
  }
}

int32_t CheckEventSuspend(EventID id) {
  if (!ValidId(id)) return 0;
  return (s_EventWork[id].state & EVST_SUSPENDED) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// 5. Work areas and callback changes
// ---------------------------------------------------------------------------------------------

void* GetEventWork(EventID id) {
  if (!ValidId(id)) return nullptr;
  return s_EventWork[id].work;
}

// Knows only heap blocks. For a slot with a static work area it gives 0 even though GetEventWork
// returns a pointer.
uint32_t GetEventWorkSize(EventID id) {
  if (!ValidId(id) || s_EventWork[id].work_handle == nullptr) return 0;
  return hmmGetSize(s_EventWork[id].work_handle);
}

// Searches the static table, not the run-time slots, so a block from MallocNowEventWork is not
// found and gives kEventNone.
EventID GetEventId(const void* work) {
  if (work == nullptr) return kEventNone;
  for (EventID id = 0; id < kEventCount; ++id) {
    if (TableRow(id).work == work) return id;
  }
  return kEventNone;
}

int32_t GetNowEventId() { return s_pCurrentEvent ? s_pCurrentEvent->id : -1; }

// Gives the slot whose callback is running its own heap block, which replaces the table's work
// area as the argument of later callbacks. FreeNowEventWork gives it back.
void* MallocNowEventWork(unsigned size, hmmHeapType heap) {
  if (s_pCurrentEvent == nullptr) return nullptr;
  EventWork& e = *s_pCurrentEvent;
  hmmAlloc(heap, &e.work_handle, static_cast<int32_t>(size));
  if (e.work_handle == nullptr) {
    printf("MallocNowEventWork: no %u bytes for EventID %d\n", size, e.id);
    // After a failure the slot has no work area at all, not the table's, so its later callbacks
    // receive null.
    e.work = nullptr;
    return nullptr;
  }
  hmmLockH(e.work_handle);
  hmmKeepH(e.work_handle);
  e.work = *e.work_handle;
  return e.work;
}

void FreeNowEventWork() {
  if (s_pCurrentEvent == nullptr) return;
  EventWork& e = *s_pCurrentEvent;
  if (e.work_handle == nullptr) return;
  hmmFreeH(&e.work_handle);
  // The freed block must not stay reachable through GetEventWork.
  e.work = TableRow(e.id).work;
}

// Called from init, the new ctrl already runs in the same turn, because EventControl reads the
// pointer after init returns. Null switches the step off.
void ChangeNowEventCtrlFunc(EvFunc f) {
  if (s_pCurrentEvent) s_pCurrentEvent->ctrl = f;
}
void ChangeNowEventDispFunc(EvFunc f) {
  if (s_pCurrentEvent) s_pCurrentEvent->disp = f;
}
void ChangeNowEventShadowFunc(EvFunc f) {
  if (s_pCurrentEvent) s_pCurrentEvent->shadow = f;
}
void ChangeNowEventDestFunc(EvFunc f) {
  if (s_pCurrentEvent) s_pCurrentEvent->dest = f;
}
void ChangeCtrlFunc(EventID id, EvFunc f) {
  if (ValidId(id)) s_EventWork[id].ctrl = f;
}
void ChangeDispFunc(EventID id, EvFunc f) {
  if (ValidId(id)) s_EventWork[id].disp = f;
}
void ChangeShadowFunc(EventID id, EvFunc f) {
  if (ValidId(id)) s_EventWork[id].shadow = f;
}
void ChangeDestFunc(EventID id, EvFunc f) {
  if (ValidId(id)) s_EventWork[id].dest = f;
}
// Bit n stands for scene n, and 0 hides the slot in every scene. Shadows are not affected.
void ChangeDispScene(EventID id, M_SceneID mask) {
  if (ValidId(id)) s_EventWork[id].scene = mask;
}

// ---------------------------------------------------------------------------------------------
// 6. Car and character opening helpers
// ---------------------------------------------------------------------------------------------

namespace {

// Kinds, colours and places reach these helpers from the selection, replay records and other
// cabinets: each is brought into its range before it indexes anything.
PlCarKind CheckPlCarKind(PlCarKind kind, const char* who) {
  if (kind >= 0 && kind <= 9) return kind;
  printf("%s: car kind %d out of range, 0 taken\n", who, kind);
  return 0;
}

// Race and selection cars: colours 1 to 8, none (0 or less) gives 1.
uint8_t PlayColour(int colour) {
  // Examples: 0 gives 1, 5 stays 5, 12 gives 8.
  if (colour <= 0) return 1;
  if (colour > 8) return 8;
  return static_cast<uint8_t>(colour);
}

// Replay cars: colour 0 is valid (the replay record supplies the colour).
uint8_t ReplayColour(int colour) {
  if (colour < 0) return 0;
  if (colour > 8) return 8;
  return static_cast<uint8_t>(colour);
}

// The row is the player's place, the column the car slot. Each row swaps node 0 with the player's:
// for place 2 it reads 2, 1, 0, 3, so the player's car is always in EV_CAR01 and each node appears
// once.
const uint8_t kPlCarNodeTable[4][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {2, 1, 0, 3}, {3, 1, 2, 0}};

}  // namespace

void EventOpenPlCar() {
  int n = static_cast<uint8_t>(CommRace_GetEntryNodes());
  if (n > 4) n = 4;
  int p = CommRace_GetPlayerCarID();
  if (p < 0 || p > 3) {
    printf("EventOpenPlCar: player place %d out of range, 0 taken\n", p);
    p = 0;
  }
  // Without a link partner only the player's car is opened, with the kind and colour from the
  // selection. With three nodes and the player at place 1, the first three slots take nodes 1, 0
  // and 2 with the values each node reported.
  int count = n < 2 ? 1 : n;
  for (int i = 0; i < count; ++i) {
    EventID id = EV_CAR01 + i;
    uint8_t node = kPlCarNodeTable[p][i];
    PlCarKind kind;
    int colour;
    if (n < 2) {
      kind = GetSelCarKind();
      colour = static_cast<int8_t>(GetSelCarColor());
    } else {
      kind = CommRace_GetCarKind(node);
      colour = CommRace_GetCarColor(node);
    }
    kind = CheckPlCarKind(kind, "EventOpenPlCar");
    // The first car is driven here (37), the others come over the link (80). EventOpen only marks
    // the slot, so the initial values set next are in place when init runs.
    EventOpen(id, i == 0 ? 37 : 80);
    SetEvPlCarInitValTbl(id, node, kind, PlayColour(colour), i == 0 ? kCarCondOwn : kCarCondLink);
  }
}

void EventOpenRepPlCar(PlCarKind kind, int8_t colour) {
  EventOpen(EV_CAR01, 39);
  SetEvPlCarInitValTbl(EV_CAR01, 0, CheckPlCarKind(kind, "EventOpenRepPlCar"),
                       ReplayColour(colour), kCarCondOwn);
}

// Behaviour 40 differs from 39 only in its init; ctrl, disp and dest are the same.
void EventOpenRepPlCarAdvCtrl(PlCarKind kind, int8_t colour) {
  EventOpen(EV_CAR01, 40);
  SetEvPlCarInitValTbl(EV_CAR01, 0, CheckPlCarKind(kind, "EventOpenRepPlCarAdvCtrl"),
                       ReplayColour(colour), kCarCondOwn);
}

// The first slot gets the given kind, the three others are set up as ghosts numbered 2 to 4, all
// under behaviour 41.
void EventOpenRepCarAdvCtrl(PlCarKind kind) {
  kind = CheckPlCarKind(kind, "EventOpenRepCarAdvCtrl");
  for (int i = 0; i < 4; ++i) {
    EventOpen(EV_CAR01 + i, 41);
    if (i == 0) {
      SetEvPlCarInitValTbl(EV_CAR01, 0, kind, 0, kCarCondOwn);
    } else {
      SetEvGhostCarInitValTbl(EV_CAR01 + i, i + 1, 0, 0);
    }
  }
}

void EventOpenRepVsCar(int8_t n) {
  // Indexed by node, so `n` must have passed the check below before it is used here.
  static const PlCarKind kVsKinds[4] = {6, 0, 9, 5};
  if (n < 0 || n > 3) {
    // The node picks the recorded car and the replay slot: out of range there is nothing to show.
    printf("EventOpenRepVsCar: node %d out of range\n", n);
    return;
  }
  for (int i = 0; i < 4; ++i) {
    uint8_t node;
    PlCarKind kind;
    if (i == 0) {
      node = static_cast<uint8_t>(n);
      kind = kVsKinds[n];
    } else if (i == n) {
      // The slot that would have held node `n` takes node 0, so no node appears twice. For n = 2
      // the slots get nodes 2, 1, 0, 3 and kinds 9, 0, 0, 0.
      node = 0;
      kind = 0;
    } else {
      node = static_cast<uint8_t>(i);
      kind = 0;
    }
    EventOpen(EV_CAR01 + i, 86);
    SetEvPlCarInitValTbl(EV_CAR01 + i, node, kind, 0, kCarCondOwn);
    SetReplayInitFrame(i, 60);
  }
}

void EventOpenSelPlCar(PlCarKind kind, int8_t colour) {
  EventOpen(EV_CAR01, 42);
  SetEvPlCarInitValTbl(EV_CAR01, 0, CheckPlCarKind(kind, "EventOpenSelPlCar"), PlayColour(colour),
                       kCarCondOwn);
}

// Ghosts 1 to 4 go into the second to fifth car slots; EV_CAR01 is left as it is.
void EventOpenGhostCar() {
  for (int g = 1; g <= 4; ++g) {
    EventOpen(EV_CAR01 + g, 83);
    SetEvGhostCarInitValTbl(EV_CAR01 + g, g, 0, 0);
  }
}

void EventOpenGhostCarHAM() {
  EventOpen(EV_CAR01 + 1, 83);
  SetEvGhostCarInitValTbl(EV_CAR01 + 1, 1, 0, 0);
}

EventID EventOpenRob() {
  // Only a closed slot is taken: a slot whose Dest is still pending would run that Dest on the
  // freshly initialised character at its next turn.
  for (EventID id = EV_ROB01; id <= EV_ROB21; ++id) {
    if (s_EventWork[id].state & (EVST_RUNNING | EVST_OPEN_PENDING | EVST_CLOSE_PENDING)) continue;
    EventOpen(id, 94);
    // Behaviour 94 has no init, so the character is initialised here and is ready for the caller
    // as soon as the id is returned.
    Rob_Init(s_EventWork[id].work);
    return id;
  }
  // All 21 character slots are taken or still closing; the caller has to check for this value.
  return kEventNone;
}

// ---------------------------------------------------------------------------------------------
// 7. Inspection
// ---------------------------------------------------------------------------------------------

uint32_t GetEventState(EventID id) { return ValidId(id) ? s_EventWork[id].state : 0; }

M_SceneID GetEventDispScene(EventID id) { return ValidId(id) ? s_EventWork[id].scene : 0; }

const char* GetEventName(EventID id) { return ValidId(id) ? TableRow(id).name : nullptr; }

// Points into the live table, so a later SetEvFuncTableForTest shows through it.
const EVFUNC_TBL* GetEvFuncTable(EvFuncID func) {
  if (func < 0 || func >= kEvFuncCount) return nullptr;
  return &s_EvFuncTable[func];
}

// Returns the previous row so that the caller can put it back; a number out of range changes
// nothing and gives an empty row. Slots already opened keep the callbacks EventOpen copied, so the
// new row counts from the next opening.
EVFUNC_TBL SetEvFuncTableForTest(EvFuncID func, const EVFUNC_TBL& row) {
  EVFUNC_TBL old{};
  if (func < 0 || func >= kEvFuncCount) return old;
  old = s_EvFuncTable[func];
  s_EvFuncTable[func] = row;
  return old;
}
