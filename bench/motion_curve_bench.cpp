// Motion curves: every curve of a 64-bone skeleton with all nine channels animated, evaluated
// frame by frame over a ten-second motion, as a character's motion player reads them. Reported per
// curve and frame; a character's curves should cost well under 0.1 ms a frame in a release build.
#include <benchmark/benchmark.h>

#include <vector>

#include "chara/zr4m.h"
#include "core/memory.h"
#include "testsupport/chara_writer.h"

namespace {

constexpr int kBones = 64;
constexpr int kFrames = 600;

std::vector<uint8_t> BusyMotion() {
  using namespace testsupport;
  // Keys every 15 frames mixing the three key types, different on every curve.
  std::vector<BoneChannels> bones;
  for (int b = 0; b < kBones; ++b) {
    std::vector<CurveSpec> curves;
    for (int c = 0; c < 9; ++c) {
      std::vector<KeySpec> keys;
      for (int f = 0, k = 0; f <= kFrames; f += 15, ++k) {
        const float v = 0.01f * float((b * 9 + c + k) % 50);
        keys.push_back({uint16_t(f), 1 + (k + c) % 3, v, 0.5f * v, -0.25f * v});
      }
      curves.push_back(Curve(keys));
    }
    bones.push_back({uint16_t(b), 0x1FF, curves});
  }
  MotionSpec m;
  m.flags = 2;
  m.frame_num = kFrames;
  m.channels = bones;
  return MotionFile({m});
}

void BM_EveryCurveFrameByFrame(benchmark::State& state) {
  hmmInit();
  std::vector<uint8_t> bones = testsupport::BoneFile({testsupport::TreeBoneSet(0, kBones)});
  std::vector<uint8_t> motion = BusyMotion();
  ST_ZR4MWORK work{};
  ZR4M_InitMotionWorkExOfs(&work, 0, reinterpret_cast<const ST_BoneData*>(bones.data()), bones.data(), bones.size());
  float sink = 0;
  for (auto _ : state) {
    ZR4M_InitMotionData(&work, reinterpret_cast<const ST_MotionData*>(motion.data()),
                        reinterpret_cast<char*>(motion.data()), motion.size());
    for (int f = 0; f < kFrames; ++f) {
      const float t = float(f) * kZr4mSecondsPerFrame;
      for (int b = 0; b < kBones; ++b) {
        float out[3];
        for (int c = 0; c < 9; c += 3) {
          ZR4M_GetValue(&work.chain[b].fcv[c], out, t);
          sink += out[0] + out[1] + out[2];
        }
      }
    }
  }
  benchmark::DoNotOptimize(sink);
  // Seconds (shown with their SI prefix) per curve and frame, and per character and frame.
  state.counters["s_per_curve_frame"] = benchmark::Counter(
      double(state.iterations()) * kFrames * kBones * 9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["s_per_character_frame"] = benchmark::Counter(
      double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  ZR4M_FreeMotionWork(&work);
}
BENCHMARK(BM_EveryCurveFrameByFrame)->Unit(benchmark::kMillisecond);

}  // namespace
