/*
 * Copies the sprite engine's frame log into vectors of its own, so a test can query a frame after
 * the engine has moved on. Begin goes before the drawing and Capture after it; Of and Digits
 * search only what the last Capture stored.
 */
#include "testsupport/frame_2d.h"

#include <cmath>

#include "sprite/sprite.h"

namespace testsupport {

void Frame2D::Begin() {
  reset_sprite_buffer();
  draws_.clear();
  texts_.clear();
  overflow_ = false;
}

void Frame2D::Capture() {
  const SprFrameLog& log = sprGetFrameLog();
  draws_.clear();
  texts_.clear();
  for (int32_t i = 0; i < log.draw_count; ++i) {
    const SprLogDraw& d = log.draws[i];
    draws_.push_back({d.animation != 0, d.id, d.frame, d.x, d.y, d.prio, d.color, d.alpha, d.attr});
  }
  for (int32_t i = 0; i < log.text_count; ++i) {
    const SprLogText& t = log.texts[i];
    texts_.push_back({t.text, t.font, t.x, t.y, t.scale_x, t.scale_y, t.color, t.prio});
  }
  overflow_ = log.overflow != 0;
}

std::vector<Drawn2D> Frame2D::Of(uint32_t id) const {
  std::vector<Drawn2D> out;
  for (const Drawn2D& d : draws_)
    if (d.id == id) out.push_back(d);
  return out;
}

std::string Frame2D::Digits(uint32_t id, bool cells, float x, float y, int32_t advance,
                            int32_t count) const {
  std::string s(size_t(count), ' ');
  for (const Drawn2D& d : draws_) {
    // Skips draws of the other kind, and those more than half a pixel off the row.
    if (d.animation == cells || std::fabs(d.y - y) > 0.5f) continue;
    int32_t digit = -1;
    if (!cells && d.id == id) digit = d.frame;
    if (cells && (d.id >> 16) == (id >> 16) && d.id >= id && d.id < id + 10) digit = int32_t(d.id - id);
    if (digit < 0 || digit > 9) continue;
    const float slot = (d.x - x) / float(advance);
    const int32_t i = int32_t(std::lround(slot));
    // With x 501 and advance 16, a draw at 533 is slot 2, while one at 535 gives 2.125 and is
    // dropped. A later draw in the same slot overwrites the earlier digit.
    if (std::fabs(slot - float(i)) > 0.01f || i < 0 || i >= count) continue;
    s[size_t(i)] = char('0' + digit);
  }
  return s;
}

}  // namespace testsupport
