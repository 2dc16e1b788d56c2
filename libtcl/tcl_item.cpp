// Menu rows (see tcl_item.h for the list of row kinds).
//  1. diagnostic switch and helpers
//  2. TCL_ITEM
//  3. title, guide and string rows
//  4. cursor, link and toggle rows
//
// Rendering goes through TCL_DRAW::m_this, which any drawing object's destruction clears: every
// use is guarded so that a row without a drawing object keeps its layout and draws nothing.
#include "libtcl/tcl_item.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

// ---------------------------------------------------------------------------------------------
// 1. diagnostic switch and helpers

namespace {

// Implements the rows a menu is made of. A menu passes each row the tick event, with the cursor
// bit set only for the row under the cursor, and then renders the rows in turn, each one returning
// the position where the next begins. Derived rows mostly change the text by overriding
// GetCaption, which the base OnRender draws, or react to a decision through OnDecide. Rows reach
// the menu stack through their parent menu, so a row must be added to a menu before its actions
// have any effect.
int32_t g_bItemDiagnostic = 1;

// Bounded copy that always terminates; a null source gives `fallback`.
void CopyText(char* dst, size_t size, const char* src, size_t maxChars, const char* fallback) {
  if (src == nullptr) src = fallback;
  size_t n = std::strlen(src);
  if (n > maxChars) n = maxChars;
  // Keeps one byte for the terminator. A size of 0 would wrap around here, so the buffer must hold
  // at least one byte.
  if (n > size - 1) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// "%s%s" of two texts, cut to what the 64-byte line holds (composed lines are cut by design).
void ComposeLine(char* dst, size_t size, const char* a, const char* b) {
  size_t n = 0;
  for (const char* s : {a, b}) {
    // The first text is placed in full before the second gets any room. In a 64-byte line, the
    // two-character arrow leaves 61 characters for the label.
    for (; *s != '\0' && n + 1 < size; ++s) dst[n++] = *s;
  }
  dst[n] = '\0';
}

}  // namespace

void tclItemSetDiagnostic(int32_t bOn) { g_bItemDiagnostic = bOn ? 1 : 0; }
int32_t tclItemGetDiagnostic() { return g_bItemDiagnostic; }

// Passes the line of the calling method, so the printed message tells which row operation ran
// without a menu.
#define TCL_CHECK_MENU() CheckMenu(__LINE__)

// ---------------------------------------------------------------------------------------------
// 2. TCL_ITEM

TCL_ITEM::TCL_ITEM(const char* strCaption) : TCL_ITEM(strCaption, 0) {}

TCL_ITEM::TCL_ITEM(const char* strCaption, uint32_t CaptionOption)
    : m_pMenu(nullptr), m_strCaption{}, m_CaptionAlign(TCL_TEXT_ALIGN_LEFT), m_bVisible(1),
      m_bDisabled(0), m_CaptionOption(CaptionOption) {
  SetCaption(strCaption);
}

TCL_ITEM::~TCL_ITEM() {}

// Callers that go on to use m_pMenu must stop when this returns 0. Switching the diagnostic off
// silences the message but does not change the result.
int32_t TCL_ITEM::CheckMenu(int32_t Line) {
  if (m_pMenu != nullptr) return 1;
  if (g_bItemDiagnostic) std::printf("%s: TCL_ITEM::m_pMenu(at %d)\n", "tcl_item.cpp", Line);
  return 0;
}

void TCL_ITEM::SetCaption(const char* strCaption) {
  CopyText(m_strCaption, sizeof m_strCaption, strCaption, kCaptionSize - 1, "(null)");
}

const char* TCL_ITEM::GetCaption() { return m_strCaption; }
TCL_TEXT_ALIGN TCL_ITEM::GetCaptionAlign() { return m_CaptionAlign; }
uint32_t TCL_ITEM::GetCaptionOption() { return m_CaptionOption; }
int32_t TCL_ITEM::GetVisible() { return m_bVisible; }
int32_t TCL_ITEM::GetDisabled() { return m_bDisabled; }
// Plain rows refuse the cursor, so the menu's cursor walk passes over them.
int32_t TCL_ITEM::IsCursorAvailable() { return 0; }

void TCL_ITEM::OnTick(TCL_EVENT Event) { TCL_CHECK_MENU(); }

// Takes the text as a parameter so that a title can draw its sub-title with the same colour,
// alignment and option.
void TCL_ITEM::DrawCaptionLine(TCL_LOCATOR Locator, const char* strText) {
  TCL_DRAW* draw = TCL_DRAW::m_this;
  if (draw == nullptr) return;
  const uint32_t color = GetDisabled() ? TCL_COLOR_GREY : TCL_COLOR_WHITE;
  draw->DrawText(Locator, strText, color, GetCaptionAlign(), GetCaptionOption());
}

TCL_LOCATOR TCL_ITEM::OnRender(TCL_LOCATOR Locator) {
  TCL_CHECK_MENU();
  TCL_LOCATOR result(Locator);
  // A hidden row returns the position unchanged, so the rows below close the gap.
  if (!GetVisible()) return result;
  DrawCaptionLine(result, GetCaption());
  // Moves down even when there was no drawing object, which keeps the layout the same.
  result.Move(0, 1);
  return result;
}

// ---------------------------------------------------------------------------------------------
// 3. title, guide and string rows

TCL_TITLE_ITEM::TCL_TITLE_ITEM(const char* strTitle) : TCL_TITLE_ITEM(strTitle, 0u) {}

TCL_TITLE_ITEM::TCL_TITLE_ITEM(const char* strTitle, uint32_t CaptionOption)
    : TCL_ITEM(strTitle, CaptionOption), m_strSubTitle{} {
  SetCaptionAlign(TCL_TEXT_ALIGN_SCREEN_CENTER);
}

// The 0u matters: a plain 0 would fit both the option and the sub-title overload and be ambiguous.
TCL_TITLE_ITEM::TCL_TITLE_ITEM(const char* strTitle, const char* strSubTitle)
    : TCL_TITLE_ITEM(strTitle, 0u) {
  SetSubTitle(strSubTitle);
}

const char* TCL_TITLE_ITEM::GetSubTitle() { return m_strSubTitle; }

void TCL_TITLE_ITEM::SetSubTitle(const char* strSubTitle) {
  // A null sub-title becomes empty text, which OnRender takes as no sub-title line.
  CopyText(m_strSubTitle, sizeof m_strSubTitle, strSubTitle, kCaptionSize - 2, "");
}

// A visible title takes two lines, its text and a blank one, or three with a sub-title. A hidden
// title takes none, not even the blank.
TCL_LOCATOR TCL_TITLE_ITEM::OnRender(TCL_LOCATOR Locator) {
  if (!GetVisible()) return Locator;
  TCL_LOCATOR result = TCL_ITEM::OnRender(Locator);
  if (m_strSubTitle[0] != '\0') {
    DrawCaptionLine(result, GetSubTitle());
    result.Move(0, 1);
  }
  result.Move(0, 1);
  return result;
}

TCL_GUIDE_ITEM::TCL_GUIDE_ITEM(const char* strMessage, int32_t bExitOnDecide)
    : TCL_GUIDE_ITEM(strMessage, bExitOnDecide, 0u, 0) {}

TCL_GUIDE_ITEM::TCL_GUIDE_ITEM(const char* strMessage, int32_t bExitOnDecide,
                               uint32_t CaptionOption, int32_t bAlignBottom)
    : TCL_ITEM(strMessage, CaptionOption), m_bExitOnDecide(bExitOnDecide),
      m_bAlignBottom(bAlignBottom) {
  SetCaptionAlign(TCL_TEXT_ALIGN_SCREEN_CENTER);
}

int32_t TCL_GUIDE_ITEM::GetExitOnDecide() { return m_bExitOnDecide; }
void TCL_GUIDE_ITEM::SetExitOnDecide(int32_t bExitOnDecide) { m_bExitOnDecide = bExitOnDecide; }

// The guide never takes the cursor: it answers TEST anywhere on its page, which is how pages
// without selectable rows are left.
void TCL_GUIDE_ITEM::OnTick(TCL_EVENT Event) {
  if (!TCL_CHECK_MENU()) return;
  if (!m_bExitOnDecide || !(Event & TCL_EVENT_DECIDE)) return;
  TCL_TEST* test = m_pMenu->GetParentTest();
  // This only files a request. The next tick delivers DELETE to the page and then pops it, and the
  // tick after that sends COEXIT to the menu underneath.
  if (test != nullptr) test->DeleteMenu();
}

TCL_LOCATOR TCL_GUIDE_ITEM::OnRender(TCL_LOCATOR Locator) {
  TCL_LOCATOR loc(Locator);
  if (!m_bAlignBottom) {
    loc.Move(0, 1);
  } else if (TCL_DRAW::m_this != nullptr) {
    TCL_DRAW* draw = TCL_DRAW::m_this;
    // On a vertical screen the two character counts change places. The start column is half the
    // width less half the text: 80 columns and 30 characters give 40 - 15 = 25.
    const int32_t h = draw->IsVertical() ? draw->GetCharaScreenX() : draw->GetCharaScreenY();
    const int32_t w = draw->IsVertical() ? draw->GetCharaScreenY() : draw->GetCharaScreenX();
    const int32_t n = static_cast<int32_t>(std::strlen(GetCaption()));
    loc.Locate(w / 2 - n / 2, h);
  }
  return TCL_ITEM::OnRender(loc);
}

TCL_STRING_ITEM::TCL_STRING_ITEM(const char* strCaption, const char* strValue)
    : TCL_ITEM(strCaption), m_strValue(strValue), m_strCaption{} {}

// Composes the line again on each call, so a value the owner has rewritten shows at the next
// render. The value text must therefore stay valid as long as the row is drawn.
const char* TCL_STRING_ITEM::GetCaption() {
  ComposeLine(m_strCaption, sizeof m_strCaption, TCL_ITEM::m_strCaption,
              m_strValue ? m_strValue : "(null)");
  return m_strCaption;
}

// ---------------------------------------------------------------------------------------------
// 4. cursor, link and toggle rows

TCL_CURSOR_ITEM::TCL_CURSOR_ITEM(const char* strCaption)
    : TCL_ITEM(strCaption), m_bCursor(0), m_strCaption{}, m_bChanged(0) {}

const char* TCL_CURSOR_ITEM::GetCaption() {
  // Two blanks stand in for the arrow so that the text never shifts when the cursor moves.
  ComposeLine(m_strCaption, sizeof m_strCaption, m_bCursor ? "->" : "  ", TCL_ITEM::m_strCaption);
  return m_strCaption;
}

// Hidden and disabled rows are left out of the menu's count of selectable rows as well as its
// walk.
int32_t TCL_CURSOR_ITEM::IsCursorAvailable() {
  return (GetVisible() != 0 && GetDisabled() == 0) ? 1 : 0;
}

void TCL_CURSOR_ITEM::OnTick(TCL_EVENT Event) {
  if (!TCL_CHECK_MENU()) return;
  // The arrow follows the event of the latest tick, so it moves one tick after the menu's cursor
  // does.
  m_bCursor = (Event & TCL_EVENT_CURSOR) ? 1 : 0;
  if (!m_bCursor) return;
  // One action at most per tick: a decision wins over previous, and previous over next.
  if (Event & TCL_EVENT_DECIDE) {
    OnDecide();
  } else if (Event & TCL_EVENT_PREVIOUS) {
    OnPrevious();
  } else if (Event & TCL_EVENT_NEXT) {
    OnNext();
  }
}

void TCL_CURSOR_ITEM::OnPrevious() {
  if (TCL_CHECK_MENU()) m_pMenu->MoveCursor(-1);
}

// The menu fixed its cursor row before ticking the rows, so the row moved to does not see this
// same press and move on again.
void TCL_CURSOR_ITEM::OnNext() {
  if (TCL_CHECK_MENU()) m_pMenu->MoveCursor(1);
}

// IncrementValue raises this flag and nothing in these rows lowers it, so whoever acts on it has
// to call SetChanged(0).
int32_t TCL_CURSOR_ITEM::GetChanged() { return m_bChanged; }
void TCL_CURSOR_ITEM::SetChanged(int32_t bChanged) { m_bChanged = bChanged; }

TCL_LINK_ITEM::TCL_LINK_ITEM(const char* strCaption, TCL_MENU* pNextMenu)
    : TCL_CURSOR_ITEM(strCaption), m_pNextMenu(pNextMenu) {}

void TCL_LINK_ITEM::OnDecide() {
  if (!TCL_CHECK_MENU()) return;
  TCL_TEST* test = m_pMenu->GetParentTest();
  if (test == nullptr) return;
  if (m_pNextMenu != nullptr) {
    // The new page is on top of the stack at once but gets its ENTER event on the next tick.
    test->AddMenu(m_pNextMenu);
  } else {
    test->DeleteMenu();
  }
}

namespace {

int32_t CountNames(const char* const* strValueList) {
  int32_t n = 0;
  if (strValueList != nullptr) {
    while (strValueList[n] != nullptr) ++n;
  }
  return n;
}

}  // namespace

TCL_TOGGLE_ITEM::TCL_TOGGLE_ITEM(const char* strCaption, uint8_t* pValue,
                                 const char* const* strValueList)
    : TCL_CURSOR_ITEM(strCaption), m_pValue(pValue), m_strValueList(strValueList),
      m_ValueNum(CountNames(strValueList)), m_strCaption{} {}

uint8_t TCL_TOGGLE_ITEM::GetValue() { return m_pValue ? *m_pValue : 0; }

// Values are kept within the list (the last name at most), since the byte is saved as a setting.
void TCL_TOGGLE_ITEM::SetValue(uint32_t Value) {
  if (m_pValue == nullptr) return;
  // With three names the last index is 2, so a value of 7 is stored as 2; an empty list stores 0.
  // Unlike IncrementValue, this does not raise the changed flag.
  const uint32_t last = m_ValueNum > 0 ? static_cast<uint32_t>(m_ValueNum - 1) : 0u;
  if (Value > last) Value = last;
  *m_pValue = static_cast<uint8_t>(Value);
}

void TCL_TOGGLE_ITEM::IncrementValue() {
  if (m_pValue == nullptr) return;
  // Computed as an int so that 255 becomes 256 and is compared before narrowing. With three names
  // the byte goes 0, 1, 2, 0, and a stored 9 also returns to 0.
  const int32_t next = *m_pValue + 1;
  *m_pValue = static_cast<uint8_t>(next >= m_ValueNum ? 0 : next);
  SetChanged(1);
}

void TCL_TOGGLE_ITEM::OnDecide() { IncrementValue(); }

const char* TCL_TOGGLE_ITEM::GetCaption() {
  const char* cursorLine = TCL_CURSOR_ITEM::GetCaption();
  const char* name = "(null)";
  if (m_strValueList != nullptr) {
    if (m_ValueNum <= 0) {
      name = "";
    } else {
      int32_t ix = GetValue();
      // A byte beyond the list shows the last name and is itself left alone: with three names, 9
      // is shown as name 2.
      if (ix >= m_ValueNum) ix = m_ValueNum - 1;
      name = m_strValueList[ix];
    }
  }
  ComposeLine(m_strCaption, sizeof m_strCaption, cursorLine, name);
  return m_strCaption;
}

void TCL_TOGGLE_ITEM::SetValueList(const char* const* strValueList) {
  // An index into the old list may mean nothing in the new one, so the byte returns to the first
  // name, without raising the changed flag.
  if (m_pValue != nullptr) *m_pValue = 0;
  m_strValueList = strValueList;
  m_ValueNum = CountNames(strValueList);
  m_strCaption[0] = '\0';
}
