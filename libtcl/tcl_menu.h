// Menus, the menu stack and the switch-event word.
//  1. TCL_EVENT             one word a frame: switches held, edges, repeats, menu changes
//  2. TCL_MENU              up to 32 rows with a cursor on a selectable one
//  3. TCL_CONTINUOUS_MENU   shows up to 16 page menus one after another
//  4. TCL_TEST              the stack of up to 8 menus that turns switches into events
//
// Menus, rows and stacks are plain objects owned by the host or by an enclosing menu; nothing here
// allocates.
#pragma once

#include <cstdint>

#include "libtcl/tcl_draw.h"

typedef uint32_t TCL_EVENT;

// Bits of TCL_EVENT. The host sets the switches (0-5); TCL_TEST adds edges, repeats and menu
// changes; TCL_MENU adds the cursor bit for the row under the cursor only.
enum : uint32_t {
  TCL_EVENT_SWITCH_MASK = 0x0000003Fu,  // switches 0-5 held this frame
  TCL_EVENT_SW_DOWN = 1u << 2,
  TCL_EVENT_SW_UP = 1u << 3,
  TCL_EVENT_SW_SERVICE = 1u << 4,
  TCL_EVENT_SW_TEST = 1u << 5,
  TCL_EVENT_EDGE_SHIFT = 8,             // rising edge of switch b is bit 8 + b
  TCL_EVENT_EDGE_MASK = 0x00003F00u,
  TCL_EVENT_DECIDE = 1u << 13,          // edge of the test switch
  TCL_EVENT_REPEAT_SHIFT = 16,          // repeat pulse of switch b is bit 16 + b
  TCL_EVENT_REPEAT_MASK = 0x003F0000u,
  TCL_EVENT_COEXIT = 1u << 26,          // a menu above this one was removed last tick
  TCL_EVENT_DELETE = 1u << 27,          // this menu is being removed this tick
  TCL_EVENT_ENTER = 1u << 28,           // this menu was pushed last tick
  TCL_EVENT_PREVIOUS = 1u << 29,
  TCL_EVENT_NEXT = 1u << 30,
  TCL_EVENT_CURSOR = 1u << 31,
};

class TCL_ITEM;
class TCL_TEST;

class TCL_MENU {
 public:
  static constexpr int32_t kMaxItem = 32;

  TCL_MENU();
  TCL_MENU(const TCL_MENU&) = delete;
  TCL_MENU& operator=(const TCL_MENU&) = delete;

  virtual ~TCL_MENU();
  virtual void OnTick(TCL_EVENT Event);
  virtual void OnEnter() {}
  virtual void OnExit() {}
  virtual void OnCoExit() {}
  virtual TCL_LOCATOR OnRender(TCL_LOCATOR Locator);
  virtual int32_t SetCursor(int32_t Ix);
  virtual int32_t MoveCursor(int32_t Dir);

  // Index of the new row, or -1 for null or a full menu.
  int32_t AddItem(TCL_ITEM* pItem);
  // Drops the last row; returns the new count.
  int32_t DeleteItem();
  TCL_TEST* GetParentTest() { return m_pTest; }
  int32_t GetCursorAvailableItemCount();

  int32_t GetCursor() const { return m_Cursor; }
  int32_t GetItemCount() const { return m_ItemCount; }

 protected:
  friend class TCL_TEST;

  TCL_TEST* m_pTest;
  int32_t m_Cursor;  // -1: no cursor
  int32_t m_ItemCount;
  TCL_ITEM* m_pItemList[kMaxItem];

 private:
  int32_t IsAvailable(int32_t Ix);
  int32_t Walk(int32_t Start, int32_t Steps);
};

class TCL_CONTINUOUS_MENU : public TCL_MENU {
 public:
  static constexpr int32_t kMaxPage = 16;

  TCL_CONTINUOUS_MENU();
  void OnEnter() override;
  void OnCoExit() override;
  // 1 when added, 0 when the page list is full.
  int32_t AddPageMenu(TCL_MENU* pMenu);

 protected:
  TCL_MENU* m_pPageMenuList[kMaxPage];
  int32_t m_PageMenuCount;
  int32_t m_NowPage;  // the next page to show
};

class TCL_TEST {
 public:
  static constexpr int32_t kMaxMenu = 8;

  TCL_TEST();
  TCL_TEST(const TCL_TEST&) = delete;
  TCL_TEST& operator=(const TCL_TEST&) = delete;

  virtual ~TCL_TEST();
  // One frame: returns the number of menus left (0 once the last menu has been left).
  virtual int32_t OnTick(TCL_EVENT Event);
  virtual TCL_LOCATOR OnRender(TCL_LOCATOR Locator);

  // Stack index of the pushed menu, or -1 for null or a full stack.
  int32_t AddMenu(TCL_MENU* pMenu);
  // Requests removal of the top menu over the next tick.
  void DeleteMenu();
  int32_t DeleteMenuPost();
  // Withdraws the removal of the top menu: called from its OnExit, the menu stays on top (a page
  // whose save failed stays to say so).
  void KeepMenu();

  int32_t GetMenuCount() const { return m_MenuCount; }
  TCL_MENU* GetTopMenu() const { return m_MenuCount > 0 ? m_pMenuList[m_MenuCount - 1] : nullptr; }

 protected:
  uint8_t m_HoldCount[8];
  uint8_t m_HoldStart;
  uint8_t m_HoldRepeat;
  TCL_EVENT m_OldEvent;
  int32_t m_DeleteMenu;  // 0 none, 1 requested, 2 under way
  int32_t m_bEnterMenu;
  int32_t m_bExitMenu;
  int32_t m_MenuCount;
  TCL_MENU* m_pMenuList[kMaxMenu];
  int32_t m_bFirstFrame;
};
