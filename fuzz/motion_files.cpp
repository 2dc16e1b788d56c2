// The bone file and a motion file as the motion player reads them: every skeleton kind the bone
// file holds is bound, the file's first motions are played, switched and blended, and chain targets
// are overridden, a few frames each.
// Input: two pieces (fuzz_support.h): a bone file, a motion file.
#include <cstdint>
#include <cstring>
#include <vector>

#include "chara/chara.h"
#include "chara/rob_motion.h"
#include "fuzz/fuzz_support.h"
#include "render/dx_matrix.h"

namespace {

// The loaders hand over 8-byte aligned blocks.
struct Block {
  explicit Block(const std::vector<uint8_t>& bytes) : words((bytes.size() + 7) / 8 + 1), size(bytes.size()) {
    if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
  std::vector<uint64_t> words;
  size_t size;
};

void Play(RobMotion& m, int frames) {
  for (int i = 0; i < frames; ++i) m.Calc();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (hmmInit(), mxInitMatrix(), true);
  (void)once;
  auto p = fuzz::Pieces(data, size, 2);
  Block bones(p[0]), motions(p[1]);
  mot_data[0] = reinterpret_cast<char*>(motions.data());
  mot_data_size[0] = uint32_t(motions.size);
  const int depth = info_stack.depth;
  for (int kind = 0; kind < kSkeletonKinds; ++kind) {
    if ((kind + 1) * sizeof(ST_BoneData) > bones.size) break;
    RobMotion m;
    if (!m.SetBone(reinterpret_cast<const ST_BoneData*>(bones.data()) + kind, bones.data(), bones.size)) continue;
    Play(m, 2);  // the rest pose
    for (uint32_t n = 0; n < 3; ++n) {
      if (!m.SetMotion(n)) continue;
      m.SetLoop(n == 1 ? kRobLoopForever : 2);
      m.SetSpeed(n == 2 ? 40.0f : 1.0f);
      Play(m, 3);
      const _D3DVECTOR3 target{0.5f, 0.25f, 0.0f};
      for (uint8_t b = 0; b < 8; ++b) {
        m.SetLeaf(b, &target);
        m.SetLeafBellowY(uint8_t(b + 8), 0.0f);
      }
      m.SetMotionConnect((n + 1) % 3, 2.0f, 3.0f);
      Play(m, 5);
    }
  }
  if (info_stack.depth != depth) __builtin_trap();  // every evaluation leaves the stack as it found it
  mot_data[0] = nullptr;
  mot_data_size[0] = 0;
  return 0;
}
