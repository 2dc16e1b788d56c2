// The IPv4 address row.
//  1. construction and state
//  2. switches
//  3. digit arithmetic
//  4. the two lines and drawing
#include "debug/tcl_ipadr_item.h"

#include <cstdio>
#include <cstring>

// ---- 1. construction and state -----------------------------------------------------------------

TCL_IPADR_ITEM::TCL_IPADR_ITEM(const char* strCaption, uint8_t* pDhcp, int32_t* pDhcpStatus, uint32_t* pIpAdr)
    : TCL_CURSOR_ITEM(strCaption), m_bEdit(0), m_EditCursor(kEditCancel), m_pDhcp(pDhcp),
      m_pDhcpStatus(pDhcpStatus), m_pIpAdr(pIpAdr), m_IpAdr{}, m_strAddress{}, m_strMark{} {
  LoadAddress();
}

void TCL_IPADR_ITEM::LoadAddress() {
  const uint32_t word = m_pIpAdr ? *m_pIpAdr : 0;
  for (int i = 0; i < 4; ++i) m_IpAdr[i] = static_cast<uint8_t>(word >> (8 * i));
}

int32_t TCL_IPADR_ITEM::GetDisabled() {
  if (m_pDhcp && *m_pDhcp) return 1;
  return TCL_ITEM::GetDisabled();
}

// ---- 2. switches -------------------------------------------------------------------------------

void TCL_IPADR_ITEM::OnTick(TCL_EVENT Event) {
  if (!m_bEdit && m_pIpAdr) LoadAddress();  // outside changes show at once
  m_bCursor = (Event & TCL_EVENT_CURSOR) ? 1 : 0;
  if (!m_bCursor) return;
  if (Event & TCL_EVENT_DECIDE) OnDecide();
  if (m_bEdit) {
    // Switch edges: 3 up, 2 down, 1 left, 0 right; service steps right on its edge and repeats.
    if (Event & (1u << 11)) {
      OnCursorUD(1);
    } else if (Event & (1u << 10)) {
      OnCursorUD(-1);
    } else if (Event & (1u << 9)) {
      OnCursorLR(-1);
    } else if (Event & ((1u << 8) | (1u << 20))) {
      OnCursorLR(1);
    }
  } else if (Event & TCL_EVENT_PREVIOUS) {
    OnPrevious();
  } else if (Event & TCL_EVENT_NEXT) {
    OnNext();
  }
}

void TCL_IPADR_ITEM::OnDecide() {
  if (!m_pIpAdr) return;
  if (!m_bEdit) {
    m_bEdit = 1;
    LoadAddress();
    m_EditCursor = kEditCancel;
  } else if (m_EditCursor == kEditSet) {
    *m_pIpAdr = static_cast<uint32_t>(m_IpAdr[0]) | static_cast<uint32_t>(m_IpAdr[1]) << 8 |
                static_cast<uint32_t>(m_IpAdr[2]) << 16 | static_cast<uint32_t>(m_IpAdr[3]) << 24;
    m_bEdit = 0;
    SetChanged(1);
  } else if (m_EditCursor == kEditCancel) {
    m_bEdit = 0;
    LoadAddress();
  } else {
    OnCursorUD(1);
  }
}

void TCL_IPADR_ITEM::OnCursorUD(int32_t Dir) {
  if (m_EditCursor < 0 || m_EditCursor >= kEditSet || Dir == 0) return;
  uint8_t& octet = m_IpAdr[m_EditCursor / 3];
  const int32_t digit = m_EditCursor % 3;
  octet = Dir < 0 ? DecrementIpAdr(octet, digit) : IncrementIpAdr(octet, digit);
}

void TCL_IPADR_ITEM::OnCursorLR(int32_t Dir) {
  if (Dir < 0) {
    m_EditCursor = m_EditCursor <= 0 ? kEditCancel : m_EditCursor - 1;
  } else if (Dir > 0) {
    m_EditCursor = m_EditCursor >= kEditCancel ? 0 : m_EditCursor + 1;
  }
}

// ---- 3. digit arithmetic -----------------------------------------------------------------------

namespace {

int Compose(const int d[3]) { return d[0] * 100 + d[1] * 10 + d[2]; }

}  // namespace

uint8_t TCL_IPADR_ITEM::IncrementIpAdr(uint8_t Value, int32_t Digit) {
  if (Digit < 0 || Digit > 2) return Value;
  int d[3] = {Value / 100, Value / 10 % 10, Value % 10};
  d[Digit] = (d[Digit] + 1) % 10;
  if (Compose(d) > 255) d[Digit] = 0;
  return static_cast<uint8_t>(Compose(d));
}

uint8_t TCL_IPADR_ITEM::DecrementIpAdr(uint8_t Value, int32_t Digit) {
  if (Digit < 0 || Digit > 2) return Value;
  int d[3] = {Value / 100, Value / 10 % 10, Value % 10};
  // A chosen digit of 0 always fits, so the loop ends within ten steps.
  do {
    d[Digit] = d[Digit] == 0 ? 9 : d[Digit] - 1;
  } while (Compose(d) > 255);
  return static_cast<uint8_t>(Compose(d));
}

// ---- 4. the two lines and drawing --------------------------------------------------------------

// Columns of the address line: four blanks, the octets at 4-6, 8-10, 12-14 and 16-18, SET at
// 20-22, CANCEL at 24-29. The mark line is the same width framed by tabs, which the blink rule
// drops, so its underscore at position p stands under column p - 1.
const char* TCL_IPADR_ITEM::GetCaption() {
  if (m_pDhcp && *m_pDhcp) {
    std::snprintf(m_strAddress, sizeof m_strAddress, "    ---.---.---.--- %s %s", "   ", "      ");
  } else {
    std::snprintf(m_strAddress, sizeof m_strAddress, "    %3d.%3d.%3d.%3d %s %s", m_IpAdr[0], m_IpAdr[1],
                  m_IpAdr[2], m_IpAdr[3], m_bEdit ? "SET" : "   ", m_bEdit ? "CANCEL" : "      ");
  }
  if (m_bEdit) {
    std::snprintf(m_strMark, sizeof m_strMark, "\t%30s\t", "");
    int first = 21, count = 3;
    if (m_EditCursor == kEditCancel) {
      first = 25, count = 6;
    } else if (m_EditCursor >= 0 && m_EditCursor < kEditSet) {
      first = 5 + m_EditCursor + m_EditCursor / 3, count = 1;
    }
    std::memset(m_strMark + first, '_', static_cast<size_t>(count));
  }
  return TCL_CURSOR_ITEM::GetCaption();
}

TCL_LOCATOR TCL_IPADR_ITEM::OnRender(TCL_LOCATOR Locator) {
  if (!GetVisible()) return Locator;
  TCL_LOCATOR loc = TCL_ITEM::OnRender(Locator);  // composes both lines through GetCaption
  TCL_DRAW* draw = TCL_DRAW::m_this;
  if (draw != nullptr) {
    const uint32_t color = GetDisabled() ? TCL_COLOR_GREY : TCL_COLOR_WHITE;
    draw->DrawText(loc, m_strAddress, color, GetCaptionAlign(), 0);
    // Option 1 puts the mark a little lower, under the digits rather than over them.
    if (m_bEdit) draw->DrawText(loc, m_strMark, color, GetCaptionAlign(), 1);
  }
  loc.Move(0, 1);
  return loc;
}
