// Frame driver for test-menu tests: ticks a stack with a switch word, then redraws the grid.
#pragma once

#include <string>
#include <vector>

#include "libtcl/tcl.h"
#include "testsupport/tcl_grid.h"

namespace tcltest {

constexpr uint32_t kDown = TCL_EVENT_SW_DOWN;
constexpr uint32_t kUp = TCL_EVENT_SW_UP;
constexpr uint32_t kService = TCL_EVENT_SW_SERVICE;
constexpr uint32_t kTest = TCL_EVENT_SW_TEST;

struct Driver {
  testsupport::TclGrid grid;
  TCL_TEST test;
  int last = 0;

  // One frame as a host runs it: tick with the switches held, then draw the top menu at row 0.
  int Frame(uint32_t switches) {
    last = test.OnTick(switches);
    grid.Clear();
    test.OnRender(TCL_LOCATOR(0, 0));
    return last;
  }
  // Press and release: the press frame, then a released frame. Returns the second result.
  int Press(uint32_t switches) {
    Frame(switches);
    return Frame(0);
  }
};

// A menu that logs its enter, exit and co-exit calls.
class LogMenu : public TCL_MENU {
 public:
  LogMenu(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnEnter() override { log_->push_back(name_ + ":enter"); }
  void OnExit() override { log_->push_back(name_ + ":exit"); }
  void OnCoExit() override { log_->push_back(name_ + ":coexit"); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

}  // namespace tcltest
