// Test-menu drawing interface: current-object rule and the two text services every host uses.
#include "libtcl/tcl_draw.h"

#include <cstring>

TCL_DRAW* TCL_DRAW::m_this = nullptr;

TCL_DRAW::TCL_DRAW()
    : m_bBlink(0), m_ScreenX(0), m_ScreenY(0), m_CharaScreenX(53), m_CharaScreenY(24),
      m_bVertical(0) {
  m_this = this;
}

// Hosts keep exactly one drawing object alive while menus show, so any destruction means "none".
TCL_DRAW::~TCL_DRAW() { m_this = nullptr; }

void TCL_DRAW::GetTextString(char* strOutput, const char* strString) {
  if (strOutput == nullptr) return;
  int bBlank = 0;
  char* out = strOutput;
  if (strString != nullptr) {
    for (const char* p = strString; *p != '\0'; ++p) {
      if (*p == '\t') {
        if (m_bBlink) bBlank = !bBlank;
        continue;
      }
      *out++ = bBlank ? ' ' : *p;
    }
  }
  *out = '\0';
}

TCL_LOCATOR TCL_DRAW::GetTextLocator(TCL_LOCATOR Locator, const char* strString,
                                     TCL_TEXT_ALIGN TextAlign) {
  const int32_t n = strString ? static_cast<int32_t>(std::strlen(strString)) : 0;
  const int32_t w = m_bVertical ? m_CharaScreenY : m_CharaScreenX;
  TCL_LOCATOR result(Locator);
  switch (TextAlign) {
    case TCL_TEXT_ALIGN_CENTER:
    case TCL_TEXT_ALIGN_SCREEN_CENTER:
      result.m_PosX = w / 2 - n / 2;
      break;
    case TCL_TEXT_ALIGN_RIGHT:
      result.m_PosX = Locator.m_PosX - n;
      break;
    default:
      break;
  }
  return result;
}
