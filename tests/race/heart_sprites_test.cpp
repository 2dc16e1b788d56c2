// The heart ring, the flying hearts and the result panel with the sample tree's animation set 43
// mounted, so the animations they start are there to count and play: the loss animation's
// spacing, a flying heart's two sections, the steady ring's frame and the next level's
// announcement on the panel.
#include <string>
#include <vector>

#include "heart_fixture.h"
#include "race/testing.h"
#include "sprite/sprani.h"
#include "testsupport/sample_animation_mount.h"
#include "testsupport/temp_dir.h"

namespace {

class HeartSprites : public HeartFixture {
 protected:
  void SetUp() override {
    HeartFixture::SetUp();
    ASSERT_TRUE(testsupport::MountSampleAnimationSet(&dir_, 43));
    InitHeartGetWork();
    InitHeartDriftRing();
  }
  void TearDown() override {
    DestHeartGetWork();
    DestHeartDriftRing();
    testsupport::UnmountSampleAnimationSet(43);
    HeartFixture::TearDown();
  }
  // Slots playing animation `id`.
  static int Playing(uint32_t id) {
    int n = 0;
    for (const auto& row : sprani_list)
      for (const TAG_sprani_node& s : row)
        if (s.in_use && s.id == id) ++n;
    return n;
  }
  static int Used() {
    int n = 0;
    for (int32_t c : sprani_list_prio_count) n += c;
    return n;
  }

