// The entrants' votes, the catch-up handicap, driver-change and loss-time requests, and the steps
// the cabinets take together, between two to four cabinets over the in-memory network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/mode.h"
#include "link/link.h"
#include "link/link_exchange.h"
#include "race/race.h"
#include "testsupport/link_memory.h"

namespace {

using testsupport::LinkMemoryLab;

// Returns the block that cabinet c holds in its receive buffer for node n, with -1 selecting c's
// own. The reference is writable, so a test can spoil a field as if the peer had sent it. Do that
// after Exchange, because the next receive brings fresh blocks.
LinkNodeBlock& SlotBlock(LinkContext& c, int n) {
  return *reinterpret_cast<LinkNodeBlock*>(nlCbpRx(c.nl, n == c.link.node_id ? -1 : n));
}

// n cabinets in one race owned by node 0, its entry closed, every block sent and received once.
struct Race {
  // Closing the entry by hand matters: while completed is 0 the course and performance decisions
  // return 1 at once, so the vote tests would see an answer with nothing decided. The mode is set
  // before the frames run so that the first blocks already carry it.
  explicit Race(int n, int32_t mode = MODE_SELECTOR) : lab(n) {
    std::vector<uint8_t> entrants;
    for (int i = 0; i < n; ++i) {
      CommRaceClear(lab[i]);
      entrants.push_back(uint8_t(i));
    }
    lab.SetRace(entrants);
    lab.SetMode(mode);
    for (int i = 0; i < n; ++i) lab[i].link.m.completed = 1;
    lab.Frame(2);
  }
  // What each cabinet did this frame goes out; next frame's blocks come in.
  void Exchange() {
    // Sending comes before receiving, so whatever a cabinet did before this call is visible to the
    // others right after one call. The reverse order would delay each expectation below by a
    // frame.
    lab.TransAll();
    lab.ReceiveAll();
  }
  int size() { return lab.size(); }
  LinkContext& operator[](int i) { return lab[i]; }
  LinkMemoryLab lab;
};

// ---- votes ------------------------------------------------------------------------------------

TEST(LinkVotes, CourseSetsScoreTheirVotesAndTheOwnersResultSpreads) {
  // The scores in the row comments fit ten points per vote on top of a small base of 2, 1 and 3
  // for sets 0, 1 and 2. So {0, 1} gives 2 + 10 = 12 against 1 + 10 = 11, and {1, 1, 0} gives set
  // 1 the win with 21 against 12.
  struct Case {
    std::vector<int> votes;  // by node; node 0 owns the race
    int win;
    int unanimous;           // the owner's first answer
  } cases[] = {
      {{0, 1}, 0, 0},         // 12 against 11
      {{1, 0}, 0, 0},         // the owner voted for the loser: it takes the winner
      {{3, 4}, 3, 0},         // sets 0 to 2 without votes keep 2, 1, 3
      {{4, 3}, 3, 0},
      {{0, 0}, 0, 1},         // sets 3 and 4 drop out
      {{3, 3, 3}, 3, 1},
      {{1, 1, 0}, 1, 0},
      {{1, 0, 0, 2}, 0, 0},   // node 3 keeps its own until the owner shows the winner
      {{2, 4, 4, 4}, 2, 0},   // set 2 scores above 9: 3 and 4 drop out however many voted them
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.votes));
    Race race(int(k.votes.size()));
    for (int i = 0; i < race.size(); ++i) {
      EXPECT_EQ(DecideContinentalCourse(race[i]), 0) << "nobody has voted";
      VoteContinentalCourse(race[i], k.votes[size_t(i)]);
      SetContinentalCourse(race[i], 4);  // cast: the choice stays
      EXPECT_EQ(GetContinentalCourse(race[i]), k.votes[size_t(i)]);
    }
    race.Exchange();
    for (int i = 0; i < race.size(); ++i) {
      // The index runs backwards, so two cabinets read each other. In a race of three the middle
      // one reads node 1, itself, which covers the lookup of its own block as well.
      EXPECT_EQ(CheckContinentalCourseOfOthers(race[i], race.size() - 1 - i), 1);
      EXPECT_EQ(GetContinentalCourseOfOthers(race[i], race.size() - 1 - i), k.votes[size_t(race.size() - 1 - i)]);
    }
    // The return value and the choice are separate answers. The owner already holds the winner
    // after this call, but gets 1 only if the votes it received all name that winner.
    EXPECT_EQ(DecideContinentalCourse(race[0]), k.unanimous);
    EXPECT_EQ(GetContinentalCourse(race[0]), k.win);
    for (int i = 1; i < race.size(); ++i) {
      DecideContinentalCourse(race[i]);
      // For {1, 1, 0} the owner's vote is the winner, so cabinet 2 moves from 0 to 1 in this very
      // call. For {1, 0, 0, 2} the owner's received block still shows 1 while 0 wins, so cabinet 3
      // stays at 2 for now.
      const int own = k.votes[size_t(i)];
      EXPECT_EQ(GetContinentalCourse(race[i]), k.win == k.votes[0] ? k.win : own)
          << "cabinet " << i << " takes the result only when the owner voted for it";
    }
    // Each cabinet now shows what it took: a frame or two later all agree.
    for (int f = 0; f < 3; ++f) {
      // With {1, 0, 0, 2} the first exchange shows cabinet 3 the owner's new choice and it takes
      // 0. The second carries that 0 back to the others, and the third is spare.
      race.Exchange();
      for (int i = 0; i < race.size(); ++i) DecideContinentalCourse(race[i]);
    }
    for (int i = 0; i < race.size(); ++i) {
      EXPECT_EQ(DecideContinentalCourse(race[i]), 1) << "cabinet " << i;
      EXPECT_EQ(GetContinentalCourse(race[i]), k.win) << "cabinet " << i;
    }
  }
}

