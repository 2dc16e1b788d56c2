// Ghost records: the sample encoder and decoder, the file names, the file's layout and CRC, the
// loaders' refusals and fallbacks, the crash-safe save, the recorder's stream limit and the
// comparisons that decide which records are saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/mode.h"
#include "platform/board_root.h"
#include "platform/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/game_reset.h"
#include "testsupport/ghost_writer.h"
#include "testsupport/temp_dir.h"
#include "traffic/traffic.h"

namespace {

using testsupport::GhostBreak;
using testsupport::GhostRecordDesc;
using testsupport::GhostSample;

// The copy through memcpy reads the float's bit pattern without breaking the aliasing rules, which
// a pointer cast would do.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Hundredths, truncated: what the recorder keeps of a coordinate.
float Cut(float v) { return float(int32_t(std::trunc(double(v) * 100.0))) / 100.0f; }

// A coordinate whose kept value is a float with 0xFF as its low byte (far out: nearer the origin
// no hundredth has that byte).
float HazardCoordinate() {
  // The range covers 100000.00 to 110000.00, where neighbouring floats are 1/128 apart, and each k
  // stays below 2^24 so float(k) is exact. The first hit is k = 10000199: 100001.99 rounds to
  // 100001.9921875, whose bits are 0x47C350FF.
  for (int k = 10000000; k < 11000000; ++k) {
    const float v = float(k) / 100.0f;
    if ((Bits(Cut(v)) & 0xFFu) == 0xFFu) return v;
  }
  // Zero means the search found nothing; the caller asserts on it, so the 0xFF cases cannot run
  // with an ordinary coordinate.
  return 0.0f;
}

// CRC-16, polynomial 0x1021, initial 0xFFFF, bit by bit.
uint16_t Crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    // Bytes enter at the top of the register, so bits are taken highest first. The casts back to
    // 16 bits drop what the int arithmetic shifts out above bit 15.
    crc = uint16_t(crc ^ (uint16_t(p[i]) << 8));
    for (int b = 0; b < 8; ++b) crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Reads the raw bytes without going through the game's loader, so the layout checks do not depend
// on the code under test. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Uses lstat, not stat, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Plays a whole stream back by stepping from sample to sample. Each call returns the bytes it
// used, which is the only way to find the next sample, and is handed the sample before it because
// unchanged fields are taken from there.
std::vector<GhostCarPlayPosInfo> DecodeAll(const GhostCarStageData& r) {
  std::vector<GhostCarPlayPosInfo> out;
  uint32_t at = 0;
  while (at < r.stream_len) {
    GhostCarPlayPosInfo p;
    const int32_t n = GetPosDataSub(r.stream, r.stream_len, at, &p, out.empty() ? nullptr : &out.back());
    // Zero means no complete sample is left. Stopping here prevents an endless loop, and a damaged
    // stream shows up as too few samples.
    if (n <= 0) break;
    out.push_back(p);
    at += uint32_t(n);
  }
  return out;
}

// Gives each test its own working directory for the default records, whose names are relative
// ("media/..."), and its own board root for the player's records. Game state is global, so it is
// reset both before and after each test.
class GhostRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    // With a null buffer getcwd allocates the string itself; TearDown changes back to it and then
    // frees it.
    cwd_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(work_.path().c_str()), 0);
    SetGameVer(0);
    InitGhostCarGameInfo();
    // The save calls take no ability or transmission, so these two values have to agree with the
    // 1, 1 that PlayerFile and the load calls pass.
    gcar_game_info.ability = 1;
    gcar_game_info.transmission = 1;
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
    platform::SetRecordSaveFaultForTest(0, false);
  }
  void TearDown() override {
    // A test that ended early on a failed assertion may have left a save fault armed, so it is
    // cleared here as well as in SetUp.
    platform::SetRecordSaveFaultForTest(0, false);
    // Leaves the temporary directory before the fixture's members are destroyed, since work_ is
    // still the current directory at this point.
    ASSERT_EQ(chdir(cwd_), 0);
    free(cwd_);
    SetGameVer(0);
    InitGhostCarGameInfo();
    testsupport::ResetGameForTest();
  }
  // The path of a record saved by the player, under the board root. The string is built from the
  // local buffer before that goes out of scope.
  std::string PlayerFile(int stage, int fork) {
    char name[512];
    return mkGhostFileName(name, sizeof name, stage, 1, 1, int8_t(fork), 0);
  }
  // The path of a default record, made absolute. The load tests ask with 1, 1 and expect to find
  // the file written here under 0, 0, so those two arguments must not affect a default's name.
  std::string DefaultFile(int stage, int fork) {
    char name[512];
    return work_.path() + "/" + mkGhostFileName(name, sizeof name, stage, 0, 0, int8_t(fork), 1);
  }
  // A small valid record. Tests give each record its own lap time and later read that time back to
  // tell which file or record was loaded.
  static GhostRecordDesc Desc(int stage, int fork, int32_t lap) {
    GhostRecordDesc d;
    d.stage = uint8_t(stage);
    d.fork = uint8_t(fork);
    d.lap_time = lap;
    d.samples = {GhostSample::At(1.0f, 2.0f, 3.0f), GhostSample::At(1.5f, 2.0f, 4.0f)};
    return d;
  }

  testsupport::TempDir work_;
  testsupport::BoardRoot root_;
  char* cwd_ = nullptr;
};

