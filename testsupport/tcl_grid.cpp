// Character-grid host of the test-menu library for tests.
#include "testsupport/tcl_grid.h"

#include <cstring>

namespace testsupport {

// One row more than asked is kept: 24 gives rows 0 to 24, while the library is still told 24.
// Clear sizes the grid from cols_ and rows_, so it must run after they are set.
TclGrid::TclGrid(int32_t cols, int32_t rows) : cols_(cols), rows_(rows + 1) {
  m_CharaScreenX = cols;
  m_CharaScreenY = rows;
  m_ScreenX = 640;
  m_ScreenY = 480;
  Clear();
}

void TclGrid::Clear() {
  cells_.assign(static_cast<size_t>(rows_), std::string(static_cast<size_t>(cols_), ' '));
  lines_.clear();
  clipped_ = 0;
}

void TclGrid::DrawText(TCL_LOCATOR Locator, const char* strString, uint32_t Color,
                       TCL_TEXT_ALIGN CaptionAlign, uint32_t TextOption) {
  const char* src = strString ? strString : "";
  // The buffer has room for the source text and its end mark, so GetTextString must not lengthen
  // the text.
  std::vector<char> buf(std::strlen(src) + 1);
  GetTextString(buf.data(), src);
  // Aligned by the converted text, since that is what gets drawn.
  const TCL_LOCATOR at = GetTextLocator(Locator, buf.data(), CaptionAlign);
  // Recorded before clipping, so Find sees the full text even when part or all of it falls outside
  // the grid.
  lines_.push_back(Line{at, std::string(buf.data()), Color, CaptionAlign, TextOption});
  for (size_t i = 0; buf[i] != '\0'; ++i) {
    // In 64 bits, so a start near the int32 limit plus the index cannot overflow.
    const int64_t x = static_cast<int64_t>(at.m_PosX) + static_cast<int64_t>(i);
    if (at.m_PosY < 0 || at.m_PosY >= rows_ || x < 0 || x >= cols_) {
      ++clipped_;
      continue;
    }
    // Later text overwrites earlier text, blanks included.
    cells_[static_cast<size_t>(at.m_PosY)][static_cast<size_t>(x)] = buf[i];
  }
}

std::string TclGrid::Row(int32_t row) const {
  if (row < 0 || row >= rows_) return "";
  std::string r = cells_[static_cast<size_t>(row)];
  // For a blank row the search gives npos, and adding 1 wraps it to 0, so the whole row is erased.
  r.erase(r.find_last_not_of(' ') + 1);
  return r;
}

std::string TclGrid::Screen() const {
  std::string out;
  for (int32_t r = 0; r < rows_; ++r) {
    const std::string line = Row(r);
    if (line.empty()) continue;
    out += std::to_string(r) + ": " + line + "\n";
  }
  return out;
}

bool TclGrid::Empty() const {
  for (int32_t r = 0; r < rows_; ++r) {
    if (!Row(r).empty()) return false;
  }
  return true;
}

// The pointer leads into lines_, so the next DrawText or Clear may leave it dangling.
const TclGrid::Line* TclGrid::Find(const std::string& needle) const {
  for (const Line& l : lines_) {
    if (l.text.find(needle) != std::string::npos) return &l;
  }
  return nullptr;
}

}  // namespace testsupport