TEST(LinkVotes, ACourseVoteOutsideTheSetsFromAPeerChangesNothing) {
  // The values lie below the sets, well above them, just past the last set 4, and at the lowest
  // int8_t. -1 is left out because it is the regular mark for no vote.
  for (int bad : {-3, 7, 5, -128}) {
    SCOPED_TRACE(bad);
    Race race(2);
    VoteContinentalCourse(race[0], 4);
    VoteContinentalCourse(race[1], 0);
    race.Exchange();
    // The peer's real vote for set 0 would have won with 12 against 11. The owner staying with set
    // 4 therefore shows that the spoiled vote was dropped and not read as some valid set.
    SlotBlock(race[0], 1).course_vote = int8_t(bad);
    // The getter hands out the received value unchecked. The range check takes effect in the
    // decision, so a caller using this getter directly has to expect values outside the sets.
    EXPECT_EQ(GetContinentalCourseOfOthers(race[0], 1), bad);
    EXPECT_EQ(DecideContinentalCourse(race[0]), 0);
    EXPECT_EQ(GetContinentalCourse(race[0]), 4) << "as if only the owner had voted: 11 against 3";
  }
}

// The count must be strictly above half, so a tie falls to 0: two yes votes of four give 0, while
// two of three and three of four give 1. As with the course, the return value tells whether all
// agree, not which mode won.
TEST(LinkVotes, PerformanceModeTakesMoreThanHalf) {
  struct Case {
    std::vector<int> votes;
    int result, unanimous;
  } cases[] = {{{1, 1, 0}, 1, 0}, {{1, 0}, 0, 0}, {{0, 1}, 0, 0}, {{1, 1}, 1, 1}, {{0, 0, 0, 0}, 0, 1},
               {{1, 1, 0, 0}, 0, 0}, {{0, 1, 1, 1}, 1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.votes));
    Race race(int(k.votes.size()));
    EXPECT_EQ(GetActualPerformanceMode(race[0]), 0) << "undecided reads as 0";
    for (int i = 0; i < race.size(); ++i) SetActualPerformanceMode(race[i], k.votes[size_t(i)]);
    // Even {0, 0, 0, 0} is not decided here. A missing vote is held as -1, which differs from a
    // vote for 0 although GetActualPerformanceMode shows both as 0.
    EXPECT_EQ(DecideActualPerformanceMode(race[0]), 0) << "the others' votes have not arrived";
    race.Exchange();
    EXPECT_EQ(GetActualPerformanceModeOfOthers(race[0], 1), k.votes[1]);
    EXPECT_EQ(DecideActualPerformanceMode(race[0]), k.unanimous);
    EXPECT_EQ(GetActualPerformanceMode(race[0]), k.result);
    for (int f = 0; f < 3; ++f) {
      for (int i = 0; i < race.size(); ++i) DecideActualPerformanceMode(race[i]);
      race.Exchange();
    }
    for (int i = 0; i < race.size(); ++i) EXPECT_EQ(GetActualPerformanceMode(race[i]), k.result) << i;
  }
}

TEST(LinkVotes, APerformanceVoteOtherThanZeroOrOneIsUndecided) {
  Race race(2);
  SetActualPerformanceMode(race[0], 1);
  SetActualPerformanceMode(race[1], 1);
  race.Exchange();
  // Both cabinets voted 1, which would be unanimous. Nothing is exchanged inside the loop, so each
  // bad value replaces the last one in the buffer and is the sole reason for the answer 0.
  for (int8_t bad : {int8_t(2), int8_t(-1), int8_t(-7), int8_t(127)}) {
    SlotBlock(race[0], 1).perf_vote = bad;
    EXPECT_EQ(GetActualPerformanceModeOfOthers(race[0], 1), -1);
    EXPECT_EQ(DecideActualPerformanceMode(race[0]), 0) << int(bad);
  }
}

