// Event system: run order, open/close/reopen rules, close-all, pause and suspend, scene masks,
// work areas and the opening helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/replay.h"
#include "car/testing.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/memory.h"
#include "core/mode.h"
#include "core/testing.h"
#include "select/select.h"

namespace {

// Shared by all the callbacks below. Frame() empties it before it steps the events, so a frame's
// result holds that frame's entries alone. EventDisplay, EventDisplayShadow and
// EventCloseImmediate are called directly, so a test must clear the log itself first or old
// entries mix with the new.
std::vector<std::string> g_log;

// An entry is a one-letter tag and the id of the slot whose turn it is, such as "C50". Slots()
// relies on this form: it reads the number from the second character on.
void Log(const char* what) { g_log.push_back(std::string(what) + std::to_string(GetNowEventId())); }
void TInit(void*) { Log("I"); }
void TCtrl(void*) { Log("C"); }
void TDisp(void*) { Log("P"); }
void TShadow(void*) { Log("S"); }
void TDest(void*) { Log("D"); }
void UInit(void*) { Log("i"); }
void UDest(void*) { Log("d"); }

// Behaviour rows the tests borrow (their placeholders do nothing anyway).
constexpr EvFuncID kT = 1;   // logs I, C, P, S, D
constexpr EvFuncID kU = 2;   // logs i, -, -, -, d
constexpr EvFuncID kX = 3;   // Ctrl filled in per test

// The behaviour table is global, so the fixture swaps three of its rows and puts them back after
// each test; otherwise the test callbacks would stay installed for later tests.
class EventTest : public testing::Test {
 protected:
  void SetUp() override {
    // The call hands back the row it replaces. saved_[0..2] follow the order kT, kU, kX, and
    // TearDown must use the same pairing.
    saved_[0] = SetEvFuncTableForTest(kT, EVFUNC_TBL{TInit, TCtrl, TDisp, TShadow, TDest});
    saved_[1] = SetEvFuncTableForTest(kU, EVFUNC_TBL{UInit, nullptr, nullptr, nullptr, UDest});
    saved_[2] = SetEvFuncTableForTest(kX, EVFUNC_TBL{});
    InitModeControl();
    InitEventControl();
    g_log.clear();
  }
  void TearDown() override {
    SetEvFuncTableForTest(kT, saved_[0]);
    SetEvFuncTableForTest(kU, saved_[1]);
    SetEvFuncTableForTest(kX, saved_[2]);
  }
  std::vector<std::string> Frame() {
    g_log.clear();
    EventControl();
    return g_log;
  }
  // Slots whose logged entries start with `tag`.
  static std::set<int> Slots(const std::vector<std::string>& log, char tag) {
    // A set drops both order and repeats, so tests about run order compare the whole log instead.
    std::set<int> s;
    for (const std::string& e : log) {
      if (e[0] == tag) s.insert(std::stoi(e.substr(1)));
    }
    return s;
  }
  // Opens every slot with behaviour kT (the reopen lines of the auto-open slots are swallowed).
  void OpenAll() {
    testing::internal::CaptureStdout();
    // Slots that are already open get kT as well. That way each of the slots logs, and a slot
    // absent from a log was really skipped.
    for (EventID id = 0; id < kEventCount; ++id) EventOpen(id, kT);
    testing::internal::GetCapturedStdout();
  }
  EVFUNC_TBL saved_[3];
};

using Log_ = std::vector<std::string>;

TEST_F(EventTest, SlotsRunInIdOrderWithInitBeforeFirstCtrlInTheSameFrame) {
  // Opened out of order on purpose: the log must follow the ids, 10, 50, 200. CheckEventOpen gives
  // 1 while a slot waits for its first turn and 2 once it runs.
  EventOpen(200, kT);
  EventOpen(10, kT);
  EventOpen(50, kT);
  EXPECT_EQ(CheckEventOpen(50), 1);
  EXPECT_EQ(Frame(), (Log_{"I10", "C10", "I50", "C50", "I200", "C200"}));
  EXPECT_EQ(CheckEventOpen(50), 2);
  EXPECT_EQ(Frame(), (Log_{"C10", "C50", "C200"}));
}

void OpenLowAndHigh(void*) {
  EventOpen(20, kT);   // already passed this frame
  EventOpen(300, kT);  // still to come this frame
  // Slot 100 stays open, so without dropping its own Ctrl it would open 20 and 300 again in the
  // second frame and upset that frame's log.
  ChangeNowEventCtrlFunc(nullptr);
}

TEST_F(EventTest, SlotOpenedByACallbackRunsThisFrameOnlyWhenItsTurnIsStillToCome) {
  SetEvFuncTableForTest(kX, EVFUNC_TBL{nullptr, OpenLowAndHigh, nullptr, nullptr, nullptr});
  EventOpen(100, kX);
  // The walk stands at 100 when the opens happen. Slot 300 lies ahead and gets Init and Ctrl at
  // once; 20 lies behind and has its Init a frame later.
  EXPECT_EQ(Frame(), (Log_{"I300", "C300"}));
  EXPECT_EQ(Frame(), (Log_{"I20", "C20", "C300"}));
}

TEST_F(EventTest, CloseRunsDestAtTheSlotsNextTurnAndOpenCloseBeforeTurnRunsNothing) {
  EventOpen(50, kT);
  Frame();
  EventClose(50);
  EXPECT_EQ(CheckEventOpen(50), 0);
  EXPECT_EQ(CheckEventDestructing(50), 1);
  EXPECT_EQ(Frame(), (Log_{"D50"}));
  EXPECT_EQ(GetEventState(50), 0u);
  EXPECT_EQ(Frame(), Log_{});

  EventOpen(60, kT);
  // Init has not run for slot 60, so there is nothing for Dest to undo: the close simply cancels
  // the open.
  EventClose(60);
  EXPECT_EQ(Frame(), Log_{});
  EXPECT_EQ(GetEventState(60), 0u);
}

TEST_F(EventTest, CloseImmediateRunsDestAtOnce) {
  EventOpen(70, kT);
  Frame();
  // Drops the entries of the opening frame, so the single entry counted below can come only from
  // the immediate close.
  g_log.clear();
  EventCloseImmediate(70);
  EXPECT_EQ(g_log.size(), 1u);
  EXPECT_EQ(GetEventState(70), 0u);
  EXPECT_EQ(Frame(), Log_{});
}

TEST_F(EventTest, ReopeningARunningSlotPrintsTheBlockAndRunsTheNewInit) {
  EventOpen(40, kT);
  Frame();
  testing::internal::CaptureStdout();
  EventOpen(40, kU);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "##############################\nReopen EventID : 40\n"
            "##############################\n");
  // Still running: no Dest, the new Init, and the new behaviour has no Ctrl.
  EXPECT_EQ(Frame(), (Log_{"i40"}));
  EXPECT_EQ(CheckEventOpen(40), 2);

