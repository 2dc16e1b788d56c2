// Board roots of linked cabinets (or of one cabinet with other settings) for whole-program tests:
// the settings record (total machines, link id, group and what a test changes) and the eth0
// record (address and mask) written through the board library's own record writers.
//
//   testsupport::LinkedBoard b;  b.total = 3;  b.link_id = 2;  b.ip = "127.0.0.2";
//   ASSERT_TRUE(testsupport::BuildLinkedBoardRoot(dir + "/root2", b));
#pragma once

#include <string>

namespace testsupport {

struct LinkedBoard {
  int total = 2;  // 0: a cabinet on its own (the default record's link settings kept)
  int link_id = 1;  // 1-based
  int group = 1;    // 1-based
  int difficulty = -1;  // -1: the default record's
  int cabinet_type = -1;
  int operation_type = -1;
  std::string ip = "127.0.0.1";
  std::string mask = "255.0.0.0";
};

// Creates `root` when missing and writes the two records below it; the current board root
// (RACER_BOARD_ROOT) is left as it was. False when a record could not be written.
bool BuildLinkedBoardRoot(const std::string& root, const LinkedBoard& board);

}  // namespace testsupport
