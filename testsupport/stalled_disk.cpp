#include "testsupport/stalled_disk.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/testing.h"

namespace testsupport {

StalledDisk::StalledDisk() { kitfs::HoldServerForTest(true); }

StalledDisk::~StalledDisk() { Release(); }

void StalledDisk::Release() {
  if (held_) kitfs::HoldServerForTest(false);
  held_ = false;
}

bool StalledDisk::Run(const std::function<void()>& step, std::chrono::seconds patience) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false, let_go = false;
  std::thread watch([&] {
    std::unique_lock<std::mutex> lock(mu);
    if (cv.wait_for(lock, patience, [&] { return done; })) return;
    let_go = true;
    kitfs::HoldServerForTest(false);
  });
  step();
  {
    std::lock_guard<std::mutex> lock(mu);
    done = true;
  }
  cv.notify_all();
  watch.join();
  if (let_go) held_ = false;
  return !let_go;
}

}  // namespace testsupport
