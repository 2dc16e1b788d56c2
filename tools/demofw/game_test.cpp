// GAMETEST: the game test menu over the board layer's records, driven by the cabinet's switches.
// Built afresh each time the test mode is entered, so the stack's first tick has no edges and the
// TEST press that opened the mode decides nothing.
#include <GL/gl.h>
#include <sys/time.h>

#include "board/am_timer.h"
#include "cabinet/arcade.h"
#include "tools/demofw/demofw.h"

GAMETEST::GAMETEST()
    : m_Data(&ArcadeContext.m_Static, &ArcadeContext.m_NetworkType, &ArcadeContext.m_Eth0,
             &ArcadeContext.m_Eth1, &ArcadeContext.m_Eth1, &ArcadeContext.m_Credit,
             &ArcadeContext.m_Backup, &ArcadeContext.m_PushswData.Now,
             &ArcadeContext.m_JvsNode[0].NodeInfo, &ArcadeContext.m_JvsNode[0].Req,
             &ArcadeContext.m_JvsNode[0].Ack) {
  m_Test.AddMenu(&m_Menu);
  TCL_DATA* data = TCL_DATA::m_this;
  if (data == nullptr) return;
  TCL_JVS_CONTEXT& jvs = data->m_JvsContext;
  // The count comes from the bus; the context has room for the bus's 31 addresses only.
  int nodes = ArcadeContext.m_JvsNodeCount;
  if (nodes < 0) nodes = 0;
  if (nodes > TCL_JVS_CONTEXT::kMaxNode) nodes = TCL_JVS_CONTEXT::kMaxNode;
  if (nodes > kArcadeJvsNodeMax) nodes = kArcadeJvsNodeMax;
  jvs.m_NodeCount = nodes;
  for (int i = 0; i < nodes; ++i) {
    JVS_NODE& node = ArcadeContext.m_JvsNode[i];
    jvs.m_NodeInfo[i] = node.NodeInfo;
    jvs.m_pJvsRequest[i] = &node.Req;
    jvs.m_pJvsAcknowledge[i] = &node.Ack;
  }
}

// Members go in reverse order of declaration: the records, the menu, then the stack.
GAMETEST::~GAMETEST() {}

TCL_EVENT GAMETEST::EventWord(uint8_t Player1, uint8_t Pushsw, uint8_t System) {
  TCL_EVENT e = 0;
  if (Player1 & 0x04) e |= 1u << 0;  // right
  if (Player1 & 0x08) e |= 1u << 1;  // left
  if (Player1 & 0x10) e |= TCL_EVENT_SW_DOWN;
  if (Player1 & 0x20) e |= TCL_EVENT_SW_UP;
  if ((Pushsw & 0x02) || (Player1 & 0x40)) e |= TCL_EVENT_SW_SERVICE;
  if ((Pushsw & 0x01) || (System & 0x80) || (Player1 & 0x02)) e |= TCL_EVENT_SW_TEST;
  return e;
}

void GAMETEST::Server() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const JVS_NODE& first = ArcadeContext.m_JvsNode[0];
  const TCL_EVENT event =
      EventWord(first.Digital[0][0].Now, ArcadeContext.m_PushswData.Now, first.System.Now);

  // The blinking captions are blank in the last quarter of every second.
  timeval now;
  amTimerGet(&now);
  if (TCL_DRAW::m_this != nullptr) TCL_DRAW::m_this->SetBlink(now.tv_usec > 749999 ? 1 : 0);

  if (m_Test.OnTick(event) >= 1) {
    m_Test.OnRender(TCL_LOCATOR(11, 2));
  } else {
    SetNextMode(MD_EXIT);
  }
}
