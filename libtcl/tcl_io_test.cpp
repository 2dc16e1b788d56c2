// INPUT TEST and OUTPUT TEST.
//  1. the switch row and INPUT TEST
//  2. the LED row and OUTPUT TEST
//
// Both pages reach the board through TCL_DATA::m_this, which the host fills before the test mode
// starts; a missing aggregate, a node count outside 1 to 31 or missing JVS buffers show the page
// as a board without JVS nodes.
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

#include "board/am_dipsw.h"
#include "board/am_jvs.h"
#include "libtcl/tcl_data.h"
#include "libtcl/tcl_service_menu.h"

// ---------------------------------------------------------------------------------------------
// 1. the switch row and INPUT TEST

namespace {

// Draws live switch states on one page and toggles LEDs from another. While INPUT TEST is in test
// mode, each render first reads the switches into the menu's own fields, and the switch rows then
// turn those fields into ON or OFF through pointers set in the constructor. OUTPUT TEST keeps one
// LED byte that its LED rows share: a decision flips a bit and sends the whole byte, and entering
// or leaving the page clears it. OnEnter chooses the input page's rows and mode, so it has to run
// before switches are polled.
const char* OnOff(const int32_t* bState) { return *bState ? "ON " : "OFF"; }

// A caption line, cut at its buffer's end as the page shows it.
__attribute__((format(printf, 3, 4)))
void Caption(char* out, size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(out, size, fmt, args);
  va_end(args);
}

// The first node's information and buffers, or null when the host gave none usable.
const TCL_JVS_CONTEXT* FirstNode() {
  if (TCL_DATA::m_this == nullptr) return nullptr;
  const TCL_JVS_CONTEXT& jvs = TCL_DATA::m_this->m_JvsContext;
  if (jvs.m_NodeCount < 1 || jvs.m_NodeCount > 31) return nullptr;
  if (jvs.m_pJvsRequest[0] == nullptr || jvs.m_pJvsAcknowledge[0] == nullptr) return nullptr;
  return &jvs;
}

}  // namespace

TCL_INPUT_SWITCH_ITEM::TCL_INPUT_SWITCH_ITEM(const char* strCaption, int32_t TotalPlayer)
    : TCL_ITEM(strCaption), m_TotalPlayer(TotalPlayer), m_bPlayer1(nullptr), m_bPlayer2(nullptr),
      m_strCaption{} {
  SetCaptionAlign(TCL_TEXT_ALIGN_SCREEN_CENTER);
}

// Stores the address, not the state, so GetCaption sees later changes without another call; the
// pointed-to value must outlive the row. A player number other than 1 or 2 changes nothing and
// returns 0.
int32_t TCL_INPUT_SWITCH_ITEM::SetSwitchStatusPointer(int32_t PlayerNumber, int32_t* bPlayer) {
  if (PlayerNumber == 1) {
    m_bPlayer1 = bPlayer;
  } else if (PlayerNumber == 2) {
    m_bPlayer2 = bPlayer;
  } else {
    return 0;
  }
  return 1;
}

const char* TCL_INPUT_SWITCH_ITEM::GetCaption() {
  const char* label = TCL_ITEM::m_strCaption;
  // Both layouts give lines of equal length, so centred rows share their columns. With an
  // 11-character label, one player takes 11+5+3+4 = 23 characters and two players take 11+1+3+5+3
  // = 23, the length of the PLAYER heading.
  if (m_TotalPlayer == 1 && m_bPlayer1 != nullptr) {
    Caption(m_strCaption, sizeof m_strCaption, "%s     %s    ", label, OnOff(m_bPlayer1));
  } else if (m_TotalPlayer == 2 && m_bPlayer1 != nullptr && m_bPlayer2 != nullptr) {
    Caption(m_strCaption, sizeof m_strCaption, "%s %s     %s", label, OnOff(m_bPlayer1),
                  OnOff(m_bPlayer2));
  } else {
    Caption(m_strCaption, sizeof m_strCaption, "%s", label);
  }
  return m_strCaption;
}

