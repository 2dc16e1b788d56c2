// make_sample_data DIR: writes the sample data tree into DIR, so that `racer`, started with DIR as
// its working directory, boots and plays its attract cycle on a machine without the game's data.
// No original data is used: every file comes from the project's own format writers
// (testsupport/), and every picture says in words what it stands for. The same run always gives
// the same bytes. Only the tree's own files are written; nothing else in DIR is touched or
// removed. The shader programs ("shader/") are the build's own: scripts/run.sh links them in.
//
// The rule for what follows: an issue that adds a file format adds its sample files to this tree
// in the same change (testsupport::BuildSampleTree, or testsupport::BuildBootTree for a file the
// boot or the attract modes read), and the tree's self-check test
// (tests/tools/sample_data/sample_data_test.cpp) loads them through the game's own loader. Sound
// packs, course and collision files, a car, music and a movie join this way as their subsystems
// are built.
#include <cstdio>
#include <string>

#include "platform/board_root.h"
#include "testsupport/boot_tree.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: make_sample_data DIR\n"
                         "Writes the sample data tree that racer reads into DIR (created when missing).\n");
    return 2;
  }
  const std::string root = argv[1];
  if (!platform::MakeDirs(root, 0755)) {
    std::fprintf(stderr, "make_sample_data: cannot create the directory %s\n", root.c_str());
    return 1;
  }
  if (!testsupport::BuildSampleTree(root)) {
    std::fprintf(stderr, "make_sample_data: the tree in %s is incomplete\n", root.c_str());
    return 1;
  }
  std::printf("sample data written to %s\n", root.c_str());
  return 0;
}