TEST(LinkVotes, NoHandicapAndPlayerOnlyAreDecidedWhenAllOrNoneVoteYes) {
  // Both votes offer the same four calls: set casts this cabinet's vote, get reads its present
  // state, chk gives the joint result from the blocks, and decide settles the state and tells
  // whether the cabinets agree.
  struct Vote {
    void (*set)(LinkContext&, int32_t);
    int32_t (*get)(LinkContext&);
    int32_t (*chk)(LinkContext&);
    int32_t (*decide)(LinkContext&);
    const char* name;
  } kinds[] = {{SetNoHandiMode, GetNoHandiMode, ChkNoHandiMode, DecideNoHandiMode, "no handicap"},
               {SetPlayerOnlyMode, GetPlayerOnlyMode, ChkPlayerOnlyMode, DecidePlayerOnlyMode, "player only"}};
  struct Case {
    std::vector<int> votes;
    int first;   // the owner's first answer
    int result;  // every cabinet's state in the end
  } cases[] = {{{1, 1}, 1, 1}, {{0, 0, 0}, 1, 0}, {{1, 0}, 0, 0}, {{0, 1, 1}, 0, 0}, {{1, 1, 1, 1}, 1, 1}};
  for (const Vote& v : kinds) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(v.name) + " " + ::testing::PrintToString(k.votes));
      Race race(int(k.votes.size()));
      for (int i = 0; i < race.size(); ++i) v.set(race[i], k.votes[size_t(i)]);
      race.Exchange();
      // The joint result is 1 only if all voted yes. For {1, 0} it is 0 although the owner said
      // yes, and the decide call below then brings the owner's own state down to 0.
      EXPECT_EQ(v.chk(race[0]), k.result);
      EXPECT_EQ(v.decide(race[0]), k.first);
      EXPECT_EQ(v.get(race[0]), k.result);
      // A cabinet that voted yes while the owner did not keeps its vote until the owner shows the
      // result; then all agree, and the matching's completion waits for that.
      for (int f = 0; f < 3; ++f) {
        // The entrants act on the blocks of the last exchange, their new states travel, and then
        // the owner looks again. Three rounds leave time for the owner's result to go out and the
        // entrants' agreement to return.
        for (int i = 1; i < race.size(); ++i) v.decide(race[i]);
        race.Exchange();
        v.decide(race[0]);
      }
      for (int i = 0; i < race.size(); ++i) {
        EXPECT_EQ(v.decide(race[i]), 1) << i;
        EXPECT_EQ(v.get(race[i]), k.result) << i;
      }
    }
  }
}

TEST(LinkVotes, TheMatchingCompletesOnlyOnceTheVotesAreDecided) {
  Race race(2);
  SetNoHandiMode(race[1], 1);
  // With both cabinets marked ready, the differing votes are what holds the completion back.
  for (int i = 0; i < 2; ++i) CheckReadyToStart(race[i]);
  race.Exchange();
  EXPECT_EQ(CommMatching_Completion(race[0]), 0) << "one voted no handicap, the other did not";
  for (int f = 0; f < 3; ++f) {
    // The loop calls no decide function, yet cabinet 1's vote falls from 1 to 0 in the end. The
    // completion has to be polled each frame for the votes to settle.
    CommMatching_Completion(race[1]);
    race.Exchange();
  }
  EXPECT_EQ(CommMatching_Completion(race[0]), 1);
  EXPECT_EQ(CommMatching_Completion(race[1]), 1);
  EXPECT_EQ(GetNoHandiMode(race[1]), 0);
}

TEST(LinkVotes, AloneOrDroppedEveryDecisionIsDecided) {
  for (int dropped : {0, 1}) {
    SCOPED_TRACE(dropped);
    Race race(2);
    // Just cabinet 0's view is changed in either branch; cabinet 1 still counts two entrants and
    // keeps sending. Its differing performance vote must not hold up cabinet 0.
    if (dropped) {
      race[0].link.dropped = 255;
    } else {
      race[0].link.entrants = 1;
    }
    SetActualPerformanceMode(race[1], 1);
    SetNoHandiMode(race[0], 1);
    race.Exchange();
    EXPECT_EQ(DecideNoHandiMode(race[0]), 1);
    EXPECT_EQ(GetNoHandiMode(race[0]), 1) << "its own vote stands";
    EXPECT_EQ(DecidePlayerOnlyMode(race[0]), 1);
    EXPECT_EQ(DecideContinentalCourse(race[0]), 1);
    EXPECT_EQ(DecideActualPerformanceMode(race[0]), 1);
    // The joint result is 0 although the cabinet's own vote is 1, so without partners
    // ChkNoHandiMode and GetNoHandiMode disagree. Code that needs the cabinet's own wish has to
    // use the getter.
    EXPECT_EQ(ChkNoHandiMode(race[0]), 0);
    EXPECT_EQ(CommRace_SyncRaceStart(race[0]), 1);
    EXPECT_EQ(CommRace_SyncGameOver(race[0]), 1);
    EXPECT_EQ(CommRace_RequestLossTime(race[0]), 1);
  }
  // Course set and performance mode wait for the entry to close.
  Race race(2);
  race[0].link.m.completed = 0;
  EXPECT_EQ(DecideContinentalCourse(race[0]), 1);
  EXPECT_EQ(DecideActualPerformanceMode(race[0]), 1);
}

