// A disk that has stopped answering, for tests of what waits on it: the kit's server thread holds
// every open and read queued for it (kitfs::HoldServerForTest) for the object's lifetime. The file
// system must run with its server thread (synchronous mode off, InitFileSystem).
//
// Run watches one step of the code under test: when the step is still running after `patience`,
// the disk answers again so that the step can end, and Run answers false (the step waited on the
// disk without a bound). A wait without a bound then fails the test instead of hanging it.
//
//   testsupport::StalledDisk disk;
//   EXPECT_TRUE(disk.Run([&] { Frame(); })) << "the frame waited on the stalled disk";
//   disk.Release();   // the disk answers again
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

class StalledDisk {
 public:
  StalledDisk();
  ~StalledDisk();
  StalledDisk(const StalledDisk&) = delete;
  StalledDisk& operator=(const StalledDisk&) = delete;

  bool Run(const std::function<void()>& step, std::chrono::seconds patience = std::chrono::seconds(20));
  void Release();

 private:
  bool held_ = true;
};

}  // namespace testsupport
