// The worker thread: answers before any job, a refused request while a job runs, the once-only
// report of an end, the busy result, silence at level 0, many jobs each run exactly once, and
// destruction while a job is blocked in a read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "tools/gleaner/zevothread.h"

namespace {

// A job that waits until the test lets it go.
struct Gate {
  std::atomic<int> started{0};
  std::atomic<int> release{0};
  int result = 0;
};
int GateJob(void* p) {
  Gate* g = static_cast<Gate*>(p);
  g->started = 1;
  while (!g->release) std::this_thread::sleep_for(std::chrono::microseconds(50));
  return g->result;
}

int WaitDone(ZEVOTHREAD* t) {
  for (int i = 0; i < 200000; ++i) {
    if (t->IsDone(1)) return 1;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return 0;
}

class ZevoThreadTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = ZEVOTHREAD::m_DebugLevel; }
  void TearDown() override { ZEVOTHREAD::m_DebugLevel = saved_; }
  int32_t saved_ = 1;
};

TEST_F(ZevoThreadTest, AnswersBeforeAnyRequestAndAroundOneJob) {
  ZEVOTHREAD::m_DebugLevel = 0;
  testing::internal::CaptureStdout();
  {
    ZEVOTHREAD t("answers");
    EXPECT_STREQ(t.m_strName, "answers");
    EXPECT_EQ(t.IsDone(0), 0);
    EXPECT_EQ(t.IsDone(1), 0);
    EXPECT_EQ(t.Return(), 0);

    Gate g;
    g.result = 7;
    // The worker may still be on its way to its first wait: it holds the lock until then.
    while (!t.Request(GateJob, &g)) std::this_thread::sleep_for(std::chrono::microseconds(50));
    EXPECT_EQ(t.Return(), -1);  // busy or not yet run
    while (!g.started) std::this_thread::sleep_for(std::chrono::microseconds(50));
    Gate other;
    other.result = 99;
    EXPECT_EQ(t.Request(GateJob, &other), 0);
    EXPECT_EQ(t.IsDone(0), 0);
    EXPECT_EQ(t.IsDone(1), 0);
    EXPECT_EQ(t.Return(), -1);
    EXPECT_EQ(t.m_pArg, &g);  // read after the job below has ended, under no lock: the worker waits
    g.release = 1;
    ASSERT_EQ(WaitDone(&t), 1);
    EXPECT_EQ(t.IsDone(1), 0);  // reported once
    EXPECT_EQ(t.IsDone(0), 1);  // until the next request
    EXPECT_EQ(t.IsDone(0), 1);
    EXPECT_EQ(t.Return(), 7);
    EXPECT_EQ(other.started.load(), 0);

    // IsDone(0) also takes the "just now" report.
    Gate third;
    third.release = 1;
    third.result = 3;
    ASSERT_EQ(t.Request(GateJob, &third), 1);
    while (!t.IsDone(0)) std::this_thread::sleep_for(std::chrono::microseconds(50));
    EXPECT_EQ(t.IsDone(1), 0);
    EXPECT_EQ(t.Return(), 3);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ZevoThreadTest, TracesByLevel) {
  ZEVOTHREAD::m_DebugLevel = 3;
  testing::internal::CaptureStdout();
  {
    ZEVOTHREAD t(nullptr);
    Gate g;
    g.release = 1;
    while (!t.Request(GateJob, &g)) std::this_thread::sleep_for(std::chrono::microseconds(50));
    ASSERT_EQ(WaitDone(&t), 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "zevothread: ZEVOTHREAD::ZEVOTHREAD()\n"
            "zevothread: pthread_create = 0\n"
            "zevothread: exec [NoName]\n"
            "zevothread: done [NoName]\n"
            "zevothread: ZEVOTHREAD::~ZEVOTHREAD()\n"
            "zevothread: pthread_cancel = 0\n");
}

std::atomic<int> g_runs[10000];
struct Counted {
  int index;
  int usec;
};
int CountedJob(void* p) {
  Counted* c = static_cast<Counted*>(p);
  g_runs[c->index]++;
  if (c->usec) std::this_thread::sleep_for(std::chrono::microseconds(c->usec));
  return c->index;
}

TEST_F(ZevoThreadTest, EveryRequestRunsExactlyOnce) {
  ZEVOTHREAD::m_DebugLevel = 0;
  for (auto& r : g_runs) r = 0;
  std::mt19937 rng(84);
  ZEVOTHREAD t("cycles");
  Counted job{0, 0};
  for (int i = 0; i < 10000; ++i) {
    // Jobs from none to a few tens of microseconds: requests meet the worker at every point of
    // its loop.
    job = {i, static_cast<int>(rng() % 4 == 0 ? rng() % 40 : 0)};
    while (!t.Request(CountedJob, &job)) std::this_thread::yield();
    while (!t.IsDone(1)) std::this_thread::yield();
    ASSERT_EQ(t.Return(), i);
  }
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(g_runs[i].load(), 1) << i;
}

int ReadJob(void* p) {
  char c;
  return static_cast<int>(read(*static_cast<int*>(p), &c, 1));
}

TEST_F(ZevoThreadTest, DestroyedWhileAJobWaitsInARead) {
  ZEVOTHREAD::m_DebugLevel = 0;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    ZEVOTHREAD t("reader");
    while (!t.Request(ReadJob, &fds[0])) std::this_thread::sleep_for(std::chrono::microseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(t.IsDone(0), 0);
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