// ---- encoder and decoder ----------------------------------------------------------------------

TEST_F(GhostRecord, SampleSequencesDecodeToWhatWasRecorded) {
  // In the stream a 0xFF byte in a coordinate's place means "unchanged". A float whose first
  // stored byte is 0xFF would be mistaken for that mark and throw the decoder out of step, so the
  // encoder has to alter it.
  const float hazard = HazardCoordinate();
  ASSERT_NE(hazard, 0.0f);
  GhostSample crash = GhostSample::At(5.0f, 0.5f, 7.25f);
  crash.crash = true;
  crash.crash_value = 0.75f;
  crash.crash_ofs[0] = 0.5f;
  crash.crash_ofs[1] = -0.25f;
  crash.crash_ofs[2] = 1.0f;
  // A full turn is 65536 units, so 0.5 rad is 0.5 * 65536 / (2 * pi), about 5215 or 0x145F; only
  // the high byte is kept, which gives the 0x1400 expected below.
  crash.crash_ang[1] = 0.5f;
  auto turned = [](GhostSample s, int16_t p, int16_t y, int16_t r, int16_t st) {
    s.pitch = p;
    s.yaw = y;
    s.roll = r;
    s.steer = st;
    return s;
  };
  GhostSample braking = GhostSample::At(2.0f, 0.0f, 9.0f);
  braking.brake = true;
  braking.on_course = false;
  struct Case {
    const char* what;
    std::vector<GhostSample> samples;
  };
  // Most sequences return to a plain or repeated sample at the end, so a field that sticks from
  // the sample before, or a wrong sample length, shows in what follows. In the last one the
  // altered 0xFF value is itself repeated and must still count as unchanged.
  const Case cases[] = {
      {"unchanged coordinates", {GhostSample::At(1.0f, 2.0f, 3.0f), GhostSample::At(1.0f, 2.0f, 3.0f),
                                 GhostSample::At(1.0f, 2.5f, 3.0f)}},
      {"unchanged and changed angles and steering",
       {turned(GhostSample::At(0, 0, 0), 0x1200, -0x3400, 0x0100, 0x2000),
        turned(GhostSample::At(0, 0, 1), 0x1200, -0x3400, 0x0100, 0x2000),
        turned(GhostSample::At(0, 0, 2), 0x1300, -0x3400, 0x0200, -0x1000)}},
      {"crash blocks", {GhostSample::At(5.0f, 0.5f, 7.0f), crash, crash, GhostSample::At(5.0f, 0.5f, 7.5f)}},
      {"brake and branch bits", {GhostSample::At(1, 1, 1), braking, GhostSample::At(1, 1, 1)}},
      {"a 0xFF coordinate at once", {GhostSample::At(hazard, 1.0f, hazard), GhostSample::At(1.0f, 1.0f, 1.0f)}},
      {"a 0xFF coordinate after an unchanged run",
       {GhostSample::At(1.0f, 2.0f, 3.0f), GhostSample::At(1.0f, 2.0f, 3.0f), GhostSample::At(hazard, 2.0f, 3.0f),
        GhostSample::At(hazard, 2.0f, 3.0f), GhostSample::At(hazard, 2.5f, 3.0f)}},
  };
  for (const Case& c : cases) {
    GhostRecordDesc d;
    d.samples = c.samples;
    const GhostCarStageData r = testsupport::BuildGhostRecord(d);
    const std::vector<GhostCarPlayPosInfo> got = DecodeAll(r);
    // Samples have no fixed size, so one misjudged length shifts all that follow. The count is
    // asserted first because the loop below indexes both lists together.
    ASSERT_EQ(got.size(), c.samples.size()) << c.what << ": the stream stays in step";
    for (size_t i = 0; i < got.size(); ++i) {
      const GhostSample& s = c.samples[i];
      for (int k = 0; k < 3; ++k) {
        const float want = Cut(s.pos[k]);
        // The encoder lowers such a value by one bit step: 0x47C350FF is stored as 0x47C350FE,
        // which is 100001.984375 instead of 100001.9921875. The comparison is made on bits because
        // the two floats are neighbours.
        if ((Bits(want) & 0xFFu) == 0xFFu) {
          EXPECT_EQ(Bits(got[i].pos[k]), Bits(want) - 1) << c.what << " sample " << i << ": one unit nearer zero";
        } else {
          EXPECT_EQ(got[i].pos[k], want) << c.what << " sample " << i << " axis " << k;
        }
      }
      // Angles and steering keep their high byte only. The cast restores the sign: -0x3400 masks
      // to 0xCC00, which is -0x3400 again as an int16_t.
      EXPECT_EQ(got[i].pitch, int16_t(s.pitch & 0xFF00)) << c.what;
      EXPECT_EQ(got[i].yaw, int16_t(s.yaw & 0xFF00)) << c.what;
      EXPECT_EQ(got[i].roll, int16_t(s.roll & 0xFF00)) << c.what;
      EXPECT_EQ(got[i].steer, int16_t(s.steer & 0xFF00)) << c.what;
      EXPECT_EQ(got[i].brake, s.brake ? 1 : 0) << c.what;
      EXPECT_EQ(got[i].on_course, s.on_course ? 1 : 0) << c.what;
      // The crash value and offsets come back exactly, unlike positions, which are cut to
      // hundredths. Without a crash block the value must be 0 and not the one of the sample
      // before.
      if (s.crash) {
        EXPECT_EQ(got[i].crash_value, s.crash_value) << c.what;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(got[i].crash_ofs[k], s.crash_ofs[k]) << c.what;
        EXPECT_EQ(got[i].crash_ang[1], int16_t(0x1400)) << c.what << ": 0.5 rad is 5215 units, byte 0x14";
      } else {
        EXPECT_EQ(got[i].crash_value, 0.0f) << c.what;
      }
    }
  }
}