TEST(LinkVotes, AClearedRaceForgetsTheVotes) {
  Race race(2);
  SetNoHandiMode(race[0], 1);
  SetPlayerOnlyMode(race[0], 1);
  VoteContinentalCourse(race[0], 2);
  SetActualPerformanceMode(race[0], 1);
  SetSelCarEndFlag(race[0], 1);
  race.Exchange();
  // The full low nibble is the starting point for the check after the clear: it must drop from
  // 0x0F to 0, so a bit that CommRaceClear left standing would fail the test.
  EXPECT_EQ(SlotBlock(race[1], 0).flags19 & 0x0F, 0x0F);
  EXPECT_EQ(SlotBlock(race[1], 0).course_vote, 2);
  EXPECT_EQ(SlotBlock(race[1], 0).perf_vote, 1);
  CommRaceClear(race[0]);
  EXPECT_EQ(GetNoHandiMode(race[0]), 0);
  EXPECT_EQ(GetPlayerOnlyMode(race[0]), 0);
  // A cleared course vote is -1 because 0 is a real course set. Zeroing it would turn a cabinet
  // that has not voted into a voter for set 0.
  EXPECT_EQ(GetContinentalCourse(race[0]), -1);
  // The clear is local until the next send; the peer's buffer holds the old votes up to this
  // exchange.
  race.Exchange();
  EXPECT_EQ(SlotBlock(race[1], 0).flags19 & 0x0F, 0);
  EXPECT_EQ(SlotBlock(race[1], 0).course_vote, -1);
  EXPECT_EQ(SlotBlock(race[1], 0).perf_vote, -1);
}

// ---- the catch-up handicap --------------------------------------------------------------------

// Cabinet 1 of a race whose leader is `lead` course units along, its car at `own`.
struct Handicap {
  // InitHandicap sets handi_limit to 1800, so it has to run before the limit is zeroed, or each
  // Step would fall into the waiting time at the start. Equal speeds of 0.5 mean the car is
  // neither slowing nor slow, so neither reduction applies.
  explicit Handicap(int entrants) : race(entrants, MODE_GAME) {
    car().total_cslen = 0;
    car().speed = car().old_speed = 0.5f;
    InitHandicap(&car());
    car().handi_limit = 0;  // past the start
  }
  tagEVWORK_CAR& car() { return race.lab.Car(1, 9); }
  // Writes straight into the received owner's block, as if the leader had sent this length. An
  // exchange after it would bring in the owner's real block again, so the handicap tests only call
  // Step.
  void Lead(uint32_t length) { race[1].link.owner_block->course_length = length; }
  void Step() { HandicapControl(race[1], &car()); }
  Race race;
};

// Finds the first stage of level 4 by asking the game, so the test does not depend on the stage
// layout. It returns -1 if there is none, and the caller must check that before using it as a
// stage.
int LastLevelStage() {
  for (int stage = 0; stage < 15; ++stage) {
    if (GetNowStageLevel(stage) == 4) return stage;
  }
  return -1;
}

TEST(LinkHandicap, TheLevelGrowsWithTheDistanceByTheEntrantCount) {
  struct Case {
    int entrants;
    int behind;
    int level;
  } cases[] = {{3, 10, 8}, {2, 10, 10}, {4, 10, 7}, {2, 15, 15}, {2, 40, 15}, {3, 1, 0},
               {2, 0, 0},  {2, -30, 0}, {4, 2, 1}};
  // The more entrants, the less each unit behind counts: ten units give level 10, 8 and 7 for two,
  // three and four cabinets. The fraction is cut off, so with three cabinets 1 x 0.875 is still
  // level 0, and 15 is the ceiling.
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.entrants << " entrants, " << k.behind << " behind");
    Handicap h(k.entrants);
    // Starting at 100 keeps the leader's unsigned length positive in the row where the car is
    // ahead: 100 - 30 = 70.
    h.car().total_cslen = 100;
    h.Lead(uint32_t(100 + k.behind));
    h.Step();
    EXPECT_EQ(h.car().handi_level, k.level);
    EXPECT_FLOAT_EQ(h.car().handi_rate, float(k.level) / 15.0f);
  }
}

