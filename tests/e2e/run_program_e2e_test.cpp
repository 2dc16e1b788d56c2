// The test's side of a whole program: waits that last what is left of the whole-program bound end
// as soon as the program does, and its status is kept for the wait for its end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testsupport/frame_shot_client.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(RunningProgramE2E, AProgramThatEndsEndsTheWaitsForItAndKeepsItsStatus) {
  testsupport::TempDir dir;
  // Output that never comes: the wait ends with the program, whose status the end still gives.
  testsupport::RunningProgram quits;
  ASSERT_TRUE(quits.Start("/bin/sh", {"-c", "echo started; exit 3"}, {}, dir.File("quits.log")));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(quits.WaitForOutput("never printed", WholeProgramTimeLeftMs())) << quits.Output();
  testsupport::ProgramRun r = quits.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_EQ(r.out, "started\n");
  EXPECT_LT(SecondsSince(t0), 60.0);

  // A picture asked of a program that draws none and ends: no picture, and no wait past its end.
  testsupport::RunningProgram draws_nothing;
  ASSERT_TRUE(draws_nothing.Start("/bin/sh", {"-c", "trap '' USR1; echo up; sleep 2"}, {},
                                  dir.File("nothing.log")));
  ASSERT_TRUE(draws_nothing.WaitForOutput("up\n", WholeProgramTimeLeftMs()));
  t0 = std::chrono::steady_clock::now();
  testsupport::PpmImage pic;
  EXPECT_FALSE(testsupport::ShootFrame(draws_nothing, dir.File("frame.ppm"), &pic));
  EXPECT_LT(SecondsSince(t0), 60.0);
  r = draws_nothing.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
