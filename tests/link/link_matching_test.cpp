// The entry matching between two to four cabinets over the in-memory network: entries opened,
// joined, merged, counted down, skipped, stopped, cancelled and declined; the owner's board of ranks,
// passage ranks, forks and branch scenes; the queries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cabinet/io.h"
#include "core/mode.h"
#include "link/link.h"
#include "link/link_exchange.h"
#include "testsupport/link_memory.h"
#include "testsupport/link_race.h"

namespace {

using testsupport::LinkMemoryLab;

// Replaces the cabinet's own number with -1 when asking for a receive slot. The reference is
// writable, so a test can alter a block as received, between ReceiveAll and the matching step that
// reads it.
LinkNodeBlock& SlotBlock(LinkContext& c, int n) {
  return *reinterpret_cast<LinkNodeBlock*>(nlCbpRx(c.nl, n == c.link.node_id ? -1 : n));
}
// The cabinet's send buffer, also writable. Goal and the fork tests below set fields in it and
// count on them staying there over the following frames.
LinkDatagram& Sent(LinkContext& c) { return *reinterpret_cast<LinkDatagram*>(nlCbpTx(c.nl)); }

// A lab whose cabinets all start idle in the attract modes (free to join).
struct Lab {
  explicit Lab(int n) : lab(n), waiting(size_t(n), false) {
    for (int i = 0; i < n; ++i) {
      // Every cabinet is cleared and marked vacant before the first frame, so the two frames below
      // already carry that state to the others.
      CommRaceClear(lab[i]);
      SetVacant(lab[i]);
    }
    lab.Frame(2);
  }
  // A player starts on cabinet i: it looks for a running entry (as the attract modes do) and
  // starts the matching.
  void Start(int i) {
    // The search has to come first: it finds a running entry to join, and without one the
    // initialisation opens a new entry. From here on Frame runs this cabinet's WaitEntry.
    EntryCallSearch(lab[i]);
    CommMatching_Initialize(lab[i]);
    waiting[size_t(i)] = true;
  }
  // One frame: receive, the waiting cabinets' matching, send; the inputs of one frame go.
  void Frame(int frames = 1) {
    for (int f = 0; f < frames; ++f) {
      // All cabinets receive before one of them matches, and all match before one sends. Each
      // therefore works on the others' blocks of the frame before, whatever its index.
      lab.ReceiveAll();
      for (int i = 0; i < lab.size(); ++i) {
        if (waiting[size_t(i)]) CommMatching_WaitEntry(lab[i]);
      }
      lab.TransAll();
      for (int i = 0; i < lab.size(); ++i) {
        // Only the press edges are cleared, so a press set by a test lasts one frame. The held
        // values sw_now and brake stay until the test changes them.
        lab[i].input.sw_on = 0;
        lab[i].input.tower_on[0] = lab[i].input.tower_on[1] = 0;
      }
    }
  }
  // Lists the entrants as cabinet i itself knows them, in list order; entries past the entrant
  // count are left out.
  std::vector<int> Entrants(int i) {
    std::vector<int> v;
    for (int e = 0; e < lab[i].link.entrants; ++e) v.push_back(lab[i].link.entrant_node[e]);
    return v;
  }
  LinkContext& operator[](int i) { return lab[i]; }
  LinkMemoryLab lab;
  std::vector<bool> waiting;
};

// ---- opening, joining, merging ----------------------------------------------------------------

TEST(LinkEntry, EntriesOpenedInOneFrameMergeIntoTheLowestNode) {
  for (int cabinets : {2, 3, 4}) {
    SCOPED_TRACE(cabinets);
    Lab lab(cabinets);
    // Cabinet 1 starts first, and no frame runs between the two starts, so neither search can see
    // the other's entry. Both open one with a full countdown, and the merge must go by node
    // number, not by who came first.
    lab.Start(1);
    lab.Start(0);
    EXPECT_EQ(lab[0].link.m.timer, kLinkEntryFrames);
    EXPECT_EQ(lab[1].link.m.timer, kLinkEntryFrames);
    lab.Frame(4);
    EXPECT_TRUE(LinkIsOwner(lab[0]));
    EXPECT_FALSE(LinkIsOwner(lab[1]));
    EXPECT_EQ(lab[1].link.owner_id, 0);
    EXPECT_EQ(Sent(lab[1]).block.root_owner_id, 0);
    EXPECT_EQ(lab[1].link.m.timer, 0) << "the follower's countdown stops";
    EXPECT_EQ(lab.Entrants(0), (std::vector<int>{0, 1}));
    EXPECT_EQ(lab.Entrants(1), (std::vector<int>{0, 1}));
  }
}

TEST(LinkEntry, ACountdownOf960FramesClosesWithWhoeverJoined) {
  Lab lab(3);
  lab.Start(0);
  lab.Frame(100);
  lab.Start(1);
  // Together with the 100 frames above, 940 of the 960 have passed and about 20 are left. The 30
  // frames further down then run the countdown past zero.
  lab.Frame(840);
  EXPECT_EQ(CommRace_GetEntryTimer(lab[1]), lab[0].link.m.timer + 1) << "the owner's, a frame late";
  EXPECT_EQ(lab[0].link.m.completed, 0) << "cabinet 2 is still free to join";
  EXPECT_EQ(CommMatching_WaitEntry(lab[1]), 0);
  lab.Frame(30);
  EXPECT_EQ(lab[0].link.m.completed, 1);
  EXPECT_EQ(lab[1].link.m.completed, 1);
  EXPECT_EQ(lab.Entrants(1), (std::vector<int>{0, 1}));
  EXPECT_EQ(CommRace_IsEntry(lab[1]), 1);
  EXPECT_EQ(CommRace_IsEntry(lab[2]), 0);
  EXPECT_EQ(CommMatching_WaitEntry(lab[1]), 1);
  EXPECT_EQ(lab[1].link.m.pl_car_id, 1);
}

TEST(LinkEntry, WithNoVacantCabinetLeftTheEntryClosesAtOnce) {
  Lab lab(2);
  lab.Start(0);
  lab.Frame(10);
  lab.Start(1);
  lab.Frame(6);
  EXPECT_EQ(lab[0].link.m.completed, 1) << "closed with time left";
  EXPECT_EQ(lab[0].link.m.timer, 0);
  EXPECT_EQ(lab[1].link.m.completed, 1);
  EXPECT_EQ(lab.Entrants(0), (std::vector<int>{0, 1}));
  // Both cabinets then ready up.
  EXPECT_EQ(CommMatching_Completion(lab[0]), 0);
  lab.Frame();
  // The result is not compared here, because this call matters for marking cabinet 1 ready. Both
  // results are checked once that mark has had two frames to travel.
  CommMatching_Completion(lab[1]);
  lab.Frame(2);  // written, then sent and received
  EXPECT_EQ(CommMatching_Completion(lab[0]), 1);
  EXPECT_EQ(CommMatching_Completion(lab[1]), 1);
}

TEST(LinkEntry, ASkipRequestRoundsTheTimerDownToWholeSeconds) {
  struct Case {
    // 539 holds 8 whole seconds of 60 frames, so it drops to 480. 60 and 960 are whole seconds
    // already and stay, without the frame's usual count. 59 is under a second, so it is not
    // rounded to 0 but counts down normally to 58.
    int16_t timer, after;
  } cases[] = {{539, 480}, {59, 58}, {60, 60}, {960, 960}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.timer);
    Lab lab(3);
    lab.Start(0);
    lab.Frame(3);
    lab.Start(1);
    lab.Frame(4);
    lab.lab.ReceiveAll();
    // The bit is set after the receive, which would otherwise bring in cabinet 1's real block over
    // it. WaitEntry is then called directly, so exactly one matching step sees the request and the
    // timer set below.
    SlotBlock(lab[0], 1).flags18 |= kLinkBitSkip;
    lab[0].link.m.timer = k.timer;
    CommMatching_WaitEntry(lab[0]);
    EXPECT_EQ(lab[0].link.m.timer, k.after);
    lab.lab.TransAll();
  }
}

