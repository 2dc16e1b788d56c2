// The pictures a frame queued for the sprite layer, as rectangles on the 640 x 480 design screen:
// each queued animation sprite (sprite/sprite.h, the matrix requests) with the sprite set and
// texture it shows, found by its texture among the loaded sets' textures. A layout test reads them
// after the screen's Disp and before the frame is drawn (the draw empties the queue), and checks
// that every labelled picture lies inside the screen and that no two of them, nor a picture and
// a text, cover each other.
//
// Example:
//   Password_Disp();
//   for (const Panel2D& p : QueuedPanels()) if (p.set == 53) ... p.x0, p.y0, p.x1, p.y1
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Rect2D {
  float x0, y0, x1, y1;  // design screen, right and bottom exclusive
  float Area() const { return x1 > x0 && y1 > y0 ? (x1 - x0) * (y1 - y0) : 0.0f; }
};
// The area two rectangles share.
float OverlapArea(const Rect2D& a, const Rect2D& b);
// Whether `r` lies inside the part of the design screen the sprite layer shows on every screen
// size: x -80 to 720 (the wide screens' sides), y 0 to 480.
bool OnScreen(const Rect2D& r);

struct Panel2D {
  int32_t set = -1, texture = -1;  // -1: a texture of no loaded set
  int32_t prio = 0;                // the sprite priority list it was queued in
  Rect2D rect{};
  std::string Name() const { return std::to_string(set) + ":" + std::to_string(texture); }
};

// The queued matrix requests of every priority, in drawing order.
std::vector<Panel2D> QueuedPanels();

// A rectangle of the screen that a picture must leave uncovered (a name, a code character, a
// digit of a value), and what it is.
struct Keep2D {
  std::string what;
  Rect2D rect;
};
// What is wrong with a screen's layout, one line each: a picture outside the screen, two labels
// that cover each other (a label drawn again at the same place, a route map's highlights, is one
// label), a label over a rectangle of `keep`. `labels` are the labelled pictures among `all`.
std::vector<std::string> LayoutFaults(const std::vector<Panel2D>& all, const std::vector<Panel2D>& labels,
                                      const std::vector<Keep2D>& keep);

// After the frame was drawn: the share of the pixels of the picture's rectangle that show the
// label's colour (0xRRGGBB, within the A4R4G4B4 textures' steps), and the pixels that show its
// white letters. A label under another picture, or a screen of one colour, shows far less.
struct LabelSeen {
  double colour_share;
  int letters;
};
LabelSeen SeenOnScreen(const Rect2D& r, uint32_t rgb);

}  // namespace testsupport
