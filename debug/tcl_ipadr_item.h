// A test-menu row that shows a dotted IPv4 address and edits it digit by digit: TEST starts
// editing on CANCEL, up and down step the digit under the edit cursor, left and right (or
// service) move the cursor over the twelve digits, SET and CANCEL; TEST on SET stores the address
// and marks the row changed, TEST on CANCEL drops the edits. The row takes two screen rows: the
// caption, then the address line with the blinking edit mark under it.
#pragma once

#include <cstdint>

#include "libtcl/tcl_item.h"

class TCL_IPADR_ITEM : public TCL_CURSOR_ITEM {
 public:
  static constexpr int32_t kEditSet = 12;
  static constexpr int32_t kEditCancel = 13;

  // pDhcp: non-zero disables the row (it shows dashes); pDhcpStatus is kept for the page only;
  // pIpAdr: the word edited (network byte order, first number in the lowest byte), may be null.
  TCL_IPADR_ITEM(const char* strCaption, uint8_t* pDhcp, int32_t* pDhcpStatus, uint32_t* pIpAdr);

  void OnTick(TCL_EVENT Event) override;
  TCL_LOCATOR OnRender(TCL_LOCATOR Locator) override;
  const char* GetCaption() override;
  int32_t GetDisabled() override;
  void OnDecide() override;
  virtual void OnCursorUD(int32_t Dir);
  virtual void OnCursorLR(int32_t Dir);

  // One decimal digit (0 hundreds, 1 tens, 2 units) of a number 0 to 255 stepped up or down; the
  // other digits never change and the result never leaves 0 to 255.
  uint8_t IncrementIpAdr(uint8_t Value, int32_t Digit);
  uint8_t DecrementIpAdr(uint8_t Value, int32_t Digit);

  int32_t IsEditing() const { return m_bEdit; }
  int32_t GetEditCursor() const { return m_EditCursor; }
  const char* GetAddressLine() const { return m_strAddress; }
  const char* GetMarkLine() const { return m_strMark; }

 protected:
  void LoadAddress();

  int32_t m_bEdit;
  int32_t m_EditCursor;  // 0-11 the digits, hundreds first; 12 SET; 13 CANCEL
  uint8_t* m_pDhcp;
  int32_t* m_pDhcpStatus;
  uint32_t* m_pIpAdr;
  uint8_t m_IpAdr[4];  // element 0 is the first number of the dotted form
  char m_strAddress[kCaptionSize];
  char m_strMark[kCaptionSize];
};
