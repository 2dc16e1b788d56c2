// Fixture of the frame-stepped mode tests: a boot tree, the subsystems the modes use, the
// simulated I/O board and the mode machine from SYSTEM, with every mode's entry recorded.
#pragma once

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>
#include "cabinet/cabinet.h"
#include "cabinet/drive.h"
#include "cabinet/hardacu.h"
#include "cabinet/testing.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "core/testing.h"
#include "link/link.h"
#include "platform/board/sim_drive_board.h"
#include "platform/board_root.h"
#include "platform/kit/adxf.h"
#include "platform/kit/cri_audio.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "render/morph.h"
#include "render/scene.h"
#include "render/sysD3DDevice8.h"
#include "render/xmtset.h"
#include "select/sel_car.h"
#include "select/select.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "tests/cabinet/cabinet_io_fixture.h"
#include "tests/sprite/sprite_fixture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/link_race.h"
#include "testsupport/serial_ports.h"
#include "testsupport/temp_dir.h"

// One stay in a mode: the attract step when it began and how many frames its screen slot was
// open (the screen's timer, as the player sees it).
struct Visit {
  MainMode mode;
  int32_t adv_mode;
  int screen_frames;
};

class AttractFlow : public CabinetIoTest {
 protected:
  testsupport::SerialPorts serial_;
  SIM_DRIVE_BOARD drive_board_;
  bool drive_served_ = false;  // the test steps drive_board_ every frame
  bool keep_queue_ = false;    // a frame leaves its sprite requests queued (the test empties it)

  void SetUp() override {
    CabinetIoTest::SetUp();
    RACER_REQUIRE_GL();
    testsupport::ResetGameForTest();
    sound::ClearRecords();
    ActuatorRunning();
  }
  // The motion unit as after its start-up, running: the SYSTEM mode's wait for it ends at once.
  // No frame is exchanged (the frames here do not step the unit).
  static void ActuatorRunning() {
    hardacuResetForTest();
    acu.state = 2;
    acu.recv.status = kAcuStatRun;
  }
  // The unit keeps reporting a motion-control error on a motion cabinet: the start-up waits for it
  // for good, without a word on screen.
  static void ActuatorHeld() {
    px2_config.CabinetType = 3;
    ActuatorRunning();
    acu.recv.status = kAcuStatMotionErr;
  }
  void TearDown() override {
    if (started_) {
      RestoreModes();
      sprani_delete_all();
      FileLoadRequestCancelAll();
      ReadXmtsetCancelAll();
      FreeSpraniDataAll();
      for (long s : {44L, 51L, 71L}) FreeSpraniData(s);
      for (int i = 0; i < kXstsetCount; ++i) FreeSpriteData(i);
      FreeObjectData(0);
      FreeObjectDataAll();
      FreeObjectDataBase();
      FreeMorphData();
      finish_sprite();
      FinishSofdec();
      FinishSound();
      kitau::ResetFaults();
      kitau::ClearPlayLog();
      kitau::ClearMessages();
      sound::ClearRecords();
      unsetenv("RACER_AUDIO");
      // A test that started the drive boards leaves none behind: the next boot has no board.
      serial_.Close();
      hardcomClose();
      if (drive_served_) simDriveClose(&drive_board_);
      drive_served_ = false;
      px2_config.CabinetType = 1;
      CabinetCtrl_InitWork();
      ActuatorRunning();
      kitfs::SetSyncMode(false);
      kitfs::SetRootDir(".");
      started_ = false;
    }
    testsupport::ResetGameForTest();
    CabinetIoTest::TearDown();
  }

