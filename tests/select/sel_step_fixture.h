// The selection steps frame by frame without the mode machine: a step opened as the selector
// opens it (its set-up at its index, then its Init), its Ctrl run a frame at a time with the
// simulated I/O board's controls, the effect queue's codes recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/am_credit.h"
#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/credit.h"
#include "cabinet/drive.h"
#include "cabinet/io.h"
#include "core/event.h"
#include "core/mode.h"
#include "link/link.h"
#include "link/link_exchange.h"
#include "link/link_startup.h"
#include "platform/board/jvs_ioboard.h"
#include "platform/kit/adxf.h"
#include "select/sel_common.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"
#include "testsupport/temp_dir.h"

namespace seltest {

inline bool Queued(uint32_t code) {
  for (uint32_t c : sound::QueuedCodes()) {
    if (c == code) return true;
  }
  return false;
}
inline size_t QueuedAt(uint32_t code) {
  const std::vector<uint32_t>& q = sound::QueuedCodes();
  for (size_t i = 0; i < q.size(); ++i) {
    if (q[i] == code) return i;
  }
  return q.size();
}

// The sound event the effect queue runs on, opened for a whole suite.
inline void OpenSoundEvent() {
  InitEventControl();
  EventOpen(EV_SOUND, EvFuncID(29));
  EventControl();
}
inline void CloseSoundEvent() {
  EventCloseImmediate(EV_SOUND);
  for (int i = 0; i < 40 && sound::SndQueueLength() > 0; ++i) FlushSndQueue();
  sound::ClearRecords();
  InitEventControl();
}

class SelStep : public testing::Test {
 protected:
  static void SetUpTestSuite() { OpenSoundEvent(); }
  static void TearDownTestSuite() { CloseSoundEvent(); }
  void SetUp() override {
    testsupport::ResetGameForTest();
    saved_ = px2_config;
    saved_drive_ = strCtl;
    saved_info_ = shortcutInfo;
    ASSERT_TRUE(io_.Start());
    px2_config.TotalMachine = 1;
    px2_config.VsCarSelect = 1;
    px2_config.ContinuousMode = 0;
    px2_config.CabinetType = 1;
    strCtl.boards = 0;
    CabinetCtrl_InitWork();
    SetGameMode(1);
    SetGameVer(0);
    sel_ResetHandleState();
    std::memset(&evwork_sel, 0, sizeof evwork_sel);
    evwork_sel.step_list = gm_ac_sel_tbl;
    evwork_sel.car = evwork_sel.mission = evwork_sel.game_mode = evwork_sel.ability = evwork_sel.bgm = -1;
    evwork_sel.course_ver = -1;
    evwork_sel.shortcut_allowed = 1;
    for (int32_t& h : sprani_idx_list) h = -1;
    first_sel = 0;
    col_chk_bk = 0;
    sound::ClearRecords();
    LinkResetVotes(LinkDefault());  // the votes of an earlier selection
    kitfs::SetRootDir(empty_.path());  // no course tables
    Hold(0);
  }
  void TearDown() override {
    sprani_delete_all();
    reset_sprite_buffer();
    for (int32_t& h : sprani_idx_list) h = -1;
    io_.Stop();
    px2_config = saved_;
    strCtl = saved_drive_;
    CabinetCtrl_InitWork();
    shortcutInfo = saved_info_;
    SetGameMode(1);
    SetGameVer(0);
    testsupport::SetLinkedEntrantsForTest(1);
    kitfs::SetRootDir(".");
    testsupport::ResetGameForTest();
  }
  // Controls held from now on, read by the game two frames later.
  void Hold(int32_t brake = 0, uint32_t switches = 0, int32_t steer = 0, int32_t accel = 0) {
    io_.SetControls(accel, brake, steer, switches);
    testsupport::CabinetIoSettle();
  }
  // One frame of the step `ctrl`; the queue's codes are recorded.
  void Frame(void (*ctrl)(void*)) {
    testsupport::CabinetIoFrame();
    ctrl(&evwork_sel);
    Sprani_Ctrl(nullptr);
    for (int i = 0; i < 40 && sound::SndQueueLength() > 0; ++i) FlushSndQueue();
  }
  // A press of the start button over the next frames.
  void PressStart(void (*ctrl)(void*)) {
    io_.SetControls(0, 0, 0, SW_START);
    for (int i = 0; i < 3; ++i) Frame(ctrl);
    io_.SetControls(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) Frame(ctrl);
  }
  void Press(void (*ctrl)(void*), uint32_t switches, int32_t steer = 0) {
    io_.SetControls(0, 0, steer, switches);
    for (int i = 0; i < 3; ++i) Frame(ctrl);
    io_.SetControls(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) Frame(ctrl);
  }
  // Opens a step as the selector does: its set-up at its index, then Init.
  void Open(int32_t step, void (*init)(void*)) {
    const int32_t n = sel_ListLength(evwork_sel.step_list);
    for (int32_t i = 0; i < n; ++i) {
      if (evwork_sel.step_list[i] == step) evwork_sel.index = int8_t(i);
    }
    evwork_sel.step_id = step;
    callModePreInit(evwork_sel.step_list, evwork_sel.index);
    evwork_sel.flags = 0;
    init(&evwork_sel);
  }
  // The extra credit of a consecutive set (cost index 1; 2 the second driver's) costs `cost`
  // coins; `coins` are put in.
  void Credit(int coins, int cost_index = 1, int cost = 1) {
    AM_CREDIT_CONFIG cfg = amCreditInfo.Config;
    cfg.Cost[cost_index] = uint8_t(cost);
    ASSERT_EQ(amCreditInit(&cfg, nullptr, nullptr), 0);
    amCreditSetDistribution(AM_CREDIT_DISTRIBUTIONTYPE_ALLP1, 0);
    ArcadeContext.m_Credit.m_Config = cfg;
    Coins(coins);
  }
  // `coins` put in at the first slot, with the frames the credit takes to count them.
  void Coins(int coins) {
    if (coins <= 0) return;
    testsupport::CabinetIoSettle();
    simJvsBoardInsertCoin(io_.board(), 1, coins);
    for (int i = 0; i < 20; ++i) testsupport::CabinetIoFrame();
  }
  int32_t NextStep() const { return evwork_sel.step_list[evwork_sel.index]; }
  bool HandedOver() const { return (evwork_sel.flags & kSelHandOver) != 0; }

  PX2_CONFIG saved_{};
  DRIVE_CTRL saved_drive_{};
  sel_shortcut_info_t saved_info_{};
  testsupport::CabinetIo io_;
  testsupport::TempDir empty_;
};

}  // namespace seltest
