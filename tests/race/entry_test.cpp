// The link entry-wait screens with the link double (testsupport/ test settings): the ENTRY task on slot
// 5 and the selection's overlay, read from the animation list and the recorded one-off draws.
#include <memory>
#include <string>
#include <vector>

#include "link/link.h"
#include "testsupport/link_race.h"
#include "tests/race/screen_fixture.h"

namespace {

// Runs the entry-wait drawing against a scripted link. Entered builds the link state, DrawnFrame
// or the overlay's own call draws one frame, and the checks read two sources: Listed for
// animations that stay in the list, Drawn for the one-off draws recorded since the last clear.
class EntryScreen : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // tested for here.
    if (IsSkipped() || HasFatalFailure()) return;
    StartQuiet();
    // The sets are the high halves of the ids used below: 0x2E = 46 and 0x4B = 75.
    LoadSets({46, 75});
    sprani_record_draws(true);
  }
  void TearDown() override {
    // The script sits in a function-local static that outlives the fixture, so it is destroyed
    // here, before the host it ran under is taken down.
    Race().reset();
    ScreenTest::TearDown();
  }
  // This cabinet (node 0) among four linked cabinets, the owner's entry timer and the entered link
  // nodes by entrant; the entry count follows.
  static std::unique_ptr<testsupport::LinkRaceScript>& Race() {
    static std::unique_ptr<testsupport::LinkRaceScript> race;
    return race;
  }
  static void Entered(std::vector<uint8_t> nodes, int16_t timer, int32_t total_nodes) {
    // Without this the new script would be built while the old one still existed, and the old
    // destructor would run last.
    Race().reset();
    Race() = std::make_unique<testsupport::LinkRaceScript>(4, 0, nodes);
    Race()->Owner().entry_timer = timer;
    Race()->state().total_nodes = total_nodes;
  }
  // One frame of the ENTRY task's drawing, its one-off draws kept.
  void DrawnFrame() {
    // Records pile up until cleared; clearing first makes Drawn describe this frame alone.
    sprani_clear_recorded_draws();
    QueuedFrame();
  }
  static const TAG_sprani_node* Message() {
    // Returns the first of the four messages found in the list, or null. Call it again after a
    // change, since the message is replaced by another node.
    for (uint32_t id : {0x2E0055u, 0x4B0001u, 0x2E0054u, 0x4B0000u})
      if (!Listed(id).empty()) return Listed(id)[0];
    return nullptr;
  }
};

TEST(EntryCheck, OnlyNodeIdsZeroToFifteenSetTheirBit) {
  testsupport::LinkRaceScript race(4, 0, {0, 1});
  const struct {
    std::vector<uint8_t> ids;
    uint32_t bits;
  } cases[] = {
      {{0, 15, 16, 3}, (1u << 0) | (1u << 15) | (1u << 3)},
      {{0, 99, 255, 2}, (1u << 0) | (1u << 2)},
      {{0, 15}, (1u << 0) | (1u << 15)},
  };
  // The first row gives 1 + 32768 + 8 = 0x8009. Id 16 would still fit the 32-bit word, so its
  // missing bit shows that the limit is sixteen nodes, while 99 and 255 lie beyond the word's
  // width.
  for (const auto& c : cases) {
    race.SetEntrants(c.ids);
    EXPECT_EQ(Entry_CheckEntryPlayer(), c.bits);
  }
}

