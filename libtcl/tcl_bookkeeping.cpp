// BOOKKEEPING (two pages shown one after the other) and BACKUP CLEAR.
//  1. the counter page, the placeholder page, the continuous menu
//  2. BACKUP CLEAR
#include <cstdio>
#include <initializer_list>

#include "board/am_credit.h"
#include "libtcl/tcl_data.h"
#include "libtcl/tcl_service_menu.h"

// ---------------------------------------------------------------------------------------------
// 1. BOOKKEEPING

namespace {

// The backup record image of the current aggregate, or null.
AM_SYSDATAwH_BACKUP* BackupImage() {
  return TCL_DATA::m_this != nullptr ? TCL_DATA::m_this->m_BackupInfo.m_pBackupInfo : nullptr;
}

}  // namespace

TCL_BOOKKEEPING_CREDIT_MENU::TCL_BOOKKEEPING_CREDIT_MENU()
    : m_strCoin1{}, m_strCoin2{}, m_strCoin3{}, m_strCoin4{}, m_strTotalCoins{}, m_strBlank{},
      m_strCoinCredits{}, m_strServiceCredits{}, m_strTotalCredits{},
      tcli_MenuTitle("BOOKKEEPING 1/2"), tcli_Coin1("COIN1", m_strCoin1),
      tcli_Coin2("COIN2", m_strCoin2), tcli_Coin3("COIN3", m_strCoin3),
      tcli_Coin4("COIN4", m_strCoin4), tcli_TotalCoins("TOTAL COINS", m_strTotalCoins),
      tcli_Blank(" ", m_strBlank), tcli_CoinCredits("COIN CREDITS", m_strCoinCredits),
      tcli_ServiceCredits("SERVICE CREDITS", m_strServiceCredits),
      tcli_TotalCredits("TOTAL CREDITS", m_strTotalCredits),
      tcli_MenuGuide("PRESS TEST TO NEXT", 1) {
  std::printf("TCL_BOOKKEEPING_CREDIT_MENU - GetSystemInfo()\n");
  TCL_STRING_ITEM* counters[] = {&tcli_Coin1,       &tcli_Coin2,          &tcli_Coin3,
                                 &tcli_Coin4,       &tcli_TotalCoins,     &tcli_CoinCredits,
                                 &tcli_ServiceCredits, &tcli_TotalCredits};
  for (TCL_STRING_ITEM* row : counters) row->SetCaptionAlign(TCL_TEXT_ALIGN_SCREEN_CENTER);
  AddItem(&tcli_MenuTitle);
  for (TCL_ITEM* row : {static_cast<TCL_ITEM*>(&tcli_Coin1), static_cast<TCL_ITEM*>(&tcli_Coin2),
                        static_cast<TCL_ITEM*>(&tcli_Coin3), static_cast<TCL_ITEM*>(&tcli_Coin4),
                        static_cast<TCL_ITEM*>(&tcli_TotalCoins),
                        static_cast<TCL_ITEM*>(&tcli_Blank),
                        static_cast<TCL_ITEM*>(&tcli_CoinCredits),
                        static_cast<TCL_ITEM*>(&tcli_ServiceCredits),
                        static_cast<TCL_ITEM*>(&tcli_TotalCredits),
                        static_cast<TCL_ITEM*>(&tcli_MenuGuide)}) {
    AddItem(row);
  }
}

// Counters are unsigned words: printed as such, a counter past 2^31 keeps its value.
void TCL_BOOKKEEPING_CREDIT_MENU::OnEnter() {
  std::printf("TCL_BOOKKEEPING_CREDIT_MENU::OnEnter\n");
  const AM_SYSDATAwH_BACKUP* backup = BackupImage();
  char* texts[] = {m_strCoin1,     m_strCoin2,        m_strCoin3,         m_strCoin4,
                   m_strTotalCoins, m_strCoinCredits, m_strServiceCredits, m_strTotalCredits};
  const char* formats[] = {"          %5u", "          %5u", "          %5u", "          %5u",
                           "    %5u",       "   %5u",        "%5u",           "  %5u"};
  if (backup == nullptr) {
    for (char* t : texts) t[0] = '\0';
    return;
  }
  const AM_CREDIT_BOOKKEEPING& bk = backup->m_Bookkeeping;
  const uint32_t values[] = {bk.CoinChute[0], bk.CoinChute[1], bk.CoinChute[2], bk.CoinChute[3],
                             bk.TotalCoin,    bk.CoinCredit,   bk.ServiceCredit, bk.TotalCredit};
  for (int i = 0; i < 8; ++i) std::snprintf(texts[i], 64, formats[i], values[i]);
}

