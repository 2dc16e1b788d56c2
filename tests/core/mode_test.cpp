// Mode machine: Init/Ctrl/Dest timing and the printed lines for sequences of requests, the control
// timer, the course set check and the pad reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"

namespace {

// What each test wants to happen inside a handler: (mode, "Init"/"Ctrl"/"Dest") -> action.
std::function<void(MainMode, const char*)> g_action;

template <MainMode M>
struct Handlers {
  static void Call(const char* what) {
    // Printed, so that the handler calls and the machine's own lines keep their order.
    printf("%s %s\n", GetModeName(M), what);
    if (g_action) g_action(M, what);
  }
  static void Init() { Call("Init"); }
  static void Ctrl() { Call("Ctrl"); }
  static void Dest() { Call("Dest"); }
};

class ModeTest : public testing::Test {
 protected:
  void SetUp() override {
    Install<MODE_SYSTEM>();
    Install<MODE_WARNING>();
    Install<MODE_INFO>();
    Install<MODE_ADVERTISE>();
    Install<MODE_TITLE>();
    InitModeControl();
    g_action = nullptr;
  }
  void TearDown() override {
    for (auto& s : saved_) SetModeTableForTest(s.first, s.second);
    g_action = nullptr;
  }
  template <MainMode M>
  void Install() {
    saved_.emplace_back(M, SetModeTableForTest(M, MODE_TBL{Handlers<M>::Init, Handlers<M>::Ctrl,
                                                           Handlers<M>::Dest, GetModeName(M)}));
  }
  // One frame: the handler calls and the machine's printed lines, in order.
  std::vector<std::string> Frame() {
    testing::internal::CaptureStdout();
    ModeControl();
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
      size_t nl = out.find('\n', start);
      lines.push_back(out.substr(start, nl - start));
      start = nl + 1;
    }
    return lines;
  }
  std::vector<std::pair<MainMode, MODE_TBL>> saved_;
};

using Lines = std::vector<std::string>;

TEST_F(ModeTest, TableHoldsTheThirtyModesInOrder) {
  const char* names[] = {"SYSTEM", "WARNING", "INFO", "ADVERTISE", "TITLE", "RATING", "ENTRY",
                         "ADVEXIT", "ERROR", "MENU", "SELECTOR", "SELEXIT", "SELRESET", "START",
                         "RESTART", "GAME", "GIVEUP", "GOAL", "TIMEUP", "LINK_TIMEUP", "RESULT",
                         "CONTINUE", "ENDING", "ROUTEMAP", "T_RANKING", "PASSWORD", "GAMEOVER",
                         "GAMEEXIT", "GAMERESET", "G_NAMEENTRY"};
  ASSERT_EQ(static_cast<int>(MODE_COUNT), 30);
  for (int m = 0; m < MODE_COUNT; ++m) EXPECT_STREQ(GetModeName(static_cast<MainMode>(m)), names[m]);
  EXPECT_EQ(GetModeName(static_cast<MainMode>(30)), nullptr);
}

TEST_F(ModeTest, SequenceOfRequestsGivesInitCtrlDestTimingAndLines) {
  EXPECT_EQ(Frame(), (Lines{"SYSTEM Init", "##MODE INIT## SYSTEM", "SYSTEM Ctrl"}));
  EXPECT_EQ(GetCurrentMode(), MODE_SYSTEM);
  EXPECT_EQ(Frame(), (Lines{"SYSTEM Ctrl"}));

  // A request from Ctrl: Dest at the end of this call, the next mode's Init next frame.
  g_action = [](MainMode m, const char* what) {
    if (m == MODE_SYSTEM && std::string(what) == "Ctrl") RequestMode(MODE_WARNING);
  };
  EXPECT_EQ(Frame(), (Lines{"SYSTEM Ctrl", "SYSTEM Dest", "##MODE DEST## SYSTEM"}));
  EXPECT_EQ(GetCurrentMode(), MODE_SYSTEM);
  EXPECT_EQ(GetRequestMode(), MODE_WARNING);
  EXPECT_EQ(Frame(), (Lines{"WARNING Init", "##MODE INIT## WARNING", "WARNING Ctrl"}));
  EXPECT_EQ(GetOldMode(), MODE_SYSTEM);
  EXPECT_STREQ(GetModeStr(), "WARNING");

  // A request from Init still runs one Ctrl, then Dest.
  g_action = [](MainMode m, const char* what) {
    if (m == MODE_WARNING && std::string(what) == "Ctrl") RequestMode(MODE_INFO);
    if (m == MODE_INFO && std::string(what) == "Init") RequestMode(MODE_TITLE);
  };
  Frame();
  EXPECT_EQ(Frame(), (Lines{"INFO Init", "##MODE INIT## INFO", "INFO Ctrl", "INFO Dest",
                            "##MODE DEST## INFO"}));
  g_action = nullptr;
  EXPECT_EQ(Frame(), (Lines{"TITLE Init", "##MODE INIT## TITLE", "TITLE Ctrl"}));
}