  // Closing a pending reopen cancels only the reopen: the slot keeps running, no new Init.
  EventOpen(41, kU);
  Frame();
  testing::internal::CaptureStdout();
  EventOpen(41, kT);
  testing::internal::GetCapturedStdout();
  EventClose(41);
  // The entry is "C41" although kU has no Ctrl: the open replaced the slot's callbacks at once,
  // and the close took back only the pending Init. kT's Ctrl therefore runs without kT's Init
  // having run.
  EXPECT_EQ(Frame(), (Log_{"C41"}));
  EXPECT_EQ(CheckEventOpen(41), 2);
}

TEST_F(EventTest, ReopeningAClosePendingSlotRunsTheNewDestThenInitThenCtrl) {
  EventOpen(45, kU);
  Frame();
  EventClose(45);
  EventOpen(45, kT);  // not running: no reopen lines
  // "D45" and not "d45": the second open has already replaced the callbacks when the pending close
  // is carried out, so kT's Dest ends what kU's Init began.
  EXPECT_EQ(Frame(), (Log_{"D45", "I45", "C45"}));
}

TEST_F(EventTest, CloseAllLeavesExactlyTheAutoOpenSlots) {
  OpenAll();
  Frame();
  EventCloseAll();
  // Closing only marks the slots; this frame gives each its turn to finish before the running ones
  // are collected.
  Frame();
  std::set<int> running;
  for (EventID id = 0; id < kEventCount; ++id) {
    if (GetEventState(id) & EVST_RUNNING) running.insert(id);
  }
  EXPECT_EQ(running, (std::set<int>{0, 7, 361, 384, 387, 397, 399, 400}));
  std::vector<std::string> names;
  for (int id : running) names.push_back(GetEventName(id));
  EXPECT_EQ(names, (std::vector<std::string>{"G_TIME", "PETTY_AS", "COMM_TRANS", "CABINET",
                                             "SCN_ENV", "EXEC_DRAW", "SPRANI", "F_LOAD"}));
}