TEST(LinkHandicap, NothingForTheFirst600FramesThenPhasedInOver1200) {
  Handicap h(3);
  // Restores the 1800 frames that the constructor skipped: 600 without effect and 1200 of phasing
  // in.
  InitHandicap(&h.car());
  EXPECT_EQ(h.car().handi_limit, 1800);
  h.Lead(10);
  std::vector<float> speed;
  for (int f = 1; f <= 2000; ++f) {
    h.Step();
    speed.push_back(h.car().handi_speed);
    if (f <= 600) {
      ASSERT_EQ(h.car().handi_speed, 1.0f) << f;
      ASSERT_EQ(h.car().handi_drive, 1.0f) << f;
      ASSERT_EQ(h.car().handi_turn, 1.0f) << f;
      ASSERT_EQ(h.car().handi_level, 8) << "the level shows already";
    }
  }
  // Index 600 holds the value after frame 601, the first frame of the phasing in. The run goes on
  // to frame 2000 to show that the limit stays at 0 once it gets there.
  EXPECT_GT(speed[600], 1.0f);
  for (int f = 601; f < 1800; ++f) EXPECT_GE(speed[size_t(f)], speed[size_t(f - 1)]) << f;
  EXPECT_EQ(h.car().handi_limit, 0);
  EXPECT_EQ(h.car().handi_timer, 1200) << "kept at 1200";
  // In full: 1 + 0.015 + 8 x 0.185 / 15.
  EXPECT_NEAR(speed.back(), 1.0f + 0.015f + 8 * 0.185f / 15.0f, 1e-6f);
}

TEST(LinkHandicap, TheFactorsFollowTheFormulas) {
  const int last = LastLevelStage();
  ASSERT_GE(last, 0);
  // The ramp covers the second half of the last stage, positions 200 to 400 here. Position 300
  // gives (300 - 200) / 200 = 0.5, while 100 and 500 are clamped to 0 and 1.
  constexpr int kLength = 400;
  struct Case {
    int behind, timer;
    bool last_level;
    int position;
    float speed, old_speed;
    int spin;
  } cases[] = {
      {10, 0, false, 0, 0.5f, 0.5f, 0},        // full speed, steady
      {10, 600, false, 0, 0.5f, 0.5f, 0},      // behind for a while
      {10, 600, true, 100, 0.5f, 0.5f, 0},     // first half of the last stage: no ramp
      {10, 600, true, 300, 0.5f, 0.5f, 0},     // half way up the ramp
      {10, 600, true, 400, 0.5f, 0.5f, 0},     // at its end
      {10, 600, true, 500, 0.5f, 0.5f, 0},     // past it: kept at 1
      {10, 600, false, 0, 0.0692f, 0.0692f, 0},  // 15 km/h: half the effect
      {10, 600, false, 0, -0.2f, -0.2f, 0},    // backwards: none
      {10, 600, false, 0, 0.5f, 0.5f + 0.5f * 3.0f / 369.5492f, 0},  // slowing: g = 0.5
      {10, 600, false, 0, 0.5f, 0.6f, 0},      // slowing hard: none
      {10, 600, false, 0, 0.5f, 0.4f, 0},      // speeding up: in full
      {10, 600, false, 0, 0.5f, 0.5f, 6},      // spinning: half the turn factor's
      {10, 600, false, 0, 0.5f, 0.5f, 12},     // spinning hard: no turn factor
      {10, 600, false, 0, 0.5f, 0.5f, -5},     // a negative count: in full
      {-5, 600, false, 0, 0.5f, 0.5f, 0},      // ahead: the counter falls
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "behind " << k.behind << " timer " << k.timer << " last " << k.last_level
                                      << " at " << k.position << " speed " << k.speed << " from " << k.old_speed
                                      << " spin " << k.spin);
    Handicap h(3);
    h.race[1].input.max_cs_len = kLength;
    h.car().total_cslen = 50;
    h.Lead(uint32_t(50 + k.behind));
    h.car().handi_timer = int16_t(k.timer);
    h.car().place.stage = uint8_t(k.last_level ? last : 0);
    h.car().place.cslen = int16_t(k.position);
    h.car().speed = k.speed;
    h.car().old_speed = k.old_speed;
    h.car().spin_frames = k.spin;
    h.Step();
    // The formulas, step by step.
    const double level = std::clamp(std::trunc(k.behind * 0.875), 0.0, 15.0);
    // The counter moves before it is used, so a row starting at 600 is computed with 601 when
    // behind and 599 when ahead. At -1 from 0 it would be held at 0.
    const double counter = std::clamp(k.timer + (k.behind > 0 ? 1 : -1), 0, 1200);
    const double p = k.last_level ? std::clamp((k.position - kLength / 2.0) / (kLength / 2.0), 0.0, 1.0) : 0.0;
    // Ten behind at counter 601 gives s = 1 + 0.0075 + 0.0987 = 1.1062, built from time behind and
    // distance. t depends on the distance alone, 1 + 8 x 0.2 / 15 = 1.1067, and the ramp moves v
    // from s to t.
    const double s = 1 + counter * 0.015 / 1200 + level * 0.185 / 15;
    const double t = 1 + level * 0.2 / 15;
    const double v = s + (t - s) * p;
    // A loss of speed takes the effect away, so braking is not worked against. Falling from 0.6 to
    // 0.5 gives g of about 12, far above 1, and c becomes 0; gaining speed makes g negative and c
    // stays 1.
    const double g = (double(k.old_speed) - double(k.speed)) * 369.5492 / 3;
    const double c = g < 0 ? 1 : (g <= 1 ? 1 - g : 0);
    // Below 0.13842747 the bonus shrinks in proportion to the speed, so 0.0692 gets half of it and
    // a car rolling backwards gets none.
    const double speed = 1 + (v - 1) * c * std::min(std::max(double(k.speed), 0.0), 0.13842747) / 0.13842747;
    const double q = std::clamp(1 - k.spin / 12.0, 0.0, 1.0);
    EXPECT_EQ(h.car().handi_level, int(level));
    EXPECT_EQ(h.car().handi_timer, int(counter));
    EXPECT_NEAR(h.car().handi_speed, speed, 1e-5);
    // As the ramp rises, the drive factor fades back to 1 while the speed factor stays: at p = 1
    // it is v - (v - 1) = 1. The turn factor follows the square of the finished speed factor, so
    // braking and low speed weaken it too.
    EXPECT_NEAR(h.car().handi_drive, v - (v - 1) * p, 1e-5);
    EXPECT_NEAR(h.car().handi_turn, 1 + (speed * speed - 1) * q, 1e-5);
  }
}

