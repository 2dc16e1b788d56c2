// The game camera: the views the button, crashes, the start, time up and the attract replays choose,
// frame by frame through the task and the simulated I/O board, and the placement's geometry (chase
// heading, eye correction, blend, ground clearance, matrices handed to the renderer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "car/car_work.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "course/camera.h"
#include "course/course.h"
#include "platform/board/jvs_input.h"
#include "platform/input_script.h"
#include "render/dx_matrix.h"
#include "render/vs_const.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kKmh = 0.004614249f;  // 1 km/h in units a frame
constexpr EvFuncID kEvCamera = 19;

float Rad16(int32_t a) { return float(a) * kPi / 32768.0f; }
float Deg(float d) { return d * kPi / 180.0f; }
void NoMode() {}

// What one frame left.
struct Shot {
  int view;
  int blend_left;
  float ratio;
  int change_count;
  bool lamp;  // the view-button lamp the frame lit (seen on the board one frame later)
};

class Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    testsupport::ResetGameForTest();
    ASSERT_TRUE(io_.Start(1, false));
    InitEventControl();
    InitModeControl();
    SetGameMode(1);
    SetStartUpTimer(0);
    ClearCar();
    EnterMode(MODE_GAME);
    EventOpen(EV_CAMERA, kEvCamera);
    started_ = true;
    Frame();  // the task's Init and first step
    shots_.clear();
  }
  void TearDown() override {
    if (!started_) return;
    EventCloseImmediate(EV_CAMERA);
    InitEventControl();
    for (auto& [mode, row] : saved_) SetModeTableForTest(mode, row);
    InitModeControl();
    io_.Stop();
    SetGameMode(1);
    SetStartUpTimer(0);
    ClearCar();
    SetInCarCharacters(0, 0);
    testsupport::ResetGameForTest();
  }

  static tagEVWORK_CAR& car() { return evwork_car[0]; }
  // The record's constructor clears only its flags: every field to zero, kind 1 at speed.
  static void ClearCar() {
    std::memset(static_cast<void*>(&car()), 0, sizeof(tagEVWORK_CAR));
    car().kind = 1;
    car().speed = 100 * kKmh;
  }
  static const tgaEvWorkCamera& cam() { return evwork_camera; }

  // The current mode without its own handlers.
  void EnterMode(MainMode m) {
    if (!saved_.count(m)) saved_[m] = SetModeTableForTest(m, MODE_TBL{NoMode, NoMode, NoMode, "T"});
    RequestMode(m);
    ModeControl();
    ASSERT_EQ(GetCurrentMode(), m);
  }

  // One frame: the switches put on the board (the game reads them in the next frame), the board
  // service, then the tasks. The lamp the previous frame lit reaches the board in this frame's
  // send and is booked to that frame.
  void Frame(uint32_t switches = 0) {
    platform::InputFrame in;
    in.switches = switches;
    simJvsInputApply(io_.board(), in);
    testsupport::CabinetIoFrame();
    if (!shots_.empty()) shots_.back().lamp = (io_.board()->output[0] & LAMP_VIEW_CHANGE) != 0;
    EventControl();
    shots_.push_back(Shot{cam().view_no, cam().view_change_left, cam().blend_ratio, cam().view_change_count, false});
  }
  // n frames with the view button pressed (for one frame) at each of `presses`.
  void Run(int n, const std::vector<int>& presses = {}) {
    for (int f = 0; f < n; ++f) {
      bool press = false;
      for (int p : presses) press = press || p == f;
      Frame(press ? uint32_t(SW_VIEW_CHANGE) : 0u);
    }
  }
  // The views shown, each with how many frames it stood.
  std::vector<std::pair<int, int>> Runs(size_t from = 0) const {
    std::vector<std::pair<int, int>> runs;
    for (size_t i = from; i < shots_.size(); ++i) {
      if (runs.empty() || runs.back().first != shots_[i].view)
        runs.push_back({shots_[i].view, 1});
      else
        ++runs.back().second;
    }
    return runs;
  }
  // A crash motion of `kind` begins (its start bit stands for one frame) with a wreck recovery of
  // `wreck` frames.
  void Crash(int kind, int wreck) {
    car().crash_flags = uint16_t(1u | 2u | (uint32_t(kind) << 2));
    car().wreck_frames = int16_t(wreck);
    Frame();
    car().crash_flags &= uint16_t(~1u);
  }
  // The driver's and the heroine's character sets.
  static void SetInCarCharacters(int32_t driver, int32_t heroine) {
    evwork_rob[0].chara = driver;
    evwork_rob[1].chara = heroine;
  }
  static int CrashFrames(int kind) { return int(GetCrushMotionTime(char(kind)) * 60.2f) + 1; }

  testsupport::CabinetIo io_;
  std::map<MainMode, MODE_TBL> saved_;
  std::vector<Shot> shots_;
  bool started_ = false;
};