TEST_F(EventTest, PauseStopsCtrlOfPausableSlotsOnlyAndDrawingContinues) {
  OpenAll();
  Frame();
  SetEvPauseFlag();
  std::set<int> ctrl = Slots(Frame(), 'C');
  std::set<std::string> names;
  for (int id : ctrl) names.insert(GetEventName(id));
  EXPECT_EQ(names, (std::set<std::string>{"G_TIME", "COMM_TRANS", "SOUND", "CABINET", "OC_EDIT",
                                          "CAMERA", "F_LOAD"}));
  g_log.clear();
  EventDisplay(3, 0, 400);
  EXPECT_TRUE(Slots(g_log, 'P').count(50));  // a paused course object is still drawn

  ClrEvPauseFlag();
  // Ids 0 to 400 make 401 slots, so this shows that no slot stays stopped after the pause.
  EXPECT_EQ(Slots(Frame(), 'C').size(), 401u);
}

TEST_F(EventTest, SuspendStopsOnlyCtrlAndResumeRestartsIt) {
  EventOpen(90, kT);
  EventSuspend(90, 1);  // suspended before its first turn: Init still runs
  EXPECT_EQ(Frame(), (Log_{"I90"}));
  EXPECT_EQ(CheckEventSuspend(90), 1);
  g_log.clear();
  EventDisplay(3, 90, 90);
  EXPECT_EQ(g_log, (Log_{"P90"}));
  EventResume(90, 1);
  EXPECT_EQ(Frame(), (Log_{"C90"}));
  // A reopen clears the suspension.
  EventSuspend(90, 1);
  EventClose(90);
  EventOpen(90, kT);
  EXPECT_EQ(CheckEventSuspend(90), 0);
}

TEST_F(EventTest, SceneMasksChooseWhichDispRunsInWhichPass) {
  OpenAll();
  Frame();
  struct Case {
    SceneID scene;
    std::set<int> expected;
  };
  std::set<int> cars_other, robs;
  // Starts at 10 because slot 9, the first car, is drawn in pass 6 and not with the other cars in
  // pass 4.
  for (int id = 10; id <= 32; ++id) cars_other.insert(id);
  for (int id = 362; id <= 382; ++id) robs.insert(id);
  std::set<int> pass4 = cars_other, pass5 = robs;
  // Slot 397 is expected in passes 3, 4, 5 and 6, so it has to be added to each of these sets.
  pass4.insert(397);
  pass5.insert(397);
  const Case cases[] = {
      {0, {}},
      {1, {}},
      {2, {392}},
      {4, pass4},
      {5, pass5},
      {6, {6, 9, 397, 398}},
  };
  for (const Case& c : cases) {
    g_log.clear();
    EventDisplay(c.scene, 0, 400);
    EXPECT_EQ(Slots(g_log, 'P'), c.expected) << "scene " << c.scene;
  }
  // Pass 3 draws every slot but those of masks 0 (4 slots), 0x40 (3), 0x10 (23), 0x20 (21), 0x4 (1).
  g_log.clear();
  EventDisplay(3, 0, 400);
  std::set<int> p3 = Slots(g_log, 'P');
  // The excluded groups add up as 4 + 3 + 23 + 21 + 1 = 52, which leaves 349 slots.
  EXPECT_EQ(p3.size(), 401u - 52u);
  EXPECT_FALSE(p3.count(9));
  EXPECT_TRUE(p3.count(4) && p3.count(397) && p3.count(400));

  // The range limits the walk; a changed mask holds until the next open.
  g_log.clear();
  EventDisplay(4, 12, 13);
  EXPECT_EQ(Slots(g_log, 'P'), (std::set<int>{12, 13}));
  // Bit n of the mask stands for pass n here: 1 << 2 moves slot 12 from pass 4 (mask 0x10) to pass
  // 2, where it joins 392.
  ChangeDispScene(12, 1u << 2);
  g_log.clear();
  EventDisplay(2, 0, 400);
  EXPECT_EQ(Slots(g_log, 'P'), (std::set<int>{12, 392}));
  testing::internal::CaptureStdout();
  EventOpen(12, kT);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(GetEventDispScene(12), 0x10u);
}

