// Morph sequences from "media/morph_var.dat": phases, keys, the streams they pick and the weights
// they write into vertex-program constant 107.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "platform/gl/nvgl.h"  // the weights set here go through the program layer, as the game's do
#include "platform/kit/adxf.h"
#include "render/morph.h"
#include "testsupport/boot_tree.h"
#include "testsupport/gl_env.h"
#include "testsupport/temp_dir.h"

namespace {

using Record = testsupport::MorphRecord;
using testsupport::MorphFile;

void Weights(float out[4]) {
  glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, kMorphWeightRegister, out);
}

class Morph : public ::testing::Test {
 protected:
  void SetUp() override {
    kitfs::SetRootDir(dir_.path());
    hmmInit();
    main_free_ = hmmMaxFreeSize(HMM_MAIN);
    InitTweening();
    current_tweening_index = 0;
  }
  void TearDown() override {
    FreeMorphData();
    EXPECT_EQ(hmmMaxFreeSize(HMM_MAIN), main_free_);
    kitfs::SetRootDir(".");
  }
  void SetWeights(float a, float b) {
    glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, kMorphWeightRegister, a, b, 9, 9);
  }
  testsupport::TempDir dir_;
  uint32_t main_free_ = 0;
};

TEST_F(Morph, ARecordFillsItsEntriesWithShiftedPhasesAndPicksStreamsAndWeights) {
  RACER_REQUIRE_GL();
  dir_.Write("media/morph_var.dat",
             MorphFile({{10, 2, {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f}}, {20, 1, {3.25f}}}));
  EXPECT_EQ(LoadMorphData(), 1);
  EXPECT_EQ(morph_data[10].phase, 0u);
  EXPECT_EQ(morph_data[11].phase, 3u);
  EXPECT_EQ(morph_data[10].key_count, 6u);
  EXPECT_EQ(morph_data[11].keys, morph_data[10].keys);
  EXPECT_EQ(morph_data[12].key_count, 0u);
  EXPECT_EQ(morph_data[9].key_count, 0u);

  for (int i = 0; i < 4; ++i) SetTweeningTable();
  ASSERT_EQ(app_time, 4u);
  struct Case {
    uint32_t entry;
    int streams, first, second;
    float w0, w1;
  };
  const Case cases[] = {
      {10, 4, 2, 3, 1.0f, 0.0f},   // key 2.0
      {11, 4, 0, 1, 0.5f, 0.5f},   // key 0.5
      {20, 4, 3, 0, 0.75f, 0.25f},  // key 3.25: the last stream pairs with the first
      {12, 4, 0, 1, 1.0f, 0.0f},   // no keys: stream 0 alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    SetWeights(-1, -1);
    SetTweeningFactor(c.entry);
    int a = -1, b = -1;
    GetTweeningStreamIndex(c.streams, &a, &b);
    EXPECT_EQ(a, c.first);
    EXPECT_EQ(b, c.second);
    float w[4];
    Weights(w);
    EXPECT_FLOAT_EQ(w[0], c.w0);
    EXPECT_FLOAT_EQ(w[1], c.w1);
    EXPECT_FLOAT_EQ(w[2], 0.0f);
    EXPECT_FLOAT_EQ(w[3], 0.0f);
  }
  // The clock wraps the keys: at 10 entry 10 reads key (0 + 10) mod 6 = 4 again.
  for (int i = 0; i < 6; ++i) SetTweeningTable();
  SetTweeningFactor(10);
  EXPECT_EQ(current_tweening_index, 2);
  InitTweening();
  EXPECT_EQ(app_time, 0u);
}

TEST_F(Morph, EntriesPastTheTableChangeNothing) {
  RACER_REQUIRE_GL();
  dir_.Write("media/morph_var.dat", MorphFile({{1022, 4, {1.5f, 2.5f}}}));
  LoadMorphData();
  EXPECT_EQ(morph_data[1023].key_count, 2u);  // the entries past 1023 are dropped
  current_tweening_index = 5;
  SetWeights(0.3f, 0.7f);
  SetTweeningFactor(1024);
  SetTweeningFactor(0xFFFFFFFF);
  EXPECT_EQ(current_tweening_index, 5);
  float w[4];
  Weights(w);
  EXPECT_FLOAT_EQ(w[0], 0.3f);
  EXPECT_FLOAT_EQ(w[1], 0.7f);
}

TEST(MorphStreams, StreamIndexWrapsIntoTheFormatsStreams) {
  struct Case {
    int32_t index, streams, first, second;
  };
  const Case cases[] = {{5, 3, 2, 0}, {0, 2, 0, 1}, {1, 2, 1, 0}, {3, 4, 3, 0},
                        {-1, 4, 3, 0}, {7, 1, 0, 0}, {2, 0, 0, 0}};
  for (const Case& c : cases) {
    current_tweening_index = c.index;
    int a = -9, b = -9;
    GetTweeningStreamIndex(c.streams, &a, &b);
    EXPECT_EQ(a, c.first) << c.index << "/" << c.streams;
    EXPECT_EQ(b, c.second) << c.index << "/" << c.streams;
  }
}

TEST_F(Morph, MissingOrShortFilesLeaveEmptyOrPartialTables) {
  RACER_REQUIRE_GL();
  EXPECT_EQ(LoadMorphData(), 1);  // no file
  for (const MORPH_DATA& m : morph_data) EXPECT_EQ(m.key_count, 0u);
  SetTweeningFactor(10);
  float w[4];
  Weights(w);
  EXPECT_FLOAT_EQ(w[0], 1.0f);
  EXPECT_EQ(current_tweening_index, 0);

  // Two records claimed, the second cut short: the first stays, nothing reads past the end.
  std::vector<uint8_t> f = MorphFile({{3, 1, {1.0f}}, {4, 1, {1.0f, 2.0f, 3.0f}}});
  f.resize(f.size() - 4);
  dir_.Write("media/morph_var.dat", f);
  EXPECT_EQ(LoadMorphData(), 1);
  EXPECT_EQ(morph_data[3].key_count, 1u);
  EXPECT_EQ(morph_data[4].key_count, 0u);
  // More records claimed than the file holds.
  dir_.Write("media/morph_var.dat", MorphFile({{6, 2, {0.5f}}}, 1000));
  EXPECT_EQ(LoadMorphData(), 1);
  EXPECT_EQ(morph_data[6].key_count, 1u);
  EXPECT_EQ(morph_data[7].phase, 0u);  // K / R = 0
  EXPECT_EQ(morph_data[3].key_count, 0u);  // the table was cleared first
  // A key no integer holds picks stream 0 with full weight.
  dir_.Write("media/morph_var.dat", MorphFile({{8, 1, {1e30f}}}));
  LoadMorphData();
  SetTweeningFactor(8);
  EXPECT_EQ(current_tweening_index, 0);
}

}  // namespace