TCL_BOOKKEEPING_DUMMY_MENU::TCL_BOOKKEEPING_DUMMY_MENU()
    : tcli_MenuTitle("BOOKKEEPING 2/2"), tcli_Message("\tUNDER CONSTRUCTION\t"),
      tcli_MenuGuide("PRESS TEST TO EXIT", 1) {
  tcli_Message.SetCaptionAlign(TCL_TEXT_ALIGN_SCREEN_CENTER);
  AddItem(&tcli_MenuTitle);
  AddItem(&tcli_Message);
  AddItem(&tcli_MenuGuide);
}

TCL_BOOKKEEPING_MENU::TCL_BOOKKEEPING_MENU() {
  std::printf("TCL_BOOKKEEPING_MENU - GetInfo()\n");
  AddPageMenu(&tclm_BookkeepingCredit);
  AddPageMenu(&tclm_BookkeepingDummy);
}

// ---------------------------------------------------------------------------------------------
// 2. BACKUP CLEAR

namespace {

const char* const kGuideSelect = "SELECT WITH SERVICE AND PRESS TEST";
constexpr int32_t kBlinkFrames = 180;

// Clears the credit engine and stores its cleared state in the backup record. The engine's
// modified flags are cleared only once the record is stored: until then the board layer's backup of
// every frame still sees the clear and stores it when it can. The engine runs on this thread, so
// nothing changes it between the copy and the clear. The code of the save, or
// AM_BACKUP_STATUS_ERR_ARG without an aggregate to store into.
int ClearCredits() {
  amCreditClear();
  TCL_DATA* data = TCL_DATA::m_this;
  AM_SYSDATAwH_BACKUP* backup = BackupImage();
  if (data == nullptr || backup == nullptr) return AM_BACKUP_STATUS_ERR_ARG;
  amCreditLoadData(&backup->m_CreditData);
  amCreditLoadBookkeeping(&backup->m_Bookkeeping);
  const int stored = data->m_BackupInfo.Save();
  if (stored == AM_BACKUP_STATUS_OK) {
    amCreditIsModified(1);
    amCreditIsModified(2);
  }
  return stored;
}

}  // namespace

TCL_BACKUP_CLEAR_ITEM::TCL_BACKUP_CLEAR_ITEM(const char* strCaption)
    : TCL_LINK_ITEM(strCaption, nullptr), m_BlinkCount(0), m_bCleared(0), m_bFailed(0) {}

// The clear is reported as it went: a failed save reads CLEAR FAILED, never CLEARED.
void TCL_BACKUP_CLEAR_ITEM::OnDecide() {
  if (!m_bCleared) {
    const int r = ClearCredits();
    m_bFailed = r < 0;
    m_BlinkCount = kBlinkFrames;
    m_bCleared = 1;
    SetCaption(m_bFailed ? "\tCLEAR FAILED\t" : "\tCLEARED\t");
    if (m_bFailed) {
      std::printf("TCL_BACKUP_CLEAR_ITEM - ClearConfig() failed (%d)\n", r);
    } else {
      std::printf("TCL_BACKUP_CLEAR_ITEM - ClearConfig()\n");
    }
    return;
  }
  if (m_BlinkCount == 0) TCL_LINK_ITEM::OnDecide();
}

void TCL_BACKUP_CLEAR_ITEM::OnTick(TCL_EVENT Event) {
  if (m_BlinkCount > 0 && --m_BlinkCount == 0) SetCaption(m_bFailed ? "CLEAR FAILED" : "CLEARED");
  TCL_LINK_ITEM::OnTick(Event);
}

void TCL_BACKUP_CLEAR_ITEM::OnPrevious() {
  if (!m_bCleared) TCL_LINK_ITEM::OnPrevious();
}

void TCL_BACKUP_CLEAR_ITEM::OnNext() {
  if (!m_bCleared) TCL_LINK_ITEM::OnNext();
}

TCL_BACKUP_CLEAR_MENU::TCL_BACKUP_CLEAR_MENU()
    : m_bCleared(0), tcli_MenuTitle("BACKUP CLEAR"), tcli_YesClear("YES (CLEAR)"),
      tcli_NoCancel("NO (CANCEL)", nullptr), tcli_MenuGuide(kGuideSelect, 0) {
  AddItem(&tcli_MenuTitle);
  AddItem(&tcli_YesClear);
  AddItem(&tcli_NoCancel);
  AddItem(&tcli_MenuGuide);
  SetCursor(-1);
}

void TCL_BACKUP_CLEAR_MENU::OnEnter() {
  m_bCleared = 0;
  tcli_YesClear.SetCaption("YES (CLEAR)");
  tcli_YesClear.m_bCleared = 0;
  tcli_YesClear.m_bFailed = 0;
  tcli_MenuGuide.SetCaption(kGuideSelect);
  SetCursor(-1);
}

void TCL_BACKUP_CLEAR_MENU::OnTick(TCL_EVENT Event) {
  if (!m_bCleared && tcli_YesClear.m_bCleared) {
    m_bCleared = 1;
    tcli_MenuGuide.SetCaption("PRESS TEST TO EXIT");
  }
  TCL_MENU::OnTick(Event);
}