TEST_F(EventTest, ShadowPassRunsNothingWhileTheRendererReportsNoShadows) {
  OpenAll();
  Frame();
  g_log.clear();
  EventDisplayShadow();  // the renderer's placeholder reports shadows off
  // Every slot has a Shadow callback after OpenAll, so an empty set means the pass itself was
  // skipped.
  EXPECT_TRUE(Slots(g_log, 'S').empty());
}

TEST_F(EventTest, CurrentIdWorkAreasAndLookups) {
  EXPECT_EQ(GetNowEventId(), -1);
  // Car works are indexed by id - 9 and rob works by id - 362, so 32 gives 23 and 382 gives 20.
  // GetEventId goes the other way, from 5 back to 14.
  EXPECT_EQ(GetEventWork(9), &evwork_car[0]);
  EXPECT_EQ(GetEventWork(32), &evwork_car[23]);
  EXPECT_EQ(GetEventWork(4), &evwork_sel);
  EXPECT_EQ(GetEventWork(382), &evwork_rob[20]);
  EXPECT_EQ(GetEventWork(50), nullptr);
  EXPECT_EQ(GetEventId(&evwork_car[5]), 14);
  EXPECT_EQ(GetEventId(&evwork_rob[0]), 362);
  int other = 0;
  EXPECT_EQ(GetEventId(&other), kEventNone);
  EXPECT_STREQ(GetEventName(33), "CS_OSO01");
  EXPECT_STREQ(GetEventName(282), "CS_OSO250");
  EXPECT_STREQ(GetEventName(308), "BR_OSO26");
  EXPECT_STREQ(GetEventName(358), "REND_OSO10");
  EXPECT_STREQ(GetEventName(32), "CAR24");
  // A fresh car work has a clear condition-flags word.
  tagEVWORK_CAR fresh;
  // `fresh` is declared without an initialiser, so the zeros must come from the type itself. The
  // OR is 0 only if all four words are.
  EXPECT_EQ(fresh.flags | fresh.light_flags | fresh.coli_flags | fresh.branch_flags, 0);
}

void* g_malloc_work = nullptr;
// Starts as a non-null marker that is never dereferenced, so the null expected later proves that
// AllocCtrl ran and stored its result.
void* g_work_after_free = reinterpret_cast<void*>(1);
void AllocInit(void*) {
  g_malloc_work = MallocNowEventWork(64, HMM_MAIN);
  if (g_malloc_work) memset(g_malloc_work, 0x5A, 64);
}
void AllocCtrl(void* work) {
  EXPECT_EQ(work, g_malloc_work);
  FreeNowEventWork();
  // Looked up within the slot's own turn, because GetNowEventId gives -1 outside one.
  g_work_after_free = GetEventWork(GetNowEventId());
}

TEST_F(EventTest, MallocNowEventWorkBecomesTheWorkAndFreeingDropsIt) {
  // The heaps must be set up before the frame, since AllocInit takes its block from HMM_MAIN. Init
  // and Ctrl share the first turn, so one Frame() covers both allocation and freeing.
  hmmInit();
  SetEvFuncTableForTest(kX, EVFUNC_TBL{AllocInit, AllocCtrl, nullptr, nullptr, nullptr});
  EventOpen(120, kX);
  Frame();
  ASSERT_NE(g_malloc_work, nullptr);
  // The freed block is no longer reachable through the slot.
  EXPECT_EQ(g_work_after_free, nullptr);
  EXPECT_EQ(GetEventWork(120), nullptr);
}

TEST_F(EventTest, EventOpenRobTakesClosedSlotsOnly) {
  // Free slots are handed out from the lowest id up; 362 to 382 are 21 slots, after which the call
  // returns kEventNone.
  for (EventID want = 362; want <= 382; ++want) EXPECT_EQ(EventOpenRob(), want);
  EXPECT_EQ(EventOpenRob(), kEventNone);
  EXPECT_EQ(evwork_rob[3].index, 3u);
  Frame();
  EventClose(370);
  // Its Dest has not run yet: the slot is not free.
  EXPECT_EQ(EventOpenRob(), kEventNone);
  Frame();
  EXPECT_EQ(EventOpenRob(), 370);
}

