// Ghost records end to end in the headless race: a time-attack run through stage 0, its branch and
// into the next stage is recorded and saved under a board root; a second process with a fresh
// ghost state loads the files and plays them on the ghost cars, which stand on every eighth frame
// where the run was and follow the curve between.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "car/car.h"
#include "car/car_coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "platform/board_root.h"
#include "race/race.h"
#include "testsupport/race_harness.h"
#include "testsupport/temp_dir.h"
#include "traffic/traffic.h"

namespace {

constexpr float kLength = 480.0f;
constexpr int16_t kCountdown = 90;

// The run: full throttle, a swerve, a long stretch of steady steering and braking. The short
// course has no walls: on frame kCrashFrame the test starts the crash motion a hard wall hit
// starts (kind 2, with a wreck recovery), in both runs alike.
const char* kScript =
    "0-      0      9=255\n"
    "200-239 0      8=-40 9=255\n"
    "240-269 0      8=40 9=255\n"
    "270-    0      8=6 9=255\n"
    "700-760 0      10=255\n";
constexpr int kCrashFrame = 330;

// What the recorder took on one of its frames, with the road's matrix of that frame.
struct Mark {
  int frame;
  uint32_t rec_frame;
  int32_t level;
  float local[3];  // road-local, cut to hundredths
  _D3DMATRIX road;
  int16_t pitch, yaw, roll;
  int16_t steer;
  bool brake, on_course;
  float crash_value;
  float crash_ofs[3];
  float player[3];
};

// A ghost car as the second run saw it after a frame.
struct Seen {
  int frame;
  uint32_t rec_frame;
  int32_t level;  // of the stage its record holds (-1 none bound)
  float pos[3];
  int16_t pitch, yaw, roll, steer;
  int32_t brake;
  float crash_value;
  uint8_t shown;  // ai_flags2 bit 5
  float player[3];  // the player's car
  _D3DMATRIX area[2];  // the course's and the branch's display matrices
};

float Cut(float v) { return float(int32_t(std::trunc(double(v) * 100.0))) / 100.0f; }

_D3DVECTOR3 World(const _D3DMATRIX& m, const float* local) {
  const _D3DVECTOR3 l{local[0], local[1], local[2]};
  _D3DVECTOR3 w;
  D3DXVec3TransformCoord(&w, &l, &m);
  return w;
}

class GhostRace : public testing::Test {
 protected:
  void TearDown() override {
    race_.Stop();
    SetBranchRecordForTest(2);
    SetGameMode(1);
    pending::ResetForTest();
  }

  // The referee's part for one frame, then the frame: the stage place the car is on, the load
  // permissions, the stage clear as the car leaves a branch, and the forks (undecided until the
  // start, then 0). `level` is the player's level after the frame.
  void Frame() {
    tagEVWORK_CAR& pl = race_.car();
    SetStageClearFlag(0);
    if (loads_.Before(pl)) SetStageClearFlag(1);
    if (GetStartUpTimer() <= 61) SetBranchRecordForTest(0);
    if (frame_ == kCrashFrame) SetCrushMotion(&pl, 2, 0, 1);
    race_.Frame();
    loads_.After();
    ++frame_;
  }

  bool Start(const std::string& script) {
    testsupport::RaceSetup s;
    s.short_course = true;
    s.short_course_length = kLength;
    s.game_mode = 0;
    s.ghosts = true;
    s.start_countdown = kCountdown;
    s.traffic_appears = false;
    s.kind = 2;
    s.colour = 3;
    s.script = script;
    SetBranchRecordForTest(2);
    frame_ = 0;
    if (!race_.Start(s)) return false;
    loads_.Begin();
    return true;
  }

  // Drives until the car has been `frames` frames on the stage after the first one; then the
  // goal (the referee's flag and time).
  bool DriveToGoal(int frames_on_next, const std::function<void()>& after_frame) {
    int on_next = 0;
    for (int f = 0; f < 4000; ++f) {
      Frame();
      after_frame();
      if (int32_t(evwork_car[0].place.stage) != 0 && race_.car().place.road == 0) ++on_next;
      if (on_next == frames_on_next) {
        SetKeepLapTimeForTest(1, 20000);
        SetGoalTimeForTest(50000, 0);
        SetGoalFlag(1);
        Frame();
        after_frame();
        return true;
      }
    }
    return false;
  }

  testsupport::RaceHarness race_;
  int frame_ = 0;
  testsupport::RoadLoads loads_;
};

// Runs `run` in a child process of its own (both runs start from this process's state, so the
// streaming and the car see the same world); true when it returned true.
bool InChild(const std::function<bool()>& run) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) _exit(run() ? 0 : 1);
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename T>
bool WriteAll(const std::string& path, const std::vector<T>& v) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(v.data(), sizeof(T), v.size(), f) == v.size();
  return std::fclose(f) == 0 && ok;
}

