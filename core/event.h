// Event (task) system: 401 fixed slots, 96 behaviours of five callbacks each.
//
// Sections:
//   1. ids, masks and callbacks
//   2. per-frame run and drawing
//   3. opening, closing, pause and suspend
//   4. work areas and callback changes
//   5. car and character opening helpers
//   6. inspection for tests
#pragma once

#include <cstdint>

#include "car/car_work.h"
#include "core/memory.h"

// ---------------------------------------------------------------------------------------------
// 1. Ids, masks and callbacks
// ---------------------------------------------------------------------------------------------

typedef int32_t EventID;   // 0 to 400; 401 none
typedef int32_t EvFuncID;  // 0 to 95
typedef uint32_t M_SceneID;  // bit n: Disp runs in scene pass n
typedef int32_t SceneID;   // 0 cube map, 1 shadow, 2 sky, 3 general, 4 other cars, 5 characters, 6 car
typedef int32_t PlCarKind;  // 0 to 9 player cars, 10 and above traffic and rival kinds

constexpr EventID kEventCount = 401;
constexpr EventID kEventNone = 401;
constexpr EvFuncID kEvFuncCount = 96;

// Slot numbers the core names.
enum : EventID {
  EV_G_TIME = 0,
  EV_GAMEPLAYTIME = 1,
  EV_MOVIE = 2,
  EV_ADV = 3,
  EV_SEL = 4,
  EV_ENTRY = 5,
  EV_AUTOSCENE = 6,
  EV_PETTY_AS = 7,
  EV_DRIVER_CHANGE = 8,
  EV_CAR01 = 9,
  EV_CAR24 = 32,
  EV_CS_OSO01 = 33,
  EV_BR_OSO01 = 283,
  EV_HAM_OSO01 = 309,
  EV_REND_OSO01 = 349,
  EV_EFCT_MOV = 359,
  EV_OBSERVER = 360,
  EV_COMM_TRANS = 361,
  EV_ROB01 = 362,
  EV_ROB02 = 363,  // the heroine beside the driver
  EV_ROB03 = 364,  // the flag man at the start
  EV_ROB21 = 382,
  EV_SOUND = 383,
  EV_CABINET = 384,
  EV_OC_EDIT = 385,
  EV_CAMERA = 386,
  EV_SCN_ENV = 387,
  EV_SCN_EFC = 388,
  EV_NAVI_PUB = 389,
  EV_GAD_PUB = 390,
  EV_AREA = 391,
  EV_SKY = 392,
  EV_ROUTE = 393,
  EV_RANKING = 394,
  EV_VOICE_FIGHT = 395,
  EV_G_NAMEENTRY = 396,
  EV_EXEC_DRAW = 397,
  EV_PART_EFC = 398,
  EV_SPRANI = 399,
  EV_F_LOAD = 400,
};

// State bits of a slot; no bit set means closed.
enum : uint32_t {
  EVST_RUNNING = 1,
  EVST_OPEN_PENDING = 2,
  EVST_CLOSE_PENDING = 4,
  EVST_PAUSED = 8,
  EVST_SUSPENDED = 16,
};

typedef void (*EvFunc)(void* work);

// One behaviour: Init, Ctrl, Disp, Shadow, Dest.
struct EVFUNC_TBL {
  EvFunc init;
  EvFunc ctrl;
  EvFunc disp;
  EvFunc shadow;
  EvFunc dest;
};

// The cars' work areas: slots 9 to 32.
extern tagEVWORK_CAR evwork_car[24];

// ---------------------------------------------------------------------------------------------
// 2. Per-frame run and drawing
// ---------------------------------------------------------------------------------------------

void InitEventControl();
void EventControl();
void EventDisplay(SceneID scene, EventID first, EventID last);
void EventDisplayShadow();

// ---------------------------------------------------------------------------------------------
// 3. Opening, closing, pause and suspend
// ---------------------------------------------------------------------------------------------

void EventOpen(EventID id, EvFuncID func);
void EventClose(EventID id);
void EventCloseImmediate(EventID id);
void EventCloseAll();
void EventCloseSerialEv(EventID first, long count);
int32_t CheckEventOpen(EventID id);         // 1 open pending, 2 running, 0 otherwise
int32_t CheckEventDestructing(EventID id);  // 1 close pending
void SetEvPauseFlag();
void ClrEvPauseFlag();
void EventSuspend(EventID first, long count);
void EventResume(EventID first, long count);
int32_t CheckEventSuspend(EventID id);

// ---------------------------------------------------------------------------------------------
// 4. Work areas and callback changes
// ---------------------------------------------------------------------------------------------

void* GetEventWork(EventID id);
// Bytes of the work the slot's task allocated (MallocNowEventWork); 0 for a static work or none.
uint32_t GetEventWorkSize(EventID id);
EventID GetEventId(const void* work);  // by static work area; 401 when none
int32_t GetNowEventId();               // -1 before any slot was visited
void* MallocNowEventWork(unsigned size, hmmHeapType heap);
void FreeNowEventWork();
void ChangeNowEventCtrlFunc(EvFunc f);
void ChangeNowEventDispFunc(EvFunc f);
void ChangeNowEventShadowFunc(EvFunc f);
void ChangeNowEventDestFunc(EvFunc f);
void ChangeCtrlFunc(EventID id, EvFunc f);
void ChangeDispFunc(EventID id, EvFunc f);
void ChangeShadowFunc(EventID id, EvFunc f);
void ChangeDestFunc(EventID id, EvFunc f);
void ChangeDispScene(EventID id, M_SceneID mask);

// ---------------------------------------------------------------------------------------------
// 5. Car and character opening helpers
// ---------------------------------------------------------------------------------------------

// Car condition flags handed to the car init table.
constexpr uint32_t kCarCondOwn = 16513;   // this cabinet's car, replay and selection cars
constexpr uint32_t kCarCondLink = 16547;  // cars of linked cabinets

void EventOpenPlCar();
void EventOpenRepPlCar(PlCarKind kind, int8_t colour);
void EventOpenRepPlCarAdvCtrl(PlCarKind kind, int8_t colour);
void EventOpenRepCarAdvCtrl(PlCarKind kind);
void EventOpenRepVsCar(int8_t node);
void EventOpenSelPlCar(PlCarKind kind, int8_t colour);
void EventOpenGhostCar();
void EventOpenGhostCarHAM();
EventID EventOpenRob();

// ---------------------------------------------------------------------------------------------
// 6. Inspection (tests and the debug overlay)
// ---------------------------------------------------------------------------------------------

uint32_t GetEventState(EventID id);
M_SceneID GetEventDispScene(EventID id);
const char* GetEventName(EventID id);
const EVFUNC_TBL* GetEvFuncTable(EvFuncID func);
// Points a behaviour row at other callbacks (tests run their own behaviours through the real slots);
// returns the previous row.
EVFUNC_TBL SetEvFuncTableForTest(EvFuncID func, const EVFUNC_TBL& row);