TEST(LinkEntry, TheStartSwitchOfAnEntrantIsASkipRequest) {
  Lab lab(3);
  lab.Start(0);
  lab.Frame(3);
  lab.Start(1);
  lab.Frame(100);
  // One count a frame: 3 frames alone and 100 with cabinet 1 leave 857.
  EXPECT_EQ(lab[0].link.m.timer, 960 - 103);
  lab[1].input.sw_on = SW_START;
  // The three frames cover sending the press, the owner rounding down to 14 x 60 = 840, and one
  // normal count to 839.
  lab.Frame(3);
  EXPECT_EQ(lab[0].link.m.timer, 840 - 1);
}

TEST(LinkEntry, AStopShows5940UntilAnEndRequestClosesTheEntry) {
  Lab lab(3);
  lab.Start(0);
  lab.Frame(3);
  lab.Start(1);
  lab.Frame(5);
  // The stop comes from cabinet 1, which is not the owner, so it has to reach cabinet 0 and come
  // back with the owner's block. Cabinet 2 stays vacant, which keeps the entry from closing for
  // lack of free cabinets.
  lab[1].input.tower_on[0] = 1;
  lab.Frame(3);
  EXPECT_EQ(lab[0].link.m.timer, kLinkEntryStopped);
  EXPECT_EQ(CommRace_GetEntryTimer(lab[1]), kLinkEntryStopped);
  lab.Frame(30);
  lab[1].input.tower_on[0] = 1;  // too early for an end request
  // The early press is discarded, not remembered: 300 frames later the entry is still stopped, and
  // the shown value has not counted down either.
  lab.Frame(300);
  EXPECT_EQ(CommRace_GetEntryTimer(lab[1]), kLinkEntryStopped);
  EntryCallSearch(lab[2]);  // as the attract modes ask
  EXPECT_EQ(CommRace_GetEntryTimer(lab[2]), kLinkEntryStopped);
  EXPECT_EQ(lab[0].link.m.completed, 0);
  // The same switch as for the stop, now pressed more than 330 frames after it, is taken as the
  // end request.
  lab[1].input.tower_on[0] = 1;
  lab.Frame(4);
  EXPECT_EQ(lab[0].link.m.completed, 1);
  EXPECT_EQ(lab[1].link.m.completed, 1);
  EXPECT_EQ(lab.Entrants(1), (std::vector<int>{0, 1}));
}