template <typename T>
std::vector<T> ReadAll(const std::string& path) {
  std::vector<T> v;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    T t;
    while (std::fread(&t, sizeof t, 1, f) == 1) v.push_back(t);
    std::fclose(f);
  }
  return v;
}

TEST_F(GhostRace, ARecordedRunPlaysBackOnTheGhostCarsOfASecondProcess) {
  testsupport::BoardRoot root;
  testsupport::TempDir out;
  const std::string marks_file = out.path() + "/marks.bin", seen_file = out.path() + "/seen.bin";
  // ---- the first run: recorded and saved.
  const bool recorded = InChild([&] {
    std::vector<Mark> marks;
    auto mark = [&] {
      const tagEVWORK_CAR& pl = race_.car();
      const GhostCarGameInfo& g = gcar_game_info;
      // The counter the car's step saw: the server has counted this frame since. The goal's
      // frame closes the record without a sample.
      if (GetStartUpTimer() > 60 || GetGoalFlag()) return;
      const uint32_t seen = g.rec_frame - 1;
      if (seen % 8 != 0 || !g.rec_on) return;
      Mark m{};
      m.frame = frame_;
      m.rec_frame = seen;
      m.level = GetNowStageLevel(int32_t(pl.place.stage));
      m.road = *GetAreaDispMatrix(LoadColiType(pl.place.road));
      _D3DMATRIX inv;
      D3DXMatrixInverse(&inv, nullptr, &m.road);
      const _D3DVECTOR3 w{pl.pos[0], pl.pos[1], pl.pos[2]};
      _D3DVECTOR3 l;
      D3DXVec3TransformCoord(&l, &w, &inv);
      m.local[0] = Cut(l.x);
      m.local[1] = Cut(l.y);
      m.local[2] = Cut(l.z);
      m.pitch = int16_t(pl.pitch & 0xFF00);
      m.yaw = int16_t(pl.yaw & 0xFF00);
      m.roll = int16_t(pl.roll & 0xFF00);
      m.steer = int16_t(pl.steer_disp & 0xFF00);
      m.brake = pl.brake != 0;
      m.on_course = pl.place.road == 0;
      m.crash_value = pl.crash_left;
      std::memcpy(m.crash_ofs, pl.crash_ofs, sizeof m.crash_ofs);
      std::memcpy(m.player, pl.pos, sizeof m.player);
      marks.push_back(m);
    };
    if (!Start(kScript) || !DriveToGoal(400, mark)) return false;
    GhostCarResultWork res;
    CheckGhostCarResult(&res);
    if (res.result[0] != 0 || res.result[1] != 0) return false;
    SaveGhostCarGoalData("ABCD");
    race_.Stop();
    return WriteAll(marks_file, marks);
  });
  ASSERT_TRUE(recorded) << "the first run failed";
  const std::vector<Mark> marks = ReadAll<Mark>(marks_file);
  ASSERT_FALSE(marks.empty());
  char path[512];
  mkGhostFileName(path, sizeof path, 0, 0, 0, 0, 0);
  ASSERT_EQ(access(path, R_OK), 0) << path;
  bool crashed = false, steady = false, braked = false;
  int on_branch = 0, on_next = 0;
  for (size_t i = 0; i < marks.size(); ++i) {
    on_branch += marks[i].on_course ? 0 : 1;
    on_next += marks[i].level == 1 ? 1 : 0;
    crashed = crashed || marks[i].crash_value > 0.0f;
    braked = braked || marks[i].brake;
    steady = steady || (i > 0 && marks[i - 1].steer == marks[i].steer && marks[i].steer != 0);
  }
  EXPECT_TRUE(crashed) << "a crash motion recorded";
  EXPECT_TRUE(steady) << "a stretch of unchanged steering";
  EXPECT_TRUE(braked);
  EXPECT_GT(on_branch, 20) << "through stage 0's branch";
  EXPECT_EQ(on_next, 50) << "and 400 frames into the next stage";

  // ---- the second run, with a fresh ghost state that loads the saved files: what its ghost cars
  // did, frame by frame.
  const bool played = InChild([&] {
    std::vector<Seen> seen;
    auto look = [&] {
      for (EventID ev = 10; ev <= 13; ++ev) {
        const GhostCarPlaySlot& s = gcar_game_info.slot[ev - 10];
        const tagEVWORK_CAR& c = evwork_car[ev - EV_CAR01];
        Seen v{};
        v.frame = frame_;
        v.rec_frame = gcar_game_info.rec_frame - (GetStartUpTimer() <= 60 ? 1 : 0);
        v.level = s.rec ? GetNowStageLevel(s.rec->stage) : -1;
        std::memcpy(v.pos, c.pos, sizeof v.pos);
        v.pitch = c.pitch;
        v.yaw = c.yaw;
        v.roll = c.roll;
        v.steer = c.steer_disp;
        v.brake = c.brake;
        v.crash_value = c.crash_left;
        v.shown = c.othcar_ctrl.ai_flags2 & 0x20;
        std::memcpy(v.player, race_.car().pos, sizeof v.player);
        v.area[0] = *GetAreaDispMatrix(0);
        v.area[1] = *GetAreaDispMatrix(1);
        seen.push_back(v);
      }
    };
    std::string script = kScript;
    script += "1000 0x10 9=255\n1010 0x10 9=255\n";
    if (!Start(script) || !DriveToGoal(400, look)) return false;
    for (int f = 0; f < 20; ++f) {
      Frame();
      look();
    }
    race_.Stop();
    return WriteAll(seen_file, seen);
  });
  ASSERT_TRUE(played) << "the second run failed";
  const std::vector<Seen> seen = ReadAll<Seen>(seen_file);
  ASSERT_FALSE(seen.empty());

  // The ghost of a mark's level on the mark's frame.
  auto ghost_at = [&](int frame, int32_t level) -> const Seen* {
    for (const Seen& v : seen) {
      if (v.frame == frame && v.level == level) return &v;
    }
    return nullptr;
  };
  int compared = 0, between = 0;
  for (size_t i = 0; i < marks.size(); ++i) {
    const Mark& m = marks[i];
    const Seen* g = ghost_at(m.frame, m.level);
    ASSERT_NE(g, nullptr) << "no ghost of level " << m.level << " on frame " << m.frame;
    EXPECT_EQ(g->rec_frame, m.rec_frame) << m.frame;
    const _D3DVECTOR3 w = World(m.road, m.local);
    ASSERT_EQ(std::memcmp(g->player, m.player, sizeof m.player), 0) << "the two runs drove apart on frame " << m.frame;
    EXPECT_NEAR(g->pos[0], w.x, 2e-3f) << "frame " << m.frame;
    EXPECT_NEAR(g->pos[1], w.y, 2e-3f) << "frame " << m.frame;
    EXPECT_NEAR(g->pos[2], w.z, 2e-3f) << "frame " << m.frame;
    EXPECT_EQ(g->pitch, m.pitch) << "frame " << m.frame;
    EXPECT_EQ(g->yaw, m.yaw) << "frame " << m.frame;
    EXPECT_EQ(g->roll, m.roll) << "frame " << m.frame;
    EXPECT_EQ(g->steer, m.steer) << "frame " << m.frame;
    EXPECT_EQ(g->brake, m.brake ? 1 : 0) << "frame " << m.frame;
    if (m.crash_value > 0.0f) {
      EXPECT_EQ(g->crash_value, m.crash_value) << "frame " << m.frame;
    }
    ++compared;
    // Half way to the next sample of the same level: on the curve.
    if (i + 1 < marks.size() && marks[i + 1].level == m.level && marks[i + 1].frame == m.frame + 8) {
      const Seen* h = ghost_at(m.frame + 4, m.level);
      ASSERT_NE(h, nullptr);
      const Mark& pm = (i > 0 && marks[i - 1].level == m.level) ? marks[i - 1] : m;
      // Each sample through its road's matrix of this frame.
      auto at = [&](const Mark& k) { return World(h->area[k.on_course ? 0 : 1], k.local); };
      const _D3DVECTOR3 p0 = at(m), p2 = at(marks[i + 1]), pp = at(pm);
      const float d = std::sqrt((p0.x - pp.x) * (p0.x - pp.x) + (p0.y - pp.y) * (p0.y - pp.y) + (p0.z - pp.z) * (p0.z - pp.z));
      const float want[3] = {p0.x, p0.y, p0.z}, to[3] = {p2.x, p2.y, p2.z}, from[3] = {pp.x, pp.y, pp.z};
      for (int a = 0; a < 3; ++a) {
        const float c = d <= 0.0001f ? (want[a] + to[a]) / 2 : want[a] + (to[a] - from[a]) / 4;
        EXPECT_NEAR(h->pos[a], 0.25f * want[a] + 0.5f * c + 0.25f * to[a], 2e-3f) << "frame " << m.frame + 4;
      }
      ++between;
    }
  }
  EXPECT_GT(compared, 100);
  EXPECT_GT(between, 100);
  // The start button hides every ghost car together and shows them again.
  int hidden_at = -1, shown_at = -1;
  for (size_t i = 0; i + 3 < seen.size(); i += 4) {
    const uint8_t b = seen[i].shown;
    for (size_t k = 1; k < 4; ++k) EXPECT_EQ(seen[i + k].shown, b) << "frame " << seen[i].frame;
    if (seen[i].frame > 900 && hidden_at < 0 && b == 0) hidden_at = seen[i].frame;
    if (hidden_at >= 0 && shown_at < 0 && b != 0) shown_at = seen[i].frame;
  }
  EXPECT_GE(hidden_at, 1000);
  EXPECT_LE(hidden_at, 1003);
  EXPECT_EQ(shown_at, hidden_at + 10);
}

}  // namespace
