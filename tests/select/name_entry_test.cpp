// The name entry through the simulated JVS I/O board's input script: names entered on the wheel,
// the refused words, the end mark, the start button, the time-out, the steering's step rates and
// the sounds; the string helpers and the character lookups on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cabinet/io.h"
#include "core/event.h"
#include "platform/board/jvs_input.h"
#include "select/ranking_screen.h"
#include "sound/sound.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/game_reset.h"
#include "testsupport/name_entry_script.h"

namespace {

using testsupport::EnterName;
using testsupport::NameFinish;
using testsupport::WheelControl;

class NameEntry : public testing::Test {
 protected:
  // One board layer for the suite: its start-up is the slow part.
  static void SetUpTestSuite() {
    io_ = new testsupport::CabinetIo;
    started_ = io_->Start(1, false);
  }
  static void TearDownTestSuite() {
    delete io_;
    io_ = nullptr;
  }
  void SetUp() override {
    testsupport::ResetGameForTest();
    ASSERT_TRUE(started_);
    for (int i = 0; i < 3; ++i) testsupport::CabinetIoFrame();  // every input released
    EventOpen(EV_SOUND, 29);  // the sound task serves the effect queue
    EventControl();
    sound::ClearRecords();
    ResetNameEntryInput();
    rank_ctrl = RankCtrl();
    rank_ctrl.new_place = -1;
    rank_ctrl.game_mode = 1;
    rank_ctrl.plate_kind = 4;
    std::memset(&rank_ctrl.plate[5], 0, sizeof rank_ctrl.plate[5]);
    std::memset(&name_entry, 0, sizeof name_entry);
    std::memcpy(save_name_data, "0000", 5);
  }
  void TearDown() override {
    simJvsInputAttach(io_->board(), nullptr);
    EventCloseImmediate(EV_SOUND);
    rank_ctrl = RankCtrl();
    testsupport::ResetGameForTest();
  }
  // Sets the entry up, attaches the script and runs it frame by frame until the entry ends or
  // `frames` have passed; `each` sees every frame after the entry's control.
  template <typename F>
  bool Run(const std::string& text, int frames, F each) {
    std::string error;
    EXPECT_TRUE(script_.Parse(text.empty() ? "0 0\n" : text, &error)) << error;
    init_name_entry();
    setup_name_entry();
    simJvsInputAttach(io_->board(), &script_);
    for (int f = 0; f < frames; ++f) {
      testsupport::CabinetIoFrame();
      const int32_t done = ctrl_name_entry();
      EventControl();
      each(f);
      if (done) {
        dest_name_entry();
        return true;
      }
    }
    return false;
  }
  bool Run(const std::string& text, int frames = 2000) {
    return Run(text, frames, [](int) {});
  }
  static std::string PlateName() { return std::string(rank_ctrl.plate[5].name, 4); }
  static std::string Saved() { return std::string(save_name_data, 4); }
  static int Count(const std::vector<uint32_t>& codes, uint32_t code) {
    int n = 0;
    for (uint32_t c : codes) n += c == code ? 1 : 0;
    return n;
  }