TCL_INPUT_TEST_MENU::TCL_INPUT_TEST_MENU()
    : m_bUp{}, m_bDown{}, m_bRight{}, m_bLeft{}, m_bAttack{}, m_bJump{}, m_bStart{},
      m_bService(0), m_bTest(0), m_bTestMode(0), tcli_MenuTitle("INPUT TEST"),
      tcli_Message("NO JVS NODE"), tcli_Title("PLAYER      1P      2P "),
      tcli_Up("UP         ", 2), tcli_Down("DOWN       ", 2), tcli_Right("RIGHT      ", 2),
      tcli_Left("LEFT       ", 2), tcli_Attack("ATTACK     ", 2), tcli_Jump("JUMP       ", 2),
      tcli_Start("START      ", 2), tcli_Service("SERVICE    ", 1), tcli_Test("TEST       ", 1),
      tcli_MenuGuide("PRESS TEST AND SERVICE TO EXIT", 1) {
  std::printf("TCL_INPUT_TEST_MENU - GetInfo()\n");
  ClearSwitchStatus();
  TCL_INPUT_SWITCH_ITEM* rows[] = {&tcli_Up,   &tcli_Down, &tcli_Right, &tcli_Left,
                                   &tcli_Attack, &tcli_Jump, &tcli_Start};
  // Must keep the order of rows above, since the loop pairs them by index.
  int32_t* states[] = {m_bUp, m_bDown, m_bRight, m_bLeft, m_bAttack, m_bJump, m_bStart};
  for (int i = 0; i < 7; ++i) {
    rows[i]->SetSwitchStatusPointer(1, &states[i][0]);
    rows[i]->SetSwitchStatusPointer(2, &states[i][1]);
  }
  tcli_Service.SetSwitchStatusPointer(1, &m_bService);
  tcli_Test.SetSwitchStatusPointer(1, &m_bTest);
  tcli_Message.SetCaptionAlign(TCL_TEXT_ALIGN_SCREEN_CENTER);
  tcli_Title.SetCaptionAlign(TCL_TEXT_ALIGN_SCREEN_CENTER);
  TCL_ITEM* hidden[] = {&tcli_Message, &tcli_Title, &tcli_Up,    &tcli_Down,    &tcli_Right,
                        &tcli_Left,    &tcli_Attack, &tcli_Jump, &tcli_Start, &tcli_Service,
                        &tcli_Test};
  // Everything but the title and guide starts hidden, and OnEnter shows either the message or the
  // switch table. Hidden rows take no line on the screen.
  for (TCL_ITEM* item : hidden) item->SetVisible(0);
  AddItem(&tcli_MenuTitle);
  for (TCL_ITEM* item : hidden) AddItem(item);
  AddItem(&tcli_MenuGuide);
}

void TCL_INPUT_TEST_MENU::ClearSwitchStatus() {
  for (int32_t* s : {m_bUp, m_bDown, m_bRight, m_bLeft, m_bAttack, m_bJump, m_bStart}) {
    s[0] = 0;
    s[1] = 0;
  }
  m_bService = 0;
  m_bTest = 0;
}

void TCL_INPUT_TEST_MENU::OnEnter() {
  std::printf("TCL_INPUT_TEST_MENU::OnEnter\n");
  const TCL_JVS_CONTEXT* jvs = FirstNode();
  if (jvs == nullptr) {
    tcli_Message.SetCaption("NO JVS NODE");
    tcli_Message.SetVisible(1);
    tcli_MenuGuide.SetCaption("PRESS TEST TO EXIT");
    m_bTestMode = 0;
    return;
  }
  const AM_JVS_SW_INPUT& sw = jvs->m_NodeInfo[0].NodeFunctionInfo.sw_in;
  // The table has a column for each of two players, so a node reporting fewer gets the message
  // instead.
  if (sw.bAvailable && sw.Player > 1) {
    TCL_ITEM* rows[] = {&tcli_Title, &tcli_Up,   &tcli_Down,  &tcli_Right,   &tcli_Left,
                        &tcli_Attack, &tcli_Jump, &tcli_Start, &tcli_Service, &tcli_Test};
    for (TCL_ITEM* item : rows) item->SetVisible(1);
    ClearSwitchStatus();
    tcli_MenuGuide.SetCaption("PRESS TEST AND SERVICE TO EXIT");
    m_bTestMode = 1;
    return;
  }
  tcli_Message.SetCaption("NO 2PLAYER");
  tcli_Message.SetVisible(1);
  tcli_MenuGuide.SetCaption("PRESS TEST TO EXIT");
  m_bTestMode = 0;
}