  // The boot tree and the subsystems the modes use, then the mode machine at SYSTEM.
  // With `region` 0 to 3 the country comes from the board: the region is stored in the board's
  // static record, which the board layer reads and the settings derive the country from.
  void Start(int32_t country, const testsupport::BootTreeOptions& tree = {}, int region = -1) {
    testsupport::BootTreeOptions opt = tree;
    opt.country = country;
    testsupport::BuildBootTree(data_.path(), opt);
    kitfs::SetRootDir(data_.path());
    kitfs::SetSyncMode(true);
    hmmInit();
    // The sound system as the game starts it (a test that wants it to fail sets the kit's fault
    // switches first); no output device, the kit's clock steps with the frames.
    setenv("RACER_AUDIO", "null", 1);
    sound_started_ = InitSound();
    InitSofdec();
    if (region >= 0) StoreRegion(uint8_t(region));
    StartIo(io_boards_);
    if (region >= 0) SetConfigWork();
    else px2_config.CountryCode = country;
    FileLoad_Init(nullptr);
    FileLoadRequestCancelAll();
    InitXmtset();
    init_sprite();
    RecordVisits();
    Reboot();
    started_ = true;
  }
  void StoreRegion(uint8_t region) {
    StartStorage();
    AM_SYSDATAwH_STATIC st;
    amSysData_InitStatic(&st);
    st.m_Region = region;
    ASSERT_EQ(PutRecord(amSysDataRecord_Static, &st), 0);
    amBackupExit();
    PowerOff();
  }
  // Every mode's Init records a visit (a mode may follow itself, as ADVERTISE does).
  template <MainMode M>
  static void RecordingInit() {
    saved_rows_[M].init();
    self_->visits_.push_back(Visit{M, GetAdvMode(), 0});
  }
  template <MainMode M>
  void Record() {
    MODE_TBL row = SetModeTableForTest(M, MODE_TBL{});
    saved_rows_[M] = row;
    row.init = RecordingInit<M>;
    SetModeTableForTest(M, row);
  }
  void RecordVisits() {
    self_ = this;
    Record<MODE_SYSTEM>();
    Record<MODE_WARNING>();
    Record<MODE_INFO>();
    Record<MODE_ADVERTISE>();
    Record<MODE_TITLE>();
    Record<MODE_RATING>();
    Record<MODE_ENTRY>();
    Record<MODE_ADVEXIT>();
    Record<MODE_ERROR>();
    Record<MODE_MENU>();
    Record<MODE_SELECTOR>();
    Record<MODE_SELEXIT>();
    Record<MODE_SELRESET>();
    Record<MODE_START>();
    Record<MODE_GAME>();
    Record<MODE_GIVEUP>();
    Record<MODE_GOAL>();
    Record<MODE_TIMEUP>();
    Record<MODE_LINK_TIMEUP>();
    Record<MODE_RESULT>();
    Record<MODE_RESTART>();
    Record<MODE_CONTINUE>();
    Record<MODE_ENDING>();
    Record<MODE_ROUTEMAP>();
    Record<MODE_T_RANKING>();
    Record<MODE_PASSWORD>();
    Record<MODE_GAMEOVER>();
    Record<MODE_GAMEEXIT>();
    Record<MODE_GAMERESET>();
    Record<MODE_G_NAMEENTRY>();
  }
  void RestoreModes() {
    for (int m = 0; m < MODE_COUNT; ++m)
      if (saved_rows_[m].init) SetModeTableForTest(MainMode(m), saved_rows_[m]);
    for (MODE_TBL& r : saved_rows_) r = MODE_TBL{};
  }
  // The mode machine and the tasks from the start, as after a power cycle (files stay loaded).
  // Drive boards of cabinet type `type` on port 0, simulated with `fault` and answering within the
  // frame (the test steps them); port 1 gets a pseudo-terminal nobody answers.
  void ServeDriveBoards(int32_t type, SIM_DRIVE_FAULT fault = SIM_DRIVE_FAULT_NONE, int fault_board = -1) {
    ASSERT_TRUE(serial_.Open(1));
    simDriveInit(&drive_board_, serial_.TakeFar(0));
    drive_board_.fault = fault;
    drive_board_.faultBoard = fault_board;
    drive_board_.record = true;
    drive_served_ = true;
    px2_config.CabinetType = type;
    CabinetCtrl_InitWork();
  }

  void Reboot() {
    InitModeControl();
    InitEventControl();
    visits_.clear();
  }

