// What one frame asked the sprite engine to draw, as plain records a test compares: the clip
// cells and one-off animation draws (id, frame, place, priority, colour, alpha, attribute) and the
// texts given to the font printer (string, font, place, scale, colour, priority), read through
// the engine's frame log (sprite/sprite.h, section 5). Nothing needs to be loaded: a draw of a set
// that is not loaded is recorded as asked.
//
// Example:
//   Frame2D out;
//   out.Begin();                 // empties the engine's queue and log
//   DispScore(car);              // or a task's Disp, or a whole frame of a harness
//   out.Capture();
//   for (const Drawn2D& d : out.Of(SpraniId(44, 193))) ...
//   EXPECT_EQ(out.Digits(SpraniId(44, 193), false, 501, 53, 16, 7), "0001230");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

constexpr uint32_t SpraniId(uint32_t set, uint32_t anim) { return (set << 16) | anim; }

struct Drawn2D {
  bool animation;  // true an animation (id = set << 16 | animation), false a clip cell
  uint32_t id;
  int32_t frame;
  float x, y;      // place, or the matrix translation of an animation
  int32_t prio;
  uint32_t color;
  float alpha;
  uint32_t attr;
};

struct Text2D {
  std::string text;
  int32_t font;
  float x, y;
  float scale_x, scale_y;
  uint32_t color;
  int32_t prio;
};

class Frame2D {
 public:
  // Empties the sprite engine's queue and its frame log.
  void Begin();
  // Copies what was asked for since Begin (or since the engine last emptied its queue).
  void Capture();

  const std::vector<Drawn2D>& draws() const { return draws_; }
  const std::vector<Text2D>& texts() const { return texts_; }
  bool overflow() const { return overflow_; }
  // Draws of one animation or cell id.
  std::vector<Drawn2D> Of(uint32_t id) const;
  // The digits a number set printed from (x, y) on, left to right, one per `advance` pixels:
  // each draw of the set's animation (or cells) on row y read as its frame (cell index - first
  // cell); a place without a draw reads as a blank.
  std::string Digits(uint32_t anim_or_first_cell, bool cells, float x, float y, int32_t advance,
                     int32_t count) const;

 private:
  std::vector<Drawn2D> draws_;
  std::vector<Text2D> texts_;
  bool overflow_ = false;
};

}  // namespace testsupport