// In the switch table TEST is one of the switches shown: only SERVICE and TEST together decide.
void TCL_INPUT_TEST_MENU::OnTick(TCL_EVENT Event) {
  if (m_bTestMode) {
    // Each mask accepts the held switch as well as its press, so the two may go down in either
    // order. The guide row leaves the page on DECIDE, and therefore TEST alone has that bit
    // removed before the rows see it.
    const TCL_EVENT service = TCL_EVENT_SW_SERVICE | (TCL_EVENT_SW_SERVICE << TCL_EVENT_EDGE_SHIFT);
    const TCL_EVENT test = TCL_EVENT_SW_TEST | TCL_EVENT_DECIDE;
    if ((Event & service) && (Event & test)) {
      Event |= TCL_EVENT_DECIDE;
    } else {
      Event &= ~TCL_EVENT_DECIDE;
    }
  }
  TCL_MENU::OnTick(Event);
}

TCL_LOCATOR TCL_INPUT_TEST_MENU::OnRender(TCL_LOCATOR Locator) {
  // Polled before the rows are drawn, so the captions show this frame's states and not the
  // previous ones.
  if (m_bTestMode) GetInput();
  return TCL_MENU::OnRender(Locator);
}

void TCL_INPUT_TEST_MENU::GetInput() {
  uint8_t player[2][2] = {};
  // -1 marks a read that never took place, so a missing node and a failed read take the same path
  // below.
  int playerRead[2] = {-1, -1};
  uint8_t system = 0;
  int systemRead = -1;
  uint8_t pushSw = 0;
  const TCL_JVS_CONTEXT* jvs = FirstNode();
  if (jvs != nullptr) {
    const AM_JVS_REQ* req = jvs->m_pJvsRequest[0];
    const AM_JVS_ACK* ack = jvs->m_pJvsAcknowledge[0];
    for (uint8_t p = 0; p < 2; ++p) playerRead[p] = amJvspAckSwInput(req, ack, p, 2, player[p]);
    systemRead = amJvspAckSwInput(req, ack, 255, 1, &system);
  }
  if (TCL_DATA::m_this != nullptr && TCL_DATA::m_this->m_SwitchData.m_pPushSwData != nullptr) {
    pushSw = *TCL_DATA::m_this->m_SwitchData.m_pPushSwData;
  }
  for (int p = 0; p < 2; ++p) {
    // A failed read counts as all switches released, so no old state stays on the screen.
    const uint8_t b = playerRead[p] >= 0 ? player[p][0] : 0;
    // The masked bit is stored as it is, because OnOff only tests for non-zero. A byte of 0xA1,
    // for example, shows START (0x80), UP (0x20) and JUMP (0x01) as ON.
    m_bUp[p] = b & 0x20;
    m_bDown[p] = b & 0x10;
    m_bRight[p] = b & 0x04;
    m_bLeft[p] = b & 0x08;
    m_bAttack[p] = b & 0x02;
    m_bJump[p] = b & 0x01;
    m_bStart[p] = b & 0x80;
  }
  // One source decides SERVICE: player 1's byte, then player 2's if that read failed, and the push
  // switches only if both failed. The sources are not combined.
  if (playerRead[0] >= 0) {
    m_bService = player[0][0] & 0x40;
  } else if (playerRead[1] >= 0) {
    m_bService = player[1][0] & 0x40;
  } else {
    m_bService = pushSw & 0x02;
  }
  // TEST has its own fallback, so it can come from the push switches while SERVICE still comes
  // from a player byte.
  m_bTest = systemRead >= 0 ? (system & 0x80) : (pushSw & 0x01);
}