TEST_F(ModeTest, TwoRequestsInOneFrameTheSecondWinsWithOneInit) {
  Frame();
  g_action = [](MainMode m, const char* what) {
    if (m == MODE_SYSTEM && std::string(what) == "Ctrl") {
      RequestMode(MODE_WARNING);
      RequestMode(MODE_INFO);
    }
  };
  EXPECT_EQ(Frame(), (Lines{"SYSTEM Ctrl", "SYSTEM Dest", "##MODE DEST## SYSTEM"}));
  g_action = nullptr;
  EXPECT_EQ(Frame(), (Lines{"INFO Init", "##MODE INIT## INFO", "INFO Ctrl"}));
}

TEST_F(ModeTest, RequestFromOutsideTheModeSkipsTheOldModesDest) {
  Frame();
  RequestMode(MODE_ADVERTISE);  // as an event task or link play would
  EXPECT_EQ(Frame(), (Lines{"ADVERTISE Init", "##MODE INIT## ADVERTISE", "ADVERTISE Ctrl"}));
}

TEST_F(ModeTest, RequestingTheCurrentModeAgainRunsDestThenInit) {
  Frame();
  g_action = [](MainMode m, const char* what) {
    if (m == MODE_SYSTEM && std::string(what) == "Ctrl") RequestMode(MODE_SYSTEM);
  };
  EXPECT_EQ(Frame(), (Lines{"SYSTEM Ctrl", "SYSTEM Dest", "##MODE DEST## SYSTEM"}));
  g_action = nullptr;
  EXPECT_EQ(Frame(), (Lines{"SYSTEM Init", "##MODE INIT## SYSTEM", "SYSTEM Ctrl"}));
}

// The timer's line says each new value once: the same value set again in the same mode, even after
// the timer ran down in between, prints nothing; a new mode prints its first setting again.
TEST_F(ModeTest, CtrlTimerLineIsPrintedWhenItsValueChangesOrANewModeSetsIt) {
  Frame();
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) {
    SetCtrlTimer(180);
    DecCtrlTimer();
  }
  SetCtrlTimer(179);
  SetCtrlTimer(180);
  SetCtrlTimer(180);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SetCtrlTimer 180\nSetCtrlTimer 179\nSetCtrlTimer 180\n");
  g_action = [](MainMode m, const char* what) {
    if (m == MODE_WARNING && std::string(what) == "Init") SetCtrlTimer(180);
  };
  RequestMode(MODE_WARNING);
  EXPECT_EQ(Frame(), (Lines{"WARNING Init", "SetCtrlTimer 180", "##MODE INIT## WARNING", "WARNING Ctrl"}));
  EXPECT_EQ(GetCtrlTimer(), 180);
}

TEST_F(ModeTest, CtrlTimerCountsDownAndSaysWhenItIsDone) {
  struct Case {
    int set;
    std::vector<int> results;  // DecCtrlTimer answers, one per call
    int after;
  };
  const Case cases[] = {{0, {1}, -1}, {1, {1}, 0}, {3, {0, 0, 1}, 0}, {-5, {1, 1}, -7}};
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    SetCtrlTimer(c.set);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SetCtrlTimer " + std::to_string(c.set) + "\n");
    std::vector<int> got;
    for (size_t i = 0; i < c.results.size(); ++i) got.push_back(DecCtrlTimer());
    EXPECT_EQ(got, c.results) << "set " << c.set;
    EXPECT_EQ(GetCtrlTimer(), c.after);
  }
  testing::internal::CaptureStdout();
  SetCtrlTimer(100);
  testing::internal::GetCapturedStdout();
  SubCtrlTimer(30);
  EXPECT_EQ(GetCtrlTimer(), 70);
}

TEST_F(ModeTest, GameModeCourseSetAndStartValues) {
  EXPECT_EQ(GetGameMode(), 1);
  EXPECT_EQ(GetGameVer(), 0u);
  const int ren[] = {0, 0, 0, 1, 1};
  for (unsigned v = 0; v < 5; ++v) {
    SetGameVer(v);
    EXPECT_EQ(CheckRenVer(), ren[v]) << v;
  }
  SetGameMode(-1);
  EXPECT_EQ(GetGameMode(), -1);
  InitModeControl();
  EXPECT_EQ(GetGameMode(), 1);
  EXPECT_EQ(GetGameVer(), 0u);
}

TEST_F(ModeTest, PadResetIsSeenFromTheNextFrameAndExecPadResetClearsPause) {
  testing::internal::CaptureStdout();
  InitEventControl();
  testing::internal::GetCapturedStdout();
  SetReqPadReset(1);
  EXPECT_EQ(GetRequestPadReset(), 0);
  Frame();
  EXPECT_EQ(GetRequestPadReset(), 1);

  SetEvPauseFlag();
  EXPECT_NE(GetEventState(7) & EVST_PAUSED, 0u);  // "PETTY_AS" is pausable
  ExecPadReset(MODE_TITLE);
  EXPECT_EQ(GetEventState(7) & EVST_PAUSED, 0u);
  EXPECT_EQ(GetPauseFlag(), 0);
  Frame();
  EXPECT_EQ(GetRequestPadReset(), 0);
  EXPECT_EQ(GetCurrentMode(), MODE_TITLE);
}

}  // namespace
