// GAME TEST MENU: the top service menu, owning every standard page.
#include <cstdio>
#include <cstring>

#include "libtcl/tcl_service_menu.h"
#include "platform/board/board_os.h"

namespace {

// Builds the top menu page from rows that are ticked and drawn in the order they are added.
// Choosing a link row pushes its page onto the menu stack, while EXIT, whose page is null, asks
// the stack to drop this menu. Whether the rows that depend on the basebd driver appear is settled
// once, by running lsmod while the constructor adds the rows.
const char* const kGuide = "SELECT WITH SERVICE AND PRESS TEST";

// True when `listing` (lsmod's output) has a line whose first word is `module`.
bool ListsModule(const char* listing, const char* module) {
  const size_t n = std::strlen(module);
  for (const char* line = listing; *line != '\0';) {
    // The character after the match must end the word, so basebd does not match a line for
    // basebd_x. strncmp stops at the listing's end, so line[n] is read only after n matching
    // characters.
    if (std::strncmp(line, module, n) == 0 && (line[n] == ' ' || line[n] == '\t' ||
                                              line[n] == '\n' || line[n] == '\0')) {
      return true;
    }
    const char* next = std::strchr(line, '\n');
    if (next == nullptr) break;
    line = next + 1;
  }
  return false;
}

}  // namespace

// The driver test runs `lsmod` alone, with no shell, and matches the module here.
int32_t tclIsBasebdLoaded() {
  static const char* const argv[] = {"lsmod", nullptr};
  char out[8192];
  const int status = bosRunCommand(argv, out, static_cast<int>(sizeof out));
  if (status != 0) return 0;
  return ListsModule(out, "basebd") ? 1 : 0;
}

TCL_GAME_TEST_MENU::TCL_GAME_TEST_MENU()
    : tcli_MenuTitle("GAME TEST MENU"),
      tcli_GameAssignments("GAME ASSIGNMENTS", &tclm_GameAssignments),
      tcli_InputTest("INPUT TEST", &tclm_InputTest),
      tcli_OutputTest("OUTPUT TEST", &tclm_OutputTest),
      tcli_CloseSetting("CLOSE SETTING", &tclm_CloseSetting),
      tcli_Bookkeeping("BOOKKEEPING", &tclm_Bookkeeping),
      tcli_BackupClear("BACKUP CLEAR", &tclm_BackupClear), tcli_MenuExit("EXIT", nullptr),
      tcli_MenuGuide(kGuide, 0) {
  std::printf("TCL_GAME_TEST_MENU - LoadAll()\n");
  AddItem(&tcli_MenuTitle);
  AddItem(&tcli_GameAssignments);
  AddItem(&tcli_InputTest);
  AddItem(&tcli_OutputTest);
  AddItem(&tcli_CloseSetting);
  if (tclIsBasebdLoaded()) {
    AddItem(&tcli_Bookkeeping);
    AddItem(&tcli_BackupClear);
  }
  AddItem(&tcli_MenuExit);
  AddItem(&tcli_MenuGuide);
  // Needs the rows in place first: -1 counts back to the last selectable row, which is EXIT with
  // or without the driver rows.
  SetCursor(-1);
}

TCL_GAME_TEST_MENU::~TCL_GAME_TEST_MENU() { std::printf("TCL_GAME_TEST_MENU - SaveAll()\n"); }

void TCL_GAME_TEST_MENU::OnCoExit() { std::printf("TCL_GAME_TEST_MENU::OnCoExit\n"); }