TEST_F(GhostRecord, TheFirstSampleCarriesEverythingAndRepeatsShrink) {
  GhostRecordDesc d;
  GhostSample s = GhostSample::At(1.0f, 2.0f, 3.0f);
  // Yaw, roll and steering stay at their defaults, so the first sample also shows that they are
  // written out even when there is nothing before them to compare with.
  s.pitch = 0x0100;
  d.samples = {s, s};
  const GhostCarStageData r = testsupport::BuildGhostRecord(d);
  // 3 floats, the flag byte, pitch, yaw, roll and steering; then three 0xFF and the flag byte.
  ASSERT_EQ(r.stream_len, 12u + 1 + 4 + 3 + 1);
  // The first sample fills bytes 0 to 16 with its flag byte at 12; the second fills bytes 17 to 20
  // with its flag byte last, 21 bytes in all.
  EXPECT_EQ(r.stream[12] & 0x1E, 0) << "no unchanged bit in the first sample";
  EXPECT_EQ(r.stream[12] & 0x20, 0x20) << "on the course";
  EXPECT_EQ(r.stream[17], 0xFF);
  EXPECT_EQ(r.stream[19], 0xFF);
  EXPECT_EQ(r.stream[20] & 0x1E, 0x1E) << "every angle and the steering unchanged";
}

TEST_F(GhostRecord, DecodingStopsAtTheStreamLength) {
  GhostRecordDesc d;
  d.samples = {GhostSample::At(1, 2, 3), GhostSample::At(4, 5, 6)};
  const GhostCarStageData r = testsupport::BuildGhostRecord(d);
  GhostCarPlayPosInfo p{};
  const int32_t first = GetPosDataSub(r.stream, r.stream_len, 0, &p, nullptr);
  ASSERT_GT(first, 0);
  // The first sample takes 17 bytes and the second 13: three new floats and a flag byte, its
  // angles being unchanged. Every length from 17 to 29 therefore cuts the second sample short, and
  // each must give 0, not a partial sample.
  for (uint32_t cut = uint32_t(first); cut < r.stream_len; ++cut) {
    EXPECT_EQ(GetPosDataSub(r.stream, cut, uint32_t(first), &p, &p), 0) << "a sample cut at " << cut;
  }
  EXPECT_EQ(GetPosDataSub(r.stream, r.stream_len, r.stream_len, &p, &p), 0) << "nothing past the end";
  // A flag byte promising a crash block the stream does not hold.
  uint8_t crafted[17] = {0xFF, 0xFF, 0xFF, 0x1F};
  // Three unchanged marks and the flag byte take 4 bytes and the crash block 13, so a length of 16
  // is one byte short and 17 is just enough.
  EXPECT_EQ(GetPosDataSub(crafted, sizeof crafted - 1, 0, &p, &p), 0);
  EXPECT_EQ(GetPosDataSub(crafted, sizeof crafted, 0, &p, &p), 17);
}

