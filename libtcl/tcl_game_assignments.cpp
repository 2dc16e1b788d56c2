// GAME ASSIGNMENTS: difficulty and advertise sound, saved on leaving only when one of them changed.
#include <cstdio>

#include "libtcl/tcl_service_menu.h"

namespace {
// Used twice: as the first caption and in OnEnter, which puts it back after a failed save has
// replaced it.
const char* const kGuide = "SELECT WITH SERVICE AND PRESS TEST";
}

// Both setting items get the address of a byte inside m_UserData, the same bytes OnExit compares,
// so the page needs no step to copy choices back. m_Difficulty and m_AdSound hold the values found
// on entry.
TCL_GAME_ASSIGNMENTS_MENU::TCL_GAME_ASSIGNMENTS_MENU()
    : m_Difficulty(0), m_AdSound(0), m_UserData(), tcli_MenuTitle("GAME ASSIGNMENTS"),
      tcli_GameDifficulty("GAME DIFFICULTY        ",
                          &m_UserData.m_GameData.m_GameAssignments.m_Difficulty,
                          tclTemplateTable_GameDifficulty),
      tclc_GameDifficulty(-1),
      tcli_AdvertiseSound("ADVERTISE SOUND        ",
                          &m_UserData.m_GameData.m_GameAssignments.m_AdSound,
                          tclTemplateTable_AdvertiseSound),
      tclc_AdvertiseSound(-1), tcli_MenuExit("EXIT", nullptr), tcli_MenuGuide(kGuide, 0), m_bSaveFailed(0) {
  std::printf("TCL_GAME_ASSIGNMENTS_MENU - GetInfo()\n");
  AddItem(&tcli_MenuTitle);
  tclc_GameDifficulty = AddItem(&tcli_GameDifficulty);
  tclc_AdvertiseSound = AddItem(&tcli_AdvertiseSound);
  AddItem(&tcli_MenuExit);
  AddItem(&tcli_MenuGuide);
  SetCursor(-1);
}

void TCL_GAME_ASSIGNMENTS_MENU::OnEnter() {
  m_bSaveFailed = 0;
  tcli_MenuGuide.SetCaption(kGuide);
  tcli_MenuGuide.SetExitOnDecide(0);
  // A failed load leaves the page on the defaults, which are written only if the operator then
  // changes one.
  if (m_UserData.Load() < 0) m_UserData.Init();
  m_Difficulty = m_UserData.m_GameData.m_GameAssignments.m_Difficulty;
  m_AdSound = m_UserData.m_GameData.m_GameAssignments.m_AdSound;
}

void TCL_GAME_ASSIGNMENTS_MENU::OnExit() {
  // After a failed save the page is left on the second attempt, without saving again.
  if (m_bSaveFailed) return;
  const TCL_GAME_ASSIGNMENTS& now = m_UserData.m_GameData.m_GameAssignments;
  // Values are compared, so a setting changed and then put back causes no EEPROM write.
  if (now.m_Difficulty == m_Difficulty && now.m_AdSound == m_AdSound) return;
  std::printf("TCL_GAME_ASSIGNMENTS_MENU::OnExit save setting\n");
  const int r = m_UserData.Save();
  if (r < 0) {
    // Stays set until OnEnter clears it.
    m_bSaveFailed = 1;
    tclReportSaveFailure(this, &tcli_MenuGuide, "TCL_GAME_ASSIGNMENTS_MENU", r);
  }
}