TEST_F(EventTest, OpeningHelpersBringKindsAndColoursIntoRange) {
  struct Case {
    int colour;
    uint8_t expected;
  };
  const Case sel_cases[] = {{-5, 1}, {0, 1}, {1, 1}, {8, 8}, {12, 8}, {127, 8}};
  for (const Case& c : sel_cases) {
    // Rewinds the table before each open, so that the values land in entry 0, where the checks
    // look.
    InitPlCarInitValTblPtr();
    EventOpenSelPlCar(3, static_cast<int8_t>(c.colour));
    EXPECT_EQ(plcar_init_val_tbl[0].colour, c.expected) << "colour " << c.colour;
    EXPECT_EQ(plcar_init_val_tbl[0].event_id, 9);
    EXPECT_EQ(plcar_init_val_tbl[0].kind, 3);
    EXPECT_EQ(plcar_init_val_tbl[0].flags, kCarCondOwn);
  }

  // A kind outside the player cars is not passed on.
  testing::internal::CaptureStdout();
  InitPlCarInitValTblPtr();
  EventOpenRepPlCar(42, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(plcar_init_val_tbl[0].kind, 0);
  EXPECT_EQ(plcar_init_val_tbl[0].colour, 0);  // replays keep colour 0
  EXPECT_NE(out.find("out of range"), std::string::npos);

  // Single cabinet: the selection store gives kind and colour; none chosen yet is kind -1.
  testing::internal::CaptureStdout();
  SetSelCarKind(-1);
  // Colour 0 is below the range of 1 to 8 and becomes 1, while the unchosen kind -1 becomes 0. The
  // later pair, 7 and 5, is in range and passes through unchanged.
  SetSelCarColor(0);
  InitPlCarInitValTblPtr();
  EventOpenPlCar();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(plcar_init_val_tbl[0].event_id, 9);
  EXPECT_EQ(plcar_init_val_tbl[0].kind, 0);
  EXPECT_EQ(plcar_init_val_tbl[0].colour, 1);
  SetSelCarKind(7);
  SetSelCarColor(5);
  InitPlCarInitValTblPtr();
  EventOpenPlCar();
  EXPECT_EQ(plcar_init_val_tbl[0].kind, 7);
  EXPECT_EQ(plcar_init_val_tbl[0].colour, 5);
}

TEST_F(EventTest, VersusReplayOpensFourCarsAndRefusesANodeOutOfRange) {
  InitPlCarInitValTblPtr();
  EventOpenRepVsCar(2);
  // The chosen node changes places with node 0: with 2 chosen, entry 0 gets node 2, entry 2 gets
  // node 0, and 1 and 3 stay put.
  const int nodes[4] = {2, 1, 0, 3};
  const int kinds[4] = {9, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(plcar_init_val_tbl[i].event_id, 9 + i);
    EXPECT_EQ(plcar_init_val_tbl[i].node, nodes[i]);
    EXPECT_EQ(plcar_init_val_tbl[i].kind, kinds[i]);
    EXPECT_EQ(CheckEventOpen(9 + i), 1);
    EXPECT_EQ(replay_init_frame[i], 60u) << "replay slot " << i << " opens 60 frames in";
  }
  ResetReplayStoreForTest();
  // The values just outside the nodes 0 to 3, and one far beyond.
  for (int n : {-1, 4, 100}) {
    testing::internal::CaptureStdout();
    InitModeControl();
    // Slot 9 is still open from the accepted call above; without a fresh start the check that it
    // is closed would fail.
    InitEventControl();
    InitPlCarInitValTblPtr();
    // A marker no real slot id can equal: finding it unchanged shows that a refused call wrote
    // nothing to the entry's id.
    plcar_init_val_tbl[0].event_id = -7;
    EventOpenRepVsCar(static_cast<int8_t>(n));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(plcar_init_val_tbl[0].event_id, -7) << n;
    EXPECT_EQ(CheckEventOpen(9), 0) << n;
  }
}

}  // namespace
