// The clipping measure the sound tests give their verdicts by: where the loudest sample and the
// full-scale runs are, and how many there are, on waves whose samples the test sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testsupport/wav_reader.h"

namespace {

// A stereo wave of `frames` quiet frames (left 0.25, right -0.25).
testsupport::WavData Quiet(size_t frames) {
  testsupport::WavData w;
  w.rate = 48000;
  w.channels = 2;
  for (size_t f = 0; f < frames; ++f) {
    w.samples.push_back(0.25f);
    w.samples.push_back(-0.25f);
  }
  return w;
}

void Set(testsupport::WavData* w, size_t frame, int channel, float v) { w->samples[frame * 2 + channel] = v; }

TEST(MeasureClipping, NamesThePeakAndWhereEachFullScaleRunStarts) {
  testsupport::WavData w = Quiet(10000);
  // Three runs: two frames long on the left at 500, one sample on the right at 120, three negative
  // full-scale samples on the left at 9000; the loudest sample below full scale is at 7000.
  Set(&w, 500, 0, 1.0f);
  Set(&w, 501, 0, 32767.0f / 32768.0f);
  Set(&w, 120, 1, -1.0f);
  for (size_t f = 9000; f < 9003; ++f) Set(&w, f, 0, -1.0f);
  const testsupport::ClipMeasure m = testsupport::MeasureClipping(w);
  EXPECT_EQ(m.full_scale, 6u);
  EXPECT_EQ(m.runs, 3u);
  EXPECT_EQ(m.run_starts, (std::vector<size_t>{120, 500, 9000}));
  EXPECT_FLOAT_EQ(m.peak, 1.0f);
  EXPECT_EQ(m.peak_frame, 500u);  // the first sample at the peak, left channel first

  testsupport::WavData below = Quiet(10000);
  Set(&below, 7000, 1, -0.891f);
  Set(&below, 7001, 0, 32766.0f / 32768.0f);
  const testsupport::ClipMeasure b = testsupport::MeasureClipping(below);
  EXPECT_EQ(b.full_scale, 0u);
  EXPECT_EQ(b.runs, 0u);
  EXPECT_TRUE(b.run_starts.empty());
  EXPECT_FLOAT_EQ(b.peak, 32766.0f / 32768.0f);
  EXPECT_EQ(b.peak_frame, 7001u);
}

TEST(MeasureClipping, KeepsOnlyTheEarliestRunStartsButCountsThemAll) {
  testsupport::WavData w = Quiet(1000);
  // Twenty one-sample runs on the right (frames 0, 50, ... 950) and one on the left (frame 25):
  // the starts kept are the earliest of either channel, though the left is measured first.
  for (size_t f = 0; f < 1000; f += 50) Set(&w, f, 1, 1.0f);
  Set(&w, 25, 0, -1.0f);
  const testsupport::ClipMeasure m = testsupport::MeasureClipping(w);
  EXPECT_EQ(m.runs, 21u);
  EXPECT_EQ(m.full_scale, 21u);
  EXPECT_EQ(m.run_starts, (std::vector<size_t>{0, 25, 50, 100, 150, 200, 250, 300}));
  ASSERT_EQ(m.run_starts.size(), testsupport::ClipMeasure::kMaxRunStarts);
}

}  // namespace