// ---- names and the file ----------------------------------------------------------------------------

TEST_F(GhostRecord, FileNames) {
  char name[512];
  // The version is set before the ghost state is initialised, here and for each later name, in the
  // same order as SetUp does it.
  SetGameVer(0);
  InitGhostCarGameInfo();
  EXPECT_EQ(std::string(mkGhostFileName(name, sizeof name, 7, 1, 1, 1, 0)),
            root_.path() + "/home/disk1/rankingdata/gc_default_cvt_tn1_m_07_1.rec");
  SetGameVer(4);
  InitGhostCarGameInfo();
  EXPECT_STREQ(mkGhostFileName(name, sizeof name, 12, 2, 0, 0, 1), "media/gc_default_old_nml_12_0r.rec");
  SetGameVer(1);
  InitGhostCarGameInfo();
  EXPECT_STREQ(mkGhostFileName(name, sizeof name, 12, 0, 0, 0, 1), "media/gc_default_old_nml_12_0.rec")
      << "a five-level set has no r";
  // Twelve bytes hold eleven characters and the terminator, so the name is cut but still ends
  // properly.
  char small[12];
  mkGhostFileName(small, sizeof small, 12, 0, 0, 0, 1);
  EXPECT_STREQ(small, "media/gc_de") << "cut to its buffer";
}

TEST_F(GhostRecord, ASavedFileHoldsItsHeaderAndCrc) {
  GhostCarStageData r = testsupport::BuildGhostRecord(Desc(4, 1, 41000));
  // Clearing the field makes sure that the CRC found in the file was computed by the save.
  r.crc = 0;
  ASSERT_EQ(SaveGhostCarData(4, 1, &r, 0), 0);
  const std::vector<uint8_t> f = ReadAll(PlayerFile(4, 1));
  // Only the 64-byte header and the used part of the stream are written, not the whole record
  // structure.
  ASSERT_EQ(f.size(), size_t(r.stream_len) + 64);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "QHOT");
  // The version is stored low byte first: 0x32 and 0x01 make 306.
  EXPECT_EQ(f[36] | f[37] << 8, 306);
  std::vector<uint8_t> padded(f);
  // The CRC covers the full 9052-byte record, with zeros after the used stream and 0xFFFF in the
  // CRC's own field. The stored value must be read out before that field is overwritten.
  padded.resize(9052, 0);
  const uint16_t stored = uint16_t(padded[38] | padded[39] << 8);
  padded[38] = padded[39] = 0xFF;
  EXPECT_EQ(stored, Crc16(padded.data(), padded.size()));
  EXPECT_FALSE(Exists(PlayerFile(4, 1) + ".tmp"));
  GhostCarStageData back;
  LoadGhostCarPlayDataOne(&back, 4, 1, 1, 1);
  EXPECT_EQ(std::memcmp(back.magic, "QHOT", 4), 0);
  EXPECT_EQ(back.lap_time, 41000);
}

// ---- loading ----------------------------------------------------------------------------------------

