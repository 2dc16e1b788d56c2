// Menu rows.
//  1. TCL_ITEM          base row: caption, alignment, visible/disabled, one row of text
//  2. TCL_TITLE_ITEM    screen-centred title with an optional sub-title
//  3. TCL_GUIDE_ITEM    guide line, optionally leaving the page on TEST, optionally at the bottom
//  4. TCL_STRING_ITEM   caption followed by a value text the owner rewrites
//  5. TCL_CURSOR_ITEM   a row the cursor can stand on (arrow, decide/previous/next)
//  6. TCL_LINK_ITEM     opens a sub-menu, or leaves the menu
//  7. TCL_TOGGLE_ITEM   steps a byte through a null-terminated list of names
//
// A row belongs to at most one menu, which sets m_pMenu in TCL_MENU::AddItem. Derived rows keep a
// composed line m_strCaption of their own beside the base label (the base one is TCL_ITEM's).
#pragma once

#include <cstdint>

#include "libtcl/tcl_draw.h"
#include "libtcl/tcl_menu.h"

// The missing-menu diagnostic belongs to the service programs' builds; the game switches it off.
void tclItemSetDiagnostic(int32_t bOn);
int32_t tclItemGetDiagnostic();

class TCL_ITEM {
 public:
  static constexpr int32_t kCaptionSize = 64;

  explicit TCL_ITEM(const char* strCaption);
  TCL_ITEM(const char* strCaption, uint32_t CaptionOption);
  TCL_ITEM(const TCL_ITEM&) = delete;
  TCL_ITEM& operator=(const TCL_ITEM&) = delete;

  virtual ~TCL_ITEM();
  virtual void OnTick(TCL_EVENT Event);
  virtual TCL_LOCATOR OnRender(TCL_LOCATOR Locator);
  virtual const char* GetCaption();
  virtual TCL_TEXT_ALIGN GetCaptionAlign();
  virtual uint32_t GetCaptionOption();
  virtual int32_t GetVisible();
  virtual int32_t GetDisabled();
  virtual int32_t IsCursorAvailable();

  TCL_MENU* GetParentMenu() { return m_pMenu; }
  void SetCaption(const char* strCaption);
  void SetCaptionAlign(TCL_TEXT_ALIGN CaptionAlign) { m_CaptionAlign = CaptionAlign; }
  void SetCaptionOption(uint32_t CaptionOption) { m_CaptionOption = CaptionOption; }
  void SetVisible(int32_t bVisible) { m_bVisible = bVisible; }
  void SetDisabled(int32_t bDisabled) { m_bDisabled = bDisabled; }

 protected:
  friend class TCL_MENU;

  // Prints the missing-menu line (when switched on) and returns 0 when the row has no menu.
  int32_t CheckMenu(int32_t Line);
  // One caption line at Locator in the row's colour, when a drawing object is current.
  void DrawCaptionLine(TCL_LOCATOR Locator, const char* strText);

  TCL_MENU* m_pMenu;
  char m_strCaption[kCaptionSize];
  TCL_TEXT_ALIGN m_CaptionAlign;
  int32_t m_bVisible;
  int32_t m_bDisabled;
  uint32_t m_CaptionOption;
};

class TCL_TITLE_ITEM : public TCL_ITEM {
 public:
  explicit TCL_TITLE_ITEM(const char* strTitle);
  TCL_TITLE_ITEM(const char* strTitle, uint32_t CaptionOption);
  TCL_TITLE_ITEM(const char* strTitle, const char* strSubTitle);

  TCL_LOCATOR OnRender(TCL_LOCATOR Locator) override;
  virtual const char* GetSubTitle();
  void SetSubTitle(const char* strSubTitle);

 protected:
  char m_strSubTitle[kCaptionSize];
};

class TCL_GUIDE_ITEM : public TCL_ITEM {
 public:
  TCL_GUIDE_ITEM(const char* strMessage, int32_t bExitOnDecide);
  TCL_GUIDE_ITEM(const char* strMessage, int32_t bExitOnDecide, uint32_t CaptionOption,
                 int32_t bAlignBottom);

  void OnTick(TCL_EVENT Event) override;
  TCL_LOCATOR OnRender(TCL_LOCATOR Locator) override;
  virtual int32_t GetExitOnDecide();
  virtual void SetExitOnDecide(int32_t bExitOnDecide);

 protected:
  int32_t m_bExitOnDecide;
  int32_t m_bAlignBottom;
};

class TCL_STRING_ITEM : public TCL_ITEM {
 public:
  TCL_STRING_ITEM(const char* strCaption, const char* strValue);
  const char* GetCaption() override;

 protected:
  const char* m_strValue;  // not owned; the owner may rewrite it at any time
  char m_strCaption[kCaptionSize];
};

class TCL_CURSOR_ITEM : public TCL_ITEM {
 public:
  explicit TCL_CURSOR_ITEM(const char* strCaption);

  void OnTick(TCL_EVENT Event) override;
  const char* GetCaption() override;
  int32_t IsCursorAvailable() override;
  virtual void OnDecide() {}
  virtual void OnPrevious();
  virtual void OnNext();
  virtual int32_t GetChanged();
  virtual void SetChanged(int32_t bChanged);

 protected:
  int32_t m_bCursor;
  char m_strCaption[kCaptionSize];
  int32_t m_bChanged;
};

class TCL_LINK_ITEM : public TCL_CURSOR_ITEM {
 public:
  // A null pNextMenu makes the row leave its menu.
  TCL_LINK_ITEM(const char* strCaption, TCL_MENU* pNextMenu);
  void OnDecide() override;

 protected:
  TCL_MENU* m_pNextMenu;
};

class TCL_TOGGLE_ITEM : public TCL_CURSOR_ITEM {
 public:
  TCL_TOGGLE_ITEM(const char* strCaption, uint8_t* pValue, const char* const* strValueList);

  void OnDecide() override;
  const char* GetCaption() override;
  virtual uint8_t GetValue();
  virtual void SetValue(uint32_t Value);
  virtual void IncrementValue();
  void SetValueList(const char* const* strValueList);

 protected:
  uint8_t* m_pValue;                   // not owned
  const char* const* m_strValueList;   // not owned
  int32_t m_ValueNum;
  char m_strCaption[kCaptionSize];
};