std::string RunsText(const std::vector<std::pair<int, int>>& runs) {
  std::string s;
  for (auto [v, n] : runs) s += std::to_string(v) + "x" + std::to_string(n) + " ";
  return s;
}

// ---------------------------------------------------------------------------------------------
// The view button
// ---------------------------------------------------------------------------------------------

TEST_F(Camera, TheViewButtonCyclesTwoOneZeroTwoWithThirtyFrameBlends) {
  struct Case {
    const char* what;
    std::vector<int> presses;  // frames (after the first race frame) the button goes down
    std::vector<int> views;
    int change_count;          // after the last change
  };
  const Case cases[] = {
      {"one press", {5}, {2, 1}, 0},
      {"three presses, each after the blend", {5, 50, 95}, {2, 1, 0, 2}, 0},
      {"a press during the blend", {5, 20}, {2, 1, 0}, 1},
      {"two presses during blends", {5, 20, 35}, {2, 1, 0, 2}, 2},
      {"a press after two blends settled", {5, 20, 80}, {2, 1, 0, 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Camera_Init(&evwork_camera);  // view 30: the countdown is over, the race camera takes view 2
    evwork_camera.view_no = 2;
    shots_.clear();
    Run(140, c.presses);
    std::vector<int> views;
    for (auto [v, n] : Runs()) views.push_back(v);
    EXPECT_EQ(views, c.views) << RunsText(Runs());
    EXPECT_EQ(shots_.back().change_count, c.change_count);
    // Every change starts a 30-frame blend whose ratio runs 1, 29/30, ... 1/30, then 0.
    for (size_t i = 1; i < shots_.size(); ++i) {
      if (shots_[i].view == shots_[i - 1].view) continue;
      for (int k = 0; k < 30 && i + k < shots_.size(); ++k) {
        if (k > 0 && shots_[i + k].view != shots_[i].view) break;
        EXPECT_FLOAT_EQ(shots_[i + k].ratio, float(30 - k) / 30.0f) << "frame " << k << " of the blend";
        EXPECT_EQ(shots_[i + k].blend_left, 29 - k);
      }
    }
    EXPECT_EQ(shots_.back().ratio, 0.0f);
    EXPECT_EQ(shots_.back().blend_left, 0);
  }
}

TEST_F(Camera, TheButtonAndItsLampAreDeadInCrashesTheCountdownTimeUpAndTheAttract) {
  struct Case {
    const char* what;
    MainMode mode;
    int16_t countdown;
    int crash_kind;  // 0 none
    bool live;
  };
  const Case cases[] = {
      {"race", MODE_GAME, 0, 0, true},
      {"countdown", MODE_START, 250, 0, false},
      {"crash and after-crash views", MODE_GAME, 0, 2, false},
      {"time up", MODE_TIMEUP, 0, 0, false},
      {"attract", MODE_ADVERTISE, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same frames without and with a press of the button.
    int views[2];
    bool lit = false;
    for (int pressed = 0; pressed < 2; ++pressed) {
      EnterMode(MODE_GAME);
      Camera_Init(&evwork_camera);
      evwork_camera.view_no = 2;
      SetStartUpTimer(uint16_t(c.countdown));
      EnterMode(c.mode);
      shots_.clear();
      if (c.crash_kind) Crash(c.crash_kind, 0);
      Run(std::min(40, CrashFrames(2) + 20), pressed ? std::vector<int>{5} : std::vector<int>{});
      views[pressed] = shots_.back().view;
      for (size_t i = 0; i + 1 < shots_.size(); ++i) lit = lit || shots_[i].lamp;
    }
    EXPECT_EQ(views[0] != views[1], c.live) << views[0] << " " << views[1];
    EXPECT_EQ(lit, c.live);
  }
  SetStartUpTimer(0);
}

TEST_F(Camera, TheLampIsLitInTheFramesTheButtonIsLiveAndOffAfterTheTask) {
  Camera_Init(&evwork_camera);
  evwork_camera.view_no = 2;
  Run(5);
  Crash(1, 0);
  Run(CrashFrames(1) + 100);
  // Lit before the crash, dark through the crash and after-crash views, lit again after.
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(shots_[i].lamp) << "frame " << i;
  for (size_t i = 0; i + 1 < shots_.size(); ++i)
    if (shots_[i].view != 2) {
      EXPECT_FALSE(shots_[i].lamp) << "frame " << i << " view " << shots_[i].view;
    }
  for (size_t i = shots_.size() - 6; i + 1 < shots_.size(); ++i) EXPECT_TRUE(shots_[i].lamp) << "frame " << i;
  EventClose(EV_CAMERA);
  Frame();
  Frame();
  EXPECT_FALSE(shots_[shots_.size() - 2].lamp) << "Camera_Dest puts the lamp out";
}

// ---------------------------------------------------------------------------------------------
// Crashes
// ---------------------------------------------------------------------------------------------

TEST_F(Camera, CrashKindsChooseTheirViewsAndTheAfterCrashViewFollowsOutsideTimeAttack) {
  struct Case {
    int kind;
    int game_mode;
    int wreck;
    int crash_view;  // -1: none
    bool hold;       // the chase heading's hold after a wreck starts
  };
  const Case cases[] = {
      {1, 1, 0, 28, false}, {2, 1, 0, 27, false}, {5, 1, 0, 27, false}, {1, 0, 0, 28, false},
      {5, 0, 10, 27, true}, {3, 1, 10, -1, true}, {4, 1, 3, -1, true},  {4, 1, 2, -1, false},
      {3, 0, 0, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " game mode " + std::to_string(c.game_mode) + " wreck " +
                 std::to_string(c.wreck));
    SetGameMode(c.game_mode);
    Camera_Init(&evwork_camera);
    evwork_camera.view_no = 2;
    Run(3);
    const size_t from = shots_.size();
    Crash(c.kind, c.wreck);
    EXPECT_EQ(cam().hold_left > 0, c.hold);
    if (c.hold) {
      EXPECT_EQ(cam().hold_len, CrashFrames(c.kind));
    }
    Run(CrashFrames(c.kind) + 120);
    std::vector<std::pair<int, int>> want;
    if (c.crash_view >= 0) {
      want.push_back({c.crash_view, CrashFrames(c.kind) - 1});
      if (c.game_mode != 0) want.push_back({29, 90});
    }
    std::vector<std::pair<int, int>> runs = Runs(from);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().first, 2) << "back in the player's view";
    runs.pop_back();
    EXPECT_EQ(RunsText(runs), RunsText(want));
    EXPECT_EQ(cam().hold_left, 0);
    car().wreck_frames = 0;
  }
}

TEST_F(Camera, ACrashDuringTheAfterCrashViewReturnsToThePlayersOwnView) {
  Camera_Init(&evwork_camera);
  evwork_camera.view_no = 2;
  SetInCarCharacters(5, 6);
  Run(40, {2});  // view 1
  ASSERT_EQ(cam().view_no, 1);
  Crash(2, 0);
  Run(CrashFrames(2) + 20);
  ASSERT_EQ(cam().view_no, 29);
  // The crash's end put the two in-car characters in their sets' second variants.
  EXPECT_EQ(evwork_rob[0].chara, 7);
  EXPECT_EQ(evwork_rob[1].chara, 8);
  Crash(1, 0);
  EXPECT_EQ(cam().view_no, 28);
  EXPECT_EQ(cam().view_no_prev, 1);
  Run(CrashFrames(1) + 100);
  EXPECT_EQ(cam().view_no, 1);
  // The after-crash view's end puts them back.
  EXPECT_EQ(evwork_rob[0].chara, 5);
  EXPECT_EQ(evwork_rob[1].chara, 6);
}

TEST_F(Camera, TimeUpBlendsToItsViewButKeepsACrashView) {
  SetInCarCharacters(5, 6);
  Camera_Init(&evwork_camera);
  evwork_camera.view_no = 2;
  Run(3);
  EnterMode(MODE_TIMEUP);
  Run(1);
  EXPECT_EQ(cam().view_no, 26);
  EXPECT_EQ(cam().view_change_left, 29);
  EXPECT_EQ(evwork_rob[0].chara, 7);
  EXPECT_EQ(evwork_rob[1].chara, 8);

  EnterMode(MODE_GAME);
  Camera_Init(&evwork_camera);
  evwork_camera.view_no = 2;
  Crash(2, 0);
  ASSERT_EQ(cam().view_no, 27);
  EnterMode(MODE_TIMEUP);
  Run(CrashFrames(2) + 100);
  EXPECT_EQ(RunsText(Runs(shots_.size() - CrashFrames(2) - 100)), RunsText({{27, CrashFrames(2) + 100}}));
}

// ---------------------------------------------------------------------------------------------
// The start and the attract
// ---------------------------------------------------------------------------------------------

TEST_F(Camera, TheStartViewIsCutToTheChaseViewAtCountdown181) {
  struct Case {
    int game_mode;
    int16_t view2_at;  // the countdown value that makes the view 2
  };
  for (const Case& c : {Case{1, 299}, Case{3, 359}}) {
    SCOPED_TRACE("game mode " + std::to_string(c.game_mode));
    SetGameMode(c.game_mode);
    EnterMode(MODE_START);
    Camera_Init(&evwork_camera);
    for (int t = 400; t >= 170; --t) {
      SetStartUpTimer(uint16_t(t));
      if (t == 180) EnterMode(MODE_GAME);
      Frame();
      if (t > c.view2_at) {
        EXPECT_EQ(cam().view_no, 30) << t;
      }
      if (t <= c.view2_at) {
        EXPECT_EQ(cam().view_no, 2) << t;
      }
      if (t == 181) {
        EXPECT_EQ(cam().view_change_left, 0) << "a cut, not a blend";
        EXPECT_EQ(cam().view_no_prev, 2);
      }
      if (t <= 180) {
        EXPECT_EQ(cam().blend_ratio, 0.0f) << t;
      }
    }
    // The race camera places the chase eye (kind 1: 2.05 up, 5.5 behind, plus the pivot).
    EXPECT_FLOAT_EQ(cam().local_eye[2], 6.5f);
    EXPECT_FLOAT_EQ(cam().local_eye[1], 2.05f);
  }
}

TEST_F(Camera, TheAttractCameraCountsTheHeadingHoldDownInTheChaseView) {
  EnterMode(MODE_ADVERTISE);
  Camera_Init(&evwork_camera);
  Run(2);
  EXPECT_EQ(cam().view_no, 2);
  Crash(3, 10);
  const int n = CrashFrames(3);
  ASSERT_GT(cam().hold_left, 0);
  const int16_t at_crash = cam().hold_left;
  Run(n + 5, {3});
  EXPECT_EQ(cam().hold_left, 0) << "started at " << at_crash;
  EXPECT_EQ(RunsText(Runs()), RunsText({{2, n + 8}}));
}

// ---------------------------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------------------------

TEST(CameraPlace, ChaseHeadingFollowsSpeedAndTheSlipShareOfTheInCarViews) {
  struct Case {
    const char* what;
    int view;
    float kmh;
    int16_t yaw, camera_heading, slip;
    float want;  // radians
  };
  const int16_t h = 8000, b = 2000;
  const Case cases[] = {
      {"standing: the car's heading", 2, 0.5f, h, b, 0, Rad16(h)},
      {"1.5 km/h: halfway", 2, 1.5f, h, b, 0, Rad16((h + b) / 2)},
      {"3 km/h: the camera heading", 2, 3.0f, h, b, 0, Rad16(b)},
      {"view 0 sliding at 90 degrees: 60 %", 0, 100.0f, h, b, 16384, Rad16(b + int32_t((h - b) * 0.6f))},
      {"view 1 sliding at 90 degrees: 80 %", 1, 100.0f, h, b, 16384, Rad16(b + int32_t((h - b) * 0.8f))},
      {"view 0 without slip", 0, 100.0f, h, b, 0, Rad16(b)},
      {"view 2 sliding", 2, 100.0f, h, b, 16384, Rad16(b)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tagEVWORK_CAR car;
    std::memset(static_cast<void*>(&car), 0, sizeof car);
    car.speed = c.kmh * kKmh;
    car.yaw = c.yaw;
    car.vel_yaw = c.camera_heading;
    car.slip_yaw = c.slip;
    tgaEvWorkCamera cam{};
    cam.view_no = int8_t(c.view);
    EXPECT_NEAR(CalcPlCarMatrix_calc_car_ydir(&car, &cam), c.want, 2e-4f);
  }
  // After a wreck the heading swings from the one saved at the crash to the car's.
  tagEVWORK_CAR car;
  std::memset(static_cast<void*>(&car), 0, sizeof car);
  car.speed = 100 * kKmh;
  car.yaw = h;
  car.vel_yaw = b;
  car.crash_vel_yaw = -4000;
  tgaEvWorkCamera cam{};
  cam.view_no = 2;
  cam.hold_len = 40;
  cam.hold_left = 40;
  EXPECT_NEAR(CalcPlCarMatrix_calc_car_ydir(&car, &cam), Rad16(-4000), 1e-4f);
  cam.hold_left = 10;
  EXPECT_NEAR(CalcPlCarMatrix_calc_car_ydir(&car, &cam), Rad16(-4000 + (h + 4000) * 3 / 4), 1e-3f);
}

TEST_F(Camera, EyesStayWhereTheirRowsPutThemAndOnlyTheChaseEyeFollowsTheSlope) {
  struct Case {
    const char* what;
    int presses;     // 0: view 2, 1: view 1, 2: view 0
    int16_t ground_pitch;
    float eye[3];    // local, once settled
  };
  const float up = std::fmin(2.0f * Rad16(1000), Deg(16));
  const Case cases[] = {
      {"chase, level", 0, 0, {0, 2.05f, 6.5f}},
      {"chase, climbing", 0, 1000, {0, 2.05f + std::sin(up) * 6.5f, std::cos(up) * 6.5f}},
      {"chase, steep: the upper limit", 0, 6000, {0, 2.05f + std::sin(Deg(16)) * 6.5f, std::cos(Deg(16)) * 6.5f}},
      {"chase, falling: the lower limit", 0, -3000, {0, 2.05f + std::sin(Deg(-1)) * 6.5f, std::cos(Deg(-1)) * 6.5f}},
      {"driver's eye", 1, 1000, {0, 0.995f, -0.32f + 1.0f}},
      {"bonnet", 2, 1000, {0, 1.25f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Camera_Init(&evwork_camera);
    evwork_camera.view_no = 2;
    car().vel_pitch = c.ground_pitch;
    std::vector<int> presses;
    for (int p = 0; p < c.presses; ++p) presses.push_back(2 + 40 * p);
    Run(40 * c.presses + 40, presses);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cam().local_eye[i], c.eye[i], 1e-3f) << i;
    // The in-car eyes lie inside the driver's box and mark the car.
    EXPECT_EQ(cam().inside_car, c.presses > 0 ? 1u : 0u);
    EXPECT_EQ((car().flags & kCarCockpitView) != 0, c.presses > 0);
  }
  car().vel_pitch = 0;
}

TEST_F(Camera, BlendsBetweenTheBodyAndTheChaseFrameStayOrthonormal) {
  Camera_Init(&evwork_camera);
  evwork_camera.view_no = 2;
  car().yaw = 5000;
  car().pitch = 900;
  car().roll = -1200;
  car().vel_yaw = 4000;
  car().vel_pitch = 300;
  car().vel_roll = 800;
  car().crash_left = 1.0f;
  car().crash_ang[0] = 0.4f;
  car().crash_ang[1] = -0.3f;
  car().crash_ang[2] = 0.2f;
  car().pos[0] = 10;
  car().pos[1] = 3;
  car().pos[2] = -40;
  Run(3);
  for (int view_press : {0, 1}) {  // 2 -> 1 (chase to body), 1 -> 0 (body to body)
    SCOPED_TRACE(view_press);
    Frame(SW_VIEW_CHANGE);
    Frame();
    for (int f = 0; f < 31; ++f) {
      Frame();
      const _D3DMATRIX& m = cam().frame;
      for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 3; ++s) {
          const float d = m.m[r][0] * m.m[s][0] + m.m[r][1] * m.m[s][1] + m.m[r][2] * m.m[s][2];
          EXPECT_NEAR(d, r == s ? 1.0f : 0.0f, 1e-5f) << "frame " << f << " rows " << r << s;
        }
    }
  }
  ClearCar();
}

TEST_F(Camera, TheEyeKeepsClearOfTheGroundAndTheMatricesReachTheRenderer) {
  Camera_Init(&evwork_camera);
  evwork_camera.view_no = 2;
  car().pos[1] = -20.0f;  // no road here: the ground query answers -0.1
  car().speed = 100 * kKmh;
  Run(3);
  EXPECT_FLOAT_EQ(cam().eye[1], -0.1f + 0.75f);

  car().pos[1] = 4.0f;
  Run(2);
  // The lens: the view's 80 degrees, the projection's vertical angle and the screen scale.
  EXPECT_FLOAT_EQ(cam().fov, Deg(80));
  EXPECT_NEAR(cam().proj_fov, 2.0f * std::atan(0.75f * std::tan(Deg(40))), 1e-6f);
  EXPECT_NEAR(cam().proj_scale, 240.0 / std::tan(double(cam().proj_fov) / 2), 1e-3);
  // The view transform is the camera's, the look point straight ahead on -z.
  const _D3DMATRIX* view = vsGetTransform(VSM_VIEW);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(view->m[r][k], cam().view.m[r][k]);
  mxPushLoadMatrix(&cam().view);
  _D3DVECTOR3 look{cam().look[0], cam().look[1], cam().look[2]}, v;
  mxCalcPoint(&v, &look);
  mxPopMatrix();
  const float dist = std::sqrt((cam().look[0] - cam().eye[0]) * (cam().look[0] - cam().eye[0]) +
                               (cam().look[1] - cam().eye[1]) * (cam().look[1] - cam().eye[1]) +
                               (cam().look[2] - cam().eye[2]) * (cam().look[2] - cam().eye[2]));
  EXPECT_NEAR(v.x, 0.0f, 1e-4f);
  EXPECT_NEAR(v.y, 0.0f, 1e-4f);
  EXPECT_NEAR(v.z, -dist, 1e-4f);
  // The projection transform is the perspective of the camera's values.
  mxPushUnitMatrix();
  mxPerspective(cam().proj_fov, cam().aspect, cam().near_dist, cam().far_dist, 0, 0);
  _D3DMATRIX want;
  mxGetMatrix(&want);
  mxPopMatrix();
  const _D3DMATRIX* proj = vsGetTransform(VSM_PROJECTION);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(proj->m[r][k], want.m[r][k]);
  _D3DVECTOR3 world;
  GetCameraPosition(&world);
  EXPECT_EQ(world.y, cam().eye[1]);
  EXPECT_EQ(GetEyePosMode(), 2);
}

TEST_F(Camera, TheBodyDisplayFollowsTheView) {
  Camera_Init(&evwork_camera);
  evwork_camera.view_no = 2;
  auto mode = [] { return (car().light_flags >> 6) & 3u; };
  Run(3);
  EXPECT_EQ(mode(), kBodyExterior);
  Run(40, {1});
  EXPECT_EQ(cam().view_no, 1);
  EXPECT_EQ(mode(), kBodyCockpit);
  Run(60, {1});
  EXPECT_EQ(cam().view_no, 0);
  EXPECT_EQ(mode(), kBodyHidden);
}

TEST_F(Camera, ScriptedScenesPlaceTheEyeThroughSetCameraParam) {
  EnterMode(MODE_ENDING);
  Camera_Init(&evwork_camera);
  const float eye[3] = {5, 6, 7}, look[3] = {5, 6, 0}, fov = Deg(30);
  SetCameraParam(eye, look, nullptr, &fov);
  Frame();
  EXPECT_EQ(cam().eye[2], 7.0f);
  EXPECT_EQ(cam().target[2], 7.0f);
  EXPECT_NEAR(cam().yaw, 0.0f, 1e-6f);
  EXPECT_NEAR(cam().pitch, 0.0f, 1e-6f);
  EXPECT_NEAR(cam().proj_fov, 2.0f * std::atan(0.75f * std::tan(Deg(15))), 1e-6f);
}

}  // namespace
