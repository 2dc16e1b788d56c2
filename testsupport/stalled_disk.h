// A disk that has stopped answering, for tests of what waits on it: the kit's server thread holds
// every open and read queued for it (kitfs::HoldServerForTest) for the object's lifetime. The file
// system must run with its server thread (synchronous mode off, InitFileSystem).
//
// Run watches one step of the code under test on the game's own clock (core/clock.h, whatever
// source the test gave it): when the step is still running after `patience_ms` of that clock, the
// disk answers again so that the step can end, and Run answers false (the step waited on the disk
// past any bound it should keep). A step whose clock stands still for a minute of real time (a wait
// without a bound that reads no clock) is let go the same way. A wait without a bound then fails the
// test instead of hanging it, and a machine too busy to run the step quickly fails nothing: its
// bounds are counted on the clock the step itself reads.
//
//   testsupport::StalledDisk disk;
//   EXPECT_TRUE(disk.Run([&] { Frame(); })) << "the frame waited on the stalled disk";
//   disk.Release();   // the disk answers again
#pragma once

#include <cstdint>
#include <functional>

namespace testsupport {

class StalledDisk {
 public:
  StalledDisk();
  ~StalledDisk();
  StalledDisk(const StalledDisk&) = delete;
  StalledDisk& operator=(const StalledDisk&) = delete;

  bool Run(const std::function<void()>& step, int64_t patience_ms = 20000);
  void Release();

 private:
  bool held_ = true;
};

}  // namespace testsupport