TEST_F(GhostRecord, BrokenPlayerFilesAreRefusedAndTheDefaultUsed) {
  struct Case {
    const char* what;
    GhostBreak b;
    uint8_t kind;
    const char* reason;
  };
  const Case cases[] = {
      {"bad CRC", GhostBreak::kBadCrc, 1, "bad CRC"},
      {"version 305", GhostBreak::kVersion305, 1, "not version 306"},
      {"oversize", GhostBreak::kOversize, 1, "larger than"},
      {"stream above 8980", GhostBreak::kStreamAbove8980, 1, "above 8980"},
      {"stream past the file", GhostBreak::kStreamPastFile, 1, "past the end"},
      {"stage out of range", GhostBreak::kStageOutOfRange, 1, "stage outside"},
      {"fork out of range", GhostBreak::kForkOutOfRange, 1, "fork other"},
      {"car kind of traffic", GhostBreak::kNone, 12, "car kind"},
  };
  // The default's lap of 70000 differs from the player file's 50000, so the lap time alone tells
  // which of the two was loaded.
  ASSERT_TRUE(testsupport::WriteGhostRecordFile(DefaultFile(3, 0), Desc(3, 0, 70000)));
  for (const Case& c : cases) {
    GhostRecordDesc d = Desc(3, 0, 50000);
    // The car kind case has no other break, so the file is well formed and its CRC right; only the
    // kind can cause the refusal.
    d.car_kind = c.kind;
    ASSERT_TRUE(testsupport::WriteGhostRecordFile(PlayerFile(3, 0), d, c.b));
    GhostCarStageData buf;
    testing::internal::CaptureStdout();
    LoadGhostCarPlayDataOne(&buf, 3, 1, 1, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(PlayerFile(3, 0)), std::string::npos) << c.what << ": " << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << c.what << ": " << out;
    // Exactly one newline shows that the refusal is reported once and that falling back to the
    // default prints nothing.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.what << ": one line";
    EXPECT_EQ(std::memcmp(buf.magic, "QHOT", 4), 0) << c.what;
    EXPECT_EQ(buf.lap_time, 70000) << c.what << ": the default";
  }
  // The default is checked too: broken, there is no record.
  ASSERT_TRUE(testsupport::WriteGhostRecordFile(DefaultFile(3, 0), Desc(3, 0, 70000), GhostBreak::kBadCrc));
  GhostCarStageData buf;
  testing::internal::CaptureStdout();
  LoadGhostCarPlayDataOne(&buf, 3, 1, 1, 0);
  testing::internal::GetCapturedStdout();
  // A record counts as present only if its magic is "QHOT", so this is how a load that found
  // nothing usable is recognised.
  EXPECT_NE(std::memcmp(buf.magic, "QHOT", 4), 0);
}

TEST_F(GhostRecord, DefaultsNeedOnlyTheirCrcAndMissingFilesMeanNoRecord) {
  GhostCarStageData buf;
  LoadGhostCarPlayDataOne(&buf, 5, 1, 1, 1);
  EXPECT_NE(std::memcmp(buf.magic, "QHOT", 4), 0) << "neither file";
  GhostRecordDesc d = Desc(5, 1, 80000);
  // The same version makes a player's file be refused in the test above; for a default it must not
  // matter.
  d.version = 305;
  ASSERT_TRUE(testsupport::WriteGhostRecordFile(DefaultFile(5, 1), d));
  LoadGhostCarPlayDataOne(&buf, 5, 1, 1, 1);
  EXPECT_EQ(buf.lap_time, 80000) << "a default's version is not tested";
  // A temporary file left by a cut save is never read.
  ASSERT_TRUE(testsupport::WriteGhostRecordFile(PlayerFile(5, 1) + ".tmp", Desc(5, 1, 1000)));
  LoadGhostCarPlayDataOne(&buf, 5, 1, 1, 1);
  // The leftover file holds a lap of 1000, so 80000 proves that the load still went to the
  // default.
  EXPECT_EQ(buf.lap_time, 80000);
  // By name: the CRC decides.
  LoadGhostCarPlayDataFname(&buf, DefaultFile(5, 1).c_str());
  EXPECT_EQ(std::memcmp(buf.magic, "QHOT", 4), 0);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(testsupport::WriteGhostRecordFile(work_.path() + "/media/bad.rec", Desc(5, 1, 1), GhostBreak::kBadCrc));
  LoadGhostCarPlayDataFname(&buf, (work_.path() + "/media/bad.rec").c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_NE(std::memcmp(buf.magic, "QHOT", 4), 0);
  EXPECT_EQ(LoadGhostCarData(DefaultFile(5, 1).c_str()), 0);
  EXPECT_EQ(LoadGhostCarData((work_.path() + "/media/none.rec").c_str()), -1);
}

// ---- saving ----------------------------------------------------------------------------------------

TEST_F(GhostRecord, AFailedSaveSaysSoAndKeepsTheOldRecord) {
  // With false as the second argument the chosen step itself fails and the save carries on to its
  // error path: it returns -1, prints its line and removes the temporary file. The old record must
  // stay under the final name for each of the four steps.
  for (int32_t step : {1, 2, 3, 4}) {
    GhostCarStageData old_rec = testsupport::BuildGhostRecord(Desc(2, 0, 65000));
    platform::SetRecordSaveFaultForTest(0, false);
    // The old record has to be stored with no fault armed, or there would be nothing for the
    // failing save to preserve.
    ASSERT_EQ(SaveGhostCarData(2, 0, &old_rec, 0), 0);
    GhostCarStageData new_rec = testsupport::BuildGhostRecord(Desc(2, 0, 61000));
    platform::SetRecordSaveFaultForTest(step, false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SaveGhostCarData(2, 0, &new_rec, 0), -1) << "step " << step;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "****" + PlayerFile(2, 0) + " cannot be written!!!\n") << "step " << step;
    platform::SetRecordSaveFaultForTest(0, false);
    EXPECT_FALSE(Exists(PlayerFile(2, 0) + ".tmp")) << "step " << step;
    GhostCarStageData back;
    LoadGhostCarPlayDataOne(&back, 2, 1, 1, 0);
    EXPECT_EQ(back.lap_time, 65000) << "step " << step;
  }
}

