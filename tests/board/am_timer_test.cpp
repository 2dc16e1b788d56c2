// Board timer: time of day and 32-bit elapsed microseconds.
#include <gtest/gtest.h>

#include "board/am_timer.h"

namespace {

TEST(AmTimer, ElapsedMicroseconds) {
  timeval a = {10, 900000}, b = {12, 100000};
  EXPECT_EQ(amTimerDiffUsec(&a, &b), 1200000);
  EXPECT_EQ(amTimerDiffUsec(&b, &a), -1200000);
  EXPECT_EQ(amTimerDiffUsec(&a, &a), 0);
  EXPECT_EQ(amTimerDiffUsec(nullptr, &b), -1);
  EXPECT_EQ(amTimerDiffUsec(&a, nullptr), -1);
  // Past about 35 minutes the 32-bit result wraps (callers time short intervals only).
  timeval c = {10 + 2148, 900000};
  EXPECT_LT(amTimerDiffUsec(&a, &c), 0);
}

TEST(AmTimer, GetFillsAndReturnsItsArgument) {
  EXPECT_EQ(amTimerGet(nullptr), nullptr);
  timeval tv = {0, 0};
  EXPECT_EQ(amTimerGet(&tv), &tv);
  EXPECT_GT(tv.tv_sec, 1000000000);  // a time of day, not a count since boot
  EXPECT_LT(tv.tv_usec, 1000000);
}

}  // namespace
