// Demo framework: a screen-mode runner for the full-screen tool programs.
//  1. CHILD       base of every screen mode and the mode numbers
//  2. DemoDraw    the test-menu library's drawing object on a 640 x 480 text screen
//  3. MyDrawText  status lines of the demonstration screens
//  4. GAMETEST    the test mode: the game test menu driven by the cabinet's switches
//  5. MODECTRL    runs one mode at a time and switches between them
//
// The framework comes in two libraries with the same classes:
//  - demofw_board: MODECTRL starts, serves and stops the board layer (cabinet/arcade.h), and the
//    library brings its own DEMOMODE, the board demonstration (tools/demofw/board/);
//  - demofw: the board hooks are empty, the first mode is always DEMOMODE, and the program that
//    links it defines DEMOMODE together with NewDemoMode().
// A program links exactly one of them. GAMETEST is the same in both: without the board layer its
// records come from a board-layer context that was never started (all zero).
//
// Host contract: construct MODECTRL after glutInit and before the display is opened
// (platform::OpenGameDisplay); then m_DemoDraw.Init() and OnInit(); in the display callback
// OnTick(), OnRender() and a buffer swap; in the idle callback a redisplay request and OnIdle();
// keys to OnKeyboard(); once IsDone() is true, OnExit() and leave.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <vector>

#include "libtcl/tcl.h"

// ---------------------------------------------------------------------------------------------
// 1. CHILD

enum : int32_t {
  MD_EXIT = 0,      // finish the controller (so does every number but the two below)
  MD_DEMO = 1,      // build a DEMOMODE
  MD_GAMETEST = 2,  // build a GAMETEST
};

class CHILD {
 public:
  CHILD() : m_bDone(0), m_NextMode(0) {}
  CHILD(const CHILD&) = delete;
  CHILD& operator=(const CHILD&) = delete;
  virtual ~CHILD() {}
  // One frame of the mode: draw and react.
  virtual void Server() {}
  virtual void OnKeyboard(unsigned char cChar, int nMouseX, int nMouseY) {}

  int32_t IsDone() const { return m_bDone; }
  int32_t GetNextMode() const { return m_NextMode; }
  // A mode that is already done keeps its first request.
  void SetNextMode(int32_t NextMode) {
    if (m_bDone) return;
    m_bDone = 1;
    m_NextMode = NextMode;
  }

  int32_t m_bDone;
  int32_t m_NextMode;
};

// The program's own demonstration screen, built for MD_DEMO and as the first mode; null when no
// memory could be had. demofw_board defines it (the board demonstration); a program linking the
// board-less demofw defines it next to its class DEMOMODE.
CHILD* NewDemoMode();

// ---------------------------------------------------------------------------------------------
// 2. DemoDraw

// Lighting state saved around a text: lights are switched off while text is drawn and restored
// with their colours afterwards. Sized at run time by the implementation's GL_MAX_LIGHTS.
struct GL_LIGHT_SETTING {
  GLboolean glbLighting = GL_FALSE;
  std::vector<GLboolean> glbLight;
  std::vector<std::array<GLfloat, 4>> glfLightAmbient;
  std::vector<std::array<GLfloat, 4>> glfLightDiffuse;
  std::vector<std::array<GLfloat, 4>> glfLightSpecular;
};

class DemoDraw : public TCL_DRAW {
 public:
  static DemoDraw* m_this;

  DemoDraw();
  ~DemoDraw() override;

  int32_t GetTextWidth(const char* strString) override;
  // Shadowed text at a pixel position of the text screen; colours 0xRRGGBBAA.
  void DrawText(int32_t x_pos, int32_t y_pos, uint32_t color, const char* strtxt) override;
  // Caption on the character grid; option bit 0 drops it 2 pixels, bits 1 and 2 ask for a box.
  void DrawText(TCL_LOCATOR Locator, const char* strString, uint32_t Color,
                TCL_TEXT_ALIGN TextAlign, uint32_t TextOption) override;
  int32_t GetCharaSizeX() override;
  int32_t GetCharaSizeY() override;

  // The 640 x 480 text screen, centred in the current window. Needs the window; nothing is drawn
  // before it has run.
  void Init();
  // One plain text; a line feed continues 16 pixels lower at the start column.
  void DrawTextA(int32_t x_pos, int32_t y_pos, uint32_t color, const char* strString);
  void SetMatrix();
  void UnSetMatrix();
  void GetLightSetting();
  void SetLightSetting();
  void BeginDraw();
  void EndDraw();
  int32_t CharaPosXToScreenPosX(int32_t CharaPosX) { return CharaPosX * GetCharaSizeX(); }
  int32_t CharaPosYToScreenPosY(int32_t CharaPosY) { return CharaPosY * GetCharaSizeY(); }

  // Reads the window size that SetMatrix projects onto. GLUT answers it with a round trip to the
  // X server, far too slow for every text of a frame: Init reads it, and the controller again at
  // the start of every frame (window changes only arrive between frames).
  void UpdateWindowSize();

  int32_t GetHomeX() const { return m_HomeX; }
  int32_t GetHomeY() const { return m_HomeY; }
  bool IsInitialised() const { return m_bInit; }

 protected:
  GL_LIGHT_SETTING glLight;
  int32_t m_CharaSizeX;
  int32_t m_CharaSizeY;
  int32_t m_HomeX;
  int32_t m_HomeY;
  bool m_bInit;  // Init has run: the window size is known
  int32_t m_WindowW;
  int32_t m_WindowH;
};

// ---------------------------------------------------------------------------------------------
// 3. MyDrawText

// A text at a pixel position of a 640 x 480 screen (top left origin), colour 0xAARRGGBB. Leaves
// lighting disabled.
void MyDrawText(int PosX, int PosY, const char* strString, uint32_t Color);

// The demonstration screens' scene: a dark blue clear of colour and depth, a 45-degree perspective
// of aspect 4/3 from 1 to 2000, the eye at the origin looking along +z with y up.
void DemoSceneBegin();

// ---------------------------------------------------------------------------------------------
// 4. GAMETEST

class GAMETEST : public CHILD {
 public:
  GAMETEST();
  ~GAMETEST() override;
  void Server() override;

  // The switch-event word from player 1's first switch byte, the board's push switches and the
  // first node's system byte.
  static TCL_EVENT EventWord(uint8_t Player1, uint8_t Pushsw, uint8_t System);

  TCL_TEST m_Test;
  TCL_GAME_TEST_MENU m_Menu;
  TCL_DATA m_Data;
};

// ---------------------------------------------------------------------------------------------
// 5. MODECTRL

class MODECTRL {
 public:
  static MODECTRL* m_this;

  MODECTRL();
  ~MODECTRL();
  MODECTRL(const MODECTRL&) = delete;
  MODECTRL& operator=(const MODECTRL&) = delete;

  void OnInit();
  void OnTick();
  void OnRender();
  void OnIdle();
  void OnExit();
  void OnKeyboard(unsigned char cChar, int nMouseX, int nMouseY);
  int32_t IsDone() const { return m_bDone; }

  DemoDraw m_DemoDraw;
  int32_t m_bGameTest;
  CHILD* m_pChild;
  int32_t m_bDone;
  uint32_t m_Frame;

 private:
  // Builds the mode for `mode` (MD_DEMO or MD_GAMETEST); finishes the controller when no memory.
  void Build(int32_t mode);
};
