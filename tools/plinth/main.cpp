// plinth [-a | -c]: the model viewer. Shows the game's model sets from "data/" below the working
// folder, lit by the Cg pair ("-c", the default) or the assembly pair ("-a").
#include <cstdio>

#include "tools/plinth/viewer.h"

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  return plinth::RunViewer(argc, argv);
}
