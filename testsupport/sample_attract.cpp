// The attract demos' sample pictures and files (see sample_attract.h).
#include "testsupport/sample_attract.h"

#include <cstring>

#include "testsupport/boot_tree.h"

namespace testsupport {

namespace {

constexpr float kLabelW = 128.0f, kLabelH = 32.0f;
constexpr int32_t kCaptionFrames = 31;
constexpr int32_t kCostFrames = 100;

bool LoadingCarSet(int32_t set) { return set >= 62 && set <= 66; }

// A label shown whole for `frames` frames at (x, y), `scale` percent.
AetSceneW LabelScene(int32_t n, float frames, float x, float y, float scale) {
  return LabelPictureScene(uint32_t(n), frames, x, y, scale, true);
}

// Frame f of `frames` shows f's tens and units as digit tiles at place(f); footage d is digit d.
template <typename Place>
AetSceneW FrameNumberScene(int32_t digit_base, int32_t frames, Place place) {
  AetSceneW s;
  for (int d = 0; d < 10; ++d) {
    AetFootageW f;
    f.w = 16, f.h = 16, f.rate = 1;
    f.entries = {{uint32_t(digit_base + d), 0, 0, 16, 16}};
    s.footages.push_back(f);
  }
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = float(frames), root.fps = 60;
  // In percent: a tile of 16 texels shown 48 wide needs 48 / 16 * 100 = 300.
  const float scale = kSampleDigitSize / 16.0f * 100.0f;
  for (int32_t frame = 0; frame < frames; ++frame) {
    float x = 0, y = 0;
    place(frame, &x, &y);
    // Frame 27 gives 2 and 7, frame 5 gives 0 and 5. The tens wrap at 100, so a longer scene would
    // repeat its numbers.
    const int digits[2] = {frame / 10 % 10, frame % 10};
    for (int k = 0; k < 2; ++k) {
      AetLayerW l;
      l.source = digits[k];
      // Each pair of layers lasts from its own frame to the next, so the digits of different
      // frames don't pile up.
      l.start = float(frame);
      l.end = float(frame + 1);
      l.curves[0] = {{0, 0.0f}};
      l.curves[1] = {{0, 0.0f}};
      l.curves[2] = {{0, x + float(k) * kSampleDigitSize}};
      l.curves[3] = {{0, y}};
      l.curves[4] = {{0, scale}};
      l.curves[5] = {{0, scale}};
      root.layers.push_back(l);
    }
  }
  s.comps = {root};
  return s;
}

}  // namespace

int32_t SampleCaptionPart(int32_t frame) {
  // Tested from the last part down, so the first bound reached decides: frame 26 fails 29 and 27
  // and gives 2. A negative frame gives 0, and one past the caption's end stays at 4.
  if (frame >= 29) return 4;
  if (frame >= 27) return 3;
  if (frame >= 25) return 2;
  if (frame >= 10) return 1;
  return 0;
}

void SampleCaptionPlace(int32_t part, float* x, float* y) {
  *x = 40.0f + 120.0f * float(part);
  *y = 300.0f;
}

int SampleAttractAnimations(int32_t set) { return set == 50 ? 21 : 0; }

// Returns false, with `scene` left as it was, for a picture not made here. `digit_base` matters
// only to the frame-number scenes of set 50; the loading labels take `n` as their picture number.
bool SampleAttractScene(int32_t set, int32_t n, int32_t digit_base, AetSceneW* scene) {
  if (LoadingCarSet(set) && (n == 0 || n == 1)) {
    *scene = LabelScene(n, float(kSampleLoadingFrames), 320.0f, 164.0f, 150.0f);
    return true;
  }
  if (set == 50 && n == 12) {
    *scene = FrameNumberScene(digit_base, kCaptionFrames, [](int32_t f, float* x, float* y) {
      SampleCaptionPlace(SampleCaptionPart(f), x, y);
    });
    return true;
  }
  if (set == 50 && n == 1) {
    *scene = FrameNumberScene(digit_base, kCostFrames, [](int32_t, float* x, float* y) {
      *x = kSampleCostX;
      *y = kSampleCostY;
    });
    return true;
  }
  return false;
}

std::vector<uint8_t> AdvDataBytes(const std::vector<AdvSectionDesc>& sections, bool end_marker) {
  std::vector<uint8_t> out;
  auto add = [&out](int16_t kind, int16_t end_len, uint8_t fill) {
    uint8_t rec[68];
    // The fill must come first: the two fields then overwrite the first 4 of the 68 bytes, leaving
    // 64 of data.
    std::memset(rec, fill, sizeof rec);
    std::memcpy(rec, &kind, 2);
    std::memcpy(rec + 2, &end_len, 2);
    out.insert(out.end(), rec, rec + sizeof rec);
  };
  for (size_t i = 0; i < sections.size(); ++i) add(sections[i].kind, sections[i].end_len, uint8_t(i));
  // The marker is a whole record too, kind -1 and length 0 with 0xFF after them: three sections
  // make 204 bytes, 272 with it.
  if (end_marker) add(-1, 0, 0xFF);
  return out;
}

}  // namespace testsupport