TEST_F(EntryScreen, TheTaskShowsTheSecondsLeftAndWhoEnteredThenTheStoppedTimersMessage) {
  // 1199 frames at 60 to the second is 19 whole seconds, hence the digit frames 1 and 9 below.
  // Nodes 0 and 2 of the four have entered.
  Entered({0, 2}, 1199, 4);
  EventOpen(EV_ENTRY, 22);
  for (int f = 0; f < 10; ++f) {
    DrawnFrame();
    // Quiet at first.
    EXPECT_TRUE(Drawn(0x2E000D).empty() && Drawn(0x2E0047).empty() && Drawn(0x2E0048).empty()) << f;
  }
  ASSERT_EQ(Listed(0x2E0046).size(), 1u);
  EXPECT_EQ(Listed(0x2E0046)[0]->prio, 2u);
  ASSERT_NE(Message(), nullptr);
  EXPECT_EQ(Message()->id, 0x2E0055u);

  DrawnFrame();  // local timer 10
  const std::vector<SpraniDrawRecord> digits = Drawn(0x2E000D);
  ASSERT_EQ(digits.size(), 2u);
  EXPECT_EQ(digits[0].x, 300.0f);
  EXPECT_EQ(digits[0].y, 231.0f);
  EXPECT_EQ(digits[0].frame, 1);
  EXPECT_EQ(digits[1].x, 345.0f);
  EXPECT_EQ(digits[1].frame, 9);
  EXPECT_EQ(digits[1].prio, 5);
  // Places follow the node number, 104 apart from 166: 166, 270, 374, 478. An entered icon's frame
  // is the local timer plus 60 per node, so node 2 shows 10 + 120; a waiting icon's frame is the
  // node number itself.
  const std::vector<SpraniDrawRecord> entered = Drawn(0x2E0047), waiting = Drawn(0x2E0048);
  ASSERT_EQ(entered.size(), 2u);
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(entered[0].x, 166.0f);
  EXPECT_EQ(entered[0].y, 340.0f);
  EXPECT_EQ(entered[0].frame, 10);
  EXPECT_EQ(entered[1].x, 374.0f);
  EXPECT_EQ(entered[1].frame, 10 + 120);
  EXPECT_EQ(waiting[0].x, 270.0f);
  EXPECT_EQ(waiting[0].frame, 1);
  EXPECT_EQ(waiting[1].x, 478.0f);
  EXPECT_EQ(waiting[1].frame, 3);

  // A nonzero stop count takes the seconds away and swaps the message for one held still, its
  // start and end both at frame 10.
  Race()->matching().stop_count = 1;
  DrawnFrame();
  EXPECT_TRUE(Drawn(0x2E000D).empty());
  ASSERT_NE(Message(), nullptr);
  EXPECT_EQ(Message()->id, 0x4B0001u);
  EXPECT_EQ(Message()->start, 10.0f);
  EXPECT_EQ(Message()->end, 10.0f);
  // After 82 frames in all the music has been started once, not once per frame.
  for (int f = 0; f < 70; ++f) DrawnFrame();
  EXPECT_EQ(Logs("adxPlay 0 17 1"), 1u);

  testing::internal::CaptureStdout();
  EventClose(EV_ENTRY);
  Frame();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Count(out, "#&# EntryWait_Dest\n"), 1u);
  EXPECT_TRUE(Listed(0x2E0046).empty());
  EXPECT_EQ(Message(), nullptr);
  EXPECT_EQ(Logs("adxStop 0"), 0u);  // the music plays on
}

TEST_F(EntryScreen, OneOrFiveLinkedCabinetsDrawNoIcons) {
  Entered({0}, 600, 1);
  EventOpen(EV_ENTRY, 22);
  // Two comes last so that its draws are still recorded for the position check after the loop.
  // Eleven frames per count carry the first round past the ten quiet ones.
  for (int32_t n : {1, 5, 0, 2}) {
    SCOPED_TRACE(n);
    Race()->state().total_nodes = n;
    for (int f = 0; f < 11; ++f) DrawnFrame();
    const size_t icons = Drawn(0x2E0047).size() + Drawn(0x2E0048).size();
    EXPECT_EQ(icons, n == 2 ? 2u : 0u);
    EXPECT_EQ(Drawn(0x2E000D).size(), 2u);
  }
  if (!Drawn(0x2E0047).empty()) {
    EXPECT_EQ(Drawn(0x2E0047)[0].x, 230.0f);
  }
  EventClose(EV_ENTRY);
  testing::internal::CaptureStdout();
  Frame();
  testing::internal::GetCapturedStdout();
}

