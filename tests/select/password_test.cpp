// The end-of-game password's record and code: the record gathered from the finished game, the
// clamps and forced bits, the CRC and the tables, and codes read back by the test decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "race/race.h"
#include "race/testing.h"
#include "select/password.h"
#include "select/ranking_screen.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "testsupport/game_reset.h"
#include "testsupport/glyphs.h"
#include "testsupport/password_decoder.h"

namespace {

using Record = std::array<uint8_t, 8>;

// Reads the packed record out of the global password_info, so a test calls initPasswordInfo first.
// The return value 8 is the number of record bytes written.
Record Generate() {
  Record r{};
  EXPECT_EQ(generatePassword(r.data()), 8);
  return r;
}

// The record is copied to the front of a zeroed buffer of the full working size, so whatever
// codePassword does to its buffer leaves the caller's record alone.
std::string Code(Record r) {
  uint8_t buf[kPasswordBufferBytes] = {};
  std::memcpy(buf, r.data(), 8);
  return codePassword(buf, 8);
}

// Gives two upper-case digits and a blank for each byte. Expected strings therefore end in a
// blank, and b has room for exactly those three characters and the terminator.
std::string Hex(const Record& r) {
  std::string s;
  char b[4];
  for (uint8_t v : r) {
    std::snprintf(b, sizeof b, "%02X ", v);
    s += b;
  }
  return s;
}

// A finished game in the state the password reads: the player car's work, its score, the route
// (forks 1, 0, 1, 0: route 5), the goal time, the hearts and the entered name.
class PasswordRecord : public testing::Test {
 protected:
  // The route is given twice and both must agree: as the fork list and as the packed 0x11, which
  // holds two bits a fork with the first fork lowest. Forks 1, 0, 1, 0 add up to 1 + 4 = route 5.
  void SetUp() override {
    testsupport::ResetGameForTest();
    InitEventControl();
    car_ = static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
    ASSERT_NE(car_, nullptr);
    car_->event_id = EV_CAR01;
    car_->kind = 7;
    car_->transmission = 1;
    InitNaviPubScore();
    ResetHeartSystemForTest();
    const int32_t forks[4] = {1, 0, 1, 0};
    SetBranchRecordsForTest(forks, 4);
    SetGoalTimeForTest(200000, 0x11);
    SetGameMode(1);
    SetGameVer(0);
    SetSelAbility(0);
    std::memcpy(save_name_data, "ACE ", 5);
  }
  void TearDown() override {
    ResetHeartSystemForTest();
    std::memcpy(save_name_data, "0000", 5);
    testsupport::ResetGameForTest();
  }
  // AddScore adds to the present score, so the difference is passed to arrive at exactly v.
  void Score(int32_t v) { AddScore(car_, nullptr, v - get_score(car_), 0); }

  tagEVWORK_CAR* car_ = nullptr;
};

// The score is stored in tens: 1234567 becomes 123456, or 0x1E240. Its low bytes 40 E2 come first
// and its top bits 001 lead byte 6. Byte 2 is the car kind 7 over the route 5, and the name
// indexes 0, 2, 4, 47 fill 24 bits as 00 21 2F.
TEST_F(PasswordRecord, AMainModeResultPacksEveryFieldAtItsBits) {
  Score(1234567);
  ASSERT_EQ(get_score(car_), 1234567);
  initPasswordInfo();
  const PasswordInfo& p = password_info;
  EXPECT_EQ(p.route, 5);
  EXPECT_EQ(p.score, 123456u);
  EXPECT_EQ(p.assist, 1) << "forced in the main mode";
  const int32_t name[4] = {0, 2, 4, 47};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.name[i], name[i]) << i;
  EXPECT_EQ(Hex(Generate()), "40 E2 75 00 21 2F 2E 80 ");
}