// ---------------------------------------------------------------------------------------------
// 2. the LED row and OUTPUT TEST

TCL_OUTPUT_LED_ITEM::TCL_OUTPUT_LED_ITEM(const char* strCaption, uint8_t LedNo)
    : TCL_CURSOR_ITEM(strCaption), m_pLedOut(nullptr), m_LedNo(LedNo), m_strLedStatus{"   "},
      m_strCaption{} {
  SetCaptionAlign(TCL_TEXT_ALIGN_SCREEN_CENTER);
}

namespace {
// LED 1 gives 0x01, LED 2 gives 0x02 and LED 8 gives 0x80. Any other number gives 0, which toggles
// nothing and reads as OFF.
uint8_t LedBit(uint8_t LedNo) { return LedNo >= 1 && LedNo <= 8 ? uint8_t(1u << (LedNo - 1)) : 0; }
}  // namespace

// Flips only this row's bit and sends the whole shared byte, which keeps the other LED as it was:
// with LED 1 lit (0x01), deciding on LED 2 sends 0x03.
void TCL_OUTPUT_LED_ITEM::OnDecide() {
  if (m_pLedOut == nullptr) return;
  *m_pLedOut ^= LedBit(m_LedNo);
  amDipswSetLed(*m_pLedOut);
}

const char* TCL_OUTPUT_LED_ITEM::GetCaption() {
  const char* status = "   ";
  if (m_pLedOut != nullptr) status = (*m_pLedOut & LedBit(m_LedNo)) ? "ON " : "OFF";
  Caption(m_strLedStatus, sizeof m_strLedStatus, "%s", status);
  // The cursor line lives in the base class's own buffer, so formatting into this row's
  // m_strCaption does not overwrite its source.
  const char* cursorLine = TCL_CURSOR_ITEM::GetCaption();
  Caption(m_strCaption, sizeof m_strCaption, "%s     %s", cursorLine, m_strLedStatus);
  return m_strCaption;
}

TCL_OUTPUT_TEST_MENU::TCL_OUTPUT_TEST_MENU()
    : m_LedOut(0), tcli_MenuTitle("OUTPUT TEST"), tcli_Led1("SECURTY BOARD LED1", 1),
      tcli_Led2("SECURTY BOARD LED2", 2), tcli_MenuExit("EXIT                       ", nullptr),
      tcli_MenuGuide("PRESS TEST TO EXIT", 0) {
  std::printf("TCL_OUTPUT_TEST_MENU - GetInfo()\n");
  tcli_MenuExit.SetCaptionAlign(TCL_TEXT_ALIGN_SCREEN_CENTER);
  tcli_Led1.SetLedOutPointer(&m_LedOut);
  tcli_Led2.SetLedOutPointer(&m_LedOut);
  AddItem(&tcli_MenuTitle);
  AddItem(&tcli_Led1);
  AddItem(&tcli_Led2);
  AddItem(&tcli_MenuExit);
  AddItem(&tcli_MenuGuide);
  // Three rows are selectable, so -1 becomes the third of them and the cursor starts on EXIT.
  SetCursor(-1);
}

void TCL_OUTPUT_TEST_MENU::OnEnter() {
  std::printf("TCL_OUTPUT_TEST_MENU::OnEnter\n");
  // The byte and the board are cleared together, so the ON and OFF texts start out matching what
  // was last sent.
  m_LedOut = 0;
  amDipswSetLed(0);
}

// Reached through the DELETE event, which the stack delivers just before it pops the page, so the
// LEDs are switched off while the page is still current.
void TCL_OUTPUT_TEST_MENU::OnExit() {
  std::printf("TCL_OUTPUT_TEST_MENU::OnExit\n");
  m_LedOut = 0;
  amDipswSetLed(0);
}
