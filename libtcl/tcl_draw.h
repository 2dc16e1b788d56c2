// Test-menu drawing interface and grid positions.
//  1. TCL_LOCATOR      a cell of the menu screen's character grid
//  2. TCL_TEXT_ALIGN   where a caption is placed on its row
//  3. TCL_DRAW         the abstract drawing object a host program implements
//
// The library never draws by itself: every caption goes through the current TCL_DRAW object
// (TCL_DRAW::m_this). Colours are 0xRRGGBBAA words.
#pragma once

#include <cstdint>

class TCL_LOCATOR {
 public:
  int32_t m_PosX;  // column, 0 at the left
  int32_t m_PosY;  // row, 0 at the top

  TCL_LOCATOR() : m_PosX(0), m_PosY(0) {}
  TCL_LOCATOR(int32_t PosX, int32_t PosY) : m_PosX(PosX), m_PosY(PosY) {}
  TCL_LOCATOR(const TCL_LOCATOR& Locator) = default;
  TCL_LOCATOR& operator=(const TCL_LOCATOR& Locator) = default;

  void Locate(int32_t PosX, int32_t PosY) {
    m_PosX = PosX;
    m_PosY = PosY;
  }
  void Move(int32_t MoveX, int32_t MoveY) {
    m_PosX += MoveX;
    m_PosY += MoveY;
  }
  // Both change this locator in place (menus chain them while laying out rows).
  TCL_LOCATOR& operator+(const TCL_LOCATOR& Locator) {
    Move(Locator.m_PosX, Locator.m_PosY);
    return *this;
  }
  TCL_LOCATOR& operator-(const TCL_LOCATOR& Locator) {
    Move(-Locator.m_PosX, -Locator.m_PosY);
    return *this;
  }
};

enum TCL_TEXT_ALIGN : int32_t {
  TCL_TEXT_ALIGN_LEFT = 0,
  TCL_TEXT_ALIGN_CENTER = 1,
  TCL_TEXT_ALIGN_RIGHT = 2,
  TCL_TEXT_ALIGN_SCREEN_CENTER = 3,
  TCL_TEXT_ALIGN_MAX = 4,
};

constexpr uint32_t TCL_COLOR_WHITE = 0xFFFFFFFFu;
constexpr uint32_t TCL_COLOR_GREY = 0x808080FFu;

class TCL_DRAW {
 public:
  // The drawing object constructed last; cleared by the destruction of any drawing object.
  static TCL_DRAW* m_this;

  TCL_DRAW();
  TCL_DRAW(const TCL_DRAW&) = delete;
  TCL_DRAW& operator=(const TCL_DRAW&) = delete;

  virtual ~TCL_DRAW();
  virtual void Init(int32_t bArg) {}
  virtual void Init(int32_t bArg, int32_t CharaScreenX, int32_t CharaScreenY) {}
  virtual int32_t IsVertical() { return m_bVertical; }
  virtual int32_t GetTextWidth(const char* strString) { return 0; }
  virtual void DrawText(int32_t PosX, int32_t PosY, uint32_t Color, const char* strString) {}
  virtual void DrawText(TCL_LOCATOR Locator, const char* strString, uint32_t Color,
                        TCL_TEXT_ALIGN CaptionAlign, uint32_t TextOption) {}
  virtual void DrawLine(int32_t PosX1, int32_t PosY1, int32_t PosX2, int32_t PosY2,
                        uint32_t Color) {}
  virtual void DrawRectangle(int32_t PosX1, int32_t PosY1, int32_t PosX2, int32_t PosY2,
                             uint32_t Color) {}
  virtual void DrawRectangle(TCL_LOCATOR Locator, const char* strString, uint32_t Color) {}
  virtual int32_t GetCharaSizeX() { return 0; }
  virtual int32_t GetCharaSizeY() { return 0; }

  void SetBlink(int32_t bBlink) { m_bBlink = bBlink; }
  // Screen text of a caption: tabs dropped, tab-enclosed stretches blanked while the blink phase
  // is on. strOutput must hold strlen(strString) + 1 bytes.
  void GetTextString(char* strOutput, const char* strString);
  // Cell at which strString starts when aligned by TextAlign from Locator.
  TCL_LOCATOR GetTextLocator(TCL_LOCATOR Locator, const char* strString, TCL_TEXT_ALIGN TextAlign);

  int32_t GetScreenX() const { return m_ScreenX; }
  int32_t GetScreenY() const { return m_ScreenY; }
  int32_t GetCharaScreenX() const { return m_CharaScreenX; }
  int32_t GetCharaScreenY() const { return m_CharaScreenY; }
  int32_t GetScreenMagnification() const {
    return m_bVertical ? m_ScreenY / 480 : m_ScreenX / 640;
  }

 protected:
  int32_t m_bBlink;
  int32_t m_ScreenX;
  int32_t m_ScreenY;
  int32_t m_CharaScreenX;
  int32_t m_CharaScreenY;
  int32_t m_bVertical;
};
