// Page-collection driver.
#include "core/collect.h"

#include <sys/time.h>

#include <cstdio>

#include "board/am_timer.h"
#include "core/syslog.h"
#include "platform/kswap.h"

namespace {
int32_t s_reportToStdout = 0;
}  // namespace

void collectSetReportToStdout(int32_t bOn) { s_reportToStdout = bOn ? 1 : 0; }
int32_t collectGetReportToStdout() { return s_reportToStdout; }

COLLECT::COLLECT() : m_GetSize(0), m_Time(1), m_CollectSize(16), m_ZeroCount(0) {}

COLLECT::~COLLECT() {}

int COLLECT::Collect(const COLLECTARG* arg, COLLECTRESULT* result) {
  if (arg == nullptr) {
    if (s_reportToStdout) {
      std::printf("error! arg is NULL.\n");
    } else {
      sysSyslog_printf("error! arg is NULL.\n");
    }
    return -1;
  }
  const int32_t last = m_CollectSize;
  int64_t pages;
  if (m_GetSize > 0 && m_GetSize < last) {
    // A shortfall.
    pages = arg->m_MinSize;
    m_ZeroCount = 0;
  } else if (m_GetSize <= 0 || m_Time >= arg->m_MaxTimeUsec) {
    // Nothing reclaimed, or all of it but over the budget.
    pages = last == 1 ? 1 : arg->m_MinSize;
    if (++m_ZeroCount >= 8) {
      m_ZeroCount = 0;
      pages = 1;
    }
  } else {
    // All reclaimed within the budget. A duration of 0 (or a clock step backwards) reads as well
    // within it: it is never divided by.
    if (last == 1) {
      pages = arg->m_MinSize;
    } else if (m_Time <= 0 || arg->m_MaxTimeUsec / m_Time >= 2) {
      pages = static_cast<int64_t>(last) * 2;
    } else {
      double scaled = static_cast<double>(last) * arg->m_MaxTimeUsec / m_Time;
      pages = scaled >= arg->m_MaxSize ? arg->m_MaxSize : static_cast<int64_t>(scaled);
    }
    if (pages > arg->m_MaxSize) pages = arg->m_MaxSize;
    m_ZeroCount = 0;
  }
  m_CollectSize = static_cast<int32_t>(pages);

  timeval start, end;
  amTimerGet(&start);
  m_GetSize = kswap_collect(m_CollectSize);
  if (m_GetSize > 0 && !s_reportToStdout) sysSyslog_printf("kswap_collect %d\n", m_GetSize);
  amTimerGet(&end);
  m_Time = amTimerDiffUsec(&start, &end);

  if (result) {
    result->m_usec = m_Time;
    result->m_Collect = m_CollectSize;
    result->m_GetSize = m_GetSize;
  }
  return 0;
}