TEST(LinkEntry, AnOwnerWhoCancelsInOperationModeLeavesTheSecondEntrantOwner) {
  Lab lab(4);
  for (int i = 0; i < 4; ++i) lab[i].input.operation_mode = 1;
  lab.Start(0);
  lab.Frame(3);
  lab.Start(1);
  lab.Frame(2);
  lab.Start(2);
  lab.Frame(5);
  EXPECT_EQ(lab.Entrants(2), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(lab[0].link.m.timer, kLinkEntryFrames) << "operation mode counts nothing down";
  // The second tower switch cancels. The owner leaves the list {0, 1, 2}, the next in it takes
  // over, and the remaining follower has to change its owner to 1.
  lab[0].input.tower_on[1] = 1;
  lab.Frame(6);
  EXPECT_TRUE(LinkIsOwner(lab[1]));
  EXPECT_EQ(lab.Entrants(1), (std::vector<int>{1, 2}));
  EXPECT_EQ(lab[2].link.owner_id, 1);
  EXPECT_EQ(lab.Entrants(2), (std::vector<int>{1, 2}));
  EXPECT_EQ(lab[0].link.m.refuse_before, 1);
  EXPECT_EQ(lab[0].link.m.wait_new_entry, 1);
  EXPECT_EQ(lab[0].entry_view, 0) << "the overlay shows it not joined";
  // The new owner closes the entry with its tower.
  lab[1].input.tower_on[0] = 1;
  // In operation mode this switch closes the entry directly, where during a countdown it stops the
  // timer first. Cabinet 3 is still vacant, so the close comes from the switch.
  lab.Frame(3);
  EXPECT_EQ(lab[1].link.m.completed, 1);
  EXPECT_EQ(lab[2].link.m.completed, 1);
}

TEST(LinkEntry, AnOwnerAloneWhoCancelsEndsItsEntry) {
  Lab lab(2);
  lab[0].input.operation_mode = 1;
  lab.Start(0);
  lab.Frame(3);
  lab[0].input.tower_on[1] = 1;
  lab.Frame();
  EXPECT_EQ(lab[0].link.m.cancel_end, 1);
  // The return value stays 0 after a cancel, as it does while waiting, so a caller has to look at
  // cancel_end to tell the two apart.
  EXPECT_EQ(CommMatching_WaitEntry(lab[0]), 0);
}

TEST(LinkEntry, ADeclineNeedsSwitch15AndABrakeAt129) {
  // 0x8000 is bit 15. With it held, 129 or more on either brake declines, while 128 on both does
  // not. A full brake without the switch does nothing, and in operation mode switch and brake
  // together are ignored.
  struct Case {
    uint32_t sw;
    int32_t brake0, brake1;
    int32_t operation;
    bool declines;
  } cases[] = {
      {0x8000, 129, 0, 0, true},  {0x8000, 0, 200, 0, true}, {0x8000, 128, 128, 0, false},
      {0, 255, 255, 0, false},    {0x8000, 255, 0, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.sw << " " << k.brake0 << " " << k.brake1 << " " << k.operation);
    Lab lab(2);
    // The held inputs must be set before Start, because the decline is decided inside it: the
    // checks follow with no frame in between.
    lab[1].input.sw_now = k.sw;
    lab[1].input.brake[0] = k.brake0;
    lab[1].input.brake[1] = k.brake1;
    lab[1].input.operation_mode = k.operation;
    lab.Start(0);
    lab.Frame(3);
    lab.Start(1);
    EXPECT_EQ(lab[1].link.m.refuse_before, k.declines ? 1 : 0);
    EXPECT_EQ(lab[1].link.m.completed, k.declines ? 1 : 0);
    if (k.declines) {
      // After a decline owner_id names nobody, yet LinkIsOwner is true and the sent block names
      // the cabinet itself. Ownership must be asked through LinkIsOwner, not by comparing owner_id
      // with the node number.
      EXPECT_EQ(lab[1].link.owner_id, kLinkNoOwner);
      EXPECT_TRUE(LinkIsOwner(lab[1])) << "its own race";
      EXPECT_EQ(lab.Entrants(1), (std::vector<int>{1}));
      EXPECT_EQ(Sent(lab[1]).block.root_owner_id, 1);
      EXPECT_TRUE(Sent(lab[1]).block.flags18 & kLinkBitVacant);
      lab.Frame(3);
      EXPECT_EQ(lab.Entrants(0), (std::vector<int>{0}));
    }
  }
}

TEST(LinkEntry, AnOwnerAloneHoldingTheDeclineCutsItsTimerToFive) {
  Lab lab(2);
  lab.Start(0);
  lab.Frame(3);
  lab[0].input.sw_now = 0x8000;
  lab[0].input.brake[1] = 200;
  lab.Frame();
  // Declining after the entry has opened sets refuse_after instead of refuse_before, and the
  // countdown is cut short from about 957 rather than ended on the spot.
  EXPECT_EQ(lab[0].link.m.refuse_after, 1);
  EXPECT_EQ(lab[0].link.m.timer, 5);
}

TEST(LinkEntry, ALoopOfRootsIsGivenUpAfterFourSteps) {
  Lab lab(4);
  lab.Start(0);
  lab.Frame(3);
  lab.Start(3);
  lab.Frame(4);
  ASSERT_EQ(lab[3].link.owner_id, 0);
  // The owner's block names node 1 as its root; 1 and 2 name each other.
  for (int f = 0; f < 3; ++f) {
    // The blocks are altered again after each receive. Following the roots from cabinet 0 gives 1,
    // 2, 1, 2 and so on, so without a limit on the steps WaitEntry would not return.
    lab.lab.ReceiveAll();
    LinkNodeBlock& o = SlotBlock(lab[3], 0);
    LinkNodeBlock& a = SlotBlock(lab[3], 1);
    LinkNodeBlock& b = SlotBlock(lab[3], 2);
    o.root_owner_id = 1;
    a.root_owner_id = 2;
    b.root_owner_id = 1;
    // Cabinets 1 and 2 never started an entry; the timers make their blocks look like a running
    // one.
    a.entry_timer = b.entry_timer = 300;
    CommMatching_WaitEntry(lab[3]);
    lab.lab.TransAll();
  }
  EXPECT_EQ(lab[3].link.owner_id, 0) << "still following the owner it had";
  EXPECT_EQ(Sent(lab[3]).block.root_owner_id, 0);
}

TEST(LinkEntry, AnOwnerListOutOfRangeIsNotTakenAndTheClientIsNotEntered) {
  Lab lab(3);
  lab.Start(0);
  lab.Frame(3);
  lab.Start(1);
  lab.Frame(3);
  struct Case {
    // Count 5 is more than the four cabinets a link can have, and node 7 is not in this lab. Node
    // 0 in the second place repeats the owner, and rank 4 lies outside 0 to 3.
    const char* what;
    void (*spoil)(LinkNodeBlock&);
  } cases[] = {
      {"count 5", [](LinkNodeBlock& b) { b.entrants = 5; }},
      {"node 7", [](LinkNodeBlock& b) { b.entrant_node[1] = 7; }},
      {"twice", [](LinkNodeBlock& b) { b.entrant_node[1] = 0; }},
      {"rank 4", [](LinkNodeBlock& b) { b.entrant_rank[0] = 4; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    lab.lab.ReceiveAll();
    k.spoil(SlotBlock(lab[1], 0));
    // A zero timer is how a closing entry looks to a client, so this checks that the client does
    // not settle on a list it has refused.
    SlotBlock(lab[1], 0).entry_timer = 0;
    const uint32_t refused = lab[1].link.refused;
    ReadOwnerBuffer(lab[1]);
    EXPECT_EQ(lab[1].link.refused, refused + 1);
    EXPECT_EQ(lab.Entrants(1), (std::vector<int>{0, 1}));
    EXPECT_EQ(CommMatching_WaitEntry(lab[1]), 0) << "not settled";
    lab.lab.TransAll();
  }
}

TEST(LinkEntry, TheNextFreeGroupSkipsTheGroupsInUse) {
  Lab lab(3);
  lab.Start(0);
  lab.Frame(3);
  // The group number sits in the upper four bits of the byte.
  const uint8_t first = Sent(lab[0]).block.group >> 4;
  EXPECT_EQ(first, 1);
  lab.Frame(2);
  EXPECT_EQ(lab[2].link.next_group, 2u) << "group 1 is taken";
  lab.Start(2);
  lab.Frame(2);
  // Its free group 2 goes unused: Start finds cabinet 0's entry first, and a joining cabinet takes
  // over the owner's group 1.
  EXPECT_EQ(lab[2].link.owner_id, 0) << "joined the running entry";
  EXPECT_EQ(Sent(lab[2]).block.group >> 4, 1);
}

// ---- the owner's board ------------------------------------------------------------------------

struct RaceLab {
  explicit RaceLab(int n) : lab(n) {
    std::vector<uint8_t> all;
    for (int i = 0; i < n; ++i) all.push_back(uint8_t(i));
    lab.SetRace(all);
    lab.SetMode(MODE_GAME);
    for (int i = 0; i < n; ++i) {
      CommRaceClear(lab[i]);
      lab.Car(i, 9).total_cslen = 0;
      lab.Car(i, 9).place = OnRoadPlace{};
    }
    // Set a second time because CommRaceClear ran on every cabinet after the first call; the tests
    // need the entrant list in place.
    lab.SetRace(all);
  }
  void Length(int i, uint16_t len) { lab.Car(i, 9).total_cslen = len; }
  void Goal(int i) { Sent(lab[i]).block.flags19 |= kLinkBitGoal; }
  // Takes a place number, not a level: place 1 lies on level 1, but place 3 is already on level 2.
  void Stage(int i, uint32_t place) { lab.Car(i, 9).place.stage = place; }
  // The owner's record, since cabinet 0 heads the entrant list. Ranks and branch scenes are
  // decided here and reach the others through its block.
  LinkMatching& m() { return lab[0].link.m; }
  LinkMemoryLab lab;
};

TEST(LinkRaceBoard, RanksFollowCourseLengthAndEqualLengthsKeepTheirOrder) {
  RaceLab r(4);
  r.Length(0, 100);
  r.Length(1, 300);
  r.Length(2, 200);
  r.Length(3, 300);
  // The lengths must first travel to the owner, which then sorts them: 300 (node 1), 300 (node 3),
  // 200 (node 2), 100 (node 0). The published ranks need the further frames below to reach cabinet
  // 2.
  r.lab.Frame(3);
  EXPECT_EQ(CommRace_GetRank(r.lab[0], 1), 0);
  EXPECT_EQ(CommRace_GetRank(r.lab[0], 3), 1) << "as long as 1, behind it";
  EXPECT_EQ(CommRace_GetRank(r.lab[0], 2), 2);
  EXPECT_EQ(CommRace_GetRank(r.lab[0], 0), 3);
  r.lab.Frame(2);
  EXPECT_EQ(CommRace_GetRank(r.lab[2], 3), 1) << "as the owner published it";
  EXPECT_EQ(CommRace_GetPlayerRank(r.lab[2]), 2);
}

TEST(LinkRaceBoard, TwoEntrantsAtTheGoalKeepTheirDecidedRanks) {
  RaceLab r(3);
  r.Length(0, 500);
  r.Length(1, 400);
  r.Length(2, 100);
  r.lab.Frame(3);
  r.Goal(0);
  r.Goal(1);
  r.lab.Frame(3);
  EXPECT_EQ(r.m().decided[0], 1u);
  EXPECT_EQ(r.m().decided[1], 1u);
  EXPECT_EQ(r.m().decided[2], 0u);
  r.Length(2, 900);  // the last car races on past their lengths
  r.lab.Frame(3);
  EXPECT_EQ(CommRace_GetRank(r.lab[0], 0), 0);
  EXPECT_EQ(CommRace_GetRank(r.lab[0], 1), 1);
  // With 900 it has the greatest length, but ranks 0 and 1 are already decided, so only rank 2 is
  // left for it.
  EXPECT_EQ(CommRace_GetRank(r.lab[0], 2), 2);
  EXPECT_EQ(CommRace_CheckRankDecided(r.lab[1], 1), 1);
  EXPECT_EQ(CommRace_CheckRankDecided(r.lab[1], 2), 0);
  r.lab.SetMode(MODE_RESULT);
  r.lab.Frame(3);
  EXPECT_EQ(CommRace_CheckRankDecided(r.lab[1], 2), 1) << "every rank is final once the game is over";
}

TEST(LinkRaceBoard, APassageRankIsRecordedOnceALevel) {
  RaceLab r(2);
  r.Length(0, 100);
  r.Length(1, 200);
  r.Stage(0, 1);  // level 1: level 0 was left
  r.Stage(1, 2);
  r.lab.Frame(3);
  EXPECT_EQ(CommRace_GetPassageRank(r.lab[1], 0, 0), 1);
  EXPECT_EQ(CommRace_GetPassageRank(r.lab[1], 1, 0), 0);
  r.Length(0, 900);  // rank changes do not rewrite it
  r.lab.Frame(3);
  EXPECT_EQ(CommRace_GetRank(r.lab[1], 0), 0);
  EXPECT_EQ(CommRace_GetPassageRank(r.lab[1], 0, 0), 1);
  // -1 means not recorded yet: car 0 is still on level 1, and a level's rank is taken when the car
  // leaves it.
  EXPECT_EQ(CommRace_GetPassageRank(r.lab[1], 0, 1), -1);
  r.Goal(0);  // at the goal the current level counts
  r.lab.Frame(3);
  EXPECT_EQ(CommRace_GetPassageRank(r.lab[1], 0, 1), 0);
}

TEST(LinkRaceBoard, TheRaceForksFollowTheEntrantWithFewestUndecidedLevels) {
  RaceLab r(3);
  r.lab.Frame(2);
  EXPECT_EQ(CommRace_GetPackedBranchRecord(r.lab[1]), kLinkNoForks);
  r.Stage(2, 1);
  // Each level has two bits, counted from the lowest, and 2 means undecided. The final 9 is binary
  // 1001: level 0 holds 1 and level 1 is still 2.
  Sent(r.lab[2]).block.fork = 0x0AAAAAA9u;  // level 0 taken to the right
  r.lab.Frame(3);
  EXPECT_EQ(CommRace_GetPackedBranchRecord(r.lab[1]), 0x0AAAAAA9u);
  EXPECT_EQ(CommRace_GetBranchLeader(r.lab[1], 1), 2);
  Sent(r.lab[0]).block.fork = 0x0AAAAAA8u;  // as far: not fewer
  r.lab.Frame(3);
  EXPECT_EQ(CommRace_GetPackedBranchRecord(r.lab[1]), 0x0AAAAAA9u);
  r.Stage(1, 3);
  // The final 4 is binary 0100: level 0 holds 0 and level 1 holds 1. The race takes over this
  // entrant's whole word, so level 0 changes from 1 to 0 as well.
  Sent(r.lab[1]).block.fork = 0x0AAAAAA4u;  // two levels decided
  r.lab.Frame(3);
  EXPECT_EQ(CommRace_GetPackedBranchRecord(r.lab[2]), 0x0AAAAAA4u);
  EXPECT_EQ(CommRace_GetBranchLeader(r.lab[2], 2), 1);
  CommRaceBranchClear(r.lab[0]);
  EXPECT_EQ(Sent(r.lab[0]).block.race_fork, kLinkNoForks);
  EXPECT_EQ(Sent(r.lab[0]).block.fork_leader[2], -1);
}

TEST(LinkRaceBoard, BranchScenesTakeTheirTypeByTheCarsThatHaveOne) {
  RaceLab r(3);
  // Only cabinet 0 gets the table, since the owner picks the types; the checks on cabinet 2 read
  // what it published.
  r.lab[0].link.branch_table = type_tbl_b;
  r.Length(1, 500);
  r.Stage(1, 1);                          // the leader on level 1
  r.lab.Car(1, 9).place.road = 1;         // at the fork
  r.lab.Frame(3);
  EXPECT_EQ(CommRace_GetBraRendType(r.lab[2], 1), type_tbl_b[0]);
  EXPECT_EQ(CommRace_GetBraRendRank(r.lab[2], 1), 1);
  EXPECT_EQ(CommRace_GetBraRendStat(r.lab[2], 1) & 0x0C, type_tbl_b[0] << 2);
  // Another car leads on level 2: one car has a type, so the table's second entry.
  r.Length(2, 900);
  r.Stage(2, 3);
  r.lab.Car(2, 9).place.road = 1;
  r.lab.Frame(3);
  EXPECT_EQ(CommRace_GetBraRendType(r.lab[0], 2), type_tbl_b[1]);
  EXPECT_EQ(CommRace_GetBraRendType(r.lab[0], 1), type_tbl_b[0]) << "a level keeps its type";
}

TEST(LinkRaceBoard, ACarsSceneCountStopsAtSevenAndFiveSetsTheHighBit) {
  struct Case {
    // Bits 4 to 6 of a car's byte are its count. In the first case 0x44, count 4, becomes 0xD4,
    // count 5 with bit 7 set, and the other car goes from 0xB0 to 0xA0, count 3 to 2 with its own
    // bit 7 kept.
    uint8_t before, after, other_before, other_after;
  } cases[] = {
      {0x40 | 0x04, 0x50 | 0x80 | 0x04, 0x80 | 0x30, 0x80 | 0x20},  // 4 -> 5: high bit; the other loses one
      {0x60 | 0x04, 0x70 | 0x04, 0x30, 0x30},                       // 6 -> 7; no high bit: the other keeps
      {0x70 | 0x04, 0x70 | 0x04, 0x80, 0x80},                       // 7 stays; an empty count stays
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.before));
    RaceLab r(2);
    r.Length(0, 500);
    r.Stage(0, 1);
    r.lab.Car(0, 9).place.road = 1;
    r.lab.Frame(2);
    LinkMatching& m = r.m();
    // The two frames above have already run the scene for this fork, so its record and flag are
    // wiped. The direct SetBranchScene call then counts from the case's values alone.
    std::memset(m.branch, 0, sizeof m.branch);
    r.lab[0].link.branch_flags[1] = 0;
    m.branch[15 + 0] = k.before;
    m.branch[15 + 1] = k.other_before;
    m.rank[0] = 0;
    m.rank[1] = 1;
    SetBranchScene(r.lab[0]);
    EXPECT_EQ(m.branch[15 + 0], k.after);
    EXPECT_EQ(m.branch[15 + 1], k.other_after);
    // The level's byte keeps the count two bits up, the car's byte four bits up, hence the
    // different shifts.
    EXPECT_EQ((m.branch[1 + 1] >> 2) & 7, (k.after >> 4) & 7) << "the level takes the car's count";
  }
}

// ---- queries ----------------------------------------------------------------------------------

TEST(LinkQueries, TheActuatorRaceStateIsGroupTimes16PlusTheRankBit) {
  EXPECT_EQ(CommRace_GetAcuRaceStat(), 0) << "not linked";
  EXPECT_EQ(CommRace_GetEntryNodes(), 1);
  testsupport::LinkRaceScript race(3, 1, {0, 1, 2});
  // The upper half, 0x20, is kept and the lower half is replaced by 1 shifted by the rank: rank 2
  // gives 4, rank 0 gives 1. The 0x04 set here must not show up in the second result.
  race.Sent().group = 0x20 | 0x04;
  race.matching().rank[1] = 2;
  EXPECT_EQ(CommRace_GetAcuRaceStat(), 0x20 + 4);
  race.matching().rank[1] = 0;
  EXPECT_EQ(CommRace_GetAcuRaceStat(), 0x20 + 1);
  // This cabinet is node 1, which the new list leaves out.
  race.SetEntrants({0, 2});
  EXPECT_EQ(CommRace_GetAcuRaceStat(), 0) << "not an entrant";
}

TEST(LinkQueries, AnEntryWithoutEntrantsCountsOneSinceCallersDivideByIt) {
  testsupport::LinkRaceScript race(2, 0, {});
  race.state().entrants = 0;
  EXPECT_EQ(CommRace_GetEntryNodes(), 1);
  // Rank 0 is also the answer when there are no entrants, so it does not by itself mean that
  // someone leads. The passage rank uses -1 for that.
  EXPECT_EQ(CommRace_GetRank(0), 0);
  EXPECT_EQ(CommRace_GetNodeID(3), 0);
  EXPECT_EQ(CommRace_GetPassageRank(0, 0), -1);
}

TEST(LinkQueries, TheOwnersTimerAndStageComeFromItsBlock) {
  testsupport::LinkRaceScript race(2, 1, {0, 1});
  race.Owner().game_timer = 700;
  race.Owner().max_time_extend = 2;
  race.Owner().lead_stage = 4;
  race.Owner().entry_timer = 300;
  // The argument is the caller's own timer. A follower gets the owner's 700 instead, and the owner
  // gets its argument back, as the last check shows.
  EXPECT_EQ(CommRace_GetGameTimer(5), 700);
  EXPECT_EQ(CommRace_CheckGameTimer(), 0);
  EXPECT_EQ(CommRace_GetTimeExtendCount(), 2);
  EXPECT_EQ(CommRace_GetTopStageNum(), 4);
  EXPECT_EQ(CommRace_GetEntryTimer(), 300);
  EXPECT_EQ(IsRaceOwner(), 0);
  race.SetOwner(1);
  EXPECT_EQ(IsRaceOwner(), 1);
  EXPECT_EQ(CommRace_GetGameTimer(5), 5) << "the owner answers its own";
}

}  // namespace
