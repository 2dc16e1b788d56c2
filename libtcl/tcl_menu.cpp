// Menus, the continuous menu and the menu stack.
//  1. TCL_MENU: rows, tick, render, cursor walk
//  2. TCL_CONTINUOUS_MENU
//  3. TCL_TEST: switch edges, auto-repeat and the enter/delete/exit handshake
#include "libtcl/tcl_menu.h"

#include <cstdio>

#include "libtcl/tcl_item.h"

// ---------------------------------------------------------------------------------------------
// 1. TCL_MENU

TCL_MENU::TCL_MENU() : m_pTest(nullptr), m_Cursor(-1), m_ItemCount(0), m_pItemList{} {}

TCL_MENU::~TCL_MENU() {}

int32_t TCL_MENU::AddItem(TCL_ITEM* pItem) {
  if (pItem == nullptr || m_ItemCount >= kMaxItem) return -1;
  m_pItemList[m_ItemCount] = pItem;
  pItem->m_pMenu = this;
  return m_ItemCount++;
}

int32_t TCL_MENU::DeleteItem() {
  if (m_ItemCount <= 0) return 0;
  --m_ItemCount;
  m_pItemList[m_ItemCount] = nullptr;
  if (m_Cursor >= m_ItemCount) m_Cursor = -1;
  return m_ItemCount;
}

int32_t TCL_MENU::IsAvailable(int32_t Ix) {
  if (Ix < 0 || Ix >= m_ItemCount || m_pItemList[Ix] == nullptr) return 0;
  return m_pItemList[Ix]->IsCursorAvailable() ? 1 : 0;
}

int32_t TCL_MENU::GetCursorAvailableItemCount() {
  int32_t n = 0;
  for (int32_t i = 0; i < m_ItemCount; ++i) n += IsAvailable(i);
  return n;
}

// Goes forward from Start, wrapping past the last row, until Steps selectable rows were passed.
int32_t TCL_MENU::Walk(int32_t Start, int32_t Steps) {
  int32_t ix = Start;
  while (Steps > 0) {
    ix = (ix + 1) % m_ItemCount;
    if (IsAvailable(ix)) --Steps;
  }
  return ix;
}

int32_t TCL_MENU::SetCursor(int32_t Ix) {
  const int32_t n = GetCursorAvailableItemCount();
  if (n == 0) return m_Cursor;
  const int32_t k = ((Ix % n) + n) % n;
  m_Cursor = Walk(0, k + (IsAvailable(0) ? 0 : 1));
  return m_Cursor;
}

int32_t TCL_MENU::MoveCursor(int32_t Dir) {
  const int32_t n = GetCursorAvailableItemCount();
  if (n == 0 || Dir == 0) return m_Cursor;
  // Without a cursor on a row, a move lands on the first (forward) or last (back) selectable row.
  if (m_Cursor < 0 || m_Cursor >= m_ItemCount) return SetCursor(Dir > 0 ? Dir - 1 : Dir);
  const int32_t k = ((Dir % n) + n) % n;
  m_Cursor = Walk(m_Cursor, k + (IsAvailable(m_Cursor) ? 0 : 1));
  return m_Cursor;
}

void TCL_MENU::OnTick(TCL_EVENT Event) {
  const int32_t cursor = m_Cursor;
  if (Event & TCL_EVENT_COEXIT) OnCoExit();
  if (Event & TCL_EVENT_DELETE) OnExit();
  if (Event & TCL_EVENT_ENTER) OnEnter();
  // Rows may add or drop rows while ticking: the count is read again for every row.
  for (int32_t i = 0; i < m_ItemCount; ++i) {
    TCL_ITEM* item = m_pItemList[i];
    if (item == nullptr) continue;
    item->OnTick(i == cursor ? (Event | TCL_EVENT_CURSOR) : (Event & ~TCL_EVENT_CURSOR));
  }
}

TCL_LOCATOR TCL_MENU::OnRender(TCL_LOCATOR Locator) {
  TCL_LOCATOR loc(Locator);
  for (int32_t i = 0; i < m_ItemCount; ++i) {
    if (m_pItemList[i] != nullptr) loc = m_pItemList[i]->OnRender(loc);
  }
  return loc;
}

// ---------------------------------------------------------------------------------------------
// 2. TCL_CONTINUOUS_MENU

TCL_CONTINUOUS_MENU::TCL_CONTINUOUS_MENU() : m_pPageMenuList{}, m_PageMenuCount(0), m_NowPage(0) {
  std::printf("TCL_CONTINUOUS_MENU - GetInfo()\n");
}

int32_t TCL_CONTINUOUS_MENU::AddPageMenu(TCL_MENU* pMenu) {
  if (m_PageMenuCount >= kMaxPage) return 0;
  m_pPageMenuList[m_PageMenuCount++] = pMenu;
  return 1;
}

