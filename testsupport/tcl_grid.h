// A test host for the test-menu library: draws captions into a character grid so that tests can
// read what a menu shows, cell by cell, with the colour and option of every line drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libtcl/tcl_draw.h"

namespace testsupport {

class TclGrid : public TCL_DRAW {
 public:
  struct Line {
    TCL_LOCATOR at;        // start cell after alignment
    std::string text;      // screen text (blink rule applied)
    uint32_t color;
    TCL_TEXT_ALIGN align;
    uint32_t option;
  };

  // A grid of cols x rows cells (the drawing object's character screen). Rows up to `rows`
  // itself are kept, since bottom-aligned guide lines are placed on row `rows`.
  explicit TclGrid(int32_t cols = 53, int32_t rows = 24);

  using TCL_DRAW::DrawText;
  void DrawText(TCL_LOCATOR Locator, const char* strString, uint32_t Color,
                TCL_TEXT_ALIGN CaptionAlign, uint32_t TextOption) override;

  void SetVertical(int32_t bVertical) { m_bVertical = bVertical; }
  // Empties the grid and the list of lines (call once a frame before rendering).
  void Clear();
  // Row `row` with trailing blanks removed; "" outside the grid.
  std::string Row(int32_t row) const;
  // Every non-empty row as "row: text", joined by newlines (handy in failure messages).
  std::string Screen() const;
  // True when no cell holds a character.
  bool Empty() const;
  const std::vector<Line>& Lines() const { return lines_; }
  // The first line drawn whose text contains `needle`, or null.
  const Line* Find(const std::string& needle) const;
  // Characters that fell outside the grid.
  int Clipped() const { return clipped_; }

 private:
  int32_t cols_;
  int32_t rows_;
  std::vector<std::string> cells_;
  std::vector<Line> lines_;
  int clipped_ = 0;
};

}  // namespace testsupport