TEST(LinkHandicap, NoneWithoutAnotherEntrantTheVoteOrTheCarsBit) {
  struct Case {
    const char* name;
    void (*set)(Handicap&);
    bool none = true;  // every factor 1.0; else only the level is 0 (the time behind still counts)
  } cases[] = {
      {"the car's no-catch-up bit", [](Handicap& h) { h.car().coli_flags |= 0x20; }, false},
      {"no handicap voted", [](Handicap& h) { SetNoHandiMode(h.race[1], 1); }},
      {"alone", [](Handicap& h) { h.race[1].link.entrants = 1; }},
      {"five entrants", [](Handicap& h) { h.race[1].link.entrants = 5; }},
      {"dropped", [](Handicap& h) { h.race[1].link.dropped = 255; }},
      {"no link", [](Handicap& h) { h.race[1].link_id = 0; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Handicap h(3);
    h.Lead(30);
    // The leftovers from an earlier frame are deliberately not neutral. If Step merely returned
    // early in one of these cases, the old 1.5 factors and level 9 would stay and the checks would
    // fail.
    h.car().handi_timer = 600;
    h.car().handi_level = 9;
    h.car().handi_speed = h.car().handi_drive = h.car().handi_turn = 1.5f;
    k.set(h);
    h.Step();
    EXPECT_EQ(h.car().handi_level, 0);
    EXPECT_EQ(h.car().handi_rate, 0.0f);
    // The car's bit removes the distance part but not the time part. The counter drops from 600 to
    // 599 and still adds 599 x 0.015 / 1200, about 0.0075, to the speed.
    if (!k.none) {
      EXPECT_EQ(h.car().handi_timer, 599) << "nothing behind, as it counts";
      EXPECT_NEAR(h.car().handi_speed, 1.0f + 599 * 0.015f / 1200, 1e-6f);
      continue;
    }
    EXPECT_EQ(h.car().handi_speed, 1.0f);
    EXPECT_EQ(h.car().handi_drive, 1.0f);
    EXPECT_EQ(h.car().handi_turn, 1.0f);
  }
}

// ---- requests ---------------------------------------------------------------------------------

TEST(LinkRequests, ADriverChangeIsSeenThreeFramesRunningAndOpensOnce) {
  Race race(3, MODE_GAME);
  CommRace_SetDriverChgReq(race[0], 2, 5, 10, 9);
  std::vector<int> seen, others;
  // One request stays visible for three exchanges, yet driver_changes goes up by one. Code acting
  // on a driver change has to go by the opening, not by each frame in which the request is seen.
  for (int f = 0; f < 6; ++f) {
    race.Exchange();
    seen.push_back(CommRace_IsDriverChg(race[2]));
    others.push_back(CommRace_IsDriverChg(race[1]));
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(others, (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(race[2].link.driver_changes, 1u);
  EXPECT_EQ(race[2].link.dc_in_hit, 5);
  EXPECT_EQ(race[2].link.dc_in_oth_hit, 10);
  EXPECT_EQ(race[2].link.dc_in_effect, 9);
  // The values are four-bit fields; a target that is no cabinet, or this one, sends nothing.
  CommRace_SetDriverChgReq(race[0], 1, 0x35, -1, 16);
  race.Exchange();
  EXPECT_EQ(race[1].link.dc_in_hit, 5);
  EXPECT_EQ(race[1].link.dc_in_oth_hit, 15);
  EXPECT_EQ(race[1].link.dc_in_effect, 0);
  for (int target : {-1, 0, 3, 7}) {
    // Three exchanges let the previous request run out before the count is taken. Otherwise a late
    // opening could be mistaken for one caused by the bad target.
    race.Exchange();
    race.Exchange();
    race.Exchange();
    const uint32_t opened = race[1].link.driver_changes + race[2].link.driver_changes;
    CommRace_SetDriverChgReq(race[0], target, 1, 1, 1);
    race.Exchange();
    EXPECT_EQ(race[1].link.driver_changes + race[2].link.driver_changes, opened) << target;
  }
  // Alone nothing is sent.
  Race alone(2, MODE_GAME);
  alone[0].link.entrants = 1;
  CommRace_SetDriverChgReq(alone[0], 1, 1, 1, 1);
  alone.Exchange();
  EXPECT_EQ(CommRace_IsDriverChg(alone[1]), 0);
}

TEST(LinkRequests, ALossTimeRequestReachesEveryCabinetThroughTheOwner) {
  Race race(3, MODE_GAME);
  // The call both files the request and reports whether it is granted, so a cabinet repeats it
  // until it gets 1. The way is entrant to owner, then owner to all, which takes two exchanges.
  EXPECT_EQ(CommRace_RequestLossTime(race[2]), 0) << "the owner has not granted it";
  EXPECT_EQ(CommRace_SearchLossTimeRequest(race[0]), 0);
  EXPECT_EQ(CommRace_SearchLossTimeRequest(race[2]), 0) << "the owner's to look";
  race.Exchange();
  // This search is also the step that grants the request: without the owner making it, the next
  // exchange would carry no grant to the others.
  EXPECT_EQ(CommRace_SearchLossTimeRequest(race[0]), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CommRace_CheckLossTime(race[i]), 0);
  EXPECT_EQ(CommRace_RequestLossTime(race[0]), 0) << "its own byte comes back next frame";
  race.Exchange();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CommRace_CheckLossTime(race[i]), 1) << i;
  // Cabinet 1 never asked before, but the grant holds for the whole race, so its first request
  // succeeds at once.
  EXPECT_EQ(CommRace_RequestLossTime(race[1]), 1);
  // Clearing the owner alone is enough, since the others read the grant from the owner's block.
  CommRaceClear(race[0]);
  race.Exchange();
  EXPECT_EQ(CommRace_CheckLossTime(race[1]), 0) << "a new race";
}

// ---- steps together ---------------------------------------------------------------------------

TEST(LinkSteps, RaceStartAndGameOverReleaseWhenEveryEntrantShowsTheState) {
  using Sync = int32_t (*)(LinkContext&);
  for (Sync sync : {Sync(CommRace_SyncRaceStart), Sync(CommRace_SyncGameOver)}) {
    Race race(4, MODE_START);
    const int arrive[4] = {0, 7, 3, 12};  // the frame each cabinet reaches the point
    int released[4] = {-1, -1, -1, -1};
    for (int f = 0; f < 20; ++f) {
      for (int i = 0; i < 4; ++i) {
        // A cabinet stops calling once released, so its shown state must outlast the call: cabinet
        // 3 leaves in frame 12 and the others still need its block in frame 13.
        if (f >= arrive[i] && released[i] < 0 && sync(race[i])) released[i] = f;
      }
      race.Exchange();
    }
    EXPECT_EQ(released[3], 12) << "the last one goes at once";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(released[i], 13) << "the others with its block";
  }
}

TEST(LinkSteps, TheAttractLoopRestartsTogetherOnceTheLastRaceIsOver) {
  Race race(3, MODE_INFO);
  // Cabinets 0 and 1 must poll while the race is on, because the restart answers a race that was
  // seen and has ended. The result screen still counts as part of that race.
  race[2].mode = MODE_GAME;
  race.Exchange();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(CommAdvLoopRestart(race[i]), 0);
    EXPECT_EQ(CommRace_GetTotalRaceBoard(race[i]), 1);
  }
  race[2].mode = MODE_RESULT;
  race.Exchange();
  EXPECT_EQ(CommAdvLoopRestart(race[0]), 0) << "still racing";
  race[2].mode = MODE_INFO;
  race.Exchange();
  // Cabinet 2 did the racing itself and has not polled during another's race, so it gets no
  // restart.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CommAdvLoopRestart(race[i]), i < 2 ? 1 : 0) << i;
  EXPECT_EQ(CommRace_GetTotalRaceBoard(race[0]), 0);
  race.Exchange();
  EXPECT_EQ(CommAdvLoopRestart(race[0]), 0) << "once";

  // Someone chose a replay meanwhile: the restart waits for the flag once nobody watches.
  race[1].mode = MODE_GAME;
  race.Exchange();
  // The answer is not needed, but the call is: it lets cabinet 0 notice the new race, without
  // which there would be no restart to put off.
  CommAdvLoopRestart(race[0]);
  race[1].mode = MODE_ADVERTISE;
  race[2].link.v.replay_selected = 1;
  race.Exchange();
  EXPECT_EQ(CommAdvLoopRestart(race[0]), 0);
  EXPECT_EQ(race[0].link.v.loop_restart, 1);
  race.Exchange();
  EXPECT_EQ(CommAdvLoopRestart(race[0]), 0) << "the flag is kept while the replay is chosen";
  EXPECT_EQ(race[0].link.v.loop_restart, 1);
  race[2].link.v.replay_selected = 0;
  race.Exchange();
  // Cabinet 1 goes by the flag in node 0's block, whereas cabinet 0 uses up its own flag and
  // clears it.
  EXPECT_EQ(CommAdvLoopRestart(race[1]), 1) << "node 0 shows its flag";
  EXPECT_EQ(CommAdvLoopRestart(race[0]), 1);
  EXPECT_EQ(race[0].link.v.loop_restart, 0);
}

TEST(LinkSteps, InfoTakesTheLowestCabinetsRecordAndLeavesTogether) {
  Race race(3, MODE_INFO);
  const uint8_t rec[3][5] = {{2, 1, 4, 0, 1}, {3, 0, 7, 2, 0}, {1, 5, 2, 1, 3}};
  for (int i = 0; i < 3; ++i) std::copy(rec[i], rec[i] + 5, race[i].link.v.adv);
  // A cabinet in the title mode takes no part, so its differing record neither spreads nor blocks
  // the agreement of the other two.
  race[1].mode = MODE_TITLE;
  race.Exchange();
  EXPECT_EQ(CommAdvModeSync(race[2]), 0);
  EXPECT_TRUE(std::equal(rec[0], rec[0] + 5, race[2].link.v.adv)) << "node 0's";
  // Cabinet 0 changes nothing, but the block it received from cabinet 2 still holds the old
  // record, so it has to wait one more exchange.
  EXPECT_EQ(CommAdvModeSync(race[0]), 0);
  EXPECT_TRUE(std::equal(rec[0], rec[0] + 5, race[0].link.v.adv)) << "the lowest keeps its own";
  race.Exchange();
  EXPECT_EQ(CommAdvModeSync(race[0]), 1);
  EXPECT_EQ(CommAdvModeSync(race[2]), 1);

  // INFO waits for every cabinet in the attract modes; one in a race is not waited for.
  race[1].mode = MODE_INFO;
  std::copy(rec[0], rec[0] + 5, race[1].link.v.adv);
  const int arrive[3] = {0, 9, 4};
  int released[3] = {-1, -1, -1};
  for (int f = 0; f < 20; ++f) {
    for (int i = 0; i < 3; ++i) {
      // The last to arrive finds the others' blocks already waiting and leaves in frame 9. They
      // see its block one exchange later, in frame 10.
      if (f >= arrive[i] && released[i] < 0 && CommAdvLoopSync(race[i])) released[i] = f;
    }
    race.Exchange();
  }
  EXPECT_EQ(released[1], 9);
  EXPECT_EQ(released[0], 10);
  EXPECT_EQ(released[2], 10);
  Race racing(2, MODE_INFO);
  racing[1].mode = MODE_GAME;
  racing.Exchange();
  EXPECT_EQ(CommAdvLoopSync(racing[0]), 1);
}

TEST(LinkSteps, AWatchingCabinetLeavesTheReplayAsSoonAsAnotherHasLeft) {
  Race race(3, MODE_ADVERTISE);
  for (int f = 0; f < 3; ++f) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CommSyncExitReplay(race[i], 0), 0);
    race.Exchange();
  }
  // The argument is this cabinet's wish to leave. It takes effect through the sent block, so the
  // one who asks leaves in the same frame as those who follow, not one ahead of them.
  EXPECT_EQ(CommSyncExitReplay(race[1], 1), 0) << "its own block still shows the state";
  for (int i : {0, 2}) EXPECT_EQ(CommSyncExitReplay(race[i], 0), 0);
  race.Exchange();
  EXPECT_EQ(CommSyncExitReplay(race[1], 1), 1);
  EXPECT_EQ(CommSyncExitReplay(race[0], 0), 1);
  EXPECT_EQ(CommSyncExitReplay(race[2], 0), 1);
  // Not linked: the argument.
  race[0].link_id = 0;
  EXPECT_EQ(CommSyncExitReplay(race[0], 0), 0);
  EXPECT_EQ(CommSyncExitReplay(race[0], 1), 1);
}

}  // namespace
