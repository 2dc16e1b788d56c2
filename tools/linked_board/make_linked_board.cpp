// make_linked_board ROOT TOTAL LINK_ID ADDRESS [MASK]: writes the board root of one linked cabinet
// (the settings record with total machines and link id, the eth0 record with address and mask,
// 255.0.0.0 by default) for scripts/linklab.sh, through the same writer the tests use.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/linked_board.h"

namespace {

bool Number(const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool Address(const char* text) {
  in_addr a{};
  return inet_pton(AF_INET, text, &a) == 1;
}

}  // namespace

int main(int argc, char** argv) {
  testsupport::LinkedBoard b;
  if ((argc != 5 && argc != 6) || !Number(argv[2], 1, 4, &b.total) ||
      !Number(argv[3], 1, 4, &b.link_id) || !Address(argv[4]) || (argc == 6 && !Address(argv[5]))) {
    std::fprintf(stderr,
                 "usage: make_linked_board ROOT TOTAL LINK_ID ADDRESS [MASK]\n"
                 "Writes a linked cabinet's board root: TOTAL machines 1-4, LINK_ID 1-4, the eth0\n"
                 "ADDRESS and MASK (default 255.0.0.0) as dotted quads.\n");
    return 2;
  }
  b.ip = argv[4];
  if (argc == 6) b.mask = argv[5];
  if (!testsupport::BuildLinkedBoardRoot(argv[1], b)) {
    std::fprintf(stderr, "make_linked_board: cannot write the records below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