  void Frame() {
    // A player at the car list and then at each later step: the start switch, held since the
    // coin-up, let go and pressed again chooses what the cursor shows (the steps decide on a
    // press).
    const bool later_step = evwork_sel.step_id == SEL_MISSION || evwork_sel.step_id == SEL_MODESEL ||
                            evwork_sel.step_id == SEL_ABILITYSEL || evwork_sel.step_id == SEL_BGM ||
                            evwork_sel.step_id == SEL_DRIVERNUM || evwork_sel.step_id == SEL_DRIVERNUMCONFIRM;
    const bool choosing = choose_car_ && GetCurrentMode() == MODE_SELECTOR && CheckEventOpen(EV_SEL) == 2 &&
                          !(evwork_sel.flags & kSelDecided);
    if (choosing && ((evwork_sel.step_id == SEL_CAR && sel_car_disp_mode == 4) || (later_step && !first_sel)))
      board_->sw[0][0] = uint8_t(board_->sw[0][0] ^ 0x80);
    // The main driver is the seat whose accelerator is pressed: seat 0's, pressed and let go.
    const bool press_accel = choosing && evwork_sel.step_id == SEL_MAINDRIVER && !first_sel && !accel_pressed_;
    if (press_accel || accel_pressed_) board_->analog[1] = uint16_t(press_accel ? 0xFF00 : 0);
    accel_pressed_ = press_accel;
    SetFrameStartCpuTime();
    ReadIO();
    CheckCredit();
    ArcadeServer();
    ModeControl();
    EventControl();
    if (draw_) SceneControl();  // the scene passes and the sprites onto the window, as in the game
    FileLoad_Ctrl(nullptr);
    if (drive_served_) simDriveStep(&drive_board_);
    hardcomRecChk();
    CabinetCtrlMIDI_Server();
    ArcadeIdle();
    SoundIdle();
    if (!draw_ && !keep_queue_) reset_sprite_buffer();
    if (!visits_.empty() && CheckEventOpen(EV_ADV)) ++visits_.back().screen_frames;
  }
  // Frames until `done` holds (false after `limit` frames).
  template <typename F>
  bool RunUntil(F done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  bool RunUntilMode(MainMode m, int limit = 5000) {
    return RunUntil([m] { return GetCurrentMode() == m; }, limit);
  }
  // Until the mode's screen task is open (its timer is running).
  bool RunUntilScreen(MainMode m, int limit = 5000) {
    return RunUntil([m] { return GetCurrentMode() == m && CheckEventOpen(EV_ADV) != 0; }, limit);
  }
  // In mode m, entered at attract step `step`.
  bool VisitOf(MainMode m, int32_t step) const {
    return !visits_.empty() && visits_.back().mode == m && visits_.back().adv_mode == step;
  }
  std::vector<MainMode> Modes() const {
    std::vector<MainMode> m;
    for (const Visit& v : visits_) m.push_back(v.mode);
    return m;
  }
  std::string MarkerPath() const { return root_.Path("/var/tmp/warning"); }

  testsupport::TempDir data_;
  std::vector<Visit> visits_;
  bool started_ = false;
  bool draw_ = false;
  bool choose_car_ = true;  // Frame presses start at the car list
  bool accel_pressed_ = false;  // Frame pressed seat 0's accelerator at the main-driver step
  int32_t sound_started_ = 0;
  int io_boards_ = 1;  // simulated I/O boards on the JVS bus at Start (0: none connected)
  static inline AttractFlow* self_ = nullptr;
  static inline MODE_TBL saved_rows_[MODE_COUNT];
};


// Blocks and 16-byte units in use, per heap.
inline std::vector<uint32_t> HeapUse() {
  std::vector<uint32_t> use;
  for (hmmHeapType h : {HMM_MAIN, HMM_CS, HMM_BR, HMM_TEMP, HMM_OBJ}) {
    uint32_t count = 0, blocks = 0, units = 0;
    hmmMasterRecord* r = hmmGetMasterRecords(h, &count);
    for (uint32_t i = 1; r && i < count; ++i) {
      if (!(r[i].end_flags & HMM_FLAG_USED)) continue;
      ++blocks;
      units += r[i].units;
    }
    use.push_back(blocks);
    use.push_back(units);
  }
  return use;
}

inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The race modes' fixture: a boot to INFO (country 1), a coin-up, and a selection the test may
// hold and make itself.
class RaceFlow : public AttractFlow {
 protected:
  void TearDown() override {
    if (sel_replaced_) SetEvFuncTableForTest(1, sel_start_row_);
    sel_replaced_ = false;
    testsupport::SetLinkedEntrantsForTest(1);
    FreeMemShortCut();
    AttractFlow::TearDown();
  }
  // The first selection step waits for the test instead of choosing.
  void HoldSelection() {
    sel_start_row_ = SetEvFuncTableForTest(1, EVFUNC_TBL{});
    sel_replaced_ = true;
    evwork_sel.flags = 0;  // as every step's Init leaves them
    evwork_sel.step_list = nullptr;
  }
  // With the selection held: at its pre-load point the test chooses car kind 0, automatic, game
  // mode `mode` on course set `ver`, and completes it.
  void ChooseRace(game_mode_t mode, game_ver_t ver) {
    ASSERT_TRUE(RunUntil([] { return GetSelectorProgress() == 7; }, 300));
    SetSelCarKind(0);
    SetSelMission(0);
    SetSelAbility(0);
    SetGameMode(mode);
    SetGameVer(ver);
    evwork_sel.flags |= 0x08;
  }
  // The sample tree under the boot tree the next Start writes (the files of play beside it).
  void SampleTree() { ASSERT_TRUE(testsupport::BuildSampleTree(data_.path())); }
  // Country 1 boots straight to INFO; the heaps' use there is the attract level.
  void BootToInfo() {
    ASSERT_TRUE(platform::TouchNoFollow(MarkerPath()));
    Start(1);
    ASSERT_TRUE(RunUntilScreen(MODE_INFO));
    attract_heaps_ = HeapUse();
  }
  void CoinUp() {
    board_->sw[0][0] = 0x80;  // player 1's start switch
    for (int i = 0; i < 3; ++i) Frame();
    simJvsBoardInsertCoin(board_, 1, 1);
  }
  // Modes entered since (and including) the first `from`.
  std::vector<MainMode> ModesFrom(MainMode from) const {
    std::vector<MainMode> m = Modes();
    auto at = std::find(m.begin(), m.end(), from);
    return std::vector<MainMode>(at, m.end());
  }

  std::vector<uint32_t> attract_heaps_;
  EVFUNC_TBL sel_start_row_{};
  bool sel_replaced_ = false;
};