TEST_F(EntryScreen, TheSelectionsOverlayShowsTheOwnIconChangesItsMessageAndFollowsAWithdrawnEntry) {
  px2_config.LinkId = 2;  // this cabinet: index 1
  // Node 1 of three is this cabinet, already entered, with an owner timer that has run below zero.
  Entered({1}, -5, 3);
  Sel_EntryWait_Init();
  ASSERT_EQ(Listed(0x2E004A).size(), 1u);
  const TAG_sprani_node* own = Listed(0x2E004A)[0];
  EXPECT_EQ(own->prio, 6u);
  // Each node has 60 frames of the icon animation, so index 1 loops over 60 to 119. Three places
  // lie 136 apart (186, 322, 458), which puts this one in the middle.
  EXPECT_EQ(own->start, 60.0f);
  EXPECT_EQ(own->end, 119.0f);
  EXPECT_EQ(own->matrix._41, 322.0f);
  EXPECT_EQ(own->matrix._42, 340.0f);
  ASSERT_NE(Message(), nullptr);
  EXPECT_EQ(Message()->id, 0x2E0054u);
  EXPECT_EQ(Message()->start, 30.0f);

  auto overlay_frame = [] {
    sprani_clear_recorded_draws();
    Sel_EntryWait_Disp();
  };
  overlay_frame();
  ASSERT_EQ(Drawn(0x2E000D).size(), 2u);
  EXPECT_EQ(Drawn(0x2E000D)[0].frame, 0);  // a negative timer shows 0
  // The others' places only: the own place has its icon.
  ASSERT_EQ(Drawn(0x2E0048).size(), 2u);
  EXPECT_EQ(Drawn(0x2E0048)[0].x, 186.0f);
  EXPECT_EQ(Drawn(0x2E0048)[1].x, 458.0f);
  EXPECT_TRUE(Drawn(0x2E0047).empty());

  // With a second entrant the same message moves from start frame 30 to a still frame 0, and node
  // 0's icon turns from waiting to entered.
  Race()->SetEntrants({1, 0});  // a second cabinet enters
  overlay_frame();
  ASSERT_NE(Message(), nullptr);
  EXPECT_EQ(Message()->id, 0x2E0054u);
  EXPECT_EQ(Message()->start, 0.0f);
  EXPECT_EQ(Message()->end, 0.0f);
  ASSERT_EQ(Drawn(0x2E0047).size(), 1u);
  EXPECT_EQ(Drawn(0x2E0047)[0].x, 186.0f);

  Sel_EntryWait_ChangeEntry(0);  // withdrawn: the plain entry wait, own place drawn like the others
  EXPECT_EQ(Sel_EntryWait_IsEntry(), 0);
  EXPECT_TRUE(Listed(0x2E004A).empty());
  ASSERT_NE(Message(), nullptr);
  EXPECT_EQ(Message()->id, 0x2E0055u);
  overlay_frame();
  EXPECT_EQ(Drawn(0x2E0047).size() + Drawn(0x2E0048).size(), 3u);
  // The script's entrant list still holds node 1, so the own place at 322 is drawn as entered
  // beside node 0's.
  ASSERT_EQ(Drawn(0x2E0047).size(), 2u);
  EXPECT_EQ(Drawn(0x2E0047)[1].x, 322.0f);

  Sel_EntryWait_ChangeEntry(1);  // given again
  EXPECT_EQ(Sel_EntryWait_IsEntry(), 1);
  ASSERT_EQ(Listed(0x2E004A).size(), 1u);
  EXPECT_EQ(Listed(0x2E004A)[0]->matrix._41, 322.0f);
  EXPECT_EQ(Message()->id, 0x2E0054u);
  overlay_frame();
  EXPECT_EQ(Drawn(0x2E0047).size() + Drawn(0x2E0048).size(), 2u);
  EXPECT_EQ(Logs("adxPlay 0 17 1"), 1u);

  testing::internal::CaptureStdout();
  Sel_EntryWait_Dest();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Count(out, "#&# Sel_EntryWait_Dest\n"), 1u);
  // Closing the overlay stops the music, unlike closing the ENTRY task, which leaves it playing.
  EXPECT_EQ(Logs("adxStop 0"), 1u);
  EXPECT_TRUE(Listed(0x2E004A).empty());
  EXPECT_TRUE(Listed(0x2E0046).empty());
  EXPECT_EQ(Message(), nullptr);
}

TEST_F(EntryScreen, TheOwnIconNeedsALinkIdAmongTheLinkedCabinets) {
  // The icon needs two to four linked cabinets and an id from 1 to that count: 3 of 2 fails on the
  // id, 1 of 5 on the count.
  const struct {
    int32_t link_id, nodes;
    bool icon;
  } cases[] = {{1, 2, true}, {2, 2, true}, {3, 2, false}, {4, 4, true}, {5, 4, false},
               {0, 4, false}, {1, 1, false}, {1, 5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.link_id << " of " << c.nodes);
    px2_config.LinkId = c.link_id;
    // The entrant stays node 0 while the link id varies, so id 2 of 2 gets its icon without being
    // in the entrant list.
    Entered({0}, 0, c.nodes);
    Sel_EntryWait_Init();
    EXPECT_EQ(Listed(0x2E004A).size(), c.icon ? 1u : 0u);
    testing::internal::CaptureStdout();
    Sel_EntryWait_Dest();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Listed(0x2E004A).empty());
  }
}

}  // namespace
