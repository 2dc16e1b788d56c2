// The board demonstration: the screen mode of the board-layer build of the demo framework. A lit
// teapot turning under a Cg vertex program, the switch and analog state of every JVS node, the
// credits, and TEST to enter the game test menu.
#pragma once

#include "tools/demofw/demofw.h"

class DEMOMODE : public CHILD {
 public:
  DEMOMODE();
  ~DEMOMODE() override;
  void Server() override;
  void OnRender();
};
