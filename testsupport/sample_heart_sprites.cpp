// The heart quests' sample pictures (see sample_heart_sprites.h).
#include "testsupport/sample_heart_sprites.h"

#include <string>

#include "testsupport/boot_tree.h"
#include "testsupport/glyphs.h"

namespace testsupport {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

bool IsHeartMark(int32_t set, int32_t n) { return set == 43 && n >= 14 && n <= 21; }
bool IsHeartLook(int32_t set, int32_t n) { return set == 43 && n >= 15 && n <= 21; }

uint32_t Log2(int v) {
  uint32_t l = 0;
  while ((1 << l) < v) ++l;
  return l;
}

}  // namespace

bool SampleHeartPicture(int32_t set, int32_t n) {
  if (set == 43) return (n >= 7 && n <= 21) || (n >= 30 && n <= 66) || (n >= 68 && n <= 70);
  if (set == 44) return n >= 129 && n <= 158;
  return false;
}

void SampleHeartSize(int32_t set, int32_t n, int* w, int* h) {
  int sw = 0, sh = 0;
  if (SampleHeartPicture(set, n)) {
    sw = 128, sh = 32;
    if (IsHeartMark(set, n)) sw = sh = 16;
    if (set == 43 && n >= 30 && n <= 32) sh = 128;
    if (set == 43 && n >= 33 && n <= 66) sw = 64;
    if (set == 44 && (n == 136 || n >= 154)) sh = 64;
  }
  if (w) *w = sw;
  if (h) *h = sh;
}

uint32_t SampleHeartColour(int32_t set, int32_t n) {
  // Saturated colours that neither the labels' mid tones nor the effects set's marks are.
  static const uint32_t kMarks[8] = {0xFF8000FFu, 0xFFFF00FFu, 0xFF00FF80u, 0xFF80FF00u,
                                     0xFFFF8080u, 0xFF80FFFFu, 0xFF8080FFu, 0xFFFFFF80u};
  if (IsHeartMark(set, n)) return kMarks[n - 14];
  return BootSetColour(set, n);
}

// The heart mode's result pictures: the stage result panel on the branch road and the heart rank at
// the goal. Ranks run 0 to 7; ranks 0 and 1 share their pictures, so those read "1".
std::string SampleHeartWords(int32_t set, int32_t n) {
  // Rank 1's picture is the last of its run, rank 7's the first.
  auto rank = [](int32_t n, int32_t rank1) { return std::to_string(1 + rank1 - n); };
  if (set == 43) {
    if (n >= 0x07 && n <= 0x0D) return "STAGE RANK " + rank(n, 0x0D);
    if (n >= 0x17 && n <= 0x1D) return "HEART RANK " + rank(n, 0x1D);
    if (n >= 0x44 && n <= 0x46) return "SPECIAL QUEST " + std::to_string(n - 0x43);
  }
  if (set == 44) {
    if (n == 0x88) return "STAGE RANK";
    if (n >= 0x89 && n <= 0x8F) return "STAGE RANK " + rank(n, 0x8F);
    if (n >= 0x93 && n <= 0x96) return "QUEST RANK " + rank(n, 0x96);
    if (n >= 0x90 && n <= 0x92) return "QUEST RANK " + std::to_string(n - 0x90 + 5);
    if (n >= 0x97 && n <= 0x99) return std::to_string(n - 0x96) + (n == 0x97 ? " QUEST" : " QUESTS");
    if (n >= 0x9A && n <= 0x9E) return "STAGE " + std::to_string(n - 0x99) + " RESULT";
  }
  return std::string();
}

SprsetTexture SampleHeartTexture(int32_t set, int32_t n) {
  int w = 0, h = 0;
  SampleHeartSize(set, n, &w, &h);
  if (w == 0) w = h = 16;
  SprsetTexture t = SolidTexture(Log2(w), Log2(h), SampleHeartColour(set, n));
  t.code = 4;
  if (!IsHeartMark(set, n)) {
    const std::string id = std::to_string(set) + ":" + std::to_string(n);
    const int scale = TextWidth(id, 2) <= w - 4 ? 2 : 1;
    DrawText(&t.argb, w, h, (w - TextWidth(id, scale)) / 2, 2, id, scale, kWhite, kBlack);
    // What the picture stands for in small letters below the id, clear of the left and right edges.
    const std::string words = SampleHeartWords(set, n);
    if (!words.empty()) DrawText(&t.argb, w, h, (w - TextWidth(words, 1)) / 2, 20, words, 1, kWhite, kBlack);
  }
  return t;
}

bool SampleHeartScene(int32_t set, int32_t n, AetSceneW* scene) {
  if (!scene || !SampleHeartPicture(set, n)) return false;
  int w = 0, h = 0;
  SampleHeartSize(set, n, &w, &h);
  AetFootageW f;
  f.w = w, f.h = h, f.rate = 1;
  f.entries = {{uint32_t(n), 0, 0, float(w), float(h)}};
  AetCompW root;
  root.w = w, root.h = h, root.start = 0, root.fps = 60;
  // The heart looks play sections up to frame 105; the rest last a second.
  root.end = IsHeartLook(set, n) ? 106.0f : 60.0f;
  *scene = OneLayerScene(f, root, FootageLayer());
  return true;
}

}  // namespace testsupport
