// The game test menu on the demo framework's screen, checked cell by cell against the
// character-grid host of the test-menu library: a cell holds lit pixels exactly where the menu
// writes a character.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libtcl/tcl.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/tcl_grid.h"

namespace e2e {

// The menu as the grid host shows it after the switch words `words` (one a frame), from the
// test mode's start.
inline void DrawGameTestMenu(testsupport::TclGrid& grid, const std::vector<uint32_t>& words) {
  TCL_TEST test;
  TCL_GAME_TEST_MENU menu;
  test.AddMenu(&menu);
  for (uint32_t word : words) {
    test.OnTick(word);
    grid.Clear();
    test.OnRender(TCL_LOCATOR(11, 2));
  }
}

// Compares every cell of the 71 x 24 text screen (9 x 20 pixels a cell) with the grid; returns
// the number of selectable rows the grid holds.
inline int ExpectMenuCells(const testsupport::PpmImage& pic, const testsupport::TclGrid& grid) {
  int selectable = 0;
  for (int row = 0; row < 24; ++row) {
    const std::string text = grid.Row(row);
    // Selectable rows: the arrow's two columns, then the caption.
    const size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos && (text.compare(first, 2, "->") == 0 || first == 13)) ++selectable;
    for (int col = 0; col < 71; ++col) {
      const bool want = col < static_cast<int>(text.size()) && text[col] != ' ';
      // A character stands on the row's baseline: up to 12 pixels above it and 3 below.
      const int lit = testsupport::CountPixels(pic, col * 9, row * 20 - 12, col * 9 + 9, row * 20 + 4,
                                               testsupport::White);
      EXPECT_EQ(lit > 0, want) << "cell " << col << "," << row << "\n" << grid.Screen();
    }
  }
  return selectable;
}

}  // namespace e2e