  testsupport::TempDir dir_;
};

// The quest's points fall by less than a whole heart every frame: the loss animation plays on the
// first fall and then once in 20 frames, and each fall puts the base heart back to its look.
TEST_F(HeartSprites, TheLossAnimationPlaysAtMostOnceInTwentyFrames) {
  temp_heart_mode = 1;
  disp_temp_heart_point = 800000;
  ctrlHeartDrift();
  std::vector<int> pops;
  for (int f = 0; f < 45; ++f) {
    const int before = Playing(0x2B000E);
    disp_temp_heart_point -= 100;
    ctrlHeartDrift();
    if (Playing(0x2B000E) > before) pops.push_back(f);
    EXPECT_EQ(Playing(0x2B000E) - before, Playing(0x2B000E) > before ? 1 : 0) << f;
    EXPECT_EQ(heart_drift_struct[0].level, (disp_temp_heart_point / 10000 + 1) % 7) << f;
    EXPECT_EQ(Playing(sprani_heart_level_tbl[heart_drift_struct[0].level]), 1) << "one base heart, frame " << f;
  }
  EXPECT_EQ(pops, (std::vector<int>{0, 20, 40}));
}

// A steady ring (its points unchanged, its hearts past their appearance) adds and deletes no
// animation in a frame.
TEST_F(HeartSprites, ASteadyRingChangesNoAnimation) {
  set_icon_work(1, 4, 0, -1, -1);
  temp_heart_mode = 1;
  disp_temp_heart_point = 800000;
  for (int f = 0; f < 60; ++f) {
    ctrlHeartDrift();
    ctrl_icon_work();
    Sprani_Ctrl(nullptr);
  }
  int shown = 0;
  for (int k = 1; k < kRingHearts; ++k) shown += heart_drift_struct[k].shown;
  ASSERT_EQ(shown, 19);
  std::vector<long> slots;
  for (const HeartDriftHeartStruct& h : heart_drift_struct) slots.push_back(h.anim);
  const int used = Used();
  for (int f = 0; f < 30; ++f) {
    ctrlHeartDrift();
    ctrl_icon_work();
    EXPECT_EQ(Used(), used) << f;
    Sprani_Ctrl(nullptr);
  }
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(heart_drift_struct[i].anim, slots[i]) << i;
}

// A flying heart plays its flight (frames 76 to 90), then its end (91 to 105), and only then frees
// its record and its animation.
TEST_F(HeartSprites, AFlyingHeartEndsAfterItsSecondSection) {
  const _D3DVECTOR2 a{0.0f, 0.0f}, b{100.0f, 50.0f};
  addHeartGet2(&a, &b, 2, 3, 1.0f, 0);
  const int used = Used();
  std::vector<int> state_at;  // the frame each state was first seen
  int freed_at = -1;
  for (int f = 0; f < 80 && freed_at < 0; ++f) {
    calcHeartGet();
    Sprani_Ctrl(nullptr);
    const HeartGetWork& h = heart_work[0];
    if (!h.active) {
      freed_at = f;
      break;
    }
    if (state_at.size() <= size_t(h.state)) state_at.resize(size_t(h.state) + 1, -1);
    if (state_at[size_t(h.state)] < 0) state_at[size_t(h.state)] = f;
    if (h.state == 3 || h.state == 5) {
      ASSERT_NE(h.anim, -1) << f;
      EXPECT_EQ(sprani_get_sprani(h.anim), sprani_heart_level_tbl[3]) << f;
    }
  }
  ASSERT_GE(state_at.size(), 6u);
  ASSERT_GE(state_at[3], 0);
  ASSERT_GE(state_at[5], 0);
  // Each section plays its 14 frames at speed 1.
  EXPECT_GE(state_at[5] - state_at[3], 14);
  EXPECT_LE(state_at[5] - state_at[3], 16);
  ASSERT_GE(freed_at, 0) << "the heart never ended";
  EXPECT_GE(freed_at - state_at[5], 14);
  EXPECT_LE(freed_at - state_at[5], 16);
  EXPECT_EQ(heart_fly_live_num, 0);
  EXPECT_EQ(Used(), used);  // its animation is gone
  EXPECT_EQ(Playing(sprani_heart_level_tbl[3]), 0);
}

// The panel's last step announces the next level's special grade: its animation at 630, its
// voice (and for grades 2 and 3 a sound) at 660; nothing for grade 0, and nothing while the fork is
// undecided.
TEST_F(HeartSprites, TheNextLevelsSpecialGradeIsAnnouncedAfterThePanel) {
  Car().place.road = 1;
  std::vector<bool> seen(4, false);
  for (int32_t place = 0; place <= 14; ++place) {
    const int32_t level = GetNowStageLevel(place);
    if (level < 0 || level >= 4) continue;
    for (int32_t fork = 0; fork <= 2; ++fork) {
      for (int8_t grade = 0; grade <= 3; ++grade) {
        ResetHeartSystemForTest();
        sprani_delete_all();
        Car().place.stage = uint32_t(place);
        SetBranchRecordForTest(fork);
        const int32_t next = fork == 2 ? -1 : GetNextStageNum(place, fork);
        const int32_t next_level = next >= 0 && next <= 14 ? GetNowStageLevel(next) : -1;
        if (next_level >= 0 && next_level < 15) quest_special_record[next_level].grade = grade;
        const int32_t g = fork == 2 ? 0 : isSpecialQuest(next);
        SCOPED_TRACE(testing::Message() << "place " << place << " fork " << fork << " grade " << int(grade)
                                        << ": special " << g);
        if (fork != 2) seen[size_t(g)] = true;
        std::vector<uint32_t> at630, at660;
        int shown_at_630 = 0;
        for (int n = 1; n <= 660; ++n) {
          sound::ClearRecords();
          dispHeartBKResult();
          FlushSndQueue();
          Advance(1);
          if (n == 630) {
            at630 = sound::QueuedCodes();
            for (uint32_t id : {0x2B0044u, 0x2B0045u, 0x2B0046u}) shown_at_630 += Playing(id) * int(id - 0x2B0043u);
          }
          if (n == 660) at660 = sound::QueuedCodes();
        }
        EXPECT_EQ(shown_at_630, g) << "the announcement's animation";
        EXPECT_TRUE(at630.empty());
        const std::vector<uint32_t> want[4] = {{}, {0x40001}, {0x40002, 0x10062}, {0x40003, 0x10063}};
        EXPECT_EQ(at660, want[g]);
      }
    }
  }
  for (int g = 0; g <= 3; ++g) EXPECT_TRUE(seen[size_t(g)]) << "no place gave special grade " << g;
  SetBranchRecordForTest(0);
}

}  // namespace
