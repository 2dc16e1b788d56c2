/*
 * Points the board root variable at the new directory for the length of one call, writes the
 * network and settings records there through the board code, and then puts the variable back. It
 * changes the process environment and the shared board state, so nothing else may use them
 * meanwhile.
 */
#include "testsupport/linked_board.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstdio>

#include "board/am_backup.h"
#include "board/am_eeprom.h"
#include "cabinet/bookkeeping.h"
#include "platform/board/sim_eeprom.h"
#include "testsupport/board_network.h"

namespace testsupport {

bool BuildLinkedBoardRoot(const std::string& root, const LinkedBoard& b) {
  mkdir(root.c_str(), 0755);
  const char* old = std::getenv("RACER_BOARD_ROOT");
  // Copied because the setenv below may invalidate the text behind old, which later serves only as
  // a null test.
  const std::string saved = old ? old : "";
  setenv("RACER_BOARD_ROOT", root.c_str(), 1);
  simEepromReset();
  WriteEth0Record(Eth0Fixed(b.ip, b.mask, "", "", ""));
  bool ok = amEepromInit() == 0 && amBackupInit() == 0;
  if (ok) {
    std::fflush(stdout);
    // The defaults come first, so settings skipped below keep their default values.
    init_game_assign_data();
    if (b.total > 0) {
      book_set_total_machine(b.total);
      book_set_link_ID(b.link_id);
      book_set_group(b.group);
    }
    if (b.difficulty >= 0) book_set_difficulty(b.difficulty);
    if (b.cabinet_type >= 0) book_set_cabinet(b.cabinet_type);
    if (b.operation_type >= 0) book_set_operation_type(b.operation_type);
    save_config();
  }
  amEepromExit();
  amBackupExit();
  simEepromReset();
  if (old) setenv("RACER_BOARD_ROOT", saved.c_str(), 1);
  else unsetenv("RACER_BOARD_ROOT");
  return ok;
}

}  // namespace testsupport
