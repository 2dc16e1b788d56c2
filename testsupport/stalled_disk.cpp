/*
 * Holds the file system's server thread while a step of test code runs, and lets it go when that
 * step waits too long. The step runs on the caller's thread; a watcher thread polls the clock
 * beside it, and the two share their flags under one mutex. The hold is taken only on
 * construction, so once it is let go, later steps run on an answering disk.
 */
#include "testsupport/stalled_disk.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "platform/testing.h"

namespace testsupport {

StalledDisk::StalledDisk() { kitfs::HoldServerForTest(true); }

StalledDisk::~StalledDisk() { Release(); }

void StalledDisk::Release() {
  // With held_ false a further call does nothing, so the destructor cannot end a hold that another
  // object has taken since.
  if (held_) kitfs::HoldServerForTest(false);
  held_ = false;
}

bool StalledDisk::Run(const std::function<void()>& step, int64_t patience_ms) {
  // How often the watcher looks at the step's clock, and how long that clock may stand still.
  constexpr auto kLook = std::chrono::milliseconds(10);
  constexpr auto kStandingStill = std::chrono::seconds(60);
  std::mutex mu;
  std::condition_variable cv;
  bool done = false, let_go = false;
  // Read before the watcher starts, so that its start-up time counts towards the patience.
  const int64_t from = LastPerformanceCounterReading();
  std::thread watch([&] {
    int64_t seen = from;
    auto moved_at = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mu);
    // The wait gives up the mutex, which lets the finished step set done. It returns true once
    // done is set and false after each look.
    while (!cv.wait_for(lock, kLook, [&] { return done; })) {
      const int64_t now = LastPerformanceCounterReading();
      if (now != seen) {
        seen = now;
        moved_at = std::chrono::steady_clock::now();
      }
      // The counter is compared in thousandths of a millisecond: a patience of 20000 allows
      // 20,000,000 counts.
      if (now - from >= patience_ms * 1000 || std::chrono::steady_clock::now() - moved_at >= kStandingStill) {
        let_go = true;
        kitfs::HoldServerForTest(false);
        return;
      }
    }
  });
  step();
  {
    std::lock_guard<std::mutex> lock(mu);
    done = true;
  }
  cv.notify_all();
  watch.join();
  // let_go is read without the lock, which is sound only after the join.
  if (let_go) held_ = false;
  return !let_go;
}

}  // namespace testsupport