// In time attack V holds 19 bits. A single set clamps there and keeps the route in N, while a
// consecutive set uses N for four more bits: 0x123456 splits into N = 2 and V = 0x23456, and
// 0x900000 is cut to 0x7FFFFF, giving N = 0xF and V = 0x7FFFF.
TEST_F(PasswordRecord, ClampsAndForcedBitsByModeAndCourseSet) {
  struct Case {
    const char* what;
    game_mode_t mode;
    game_ver_t ver;
    int32_t goal_ms;
    int32_t hearts;
    int32_t ability;
    const char* name;
    uint32_t v, n;             // the record's V and N fields
    uint32_t version, series, assist;
  };
  const Case cases[] = {
      {"time attack, five-stage set, time 0x80000", 0, 0, 0x80000, 0, 1, "ACE ", 0x7FFFF, 5, 1, 0, 1},
      {"time attack, five-stage set, time 0x7FFFE", 0, 1, 0x7FFFE, 0, 0, "ACE ", 0x7FFFE, 5, 0, 0, 0},
      {"time attack, consecutive set 3, time 0x123456", 0, 3, 0x123456, 0, 0, "ACE ", 0x23456, 2, 1, 1, 0},
      {"time attack, consecutive set 4, time 0x900000", 0, 4, 0x900000, 0, 0, "ACE ", 0x7FFFF, 0xF, 0, 1, 0},
      {"a name replaced by ----", 0, 0, 1000, 0, 0, "----", 1000, 5, 1, 0, 0},
      {"heart mode on set 0", 2, 0, 1000, 77, 1, "ACE ", 77, 5, 1, 1, 0},
      {"heart mode on set 2", 2, 2, 1000, 0x12345, 1, "ACE ", 0xFFFF, 5, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetGameMode(c.mode);
    SetGameVer(c.ver);
    SetSelAbility(c.ability);
    SetGoalTimeForTest(c.goal_ms, 0x11);
    ResetHeartSystemForTest();
    // Heart points are kept in a finer unit than whole hearts, so the count is scaled up to make
    // the record read back c.hearts.
    AddHeartPoint(long(c.hearts) * GetOneHeartPoint());
    std::memcpy(save_name_data, c.name, 5);
    initPasswordInfo();
    const Record r = Generate();
    // V is stored low byte first with its top three bits in byte 6, whereas the name below is
    // stored high byte first as four 6-bit wheel indexes.
    const uint32_t v = r[0] | r[1] << 8 | (r[6] >> 5) << 16;
    const uint32_t name = uint32_t(r[3]) << 16 | r[4] << 8 | r[5];
    EXPECT_EQ(v & 0xFFFF, c.v & 0xFFFF);
    // In the heart mode the top three bits of V carry the heart rank, so there the count has 16
    // bits and 0x12345 is clamped to 0xFFFF. Comparing the full V would mix the rank into the
    // count.
    if (c.mode != 2) {
      EXPECT_EQ(v, c.v);
    }
    EXPECT_EQ(r[2] & 0xFu, c.n);
    EXPECT_EQ(r[2] >> 4, 7);
    EXPECT_EQ(r[6] >> 3 & 3, uint32_t(c.mode));
    EXPECT_EQ(r[6] >> 2 & 1, c.assist);
    EXPECT_EQ(r[6] >> 1 & 1, c.version);
    EXPECT_EQ(r[6] & 1u, c.series);
    EXPECT_EQ(r[7], 0x80);
    // The dash is index 40 on the name wheel, so a refused name packs as four times 40.
    if (std::string(c.name) == "----") {
      EXPECT_EQ(name, 40u << 18 | 40u << 12 | 40u << 6 | 40u);
    }
  }
}

TEST_F(PasswordRecord, TheHeartRankComesFromTheRunAndStaysWithin7) {
  SetGameMode(2);
  // Average ranks of the levels: 2, 2, 2, 2, 2 give rank 2; huge rank sums give at most 7.
  for (int32_t l = 0; l < kHeartLevels; ++l) {
    // A rank sum of 4 over 2 quests is an average of 2 for the level. The later sum of 400
    // averages 200, far past what the three bits of the record can hold, so it must stop at 7 and
    // not wrap.
    quest_special_record[l].rank_sum = 4;
    quest_special_record[l].quest_num = 2;
  }
  initPasswordInfo();
  EXPECT_EQ(password_info.heart_rank, 2);
  EXPECT_EQ(Generate()[6] >> 5, 2);
  for (int32_t l = 0; l < kHeartLevels; ++l) quest_special_record[l].rank_sum = 400;
  initPasswordInfo();
  EXPECT_EQ(password_info.heart_rank, 7);
  EXPECT_EQ(Generate()[6] >> 5, 7);
}

TEST(PasswordCode, TheCrcAndTheTables) {
  const char* check = "123456789";
  // The digits 1 to 9 are the customary check input for a CRC. The length goes first in this call,
  // the data second.
  EXPECT_EQ(calcCrc16(9, reinterpret_cast<const uint8_t*>(check)), 0x6F91);
  // Eighty different values from 0 to 79 make the table a permutation, so no position is used
  // twice and none is lost. Eighty is also the bit count of 16 code characters of 5 bits each.
  std::set<int> seen(std::begin(g_exchg_tbl), std::end(g_exchg_tbl));
  EXPECT_EQ(seen.size(), 80u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 79);
  // Each table needs 32 different characters: a repeated one would stand for two 5-bit values and
  // could not be read back.
  for (const char* table : {P_Make_tbl, P_Make_tbl2}) {
    SCOPED_TRACE(table);
    const std::string t(table);
    ASSERT_EQ(t.size(), 32u);
    EXPECT_EQ(std::set<char>(t.begin(), t.end()).size(), 32u);
    for (char c : t) {
      // Print font 7 starts at the blank; the fixture font draws 32 to 126.
      EXPECT_GE(uint32_t(c), fonttbl[kPwCodeFont].first_code + 1) << c;
      EXPECT_NE(testsupport::Glyph(c), nullptr) << c;
    }
    // No pair a player would mix up.
    const bool o = t.find('O') != std::string::npos, zero = t.find('0') != std::string::npos;
    // A table may hold one character of each look-alike pair but not both.
    const bool i = t.find('I') != std::string::npos, one = t.find('1') != std::string::npos;
    EXPECT_FALSE(o && zero);
    EXPECT_FALSE(i && one);
  }
}

TEST(PasswordCode, RandomRecordsComeBackFromTheirCodes) {
  // The fixed seed gives the same 2000 records on each run, so a failure can be repeated.
  std::mt19937 rng(106);
  for (int n = 0; n < 2000; ++n) {
    Record r;
    for (uint8_t& b : r) b = uint8_t(rng());
    r[7] &= 0x80;  // the check field is the code's own
    const std::string code = Code(r);
    ASSERT_EQ(code.size(), 16u);
    for (int j = 0; j < 16; ++j) {
      // The first ten characters of a code come from one table and the last six from the other, so
      // a character has to be looked up by its position.
      const char* table = j < 10 ? P_Make_tbl : P_Make_tbl2;
      ASSERT_NE(std::strchr(table, code[size_t(j)]), nullptr) << code << " character " << j + 1;
    }
    const testsupport::DecodedPassword d = testsupport::DecodePassword(code);
    ASSERT_TRUE(d.Valid()) << code;
    ASSERT_EQ(Hex(d.record), Hex(r)) << code;
  }
}

TEST(PasswordCode, AChangedCharacterOrAShortBufferIsCaught) {
  const Record r = {0x40, 0xE2, 0x75, 0x00, 0x21, 0x2F, 0x2E, 0x80};
  std::string code = Code(r);
  // The replacement is picked to differ from the present character and still belong to the table
  // for position 3. The decoder must therefore refuse it by its check, not because the character
  // is unknown.
  code[3] = code[3] == P_Make_tbl[0] ? P_Make_tbl[1] : P_Make_tbl[0];
  EXPECT_FALSE(testsupport::DecodePassword(code).Valid());
  uint8_t buf[kPasswordBufferBytes] = {};
  // A length below 8 and a null buffer both give an empty string, not a null pointer.
  EXPECT_STREQ(codePassword(buf, 7), "");
  EXPECT_STREQ(codePassword(nullptr, 8), "");
}

// The tables are part of the code format: a change of any of them changes this code.
TEST(PasswordCode, TheMainModeExampleHasAFixedCode) {
  // These are the bytes that the main mode test above expects, so the two tests together tie a
  // finished game to its printed code.
  const Record r = {0x40, 0xE2, 0x75, 0x00, 0x21, 0x2F, 0x2E, 0x80};
  EXPECT_EQ(Code(r), "W2AH6U7HCR92N93Z");
}

// The frames of `anim` drawn at row y, left to right.
std::vector<long> FramesAt(uint32_t anim, float y) {
  // Draws are recorded in call order, so they are sorted by x to read as they stand on the screen.
  // Rows match by exact equality of y, so a caller passes the very coordinate that was drawn.
  std::vector<std::pair<float, long>> row;
  for (const SpraniDrawRecord& d : sprani_recorded_draws())
    if (d.id == anim && d.y == y) row.push_back({d.x, d.frame});
  std::sort(row.begin(), row.end());
  std::vector<long> frames;
  for (const auto& e : row) frames.push_back(e.second);
  return frames;
}

TEST(PasswordPanel, PutNumDrawsDigitsAndTheDashOnly) {
  // Recording is a global switch, turned off again at the end so that later tests are not
  // affected.
  sprani_record_draws(true);
  // The blank and the letter draw nothing, so four frames are recorded for six characters. The
  // returned x is 150, five steps of 10 past the start, and an empty string returns the start
  // itself.
  EXPECT_EQ(putNum("1-2 x9", kPwNumeral, 9, 100, 50, 10), 150);
  EXPECT_EQ(FramesAt(kPwNumeral, 50.0f), (std::vector<long>{1, kPwNumeralDash, 2, 9}));
  EXPECT_EQ(putNum("", kPwNumeral, 9, 100, 60, 10), 100);
  sprani_record_draws(false);
}

TEST(PasswordPanel, TimeAttackTimesAreClampedAndAnUnreachedSectorShowsZero) {
  // The marks of each level are set at 15000, 30000 and 45000 ms within a lap of 65000, so the
  // sectors would be 15, 15, 15 and 20 seconds before the two changes below.
  testsupport::ResetGameForTest();
  std::memset(&password_info, 0, sizeof password_info);
  password_info.mode = 0;
  password_info.time = 0x7FFFF;  // 8 min 44.287 s
  for (int32_t l = 0; l < 5; ++l) {
    SetKeepLapTimeForTest(l, 65000);
    for (int32_t s = 0; s < 3; ++s) SetSectorTimeGCForTest(l, s, 15000 * (s + 1));
  }
  SetKeepLapTimeForTest(1, 11 * 60000);     // shown as 9 min 59.999 s
  // Sectors are differences of neighbouring marks. With mark 1 at 10000 the second sector is 10000
  // - 15000, shown as 0, and the third grows to 45000 - 10000 = 35 seconds.
  SetSectorTimeGCForTest(0, 1, 10000);      // before mark 0: below 0
  sprani_record_draws(true);
  tamPasswordDisp();
  const long m = kPwMinuteMark, s = kPwSecondMark;
  EXPECT_EQ(FramesAt(kPwNumeral, 131.0f), (std::vector<long>{0, 8, m, 4, 4, s, 2, 8, 7}));
  // Level 0's row: lap 1:05.000, sectors 15.000, 0 (mark 1 before mark 0), 35.000 and 20.000.
  const std::vector<long> row0 = FramesAt(kPwSmallNumeral, 112.0f);
  const std::vector<long> lap_and_top_sectors = {1, m, 0, 5, s, 0, 0, 0, 1, 5, s, 0, 0, 0, 0, 0, s, 0, 0, 0};
  EXPECT_EQ(row0, lap_and_top_sectors);
  EXPECT_EQ(FramesAt(kPwSmallNumeral, 125.0f), (std::vector<long>{3, 5, s, 0, 0, 0, 2, 0, s, 0, 0, 0}));
  const std::vector<long> row1 = FramesAt(kPwSmallNumeral, 143.0f);
  ASSERT_GE(row1.size(), 7u);
  EXPECT_EQ(std::vector<long>(row1.begin(), row1.begin() + 7), (std::vector<long>{9, m, 5, 9, s, 9, 9}));
  // A consecutive set's total of an hour and more cannot show its hours: 59 min 59.999 s.
  for (uint32_t total : {65u * 60000u + 1234u, 0x7FFFFFu}) {
    // The earlier draws are dropped before each total, since FramesAt would otherwise return the
    // frames of both rounds in one row.
    sprani_clear_recorded_draws();
    password_info.series = 1;
    password_info.time = total;
    tamPasswordDisp();
    EXPECT_EQ(FramesAt(kPwNumeral, 157.0f), (std::vector<long>{5, 9, m, 5, 9, s, 9, 9, 9})) << total;
  }
  sprani_record_draws(false);
  SetKeepLapTimeForTest(1, 0);
  testsupport::ResetGameForTest();
}

}  // namespace