TEST_F(GhostRecord, ACutAfterAnyStepLeavesALoadableRecord) {
  // With true the save stops dead after the chosen step, as in a power cut, so nothing is cleaned
  // up and the return value means nothing.
  for (int32_t step : {1, 2, 3, 4, 5}) {
    GhostCarStageData old_rec = testsupport::BuildGhostRecord(Desc(6, 1, 65000));
    platform::SetRecordSaveFaultForTest(0, false);
    ASSERT_EQ(SaveGhostCarData(6, 1, &old_rec, 0), 0);
    GhostCarStageData new_rec = testsupport::BuildGhostRecord(Desc(6, 1, 61000));
    platform::SetRecordSaveFaultForTest(step, true);
    SaveGhostCarData(6, 1, &new_rec, 0);
    platform::SetRecordSaveFaultForTest(0, false);
    GhostCarStageData back;
    LoadGhostCarPlayDataOne(&back, 6, 1, 1, 1);
    EXPECT_EQ(std::memcmp(back.magic, "QHOT", 4), 0) << "step " << step;
    // Up to step 3 the final name still holds the old record; from step 4 on it holds the new one.
    // Either is acceptable, as each is complete, but a missing or partly written record is not.
    EXPECT_EQ(back.lap_time, step >= 4 ? 61000 : 65000) << "step " << step;
    // The next save replaces whatever the cut left.
    GhostCarStageData next = testsupport::BuildGhostRecord(Desc(6, 1, 59000));
    ASSERT_EQ(SaveGhostCarData(6, 1, &next, 0), 0) << "step " << step;
    EXPECT_FALSE(Exists(PlayerFile(6, 1) + ".tmp"));
    LoadGhostCarPlayDataOne(&back, 6, 1, 1, 1);
    EXPECT_EQ(back.lap_time, 59000);
  }
}

