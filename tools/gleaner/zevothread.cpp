// Worker thread of the page-collection tools.
#include "tools/gleaner/zevothread.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int32_t ZEVOTHREAD::m_DebugLevel = 1;
const pthread_t ZEVOTHREAD::kNoThread = static_cast<pthread_t>(-1);

namespace {
// A job cancelled at a read still holds the lock: give it back so the object can be destroyed.
void UnlockOnCancel(void* pLock) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(pLock)); }
}  // namespace

ZEVOTHREAD::ZEVOTHREAD(const char* strName) {
  if (m_DebugLevel > 2) std::printf("zevothread: ZEVOTHREAD::ZEVOTHREAD()\n");
  m_hThread = kNoThread;
  m_pfWorker = nullptr;
  m_pArg = nullptr;
  m_ReturnValue = 0;
  m_bDone = 0;
  m_bJustNow = 0;
  m_bPending = 0;
  std::memset(m_strName, 0, sizeof(m_strName));
  std::snprintf(m_strName, sizeof(m_strName), "%s", strName ? strName : "NoName");
  pthread_mutex_init(&m_Lock, nullptr);
  pthread_cond_init(&m_Condition, nullptr);
  const int ret = pthread_create(&m_hThread, nullptr, ZevoThread_Thread, this);
  if (m_DebugLevel > 1) std::printf("zevothread: pthread_create = %d\n", ret);
  if (ret != 0) {
    if (m_DebugLevel > 0) std::printf("zevothread: ZEVOTHREAD::ZEVOTHREAD: create failed.\n");
    m_hThread = kNoThread;
  }
}

ZEVOTHREAD::~ZEVOTHREAD() {
  if (m_DebugLevel > 2) std::printf("zevothread: ZEVOTHREAD::~ZEVOTHREAD()\n");
  if (!pthread_equal(m_hThread, kNoThread)) {
    const int ret = pthread_cancel(m_hThread);
    if (m_DebugLevel > 1) std::printf("zevothread: pthread_cancel = %d\n", ret);
    // The lock and the condition may only go once the worker has let go of them.
    pthread_join(m_hThread, nullptr);
    m_hThread = kNoThread;
  }
  pthread_cond_destroy(&m_Condition);
  pthread_mutex_destroy(&m_Lock);
}

// A cancelled job unwinds through this frame's clean-up; the address sanitizer's bookkeeping at
// that unwind trips over the cancellation's own stack walk, so this one function goes
// uninstrumented (it touches no memory but the object's fields).
#if defined(__SANITIZE_ADDRESS__)
__attribute__((no_sanitize("address")))
#endif
void* ZEVOTHREAD::ZevoThread_Thread(void* pArg) {
  ZEVOTHREAD* self = static_cast<ZEVOTHREAD*>(pArg);
  pthread_mutex_lock(&self->m_Lock);
  pthread_cleanup_push(UnlockOnCancel, &self->m_Lock);
  for (;;) {
    // The wait gives the lock back and takes it again on waking.
    while (!self->m_bPending) pthread_cond_wait(&self->m_Condition, &self->m_Lock);
    self->m_bPending = 0;
    if (m_DebugLevel > 1) std::printf("zevothread: exec [%s]\n", self->m_strName);
    const int ret = self->m_pfWorker ? self->m_pfWorker(self->m_pArg) : -1;
    self->m_bJustNow = 1;
    self->m_ReturnValue = ret;
    self->m_bDone = 1;
    if (m_DebugLevel > 1) std::printf("zevothread: done [%s]\n", self->m_strName);
  }
  pthread_cleanup_pop(1);
  return nullptr;
}

int ZEVOTHREAD::Request(int (*pfWorker)(void*), void* pArg) {
  if (pthread_mutex_trylock(&m_Lock) != 0) return 0;
  m_ReturnValue = -1;
  m_bDone = 0;
  m_pfWorker = pfWorker;
  m_pArg = pArg;
  m_bJustNow = 0;
  m_bPending = 1;
  pthread_mutex_unlock(&m_Lock);
  pthread_cond_signal(&m_Condition);
  return 1;
}

int ZEVOTHREAD::IsDone(long bJustNow) {
  if (pthread_mutex_trylock(&m_Lock) != 0) return 0;
  int answer = 0;
  if (bJustNow == 0) {
    answer = m_bDone;
    if (answer == 1) m_bJustNow = 0;
  } else if (m_bJustNow == 1 && m_bDone == 1) {
    answer = 1;
    m_bJustNow = 0;
  }
  pthread_mutex_unlock(&m_Lock);
  return answer;
}

int ZEVOTHREAD::Return() {
  if (pthread_mutex_trylock(&m_Lock) != 0) return -1;
  const int ret = m_ReturnValue;
  pthread_mutex_unlock(&m_Lock);
  return ret;
}