void TCL_CONTINUOUS_MENU::OnEnter() {
  std::printf("TCL_CONTINUOUS_MENU::OnEnter\n");
  m_NowPage = 1;
  TCL_TEST* test = GetParentTest();
  if (test == nullptr) return;
  // Nothing to show: leave at once rather than sit on a screen without rows.
  if (m_PageMenuCount == 0) {
    test->DeleteMenu();
    return;
  }
  test->AddMenu(m_pPageMenuList[0]);
}

void TCL_CONTINUOUS_MENU::OnCoExit() {
  std::printf("TCL_CONTINUOUS_MENU::OnCoExit\n");
  TCL_TEST* test = GetParentTest();
  if (test == nullptr) return;
  if (m_NowPage < m_PageMenuCount) {
    test->AddMenu(m_pPageMenuList[m_NowPage]);
    ++m_NowPage;
  } else {
    test->DeleteMenu();
  }
}

// ---------------------------------------------------------------------------------------------
// 3. TCL_TEST

TCL_TEST::TCL_TEST()
    : m_HoldCount{}, m_HoldStart(60), m_HoldRepeat(6), m_OldEvent(0), m_DeleteMenu(0),
      m_bEnterMenu(0), m_bExitMenu(0), m_MenuCount(0), m_pMenuList{}, m_bFirstFrame(1) {}

TCL_TEST::~TCL_TEST() {}

int32_t TCL_TEST::AddMenu(TCL_MENU* pMenu) {
  if (pMenu == nullptr || m_MenuCount >= kMaxMenu) return -1;
  m_pMenuList[m_MenuCount] = pMenu;
  pMenu->m_pTest = this;
  m_bEnterMenu = 1;
  return m_MenuCount++;
}

void TCL_TEST::DeleteMenu() { m_DeleteMenu = 1; }

void TCL_TEST::KeepMenu() { m_DeleteMenu = 0; }

int32_t TCL_TEST::DeleteMenuPost() {
  m_bExitMenu = 1;
  m_DeleteMenu = 0;
  if (m_MenuCount > 0) {
    --m_MenuCount;
    m_pMenuList[m_MenuCount] = nullptr;
  }
  return m_MenuCount;
}

int32_t TCL_TEST::OnTick(TCL_EVENT Event) {
  TCL_EVENT word = Event & TCL_EVENT_SWITCH_MASK;
  const TCL_EVENT old = m_OldEvent & TCL_EVENT_SWITCH_MASK;

  // A switch already held when the test mode opens (its own TEST press) must not decide anything.
  if (m_bFirstFrame) {
    m_bFirstFrame = 0;
  } else {
    word |= (word & ~old) << TCL_EVENT_EDGE_SHIFT;
  }

  for (uint32_t b = 0; b < 8; ++b) {
    uint8_t& count = m_HoldCount[b];
    if (word & (1u << b)) {
      // Past 255 the count re-enters the repeat range at the same phase, so the rhythm holds.
      if (count == 255) {
        const uint32_t repeat = m_HoldRepeat ? m_HoldRepeat : 1;
        count = static_cast<uint8_t>((255u - m_HoldStart) % repeat + m_HoldStart + 1u);
      } else {
        ++count;
      }
    } else {
      count = 0;
    }
    const uint32_t repeat = m_HoldRepeat ? m_HoldRepeat : 1;
    const bool edge = (word & (1u << (TCL_EVENT_EDGE_SHIFT + b))) != 0;
    if (edge || (count >= m_HoldStart && (count - m_HoldStart) % repeat == 0)) {
      word |= 1u << (TCL_EVENT_REPEAT_SHIFT + b);
    }
  }

  if (word & ((TCL_EVENT_SW_DOWN | TCL_EVENT_SW_SERVICE) << TCL_EVENT_EDGE_SHIFT)) {
    word |= TCL_EVENT_NEXT;
  }
  if (word & (TCL_EVENT_SW_UP << TCL_EVENT_EDGE_SHIFT)) word |= TCL_EVENT_PREVIOUS;

  if (m_bExitMenu) {
    m_bExitMenu = 0;
    word |= TCL_EVENT_COEXIT;
  }
  if (m_bEnterMenu) {
    m_bEnterMenu = 0;
    word |= TCL_EVENT_ENTER;
  }
  if (m_DeleteMenu == 1) {
    m_DeleteMenu = 2;
    word |= TCL_EVENT_DELETE;
  }

  if (m_MenuCount > 0) m_pMenuList[m_MenuCount - 1]->OnTick(word);
  // Also settled with an empty stack, so a stale request cannot pop the next pushed menu unseen.
  if (m_DeleteMenu == 2) DeleteMenuPost();

  m_OldEvent = word;
  return m_MenuCount;
}

TCL_LOCATOR TCL_TEST::OnRender(TCL_LOCATOR Locator) {
  if (m_MenuCount <= 0) return Locator;
  return m_pMenuList[m_MenuCount - 1]->OnRender(Locator);
}
