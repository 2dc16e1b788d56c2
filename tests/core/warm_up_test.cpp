// How many warm-up helpers the game may start: the cores its affinity allows, and fewer under a
// control group's CPU limit, read from the group's files (version 2 or 1), the smallest limit on
// the way up to the root counting, and a file that makes no sense setting none.
#include <gtest/gtest.h>

#include <sched.h>

#include <string>

#include "core/warm_up.h"
#include "testsupport/temp_dir.h"

namespace {

TEST(WarmUpCores, ACpuLimitOfTheProcesssGroupOrAGroupAboveItCounts) {
  struct Case {
    const char* what;
    const char* self;     // /proc/self/cgroup
    const char* file;     // below the root
    const char* text;
    const char* file2;    // a second file, or null
    const char* text2;
    long cores;
  } cases[] = {
      {"v2, no limit", "0::/game\n", "game/cpu.max", "max 100000\n", nullptr, nullptr, 0},
      {"v2, two cores", "0::/game\n", "game/cpu.max", "200000 100000\n", nullptr, nullptr, 2},
      {"v2, a part core rounds up", "0::/game\n", "game/cpu.max", "150000 100000\n", nullptr, nullptr, 2},
      {"v2, the parent's smaller limit", "0::/a/game\n", "a/game/cpu.max", "300000 100000\n", "a/cpu.max",
       "100000 100000\n", 1},
      {"v2, nonsense", "0::/game\n", "game/cpu.max", "lots\n", nullptr, nullptr, 0},
      {"v2, a zero period", "0::/game\n", "game/cpu.max", "100000 0\n", nullptr, nullptr, 0},
      {"v1, three cores", "4:memory:/m\n3:cpu,cpuacct:/game\n0::/\n", "cpu/game/cpu.cfs_quota_us", "300000\n",
       "cpu/game/cpu.cfs_period_us", "100000\n", 3},
      {"v1, none", "3:cpu,cpuacct:/game\n", "cpu/game/cpu.cfs_quota_us", "-1\n", "cpu/game/cpu.cfs_period_us",
       "100000\n", 0},
      {"a path leaving the root", "0::/../etc\n", "cpu.max", "100000 100000\n", nullptr, nullptr, 1},
      // Numbers whose product or sum overflowed a 64-bit count: no limit that makes sense.
      {"v2, a period of years", "0::/game\n", "game/cpu.max", "1 3000000000000000\n", nullptr, nullptr, 0},
      {"v2, the largest quota", "0::/game\n", "game/cpu.max", "9223372036854771712 2251799813685247\n", nullptr,
       nullptr, 0},
      {"v1, a period of years", "3:cpu,cpuacct:/game\n", "cpu/game/cpu.cfs_quota_us", "100000\n",
       "cpu/game/cpu.cfs_period_us", "3000000000000000\n", 0},
      {"v2, more digits than a count holds", "0::/game\n", "game/cpu.max", "100000 99999999999999999999999\n",
       nullptr, nullptr, 0},
      {"v2, a second's period, 4096 cores", "0::/game\n", "game/cpu.max", "4096000000 1000000\n", nullptr, nullptr,
       4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir root;
    root.Write(c.file, c.text);
    if (c.file2) root.Write(c.file2, c.text2);
    EXPECT_EQ(RacerCgroupCores(root.path(), c.self), c.cores);
  }
}

TEST(WarmUpCores, TheCoresTheProcessMayRunOnCount) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const long pinned = RacerUsableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(pinned, 1);
  EXPECT_LE(RacerUsableCores(), CPU_COUNT(&all));
  EXPECT_GE(RacerUsableCores(), 1);
}

}  // namespace
