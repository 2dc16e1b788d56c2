// MODECTRL: one screen mode at a time. Compiled once per library: DEMOFW_BOARD 1 serves the board
// layer, 0 leaves the board hooks empty.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cabinet/arcade.h"
#include "platform/display.h"
#include "tools/demofw/demofw.h"

#ifndef DEMOFW_BOARD
#error "DEMOFW_BOARD must be 0 or 1"
#endif

namespace {

// Runs one child mode at a time for the host. OnRender builds a child when there is none, calls
// its Server, and once IsDone answers true reads the next mode, deletes the child and builds its
// successor. Setting m_bDone ends this: later OnRender calls return at once. The board calls and
// the test-mode flag take effect only when DEMOFW_BOARD is 1.
void SetTestMode(bool on) {
#if DEMOFW_BOARD
  ArcadeContext.m_bTestMode = on;
#else
  (void)on;
#endif
}

}  // namespace

MODECTRL* MODECTRL::m_this = nullptr;

MODECTRL::MODECTRL() : m_bGameTest(0), m_pChild(nullptr), m_bDone(0), m_Frame(0) {
  m_this = this;
#if DEMOFW_BOARD
  // Whatever ArcadeContext held before this constructor ran is lost.
  std::memset(&ArcadeContext, 0, sizeof ArcadeContext);
#endif
}

MODECTRL::~MODECTRL() {
  delete m_pChild;
  m_pChild = nullptr;
  m_this = nullptr;
}

void MODECTRL::OnInit() {
#if DEMOFW_BOARD
  if (ArcadeInit() < 0) {
    std::printf("Error: ArcadeInit()\n");
    std::fflush(stdout);
    std::exit(0);
  }
#endif
}

void MODECTRL::OnTick() {
#if DEMOFW_BOARD
  ArcadeServer();
#endif
}

void MODECTRL::OnIdle() {
#if DEMOFW_BOARD
  ArcadeIdle();
#endif
}

void MODECTRL::OnExit() {
  platform::CloseGameDisplay();
#if DEMOFW_BOARD
  ArcadeExit();
#endif
}

void MODECTRL::OnKeyboard(unsigned char cChar, int nMouseX, int nMouseY) {
  if (m_pChild != nullptr) m_pChild->OnKeyboard(cChar, nMouseX, nMouseY);
}

void MODECTRL::Build(int32_t mode) {
  if (mode == MD_GAMETEST) {
    // The flag is set before the child is created, so the child's constructor already sees it.
    SetTestMode(true);
    m_pChild = new (std::nothrow) GAMETEST;
  } else {
    SetTestMode(false);
    m_pChild = NewDemoMode();
  }
  if (m_pChild == nullptr) {
    // Nothing to run: finish as if the mode had asked for it, so the host leaves in order.
    std::printf("MODECTRL::OnRender no memory for mode %d\n", mode);
    SetTestMode(false);
    m_bDone = 1;
  }
}

void MODECTRL::OnRender() {
  if (m_bDone) return;
  if (m_DemoDraw.IsInitialised()) m_DemoDraw.UpdateWindowSize();
  if (m_pChild == nullptr) {
#if DEMOFW_BOARD
    // m_bGameTest matters only while there is no child; later changes of mode follow GetNextMode.
    Build(m_bGameTest ? MD_GAMETEST : MD_DEMO);
#else
    Build(MD_DEMO);
#endif
  }
  if (m_pChild != nullptr) {
    m_pChild->Server();
    if (m_pChild->IsDone()) {
      // Has to be read before the delete, because the child gives the answer.
      const int32_t next = m_pChild->GetNextMode();
      delete m_pChild;
      m_pChild = nullptr;
      switch (next) {
        case MD_DEMO:
          std::printf("MODECTRL::OnRender MD_DEMO\n");
          // The new child gets its first Server call on the next frame.
          Build(MD_DEMO);
          break;
        case MD_GAMETEST:
          std::printf("MODECTRL::OnRender MD_GAMETEST\n");
          Build(MD_GAMETEST);
          break;
        default:
          std::printf("MODECTRL::OnRender MD_EXIT\n");
          SetTestMode(false);
          m_bDone = 1;
          break;
      }
    }
  }
  ++m_Frame;
}
