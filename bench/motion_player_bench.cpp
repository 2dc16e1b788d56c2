// Skeletal evaluation: one evaluation of a 64-bone skeleton with two two-bone chains, every
// ordinary bone animated on all nine channels and both chain targets moving, plain and during a
// blend. Reported per character evaluation; three characters should take well under 0.5 ms a frame
// in a release build.
#include <benchmark/benchmark.h>

#include <vector>

#include "chara/zr4m.h"
#include "core/memory.h"
#include "render/dx_matrix.h"
#include "testsupport/chara_writer.h"

namespace {

constexpr int kBones = 64;
constexpr int kFrames = 600;
constexpr int kArms[2] = {1, 5};  // chain bones; upper, lower and end follow each

bool InArm(int b) { return (b >= 1 && b <= 4) || (b >= 5 && b <= 8); }

std::vector<uint8_t> Skeleton() {
  using namespace testsupport;
  BoneSetSpec s;
  s.bones.resize(kBones);
  s.bones[0].children = {1, 5, 9};
  for (int arm : kArms) {
    s.bones[size_t(arm)].kind = 2;
    s.bones[size_t(arm)].ik_type = 2;
    for (int k = 1; k <= 3; ++k) {
      BoneSpec& b = s.bones[size_t(arm + k)];
      b.kind = k == 3 ? 5 : 3;
      b.trans[0] = k == 1 ? 0.0f : 0.3f;
      s.bones[size_t(arm + k - 1)].children = {uint16_t(arm + k)};
    }
  }
  for (int i = 10; i < kBones; ++i) {
    s.bones[size_t(9 + (i - 10) / 4)].children.push_back(uint16_t(i));
    s.bones[size_t(i)].trans[0] = 0.1f;
  }
  return BoneFile({s});
}

std::vector<uint8_t> Motion(float phase) {
  using namespace testsupport;
  std::vector<BoneChannels> bones;
  for (int b = 0; b < kBones; ++b) {
    const bool end = b == 4 || b == 8;
    if (InArm(b) && !end) continue;
    std::vector<CurveSpec> curves;
    for (int c = 0; c < (end ? 3 : 9); ++c) {
      std::vector<KeySpec> keys;
      for (int f = 0, k = 0; f <= kFrames; f += 15, ++k) {
        float v = 0.01f * float((b * 9 + c + k) % 50) + phase;
        if (c >= 6) v += 1.0f;  // scales about 1
        keys.push_back({uint16_t(f), 1 + (k + c) % 3, v, 0.5f * v, -0.25f * v});
      }
      curves.push_back(Curve(keys));
    }
    bones.push_back({uint16_t(b), uint16_t(end ? 0x038 : 0x1FF), curves});
  }
  MotionSpec m;
  m.flags = 2;
  m.frame_num = kFrames;
  m.channels = bones;
  return MotionFile({m});
}

void Evaluate(benchmark::State& state, bool blend) {
  hmmInit();
  mxInitMatrix();
  std::vector<uint8_t> bones = Skeleton(), from = Motion(0.0f), to = Motion(0.2f);
  ST_ZR4MWORK work{};
  ZR4M_InitMotionWorkExOfs(&work, 0, reinterpret_cast<const ST_BoneData*>(bones.data()), bones.data(), bones.size());
  auto bind = [&](std::vector<uint8_t>& m) {
    ZR4M_InitMotionData(&work, reinterpret_cast<const ST_MotionData*>(m.data()), reinterpret_cast<char*>(m.data()),
                        m.size());
  };
  bind(from);
  ZR4M_MotionCalc(&work, 100);
  ZR4M_MotionCalcSave(&work, 100);
  bind(to);
  int64_t evaluations = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      if (blend)
        ZR4M_MotionCalcConnect(&work, float(f), 0.5f);
      else
        ZR4M_MotionCalc(&work, float(f));
    }
    evaluations += kFrames;
    state.PauseTiming();
    bind(to);  // cursors back to the start, as a new pass of a looping motion
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(work.chain[63].matrix);
  state.counters["s_per_character"] =
      benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  ZR4M_FreeMotionWork(&work);
}

void BM_SkeletonPlain(benchmark::State& state) { Evaluate(state, false); }
void BM_SkeletonBlend(benchmark::State& state) { Evaluate(state, true); }
BENCHMARK(BM_SkeletonPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkeletonBlend)->Unit(benchmark::kMillisecond);

}  // namespace