TEST_F(GhostRecord, AnUnwritableDirectoryGivesTheLineAndTheGameGoesOn) {
  // The ranking directory's place taken by a file: nothing can be created below it.
  ASSERT_TRUE(platform::MakeDirs(root_.path() + "/home/disk1"));
  // The unnamed stream is destroyed at the end of the statement, so the file is closed and in
  // place before the save tries to use the name as a directory.
  std::ofstream(root_.path() + "/home/disk1/rankingdata") << "x";
  GhostCarStageData r = testsupport::BuildGhostRecord(Desc(1, 0, 1000));
  testing::internal::CaptureStdout();
  EXPECT_EQ(SaveGhostCarData(1, 0, &r, 0), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match only at the start, so this tests that the output
  // begins with the asterisks.
  EXPECT_EQ(out.rfind("****", 0), 0u) << out;
  EXPECT_NE(out.find("!!!\n"), std::string::npos) << out;
}

TEST_F(GhostRecord, TheLinkAtTheTemporaryNameIsNotFollowed) {
  // The directory must exist before the link can be put in it, as no save has created it yet.
  ASSERT_TRUE(platform::MakeDirs(root_.path() + "/home/disk1/rankingdata"));
  const std::string victim = work_.path() + "/victim";
  std::ofstream(victim) << "keep";
  ASSERT_EQ(symlink(victim.c_str(), (PlayerFile(0, 0) + ".tmp").c_str()), 0);
  GhostCarStageData r = testsupport::BuildGhostRecord(Desc(0, 0, 1000));
  ASSERT_EQ(SaveGhostCarData(0, 0, &r, 0), 0);
  // The target keeps its 4 bytes, so the record was not written through the link; the next check
  // shows that it still reached its final name.
  EXPECT_EQ(ReadAll(victim).size(), 4u);
  EXPECT_EQ(ReadAll(PlayerFile(0, 0)).size(), size_t(r.stream_len) + 64);
}

// ---- recording's limit -----------------------------------------------------------------------------

TEST_F(GhostRecord, AStreamReaching8980IsInvalidatedAndRecordingStops) {
  GhostCarStageData& rec = ghost_car_rec_data[0];
  // The record starts out marked as valid, so the missing magic at the end can only come from the
  // recorder.
  std::memcpy(rec.magic, "QHOT", 4);
  GhostCarGameInfo& g = gcar_game_info;
  g.rec_on = 1;
  GhostCarEncodeReset(&g.enc);
  tagEVWORK_CAR car;
  // Zeroed so that fields the loop does not set, such as the crash and brake state, are the same
  // in every sample.
  std::memset(static_cast<void*>(&car), 0, sizeof car);
  int samples = 0;
  // Each sample after the first takes 11 bytes: x and z anew, a mark for y, the flag byte and yaw.
  // That fills 8980 bytes after about 816 samples, so 2000 turns are more than enough to reach the
  // limit.
  for (int i = 0; i < 2000 && g.rec_on; ++i) {
    car.pos[0] = float(i) + 0.5f;
    car.pos[2] = float(i) * 2.0f + 0.25f;
    car.yaw = int16_t(i * 256);
    // Samples are taken on every eighth frame; holding the counter at 0 makes every call take one.
    g.rec_frame = 0;
    RecordGhostCarSub(&car, &rec, &g);
    if (g.rec_on) ++samples;
  }
  EXPECT_EQ(g.rec_on, 0);
  EXPECT_NE(std::memcmp(rec.magic, "QHOT", 4), 0);
  // The recorder stops before a sample could reach the limit, so the bytes counted stay below it,
  // but by less than 30.
  EXPECT_LT(g.enc.bytes, kGhostStreamMax);
  EXPECT_GT(g.enc.bytes + 30, kGhostStreamMax) << "it stopped only at the limit";
  EXPECT_GT(samples, 400);
}

// ---- results ---------------------------------------------------------------------------------------

TEST_F(GhostRecord, ResultsCompareLapTimes) {
  SetGameVer(0);
  // The results are 0 for a new lap faster than the stored one, 1 for one that is not, and 2 for a
  // level with no new record. With nothing stored, 268435455 is the time to beat, and equality
  // does not beat it.
  struct Case {
    const char* what;
    bool stored;
    int32_t stored_lap, new_lap;
    bool new_record;
    int32_t result;
  };
  const Case cases[] = {
      {"faster", true, 60000, 59999, true, 0},
      {"equal does not replace", true, 60000, 60000, true, 1},
      {"slower", true, 60000, 60001, true, 1},
      {"nothing stored stands for 268435455", false, 0, 268435454, true, 0},
      {"nor does 268435455 beat nothing", false, 0, 268435455, true, 1},
      {"no new record", true, 60000, 1, false, 2},
  };
  for (const Case& c : cases) {
    // Both tables are cleared for each case, or a record from the case before would stand in for
    // one this case leaves out.
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
    if (c.stored) ghost_car_play_data[3][1] = testsupport::BuildGhostRecord(Desc(3, 1, c.stored_lap));
    if (c.new_record) {
      // New records are indexed by level, stored ones by stage and fork. The record at level 2
      // names stage 3, fork 1, and must be compared with the one stored there.
      ghost_car_rec_data[2] = testsupport::BuildGhostRecord(Desc(3, 1, c.new_lap));
    }
    GhostCarResultWork res;
    EXPECT_EQ(CheckGhostCarResult(&res), 4);
    EXPECT_EQ(res.result[2], c.result) << c.what;
    EXPECT_EQ(res.result[0], 2) << c.what;
    // The renewal query gives 1 as soon as a level has result 0; here only level 2 can have it.
    EXPECT_EQ(CheckGhostCarResultRenewal(0), c.result == 0 ? 1 : 0) << c.what;
  }
}

TEST_F(GhostRecord, TheGoalSavesNamedRecordsThatBeatTheStoredOnesAndTheFastestRun) {
  SetGameVer(0);
  // Three outcomes are set up: level 0 has nothing stored against it and is saved, level 1 is
  // slower than the stored 30000 and is not, and level 4 ends the run on stage 12, which also
  // makes it a candidate for the fastest whole run.
  ghost_car_play_data[1][0] = testsupport::BuildGhostRecord(Desc(1, 0, 30000));
  ghost_car_rec_data[0] = testsupport::BuildGhostRecord(Desc(0, 1, 20000));
  ghost_car_rec_data[1] = testsupport::BuildGhostRecord(Desc(1, 0, 31000));
  ghost_car_rec_data[4] = testsupport::BuildGhostRecord(Desc(12, 0, 25000));
  ghost_car_rec_data[4].goal_time = 140000;
  SetGoalTimeForTest(140000, 0);
  SetSectorTimeForTest(4, 0, 120000);
  SaveGhostCarGoalData("ABCD");
  GhostCarStageData back;
  LoadGhostCarPlayDataOne(&back, 0, 1, 1, 1);
  EXPECT_EQ(std::string(back.name, 4), "ABCD");
  EXPECT_FALSE(Exists(PlayerFile(1, 0))) << "slower than the stored one";
  LoadGhostCarPlayDataOne(&back, 12, 1, 1, 0);
  // Stage 12 was driven with fork 0, so that file is the plain stage record, while the whole run
  // is kept apart under fork 1.
  EXPECT_EQ(back.whole_run, 0);
  LoadGhostCarPlayDataOne(&back, 12, 1, 1, 1);
  EXPECT_EQ(back.whole_run, 1) << "the fastest run under fork 1 of the goal stage";
  EXPECT_EQ(back.goal_time, 140000);
  EXPECT_EQ(back.sector_time[0], 120000);
  EXPECT_EQ(back.sector_time[2], 140000) << "its third time the goal time";
  EXPECT_EQ(ghost_car_rec_data[4].whole_run, 0) << "the mark cleared again in memory";
  // A stored whole run that is not slower keeps its place.
  ghost_car_play_data[12][1] = back;
  ghost_car_rec_data[4].goal_time = 140000;
  // A lap time of 1 would win a comparison of laps. With equal goal times nothing may be written,
  // so the whole run is judged by its goal time.
  ghost_car_rec_data[4].lap_time = 1;
  // The file from the save above has to go first, or its presence would say nothing about the next
  // call.
  ASSERT_EQ(unlink(PlayerFile(12, 1).c_str()), 0);
  SaveFastestGhostCar(0);
  EXPECT_FALSE(Exists(PlayerFile(12, 1)));
}

// ---- stored-record queries -------------------------------------------------------------------------

TEST_F(GhostRecord, StoredRecordQueries) {
  GhostRecordDesc d = Desc(2, 1, 1000);
  // Unprintable characters, here 0x01 and 0xE9, are to come out as spaces, so the name keeps its
  // length. A name whose first byte is 0 reads as dashes, unlike a missing record, which reads as
  // empty.
  d.name[0] = 'A';
  d.name[1] = '\x01';
  d.name[2] = char(0xE9);
  d.name[3] = 'Z';
  d.car_kind = 4;
  d.colour = 3;
  ghost_car_play_data[2][1] = testsupport::BuildGhostRecord(d);
  d.name[0] = 0;
  ghost_car_play_data[2][0] = testsupport::BuildGhostRecord(d);
  char name[8];
  GetGhostCarName(2, 1, name, sizeof name);
  EXPECT_STREQ(name, "A  Z");
  GetGhostCarName(2, 0, name, sizeof name);
  EXPECT_STREQ(name, "----");
  GetGhostCarName(3, 0, name, sizeof name);
  EXPECT_STREQ(name, "");
  // Three bytes hold two characters and the terminator.
  char small[3];
  GetGhostCarName(2, 1, small, sizeof small);
  EXPECT_STREQ(small, "A ");
  // Indices outside the table must be answered like a missing record.
  GetGhostCarName(99, -1, name, sizeof name);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(GetGhostCarType(2, 1), 4);
  EXPECT_EQ(GetGhostCarColor(2, 1), 3);
  EXPECT_EQ(GetGhostCarType(2, 2), -1);
  EXPECT_EQ(GetGhostCarColor(14, 0), -1);
  // The sector query is given a level and finds the stage through the record made at that level,
  // so level 3 is pointed at stage 2, where a record is stored.
  ghost_car_rec_data[3].stage = 2;
  EXPECT_EQ(GetGhostCarSectorTime(3, 1, 1), 30000);
  EXPECT_EQ(GetGhostCarSectorTime(3, 4, 1), 0);
  EXPECT_EQ(GetGhostCarSectorTime(0, 1, 1), 0) << "level 0 recorded stage 0: nothing stored";
}

}  // namespace
