// The queued pictures of a frame as design-screen rectangles (see screen_panels.h).
#include "testsupport/screen_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/build_settings.h"
#include "testsupport/colour_near.h"
#include "testsupport/gl_env.h"

#include "sprite/sprite.h"
#include "sprite/sprset.h"

namespace testsupport {

float OverlapArea(const Rect2D& a, const Rect2D& b) {
  // For rectangles apart from each other the result is inverted, and Area turns that into 0. Spans
  // 0 to 10 and 10 to 20 only touch and share nothing.
  const Rect2D c{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  return c.Area();
}

bool OnScreen(const Rect2D& r) { return r.x0 >= -80.5f && r.x1 <= 720.5f && r.y0 >= -0.5f && r.y1 <= 480.5f; }

namespace {

// Compares texture pointers and takes the first match, passing over sets that are not in state 2
// or lack textures or a head. Without a match the panel keeps its -1 values.
void Identify(const D3DTexture* t, Panel2D* p) {
  for (int32_t s = 0; s < kXstsetCount; ++s) {
    const tagXSTSET* set = GetXstset(s);
    if (set->state != 2 || !set->textures || !set->head) continue;
    for (uint32_t i = 0; i < set->head->nb_tex; ++i)
      if (set->textures[i] == t) {
        p->set = s;
        p->texture = int32_t(i);
        return;
      }
  }
}

}  // namespace

std::vector<Panel2D> QueuedPanels() {
  std::vector<Panel2D> out;
  for (int prio = 0; prio < kSprPriorities; ++prio) {
    const tLsRoot* head = sprite_prio_root[prio];
    if (!head) continue;
    // The root is only the list's anchor, so the walk starts at its successor.
    for (const tLsNode* e = head->next; e; e = e->next) {
      if (e->kind != 1) continue;
      const tagSPRARGS2& r = e->args2;
      Panel2D p;
      p.prio = prio;
      // Inverted bounds, so that the first corner replaces all four.
      float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
      for (int i = 0; i < 4; ++i) {
        const float* v = r.pos[i];
        // Row-vector transform with the translation in row 3. The rectangle is the box around the
        // four moved corners, so a rotated sprite yields more than its own area.
        const float x = v[0] * r.matrix.m[0][0] + v[1] * r.matrix.m[1][0] + v[2] * r.matrix.m[2][0] + r.matrix.m[3][0];
        const float y = v[0] * r.matrix.m[0][1] + v[1] * r.matrix.m[1][1] + v[2] * r.matrix.m[2][1] + r.matrix.m[3][1];
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
      p.rect = {x0, y0, x1, y1};
      Identify(r.texture, &p);
      out.push_back(p);
    }
  }
  return out;
}

namespace {

std::string Describe(const Rect2D& r) {
  char b[96];
  std::snprintf(b, sizeof b, "(%.0f, %.0f)-(%.0f, %.0f)", r.x0, r.y0, r.x1, r.y1);
  return b;
}

// Half a pixel of tolerance absorbs rounding in the transformed corners.
bool SameDraw(const Panel2D& a, const Panel2D& b) {
  return a.set == b.set && a.texture == b.texture && std::abs(a.rect.x0 - b.rect.x0) < 0.5f &&
         std::abs(a.rect.y0 - b.rect.y0) < 0.5f && std::abs(a.rect.x1 - b.rect.x1) < 0.5f &&
         std::abs(a.rect.y1 - b.rect.y1) < 0.5f;
}

}  // namespace

// The screen check covers every panel in `all`, the overlap checks only `labels`. An empty result
// means no faults.
std::vector<std::string> LayoutFaults(const std::vector<Panel2D>& all, const std::vector<Panel2D>& labels,
                                      const std::vector<Keep2D>& keep) {
  std::vector<std::string> faults;
  for (const Panel2D& p : all)
    if (!OnScreen(p.rect)) faults.push_back(p.Name() + " " + Describe(p.rect) + " is not inside the screen");
  for (size_t i = 0; i < labels.size(); ++i) {
    // Starting at i + 1 visits each pair once and never compares a label with itself.
    for (size_t j = i + 1; j < labels.size(); ++j) {
      if (SameDraw(labels[i], labels[j])) continue;
      if (OverlapArea(labels[i].rect, labels[j].rect) > 0.0f)
        faults.push_back(labels[i].Name() + " " + Describe(labels[i].rect) + " and " + labels[j].Name() + " " +
                         Describe(labels[j].rect) + " cover each other");
    }
    for (const Keep2D& k : keep)
      if (OverlapArea(labels[i].rect, k.rect) > 0.0f)
        faults.push_back(labels[i].Name() + " " + Describe(labels[i].rect) + " covers " + k.what + " " +
                         Describe(k.rect));
  }
  return faults;
}

LabelSeen SeenOnScreen(const Rect2D& r, uint32_t rgb) {
  // The sprite layer's design x -80 to 719 and y 0 to 479 over the whole window (row 0 the top).
  auto px = [](float x) { return int((x + 0.5f + 80.0f) * float(kScreenWidth) / 799.0f); };
  auto py = [](float y) { return int((y + 0.5f) * float(kScreenHeight) / 479.0f); };
  // One pixel is trimmed from each side, so edge pixels shared with the surroundings do not count,
  // and the rest is clamped to the window.
  const int x0 = std::max(0, px(r.x0) + 1), x1 = std::min(kScreenWidth, px(r.x1) - 1);
  const int y0 = std::max(0, py(r.y0) + 1), y1 = std::min(kScreenHeight, py(r.y1) - 1);
  LabelSeen seen{0.0, 0};
  // A rectangle with nothing left after trimming, or outside the window, returns zeros before any
  // pixels are read.
  if (x1 <= x0 || y1 <= y0) return seen;
  // Rows are counted from the bottom here, so the lower edge y1 becomes the start row
  // kScreenHeight - y1.
  const std::vector<uint8_t> p = ReadPixels(x0, kScreenHeight - y1, x1 - x0, y1 - y0);
  int match = 0;
  for (size_t i = 0; i + 3 < p.size(); i += 4) {
    match += ColourNear(&p[i], rgb, 24) ? 1 : 0;
    // Counted apart from the colour match, so for a near-white label colour one pixel can add to
    // both.
    seen.letters += p[i] > 200 && p[i + 1] > 200 && p[i + 2] > 200 ? 1 : 0;
  }
  seen.colour_share = double(match) / double(p.size() / 4);
  return seen;
}

}  // namespace testsupport