  static testsupport::CabinetIo* io_;
  static bool started_;
  platform::InputScript script_;
};

testsupport::CabinetIo* NameEntry::io_ = nullptr;
bool NameEntry::started_ = false;

TEST_F(NameEntry, RefusedWordsBecomeDashesAndOthersStayAsEntered) {
  const struct {
    const char* entered;
    const char* stored;
  } cases[] = {
      {"S EX", "----"}, {"7SEX", "----"}, {"SEX!", "----"}, {"XX12", "----"}, {"SEXY", "SEXY"},
      {"AXXA", "AXXA"}, {"12!%", "12!%"},  // digits and symbols only strip to nothing: kept
      {"ACE", "ACE "},                    // three characters and the end mark: a blank fourth
      {"KKK", "----"}, {"K-KK", "K-KK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered);
    for (WheelControl control : {WheelControl::kShiftLever, WheelControl::kSteering}) {
      ResetNameEntryInput();
      ASSERT_TRUE(Run(EnterName(c.entered, 4, NameFinish::kEndMark, control).text));
      EXPECT_EQ(PlateName(), c.stored);
      EXPECT_EQ(Saved(), c.stored);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(Get_EntryName(i), c.stored[i]);
    }
  }
  EXPECT_EQ(Get_EntryName(5), Get_EntryName(1)) << "taken modulo 4";
  EXPECT_EQ(Get_EntryName(-1), Get_EntryName(3));
}

TEST_F(NameEntry, StartAtOnceOrTimeOutGivesDashesAndTheEndMarkFromAGivesBlanks) {
  ASSERT_TRUE(Run(EnterName("", 4, NameFinish::kStartButton).text));
  EXPECT_EQ(Saved(), "----");
  // Start after one character: the rest blanks.
  ASSERT_TRUE(Run(EnterName("Q", 4, NameFinish::kStartButton).text));
  EXPECT_EQ(Saved(), "Q   ");
  // One step left from "A" is the end mark; selecting it ends with four blanks, which are kept.
  bool on_end = false;
  ASSERT_TRUE(Run("4 0x4000000\n8 0 9=255\n", 100, [&](int) { on_end = on_end || name_entry.cur == kEntryEnd; }));
  EXPECT_TRUE(on_end);
  EXPECT_EQ(Saved(), "    ");
  // Nothing at all: the time-out after 1800 frames.
  int frames = 0;
  ASSERT_TRUE(Run("", 2000, [&](int) { ++frames; }));
  EXPECT_EQ(frames, 1800);
  EXPECT_EQ(Saved(), "----");
}

TEST_F(NameEntry, AfterFourCharactersOnlyTheEndAndBackSpaceMarksCanBeChosen) {
  testsupport::NameScript s = EnterName("ABCD", 4, NameFinish::kNone, WheelControl::kSteering);
  EXPECT_EQ(s.wheel, kEntryEnd);
  std::string text = s.text;
  // Right from the end mark: nothing; then three steps left: the back-space mark and no further.
  text += std::to_string(s.end) + " 0 8=127\n";
  for (int i = 0; i < 3; ++i) text += std::to_string(s.end + 2 + 2 * uint32_t(i)) + " 0 8=-127\n";
  std::vector<int32_t> wheel;  // the wheel's characters once four were entered
  EXPECT_FALSE(Run(text, int(s.end) + 20, [&](int) {
    if (name_entry.count == 4) wheel.push_back(name_entry.cur);
  }));
  EXPECT_EQ(name_entry.count, 4);
  EXPECT_EQ(name_entry_mode, 1);
  ASSERT_FALSE(wheel.empty());
  EXPECT_EQ(wheel.back(), kEntryBackSpace);
  for (int32_t c : wheel) EXPECT_TRUE(c == kEntryEnd || c == kEntryBackSpace) << c;
  // Selecting the back-space mark drops the last character and frees the wheel again.
  std::string more = text + std::to_string(s.end + 10) + " 0 9=255\n" + std::to_string(s.end + 12) +
                     " 0x4000000\n" + std::to_string(s.end + 14) + " 0x4000000\n";
  EXPECT_FALSE(Run(more, int(s.end) + 20));
  EXPECT_EQ(name_entry.count, 3);
  EXPECT_EQ(name_entry_mode, 0);
  EXPECT_EQ(name_entry.cur, 46) << "two steps left of the back-space mark";
}

TEST_F(NameEntry, TheWheelHeldOverStepsEvery4Or11Or46Frames) {
  const struct {
    int value;
    int period;
  } cases[] = {{127, 4}, {-127, 4}, {80, 11}, {-80, 11}, {30, 46}, {-30, 46}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ResetNameEntryInput();
    std::vector<int> moves;
    int32_t last = -1;
    Run("4-400 0 8=" + std::to_string(c.value) + "\n", 400, [&](int f) {
      if (last >= 0 && name_entry.cur != last) moves.push_back(f);
      last = name_entry.cur;
    });
    ASSERT_GE(moves.size(), 3u);
    for (size_t i = 1; i < moves.size(); ++i) EXPECT_EQ(moves[i] - moves[i - 1], c.period) << i;
  }
  // About 15 characters in a second held hard right.
  ResetNameEntryInput();
  Run("4-63 0 8=127\n", 64);
  EXPECT_EQ(name_entry.cur, 15);
  // The shift lever held: a step, 20 frames, then one every 4.
  ResetNameEntryInput();
  std::vector<int> moves;
  int32_t last = 0;
  Run("4-60 0x8000000\n", 70, [&](int f) {
    if (name_entry.cur != last) moves.push_back(f);
    last = name_entry.cur;
  });
  ASSERT_GE(moves.size(), 4u);
  EXPECT_EQ(moves[1] - moves[0], 21);
  EXPECT_EQ(moves[2] - moves[1], 4);
  EXPECT_EQ(moves[3] - moves[2], 4);
}

TEST_F(NameEntry, SoundsOfTheSecondsMovesSelectsAndDeletes) {
  std::vector<int32_t> second_at;
  size_t seen = 0;
  Run("", 2000, [&](int) {
    const std::vector<uint32_t>& q = sound::QueuedCodes();
    for (; seen < q.size(); ++seen)
      if (q[seen] == 0x10009) second_at.push_back(name_entry.timer);
  });
  EXPECT_EQ(second_at, (std::vector<int32_t>{600, 540, 480, 420, 360, 300, 240, 180, 120, 60}));

  sound::ClearRecords();
  // Two steps, a select, a delete of it, a delete with nothing left, the start button.
  Run("4 0x8000000\n6 0x8000000\n8 0 9=255\n10 0 10=255\n12 0\n14 0 10=255\n18 0x10\n", 40);
  const std::vector<uint32_t>& q = sound::QueuedCodes();
  EXPECT_EQ(Count(q, 0x10004), 2);
  EXPECT_EQ(Count(q, 0x10008), 1);
  EXPECT_EQ(Count(q, 0x10013), 1);
  EXPECT_EQ(Saved(), "----");
}

TEST_F(NameEntry, TheLoopingPlateEffectStopsOnceAtTimer1500OrOnStart) {
  for (int32_t kind : {0, 2, 3, 5}) {
    rank_ctrl.plate_kind = kind;
    sound::ClearRecords();
    int32_t stopped_at = -1;
    size_t seen = 0;
    Run("", 2000, [&](int) {
      const std::vector<uint32_t>& r = sound::RequestedCodes();
      for (; seen < r.size(); ++seen)
        if (r[seen] == kSePlateLoopStop && stopped_at < 0) stopped_at = name_entry.timer;
    });
    EXPECT_EQ(Count(sound::RequestedCodes(), kSePlateLoopStop), kind <= 2 ? 1 : 0) << kind;
    if (kind <= 2) {
      EXPECT_EQ(stopped_at, 1500) << kind;
    }
    sound::ClearRecords();
    Run("10 0x10\n", 30);
    EXPECT_EQ(Count(sound::RequestedCodes(), kSePlateLoopStop), kind <= 2 ? 1 : 0) << kind;
  }
}

TEST(NameEntryText, StringHelpersWorkInPlaceAndNeverGrow) {
  const struct {
    const char* in;
    const char* all;    // delete_char
    const char* front;  // front_delete_char
    const char* back;   // behind_delete_char
  } cases[] = {
      {"12AB34", "AB", "AB34", "12AB"}, {"", "", "", ""}, {"1234", "", "", ""}, {"A1B", "AB", "A1B", "A1B"},
  };
  for (const auto& c : cases) {
    char buf[8];
    char* guard = buf + std::strlen(c.in) + 1;
    std::memset(buf, '#', sizeof buf);
    std::memcpy(buf, c.in, std::strlen(c.in) + 1);
    EXPECT_EQ(delete_char(buf, "0123456789"), buf);
    EXPECT_STREQ(buf, c.all);
    std::memcpy(buf, c.in, std::strlen(c.in) + 1);
    EXPECT_STREQ(front_delete_char(buf, "0123456789"), c.front);
    std::memcpy(buf, c.in, std::strlen(c.in) + 1);
    EXPECT_STREQ(behind_delete_char(buf, "0123456789"), c.back);
    if (guard < buf + sizeof buf) {
      EXPECT_EQ(*guard, '#') << "nothing written past the string";
    }
  }
  EXPECT_EQ(delete_char(nullptr, "x"), nullptr);
}

TEST(NameEntryText, CharactersMapOntoTheWheelAndOthersGiveTheDash) {
  EXPECT_EQ(ConvertNameData('A'), 0);
  EXPECT_EQ(ConvertNameData('9'), 35);
  EXPECT_EQ(ConvertNameData('\\'), 46);
  EXPECT_EQ(ConvertNameData(' '), kEntryBlank);
  EXPECT_EQ(ConvertNameData('~'), kEntryEnd);
  // Outside the list (what a password may read from an odd saved name): the dash, in range.
  for (int32_t c : {int32_t('a'), int32_t(':'), 0, 255, -1, 0x10000}) {
    EXPECT_EQ(ConvertNameData(c), kEntryDash) << c;
    EXPECT_EQ(IsValidCharacter(c), 0) << c;
  }
  for (int32_t i = 0; i < kEntryChars; ++i) {
    EXPECT_EQ(ConvertNameData(entry_char_list[i]), i);
    EXPECT_EQ(testsupport::NameEntryIndex(char(entry_char_list[i])), i);
  }
}

}  // namespace
