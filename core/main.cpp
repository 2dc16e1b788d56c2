// The game program: takes no options (argc and argv go only to GLUT).
#include <cstdio>

#include "core/game_main.h"
#include "core/warm_up.h"
#include "libtcl/tcl_item.h"
#include "platform/board_root.h"

int main(int argc, char** argv) {
  if (RacerWarmUpHelperMain()) return 0;  // a helper of the start-up (core/warm_up.h)
  // Diagnostics are read line by line by whoever watches the cabinet's output.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // The board's files go below the board root and nowhere else: without one the game does not start.
  if (!platform::OpenBoardRoot("racer")) return 1;
  // The test-menu rows' missing-menu line is for the tool programs, not the game.
  tclItemSetDiagnostic(0);
  RacerStartWarmUpHelpers();
  RacerOpenDisplay(&argc, argv);
  RacerStartSubsystems();
  RacerFrameLoop();
  RacerShutdown();
  return RacerExitStatus();
}
