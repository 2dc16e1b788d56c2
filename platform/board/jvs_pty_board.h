// A simulated JVS I/O board at the far end of a pseudo-terminal, for the game to reach over its
// serial code path (RACER_JVS_DEVICE names the link below): the board of jvs_ioboard.h, answered
// through the chain logic of jvs_simbus.h, on a thread of its own. Switches give it the habits of
// real boards and adapters:
// - after a reset it re-initialises and drops every byte that arrives for a while;
// - it answers late, or holds its answers until let go, or goes silent (set while it runs);
// - the adapter echoes every request back;
// - it can be stopped and started again: the pseudo-terminal is closed, and a new one is made and
//   the link pointed at it, with the board back at power-on (no address, counters at 0).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/board/jvs_ioboard.h"

struct SIM_JVS_PTY_OPTIONS {
  int resetQuietMs = 50;  // bytes arriving within this time after a reset are dropped
  int answerDelayMs = 0;  // every answer leaves this much later
  bool echo = false;      // every request comes back first, as from an RS-485 adapter
};

class SimJvsPtyBoard {
 public:
  // `link`: the path the game is given; a symbolic link to the current pseudo-terminal.
  SimJvsPtyBoard(std::string link, SIM_JVS_PTY_OPTIONS options);
  ~SimJvsPtyBoard();
  SimJvsPtyBoard(const SimJvsPtyBoard&) = delete;
  SimJvsPtyBoard& operator=(const SimJvsPtyBoard&) = delete;

  // Powers the board on behind a new pseudo-terminal and serves it; false when none could be made.
  bool Start();
  // Powers it off: the thread ends and the pseudo-terminal is closed (the game's side hangs up).
  void Stop();

  const std::string& link() const { return link_; }
  // While running: every answer leaves this much later; answers wait until let go; nothing is
  // answered at all (requests are still taken).
  void SetAnswerDelayMs(int ms) { delayMs_ = ms; }
  void Hold(bool hold);
  void SetSilent(bool silent) { silent_ = silent; }
  // Runs `fn` on the board while the serving thread keeps off it (inputs, coins, what it saw).
  void WithBoard(const std::function<void(SIM_JVS_BOARD*)>& fn);
  // Whole packets taken since the last start, and packets or stray bytes dropped while the board
  // re-initialised.
  int packets() const { return packets_; }
  int dropped() const { return dropped_; }
  // Addressed packets answered since the last start (the game's polls once it runs).
  int answered() const { return answered_; }

 private:
  void Serve();
  // Waits while answers are held; false when the board is being stopped.
  bool WaitUntilLetGo();

  std::string link_;
  SIM_JVS_PTY_OPTIONS options_;
  SIM_JVS_BOARD board_{};
  std::mutex lock_;
  std::thread thread_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the master never sees the line hang up between the game's opens
  int wake_[2] = {-1, -1};
  std::atomic<int> packets_{0};
  std::atomic<int> dropped_{0};
  std::atomic<int> answered_{0};
  std::atomic<int> delayMs_{0};
  std::atomic<bool> silent_{false};
  std::mutex holdLock_;
  std::condition_variable letGo_;
  bool held_ = false;
  bool stopping_ = false;
};
